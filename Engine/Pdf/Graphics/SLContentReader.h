// The operands and operators of content streams straight from the lexer:
// numbers, strings, names, booleans, arrays and dictionaries (there are no
// references or streams in content), keywords, and the raw data of inline
// images stepped over after "ID".
#pragma once

#include <cstdint>

class OLObject;
class PDFLexer;
class PDFParser;

class SLContentReader {
 public:
  // Owns the lexer; arrays and dictionaries belong to the parser's document.
  SLContentReader(PDFLexer* lexer, PDFParser* parser) : lexer_(lexer), parser_(parser) {}
  SLContentReader(const SLContentReader&) = delete;
  SLContentReader& operator=(const SLContentReader&) = delete;
  ~SLContentReader();

  // The next object or keyword, owned by the caller (separators are
  // shared); the end-of-input token at the end.
  OLObject* ReadObject();
  // After an "ID" keyword was read: the window of the image data (the bytes
  // after the white-space byte that follows "ID", up to "EI" less one
  // white-space byte before it), read past; false when there is none.
  bool TakeInlineData(int64_t* start, int64_t* length, bool* ended);
  PDFLexer* GetLexer() { return lexer_; }

 private:
  OLObject* Read(OLObject* token, int32_t depth);
  OLObject* ReadArray(int32_t depth);
  OLObject* ReadDict(int32_t depth);
  void SkipPendingInlineData();

  PDFLexer* lexer_;
  PDFParser* parser_;
  bool inlinePending_ = false;
};

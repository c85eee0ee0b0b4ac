// The operands and operators of content streams straight from the lexer:
// numbers, strings, names, booleans, arrays and dictionaries (there are no
// references or streams in content), keywords, and the raw data of inline
// images stepped over after "ID".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/Pdf/Header/OLObject.h"

class PDFLexer;
class PDFParser;
struct PDFToken;

class SLContentReader {
 public:
  // Owns the lexer; arrays and dictionaries belong to the parser's document.
  SLContentReader(PDFLexer* lexer, PDFParser* parser);
  SLContentReader(const SLContentReader&) = delete;
  SLContentReader& operator=(const SLContentReader&) = delete;
  ~SLContentReader();

  // The next object or keyword, owned by the caller (separators are
  // shared); the end-of-input token at the end.
  OLObject* ReadObject();
  // The next operator: its keyword's first three bytes in name (empty for a
  // stray delimiter or a structure keyword), and up to `capacity` of the
  // operands before it in operands (further ones are read and dropped).
  // The operands belong to the reader and stay valid until its next read;
  // they are recycled, so an operator costs no allocation once warm. False
  // at the end of the input.
  bool ReadOperation(OLObject** operands, int32_t capacity, int32_t* count, char name[4]);
  // After an "ID" keyword was read: the window of the image data (the bytes
  // after the white-space byte that follows "ID", up to "EI" less one
  // white-space byte before it), read past; false when there is none.
  bool TakeInlineData(int64_t* start, int64_t* length, bool* ended);
  PDFLexer* GetLexer() { return lexer_; }

 private:
  // Objects handed out by ReadOperation and taken back by the next one; a
  // stack, so an operand that is dropped gives its objects back at once.
  template <typename T>
  struct Pool {
    std::vector<T*> items;
    size_t used = 0;
  };
  struct Mark {
    size_t integers, reals, names, strings, arrays, owned;
  };

  OLObject* Read(OLObject* token, int32_t depth);
  OLObject* ReadArray(int32_t depth);
  OLObject* ReadDict(int32_t depth);
  void SkipPendingInlineData();

  // The operand a token starts, from the pools.
  OLObject* Operand(const PDFToken& token, int32_t depth);
  OLObject* PooledArray(int32_t depth);
  OLObject* Own(OLObject* object);
  Mark GetMark() const;
  void Rewind(const Mark& mark);

  PDFLexer* lexer_;
  PDFParser* parser_;
  bool inlinePending_ = false;

  Pool<OLInteger> integers_;
  Pool<OLDouble> reals_;
  Pool<OLName> names_;
  Pool<OLString> strings_;
  Pool<OLArray> arrays_;
  // Dictionaries and keywords inside arrays, made as ReadObject makes them
  // and disposed of at the next read.
  std::vector<OLObject*> owned_;
  std::vector<OLObject*> scratch_;
  OLBoolean true_{true};
  OLBoolean false_{false};
  OLNull null_;
  OLError error_;
};

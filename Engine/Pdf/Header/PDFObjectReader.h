// Reads PDF objects from a lexer's tokens with two tokens of look-ahead
// (enough to tell "n g R" from two integers); also delimits stream data,
// decrypts strings of encrypted documents and steps over inline image data.
#pragma once

#include <cstdint>

#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFLexer.h"

class PDFLexer;
class PDFParser;
class OLString;

class PDFObjectReader {
 public:
  // Owns the lexer unless told otherwise; reads two tokens at once.
  PDFObjectReader(PDFLexer* lexer, PDFParser* parser, bool ownsLexer = true);
  PDFObjectReader(const PDFObjectReader&) = delete;
  PDFObjectReader& operator=(const PDFObjectReader&) = delete;
  ~PDFObjectReader();

  // The next object, owned by the caller (a separator stays static). With
  // decrypt set and a security handler on the parser, strings are decrypted
  // with number and generation. With indirect set the answer is stamped
  // indirect with them; a stream can only be read then.
  OLObject* ReadObject(bool decrypt, bool indirect, int32_t number, int32_t generation);

  PDFLexer* GetLexer() { return lexer_; }
  // The two tokens of look-ahead as objects, owned by the reader (made when
  // first asked for).
  OLObject* CurrentToken() { return Materialize(&slots_[current_]); }
  OLObject* NextToken() { return Materialize(&slots_[current_ ^ 1]); }
  // The same tokens as values (no object made).
  const PDFToken& CurrentValue() const { return slots_[current_].token; }
  const PDFToken& NextValue() const { return slots_[current_ ^ 1].token; }
  // Moves one token on; the old current token is disposed of unless kept.
  void Shift(bool keepCurrent = false);
  int32_t GetInlineImageState() const { return inlineState_; }

 private:
  // A token read ahead: its value, and its object once one is made (a
  // string's is made at once: the lexer's buffer holds one string only).
  struct Slot {
    PDFToken token;
    char keyword[4] = {};
    OLObject* object = nullptr;
  };
  OLObject* Materialize(Slot* slot);
  void Fill(Slot* slot);
  void Dispose(Slot* slot);
  Slot& Current() { return slots_[current_]; }
  Slot& Next() { return slots_[current_ ^ 1]; }
  bool CurrentIs(int32_t separatorKind);
  bool NextIs(int32_t separatorKind);
  // The current token's object, handed to the caller, and one token on.
  OLObject* TakeCurrent();

  OLObject* Read(bool decrypt, bool indirect, int32_t number, int32_t generation, int32_t depth);
  OLObject* ReadArray(bool decrypt, bool indirect, int32_t number, int32_t generation,
                      int32_t depth);
  OLObject* ReadDict(bool decrypt, bool indirect, int32_t number, int32_t generation,
                     int32_t depth);
  OLObject* ReadStream(OLDict* dict, bool indirect, int32_t number, int32_t generation);
  void DecryptString(OLString* string, int32_t number, int32_t generation);

  PDFLexer* lexer_;
  bool ownsLexer_;
  Slot slots_[2];
  int32_t current_ = 0;
  int32_t inlineState_ = 0;
  PDFParser* parser_;
};

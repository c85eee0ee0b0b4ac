// Turns the bytes of a byte source (or of a page's content streams, read as
// one input) into PDF tokens. Malformed input never stops it: stray bytes
// give OLError and the end of the input OLEof.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine/Pdf/Header/ICommonStream.h"
#include "Engine/Pdf/Header/OLObject.h"

class PDFNameTable;

// A token without an object: numbers by value, names interned, a string's
// bytes and a keyword's text in the lexer's own buffers (valid until the
// next token is read).
struct PDFToken {
  int32_t type = OL_EOF;  // an OLType (OL_CMD for a keyword)
  int32_t integer = 0;    // OL_INTEGER; OL_BOOLEAN: 1 for true
  double real = 0;        // OL_DOUBLE
  const char* name = nullptr;  // OL_NAME
  OLSeparator* separator = nullptr;  // OL_SEPARATOR: the lexer's shared token
  // OL_STRING: the bytes; OL_CMD: the keyword, NUL-terminated.
  const uint8_t* bytes = nullptr;
  int32_t length = 0;
};

class PDFLexer final : public ICommonStream {
 public:
  static constexpr int32_t kBufferSize = 128;
  static constexpr int32_t kTokenSize = 128;  // names and keywords keep 127 bytes

  // Over a byte source; the lexer owns it when ownsSource is set. The source
  // is rewound and the name table retained.
  PDFLexer(ICommonStream* source, PDFNameTable* names, bool ownsSource);
  // Over a /Contents array: each element's decoded data in turn, with a
  // space between two streams so that no token spans them.
  PDFLexer(OLArray* contents, PDFNameTable* names);
  // A page's /Contents as found: one stream, or an array as above.
  PDFLexer(OLObject* contents, PDFNameTable* names);
  ~PDFLexer() override;

  // The next token, owned by the caller (SafeReleaseObject; separators are
  // static).
  OLObject* NextToken();
  // The same token without an object.
  void ReadToken(PDFToken* token);
  // The object NextToken makes of a token, owned by the caller.
  static OLObject* MakeObject(const PDFToken& token);

  int32_t Open() override { return 3; }
  int32_t GetState() override;
  int32_t Rewind() override;
  int32_t Close() override;
  int32_t ReadByte() override;
  int32_t PeekByte() override;
  int32_t SkipByte() override;
  int64_t Tell() override;
  int32_t Seek(int64_t offset) override;
  ICommonStream* CreateSubStream(int64_t, int64_t, OLObject*, bool) override { return nullptr; }
  bool IsEOF() override;
  int64_t GetSize() override;
  bool Read(void* buffer, int64_t length, int64_t* count) override;
  OLObject* GetObject() override;
  ICommonStream* GetSource() override { return source_; }
  int32_t GetKind() override;
  IQvStream* GetEngineStream() override { return nullptr; }
  int32_t GetImageWidth() override { return -1; }
  int32_t GetImageHeight() override { return -1; }
  // Keeps the unread bytes and reads more behind them; true when a byte is
  // buffered.
  bool FillBuffer() override;

  bool OwnsSource() const { return ownsSource_; }
  // Hands the source over (a stream object takes it): the lexer forgets it.
  ICommonStream* DetachSource();
  PDFNameTable* GetNameTable() { return names_; }
  // Leaves the read position just before the E of the first "EI" followed
  // by white space, a delimiter or the end (the end of inline image data).
  void SkipInlineImageData();

 private:
  // At least n bytes buffered, unless the input ends first; answers the
  // bytes available.
  int32_t Ensure(int32_t n);
  bool NextContentSource();
  void ReadNumber(int32_t first, PDFToken* token);
  void ReadLiteralString(PDFToken* token);
  void ReadHexString(PDFToken* token);
  void ReadName(PDFToken* token);
  void ReadKeyword(int32_t first, PDFToken* token);
  // Clears the string buffer for a new string (a very large one's memory is
  // given back).
  void StartString();
  void AppendString(const uint8_t* bytes, int32_t length);
  void PutString(int32_t byte);
  void EndString(PDFToken* token);
  // token_ interned, through a small cache of the names met last; length
  // and hash are those of its bytes up to the first zero.
  const char* InternToken(size_t length, uint32_t hash);
  // PeekByte without a call while bytes are buffered.
  int32_t Peek() { return readPos_ < endPos_ ? buffer_[readPos_] : PeekByte(); }

  int32_t ContentCount();
  OLObject* ContentAt(int32_t index);

  OLArray* contents_ = nullptr;
  OLObject* singleContent_ = nullptr;
  int32_t contentIndex_ = 0;
  char token_[kTokenSize] = {};
  ICommonStream* source_ = nullptr;
  bool ownsSource_ = false;
  PDFNameTable* names_ = nullptr;
  OLObject* currentContent_ = nullptr;
  uint8_t buffer_[kBufferSize] = {};
  int32_t readPos_ = 0;
  int32_t endPos_ = 0;
  // The bytes of the last string token: in token_ while they fit, else here.
  std::vector<uint8_t> string_;
  int32_t stringLength_ = 0;
  bool stringInline_ = true;
  struct NameSlot {
    uint32_t hash = 0;
    const char* name = nullptr;
  };
  static constexpr int32_t kNameCacheSize = 16;
  NameSlot nameCache_[kNameCacheSize] = {};
};

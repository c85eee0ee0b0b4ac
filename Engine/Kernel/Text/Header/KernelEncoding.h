// The engine's encoding numbers, conversions over iconv and character
// iterators over encoded bytes.
#pragma once

#include <cstddef>
#include <cstdint>

enum KernelEncoding : int32_t {
  KE_SYSTEM = 0,  // system multibyte encoding (UTF-8)
  KE_GB18030 = 1,
  KE_BIG5 = 2,
  KE_SHIFT_JIS = 3,
  KE_UTF16LE = 4,
  KE_UTF16BE = 5,
  KE_UCS4LE = 6,  // the platform's wchar_t
  KE_UTF8 = 7,
  KE_LATIN1 = 8,
};

// iconv's result, or -1 for a null pointer, a code above 8 or a pair that
// cannot be opened. The counts come back as bytes consumed / produced.
size_t IconvConvert(int32_t from, int32_t to, const void* in, size_t* inCount, void* out,
                    size_t* outCount);
// As IconvConvert, but each unconvertible character is overwritten by '?' in
// the (writable) input and the conversion runs again.
size_t ConvertEncodingRetry(int32_t from, int32_t to, void* in, size_t* inCount, void* out,
                            size_t* outCount);
// malloc'ed, NUL-terminated results; null when a character cannot convert.
char* WideToEncoded(const wchar_t* text, int32_t to);
wchar_t* EncodedToWide(const char* text, int32_t from);
size_t EncodedByteLength(const void* text, int32_t code);
size_t EncodedCharCount(size_t byteLength, int32_t code);
int32_t GetMaxCharBytes(int32_t code);

class CharIter {
 public:
  virtual ~CharIter() = default;
  virtual void SkipBOM() = 0;
  virtual bool SeekToByte(uint32_t pos) = 0;
  virtual uint32_t AdvanceBytes(uint32_t n) = 0;
  virtual uint32_t Next(uint32_t count, bool* lineBreak) = 0;
  virtual bool IsSpace() = 0;
  virtual bool IsLineBreak() = 0;
};

// A new iterator for codes 1-8 (caller deletes it), null otherwise.
CharIter* CreateCharIter(const void* bytes, uint32_t length, int32_t code);

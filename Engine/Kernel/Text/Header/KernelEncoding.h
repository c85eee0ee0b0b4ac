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
  KE_UCS4BE = 9,  // 32-bit units, most significant byte first
};

// iconv's result, or -1 for a null pointer, a code above 9 or a pair that
// cannot be opened (counts unchanged then). Otherwise the counts come back as
// bytes consumed / produced. Nothing is terminated.
size_t IconvConvert(int32_t from, int32_t to, const void* in, size_t* inCount, void* out,
                    size_t* outCount);
// As IconvConvert, but each unconvertible character is overwritten by '?' in
// the (writable) input and the conversion runs again from the start. The
// output room must hold the whole converted input.
size_t ConvertEncodingRetry(int32_t from, int32_t to, void* in, size_t* inCount, void* out,
                            size_t* outCount);
// malloc'ed, NUL-terminated results (the caller frees them); null when a
// character cannot convert, an empty string for a bad code or null text.
char* WideToEncoded(const wchar_t* text, int32_t to);
wchar_t* EncodedToWide(const void* text, int32_t from);
// Bytes before the terminator (a 16-bit zero for 4/5, 32-bit for 6/9).
size_t EncodedByteLength(const void* text, int32_t code);
// Units in byteLength bytes: exact for 4/5/6/9, an upper bound otherwise.
size_t EncodedCharCount(size_t byteLength, int32_t code);
// Longest character in bytes; 6 for codes outside 1-9.
int32_t GetMaxCharBytes(int32_t code);

// Steps through encoded bytes a character at a time without decoding them.
// The iterator does not own the bytes. Position and end may be reset to reuse
// one iterator over a refilled buffer.
class CharIter {
 public:
  CharIter(const uint8_t* begin, const uint8_t* end) : pos_(begin), end_(end) {}
  virtual ~CharIter() = default;
  CharIter(const CharIter&) = delete;
  CharIter& operator=(const CharIter&) = delete;

  // Moves past a byte-order mark at the current position (UTF-8/16 only).
  virtual void SkipBOM() = 0;
  // Whether `pos` is a character boundary reachable from the current
  // position (before the end); never moves.
  virtual bool SeekToByte(const uint8_t* pos);
  // Moves over whole characters within n bytes; characters passed.
  virtual uint32_t AdvanceBytes(uint32_t n) = 0;
  // Moves over up to count characters; characters passed. lineBreak, when
  // given, tells whether one of them was '\n' or '\r' (UTF-8/16, UCS-4).
  virtual uint32_t Next(uint32_t count, bool* lineBreak) = 0;
  virtual bool IsSpace() = 0;
  virtual bool IsLineBreak() = 0;

  const uint8_t* Position() const { return pos_; }
  const uint8_t* End() const { return end_; }
  void SetRange(const uint8_t* pos, const uint8_t* end) {
    pos_ = pos;
    end_ = end;
  }

 protected:
  size_t Left() const { return pos_ < end_ ? static_cast<size_t>(end_ - pos_) : 0; }

  const uint8_t* pos_;
  const uint8_t* end_;
};

// A new iterator for codes 1-8 (caller deletes it), null otherwise. UTF-8 and
// UTF-16 iterators start after a byte-order mark at the start of the range.
CharIter* CreateCharIter(const void* bytes, uint32_t length, int32_t code);

// The engine's encoding numbers, conversions over iconv and ICU, and
// character iterators over encoded bytes.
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
  // Code pages of text books in other languages, converted through ICU
  // (VISCII, ISO-8859-16 and Johab, which ICU lacks, through iconv).
  KE_WINDOWS_1250 = 10,
  KE_WINDOWS_1251 = 11,
  KE_WINDOWS_1252 = 12,
  KE_WINDOWS_1253 = 13,
  KE_WINDOWS_1254 = 14,
  KE_WINDOWS_1255 = 15,
  KE_WINDOWS_1256 = 16,
  KE_WINDOWS_1257 = 17,
  KE_WINDOWS_1258 = 18,
  KE_ISO_8859_2 = 19,
  KE_ISO_8859_3 = 20,
  KE_ISO_8859_4 = 21,
  KE_ISO_8859_5 = 22,
  KE_ISO_8859_6 = 23,
  KE_ISO_8859_7 = 24,
  KE_ISO_8859_8 = 25,
  KE_ISO_8859_9 = 26,
  KE_ISO_8859_10 = 27,
  KE_ISO_8859_11 = 28,
  KE_ISO_8859_13 = 29,
  KE_ISO_8859_15 = 30,
  KE_ISO_8859_16 = 31,
  KE_IBM852 = 32,
  KE_IBM855 = 33,
  KE_IBM862 = 34,
  KE_IBM865 = 35,
  KE_IBM866 = 36,
  KE_CP737 = 37,
  KE_KOI8_R = 38,
  KE_KOI8_U = 39,
  KE_MAC_CYRILLIC = 40,
  KE_MAC_CENTRALEUROPE = 41,
  KE_TIS_620 = 42,
  KE_VISCII = 43,
  KE_EUC_JP = 44,
  KE_EUC_KR = 45,
  KE_UHC = 46,  // Windows code page 949, a superset of EUC-KR
  KE_EUC_TW = 47,
  KE_JOHAB = 48,
  // Escape-sequence encodings: a byte's meaning depends on what came before,
  // so they have no iterator; the text engine converts such books whole.
  KE_ISO_2022_JP = 49,
  KE_ISO_2022_KR = 50,
  KE_ISO_2022_CN = 51,
  KE_HZ_GB_2312 = 52,
};

// Number of codes: valid codes are 0 to kKernelEncodingCount - 1.
inline constexpr int32_t kKernelEncodingCount = 53;

// The charset name of a code ("GB18030", "WINDOWS-1251", ...); null for an
// invalid code.
const char* GetEncodingName(int32_t code);
// The code of a charset name (ASCII case ignored, with the usual aliases of
// the codes above 9), or -1 when no code has that name.
int32_t FindEncodingByName(const char* name);
// Whether the encoding shifts state with escape sequences (no iterator; a
// range can only be decoded from the start of the text).
bool IsStatefulEncoding(int32_t code);
// Whether a text book in the encoding is best decoded whole: the
// escape-sequence encodings, and Windows-1258, whose Vietnamese tone marks
// come as combining characters and are composed with their letters then.
bool IsDecodedWhole(int32_t code);
// Whether the code's converter opens here.
bool IsEncodingAvailable(int32_t code);

// iconv's result, or -1 for a null pointer, an invalid code or a pair that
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
// Longest character in bytes; 6 for code 0 and invalid codes.
int32_t GetMaxCharBytes(int32_t code);

// The whole text in `from` as malloc'ed UTF-8 (NUL-terminated; *outLength
// its bytes), a bad or cut-off character becoming U+FFFD; Windows-1258 text
// composed (NFC). Null for an invalid code, a converter that does not open
// or no memory.
char* ConvertWholeToUtf8(int32_t from, const void* in, size_t inLength, size_t* outLength);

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

// A new iterator for every valid code but 0 and the stateful ones (caller
// deletes it), null otherwise. UTF-8 and
// UTF-16 iterators start after a byte-order mark at the start of the range.
CharIter* CreateCharIter(const void* bytes, uint32_t length, int32_t code);

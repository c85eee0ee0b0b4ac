#include "Engine/Kernel/Text/Header/KernelEncoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr uint32_t kEncodingCount = 10;

// Name of the system multibyte encoding; code 0 is looked up through it.
char g_systemEncodingName[8] = "UTF-8";

// glibc's UCS-2 names ("UNICODELITTLE"/"UNICODEBIG") refuse characters outside
// the basic plane, so the 16-bit codes go through the UTF-16 converters, which
// read and write surrogate pairs.
const char* const kEncodingNames[kEncodingCount] = {
    nullptr, "GB18030", "BIG5", "SHIFT-JIS", "UTF-16LE", "UTF-16BE", "UCS-4LE", "UTF-8", "LATIN1", "UCS-4BE",
};

const char* EncodingName(uint32_t code) {
  return code == 0 ? g_systemEncodingName : kEncodingNames[code];
}

bool IsValidCode(int32_t code) { return static_cast<uint32_t>(code) < kEncodingCount; }

// iconv_open is slow, and every UnicodeString narrow form needs a converter,
// so idle converters are kept per (from, to) pair. A converter is used by one
// thread at a time: it is taken out of the pool for the conversion and put
// back, reset, afterwards.
class ConverterPool {
 public:
  iconv_t Acquire(uint32_t from, uint32_t to) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::vector<iconv_t>& idle = idle_[from][to];
      if (!idle.empty()) {
        iconv_t cd = idle.back();
        idle.pop_back();
        return cd;
      }
    }
    return iconv_open(EncodingName(to), EncodingName(from));
  }

  void Release(uint32_t from, uint32_t to, iconv_t cd) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::vector<iconv_t>& idle = idle_[from][to];
      if (idle.size() < kMaxIdlePerPair) {
        idle.push_back(cd);
        return;
      }
    }
    iconv_close(cd);
  }

 private:
  // Enough for the host threads that convert at the same time.
  static constexpr size_t kMaxIdlePerPair = 8;

  std::mutex mutex_;
  std::vector<iconv_t> idle_[kEncodingCount][kEncodingCount];
};

ConverterPool& Pool() {
  // Never destroyed: conversions may still run from other static destructors.
  static ConverterPool* pool = new ConverterPool;
  return *pool;
}

const iconv_t kBadConverter = reinterpret_cast<iconv_t>(-1);  // iconv_open failure
constexpr size_t kIconvError = static_cast<size_t>(-1);

// `error` of a conversion for which no converter opens.
constexpr int kNoConverter = -1;

// One conversion call over the whole input. `error` gets errno when iconv
// stopped early, 0 otherwise. Counts are left alone when no converter opens.
size_t RunConversion(uint32_t from, uint32_t to, const void* in, size_t* inCount, void* out,
                     size_t* outCount, int* error) {
  *error = 0;
  iconv_t cd = Pool().Acquire(from, to);
  if (cd == kBadConverter) {
    *error = kNoConverter;
    return kIconvError;
  }
  // iconv's interface is not const-correct; it never writes the input.
  char* inPtr = const_cast<char*>(static_cast<const char*>(in));
  char* outPtr = static_cast<char*>(out);
  size_t inLeft = *inCount;
  size_t outLeft = *outCount;
  errno = 0;
  const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  if (result == kIconvError) *error = errno;
  Pool().Release(from, to, cd);
  *inCount -= inLeft;
  *outCount -= outLeft;
  return result;
}

void WriteQuestionMark(uint8_t* at, uint32_t code) {
  switch (code) {
    case KE_UTF16LE:
      at[0] = 0x3F;
      at[1] = 0x00;
      break;
    case KE_UTF16BE:
      at[0] = 0x00;
      at[1] = 0x3F;
      break;
    case KE_UCS4LE:
      at[0] = 0x3F;
      at[1] = at[2] = at[3] = 0x00;
      break;
    case KE_UCS4BE:
      at[0] = at[1] = at[2] = 0x00;
      at[3] = 0x3F;
      break;
    default:
      at[0] = 0x3F;
      break;
  }
}

}  // namespace

size_t IconvConvert(int32_t from, int32_t to, const void* in, size_t* inCount, void* out,
                    size_t* outCount) {
  if (in == nullptr || inCount == nullptr || out == nullptr || outCount == nullptr ||
      !IsValidCode(from) || !IsValidCode(to)) {
    return kIconvError;
  }
  int error = 0;
  return RunConversion(static_cast<uint32_t>(from), static_cast<uint32_t>(to), in, inCount, out,
                       outCount, &error);
}

size_t ConvertEncodingRetry(int32_t from, int32_t to, void* in, size_t* inCount, void* out,
                            size_t* outCount) {
  if (in == nullptr || inCount == nullptr || out == nullptr || outCount == nullptr ||
      !IsValidCode(from) || !IsValidCode(to)) {
    return kIconvError;
  }
  const size_t givenIn = *inCount;
  const size_t givenOut = *outCount;
  const size_t width = static_cast<size_t>(GetMaxCharBytes(from));
  auto* bytes = static_cast<uint8_t*>(in);
  size_t lastStop = 0;
  bool first = true;
  for (;;) {
    *inCount = givenIn;
    *outCount = givenOut;
    int error = 0;
    const size_t result = RunConversion(static_cast<uint32_t>(from), static_cast<uint32_t>(to), in,
                                        inCount, out, outCount, &error);
    if (error == kNoConverter) return result;
    const size_t consumed = *inCount;
    if (consumed + width > givenIn) return result;
    // Out of output room is no bad character: replacing it would loop forever.
    if (error == E2BIG || (!first && consumed <= lastStop)) return result;
    WriteQuestionMark(bytes + consumed, static_cast<uint32_t>(from));
    lastStop = consumed;
    first = false;
  }
}

size_t EncodedByteLength(const void* text, int32_t code) {
  if (text == nullptr) return 0;
  const auto* p = static_cast<const uint8_t*>(text);
  size_t unit = 1;
  if (code == KE_UTF16LE || code == KE_UTF16BE) unit = 2;
  if (code == KE_UCS4LE || code == KE_UCS4BE) unit = 4;
  size_t n = 0;
  for (;;) {
    bool zero = true;
    for (size_t i = 0; i < unit; ++i) zero = zero && p[n + i] == 0;
    if (zero) return n;
    n += unit;
  }
}

size_t EncodedCharCount(size_t byteLength, int32_t code) {
  if (code == KE_UTF16LE || code == KE_UTF16BE) return byteLength / 2;
  if (code == KE_UCS4LE || code == KE_UCS4BE) return byteLength / 4;
  return byteLength;
}

int32_t GetMaxCharBytes(int32_t code) {
  static constexpr int32_t kMax[kEncodingCount] = {6, 4, 2, 6, 2, 2, 4, 6, 1, 4};
  return IsValidCode(code) ? kMax[code] : 6;
}

char* WideToEncoded(const wchar_t* text, int32_t to) {
  const size_t chars = text != nullptr ? wcslen(text) : 0;
  // 6 bytes a character, and a terminator wide enough for the 16- and 32-bit
  // targets.
  constexpr size_t kTerminator = 4;
  if (chars > (SIZE_MAX - kTerminator) / 6) return nullptr;
  const size_t room = chars * 6;
  char* buffer = static_cast<char*>(std::calloc(room + kTerminator, 1));
  if (buffer == nullptr || text == nullptr || !IsValidCode(to)) return buffer;
  size_t inCount = chars * sizeof(wchar_t);
  size_t outCount = room;
  int error = 0;
  RunConversion(KE_UCS4LE, static_cast<uint32_t>(to), text, &inCount, buffer, &outCount, &error);
  if (error == kNoConverter) return buffer;  // an empty text
  if (inCount != chars * sizeof(wchar_t)) {
    std::free(buffer);
    return nullptr;
  }
  return buffer;
}

wchar_t* EncodedToWide(const void* text, int32_t from) {
  const size_t bytes = EncodedByteLength(text, from);
  const size_t chars = EncodedCharCount(bytes, from);
  if (chars > SIZE_MAX / sizeof(wchar_t) - 1) return nullptr;
  const size_t room = chars * sizeof(wchar_t);
  auto* buffer = static_cast<wchar_t*>(std::calloc(room + sizeof(wchar_t), 1));
  if (buffer == nullptr || text == nullptr || !IsValidCode(from)) return buffer;
  size_t inCount = bytes;
  size_t outCount = room;
  int error = 0;
  RunConversion(static_cast<uint32_t>(from), KE_UCS4LE, text, &inCount, buffer, &outCount, &error);
  if (error == kNoConverter) return buffer;
  if (inCount != bytes) {
    std::free(buffer);
    return nullptr;
  }
  return buffer;
}

// ---------------------------------------------------------------------------
// Character iterators

bool CharIter::SeekToByte(const uint8_t* pos) {
  if (pos < pos_ || pos >= end_) return false;
  const uint8_t* saved = pos_;
  AdvanceBytes(static_cast<uint32_t>(pos - pos_));
  const uint8_t* stopped = pos_;
  pos_ = saved;
  return stopped == pos;
}

namespace {

bool IsAsciiSpace(uint32_t ch) { return (ch >= 0x09 && ch <= 0x0D) || ch == 0x20; }
bool IsBreakUnit(uint32_t ch) { return ch == 10 || ch == 13; }
bool IsWideSpace(uint32_t ch) {
  return IsAsciiSpace(ch) || ch == 0xA0 || ch == 0x3000 || (ch >= 0x2000 && ch <= 0x200D);
}

// UTF-8 character lengths by lead byte: 1 for ASCII, a stray continuation
// byte, 0xFE and 0xFF.
struct Utf8LengthTable {
  uint8_t bytes[256];
};
constexpr Utf8LengthTable MakeUtf8Lengths() {
  Utf8LengthTable t{};
  for (int b = 0; b < 256; ++b) {
    uint8_t n = 1;
    if ((b & 0xE0) == 0xC0) {
      n = 2;
    } else if ((b & 0xF0) == 0xE0) {
      n = 3;
    } else if ((b & 0xF8) == 0xF0) {
      n = 4;
    } else if ((b & 0xFC) == 0xF8) {
      n = 5;
    } else if ((b & 0xFE) == 0xFC) {
      n = 6;
    }
    t.bytes[b] = n;
  }
  return t;
}
constexpr Utf8LengthTable kUtf8Lengths = MakeUtf8Lengths();

// Shared stepping of the multibyte decoders: each knows only the length of
// the character at a byte (0 = cannot be passed). The length is inlined and
// ASCII is passed eight bytes at a time, since a text book's block index
// steps through the whole file here.
template <class Decoder>
class ByteCharIter : public CharIter {
 public:
  using CharIter::CharIter;

  void SkipBOM() override {}

  uint32_t AdvanceBytes(uint32_t n) override {
    const uint8_t* limit = pos_ + (n < Left() ? n : Left());
    const uint8_t* before = pos_;
    if (Next(1, nullptr) == 0) return 0;
    uint32_t count = 0;
    for (;;) {
      if (pos_ > limit) {
        pos_ = before;
        return count;
      }
      ++count;
      before = pos_;
      if (Next(1, nullptr) == 0) return count;
    }
  }

  uint32_t Next(uint32_t count, bool* lineBreak) override {
    uint32_t passed = 0;
    bool found = false;
    const uint8_t* p = pos_;
    while (passed < count && p < end_) {
      if (lineBreak != nullptr) {
        if (!found && IsBreakUnit(*p)) found = true;
      } else if (*p < 0x80) {
        // Every encoding here reads a byte below 0x80 as one character.
        while (count - passed >= 8 && end_ - p >= 8) {
          uint64_t word;
          std::memcpy(&word, p, sizeof word);
          if ((word & 0x8080808080808080ull) != 0) break;
          p += 8;
          passed += 8;
        }
        if (passed >= count || p >= end_) break;
      }
      const size_t left = static_cast<size_t>(end_ - p);
      const size_t len = Decoder::Length(p, left);
      if (len == 0 || len > left) break;  // cut off by the end: not passed
      p += len;
      ++passed;
    }
    pos_ = p;
    if (lineBreak != nullptr && Decoder::kReportsBreaks) *lineBreak = found;
    return passed;
  }

  bool IsLineBreak() override { return pos_ < end_ && IsBreakUnit(*pos_); }

 protected:
  bool PairAt(uint8_t first, uint8_t second) const {
    return Left() >= 2 && pos_[0] == first && pos_[1] == second;
  }
};

class UTF8Iter final : public ByteCharIter<UTF8Iter> {
 public:
  using ByteCharIter::ByteCharIter;
  static constexpr bool kReportsBreaks = true;

  void SkipBOM() override {
    if (Left() >= 3 && pos_[0] == 0xEF && pos_[1] == 0xBB && pos_[2] == 0xBF) pos_ += 3;
  }

  bool IsSpace() override {
    if (pos_ >= end_) return false;
    if (IsAsciiSpace(*pos_)) return true;
    return Left() >= 3 && pos_[0] == 0xE3 && pos_[1] == 0x80 && pos_[2] == 0x80;
  }

  // By the lead byte alone; the continuation bytes are not examined.
  static size_t Length(const uint8_t* p, size_t) { return kUtf8Lengths.bytes[*p]; }
};

class GBIter final : public ByteCharIter<GBIter> {
 public:
  using ByteCharIter::ByteCharIter;
  static constexpr bool kReportsBreaks = false;
  bool IsSpace() override { return pos_ < end_ && (IsAsciiSpace(*pos_) || PairAt(0xA1, 0xA1)); }

  static size_t Length(const uint8_t* p, size_t left) {
    const uint8_t b = *p;
    if (b >= 0x81 && b <= 0xFE && left >= 2) {
      return (p[1] >= '0' && p[1] <= '9') ? 4 : 2;
    }
    return 1;
  }
};

class SjisIter final : public ByteCharIter<SjisIter> {
 public:
  using ByteCharIter::ByteCharIter;
  static constexpr bool kReportsBreaks = false;
  bool IsSpace() override { return pos_ < end_ && (IsAsciiSpace(*pos_) || PairAt(0x81, 0x40)); }

  static size_t Length(const uint8_t* p, size_t left) {
    const uint8_t b = *p;
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFE)) return left >= 2 ? 2 : 0;
    return 1;
  }
};

class Big5Iter final : public ByteCharIter<Big5Iter> {
 public:
  using ByteCharIter::ByteCharIter;
  static constexpr bool kReportsBreaks = false;
  bool IsSpace() override { return pos_ < end_ && (IsAsciiSpace(*pos_) || PairAt(0xA1, 0x40)); }

  static size_t Length(const uint8_t* p, size_t) { return *p >= 0x80 ? 2 : 1; }
};

// Fixed-width units of `Width` bytes; every unit is one character.
template <size_t Width>
class UnitIter : public CharIter {
 public:
  using CharIter::CharIter;

  uint32_t AdvanceBytes(uint32_t n) override {
    size_t move = n < Left() ? n : Left();
    move -= move % Width;
    pos_ += move;
    return static_cast<uint32_t>(move / Width);
  }

  uint32_t Next(uint32_t count, bool* lineBreak) override {
    const size_t units = Left() / Width;
    if (count > units) count = static_cast<uint32_t>(units);
    if (lineBreak == nullptr) {
      pos_ += static_cast<size_t>(count) * Width;
      return count;
    }
    bool found = false;
    for (uint32_t i = 0; i < count; ++i) {
      if (!found && IsLineBreak()) found = true;
      pos_ += Width;
    }
    *lineBreak = found;
    return count;
  }

  bool IsSpace() override { return Left() >= Width && IsWideSpace(Unit()); }
  bool IsLineBreak() override { return Left() >= Width && IsBreakUnit(Unit()); }

 protected:
  virtual uint32_t Unit() const = 0;
};

class UTF16Iter final : public UnitIter<2> {
 public:
  UTF16Iter(const uint8_t* begin, const uint8_t* end, int32_t code)
      : UnitIter<2>(begin, end), code_(code) {}

  void SkipBOM() override {
    if (Left() >= 2) {
      const uint32_t mark = pos_[0] | (pos_[1] << 8);
      if (mark == 0xFFFE || mark == 0xFEFF) pos_ += 2;
    }
  }

 protected:
  uint32_t Unit() const override {
    return code_ == KE_UTF16BE ? (pos_[0] << 8) | pos_[1] : pos_[0] | (pos_[1] << 8);
  }

 private:
  int32_t code_;
};

class WCharIter final : public UnitIter<4> {
 public:
  WCharIter(const uint8_t* begin, const uint8_t* end, bool bigEndian)
      : UnitIter<4>(begin, end), bigEndian_(bigEndian) {}

  void SkipBOM() override {
    if (Left() >= 4 && Unit() == 0xFEFF) pos_ += 4;
  }

 protected:
  uint32_t Unit() const override {
    if (bigEndian_) {
      return (static_cast<uint32_t>(pos_[0]) << 24) | (static_cast<uint32_t>(pos_[1]) << 16) |
             (static_cast<uint32_t>(pos_[2]) << 8) | static_cast<uint32_t>(pos_[3]);
    }
    return static_cast<uint32_t>(pos_[0]) | (static_cast<uint32_t>(pos_[1]) << 8) |
           (static_cast<uint32_t>(pos_[2]) << 16) | (static_cast<uint32_t>(pos_[3]) << 24);
  }

 private:
  bool bigEndian_;
};

class Latin1Iter final : public CharIter {
 public:
  using CharIter::CharIter;
  void SkipBOM() override {}
  uint32_t AdvanceBytes(uint32_t n) override { return Next(n, nullptr); }
  uint32_t Next(uint32_t count, bool*) override {
    if (count > Left()) count = static_cast<uint32_t>(Left());
    pos_ += count;
    return count;
  }
  bool IsSpace() override { return pos_ < end_ && IsAsciiSpace(*pos_); }
  bool IsLineBreak() override { return pos_ < end_ && IsBreakUnit(*pos_); }
};

}  // namespace

CharIter* CreateCharIter(const void* bytes, uint32_t length, int32_t code) {
  if (bytes == nullptr && length != 0) return nullptr;
  const auto* begin = static_cast<const uint8_t*>(bytes);
  const uint8_t* end = begin + length;
  CharIter* iter = nullptr;
  switch (code) {
    case KE_GB18030:
      return new GBIter(begin, end);
    case KE_BIG5:
      return new Big5Iter(begin, end);
    case KE_SHIFT_JIS:
      return new SjisIter(begin, end);
    case KE_UCS4LE:
    case KE_UCS4BE:
      iter = new WCharIter(begin, end, code == KE_UCS4BE);
      break;
    case KE_LATIN1:
      return new Latin1Iter(begin, end);
    case KE_UTF8:
      iter = new UTF8Iter(begin, end);
      break;
    case KE_UTF16LE:
    case KE_UTF16BE:
      iter = new UTF16Iter(begin, end, code);
      break;
    default:
      return nullptr;
  }
  iter->SkipBOM();
  return iter;
}

#include "Engine/Kernel/Text/Header/KernelEncoding.h"

#include <iconv.h>
#include <strings.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unorm2.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kEncodingCount = static_cast<uint32_t>(kKernelEncodingCount);

// Name of the system multibyte encoding; code 0 is looked up through it.
char g_systemEncodingName[8] = "UTF-8";

enum class Backend : uint8_t { kIconv, kIcu };
enum class IterKind : uint8_t {
  kNone, kUtf8, kGb, kBig5, kSjis, kUtf16, kUcs4, kSingle, kEucJp, kEucKr, kUhc, kEucTw, kJohab,
};

struct EncodingInfo {
  const char* name;       // charset name, as the detector reports it
  Backend backend;
  const char* converter;  // iconv or ICU name of the backend
  const char* icuName;    // ICU name, for a conversion with an ICU code
  int32_t maxBytes;
  IterKind iter;
  const char* aliases;    // further names, comma-separated
};

// glibc's UCS-2 names ("UNICODELITTLE"/"UNICODEBIG") refuse characters outside
// the basic plane, so the 16-bit codes go through the UTF-16 converters, which
// read and write surrogate pairs.
constexpr EncodingInfo kEncodings[kEncodingCount] = {
    {"UTF-8", Backend::kIconv, nullptr, "UTF-8", 6, IterKind::kNone, ""},
    {"GB18030", Backend::kIconv, "GB18030", "GB18030", 4, IterKind::kGb, ""},
    {"BIG5", Backend::kIconv, "BIG5", "Big5", 2, IterKind::kBig5, ""},
    {"SHIFT_JIS", Backend::kIconv, "SHIFT-JIS", "Shift_JIS", 6, IterKind::kSjis, "SHIFT-JIS"},
    {"UTF-16LE", Backend::kIconv, "UTF-16LE", "UTF-16LE", 2, IterKind::kUtf16, ""},
    {"UTF-16BE", Backend::kIconv, "UTF-16BE", "UTF-16BE", 2, IterKind::kUtf16, ""},
    {"UCS-4LE", Backend::kIconv, "UCS-4LE", "UTF-32LE", 4, IterKind::kUcs4, "UTF-32LE"},
    {"UTF-8", Backend::kIconv, "UTF-8", "UTF-8", 6, IterKind::kUtf8, ""},
    {"ISO-8859-1", Backend::kIconv, "LATIN1", "ISO-8859-1", 1, IterKind::kSingle, "LATIN1"},
    {"UCS-4BE", Backend::kIconv, "UCS-4BE", "UTF-32BE", 4, IterKind::kUcs4, "UTF-32BE"},
    {"WINDOWS-1250", Backend::kIcu, "windows-1250", "windows-1250", 1, IterKind::kSingle, "CP1250"},
    {"WINDOWS-1251", Backend::kIcu, "windows-1251", "windows-1251", 1, IterKind::kSingle, "CP1251"},
    {"WINDOWS-1252", Backend::kIcu, "windows-1252", "windows-1252", 1, IterKind::kSingle, "CP1252"},
    {"WINDOWS-1253", Backend::kIcu, "windows-1253", "windows-1253", 1, IterKind::kSingle, "CP1253"},
    {"WINDOWS-1254", Backend::kIcu, "windows-1254", "windows-1254", 1, IterKind::kSingle, "CP1254"},
    {"WINDOWS-1255", Backend::kIcu, "windows-1255", "windows-1255", 1, IterKind::kSingle, "CP1255"},
    {"WINDOWS-1256", Backend::kIcu, "windows-1256", "windows-1256", 1, IterKind::kSingle, "CP1256"},
    {"WINDOWS-1257", Backend::kIcu, "windows-1257", "windows-1257", 1, IterKind::kSingle, "CP1257"},
    {"WINDOWS-1258", Backend::kIcu, "windows-1258", "windows-1258", 1, IterKind::kSingle, "CP1258"},
    {"ISO-8859-2", Backend::kIcu, "ISO-8859-2", "ISO-8859-2", 1, IterKind::kSingle, ""},
    {"ISO-8859-3", Backend::kIcu, "ISO-8859-3", "ISO-8859-3", 1, IterKind::kSingle, ""},
    {"ISO-8859-4", Backend::kIcu, "ISO-8859-4", "ISO-8859-4", 1, IterKind::kSingle, ""},
    {"ISO-8859-5", Backend::kIcu, "ISO-8859-5", "ISO-8859-5", 1, IterKind::kSingle, ""},
    {"ISO-8859-6", Backend::kIcu, "ISO-8859-6", "ISO-8859-6", 1, IterKind::kSingle, ""},
    {"ISO-8859-7", Backend::kIcu, "ISO-8859-7", "ISO-8859-7", 1, IterKind::kSingle, ""},
    {"ISO-8859-8", Backend::kIcu, "ISO-8859-8", "ISO-8859-8", 1, IterKind::kSingle, ""},
    {"ISO-8859-9", Backend::kIcu, "ISO-8859-9", "ISO-8859-9", 1, IterKind::kSingle, ""},
    {"ISO-8859-10", Backend::kIcu, "ISO-8859-10", "ISO-8859-10", 1, IterKind::kSingle, ""},
    {"ISO-8859-11", Backend::kIcu, "ISO-8859-11", "ISO-8859-11", 1, IterKind::kSingle, ""},
    {"ISO-8859-13", Backend::kIcu, "ISO-8859-13", "ISO-8859-13", 1, IterKind::kSingle, ""},
    {"ISO-8859-15", Backend::kIcu, "ISO-8859-15", "ISO-8859-15", 1, IterKind::kSingle, ""},
    {"ISO-8859-16", Backend::kIconv, "ISO-8859-16", nullptr, 1, IterKind::kSingle, ""},
    {"IBM852", Backend::kIcu, "ibm-852", "ibm-852", 1, IterKind::kSingle, "CP852"},
    {"IBM855", Backend::kIcu, "ibm-855", "ibm-855", 1, IterKind::kSingle, "CP855"},
    {"IBM862", Backend::kIcu, "ibm-862", "ibm-862", 1, IterKind::kSingle, "CP862"},
    {"IBM865", Backend::kIcu, "ibm-865", "ibm-865", 1, IterKind::kSingle, "CP865"},
    {"IBM866", Backend::kIcu, "ibm-866", "ibm-866", 1, IterKind::kSingle, "CP866"},
    {"CP737", Backend::kIcu, "ibm-737", "ibm-737", 1, IterKind::kSingle, "IBM737"},
    {"KOI8-R", Backend::kIcu, "KOI8-R", "KOI8-R", 1, IterKind::kSingle, ""},
    {"KOI8-U", Backend::kIcu, "KOI8-U", "KOI8-U", 1, IterKind::kSingle, ""},
    {"MAC-CYRILLIC", Backend::kIcu, "x-mac-cyrillic", "x-mac-cyrillic", 1, IterKind::kSingle,
     "X-MAC-CYRILLIC,MACCYRILLIC"},
    {"MAC-CENTRALEUROPE", Backend::kIcu, "x-mac-centraleurroman", "x-mac-centraleurroman", 1,
     IterKind::kSingle, "X-MAC-CENTRALEURROMAN,MACCENTRALEUROPE"},
    {"TIS-620", Backend::kIcu, "TIS-620", "TIS-620", 1, IterKind::kSingle, "WINDOWS-874,CP874"},
    {"VISCII", Backend::kIconv, "VISCII", nullptr, 1, IterKind::kSingle, ""},
    {"EUC-JP", Backend::kIcu, "EUC-JP", "EUC-JP", 3, IterKind::kEucJp, ""},
    {"EUC-KR", Backend::kIcu, "EUC-KR", "EUC-KR", 2, IterKind::kEucKr, ""},
    {"UHC", Backend::kIcu, "windows-949", "windows-949", 2, IterKind::kUhc, "CP949,WINDOWS-949"},
    {"EUC-TW", Backend::kIcu, "EUC-TW", "EUC-TW", 4, IterKind::kEucTw, ""},
    {"JOHAB", Backend::kIconv, "JOHAB", nullptr, 2, IterKind::kJohab, "CP1361"},
    // Decoded as ISO-2022-JP-2, which also reads the JIS X 0212 and other
    // designations some files use.
    {"ISO-2022-JP", Backend::kIcu, "ISO-2022-JP-2", "ISO-2022-JP-2", 8, IterKind::kNone, ""},
    {"ISO-2022-KR", Backend::kIcu, "ISO-2022-KR", "ISO-2022-KR", 8, IterKind::kNone, ""},
    {"ISO-2022-CN", Backend::kIcu, "ISO-2022-CN", "ISO-2022-CN", 8, IterKind::kNone, ""},
    {"HZ-GB-2312", Backend::kIcu, "HZ", "HZ", 8, IterKind::kNone, "HZ"},
};

const char* EncodingName(uint32_t code) {
  return code == 0 ? g_systemEncodingName : kEncodings[code].converter;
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

bool UsesIcu(uint32_t from, uint32_t to) {
  return kEncodings[from].backend == Backend::kIcu || kEncodings[to].backend == Backend::kIcu;
}

struct IcuCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using IcuPtr = std::unique_ptr<UConverter, IcuCloser>;

// A converter that stops at the first bad or unmappable character, as iconv
// does; null when ICU has no converter of that name.
IcuPtr OpenStoppingIcu(const char* name) {
  if (name == nullptr) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  IcuPtr cnv(ucnv_open(name, &status));
  if (U_FAILURE(status)) return nullptr;
  ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(cnv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  return U_SUCCESS(status) ? std::move(cnv) : nullptr;
}

const char* IcuName(uint32_t code) { return code == 0 ? "UTF-8" : kEncodings[code].icuName; }

// The iconv-like conversion through ICU, over UTF-16: both counts come back
// as bytes consumed / produced up to the first character that does not
// convert; `error` EILSEQ for a bad or unmappable character, EINVAL for one
// cut off by the end, E2BIG when the output is full.
size_t RunIcuConversion(uint32_t from, uint32_t to, const void* in, size_t* inCount, void* out,
                        size_t* outCount, int* error) {
  IcuPtr source = OpenStoppingIcu(IcuName(from));
  IcuPtr target = OpenStoppingIcu(IcuName(to));
  const size_t n = *inCount;
  // ICU counts in int32_t.
  if (!source || !target || n > static_cast<size_t>(INT32_MAX / 4) || *outCount > INT32_MAX) {
    *error = -1;
    return static_cast<size_t>(-1);
  }
  // No byte of any of these encodings gives more than two UTF-16 units.
  const size_t room = n * 2 + 2;
  std::unique_ptr<UChar[]> units(new (std::nothrow) UChar[room]);
  std::unique_ptr<int32_t[]> offsets(new (std::nothrow) int32_t[room]);
  if (!units || !offsets) {
    *inCount = 0;
    *outCount = 0;
    *error = ENOMEM;
    return static_cast<size_t>(-1);
  }
  const char* src = static_cast<const char*>(in);
  const char* srcEnd = src + n;
  UChar* u = units.get();
  UErrorCode status = U_ZERO_ERROR;
  ucnv_toUnicode(source.get(), &u, units.get() + room, &src, srcEnd, offsets.get(), true, &status);
  size_t consumed = n;
  int stop = 0;
  if (U_FAILURE(status)) {
    char bad[32];
    int8_t badLength = sizeof bad;
    UErrorCode ignored = U_ZERO_ERROR;
    ucnv_getInvalidChars(source.get(), bad, &badLength, &ignored);
    const size_t at = static_cast<size_t>(src - static_cast<const char*>(in));
    consumed = at >= static_cast<size_t>(badLength) ? at - static_cast<size_t>(badLength) : 0;
    stop = status == U_TRUNCATED_CHAR_FOUND ? EINVAL : EILSEQ;
  }
  const UChar* unitEnd = u;
  const UChar* up = units.get();
  char* o = static_cast<char*>(out);
  status = U_ZERO_ERROR;
  ucnv_fromUnicode(target.get(), &o, o + *outCount, &up, unitEnd, nullptr, true, &status);
  if (U_FAILURE(status)) {
    size_t stoppedAt = static_cast<size_t>(up - units.get());
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      stop = E2BIG;
    } else {
      UChar badUnits[8];
      int8_t badLength = 8;
      UErrorCode ignored = U_ZERO_ERROR;
      ucnv_getInvalidUChars(target.get(), badUnits, &badLength, &ignored);
      stoppedAt = stoppedAt >= static_cast<size_t>(badLength) ? stoppedAt - badLength : 0;
      stop = EILSEQ;
    }
    if (stoppedAt < static_cast<size_t>(unitEnd - units.get()) && offsets[stoppedAt] >= 0) {
      consumed = static_cast<size_t>(offsets[stoppedAt]);
    }
  }
  *inCount = consumed;
  *outCount = static_cast<size_t>(o - static_cast<char*>(out));
  *error = stop;
  return stop == 0 ? 0 : static_cast<size_t>(-1);
}

// One conversion call over the whole input. `error` gets errno when iconv
// stopped early, 0 otherwise. Counts are left alone when no converter opens.
size_t RunConversion(uint32_t from, uint32_t to, const void* in, size_t* inCount, void* out,
                     size_t* outCount, int* error) {
  *error = 0;
  if (UsesIcu(from, to)) {
    const size_t result = RunIcuConversion(from, to, in, inCount, out, outCount, error);
    // The same sign as iconv_open's failure.
    if (*error == -1) *error = kNoConverter;
    return result;
  }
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
    if (error == E2BIG || error == ENOMEM || (!first && consumed <= lastStop)) return result;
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
  return IsValidCode(code) ? kEncodings[code].maxBytes : 6;
}

const char* GetEncodingName(int32_t code) {
  return IsValidCode(code) ? kEncodings[code].name : nullptr;
}

namespace {

// Whether `name` is one of the comma-separated `list` (ASCII case ignored).
bool InNameList(const char* list, const char* name) {
  const size_t length = std::strlen(name);
  for (const char* p = list; *p != '\0';) {
    const char* comma = std::strchr(p, ',');
    const size_t n = comma != nullptr ? static_cast<size_t>(comma - p) : std::strlen(p);
    if (n == length && strncasecmp(p, name, n) == 0) return true;
    p += n;
    if (*p == ',') ++p;
  }
  return false;
}

}  // namespace

int32_t FindEncodingByName(const char* name) {
  if (name == nullptr || *name == '\0') return -1;
  // Code 0 shares its name with code 7, which a name means.
  for (uint32_t code = 1; code < kEncodingCount; ++code) {
    if (strcasecmp(kEncodings[code].name, name) == 0 || InNameList(kEncodings[code].aliases, name)) {
      return static_cast<int32_t>(code);
    }
  }
  return -1;
}

bool IsStatefulEncoding(int32_t code) {
  return code >= KE_ISO_2022_JP && code <= KE_HZ_GB_2312;
}

bool IsDecodedWhole(int32_t code) { return IsStatefulEncoding(code) || code == KE_WINDOWS_1258; }

bool IsEncodingAvailable(int32_t code) {
  if (!IsValidCode(code)) return false;
  const EncodingInfo& e = kEncodings[code];
  if (e.backend == Backend::kIcu) return OpenStoppingIcu(e.converter) != nullptr;
  iconv_t cd = iconv_open("UTF-8", EncodingName(static_cast<uint32_t>(code)));
  if (cd == kBadConverter) return false;
  iconv_close(cd);
  return true;
}

namespace {

void AppendUtf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

constexpr uint32_t kReplacement = 0xFFFD;

// UTF-16 units to UTF-8; a lone surrogate becomes U+FFFD.
class Utf16ToUtf8 {
 public:
  explicit Utf16ToUtf8(std::string* out) : out_(out) {}
  void Add(const UChar* p, size_t n) {
    for (const UChar* end = p + n; p < end; ++p) {
      const UChar c = *p;
      if (high_ != 0) {
        if (c >= 0xDC00 && c <= 0xDFFF) {
          AppendUtf8(out_, 0x10000 + ((high_ - 0xD800) << 10) + (c - 0xDC00));
          high_ = 0;
          continue;
        }
        AppendUtf8(out_, kReplacement);
        high_ = 0;
      }
      if (c >= 0xD800 && c <= 0xDBFF) {
        high_ = c;
      } else if (c >= 0xDC00 && c <= 0xDFFF) {
        AppendUtf8(out_, kReplacement);
      } else {
        AppendUtf8(out_, c);
      }
    }
  }
  void Finish() {
    if (high_ != 0) AppendUtf8(out_, kReplacement);
    high_ = 0;
  }

 private:
  std::string* out_;
  UChar high_ = 0;
};

// Composes what passes through (NFC) a piece at a time, cutting only where a
// character cannot combine with what came before.
class Composer {
 public:
  explicit Composer(Utf16ToUtf8* sink) : sink_(sink) {
    UErrorCode status = U_ZERO_ERROR;
    nfc_ = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status)) nfc_ = nullptr;
  }
  void Add(const UChar* p, size_t n) {
    if (nfc_ == nullptr) {
      sink_->Add(p, n);
      return;
    }
    pending_.append(p, n);
    size_t cut = pending_.size();
    while (cut > 0 && !unorm2_hasBoundaryBefore(nfc_, pending_[cut - 1])) --cut;
    if (cut > 1) Flush(cut - 1);
  }
  void Finish() {
    if (nfc_ != nullptr) Flush(pending_.size());
  }

 private:
  void Flush(size_t n) {
    if (n == 0) return;
    std::u16string composed(n + 16, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = unorm2_normalize(nfc_, pending_.data(), static_cast<int32_t>(n),
                                      composed.data(), static_cast<int32_t>(composed.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      composed.resize(static_cast<size_t>(length));
      status = U_ZERO_ERROR;
      length = unorm2_normalize(nfc_, pending_.data(), static_cast<int32_t>(n), composed.data(),
                                static_cast<int32_t>(composed.size()), &status);
    }
    if (U_SUCCESS(status)) {
      sink_->Add(composed.data(), static_cast<size_t>(length));
    } else {
      sink_->Add(pending_.data(), n);
    }
    pending_.erase(0, n);
  }

  Utf16ToUtf8* sink_;
  const UNormalizer2* nfc_;
  std::u16string pending_;
};

// Through ICU: the converter stops at a bad character, which becomes U+FFFD,
// and goes on after it (its shift state kept).
bool IcuToUtf8(const char* name, bool compose, const char* in, size_t n, std::string* out) {
  IcuPtr cnv = OpenStoppingIcu(name);
  if (!cnv) return false;
  Utf16ToUtf8 utf8(out);
  Composer composer(&utf8);
  auto emit = [&](const UChar* p, size_t count) {
    if (compose) {
      composer.Add(p, count);
    } else {
      utf8.Add(p, count);
    }
  };
  const char* src = in;
  const char* const srcEnd = in + n;
  UChar chunk[4096];
  const UChar replacement = static_cast<UChar>(kReplacement);
  for (;;) {
    UChar* u = chunk;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(cnv.get(), &u, chunk + 4096, &src, srcEnd, nullptr, true, &status);
    emit(chunk, static_cast<size_t>(u - chunk));
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(status)) {
      emit(&replacement, 1);
      if (src < srcEnd) continue;
    }
    break;
  }
  if (compose) composer.Finish();
  utf8.Finish();
  return true;
}

// Through iconv, to UCS-4 a piece at a time; a bad byte becomes U+FFFD.
bool IconvToUtf8(const char* name, const char* in, size_t n, std::string* out) {
  iconv_t cd = iconv_open("UCS-4LE", name);
  if (cd == kBadConverter) return false;
  char* src = const_cast<char*>(in);
  size_t left = n;
  uint32_t chunk[4096];
  while (left > 0) {
    char* o = reinterpret_cast<char*>(chunk);
    size_t room = sizeof chunk;
    errno = 0;
    const size_t rc = iconv(cd, &src, &left, &o, &room);
    const size_t got = (sizeof chunk - room) / 4;
    for (size_t i = 0; i < got; ++i) AppendUtf8(out, chunk[i] < 0x110000 ? chunk[i] : kReplacement);
    if (rc == kIconvError && errno != E2BIG) {
      // A bad or cut-off character: skip a byte of it.
      AppendUtf8(out, kReplacement);
      ++src;
      --left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return true;
}

}  // namespace

char* ConvertWholeToUtf8(int32_t from, const void* in, size_t inLength, size_t* outLength) {
  if (outLength != nullptr) *outLength = 0;
  if (!IsValidCode(from) || (in == nullptr && inLength != 0)) return nullptr;
  const uint32_t code = static_cast<uint32_t>(from);
  const char* bytes = static_cast<const char*>(in);
  std::string text;
  try {
    text.reserve(inLength + inLength / 2);
    const bool ok = kEncodings[code].backend == Backend::kIcu
                        ? IcuToUtf8(kEncodings[code].converter, code == KE_WINDOWS_1258, bytes,
                                    inLength, &text)
                        : IconvToUtf8(EncodingName(code), bytes, inLength, &text);
    if (!ok) return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  char* result = static_cast<char*>(std::malloc(text.size() + 1));
  if (result == nullptr) return nullptr;
  std::memcpy(result, text.data(), text.size());
  result[text.size()] = '\0';
  if (outLength != nullptr) *outLength = text.size();
  return result;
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

// EUC-JP: SS2 with one byte (half-width katakana), SS3 with two (JIS X 0212),
// else a pair from 0xA1 up.
class EucJpIter final : public ByteCharIter<EucJpIter> {
 public:
  using ByteCharIter::ByteCharIter;
  static constexpr bool kReportsBreaks = false;
  bool IsSpace() override { return pos_ < end_ && (IsAsciiSpace(*pos_) || PairAt(0xA1, 0xA1)); }

  static size_t Length(const uint8_t* p, size_t) {
    const uint8_t b = *p;
    if (b == 0x8E) return 2;
    if (b == 0x8F) return 3;
    return b >= 0xA1 && b <= 0xFE ? 2 : 1;
  }
};

// EUC-KR pairs from 0xA1 up; the Windows superset (UHC) from 0x81 up.
template <uint8_t FirstLead>
class KoreanIter final : public ByteCharIter<KoreanIter<FirstLead>> {
 public:
  using ByteCharIter<KoreanIter<FirstLead>>::ByteCharIter;
  static constexpr bool kReportsBreaks = false;
  bool IsSpace() override {
    return this->pos_ < this->end_ && (IsAsciiSpace(*this->pos_) || this->PairAt(0xA1, 0xA1));
  }

  static size_t Length(const uint8_t* p, size_t) {
    return *p >= FirstLead && *p <= 0xFE ? 2 : 1;
  }
};

// EUC-TW: SS2 with three bytes (a CNS 11643 plane), else a pair from 0xA1 up.
class EucTwIter final : public ByteCharIter<EucTwIter> {
 public:
  using ByteCharIter::ByteCharIter;
  static constexpr bool kReportsBreaks = false;
  bool IsSpace() override { return pos_ < end_ && (IsAsciiSpace(*pos_) || PairAt(0xA1, 0xA1)); }

  static size_t Length(const uint8_t* p, size_t) {
    const uint8_t b = *p;
    if (b == 0x8E) return 4;
    return b >= 0xA1 && b <= 0xFE ? 2 : 1;
  }
};

// Johab: Hangul leads 0x84-0xD3, symbol and Hanja leads 0xD8-0xDE and
// 0xE0-0xF9, each with one trail byte.
class JohabIter final : public ByteCharIter<JohabIter> {
 public:
  using ByteCharIter::ByteCharIter;
  static constexpr bool kReportsBreaks = false;
  bool IsSpace() override { return pos_ < end_ && IsAsciiSpace(*pos_); }

  static size_t Length(const uint8_t* p, size_t) {
    const uint8_t b = *p;
    const bool lead = (b >= 0x84 && b <= 0xD3) || (b >= 0xD8 && b <= 0xDE) || (b >= 0xE0 && b <= 0xF9);
    return lead ? 2 : 1;
  }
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
  if (!IsValidCode(code) || code == KE_SYSTEM) return nullptr;
  CharIter* iter = nullptr;
  switch (kEncodings[code].iter) {
    case IterKind::kGb:
      return new GBIter(begin, end);
    case IterKind::kBig5:
      return new Big5Iter(begin, end);
    case IterKind::kSjis:
      return new SjisIter(begin, end);
    case IterKind::kSingle:
      return new Latin1Iter(begin, end);
    case IterKind::kEucJp:
      return new EucJpIter(begin, end);
    case IterKind::kEucKr:
      return new KoreanIter<0xA1>(begin, end);
    case IterKind::kUhc:
      return new KoreanIter<0x81>(begin, end);
    case IterKind::kEucTw:
      return new EucTwIter(begin, end);
    case IterKind::kJohab:
      return new JohabIter(begin, end);
    case IterKind::kUcs4:
      iter = new WCharIter(begin, end, code == KE_UCS4BE);
      break;
    case IterKind::kUtf8:
      iter = new UTF8Iter(begin, end);
      break;
    case IterKind::kUtf16:
      iter = new UTF16Iter(begin, end, code);
      break;
    case IterKind::kNone:
      return nullptr;
  }
  iter->SkipBOM();
  return iter;
}

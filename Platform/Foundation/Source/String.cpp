#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>

#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/Foundation/Header/NSCharacterSet.h"
#include "Platform/Foundation/Header/NSData.h"
#include "Platform/Foundation/Header/NSError.h"
#include "Platform/Foundation/Header/NSLocale.h"
#include "Platform/Foundation/Header/SystemProfile.h"
#include "Platform/Foundation/Source/Internal.h"

// ------------------------------------------------------------ UTF-8 / 16

namespace ns_text {

bool utf8ToUtf16(std::string_view in, std::u16string* out) {
  // Each sequence yields one code unit per leading byte, two for a 4-byte
  // one: counted first, so the units are written in place into a string
  // no larger than needed (Chinese text takes a third of its bytes), and
  // cut to length at the end should the text prove invalid.
  size_t units = 0;
  for (char b : in) {
    auto c = static_cast<unsigned char>(b);
    units += ((c & 0xC0) != 0x80) + (c >= 0xF0);
  }
  std::u16string result(units, u'\0');
  char16_t* o = result.data();
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const auto* end = p + in.size();
  while (p < end) {
    // Runs of ASCII are the common case: eight bytes at a time.
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if (word & 0x8080808080808080ull) break;
      for (int i = 0; i < 8; ++i) o[i] = p[i];
      p += 8;
      o += 8;
    }
    while (p < end && *p < 0x80) *o++ = *p++;
    if (p == end) break;
    unsigned c = *p;
    char32_t cp;
    int extra;
    if (c >= 0xC2 && c <= 0xDF) {
      cp = c & 0x1F;
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      cp = c & 0x0F;
      extra = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      cp = c & 0x07;
      extra = 3;
    } else {
      return false;
    }
    if (end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i) {
      unsigned t = p[i];
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    if (cp < 0x10000) {
      *o++ = static_cast<char16_t>(cp);
    } else {
      cp -= 0x10000;
      *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
    p += extra + 1;
  }
  result.resize(static_cast<size_t>(o - result.data()));
  *out = std::move(result);
  return true;
}

void appendCodePoint(std::u16string* s, char32_t c) {
  if (c < 0x10000) {
    s->push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    s->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    s->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

char32_t codePointAt(std::u16string_view s, size_t i, size_t* units) {
  char16_t c = s[i];
  if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
    *units = 2;
    return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
  }
  *units = 1;
  return c;
}

void utf16ToUtf8(std::u16string_view in, std::string* out) {
  out->clear();
  out->reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    // Runs of ASCII, most of any page, are copied whole.
    size_t end = i;
    while (end < in.size() && in[end] < 0x80) ++end;
    if (end > i) {
      const size_t at = out->size();
      out->resize(at + (end - i));
      char* d = &(*out)[at];
      for (; i < end; ++i) *d++ = static_cast<char>(in[i]);
      continue;
    }
    size_t n;
    char32_t c = codePointAt(in, i, &n);
    i += n;
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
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
}

std::string toUtf8(std::u16string_view in) {
  std::string s;
  utf16ToUtf8(in, &s);
  return s;
}

bool isAscii(std::u16string_view s) {
  for (char16_t c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace ns_text

using namespace ns_text;

// ------------------------------------------------------------- encodings

NSStringEncoding CFStringConvertEncodingToNSStringEncoding(CFStringEncoding e) {
  switch (e) {
    case 0x08000100:
      return NSUTF8StringEncoding;
    case 0x0600:
      return NSASCIIStringEncoding;
    case 0x0201:
      return NSISOLatin1StringEncoding;
    case 0x0100:
      return NSUnicodeStringEncoding;
    default:
      return 0x80000000UL | e;
  }
}

const char* NSStringEncodingConverterName(NSStringEncoding e) {
  switch (e) {
    case NSJapaneseEUCStringEncoding:
      return "EUC-JP";
    case NSShiftJISStringEncoding:
    case 0x80000000UL | kCFStringEncodingShiftJIS:
      return "Shift_JIS";
    case NSISOLatin2StringEncoding:
      return "ISO-8859-2";
    case NSWindowsCP1251StringEncoding:
      return "windows-1251";
    case NSWindowsCP1252StringEncoding:
      return "windows-1252";
    case 0x80000000UL | kCFStringEncodingGB_18030_2000:
      return "gb18030";
    case 0x80000000UL | kCFStringEncodingGBK_95:
      return "GBK";
    case 0x80000000UL | kCFStringEncodingGB_2312_80:
    case 0x80000000UL | kCFStringEncodingEUC_CN:
      return "GB2312";
    case 0x80000000UL | kCFStringEncodingBig5:
      return "Big5";
    case 0x80000000UL | kCFStringEncodingBig5_HKSCS_1999:
      return "Big5-HKSCS";
    case 0x80000000UL | kCFStringEncodingEUC_KR:
      return "EUC-KR";
    default:
      return "";
  }
}

namespace {

bool hostLittle() {
  const uint16_t one = 1;
  return *reinterpret_cast<const uint8_t*>(&one) == 1;
}

bool decodeIcu(const char* name, const char* bytes, size_t length, std::u16string* out) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(name, &status);
  if (U_FAILURE(status)) return false;
  ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  std::u16string result(length * 2 + 2, u'\0');
  int32_t n = ucnv_toUChars(cnv, result.data(), static_cast<int32_t>(result.size()), bytes,
                            static_cast<int32_t>(length), &status);
  ucnv_close(cnv);
  if (U_FAILURE(status)) return false;
  result.resize(static_cast<size_t>(n));
  *out = std::move(result);
  return true;
}

bool encodeIcu(const char* name, std::u16string_view in, bool lossy, std::string* out) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(name, &status);
  if (U_FAILURE(status)) return false;
  if (!lossy)
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  std::string result(in.size() * 4 + 8, '\0');
  int32_t n = ucnv_fromUChars(cnv, result.data(), static_cast<int32_t>(result.size()), in.data(),
                              static_cast<int32_t>(in.size()), &status);
  ucnv_close(cnv);
  if (U_FAILURE(status)) return false;
  result.resize(static_cast<size_t>(n));
  *out = std::move(result);
  return true;
}

bool decodeUnits16(const unsigned char* p, size_t n, bool little, std::u16string* out) {
  if (n % 2) return false;
  out->resize(n / 2);
  for (size_t i = 0; i < n / 2; ++i) {
    unsigned a = p[2 * i], b = p[2 * i + 1];
    (*out)[i] = static_cast<char16_t>(little ? (a | (b << 8)) : ((a << 8) | b));
  }
  return true;
}

bool decodeUnits32(const unsigned char* p, size_t n, bool little, std::u16string* out) {
  if (n % 4) return false;
  out->clear();
  for (size_t i = 0; i < n; i += 4) {
    char32_t c = little ? (p[i] | (p[i + 1] << 8) | (p[i + 2] << 16) |
                           (static_cast<char32_t>(p[i + 3]) << 24))
                        : ((static_cast<char32_t>(p[i]) << 24) | (p[i + 1] << 16) |
                           (p[i + 2] << 8) | p[i + 3]);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    appendCodePoint(out, c);
  }
  return true;
}

}  // namespace

// Decodes bytes in an encoding; false when they are not valid in it.
static bool decodeBytes(const void* bytes, size_t length, NSStringEncoding e,
                        std::u16string* out) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  if (!p && length) return false;
  switch (e) {
    case NSUTF8StringEncoding: {
      std::string_view v(reinterpret_cast<const char*>(p), length);
      if (v.size() >= 3 && v.substr(0, 3) == "\xEF\xBB\xBF") v.remove_prefix(3);
      return utf8ToUtf16(v, out);
    }
    case NSASCIIStringEncoding:
    case NSNonLossyASCIIStringEncoding:
      out->clear();
      for (size_t i = 0; i < length; ++i) {
        if (p[i] >= 0x80) return false;
        out->push_back(p[i]);
      }
      return true;
    case NSISOLatin1StringEncoding:
      out->assign(p, p + length);
      return true;
    case NSUTF16StringEncoding:
      if (length >= 2 && p[0] == 0xFF && p[1] == 0xFE) return decodeUnits16(p + 2, length - 2, true, out);
      if (length >= 2 && p[0] == 0xFE && p[1] == 0xFF) return decodeUnits16(p + 2, length - 2, false, out);
      return decodeUnits16(p, length, false, out);
    case NSUTF16LittleEndianStringEncoding:
      return decodeUnits16(p, length, true, out);
    case NSUTF16BigEndianStringEncoding:
      return decodeUnits16(p, length, false, out);
    case NSUTF32StringEncoding:
      if (length >= 4 && p[0] == 0xFF && p[1] == 0xFE && p[2] == 0 && p[3] == 0)
        return decodeUnits32(p + 4, length - 4, true, out);
      if (length >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0xFE && p[3] == 0xFF)
        return decodeUnits32(p + 4, length - 4, false, out);
      return decodeUnits32(p, length, false, out);
    case NSUTF32LittleEndianStringEncoding:
      return decodeUnits32(p, length, true, out);
    case NSUTF32BigEndianStringEncoding:
      return decodeUnits32(p, length, false, out);
    default: {
      const char* name = NSStringEncodingConverterName(e);
      if (!*name) return false;
      return decodeIcu(name, reinterpret_cast<const char*>(p), length, out);
    }
  }
}

static bool encodeString(std::u16string_view s, NSStringEncoding e, bool lossy,
                         std::string* out) {
  out->clear();
  auto put16 = [&](char16_t u, bool little) {
    out->push_back(static_cast<char>(little ? (u & 0xFF) : (u >> 8)));
    out->push_back(static_cast<char>(little ? (u >> 8) : (u & 0xFF)));
  };
  auto put32 = [&](char32_t c, bool little) {
    for (int i = 0; i < 4; ++i) {
      int shift = little ? 8 * i : 8 * (3 - i);
      out->push_back(static_cast<char>((c >> shift) & 0xFF));
    }
  };
  switch (e) {
    case NSUTF8StringEncoding:
      utf16ToUtf8(s, out);
      return true;
    case NSASCIIStringEncoding:
    case NSNonLossyASCIIStringEncoding:
    case NSISOLatin1StringEncoding: {
      unsigned limit = e == NSISOLatin1StringEncoding ? 0x100 : 0x80;
      for (char16_t u : s) {
        if (u >= limit) {
          if (!lossy) return false;
          out->push_back('?');
        } else {
          out->push_back(static_cast<char>(u));
        }
      }
      return true;
    }
    case NSUTF16StringEncoding: {
      bool little = hostLittle();
      put16(0xFEFF, little);
      for (char16_t u : s) put16(u, little);
      return true;
    }
    case NSUTF16LittleEndianStringEncoding:
    case NSUTF16BigEndianStringEncoding:
      for (char16_t u : s) put16(u, e == NSUTF16LittleEndianStringEncoding);
      return true;
    case NSUTF32StringEncoding:
    case NSUTF32LittleEndianStringEncoding:
    case NSUTF32BigEndianStringEncoding: {
      bool little = e == NSUTF32LittleEndianStringEncoding ||
                    (e == NSUTF32StringEncoding && hostLittle());
      if (e == NSUTF32StringEncoding) put32(0xFEFF, little);
      for (size_t i = 0; i < s.size();) {
        size_t n;
        char32_t c = codePointAt(s, i, &n);
        i += n;
        put32(c, little);
      }
      return true;
    }
    default: {
      const char* name = NSStringEncodingConverterName(e);
      if (!*name) return false;
      return encodeIcu(name, s, lossy, out);
    }
  }
}

// ---------------------------------------------------------------- ranges

NSRange NSIntersectionRange(NSRange a, NSRange b) {
  NSUInteger lo = std::max(a.location, b.location);
  NSUInteger hi = std::min(NSMaxRange(a), NSMaxRange(b));
  return hi > lo ? NSMakeRange(lo, hi - lo) : NSMakeRange(0, 0);
}

NSRange NSUnionRange(NSRange a, NSRange b) {
  NSUInteger lo = std::min(a.location, b.location);
  NSUInteger hi = std::max(NSMaxRange(a), NSMaxRange(b));
  return NSMakeRange(lo, hi - lo);
}

Ref<NSString> NSStringFromRange(NSRange r) {
  return NSString::stringWithFormat("{%lu, %lu}", r.location, r.length);
}

NSRange NSRangeFromString(const Ref<NSString>& s) {
  NSRange r;
  if (!s) return r;
  const auto& u = s->utf16();
  NSUInteger values[2] = {0, 0};
  int found = 0;
  for (size_t i = 0; i < u.size() && found < 2;) {
    if (u[i] >= '0' && u[i] <= '9') {
      NSUInteger v = 0;
      while (i < u.size() && u[i] >= '0' && u[i] <= '9') v = v * 10 + (u[i++] - '0');
      values[found++] = v;
    } else {
      ++i;
    }
  }
  return NSMakeRange(values[0], values[1]);
}

// ------------------------------------------------------------- the class

NSString::~NSString() { delete utf8_.load(std::memory_order_acquire); }

void NSString::changed() {
  delete utf8_.exchange(nullptr, std::memory_order_acq_rel);
  hash_.store(0, std::memory_order_relaxed);
}

Ref<NSString> NSString::fromUTF16(std::u16string units) {
  auto r = alloc();
  r->s_ = std::move(units);
  return r;
}

Ref<NSString> NSString::fromUTF8(std::string_view utf8) {
  std::u16string s;
  if (!utf8ToUtf16(utf8, &s)) return nullptr;
  return fromUTF16(std::move(s));
}

Ref<NSString> NSString::fromUCS4(std::u32string_view chars) {
  std::u16string s;
  s.reserve(chars.size());
  for (char32_t c : chars) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return nullptr;
    appendCodePoint(&s, c);
  }
  return fromUTF16(std::move(s));
}

Ref<NSString> NSString::string() { return alloc(); }
Ref<NSString> NSString::stringWithString(const Ref<NSString>& s) {
  return alloc()->initWithString(s);
}
Ref<NSString> NSString::stringWithUTF8String(const char* s) {
  return s ? fromUTF8(s) : nullptr;
}
Ref<NSString> NSString::stringWithCharacters_length(const unichar* chars, NSUInteger length) {
  return alloc()->initWithCharacters_length(chars, length);
}
Ref<NSString> NSString::stringWithCString_encoding(const char* s, NSStringEncoding e) {
  if (!s) return nullptr;
  return alloc()->initWithBytes_length_encoding(s, std::strlen(s), e);
}
Ref<NSString> NSString::stringWithContentsOfFile_encoding_error(const Ref<NSString>& path,
                                                                NSStringEncoding e,
                                                                Ref<NSError>* error) {
  return alloc()->initWithContentsOfFile_encoding_error(path, e, error);
}

Ref<NSString> NSString::init() { return self(); }

Ref<NSString> NSString::initWithString(const Ref<NSString>& s) {
  if (!s) {
    ProgrammingFaults::report("initWithString", "nil string");
    return nullptr;
  }
  s_ = s->s_;
  changed();
  return self();
}

Ref<NSString> NSString::initWithUTF8String(const char* s) {
  if (!s || !utf8ToUtf16(s, &s_)) return nullptr;
  changed();
  return self();
}

Ref<NSString> NSString::initWithCharacters_length(const unichar* chars, NSUInteger length) {
  if (!chars && length) return nullptr;
  s_.assign(chars, chars + length);
  changed();
  return self();
}

Ref<NSString> NSString::initWithData_encoding(const Ref<NSData>& data, NSStringEncoding e) {
  if (!data) return nullptr;
  return initWithBytes_length_encoding(data->bytes(), data->length(), e);
}

Ref<NSString> NSString::initWithBytes_length_encoding(const void* bytes, NSUInteger length,
                                                      NSStringEncoding e) {
  std::u16string s;
  if (!decodeBytes(bytes, length, e, &s)) return nullptr;
  s_ = std::move(s);
  changed();
  return self();
}

Ref<NSString> NSString::initWithContentsOfFile_encoding_error(const Ref<NSString>& path,
                                                              NSStringEncoding e,
                                                              Ref<NSError>* error) {
  if (!path) return nullptr;
  std::string bytes;
  int err = 0;
  if (!ns_files::readFile(path->utf8(), &bytes, &err)) {
    NSSetError(error, NSError::posixError(err, path));
    return nullptr;
  }
  if (!initWithBytes_length_encoding(bytes.data(), bytes.size(), e)) {
    NSSetError(error, NSError::errorWithDomain_code_description(
                          NSCocoaErrorDomain, NSFileReadInapplicableStringEncodingError,
                          "the file is not in the text encoding given"_ns));
    return nullptr;
  }
  return self();
}

unichar NSString::characterAtIndex(NSUInteger index) const {
  if (index >= s_.size()) {
    ProgrammingFaults::report("characterAtIndex", "index " + std::to_string(index) +
                                                      " past length " + std::to_string(s_.size()));
    return 0;
  }
  return s_[index];
}

static bool checkRange(const char* op, NSRange* r, size_t length) {
  if (r->location <= length && r->length <= length - r->location) return true;
  ProgrammingFaults::report(op, "range {" + std::to_string(r->location) + ", " +
                                    std::to_string(r->length) + "} past length " +
                                    std::to_string(length));
  if (r->location > length) r->location = length;
  r->length = std::min<NSUInteger>(r->length, length - r->location);
  return false;
}

void NSString::getCharacters_range(unichar* buffer, NSRange range) const {
  checkRange("getCharacters:range:", &range, s_.size());
  std::copy_n(s_.data() + range.location, range.length, buffer);
}

const char* NSString::UTF8String() const {
  std::string* p = utf8_.load(std::memory_order_acquire);
  if (p) return p->c_str();
  auto* fresh = new std::string(toUtf8(s_));
  if (utf8_.compare_exchange_strong(p, fresh, std::memory_order_acq_rel)) return fresh->c_str();
  delete fresh;
  return p->c_str();
}

std::string NSString::utf8() const { return toUtf8(s_); }

std::u32string NSString::ucs4() const {
  std::u32string out;
  out.reserve(s_.size());
  for (size_t i = 0; i < s_.size();) {
    size_t n;
    out.push_back(codePointAt(s_, i, &n));
    i += n;
  }
  return out;
}

const char* NSString::cStringUsingEncoding(NSStringEncoding e) const {
  if (e == NSUTF8StringEncoding) return UTF8String();
  std::string bytes;
  if (!encodeString(s_, e, false, &bytes)) return nullptr;
  // Kept alive by the string like the UTF-8 form: an associated data.
  auto data = NSData::dataWithBytes_length(bytes.c_str(), bytes.size() + 1);
  static const char kKey = 0;
  const_cast<NSString*>(this)->setAssociatedObject(&kKey, data);
  return static_cast<const char*>(data->bytes());
}

Ref<NSData> NSString::dataUsingEncoding(NSStringEncoding e) const {
  return dataUsingEncoding_allowLossyConversion(e, false);
}

Ref<NSData> NSString::dataUsingEncoding_allowLossyConversion(NSStringEncoding e,
                                                             bool lossy) const {
  std::string bytes;
  if (!encodeString(s_, e, lossy, &bytes)) return nullptr;
  return NSData::dataWithBytes_length(bytes.data(), bytes.size());
}

NSUInteger NSString::lengthOfBytesUsingEncoding(NSStringEncoding e) const {
  std::string bytes;
  if (!encodeString(s_, e, false, &bytes)) return 0;
  if (e == NSUTF16StringEncoding) return bytes.size() - 2;
  if (e == NSUTF32StringEncoding) return bytes.size() - 4;
  return bytes.size();
}

bool NSString::canBeConvertedToEncoding(NSStringEncoding e) const {
  std::string bytes;
  return encodeString(s_, e, false, &bytes);
}

// ------------------------------------------------------------ comparing

namespace {

const icu::Normalizer2* nfd() {
  UErrorCode status = U_ZERO_ERROR;
  return icu::Normalizer2::getNFDInstance(status);
}
const icu::Normalizer2* nfkd() {
  UErrorCode status = U_ZERO_ERROR;
  return icu::Normalizer2::getNFKDInstance(status);
}

// A text as compared under options, with the span of the original that
// each of its units comes from.
struct Folded {
  std::u16string text;
  std::vector<std::pair<uint32_t, uint32_t>> spans;  // [start, end) in the original
};

// Full case folding of one code point (ß folds to "ss").
void appendFolded(std::u16string* out, char32_t c) {
  std::u16string one;
  appendCodePoint(&one, c);
  UChar buf[8];
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = u_strFoldCase(buf, 8, one.data(), static_cast<int32_t>(one.size()), U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status) || n <= 0) {
    out->append(one);
    return;
  }
  out->append(buf, buf + n);
}

char32_t widthFold(char32_t c) {
  if (c >= 0xFF01 && c <= 0xFF5E) return c - 0xFEE0;
  if (c == 0x3000) return 0x20;
  return c;
}

Folded fold(std::u16string_view s, NSStringCompareOptions o, bool withSpans) {
  Folded f;
  bool caseless = o & NSCaseInsensitiveSearch;
  bool diacritics = o & NSDiacriticInsensitiveSearch;
  bool width = o & NSWidthInsensitiveSearch;
  bool canonical = !(o & NSLiteralSearch);
  if (isAscii(s) || (!diacritics && !width && !canonical)) {
    if (!caseless && !isAscii(s)) {
      f.text.assign(s);
    } else {
      f.text.reserve(s.size());
      for (size_t i = 0; i < s.size();) {
        size_t n;
        char32_t c = codePointAt(s, i, &n);
        size_t before = f.text.size();
        if (caseless && c >= 0x80)
          appendFolded(&f.text, c);
        else
          appendCodePoint(&f.text, caseless && c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (withSpans)
          for (size_t k = before; k < f.text.size(); ++k)
            f.spans.emplace_back(static_cast<uint32_t>(i), static_cast<uint32_t>(i + n));
        i += n;
      }
    }
    if (withSpans && f.spans.empty())
      for (size_t i = 0; i < f.text.size(); ++i)
        f.spans.emplace_back(static_cast<uint32_t>(i), static_cast<uint32_t>(i + 1));
    return f;
  }
  const icu::Normalizer2* norm = width ? nfkd() : nfd();
  for (size_t i = 0; i < s.size();) {
    size_t n;
    char32_t c = codePointAt(s, i, &n);
    if (width) c = widthFold(c);
    icu::UnicodeString decomposed;
    if (!norm->getDecomposition(static_cast<UChar32>(c), decomposed)) decomposed = icu::UnicodeString(static_cast<UChar32>(c));
    for (int32_t k = 0; k < decomposed.length();) {
      UChar32 d = decomposed.char32At(k);
      k += U16_LENGTH(d);
      if (diacritics && u_charType(d) == U_NON_SPACING_MARK) {
        if (withSpans && !f.spans.empty()) f.spans.back().second = static_cast<uint32_t>(i + n);
        continue;
      }
      size_t before = f.text.size();
      if (caseless)
        appendFolded(&f.text, static_cast<char32_t>(d));
      else
        appendCodePoint(&f.text, static_cast<char32_t>(d));
      if (withSpans)
        for (size_t m = before; m < f.text.size(); ++m)
          f.spans.emplace_back(static_cast<uint32_t>(i), static_cast<uint32_t>(i + n));
    }
    i += n;
  }
  return f;
}

int compareUnits(std::u16string_view a, std::u16string_view b) {
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }

// Runs of digits compare by value, the rest by code unit.
int compareNumeric(std::u16string_view a, std::u16string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      size_t i0 = i, j0 = j;
      while (i0 < a.size() && a[i0] == '0') ++i0;
      while (j0 < b.size() && b[j0] == '0') ++j0;
      size_t i1 = i0, j1 = j0;
      while (i1 < a.size() && isDigit(a[i1])) ++i1;
      while (j1 < b.size() && isDigit(b[j1])) ++j1;
      if (i1 - i0 != j1 - j0) return i1 - i0 < j1 - j0 ? -1 : 1;
      int c = compareUnits(a.substr(i0, i1 - i0), b.substr(j0, j1 - j0));
      if (c) return c;
      i = i1;
      j = j1;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
    ++i;
    ++j;
  }
  if (i == a.size() && j == b.size()) return 0;
  return i == a.size() ? -1 : 1;
}

NSComparisonResult toResult(int c) {
  return c < 0 ? NSOrderedAscending : c > 0 ? NSOrderedDescending : NSOrderedSame;
}

// One collator per thread and kind: ICU collators are not shared across
// threads.
icu::Collator* collator(int kind) {
  thread_local std::map<std::pair<std::string, int>, std::unique_ptr<icu::Collator>> cache;
  std::string locale = SystemProfile::localeIdentifier();
  auto& slot = cache[{locale, kind}];
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    slot.reset(icu::Collator::createInstance(icu::Locale(locale.c_str()), status));
    if (U_FAILURE(status) || !slot) {
      status = U_ZERO_ERROR;
      slot.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (kind & 1) slot->setStrength(icu::Collator::SECONDARY);
    if (kind & 2) slot->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  }
  return slot.get();
}

NSComparisonResult collate(std::u16string_view a, std::u16string_view b, int kind) {
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult r = collator(kind)->compare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                               static_cast<int32_t>(b.size()), status);
  return r == UCOL_LESS ? NSOrderedAscending
                        : r == UCOL_GREATER ? NSOrderedDescending : NSOrderedSame;
}

const std::u16string& textOf(const Ref<NSString>& s) {
  static const std::u16string empty;
  return s ? s->utf16() : empty;
}

}  // namespace

bool NSString::isEqualToString(const Ref<NSString>& other) const {
  return other && (other.get() == this || other->s_ == s_);
}

bool NSStringsEqual(const Ref<NSString>& a, const Ref<NSString>& b) {
  if (!a || !b) return !a && !b;
  return a->isEqualToString(b);
}

NSComparisonResult NSString::compare(const Ref<NSString>& other) const {
  return compare_options(other, 0);
}

NSComparisonResult NSString::compare_options_range(const Ref<NSString>& other,
                                                   NSStringCompareOptions o,
                                                   NSRange range) const {
  checkRange("compare:options:range:", &range, s_.size());
  auto part = NSString::fromUTF16(s_.substr(range.location, range.length));
  return part->compare_options(other, o);
}

NSComparisonResult NSString::compare_options(const Ref<NSString>& other,
                                             NSStringCompareOptions o) const {
  if (!other) {
    ProgrammingFaults::report("compare:", "nil string");
    return NSOrderedDescending;
  }
  const std::u16string& b = other->s_;
  int c;
  if ((o & (NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch | NSWidthInsensitiveSearch)) == 0 &&
      ((o & NSLiteralSearch) || (isAscii(s_) && isAscii(b)))) {
    c = (o & NSNumericSearch) ? compareNumeric(s_, b) : compareUnits(s_, b);
  } else {
    Folded fa = fold(s_, o, false), fb = fold(b, o, false);
    c = (o & NSNumericSearch) ? compareNumeric(fa.text, fb.text) : compareUnits(fa.text, fb.text);
  }
  if (c == 0 && (o & NSForcedOrderingSearch)) c = compareUnits(s_, b);
  return toResult(c);
}

NSComparisonResult NSString::caseInsensitiveCompare(const Ref<NSString>& other) const {
  return compare_options(other, NSCaseInsensitiveSearch);
}

NSComparisonResult NSString::localizedCompare(const Ref<NSString>& other) const {
  return collate(s_, textOf(other), 0);
}

NSComparisonResult NSString::localizedCaseInsensitiveCompare(const Ref<NSString>& other) const {
  return collate(s_, textOf(other), 1);
}

NSComparisonResult NSString::localizedStandardCompare(const Ref<NSString>& other) const {
  return collate(s_, textOf(other), 3);
}

bool NSString::hasPrefix(const Ref<NSString>& prefix) const {
  return prefix && !prefix->s_.empty() && s_.compare(0, prefix->s_.size(), prefix->s_) == 0 &&
         s_.size() >= prefix->s_.size();
}

bool NSString::hasSuffix(const Ref<NSString>& suffix) const {
  return suffix && !suffix->s_.empty() && s_.size() >= suffix->s_.size() &&
         s_.compare(s_.size() - suffix->s_.size(), suffix->s_.size(), suffix->s_) == 0;
}

bool NSString::containsString(const Ref<NSString>& other) const {
  return rangeOfString(other).location != static_cast<NSUInteger>(NSNotFound);
}

bool NSString::localizedCaseInsensitiveContainsString(const Ref<NSString>& other) const {
  return rangeOfString_options(other, NSCaseInsensitiveSearch).location !=
         static_cast<NSUInteger>(NSNotFound);
}

// -------------------------------------------------------------- searching

static const NSRange kNotFound{static_cast<NSUInteger>(NSNotFound), 0};

NSRange NSString::rangeOfString(const Ref<NSString>& s) const {
  return rangeOfString_options_range(s, 0, NSMakeRange(0, s_.size()));
}

NSRange NSString::rangeOfString_options(const Ref<NSString>& s, NSStringCompareOptions o) const {
  return rangeOfString_options_range(s, o, NSMakeRange(0, s_.size()));
}

NSRange NSString::rangeOfString_options_range(const Ref<NSString>& needle,
                                              NSStringCompareOptions o, NSRange range) const {
  if (!needle) {
    ProgrammingFaults::report("rangeOfString:", "nil string");
    return kNotFound;
  }
  checkRange("rangeOfString:options:range:", &range, s_.size());
  if (needle->s_.empty()) return kNotFound;
  std::u16string_view hay(s_.data() + range.location, range.length);
  bool backwards = o & NSBackwardsSearch;
  bool anchored = o & NSAnchoredSearch;
  bool plain = (o & (NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch |
                     NSWidthInsensitiveSearch)) == 0 &&
               ((o & NSLiteralSearch) || (isAscii(hay) && isAscii(needle->s_)));
  if (plain) {
    const std::u16string& n = needle->s_;
    if (n.size() > hay.size()) return kNotFound;
    size_t at;
    if (anchored)
      at = backwards ? (hay.substr(hay.size() - n.size()) == n ? hay.size() - n.size()
                                                                : std::u16string_view::npos)
                     : (hay.substr(0, n.size()) == n ? 0 : std::u16string_view::npos);
    else
      at = backwards ? hay.rfind(n) : hay.find(n);
    if (at == std::u16string_view::npos) return kNotFound;
    return NSMakeRange(range.location + at, n.size());
  }
  Folded fh = fold(hay, o, true);
  Folded fn = fold(needle->s_, o, false);
  if (fn.text.empty() || fn.text.size() > fh.text.size()) return kNotFound;
  std::u16string_view h(fh.text);
  size_t at;
  if (anchored)
    at = backwards ? (h.substr(h.size() - fn.text.size()) == fn.text ? h.size() - fn.text.size()
                                                                      : std::u16string_view::npos)
                   : (h.substr(0, fn.text.size()) == fn.text ? 0 : std::u16string_view::npos);
  else
    at = backwards ? h.rfind(fn.text) : h.find(fn.text);
  if (at == std::u16string_view::npos) return kNotFound;
  uint32_t start = fh.spans[at].first;
  uint32_t end = fh.spans[at + fn.text.size() - 1].second;
  return NSMakeRange(range.location + start, end - start);
}

static bool setContains(const NSCharacterSet& set, char32_t c) {
  return set.data().set.contains(static_cast<UChar32>(c));
}

NSRange NSString::rangeOfCharacterFromSet(const Ref<NSCharacterSet>& set) const {
  return rangeOfCharacterFromSet_options_range(set, 0, NSMakeRange(0, s_.size()));
}

NSRange NSString::rangeOfCharacterFromSet_options(const Ref<NSCharacterSet>& set,
                                                  NSStringCompareOptions o) const {
  return rangeOfCharacterFromSet_options_range(set, o, NSMakeRange(0, s_.size()));
}

NSRange NSString::rangeOfCharacterFromSet_options_range(const Ref<NSCharacterSet>& set,
                                                        NSStringCompareOptions o,
                                                        NSRange range) const {
  if (!set) return kNotFound;
  checkRange("rangeOfCharacterFromSet:options:range:", &range, s_.size());
  size_t lo = range.location, hi = NSMaxRange(range);
  if (o & NSBackwardsSearch) {
    for (size_t i = hi; i > lo;) {
      size_t start = i - 1;
      if (start > lo && s_[start] >= 0xDC00 && s_[start] <= 0xDFFF && s_[start - 1] >= 0xD800 &&
          s_[start - 1] <= 0xDBFF)
        --start;
      size_t n;
      char32_t c = codePointAt(s_, start, &n);
      if (setContains(*set, c)) return NSMakeRange(start, n);
      if (o & NSAnchoredSearch) break;
      i = start;
    }
    return kNotFound;
  }
  for (size_t i = lo; i < hi;) {
    size_t n;
    char32_t c = codePointAt(s_, i, &n);
    if (setContains(*set, c)) return NSMakeRange(i, n);
    if (o & NSAnchoredSearch) break;
    i += n;
  }
  return kNotFound;
}

// -------------------------------------------------------------- deriving

Ref<NSString> NSString::substringFromIndex(NSUInteger from) const {
  if (from > s_.size()) {
    ProgrammingFaults::report("substringFromIndex", "index " + std::to_string(from) +
                                                        " past length " + std::to_string(s_.size()));
    from = s_.size();
  }
  return fromUTF16(s_.substr(from));
}

Ref<NSString> NSString::substringToIndex(NSUInteger to) const {
  if (to > s_.size()) {
    ProgrammingFaults::report("substringToIndex", "index " + std::to_string(to) +
                                                      " past length " + std::to_string(s_.size()));
    to = s_.size();
  }
  return fromUTF16(s_.substr(0, to));
}

Ref<NSString> NSString::substringWithRange(NSRange range) const {
  checkRange("substringWithRange", &range, s_.size());
  return fromUTF16(s_.substr(range.location, range.length));
}

Ref<NSString> NSString::stringByAppendingString(const Ref<NSString>& s) const {
  if (!s) {
    ProgrammingFaults::report("stringByAppendingString", "nil string");
    return fromUTF16(s_);
  }
  return fromUTF16(s_ + s->s_);
}

Ref<NSString> NSString::stringByPaddingToLength_withString_startingAtIndex(
    NSUInteger length, const Ref<NSString>& pad, NSUInteger start) const {
  if (length <= s_.size()) return fromUTF16(s_.substr(0, length));
  if (!pad || pad->s_.empty() || start >= pad->s_.size()) {
    ProgrammingFaults::report("stringByPaddingToLength", "empty pad or start past its end");
    return fromUTF16(s_);
  }
  std::u16string out = s_;
  size_t i = start;
  while (out.size() < length) {
    out.push_back(pad->s_[i]);
    i = (i + 1) % pad->s_.size();
  }
  return fromUTF16(std::move(out));
}

Ref<NSString> NSString::stringByReplacingOccurrencesOfString_withString(
    const Ref<NSString>& target, const Ref<NSString>& with) const {
  return stringByReplacingOccurrencesOfString_withString_options_range(target, with, 0,
                                                                       NSMakeRange(0, s_.size()));
}

Ref<NSString> NSString::stringByReplacingOccurrencesOfString_withString_options_range(
    const Ref<NSString>& target, const Ref<NSString>& with, NSStringCompareOptions o,
    NSRange range) const {
  auto m = NSMutableString::stringWithString(ref());
  m->replaceOccurrencesOfString_withString_options_range(target, with, o, range);
  return fromUTF16(m->utf16());
}

Ref<NSString> NSString::stringByReplacingCharactersInRange_withString(
    NSRange range, const Ref<NSString>& with) const {
  checkRange("stringByReplacingCharactersInRange", &range, s_.size());
  std::u16string out = s_;
  out.replace(range.location, range.length, textOf(with));
  return fromUTF16(std::move(out));
}

Ref<NSString> NSString::stringByTrimmingCharactersInSet(const Ref<NSCharacterSet>& set) const {
  if (!set) return fromUTF16(s_);
  size_t lo = 0, hi = s_.size();
  while (lo < hi) {
    size_t n;
    char32_t c = codePointAt(s_, lo, &n);
    if (!setContains(*set, c)) break;
    lo += n;
  }
  while (hi > lo) {
    size_t start = hi - 1;
    if (start > lo && s_[start] >= 0xDC00 && s_[start] <= 0xDFFF && s_[start - 1] >= 0xD800 &&
        s_[start - 1] <= 0xDBFF)
      --start;
    size_t n;
    char32_t c = codePointAt(s_, start, &n);
    if (!setContains(*set, c)) break;
    hi = start;
  }
  return fromUTF16(s_.substr(lo, hi - lo));
}

Ref<NSArray> NSString::componentsSeparatedByString(const Ref<NSString>& separator) const {
  auto out = NSMutableArray::array();
  if (!separator || separator->s_.empty()) {
    out->addObject(fromUTF16(s_));
    return out;
  }
  const std::u16string& sep = separator->s_;
  size_t start = 0;
  for (;;) {
    size_t at = s_.find(sep, start);
    if (at == std::u16string::npos) break;
    out->addObject(fromUTF16(s_.substr(start, at - start)));
    start = at + sep.size();
  }
  out->addObject(fromUTF16(s_.substr(start)));
  return out;
}

Ref<NSArray> NSString::componentsSeparatedByCharactersInSet(const Ref<NSCharacterSet>& set) const {
  auto out = NSMutableArray::array();
  if (!set) {
    out->addObject(fromUTF16(s_));
    return out;
  }
  size_t start = 0;
  for (size_t i = 0; i < s_.size();) {
    size_t n;
    char32_t c = codePointAt(s_, i, &n);
    if (setContains(*set, c)) {
      out->addObject(fromUTF16(s_.substr(start, i - start)));
      start = i + n;
    }
    i += n;
  }
  out->addObject(fromUTF16(s_.substr(start)));
  return out;
}

static Ref<NSString> caseMapped(const std::u16string& s, int how, const char* locale) {
  icu::UnicodeString u(s.data(), static_cast<int32_t>(s.size()));
  icu::Locale loc(locale ? locale : "");
  if (how == 0)
    u.toLower(loc);
  else if (how == 1)
    u.toUpper(loc);
  else
    u.toTitle(nullptr, loc, U_TITLECASE_NO_BREAK_ADJUSTMENT);
  return NSString::fromUTF16(std::u16string(u.getBuffer(), static_cast<size_t>(u.length())));
}

// Without a locale the mapping is the root one, as on the phone.
Ref<NSString> NSString::lowercaseString() const { return caseMapped(s_, 0, "root"); }
Ref<NSString> NSString::uppercaseString() const { return caseMapped(s_, 1, "root"); }
Ref<NSString> NSString::capitalizedString() const {
  // Every word starts upper case, the rest lower: per word, not per sentence.
  std::u16string out = s_;
  bool start = true;
  for (size_t i = 0; i < out.size();) {
    size_t n;
    char32_t c = codePointAt(out, i, &n);
    bool letter = u_isalnum(static_cast<UChar32>(c)) || u_charType(c) == U_NON_SPACING_MARK ||
                  c == '\'';
    char32_t mapped = letter ? (start ? u_totitle(c) : u_tolower(c)) : c;
    std::u16string unit;
    appendCodePoint(&unit, mapped);
    if (unit.size() == n) out.replace(i, n, unit);
    start = !letter;
    i += n;
  }
  return fromUTF16(std::move(out));
}
Ref<NSString> NSString::lowercaseStringWithLocale(const Ref<NSLocale>& locale) const {
  return caseMapped(s_, 0, locale ? locale->localeIdentifier()->UTF8String() : "root");
}
Ref<NSString> NSString::uppercaseStringWithLocale(const Ref<NSLocale>& locale) const {
  return caseMapped(s_, 1, locale ? locale->localeIdentifier()->UTF8String() : "root");
}

static Ref<NSString> normalized(const std::u16string& s, bool compose, bool compat) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n =
      compose ? (compat ? icu::Normalizer2::getNFKCInstance(status)
                        : icu::Normalizer2::getNFCInstance(status))
              : (compat ? icu::Normalizer2::getNFKDInstance(status)
                        : icu::Normalizer2::getNFDInstance(status));
  icu::UnicodeString in(s.data(), static_cast<int32_t>(s.size()));
  icu::UnicodeString out = n->normalize(in, status);
  if (U_FAILURE(status)) return NSString::fromUTF16(s);
  return NSString::fromUTF16(std::u16string(out.getBuffer(), static_cast<size_t>(out.length())));
}

Ref<NSString> NSString::decomposedStringWithCanonicalMapping() const {
  return normalized(s_, false, false);
}
Ref<NSString> NSString::precomposedStringWithCanonicalMapping() const {
  return normalized(s_, true, false);
}
Ref<NSString> NSString::decomposedStringWithCompatibilityMapping() const {
  return normalized(s_, false, true);
}
Ref<NSString> NSString::precomposedStringWithCompatibilityMapping() const {
  return normalized(s_, true, true);
}

Ref<NSString> NSString::stringByFoldingWithOptions_locale(NSStringCompareOptions o,
                                                          const Ref<NSLocale>&) const {
  Folded f = fold(s_, o | NSLiteralSearch, false);
  if (o & (NSDiacriticInsensitiveSearch | NSWidthInsensitiveSearch))
    return normalized(f.text, true, false);
  return fromUTF16(std::move(f.text));
}

Ref<NSString> NSString::stringByApplyingTransform_reverse(const Ref<NSString>& transform,
                                                          bool reverse) const {
  if (!transform) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
      icu::UnicodeString(transform->s_.data(), static_cast<int32_t>(transform->s_.size())),
      reverse ? UTRANS_REVERSE : UTRANS_FORWARD, status));
  if (U_FAILURE(status) || !t) return nullptr;
  icu::UnicodeString u(s_.data(), static_cast<int32_t>(s_.size()));
  t->transliterate(u);
  return fromUTF16(std::u16string(u.getBuffer(), static_cast<size_t>(u.length())));
}

// --------------------------------------------------------------- numbers

namespace {

bool isBlank(char16_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' ||
         c == 0x00A0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200B);
}

// The leading integer of s, saturated to [lo, hi].
long long leadingInteger(const std::u16string& s, long long lo, long long hi) {
  size_t i = 0;
  while (i < s.size() && isBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  unsigned long long limit = negative ? static_cast<unsigned long long>(-(lo + 1)) + 1
                                      : static_cast<unsigned long long>(hi);
  unsigned long long v = 0;
  bool over = false;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    unsigned d = s[i] - '0';
    if (v > (limit - d) / 10) {
      over = true;
      continue;
    }
    v = v * 10 + d;
  }
  if (over) return negative ? lo : hi;
  if (negative) return v == static_cast<unsigned long long>(-(lo + 1)) + 1 ? lo : -static_cast<long long>(v);
  return static_cast<long long>(v);
}

double leadingReal(const std::u16string& s) {
  size_t i = 0;
  while (i < s.size() && isBlank(s[i])) ++i;
  std::string ascii;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') ascii.push_back('-');
    ++i;
  }
  size_t digits = 0;
  while (i < s.size() && isDigit(s[i])) {
    ascii.push_back(static_cast<char>(s[i++]));
    ++digits;
  }
  if (i < s.size() && s[i] == '.') {
    ascii.push_back('.');
    ++i;
    while (i < s.size() && isDigit(s[i])) {
      ascii.push_back(static_cast<char>(s[i++]));
      ++digits;
    }
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    std::string exp = "e";
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp.push_back(static_cast<char>(s[j++]));
    size_t expDigits = 0;
    while (j < s.size() && isDigit(s[j])) {
      exp.push_back(static_cast<char>(s[j++]));
      ++expDigits;
    }
    if (expDigits) ascii += exp;
  }
  double v = 0;
  auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  if (r.ec == std::errc::result_out_of_range)
    return ascii[0] == '-' ? -HUGE_VAL : HUGE_VAL;
  return v;
}

}  // namespace

int NSString::intValue() const {
  return static_cast<int>(leadingInteger(s_, INT_MIN, INT_MAX));
}
NSInteger NSString::integerValue() const { return leadingInteger(s_, LONG_MIN, LONG_MAX); }
long long NSString::longLongValue() const { return leadingInteger(s_, LLONG_MIN, LLONG_MAX); }
double NSString::doubleValue() const { return leadingReal(s_); }
float NSString::floatValue() const { return static_cast<float>(leadingReal(s_)); }

bool NSString::boolValue() const {
  size_t i = 0;
  while (i < s_.size() && isBlank(s_[i])) ++i;
  if (i < s_.size() && (s_[i] == '+' || s_[i] == '-')) ++i;
  while (i < s_.size() && s_[i] == '0') ++i;
  if (i >= s_.size()) return false;
  char16_t c = s_[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// ------------------------------------------------------------- NSObject

Ref<NSString> NSString::description() const { return std::static_pointer_cast<NSString>(copy()); }

bool NSString::isEqual(const id& other) const {
  auto* s = dynamic_cast<const NSString*>(other.get());
  return s && s->s_ == s_;
}

NSUInteger NSString::hash() const {
  NSUInteger cached = hash_.load(std::memory_order_relaxed);
  if (cached) return cached;
  // FNV-1a over the code units.
  uint64_t h = 1469598103934665603ULL;
  for (char16_t c : s_) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  if (h == 0) h = 1;
  hash_.store(h, std::memory_order_relaxed);
  return h;
}

id NSString::copy() const { return ref(); }

id NSString::mutableCopy() const { return NSMutableString::stringWithString(ref()); }

void NSString::registerMethods(NSMethodTable& t) {
  t.add("length", &NSString::length);
  t.add("compare:", &NSString::compare);
  t.add("caseInsensitiveCompare:", &NSString::caseInsensitiveCompare);
  t.add("localizedCompare:", &NSString::localizedCompare);
  t.add("localizedCaseInsensitiveCompare:", &NSString::localizedCaseInsensitiveCompare);
  t.add("localizedStandardCompare:", &NSString::localizedStandardCompare);
  t.add("intValue", &NSString::intValue);
  t.add("integerValue", &NSString::integerValue);
  t.add("doubleValue", &NSString::doubleValue);
  t.add("boolValue", &NSString::boolValue);
  t.add("lowercaseString", &NSString::lowercaseString);
  t.add("uppercaseString", &NSString::uppercaseString);
}

// --------------------------------------------------------------- mutable

Ref<NSMutableString> NSMutableString::string() { return alloc(); }
Ref<NSMutableString> NSMutableString::stringWithCapacity(NSUInteger capacity) {
  return alloc()->initWithCapacity(capacity);
}
Ref<NSMutableString> NSMutableString::stringWithString(const Ref<NSString>& s) {
  return alloc()->initWithString(s);
}
Ref<NSMutableString> NSMutableString::stringWithUTF8String(const char* s) {
  auto m = alloc();
  if (!m->NSString::initWithUTF8String(s)) return nullptr;
  return m;
}
Ref<NSMutableString> NSMutableString::init() { return self(); }
Ref<NSMutableString> NSMutableString::initWithCapacity(NSUInteger capacity) {
  s_.reserve(capacity);
  return self();
}
Ref<NSMutableString> NSMutableString::initWithString(const Ref<NSString>& s) {
  if (!NSString::initWithString(s)) return nullptr;
  return self();
}

void NSMutableString::appendString(const Ref<NSString>& s) {
  if (!s) {
    ProgrammingFaults::report("appendString", "nil string");
    return;
  }
  s_ += s->utf16();
  changed();
}

void NSMutableString::appendUTF8(std::string_view utf8) {
  std::u16string u;
  if (!utf8ToUtf16(utf8, &u)) {
    ProgrammingFaults::report("appendUTF8", "invalid UTF-8");
    return;
  }
  s_ += u;
  changed();
}

void NSMutableString::appendCharacters(std::u16string_view units) {
  s_.append(units);
  changed();
}

void NSMutableString::insertString_atIndex(const Ref<NSString>& s, NSUInteger index) {
  if (!s) {
    ProgrammingFaults::report("insertString:atIndex:", "nil string");
    return;
  }
  if (index > s_.size()) {
    ProgrammingFaults::report("insertString:atIndex:", "index past the end");
    return;
  }
  s_.insert(index, s->utf16());
  changed();
}

void NSMutableString::deleteCharactersInRange(NSRange range) {
  checkRange("deleteCharactersInRange", &range, s_.size());
  s_.erase(range.location, range.length);
  changed();
}

void NSMutableString::replaceCharactersInRange_withString(NSRange range, const Ref<NSString>& s) {
  checkRange("replaceCharactersInRange:withString:", &range, s_.size());
  s_.replace(range.location, range.length, textOf(s));
  changed();
}

void NSMutableString::setString(const Ref<NSString>& s) {
  s_ = textOf(s);
  changed();
}

NSUInteger NSMutableString::replaceOccurrencesOfString_withString_options_range(
    const Ref<NSString>& target, const Ref<NSString>& with, NSStringCompareOptions o,
    NSRange range) {
  if (!target || !with) {
    ProgrammingFaults::report("replaceOccurrencesOfString", "nil string");
    return 0;
  }
  checkRange("replaceOccurrencesOfString:withString:options:range:", &range, s_.size());
  if (target->utf16().empty()) return 0;
  NSUInteger count = 0;
  std::u16string out;
  size_t cursor = range.location;
  size_t end = NSMaxRange(range);
  out.assign(s_, 0, range.location);
  NSStringCompareOptions forward = o & ~(NSBackwardsSearch | NSAnchoredSearch);
  while (cursor < end) {
    NSRange found = rangeOfString_options_range(target, forward, NSMakeRange(cursor, end - cursor));
    if (found.location == static_cast<NSUInteger>(NSNotFound)) break;
    if ((o & NSAnchoredSearch) && found.location != range.location) break;
    out.append(s_, cursor, found.location - cursor);
    out += with->utf16();
    cursor = NSMaxRange(found);
    ++count;
    if (o & NSAnchoredSearch) break;
  }
  out.append(s_, cursor, std::u16string::npos);
  if (count) {
    s_ = std::move(out);
    changed();
  }
  return count;
}

id NSMutableString::copy() const { return NSString::fromUTF16(s_); }

// --------------------------------------------------------------- helpers

Ref<NSString> operator""_ns(const char* utf8, size_t length) {
  auto s = NSString::fromUTF8(std::string_view(utf8, length));
  if (!s) {
    ProgrammingFaults::report("string literal", "invalid UTF-8");
    return NSString::string();
  }
  return s;
}

Ref<NSString> operator""_ns(const char16_t* units, size_t length) {
  return NSString::fromUTF16(std::u16string(units, length));
}

NSConstantString::operator Ref<NSString>() const { return string(); }
NSConstantString::operator id() const { return string(); }
Ref<NSString> NSConstantString::string() const { return NSString::stringWithUTF8String(utf8); }

#include <charconv>
#include <climits>
#include <cmath>

#include "Platform/Foundation/Header/NSScanner.h"
#include "Platform/Foundation/Source/Internal.h"

Ref<NSScanner> NSScanner::scannerWithString(const Ref<NSString>& s) { return alloc()->initWithString(s); }

Ref<NSScanner> NSScanner::initWithString(const Ref<NSString>& s) {
  string_ = s ? std::static_pointer_cast<NSString>(s->copy()) : NSString::string();
  skip_ = NSCharacterSet::whitespaceAndNewlineCharacterSet();
  return self();
}

void NSScanner::setScanLocation(NSUInteger location) {
  if (location > string_->length()) {
    ProgrammingFaults::report("setScanLocation", "location past the end");
    location = string_->length();
  }
  location_ = location;
}

void NSScanner::skip() {
  if (!skip_) return;
  const auto& u = string_->utf16();
  while (location_ < u.size()) {
    size_t n;
    char32_t c = ns_text::codePointAt(u, location_, &n);
    if (!skip_->longCharacterIsMember(c)) break;
    location_ += n;
  }
}

bool NSScanner::isAtEnd() const {
  const auto& u = string_->utf16();
  NSUInteger at = location_;
  while (skip_ && at < u.size()) {
    size_t n;
    char32_t c = ns_text::codePointAt(u, at, &n);
    if (!skip_->longCharacterIsMember(c)) return false;
    at += n;
  }
  return at >= u.size();
}

bool NSScanner::scanString_intoString(const Ref<NSString>& s, Ref<NSString>* out) {
  if (!s || s->length() == 0) return false;
  NSUInteger saved = location_;
  skip();
  NSRange r = string_->rangeOfString_options_range(
      s, NSAnchoredSearch | NSLiteralSearch | (caseSensitive_ ? 0 : NSCaseInsensitiveSearch),
      NSMakeRange(location_, string_->length() - location_));
  if (r.location != location_) {
    location_ = saved;
    return false;
  }
  if (out) *out = string_->substringWithRange(r);
  location_ = NSMaxRange(r);
  return true;
}

bool NSScanner::scanUpToString_intoString(const Ref<NSString>& s, Ref<NSString>* out) {
  if (!s) return false;
  NSUInteger saved = location_;
  skip();
  NSUInteger start = location_;
  NSRange r = string_->rangeOfString_options_range(
      s, NSLiteralSearch | (caseSensitive_ ? 0 : NSCaseInsensitiveSearch),
      NSMakeRange(start, string_->length() - start));
  NSUInteger end = r.location == static_cast<NSUInteger>(NSNotFound) ? string_->length() : r.location;
  if (end == start) {
    location_ = saved;
    return false;
  }
  if (out) *out = string_->substringWithRange(NSMakeRange(start, end - start));
  location_ = end;
  return true;
}

bool NSScanner::scanCharactersFromSet_intoString(const Ref<NSCharacterSet>& set, Ref<NSString>* out) {
  if (!set) return false;
  NSUInteger saved = location_;
  skip();
  const auto& u = string_->utf16();
  NSUInteger start = location_;
  while (location_ < u.size()) {
    size_t n;
    char32_t c = ns_text::codePointAt(u, location_, &n);
    if (!set->longCharacterIsMember(c)) break;
    location_ += n;
  }
  if (location_ == start) {
    location_ = saved;
    return false;
  }
  if (out) *out = string_->substringWithRange(NSMakeRange(start, location_ - start));
  return true;
}

bool NSScanner::scanUpToCharactersFromSet_intoString(const Ref<NSCharacterSet>& set,
                                                     Ref<NSString>* out) {
  if (!set) return false;
  NSUInteger saved = location_;
  skip();
  const auto& u = string_->utf16();
  NSUInteger start = location_;
  while (location_ < u.size()) {
    size_t n;
    char32_t c = ns_text::codePointAt(u, location_, &n);
    if (set->longCharacterIsMember(c)) break;
    location_ += n;
  }
  if (location_ == start) {
    location_ = saved;
    return false;
  }
  if (out) *out = string_->substringWithRange(NSMakeRange(start, location_ - start));
  return true;
}

namespace {
// Reads [sign] digits from u at *at; false when there is no digit.
bool readInteger(const std::u16string& u, NSUInteger* at, bool* negative, unsigned long long* value,
                 bool* overflow) {
  NSUInteger i = *at;
  *negative = false;
  if (i < u.size() && (u[i] == '+' || u[i] == '-')) *negative = u[i++] == '-';
  NSUInteger digits = i;
  unsigned long long v = 0;
  *overflow = false;
  while (i < u.size() && u[i] >= '0' && u[i] <= '9') {
    unsigned d = u[i] - '0';
    if (v > (ULLONG_MAX - d) / 10)
      *overflow = true;
    else
      v = v * 10 + d;
    ++i;
  }
  if (i == digits) return false;
  *at = i;
  *value = v;
  return true;
}
}  // namespace

bool NSScanner::scanLongLong(long long* out) {
  NSUInteger saved = location_;
  skip();
  bool negative, overflow;
  unsigned long long v;
  if (!readInteger(string_->utf16(), &location_, &negative, &v, &overflow)) {
    location_ = saved;
    return false;
  }
  long long r;
  if (negative)
    r = (overflow || v > 9223372036854775808ULL) ? LLONG_MIN
                                                  : (v == 9223372036854775808ULL ? LLONG_MIN : -static_cast<long long>(v));
  else
    r = (overflow || v > static_cast<unsigned long long>(LLONG_MAX)) ? LLONG_MAX : static_cast<long long>(v);
  if (out) *out = r;
  return true;
}

bool NSScanner::scanInteger(NSInteger* out) {
  long long v;
  if (!scanLongLong(&v)) return false;
  if (out) *out = v;
  return true;
}

bool NSScanner::scanInt(int* out) {
  long long v;
  if (!scanLongLong(&v)) return false;
  if (out) *out = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
  return true;
}

bool NSScanner::scanUnsignedLongLong(unsigned long long* out) {
  NSUInteger saved = location_;
  skip();
  bool negative, overflow;
  unsigned long long v;
  if (!readInteger(string_->utf16(), &location_, &negative, &v, &overflow) || negative) {
    location_ = saved;
    return false;
  }
  if (out) *out = overflow ? ULLONG_MAX : v;
  return true;
}

bool NSScanner::scanHexLongLong(unsigned long long* out) {
  NSUInteger saved = location_;
  skip();
  const auto& u = string_->utf16();
  NSUInteger i = location_;
  if (i + 1 < u.size() && u[i] == '0' && (u[i + 1] == 'x' || u[i + 1] == 'X')) i += 2;
  NSUInteger start = i;
  unsigned long long v = 0;
  bool overflow = false;
  for (; i < u.size(); ++i) {
    char16_t c = u[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) break;
    if (v >> 60) overflow = true;
    v = (v << 4) | static_cast<unsigned>(d);
  }
  if (i == start) {
    location_ = saved;
    return false;
  }
  location_ = i;
  if (out) *out = overflow ? ULLONG_MAX : v;
  return true;
}

bool NSScanner::scanHexInt(unsigned* out) {
  unsigned long long v;
  if (!scanHexLongLong(&v)) return false;
  if (out) *out = v > UINT_MAX ? UINT_MAX : static_cast<unsigned>(v);
  return true;
}

bool NSScanner::scanDouble(double* out) {
  NSUInteger saved = location_;
  skip();
  const auto& u = string_->utf16();
  NSUInteger i = location_;
  std::string ascii;
  if (i < u.size() && (u[i] == '+' || u[i] == '-')) {
    if (u[i] == '-') ascii.push_back('-');
    ++i;
  }
  size_t digits = 0;
  while (i < u.size() && u[i] >= '0' && u[i] <= '9') {
    ascii.push_back(static_cast<char>(u[i++]));
    ++digits;
  }
  if (i < u.size() && u[i] == '.') {
    ascii.push_back('.');
    ++i;
    while (i < u.size() && u[i] >= '0' && u[i] <= '9') {
      ascii.push_back(static_cast<char>(u[i++]));
      ++digits;
    }
  }
  if (!digits) {
    location_ = saved;
    return false;
  }
  if (i < u.size() && (u[i] == 'e' || u[i] == 'E')) {
    NSUInteger j = i + 1;
    std::string e = "e";
    if (j < u.size() && (u[j] == '+' || u[j] == '-')) e.push_back(static_cast<char>(u[j++]));
    NSUInteger ed = j;
    while (j < u.size() && u[j] >= '0' && u[j] <= '9') e.push_back(static_cast<char>(u[j++]));
    if (j > ed) {
      ascii += e;
      i = j;
    }
  }
  double v = 0;
  auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  if (r.ec == std::errc::result_out_of_range) v = ascii[0] == '-' ? -HUGE_VAL : HUGE_VAL;
  location_ = i;
  if (out) *out = v;
  return true;
}

bool NSScanner::scanFloat(float* out) {
  double v;
  if (!scanDouble(&v)) return false;
  if (out) *out = static_cast<float>(v);
  return true;
}

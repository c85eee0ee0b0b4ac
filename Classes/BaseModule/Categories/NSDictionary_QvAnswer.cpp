#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"

#include <cmath>

#include "Platform/Foundation/Header/NSValue.h"

namespace NSDictionary_QvAnswer {
namespace {

// The blanks NSString's number readers skip.
bool Blank(char16_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0x00A0 ||
         c == 0x3000 || (c >= 0x2000 && c <= 0x200B);
}
bool Digit(char16_t c) { return c >= '0' && c <= '9'; }

// Where a text's number starts (past blanks and a sign), or npos when no
// digit follows.
size_t NumberStart(const std::u16string& s, bool* negative) {
  size_t i = 0;
  while (i < s.size() && Blank(s[i])) ++i;
  *negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) *negative = s[i++] == '-';
  return i;
}

Field InRange(long long v, long long lo, long long hi, long long* out) {
  if (v < lo || v > hi) return Field::Refused;
  *out = v;
  return Field::Read;
}

Field WholeOfText(const std::u16string& s, long long* out, long long lo, long long hi) {
  bool negative = false;
  size_t i = NumberStart(s, &negative);
  if (i >= s.size() || !Digit(s[i])) return Field::Absent;
  // Gathered as a negative number, whose range reaches LLONG_MIN.
  long long v = 0;
  for (; i < s.size() && Digit(s[i]); ++i) {
    const int d = s[i] - '0';
    if (v < (LLONG_MIN + d) / 10) return Field::Refused;
    v = v * 10 - d;
  }
  if (!negative) {
    if (v == LLONG_MIN) return Field::Refused;
    v = -v;
  }
  return InRange(v, lo, hi, out);
}

Field WholeOfReal(double d, long long* out, long long lo, long long hi) {
  if (!std::isfinite(d)) return Field::Refused;
  const double t = std::trunc(d);
  // 2^63 is exact as a double; a long long holds [-2^63, 2^63).
  if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) return Field::Refused;
  return InRange(static_cast<long long>(t), lo, hi, out);
}

id ValueOf(const Ref<NSDictionary>& d, const char* key) {
  return d && key ? d->objectForKey(NSString::fromUTF8(key)) : nullptr;
}
id ValueOf(const Ref<NSDictionary>& d, const Ref<NSString>& key) {
  return d && key ? d->objectForKey(key) : nullptr;
}

}  // namespace

Field wholeNumberOf(const id& value, long long* out, long long lo, long long hi) {
  if (auto s = as<NSString>(value)) return WholeOfText(s->utf16(), out, lo, hi);
  auto n = as<NSNumber>(value);
  if (!n) return Field::Absent;
  switch (n->kind()) {
    case NSNumber::Kind::Real:
      return WholeOfReal(n->doubleValue(), out, lo, hi);
    case NSNumber::Kind::Unsigned:
      if (n->unsignedLongLongValue() > static_cast<unsigned long long>(LLONG_MAX))
        return Field::Refused;
      return InRange(n->longLongValue(), lo, hi, out);
    default:
      return InRange(n->longLongValue(), lo, hi, out);
  }
}

Field wholeNumberOf(const Ref<NSDictionary>& d, const char* key, long long* out, long long lo,
                    long long hi) {
  return wholeNumberOf(ValueOf(d, key), out, lo, hi);
}

Field wholeNumberOf(const Ref<NSDictionary>& d, const Ref<NSString>& key, long long* out,
                    long long lo, long long hi) {
  return wholeNumberOf(ValueOf(d, key), out, lo, hi);
}

Field strictWholeNumberOf(const id& value, long long* out, long long lo, long long hi) {
  auto n = as<NSNumber>(value);
  if (!n || n->isBool()) return Field::Absent;
  return wholeNumberOf(value, out, lo, hi);
}

Field strictWholeNumberOf(const Ref<NSDictionary>& d, const char* key, long long* out, long long lo,
                          long long hi) {
  return strictWholeNumberOf(ValueOf(d, key), out, lo, hi);
}

Field strictWholeNumberOf(const Ref<NSDictionary>& d, const Ref<NSString>& key, long long* out,
                          long long lo, long long hi) {
  return strictWholeNumberOf(ValueOf(d, key), out, lo, hi);
}

bool hasWholeNumber(const id& value, long long* out) { return wholeNumberOf(value, out) == Field::Read; }

bool hasWholeNumber(const Ref<NSDictionary>& d, const char* key, long long* out) {
  return wholeNumberOf(d, key, out) == Field::Read;
}

long long wholeNumberOr(const Ref<NSDictionary>& d, const char* key, long long fallback) {
  long long v = 0;
  return wholeNumberOf(d, key, &v) == Field::Read ? v : fallback;
}

long long wholeNumberOr(const Ref<NSDictionary>& d, const Ref<NSString>& key, long long fallback) {
  long long v = 0;
  return wholeNumberOf(d, key, &v) == Field::Read ? v : fallback;
}

Field realOf(const id& value, double* out) {
  double x = 0;
  if (auto s = as<NSString>(value)) {
    const std::u16string& u = s->utf16();
    bool negative = false;
    const size_t i = NumberStart(u, &negative);
    const bool digits =
        i < u.size() && (Digit(u[i]) || (u[i] == '.' && i + 1 < u.size() && Digit(u[i + 1])));
    if (!digits) return Field::Absent;
    x = s->doubleValue();
  } else if (auto n = as<NSNumber>(value)) {
    x = n->doubleValue();
  } else {
    return Field::Absent;
  }
  if (!std::isfinite(x)) return Field::Refused;
  *out = x;
  return Field::Read;
}

Field realOf(const Ref<NSDictionary>& d, const char* key, double* out) {
  return realOf(ValueOf(d, key), out);
}

bool hasReal(const id& value, double* out) { return realOf(value, out) == Field::Read; }

bool hasReal(const Ref<NSDictionary>& d, const char* key, double* out) {
  return realOf(d, key, out) == Field::Read;
}

double realOr(const Ref<NSDictionary>& d, const char* key, double fallback) {
  double x = 0;
  return hasReal(d, key, &x) ? x : fallback;
}

Ref<NSString> textOf(const id& value) {
  if (auto s = as<NSString>(value)) return s;
  // true is no text: a title or a revision "1" would be made up.
  if (auto n = as<NSNumber>(value); n && !n->isBool()) return n->stringValue();
  return nullptr;
}

Ref<NSString> textOf(const Ref<NSDictionary>& d, const char* key) { return textOf(ValueOf(d, key)); }

Ref<NSString> textOf(const Ref<NSDictionary>& d, const Ref<NSString>& key) {
  return textOf(ValueOf(d, key));
}

long long resultOf(const Ref<NSDictionary>& answer) {
  // 0.5 is no success, nor is false: a code is whole, and no boolean.
  const id value = answer ? answer->objectForKey("result"_ns) : nullptr;
  if (auto n = as<NSNumber>(value);
      n && (n->isBool() || (n->isReal() && n->doubleValue() != std::trunc(n->doubleValue()))))
    return kNoResult;
  long long code = 0;
  return wholeNumberOf(value, &code) == Field::Read ? code : kNoResult;
}

Ref<NSString> idTextOf(const id& value) {
  if (auto s = as<NSString>(value)) return s;
  auto n = as<NSNumber>(value);
  if (!n || n->isBool()) return nullptr;
  if (n->isReal() && n->doubleValue() != std::trunc(n->doubleValue())) return nullptr;
  long long v = 0;
  if (wholeNumberOf(value, &v) != Field::Read) return nullptr;
  return NSString::stringWithFormat("%lld", v);
}

Ref<NSString> idTextOf(const Ref<NSDictionary>& d, const char* key) { return idTextOf(ValueOf(d, key)); }

}  // namespace NSDictionary_QvAnswer

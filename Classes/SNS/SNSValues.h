// Reading outside values (answers, state files, links): a member of the
// wrong type counts as missing; ids are 64-bit, from numbers or decimal
// texts.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "Platform/Foundation/Header/Foundation.h"

namespace SNSValues {

// A whole decimal text within 64 bits (an optional "-").
inline bool parseInt64(const std::string& s, int64_t* out) {
  if (s.empty() || s.size() > 20) return false;
  size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
  unsigned long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    unsigned d = static_cast<unsigned>(s[i] - '0');
    if (v > (9223372036854775808ULL - d) / 10) return false;
    v = v * 10 + d;
  }
  if (s[0] == '-') {
    *out = v == 9223372036854775808ULL ? INT64_MIN : -static_cast<int64_t>(v);
  } else {
    if (v > 9223372036854775807ULL) return false;
    *out = static_cast<int64_t>(v);
  }
  return true;
}

inline bool int64Of(const id& v, int64_t* out) {
  if (auto n = as<NSNumber>(v)) {
    // A boolean is no number here.
    if (n->isBool()) return false;
    double d = n->doubleValue();
    if (!std::isfinite(d)) return false;
    if (n->isReal() && d != std::floor(d)) return false;
    if (d >= 9.3e18 || d <= -9.3e18) return false;
    *out = n->longLongValue();
    return true;
  }
  if (auto s = as<NSString>(v)) return parseInt64(s->utf8(), out);
  return false;
}
inline int64_t int64Or(const id& v, int64_t fallback = 0) {
  int64_t out = 0;
  return int64Of(v, &out) ? out : fallback;
}
inline int32_t int32Or(const id& v, int32_t fallback = 0) {
  int64_t out = 0;
  if (!int64Of(v, &out)) return fallback;
  if (out > INT32_MAX) return INT32_MAX;
  if (out < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(out);
}
inline double doubleOr(const id& v, double fallback = 0) {
  if (auto n = as<NSNumber>(v)) return std::isfinite(n->doubleValue()) ? n->doubleValue() : fallback;
  if (auto s = as<NSString>(v)) {
    const std::string t = s->utf8();
    char* end = nullptr;
    double d = std::strtod(t.c_str(), &end);
    if (!t.empty() && end && *end == 0 && std::isfinite(d)) return d;
  }
  return fallback;
}
inline bool boolOr(const id& v, bool fallback = false) {
  if (auto n = as<NSNumber>(v)) return n->boolValue();
  if (auto s = as<NSString>(v)) {
    const std::string t = s->utf8();
    if (t == "true" || t == "1") return true;
    if (t == "false" || t == "0") return false;
  }
  return fallback;
}
// A text, or a number's decimal text; nil for anything else.
inline Ref<NSString> textOf(const id& v) {
  if (auto s = as<NSString>(v)) return s;
  if (auto n = as<NSNumber>(v)) {
    int64_t i = 0;
    double d = n->doubleValue();
    if (std::isfinite(d) && d == std::floor(d) && int64Of(v, &i)) return NSString::stringWithFormat("%lld", static_cast<long long>(i));
    return n->stringValue();
  }
  return nullptr;
}
inline std::string text(const id& v) {
  auto s = textOf(v);
  return s ? s->utf8() : std::string();
}

}  // namespace SNSValues

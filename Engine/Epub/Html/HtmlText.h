#pragma once
// Text helpers of this library: the ASCII letter folding that the name keys
// use, and the key of a text given by length.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qve_html {

inline char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// QVEUtil::HashName(text, true) over length bytes, continued from h.
inline uint64_t ContinueKey(uint64_t h, const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const int c = static_cast<signed char>(FoldAscii(text[i]));
    h = h * 31u + static_cast<uint32_t>(static_cast<int32_t>(c));
  }
  return h;
}
inline uint64_t KeyOf(const char* text, size_t length) { return ContinueKey(0, text, length); }

inline bool EqualNoCase(const char* a, size_t aLength, const char* b, size_t bLength) {
  if (aLength != bLength) return false;
  for (size_t i = 0; i < aLength; ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}
inline bool EqualNoCase(const char* a, const char* b) {
  return EqualNoCase(a, std::strlen(a), b, std::strlen(b));
}

// The six blanks of attribute texts: tab, line feed, vertical tab, form
// feed, carriage return and space.
inline bool IsBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

}  // namespace qve_html

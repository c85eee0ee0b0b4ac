#pragma once
// ASCII helpers of the CSS readers: byte classes and case folding that do not
// depend on the C locale.
#include <cstddef>
#include <cstdint>

namespace qve_css {

inline char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

inline bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Orders like strcasecmp in the C locale: ASCII letters folded, bytes
// compared unsigned.
int CompareNoCase(const char* a, size_t aLength, const char* b, size_t bLength);
bool EqualNoCase(const char* a, const char* b);

}  // namespace qve_css

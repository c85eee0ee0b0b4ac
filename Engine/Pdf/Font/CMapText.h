// Character classes and token values shared by the CMap and ToUnicode
// parsers.
#pragma once

#include <climits>
#include <cstdint>

namespace cmaptext {

inline bool IsWhite(int c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

inline bool IsDelimiter(int c) {
  switch (c) {
    case '%': case '(': case ')': case '/': case '<': case '>':
    case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}

inline int HexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hex digits [begin, end) of text as a number; false on a non-digit or
// more than 8 digits.
inline bool HexValue(const char* text, int32_t begin, int32_t end, uint32_t* value) {
  if (end - begin > 8 || end <= begin) return false;
  uint32_t v = 0;
  for (int32_t i = begin; i < end; ++i) {
    int d = HexDigit(static_cast<unsigned char>(text[i]));
    if (d < 0) return false;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  *value = v;
  return true;
}

// A leading decimal number (optionally signed), clamped to int32; 0 for none.
inline int32_t DecimalValue(const char* text) {
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  int64_t v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    v = v * 10 + (*text - '0');
    if (v > INT32_MAX) return negative ? INT32_MIN : INT32_MAX;
  }
  return static_cast<int32_t>(negative ? -v : v);
}

// Two <hex> tokens of one even length of at least 4 (codes of 1 to 4
// bytes): their values and the code length in bytes.
inline bool CodePair(const char* a, int32_t aLen, const char* b, int32_t bLen, uint32_t* low,
                     uint32_t* high, int32_t* bytes) {
  if (a[0] != '<' || b[0] != '<' || aLen != bLen || aLen < 4 || aLen % 2 != 0) return false;
  if (a[aLen - 1] != '>' || b[bLen - 1] != '>') return false;
  *bytes = (aLen - 2) / 2;
  if (*bytes > 4) return false;
  return HexValue(a, 1, aLen - 1, low) && HexValue(b, 1, bLen - 1, high);
}

}  // namespace cmaptext

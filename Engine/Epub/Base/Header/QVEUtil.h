#pragma once
// Utilities shared by the EPUB engine's libraries.
#include <cstdint>

namespace QVEUtil {

// 64-bit name hash by which CSS compares tags, classes, ids, property names
// and keywords: h = h * 31 + byte, each byte taken as a sign-extended char.
// With ignoreCase only A-Z are folded (tolower of a negative char is
// undefined). Null or empty text gives 0.
uint64_t HashName(const char* text, bool ignoreCase);

// '0'-'9' -> 0-9, 'A'-'F' and 'a'-'f' -> 10-15, anything else 0.
int32_t HexDigitValue(int ch);

}  // namespace QVEUtil

// Types shared by the plain-text block processor, its paragraph processor and
// its enumerator.
#pragma once

#include <cstdint>
#include <string>

#include "Engine/LayoutForge/Unicode/Header/LineBreak.h"

// One of the two font slots: 1 East-Asian, 0 Western.
struct LgFontSlot {
  int32_t kind = 0;     // 1 selected by file (SelectFont), 0 by family
  std::wstring name;    // font file path or family name
  double size = -1.0;   // pixels; negative while unset
};

// The property word of any code point; above the Basic Multilingual Plane
// only the ideograph planes are East-Asian.
inline uint32_t LgPropsOf(uint32_t c) {
  if (c <= 0xFFFF) return LG_CHAR_PROPS[c];
  if (c >= 0x20000 && c <= 0x3FFFF) return LGCP_EAST_ASIAN | LGCP_IDEOGRAPH | LGCP_NON_BLANK;
  return LGCP_NON_BLANK;
}

inline bool LgIsBlank(uint32_t c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == 0x3000;
}

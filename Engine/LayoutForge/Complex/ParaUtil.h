// Small helpers shared by the paragraph layout's steps.
#pragma once

#include <cstdint>
#include <limits>

#include "Engine/LayoutForge/Complex/Header/ComplexLayoutTypes.h"
#include "Engine/LayoutForge/FontEngines/Header/InnerFontEngineDecorator.h"
#include "Engine/LayoutForge/Unicode/Header/LineBreak.h"

namespace lgpara {

inline uint32_t Props(uint32_t c) { return c <= 0xFFFF ? LG_CHAR_PROPS[c] : 0; }
inline bool IsBlank(uint32_t c) { return (Props(c) & LGCP_NON_BLANK) == 0; }
// The characters a cell shows as nothing.
inline bool IsInvisible(uint32_t c) {
  return c == 0x0A || c == 0x20 || c == 0x09 || c == 0x0D || c == 0x3000;
}
inline bool FitsFixed(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}
inline int32_t Clamp32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}
// A fixed value times a factor, truncated toward zero, saturated.
inline int32_t Scale(int64_t v, double factor) {
  const double r = static_cast<double>(v) * factor;
  if (!(r == r)) return 0;
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}
// Exact double of a fixed value, for boundary queries.
inline double Exact(int64_t v) { return static_cast<double>(v) / 1024.0; }

// Selects a font entry in the list's style and size; 1 when the engine took it.
inline int32_t SelectFontEntry(CInnerFontEngineDecorator* engine, const LG_FONTENTRY& e,
                               const LG_FONTLIST& list) {
  int32_t result = 0;
  switch (e.kind) {
    case LG_FONTREF_FAMILY:
      result = engine->SelectFontFamily(e.family, list.style, list.weight, list.size);
      break;
    case LG_FONTREF_PATH:
      result = engine->SelectFont(e.family, list.style, list.weight, list.size);
      break;
    case LG_FONTREF_DATA:
      result = engine->SelectFontData(e.data, list.style, list.weight, list.size);
      break;
    default:
      break;
  }
  return result & 1;
}

// Selects entry i of a font list by its kind of reference; 1 when the engine took it.
inline int32_t SelectListEntry(CInnerFontEngineDecorator* engine, const LG_FONTLIST& list,
                               int32_t i) {
  const LG_FONTENTRY& e = list.entries[i];
  int32_t result = 0;
  switch (e.kind) {
    case LG_FONTREF_FAMILY:
      result = engine->SelectFontFamily(e.family, list.style, list.weight, list.size);
      break;
    case LG_FONTREF_PATH:
      result = engine->SelectFont(e.family, list.style, list.weight, list.size);
      break;
    case LG_FONTREF_DATA:
      result = engine->SelectFontData(e.data, list.style, list.weight, list.size);
      break;
    default:
      break;
  }
  return result & 1;
}

}  // namespace lgpara


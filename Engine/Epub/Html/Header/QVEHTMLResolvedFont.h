#pragma once
// One font of a resolved font-family list, as the computed style and the
// piece styles keep it.
#include <cstdint>

enum QVEHTMLResolvedFontKind : int32_t {
  // value: the address of the font engine's wchar_t path of a font file.
  QVE_HTML_FONT_FILE = 2,
  // value: the address of the font engine's QV_FONT_DATA_ENTRY.
  QVE_HTML_FONT_DATA = 3,
};

// Both kinds point into the font engine's registry, which outlives a parse;
// styles compare the value as a number.
struct QVEHTMLResolvedFont {
  int32_t kind = 0;
  uint64_t value = 0;

  bool operator==(const QVEHTMLResolvedFont& other) const {
    return kind == other.kind && value == other.value;
  }
};

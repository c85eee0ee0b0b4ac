// Fixed data behind the standard encodings and glyph tables: the committed
// encoding tables and the glyph list and widths generated at configure time.
#pragma once

#include <cstdint>

namespace pdfenc {

constexpr int32_t kBuiltinEncodingCount = 7;
constexpr int32_t kBase14FontCount = 14;

// MacRoman, MacExpert, WinAnsi, Standard, Type 1 expert, Symbol, ZapfDingbats.
extern const char* const* const kBuiltinEncodings[kBuiltinEncodingCount];

struct GlyphListSource {
  const char* name;
  uint16_t value;
};
// Sorted by name (bytewise).
extern const GlyphListSource kGlyphList[];
extern const int32_t kGlyphListCount;

struct GlyphWidthSource {
  const char* name;
  uint16_t width;
};
// In the order of the standard-font table.
extern const GlyphWidthSource* const kBase14WidthSources[kBase14FontCount];
extern const int32_t kBase14WidthCounts[kBase14FontCount];

}  // namespace pdfenc

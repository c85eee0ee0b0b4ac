// Small rules of the text font engine, kept apart so that tests can check
// them without a font. Private to the module.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"

// 0 and 2 stay; 1 and 16 are bold, 3 and 18 bold italic; the rest regular.
int32_t NormalizeFontStyle(int32_t style);
// A face's style from its style name; unknown names (and null) are regular.
int32_t StyleFromStyleName(const char* styleName);
// The style of a font list record's flags.
int32_t StyleFromListFlags(int32_t italic, int32_t bold);
// Lower-cases every character, for name and path keys.
std::wstring FoldCase(const wchar_t* text);
std::wstring FoldCase(const std::wstring& text);

// FreeType load flags of a render kind; other kinds keep `previous`. Small
// sizes are never hinted.
int32_t GlyphLoadFlags(int32_t kind, int32_t pixelSize, int32_t previous);
// The matrix a directly loaded glyph is transformed by: the caller's
// transform when it does anything, else the synthetic italic slant for
// synthetic styles 2, 3 and 18, else the identity.
FT_Matrix GlyphMatrix(const QV_GLYPH_TRANSFORM* transform, int32_t syntheticStyle);

// What coverage of `levels` gray levels is multiplied by to span 0-255.
int32_t CoverageFactor(int32_t levels);
// Coverage rows spread to 0-255 and laid out top row first with a positive
// pitch. The source is only read: FreeType's caches hand out their own
// buffers, which must keep their values for the next hit. Answers `source`
// itself when nothing needs changing, else a pointer into `scratch`.
const uint8_t* SpreadCoverage(const uint8_t* source, int32_t width, int32_t rows, int32_t pitch,
                              int32_t levels, std::vector<uint8_t>* scratch, int32_t* outPitch);

#include "Engine/Fonts/TextGlyph/GlyphRules.h"

#include <cmath>
#include <cstring>
#include <cwctype>

#include "Engine/Kernel/Text/Header/KernelUtil.h"

namespace {

// Load flag bits of FreeType, spelled out as the engine has always used them.
constexpr int32_t kNoHinting = 0x2;            // FT_LOAD_NO_HINTING
constexpr int32_t kUnhintedGray = 0xA;         // no hinting, no embedded bitmaps
constexpr int32_t kLightAutoHinted = 0x10028;  // light target, forced autohint, no bitmaps
constexpr int32_t kMonoAutoHinted = 0x1020;    // monochrome, forced autohint
constexpr int32_t kLargestUnhintedSize = 9;    // hinting ruins glyphs this small
constexpr double kItalicSlant = 0.15;          // synthetic italic shear
constexpr double kIdleTransform = 0.0001;      // |q|, |r| below this do nothing
// Matrix entries are clamped so that absurd shears stay inside 16.16 range.
constexpr double kFixedLimit = 32767.0;

FT_Fixed ToFixed(double value) {
  if (!(value == value)) return 0;  // NaN
  if (value > kFixedLimit) value = kFixedLimit;
  if (value < -kFixedLimit) value = -kFixedLimit;
  return static_cast<FT_Fixed>(value * 65536.0);
}

bool Active(float v) { return v <= -kIdleTransform || v >= kIdleTransform; }

}  // namespace

int32_t NormalizeFontStyle(int32_t style) {
  switch (style) {
    case 0:
    case 2:
      return style;
    case 1:
    case 16:
      return QV_FONT_BOLD;
    case 3:
    case 18:
      return QV_FONT_BOLD_ITALIC;
    default:
      return QV_FONT_REGULAR;
  }
}

int32_t StyleFromStyleName(const char* name) {
  if (name == nullptr) return QV_FONT_REGULAR;
  if (std::strcmp(name, "Bold") == 0) return QV_FONT_BOLD;
  if (std::strcmp(name, "Italic") == 0 || std::strcmp(name, "Oblique") == 0) {
    return QV_FONT_ITALIC;
  }
  if (std::strcmp(name, "Bold Italic") == 0 || std::strcmp(name, "Bold Oblique") == 0) {
    return QV_FONT_BOLD_ITALIC;
  }
  return QV_FONT_REGULAR;
}

int32_t StyleFromListFlags(int32_t italic, int32_t bold) {
  if (italic == 0 && bold == 0) return QV_FONT_REGULAR;
  if (italic == 1 && bold == 0) return QV_FONT_ITALIC;
  if (italic == 0 && bold == 1) return QV_FONT_BOLD;
  if (italic == 1 && bold == 1) return QV_FONT_BOLD_ITALIC;
  return QV_FONT_REGULAR;
}

std::wstring FoldCase(const wchar_t* text) {
  std::wstring out;
  if (text == nullptr) return out;
  for (; *text != L'\0'; ++text) out.push_back(static_cast<wchar_t>(std::towlower(*text)));
  return out;
}

std::wstring FoldCase(const std::wstring& text) { return FoldCase(text.c_str()); }

int32_t GlyphLoadFlags(int32_t kind, int32_t pixelSize, int32_t previous) {
  int32_t flags = previous;
  switch (kind) {
    case QV_GLYPH_AA_UNHINTED:
      flags = kUnhintedGray;
      break;
    case QV_GLYPH_AA_LIGHT_HINTED:
      flags = kLightAutoHinted;
      break;
    case QV_GLYPH_MONO_HINTED:
      flags = kMonoAutoHinted;
      break;
    default:
      break;
  }
  if (pixelSize <= kLargestUnhintedSize) flags |= kNoHinting;
  return flags;
}

FT_Matrix GlyphMatrix(const QV_GLYPH_TRANSFORM* t, int32_t synthetic) {
  FT_Matrix m{0x10000, 0, 0, 0x10000};
  if (t != nullptr && (Active(t->q) || Active(t->r) || t->p < 0 || t->s < 0)) {
    QV_MATRIX rotate, shear;
    MakeAffineMatrix(&rotate, 1, t->q, 0, 1, 0, 0);
    MakeAffineMatrix(&shear, 1, 0, t->r, 1, 0, 0);
    const QV_MATRIX both = MultiplyAffineMatrix(&rotate, &shear);
    QV_MATRIX inv{1, 0, 0, 1, 0, 0};
    if (!InvertAffineMatrix(&both, &inv)) inv = QV_MATRIX{1, 0, 0, 1, 0, 0};
    m.xx = ToFixed(inv.a);
    m.xy = ToFixed(inv.c);
    m.yx = ToFixed(inv.b);
    m.yy = ToFixed(inv.d);
    if (t->p < 0) m.xx = -m.xx;
    if (t->s < 0) m.yy = -m.yy;
  } else if (synthetic == 2 || synthetic == 3 || synthetic == 18) {
    m.xy = ToFixed(kItalicSlant);
  }
  return m;
}

int32_t CoverageFactor(int32_t levels) {
  switch (levels) {
    case 2:
      return 255;
    case 4:
      return 85;
    case 16:
      return 17;
    default:
      return 1;
  }
}

const uint8_t* SpreadCoverage(const uint8_t* source, int32_t width, int32_t rows, int32_t pitch,
                              int32_t levels, std::vector<uint8_t>* scratch, int32_t* outPitch) {
  const int32_t factor = levels < 256 ? CoverageFactor(levels) : 1;
  *outPitch = pitch;
  if (factor == 1 && pitch >= 0) return source;
  // A negative pitch means FreeType's buffer starts at the bottom row.
  const int64_t step = pitch;
  const uint8_t* top = pitch >= 0 ? source : source - step * (rows - 1);
  scratch->resize(static_cast<size_t>(width) * static_cast<size_t>(rows));
  for (int32_t row = 0; row < rows; ++row) {
    const uint8_t* in = top + step * row;
    uint8_t* out = scratch->data() + static_cast<size_t>(row) * width;
    for (int32_t col = 0; col < width; ++col) {
      const int32_t v = in[col] * factor;
      out[col] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
  }
  *outPitch = width;
  return scratch->data();
}

// The typesetting kit's font interface: every layout measures and draws text
// through it. Characters are Unicode scalar values; sizes and metrics are in
// the engine's size unit ("font mode") at its resolution; boolean answers
// are 0 or 1. Nothing here throws.
//
// The block processors' names for some slots differ; they are the same
// slots: SelectFontFamily is SelectFontEntry, SelectFontData is
// SelectFontRecord, GetAdvance is GetGlyphAscent, GetVerticalAdvance is
// GetGlyphDescent, GetCharWidth is GetCharAdvance, and ReservedOptionA, B,
// C, D are the unnamed slots 7, 8, 11 and 12.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

// Size units given at creation.
enum LgFontMode : int32_t {
  LG_FONT_MODE_PIXEL = 0,
  LG_FONT_MODE_POINT = 1,
  LG_FONT_MODE_CENTIMETER = 2,
  LG_FONT_MODE_MILLIMETER = 3,
  LG_FONT_MODE_INCH = 4,
};

// Slant and weight of the font selections.
enum LgFontSlant : int32_t { LG_SLANT_REGULAR = 1, LG_SLANT_ITALIC = 2 };
enum LgFontWeight : int32_t { LG_WEIGHT_REGULAR = 1, LG_WEIGHT_BOLD = 2 };

// A glyph's metrics in the order of FreeType's glyph metrics.
struct LG_GLYPH_METRICS {
  double width;
  double height;
  double horiBearingX;
  double horiBearingY;  // extent above the baseline
  double horiAdvance;
  double vertBearingX;
  double vertBearingY;
  double vertAdvance;
};

// A font held in memory by the caller, who keeps the bytes (and the map)
// alive while any engine that selected it lives. Engines key their faces by
// the record's address. The map, character to glyph index, is read only by
// an engine created with the use-data-map flag; it may be null.
struct LG_FONT_DATA {
  const uint8_t* data;
  uint32_t length;
  const std::map<uint32_t, uint32_t>* glyphMap;
};

// Bitmap formats of LG_GLYPH_BITMAP.
enum LgBitmapFormat : int32_t {
  LG_BITMAP_GRAY8 = 0,  // one coverage byte per pixel, 0 to 255
  LG_BITMAP_BGRA32 = 1,
};

// A rendered glyph. The pixels belong to the engine and stay valid until its
// next RenderGlyph or Stop; rows follow each other `pitch` bytes apart.
struct LG_GLYPH_BITMAP {
  int32_t width;
  int32_t rows;
  int32_t pitch;
  int32_t format;
  const uint8_t* buffer;
};

// One glyph of a shaped run, in the engine's size unit; the offset's y
// grows upwards.
struct LG_SHAPED_GLYPH {
  uint32_t glyph = 0;
  uint32_t cluster = 0;  // text index of the first character of its cluster
  double advance = 0;
  double offsetX = 0;
  double offsetY = 0;
};

// An ISO 15924 script code as ShapeRun takes it ("Arab" and so on).
constexpr uint32_t LG_ScriptTag(const char code[4]) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

class ILigareFontEngine {
 public:
  virtual ~ILigareFontEngine() = default;

  // Start may be called again on a started engine; it does nothing then.
  virtual int32_t Start() = 0;
  virtual void Stop() = 0;

  // Each makes the font current at the size; 0 when it cannot be had.
  virtual int32_t SelectFontFamily(const wchar_t* family, int32_t slant, int32_t weight,
                                   double size) = 0;
  virtual int32_t SelectFont(const wchar_t* path, int32_t slant, int32_t weight, double size) = 0;
  virtual int32_t SelectFontData(const LG_FONT_DATA* data, int32_t slant, int32_t weight,
                                 double size) = 0;
  virtual int32_t ReservedOptionA(int32_t value) = 0;
  virtual int32_t ReservedOptionB(int32_t value) = 0;
  // 1 ASCII only, 2 no ASCII, 3 both.
  virtual int32_t SetScriptHint(int32_t hint) = 0;
  virtual int32_t SetFontSize(double size) = 0;
  virtual int32_t ReservedOptionC(int32_t value) = 0;
  virtual int32_t ReservedOptionD(int32_t value) = 0;

  // The glyph's extent above the baseline, and below it (positive).
  virtual double GetAdvance(uint32_t code) = 0;
  virtual double GetVerticalAdvance(uint32_t code) = 0;
  virtual double GetAscent() = 0;
  virtual double GetDescent() = 0;  // negative below the baseline
  virtual double GetLineHeight() = 0;
  virtual double GetMaxAdvance() = 0;
  // The horizontal advance.
  virtual double GetCharWidth(uint32_t code) = 0;
  virtual int32_t HasKerning() = 0;
  virtual int32_t GetKerning(uint32_t left, uint32_t right, double* dx, double* dy) = 0;
  virtual int32_t HasVerticalMetrics() = 0;
  virtual int32_t GetGlyphMetrics(uint32_t code, LG_GLYPH_METRICS* metrics) = 0;
  virtual int32_t GetGlyphBox(uint32_t glyphIndex, LG_GLYPH_METRICS* metrics) = 0;
  // The glyph index of the character's vertical form ("vert"), with found
  // set when the font has a substitution for it; else its plain glyph.
  virtual uint32_t GetVerticalForm(uint32_t code, int32_t* found) = 0;
  // The fallback font for characters the selected font lacks.
  virtual int32_t SetFontFile(const wchar_t* path) = 0;
  // transform: xx, yx, xy, yy, or null. left and top place the bitmap's
  // top-left corner from the pen position (y up).
  virtual int32_t RenderGlyph(uint32_t code, const double* transform, LG_GLYPH_BITMAP* bitmap,
                              int32_t* left, int32_t* top) = 0;
  // Forgets every face opened over a caller's bytes (a book's own fonts), so
  // that an engine kept for later runs holds nothing of data since freed.
  virtual void DropFontData() {}

  // Whether the current face has a glyph of its own for the character (the
  // fallback file does not count). A face without one still answers widths:
  // those of its missing-glyph box.
  virtual int32_t HasGlyph(uint32_t code) {
    return std::fabs(GetCharWidth(code)) >= 0.0001 ? 1 : 0;
  }
  // Shapes text[start, start + count) in the current face with its script's
  // OpenType features, the rest of the text read as context. The glyphs come
  // in visual order, left to right, whatever the direction. script is an
  // LG_ScriptTag or 0 (guessed from the text); language a BCP 47 tag or
  // null. 0 when the engine cannot shape: the caller measures characters one
  // by one then.
  virtual int32_t ShapeRun(const uint32_t* text, size_t length, size_t start, size_t count,
                           bool rtl, uint32_t script, const char* language,
                           std::vector<LG_SHAPED_GLYPH>* out) {
    (void)text;
    (void)length;
    (void)start;
    (void)count;
    (void)rtl;
    (void)script;
    (void)language;
    if (out) out->clear();
    return 0;
  }
};

// The PDF reflow path's engine: with useDataMap, fonts selected from data
// take glyph indices from the record's map. A resolution of 0 or less is 72
// dpi. Null when it cannot start.
ILigareFontEngine* LG_CreateFontEngine(int32_t fontMode, int32_t resolution, int32_t useDataMap);
void LG_DestroyFontEngine(ILigareFontEngine* engine);

// The EPUB and plain-text engine: faces by path or data, slant and weight,
// bitmap strikes, glyph rendering.
ILigareFontEngine* LG_CreateFontEngineLite(int32_t fontMode, int32_t resolution);
void LG_DestroyFontEngineLite(ILigareFontEngine* engine);

// The font engine every block processor measures through: it forwards to an
// inner engine, remembers the font size, clamps a font's ascent and descent
// to 1.16 times the size in horizontal writing, and in vertical writing
// centres glyphs on the line and advances upright characters by the em box.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"

class CInnerFontEngineDecorator final : public ILigareFontEngine {
 public:
  // Without an engine, Start makes and owns one (pixels, default resolution).
  CInnerFontEngineDecorator() = default;
  // The engine is borrowed: never deleted, nor stopped.
  explicit CInnerFontEngineDecorator(ILigareFontEngine* engine) : inner_(engine) {}
  ~CInnerFontEngineDecorator() override;
  CInnerFontEngineDecorator(const CInnerFontEngineDecorator&) = delete;
  CInnerFontEngineDecorator& operator=(const CInnerFontEngineDecorator&) = delete;

  // Binds a borrowed engine (an engine the decorator owned is deleted).
  void SetEngine(ILigareFontEngine* engine);
  ILigareFontEngine* GetEngine() const { return inner_; }
  bool OwnsEngine() const { return ownsInner_; }

  void SetVertical(bool vertical) { vertical_ = vertical; }
  bool IsVertical() const { return vertical_; }
  // Whether the character stands upright in vertical text; the last answer
  // is remembered for its character.
  bool IsUpright(uint32_t code);
  // Makes the next IsUpright of this character answer `upright`.
  void SetUprightCache(uint32_t code, bool upright);
  double GetFontSize() const { return fontSize_; }

  // The inner engine's ascent and descent, without the clamp.
  double GetInnerAscentValue();
  double GetInnerDescentValue();
  // Values x 1024 as integers (1/1024 units): the decorator's own answers,
  // and the inner engine's, which bypass the decorator's adjustments.
  int32_t GetAscentFixed() { return ToFixed(GetAscent()); }
  int32_t GetDescentFixed() { return ToFixed(GetDescent()); }
  int32_t GetLineHeightFixed() { return ToFixed(GetLineHeight()); }
  int32_t GetCharAdvanceFixed(uint32_t code) { return ToFixed(GetCharWidth(code)); }
  int32_t GetInnerAdvance(uint32_t code);
  int32_t GetInnerAscent() { return ToFixed(GetInnerAscentValue()); }
  int32_t GetInnerDescent() { return ToFixed(GetInnerDescentValue()); }

  // Saturating, NaN as 0. Inline: the line layout converts every advance.
  static int32_t ToFixed(double value) {
    const double scaled = value * 1024.0;
    if (std::isnan(scaled)) return 0;
    if (scaled >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
      return std::numeric_limits<int32_t>::max();
    }
    if (scaled <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
      return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(scaled);
  }

  int32_t Start() override;
  void Stop() override;
  int32_t SelectFontFamily(const wchar_t* family, int32_t slant, int32_t weight,
                           double size) override;
  int32_t SelectFont(const wchar_t* path, int32_t slant, int32_t weight, double size) override;
  int32_t SelectFontData(const LG_FONT_DATA* data, int32_t slant, int32_t weight,
                         double size) override;
  int32_t ReservedOptionA(int32_t value) override;
  int32_t ReservedOptionB(int32_t value) override;
  int32_t SetScriptHint(int32_t hint) override;
  int32_t SetFontSize(double size) override;
  int32_t ReservedOptionC(int32_t value) override;
  int32_t ReservedOptionD(int32_t value) override;
  double GetAdvance(uint32_t code) override;
  double GetVerticalAdvance(uint32_t code) override;
  double GetAscent() override;
  double GetDescent() override;
  double GetLineHeight() override;
  double GetMaxAdvance() override;
  double GetCharWidth(uint32_t code) override;
  int32_t HasKerning() override;
  int32_t GetKerning(uint32_t left, uint32_t right, double* dx, double* dy) override;
  int32_t HasVerticalMetrics() override;
  int32_t GetGlyphMetrics(uint32_t code, LG_GLYPH_METRICS* metrics) override;
  int32_t GetGlyphBox(uint32_t glyphIndex, LG_GLYPH_METRICS* metrics) override;
  uint32_t GetVerticalForm(uint32_t code, int32_t* found) override;
  int32_t SetFontFile(const wchar_t* path) override;
  int32_t RenderGlyph(uint32_t code, const double* transform, LG_GLYPH_BITMAP* bitmap,
                      int32_t* left, int32_t* top) override;
  int32_t HasGlyph(uint32_t code) override;
  // Vertical lines keep their own forms: nothing is shaped there.
  int32_t ShapeRun(const uint32_t* text, size_t length, size_t start, size_t count, bool rtl,
                   uint32_t script, const char* language,
                   std::vector<LG_SHAPED_GLYPH>* out) override;

 private:
  // Half the glyph box of the character's vertical form: its width when
  // upright, its height when turned.
  double HalfVerticalBox(uint32_t code);

  ILigareFontEngine* inner_ = nullptr;
  bool ownsInner_ = false;
  double fontSize_ = 0;
  bool vertical_ = false;
  uint32_t uprightCode_ = 0xFFFFFFFFu;  // no character yet
  bool uprightAnswer_ = false;
};

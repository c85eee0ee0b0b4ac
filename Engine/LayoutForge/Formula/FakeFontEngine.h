// A font engine with fixed metrics in ems, for tests and the fuzz harness:
// ascent 0.8, descent -0.2, every advance 0.5 (U+4E00 and up 1.0), the minus
// sign 0.1 tall with its top 0.35 above the baseline, no kerning.
#pragma once

#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"

class FakeFontEngine : public ILigareFontEngine {
 public:
  double size = 0;
  int selections = 0;
  bool failSelect = false;
  double ascent = 0.8, descent = -0.2;

  int32_t Start() override { return 1; }
  void Stop() override {}
  int32_t SelectFontFamily(const wchar_t*, int32_t, int32_t, double s) override {
    return Select(s);
  }
  int32_t SelectFont(const wchar_t*, int32_t, int32_t, double s) override { return Select(s); }
  int32_t SelectFontData(const LG_FONT_DATA*, int32_t, int32_t, double s) override {
    return Select(s);
  }
  int32_t ReservedOptionA(int32_t) override { return 0; }
  int32_t ReservedOptionB(int32_t) override { return 0; }
  int32_t SetScriptHint(int32_t) override { return 1; }
  int32_t SetFontSize(double s) override {
    size = s;
    return 1;
  }
  int32_t ReservedOptionC(int32_t) override { return 0; }
  int32_t ReservedOptionD(int32_t) override { return 0; }
  double GetAdvance(uint32_t) override { return ascent * size; }
  double GetVerticalAdvance(uint32_t) override { return -descent * size; }
  double GetAscent() override { return ascent * size; }
  double GetDescent() override { return descent * size; }
  double GetLineHeight() override { return (ascent - descent) * size; }
  double GetMaxAdvance() override { return size; }
  double GetCharWidth(uint32_t c) override { return (c >= 0x4E00 ? 1.0 : 0.5) * size; }
  int32_t HasKerning() override { return 0; }
  int32_t GetKerning(uint32_t, uint32_t, double* dx, double* dy) override {
    *dx = *dy = 0;
    return 0;
  }
  int32_t HasVerticalMetrics() override { return 0; }
  int32_t GetGlyphMetrics(uint32_t c, LG_GLYPH_METRICS* m) override {
    if (c != '-') return 0;
    m->width = 0.4 * size;
    m->height = 0.1 * size;
    m->horiBearingY = 0.35 * size;
    m->horiAdvance = 0.5 * size;
    return 1;
  }
  int32_t GetGlyphBox(uint32_t, LG_GLYPH_METRICS*) override { return 0; }
  uint32_t GetVerticalForm(uint32_t c, int32_t* found) override {
    *found = 0;
    return c;
  }
  int32_t SetFontFile(const wchar_t*) override { return 1; }
  int32_t RenderGlyph(uint32_t, const double*, LG_GLYPH_BITMAP*, int32_t*, int32_t*) override {
    return 0;
  }

 private:
  int32_t Select(double s) {
    ++selections;
    if (failSelect) return 0;
    size = s;
    return 1;
  }
};

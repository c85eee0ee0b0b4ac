// A font engine with round metrics for exact-position tests: ASCII letters,
// digits and punctuation half an em wide, the space a quarter, everything
// else one em; ascent 0.8 em, descent -0.2 em.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"
#include "Engine/LayoutForge/Unicode/Header/LineBreak.h"

class FakeFontEngine : public ILigareFontEngine {
 public:
  int32_t Start() override { return 1; }
  void Stop() override {}
  int32_t SelectFontFamily(const wchar_t*, int32_t, int32_t, double) override { return 0; }
  int32_t SelectFont(const wchar_t* path, int32_t, int32_t, double size) override {
    if (path == nullptr || path[0] == 0 || failing == path) return 0;
    current = path;
    size_ = size;
    ++selections;
    return 1;
  }
  int32_t SelectFontData(const LG_FONT_DATA*, int32_t, int32_t, double) override { return 0; }
  int32_t ReservedOptionA(int32_t) override { return 0; }
  int32_t ReservedOptionB(int32_t) override { return 0; }
  int32_t SetScriptHint(int32_t hint) override {
    scriptHint = hint;
    return 1;
  }
  int32_t SetFontSize(double size) override {
    size_ = size;
    return 1;
  }
  int32_t ReservedOptionC(int32_t) override { return 1; }
  int32_t ReservedOptionD(int32_t) override { return 1; }
  double GetAdvance(uint32_t) override { return 0.8 * size_; }
  double GetVerticalAdvance(uint32_t) override { return 0.2 * size_; }
  double GetAscent() override { return 0.8 * size_; }
  double GetDescent() override { return -0.2 * size_; }
  double GetLineHeight() override { return size_; }
  double GetMaxAdvance() override { return size_; }
  double GetCharWidth(uint32_t c) override {
    if (c == ' ') return 0.25 * size_;
    if (c < 0x80) return 0.5 * size_;
    return size_;
  }
  int32_t HasKerning() override { return kerning ? 1 : 0; }
  int32_t GetKerning(uint32_t left, uint32_t right, double* dx, double* dy) override {
    if (left == 'A' && right == 'V') {
      *dx = -0.1 * size_;
      *dy = 0;
      return 1;
    }
    return 0;
  }
  int32_t HasVerticalMetrics() override { return 0; }
  // Full-width punctuation has 0.2 em of ink: at the left of its cell, or
  // at the right for opening marks; other glyphs are centred.
  int32_t GetGlyphMetrics(uint32_t c, LG_GLYPH_METRICS* m) override {
    const double a = GetCharWidth(c);
    const uint32_t props = c <= 0xFFFF ? LG_CHAR_PROPS[c] : 0;
    *m = LG_GLYPH_METRICS{};
    m->height = 0.5 * size_;
    m->horiBearingY = 0.6 * size_;
    m->horiAdvance = a;
    if (props & LGCP_CJK_PUNCT) {
      m->width = 0.2 * a;
      m->horiBearingX = (props & LGCP_OPENING) ? 0.7 * a : 0.1 * a;
    } else {
      m->width = 0.8 * a;
      m->horiBearingX = 0.1 * a;
    }
    return 1;
  }
  int32_t GetGlyphBox(uint32_t glyph, LG_GLYPH_METRICS* m) override {
    return GetGlyphMetrics(glyph, m);
  }
  uint32_t GetVerticalForm(uint32_t code, int32_t* found) override {
    if (found) *found = 0;
    return code;
  }
  int32_t SetFontFile(const wchar_t* path) override {
    if (path) fontFile = path;
    return 1;
  }
  int32_t RenderGlyph(uint32_t code, const double* transform, LG_GLYPH_BITMAP* bitmap,
                      int32_t* left, int32_t* top) override {
    rendered.push_back(code);
    renderedFonts.push_back(current);
    turned.push_back(transform != nullptr && transform[0] == 0 && transform[1] == -1 &&
                     transform[2] == 1 && transform[3] == 0);
    static const uint8_t pixels[4] = {255, 255, 255, 255};
    *bitmap = LG_GLYPH_BITMAP{2, 2, 2, LG_BITMAP_GRAY8, pixels};
    *left = 1;
    *top = 7;
    return 1;
  }

  std::wstring current;
  std::wstring failing;  // a font name that cannot be selected
  std::wstring fontFile;
  bool kerning = false;
  int32_t scriptHint = 0;
  int selections = 0;
  std::vector<uint32_t> rendered;
  std::vector<std::wstring> renderedFonts;
  std::vector<bool> turned;

 private:
  double size_ = 0;
};

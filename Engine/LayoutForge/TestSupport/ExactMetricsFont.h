// A font engine with exact metrics for the layout tests: fonts
// are names; ASCII letters, digits and punctuation are half an em, the space
// and the hyphen a quarter, everything else one em, unless set apart; the
// "latin" font has no glyph above U+00FF; ascent 0.8 em, descent -0.2 em.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"
#include "Engine/LayoutForge/Unicode/Header/LineBreak.h"

class ExactMetricsFont : public ILigareFontEngine {
 public:
  int32_t Start() override { return 1; }
  void Stop() override {}
  int32_t SelectFontFamily(const wchar_t*, int32_t, int32_t, double) override { return 0; }
  int32_t SelectFont(const wchar_t* path, int32_t, int32_t, double size) override {
    if (path == nullptr || path[0] == 0 || failing.count(path) || refuseAll) return 0;
    current = path;
    size_ = size;
    ++selections;
    return 1;
  }
  int32_t SelectFontData(const LG_FONT_DATA*, int32_t, int32_t, double) override { return 0; }
  int32_t ReservedOptionA(int32_t) override { return 0; }
  int32_t ReservedOptionB(int32_t) override { return 0; }
  int32_t SetScriptHint(int32_t) override { return 1; }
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
    if (current == L"latin" && c > 0xFF) return 0;
    if (missing.count(c)) return 0;
    auto it = advances.find(c);
    if (it != advances.end()) return it->second * size_;
    if (c == ' ' || c == '-') return 0.25 * size_;
    if (c < 0x80) return 0.5 * size_;
    return size_;
  }
  int32_t HasKerning() override { return kerning ? 1 : 0; }
  int32_t GetKerning(uint32_t left, uint32_t right, double* dx, double* dy) override {
    *dx = (left == 'A' && right == 'V') ? -0.1 * size_ : 0;
    *dy = 0;
    return 1;
  }
  int32_t HasVerticalMetrics() override { return 0; }
  // Full-width punctuation has 0.2 em of ink: 0.1 em from its left side, or
  // 0.1 em from its right side for opening marks.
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
    if (found) *found = verticalForms ? 1 : 0;
    return code;
  }
  int32_t SetFontFile(const wchar_t*) override { return 1; }
  int32_t RenderGlyph(uint32_t code, const double* transform, LG_GLYPH_BITMAP* bitmap,
                      int32_t* left, int32_t* top) override {
    rendered.push_back(code);
    turned.push_back(transform != nullptr);
    static const uint8_t pixels[4] = {255, 255, 255, 255};
    *bitmap = LG_GLYPH_BITMAP{2, 2, 2, LG_BITMAP_GRAY8, pixels};
    *left = 1;
    *top = 7;
    return 1;
  }

  // With `shapes`, runs are shaped as a simple script would be: one glyph
  // (the code) per character of its own width, a combining mark (U+0300 to
  // U+036F) a zero-width glyph in its letter's cluster, lam before alef
  // (U+0644 U+0627) one ligature glyph for both, and a right-to-left run's
  // glyphs last to first.
  int32_t ShapeRun(const uint32_t* text, size_t length, size_t start, size_t count, bool rtl,
                   uint32_t, const char*, std::vector<LG_SHAPED_GLYPH>* out) override {
    out->clear();
    if (!shapes || !text || start > length || count > length - start || count == 0) return 0;
    uint32_t cluster = static_cast<uint32_t>(start);
    for (size_t i = start; i < start + count; ++i) {
      const uint32_t c = text[i];
      const bool mark = c >= 0x300 && c <= 0x36F && i > start;
      if (!mark) cluster = static_cast<uint32_t>(i);
      if (c == 0x0627 && i > start && text[i - 1] == 0x0644) continue;  // in the ligature
      LG_SHAPED_GLYPH g;
      g.glyph = c == 0x0644 && i + 1 < start + count && text[i + 1] == 0x0627 ? 0xFEFB : c;
      g.cluster = cluster;
      g.advance = mark ? 0 : GetCharWidth(c);
      g.offsetX = mark ? -0.3 * size_ : 0;
      g.offsetY = mark ? 0.5 * size_ : 0;
      out->push_back(g);
    }
    if (rtl) std::reverse(out->begin(), out->end());
    return 1;
  }

  std::wstring current;
  std::set<std::wstring> failing;
  bool shapes = false;
  bool refuseAll = false;  // no font at all can be selected
  std::set<uint32_t> missing;
  std::map<uint32_t, double> advances;  // in em
  bool kerning = false;
  bool verticalForms = false;  // every character has a vertical form
  int selections = 0;
  std::vector<uint32_t> rendered;
  std::vector<bool> turned;

 private:
  double size_ = 0;
};

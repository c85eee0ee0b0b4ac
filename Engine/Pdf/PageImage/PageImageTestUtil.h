// Grey test pages: boxes, rows of glyph-sized boxes standing for text,
// text drawn by the glyph engine, and turning by DIBRotate.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Fonts/GlyphEngine/Header/IQVFontEngine.h"
#include "Engine/Fonts/GlyphEngine/Header/IQVFontManager.h"
#include "Engine/Pdf/Header/SLDib.h"
#include "Engine/Pdf/PageImage/Header/PageImageAnalyzer.h"

namespace pageimagetest {

struct Page {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> px;
  Page(int32_t width, int32_t height, uint8_t fill = 255)
      : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}
  uint8_t& at(int32_t x, int32_t y) { return px[static_cast<size_t>(y) * w + x]; }
  void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t v = 0) {
    for (int32_t y = std::max(y0, 0); y <= std::min(y1, h - 1); ++y)
      for (int32_t x = std::max(x0, 0); x <= std::min(x1, w - 1); ++x) at(x, y) = v;
  }
  void Frame(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t t, uint8_t v = 0) {
    Fill(x0, y0, x1, y0 + t - 1, v);
    Fill(x0, y1 - t + 1, x1, y1, v);
    Fill(x0, y0, x0 + t - 1, y1, v);
    Fill(x1 - t + 1, y0, x1, y1, v);
  }
};

// Lines of "words": glyph boxes glyph × height with 3-pixel gaps, words of
// 3 to 7 glyphs 7 pixels apart, from x0 to x1. Each line's glyphs are
// moved down by slope(x) pixels. Returns the number of glyph boxes.
template <typename Slope>
int32_t TextLines(Page* p, int32_t x0, int32_t x1, int32_t y0, int32_t lines, int32_t height,
                  int32_t leading, Slope slope, int32_t glyph = 9, uint8_t ink = 0) {
  int32_t n = 0;
  uint32_t seed = 12345;
  for (int32_t l = 0; l < lines; ++l) {
    const int32_t y = y0 + l * leading;
    int32_t x = x0;
    while (x + glyph <= x1) {
      seed = seed * 1103515245u + 12345u;
      const int32_t word = 3 + static_cast<int32_t>((seed >> 16) % 5);
      for (int32_t k = 0; k < word && x + glyph <= x1; ++k, x += glyph + 3) {
        const int32_t dy = static_cast<int32_t>(std::lround(slope(x)));
        p->Fill(x, y + dy, x + glyph - 1, y + dy + height - 1, ink);
        ++n;
      }
      x += 4;
    }
  }
  return n;
}

inline int32_t TextLines(Page* p, int32_t x0, int32_t x1, int32_t y0, int32_t lines,
                         int32_t height, int32_t leading) {
  return TextLines(p, x0, x1, y0, lines, height, leading, [](int32_t) { return 0.0; });
}

// The page turned by `degrees` with DIBRotate (positive: lines that were
// level descend to the right); the grown corners are white.
inline Page Rotate(const Page& p, double degrees) {
  uint8_t* header = DIBAllocHeader(p.w, p.h, 8, 256);
  uint8_t* pal = DIBPalette(header);
  for (int32_t i = 0; i < 256; ++i) {
    pal[4 * i] = pal[4 * i + 1] = pal[4 * i + 2] = static_cast<uint8_t>(i);
  }
  const int64_t stride = DIBStride(p.w, 8);
  std::vector<uint8_t> pixels(static_cast<size_t>(stride * p.h), 255);
  for (int32_t y = 0; y < p.h; ++y) {
    std::memcpy(pixels.data() + y * stride, p.px.data() + static_cast<size_t>(y) * p.w,
                static_cast<size_t>(p.w));
  }
  uint8_t* oh = nullptr;
  uint8_t* op = nullptr;
  DIBRotate(header, pixels.data(), &oh, &op, degrees);
  DIBInfo info;
  DIBReadInfo(oh, &info);
  Page out(info.width, info.height);
  for (int32_t y = 0; y < info.height; ++y) {
    std::memcpy(out.px.data() + static_cast<size_t>(y) * out.w, op + y * info.stride,
                static_cast<size_t>(out.w));
  }
  DIBFree(oh, op);
  std::free(header);
  return out;
}

// The glyph engine bound to one Latin and one CJK family ("L" and "C").
class GlyphPen {
 public:
  static constexpr const char* kLatin = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  GlyphPen() {
    manager_.reset(CreateFontManager());
    engine_.reset(CreateFontEngine(manager_.get()));
    engine_->Initialize();
    if (Exists(kLatin)) manager_->SetFamilyFile(L"L", Wide(kLatin).c_str()), latin_ = true;
    for (const char* c : {"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
                          "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"}) {
      if (Exists(c)) {
        manager_->SetFamilyFile(L"C", Wide(c).c_str());
        cjk_ = true;
        break;
      }
    }
  }
  ~GlyphPen() {
    engine_->Shutdown();
    engine_.reset();
    manager_.reset();
  }
  bool HaveLatin() const { return latin_; }
  bool HaveCjk() const { return cjk_; }
  // Draws one glyph with its top-left at the pen and baseline; returns its
  // advance (the box width plus a gap, or the size for CJK).
  int32_t Draw(Page* p, uint32_t ch, bool cjk, int32_t size, int32_t penX, int32_t baseline) {
    QV_GLYPH_MASK mask = {};
    double x = 0, y = 0;
    if (ch == ' ') return size / 3;
    if (!engine_->RenderChar(ch, 0, cjk ? L"C" : L"L", static_cast<uint32_t>(size), 0, 0, &mask,
                             &x, &y, 1) ||
        mask.coverage == nullptr) {
      engine_->FreeGlyphBuffers(&mask);
      return size / 2;
    }
    const int32_t ox = penX + static_cast<int32_t>(std::lround(x));
    const int32_t oy = baseline + static_cast<int32_t>(std::lround(y));
    for (int64_t r = 0; r < mask.height; ++r) {
      for (int64_t k = 0; k < mask.width; ++k) {
        const int32_t px = ox + static_cast<int32_t>(k), py = oy + static_cast<int32_t>(r);
        if (px < 0 || py < 0 || px >= p->w || py >= p->h) continue;
        const uint8_t c = mask.coverage[r * mask.pitch + k];
        p->at(px, py) = std::min<uint8_t>(p->at(px, py), static_cast<uint8_t>(255 - c));
      }
    }
    const int32_t advance = cjk ? size : static_cast<int32_t>(mask.width) + std::max(2, size / 10);
    engine_->FreeGlyphBuffers(&mask);
    return advance;
  }

 private:
  static bool Exists(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f != nullptr) std::fclose(f);
    return f != nullptr;
  }
  static std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
  std::unique_ptr<IQVFontManager> manager_;
  std::unique_ptr<IQVFontEngine> engine_;
  bool latin_ = false, cjk_ = false;
};

struct Result {
  int32_t rc = -1;
  float angle = 0;
  std::vector<IntRect> areas;
  std::vector<std::vector<IntRect>> lines;  // cells per line, all blocks
  std::vector<int32_t> linesPerBlock;
  int32_t check = -1;
};

inline Result Analyze(PageImageAnalyzer* a, const Page& p, bool deskew = true,
                      bool columns = true) {
  Result r;
  int32_t n = 0;
  IntRect* areas = nullptr;
  r.rc = a->Analyze(p.px.data(), p.w, p.h, p.w, 8, deskew, columns, &r.angle, &n, &areas);
  if (areas != nullptr) r.areas.assign(areas, areas + n);
  std::free(areas);
  int32_t blocks = 0;
  const int32_t* bl = nullptr;
  const int32_t* lc = nullptr;
  const IntRect* cells = nullptr;
  if (r.rc == 0 && a->GetBlocks(&blocks, &bl, &lc, &cells) == 0) {
    int32_t line = 0, cell = 0;
    for (int32_t b = 0; b < blocks; ++b) {
      r.linesPerBlock.push_back(bl[b] - (b > 0 ? bl[b - 1] : 0));
      for (; line < bl[b]; ++line) {
        r.lines.emplace_back(cells + cell, cells + lc[line]);
        cell = lc[line];
      }
    }
    r.check = CheckTextLines(blocks, bl, lc, cells);
  }
  return r;
}

}  // namespace pageimagetest

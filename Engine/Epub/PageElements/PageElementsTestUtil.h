#pragma once
// A glyph engine whose glyphs are solid rectangles, a page of pixels and
// items laid out by hand, for the element tests and the benchmark.
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Engine/Epub/Header/QVEPageRecords.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/LayoutForge/Complex/Header/ComplexLayoutTypes.h"
#include "Engine/Output/Header/IQVOutputSystem.h"

namespace pagetest {

struct GlyphCall {
  uint32_t code;
  std::wstring family;
  int32_t size;
  bool turned;
  bool byIndex;
};

// Glyph of size s: a box s/2 wide and 3s/4 high standing on the pen.
class BoxFontEngine : public IQVFontEngineLite {
 public:
  std::set<uint32_t> missing;          // codes that cannot be rendered
  std::wstring failingFamily;          // a family whose glyphs all fail
  std::vector<GlyphCall> calls;
  bool record = true;

  void Initialize() override {}
  void Shutdown() override {}
  bool RegisterFontFile(const wchar_t*, const wchar_t*) override { return false; }
  bool RegisterFontFileForType(const wchar_t*, int32_t, const wchar_t*) override { return false; }
  bool RegisterFontData(const wchar_t*, int32_t, const uint8_t*, uint64_t,
                        const wchar_t*) override {
    return false;
  }
  bool RegisterFontList(const QV_FONT_LIST_RECORD*, int32_t) override { return false; }
  bool UnregisterFont(const wchar_t*) override { return false; }
  bool SetCharsetFont(const wchar_t*, uint32_t) override { return false; }
  bool SetDefaultFont(const wchar_t*) override { return false; }
  const wchar_t* GetDefaultFont() override { return nullptr; }
  const wchar_t* GetDefaultFontFile() override { return nullptr; }
  const wchar_t* GetFontForCharset(uint32_t) override { return nullptr; }
  const wchar_t* GetFontFileForCharset(uint32_t) override { return nullptr; }
  const wchar_t* FindFontFile(const wchar_t*, int32_t) override { return nullptr; }
  const wchar_t* FindFamilyByAlias(const wchar_t*) override { return L"Alias"; }
  const QV_FONT_DATA_ENTRY* FindFontData(const wchar_t*, int32_t) override { return nullptr; }
  const QV_FONT_DATA_ENTRY* FindFontRecord(const wchar_t*) override { return nullptr; }

  bool RenderGlyph(uint32_t code, const wchar_t* name, int32_t size, int32_t, int32_t,
                   QV_GLYPH_MASK* mask, double* x, double* y, bool,
                   const QV_GLYPH_TRANSFORM* transform) override {
    return Make(code, name, size, mask, x, y, transform, false);
  }
  bool RenderGlyphOutline(uint32_t index, const wchar_t* name, int32_t size, int32_t, int32_t,
                          QV_GLYPH_MASK* mask, double* x, double* y, bool,
                          const QV_GLYPH_TRANSFORM* transform) override {
    return Make(index, name, size, mask, x, y, transform, true);
  }
  void FreeGlyph(QV_GLYPH_MASK*) override {}

 private:
  bool Make(uint32_t code, const wchar_t* name, int32_t size, QV_GLYPH_MASK* mask, double* x,
            double* y, const QV_GLYPH_TRANSFORM* transform, bool byIndex) {
    if (record) calls.push_back({code, name ? name : L"", size, transform != nullptr, byIndex});
    if (missing.count(code) || (name && !failingFamily.empty() && failingFamily == name)) {
      return false;
    }
    const int64_t w = size / 2, h = size * 3 / 4;
    if (w <= 0 || h <= 0) return true;
    pixels_.assign(static_cast<size_t>(w * h), 255);
    *mask = {};
    mask->width = w;
    mask->height = h;
    mask->pitch = w;
    mask->coverage = pixels_.data();
    *x = 0;
    *y = static_cast<double>(-h);
    return true;
  }
  std::vector<uint8_t> pixels_;
};

// A white 32-bit page painted through one output system.
struct Page {
  int width, height;
  std::vector<uint32_t> pixels;
  QV_BITMAP bitmap{};
  QVE_RENDER_OPTION option;

  Page(int w, int h, uint32_t fill = 0xFFFFFFFFu)
      : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {
    bitmap = {w, h, QV_PIXEL_ARGB32, w * 4, 96, pixels.data()};
    option.bitmap = &bitmap;
  }
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A glyph item of box (x, baseline - 3s/4, x + s/2, baseline).
inline LG_LAYOUTITEM GlyphItem(int32_t character, double x, double baseline, double size) {
  LG_LAYOUTITEM item;
  item.character = character;
  item.kind = LG_PIECE_TEXT;
  item.fontKind = LG_FONTREF_FAMILY;
  item.fontFamily = L"Body";
  item.fontSize = size;
  item.originX = x;
  item.baselineY = baseline;
  item.box[0] = x;
  item.box[1] = baseline - size * 3 / 4;
  item.box[2] = x + size / 2;
  item.box[3] = baseline;
  return item;
}

}  // namespace pagetest

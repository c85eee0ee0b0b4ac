#pragma once
// One laid-out character: draws its glyph (and shadow and emphasis mark) in
// the page's colour mode and reports a CJK ideograph the font lacks.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Epub/PageElements/Header/QVEPageElement.h"
#include "Engine/LayoutForge/Complex/Header/ComplexLayoutTypes.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

struct QVETextShadow {
  double offsetX = 0;
  double offsetY = 0;
  double blur = 0;
  QVARGB color = {255, 0, 0, 0};
};

struct QVETextEmphasis {
  int32_t kind = -1;   // 0/-1 none, 1 shape mark, 2 custom character
  int32_t fill = -1;   // 0 filled, 1 open
  int32_t shape = -1;  // 0 dot, 1 circle, 2 double circle, 3 triangle
  int32_t character = 0;
};

// Render result bit of a CJK ideograph missing from the font.
constexpr uint64_t kQVERenderMissingCJK = 1;
// Glyphs larger than this many pixels are not rendered: their coverage
// could reach gigabytes.
constexpr uint32_t kQVEMaxGlyphPixels = 4096;

class QVETextEle : public QVEPageAtomElement {
 public:
  // A page makes and frees an element per character: elements come from
  // shared slabs, and freed ones are kept per thread for the next page.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

  // Style flags: 1 bold, 2 italic.
  QVETextEle(const QV_BOX& box, const QVEPlacement& placement, const QV_FLOWPOSITION& position,
             int32_t character, int32_t glyphIndex, const UnicodeString& family,
             int32_t styleFlags, double fontSize, const QVARGB& color, uint8_t linkFlag);
  // The family shared with other elements (null: none).
  QVETextEle(const QV_BOX& box, const QVEPlacement& placement, const QV_FLOWPOSITION& position,
             int32_t character, int32_t glyphIndex, QVEFamilyName family, int32_t styleFlags,
             double fontSize, const QVARGB& color, uint8_t linkFlag);

  int32_t Render(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
                 int32_t pass) override;
  int32_t RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                       const QVE_RENDER_OPTION* option, int32_t pass,
                       const QV_BOX& rect) override;
  // 1 without a shadow.
  int32_t RenderShadow(IQVOutputSystem* output, QvPaintContext ctx,
                       const QVE_RENDER_OPTION* option);
  int32_t RenderShadowInRect(IQVOutputSystem* output, QvPaintContext ctx,
                             const QVE_RENDER_OPTION* option, const QV_BOX& rect);
  // Draws at scale into another output in the element's own colour.
  void RenderScaled(IQVOutputSystem* output, QvPaintContext ctx, double scale, float offsetX,
                    float offsetY);

  // Shaped text: the element draws these glyphs of its font (placed from
  // its origin) instead of its character; none for a letter its cluster's
  // first letter draws. A lone glyph 0 is the box of a missing character.
  void SetGlyphRun(const LG_GLYPHPOS* glyphs, int32_t count);
  bool HasGlyphRun() const { return run_ != nullptr; }
  const std::vector<LG_GLYPHPOS>* GetGlyphRun() const { return run_.get(); }
  // Bidirectional embedding level: odd right to left, so the half of the
  // box a point falls in tells the other way round.
  void SetLevel(uint8_t level) { level_ = level; }
  uint8_t GetLevel() const { return level_; }

  void SetShadow(const QVETextShadow& shadow);
  void SetEmphasis(const QVETextEmphasis& emphasis, const QVARGB& color);
  void SetFontEngine(IQVFontEngineLite* engine) { fontEngine_ = engine; }
  void SetWritingMode(int32_t first, int32_t second) {
    writingMode_[0] = first;
    writingMode_[1] = second;
  }
  void GetTextInfo(QVE_TEXT_INFO* out) const;
  static void FreeTextInfo(QVE_TEXT_INFO* info);

  const UnicodeString& GetFontFamily() const;
  double GetFontSize() const { return fontSize_; }
  int32_t GetStyleFlags() const { return styleFlags_; }
  const QVARGB& GetColor() const { return color_; }
  const QVETextShadow* GetShadow() const { return shadow_.get(); }
  const QVETextEmphasis& GetEmphasis() const { return emphasis_; }
  IQVFontEngineLite* GetFontEngine() const { return fontEngine_; }
  int32_t GetGlyphIndex() const { return glyphIndex_; }
  uint8_t GetLastGlyphResult() const { return lastGlyph_; }
  // The colour a mode gives to `color`.
  static QVARGB ModeColor(const QVARGB& color, const QVE_RENDER_OPTION* option);

 private:
  int32_t DrawGlyph(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
                    const QVEPlacement& placement, bool shadow);
  void DrawEmphasis(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
                    IQVFontEngineLite* engine, const QVEPlacement& placement);
  // The glyph run at the placement; false when a glyph could not be drawn.
  bool DrawRun(IQVOutputSystem* output, QvPaintContext ctx, IQVFontEngineLite* engine,
               const QVEPlacement& placement, int32_t pixels, int32_t mode, const QVARGB& color,
               const QVETextShadow* shadow, double scale);
  void DrawMissingBox(IQVOutputSystem* output, QvPaintContext ctx, const QVEPlacement& placement,
                      const QVARGB& color, double scale);

  QVEFamilyName family_;
  double fontSize_;
  int32_t styleFlags_;
  QVARGB color_;
  std::unique_ptr<QVETextShadow> shadow_;
  IQVFontEngineLite* fontEngine_ = nullptr;
  int32_t glyphIndex_;
  int32_t writingMode_[2] = {0, 0};
  QVETextEmphasis emphasis_;
  QVARGB emphasisColor_ = {255, 0, 0, 0};
  uint8_t lastGlyph_ = 1;
  uint8_t level_ = 0;
  std::unique_ptr<std::vector<LG_GLYPHPOS>> run_;
};

// Text display-list objects: the strings one text-showing operator showed,
// with the text parameters in force and where showing started. Painting
// decodes them glyph by glyph through the PDF font; Type 3 glyphs become
// display-list entries of their own when shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Pdf/Header/ISLGraphics.h"

class IQVOutputPath;
class SLFont;

struct SLShowString {
  double adjustment = 0;
  std::string bytes;
};

struct SLGlyphInfo {
  int32_t code = 0;
  double box[4] = {};
  int32_t glyphId = 0;
  // The Unicode values of the glyph (none when the font gives none).
  int32_t unicode[8] = {};
  int32_t unicodeCount = 0;
  const char* glyphName = nullptr;
  double x = 0;
  double y = 0;
};

struct SLGlyphStyle {
  std::wstring fontName;
  bool embedded = false;
  int32_t embeddedObject = -1;
  void* face = nullptr;
  int32_t charset = 0;
  int32_t fontStyle = 0;
  int32_t writingMode = 0;
  double rgb[3] = {};
  float g[4] = {1, 0, 0, 1};
  double horizontalSize = 0;
  double verticalSize = 0;
};

// Bytes one text object keeps of its strings at most; later strings of the
// object are dropped.
inline constexpr size_t kMaxTextBytes = 1 << 24;
// Display-list entries the Type 3 glyphs of one text object make at most;
// later glyphs only advance.
inline constexpr int32_t kMaxType3Entries = 1 << 18;

class SLText : public ISLGraphics {
 public:
  SLText() = default;
  ~SLText() override;

  int32_t GetType() override { return SL_TEXT; }
  void Draw(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* pageMatrix,
            const QV_BOX* updateBox, uint64_t renderFlags, double viewRotation,
            SLState* state) override;
  void GetBounds(QV_BOX* out, SLState* state) override;
  SLGraphicsList* FindList(SLState* state) override;

  void CopyFrom(SLText* previous);
  void MarkBlockEnd() { blockEnd_ = true; }
  bool IsBlockEnd() const { return blockEnd_; }
  void AddString(const uint8_t* bytes, int32_t length, SLState* state, double adjustment);
  void UpdateOrigin(double* x, double* y, double tx, double ty) const;
  void RefreshOrigin();
  void OffsetOrigin(double dx, double dy) {
    originX_ += dx;
    originY_ += dy;
  }
  void AdvanceAlongLine(int32_t writingMode, double distance);
  void MapVector(double x, double y, double* ox, double* oy) const;
  void GetCombinedMatrix(const SLState* state, double* a, double* b, double* c, double* d) const;
  double GetFontHeight(const SLState* state) const;
  // Bytes consumed, or -1 without a font.
  int32_t DecodeGlyph(const SLState* state, const uint8_t* bytes, int32_t length,
                      int32_t writingMode, SLGlyphInfo* glyph);
  void FillGlyphStyle(const SLState* state, SLGlyphStyle* style) const;
  void RunType3Glyphs(SLState* state, const SLShowString& string);

  // Text parameters and position, set by the interpreter.
  SLMatrix textMatrix;
  double charSpacing = 0;
  double wordSpacing = 0;
  double horizontalScaling = 0;  // a fraction: Tz / 100
  double leading = 0;
  double fontSize = 1.0;
  int32_t renderMode = 0;
  double rise = 0;
  double tx = 0;
  double ty = 0;
  bool originValid = false;

  // The font is borrowed from the state that set it; the text object takes
  // a reference of its own so that it outlives that state.
  void SetFont(SLFont* font);
  SLFont* GetFont() const { return font_; }
  bool IsType3() const { return type3_; }
  // The place showing starts from when the origin is not computed from
  // the line offsets.
  void SetOrigin(double x, double y) {
    originX_ = startX_ = x;
    originY_ = startY_ = y;
  }
  // Where the next glyph after this object's strings goes.
  void GetEndOrigin(double* x, double* y);
  double GetOriginX() const { return originX_; }
  double GetOriginY() const { return originY_; }
  SLText* GetPredecessor() const { return predecessor_; }
  void ClearPredecessor() { predecessor_ = nullptr; }
  const std::vector<SLShowString>& GetStrings() const { return strings_; }
  SLGraphicsList* GetGlyphList() const { return glyphList_; }
  // Made on the first Type 3 string shown.
  void EnsureGlyphList(int32_t pageIndex);

 private:
  void DrawGlyphFill(IQVOutputSystem* output, QvPaintContext ctx, const SLGlyphInfo& glyph,
                     const SLGlyphStyle& style, SLState* state, const uint8_t* color);
  void DrawGlyphOutline(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* pageMatrix,
                        const QV_BOX* updateBox, const SLGlyphInfo& glyph,
                        const SLGlyphStyle& style, int32_t antiAlias, uint64_t renderFlags,
                        double viewRotation, SLState* state);

  SLFont* font_ = nullptr;
  bool type3_ = false;
  bool blockEnd_ = false;
  double originX_ = 0;
  double originY_ = 0;
  double startX_ = 0;
  double startY_ = 0;
  // Held while a clipping block is drawn: the glyph outlines of every text
  // object of the block, handed from one object to the next.
  IQVOutputPath* clipPath_ = nullptr;
  SLText* predecessor_ = nullptr;
  QV_BOX bounds_;
  bool boundsValid_ = false;
  SLGraphicsList* glyphList_ = nullptr;
  std::vector<SLShowString> strings_;
  size_t stringBytes_ = 0;
};

// Test doubles of the renderer's seams: display-list objects with chosen
// behaviour, a counted font and an output system that records save and
// restore.
#pragma once

#include <string>

#include "Engine/Output/Header/IQVOutputSystem.h"
#include "Engine/Pdf/Header/ISLGraphics.h"
#include "Engine/Pdf/Header/SLDisplayList.h"
#include "Engine/Pdf/Header/SLState.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace sltest {

// Any type code; forms and Type 3 text hold `content`, images decode when
// `decodes` is set and report `bounds`; paths keep their paint code.
class FakeGraphics : public ISLGraphics {
 public:
  explicit FakeGraphics(int32_t type) : type_(type) { ++live; }
  ~FakeGraphics() override {
    --live;
    if (content != nullptr) {
      content->Clear();
      delete content;
    }
  }
  int32_t GetType() override { return type_; }
  bool HitTest(double x, double y, const SLMatrix* matrix) override {
    QV_BOX box;
    MapBox(&bounds, &box, matrix);
    return x >= box.x0 && x <= box.x1 && y <= box.y0 && y >= box.y1;
  }
  void GetBounds(QV_BOX* out, SLState*) override { *out = bounds; }
  bool BuildList(SLDisplayList*, SLState*) override {
    ++builds;
    return content != nullptr;
  }
  SLGraphicsList* FindList(SLState*) override { return content; }
  bool IsSoftMaskForm() override { return softMask; }
  bool LoadForDrawing() override { return decodes; }
  bool FillImageInfo(SLImageInfo* info, const SLMatrix* ctm) override {
    MapBox(&bounds, &info->box, ctm);
    info->bitmap = this;
    return true;
  }
  int32_t GetPaintCode() override { return paintCode; }
  void SetPaintCode(int32_t code) override { paintCode = code; }
  void SetClipRule(int32_t rule) override { clipRule = rule; }

  // Appends an object with a state (the list retains it).
  void Add(ISLGraphics* object, SLState* state) {
    if (content == nullptr) content = new SLGraphicsList(0);
    SLGraphicsEntry entry{object, state, SL_ENTRY_NESTED};
    content->Append(nullptr, &entry);
  }

  static inline int32_t live = 0;
  QV_BOX bounds = QV_BOX(0, 10, 10, 0);
  SLGraphicsList* content = nullptr;
  bool decodes = true;
  bool softMask = false;
  int32_t builds = 0;
  int32_t paintCode = 0;
  int32_t clipRule = 0;

 private:
  int32_t type_;
};

class FakeFont : public ISLShared {
 public:
  FakeFont() { ++live; }
  ~FakeFont() override { --live; }
  int32_t Retain() override { return ++count_; }
  int32_t Release() override {
    if (--count_ > 0) return count_;
    delete this;
    return 0;
  }
  static inline int32_t live = 0;

 private:
  int32_t count_ = 0;
};

class RecordingOutput : public IQVOutputSystem {
 public:
  int32_t Save(QvPaintContext) override {
    calls += "save ";
    return ++depth;
  }
  void Restore(QvPaintContext) override {
    calls += "restore ";
    --depth;
  }
  int32_t GetType() override { return 0; }
  IQVOutputImage* PushLayer(int32_t width, int32_t height) override { return nullptr; }
  void PopLayer() override {}
  QvPaintContext BeginPaint(int32_t kind, QV_BITMAP* bitmap, double* dpiX, double* dpiY) override { return nullptr; }
  void EndPaint(QvPaintContext ctx) override {}
  QvPaintContext BeginOffscreen(QvPaintContext ctx, QV_BOX box) override { return nullptr; }
  QvPaintContext EndOffscreen() override { return nullptr; }
  void Translate(QvPaintContext ctx, int32_t dx, int32_t dy) override {}
  void SetBlendMode(QvPaintContext ctx, int32_t code) override {}
  bool HasOffscreen() override { return false; }
  int32_t Reserved14() override { return 0; }
  void SetGamma(double gamma) override {}
  double GetGamma() override { return 1.0; }
  void ConcatTransform(QvPaintContext ctx, const QV_MATRIX* matrix) override {}
  IQVOutputPath* CreatePath(IQVOutputPath* source) override { return nullptr; }
  void ClipRect(QvPaintContext ctx, const QV_BOX* box, int32_t op) override {}
  void ClipPath(QvPaintContext ctx, IQVOutputPath* path, int32_t op, int32_t rule) override {}
  void ClipPolygons(QvPaintContext ctx, const QV_POINT* points, const int32_t* counts, int32_t polygonCount, int32_t rule) override {}
  void GetClipBounds(QvPaintContext ctx, QV_BOX* out) override {}
  void StrokePath(QvPaintContext ctx, IQVOutputPen* pen, IQVOutputPath* path, int32_t quality) override {}
  void FillRect(QvPaintContext ctx, IQVOutputBrush* brush, const QV_BOX* box, int32_t rule, int32_t quality) override {}
  void FillPath(QvPaintContext ctx, IQVOutputBrush* brush, IQVOutputPath* path, int32_t rule, int32_t quality, int32_t unused, int32_t outline) override {}
  void FillStrokeOutline(QvPaintContext ctx, IQVOutputBrush* brush, IQVOutputPen* pen, IQVOutputPath* path, int32_t unused, int32_t quality) override {}
  IQVOutputImage* CreateImage(int32_t width, int32_t height) override { return nullptr; }
  IQVOutputImage* CreateImageFromBitmap(const uint8_t* record, void* pixels) override { return nullptr; }
  void DrawImageAt(QvPaintContext ctx, IQVOutputImage* image, const QV_POS* position, const QV_MATRIX* matrix, float alpha) override {}
  void DrawImageInRect(QvPaintContext ctx, IQVOutputImage* image, const QV_BOX* box, const QV_MATRIX* matrix, float alpha) override {}
  void DrawBitmapRect(QvPaintContext ctx, const QV_BOX* dest, const uint8_t* record, void* pixels, double sx0, double sy0, double sx1, double sy1) override {}
  void DrawBitmapColorKeyed(QvPaintContext ctx, const uint8_t* low, const uint8_t* high, const QV_MATRIX* matrix, const uint8_t* record, void* pixels) override {}
  void DrawBitmapAt(QvPaintContext ctx, const uint8_t* record, void* pixels, double x, double y) override {}
  void DrawBitmapRop(QvPaintContext ctx, const uint8_t* record, void* pixels, const uint8_t* color, uint32_t rop, double x, double y) override {}
  void DrawBitmapRectRop(QvPaintContext ctx, const QV_MATRIX* matrix, const uint8_t* record, void* pixels, const uint8_t* color, uint32_t rop) override {}
  void DrawBitmapWithMask(QvPaintContext ctx, const uint8_t* record, void* pixels, const uint8_t* maskRecord, void* maskPixels, int32_t unused, double a, double b, double c, double d) override {}
  void DrawImage(QvPaintContext ctx, IQVOutputImage* image, double x, double y, double alpha) override {}
  void DrawImageFull(QvPaintContext ctx, const QV_BOX* dest, IQVOutputImage* image, double alpha) override {}
  void DrawImageRect(QvPaintContext ctx, const QV_BOX* dest, const QV_BOX* source, IQVOutputImage* image, double alpha) override {}
  void DrawImageDarken(QvPaintContext ctx, IQVOutputImage* image, double x, double y, double alpha) override {}
  void DrawImageBlurred(QvPaintContext ctx, IQVOutputImage* image, double x, double y, double unused, double radius) override {}
  void DrawGlyphMask(QvPaintContext ctx, const QV_GLYPH_MASK* mask, int32_t x, int32_t y, const QVARGB* color) override {}
  void DrawGlyphMaskBold(QvPaintContext ctx, const QV_GLYPH_MASK* mask, int32_t x, int32_t y, const QVARGB* color, double weight) override {}
  IQVOutputBrush* CreateSolidBrush(const uint32_t* argb) override { return nullptr; }
  IQVOutputBrush* CreateBitmapPatternBrush(IQVOutputImage* image, double x, double y, double width, double height) override { return nullptr; }
  IQVOutputBrush* CreateImagePatternBrush(IQVOutputImage* image, int32_t unused, const QV_MATRIX* matrix) override { return nullptr; }
  IQVOutputPen* CreatePen() override { return nullptr; }

  std::string calls;
  int32_t depth = 0;
};

}  // namespace sltest

#pragma GCC diagnostic pop

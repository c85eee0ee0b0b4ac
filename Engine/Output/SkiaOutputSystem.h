// The drawing surface over the canvas kit.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "Engine/Output/Header/IQVOutputSystem.h"
#include "Engine/Output/SkiaOutputImage.h"
#include "Platform/Canvas/Header/Canvas.h"

class SkiaOutputSystem : public IQVOutputSystem {
 public:
  SkiaOutputSystem();
  ~SkiaOutputSystem() override;

  int32_t GetType() override { return 0; }
  IQVOutputImage* PushLayer(int32_t width, int32_t height) override;
  void PopLayer() override;
  QvPaintContext BeginPaint(int32_t kind, QV_BITMAP* bitmap, double* dpiX, double* dpiY) override;
  void EndPaint(QvPaintContext ctx) override;
  QvPaintContext BeginOffscreen(QvPaintContext ctx, QV_BOX box) override;
  QvPaintContext EndOffscreen() override;
  void Translate(QvPaintContext ctx, int32_t dx, int32_t dy) override;
  void SetBlendMode(QvPaintContext ctx, int32_t code) override;
  int32_t Save(QvPaintContext ctx) override;
  void Restore(QvPaintContext ctx) override;
  bool HasOffscreen() override { return offscreenImage_ != nullptr; }
  int32_t Reserved14() override { return 1; }
  void SetGamma(double gamma) override;
  double GetGamma() override { return gamma_; }
  void ConcatTransform(QvPaintContext ctx, const QV_MATRIX* matrix) override;
  IQVOutputPath* CreatePath(IQVOutputPath* source) override;
  void ClipRect(QvPaintContext ctx, const QV_BOX* box, int32_t op) override;
  void ClipPath(QvPaintContext ctx, IQVOutputPath* path, int32_t op, int32_t rule) override;
  void ClipPolygons(QvPaintContext ctx, const QV_POINT* points, const int32_t* counts,
                    int32_t polygonCount, int32_t rule) override;
  void GetClipBounds(QvPaintContext ctx, QV_BOX* out) override;
  void StrokePath(QvPaintContext ctx, IQVOutputPen* pen, IQVOutputPath* path,
                  int32_t quality) override;
  void FillRect(QvPaintContext ctx, IQVOutputBrush* brush, const QV_BOX* box, int32_t rule,
                int32_t quality) override;
  void FillPath(QvPaintContext ctx, IQVOutputBrush* brush, IQVOutputPath* path, int32_t rule,
                int32_t quality, int32_t unused, int32_t outline) override;
  void FillStrokeOutline(QvPaintContext ctx, IQVOutputBrush* brush, IQVOutputPen* pen,
                         IQVOutputPath* path, int32_t unused, int32_t quality) override;
  IQVOutputImage* CreateImage(int32_t width, int32_t height) override;
  IQVOutputImage* CreateImageFromBitmap(const uint8_t* record, void* pixels) override;
  void DrawImageAt(QvPaintContext ctx, IQVOutputImage* image, const QV_POS* position,
                   const QV_MATRIX* matrix, float alpha) override;
  void DrawImageInRect(QvPaintContext ctx, IQVOutputImage* image, const QV_BOX* box,
                       const QV_MATRIX* matrix, float alpha) override;
  void DrawBitmapRect(QvPaintContext ctx, const QV_BOX* dest, const uint8_t* record, void* pixels,
                      double sx0, double sy0, double sx1, double sy1) override;
  void DrawBitmapColorKeyed(QvPaintContext ctx, const uint8_t* low, const uint8_t* high,
                            const QV_MATRIX* matrix, const uint8_t* record, void* pixels) override;
  void DrawBitmapAt(QvPaintContext ctx, const uint8_t* record, void* pixels, double x,
                    double y) override;
  void DrawBitmapRop(QvPaintContext ctx, const uint8_t* record, void* pixels, const uint8_t* color,
                     uint32_t rop, double x, double y) override;
  void DrawBitmapRectRop(QvPaintContext ctx, const QV_MATRIX* matrix, const uint8_t* record,
                         void* pixels, const uint8_t* color, uint32_t rop) override;
  void DrawBitmapWithMask(QvPaintContext ctx, const uint8_t* record, void* pixels,
                          const uint8_t* maskRecord, void* maskPixels, int32_t unused, double a,
                          double b, double c, double d) override;
  void DrawImage(QvPaintContext ctx, IQVOutputImage* image, double x, double y,
                 double alpha) override;
  void DrawImageFull(QvPaintContext ctx, const QV_BOX* dest, IQVOutputImage* image,
                     double alpha) override;
  void DrawImageRect(QvPaintContext ctx, const QV_BOX* dest, const QV_BOX* source,
                     IQVOutputImage* image, double alpha) override;
  void DrawImageDarken(QvPaintContext ctx, IQVOutputImage* image, double x, double y,
                       double alpha) override;
  void DrawImageBlurred(QvPaintContext ctx, IQVOutputImage* image, double x, double y,
                        double unused, double radius) override;
  void DrawGlyphMask(QvPaintContext ctx, const QV_GLYPH_MASK* mask, int32_t x, int32_t y,
                     const QVARGB* color) override;
  void DrawGlyphMaskBold(QvPaintContext ctx, const QV_GLYPH_MASK* mask, int32_t x, int32_t y,
                         const QVARGB* color, double weight) override;
  IQVOutputBrush* CreateSolidBrush(const uint32_t* argb) override;
  IQVOutputBrush* CreateBitmapPatternBrush(IQVOutputImage* image, double x, double y, double width,
                                           double height) override;
  IQVOutputBrush* CreateImagePatternBrush(IQVOutputImage* image, int32_t unused,
                                          const QV_MATRIX* matrix) override;
  IQVOutputPen* CreatePen() override;
  bool DrawDrawingInRect(QvPaintContext ctx, IQvStream* drawing, const QV_BOX* box,
                         const QV_MATRIX* matrix) override;

  // For tests: the gamma table and the glyph colour table (null before the
  // first glyph).
  const uint8_t* gammaTable() const { return gammaTable_; }
  const uint32_t* glyphColorTable() const { return glyphColors_.get(); }

 private:
  // One painting over a caller's bitmap; its glyph buffer is its own so
  // that ending one painting cannot free another's.
  struct Painting {
    std::unique_ptr<canvas::Canvas> canvas;
    std::vector<uint32_t> glyphPixels;
  };

  canvas::Canvas* drawingCanvas(QvPaintContext ctx);
  canvas::Canvas* canvasOf(QvPaintContext ctx);
  std::vector<uint32_t>* glyphBufferFor(QvPaintContext ctx);
  canvas::BlendMode blendMode() const;
  void drawPath(canvas::Canvas* c, const canvas::Path& path, const canvas::Paint& paint,
                int32_t quality);
  // Coloured glyph pixels in buf, described by out; false when nothing is
  // to be drawn.
  // Premultiplied pixels of the colour at each coverage value, kept while
  // the colour stays.
  const uint32_t* glyphColorsFor(const QVARGB* color);
  bool colorGlyph(const QV_GLYPH_MASK* mask, const QVARGB* color, std::vector<uint32_t>* buf,
                  canvas::Bitmap* out);
  void drawImageWithAlpha(canvas::Canvas* c, const canvas::Bitmap& bitmap, const canvas::Rect* src,
                          const canvas::Rect& dst, double alpha, canvas::BlendMode blend);

  double dpiX_ = 0;
  double dpiY_ = 0;
  double gamma_ = 1.0;
  uint8_t gammaTable_[256];
  std::unique_ptr<uint32_t[]> glyphColors_;
  QVARGB glyphColor_ = {255, 0, 0, 0};
  // Glyph pixels of draws whose ctx is no painting (offscreen surfaces).
  std::vector<uint32_t> spareGlyphPixels_;
  std::mutex mutex_;
  std::deque<std::unique_ptr<canvas::Canvas>> layers_;
  std::unique_ptr<SkiaOutputImage> offscreenImage_;
  std::unique_ptr<canvas::Canvas> offscreenCanvas_;
  QvPaintContext offscreenCtx_ = nullptr;
  canvas::Paint imagePaint_;
  int32_t blendCode_ = 0;
  std::mutex paintingsMutex_;
  std::vector<std::unique_ptr<Painting>> paintings_;
};

// Box average of a width x height 32-bit image with radius r: a
// (width + 2r) x (height + 2r) image whose pixel (u, v) averages, channel by
// channel, the source pixels of the window ending at (u, v).
std::vector<uint32_t> BoxAverage(const uint32_t* src, int width, int height, size_t rowPixels,
                                 int r);

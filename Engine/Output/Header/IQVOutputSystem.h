// The drawing surface: paints into a pixel buffer the caller owns and makes
// the drawing objects.
#pragma once

#include <cstdint>

#include "Engine/Output/Header/IQVOutputObjects.h"
#include "Engine/Output/Header/QvOutputTypes.h"

class IQvStream;

// Clip operation codes; any other code intersects.
enum QvClipOp : int32_t {
  QV_CLIP_REPLACE = 0,
  QV_CLIP_INTERSECT = 1,
  QV_CLIP_UNION = 2,
  QV_CLIP_XOR = 3,
  QV_CLIP_DIFFERENCE = 4,          // the clip minus the shape
  QV_CLIP_REVERSE_DIFFERENCE = 5,  // the shape minus the clip
};

// Blend codes (PDF blend modes); 0, 1 and codes outside 2-12 are normal.
enum QvBlendMode : int32_t {
  QV_BLEND_NORMAL = 0,
  QV_BLEND_MULTIPLY = 2,
  QV_BLEND_SCREEN = 3,
  QV_BLEND_OVERLAY = 4,
  QV_BLEND_DARKEN = 5,
  QV_BLEND_LIGHTEN = 6,
  QV_BLEND_COLORDODGE = 7,
  QV_BLEND_COLORBURN = 8,
  QV_BLEND_HARDLIGHT = 9,
  QV_BLEND_SOFTLIGHT = 10,
  QV_BLEND_DIFFERENCE = 11,
  QV_BLEND_EXCLUSION = 12,
};

// Quality 4 draws anti-aliased.
constexpr int32_t QV_QUALITY_ANTIALIAS = 4;

// While a layer is pushed every drawing, clipping and transform operation
// goes to the top layer, whatever ctx it is given.
class IQVOutputSystem {
 public:
  virtual ~IQVOutputSystem() = default;
  virtual int32_t GetType() = 0;
  virtual IQVOutputImage* PushLayer(int32_t width, int32_t height) = 0;
  virtual void PopLayer() = 0;
  // Null for a bad request; the dpi outputs are set once the request is
  // otherwise valid, even when the pixel format is refused.
  virtual QvPaintContext BeginPaint(int32_t kind, QV_BITMAP* bitmap, double* dpiX,
                                    double* dpiY) = 0;
  virtual void EndPaint(QvPaintContext ctx) = 0;
  virtual QvPaintContext BeginOffscreen(QvPaintContext ctx, QV_BOX box) = 0;
  virtual QvPaintContext EndOffscreen() = 0;
  virtual void Translate(QvPaintContext ctx, int32_t dx, int32_t dy) = 0;
  virtual void SetBlendMode(QvPaintContext ctx, int32_t code) = 0;
  virtual int32_t Save(QvPaintContext ctx) = 0;
  virtual void Restore(QvPaintContext ctx) = 0;
  virtual bool HasOffscreen() = 0;
  virtual int32_t Reserved14() = 0;
  virtual void SetGamma(double gamma) = 0;
  virtual double GetGamma() = 0;
  // The given matrix acts after the current transform (in device space).
  virtual void ConcatTransform(QvPaintContext ctx, const QV_MATRIX* matrix) = 0;
  virtual IQVOutputPath* CreatePath(IQVOutputPath* source) = 0;
  virtual void ClipRect(QvPaintContext ctx, const QV_BOX* box, int32_t op) = 0;
  virtual void ClipPath(QvPaintContext ctx, IQVOutputPath* path, int32_t op, int32_t rule) = 0;
  virtual void ClipPolygons(QvPaintContext ctx, const QV_POINT* points, const int32_t* counts,
                            int32_t polygonCount, int32_t rule) = 0;
  virtual void GetClipBounds(QvPaintContext ctx, QV_BOX* out) = 0;
  virtual void StrokePath(QvPaintContext ctx, IQVOutputPen* pen, IQVOutputPath* path,
                          int32_t quality) = 0;
  virtual void FillRect(QvPaintContext ctx, IQVOutputBrush* brush, const QV_BOX* box, int32_t rule,
                        int32_t quality) = 0;
  virtual void FillPath(QvPaintContext ctx, IQVOutputBrush* brush, IQVOutputPath* path,
                        int32_t rule, int32_t quality, int32_t unused, int32_t outline) = 0;
  virtual void FillStrokeOutline(QvPaintContext ctx, IQVOutputBrush* brush, IQVOutputPen* pen,
                                 IQVOutputPath* path, int32_t unused, int32_t quality) = 0;
  virtual IQVOutputImage* CreateImage(int32_t width, int32_t height) = 0;
  virtual IQVOutputImage* CreateImageFromBitmap(const uint8_t* record, void* pixels) = 0;
  virtual void DrawImageAt(QvPaintContext ctx, IQVOutputImage* image, const QV_POS* position,
                           const QV_MATRIX* matrix, float alpha) = 0;
  virtual void DrawImageInRect(QvPaintContext ctx, IQVOutputImage* image, const QV_BOX* box,
                               const QV_MATRIX* matrix, float alpha) = 0;
  virtual void DrawBitmapRect(QvPaintContext ctx, const QV_BOX* dest, const uint8_t* record,
                              void* pixels, double sx0, double sy0, double sx1, double sy1) = 0;
  virtual void DrawBitmapColorKeyed(QvPaintContext ctx, const uint8_t* low, const uint8_t* high,
                                    const QV_MATRIX* matrix, const uint8_t* record,
                                    void* pixels) = 0;
  virtual void DrawBitmapAt(QvPaintContext ctx, const uint8_t* record, void* pixels, double x,
                            double y) = 0;
  virtual void DrawBitmapRop(QvPaintContext ctx, const uint8_t* record, void* pixels,
                             const uint8_t* color, uint32_t rop, double x, double y) = 0;
  virtual void DrawBitmapRectRop(QvPaintContext ctx, const QV_MATRIX* matrix, const uint8_t* record,
                                 void* pixels, const uint8_t* color, uint32_t rop) = 0;
  virtual void DrawBitmapWithMask(QvPaintContext ctx, const uint8_t* record, void* pixels,
                                  const uint8_t* maskRecord, void* maskPixels, int32_t unused,
                                  double a, double b, double c, double d) = 0;
  virtual void DrawImage(QvPaintContext ctx, IQVOutputImage* image, double x, double y,
                         double alpha) = 0;
  virtual void DrawImageFull(QvPaintContext ctx, const QV_BOX* dest, IQVOutputImage* image,
                             double alpha) = 0;
  virtual void DrawImageRect(QvPaintContext ctx, const QV_BOX* dest, const QV_BOX* source,
                             IQVOutputImage* image, double alpha) = 0;
  virtual void DrawImageDarken(QvPaintContext ctx, IQVOutputImage* image, double x, double y,
                               double alpha) = 0;
  virtual void DrawImageBlurred(QvPaintContext ctx, IQVOutputImage* image, double x, double y,
                                double unused, double radius) = 0;
  virtual void DrawGlyphMask(QvPaintContext ctx, const QV_GLYPH_MASK* mask, int32_t x, int32_t y,
                             const QVARGB* color) = 0;
  virtual void DrawGlyphMaskBold(QvPaintContext ctx, const QV_GLYPH_MASK* mask, int32_t x,
                                 int32_t y, const QVARGB* color, double weight) = 0;
  virtual IQVOutputBrush* CreateSolidBrush(const uint32_t* argb) = 0;
  virtual IQVOutputBrush* CreateBitmapPatternBrush(IQVOutputImage* image, double x, double y,
                                                   double width, double height) = 0;
  virtual IQVOutputBrush* CreateImagePatternBrush(IQVOutputImage* image, int32_t unused,
                                                  const QV_MATRIX* matrix) = 0;
  virtual IQVOutputPen* CreatePen() = 0;
  // A vector drawing (SVG) read from the stream, drawn straight into the
  // target over the box mapped by the matrix, where DrawImageInRect would
  // put its picture; false (nothing drawn) where the surface cannot, for
  // the caller to decode a picture of it and draw that.
  virtual bool DrawDrawingInRect(QvPaintContext, IQvStream*, const QV_BOX*, const QV_MATRIX*) {
    return false;
  }
};

// Type 0 gives the kit-based surface; any other type null.
IQVOutputSystem* CreateOutputSystem(int32_t type);

// Drawing objects of the surface: vector paths, pens, brushes and raster
// images. All are made by IQVOutputSystem's factories and belong to the
// caller, who deletes them.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine/Output/Header/QvOutputTypes.h"

namespace canvas {
class Bitmap;
}

class IQVOutputPen;

// Fill rules: 1 nonzero winding, 0 even-odd; other values leave the rule.
enum QvFillRule : int32_t { QV_FILL_EVENODD = 0, QV_FILL_WINDING = 1 };

class IQVOutputPath {
 public:
  virtual ~IQVOutputPath() = default;
  virtual void GetLastPoint(double* x, double* y) = 0;
  virtual void MoveTo(double x, double y) = 0;
  virtual void LineTo(double x, double y) = 0;
  virtual void QuadTo(const QV_POS* control, const QV_POS* end) = 0;
  virtual void CubicTo(const QV_POS* control1, const QV_POS* control2, const QV_POS* end) = 0;
  // Degrees; a sweep of 360 or more adds the whole oval.
  virtual void AddArc(const QV_BOX* oval, const QV_MATRIX* matrix, double startAngle,
                      double sweepAngle) = 0;
  virtual void Reset() = 0;
  virtual void NewContour() = 0;
  virtual void Close() = 0;
  // Continues the current contour, bridging a gap to (x0, y0) with a line.
  virtual void AddLine(double x0, double y0, double x1, double y1) = 0;
  virtual void AddCubic(double x0, double y0, double c1x, double c1y, double c2x, double c2y,
                        double x1, double y1) = 0;
  virtual void AddOval(double x, double y, double width, double height) = 0;
  virtual void AddRect(double x, double y, double width, double height) = 0;
  virtual void Rotate(float degrees) = 0;
  virtual void AddPath(IQVOutputPath* other) = 0;
  virtual void SetFillRule(int32_t rule) = 0;
  // Bounds of all points grown by strokeWidth / 2; false for a negative
  // width or a null out.
  virtual bool GetBounds(QV_BOX* out, double strokeWidth) = 0;
  virtual IQVOutputPath* Clone() = 0;
  virtual void Reverse() = 0;
  virtual void StrokeToOutline(IQVOutputPen* pen) = 0;
  // Curves become lines no longer than tolerance; starts receives the index
  // of each contour's first point.
  virtual bool Flatten(std::vector<QV_POS>* points, std::vector<int32_t>* starts,
                       double tolerance) = 0;
  virtual void Transform(const QV_MATRIX* matrix) = 0;
  // Rewrites one axis-aligned rectangle onto whole pixels.
  virtual bool SnapRectangle() = 0;
  // Whether pixel (round(x), round(y)) is inside the fill.
  virtual bool Contains(double x, double y) = 0;
  virtual bool StrokeContains(IQVOutputPen* pen, double x, double y) = 0;
};

// Cap codes: 1 or 17 square, 2 or 18 round, others butt. Join codes: 1 bevel,
// 2 round, others miter. Line style 3 is dashed.
class IQVOutputPen {
 public:
  virtual ~IQVOutputPen() = default;
  virtual void SetWidth(double width) = 0;
  virtual void SetColor(const QVARGB* color) = 0;
  virtual void SetLineCap(int32_t cap) = 0;
  virtual void SetSecondCap(int32_t cap) = 0;
  virtual void SetMiterLimit(double limit) = 0;
  virtual void SetLineJoin(int32_t join) = 0;
  virtual void SetDashPattern(const double* lengths, int32_t count, double phase) = 0;
  virtual void SetLineStyle(int32_t style) = 0;
  virtual void Reserved10(intptr_t value) = 0;
  virtual void SetScale(const float* vector) = 0;
};

class IQVOutputBrush {
 public:
  virtual ~IQVOutputBrush() = default;
  virtual int32_t GetKind() = 0;
  // Unpremultiplied ARGB, alpha in the top byte.
  virtual uint32_t GetColor() = 0;
  virtual void SetColor(uint32_t argb) = 0;
};

class IQVOutputImage {
 public:
  virtual ~IQVOutputImage() = default;
  virtual IQVOutputImage* Clone() = 0;
  // The kit bitmap, or null without pixels.
  virtual canvas::Bitmap* GetNativeBitmap() = 0;
  virtual uint32_t GetWidth() = 0;
  virtual uint32_t GetHeight() = 0;
  // Four bytes in memory order: blue, green, red, alpha (premultiplied).
  virtual void GetPixel(int32_t x, int32_t y, uint8_t out[4]) = 0;
  virtual void SetPixel(int32_t x, int32_t y, const uint8_t in[4]) = 0;
  virtual int32_t Reserved8() = 0;
  virtual void Reserved9() = 0;
  // A copy whose pixels are scaled by the mask's luminance; caller owns it.
  virtual IQVOutputImage* CreateMaskedCopy(IQVOutputImage* mask, const QV_BOX* imageBox,
                                           const QV_BOX* maskBox,
                                           const QV_MASK_TRANSFER* transfer) = 0;
  // malloc'ed copy of the pixels (format 4, rows of width x 4 bytes).
  virtual bool CopyPixels(QV_BITMAP* out) = 0;
  virtual void FreePixels(QV_BITMAP* bitmap) = 0;
  virtual bool SaveAsBMP(const char* path) = 0;
};

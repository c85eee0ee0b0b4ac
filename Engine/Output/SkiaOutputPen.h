// Pens and brushes over the canvas kit's paints.
#pragma once

#include <memory>
#include <vector>

#include "Engine/Output/Header/IQVOutputObjects.h"
#include "Platform/Canvas/Header/Canvas.h"

class SkiaOutputPen : public IQVOutputPen {
 public:
  // Stroke paint; anti-aliased when made by the surface.
  explicit SkiaOutputPen(bool antiAlias);

  void SetWidth(double width) override;
  void SetColor(const QVARGB* color) override;
  void SetLineCap(int32_t cap) override;
  void SetSecondCap(int32_t cap) override;
  void SetMiterLimit(double limit) override;
  void SetLineJoin(int32_t join) override;
  void SetDashPattern(const double* lengths, int32_t count, double phase) override;
  void SetLineStyle(int32_t style) override;
  void Reserved10(intptr_t value) override { reserved_ = value; }
  void SetScale(const float* vector) override;

  canvas::Paint* paint() { return &paint_; }
  double scale() const { return scale_; }

 private:
  void applyWidth();
  void rebuildDash();

  canvas::Paint paint_;
  std::vector<double> dashArray_;  // phase, then the lengths
  int32_t lineStyle_ = 1;
  double width_ = 1.0;
  double scale_ = 1.0;
  intptr_t reserved_ = 0;
};

class SkiaOutputBrush : public IQVOutputBrush {
 public:
  // A solid brush has a hairline outline paint; pattern brushes do not.
  explicit SkiaOutputBrush(bool withOutline);

  int32_t GetKind() override { return 0; }
  uint32_t GetColor() override { return color_; }
  void SetColor(uint32_t argb) override;

  canvas::Paint* fillPaint() { return &fill_; }
  canvas::Paint* outlinePaint() { return outline_.get(); }

 private:
  canvas::Paint fill_;
  std::unique_ptr<canvas::Paint> outline_;
  uint32_t color_ = 0;
};

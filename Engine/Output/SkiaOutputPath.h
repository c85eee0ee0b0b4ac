// The vector path over the canvas kit's path.
#pragma once

#include "Engine/Output/Header/IQVOutputObjects.h"
#include "Platform/Canvas/Header/CanvasPath.h"

class SkiaOutputPath : public IQVOutputPath {
 public:
  SkiaOutputPath() = default;

  void GetLastPoint(double* x, double* y) override;
  void MoveTo(double x, double y) override;
  void LineTo(double x, double y) override;
  void QuadTo(const QV_POS* control, const QV_POS* end) override;
  void CubicTo(const QV_POS* control1, const QV_POS* control2, const QV_POS* end) override;
  void AddArc(const QV_BOX* oval, const QV_MATRIX* matrix, double startAngle,
              double sweepAngle) override;
  void Reset() override;
  void NewContour() override;
  void Close() override;
  void AddLine(double x0, double y0, double x1, double y1) override;
  void AddCubic(double x0, double y0, double c1x, double c1y, double c2x, double c2y, double x1,
                double y1) override;
  void AddOval(double x, double y, double width, double height) override;
  void AddRect(double x, double y, double width, double height) override;
  void Rotate(float degrees) override;
  void AddPath(IQVOutputPath* other) override;
  void SetFillRule(int32_t rule) override;
  bool GetBounds(QV_BOX* out, double strokeWidth) override;
  IQVOutputPath* Clone() override;
  void Reverse() override;
  void StrokeToOutline(IQVOutputPen* pen) override;
  bool Flatten(std::vector<QV_POS>* points, std::vector<int32_t>* starts,
               double tolerance) override;
  void Transform(const QV_MATRIX* matrix) override;
  bool SnapRectangle() override;
  bool Contains(double x, double y) override;
  bool StrokeContains(IQVOutputPen* pen, double x, double y) override;

  canvas::Path& kitPath() { return path_; }
  bool needsMove() const { return needsMove_; }
  void setNeedsMove(bool v) { needsMove_ = v; }

 private:
  void startSegment(double x0, double y0);

  canvas::Path path_;
  bool needsMove_ = true;
};

// The identity test of path matrices (a tolerance of 0.0001 on each entry).
bool IsNearIdentity(const QV_MATRIX& m);
canvas::Matrix ToKitMatrix(const QV_MATRIX& m);
// Rounds both edges of one axis to whole pixels; an axis that collapses
// becomes one pixel wide.
void RoundAxisToPixels(double* p, double* q);

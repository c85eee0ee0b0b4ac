// A path that ignores every call, for tests, fuzz harnesses and benchmarks;
// subclasses override only the calls they record.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine/Output/Header/IQVOutputObjects.h"

namespace fonttest {

class NullPath : public IQVOutputPath {
 public:
  void GetLastPoint(double*, double*) override {}
  void MoveTo(double, double) override {}
  void LineTo(double, double) override {}
  void QuadTo(const QV_POS*, const QV_POS*) override {}
  void CubicTo(const QV_POS*, const QV_POS*, const QV_POS*) override {}
  void AddArc(const QV_BOX*, const QV_MATRIX*, double, double) override {}
  void Reset() override {}
  void NewContour() override {}
  void Close() override {}
  void AddLine(double, double, double, double) override {}
  void AddCubic(double, double, double, double, double, double, double, double) override {}
  void AddOval(double, double, double, double) override {}
  void AddRect(double, double, double, double) override {}
  void Rotate(float) override {}
  void AddPath(IQVOutputPath*) override {}
  void SetFillRule(int32_t) override {}
  bool GetBounds(QV_BOX*, double) override { return false; }
  IQVOutputPath* Clone() override { return nullptr; }
  void Reverse() override {}
  void StrokeToOutline(IQVOutputPen*) override {}
  bool Flatten(std::vector<QV_POS>*, std::vector<int32_t>*, double) override { return false; }
  void Transform(const QV_MATRIX*) override {}
  bool SnapRectangle() override { return false; }
  bool Contains(double, double) override { return false; }
  bool StrokeContains(IQVOutputPen*, double, double) override { return false; }
};

}  // namespace fonttest

#include "Engine/LayoutForge/Unicode/Header/LayoutBoundary.h"

#include <new>

void LG_SetVerticalTransform(double bottom, double matrix[6]) {
  matrix[0] = 0;
  matrix[1] = 1;
  matrix[2] = -1;
  matrix[3] = 0;
  matrix[4] = bottom;
  matrix[5] = 0;
}

ILayoutBoundary* CRectBoundary::Clone() const { return new (std::nothrow) CRectBoundary(*this); }

void CRectBoundary::GetVerticalTransform(double matrix[6]) const {
  LG_SetVerticalTransform(bottom_, matrix);
}

double CRectBoundary::FindLinePosition(double width, double, double y) const {
  return GetWidth() >= width ? y : bottom_;
}

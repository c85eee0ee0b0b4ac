// Layout boundaries: the shape a block processor pours its lines into.
// Lengths are doubles in the layout's units; y grows downwards.
//
// Other callers know GetKind as GetBoundaryType, GetWidth as GetMaxWidth and
// FindLinePosition as GetLineExtent.
#pragma once

#include "Engine/Kernel/Text/Header/QvBox.h"

class ILayoutBoundary {
 public:
  // 0 rectangle, 1 fold-line boundary.
  virtual int GetKind() const = 0;
  // A new boundary of the same class and values, owned by the caller; null
  // when memory runs out.
  virtual ILayoutBoundary* Clone() const = 0;
  // Writes (a, b, c, d, e, f) mapping a layout point (x, y) to the page
  // point (a x + c y + e, b x + d y + f) of vertical writing.
  virtual void GetVerticalTransform(double matrix[6]) const = 0;
  virtual double GetTop() const = 0;
  virtual double GetBottom() const = 0;
  // The widest horizontal extent: no band is wider.
  virtual double GetWidth() const = 0;
  // The top, never above y, at which a line of that width and height fits;
  // the bottom when none does.
  virtual double FindLinePosition(double width, double height, double y) const = 0;
  // The left and right limits of the band from y0 to y1.
  virtual double GetLeftEdge(double y0, double y1) const = 0;
  virtual double GetRightEdge(double y0, double y1) const = 0;
  virtual ~ILayoutBoundary() = default;

 protected:
  ILayoutBoundary() = default;
  ILayoutBoundary(const ILayoutBoundary&) = default;
  ILayoutBoundary& operator=(const ILayoutBoundary&) = default;
};

// The transform of vertical writing: lines run down the page and stack from
// the right-hand side, (x, y) -> (bottom - y, x).
void LG_SetVerticalTransform(double bottom, double matrix[6]);

class CRectBoundary : public ILayoutBoundary {
 public:
  CRectBoundary(double top, double bottom, double left, double right)
      : top_(top), bottom_(bottom), left_(left), right_(right) {}
  // top = Y0, bottom = Y1, left = X0, right = X1, as given.
  explicit CRectBoundary(const LG_BOX& box) : CRectBoundary(box.Y0, box.Y1, box.X0, box.X1) {}

  int GetKind() const override { return 0; }
  ILayoutBoundary* Clone() const override;
  void GetVerticalTransform(double matrix[6]) const override;
  double GetTop() const override { return top_; }
  double GetBottom() const override { return bottom_; }
  double GetWidth() const override { return right_ - left_; }
  // The height is not looked at: callers compare the result and their own
  // line bottoms with GetBottom.
  double FindLinePosition(double width, double height, double y) const override;
  double GetLeftEdge(double, double) const override { return left_; }
  double GetRightEdge(double, double) const override { return right_; }

 private:
  double top_;
  double bottom_;
  double left_;
  double right_;
};

// A layout boundary whose left and right sides are polylines: the free area
// beside floats, so lines run around them.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine/LayoutForge/Unicode/Header/LayoutBoundary.h"

struct LG_POINT {
  double x = 0;
  double y = 0;
};

// Known elsewhere: GetKind as GetBoundaryType, GetWidth as GetMaxWidth and
// FindLinePosition as GetLineExtent.
class CFoldLineBoundary final : public ILayoutBoundary {
 public:
  // The line walk's limit: a position this many steps below the asked one
  // is not looked for (the bottom is answered).
  static constexpr int64_t kMaxLineSteps = 1 << 16;

  // Points from top to bottom; each side has at least one.
  CFoldLineBoundary(std::vector<LG_POINT> left, std::vector<LG_POINT> right, double top,
                    double bottom)
      : left_(std::move(left)), right_(std::move(right)), top_(top), bottom_(bottom) {}

  int GetKind() const override { return 1; }
  ILayoutBoundary* Clone() const override;
  void GetVerticalTransform(double matrix[6]) const override;
  double GetTop() const override { return top_; }
  double GetBottom() const override { return bottom_; }
  // The rightmost right point minus the leftmost left point.
  double GetWidth() const override;
  // Tries y, y + 1, ... while the band stays above the bottom; the first
  // whose band is wide enough, or the bottom.
  double FindLinePosition(double width, double height, double y) const override;
  // The narrowest free interval over the whole band.
  double GetLeftEdge(double y0, double y1) const override { return Edge(left_, true, y0, y1); }
  double GetRightEdge(double y0, double y1) const override { return Edge(right_, false, y0, y1); }

  const std::vector<LG_POINT>& GetLeftPoints() const { return left_; }
  const std::vector<LG_POINT>& GetRightPoints() const { return right_; }

 private:
  // x of the polyline at height y (the inner-most x where points share it).
  static double XAt(const std::vector<LG_POINT>& line, bool left, double y);
  double Edge(const std::vector<LG_POINT>& line, bool left, double y0, double y1) const;

  std::vector<LG_POINT> left_;
  std::vector<LG_POINT> right_;
  double top_;
  double bottom_;
};

// A new fold-line boundary owned by the caller; null when a side has no
// point or memory runs out.
ILayoutBoundary* LG_CreateFoldLineBoundary(const std::vector<LG_POINT>& left,
                                           const std::vector<LG_POINT>& right, double top,
                                           double bottom);

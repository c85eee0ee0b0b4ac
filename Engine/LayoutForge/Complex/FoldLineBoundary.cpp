#include "Engine/LayoutForge/Complex/Header/FoldLineBoundary.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

// Thinner bands are read at their top only; wider ones are read 0.01 inside
// their edges, so a corner that only touches the band does not narrow it.
constexpr double kThinBand = 0.02;
constexpr double kInset = 0.01;

}  // namespace

ILayoutBoundary* CFoldLineBoundary::Clone() const {
  try {
    return new CFoldLineBoundary(left_, right_, top_, bottom_);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void CFoldLineBoundary::GetVerticalTransform(double matrix[6]) const {
  LG_SetVerticalTransform(bottom_, matrix);
}

double CFoldLineBoundary::GetWidth() const {
  if (left_.empty() || right_.empty()) return 0;
  double minLeft = left_.front().x, maxRight = right_.front().x;
  for (const LG_POINT& p : left_) minLeft = std::min(minLeft, p.x);
  for (const LG_POINT& p : right_) maxRight = std::max(maxRight, p.x);
  return maxRight - minLeft;
}

double CFoldLineBoundary::XAt(const std::vector<LG_POINT>& line, bool left, double y) {
  if (line.empty()) return 0;
  bool exact = false;
  double x = 0;
  const LG_POINT* below = nullptr;  // the last point above y on the page
  const LG_POINT* above = nullptr;  // the first point under it
  for (const LG_POINT& p : line) {
    if (p.y == y) {
      x = !exact ? p.x : left ? std::max(x, p.x) : std::min(x, p.x);
      exact = true;
    } else if (p.y < y) {
      below = &p;
    } else if (p.y > y && above == nullptr) {
      above = &p;
    }
  }
  if (exact) return x;
  // Heights outside the polyline take its nearest end.
  if (below == nullptr) return above != nullptr ? above->x : line.front().x;
  if (above == nullptr) return below->x;
  return below->x + (y - below->y) * (above->x - below->x) / (above->y - below->y);
}

double CFoldLineBoundary::Edge(const std::vector<LG_POINT>& line, bool left, double y0,
                               double y1) const {
  const double top = std::max(y0, top_);
  const double bottom = std::min(bottom_, std::max(y1, top));
  if (!(bottom - top >= kThinBand)) return XAt(line, left, top);
  auto inner = [left](double a, double b) { return left ? std::max(a, b) : std::min(a, b); };
  double x = inner(XAt(line, left, top + kInset), XAt(line, left, bottom - kInset));
  for (const LG_POINT& p : line) {
    if (p.y > top && p.y < bottom) x = inner(x, p.x);
  }
  return x;
}

double CFoldLineBoundary::FindLinePosition(double width, double height, double y) const {
  if (!std::isfinite(width) || !std::isfinite(height) || !std::isfinite(y) ||
      !std::isfinite(top_) || !std::isfinite(bottom_)) {
    return bottom_;
  }
  // Bands that end above the top, or above the first point of both sides,
  // all read the same edges: when the first of them does not fit, none does.
  double first = std::numeric_limits<double>::infinity();
  for (const std::vector<LG_POINT>* side : {&left_, &right_}) {
    for (const LG_POINT& p : *side) first = std::min(first, p.y);
  }
  const double flat = std::isfinite(first) ? std::max(top_, first) : top_;
  double at = y;
  if (at + height < flat) {
    if (GetRightEdge(at, at + height) - GetLeftEdge(at, at + height) >= width) return at;
    at += std::ceil(flat - height - at);
  }
  for (int64_t step = 0; step < kMaxLineSteps && at + height <= bottom_; ++step) {
    if (GetRightEdge(at, at + height) - GetLeftEdge(at, at + height) >= width) return at;
    const double next = at + 1;
    if (next == at) break;  // past the precision of whole steps
    at = next;
  }
  return bottom_;
}

ILayoutBoundary* LG_CreateFoldLineBoundary(const std::vector<LG_POINT>& left,
                                           const std::vector<LG_POINT>& right, double top,
                                           double bottom) {
  if (left.empty() || right.empty()) return nullptr;
  try {
    return new CFoldLineBoundary(left, right, top, bottom);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

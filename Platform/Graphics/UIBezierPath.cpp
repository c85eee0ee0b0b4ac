#include "Platform/Graphics/Header/UIBezierPath.h"

#include <algorithm>
#include <cmath>

#include "Platform/Graphics/Header/UIGraphics.h"

namespace {
constexpr double kKappa = 0.5522847498307936;
}

Ref<UIBezierPath> UIBezierPath::bezierPath() { return UIBezierPath::alloc()->init(); }

Ref<UIBezierPath> UIBezierPath::init() { return self(); }

Ref<UIBezierPath> UIBezierPath::bezierPathWithRect(CGRect rect) {
  auto p = bezierPath();
  CGPathAddRect(p->path_, nullptr, rect);
  return p;
}

Ref<UIBezierPath> UIBezierPath::bezierPathWithOvalInRect(CGRect rect) {
  auto p = bezierPath();
  CGPathAddEllipseInRect(p->path_, nullptr, rect);
  return p;
}

Ref<UIBezierPath> UIBezierPath::bezierPathWithRoundedRect_cornerRadius(CGRect rect, CGFloat radius) {
  return bezierPathWithRoundedRect_byRoundingCorners_cornerRadii(rect, UIRectCornerAllCorners, {radius, radius});
}

Ref<UIBezierPath> UIBezierPath::bezierPathWithRoundedRect_byRoundingCorners_cornerRadii(CGRect r, UIRectCorner corners,
                                                                                        CGSize radii) {
  auto p = bezierPath();
  r = CGRectStandardize(r);
  const double rx = std::clamp(std::isfinite(radii.width) ? radii.width : 0.0, 0.0, r.size.width / 2);
  const double ry = std::clamp(std::isfinite(radii.height) ? radii.height : 0.0, 0.0, r.size.height / 2);
  const double x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
  auto radius = [&](UIRectCorner c, double v) { return (corners & c) ? v : 0.0; };
  const double tlx = radius(UIRectCornerTopLeft, rx), tly = radius(UIRectCornerTopLeft, ry);
  const double trx = radius(UIRectCornerTopRight, rx), tr_y = radius(UIRectCornerTopRight, ry);
  const double brx = radius(UIRectCornerBottomRight, rx), bry = radius(UIRectCornerBottomRight, ry);
  const double blx = radius(UIRectCornerBottomLeft, rx), bly = radius(UIRectCornerBottomLeft, ry);
  auto& path = *p->path_;
  // Screen corners: y grows downwards, so "top" is the smaller y.
  path.moveTo({x0 + tlx, y0});
  path.lineTo({x1 - trx, y0});
  if (trx > 0) path.curveTo({x1 - trx + trx * kKappa, y0}, {x1, y0 + tr_y - tr_y * kKappa}, {x1, y0 + tr_y});
  path.lineTo({x1, y1 - bry});
  if (brx > 0) path.curveTo({x1, y1 - bry + bry * kKappa}, {x1 - brx + brx * kKappa, y1}, {x1 - brx, y1});
  path.lineTo({x0 + blx, y1});
  if (blx > 0) path.curveTo({x0 + blx - blx * kKappa, y1}, {x0, y1 - bly + bly * kKappa}, {x0, y1 - bly});
  path.lineTo({x0, y0 + tly});
  if (tlx > 0) path.curveTo({x0, y0 + tly - tly * kKappa}, {x0 + tlx - tlx * kKappa, y0}, {x0 + tlx, y0});
  path.close();
  return p;
}

Ref<UIBezierPath> UIBezierPath::bezierPathWithArcCenter_radius_startAngle_endAngle_clockwise(
    CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise) {
  auto p = bezierPath();
  p->addArcWithCenter_radius_startAngle_endAngle_clockwise(center, radius, startAngle, endAngle, clockwise);
  return p;
}

Ref<UIBezierPath> UIBezierPath::bezierPathWithCGPath(const CGPathRef& path) {
  auto p = bezierPath();
  p->setCGPath(path);
  return p;
}

void UIBezierPath::moveToPoint(CGPoint pt) { path_->moveTo(pt); }
void UIBezierPath::addLineToPoint(CGPoint pt) {
  if (!path_->isEmpty()) path_->lineTo(pt);
}
void UIBezierPath::addCurveToPoint_controlPoint1_controlPoint2(CGPoint end, CGPoint c1, CGPoint c2) {
  if (!path_->isEmpty()) path_->curveTo(c1, c2, end);
}
void UIBezierPath::addQuadCurveToPoint_controlPoint(CGPoint end, CGPoint c) {
  if (!path_->isEmpty()) path_->quadTo(c, end);
}
void UIBezierPath::addArcWithCenter_radius_startAngle_endAngle_clockwise(CGPoint center, CGFloat radius,
                                                                         CGFloat startAngle, CGFloat endAngle,
                                                                         bool clockwise) {
  // Clockwise on a y-down screen is the way of increasing angles.
  path_->arc(center, radius, startAngle, endAngle, !clockwise, nullptr);
}
void UIBezierPath::closePath() { path_->close(); }
void UIBezierPath::removeAllPoints() { path_ = CGPathCreateMutable(); }
void UIBezierPath::appendPath(const Ref<UIBezierPath>& other) {
  if (other) path_->appendPath(*other->path_, nullptr);
}
void UIBezierPath::applyTransform(CGAffineTransform t) { path_->applyTransform(t); }

void UIBezierPath::setCGPath(const CGPathRef& path) {
  path_ = path ? CGPathCreateMutableCopy(path) : CGPathCreateMutable();
}

CGRect UIBezierPath::bounds() const {
  const CGRect r = path_->boundingBox();
  return CGRectIsNull(r) ? CGRectZero : r;
}

bool UIBezierPath::containsPoint(CGPoint p) const { return path_->contains(p, evenOdd_); }

void UIBezierPath::setLineDash_count_phase(const CGFloat* pattern, NSInteger count, CGFloat phase) {
  dash_.clear();
  for (NSInteger i = 0; pattern != nullptr && i < count; ++i) dash_.push_back(pattern[i]);
  dashPhase_ = phase;
}

void UIBezierPath::getLineDash_count_phase(CGFloat* pattern, NSInteger* count, CGFloat* phase) const {
  if (pattern) std::copy(dash_.begin(), dash_.end(), pattern);
  if (count) *count = static_cast<NSInteger>(dash_.size());
  if (phase) *phase = dashPhase_;
}

void UIBezierPath::applyStyle(const CGContextRef& c) const {
  CGContextSetLineWidth(c, lineWidth_);
  CGContextSetLineCap(c, cap_);
  CGContextSetLineJoin(c, join_);
  CGContextSetMiterLimit(c, miter_);
  CGContextSetLineDash(c, dashPhase_, dash_.data(), dash_.size());
}

void UIBezierPath::fill() const {
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  CGContextSaveGState(c);
  CGContextBeginPath(c);
  CGContextAddPath(c, path_);
  CGContextDrawPath(c, evenOdd_ ? kCGPathEOFill : kCGPathFill);
  CGContextRestoreGState(c);
}

void UIBezierPath::fillWithBlendMode_alpha(CGBlendMode mode, CGFloat alpha) const {
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  CGContextSaveGState(c);
  CGContextSetBlendMode(c, mode);
  CGContextSetAlpha(c, alpha);
  fill();
  CGContextRestoreGState(c);
}

void UIBezierPath::stroke() const {
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  CGContextSaveGState(c);
  applyStyle(c);
  CGContextBeginPath(c);
  CGContextAddPath(c, path_);
  CGContextStrokePath(c);
  CGContextRestoreGState(c);
}

void UIBezierPath::strokeWithBlendMode_alpha(CGBlendMode mode, CGFloat alpha) const {
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  CGContextSaveGState(c);
  CGContextSetBlendMode(c, mode);
  CGContextSetAlpha(c, alpha);
  stroke();
  CGContextRestoreGState(c);
}

void UIBezierPath::addClip() const {
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  CGContextBeginPath(c);
  CGContextAddPath(c, path_);
  if (evenOdd_)
    CGContextEOClip(c);
  else
    CGContextClip(c);
}

id UIBezierPath::copy() const {
  auto p = bezierPath();
  p->path_ = CGPathCreateMutableCopy(path_);
  p->lineWidth_ = lineWidth_;
  p->cap_ = cap_;
  p->join_ = join_;
  p->miter_ = miter_;
  p->evenOdd_ = evenOdd_;
  p->dash_ = dash_;
  p->dashPhase_ = dashPhase_;
  return p;
}

#include "Platform/Graphics/Header/CGPath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

CGPoint Map(const CGAffineTransform* m, CGPoint p) { return m ? CGPointApplyAffineTransform(p, *m) : p; }
CGPoint Map(const CGAffineTransform* m, CGFloat x, CGFloat y) { return Map(m, CGPoint{x, y}); }

// A quarter circle is drawn with control points at this fraction of the radius.
constexpr double kKappa = 0.5522847498307936;
// Recursion cap of the curve splitting, so a degenerate curve stays cheap.
constexpr int kMaxFlattenDepth = 16;

struct Box {
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
  double x1 = -std::numeric_limits<double>::infinity(), y1 = x1;
  void add(CGPoint p) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  CGRect rect() const { return x0 > x1 ? CGRectNull : CGRectMake(x0, y0, x1 - x0, y1 - y0); }
};

void FlattenCubic(CGPoint p0, CGPoint p1, CGPoint p2, CGPoint p3, double tol, int depth, std::vector<CGPoint>* out) {
  // Flat when both control points lie within tol of the chord; a chord of
  // no length (a loop) is split until its control points close in.
  const double dx = p3.x - p0.x, dy = p3.y - p0.y, len2 = dx * dx + dy * dy;
  const double d1 = std::abs((p1.x - p3.x) * dy - (p1.y - p3.y) * dx);
  const double d2 = std::abs((p2.x - p3.x) * dy - (p2.y - p3.y) * dx);
  const bool pointLike = std::abs(p1.x - p0.x) + std::abs(p1.y - p0.y) + std::abs(p2.x - p3.x) +
                             std::abs(p2.y - p3.y) <= tol;
  if (depth >= kMaxFlattenDepth || (len2 > 0 ? (d1 + d2) * (d1 + d2) <= tol * tol * len2 : pointLike)) {
    out->push_back(p3);
    return;
  }
  const CGPoint a{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2}, b{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2},
      c{(p2.x + p3.x) / 2, (p2.y + p3.y) / 2};
  const CGPoint ab{(a.x + b.x) / 2, (a.y + b.y) / 2}, bc{(b.x + c.x) / 2, (b.y + c.y) / 2};
  const CGPoint m{(ab.x + bc.x) / 2, (ab.y + bc.y) / 2};
  FlattenCubic(p0, a, ab, m, tol, depth + 1, out);
  FlattenCubic(m, bc, c, p3, tol, depth + 1, out);
}

// The t in (0, 1) where a cubic's coordinate has an extremum.
void CubicExtrema(double a, double b, double c, double d, std::vector<double>* ts) {
  // derivative: 3(-a + 3b - 3c + d) t^2 + 6(a - 2b + c) t + 3(b - a)
  const double A = -a + 3 * b - 3 * c + d, B = 2 * (a - 2 * b + c), C = b - a;
  if (std::abs(A) < 1e-12) {
    if (std::abs(B) > 1e-12) ts->push_back(-C / B);
    return;
  }
  const double disc = B * B - 4 * A * C;
  if (disc < 0) return;
  const double s = std::sqrt(disc);
  ts->push_back((-B + s) / (2 * A));
  ts->push_back((-B - s) / (2 * A));
}

CGPoint CubicAt(CGPoint p0, CGPoint p1, CGPoint p2, CGPoint p3, double t) {
  const double u = 1 - t;
  return {u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
          u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y};
}

}  // namespace

void CGPath::need() {
  if (!open_) moveTo(current_);
}

void CGPath::moveTo(CGPoint p) {
  // Consecutive moves collapse into the last.
  if (!elements_.empty() && elements_.back().type == kCGPathElementMoveToPoint)
    elements_.back().p[0] = p;
  else
    elements_.push_back({kCGPathElementMoveToPoint, {p}});
  current_ = start_ = p;
  open_ = true;
}

void CGPath::lineTo(CGPoint p) {
  need();
  elements_.push_back({kCGPathElementAddLineToPoint, {p}});
  current_ = p;
}

void CGPath::quadTo(CGPoint c, CGPoint p) {
  need();
  elements_.push_back({kCGPathElementAddQuadCurveToPoint, {c, p}});
  current_ = p;
}

void CGPath::curveTo(CGPoint c1, CGPoint c2, CGPoint p) {
  need();
  elements_.push_back({kCGPathElementAddCurveToPoint, {c1, c2, p}});
  current_ = p;
}

void CGPath::close() {
  if (!open_ || elements_.empty() || elements_.back().type == kCGPathElementCloseSubpath) return;
  elements_.push_back({kCGPathElementCloseSubpath, {}});
  current_ = start_;
  open_ = false;
}

void CGPath::arc(CGPoint c, CGFloat r, CGFloat a0, CGFloat a1, bool clockwise, const CGAffineTransform* m) {
  if (!std::isfinite(r) || !std::isfinite(a0) || !std::isfinite(a1)) return;
  r = std::abs(r);
  double sweep = a1 - a0;
  const double twoPi = 2 * M_PI;
  if (clockwise) {
    if (sweep > 0) sweep = std::fmod(sweep, twoPi) - (std::fmod(sweep, twoPi) == 0 ? 0 : twoPi);
    if (sweep < -twoPi) sweep = -twoPi;
  } else {
    if (sweep < 0) sweep = std::fmod(sweep, twoPi) + (std::fmod(sweep, twoPi) == 0 ? 0 : twoPi);
    if (sweep > twoPi) sweep = twoPi;
  }
  const CGPoint start = Map(m, c.x + r * std::cos(a0), c.y + r * std::sin(a0));
  if (open_ && !elements_.empty())
    lineTo(start);
  else
    moveTo(start);
  const int n = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (M_PI / 2) - 1e-9)));
  const double step = sweep / n;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  double a = a0;
  for (int i = 0; i < n; ++i) {
    const double b = a + step;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    curveTo(Map(m, c.x + r * (ca - k * sa), c.y + r * (sa + k * ca)),
            Map(m, c.x + r * (cb + k * sb), c.y + r * (sb - k * cb)), Map(m, c.x + r * cb, c.y + r * sb));
    a = b;
  }
}

void CGPath::appendPath(const CGPath& other, const CGAffineTransform* m) {
  for (const Element& e : other.elements_) {
    switch (e.type) {
      case kCGPathElementMoveToPoint:
        moveTo(Map(m, e.p[0]));
        break;
      case kCGPathElementAddLineToPoint:
        lineTo(Map(m, e.p[0]));
        break;
      case kCGPathElementAddQuadCurveToPoint:
        quadTo(Map(m, e.p[0]), Map(m, e.p[1]));
        break;
      case kCGPathElementAddCurveToPoint:
        curveTo(Map(m, e.p[0]), Map(m, e.p[1]), Map(m, e.p[2]));
        break;
      case kCGPathElementCloseSubpath:
        close();
        break;
    }
  }
}

void CGPath::applyTransform(const CGAffineTransform& m) {
  for (Element& e : elements_)
    for (CGPoint& p : e.p) p = CGPointApplyAffineTransform(p, m);
  current_ = CGPointApplyAffineTransform(current_, m);
  start_ = CGPointApplyAffineTransform(start_, m);
}

CGRect CGPath::boundingBox() const {
  Box b;
  for (const Element& e : elements_) {
    const int n = e.type == kCGPathElementCloseSubpath ? 0
                  : e.type == kCGPathElementAddCurveToPoint ? 3
                  : e.type == kCGPathElementAddQuadCurveToPoint ? 2
                                                                 : 1;
    for (int i = 0; i < n; ++i) b.add(e.p[i]);
  }
  return b.rect();
}

CGRect CGPath::pathBoundingBox() const {
  Box b;
  CGPoint cur{};
  for (const Element& e : elements_) {
    switch (e.type) {
      case kCGPathElementMoveToPoint:
      case kCGPathElementAddLineToPoint:
        cur = e.p[0];
        b.add(cur);
        break;
      case kCGPathElementAddQuadCurveToPoint:
      case kCGPathElementAddCurveToPoint: {
        CGPoint c1 = e.p[0], c2 = e.p[1], end = e.p[2];
        if (e.type == kCGPathElementAddQuadCurveToPoint) {
          end = e.p[1];
          c1 = {cur.x + 2.0 / 3 * (e.p[0].x - cur.x), cur.y + 2.0 / 3 * (e.p[0].y - cur.y)};
          c2 = {end.x + 2.0 / 3 * (e.p[0].x - end.x), end.y + 2.0 / 3 * (e.p[0].y - end.y)};
        }
        std::vector<double> ts;
        CubicExtrema(cur.x, c1.x, c2.x, end.x, &ts);
        CubicExtrema(cur.y, c1.y, c2.y, end.y, &ts);
        b.add(end);
        for (double t : ts)
          if (t > 0 && t < 1) b.add(CubicAt(cur, c1, c2, end, t));
        cur = end;
        break;
      }
      case kCGPathElementCloseSubpath:
        break;
    }
  }
  return b.rect();
}

void CGPath::flatten(std::vector<std::vector<CGPoint>>* polys, std::vector<bool>* closed, double tol) const {
  polys->clear();
  if (closed) closed->clear();
  CGPoint cur{};
  for (const Element& e : elements_) {
    switch (e.type) {
      case kCGPathElementMoveToPoint:
        polys->push_back({e.p[0]});
        if (closed) closed->push_back(false);
        cur = e.p[0];
        break;
      case kCGPathElementAddLineToPoint:
        polys->back().push_back(e.p[0]);
        cur = e.p[0];
        break;
      case kCGPathElementAddQuadCurveToPoint: {
        const CGPoint c1{cur.x + 2.0 / 3 * (e.p[0].x - cur.x), cur.y + 2.0 / 3 * (e.p[0].y - cur.y)};
        const CGPoint c2{e.p[1].x + 2.0 / 3 * (e.p[0].x - e.p[1].x), e.p[1].y + 2.0 / 3 * (e.p[0].y - e.p[1].y)};
        FlattenCubic(cur, c1, c2, e.p[1], tol, 0, &polys->back());
        cur = e.p[1];
        break;
      }
      case kCGPathElementAddCurveToPoint:
        FlattenCubic(cur, e.p[0], e.p[1], e.p[2], tol, 0, &polys->back());
        cur = e.p[2];
        break;
      case kCGPathElementCloseSubpath:
        if (closed && !closed->empty()) closed->back() = true;
        if (!polys->empty() && !polys->back().empty()) cur = polys->back().front();
        break;
    }
  }
}

bool CGPath::contains(CGPoint p, bool evenOdd) const {
  std::vector<std::vector<CGPoint>> polys;
  flatten(&polys, nullptr);
  int winding = 0, crossings = 0;
  for (const auto& poly : polys) {
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
      // Every subpath counts as closed for filling.
      const CGPoint a = poly[i], b = poly[(i + 1) % n];
      if ((a.y <= p.y) != (b.y <= p.y)) {
        const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (x > p.x) {
          ++crossings;
          winding += b.y > a.y ? 1 : -1;
        }
      }
    }
  }
  return evenOdd ? (crossings & 1) != 0 : winding != 0;
}

bool CGPath::isEqual(const id& other) const {
  auto o = as<CGPath>(other);
  if (!o) return false;
  if (o->elements_.size() != elements_.size()) return false;
  for (size_t i = 0; i < elements_.size(); ++i) {
    const Element &a = elements_[i], &b = o->elements_[i];
    if (a.type != b.type) return false;
    for (int k = 0; k < 3; ++k)
      if (!(a.p[k] == b.p[k])) return false;
  }
  return true;
}

id CGPath::copy() const {
  auto c = CGPath::alloc();
  c->elements_ = elements_;
  c->current_ = current_;
  c->start_ = start_;
  c->open_ = open_;
  return c;
}

// ---- functions ----------------------------------------------------------------

CGMutablePathRef CGPathCreateMutable() { return CGPath::alloc(); }

CGPathRef CGPathCreateCopy(const CGPathRef& path) { return path ? as<CGPath>(path->copy()) : nullptr; }

CGMutablePathRef CGPathCreateMutableCopy(const CGPathRef& path) { return CGPathCreateCopy(path); }

CGPathRef CGPathCreateCopyByTransformingPath(const CGPathRef& path, const CGAffineTransform* m) {
  auto p = CGPathCreateCopy(path);
  if (p && m) p->applyTransform(*m);
  return p;
}

CGPathRef CGPathCreateWithRect(CGRect rect, const CGAffineTransform* m) {
  auto p = CGPathCreateMutable();
  CGPathAddRect(p, m, rect);
  return p;
}

CGPathRef CGPathCreateWithEllipseInRect(CGRect rect, const CGAffineTransform* m) {
  auto p = CGPathCreateMutable();
  CGPathAddEllipseInRect(p, m, rect);
  return p;
}

CGPathRef CGPathCreateWithRoundedRect(CGRect rect, CGFloat cw, CGFloat ch, const CGAffineTransform* m) {
  auto p = CGPathCreateMutable();
  CGPathAddRoundedRect(p, m, rect, cw, ch);
  return p;
}

void CGPathMoveToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y) {
  if (path) path->moveTo(Map(m, x, y));
}

void CGPathAddLineToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y) {
  if (path) path->lineTo(Map(m, x, y));
}

void CGPathAddQuadCurveToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat cpx, CGFloat cpy,
                               CGFloat x, CGFloat y) {
  if (path) path->quadTo(Map(m, cpx, cpy), Map(m, x, y));
}

void CGPathAddCurveToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat cp1x, CGFloat cp1y,
                           CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y) {
  if (path) path->curveTo(Map(m, cp1x, cp1y), Map(m, cp2x, cp2y), Map(m, x, y));
}

void CGPathCloseSubpath(const CGMutablePathRef& path) {
  if (path) path->close();
}

void CGPathAddRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect r) {
  if (!path) return;
  r = CGRectStandardize(r);
  const double x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
  path->moveTo(Map(m, x0, y0));
  path->lineTo(Map(m, x1, y0));
  path->lineTo(Map(m, x1, y1));
  path->lineTo(Map(m, x0, y1));
  path->close();
}

void CGPathAddRects(const CGMutablePathRef& path, const CGAffineTransform* m, const CGRect* rects, size_t count) {
  for (size_t i = 0; rects != nullptr && i < count; ++i) CGPathAddRect(path, m, rects[i]);
}

void CGPathAddLines(const CGMutablePathRef& path, const CGAffineTransform* m, const CGPoint* points, size_t count) {
  if (!path || points == nullptr || count == 0) return;
  path->moveTo(Map(m, points[0]));
  for (size_t i = 1; i < count; ++i) path->lineTo(Map(m, points[i]));
}

void CGPathAddEllipseInRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect r) {
  if (!path) return;
  r = CGRectStandardize(r);
  const double rx = r.size.width / 2, ry = r.size.height / 2;
  const double cx = r.origin.x + rx, cy = r.origin.y + ry, kx = rx * kKappa, ky = ry * kKappa;
  path->moveTo(Map(m, cx + rx, cy));
  path->curveTo(Map(m, cx + rx, cy + ky), Map(m, cx + kx, cy + ry), Map(m, cx, cy + ry));
  path->curveTo(Map(m, cx - kx, cy + ry), Map(m, cx - rx, cy + ky), Map(m, cx - rx, cy));
  path->curveTo(Map(m, cx - rx, cy - ky), Map(m, cx - kx, cy - ry), Map(m, cx, cy - ry));
  path->curveTo(Map(m, cx + kx, cy - ry), Map(m, cx + rx, cy - ky), Map(m, cx + rx, cy));
  path->close();
}

void CGPathAddArc(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius,
                  CGFloat startAngle, CGFloat endAngle, bool clockwise) {
  if (path) path->arc({x, y}, radius, startAngle, endAngle, clockwise, m);
}

void CGPathAddRelativeArc(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y,
                          CGFloat radius, CGFloat startAngle, CGFloat delta) {
  if (path) path->arc({x, y}, radius, startAngle, startAngle + delta, delta < 0, m);
}

void CGPathAddArcToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x1, CGFloat y1,
                         CGFloat x2, CGFloat y2, CGFloat radius) {
  if (!path) return;
  // Worked in the path's own coordinates: the current point is mapped back.
  CGPoint p0 = path->currentPoint();
  if (m) p0 = CGPointApplyAffineTransform(p0, CGAffineTransformInvert(*m));
  const double ax = p0.x - x1, ay = p0.y - y1, bx = x2 - x1, by = y2 - y1;
  const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  const double cross = ax * by - ay * bx;
  if (la < 1e-12 || lb < 1e-12 || std::abs(cross) < 1e-12 || radius <= 0) {
    path->lineTo(Map(m, x1, y1));
    return;
  }
  const double cosT = (ax * bx + ay * by) / (la * lb);
  const double half = std::acos(std::clamp(cosT, -1.0, 1.0)) / 2;
  const double dist = radius / std::tan(half);
  const CGPoint t0{x1 + ax / la * dist, y1 + ay / la * dist}, t1{x1 + bx / lb * dist, y1 + by / lb * dist};
  // The centre lies along the bisector, radius from both tangent points.
  const double bisx = ax / la + bx / lb, bisy = ay / la + by / lb, lbis = std::hypot(bisx, bisy);
  const double cd = radius / std::sin(half);
  const CGPoint c{x1 + bisx / lbis * cd, y1 + bisy / lbis * cd};
  const double a0 = std::atan2(t0.y - c.y, t0.x - c.x), a1 = std::atan2(t1.y - c.y, t1.x - c.x);
  path->lineTo(Map(m, t0));
  path->arc(c, radius, a0, a1, cross > 0, m);
}

void CGPathAddRoundedRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect r, CGFloat cw, CGFloat ch) {
  if (!path) return;
  r = CGRectStandardize(r);
  cw = std::clamp(cw, 0.0, r.size.width / 2);
  ch = std::clamp(ch, 0.0, r.size.height / 2);
  if (cw == 0 || ch == 0) {
    CGPathAddRect(path, m, r);
    return;
  }
  const double x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
  const double kx = cw * kKappa, ky = ch * kKappa;
  path->moveTo(Map(m, x0 + cw, y0));
  path->lineTo(Map(m, x1 - cw, y0));
  path->curveTo(Map(m, x1 - cw + kx, y0), Map(m, x1, y0 + ch - ky), Map(m, x1, y0 + ch));
  path->lineTo(Map(m, x1, y1 - ch));
  path->curveTo(Map(m, x1, y1 - ch + ky), Map(m, x1 - cw + kx, y1), Map(m, x1 - cw, y1));
  path->lineTo(Map(m, x0 + cw, y1));
  path->curveTo(Map(m, x0 + cw - kx, y1), Map(m, x0, y1 - ch + ky), Map(m, x0, y1 - ch));
  path->lineTo(Map(m, x0, y0 + ch));
  path->curveTo(Map(m, x0, y0 + ch - ky), Map(m, x0 + cw - kx, y0), Map(m, x0 + cw, y0));
  path->close();
}

void CGPathAddPath(const CGMutablePathRef& path, const CGAffineTransform* m, const CGPathRef& other) {
  if (path && other) path->appendPath(*other, m);
}

bool CGPathIsEmpty(const CGPathRef& path) { return !path || path->isEmpty(); }

bool CGPathIsRect(const CGPathRef& path, CGRect* rect) {
  if (!path) return false;
  const auto& e = path->elements();
  if (e.size() < 4 || e.size() > 6 || e[0].type != kCGPathElementMoveToPoint) return false;
  std::vector<CGPoint> pts{e[0].p[0]};
  for (size_t i = 1; i < e.size(); ++i) {
    if (e[i].type == kCGPathElementCloseSubpath) {
      if (i + 1 != e.size()) return false;
      break;
    }
    if (e[i].type != kCGPathElementAddLineToPoint) return false;
    pts.push_back(e[i].p[0]);
  }
  if (pts.size() == 5 && pts[4] == pts[0]) pts.pop_back();
  if (pts.size() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    const CGPoint a = pts[i], b = pts[(i + 1) % 4];
    if (a.x != b.x && a.y != b.y) return false;
  }
  if (rect) *rect = path->boundingBox();
  return true;
}

CGPoint CGPathGetCurrentPoint(const CGPathRef& path) { return path ? path->currentPoint() : CGPointZero; }
CGRect CGPathGetBoundingBox(const CGPathRef& path) { return path ? path->boundingBox() : CGRectNull; }
CGRect CGPathGetPathBoundingBox(const CGPathRef& path) { return path ? path->pathBoundingBox() : CGRectNull; }

bool CGPathContainsPoint(const CGPathRef& path, const CGAffineTransform* m, CGPoint point, bool eoFill) {
  if (!path) return false;
  if (m) point = CGPointApplyAffineTransform(point, CGAffineTransformInvert(*m));
  return path->contains(point, eoFill);
}

bool CGPathEqualToPath(const CGPathRef& a, const CGPathRef& b) {
  if (!a || !b) return a == b;
  return a->isEqual(b);
}

void CGPathApply(const CGPathRef& path, void* info, CGPathApplierFunction function) {
  if (!path || function == nullptr) return;
  for (const CGPath::Element& e : path->elements()) {
    CGPoint pts[3] = {e.p[0], e.p[1], e.p[2]};
    CGPathElement el{e.type, pts};
    function(info, &el);
  }
}

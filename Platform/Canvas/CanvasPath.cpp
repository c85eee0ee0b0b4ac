#include "Platform/Canvas/Header/CanvasPath.h"

#include <algorithm>
#include <cmath>

namespace canvas {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The smallest rectangle holding `count` (at least one) points.
Rect BoundsOf(const Point* pts, size_t count) {
  Rect r{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (size_t i = 1; i < count; ++i) {
    r.left = std::min(r.left, pts[i].x);
    r.top = std::min(r.top, pts[i].y);
    r.right = std::max(r.right, pts[i].x);
    r.bottom = std::max(r.bottom, pts[i].y);
  }
  return r;
}

float Dist(Point p, Point q) { return std::hypot(q.x - p.x, q.y - p.y); }

int PiecesFor(const Point* pts, int count, float tolerance) {
  double length = 0;
  for (int i = 1; i < count; ++i) length += Dist(pts[i - 1], pts[i]);
  if (!(tolerance > 0) || !std::isfinite(length)) return Path::kMaxCurvePieces;
  double n = std::ceil(length / tolerance);
  if (!(n >= 1)) return 1;
  return n > Path::kMaxCurvePieces ? Path::kMaxCurvePieces : static_cast<int>(n);
}

Point QuadAt(const Point* p, float t) {
  float u = 1 - t;
  return {u * u * p[0].x + 2 * u * t * p[1].x + t * t * p[2].x,
          u * u * p[0].y + 2 * u * t * p[1].y + t * t * p[2].y};
}

Point CubicAt(const Point* p, float t) {
  float u = 1 - t;
  float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x,
          a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y};
}

// Winding contribution of the edge p->q for a ray from (x, y) towards +x.
int Crossing(Point p, Point q, float x, float y) {
  if (p.y <= y) {
    if (q.y > y) {
      double cross =
          (q.x - p.x) * static_cast<double>(y - p.y) - (x - p.x) * static_cast<double>(q.y - p.y);
      if (cross > 0) return 1;
    }
  } else if (q.y <= y) {
    double cross =
        (q.x - p.x) * static_cast<double>(y - p.y) - (x - p.x) * static_cast<double>(q.y - p.y);
    if (cross < 0) return -1;
  }
  return 0;
}

}  // namespace

Rect Rect::sorted() const {
  return Rect{std::min(left, right), std::min(top, bottom), std::max(left, right),
              std::max(top, bottom)};
}

Matrix Matrix::Concat(const Matrix& first, const Matrix& then) {
  Matrix r;
  r.a = then.a * first.a + then.c * first.b;
  r.b = then.b * first.a + then.d * first.b;
  r.c = then.a * first.c + then.c * first.d;
  r.d = then.b * first.c + then.d * first.d;
  r.e = then.a * first.e + then.c * first.f + then.e;
  r.f = then.b * first.e + then.d * first.f + then.f;
  return r;
}

bool Matrix::isFinite() const {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) &&
         std::isfinite(e) && std::isfinite(f);
}

bool Matrix::invert(Matrix* out) const {
  double det = a * d - b * c;
  if (!isFinite() || !std::isfinite(det) || std::fabs(det) < 1e-12) return false;
  Matrix r;
  r.a = d / det;
  r.b = -b / det;
  r.c = -c / det;
  r.d = a / det;
  r.e = (c * f - d * e) / det;
  r.f = (b * e - a * f) / det;
  *out = r;
  return true;
}

Point Matrix::map(float x, float y) const {
  return {static_cast<float>(a * x + c * y + e), static_cast<float>(b * x + d * y + f)};
}

Rect Matrix::mapRect(const Rect& r) const {
  Point p[4] = {map(r.left, r.top), map(r.right, r.top), map(r.right, r.bottom),
                map(r.left, r.bottom)};
  return BoundsOf(p, 4);
}

void Path::moveTo(float x, float y) {
  if (!verbs_.empty() && verbs_.back() == Verb::kMove) {
    points_.back() = {x, y};
  } else {
    verbs_.push_back(Verb::kMove);
    points_.push_back({x, y});
  }
  lastMove_ = static_cast<int64_t>(points_.size()) - 1;
}

void Path::injectMoveToIfNeeded() {
  if (lastMove_ >= 0) return;
  Point p;
  if (lastClosedMove_ >= 0) p = points_[static_cast<size_t>(lastClosedMove_)];
  moveTo(p.x, p.y);
}

void Path::lineTo(float x, float y) {
  injectMoveToIfNeeded();
  verbs_.push_back(Verb::kLine);
  points_.push_back({x, y});
}

void Path::quadTo(float x1, float y1, float x2, float y2) {
  injectMoveToIfNeeded();
  verbs_.push_back(Verb::kQuad);
  points_.push_back({x1, y1});
  points_.push_back({x2, y2});
}

void Path::cubicTo(float x1, float y1, float x2, float y2, float x3, float y3) {
  injectMoveToIfNeeded();
  verbs_.push_back(Verb::kCubic);
  points_.push_back({x1, y1});
  points_.push_back({x2, y2});
  points_.push_back({x3, y3});
}

void Path::close() {
  if (verbs_.empty() || verbs_.back() == Verb::kClose) return;
  verbs_.push_back(Verb::kClose);
  if (lastMove_ >= 0) lastClosedMove_ = lastMove_;
  lastMove_ = -1;
}

void Path::reset() {
  verbs_.clear();
  points_.clear();
  lastMove_ = -1;
  lastClosedMove_ = -1;
}

void Path::addRect(const Rect& r) {
  moveTo(r.left, r.top);
  lineTo(r.right, r.top);
  lineTo(r.right, r.bottom);
  lineTo(r.left, r.bottom);
  close();
}

namespace {

// Appends cubic pieces of the unit-circle arc from t0 over sweep (radians),
// scaled into the oval, starting from the current point.
void AppendArcCubics(Path* path, double cx, double cy, double rx, double ry, double t0,
                     double sweep) {
  int segments = static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9));
  if (segments < 1) segments = 1;
  double step = sweep / segments;
  double k = 4.0 / 3.0 * std::tan(step / 4);
  for (int i = 0; i < segments; ++i) {
    double a0 = t0 + step * i;
    double a1 = a0 + step;
    double c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
    path->cubicTo(
        static_cast<float>(cx + rx * (c0 - k * s0)), static_cast<float>(cy + ry * (s0 + k * c0)),
        static_cast<float>(cx + rx * (c1 + k * s1)), static_cast<float>(cy + ry * (s1 - k * c1)),
        static_cast<float>(cx + rx * c1), static_cast<float>(cy + ry * s1));
  }
}

}  // namespace

void Path::addOval(const Rect& oval) {
  if (oval.isEmpty()) return;
  double cx = (oval.left + oval.right) / 2.0, cy = (oval.top + oval.bottom) / 2.0;
  double rx = oval.width() / 2.0, ry = oval.height() / 2.0;
  moveTo(static_cast<float>(cx + rx), static_cast<float>(cy));
  AppendArcCubics(this, cx, cy, rx, ry, 0, 2 * kPi);
  close();
}

void Path::addArc(const Rect& oval, float startDeg, float sweepDeg) {
  if (oval.isEmpty() || sweepDeg == 0 || !std::isfinite(startDeg) || !std::isfinite(sweepDeg)) {
    return;
  }
  double cx = (oval.left + oval.right) / 2.0, cy = (oval.top + oval.bottom) / 2.0;
  double rx = oval.width() / 2.0, ry = oval.height() / 2.0;
  double t0 = startDeg * kPi / 180.0;
  bool full = std::fabs(sweepDeg) >= 360;
  double sweep = full ? (sweepDeg > 0 ? 2 * kPi : -2 * kPi) : sweepDeg * kPi / 180.0;
  moveTo(static_cast<float>(cx + rx * std::cos(t0)), static_cast<float>(cy + ry * std::sin(t0)));
  AppendArcCubics(this, cx, cy, rx, ry, t0, sweep);
  if (full) close();
}

void Path::addPath(const Path& other) {
  if (&other == this) {
    Path copy = other;
    addPath(copy);
    return;
  }
  size_t base = points_.size();
  verbs_.insert(verbs_.end(), other.verbs_.begin(), other.verbs_.end());
  points_.insert(points_.end(), other.points_.begin(), other.points_.end());
  if (other.lastMove_ >= 0) {
    lastMove_ = static_cast<int64_t>(base) + other.lastMove_;
  } else if (other.lastClosedMove_ >= 0) {
    lastMove_ = -1;
    lastClosedMove_ = static_cast<int64_t>(base) + other.lastClosedMove_;
  }
}

void Path::transform(const Matrix& m) {
  for (Point& p : points_) p = m.map(p.x, p.y);
}

bool Path::getLastPoint(Point* out) const {
  if (points_.empty()) {
    *out = Point{};
    return false;
  }
  *out = points_.back();
  return true;
}

Rect Path::bounds() const {
  if (points_.empty()) return Rect{};
  return BoundsOf(points_.data(), points_.size());
}

bool Path::isFinite() const {
  for (const Point& p : points_) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  }
  return true;
}

Verb Path::Iter::next(Point pts[4]) {
  if (pendingClose_) {
    pendingClose_ = false;
    ++verb_;
    return Verb::kClose;
  }
  if (verb_ >= path_.verbs_.size()) return Verb::kDone;
  const std::vector<Point>& p = path_.points_;
  Verb v = path_.verbs_[verb_];
  switch (v) {
    case Verb::kMove:
      pts[0] = p[point_++];
      moveTo_ = last_ = pts[0];
      break;
    case Verb::kLine:
      pts[0] = last_;
      pts[1] = p[point_++];
      last_ = pts[1];
      break;
    case Verb::kQuad:
      pts[0] = last_;
      pts[1] = p[point_++];
      pts[2] = p[point_++];
      last_ = pts[2];
      break;
    case Verb::kCubic:
      pts[0] = last_;
      pts[1] = p[point_++];
      pts[2] = p[point_++];
      pts[3] = p[point_++];
      last_ = pts[3];
      break;
    case Verb::kClose:
      if (last_.x != moveTo_.x || last_.y != moveTo_.y) {
        pts[0] = last_;
        pts[1] = moveTo_;
        last_ = moveTo_;
        pendingClose_ = true;
        return Verb::kLine;
      }
      break;
    case Verb::kDone:
      break;
  }
  ++verb_;
  return v;
}

Path Path::flattened(float tolerance) const {
  Path out;
  out.fillType_ = fillType_;
  size_t pi = 0;
  Point last;
  for (Verb v : verbs_) {
    switch (v) {
      case Verb::kMove:
        last = points_[pi++];
        out.moveTo(last.x, last.y);
        break;
      case Verb::kLine:
        last = points_[pi++];
        out.lineTo(last.x, last.y);
        break;
      case Verb::kQuad:
      case Verb::kCubic: {
        int count = v == Verb::kQuad ? 3 : 4;
        Point c[4] = {last};
        for (int i = 1; i < count; ++i) c[i] = points_[pi++];
        int n = PiecesFor(c, count, tolerance);
        for (int i = 1; i < n; ++i) {
          float t = static_cast<float>(i) / n;
          Point q = v == Verb::kQuad ? QuadAt(c, t) : CubicAt(c, t);
          out.lineTo(q.x, q.y);
        }
        last = c[count - 1];
        out.lineTo(last.x, last.y);
        break;
      }
      case Verb::kClose:
        out.close();
        break;
      case Verb::kDone:
        break;
    }
  }
  return out;
}

bool Path::contains(float x, float y) const {
  // Curves are split finely enough for pixel-centre tests.
  constexpr float kHitTolerance = 0.25f;
  Path flat = flattened(kHitTolerance);
  Iter it(flat);
  Point pts[4];
  int winding = 0;
  bool open = false;
  Point start, last;
  for (Verb v = it.next(pts); v != Verb::kDone; v = it.next(pts)) {
    if (v == Verb::kMove) {
      if (open) winding += Crossing(last, start, x, y);
      start = last = pts[0];
      open = true;
    } else if (v == Verb::kLine) {
      winding += Crossing(pts[0], pts[1], x, y);
      last = pts[1];
    } else if (v == Verb::kClose) {
      open = false;
    }
  }
  if (open) winding += Crossing(last, start, x, y);
  return fillType_ == FillType::kEvenOdd ? (winding & 1) != 0 : winding != 0;
}

}  // namespace canvas

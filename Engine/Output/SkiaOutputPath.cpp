#include "Engine/Output/SkiaOutputPath.h"

#include <cmath>

#include "Engine/Output/SkiaOutputPen.h"

namespace {

// Gaps and matrix entries below this are treated as zero.
constexpr double kEpsilon = 0.0001;
// Segments shorter than this on one axis count as axis-aligned.
constexpr float kSnapEpsilon = 1.0f / 4096;

float F(double v) { return static_cast<float>(v); }

SkiaOutputPath* Impl(IQVOutputPath* p) { return static_cast<SkiaOutputPath*>(p); }

// Whether the pixel (round(x), round(y)) lies inside the fill of path.
bool PixelInside(const canvas::Path& path, double x, double y) {
  double px = std::round(x), py = std::round(y);
  if (!(px >= -2147483648.0 && px <= 2147483647.0 && py >= -2147483648.0 && py <= 2147483647.0)) {
    return false;
  }
  return path.contains(F(px + 0.5), F(py + 0.5));
}

}  // namespace

bool IsNearIdentity(const QV_MATRIX& m) {
  auto small = [](double v) { return v > -kEpsilon && v < kEpsilon; };
  return std::fabs(m.a - 1) <= kEpsilon && std::fabs(m.d - 1) <= kEpsilon && small(m.b) &&
         small(m.c) && small(m.e) && small(m.f);
}

canvas::Matrix ToKitMatrix(const QV_MATRIX& m) {
  return canvas::Matrix{m.a, m.b, m.c, m.d, m.e, m.f};
}

void RoundAxisToPixels(double* p, double* q) {
  auto edge = [](double v) { return std::trunc(v < 0 ? v - 0.5001 : v + 0.5001); };
  double rp = edge(*p), rq = edge(*q);
  if (rp == rq) {
    double m = (*p + *q) / 2 + 0.0001;
    if (m < 0) m -= 1;
    m = std::trunc(m);
    if (*p <= *q) {
      rp = m;
      rq = m + 1;
    } else {
      rq = m;
      rp = m + 1;
    }
  }
  *p = rp;
  *q = rq;
}

void SkiaOutputPath::GetLastPoint(double* x, double* y) {
  canvas::Point p;
  path_.getLastPoint(&p);
  if (x) *x = p.x;
  if (y) *y = p.y;
}

void SkiaOutputPath::MoveTo(double x, double y) {
  path_.moveTo(F(x), F(y));
  needsMove_ = false;
}

void SkiaOutputPath::LineTo(double x, double y) {
  path_.lineTo(F(x), F(y));
  needsMove_ = false;
}

void SkiaOutputPath::QuadTo(const QV_POS* c, const QV_POS* e) {
  if (!c || !e) return;
  path_.quadTo(F(c->x), F(c->y), F(e->x), F(e->y));
  needsMove_ = false;
}

void SkiaOutputPath::CubicTo(const QV_POS* c1, const QV_POS* c2, const QV_POS* e) {
  if (!c1 || !c2 || !e) return;
  path_.cubicTo(F(c1->x), F(c1->y), F(c2->x), F(c2->y), F(e->x), F(e->y));
  needsMove_ = false;
}

void SkiaOutputPath::AddArc(const QV_BOX* oval, const QV_MATRIX* matrix, double start,
                            double sweep) {
  if (!oval) return;
  canvas::Rect r = canvas::Rect::FromLTRB(F(oval->x0), F(oval->y0), F(oval->x1), F(oval->y1));
  if (matrix && !IsNearIdentity(*matrix)) {
    canvas::Path arc;
    arc.addArc(r, F(start), F(sweep));
    arc.transform(ToKitMatrix(*matrix));
    path_.addPath(arc);
  } else {
    path_.addArc(r, F(start), F(sweep));
  }
  needsMove_ = false;
}

void SkiaOutputPath::Reset() {
  path_.reset();
  needsMove_ = true;
}

void SkiaOutputPath::NewContour() {
  path_.moveTo(0, 0);
  needsMove_ = true;
}

void SkiaOutputPath::Close() {
  path_.close();
  needsMove_ = true;
}

void SkiaOutputPath::startSegment(double x0, double y0) {
  if (needsMove_) {
    path_.moveTo(F(x0), F(y0));
    return;
  }
  canvas::Point last;
  path_.getLastPoint(&last);
  if (std::fabs(last.x - x0) > kEpsilon || std::fabs(last.y - y0) > kEpsilon) {
    path_.lineTo(F(x0), F(y0));
  }
}

void SkiaOutputPath::AddLine(double x0, double y0, double x1, double y1) {
  startSegment(x0, y0);
  path_.lineTo(F(x1), F(y1));
  needsMove_ = false;
}

void SkiaOutputPath::AddCubic(double x0, double y0, double c1x, double c1y, double c2x, double c2y,
                              double x1, double y1) {
  startSegment(x0, y0);
  path_.cubicTo(F(c1x), F(c1y), F(c2x), F(c2y), F(x1), F(y1));
  needsMove_ = false;
}

void SkiaOutputPath::AddOval(double x, double y, double w, double h) {
  path_.addOval(canvas::Rect::FromLTRB(F(x), F(y), F(x + w), F(y + h)));
  needsMove_ = true;
}

void SkiaOutputPath::AddRect(double x, double y, double w, double h) {
  path_.addRect(canvas::Rect::FromLTRB(F(x), F(y), F(x + w), F(y + h)));
  needsMove_ = true;
}

void SkiaOutputPath::Rotate(float degrees) {
  double t = degrees * 0.017453292;
  double c = std::cos(t), s = std::sin(t);
  path_.transform(canvas::Matrix{c, s, -s, c, 0, 0});
}

void SkiaOutputPath::AddPath(IQVOutputPath* other) {
  if (!other) return;
  path_.addPath(Impl(other)->path_);
  needsMove_ = true;
}

void SkiaOutputPath::SetFillRule(int32_t rule) {
  if (rule == QV_FILL_WINDING) {
    path_.setFillType(canvas::FillType::kWinding);
  } else if (rule == QV_FILL_EVENODD) {
    path_.setFillType(canvas::FillType::kEvenOdd);
  }
}

bool SkiaOutputPath::GetBounds(QV_BOX* out, double w) {
  if (!out || !(w >= 0)) return false;
  canvas::Rect r = path_.bounds();
  double h = w / 2;
  *out = QV_BOX(r.left - h, r.top - h, r.right + h, r.bottom + h);
  return true;
}

IQVOutputPath* SkiaOutputPath::Clone() {
  auto* copy = new SkiaOutputPath();
  copy->path_.addPath(path_);
  copy->needsMove_ = needsMove_;
  return copy;
}

void SkiaOutputPath::Reverse() {
  struct Segment {
    canvas::Verb verb;
    canvas::Point p[4];
  };
  struct Contour {
    canvas::Point start;
    std::vector<Segment> segments;
    bool closed = false;
  };
  std::vector<Contour> contours;
  canvas::Path::Iter it(path_);
  canvas::Point pts[4];
  for (canvas::Verb v = it.next(pts); v != canvas::Verb::kDone; v = it.next(pts)) {
    if (v == canvas::Verb::kMove) {
      contours.push_back(Contour{pts[0], {}, false});
    } else if (v == canvas::Verb::kClose) {
      if (!contours.empty()) contours.back().closed = true;
    } else if (!contours.empty()) {
      Segment s{v, {pts[0], pts[1], pts[2], pts[3]}};
      contours.back().segments.push_back(s);
    }
  }
  path_.reset();
  bool closedLast = false;
  for (auto c = contours.rbegin(); c != contours.rend(); ++c) {
    canvas::Point last = c->start;
    if (!c->segments.empty()) {
      const Segment& s = c->segments.back();
      last = s.p[s.verb == canvas::Verb::kLine ? 1 : s.verb == canvas::Verb::kQuad ? 2 : 3];
    }
    path_.moveTo(last.x, last.y);
    for (auto s = c->segments.rbegin(); s != c->segments.rend(); ++s) {
      switch (s->verb) {
        case canvas::Verb::kLine:
          path_.lineTo(s->p[0].x, s->p[0].y);
          break;
        case canvas::Verb::kQuad:
          path_.quadTo(s->p[1].x, s->p[1].y, s->p[0].x, s->p[0].y);
          break;
        case canvas::Verb::kCubic:
          path_.cubicTo(s->p[2].x, s->p[2].y, s->p[1].x, s->p[1].y, s->p[0].x, s->p[0].y);
          break;
        default:
          break;
      }
    }
    closedLast = c->closed && !c->segments.empty();
    if (closedLast) path_.close();
  }
  needsMove_ = closedLast;
}

void SkiaOutputPath::StrokeToOutline(IQVOutputPen* pen) {
  if (!pen) return;
  canvas::Path outline;
  if (canvas::StrokeToOutline(path_, static_cast<SkiaOutputPen*>(pen)->paint()->strokeStyle(),
                              &outline)) {
    path_ = std::move(outline);
  }
}

bool SkiaOutputPath::Flatten(std::vector<QV_POS>* points, std::vector<int32_t>* starts,
                             double tolerance) {
  if (!points || !starts) return false;
  points->clear();
  starts->clear();
  canvas::Path flat = path_.flattened(F(tolerance));
  canvas::Path::Iter it(flat);
  canvas::Point pts[4];
  for (canvas::Verb v = it.next(pts); v != canvas::Verb::kDone; v = it.next(pts)) {
    if (v == canvas::Verb::kMove) {
      starts->push_back(static_cast<int32_t>(points->size()));
      points->push_back(QV_POS{pts[0].x, pts[0].y});
    } else if (v == canvas::Verb::kLine) {
      points->push_back(QV_POS{pts[1].x, pts[1].y});
    }
  }
  return true;
}

void SkiaOutputPath::Transform(const QV_MATRIX* m) {
  if (!m || IsNearIdentity(*m)) return;
  path_.transform(ToKitMatrix(*m));
}

bool SkiaOutputPath::SnapRectangle() {
  canvas::Path::Iter it(path_);
  canvas::Point pts[4];
  canvas::Verb v = it.next(pts);
  while (v == canvas::Verb::kMove) v = it.next(pts);
  if (v != canvas::Verb::kLine) return false;
  canvas::Point start = pts[0], opposite, end;
  int count = 0;
  bool lastVertical = false;
  while (v == canvas::Verb::kLine) {
    float dx = std::fabs(pts[1].x - pts[0].x), dy = std::fabs(pts[1].y - pts[0].y);
    bool vertical = dx < kSnapEpsilon && !(dy < kSnapEpsilon);
    bool horizontal = dy < kSnapEpsilon && !(dx < kSnapEpsilon);
    if (!vertical && !horizontal) return false;
    if (count > 0 && vertical == lastVertical) return false;
    lastVertical = vertical;
    ++count;
    if (count == 2) opposite = pts[1];
    end = pts[1];
    v = it.next(pts);
  }
  if (v != canvas::Verb::kClose && v != canvas::Verb::kDone) return false;
  bool closedLoop = count == 4 && std::fabs(end.x - start.x) < kSnapEpsilon &&
                    std::fabs(end.y - start.y) < kSnapEpsilon;
  if (count != 3 && !closedLoop) return false;
  if (v == canvas::Verb::kClose) {
    v = it.next(pts);
    while (v == canvas::Verb::kMove) v = it.next(pts);
    if (v != canvas::Verb::kClose && v != canvas::Verb::kDone) return false;
  }
  double left = std::fmin(start.x, opposite.x), right = std::fmax(start.x, opposite.x);
  double top = std::fmin(start.y, opposite.y), bottom = std::fmax(start.y, opposite.y);
  RoundAxisToPixels(&left, &right);
  RoundAxisToPixels(&top, &bottom);
  path_.reset();
  path_.addRect(canvas::Rect::FromLTRB(F(left), F(top), F(right), F(bottom)));
  path_.moveTo(start.x, start.y);
  return true;
}

bool SkiaOutputPath::Contains(double x, double y) { return PixelInside(path_, x, y); }

bool SkiaOutputPath::StrokeContains(IQVOutputPen* pen, double x, double y) {
  // Without a pen the stroke is the default paint's: a hairline, whose
  // outline is the path itself.
  static const canvas::Paint kDefaultStroke = [] {
    canvas::Paint p;
    p.style = canvas::Paint::Style::kStroke;
    return p;
  }();
  const canvas::Paint* paint = pen ? static_cast<SkiaOutputPen*>(pen)->paint() : &kDefaultStroke;
  canvas::Path outline;
  if (!canvas::StrokeToOutline(path_, paint->strokeStyle(), &outline)) {
    return PixelInside(path_, x, y);
  }
  return PixelInside(outline, x, y);
}

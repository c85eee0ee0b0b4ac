#include "Engine/Pdf/Header/SLMatrix.h"

#include <cmath>
#include <limits>

#include "Engine/Kernel/Text/Header/KernelUtil.h"

namespace {

int64_t RoundToInt64(double v) {
  if (!(v == v)) return 0;
  const double r = std::round(v);
  if (r >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (r <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

int32_t ClampToInt32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

void SLMatrix::SetIdentity(SLMatrix* m) {
  if (m != nullptr) *m = SLMatrix{};
}

void SLMatrix::Multiply(const SLMatrix* m1, const SLMatrix* m2, SLMatrix* out) {
  if (m1 == nullptr || m2 == nullptr || out == nullptr) return;
  out->a = m1->a * m2->a + m1->b * m2->c;
  out->b = m1->a * m2->b + m1->b * m2->d;
  out->c = m1->c * m2->a + m1->d * m2->c;
  out->d = m1->c * m2->b + m1->d * m2->d;
  out->e = m2->e + m1->e * m2->a + m1->f * m2->c;
  out->f = m2->f + m1->e * m2->b + m1->f * m2->d;
}

void SLMatrix::TransformPoint(const SLMatrix* m, double x, double y, double* ox, double* oy) {
  const double nx = m->e + m->a * x + m->c * y;
  const double ny = m->f + m->b * x + m->d * y;
  *ox = nx;
  *oy = ny;
}

void SLMatrix::TransformVector(const SLMatrix* m, double x, double y, double* ox, double* oy) {
  const double nx = m->a * x + m->c * y;
  const double ny = m->b * x + m->d * y;
  *ox = nx;
  *oy = ny;
}

void SLMatrix::TransformBox(const SLMatrix* m, const QV_BOX* in, QV_BOX* out) {
  const double xs[4] = {in->x0, in->x0, in->x1, in->x1};
  const double ys[4] = {in->y0, in->y1, in->y1, in->y0};
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int i = 0; i < 4; ++i) {
    double x, y;
    TransformPoint(m, xs[i], ys[i], &x, &y);
    if (i == 0) {
      minX = maxX = x;
      minY = maxY = y;
      continue;
    }
    if (x < minX) {
      minX = std::round(x);
    } else if (x > maxX) {
      maxX = x;
    }
    if (y < minY) {
      minY = y;
    } else if (y > maxY) {
      maxY = y;
    }
  }
  *out = QV_BOX(minX, maxY, maxX, minY);
}

int32_t SLMatrix::Invert(const SLMatrix* m, SLMatrix* out) {
  const double det = m->a * m->d - m->b * m->c;
  if (std::fabs(det) <= static_cast<double>(0.0001f)) return 0;
  return InvertAny(m, out);
}

int32_t SLMatrix::InvertAny(const SLMatrix* m, SLMatrix* out) {
  const double det = m->a * m->d - m->b * m->c;
  const double k = 1.0 / det;
  if (det == 0 || !std::isfinite(k)) return 0;
  SLMatrix r;
  r.a = m->d * k;
  r.b = -m->b * k;
  r.c = -m->c * k;
  r.d = m->a * k;
  r.e = k * (m->c * m->f - m->d * m->e);
  r.f = k * (m->b * m->e - m->a * m->f);
  *out = r;
  return 1;
}

double SLMatrix::MeanScaleLength(const SLMatrix* m, double length) {
  const double x = m->a + m->c;
  const double y = m->b + m->d;
  return length * std::sqrt((x * x + y * y) / 2.0);
}

double SLMatrix::XAxisLength(const SLMatrix* m, double length) {
  return std::hypot(m->a * length, m->b * length);
}

double SLMatrix::YAxisLength(const SLMatrix* m, double length) {
  return std::hypot(m->c * length, m->d * length);
}

void SLMatrix::MapUnitSquare(const SLMatrix* m, int64_t corners[8], IntRect* rect) {
  static const double kX[4] = {0, 0, 1, 1};
  static const double kY[4] = {0, 1, 1, 0};
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (int i = 0; i < 4; ++i) {
    double x, y;
    TransformPoint(m, kX[i], kY[i], &x, &y);
    corners[2 * i] = RoundToInt64(x);
    corners[2 * i + 1] = RoundToInt64(y);
    if (i == 0 || x < minX) minX = x;
    if (i == 0 || x > maxX) maxX = x;
    if (i == 0 || y < minY) minY = y;
    if (i == 0 || y > maxY) maxY = y;
  }
  rect->x0 = ClampToInt32(RoundToInt64(minX));
  rect->y0 = ClampToInt32(RoundToInt64(minY));
  rect->x1 = ClampToInt32(RoundToInt64(maxX));
  rect->y1 = ClampToInt32(RoundToInt64(maxY));
}

void SLMatrix::Decompose(const SLMatrix* m, double* xScale, double* rotation, double* shear,
                         double* yScale, double* tx, double* ty) {
  if (m == nullptr) return;
  const double sx = std::hypot(m->a, m->b);
  const double det = m->a * m->d - m->b * m->c;
  if (sx == 0) {
    *xScale = 0;
    *yScale = 1;
    *shear = 0;
    *rotation = (m->c == 0 && m->d == 0) ? -M_PI / 2 : std::atan2(m->d, m->c) - M_PI / 2;
  } else {
    *xScale = sx;
    *yScale = det / sx;
    *shear = det == 0 ? 0 : std::atan((m->a * m->c + m->b * m->d) / det);
    *rotation = std::atan2(m->b, m->a);
  }
  *tx = m->e;
  *ty = m->f;
}

void SLMatrix::Make(SLMatrix* out, double xScale, double rotation, double shear, double yScale,
                    double tx, double ty) {
  if (out == nullptr) return;
  QV_MATRIX m;
  MakeAffineMatrix(&m, xScale, rotation, shear, yScale, tx, ty);
  out->a = m.a;
  out->b = m.b;
  out->c = m.c;
  out->d = m.d;
  out->e = m.e;
  out->f = m.f;
}

int32_t QvBoxIsEmpty(const QV_BOX* box) {
  if (box == nullptr) return 5;
  return (box->x0 < box->x1 && box->y0 > box->y1) ? 0 : 1;
}

int32_t QvBoxIsDisjoint(const QV_BOX* a, const QV_BOX* b) {
  if (a == nullptr || b == nullptr) return 5;
  return (b->x0 >= a->x1 || b->x1 <= a->x0 || b->y0 <= a->y1 || b->y1 >= a->y0) ? 1 : 0;
}

int32_t IntRectIsDisjoint(const IntRect* a, const IntRect* b) {
  if (a == nullptr || b == nullptr) return 5;
  return (b->x0 >= a->x1 || a->x0 >= b->x1 || b->y0 >= a->y1 || a->y0 >= b->y1) ? 1 : 0;
}

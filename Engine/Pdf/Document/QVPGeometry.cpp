#include "Engine/Pdf/Header/QVPGeometry.h"

#include <cmath>

using qvp_geometry::kHalfPi;
using qvp_geometry::kPi;
using qvp_geometry::kTwoPi;

double QVPMatrix2D::ColumnLength() const { return std::sqrt(u.x * u.x + u.y * u.y); }

double QVPMatrix2D::ColumnAngle() const { return u.IsZero() ? 0 : std::atan2(u.y, u.x); }

double QVPMatrix2D::ShearAngle() const {
  const double det = Determinant();
  if (det == 0) return kHalfPi;
  return std::atan(u.Dot(v) / det);
}

QVPMatrix2D QVPMatrix2D::Rotation(double theta) {
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  return {c, s, -s, c};
}

QVPMatrix2D QVPMatrix2D::Shear(double theta) { return {1, 0, std::tan(theta), 1}; }

bool QVPMatrix2D::Decompose(QVPMatrixParts* out) const {
  QVPMatrixParts parts;
  bool regular = false;
  const double length = ColumnLength();
  if (length == 0) {
    const double second = v.IsZero() ? 0 : std::atan2(v.y, v.x);
    parts = {0, 1, 0, second - kHalfPi};
  } else {
    const double rotation = ColumnAngle();
    const double scaleY = Determinant() / length;
    if (scaleY == 0) {
      parts = {length, 0, 0, rotation};
    } else {
      parts = {length, scaleY, ShearAngle(), rotation};
      regular = true;
    }
  }
  if (out != nullptr) *out = parts;
  return regular;
}

void QVPTransform2D::Prepend(const QVPTransform2D& p) {
  m = p.m.Multiply(m);
  const QVPPoint2D moved = p.Apply({t.x, t.y});
  t = {moved.x, moved.y};
}

QVPTransform2D QVPTransform2D::AboutCenter(const QVPMatrix2D& matrix, const QVPPoint2D& c) {
  const QVPVector2D mc = matrix.Multiply(QVPVector2D{c.x, c.y});
  return {matrix, {c.x - mc.x, c.y - mc.y}};
}

QVPDecomposition QVPTransform2D::Decompose(const QVPRect2D& box) const {
  QVPDecomposition out;
  QVPTransform2D rest = *this;

  double r;
  if (!rest.m.u.IsZero()) {
    // + 0 keeps an unrotated transform at +0 rather than -0.
    r = std::atan2(-rest.m.u.y, rest.m.u.x) + 0.0;
  } else if (!rest.m.v.IsZero()) {
    r = std::atan2(rest.m.v.x, rest.m.v.y) + 0.0;
  } else {
    return out;
  }

  // One centre for every step, taken before any of them.
  const QVPPoint2D centre = rest.UnitSquareCenter();

  rest.Prepend(RotateAbout(centre, r));
  if (r < 0) r += kTwoPi;
  if (r >= kTwoPi) r = 0;

  const double cross = rest.m.u.Cross(rest.m.v);
  double s = cross == 0 ? 0 : std::atan2(rest.m.u.Dot(rest.m.v), cross);
  if (s > kHalfPi) {
    s -= kPi;
  } else if (s <= -kHalfPi) {
    s += kPi;
  }
  rest.Prepend(ShearAbout(centre, -s));

  const double width = box.Width();
  const double height = box.Height();
  double sx = width == 0 ? (rest.m.u.x >= 0 ? 1 : -1) : rest.m.u.x / width;
  double sy = height == 0 ? (rest.m.v.y >= 0 ? 1 : -1) : rest.m.v.y / height;
  if (sx == 0) sx = 0.001;
  if (sy == 0) sy = 0.001;
  rest.Prepend(ScaleAbout(centre, 1 / sx, 1 / sy));

  out.translateX = rest.t.x - box.x0;
  out.translateY = rest.t.y - box.y0;
  out.scaleX = sx;
  out.scaleY = sy;
  out.skew = RadiansToDegrees(s);
  out.rotation = RadiansToDegrees(r);
  return out;
}

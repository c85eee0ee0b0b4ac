// Plain 2-D affine values in double precision, and the two ways the engine
// takes a placement apart: a transform against its box into translation,
// scale, skew and rotation for the image steps of the renderer, and a
// matrix into scale, shear and rotation for the image records of a page.
#pragma once

namespace qvp_geometry {
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kHalfPi = 1.5707963267948966;
inline constexpr double kTwoPi = 6.283185307179586;
}  // namespace qvp_geometry

inline double RadiansToDegrees(double radians) { return radians * 57.29577951308232; }

struct QVPVector2D {
  double x = 0;
  double y = 0;

  QVPVector2D Add(const QVPVector2D& o) const { return {x + o.x, y + o.y}; }
  QVPVector2D Scale(double sx, double sy) const { return {x * sx, y * sy}; }
  double Dot(const QVPVector2D& o) const { return x * o.x + y * o.y; }
  double Cross(const QVPVector2D& o) const { return x * o.y - y * o.x; }
  bool Equals(const QVPVector2D& o) const { return x == o.x && y == o.y; }
  bool IsZero() const { return x == 0 && y == 0; }
};

struct QVPPoint2D {
  double x = 0;
  double y = 0;

  QVPPoint2D Add(const QVPVector2D& v) const { return {x + v.x, y + v.y}; }
  QVPVector2D Subtract(const QVPPoint2D& o) const { return {x - o.x, y - o.y}; }
  bool Equals(const QVPPoint2D& o) const { return x == o.x && y == o.y; }
};

// No ordering between the corners is kept.
struct QVPRect2D {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;

  double Width() const { return x1 - x0; }
  double Height() const { return y1 - y0; }
};

// Angles in degrees; initially nothing to undo.
struct QVPDecomposition {
  double translateX = 0;
  double translateY = 0;
  double scaleX = 1;
  double scaleY = 1;
  double skew = 0;
  double rotation = 0;
};

// Angles in radians.
struct QVPMatrixParts {
  double scaleX = 0;
  double scaleY = 0;
  double shear = 0;
  double rotation = 0;
};

// Columns u = (a, b), the image of the unit x vector, and v = (c, d), the
// image of the unit y vector; (x, y) maps to x·u + y·v.
struct QVPMatrix2D {
  QVPVector2D u{1, 0};
  QVPVector2D v{0, 1};

  QVPMatrix2D() = default;
  QVPMatrix2D(double a, double b, double c, double d) : u{a, b}, v{c, d} {}
  QVPMatrix2D(const QVPVector2D& first, const QVPVector2D& second) : u(first), v(second) {}

  void SetIdentity() { *this = QVPMatrix2D(); }
  QVPVector2D Multiply(const QVPVector2D& p) const {
    return {u.x * p.x + v.x * p.y, u.y * p.x + v.y * p.y};
  }
  // This matrix after `m`: column by column.
  QVPMatrix2D Multiply(const QVPMatrix2D& m) const { return {Multiply(m.u), Multiply(m.v)}; }
  double ColumnLength() const;
  // Angle of the first column; 0 for a zero column.
  double ColumnAngle() const;
  double Determinant() const { return u.Cross(v); }
  // pi/2 exactly for a singular matrix.
  double ShearAngle() const;

  static QVPMatrix2D Rotation(double theta);
  static QVPMatrix2D Shear(double theta);
  static QVPMatrix2D Scaling(double sx, double sy) { return {sx, 0, 0, sy}; }

  // Length, signed height over it, shear and rotation. False, with the
  // parts that still make sense, when the matrix is singular. `out` may be
  // null.
  bool Decompose(QVPMatrixParts* out) const;
};

// p maps to m·p + t.
struct QVPTransform2D {
  QVPMatrix2D m;
  QVPVector2D t;

  QVPTransform2D() = default;
  QVPTransform2D(const QVPMatrix2D& matrix, const QVPVector2D& translation)
      : m(matrix), t(translation) {}

  QVPPoint2D Apply(const QVPPoint2D& p) const {
    const QVPVector2D q = m.Multiply(QVPVector2D{p.x, p.y});
    return {q.x + t.x, q.y + t.y};
  }
  QVPPoint2D UnitSquareCenter() const { return Apply({0.5, 0.5}); }
  // Makes this transform `p` applied after it.
  void Prepend(const QVPTransform2D& p);

  // p ↦ matrix·(p − c) + c.
  static QVPTransform2D AboutCenter(const QVPMatrix2D& matrix, const QVPPoint2D& c);
  static QVPTransform2D RotateAbout(const QVPPoint2D& c, double theta) {
    return AboutCenter(QVPMatrix2D::Rotation(theta), c);
  }
  static QVPTransform2D ShearAbout(const QVPPoint2D& c, double theta) {
    return AboutCenter(QVPMatrix2D::Shear(theta), c);
  }
  static QVPTransform2D ScaleAbout(const QVPPoint2D& c, double sx, double sy) {
    return AboutCenter(QVPMatrix2D::Scaling(sx, sy), c);
  }

  // The steps that draw `box` with this transform: rotation in [0, 360),
  // skew in (-90, 90], a negative scale for a mirror, all about the centre
  // of the unit square's image.
  QVPDecomposition Decompose(const QVPRect2D& box) const;
};

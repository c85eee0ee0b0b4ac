#include <cmath>
#include <cstdio>

#include "Platform/UIKit/Header/CATransform3D.h"

namespace {

using M4 = double[4][4];

void ToArray(const CATransform3D& t, M4 m) {
  const double* p = &t.m11;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = p[i * 4 + j];
}

CATransform3D FromArray(const M4 m) {
  CATransform3D t;
  double* p = &t.m11;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) p[i * 4 + j] = m[i][j];
  return t;
}

double Det3(double a, double b, double c, double d, double e, double f, double g, double h,
            double i) {
  return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// Transforms that hold a rotation are compared after a trip through sines,
// so equality allows for the last bits.
constexpr double kEqualTolerance = 1e-12;

}  // namespace

bool CATransform3DIsIdentity(const CATransform3D& t) { return t == CATransform3DIdentity; }

bool CATransform3DEqualToTransform(const CATransform3D& a, const CATransform3D& b) {
  const double* p = &a.m11;
  const double* q = &b.m11;
  for (int i = 0; i < 16; ++i)
    if (std::fabs(p[i] - q[i]) > kEqualTolerance) return false;
  return true;
}

CATransform3D CATransform3DMakeTranslation(double tx, double ty, double tz) {
  CATransform3D t;
  t.m41 = tx;
  t.m42 = ty;
  t.m43 = tz;
  return t;
}

CATransform3D CATransform3DMakeScale(double sx, double sy, double sz) {
  CATransform3D t;
  t.m11 = sx;
  t.m22 = sy;
  t.m33 = sz;
  return t;
}

CATransform3D CATransform3DMakeRotation(double angle, double x, double y, double z) {
  const double len = std::sqrt(x * x + y * y + z * z);
  if (len == 0 || !std::isfinite(len)) return CATransform3DIdentity;
  x /= len;
  y /= len;
  z /= len;
  const double c = std::cos(angle), s = std::sin(angle), k = 1 - c;
  // The transpose of the column-vector form (Rodrigues), for row vectors.
  CATransform3D t;
  t.m11 = k * x * x + c;
  t.m12 = k * x * y + s * z;
  t.m13 = k * x * z - s * y;
  t.m21 = k * x * y - s * z;
  t.m22 = k * y * y + c;
  t.m23 = k * y * z + s * x;
  t.m31 = k * x * z + s * y;
  t.m32 = k * y * z - s * x;
  t.m33 = k * z * z + c;
  return t;
}

CATransform3D CATransform3DConcat(const CATransform3D& a, const CATransform3D& b) {
  M4 x, y, r;
  ToArray(a, x);
  ToArray(b, y);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += x[i][k] * y[k][j];
      r[i][j] = s;
    }
  return FromArray(r);
}

CATransform3D CATransform3DTranslate(const CATransform3D& t, double tx, double ty, double tz) {
  return CATransform3DConcat(CATransform3DMakeTranslation(tx, ty, tz), t);
}

CATransform3D CATransform3DScale(const CATransform3D& t, double sx, double sy, double sz) {
  return CATransform3DConcat(CATransform3DMakeScale(sx, sy, sz), t);
}

CATransform3D CATransform3DRotate(const CATransform3D& t, double angle, double x, double y,
                                  double z) {
  return CATransform3DConcat(CATransform3DMakeRotation(angle, x, y, z), t);
}

CATransform3D CATransform3DInvert(const CATransform3D& t) {
  M4 m, inv;
  ToArray(t, m);
  // Gauss-Jordan with partial pivoting.
  double a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 8; ++j) a[i][j] = j < 4 ? m[i][j] : (j - 4 == i ? 1 : 0);
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    if (std::fabs(a[pivot][col]) < 1e-300) return t;
    if (pivot != col)
      for (int j = 0; j < 8; ++j) std::swap(a[col][j], a[pivot][j]);
    const double d = a[col][col];
    for (int j = 0; j < 8; ++j) a[col][j] /= d;
    for (int r = 0; r < 4; ++r) {
      if (r == col || a[r][col] == 0) continue;
      const double f = a[r][col];
      for (int j = 0; j < 8; ++j) a[r][j] -= f * a[col][j];
    }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) inv[i][j] = a[i][j + 4];
  return FromArray(inv);
}

CATransform3D CATransform3DMakeAffineTransform(CGAffineTransform m) {
  CATransform3D t;
  t.m11 = m.a;
  t.m12 = m.b;
  t.m21 = m.c;
  t.m22 = m.d;
  t.m41 = m.tx;
  t.m42 = m.ty;
  return t;
}

bool CATransform3DIsAffine(const CATransform3D& t) {
  return t.m13 == 0 && t.m14 == 0 && t.m23 == 0 && t.m24 == 0 && t.m31 == 0 && t.m32 == 0 &&
         t.m33 == 1 && t.m34 == 0 && t.m43 == 0 && t.m44 == 1;
}

CGAffineTransform CATransform3DGetAffineTransform(const CATransform3D& t) {
  return CGAffineTransformMake(t.m11, t.m12, t.m21, t.m22, t.m41, t.m42);
}

namespace NSValue_CATransform3DAdditions {
namespace {
constexpr const char* kEncoding = "{CATransform3D=dddddddddddddddd}";
}
Ref<NSValue> valueWithCATransform3D(const CATransform3D& t) { return NSValue::valueWith(t, kEncoding); }
CATransform3D CATransform3DValue(const Ref<NSValue>& value) {
  if (!value || std::string_view(value->objCType()) != kEncoding) return CATransform3DIdentity;
  return value->valueAs<CATransform3D>();
}
}  // namespace NSValue_CATransform3DAdditions

Ref<NSString> NSStringFromCATransform3D(const CATransform3D& t) {
  const double* p = &t.m11;
  std::string s = "{";
  char buf[32];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(buf, sizeof buf, "%g", p[i]);
    s += buf;
    s += i == 15 ? "}" : (i % 4 == 3 ? "; " : " ");
  }
  return NSString::fromUTF8(s);
}

namespace uikit {
namespace {

struct Decomposed {
  double translate[3];
  double scale[3];
  double skew[3];  // xy, xz, yz
  double perspective[4];
  double quaternion[4];  // x, y, z, w
};

double Dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bool Decompose(const CATransform3D& t, Decomposed* d) {
  M4 m;
  ToArray(t, m);
  if (m[3][3] == 0) return false;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] /= t.m44;
  // M = [[L, L.pc], [t, t.pc + p3]] with L = scale * skew * rotation.
  const double det = Det3(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0],
                          m[2][1], m[2][2]);
  if (std::fabs(det) < 1e-12) return false;
  for (int i = 0; i < 3; ++i) d->translate[i] = m[3][i];
  if (m[0][3] != 0 || m[1][3] != 0 || m[2][3] != 0) {
    // pc = L^-1 * (m03, m13, m23), by Cramer's rule.
    const double r[3] = {m[0][3], m[1][3], m[2][3]};
    double pc[3];
    for (int k = 0; k < 3; ++k) {
      double c[3][3];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) c[i][j] = j == k ? r[i] : m[i][j];
      pc[k] = Det3(c[0][0], c[0][1], c[0][2], c[1][0], c[1][1], c[1][2], c[2][0], c[2][1],
                   c[2][2]) /
              det;
    }
    for (int i = 0; i < 3; ++i) d->perspective[i] = pc[i];
    d->perspective[3] = m[3][3] - Dot3(d->translate, pc);
  } else {
    d->perspective[0] = d->perspective[1] = d->perspective[2] = 0;
    d->perspective[3] = 1;
  }
  double row[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) row[i][j] = m[i][j];
  auto normalize = [](double* v, double len) {
    for (int i = 0; i < 3; ++i) v[i] /= len;
  };
  d->scale[0] = std::sqrt(Dot3(row[0], row[0]));
  normalize(row[0], d->scale[0]);
  d->skew[0] = Dot3(row[0], row[1]);
  for (int i = 0; i < 3; ++i) row[1][i] -= d->skew[0] * row[0][i];
  d->scale[1] = std::sqrt(Dot3(row[1], row[1]));
  normalize(row[1], d->scale[1]);
  d->skew[0] /= d->scale[1];
  d->skew[1] = Dot3(row[0], row[2]);
  for (int i = 0; i < 3; ++i) row[2][i] -= d->skew[1] * row[0][i];
  d->skew[2] = Dot3(row[1], row[2]);
  for (int i = 0; i < 3; ++i) row[2][i] -= d->skew[2] * row[1][i];
  d->scale[2] = std::sqrt(Dot3(row[2], row[2]));
  normalize(row[2], d->scale[2]);
  d->skew[1] /= d->scale[2];
  d->skew[2] /= d->scale[2];
  const double cross[3] = {row[1][1] * row[2][2] - row[1][2] * row[2][1],
                           row[1][2] * row[2][0] - row[1][0] * row[2][2],
                           row[1][0] * row[2][1] - row[1][1] * row[2][0]};
  if (Dot3(row[0], cross) < 0)
    for (int i = 0; i < 3; ++i) {
      d->scale[i] = -d->scale[i];
      for (int j = 0; j < 3; ++j) row[i][j] = -row[i][j];
    }
  double* q = d->quaternion;
  q[0] = 0.5 * std::sqrt(std::max(1 + row[0][0] - row[1][1] - row[2][2], 0.0));
  q[1] = 0.5 * std::sqrt(std::max(1 - row[0][0] + row[1][1] - row[2][2], 0.0));
  q[2] = 0.5 * std::sqrt(std::max(1 - row[0][0] - row[1][1] + row[2][2], 0.0));
  q[3] = 0.5 * std::sqrt(std::max(1 + row[0][0] + row[1][1] + row[2][2], 0.0));
  if (row[2][1] > row[1][2]) q[0] = -q[0];
  if (row[0][2] > row[2][0]) q[1] = -q[1];
  if (row[1][0] > row[0][1]) q[2] = -q[2];
  return true;
}

CATransform3D Recompose(const Decomposed& d) {
  const double x = d.quaternion[0], y = d.quaternion[1], z = d.quaternion[2],
               w = d.quaternion[3];
  const double r[3][3] = {
      {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
      {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
      {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)},
  };
  double l[3][3];
  for (int j = 0; j < 3; ++j) {
    l[0][j] = d.scale[0] * r[0][j];
    l[1][j] = d.scale[1] * (r[1][j] + d.skew[0] * r[0][j]);
    l[2][j] = d.scale[2] * (r[2][j] + d.skew[2] * r[1][j] + d.skew[1] * r[0][j]);
  }
  M4 m;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = l[i][j];
    m[i][3] = l[i][0] * d.perspective[0] + l[i][1] * d.perspective[1] + l[i][2] * d.perspective[2];
    m[3][i] = d.translate[i];
  }
  m[3][3] = Dot3(d.translate, d.perspective) + d.perspective[3];
  return FromArray(m);
}

}  // namespace

CATransform3D InterpolateTransform(const CATransform3D& a, const CATransform3D& b, double p) {
  if (p <= 0) return a;
  if (p >= 1) return b;
  Decomposed da, db;
  if (!Decompose(a, &da) || !Decompose(b, &db)) return p < 0.5 ? a : b;
  Decomposed r;
  auto lerp = [p](double x, double y) { return x + (y - x) * p; };
  for (int i = 0; i < 3; ++i) {
    r.translate[i] = lerp(da.translate[i], db.translate[i]);
    r.scale[i] = lerp(da.scale[i], db.scale[i]);
    r.skew[i] = lerp(da.skew[i], db.skew[i]);
  }
  for (int i = 0; i < 4; ++i) r.perspective[i] = lerp(da.perspective[i], db.perspective[i]);
  double dot = 0;
  for (int i = 0; i < 4; ++i) dot += da.quaternion[i] * db.quaternion[i];
  dot = std::clamp(dot, -1.0, 1.0);
  if (std::fabs(dot) >= 1.0) {
    for (int i = 0; i < 4; ++i) r.quaternion[i] = da.quaternion[i];
  } else {
    const double theta = std::acos(dot);
    const double w = std::sin(p * theta) / std::sqrt(1 - dot * dot);
    const double wa = std::cos(p * theta) - dot * w;
    for (int i = 0; i < 4; ++i) r.quaternion[i] = da.quaternion[i] * wa + db.quaternion[i] * w;
  }
  return Recompose(r);
}

}  // namespace uikit

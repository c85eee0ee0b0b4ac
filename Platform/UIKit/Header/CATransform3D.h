// CATransform3D: a 4 x 4 matrix applied to row vectors, (x, y, z, 1) * M,
// so translation sits in m41..m43 and the perspective of a view from +z in
// m34 (-1 / eye distance). CATransform3DConcat(a, b) applies a, then b; the
// Translate, Scale and Rotate forms apply their step first, then t.
#pragma once

#include "Platform/Foundation/Header/CGGeometry.h"
#include "Platform/Foundation/Header/NSValue.h"

struct CATransform3D {
  double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
  double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
  double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
  double m41 = 0, m42 = 0, m43 = 0, m44 = 1;
  bool operator==(const CATransform3D&) const = default;
};

inline constexpr CATransform3D CATransform3DIdentity{};

bool CATransform3DIsIdentity(const CATransform3D& t);
bool CATransform3DEqualToTransform(const CATransform3D& a, const CATransform3D& b);
CATransform3D CATransform3DMakeTranslation(double tx, double ty, double tz);
CATransform3D CATransform3DMakeScale(double sx, double sy, double sz);
// A rotation of angle radians about the axis (x, y, z); the identity for a
// zero axis. About (0, 0, 1) it turns as CGAffineTransformMakeRotation does.
CATransform3D CATransform3DMakeRotation(double angle, double x, double y, double z);
CATransform3D CATransform3DTranslate(const CATransform3D& t, double tx, double ty, double tz);
CATransform3D CATransform3DScale(const CATransform3D& t, double sx, double sy, double sz);
CATransform3D CATransform3DRotate(const CATransform3D& t, double angle, double x, double y,
                                  double z);
CATransform3D CATransform3DConcat(const CATransform3D& a, const CATransform3D& b);
// The inverse, or t itself when it has none.
CATransform3D CATransform3DInvert(const CATransform3D& t);
CATransform3D CATransform3DMakeAffineTransform(CGAffineTransform m);
bool CATransform3DIsAffine(const CATransform3D& t);
// The affine part (m11, m12, m21, m22, m41, m42).
CGAffineTransform CATransform3DGetAffineTransform(const CATransform3D& t);

// [NSValue valueWithCATransform3D:] and -CATransform3DValue.
namespace NSValue_CATransform3DAdditions {
Ref<NSValue> valueWithCATransform3D(const CATransform3D& t);
// The identity for nil or a value of another type.
CATransform3D CATransform3DValue(const Ref<NSValue>& value);
}  // namespace NSValue_CATransform3DAdditions

// The matrix as "{m11 m12 m13 m14; m21 ...}", for logs and tree dumps.
Ref<NSString> NSStringFromCATransform3D(const CATransform3D& t);

namespace uikit {
// Kit-internal: the transform between two others at fraction p, as the
// animations interpolate it: translation, scale, skew and perspective
// linearly, the rotation along the shorter arc (decomposed as in CSS
// Transforms Level 2, "Interpolation of 3D matrices"). Matrices that cannot
// be decomposed switch from a to b at p = 0.5.
CATransform3D InterpolateTransform(const CATransform3D& a, const CATransform3D& b, double p);
}  // namespace uikit

// The plain geometry structs that values, strings and the drawing kits
// share: points, sizes, rectangles and affine transforms, in doubles.
#pragma once

#include <cmath>
#include <limits>
#include <memory>

class NSString;

struct CGPoint {
  double x = 0;
  double y = 0;
  bool operator==(const CGPoint&) const = default;
};
struct CGSize {
  double width = 0;
  double height = 0;
  bool operator==(const CGSize&) const = default;
};
struct CGRect {
  CGPoint origin;
  CGSize size;
  bool operator==(const CGRect&) const = default;
};
struct CGVector {
  double dx = 0;
  double dy = 0;
  bool operator==(const CGVector&) const = default;
};
// (x, y) maps to (a*x + c*y + tx, b*x + d*y + ty).
struct CGAffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  bool operator==(const CGAffineTransform&) const = default;
};

inline constexpr CGPoint CGPointZero{};
inline constexpr CGSize CGSizeZero{};
inline constexpr CGRect CGRectZero{};
inline constexpr CGAffineTransform CGAffineTransformIdentity{};
// The null rectangle: what the intersection of disjoint rectangles is.
inline constexpr CGRect CGRectNull{{std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::infinity()},
                                   {0, 0}};
inline constexpr CGRect CGRectInfinite{{-std::numeric_limits<double>::max() / 2, -std::numeric_limits<double>::max() / 2},
                                       {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()}};

inline constexpr CGPoint CGPointMake(double x, double y) { return {x, y}; }
inline constexpr CGSize CGSizeMake(double w, double h) { return {w, h}; }
inline constexpr CGRect CGRectMake(double x, double y, double w, double h) {
  return {{x, y}, {w, h}};
}
inline constexpr CGVector CGVectorMake(double dx, double dy) { return {dx, dy}; }
inline constexpr CGAffineTransform CGAffineTransformMake(double a, double b, double c, double d,
                                                         double tx, double ty) {
  return {a, b, c, d, tx, ty};
}

bool CGRectIsNull(CGRect r);
bool CGRectIsEmpty(CGRect r);
bool CGRectIsInfinite(CGRect r);
// The same rectangle with a non-negative width and height.
CGRect CGRectStandardize(CGRect r);
double CGRectGetMinX(CGRect r);
double CGRectGetMidX(CGRect r);
double CGRectGetMaxX(CGRect r);
double CGRectGetMinY(CGRect r);
double CGRectGetMidY(CGRect r);
double CGRectGetMaxY(CGRect r);
double CGRectGetWidth(CGRect r);
double CGRectGetHeight(CGRect r);
bool CGRectEqualToRect(CGRect a, CGRect b);
bool CGPointEqualToPoint(CGPoint a, CGPoint b);
bool CGSizeEqualToSize(CGSize a, CGSize b);
bool CGRectContainsPoint(CGRect r, CGPoint p);
bool CGRectContainsRect(CGRect r, CGRect inner);
bool CGRectIntersectsRect(CGRect a, CGRect b);
CGRect CGRectIntersection(CGRect a, CGRect b);
CGRect CGRectUnion(CGRect a, CGRect b);
CGRect CGRectInset(CGRect r, double dx, double dy);
CGRect CGRectOffset(CGRect r, double dx, double dy);
// The smallest rectangle of whole numbers that holds r.
CGRect CGRectIntegral(CGRect r);
enum CGRectEdge { CGRectMinXEdge, CGRectMinYEdge, CGRectMaxXEdge, CGRectMaxYEdge };
void CGRectDivide(CGRect r, CGRect* slice, CGRect* remainder, double amount, CGRectEdge edge);

CGAffineTransform CGAffineTransformMakeTranslation(double tx, double ty);
CGAffineTransform CGAffineTransformMakeScale(double sx, double sy);
CGAffineTransform CGAffineTransformMakeRotation(double angle);
CGAffineTransform CGAffineTransformTranslate(CGAffineTransform t, double tx, double ty);
CGAffineTransform CGAffineTransformScale(CGAffineTransform t, double sx, double sy);
CGAffineTransform CGAffineTransformRotate(CGAffineTransform t, double angle);
// t1 then t2.
CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2);
// The inverse, or t itself when it has none.
CGAffineTransform CGAffineTransformInvert(CGAffineTransform t);
bool CGAffineTransformIsIdentity(CGAffineTransform t);
bool CGAffineTransformEqualToTransform(CGAffineTransform a, CGAffineTransform b);
CGPoint CGPointApplyAffineTransform(CGPoint p, CGAffineTransform t);
CGSize CGSizeApplyAffineTransform(CGSize s, CGAffineTransform t);
// The bounding box of the transformed rectangle.
CGRect CGRectApplyAffineTransform(CGRect r, CGAffineTransform t);

// Text forms: "{x, y}", "{w, h}", "{{x, y}, {w, h}}", "[a, b, c, d, tx, ty]".
// Reading is lenient: missing numbers are 0.
std::shared_ptr<NSString> NSStringFromCGPoint(CGPoint p);
std::shared_ptr<NSString> NSStringFromCGSize(CGSize s);
std::shared_ptr<NSString> NSStringFromCGRect(CGRect r);
std::shared_ptr<NSString> NSStringFromCGAffineTransform(CGAffineTransform t);
CGPoint CGPointFromString(const std::shared_ptr<NSString>& s);
CGSize CGSizeFromString(const std::shared_ptr<NSString>& s);
CGRect CGRectFromString(const std::shared_ptr<NSString>& s);
CGAffineTransform CGAffineTransformFromString(const std::shared_ptr<NSString>& s);

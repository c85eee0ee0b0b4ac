// Paths: move, line, quadratic and cubic segments and closes, in the
// coordinates they were added in (a transform given with an element is
// applied as it is added). Arcs and ellipses become cubic segments.
#pragma once

#include <vector>

#include "Platform/Foundation/Header/CGGeometry.h"
#include "Platform/Foundation/Header/NSObject.h"

enum CGPathElementType : int32_t {
  kCGPathElementMoveToPoint = 0,
  kCGPathElementAddLineToPoint = 1,
  kCGPathElementAddQuadCurveToPoint = 2,
  kCGPathElementAddCurveToPoint = 3,
  kCGPathElementCloseSubpath = 4,
};

struct CGPathElement {
  CGPathElementType type;
  CGPoint* points;  // 1, 1, 2, 3 or 0 points by type
};
using CGPathApplierFunction = void (*)(void* info, const CGPathElement* element);

class CGPath : public NSObject {
  NS_CLASS(CGPath, NSObject)

 public:
  struct Element {
    CGPathElementType type;
    CGPoint p[3];
  };
  const std::vector<Element>& elements() const { return elements_; }
  bool isEmpty() const { return elements_.empty(); }
  CGPoint currentPoint() const { return current_; }
  bool isEqual(const id& other) const override;
  id copy() const override;
  id mutableCopy() const override { return copy(); }

  void moveTo(CGPoint p);
  void lineTo(CGPoint p);
  void quadTo(CGPoint c, CGPoint p);
  void curveTo(CGPoint c1, CGPoint c2, CGPoint p);
  void close();
  // An arc of the circle around c from angle a0 to a1 (radians, measured
  // from the x axis towards the y axis), through decreasing angles when
  // clockwise, joined to the current point by a line.
  void arc(CGPoint c, CGFloat radius, CGFloat a0, CGFloat a1, bool clockwise, const CGAffineTransform* m);
  void appendPath(const CGPath& other, const CGAffineTransform* m);
  void applyTransform(const CGAffineTransform& m);
  // Bounds of every point, control points included; CGRectNull when empty.
  CGRect boundingBox() const;
  // Bounds of the curves themselves.
  CGRect pathBoundingBox() const;
  // Whether the point is inside under the nonzero (or even-odd) rule.
  bool contains(CGPoint p, bool evenOdd) const;
  // The path as line segments (curves cut into flat pieces), subpath by
  // subpath; closed says whether each was closed.
  void flatten(std::vector<std::vector<CGPoint>>* polys, std::vector<bool>* closed, double tolerance = 0.1) const;

 private:
  void need();
  std::vector<Element> elements_;
  CGPoint current_{};
  CGPoint start_{};
  bool open_ = false;  // a subpath has begun
};
using CGPathRef = Ref<CGPath>;
using CGMutablePathRef = Ref<CGPath>;

CGMutablePathRef CGPathCreateMutable();
CGPathRef CGPathCreateCopy(const CGPathRef& path);
CGMutablePathRef CGPathCreateMutableCopy(const CGPathRef& path);
CGPathRef CGPathCreateCopyByTransformingPath(const CGPathRef& path, const CGAffineTransform* m);
CGPathRef CGPathCreateWithRect(CGRect rect, const CGAffineTransform* m);
CGPathRef CGPathCreateWithEllipseInRect(CGRect rect, const CGAffineTransform* m);
CGPathRef CGPathCreateWithRoundedRect(CGRect rect, CGFloat cornerWidth, CGFloat cornerHeight,
                                      const CGAffineTransform* m);

void CGPathMoveToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathAddLineToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathAddQuadCurveToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat cpx, CGFloat cpy,
                               CGFloat x, CGFloat y);
void CGPathAddCurveToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat cp1x, CGFloat cp1y,
                           CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y);
void CGPathCloseSubpath(const CGMutablePathRef& path);
void CGPathAddRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect rect);
void CGPathAddRects(const CGMutablePathRef& path, const CGAffineTransform* m, const CGRect* rects, size_t count);
void CGPathAddLines(const CGMutablePathRef& path, const CGAffineTransform* m, const CGPoint* points, size_t count);
void CGPathAddEllipseInRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect rect);
void CGPathAddArc(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius,
                  CGFloat startAngle, CGFloat endAngle, bool clockwise);
void CGPathAddRelativeArc(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y,
                          CGFloat radius, CGFloat startAngle, CGFloat delta);
void CGPathAddArcToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x1, CGFloat y1,
                         CGFloat x2, CGFloat y2, CGFloat radius);
void CGPathAddRoundedRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect rect,
                          CGFloat cornerWidth, CGFloat cornerHeight);
void CGPathAddPath(const CGMutablePathRef& path, const CGAffineTransform* m, const CGPathRef& other);

bool CGPathIsEmpty(const CGPathRef& path);
bool CGPathIsRect(const CGPathRef& path, CGRect* rect);
CGPoint CGPathGetCurrentPoint(const CGPathRef& path);
CGRect CGPathGetBoundingBox(const CGPathRef& path);
CGRect CGPathGetPathBoundingBox(const CGPathRef& path);
bool CGPathContainsPoint(const CGPathRef& path, const CGAffineTransform* m, CGPoint point, bool eoFill);
bool CGPathEqualToPath(const CGPathRef& a, const CGPathRef& b);
void CGPathApply(const CGPathRef& path, void* info, CGPathApplierFunction function);
inline void CGPathRelease(const CGPathRef&) {}

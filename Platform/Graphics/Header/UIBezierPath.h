// UIBezierPath: a CGPath with its own line style, drawn into the current
// context. Angles of arcs run clockwise on screen (y down) when clockwise.
#pragma once

#include "Platform/Graphics/Header/CGContext.h"

using UIRectCorner = NSUInteger;
constexpr UIRectCorner UIRectCornerTopLeft = 1 << 0;
constexpr UIRectCorner UIRectCornerTopRight = 1 << 1;
constexpr UIRectCorner UIRectCornerBottomLeft = 1 << 2;
constexpr UIRectCorner UIRectCornerBottomRight = 1 << 3;
constexpr UIRectCorner UIRectCornerAllCorners = 0xF;

class UIBezierPath : public NSObject {
  NS_CLASS(UIBezierPath, NSObject)

 public:
  static Ref<UIBezierPath> bezierPath();
  static Ref<UIBezierPath> bezierPathWithRect(CGRect rect);
  static Ref<UIBezierPath> bezierPathWithOvalInRect(CGRect rect);
  static Ref<UIBezierPath> bezierPathWithRoundedRect_cornerRadius(CGRect rect, CGFloat radius);
  static Ref<UIBezierPath> bezierPathWithRoundedRect_byRoundingCorners_cornerRadii(CGRect rect, UIRectCorner corners,
                                                                                   CGSize radii);
  static Ref<UIBezierPath> bezierPathWithArcCenter_radius_startAngle_endAngle_clockwise(CGPoint center, CGFloat radius,
                                                                                        CGFloat startAngle,
                                                                                        CGFloat endAngle,
                                                                                        bool clockwise);
  static Ref<UIBezierPath> bezierPathWithCGPath(const CGPathRef& path);
  Ref<UIBezierPath> init();

  void moveToPoint(CGPoint p);
  void addLineToPoint(CGPoint p);
  void addCurveToPoint_controlPoint1_controlPoint2(CGPoint end, CGPoint c1, CGPoint c2);
  void addQuadCurveToPoint_controlPoint(CGPoint end, CGPoint c);
  void addArcWithCenter_radius_startAngle_endAngle_clockwise(CGPoint center, CGFloat radius, CGFloat startAngle,
                                                             CGFloat endAngle, bool clockwise);
  void closePath();
  void removeAllPoints();
  void appendPath(const Ref<UIBezierPath>& other);
  void applyTransform(CGAffineTransform t);

  CGPathRef CGPath() const { return path_; }
  void setCGPath(const CGPathRef& path);
  bool isEmpty() const { return path_->isEmpty(); }
  CGRect bounds() const;
  CGPoint currentPoint() const { return path_->currentPoint(); }
  bool containsPoint(CGPoint p) const;

  CGFloat lineWidth() const { return lineWidth_; }
  void setLineWidth(CGFloat w) { lineWidth_ = w; }
  CGLineCap lineCapStyle() const { return cap_; }
  void setLineCapStyle(CGLineCap c) { cap_ = c; }
  CGLineJoin lineJoinStyle() const { return join_; }
  void setLineJoinStyle(CGLineJoin j) { join_ = j; }
  CGFloat miterLimit() const { return miter_; }
  void setMiterLimit(CGFloat m) { miter_ = m; }
  bool usesEvenOddFillRule() const { return evenOdd_; }
  void setUsesEvenOddFillRule(bool e) { evenOdd_ = e; }
  void setLineDash_count_phase(const CGFloat* pattern, NSInteger count, CGFloat phase);
  void getLineDash_count_phase(CGFloat* pattern, NSInteger* count, CGFloat* phase) const;

  // In the current context, with its colours and this path's line style.
  void fill() const;
  void fillWithBlendMode_alpha(CGBlendMode mode, CGFloat alpha) const;
  void stroke() const;
  void strokeWithBlendMode_alpha(CGBlendMode mode, CGFloat alpha) const;
  void addClip() const;

  id copy() const override;

 private:
  void applyStyle(const CGContextRef& c) const;
  CGMutablePathRef path_ = CGPathCreateMutable();
  CGFloat lineWidth_ = 1;
  CGLineCap cap_ = kCGLineCapButt;
  CGLineJoin join_ = kCGLineJoinMiter;
  CGFloat miter_ = 10;
  bool evenOdd_ = false;
  std::vector<CGFloat> dash_;
  CGFloat dashPhase_ = 0;
};

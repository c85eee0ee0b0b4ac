// The resources object's drawn backgrounds: buttons, fields, separators,
// borders, gradients and the segmented control's pieces.
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Classes/BaseModule/Categories/Header/UIImage_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Graphics/Header/UIBezierPath.h"
#include "Platform/Graphics/Header/UIGraphics.h"

namespace {

using UIImage_QVExtend::qvDrawImageWithSize_drawingBlock;

constexpr CGSize kButton{30, 30};

CGFloat Hairline() { return 1.0 / UIGraphicsGetMainScreenScale(); }

Ref<UIImage> Caps(const Ref<UIImage>& image, NSInteger left, NSInteger top) {
  return image ? image->stretchableImageWithLeftCapWidth_topCapHeight(left, top) : nullptr;
}

void Fill(const CGContextRef& c, const Ref<UIBezierPath>& path, const Ref<UIColor>& color) {
  if (!color) return;
  CGContextSetFillColorWithColor(c, color->CGColor());
  CGContextAddPath(c, path->CGPath());
  CGContextFillPath(c);
}

void Stroke(const CGContextRef& c, const Ref<UIBezierPath>& path, const Ref<UIColor>& color, CGFloat width) {
  if (!color) return;
  CGContextSetStrokeColorWithColor(c, color->CGColor());
  CGContextSetLineWidth(c, width);
  CGContextAddPath(c, path->CGPath());
  CGContextStrokePath(c);
}

void Line(const CGContextRef& c, CGPoint a, CGPoint b) {
  CGContextMoveToPoint(c, a.x, a.y);
  CGContextAddLineToPoint(c, b.x, b.y);
}

Ref<UIBezierPath> Inner(CGSize s, CGFloat radius) {
  return UIBezierPath::bezierPathWithRoundedRect_cornerRadius(CGRectMake(0.5, 0.5, s.width - 1, s.height - 1),
                                                             radius);
}

// A round button: 2r across, the outline one device pixel.
Ref<UIImage> Round(const Ref<UIColor>& fill, const Ref<UIColor>& stroke, CGFloat r) {
  if (!(r > 0) || !std::isfinite(r)) return nullptr;
  const CGSize size{2 * r, 2 * r};
  auto image = qvDrawImageWithSize_drawingBlock(size, [&](const CGContextRef& c, CGSize s) {
    if (!stroke) {
      Fill(c, UIBezierPath::bezierPathWithRoundedRect_cornerRadius(CGRectMake(0, 0, s.width, s.height), r), fill);
      return;
    }
    auto path = Inner(s, r);
    Fill(c, path, fill);
    Stroke(c, path, stroke, Hairline());
  });
  const auto cap = static_cast<NSInteger>(r);
  return Caps(image, cap, cap);
}

// One piece of the segmented control.
enum class Piece { kLeft, kRight };
enum class Paint { kNormal, kHighlighted, kShelfNormal, kShelfHighlighted };

Ref<UIImage> End(Piece piece, Paint paint) {
  const UIRectCorner corners = piece == Piece::kLeft ? (UIRectCornerTopLeft | UIRectCornerBottomLeft)
                                                      : (UIRectCornerTopRight | UIRectCornerBottomRight);
  const CGFloat x = piece == Piece::kLeft ? 0.5 : -0.5;
  auto image = qvDrawImageWithSize_drawingBlock(kButton, [&](const CGContextRef& c, CGSize s) {
    // The inner edge runs past the image so a row of pieces reads as one.
    auto path = UIBezierPath::bezierPathWithRoundedRect_byRoundingCorners_cornerRadii(
        CGRectMake(x, 0.5, s.width, s.height - 1), corners, CGSizeMake(4, 4));
    const auto grey = UIColor::colorWithRed_green_blue_alpha(0.6, 0.6, 0.6, 1);
    const auto white = UIColor::whiteColor();
    switch (paint) {
      case Paint::kNormal:
        Fill(c, path, white);
        Stroke(c, path, grey, piece == Piece::kLeft ? Hairline() : 1);
        break;
      case Paint::kHighlighted:
        Fill(c, path, grey);
        Stroke(c, path, grey, 2);
        break;
      case Paint::kShelfNormal:
        Stroke(c, path, white, 1);
        break;
      case Paint::kShelfHighlighted:
        Fill(c, path, white);
        Stroke(c, path, white, 2);
        break;
    }
  });
  return piece == Piece::kLeft ? Caps(image, 15, 15) : Caps(image, 6, 6);
}

Ref<UIImage> Middle(int kind) {
  auto image = qvDrawImageWithSize_drawingBlock(kButton, [&](const CGContextRef& c, CGSize s) {
    if (kind == 1) Stroke(c, UIBezierPath::bezierPathWithRect(CGRectMake(0.5, 0.5, s.width - 1, s.height - 1)),
                          UIColor::whiteColor(), 1);
    if (kind == 2) Fill(c, UIBezierPath::bezierPathWithRect(CGRectMake(0, 0, s.width, s.height)),
                        UIColor::whiteColor());
  });
  return Caps(image, 6, 6);
}

Ref<UIImage> Cross(CGFloat alpha) {
  auto image = qvDrawImageWithSize_drawingBlock(CGSizeMake(10, 10), [&](const CGContextRef& c, CGSize s) {
    CGContextSetStrokeColorWithColor(c, UIColor::colorWithRed_green_blue_alpha(0.4, 0.4, 0.4, alpha)->CGColor());
    CGContextSetLineWidth(c, 1);
    Line(c, CGPointMake(0.5, 0.5), CGPointMake(s.width - 0.5, s.width - 0.5));
    Line(c, CGPointMake(s.width - 0.5, 0.5), CGPointMake(0.5, s.height - 0.5));
    CGContextStrokePath(c);
  });
  return Caps(image, 6, 6);
}

// The fourteen pieces, each drawn on its first request.
struct Pieces {
  std::once_flag once[14];
  Ref<UIImage> image[14];
};

Pieces& SegmentPieces() {
  static auto* p = new Pieces;
  return *p;
}

template <class F>
Ref<UIImage> Piece_(int i, F make) {
  Pieces& p = SegmentPieces();
  std::call_once(p.once[i], [&] { p.image[i] = make(); });
  return p.image[i];
}

}  // namespace

Ref<UIImage> QVResourceObjects::makeRectBackgroundWithFillColor(const Ref<UIColor>& fill) const {
  return Caps(UIImage_QVExtend::imageWithColor_size_radius(fill, kButton, 0), 15, 15);
}

Ref<UIImage> QVResourceObjects::makeRectBackgroundWithStrokeColor(const Ref<UIColor>& stroke) const {
  auto image = qvDrawImageWithSize_drawingBlock(kButton, [&](const CGContextRef& c, CGSize s) {
    Stroke(c, UIBezierPath::bezierPathWithRect(CGRectMake(0, 0, s.width, s.height)), stroke, 1);
  });
  return Caps(image, 15, 15);
}

Ref<UIImage> QVResourceObjects::makeCommonButtonBackgroundWithFillColor(const Ref<UIColor>& fill) const {
  return Caps(UIImage_QVExtend::imageWithColor_size_radius(fill, kButton, 4), 15, 15);
}

Ref<UIImage> QVResourceObjects::makeCommonButtonBackgroundWithStrokeColor(const Ref<UIColor>& stroke) const {
  return makeCommonButtonBackgroundWithFillColor_andStrokeColor(nullptr, stroke);
}

Ref<UIImage> QVResourceObjects::makeCommonButtonBackgroundWithFillColor_andStrokeColor(
    const Ref<UIColor>& fill, const Ref<UIColor>& stroke) const {
  auto image = qvDrawImageWithSize_drawingBlock(kButton, [&](const CGContextRef& c, CGSize s) {
    auto path = Inner(s, 4);
    Fill(c, path, fill);
    Stroke(c, path, stroke, 1);
  });
  return Caps(image, 15, 15);
}

Ref<UIImage> QVResourceObjects::makeRoundButtonBackgroundWithFillColor_radius(const Ref<UIColor>& fill,
                                                                             CGFloat radius) const {
  return Round(fill, nullptr, radius);
}

Ref<UIImage> QVResourceObjects::makeRoundButtonBackgroundWithStrokeColor_radius(const Ref<UIColor>& stroke,
                                                                               CGFloat radius) const {
  if (!stroke) return Round(nullptr, UIColor::clearColor(), radius);
  return Round(nullptr, stroke, radius);
}

Ref<UIImage> QVResourceObjects::makeRoundButtonBackgroundWithFillColor_andStrokeColor_radius(
    const Ref<UIColor>& fill, const Ref<UIColor>& stroke, CGFloat radius) const {
  return Round(fill, stroke ? stroke : UIColor::clearColor(), radius);
}

Ref<UIImage> QVResourceObjects::textFieldImageWithFillColor_strokeColor_radius(const Ref<UIColor>& fill,
                                                                              const Ref<UIColor>& stroke,
                                                                              CGFloat radius) const {
  return makeRoundButtonBackgroundWithFillColor_andStrokeColor_radius(fill, stroke, radius);
}

Ref<UIImage> QVResourceObjects::buttonImageForDigest_andState(const Ref<UIColor>& color, NSUInteger state) const {
  return makeRoundButtonBackgroundWithFillColor_radius(color, state == 4 ? 11 : 13);
}

Ref<UIImage> QVResourceObjects::separatorImageWithColor(const Ref<UIColor>& color) const {
  auto image = qvDrawImageWithSize_drawingBlock(CGSizeMake(1, 1), [&](const CGContextRef& c, CGSize) {
    if (!color) return;
    CGContextSetStrokeColorWithColor(c, color->CGColor());
    CGContextSetLineWidth(c, Hairline());
    Line(c, CGPointMake(0, 1), CGPointMake(1, 1));
    CGContextStrokePath(c);
  });
  return Caps(image, 0, 0);
}

Ref<UIImage> QVResourceObjects::borderImageForColor_type(const Ref<UIColor>& color, NSInteger type) const {
  // A colour without RGB components (a pattern) keys as all zero.
  CGFloat r = 0, g = 0, b = 0, a = 0;
  if (!color || !color->getRed_green_blue_alpha(&r, &g, &b, &a)) r = g = b = a = 0;
  char key[160];
  std::snprintf(key, sizeof key, "img_%.3f_%.3f_%.3f_%.3f_%ld", r, g, b, a, static_cast<long>(type));

  static auto* cache = new std::unordered_map<std::string, Ref<UIImage>>;
  if (auto it = cache->find(key); it != cache->end()) return it->second;

  auto image = qvDrawImageWithSize_drawingBlock(CGSizeMake(5, 5), [&](const CGContextRef& c, CGSize s) {
    if (!color) return;
    CGContextSetStrokeColorWithColor(c, color->CGColor());
    CGContextSetLineWidth(c, Hairline());
    if (type & 1) Line(c, CGPointMake(0, 0), CGPointMake(s.width, 0));
    if (type & 2) Line(c, CGPointMake(0, 0), CGPointMake(0, s.height));
    if (type & 4) Line(c, CGPointMake(0, s.height), CGPointMake(s.width, s.height));
    if (type & 8) Line(c, CGPointMake(s.width, 0), CGPointMake(s.width, s.height));
    CGContextStrokePath(c);
  });
  image = Caps(image, 3, 3);
  if (image) (*cache)[key] = image;
  return image;
}

Ref<UIImage> QVResourceObjects::createCompassWithSize_color_andSecondColor_andIsHorizontal(
    CGSize size, const Ref<UIColor>& first, const Ref<UIColor>& second, bool horizontal) const {
  CGFloat comps[8];
  if (!first || !second || !first->getRed_green_blue_alpha(&comps[0], &comps[1], &comps[2], &comps[3]) ||
      !second->getRed_green_blue_alpha(&comps[4], &comps[5], &comps[6], &comps[7]))
    return nullptr;
  UIGraphicsBeginImageContextWithOptions(size, false, 1);
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return nullptr;
  const CGFloat locations[2] = {0, 1};
  auto gradient = CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), comps, locations, 2);
  CGContextSaveGState(c);
  CGContextAddRect(c, CGRectMake(0, 0, size.width, size.height));
  CGContextClip(c);
  const CGPoint end = horizontal ? CGPointMake(size.width, 0) : CGPointMake(0, size.height);
  CGContextDrawLinearGradient(c, gradient, CGPointMake(0, 0), end,
                              kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
  CGContextRestoreGState(c);
  Ref<UIImage> image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

Ref<UIImage> QVResourceObjects::leftButtonImageNormalState() const {
  return Piece_(0, [] { return End(Piece::kLeft, Paint::kNormal); });
}
Ref<UIImage> QVResourceObjects::leftButtonImagehighlightedState() const {
  return Piece_(1, [] { return End(Piece::kLeft, Paint::kHighlighted); });
}
Ref<UIImage> QVResourceObjects::leftShelfButtonImageNormalState() const {
  return Piece_(2, [] { return End(Piece::kLeft, Paint::kShelfNormal); });
}
Ref<UIImage> QVResourceObjects::leftShelfButtonImageHighlightedState() const {
  return Piece_(3, [] { return End(Piece::kLeft, Paint::kShelfHighlighted); });
}
Ref<UIImage> QVResourceObjects::middleButtonImageNormalState() const {
  return Piece_(4, [] { return Middle(0); });
}
Ref<UIImage> QVResourceObjects::middleButtonImagehighlightedState() const {
  return Piece_(5, [] { return Middle(0); });
}
Ref<UIImage> QVResourceObjects::middleShelfButtonImageNormalState() const {
  return Piece_(6, [] { return Middle(1); });
}
Ref<UIImage> QVResourceObjects::middleShelfButtonImageHighlightedState() const {
  return Piece_(7, [] { return Middle(2); });
}
Ref<UIImage> QVResourceObjects::rightButtonImageNormalState() const {
  return Piece_(8, [] { return End(Piece::kRight, Paint::kNormal); });
}
Ref<UIImage> QVResourceObjects::rightButtonImagehighlightedState() const {
  return Piece_(9, [] { return End(Piece::kRight, Paint::kHighlighted); });
}
Ref<UIImage> QVResourceObjects::rightShelfButtonImageNormalState() const {
  return Piece_(10, [] { return End(Piece::kRight, Paint::kShelfNormal); });
}
Ref<UIImage> QVResourceObjects::rightShelfButtonImageHighlightedState() const {
  return Piece_(11, [] { return End(Piece::kRight, Paint::kShelfHighlighted); });
}
Ref<UIImage> QVResourceObjects::closeButtonImageNormalState() const {
  return Piece_(12, [] { return Cross(1); });
}
Ref<UIImage> QVResourceObjects::closeButtonImagelinehightedState() const {
  return Piece_(13, [] { return Cross(0.5); });
}

// Colour-keyed grounds, segment grounds and the tool-button layout.
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIFont_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/UIImage_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Graphics/Header/UIBezierPath.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace UIButton_QVExtend {
namespace {

using Cache = std::unordered_map<std::string, Ref<UIImage>>;

// Made once; read and filled on the main thread only, so unlocked.
Cache& FlatCache() {
  static std::once_flag once;
  static Cache* cache;
  std::call_once(once, [] { cache = new Cache(); });
  return *cache;
}
Cache& RoundCache() {
  static std::once_flag once;
  static Cache* cache;
  std::call_once(once, [] { cache = new Cache(); });
  return *cache;
}

std::string Key(const Ref<UIColor>& stroke, const Ref<UIColor>& fill) {
  CGFloat s[4] = {0, 0, 0, 0}, f[4] = {0, 0, 0, 0};
  if (stroke) stroke->getRed_green_blue_alpha(&s[0], &s[1], &s[2], &s[3]);
  if (fill) fill->getRed_green_blue_alpha(&f[0], &f[1], &f[2], &f[3]);
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.2f_%.2f_%.2f_%.2f-%.2f_%.2f_%.2f_%.2f", s[0], s[1], s[2], s[3], f[0], f[1], f[2],
                f[3]);
  return buf;
}

void ApplyKeyed(const Ref<UIButton>& b, Cache& cache, const std::string& key, const Ref<UIColor>& stroke,
                const Ref<UIColor>& fill, const Ref<UIColor>& text, CGFloat radius) {
  auto& image = cache[key];
  if (!image) {
    image = QVResourceObjects::shareObject()->makeRoundButtonBackgroundWithFillColor_andStrokeColor_radius(fill, stroke,
                                                                                                          radius);
  }
  b->setBackgroundImage_forState(image, UIControlStateNormal);
  b->setTitleColor_forState(text, UIControlStateNormal);
  b->setTitleColor_forState(text ? text->colorWithAlphaComponent(0.7) : nullptr, UIControlStateHighlighted);
}

float RoundHalfAway(float v) { return std::round(v); }

enum class Segment { kLeft, kMiddle, kRight };

Ref<UIImage> Draw(CGSize size, const Ref<UIBezierPath>& path, const Ref<UIColor>& fill, const Ref<UIColor>& stroke,
                  CGFloat lineWidth) {
  return UIImage_QVExtend::qvDrawImageWithSize_drawingBlock(size, [&](const CGContextRef& c, CGSize) {
    if (fill) {
      CGContextSetFillColorWithColor(c, fill->CGColor());
      CGContextAddPath(c, path->CGPath());
      CGContextFillPath(c);
    }
    if (stroke) {
      CGContextSetStrokeColorWithColor(c, stroke->CGColor());
      CGContextSetLineWidth(c, lineWidth);
      CGContextAddPath(c, path->CGPath());
      CGContextStrokePath(c);
    }
  });
}

Ref<UIBezierPath> SegmentPath(Segment seg, CGFloat w, CGFloat h, CGFloat radius, CGFloat leftWidthExtra) {
  Ref<UIBezierPath> path;
  switch (seg) {
    case Segment::kLeft:
      path = UIBezierPath::bezierPathWithRoundedRect_byRoundingCorners_cornerRadii(
          CGRectMake(0.5, 0.5, w + leftWidthExtra, h - 1), UIRectCornerTopLeft | UIRectCornerBottomLeft,
          CGSizeMake(radius, radius));
      break;
    case Segment::kMiddle: path = UIBezierPath::bezierPathWithRect(CGRectMake(0.5, 0.5, w - 1, h - 1)); break;
    case Segment::kRight:
      path = UIBezierPath::bezierPathWithRoundedRect_byRoundingCorners_cornerRadii(
          CGRectMake(-0.5, 0.5, w, h - 1), UIRectCornerTopRight | UIRectCornerBottomRight, CGSizeMake(radius, radius));
      break;
  }
  path->closePath();
  return path;
}

Ref<UIImage> Pill(Segment seg, const Ref<UIButton>& b, const Ref<UIColor>& fill, const Ref<UIColor>& stroke) {
  if (!b) return nullptr;
  const CGFloat H = b->bounds().size.height;
  const CGFloat W = 2 * H;
  if (!(H > 0) || !std::isfinite(H)) return nullptr;
  const CGFloat R = RoundHalfAway(static_cast<float>(H * 0.5));
  const CGFloat scale = UIScreen::mainScreen()->scale();
  auto image = Draw(CGSizeMake(W, H), SegmentPath(seg, W, H, R, 1), fill, stroke, 1 / (scale > 0 ? scale : 1));
  if (!image) return nullptr;
  return image->stretchableImageWithLeftCapWidth_topCapHeight(
      static_cast<NSInteger>(RoundHalfAway(static_cast<float>(W * 0.5))),
      static_cast<NSInteger>(RoundHalfAway(static_cast<float>(H * 0.5))));
}

Ref<UIImage> Square(Segment seg, const Ref<UIColor>& fill, const Ref<UIColor>& stroke) {
  auto image = Draw(CGSizeMake(30, 30), SegmentPath(seg, 30, 30, 4, 0), fill, stroke, 1);
  if (!image) return nullptr;
  const NSInteger cap = seg == Segment::kLeft ? 15 : 6;
  return image->stretchableImageWithLeftCapWidth_topCapHeight(cap, cap);
}

Ref<UIColor> Rgb(int r, int g, int b, double a = 1) {
  return UIColor::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, a);
}

}  // namespace

Ref<NSString> backgroundKeyForStrokeColor_fillColor(const Ref<UIColor>& stroke, const Ref<UIColor>& fill) {
  return NSString::fromUTF8(Key(stroke, fill).c_str());
}

void makeFlatButtonWithStrockColor_fillColor_textCorlor(const Ref<UIButton>& button, const Ref<UIColor>& stroke,
                                                        const Ref<UIColor>& fill, const Ref<UIColor>& text) {
  if (!button) return;
  ApplyKeyed(button, FlatCache(), Key(stroke, fill), stroke, fill, text, 4);
}
void makeFlatButtonWithStrockColor_textCorlor(const Ref<UIButton>& button, const Ref<UIColor>& stroke,
                                              const Ref<UIColor>& text) {
  makeFlatButtonWithStrockColor_fillColor_textCorlor(button, stroke, UIColor::clearColor(), text);
}
void makeFlatButtonWithStrockColor(const Ref<UIButton>& button, const Ref<UIColor>& stroke) {
  makeFlatButtonWithStrockColor_textCorlor(button, stroke, stroke);
}

void makeRoundButtonWithStrockColor_fillColor_textCorlor(const Ref<UIButton>& button, const Ref<UIColor>& stroke,
                                                         const Ref<UIColor>& fill, const Ref<UIColor>& text) {
  if (!button) return;
  const CGFloat radius = button->bounds().size.height * 0.5;
  // The radius is part of the key: a shorter button must not get a taller
  // one's ground, whose caps would exceed its own height.
  char r[32];
  std::snprintf(r, sizeof r, "-%.2f", radius);
  ApplyKeyed(button, RoundCache(), Key(stroke, fill) + r, stroke, fill, text, radius);
}
void makeRoundButtonWithStrockColor_textCorlor(const Ref<UIButton>& button, const Ref<UIColor>& stroke,
                                               const Ref<UIColor>& text) {
  makeRoundButtonWithStrockColor_fillColor_textCorlor(button, stroke, UIColor::clearColor(), text);
}
void makeRoundButtonWithStrockColor(const Ref<UIButton>& button, const Ref<UIColor>& stroke) {
  makeRoundButtonWithStrockColor_textCorlor(button, stroke, stroke);
}

Ref<UIImage> makeLeftRoundSegmentedButtonBackgroundWithFillColor_andStrokeColor(const Ref<UIButton>& b,
                                                                                const Ref<UIColor>& fill,
                                                                                const Ref<UIColor>& stroke) {
  return Pill(Segment::kLeft, b, fill, stroke);
}
Ref<UIImage> makeMiddleRoundSegmentedButtonBackgroundWithFillColor_andStrokeColor(const Ref<UIButton>& b,
                                                                                  const Ref<UIColor>& fill,
                                                                                  const Ref<UIColor>& stroke) {
  return Pill(Segment::kMiddle, b, fill, stroke);
}
Ref<UIImage> makeRightRoundSegmentedButtonBackgroundWithFillColor_andStrokeColor(const Ref<UIButton>& b,
                                                                                 const Ref<UIColor>& fill,
                                                                                 const Ref<UIColor>& stroke) {
  return Pill(Segment::kRight, b, fill, stroke);
}
Ref<UIImage> makeLeftSegmentedButtonBackgroundWithFillColor_andStrokeColor(const Ref<UIButton>&,
                                                                           const Ref<UIColor>& fill,
                                                                           const Ref<UIColor>& stroke) {
  return Square(Segment::kLeft, fill, stroke);
}
Ref<UIImage> makeMiddleSegmentedButtonBackgroundWithFillColor_andStrokeColor(const Ref<UIButton>&,
                                                                             const Ref<UIColor>& fill,
                                                                             const Ref<UIColor>& stroke) {
  return Square(Segment::kMiddle, fill, stroke);
}
Ref<UIImage> makeRightSegmentedButtonBackgroundWithFillColor_andStrokeColor(const Ref<UIButton>&,
                                                                            const Ref<UIColor>& fill,
                                                                            const Ref<UIColor>& stroke) {
  return Square(Segment::kRight, fill, stroke);
}

void makeFlatSegmentedButtonWithStyle_andNightTheme(const Ref<UIButton>& b, int32_t style, bool night) {
  if (!b) return;
  b->setBackgroundColor(UIColor::clearColor());
  b->setAdjustsImageWhenHighlighted(false);
  if (static_cast<uint32_t>(style) > 11) return;
  const int position = style % 3, group = style / 3;
  auto make = [&](const Ref<UIColor>& fill, const Ref<UIColor>& stroke) {
    return position == 0   ? makeLeftSegmentedButtonBackgroundWithFillColor_andStrokeColor(b, fill, stroke)
           : position == 1 ? makeMiddleSegmentedButtonBackgroundWithFillColor_andStrokeColor(b, fill, stroke)
                           : makeRightSegmentedButtonBackgroundWithFillColor_andStrokeColor(b, fill, stroke);
  };
  auto white = [](double a = 1) { return UIColor::colorWithWhite_alpha(1, a); };
  Ref<UIColor> line, normalFill, titleNormal, titleSelected, titleHighlighted;
  switch (group) {
    case 0:
      line = Rgb(136, 136, 136), normalFill = UIColor::clearColor();
      titleNormal = titleHighlighted = line;
      titleSelected = night ? UIColor::blackColor() : white();
      break;
    case 1:
      line = Rgb(136, 136, 136), normalFill = UIColor::clearColor();
      titleNormal = titleSelected = titleHighlighted = white();
      break;
    case 2:
      line = white(), normalFill = UIColor::clearColor();
      titleNormal = titleHighlighted = white(0.5);
      titleSelected = Rgb(102, 102, 102);
      break;
    default:
      line = Rgb(153, 153, 153), normalFill = white();
      titleNormal = titleHighlighted = Rgb(102, 102, 102);
      titleSelected = white();
      break;
  }
  b->setBackgroundImage_forState(make(normalFill, line), UIControlStateNormal);
  b->setBackgroundImage_forState(make(line, line), UIControlStateSelected);
  b->setBackgroundImage_forState(make(line->colorWithAlphaComponent(0.1), line), UIControlStateHighlighted);
  b->setTitleColor_forState(titleNormal, UIControlStateNormal);
  b->setTitleColor_forState(titleSelected, UIControlStateSelected);
  b->setTitleColor_forState(titleHighlighted, UIControlStateHighlighted);
}

void normalizeToolButton(const Ref<UIButton>& b) {
  if (!b) return;
  const float gap = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(0, 4, 4);
  const CGRect image = b->imageView()->frame();
  b->setTitleEdgeInsets(UIEdgeInsets{0, -image.size.width, -(gap + image.size.height), 0});
  auto label = b->titleLabel();
  CGSize text = CGSizeZero;
  if (label->text()) text = NSString_NSStringDrawing::sizeWithAttributes(label->text(), UIFont_QvExtend::stringAttributesForFont(label->font()));
  b->setImageEdgeInsets(UIEdgeInsets{-(gap + text.height), 0, 0, -text.width});
}

}  // namespace UIButton_QVExtend

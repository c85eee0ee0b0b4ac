#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"

#include <cmath>
#include <vector>

#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/CALayer.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/UIKit/Header/UIScrollView.h"

namespace UIView_QVExtend {

namespace {

constexpr UIViewAutoresizing kFill = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;  // 18

CGFloat DevicePixel() {
  const CGFloat scale = UIScreen::mainScreen()->scale();
  return scale > 0 ? 1 / scale : 1;
}

Ref<UIColor> LineColorA() { return QVResourceObjects::shareObject()->generalLineColorA(); }

void ReplaceLine(const Ref<UIView>& view, NSInteger tag, CGRect frame, const Ref<UIColor>& color,
                 UIViewAutoresizing mask) {
  if (Ref<UIView> old = view->viewWithTag(tag)) old->removeFromSuperview();
  auto line = UIView::new_()->initWithFrame(frame);
  line->setBackgroundColor(color);
  line->setAutoresizingMask(mask);
  line->setTag(tag);
  view->addSubview(line);
}

Ref<UIImageView> Picture(const char* name) {
  return UIImageView::new_()->initWithImage(QVResourceObjects::imageForName(NSString::fromUTF8(name)));
}

Ref<CAGradientLayer> GradientMask(const Ref<UIView>& view) {
  auto mask = as<CAGradientLayer>(view->layer()->mask());
  if (!mask) {
    mask = CAGradientLayer::layer();
    view->layer()->setMask(mask);
  }
  mask->setFrame(view->bounds());
  return mask;
}

Ref<NSArray> Locations(std::vector<float> values) {
  auto list = NSMutableArray::array();
  for (float v : values) list->addObject(box(v));
  return list;
}

// A fade of length l at both ends of extent; unlaid-out views get a hard
// edge rather than NaN locations.
void Fade(const Ref<UIView>& view, CGFloat length, CGFloat extent, CGPoint start, CGPoint end) {
  auto mask = GradientMask(view);
  const id clear = UIColor::colorWithWhite_alpha(0, 0)->CGColor();
  const id white = UIColor::whiteColor()->CGColor();
  mask->setColors(NSArray::of({clear, white, white, clear}));
  const float f = extent > 0 ? static_cast<float>(length / extent) : 0.0f;
  mask->setLocations(Locations({0, f, 1 - f, 1}));
  mask->setStartPoint(start);
  mask->setEndPoint(end);
}

void AlphaRamp(const Ref<UIView>& view, CGFloat from, CGFloat to, CGPoint start, CGPoint end) {
  auto mask = GradientMask(view);
  mask->setColors(NSArray::of({UIColor::colorWithWhite_alpha(0, from)->CGColor(),
                               UIColor::colorWithWhite_alpha(0, to)->CGColor()}));
  mask->setLocations(Locations({0, 1}));
  mask->setStartPoint(start);
  mask->setEndPoint(end);
}

bool Inside(const Ref<UIView>& view, CGPoint p) { return CGRectContainsPoint(view->bounds(), p); }

}  // namespace

void setBorderWithColor_style(const Ref<UIView>& view, const Ref<UIColor>& color, NSInteger edges) {
  if (!view) return;
  auto border = as<UIImageView>(viewWithTag_recursively(view, kBorderImageTag, false));
  if (edges == 0) {
    if (border) border->removeFromSuperview();
    return;
  }
  if (!border) {
    border = UIImageView::new_()->initWithFrame(view->bounds());
    border->setAutoresizingMask(kFill);
    border->setTag(kBorderImageTag);
    view->insertSubview_atIndex(border, 0);
  }
  border->setImage(QVResourceObjects::shareObject()->borderImageForColor_type(color, edges));
}

void makeDefaultUpLine_lineColor_lineThick(const Ref<UIView>& view, CGFloat inset, const Ref<UIColor>& color,
                                           CGFloat thickness) {
  if (!view) return;
  ReplaceLine(view, kTopLineTag, CGRectMake(inset, 0, view->frame().size.width - inset, thickness), color,
              UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
}
void makeDefaultUpLine_lineColor(const Ref<UIView>& view, CGFloat inset, const Ref<UIColor>& color) {
  makeDefaultUpLine_lineColor_lineThick(view, inset, color, 1);
}
void makeDefaultUpLine(const Ref<UIView>& view, CGFloat inset) { makeDefaultUpLine_lineColor(view, inset, LineColorA()); }
void makeDefaultUpLineWithColor(const Ref<UIView>& view, const Ref<UIColor>& color) {
  makeDefaultUpLine_lineColor_lineThick(view, 0, color, DevicePixel());
}

void makeDefaultUnderLine_lineColor_lineThick(const Ref<UIView>& view, CGFloat inset, const Ref<UIColor>& color,
                                              CGFloat thickness) {
  if (!view) return;
  const CGSize size = view->frame().size;
  ReplaceLine(view, kBottomLineTag, CGRectMake(inset, size.height - thickness, size.width - inset, thickness), color,
              UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
}
void makeDefaultUnderLine_lineColor(const Ref<UIView>& view, CGFloat inset, const Ref<UIColor>& color) {
  makeDefaultUnderLine_lineColor_lineThick(view, inset, color, 1);
}
void makeDefaultUnderLine(const Ref<UIView>& view, CGFloat inset) {
  makeDefaultUnderLine_lineColor(view, inset, LineColorA());
}
void makeDefaultUnderLineWithColor(const Ref<UIView>& view, const Ref<UIColor>& color) {
  makeDefaultUnderLine_lineColor_lineThick(view, 0, color, DevicePixel());
}

void makeDefaultVerticalLine_lineColor(const Ref<UIView>& view, CGRect rect, const Ref<UIColor>& color) {
  if (!view) return;
  ReplaceLine(view, kVerticalLineTag, rect, color,
              UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                  UIViewAutoresizingFlexibleHeight);
}

void createLineWithRect_borderColor_andStorkeColor(const Ref<UIView>& view, CGRect rect, const Ref<UIColor>& first,
                                                   const Ref<UIColor>& second) {
  if (!view) return;
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(1, 2), false, 1);
  Ref<UIImage> image;
  if (CGContextRef c = UIGraphicsGetCurrentContext()) {
    CGContextSetLineWidth(c, 1);
    const Ref<UIColor> rows[] = {first, second};
    for (int row = 0; row < 2; ++row) {
      if (!rows[row]) continue;
      CGContextSetStrokeColorWithColor(c, rows[row]->CGColor());
      CGContextMoveToPoint(c, 0, row + 0.5);
      CGContextAddLineToPoint(c, 1, row + 0.5);
      CGContextStrokePath(c);
    }
    image = UIGraphicsGetImageFromCurrentImageContext();
  }
  UIGraphicsEndImageContext();
  auto line = UIImageView::new_()->initWithImage(image ? image->stretchableImageWithLeftCapWidth_topCapHeight(0, 0)
                                                       : nullptr);
  line->setFrame(rect);
  line->setAlpha(0.4);
  view->addSubview(line);
}

void addStretchableBackgroundImage_leftCapWidth_topCapWidth(const Ref<UIView>& view, const Ref<NSString>& name,
                                                            NSInteger leftCap, NSInteger topCap) {
  if (!view) return;
  view->setBackgroundColor(UIColor::clearColor());
  Ref<UIImage> image = QVResourceObjects::imageForName(name);
  auto back = UIImageView::new_()->initWithImage(
      image ? image->stretchableImageWithLeftCapWidth_topCapHeight(leftCap, topCap) : nullptr);
  back->setFrame(view->bounds());
  back->setAutoresizingMask(kFill);
  back->setContentMode(UIViewContentModeScaleToFill);
  view->insertSubview_atIndex(back, 0);
}
void makeNormalGrayBackgroundView(const Ref<UIView>& view) {
  addStretchableBackgroundImage_leftCapWidth_topCapWidth(view, "bg_button_updown_gray_normal"_ns, 8, 8);
}
void makeUpperGrayBackgroundView(const Ref<UIView>& view) {
  addStretchableBackgroundImage_leftCapWidth_topCapWidth(view, "bg_button_up_gray_normal"_ns, 8, 8);
}
void makeLowerGrayBackgroundView(const Ref<UIView>& view) {
  addStretchableBackgroundImage_leftCapWidth_topCapWidth(view, "bg_button_down_gray_normal"_ns, 8, 1);
}
void makeMiddleGrayBackgroundView(const Ref<UIView>& view) {
  addStretchableBackgroundImage_leftCapWidth_topCapWidth(view, "bg_button_gray_normal"_ns, 0, 0);
}

void addRoundTopCorner(const Ref<UIView>& view) {
  if (!view) return;
  auto left = Picture("corner_left");
  left->setFrame(CGRectMake(0, 0, left->frame().size.width, left->frame().size.height));
  left->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleBottomMargin);
  view->addSubview(left);
  auto right = Picture("corner_right");
  const CGSize r = right->frame().size;
  right->setFrame(CGRectMake(view->frame().size.width - r.width, 0, r.width, r.height));
  right->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleBottomMargin);
  view->addSubview(right);
}

void makeRightArrowImageWithEdgeInset(const Ref<UIView>& view, UIEdgeInsets insets) {
  if (!view) return;
  auto arrow = Picture("v4_arrow_right");
  const CGSize a = arrow->frame().size, v = view->frame().size;
  arrow->setFrame(CGRectMake(v.width - insets.right - a.width,
                             insets.top + (v.height - insets.top - insets.bottom - a.height) / 2, a.width, a.height));
  arrow->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin |
                             UIViewAutoresizingFlexibleBottomMargin);
  view->addSubview(arrow);
}

void removeAllSubviews(const Ref<UIView>& view) {
  if (!view) return;
  const std::vector<Ref<UIView>> copy = view->subviewList();
  for (const auto& v : copy) v->removeFromSuperview();
}

void gradientMaskTopBottom(const Ref<UIView>& view, CGFloat length) {
  if (view) Fade(view, length, view->bounds().size.height, CGPointMake(0.5, 0), CGPointMake(0.5, 1));
}
void gradientMaskLeftRight(const Ref<UIView>& view, CGFloat length) {
  if (view) Fade(view, length, view->bounds().size.width, CGPointMake(0, 0.5), CGPointMake(1, 0.5));
}
void gradientVerticalMaskWithTopAlpha_bottomAlpha(const Ref<UIView>& view, CGFloat top, CGFloat bottom) {
  if (view) AlphaRamp(view, top, bottom, CGPointMake(0.5, 0), CGPointMake(0.5, 1));
}
void gradientHorizontalMaskWithLeftAlpha_rightAlpha(const Ref<UIView>& view, CGFloat left, CGFloat right) {
  if (view) AlphaRamp(view, left, right, CGPointMake(0, 0.5), CGPointMake(1, 0.5));
}
void realignGradientMask(const Ref<UIView>& view) {
  if (!view || !view->layer()->mask()) return;
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  view->layer()->mask()->setFrame(view->bounds());
  CATransaction::commit();
}

void makeDefaultShadow(const Ref<UIView>& view) {
  if (!view) return;
  const auto& layer = view->layer();
  layer->setShadowColor(UIColor::colorWithWhite_alpha(0, 0.2)->CGColor());
  layer->setShadowOpacity(1.0f);
  layer->setShadowRadius(2.0);
  layer->setShadowOffset(CGSizeMake(0, 1.5));
}

Ref<UIImage> qvScreenShotWithRect_offset_useDefaultScale(const Ref<UIView>& view, CGRect rect, CGPoint offset,
                                                        bool useDefaultScale) {
  if (!view) return nullptr;
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(rect.size.width + offset.x, rect.size.height + offset.y), false,
                                         useDefaultScale ? UIScreen::mainScreen()->scale() : 1);
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) {
    UIGraphicsEndImageContext();
    return nullptr;
  }
  CGContextTranslateCTM(c, offset.x - rect.origin.x, offset.y - rect.origin.y);
  view->layer()->renderInContext(c);
  // Full-screen shots are large: the image takes the context's pixels.
  return UIGraphicsEndImageContextTakingImage();
}
Ref<UIImage> qvScreenShotWithRect(const Ref<UIView>& view, CGRect rect) {
  return qvScreenShotWithRect_offset_useDefaultScale(view, rect, CGPointZero, true);
}
Ref<UIImage> qvScreenShot(const Ref<UIView>& view) { return view ? qvScreenShotWithRect(view, view->bounds()) : nullptr; }

void qvAlignedSetCenter(const Ref<UIView>& view, CGPoint center) {
  if (!view) return;
  CGRect f = view->frame();
  f.origin = CGPointMake(std::round(center.x - f.size.width / 2), std::round(center.y - f.size.height / 2));
  view->setFrame(f);
}

void qvMoveToHorizontalX(const Ref<UIView>& view, CGFloat x) {
  if (!view) return;
  const CGRect f = view->frame();
  auto whole = [](CGFloat v) { return static_cast<CGFloat>(std::round(static_cast<float>(v))); };
  view->setFrame(CGRectMake(whole(x), whole(f.origin.y), whole(f.size.width), whole(f.size.height)));
}

void qvSetLocation(const Ref<UIView>& view, CGPoint origin) {
  if (!view) return;
  CGRect f = view->frame();
  if (CGPointEqualToPoint(f.origin, origin)) return;
  f.origin = origin;
  view->setFrame(f);
}
void qvMoveView(const Ref<UIView>& view, CGSize delta) {
  if (!view) return;
  const CGPoint o = view->frame().origin;
  qvSetLocation(view, CGPointMake(o.x + delta.width, o.y + delta.height));
}

CGPoint qvTopLeftPoint(const Ref<UIView>& v) { return v->frame().origin; }
CGPoint qvTopRightPoint(const Ref<UIView>& v) {
  const CGRect f = v->frame();
  return CGPointMake(f.origin.x + f.size.width, f.origin.y);
}
CGPoint qvBottomLeftPoint(const Ref<UIView>& v) {
  const CGRect f = v->frame();
  return CGPointMake(f.origin.x, f.origin.y + f.size.height);
}
CGPoint qvBottomRightPoint(const Ref<UIView>& v) {
  const CGRect f = v->frame();
  return CGPointMake(f.origin.x + f.size.width, f.origin.y + f.size.height);
}

bool qvContainsGesture(const Ref<UIView>& view, const Ref<UIGestureRecognizer>& gesture) {
  return view && gesture && Inside(view, gesture->locationInView(view));
}
bool qvContainsTouch(const Ref<UIView>& view, const Ref<UITouch>& touch) {
  return view && touch && Inside(view, touch->locationInView(view));
}

Ref<UIView> viewWithTag_recursively(const Ref<UIView>& view, NSInteger tag, bool recursively) {
  if (!view) return nullptr;
  if (recursively) return view->viewWithTag(tag);
  for (const auto& v : view->subviewList())
    if (v->tag() == tag) return v;
  return nullptr;
}

Ref<UIView> qvExtendGetActiveView(const Ref<UIView>& view) {
  if (!view) return nullptr;
  if (view->isFirstResponder()) return view;
  for (const auto& v : view->subviewList())
    if (Ref<UIView> found = qvExtendGetActiveView(v)) return found;
  return nullptr;
}

void enableAllScrollsToTop(const Ref<UIView>& view, bool flag) {
  if (!view) return;
  if (auto scroll = as<UIScrollView>(view)) {
    scroll->setScrollsToTop(flag);
    return;
  }
  for (const auto& v : view->subviewList()) enableAllScrollsToTop(v, flag);
}

}  // namespace UIView_QVExtend

#include "Classes/BaseModule/Views/Header/UIView_UIViewRoundRect.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIImageView.h"

namespace UIView_UIViewRoundRect {

namespace {

// Whole points, then an even number, both toward zero: 15.7 gives 14,
// -3.2 gives -2.
double EvenX(double x) {
  const double whole = std::trunc(x);
  return whole - std::fmod(whole, 2);
}

}  // namespace

PointViewFrame getShowToAreaFrame_inView_withMargin(const Ref<UIView>& panel, CGRect target, const Ref<UIView>& view,
                                                    double margin) {
  const double tx = target.origin.x, ty = target.origin.y, tw = target.size.width, th = target.size.height;
  const CGSize vs = view ? view->bounds().size : CGSizeZero;
  const CGSize ps = panel->bounds().size;
  const double W = ps.width, H = ps.height, VW = vs.width, VH = vs.height;
  const double M = margin + 10;
  double X, Y, location;
  int32_t side;
  if (M + H + 10 < ty || M + H + 10 < VH - ty - th) {
    X = tx + tw / 2 - W / 2;
    if (X < 10)
      X = 10;
    else if (X + W + 10 > VW)
      X = VW - W - 10;
    Y = ty - M - H >= 0 ? ty - M - H : ty + th + M;
    side = Y < ty - 1 ? kPointViewBottom : kPointViewTop;
    location = tx + tw / 2 - X;
  } else if (M + W + 10 < tx || M + W + 10 < VW - tx - tw) {
    Y = ty + th / 2 - H / 2;
    if (Y < 10)
      Y = 10;
    else if (Y + H + 10 > VH)
      Y = VH - H - 10;
    X = tx - W - M >= 0 ? tx - W - M : tx + tw + M;
    side = X < tx - 1 ? kPointViewRight : kPointViewLeft;
    location = ty + th / 2 - Y;
  } else {
    X = (VW - W) / 2;
    Y = (VH - H) / 2;
    side = kPointViewBottom;
    location = W / 2;
  }
  return {CGRectMake(EvenX(X), std::trunc(Y), W, H), location, side};
}

PopoverPointerFrame getPointerFrame_inView_withMaxSize_withMargin_withFixedDirection(const Ref<UIView>& panel,
                                                                                     CGRect target,
                                                                                     const Ref<UIView>& view,
                                                                                     CGSize maxSize, double margin,
                                                                                     NSInteger direction) {
  const double tx = target.origin.x, ty = target.origin.y, tw = target.size.width, th = target.size.height;
  const CGSize vs = view ? view->bounds().size : CGSizeZero;
  const CGSize ps = panel->bounds().size;
  const double W = ps.width, H = ps.height, VW = vs.width, VH = vs.height;
  const double M = margin + 10;
  enum class Place { Above, Below, Beside, Centred } place;
  switch (direction) {
    case kDirectionAutomatic: {
      const double need = maxSize.height + M + 5;
      const bool fitsAbove = need < ty, fitsBelow = need < VH - (ty + th);
      const double needBeside = maxSize.width + M + 10;
      if (fitsBelow)
        place = fitsAbove ? Place::Above : Place::Below;
      else if (fitsAbove)
        place = Place::Above;
      else if (needBeside < tx || needBeside < VW - (tx + tw))
        place = Place::Beside;
      else
        place = Place::Centred;
      break;
    }
    case kDirectionBelow: place = Place::Below; break;
    case kDirectionAbove: place = Place::Above; break;
    case kDirectionBeside:
    case kDirectionBesideToo: place = Place::Beside; break;
    default: place = Place::Centred; break;
  }
  double X, Y;
  QVPopoverPointer pointer;
  if (place == Place::Above || place == Place::Below) {
    const double cx = tx + tw / 2;
    X = cx - W / 2;
    if (X < 10)
      X = 10;
    else if (W + X + 10 > VW)
      X = VW - W - 10;
    pointer.location = std::min(std::max(cx - X, 15.0), W - 15);
    if (place == Place::Above) {
      Y = ty - M - H;
      pointer.type = kQVPointerBottom;
    } else {
      Y = ty + th + M;
      pointer.type = kQVPointerTop;
    }
  } else if (place == Place::Beside) {
    const double cy = ty + th / 2;
    Y = cy - H / 2;
    if (Y < 10)
      Y = 10;
    else if (H + Y + 10 > VH)
      Y = VH - H - 10;
    pointer.location = cy - Y;
    X = tx - W - M >= 0 ? tx - W - M : tx + tw + M;
    pointer.type = X < tx - 1 ? kQVPointerRight : kQVPointerLeft;
  } else {
    X = (VW - W) / 2;
    Y = (VH - H) / 2;
    pointer.location = W / 2;
    pointer.type = kQVPointerNone;
  }
  return {CGRectMake(EvenX(X), std::trunc(Y), W, H), pointer};
}

PopoverPointerFrame getPointerFrame_inView_withMargin_withFixedDirection(const Ref<UIView>& panel, CGRect target,
                                                                         const Ref<UIView>& view, double margin,
                                                                         NSInteger direction) {
  return getPointerFrame_inView_withMaxSize_withMargin_withFixedDirection(panel, target, view, panel->bounds().size,
                                                                          margin, direction);
}

void addLineForPath_byRect_andR_andLineWidth_andDirection_andPoint_andPointSize(const CGMutablePathRef& path,
                                                                               CGRect rect, double r, double lw,
                                                                               int32_t side, double p, CGSize ps) {
  const double L = rect.origin.x + lw / 2, T = rect.origin.y + lw / 2;
  const double R = rect.origin.x + rect.size.width - lw / 2, B = rect.origin.y + rect.size.height - lw / 2;
  const double pw = ps.width, ph = ps.height;
  auto line = [&](double x, double y) { CGPathAddLineToPoint(path, nullptr, x, y); };
  CGPathMoveToPoint(path, nullptr, L, T + r);
  if (side == kPointViewLeft) {
    line(L, p - pw);
    line(L - ph, p);
    line(L, p + pw);
  }
  CGPathAddArcToPoint(path, nullptr, L, B, L + r, B, r);
  if (side == kPointViewBottom) {
    line(p - pw, B);
    line(p, B + ph);
    line(p + pw, B);
  }
  CGPathAddArcToPoint(path, nullptr, R, B, R, B - r, r);
  if (side == kPointViewRight) {
    line(R, p + pw);
    line(R + ph, p);
    line(R, p - pw);
  }
  CGPathAddArcToPoint(path, nullptr, R, T, R - r, T, r);
  if (side == kPointViewTop) {
    line(p + pw, T);
    line(p, T - ph);
    line(p - pw, T);
  }
  CGPathAddArcToPoint(path, nullptr, L, T, L, T + r, r);
}

Ref<UIViewMaskAndBorderView> createBorderImageWithRadius_mainBorderWidth_mainColor_secondBorderWidth_secondColor_lines_style_frame(
    const Ref<UIView>& receiver, double radius, double mainWidth, const Ref<UIColor>& mainColor, double secondWidth,
    const Ref<UIColor>& secondColor, const Ref<NSArray>& lines, int32_t style, const PointViewFrame& frame) {
  const double s = UIGraphicsGetMainScreenScale();
  std::vector<double> ys;
  if (lines)
    for (NSUInteger i = 0; i < lines->count(); ++i) {
      auto n = std::dynamic_pointer_cast<NSNumber>(lines->objectAtIndex(i));
      if (!n) continue;
      ys.push_back(s > 1 ? static_cast<double>(n->floatValue() * static_cast<float>(s)) : n->doubleValue());
    }
  const double r = radius * s, w1 = mainWidth * s, w2 = secondWidth * s;
  const double location = frame.pointerLocation * s;
  const CGSize rs = receiver->bounds().size;
  const double o = rs.width * s, m = rs.height * s;
  const CGSize pointerSize = CGSizeMake(10 * s, 10 * s);
  const double P = 10 * s;
  const int32_t sideCode = frame.pointerSide;
  auto outline = [&](const CGMutablePathRef& path, CGRect rect, double lw) {
    addLineForPath_byRect_andR_andLineWidth_andDirection_andPoint_andPointSize(path, rect, r, lw, sideCode, location,
                                                                              pointerSize);
  };
  CGMutablePathRef outer = CGPathCreateMutable();
  if (style != 0) outline(outer, CGRectMake(0, 0, o, style == 3 ? m - w1 : m), w1);
  CGMutablePathRef inner = CGPathCreateMutable();
  if (style == 2) outline(inner, CGRectMake(w1, w1, o - 2 * w1, m - 2 * w1), w2);
  if (style == 3) outline(inner, CGRectMake(0, w1, o, m - w1), w2);
  CGMutablePathRef maskPath = outer;
  if (style == 3) {
    maskPath = CGPathCreateMutable();
    outline(maskPath, CGRectMake(0, 0, o, m), w1);
  }
  const CGSize canvas = CGSizeMake(o + 2 * P, m + 2 * P);

  UIGraphicsBeginImageContextWithOptions(canvas, false, 1);
  Ref<UIImage> borderPicture;
  if (CGContextRef c = UIGraphicsGetCurrentContext()) {
    CGContextTranslateCTM(c, P, P);
    const size_t subviews = receiver->subviewList().size();
    // A receiver without subviews draws every separator.
    const size_t drawn = subviews == 0 ? ys.size() : std::min(ys.size(), subviews - 1);
    CGContextSetLineWidth(c, w1);
    for (size_t i = 0; i < drawn; ++i) {
      const double y = ys[i];
      if (mainColor) {
        CGContextSetStrokeColorWithColor(c, mainColor->CGColor());
        CGContextMoveToPoint(c, 0, y - w1 / 2);
        CGContextAddLineToPoint(c, o, y - w1 / 2);
        CGContextStrokePath(c);
      }
      if (secondColor) {
        CGContextSetStrokeColorWithColor(c, secondColor->CGColor());
        CGContextMoveToPoint(c, 0, y + w2 / 2);
        CGContextAddLineToPoint(c, o, y + w2 / 2);
        CGContextStrokePath(c);
      }
    }
    if (!CGPathIsEmpty(inner) && secondColor) {
      CGContextSetStrokeColorWithColor(c, secondColor->CGColor());
      CGContextSetLineWidth(c, w2);
      CGContextAddPath(c, inner);
      CGContextStrokePath(c);
    }
    if (!CGPathIsEmpty(outer) && mainColor) {
      CGContextSetStrokeColorWithColor(c, mainColor->CGColor());
      CGContextSetLineWidth(c, w1);
      CGContextAddPath(c, outer);
      CGContextStrokePath(c);
    }
    borderPicture = UIGraphicsGetImageFromCurrentImageContext();
  }
  UIGraphicsEndImageContext();

  UIGraphicsBeginImageContextWithOptions(canvas, false, 1);
  Ref<UIImage> maskPicture;
  if (CGContextRef c = UIGraphicsGetCurrentContext()) {
    CGContextTranslateCTM(c, P, P);
    if (!CGPathIsEmpty(maskPath)) {
      CGContextSetLineWidth(c, w1);
      CGContextAddPath(c, maskPath);
      CGContextStrokePath(c);
      CGContextAddPath(c, maskPath);
      CGContextFillPath(c);
    }
    maskPicture = UIGraphicsGetImageFromCurrentImageContext();
  }
  UIGraphicsEndImageContext();

  auto result = UIViewMaskAndBorderView::new_();
  const CGRect overhang = CGRectMake(-10, -10, rs.width + 20, rs.height + 20);
  result->borderImage = UIView::new_()->initWithFrame(receiver->bounds());
  result->borderImage->setUserInteractionEnabled(false);
  auto picture = UIImageView::new_()->initWithFrame(overhang);
  picture->setImage(borderPicture);
  result->borderImage->addSubview(picture);
  result->maskLayer = CALayer::layer();
  result->maskLayer->setFrame(receiver->bounds());
  result->maskLayer->setAnchorPoint(CGPointMake(0, 0));
  result->maskLayer->setPosition(CGPointMake(0, 0));
  auto maskContent = CALayer::layer();
  maskContent->setFrame(overhang);
  if (maskPicture) maskContent->setContents(maskPicture->CGImage());
  result->maskLayer->addSublayer(maskContent);
  return result;
}

Ref<UIViewMaskAndBorderView> createBorderImageWithRadius_mainBorderWidth_mainColor_secondBorderWidth_secondColor_lines_style(
    const Ref<UIView>& receiver, double radius, double mainWidth, const Ref<UIColor>& mainColor, double secondWidth,
    const Ref<UIColor>& secondColor, const Ref<NSArray>& lines, int32_t style) {
  return createBorderImageWithRadius_mainBorderWidth_mainColor_secondBorderWidth_secondColor_lines_style_frame(
      receiver, radius, mainWidth, mainColor, secondWidth, secondColor, lines, style, PointViewFrame{});
}

void makeGroupBorderForSubviewsWithStyle_withViews_startIndex(const Ref<UIView>& receiver, int32_t style,
                                                              const Ref<NSArray>& views, NSInteger startIndex) {
  receiver->setBackgroundColor(UIColor::clearColor());
  auto lines = NSMutableArray::array();
  if (views)
    for (NSUInteger i = static_cast<NSUInteger>(std::max<NSInteger>(0, startIndex)); i < views->count(); ++i)
      if (auto v = std::dynamic_pointer_cast<UIView>(views->objectAtIndex(i)))
        lines->addObject(NSNumber::numberWithDouble(v->frame().origin.y));
  auto made = createBorderImageWithRadius_mainBorderWidth_mainColor_secondBorderWidth_secondColor_lines_style(
      receiver, 5, 1, QVResourceObjects::shareObject()->groupInnerBorderColor(), 1, UIColor::clearColor(), lines,
      style);
  receiver->addSubview(made->borderImage);
}

void makeDefaultGroupBorderForSubviewsWithStyle(const Ref<UIView>& receiver, int32_t style) {
  makeGroupBorderForSubviewsWithStyle_withViews_startIndex(receiver, style, receiver->subviews(), 1);
}

void makeDefaultGroupBorderForSubviews(const Ref<UIView>& receiver) { makeDefaultGroupBorderForSubviewsWithStyle(receiver, 3); }

void makeDefaultGroupButtonBackground(const Ref<UIView>& receiver) {
  const std::vector<Ref<UIView>> subs = receiver->subviewList();
  const size_t n = subs.size();
  for (size_t i = 0; i < n; ++i) {
    enum { Single, Upper, Middle, Lower } role = n == 1 ? Single : i == 0 ? Upper : i == n - 1 ? Lower : Middle;
    const Ref<UIView>& v = subs[i];
    if (auto button = std::dynamic_pointer_cast<UIButton>(v)) {
      switch (role) {
        case Single: UIButton_QVExtend::makeNormalGrayButton(button); break;
        case Upper: UIButton_QVExtend::makeUpperGrayButton(button); break;
        case Lower: UIButton_QVExtend::makeLowerGrayButton(button); break;
        case Middle: UIButton_QVExtend::makeMiddleGrayButton(button); break;
      }
      continue;
    }
    switch (role) {
      case Single: UIView_QVExtend::makeNormalGrayBackgroundView(v); break;
      case Upper: UIView_QVExtend::makeUpperGrayBackgroundView(v); break;
      case Lower: UIView_QVExtend::makeLowerGrayBackgroundView(v); break;
      case Middle: UIView_QVExtend::makeMiddleGrayBackgroundView(v); break;
    }
  }
}

}  // namespace UIView_UIViewRoundRect

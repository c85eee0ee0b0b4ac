#include "Classes/BaseModule/Views/Header/QVBackgroundView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Graphics/Header/CGImage.h"
#include "Platform/Graphics/Header/UIGraphics.h"

Ref<UIView> QVTouchesOutsideView::hitTest_withEvent(CGPoint point, const Ref<UIEvent>& event) {
  if (auto hit = UIView::hitTest_withEvent(point, event)) return hit;
  // A view the user cannot reach passes nothing on either.
  if (isHidden() || alpha() < 0.01 || !isUserInteractionEnabled()) return nullptr;
  const auto& subs = subviewList();
  for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
    Ref<UIView> sub = *it;
    CGPoint local = sub->convertPoint_fromView(point, self());
    if (auto hit = sub->hitTest_withEvent(local, event)) return hit;
  }
  return nullptr;
}

namespace {

Ref<UIColor> Rgb(int r, int g, int b, double a = 1) {
  return UIColor::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, a);
}

bool g_narrowWideTemplates = true;

// The narrow template's pixels (`w` x `h`, rows `stride` bytes apart) with
// `count` copies of column `at` put in before it, for each (at, count), `at`
// rising: the straight runs it left out.
Ref<UIImage> Widen(const uint8_t* in, size_t w, size_t h, size_t stride, CGBitmapInfo info, double scale,
                   const std::pair<size_t, size_t> (&runs)[2]) {
  if (!in || w == 0) return nullptr;
  for (const auto& [at, count] : runs)
    if (count > 0 && at >= w) return nullptr;
  if (runs[1].second > 0 && runs[0].first > runs[1].first) return nullptr;
  const size_t wide = w + runs[0].second + runs[1].second;
  auto* out = static_cast<uint32_t*>(std::malloc(wide * h * 4));
  if (!out) return nullptr;
  for (size_t y = 0; y < h; ++y) {
    const auto* src = reinterpret_cast<const uint32_t*>(in + y * stride);
    uint32_t* dst = out + y * wide;
    size_t from = 0;
    for (const auto& [at, count] : runs) {
      if (count == 0) continue;
      std::memcpy(dst, src + from, (at - from) * 4);
      dst += at - from;
      dst = std::fill_n(dst, count, src[at]);
      from = at;
    }
    std::memcpy(dst, src + from, (w - from) * 4);
  }
  CGImageRef image = CGImageCreateByAdoptingPixels(out, wide, h, wide * 4, info, [](void* data) { std::free(data); });
  if (!image) {
    std::free(out);
    return nullptr;
  }
  return UIImage::imageWithCGImage_scale_orientation(image, scale, UIImageOrientationUp);
}

}  // namespace

void QVBackgroundView::setNarrowsWideTemplates(bool on) { g_narrowWideTemplates = on; }

Ref<QVBackgroundView> QVBackgroundView::initWithFrame(CGRect frame) {
  UIView::initWithFrame(frame);
  doInit();
  return self();
}

void QVBackgroundView::awakeFromNib() { doInit(); }

QVBackgroundView::~QVBackgroundView() {
  firstColor_ = nullptr;
  secondColor_ = nullptr;
  mainBorderColor_ = nullptr;
  secondBorderColor_ = nullptr;
}

void QVBackgroundView::doInit() {
  UIView::setBackgroundColor(UIColor::clearColor());
  firstColor_ = secondColor_ = nullptr;
  colorType_ = 0;
  image_ = nullptr;
  mainBorderColor_ = secondBorderColor_ = nullptr;
  mainWidth_ = secondWidth_ = 0;
  shadowColor_ = nullptr;
  pointer_ = {};
  round_ = {};
  maskRound_ = false;
  borderType_ = 0;
  shadowRadius_ = 20;
  shadowOffset_ = CGSizeMake(0, 5);
  // The delegate answer that builds the template in place of a backing of
  // the view's full size.
  implements(&CALayerDelegate::displayLayer);
  if (drawLayer_) drawLayer_->removeFromSuperview();
  drawLayer_ = UIImageView::new_()->initWithFrame(bounds());
  drawLayer_->setUserInteractionEnabled(false);
  insertSubview_atIndex(drawLayer_, 0);
  setDrawLayerFrame();
  redraw();
}

void QVBackgroundView::redraw() {
  styleChanged_ = true;
  if (layer()) layer()->setNeedsDisplay();
}

void QVBackgroundView::setBackgroundFirstColor(const Ref<UIColor>& color) {
  if (color == firstColor_) return;
  firstColor_ = color;
  redraw();
}

void QVBackgroundView::setBackgroundSecondColor(const Ref<UIColor>& color) {
  if (color == secondColor_) return;
  secondColor_ = color;
  redraw();
}

int32_t QVBackgroundView::backgroundColorType() {
  if (firstColor_ && secondColor_) {
    if (colorType_ < 2) colorType_ = 3;
  } else if (!firstColor_ && !secondColor_) {
    colorType_ = 0;
  } else {
    colorType_ = 1;
  }
  return colorType_;
}

void QVBackgroundView::setBackgroundColorType(int32_t type) {
  colorType_ = type;
  redraw();
}

void QVBackgroundView::setBackgroundImage(const Ref<UIImage>& image) {
  if (image == image_) return;
  image_ = image;
  redraw();
}

void QVBackgroundView::setBorderMainColor(const Ref<UIColor>& color) {
  if (color == mainBorderColor_) return;
  mainBorderColor_ = color;
  redraw();
}

void QVBackgroundView::setBorderSecondColor(const Ref<UIColor>& color) {
  if (color == secondBorderColor_) return;
  secondBorderColor_ = color;
  redraw();
}

void QVBackgroundView::setBorderMainWidth(double width) {
  mainWidth_ = width;
  redraw();
}

void QVBackgroundView::setBorderSecondWidth(double width) {
  secondWidth_ = width;
  redraw();
}

void QVBackgroundView::setBorderType(int32_t type) {
  borderType_ = type;
  redraw();
}

void QVBackgroundView::setShadowRadius(double radius) {
  if (radius == shadowRadius_) return;
  shadowRadius_ = radius;
  redraw();
}

void QVBackgroundView::setRound(const QVRoundInfo& round) {
  round_ = round;
  redraw();
}

void QVBackgroundView::setRoundRadius(double radius) {
  setRound(QVRoundInfo{radius, round_.type != 0 ? round_.type : 15});
}

void QVBackgroundView::setMaskRound(bool mask) {
  if (mask == maskRound_) return;
  maskRound_ = mask;
  redraw();
}

void QVBackgroundView::setDrawLayerFrame() {
  if (!drawLayer_) return;
  const CGSize s = bounds().size;
  drawLayer_->setFrame(CGRectMake(-kOverhang, -kOverhang, s.width + 2 * kOverhang, s.height + 2 * kOverhang));
}

void QVBackgroundView::setFrame(CGRect frame) {
  const CGSize old = this->frame().size;
  UIView::setFrame(frame);
  if (std::fabs(old.width - frame.size.width) > 0.01 || std::fabs(old.height - frame.size.height) > 0.01) {
    if (layer()) layer()->setNeedsDisplay();
    setDrawLayerFrame();
  }
}

CGRect QVBackgroundView::drawBounds() const {
  const double side = 2 * (round_.radius + 5) + 1;
  const CGSize s = bounds().size;
  switch (pointer_.type) {
    case kQVPointerTop:
    case kQVPointerBottom:
      return CGRectMake(0, 0, s.width, side);
    case kQVPointerLeft:
    case kQVPointerRight:
      return CGRectMake(0, 0, side, s.height);
    default:
      return CGRectMake(0, 0, side, side);
  }
}

void QVBackgroundView::addPath_withRect_andBorderWidth(const CGMutablePathRef& path, CGRect rect,
                                                       double w) const {
  const double r = std::max(0.0, round_.radius - w);
  const double x1 = CGRectGetMinX(rect) + w / 2, y1 = CGRectGetMinY(rect) + w / 2;
  const double x2 = CGRectGetMaxX(rect) - w / 2, y2 = CGRectGetMaxY(rect) - w / 2;
  const int32_t type = pointer_.type;
  const bool split = pointer_.splitPointer;
  const double c = pointer_.location, a = kArrowSize;
  auto line = [&](double x, double y) { CGPathAddLineToPoint(path, nullptr, x, y); };
  auto move = [&](double x, double y) { CGPathMoveToPoint(path, nullptr, x, y); };

  move(x1, y1 + r);
  if (type == kQVPointerLeft) {
    if (split) {
      line(x1, c + a);
      move(x1, c - a);
    } else {
      line(x1, c - a);
    }
    line(x1 - a, c);
    line(x1, c + a);
  }
  CGPathAddArcToPoint(path, nullptr, x1, y2, x1 + r, y2, r);
  if (type == kQVPointerBottom) {
    if (split) {
      line(c + a, y2);
      move(c - a, y2);
    } else {
      line(c - a, y2);
    }
    line(c, y2 + a);
    line(c + a, y2);
  }
  CGPathAddArcToPoint(path, nullptr, x2, y2, x2, y2 - r, r);
  if (type == kQVPointerRight) {
    if (split) {
      line(x2, c - a);
      move(x2, c + a);
    } else {
      line(x2, c + a);
    }
    line(x2 + a, c);
    line(x2, c - a);
  }
  CGPathAddArcToPoint(path, nullptr, x2, y1, x2 - r, y1, r);
  if (type == kQVPointerTop) {
    if (split) {
      line(c - a, y1);
      move(c + a, y1);
    } else {
      line(c + a, y1);
    }
    line(c, y1 - a);
    line(c - a, y1);
  }
  CGPathAddArcToPoint(path, nullptr, x1, y1, x1, y1 + r, r);
  // A split arrow on the bottom, right or top edge leaves the last piece
  // ending at the outline's start: closing it would run a line across the
  // frame back to the arrow. On the left edge the closing line is the edge.
  const bool splitElsewhere = split && (type == kQVPointerBottom || type == kQVPointerRight || type == kQVPointerTop);
  if (!splitElsewhere) CGPathCloseSubpath(path);
}

void QVBackgroundView::displayLayer(const Ref<CALayer>& layer) {
  if (layer != this->layer()) return;
  const CGSize viewSize = bounds().size;
  if (!(viewSize.width > 0 && viewSize.height > 0)) {
    drawLayer_->setImage(nullptr);
    return;
  }
  const CGRect b = drawBounds();
  // A new size that leaves the template as it was (no arrow, or a change
  // along the arrow's edge only) is all stretching.
  if (!styleChanged_ && drawLayer_->image() && CGSizeEqualToSize(b.size, drawnSize_)) {
    if (maskRound_) applyMask();
    return;
  }
  // A narrow template drawn for an earlier size serves while the look is
  // the same.
  if (styleChanged_) narrow_ = {};
  styleChanged_ = false;
  drawnSize_ = b.size;
  ++draws_;
  Ref<UIImage> drawn;
  // Along an arrow edge the template spans the view; between the corners
  // and the arrow (and the shadow's reach round them) its columns are all
  // alike. It is drawn with those runs cut to under 2 points and they are
  // repeated back: 2 points is a whole pixel of the template and of the
  // shadow, so the pixels are the ones a whole drawing gives.
  const double scale = UIGraphicsGetMainScreenScale();
  const bool acrossX = pointer_.type == kQVPointerTop || pointer_.type == kQVPointerBottom;
  // Whole pixels across, in the template and in the shadow: a rounded
  // width would scale the shadow by another factor.
  const double across = b.size.width + 2 * kOverhang;
  const bool whole = across * scale == std::round(across * scale) &&
                     across * kShadowScale == std::round(across * kShadowScale);
  if (g_narrowWideTemplates && acrossX && whole && !image_ && !pointer_.useImagePointer && scale >= 1 &&
      scale == std::round(scale)) {
    const double reach = (shadowColor_ ? 1.5 * shadowRadius_ + std::fabs(shadowOffset_.width) + 2 : 0) +
                         std::max({mainWidth_, secondWidth_, 0.0}) + 4;
    const double W = b.size.width, c = pointer_.location;
    const double corner = round_.radius + reach, arrow = kArrowSize + reach;
    const double run1[2] = {corner, std::min(c - arrow, W - corner)};
    const double run2[2] = {std::max(c + arrow, corner), W - corner};
    auto cut = [](const double (&r)[2]) { return r[1] - r[0] > 2 ? 2 * std::floor((r[1] - r[0]) / 2) : 0.0; };
    const double cut1 = cut(run1), cut2 = cut(run2);
    // An arrow off the frame's ends doubles back along the edge past the
    // corner; cut runs there do not give the whole drawing's pixels.
    if (cut1 + cut2 > 0 && c >= 0 && c <= W) {
      CGRect narrow = b;
      narrow.size.width -= cut1 + cut2;
      // Widths keeping the arrow and the runs' parity give the same narrow
      // template: only its runs are repeated anew.
      if (!narrow_.pixels || narrow_.width != narrow.size.width || narrow_.location != c - cut1 ||
          narrow_.scale != scale) {
        narrow_ = {};
        const QVPopoverPointer keep = pointer_;
        pointer_.location = c - cut1;
        Ref<UIImage> small = drawTemplate(narrow);
        pointer_ = keep;
        CGImageRef cg = small ? small->CGImage() : nullptr;
        const CGBitmapInfo info = cg ? CGImageGetBitmapInfo(cg) : 0;
        if (info == 0x2002 || info == 0x2006) {
          narrow_.pixels = CGDataProviderCopyData(CGImageGetDataProvider(cg));
          narrow_.w = CGImageGetWidth(cg);
          narrow_.h = CGImageGetHeight(cg);
          narrow_.stride = CGImageGetBytesPerRow(cg);
          narrow_.info = info;
          if (!narrow_.pixels || narrow_.pixels->length() < narrow_.stride * narrow_.h) narrow_ = {};
        }
        narrow_.width = narrow.size.width;
        narrow_.location = c - cut1;
        narrow_.scale = scale;
      }
      auto column = [&](double x) { return static_cast<size_t>(std::ceil((x + kOverhang) * scale)); };
      const std::pair<size_t, size_t> runs[2] = {
          {column(run1[0]), static_cast<size_t>(std::lround(cut1 * scale))},
          {column(run2[0] - cut1), static_cast<size_t>(std::lround(cut2 * scale))}};
      if (narrow_.pixels)
        drawn = Widen(static_cast<const uint8_t*>(narrow_.pixels->bytes()), narrow_.w, narrow_.h, narrow_.stride,
                      narrow_.info, scale, runs);
    }
  }
  if (!drawn) drawn = drawTemplate(b);
  if (drawn) {
    const CGSize ds = drawn->size();
    drawLayer_->setImage(drawn->stretchableImageWithLeftCapWidth_topCapHeight(static_cast<NSInteger>(ds.width / 2),
                                                                               static_cast<NSInteger>(ds.height / 2)));
  }
  if (maskRound_) applyMask();
}

Ref<UIImage> QVBackgroundView::drawTemplate(CGRect b) {
  const CGSize size = CGSizeMake(b.size.width + 2 * kOverhang, b.size.height + 2 * kOverhang);
  CGMutablePathRef mainPath = CGPathCreateMutable();
  addPath_withRect_andBorderWidth(mainPath, b, 0);
  CGMutablePathRef mainBorder = CGPathCreateMutable();
  if (borderType_ == 4) {
    CGRect shortened = b;
    shortened.size.height -= secondWidth_;
    addPath_withRect_andBorderWidth(mainBorder, shortened, mainWidth_);
  } else if (borderType_ != 0) {
    addPath_withRect_andBorderWidth(mainBorder, b, mainWidth_);
  }
  CGMutablePathRef secondBorder = CGPathCreateMutable();
  if (borderType_ == 2) {
    addPath_withRect_andBorderWidth(secondBorder, CGRectInset(b, mainWidth_, mainWidth_), secondWidth_);
  } else if (borderType_ == 3) {
    addPath_withRect_andBorderWidth(secondBorder, CGRectOffset(b, 0, -mainWidth_), secondWidth_);
  } else if (borderType_ == 4) {
    addPath_withRect_andBorderWidth(secondBorder, CGRectOffset(b, 0, mainWidth_), secondWidth_);
  }

  // The shadow is soft, so it is blurred at a quarter of the pixels a side
  // and drawn scaled up: the blur is most of a redraw's cost.
  Ref<UIImage> shadow;
  if (shadowColor_) {
    UIGraphicsBeginImageContextWithOptions(size, false, kShadowScale);
    if (CGContextRef sc = UIGraphicsGetCurrentContext()) {
      CGContextTranslateCTM(sc, kOverhang, kOverhang);
      CGContextSetShadowWithColor(sc, shadowOffset_, shadowRadius_, shadowColor_->CGColor());
      CGContextSetFillColorWithColor(sc, UIColor::whiteColor()->CGColor());
      CGContextAddPath(sc, mainPath);
      CGContextFillPath(sc);
      shadow = UIGraphicsGetImageFromCurrentImageContext();
    }
    UIGraphicsEndImageContext();
  }

  UIGraphicsBeginImageContextWithOptions(size, false, UIGraphicsGetMainScreenScale());
  CGContextRef ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return nullptr;
  CGContextTranslateCTM(ctx, kOverhang, kOverhang);
  if (shadow) {
    // Wipe the outline itself: only the shadow around it stays.
    shadow->drawInRect(CGRectMake(-kOverhang, -kOverhang, size.width, size.height));
    CGContextSaveGState(ctx);
    CGContextSetBlendMode(ctx, kCGBlendModeCopy);
    CGContextSetFillColorWithColor(ctx, UIColor::clearColor()->CGColor());
    CGContextAddPath(ctx, mainPath);
    CGContextFillPath(ctx);
    CGContextRestoreGState(ctx);
  }
  if (backgroundColorType() == 1 && firstColor_) {
    CGContextSetFillColorWithColor(ctx, firstColor_->CGColor());
    CGContextAddPath(ctx, mainPath);
    CGContextFillPath(ctx);
  }
  if (image_) {
    CGContextSaveGState(ctx);
    CGContextAddPath(ctx, mainPath);
    CGContextClip(ctx);
    image_->drawInRect(CGRectMake(-15, -15, b.size.width + 30, b.size.height + 30));
    CGContextRestoreGState(ctx);
  }
  if (!CGPathIsEmpty(secondBorder) && secondBorderColor_) {
    CGContextSetStrokeColorWithColor(ctx, secondBorderColor_->CGColor());
    CGContextSetLineWidth(ctx, secondWidth_);
    CGContextAddPath(ctx, secondBorder);
    CGContextStrokePath(ctx);
  }
  if (!CGPathIsEmpty(mainBorder) && mainBorderColor_) {
    CGContextSetStrokeColorWithColor(ctx, mainBorderColor_->CGColor());
    CGContextSetLineWidth(ctx, mainWidth_);
    CGContextAddPath(ctx, mainBorder);
    CGContextStrokePath(ctx);
  }
  if (pointer_.useImagePointer &&
      (pointer_.type == kQVPointerBottom || pointer_.type == kQVPointerTop)) {
    const bool bottom = pointer_.type == kQVPointerBottom;
    if (auto arrow = UIImage::imageNamed(NSString::fromUTF8(bottom ? "menubar_arrow_up" : "menubar_arrow_down"))) {
      const CGSize as = arrow->size();
      const double x = std::trunc(pointer_.location - as.width / 2);
      const double y = std::trunc(bottom ? CGRectGetMaxY(b) : CGRectGetMinY(b) - as.height);
      // Raw image drawing: in this top-left context the picture lands
      // upside down, which the menu bar's pictures are drawn for.
      CGContextDrawImage(ctx, CGRectMake(x, y, as.width, as.height), arrow->CGImage());
    }
  }
  Ref<UIImage> drawn = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return drawn;
}

void QVBackgroundView::applyMask() {
  const CGSize s = bounds().size;
  if (!(s.width > 0 && s.height > 0)) return;
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(s.width + 2 * kOverhang, s.height + 2 * kOverhang), false,
                                         UIGraphicsGetMainScreenScale());
  CGContextRef ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  CGContextTranslateCTM(ctx, kOverhang, kOverhang);
  CGMutablePathRef path = CGPathCreateMutable();
  addPath_withRect_andBorderWidth(path, CGRectMake(0, 0, s.width, s.height), 0);
  CGContextSetFillColorWithColor(ctx, UIColor::whiteColor()->CGColor());
  CGContextAddPath(ctx, path);
  CGContextFillPath(ctx);
  Ref<UIImage> image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  if (!image) return;
  auto mask = CALayer::layer();
  mask->setContents(image->CGImage());
  mask->setContentsScale(image->scale());
  mask->setFrame(CGRectMake(-kOverhang, -kOverhang, s.width + 2 * kOverhang, s.height + 2 * kOverhang));
  layer()->setMask(mask);
}

void QVRoundView::setBorderWidth(double width) {
  setBorderMainWidth(width);
  setBorderType(1);
}

void QVRoundView::setBorderColor(const Ref<UIColor>& color) {
  setBorderMainColor(color);
  setBorderType(1);
  setBorderMainWidth(1);
}

void QVRoundView::setBackgroundColor(const Ref<UIColor>& color) {
  setBackgroundFirstColor(color);
  setBackgroundColorType(1);
}

void QVRoundView::setDefaultStyle() {
  setUserInteractionEnabled(false);
  setBackgroundImage(QVResourceObjects::shareObject()->createCompassWithSize_color_andSecondColor_andIsHorizontal(
      bounds().size, Rgb(255, 123, 6), Rgb(255, 103, 5), false));
  setBorderMainColor(Rgb(219, 99, 21));
  setBorderSecondColor(Rgb(255, 255, 255, 0.3));
  setBorderMainWidth(1);
  setBorderSecondWidth(1);
  setBorderType(4);
  setRoundRadius(5);
}

namespace UIView_QVExtend {

void addShadowWithColor_radius_offset_cornerRadius(const Ref<UIView>& view, const Ref<UIColor>& color, double radius,
                                                   CGSize offset, double cornerRadius) {
  if (!view) return;
  auto shadow = QVBackgroundView::new_()->initWithFrame(view->bounds());
  shadow->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  shadow->setShadowColor(color);
  shadow->setShadowRadius(radius);
  shadow->setShadowOffset(offset);
  shadow->setRoundRadius(cornerRadius);
  shadow->setMaskRound(false);
  view->insertSubview_atIndex(shadow, 0);
}

void addBlackShadowWithOpacity_radius_offset_cornerRadius(const Ref<UIView>& view, double opacity, double radius,
                                                          CGSize offset, double cornerRadius) {
  addShadowWithColor_radius_offset_cornerRadius(view, UIColor::colorWithWhite_alpha(0, opacity), radius, offset,
                                                cornerRadius);
}

}  // namespace UIView_QVExtend

#include "Platform/Graphics/Header/UIColor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Platform/Foundation/Header/NSString.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"

namespace {

double Clamp01(CGFloat v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0); }

Ref<UIColor> White(CGFloat w, CGFloat a) { return UIColor::alloc()->initWithWhite_alpha(w, a); }
Ref<UIColor> Rgb(CGFloat r, CGFloat g, CGFloat b) { return UIColor::alloc()->initWithRed_green_blue_alpha(r, g, b, 1); }

}  // namespace

Ref<UIColor> UIColor::colorWithRed_green_blue_alpha(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  return UIColor::alloc()->initWithRed_green_blue_alpha(r, g, b, a);
}
Ref<UIColor> UIColor::colorWithWhite_alpha(CGFloat w, CGFloat a) { return White(w, a); }
Ref<UIColor> UIColor::colorWithHue_saturation_brightness_alpha(CGFloat h, CGFloat s, CGFloat v, CGFloat a) {
  return UIColor::alloc()->initWithHue_saturation_brightness_alpha(h, s, v, a);
}
Ref<UIColor> UIColor::colorWithCGColor(const CGColorRef& color) { return UIColor::alloc()->initWithCGColor(color); }
Ref<UIColor> UIColor::colorWithPatternImage(const Ref<UIImage>& image) {
  return UIColor::alloc()->initWithPatternImage(image);
}

Ref<UIColor> UIColor::initWithRed_green_blue_alpha(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  color_ = CGColor::make(CGColorSpaceCreateDeviceRGB(), {Clamp01(r), Clamp01(g), Clamp01(b), Clamp01(a)});
  return self();
}

Ref<UIColor> UIColor::initWithWhite_alpha(CGFloat w, CGFloat a) {
  color_ = CGColor::make(CGColorSpaceCreateDeviceGray(), {Clamp01(w), Clamp01(a)});
  return self();
}

Ref<UIColor> UIColor::initWithHue_saturation_brightness_alpha(CGFloat h, CGFloat s, CGFloat v, CGFloat a) {
  h = Clamp01(h), s = Clamp01(s), v = Clamp01(v);
  const double hh = (h >= 1 ? 0 : h) * 6;
  const int sector = static_cast<int>(hh);
  const double f = hh - sector, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  double r = v, g = t, b = p;
  switch (sector) {
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    case 5: r = v, g = p, b = q; break;
    default: break;
  }
  return initWithRed_green_blue_alpha(r, g, b, a);
}

Ref<UIColor> UIColor::initWithCGColor(const CGColorRef& color) {
  if (!color) return nullptr;
  color_ = color;
  return self();
}

Ref<UIColor> UIColor::initWithPatternImage(const Ref<UIImage>& image) {
  if (!image || !image->CGImage()) return nullptr;
  patternImage_ = image;
  // Tiles are laid at the image's point size; its orientation is drawn in.
  CGImageRef cg = image->CGImage();
  if (image->imageOrientation() != UIImageOrientationUp) {
    UIGraphicsBeginImageContextWithOptions(image->size(), false, image->scale());
    image->drawInRect(CGRect{CGPointZero, image->size()});
    auto upright = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    if (upright) cg = upright->CGImage();
  }
  color_ = CGColor::makePattern(cg, image->scale(), 1);
  return self();
}

Ref<UIColor> UIColor::blackColor() { static const auto c = White(0, 1); return c; }
Ref<UIColor> UIColor::darkGrayColor() { static const auto c = White(1.0 / 3, 1); return c; }
Ref<UIColor> UIColor::lightGrayColor() { static const auto c = White(2.0 / 3, 1); return c; }
Ref<UIColor> UIColor::whiteColor() { static const auto c = White(1, 1); return c; }
Ref<UIColor> UIColor::grayColor() { static const auto c = White(0.5, 1); return c; }
Ref<UIColor> UIColor::clearColor() { static const auto c = White(0, 0); return c; }
Ref<UIColor> UIColor::redColor() { static const auto c = Rgb(1, 0, 0); return c; }
Ref<UIColor> UIColor::greenColor() { static const auto c = Rgb(0, 1, 0); return c; }
Ref<UIColor> UIColor::blueColor() { static const auto c = Rgb(0, 0, 1); return c; }
Ref<UIColor> UIColor::cyanColor() { static const auto c = Rgb(0, 1, 1); return c; }
Ref<UIColor> UIColor::yellowColor() { static const auto c = Rgb(1, 1, 0); return c; }
Ref<UIColor> UIColor::magentaColor() { static const auto c = Rgb(1, 0, 1); return c; }
Ref<UIColor> UIColor::orangeColor() { static const auto c = Rgb(1, 0.5, 0); return c; }
Ref<UIColor> UIColor::purpleColor() { static const auto c = Rgb(0.5, 0, 0.5); return c; }
Ref<UIColor> UIColor::brownColor() { static const auto c = Rgb(0.6, 0.4, 0.2); return c; }

Ref<UIColor> UIColor::colorWithAlphaComponent(CGFloat alpha) const {
  auto c = UIColor::alloc();
  c->color_ = CGColorCreateCopyWithAlpha(color_, Clamp01(alpha));
  c->patternImage_ = patternImage_;
  return c;
}

bool UIColor::getRed_green_blue_alpha(CGFloat* r, CGFloat* g, CGFloat* b, CGFloat* a) const {
  CGFloat rgba[4];
  if (!color_ || !color_->getRGBA(rgba)) return false;
  if (r) *r = rgba[0];
  if (g) *g = rgba[1];
  if (b) *b = rgba[2];
  if (a) *a = rgba[3];
  return true;
}

bool UIColor::getWhite_alpha(CGFloat* w, CGFloat* a) const {
  if (!color_ || color_->colorSpace()->model() != kCGColorSpaceModelMonochrome) return false;
  if (w) *w = color_->components()[0];
  if (a) *a = color_->components()[1];
  return true;
}

bool UIColor::getHue_saturation_brightness_alpha(CGFloat* h, CGFloat* s, CGFloat* v, CGFloat* a) const {
  CGFloat rgba[4];
  if (!color_ || !color_->getRGBA(rgba)) return false;
  const double mx = std::max({rgba[0], rgba[1], rgba[2]}), mn = std::min({rgba[0], rgba[1], rgba[2]});
  const double d = mx - mn;
  double hue = 0;
  if (d > 0) {
    if (mx == rgba[0])
      hue = std::fmod((rgba[1] - rgba[2]) / d, 6.0);
    else if (mx == rgba[1])
      hue = (rgba[2] - rgba[0]) / d + 2;
    else
      hue = (rgba[0] - rgba[1]) / d + 4;
    hue /= 6;
    if (hue < 0) hue += 1;
  }
  if (h) *h = hue;
  if (s) *s = mx > 0 ? d / mx : 0;
  if (v) *v = mx;
  if (a) *a = rgba[3];
  return true;
}

void UIColor::set() const {
  setFill();
  setStroke();
}

void UIColor::setFill() const { CGContextSetFillColorWithColor(UIGraphicsGetCurrentContext(), color_); }

void UIColor::setStroke() const { CGContextSetStrokeColorWithColor(UIGraphicsGetCurrentContext(), color_); }

bool UIColor::isEqual(const id& other) const {
  auto o = as<UIColor>(other);
  return o && CGColorEqualToColor(o->color_, color_);
}

NSUInteger UIColor::hash() const { return color_ ? color_->hash() : 0; }

Ref<NSString> UIColor::description() const {
  if (!color_) return "UIColor (null)"_ns;
  const auto& c = color_->components();
  char buf[96];
  switch (color_->colorSpace()->model()) {
    case kCGColorSpaceModelMonochrome:
      std::snprintf(buf, sizeof buf, "UIDeviceWhiteColorSpace %g %g", c[0], c[1]);
      break;
    case kCGColorSpaceModelRGB:
      std::snprintf(buf, sizeof buf, "UIDeviceRGBColorSpace %g %g %g %g", c[0], c[1], c[2], c[3]);
      break;
    default:
      std::snprintf(buf, sizeof buf, "UIPatternColor %g", color_->alpha());
      break;
  }
  return nsstr(buf);
}

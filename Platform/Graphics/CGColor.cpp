#include "Platform/Graphics/Header/CGColor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Platform/Foundation/Header/NSString.h"
#include "Platform/Graphics/Header/CGImage.h"

size_t CGColorSpace::numberOfComponents() const {
  switch (model_) {
    case kCGColorSpaceModelMonochrome:
      return 1;
    case kCGColorSpaceModelRGB:
      return 3;
    default:
      return 0;
  }
}

Ref<CGColorSpace> CGColorSpace::make(CGColorSpaceModel model) {
  auto s = CGColorSpace::alloc();
  s->model_ = model;
  return s;
}

Ref<NSString> CGColorSpace::description() const {
  switch (model_) {
    case kCGColorSpaceModelMonochrome:
      return "kCGColorSpaceDeviceGray"_ns;
    case kCGColorSpaceModelRGB:
      return "kCGColorSpaceDeviceRGB"_ns;
    case kCGColorSpaceModelPattern:
      return "kCGColorSpacePattern"_ns;
    default:
      return "kCGColorSpaceUnknown"_ns;
  }
}

bool CGColorSpace::isEqual(const id& other) const {
  auto o = as<CGColorSpace>(other);
  return o && o->model_ == model_;
}

CGColorSpaceRef CGColorSpaceCreateDeviceRGB() {
  static const CGColorSpaceRef s = CGColorSpace::make(kCGColorSpaceModelRGB);
  return s;
}

CGColorSpaceRef CGColorSpaceCreateDeviceGray() {
  static const CGColorSpaceRef s = CGColorSpace::make(kCGColorSpaceModelMonochrome);
  return s;
}

CGColorSpaceRef CGColorSpaceCreatePattern(const CGColorSpaceRef&) {
  static const CGColorSpaceRef s = CGColorSpace::make(kCGColorSpaceModelPattern);
  return s;
}

size_t CGColorSpaceGetNumberOfComponents(const CGColorSpaceRef& space) {
  return space ? space->numberOfComponents() : 0;
}

CGColorSpaceModel CGColorSpaceGetModel(const CGColorSpaceRef& space) {
  return space ? space->model() : kCGColorSpaceModelUnknown;
}

Ref<CGColor> CGColor::make(const CGColorSpaceRef& space, std::vector<CGFloat> components) {
  auto c = CGColor::alloc();
  c->space_ = space;
  c->components_ = std::move(components);
  return c;
}

Ref<CGColor> CGColor::makePattern(const Ref<CGImage>& image, CGFloat scale, CGFloat alpha) {
  auto c = CGColor::alloc();
  c->space_ = CGColorSpaceCreatePattern(nullptr);
  c->components_ = {alpha};
  c->pattern_ = image;
  c->patternScale_ = scale > 0 ? scale : 1;
  return c;
}

bool CGColor::getRGBA(CGFloat rgba[4]) const {
  if (!space_) return false;
  if (space_->model() == kCGColorSpaceModelRGB && components_.size() == 4) {
    std::copy(components_.begin(), components_.end(), rgba);
    return true;
  }
  if (space_->model() == kCGColorSpaceModelMonochrome && components_.size() == 2) {
    rgba[0] = rgba[1] = rgba[2] = components_[0];
    rgba[3] = components_[1];
    return true;
  }
  return false;
}

bool CGColor::isEqual(const id& other) const {
  auto o = as<CGColor>(other);
  if (!o) return false;
  if (o.get() == this) return true;
  return o->space_ && space_ && o->space_->model() == space_->model() && o->components_ == components_ &&
         o->pattern_ == pattern_;
}

NSUInteger CGColor::hash() const {
  NSUInteger h = space_ ? static_cast<NSUInteger>(space_->model() + 7) : 0;
  for (CGFloat c : components_) h = h * 31 + static_cast<NSUInteger>(std::lround(c * 1e6));
  return h;
}

Ref<NSString> CGColor::description() const {
  std::string s = "<CGColor> [" + std::string(space_ ? space_->description()->UTF8String() : "none") + "] (";
  for (size_t i = 0; i < components_.size(); ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%g", i ? " " : "", components_[i]);
    s += buf;
  }
  return nsstr(s + ")");
}

CGColorRef CGColorCreate(const CGColorSpaceRef& space, const CGFloat* components) {
  if (!space || components == nullptr) return nullptr;
  const size_t n = space->numberOfComponents();
  if (n == 0) return nullptr;
  std::vector<CGFloat> c(components, components + n + 1);
  for (CGFloat& v : c) v = std::isnan(v) ? 0 : v;
  return CGColor::make(space, std::move(c));
}

CGColorRef CGColorCreateCopyWithAlpha(const CGColorRef& color, CGFloat alpha) {
  if (!color) return nullptr;
  if (color->patternImage()) return CGColor::makePattern(color->patternImage(), color->patternScale(), alpha);
  std::vector<CGFloat> c = color->components();
  if (!c.empty()) c.back() = std::clamp(alpha, 0.0, 1.0);
  return CGColor::make(color->colorSpace(), std::move(c));
}

CGColorRef CGColorGetConstantColor(const Ref<NSString>& name) {
  if (!name) return nullptr;
  static const CGColorRef black = CGColor::make(CGColorSpaceCreateDeviceGray(), {0, 1});
  static const CGColorRef white = CGColor::make(CGColorSpaceCreateDeviceGray(), {1, 1});
  static const CGColorRef clear = CGColor::make(CGColorSpaceCreateDeviceGray(), {0, 0});
  if (name->isEqualToString(kCGColorBlack)) return black;
  if (name->isEqualToString(kCGColorWhite)) return white;
  if (name->isEqualToString(kCGColorClear)) return clear;
  return nullptr;
}

size_t CGColorGetNumberOfComponents(const CGColorRef& color) { return color ? color->components().size() : 0; }

const CGFloat* CGColorGetComponents(const CGColorRef& color) {
  return color && !color->components().empty() ? color->components().data() : nullptr;
}

CGFloat CGColorGetAlpha(const CGColorRef& color) { return color ? color->alpha() : 0; }

CGColorSpaceRef CGColorGetColorSpace(const CGColorRef& color) { return color ? color->colorSpace() : nullptr; }

bool CGColorEqualToColor(const CGColorRef& a, const CGColorRef& b) {
  if (!a || !b) return a == b;
  return a->isEqual(b);
}

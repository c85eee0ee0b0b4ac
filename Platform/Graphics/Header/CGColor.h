// Colour spaces and colours: device RGB (4 components with alpha), device
// grey (2 components) and pattern colours (an image tiled, 1 component).
#pragma once

#include <vector>

#include "Platform/Foundation/Header/NSObject.h"
#include "Platform/Foundation/Header/NSString.h"

class CGImage;

enum CGColorSpaceModel : int32_t {
  kCGColorSpaceModelUnknown = -1,
  kCGColorSpaceModelMonochrome = 0,
  kCGColorSpaceModelRGB = 1,
  kCGColorSpaceModelPattern = 6,
};

class CGColorSpace : public NSObject {
  NS_CLASS(CGColorSpace, NSObject)

 public:
  CGColorSpaceModel model() const { return model_; }
  // Colour components, alpha not counted.
  size_t numberOfComponents() const;
  Ref<NSString> description() const override;
  bool isEqual(const id& other) const override;

  // Kit-internal.
  static Ref<CGColorSpace> make(CGColorSpaceModel model);

 private:
  CGColorSpaceModel model_ = kCGColorSpaceModelRGB;
};
using CGColorSpaceRef = Ref<CGColorSpace>;

CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
CGColorSpaceRef CGColorSpaceCreateDeviceGray();
CGColorSpaceRef CGColorSpaceCreatePattern(const CGColorSpaceRef& base);
size_t CGColorSpaceGetNumberOfComponents(const CGColorSpaceRef& space);
CGColorSpaceModel CGColorSpaceGetModel(const CGColorSpaceRef& space);
// References count themselves; these exist so calls read as on the phone.
inline void CGColorSpaceRelease(const CGColorSpaceRef&) {}

class CGColor : public NSObject {
  NS_CLASS(CGColor, NSObject)

 public:
  const CGColorSpaceRef& colorSpace() const { return space_; }
  // Colour components then alpha.
  const std::vector<CGFloat>& components() const { return components_; }
  CGFloat alpha() const { return components_.empty() ? 1 : components_.back(); }
  // The tiled image of a pattern colour, else null.
  const Ref<CGImage>& patternImage() const { return pattern_; }
  // Size of one tile in user-space units.
  CGFloat patternScale() const { return patternScale_; }
  // Red, green, blue and alpha in 0..1; false for a pattern colour.
  bool getRGBA(CGFloat rgba[4]) const;

  bool isEqual(const id& other) const override;
  NSUInteger hash() const override;
  Ref<NSString> description() const override;

  // Kit-internal.
  static Ref<CGColor> make(const CGColorSpaceRef& space, std::vector<CGFloat> components);
  static Ref<CGColor> makePattern(const Ref<CGImage>& image, CGFloat scale, CGFloat alpha);

 private:
  CGColorSpaceRef space_;
  std::vector<CGFloat> components_;
  Ref<CGImage> pattern_;
  CGFloat patternScale_ = 1;
};
using CGColorRef = Ref<CGColor>;

// Components as many as the space has, plus alpha; nil for a null space or
// components, or a pattern space.
CGColorRef CGColorCreate(const CGColorSpaceRef& space, const CGFloat* components);
CGColorRef CGColorCreateCopyWithAlpha(const CGColorRef& color, CGFloat alpha);
// Black, white or clear, as the phone names them.
CGColorRef CGColorGetConstantColor(const Ref<NSString>& name);
inline constexpr NSConstantString kCGColorBlack{"kCGColorBlack"};
inline constexpr NSConstantString kCGColorWhite{"kCGColorWhite"};
inline constexpr NSConstantString kCGColorClear{"kCGColorClear"};
size_t CGColorGetNumberOfComponents(const CGColorRef& color);
const CGFloat* CGColorGetComponents(const CGColorRef& color);
CGFloat CGColorGetAlpha(const CGColorRef& color);
CGColorSpaceRef CGColorGetColorSpace(const CGColorRef& color);
bool CGColorEqualToColor(const CGColorRef& a, const CGColorRef& b);
inline void CGColorRelease(const CGColorRef&) {}

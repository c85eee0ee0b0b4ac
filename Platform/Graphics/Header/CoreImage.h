// The part of CoreImage the app uses: images wrapping a CGImage and one
// filter, "CIGaussianBlur" (the only member of the blur category), which
// blurs with a deviation of inputRadius and keeps the image's extent, the
// edges clamped.
#pragma once

#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/Graphics/Header/CGImage.h"

class UIImage;

inline constexpr NSConstantString kCICategoryBlur{"CICategoryBlur"};
inline constexpr NSConstantString kCIInputImageKey{"inputImage"};
inline constexpr NSConstantString kCIInputRadiusKey{"inputRadius"};

class CIImage : public NSObject {
  NS_CLASS(CIImage, NSObject)

 public:
  static Ref<CIImage> imageWithCGImage(const CGImageRef& image);
  CGRect extent() const;
  // The part inside the rectangle (pixels, y down from the top left).
  Ref<CIImage> imageByCroppingToRect(CGRect rect) const;
  CGImageRef CGImage() const { return image_; }

 private:
  CGImageRef image_;
};

class CIFilter : public NSObject {
  NS_CLASS(CIFilter, NSObject)

 public:
  static Ref<NSArray> filterNamesInCategory(const Ref<NSString>& category);
  // Nil for a name that is not a filter here.
  static Ref<CIFilter> filterWithName(const Ref<NSString>& name);
  void setValue_forKey(const id& value, const Ref<NSString>& key) override;
  id valueForKey(const Ref<NSString>& key) override;
  void setDefaults();
  // Nil without an input image.
  Ref<CIImage> outputImage() const;

 private:
  Ref<CIImage> input_;
  double radius_ = 10;
};

#include "Platform/Graphics/Header/CoreImage.h"

#include <cmath>

#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Graphics/Header/Blur.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/Graphics/ImageData.h"

namespace {
constexpr const char* kGaussian = "CIGaussianBlur";
}

Ref<CIImage> CIImage::imageWithCGImage(const CGImageRef& image) {
  if (!image) return nullptr;
  auto i = CIImage::alloc();
  i->image_ = image;
  return i;
}

CGRect CIImage::extent() const {
  return CGRectMake(0, 0, static_cast<double>(CGImageGetWidth(image_)), static_cast<double>(CGImageGetHeight(image_)));
}

Ref<CIImage> CIImage::imageByCroppingToRect(CGRect rect) const {
  return imageWithCGImage(CGImageCreateWithImageInRect(image_, rect));
}

Ref<NSArray> CIFilter::filterNamesInCategory(const Ref<NSString>& category) {
  if (category && category->isEqualToString(kCICategoryBlur)) return NSArray::arrayWithObject(nsstr(kGaussian));
  return NSArray::array();
}

Ref<CIFilter> CIFilter::filterWithName(const Ref<NSString>& name) {
  if (!name || name->utf8() != kGaussian) return nullptr;
  return CIFilter::alloc();
}

void CIFilter::setDefaults() {
  input_ = nullptr;
  radius_ = 10;
}

void CIFilter::setValue_forKey(const id& value, const Ref<NSString>& key) {
  if (!key) return;
  if (key->isEqualToString(kCIInputImageKey)) {
    input_ = as<CIImage>(value);
  } else if (key->isEqualToString(kCIInputRadiusKey)) {
    if (auto n = as<NSNumber>(value)) radius_ = n->doubleValue();
  }
}

id CIFilter::valueForKey(const Ref<NSString>& key) {
  if (!key) return nullptr;
  if (key->isEqualToString(kCIInputImageKey)) return input_;
  if (key->isEqualToString(kCIInputRadiusKey)) return NSNumber::numberWithDouble(radius_);
  return nullptr;
}

Ref<CIImage> CIFilter::outputImage() const {
  if (!input_) return nullptr;
  const auto& src = input_->CGImage()->pixels();
  if (!(radius_ > 0) || !std::isfinite(radius_) || src->layout() == graphics::PixelLayout::kGray) return input_;
  auto out = graphics::ImageData::Allocate(src->width(), src->height(), src->layout());
  if (!out) return nullptr;
  if (!graphics::GaussianBlur(graphics::ConstPixelRect(src->data(), src->width(), src->height(), src->rowBytes()),
                              graphics::PixelRect{out->data(), out->width(), out->height(), out->rowBytes()}, radius_))
    return nullptr;
  return CIImage::imageWithCGImage(CGImage::make(std::move(out)));
}

Ref<UIImage> UIImage::imageWithCIImage(const Ref<CIImage>& image) {
  if (!image) return nullptr;
  return UIImage::imageWithCGImage(image->CGImage());
}

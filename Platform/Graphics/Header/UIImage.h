// UIImage: a CGImage with a scale (pixels per point), one of the eight
// orientations, optional cap insets (nine-part stretching or tiling) and a
// rendering mode. Immutable. Images from files or data are decoded by the
// kit's decoders (JPEG, PNG, GIF, TIFF, WebP, BMP) within their caps; bad
// or oversized data answers nil.
#pragma once

#include "Platform/Foundation/Header/NSData.h"
#include "Platform/Foundation/Header/NSString.h"
#include "Platform/Graphics/Header/CGContext.h"

enum UIImageOrientation : NSInteger {
  UIImageOrientationUp = 0,
  UIImageOrientationDown = 1,
  UIImageOrientationLeft = 2,   // shown turned a quarter counter-clockwise
  UIImageOrientationRight = 3,  // shown turned a quarter clockwise
  UIImageOrientationUpMirrored = 4,
  UIImageOrientationDownMirrored = 5,
  UIImageOrientationLeftMirrored = 6,
  UIImageOrientationRightMirrored = 7,
};

enum UIImageResizingMode : NSInteger {
  UIImageResizingModeTile = 0,
  UIImageResizingModeStretch = 1,
};

enum UIImageRenderingMode : NSInteger {
  UIImageRenderingModeAutomatic = 0,
  UIImageRenderingModeAlwaysOriginal = 1,
  UIImageRenderingModeAlwaysTemplate = 2,
};

struct UIEdgeInsets {
  CGFloat top = 0, left = 0, bottom = 0, right = 0;
  bool operator==(const UIEdgeInsets&) const = default;
};
inline constexpr UIEdgeInsets UIEdgeInsetsZero{};
inline constexpr UIEdgeInsets UIEdgeInsetsMake(CGFloat top, CGFloat left, CGFloat bottom, CGFloat right) {
  return {top, left, bottom, right};
}
inline bool UIEdgeInsetsEqualToEdgeInsets(UIEdgeInsets a, UIEdgeInsets b) { return a == b; }
inline CGRect UIEdgeInsetsInsetRect(CGRect r, UIEdgeInsets i) {
  return CGRectMake(r.origin.x + i.left, r.origin.y + i.top, r.size.width - i.left - i.right,
                    r.size.height - i.top - i.bottom);
}

class CIImage;

class UIImage : public NSObject {
  NS_CLASS(UIImage, NSObject)

 public:
  // From the app's resources: "name" finds name@Nx.png (the main screen's
  // scale first, then larger, then smaller), name.png or name.jpg; a name
  // with an extension is taken as it is. Cached for the process.
  static Ref<UIImage> imageNamed(const Ref<NSString>& name);
  // No cache; a file name ending in @2x or @3x sets the scale.
  static Ref<UIImage> imageWithContentsOfFile(const Ref<NSString>& path);
  static Ref<UIImage> imageWithData(const Ref<NSData>& data);
  static Ref<UIImage> imageWithData_scale(const Ref<NSData>& data, CGFloat scale);
  static Ref<UIImage> imageWithCGImage(const CGImageRef& image);
  static Ref<UIImage> imageWithCGImage_scale_orientation(const CGImageRef& image, CGFloat scale,
                                                         UIImageOrientation orientation);
  // The CoreImage image's pixels at scale 1.
  static Ref<UIImage> imageWithCIImage(const Ref<CIImage>& image);

  Ref<UIImage> initWithContentsOfFile(const Ref<NSString>& path);
  Ref<UIImage> initWithData(const Ref<NSData>& data);
  Ref<UIImage> initWithData_scale(const Ref<NSData>& data, CGFloat scale);
  Ref<UIImage> initWithCGImage(const CGImageRef& image);
  Ref<UIImage> initWithCGImage_scale_orientation(const CGImageRef& image, CGFloat scale,
                                                 UIImageOrientation orientation);

  // Points: pixels over scale, width and height swapped for the turned
  // orientations.
  CGSize size() const;
  CGFloat scale() const { return scale_; }
  UIImageOrientation imageOrientation() const { return orientation_; }
  CGImageRef CGImage() const { return cg_; }
  UIEdgeInsets capInsets() const { return caps_; }
  UIImageResizingMode resizingMode() const { return resizing_; }
  UIImageRenderingMode renderingMode() const { return rendering_; }
  NSInteger leftCapWidth() const { return leftCap_; }
  NSInteger topCapHeight() const { return topCap_; }

  // Copies that stretch or tile by their caps when drawn larger: the legacy
  // form keeps the column after leftCap and the row after topCap as the
  // middle (a cap of 0 stretches that whole direction).
  Ref<UIImage> stretchableImageWithLeftCapWidth_topCapHeight(NSInteger leftCapWidth, NSInteger topCapHeight) const;
  Ref<UIImage> resizableImageWithCapInsets(UIEdgeInsets insets) const;  // tiles, as the phone does
  Ref<UIImage> resizableImageWithCapInsets_resizingMode(UIEdgeInsets insets, UIImageResizingMode mode) const;
  Ref<UIImage> imageWithRenderingMode(UIImageRenderingMode mode) const;

  // Into the current context, upright in its y-down space.
  void drawAtPoint(CGPoint point) const;
  void drawAtPoint_blendMode_alpha(CGPoint point, CGBlendMode mode, CGFloat alpha) const;
  void drawInRect(CGRect rect) const;
  void drawInRect_blendMode_alpha(CGRect rect, CGBlendMode mode, CGFloat alpha) const;
  void drawAsPatternInRect(CGRect rect) const;

  Ref<NSString> description() const override;

 private:
  Ref<UIImage> copyWith() const;
  void drawNinePart(const CGContextRef& c, CGRect rect) const;

  CGImageRef cg_;
  CGFloat scale_ = 1;
  UIImageOrientation orientation_ = UIImageOrientationUp;
  UIEdgeInsets caps_;
  UIImageResizingMode resizing_ = UIImageResizingModeTile;
  UIImageRenderingMode rendering_ = UIImageRenderingModeAutomatic;
  NSInteger leftCap_ = 0, topCap_ = 0;
};

// PNG of the image's pixels (RGBA with straight alpha, or RGB when opaque);
// JPEG at a quality of 0..1 (alpha dropped onto black). Nil for nil.
Ref<NSData> UIImagePNGRepresentation(const Ref<UIImage>& image);
Ref<NSData> UIImageJPEGRepresentation(const Ref<UIImage>& image, CGFloat compressionQuality);

// Where imageNamed looks: folders searched in order. By default the main
// bundle's resources ("Images", then the bundle's folder), then the app's
// resources in the source tree; an empty list restores the default.
void UIImageSetNamedImageFolders(std::vector<std::string> folders);

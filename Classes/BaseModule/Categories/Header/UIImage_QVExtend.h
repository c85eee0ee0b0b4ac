// The app's image operations: the one road by which a rendered page buffer
// becomes an image without a copy, and resizing, cropping, halves, tint
// masks, blurs, grey toning, stacking and generated images for the screens.
// Nil in gives nil out; nothing here raises or keeps state.
#pragma once

#include <cstdint>
#include <functional>

#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIImage.h"

namespace UIImage_QVExtend {

// The largest pixel buffer a blur, grey toning or resize makes (256 MiB):
// far above any screen, page or long-image note, and refused beyond so one
// bad size cannot take the process's memory.
inline constexpr uint64_t kMaxWorkBytes = 256ull * 1024 * 1024;

// A page buffer painted by the engine: width x height pixels, rows of
// width x 4 bytes in memory order blue, green, red, alpha (premultiplied
// with hasAlpha, the fourth byte ignored without), allocated with new[].
// The image wraps the buffer without copying it, at the main screen's
// scale, and frees it with delete[] when its last holder lets go. When no
// image results (a null buffer, a zero side, a size whose bytes overflow or
// pass the kit's caps) the answer is nil and the buffer stays the caller's.
Ref<UIImage> imageWithBgra8888Data_width_height_hasAlpha(uint8_t* data, uint64_t width, uint64_t height,
                                                          bool hasAlpha);

// The images one under another, as wide as the widest, at the largest
// scale; nil when nothing would be drawn.
Ref<UIImage> imageWithVerticalImages(const Ref<NSArray>& images);
// The named bundle image with every visible pixel in the colour.
Ref<UIImage> qvMaskedImageNamed_color(const Ref<NSString>& name, const Ref<UIColor>& color);
// One point by one point at scale 1, filled with the colour.
Ref<UIImage> imageWithColor(const Ref<UIColor>& color);
// A rounded rectangle of the size filled with the colour, at screen scale.
Ref<UIImage> imageWithColor_size_radius(const Ref<UIColor>& color, CGSize size, CGFloat radius);
// A rounded-rectangle outline one device pixel wide, or of the width.
Ref<UIImage> imageWithStrokeColor_size_radius(const Ref<UIColor>& color, CGSize size, CGFloat radius);
Ref<UIImage> imageWithStrokeColor_size_radius_lineWidth(const Ref<UIColor>& color, CGSize size, CGFloat radius,
                                                        CGFloat lineWidth);
// A line from the top-left to the bottom-right corner, at scale 1.
Ref<UIImage> qvDrawLineWithColor_size(const Ref<UIColor>& color, CGSize size);
// What the block draws into a transparent context of the size (points) at
// the main screen's scale; the context's origin is top left, y down.
using DrawingBlock = std::function<void(const CGContextRef& context, CGSize size)>;
Ref<UIImage> qvDrawImageWithSize_drawingBlock(CGSize size, const DrawingBlock& block);
// The image, or a copy shrunk to fit 600 x 800 points.
Ref<UIImage> resizedImageToShare(const Ref<UIImage>& image);

// A copy in which every visible pixel takes the colour, alpha kept.
Ref<UIImage> qvMaskedImageWithColor(const Ref<UIImage>& image, const Ref<UIColor>& color);
// The transform that draws the bitmap upright into the target size.
CGAffineTransform transformForOrientation(const Ref<UIImage>& image, CGSize newSize);
// Resized copies at scale 1 (newSize in pixels); the source rectangle is in
// bitmap pixels.
Ref<UIImage> qvResizedImage_interpolationQuality(const Ref<UIImage>& image, CGSize newSize,
                                                 CGInterpolationQuality quality);
Ref<UIImage> qvResizedImage_fromRect_interpolationQuality(const Ref<UIImage>& image, CGSize newSize,
                                                          CGRect fromRect, CGInterpolationQuality quality);
Ref<UIImage> qvResizedImage_fromRect_transform_drawTransposed_interpolationQuality(
    const Ref<UIImage>& image, CGSize newSize, CGRect fromRect, CGAffineTransform transform, bool transpose,
    CGInterpolationQuality quality);
// The part of the upright image inside the rectangle (points); keeps the
// source's scale and orientation.
Ref<UIImage> qvCroppedImage(const Ref<UIImage>& image, CGRect rect);
Ref<UIImage> qvLeftHalfImage(const Ref<UIImage>& image);
Ref<UIImage> qvRightHalfImage(const Ref<UIImage>& image);
// Writes the PNG atomically, creating the folder first; an empty path or a
// failure writes nothing.
void qvWritePNGToFile(const Ref<UIImage>& image, const Ref<NSString>& path);
// A blurred copy by the platform's first blur filter (the image itself
// when there is none), over the image's whole extent, at scale 1.
Ref<UIImage> getBluredImage(const Ref<UIImage>& image, CGFloat radius);
// The same redrawn into a plain bitmap; nil for radius 0.
Ref<UIImage> getBluredImageWithoutCIImage(const Ref<UIImage>& image, CGFloat radius);
// An opaque box-blurred copy at scale 1: a box of blur x 50 pixels made odd
// (25 for blur outside 0..1).
Ref<UIImage> boxblurImageWithBlur(const Ref<UIImage>& image, CGFloat blur);
// A toned grey copy at scale 1.
Ref<UIImage> getGrayImage(const Ref<UIImage>& image);

}  // namespace UIImage_QVExtend

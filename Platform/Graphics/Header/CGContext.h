// CGContext: drawing on Cairo with the phone's graphics state (transform,
// clips, colours, line style, alpha, blend mode, shadow, interpolation, text
// matrix). User space is as on the phone: a bitmap context has its origin at
// the bottom left with y up; an image context (UIGraphics) at the top left
// with y down, in points. Every function takes a null context and does
// nothing (or answers zero).
#pragma once

#include <memory>

#include "Platform/Foundation/Header/CGGeometry.h"
#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/Graphics/Header/CGColor.h"
#include "Platform/Graphics/Header/CGImage.h"
#include "Platform/Graphics/Header/CGPath.h"

namespace graphics {
class ContextImpl;
}

enum CGLineCap : int32_t { kCGLineCapButt = 0, kCGLineCapRound = 1, kCGLineCapSquare = 2 };
enum CGLineJoin : int32_t { kCGLineJoinMiter = 0, kCGLineJoinRound = 1, kCGLineJoinBevel = 2 };
enum CGPathDrawingMode : int32_t {
  kCGPathFill = 0,
  kCGPathEOFill = 1,
  kCGPathStroke = 2,
  kCGPathFillStroke = 3,
  kCGPathEOFillStroke = 4,
};
enum CGBlendMode : int32_t {
  kCGBlendModeNormal = 0,
  kCGBlendModeMultiply,
  kCGBlendModeScreen,
  kCGBlendModeOverlay,
  kCGBlendModeDarken,
  kCGBlendModeLighten,
  kCGBlendModeColorDodge,
  kCGBlendModeColorBurn,
  kCGBlendModeSoftLight,
  kCGBlendModeHardLight,
  kCGBlendModeDifference,
  kCGBlendModeExclusion,
  kCGBlendModeHue,
  kCGBlendModeSaturation,
  kCGBlendModeColor,
  kCGBlendModeLuminosity,
  kCGBlendModeClear,
  kCGBlendModeCopy,
  kCGBlendModeSourceIn,
  kCGBlendModeSourceOut,
  kCGBlendModeSourceAtop,
  kCGBlendModeDestinationOver,
  kCGBlendModeDestinationIn,
  kCGBlendModeDestinationOut,
  kCGBlendModeDestinationAtop,
  kCGBlendModeXOR,
  kCGBlendModePlusDarker,
  kCGBlendModePlusLighter,
};
enum CGInterpolationQuality : int32_t {
  kCGInterpolationDefault = 0,
  kCGInterpolationNone = 1,
  kCGInterpolationLow = 2,
  kCGInterpolationHigh = 3,
  kCGInterpolationMedium = 4,
};
using CGGradientDrawingOptions = uint32_t;
constexpr CGGradientDrawingOptions kCGGradientDrawsBeforeStartLocation = 1 << 0;
constexpr CGGradientDrawingOptions kCGGradientDrawsAfterEndLocation = 1 << 1;

class CGContext : public NSObject {
  NS_CLASS(CGContext, NSObject)

 public:
  CGContext();
  ~CGContext() override;

  // Kit-internal.
  graphics::ContextImpl* impl() const { return impl_.get(); }
  void setImpl(std::unique_ptr<graphics::ContextImpl> impl);

 private:
  std::unique_ptr<graphics::ContextImpl> impl_;
};
using CGContextRef = Ref<CGContext>;

class CGGradient : public NSObject {
  NS_CLASS(CGGradient, NSObject)

 public:
  struct Stop {
    CGFloat location;
    CGFloat rgba[4];
  };
  const std::vector<Stop>& stops() const { return stops_; }
  // Kit-internal.
  static Ref<CGGradient> make(std::vector<Stop> stops);

 private:
  std::vector<Stop> stops_;
};
using CGGradientRef = Ref<CGGradient>;

// Components per colour as the space has (plus alpha); null locations
// spread the colours evenly from 0 to 1.
CGGradientRef CGGradientCreateWithColorComponents(const CGColorSpaceRef& space, const CGFloat* components,
                                                  const CGFloat* locations, size_t count);
// An array of CGColor (or UIColor) objects.
CGGradientRef CGGradientCreateWithColors(const CGColorSpaceRef& space, const Ref<NSArray>& colors,
                                         const CGFloat* locations);
inline void CGGradientRelease(const CGGradientRef&) {}

// Bitmap contexts: 8 bits a component over the caller's memory (kept
// current after every drawing call) or, for null data, memory of their own.
// Layouts: 32-bit RGB with alpha premultiplied first or last, or skipped
// first or last, in either byte order (0x2002 and 0x2006 are drawn in place);
// 8-bit grey without alpha; 8-bit alpha only. Nil for anything else, a zero
// side, or a row stride shorter than a row.
CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, const CGColorSpaceRef& space, CGBitmapInfo bitmapInfo);
void* CGBitmapContextGetData(const CGContextRef& c);
size_t CGBitmapContextGetWidth(const CGContextRef& c);
size_t CGBitmapContextGetHeight(const CGContextRef& c);
size_t CGBitmapContextGetBytesPerRow(const CGContextRef& c);
size_t CGBitmapContextGetBitsPerComponent(const CGContextRef& c);
size_t CGBitmapContextGetBitsPerPixel(const CGContextRef& c);
CGBitmapInfo CGBitmapContextGetBitmapInfo(const CGContextRef& c);
CGImageAlphaInfo CGBitmapContextGetAlphaInfo(const CGContextRef& c);
CGColorSpaceRef CGBitmapContextGetColorSpace(const CGContextRef& c);
// A copy of what the context holds now.
CGImageRef CGBitmapContextCreateImage(const CGContextRef& c);
inline void CGContextRelease(const CGContextRef&) {}

void CGContextSaveGState(const CGContextRef& c);
void CGContextRestoreGState(const CGContextRef& c);

void CGContextScaleCTM(const CGContextRef& c, CGFloat sx, CGFloat sy);
void CGContextTranslateCTM(const CGContextRef& c, CGFloat tx, CGFloat ty);
void CGContextRotateCTM(const CGContextRef& c, CGFloat angle);
void CGContextConcatCTM(const CGContextRef& c, CGAffineTransform t);
// User space to device space; device space has its origin at the bottom left.
CGAffineTransform CGContextGetCTM(const CGContextRef& c);
CGAffineTransform CGContextGetUserSpaceToDeviceSpaceTransform(const CGContextRef& c);
CGPoint CGContextConvertPointToDeviceSpace(const CGContextRef& c, CGPoint p);
CGPoint CGContextConvertPointToUserSpace(const CGContextRef& c, CGPoint p);
CGRect CGContextConvertRectToDeviceSpace(const CGContextRef& c, CGRect r);
CGRect CGContextConvertRectToUserSpace(const CGContextRef& c, CGRect r);

void CGContextSetLineWidth(const CGContextRef& c, CGFloat width);
void CGContextSetLineCap(const CGContextRef& c, CGLineCap cap);
void CGContextSetLineJoin(const CGContextRef& c, CGLineJoin join);
void CGContextSetMiterLimit(const CGContextRef& c, CGFloat limit);
// Dash lengths in user space; no lengths, a negative length or lengths that
// are all 0 give a solid line.
void CGContextSetLineDash(const CGContextRef& c, CGFloat phase, const CGFloat* lengths, size_t count);
void CGContextSetFlatness(const CGContextRef& c, CGFloat flatness);
void CGContextSetAlpha(const CGContextRef& c, CGFloat alpha);
void CGContextSetBlendMode(const CGContextRef& c, CGBlendMode mode);
void CGContextSetShouldAntialias(const CGContextRef& c, bool antialias);
void CGContextSetAllowsAntialiasing(const CGContextRef& c, bool allows);
void CGContextSetInterpolationQuality(const CGContextRef& c, CGInterpolationQuality q);
CGInterpolationQuality CGContextGetInterpolationQuality(const CGContextRef& c);

void CGContextSetFillColorWithColor(const CGContextRef& c, const CGColorRef& color);
void CGContextSetStrokeColorWithColor(const CGContextRef& c, const CGColorRef& color);
void CGContextSetRGBFillColor(const CGContextRef& c, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetRGBStrokeColor(const CGContextRef& c, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetGrayFillColor(const CGContextRef& c, CGFloat gray, CGFloat a);
void CGContextSetGrayStrokeColor(const CGContextRef& c, CGFloat gray, CGFloat a);
void CGContextSetFillColorSpace(const CGContextRef& c, const CGColorSpaceRef& space);
void CGContextSetStrokeColorSpace(const CGContextRef& c, const CGColorSpaceRef& space);
// Components of the fill (stroke) colour space, then alpha.
void CGContextSetFillColor(const CGContextRef& c, const CGFloat* components);
void CGContextSetStrokeColor(const CGContextRef& c, const CGFloat* components);

// Offset and blur in the context's base space (points of an image context,
// pixels with y up of a bitmap context). A colour of nil or alpha 0 turns
// the shadow off; CGContextSetShadow uses black at a third.
void CGContextSetShadowWithColor(const CGContextRef& c, CGSize offset, CGFloat blur, const CGColorRef& color);
void CGContextSetShadow(const CGContextRef& c, CGSize offset, CGFloat blur);

void CGContextBeginPath(const CGContextRef& c);
void CGContextMoveToPoint(const CGContextRef& c, CGFloat x, CGFloat y);
void CGContextAddLineToPoint(const CGContextRef& c, CGFloat x, CGFloat y);
void CGContextAddCurveToPoint(const CGContextRef& c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x,
                              CGFloat y);
void CGContextAddQuadCurveToPoint(const CGContextRef& c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y);
void CGContextClosePath(const CGContextRef& c);
void CGContextAddRect(const CGContextRef& c, CGRect rect);
void CGContextAddRects(const CGContextRef& c, const CGRect* rects, size_t count);
void CGContextAddLines(const CGContextRef& c, const CGPoint* points, size_t count);
void CGContextAddEllipseInRect(const CGContextRef& c, CGRect rect);
void CGContextAddArc(const CGContextRef& c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                     int clockwise);
void CGContextAddArcToPoint(const CGContextRef& c, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius);
void CGContextAddPath(const CGContextRef& c, const CGPathRef& path);
bool CGContextIsPathEmpty(const CGContextRef& c);
CGPoint CGContextGetPathCurrentPoint(const CGContextRef& c);
CGRect CGContextGetPathBoundingBox(const CGContextRef& c);
// The current path in user space.
CGPathRef CGContextCopyPath(const CGContextRef& c);
bool CGContextPathContainsPoint(const CGContextRef& c, CGPoint point, CGPathDrawingMode mode);

// Drawing the current path empties it.
void CGContextDrawPath(const CGContextRef& c, CGPathDrawingMode mode);
void CGContextFillPath(const CGContextRef& c);
void CGContextEOFillPath(const CGContextRef& c);
void CGContextStrokePath(const CGContextRef& c);
void CGContextFillRect(const CGContextRef& c, CGRect rect);
void CGContextFillRects(const CGContextRef& c, const CGRect* rects, size_t count);
void CGContextStrokeRect(const CGContextRef& c, CGRect rect);
void CGContextStrokeRectWithWidth(const CGContextRef& c, CGRect rect, CGFloat width);
// Transparent black, whatever the blend mode and alpha.
void CGContextClearRect(const CGContextRef& c, CGRect rect);
void CGContextFillEllipseInRect(const CGContextRef& c, CGRect rect);
void CGContextStrokeEllipseInRect(const CGContextRef& c, CGRect rect);
// Pairs of points, each a separate segment.
void CGContextStrokeLineSegments(const CGContextRef& c, const CGPoint* points, size_t count);

// Clips intersect; the current path is used up.
void CGContextClip(const CGContextRef& c);
void CGContextEOClip(const CGContextRef& c);
void CGContextClipToRect(const CGContextRef& c, CGRect rect);
void CGContextClipToRects(const CGContextRef& c, const CGRect* rects, size_t count);
// The mask drawn into the rectangle as CGContextDrawImage would draw it:
// its alpha (a grey image's samples, an image mask's paint) is the coverage
// later drawing keeps; outside the rectangle nothing is kept.
void CGContextClipToMask(const CGContextRef& c, CGRect rect, const CGImageRef& mask);
CGRect CGContextGetClipBoundingBox(const CGContextRef& c);

// The gradient fills the clip between (and, by option, beyond) its ends.
void CGContextDrawLinearGradient(const CGContextRef& c, const CGGradientRef& gradient, CGPoint start, CGPoint end,
                                 CGGradientDrawingOptions options);
void CGContextDrawRadialGradient(const CGContextRef& c, const CGGradientRef& gradient, CGPoint startCenter,
                                 CGFloat startRadius, CGPoint endCenter, CGFloat endRadius,
                                 CGGradientDrawingOptions options);

// The image's top row at the rectangle's maximum y: upright in a y-up
// space, upside down in an image context. An image mask paints the fill
// colour.
void CGContextDrawImage(const CGContextRef& c, CGRect rect, const CGImageRef& image);
// The image drawn into tiles of the rectangle's size, over the whole clip.
void CGContextDrawTiledImage(const CGContextRef& c, CGRect rect, const CGImageRef& image);

void CGContextSetTextMatrix(const CGContextRef& c, CGAffineTransform t);
CGAffineTransform CGContextGetTextMatrix(const CGContextRef& c);
void CGContextSetTextPosition(const CGContextRef& c, CGFloat x, CGFloat y);
CGPoint CGContextGetTextPosition(const CGContextRef& c);
void CGContextFlush(const CGContextRef& c);
void CGContextSynchronize(const CGContextRef& c);

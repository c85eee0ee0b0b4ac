#include "Platform/Graphics/Header/CGContext.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Platform/Graphics/GraphicsTestUtil.h"
#include "Platform/Graphics/Header/CGContextCairo.h"
#include "Platform/Graphics/Header/UIBezierPath.h"
#include "Platform/Graphics/Header/UIColor.h"

namespace graphics::test {
namespace {

const BGRA kRed = Px(255, 0, 0), kBlue = Px(0, 0, 255), kNone{0, 0, 0, 0};

void Fill(const CGContextRef& c, double r, double g, double b, double a, CGRect rect) {
  CGContextSetRGBFillColor(c, r, g, b, a);
  CGContextFillRect(c, rect);
}

TEST(CGContextTest, BitmapLayoutsPutBytesWhereAsked) {
  // Opaque red filled into one pixel of each layout the app makes.
  struct Case {
    CGBitmapInfo info;
    uint8_t bytes[4];
  } cases[] = {
      {kCGImageAlphaPremultipliedFirst, {255, 255, 0, 0}},                                 // A R G B
      {kCGImageAlphaNoneSkipLast, {255, 0, 0, 255}},                                       // R G B x
      {kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst, {0, 0, 255, 255}},   // B G R A
      {kCGBitmapByteOrder32Little | kCGImageAlphaNoneSkipFirst, {0, 0, 255, 255}},        // B G R x
  };
  for (const Case& c : cases) {
    uint8_t mem[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    CGContextRef ctx = CGBitmapContextCreate(mem, 2, 1, 8, 8, CGColorSpaceCreateDeviceRGB(), c.info);
    ASSERT_NE(ctx, nullptr) << c.info;
    CGContextClearRect(ctx, CGRectMake(0, 0, 2, 1));
    Fill(ctx, 1, 0, 0, 1, CGRectMake(0, 0, 1, 1));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(mem[k], c.bytes[k]) << "info " << c.info << " byte " << k;
    EXPECT_EQ(CGBitmapContextGetData(ctx), mem);
    // The image made from the context shows the same red.
    EXPECT_EQ(PixelOf(CGBitmapContextCreateImage(ctx), 0, 0), kRed) << c.info;
  }
  // What the app never asks for is refused.
  EXPECT_EQ(CGBitmapContextCreate(nullptr, 2, 2, 16, 0, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedFirst), nullptr);
  EXPECT_EQ(CGBitmapContextCreate(nullptr, 2, 2, 8, 0, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaFirst), nullptr);
  EXPECT_EQ(CGBitmapContextCreate(nullptr, 0, 2, 8, 0, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedFirst), nullptr);
  EXPECT_EQ(CGBitmapContextCreate(nullptr, 4, 2, 8, 12, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedFirst), nullptr);
}

TEST(CGContextTest, OriginsAsOnThePhone) {
  // A bitmap context's origin is bottom left; an image context's top left.
  CGContextRef bmp = CGBitmapContextCreate(nullptr, 4, 4, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                           kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst);
  Fill(bmp, 1, 0, 0, 1, CGRectMake(0, 0, 1, 1));
  CGImageRef a = CGBitmapContextCreateImage(bmp);
  EXPECT_EQ(PixelOf(a, 0, 3), kRed);
  EXPECT_EQ(PixelOf(a, 0, 0), kNone);
  EXPECT_EQ(CGContextGetCTM(bmp), CGAffineTransformIdentity);
  // An image drawn into it stands upright: its top row at the top.
  CGImageRef twoRows = ImageOf(1, 2, {kRed, kBlue});
  CGContextDrawImage(bmp, CGRectMake(0, 0, 4, 4), twoRows);
  CGImageRef b = CGBitmapContextCreateImage(bmp);
  EXPECT_EQ(PixelOf(b, 2, 0), kRed);
  EXPECT_EQ(PixelOf(b, 2, 3), kBlue);
  CGImageRef c = Render(4, 4, [](const CGContextRef& ctx) {
    Fill(ctx, 1, 0, 0, 1, CGRectMake(0, 0, 1, 1));
    EXPECT_EQ(CGContextGetCTM(ctx), CGAffineTransformMake(1, 0, 0, -1, 0, 4));
  });
  EXPECT_EQ(PixelOf(c, 0, 0), kRed);
  // At scale 2 a point is two pixels.
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(2, 2), false, 2);
  Fill(UIGraphicsGetCurrentContext(), 0, 0, 1, 1, CGRectMake(1, 1, 1, 1));
  Ref<UIImage> two = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  EXPECT_EQ(two->size(), CGSizeMake(2, 2));
  EXPECT_EQ(two->scale(), 2);
  EXPECT_EQ(PixelOf(two->CGImage(), 1, 1), kNone);
  EXPECT_EQ(PixelOf(two->CGImage(), 2, 2), kBlue);
  EXPECT_EQ(PixelOf(two->CGImage(), 3, 3), kBlue);
}

// Ending with the image hands the pixels over: the same pixels as a copy,
// for opaque and clear contexts, and a context kept past the end draws
// nothing into the image.
TEST(CGContextTest, EndingWithTheImageHandsThePixelsOver) {
  for (bool opaque : {false, true}) {
    SCOPED_TRACE(opaque ? "opaque" : "clear");
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(3, 2), opaque, 2);
    CGContextRef ctx = UIGraphicsGetCurrentContext();
    Fill(ctx, 1, 0, 0, 1, CGRectMake(0, 0, 1, 1));
    Fill(ctx, 0, 0, 1, 0.5, CGRectMake(2, 1, 1, 1));
    Ref<UIImage> copy = UIGraphicsGetImageFromCurrentImageContext();
    Ref<UIImage> taken = UIGraphicsEndImageContextTakingImage();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
    ASSERT_TRUE(taken && copy);
    EXPECT_EQ(taken->size(), copy->size());
    EXPECT_EQ(taken->scale(), 2);
    EXPECT_EQ(CGImageGetBitmapInfo(taken->CGImage()), CGImageGetBitmapInfo(copy->CGImage()));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) EXPECT_EQ(PixelOf(taken->CGImage(), x, y), PixelOf(copy->CGImage(), x, y));
    Fill(ctx, 0, 1, 0, 1, CGRectMake(0, 0, 3, 2));
    EXPECT_EQ(PixelOf(taken->CGImage(), 5, 0), PixelOf(copy->CGImage(), 5, 0));
  }
  // Nothing to take: no image context, a pushed context, an empty one.
  EXPECT_EQ(UIGraphicsEndImageContextTakingImage(), nullptr);
  CGImageRef other = Render(1, 1, [](const CGContextRef& c) {
    UIGraphicsPushContext(c);
    EXPECT_EQ(UIGraphicsEndImageContextTakingImage(), nullptr);
    EXPECT_EQ(UIGraphicsGetCurrentContext(), c);
    UIGraphicsPopContext();
  });
  EXPECT_TRUE(other);
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(0, 10), false, 1);
  EXPECT_EQ(UIGraphicsEndImageContextTakingImage(), nullptr);
  EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
}

TEST(CGContextTest, ProbePixels) {
  struct Case {
    const char* what;
    std::function<void(const CGContextRef&)> draw;
    int x, y;
    BGRA want;
    int tolerance;
  };
  auto halfAlphaRed = [](const CGContextRef& c) {
    Fill(c, 1, 0, 0, 1, CGRectMake(0, 0, 10, 20));  // left half opaque red
  };
  const Case cases[] = {
      {"source-atop paints only over what is there",
       [&](const CGContextRef& c) {
         halfAlphaRed(c);
         CGContextSetBlendMode(c, kCGBlendModeSourceAtop);
         Fill(c, 0, 0, 1, 1, CGRectMake(0, 0, 20, 20));
       },
       5, 5, kBlue, 0},
      {"source-atop leaves the empty part empty",
       [&](const CGContextRef& c) {
         halfAlphaRed(c);
         CGContextSetBlendMode(c, kCGBlendModeSourceAtop);
         Fill(c, 0, 0, 1, 1, CGRectMake(0, 0, 20, 20));
       },
       15, 5, kNone, 0},
      {"multiply darkens by the source",
       [&](const CGContextRef& c) {
         Fill(c, 1, 1, 1, 1, CGRectMake(0, 0, 20, 20));
         CGContextSetBlendMode(c, kCGBlendModeMultiply);
         Fill(c, 0.5, 1, 0, 1, CGRectMake(0, 0, 20, 20));
       },
       5, 5, Px(128, 255, 0), 1},
      {"alpha fades what is drawn",
       [&](const CGContextRef& c) {
         CGContextSetAlpha(c, 0.5);
         Fill(c, 1, 0, 0, 1, CGRectMake(0, 0, 20, 20));
       },
       5, 5, Px(128, 0, 0, 128), 1},
      {"linear gradient midway",
       [&](const CGContextRef& c) {
         const CGFloat comps[8] = {1, 0, 0, 1, 0, 0, 1, 1};
         auto g = CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), comps, nullptr, 2);
         CGContextDrawLinearGradient(c, g, CGPointMake(0, 0), CGPointMake(20, 0), 0);
       },
       10, 5, Px(122, 0, 133), 8},
      {"linear gradient does not run past its end without the option",
       [&](const CGContextRef& c) {
         const CGFloat comps[8] = {1, 0, 0, 1, 0, 0, 1, 1};
         auto g = CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), comps, nullptr, 2);
         CGContextDrawLinearGradient(c, g, CGPointMake(0, 0), CGPointMake(10, 0), 0);
       },
       15, 5, kNone, 0},
      {"linear gradient runs on after its end with the option",
       [&](const CGContextRef& c) {
         const CGFloat comps[8] = {1, 0, 0, 1, 0, 0, 1, 1};
         auto g = CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), comps, nullptr, 2);
         CGContextDrawLinearGradient(c, g, CGPointMake(0, 0), CGPointMake(10, 0), kCGGradientDrawsAfterEndLocation);
       },
       15, 5, kBlue, 0},
      {"radial gradient: the centre takes the first colour",
       [&](const CGContextRef& c) {
         const CGFloat comps[8] = {1, 1, 1, 1, 0, 0, 0, 1};
         auto g = CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), comps, nullptr, 2);
         CGContextDrawRadialGradient(c, g, CGPointMake(10, 10), 0, CGPointMake(10, 10), 10, 0);
       },
       10, 10, Px(255, 255, 255), 20},
      {"hard shadow lands at its offset, down in an image context",
       [&](const CGContextRef& c) {
         const CGFloat black[4] = {0, 0, 0, 1};
         CGContextSetShadowWithColor(c, CGSizeMake(5, 5), 0, CGColorCreate(CGColorSpaceCreateDeviceRGB(), black));
         Fill(c, 1, 0, 0, 1, CGRectMake(0, 0, 10, 10));
       },
       12, 12, Px(0, 0, 0), 0},
      {"the shape covers its own shadow",
       [&](const CGContextRef& c) {
         const CGFloat black[4] = {0, 0, 0, 1};
         CGContextSetShadowWithColor(c, CGSizeMake(5, 5), 0, CGColorCreate(CGColorSpaceCreateDeviceRGB(), black));
         Fill(c, 1, 0, 0, 1, CGRectMake(0, 0, 10, 10));
       },
       7, 7, kRed, 0},
      {"a blurred shadow is soft at its edge",
       [&](const CGContextRef& c) {
         const CGFloat black[4] = {0, 0, 0, 1};
         CGContextSetShadowWithColor(c, CGSizeMake(0, 8), 6, CGColorCreate(CGColorSpaceCreateDeviceRGB(), black));
         Fill(c, 1, 0, 0, 1, CGRectMake(2, 0, 10, 6));
       },
       7, 14, Px(0, 0, 0, 128), 40},
      {"dash: the first dash is drawn",
       [&](const CGContextRef& c) {
         const CGFloat dash[2] = {4, 4};
         CGContextSetLineDash(c, 0, dash, 2);
         CGContextSetRGBStrokeColor(c, 1, 0, 0, 1);
         CGContextSetLineWidth(c, 2);
         CGContextMoveToPoint(c, 0, 10);
         CGContextAddLineToPoint(c, 20, 10);
         CGContextStrokePath(c);
       },
       2, 10, kRed, 0},
      {"dash: the first gap is not",
       [&](const CGContextRef& c) {
         const CGFloat dash[2] = {4, 4};
         CGContextSetLineDash(c, 0, dash, 2);
         CGContextSetRGBStrokeColor(c, 1, 0, 0, 1);
         CGContextSetLineWidth(c, 2);
         CGContextMoveToPoint(c, 0, 10);
         CGContextAddLineToPoint(c, 20, 10);
         CGContextStrokePath(c);
       },
       6, 10, kNone, 0},
      {"all-zero dash lengths draw a solid line",
       [&](const CGContextRef& c) {
         const CGFloat dash[2] = {0, 0};
         CGContextSetLineDash(c, 0, dash, 2);
         CGContextSetRGBStrokeColor(c, 1, 0, 0, 1);
         CGContextSetLineWidth(c, 2);
         CGContextMoveToPoint(c, 0, 10);
         CGContextAddLineToPoint(c, 20, 10);
         CGContextStrokePath(c);
       },
       6, 10, kRed, 0},
      {"even-odd leaves the inner square empty",
       [&](const CGContextRef& c) {
         CGContextAddRect(c, CGRectMake(0, 0, 20, 20));
         CGContextAddRect(c, CGRectMake(5, 5, 10, 10));
         CGContextSetRGBFillColor(c, 1, 0, 0, 1);
         CGContextEOFillPath(c);
       },
       10, 10, kNone, 0},
      {"nonzero fills the inner square",
       [&](const CGContextRef& c) {
         CGContextAddRect(c, CGRectMake(0, 0, 20, 20));
         CGContextAddRect(c, CGRectMake(5, 5, 10, 10));
         CGContextSetRGBFillColor(c, 1, 0, 0, 1);
         CGContextFillPath(c);
       },
       10, 10, kRed, 0},
      {"a grey mask keeps where it is white",
       [&](const CGContextRef& c) {
         static const uint8_t grey[2] = {255, 0};  // left white, right black
         auto p = CGDataProviderCreateWithData(nullptr, grey, 2, nullptr);
         CGContextClipToMask(c, CGRectMake(0, 0, 20, 20),
                             CGImageCreate(2, 1, 8, 8, 2, CGColorSpaceCreateDeviceGray(), 0, p, nullptr, false,
                                           kCGRenderingIntentDefault));
         Fill(c, 1, 0, 0, 1, CGRectMake(0, 0, 20, 20));
       },
       3, 10, kRed, 0},
      {"a grey mask drops where it is black",
       [&](const CGContextRef& c) {
         static const uint8_t grey[2] = {255, 0};
         auto p = CGDataProviderCreateWithData(nullptr, grey, 2, nullptr);
         CGContextClipToMask(c, CGRectMake(0, 0, 20, 20),
                             CGImageCreate(2, 1, 8, 8, 2, CGColorSpaceCreateDeviceGray(), 0, p, nullptr, false,
                                           kCGRenderingIntentDefault));
         Fill(c, 1, 0, 0, 1, CGRectMake(0, 0, 20, 20));
       },
       17, 10, kNone, 0},
      {"an image's alpha as a mask, outside its rectangle nothing",
       [&](const CGContextRef& c) {
         CGContextClipToMask(c, CGRectMake(0, 0, 10, 20), ImageOf(1, 1, {kBlue}));
         Fill(c, 1, 0, 0, 1, CGRectMake(0, 0, 20, 20));
       },
       15, 10, kNone, 0},
      {"a tiled image repeats from the rectangle's origin",
       [&](const CGContextRef& c) {
         CGContextSetInterpolationQuality(c, kCGInterpolationNone);
         // 2 x 1 tile red | blue drawn 4 points wide: x 10..11 is the blue half of the third tile.
         CGContextDrawTiledImage(c, CGRectMake(0, 0, 4, 4), ImageOf(2, 1, {kRed, kBlue}));
       },
       10, 1, kBlue, 0},
      {"a tiled image, first half of a later tile",
       [&](const CGContextRef& c) {
         CGContextSetInterpolationQuality(c, kCGInterpolationNone);
         CGContextDrawTiledImage(c, CGRectMake(0, 0, 4, 4), ImageOf(2, 1, {kRed, kBlue}));
       },
       13, 17, kRed, 0},
      {"a pattern colour tiles at the image's point size",
       [&](const CGContextRef& c) {
         CGContextSetInterpolationQuality(c, kCGInterpolationNone);
         auto tile = UIImage::imageWithCGImage(ImageOf(2, 1, {kRed, kBlue}));
         CGContextSetFillColorWithColor(c, UIColor::colorWithPatternImage(tile)->CGColor());
         CGContextFillRect(c, CGRectMake(0, 0, 20, 20));
       },
       5, 3, kBlue, 0},
      {"a clip keeps drawing inside it",
       [&](const CGContextRef& c) {
         CGContextClipToRect(c, CGRectMake(0, 0, 5, 5));
         Fill(c, 1, 0, 0, 1, CGRectMake(0, 0, 20, 20));
       },
       10, 10, kNone, 0},
      {"restoring the state lifts the clip",
       [&](const CGContextRef& c) {
         CGContextSaveGState(c);
         CGContextClipToRect(c, CGRectMake(0, 0, 5, 5));
         CGContextRestoreGState(c);
         Fill(c, 1, 0, 0, 1, CGRectMake(0, 0, 20, 20));
       },
       10, 10, kRed, 0},
      {"a flattened transform draws nothing and breaks nothing",
       [&](const CGContextRef& c) {
         CGContextSaveGState(c);
         CGContextScaleCTM(c, 0, 0);
         Fill(c, 0, 0, 1, 1, CGRectMake(0, 0, 20, 20));
         CGContextRestoreGState(c);
         Fill(c, 1, 0, 0, 1, CGRectMake(0, 0, 20, 20));
       },
       10, 10, kRed, 0},
      {"clear makes transparent whatever the blend mode",
       [&](const CGContextRef& c) {
         Fill(c, 1, 0, 0, 1, CGRectMake(0, 0, 20, 20));
         CGContextSetBlendMode(c, kCGBlendModeMultiply);
         CGContextClearRect(c, CGRectMake(0, 0, 20, 20));
       },
       10, 10, kNone, 0},
      {"rounded corners leave the corner empty",
       [&](const CGContextRef& c) {
         UIGraphicsPushContext(c);
         UIColor::redColor()->setFill();
         UIBezierPath::bezierPathWithRoundedRect_cornerRadius(CGRectMake(0, 0, 20, 20), 8)->fill();
         UIGraphicsPopContext();
       },
       0, 0, kNone, 0},
  };
  for (const Case& c : cases) {
    CGImageRef out = Render(20, 20, c.draw);
    ASSERT_NE(out, nullptr) << c.what;
    const BGRA got = PixelOf(out, c.x, c.y);
    EXPECT_LE(Diff(got, c.want), c.tolerance)
        << c.what << ": got " << int(got.r) << "," << int(got.g) << "," << int(got.b) << "," << int(got.a);
  }
}

TEST(CGContextTest, PathsAnswerQuestions) {
  auto p = CGPathCreateMutable();
  CGPathAddArc(p, nullptr, 10, 10, 5, 0, M_PI, false);
  const CGRect box = CGPathGetPathBoundingBox(p);
  // Counter-clockwise in a y-up space from 0 to pi: the upper half circle.
  EXPECT_NEAR(box.origin.y, 10, 1e-6);
  EXPECT_NEAR(box.size.height, 5, 1e-3);
  EXPECT_NEAR(box.size.width, 10, 1e-3);
  auto q = CGPathCreateWithRoundedRect(CGRectMake(0, 0, 10, 10), 3, 3, nullptr);
  EXPECT_TRUE(CGPathContainsPoint(q, nullptr, CGPointMake(5, 5), false));
  EXPECT_FALSE(CGPathContainsPoint(q, nullptr, CGPointMake(0.3, 0.3), false));
  CGRect r;
  EXPECT_TRUE(CGPathIsRect(CGPathCreateWithRect(CGRectMake(1, 2, 3, 4), nullptr), &r));
  EXPECT_EQ(r, CGRectMake(1, 2, 3, 4));
  EXPECT_FALSE(CGPathIsRect(q, nullptr));
  // The context's path is kept in device space and answered in user space.
  CGImageRef unused = Render(20, 20, [](const CGContextRef& c) {
    CGContextTranslateCTM(c, 5, 5);
    CGContextAddRect(c, CGRectMake(1, 1, 2, 2));
    EXPECT_EQ(CGContextGetPathBoundingBox(c), CGRectMake(1, 1, 2, 2));
    EXPECT_TRUE(CGContextPathContainsPoint(c, CGPointMake(2, 2), kCGPathFill));
    EXPECT_FALSE(CGContextPathContainsPoint(c, CGPointMake(7, 7), kCGPathFill));
  });
  (void)unused;
}

TEST(CGContextTest, ContextsOverAnotherKitsCairoSurface) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  {
    CGContextRef c = CGContextCreateWithCairoSurface(s, CGAffineTransformMakeScale(2, 2));
    ASSERT_NE(c, nullptr);
    Fill(c, 0, 0, 1, 1, CGRectMake(1, 1, 1, 1));
    cairo_t* cr = CGContextGetCairo(c);
    ASSERT_NE(cr, nullptr);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 3, 3, 1, 1);  // user space: points
    cairo_fill(cr);
    CGContextCairoDidDraw(c);
  }
  // The surface outlives the context and holds both marks.
  cairo_surface_flush(s);
  const uint8_t* d = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  auto at = [&](int x, int y) {
    const uint8_t* p = d + stride * y + x * 4;
    return BGRA{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(at(2, 2), kBlue);
  EXPECT_EQ(at(7, 7), kRed);
  EXPECT_EQ(at(0, 0), kNone);
  cairo_surface_destroy(s);
  cairo_surface_t* a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, 4, 4);
  EXPECT_EQ(CGContextCreateWithCairoSurface(a8, CGAffineTransformIdentity), nullptr);
  cairo_surface_destroy(a8);
}

TEST(CGContextTest, NullContextsAndNilArgumentsDoNothing) {
  CGContextRef none;
  CGContextFillRect(none, CGRectMake(0, 0, 1, 1));
  CGContextDrawImage(none, CGRectMake(0, 0, 1, 1), nullptr);
  CGContextSaveGState(none);
  EXPECT_EQ(CGContextGetCTM(none), CGAffineTransformIdentity);
  EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
  UIRectFill(CGRectMake(0, 0, 1, 1));
  // An image context too small to hold a pixel draws nothing, and ends.
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(0, 10), false, 1);
  EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
  EXPECT_EQ(UIGraphicsGetImageFromCurrentImageContext(), nullptr);
  UIGraphicsEndImageContext();
  CGImageRef out = Render(4, 4, [](const CGContextRef& c) {
    CGContextDrawImage(c, CGRectMake(0, 0, 4, 4), nullptr);
    CGContextSetFillColorWithColor(c, nullptr);
    CGContextFillRect(c, CGRectMake(0, 0, 4, 4));
    CGContextDrawImage(c, CGRectMake(1e300, 0, 4, 4), ImageOf(1, 1, {kRed}));
  });
  EXPECT_EQ(PixelOf(out, 1, 1), kNone);
}

}  // namespace
}  // namespace graphics::test

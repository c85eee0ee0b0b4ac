// The colour classes and the two blur entry points the app calls.
#include <gtest/gtest.h>

#include <random>

#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Graphics/GraphicsTestUtil.h"
#include "Platform/Graphics/Header/Accelerate.h"
#include "Platform/Graphics/Header/Blur.h"
#include "Platform/Graphics/Header/CoreImage.h"
#include "Platform/Graphics/Header/UIColor.h"

namespace graphics::test {
namespace {

TEST(ColorTest, RgbAndWhiteColoursAreToldApartByTheirComponents) {
  struct Case {
    const char* what;
    Ref<UIColor> color;
    size_t components;
    CGColorSpaceModel model;
  } cases[] = {
      {"rgb", UIColor::colorWithRed_green_blue_alpha(0.2, 0.4, 0.6, 0.8), 4, kCGColorSpaceModelRGB},
      {"white", UIColor::colorWithWhite_alpha(0, 1), 2, kCGColorSpaceModelMonochrome},
      {"black is a white colour", UIColor::blackColor(), 2, kCGColorSpaceModelMonochrome},
      {"clear is a white colour", UIColor::clearColor(), 2, kCGColorSpaceModelMonochrome},
      {"red is rgb", UIColor::redColor(), 4, kCGColorSpaceModelRGB},
      {"hsb becomes rgb", UIColor::colorWithHue_saturation_brightness_alpha(0.5, 1, 1, 1), 4, kCGColorSpaceModelRGB},
  };
  for (const Case& c : cases) {
    CGColorRef cg = c.color->CGColor();
    EXPECT_EQ(CGColorGetNumberOfComponents(cg), c.components) << c.what;
    EXPECT_EQ(CGColorSpaceGetModel(CGColorGetColorSpace(cg)), c.model) << c.what;
  }
  CGFloat r = -1, g = -1, b = -1, a = -1, w = -1;
  EXPECT_TRUE(UIColor::colorWithWhite_alpha(0.25, 0.5)->getRed_green_blue_alpha(&r, &g, &b, &a));
  EXPECT_EQ(r, 0.25);
  EXPECT_EQ(b, 0.25);
  EXPECT_EQ(a, 0.5);
  EXPECT_FALSE(UIColor::redColor()->getWhite_alpha(&w, &a));
  EXPECT_TRUE(UIColor::colorWithHue_saturation_brightness_alpha(0.5, 1, 1, 1)->getRed_green_blue_alpha(&r, &g, &b, &a));
  EXPECT_NEAR(r, 0, 1e-9);
  EXPECT_NEAR(g, 1, 1e-9);
  EXPECT_NEAR(b, 1, 1e-9);
  EXPECT_EQ(UIColor::colorWithRed_green_blue_alpha(1, 0, 0, 1)->isEqual(UIColor::redColor()), true);
  EXPECT_EQ(UIColor::colorWithWhite_alpha(1, 1)->isEqual(UIColor::colorWithRed_green_blue_alpha(1, 1, 1, 1)), false);
  // Components are clamped; a pattern colour has only alpha.
  EXPECT_EQ(CGColorGetComponents(UIColor::colorWithRed_green_blue_alpha(2, -1, 0.5, 1)->CGColor())[0], 1);
  auto tile = UIImage::imageWithCGImage(ImageOf(1, 1, {Px(1, 2, 3)}));
  auto pattern = UIColor::colorWithPatternImage(tile);
  EXPECT_EQ(CGColorGetNumberOfComponents(pattern->CGColor()), 1u);
  EXPECT_FALSE(pattern->getRed_green_blue_alpha(&r, &g, &b, &a));
  EXPECT_EQ(UIColor::colorWithPatternImage(nullptr), nullptr);
  EXPECT_EQ(UIColor::redColor()->colorWithAlphaComponent(0.5)->CGColor()->alpha(), 0.5);
}

std::vector<uint8_t> Noise(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  std::mt19937 rng(11);
  for (auto& v : px) v = static_cast<uint8_t>(rng());
  return px;
}

TEST(FilterTest, BoxConvolutionIsOneBoxPass) {
  const int w = 40, h = 30;
  std::vector<uint8_t> src = Noise(w, h), out(src.size()), want(src.size());
  vImage_Buffer in{src.data(), static_cast<vImagePixelCount>(h), static_cast<vImagePixelCount>(w), static_cast<size_t>(w) * 4};
  vImage_Buffer dst{out.data(), static_cast<vImagePixelCount>(h), static_cast<vImagePixelCount>(w), static_cast<size_t>(w) * 4};
  ASSERT_EQ(vImageBoxConvolve_ARGB8888(&in, &dst, nullptr, 0, 0, 15, 15, nullptr, kvImageEdgeExtend), kvImageNoError);
  ASSERT_TRUE(BoxBlur(ConstPixelRect(src.data(), w, h, w * 4), {want.data(), w, h, static_cast<size_t>(w) * 4}, 15, 1));
  EXPECT_EQ(out, want);
  // A region reads the pixels around it, not clamped at its own edge.
  std::vector<uint8_t> part(10 * 10 * 4);
  vImage_Buffer roi{part.data(), 10, 10, 40};
  ASSERT_EQ(vImageBoxConvolve_ARGB8888(&in, &roi, nullptr, 5, 7, 3, 5, nullptr, kvImageEdgeExtend), kvImageNoError);
  std::vector<uint8_t> full(src.size());
  ASSERT_TRUE(BoxBlur(ConstPixelRect(src.data(), w, h, w * 4), {full.data(), w, h, static_cast<size_t>(w) * 4}, 5, 3, 1));
  EXPECT_EQ(0, std::memcmp(part.data(), &full[(7 * w + 5) * 4], 40));
  struct Bad {
    uint32_t kh, kw;
    vImage_Flags flags;
    vImagePixelCount x;
    vImage_Error want;
  } bad[] = {
      {4, 5, kvImageEdgeExtend, 0, kvImageInvalidKernelSize},
      {5, 5, kvImageNoFlags, 0, kvImageInvalidEdgeStyle},
      {5, 5, kvImageEdgeExtend, 40, kvImageInvalidOffset_X},
      {5, 5, kvImageEdgeExtend, 35, kvImageRoiLargerThanInputBuffer},
  };
  for (const Bad& b : bad)
    EXPECT_EQ(vImageBoxConvolve_ARGB8888(&in, &roi, nullptr, b.x, 0, b.kh, b.kw, nullptr, b.flags), b.want);
  EXPECT_EQ(vImageBoxConvolve_ARGB8888(nullptr, &roi, nullptr, 0, 0, 3, 3, nullptr, kvImageEdgeExtend),
            kvImageNullPointerArgument);
}

TEST(FilterTest, TheBlurFilterKeepsTheImagesExtent) {
  Ref<NSArray> names = CIFilter::filterNamesInCategory(kCICategoryBlur);
  ASSERT_EQ(names->count(), 1u);
  Ref<CIFilter> f = CIFilter::filterWithName(as<NSString>(names->objectAtIndex(0)));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(CIFilter::filterWithName("CISepiaTone"_ns), nullptr);
  const int w = 30, h = 20;
  std::vector<BGRA> px(w * h, Px(255, 255, 255));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w / 2; ++x) px[y * w + x] = Px(0, 0, 0);
  f->setValue_forKey(CIImage::imageWithCGImage(ImageOf(w, h, px)), kCIInputImageKey);
  f->setValue_forKey(NSNumber::numberWithFloat(3), kCIInputRadiusKey);
  Ref<CIImage> out = f->outputImage()->imageByCroppingToRect(CGRectMake(0, 0, w, h));
  EXPECT_EQ(out->extent(), CGRectMake(0, 0, w, h));
  Ref<UIImage> img = UIImage::imageWithCIImage(out);
  ASSERT_NE(img, nullptr);
  // The edge between black and white is soft; the far sides stay as they
  // were, the image's edges clamped rather than faded.
  EXPECT_EQ(PixelOf(img->CGImage(), 0, 0), Px(0, 0, 0));
  EXPECT_EQ(PixelOf(img->CGImage(), w - 1, h - 1), Px(255, 255, 255));
  const BGRA mid = PixelOf(img->CGImage(), w / 2, h / 2);
  EXPECT_GT(mid.r, 60);
  EXPECT_LT(mid.r, 200);
}

}  // namespace
}  // namespace graphics::test

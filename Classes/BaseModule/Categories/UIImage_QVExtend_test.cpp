#include "Classes/BaseModule/Categories/Header/UIImage_QVExtend.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "Classes/BaseModule/Categories/TestSupport.h"

namespace {

using namespace UIImage_QVExtend;
using qv_test::BaseModuleTest;
using qv_test::ImageOf;
using qv_test::PixelAt;
using qv_test::Px;
using qv_test::Rgba;
using qv_test::Solid;

class PageImageTest : public BaseModuleTest {};

const Px kRed = Rgba(255, 0, 0), kBlue = Rgba(0, 0, 255), kClear{};

size_t PixelWidth(const Ref<UIImage>& i) { return CGImageGetWidth(i->CGImage()); }
size_t PixelHeight(const Ref<UIImage>& i) { return CGImageGetHeight(i->CGImage()); }

uint8_t* NewPage(size_t w, size_t h, std::initializer_list<uint8_t> head = {}) {
  auto* p = new uint8_t[w * h * 4]();
  std::copy(head.begin(), head.end(), p);
  return p;
}

TEST_F(PageImageTest, PageBuffersBecomeImagesAtScreenScale) {
  struct Case {
    bool hasAlpha;
    uint8_t fourth;  // the alpha byte of both pixels
    Px first, second;
  };
  // Bytes in memory order blue, green, red, alpha.
  for (const Case& c : {Case{true, 255, kRed, kBlue}, Case{false, 0, kRed, kBlue}, Case{false, 17, kRed, kBlue}}) {
    SCOPED_TRACE(testing::Message() << "hasAlpha " << c.hasAlpha << " fourth byte " << int(c.fourth));
    uint8_t* data = NewPage(2, 1, {0, 0, 255, c.fourth, 255, 0, 0, c.fourth});
    auto image = imageWithBgra8888Data_width_height_hasAlpha(data, 2, 1, c.hasAlpha);
    ASSERT_TRUE(image);
    EXPECT_EQ(CGImageGetDataProvider(image->CGImage())->bytes(), data) << "the pixels are the buffer";
    EXPECT_EQ(PixelAt(image, 0, 0), c.first);
    EXPECT_EQ(PixelAt(image, 1, 0), c.second);
    EXPECT_EQ(CGImageGetBitmapInfo(image->CGImage()), c.hasAlpha ? 0x2002u : 0x2006u);
    EXPECT_EQ(image->imageOrientation(), UIImageOrientationUp);
  }

  auto page = imageWithBgra8888Data_width_height_hasAlpha(NewPage(640, 960), 640, 960, true);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->scale(), 2);
  EXPECT_EQ(page->size(), CGSizeMake(320, 480));
}

// When no image results the buffer stays the caller's: it is freed here,
// and a conversion that freed it too would be a double free under ASan.
TEST_F(PageImageTest, NoImageLeavesTheBufferWithTheCaller) {
  struct Case {
    const char* what;
    uint64_t w, h;
  };
  for (const Case& c : {Case{"zero width", 0, 10}, Case{"zero height", 10, 0},
                        Case{"bytes overflow", 1ull << 62, 4}, Case{"width x 4 overflows", ~0ull, 1},
                        Case{"past the kit's caps", 1ull << 20, 1ull << 20}}) {
    SCOPED_TRACE(c.what);
    auto* data = new uint8_t[16]{1, 2, 3, 4};
    EXPECT_FALSE(imageWithBgra8888Data_width_height_hasAlpha(data, c.w, c.h, true));
    EXPECT_EQ(data[0], 1) << "the buffer is untouched";
    delete[] data;
  }
  EXPECT_FALSE(imageWithBgra8888Data_width_height_hasAlpha(nullptr, 2, 2, true));
}

// Each buffer is freed once, with the last image over its pixels (a crop
// shares them): a leak, a double free or a read after the free shows under
// ASan.
TEST_F(PageImageTest, ThousandsOfConversionsFreeEachBufferOnceWithItsLastImage) {
  for (int i = 0; i < 10000; ++i) {
    uint8_t* data = NewPage(8, 4);
    data[0] = static_cast<uint8_t>(i);
    auto image = imageWithBgra8888Data_width_height_hasAlpha(data, 8, 4, (i & 1) != 0);
    ASSERT_TRUE(image);
    ASSERT_EQ(CGImageGetDataProvider(image->CGImage())->bytes(), data);
    if (i % 100 == 0) {
      auto left = qvLeftHalfImage(image);
      image.reset();
      ASSERT_TRUE(left);
      EXPECT_EQ(PixelAt(left, 0, 0).b, static_cast<uint8_t>(i));
    }
  }
}

TEST_F(PageImageTest, ShareSizesFitSixHundredByEightHundred) {
  struct Case {
    CGFloat w, h, outW, outH;
  };
  for (const Case& c : {Case{600, 800, 600, 800}, Case{1200, 800, 600, 400}, Case{700, 2000, 280, 800},
                        Case{599, 1000, 479, 800}}) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    auto image = Solid(static_cast<size_t>(c.w), static_cast<size_t>(c.h), kRed);
    auto shared = resizedImageToShare(image);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->size(), CGSizeMake(c.outW, c.outH));
    EXPECT_EQ(shared->scale(), 1);
    if (c.w == c.outW && c.h == c.outH) {
      EXPECT_EQ(shared, image) << "small enough: the image itself";
    }
    EXPECT_EQ(PixelAt(shared, PixelWidth(shared) / 2, PixelHeight(shared) / 2), kRed);
  }
  // Points count, not pixels: 1200 x 1600 pixels at scale 2 already fit.
  auto retina = Solid(1200, 1600, kRed, 2);
  EXPECT_EQ(resizedImageToShare(retina), retina);
  EXPECT_FALSE(resizedImageToShare(nullptr));
}

TEST_F(PageImageTest, HalvesAndCropsKeepScaleAndOrientation) {
  // 320 x 480 points at scale 2: the left half red, the right half blue.
  auto image = ImageOf(640, 960, 2, [](size_t x, size_t) { return x < 320 ? kRed : kBlue; });
  auto left = qvLeftHalfImage(image), right = qvRightHalfImage(image);
  ASSERT_TRUE(left && right);
  for (const auto& half : {left, right}) {
    EXPECT_EQ(half->size(), CGSizeMake(160, 480));
    EXPECT_EQ(half->scale(), 2);
  }
  EXPECT_EQ(PixelAt(left, 0, 0), kRed);
  EXPECT_EQ(PixelAt(left, 319, 959), kRed);
  EXPECT_EQ(PixelAt(right, 0, 0), kBlue);
  EXPECT_EQ(PixelAt(right, 319, 959), kBlue);

  // A turned image is cut in its upright frame: the bitmap of an image
  // shown turned right has its upright top row as the bitmap's left column.
  // Bitmap 4 x 2 (upright 2 x 4), red in bitmap column 0.
  auto turned = ImageOf(4, 2, 1, [](size_t x, size_t) { return x == 0 ? kRed : kBlue; }, UIImageOrientationRight);
  ASSERT_EQ(turned->size(), CGSizeMake(2, 4));
  auto top = qvCroppedImage(turned, CGRectMake(0, 0, 2, 1));
  ASSERT_TRUE(top);
  EXPECT_EQ(top->imageOrientation(), UIImageOrientationRight);
  EXPECT_EQ(top->size(), CGSizeMake(2, 1));
  EXPECT_EQ(PixelAt(top, 0, 0), kRed);
  EXPECT_EQ(PixelAt(top, 0, 1), kRed);

  EXPECT_FALSE(qvCroppedImage(image, CGRectMake(1000, 1000, 10, 10))) << "nothing left inside";
  EXPECT_FALSE(qvLeftHalfImage(nullptr));
}

TEST_F(PageImageTest, StackedImagesFollowEachOther) {
  EXPECT_FALSE(imageWithVerticalImages(NSArray::array()));
  EXPECT_FALSE(imageWithVerticalImages(nullptr));
  auto stack = imageWithVerticalImages(NSArray::of({Solid(100, 50, kRed), Solid(80, 30, kBlue)}));
  ASSERT_TRUE(stack);
  EXPECT_EQ(stack->size(), CGSizeMake(100, 80));
  EXPECT_EQ(stack->scale(), 1);
  EXPECT_EQ(PixelAt(stack, 50, 49), kRed);
  EXPECT_EQ(PixelAt(stack, 50, 50), kBlue);
  EXPECT_EQ(PixelAt(stack, 79, 79), kBlue);
  EXPECT_EQ(PixelAt(stack, 90, 60), kClear) << "right of the narrower image";

  // The largest scale wins: a 2x part keeps its detail.
  auto mixed = imageWithVerticalImages(NSArray::of({Solid(10, 10, kRed, 1), Solid(20, 20, kBlue, 2)}));
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->scale(), 2);
  EXPECT_EQ(mixed->size(), CGSizeMake(10, 20));
}

// A full white column spreads over exactly the box's width when blurred.
TEST_F(PageImageTest, BoxBlurBoxSizes) {
  struct Case {
    CGFloat blur;
    int box;
  };
  auto column = ImageOf(61, 9, 1, [](size_t x, size_t) { return x == 30 ? Rgba(255, 255, 255) : Rgba(0, 0, 0); });
  for (const Case& c : {Case{1.5, 25}, Case{-0.5, 25}, Case{0.3, 15}, Case{0.04, 3}, Case{0.02, 1}, Case{0, 1}}) {
    SCOPED_TRACE(testing::Message() << "blur " << c.blur);
    auto blurred = boxblurImageWithBlur(column, c.blur);
    ASSERT_TRUE(blurred);
    EXPECT_EQ(blurred->scale(), 1);
    EXPECT_EQ(CGImageGetAlphaInfo(blurred->CGImage()), kCGImageAlphaNoneSkipFirst);
    int lit = 0;
    for (size_t x = 0; x < 61; ++x) lit += PixelAt(blurred, x, 4).r > 0;
    EXPECT_EQ(lit, c.box);
  }
}

TEST_F(PageImageTest, GreyToningAndTintMasks) {
  // v = 0.2 R + 0.5 G + 0.1 B + 40.8: (100, 200, 50) gives 165.8, so 165,
  // and white 244.8, so 244.
  auto two = ImageOf(2, 1, 2, [](size_t x, size_t) { return x == 0 ? Rgba(100, 200, 50) : Rgba(255, 255, 255); });
  auto grey = getGrayImage(two);
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->scale(), 1);
  EXPECT_EQ(PixelAt(grey, 0, 0), Rgba(165, 165, 165));
  EXPECT_EQ(PixelAt(grey, 1, 0), Rgba(244, 244, 244));

  // The colour takes every visible pixel; alpha stays.
  auto patchy = ImageOf(2, 1, 2, [](size_t x, size_t) { return x == 0 ? Rgba(9, 9, 9) : kClear; });
  auto tinted = qvMaskedImageWithColor(patchy, UIColor::colorWithRed_green_blue_alpha(0, 1, 0, 1));
  ASSERT_TRUE(tinted);
  EXPECT_EQ(tinted->scale(), 2);
  EXPECT_EQ(PixelAt(tinted, 0, 0), Rgba(0, 255, 0));
  EXPECT_EQ(PixelAt(tinted, 1, 0).a, 0);

  auto named = qvMaskedImageNamed_color("v3_slider_thumbimage"_ns, UIColor::redColor());
  ASSERT_TRUE(named) << "the bundle's picture";
  EXPECT_FALSE(qvMaskedImageNamed_color("no such picture"_ns, UIColor::redColor()));
  EXPECT_FALSE(qvMaskedImageWithColor(patchy, nullptr));
}

TEST_F(PageImageTest, ResizesFollowOrientationAndRefuseHugeSizes) {
  auto image = ImageOf(4, 2, 1, [](size_t x, size_t) { return x < 2 ? kRed : kBlue; });
  auto big = qvResizedImage_interpolationQuality(image, CGSizeMake(8, 4), kCGInterpolationNone);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->size(), CGSizeMake(8, 4));
  EXPECT_EQ(PixelAt(big, 0, 0), kRed);
  EXPECT_EQ(PixelAt(big, 7, 3), kBlue);

  // Shown turned down, the blue half is on the left once drawn upright.
  auto down = ImageOf(4, 2, 1, [](size_t x, size_t) { return x < 2 ? kRed : kBlue; }, UIImageOrientationDown);
  auto upright = qvResizedImage_interpolationQuality(down, CGSizeMake(4, 2), kCGInterpolationNone);
  ASSERT_TRUE(upright);
  EXPECT_EQ(PixelAt(upright, 0, 0), kBlue);
  EXPECT_EQ(PixelAt(upright, 3, 1), kRed);

  // Turned left, the bitmap is drawn transposed into the target.
  auto left = ImageOf(4, 2, 1, [](size_t x, size_t) { return x < 2 ? kRed : kBlue; }, UIImageOrientationLeft);
  auto tall = qvResizedImage_interpolationQuality(left, CGSizeMake(2, 4), kCGInterpolationNone);
  ASSERT_TRUE(tall);
  EXPECT_EQ(tall->size(), CGSizeMake(2, 4));

  // Past the working cap, or no size at all: none, nothing allocated.
  EXPECT_FALSE(qvResizedImage_interpolationQuality(image, CGSizeMake(9000, 9000), kCGInterpolationHigh));
  EXPECT_FALSE(qvResizedImage_interpolationQuality(image, CGSizeMake(0, 10), kCGInterpolationHigh));
  EXPECT_FALSE(qvResizedImage_interpolationQuality(image, CGSizeMake(NAN, 10), kCGInterpolationHigh));
}

TEST_F(PageImageTest, GeneratedImages) {
  auto dot = imageWithColor(UIColor::redColor());
  ASSERT_TRUE(dot);
  EXPECT_EQ(dot->size(), CGSizeMake(1, 1));
  EXPECT_EQ(dot->scale(), 1);
  EXPECT_EQ(PixelAt(dot, 0, 0), kRed);

  // A rounded patch at the screen's scale 2: the corner stays clear.
  auto patch = imageWithColor_size_radius(UIColor::blueColor(), CGSizeMake(20, 10), 5);
  ASSERT_TRUE(patch);
  EXPECT_EQ(patch->scale(), 2);
  EXPECT_EQ(PixelWidth(patch), 40u);
  EXPECT_EQ(PixelAt(patch, 0, 0).a, 0);
  EXPECT_EQ(PixelAt(patch, 20, 10), kBlue);

  // An outline one device pixel wide: its middle is clear.
  auto outline = imageWithStrokeColor_size_radius(UIColor::redColor(), CGSizeMake(20, 20), 0);
  ASSERT_TRUE(outline);
  EXPECT_GT(PixelAt(outline, 20, 1).a, 0);
  EXPECT_EQ(PixelAt(outline, 20, 20).a, 0);

  auto line = qvDrawLineWithColor_size(UIColor::redColor(), CGSizeMake(10, 10));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->scale(), 1);
  EXPECT_GT(PixelAt(line, 5, 5).a, 0);
  EXPECT_EQ(PixelAt(line, 8, 1).a, 0);

  CGSize seen{};
  auto drawn = qvDrawImageWithSize_drawingBlock(CGSizeMake(3, 2), [&](const CGContextRef& ctx, CGSize size) {
    seen = size;
    CGContextSetFillColorWithColor(ctx, UIColor::redColor()->CGColor());
    CGContextFillRect(ctx, CGRectMake(0, 0, 1, 1));
  });
  ASSERT_TRUE(drawn);
  EXPECT_EQ(seen, CGSizeMake(3, 2));
  EXPECT_EQ(PixelAt(drawn, 0, 0), kRed) << "top left, y down";
  EXPECT_EQ(PixelAt(drawn, 5, 3).a, 0);

  EXPECT_FALSE(imageWithColor(nullptr));
  EXPECT_FALSE(imageWithColor_size_radius(UIColor::redColor(), CGSizeMake(0, 0), 1));
}

TEST_F(PageImageTest, BlursKeepTheExtent) {
  auto image = ImageOf(20, 20, 2, [](size_t x, size_t) { return x < 10 ? kRed : kBlue; });
  EXPECT_FALSE(getBluredImageWithoutCIImage(image, 0));
  auto blurred = getBluredImageWithoutCIImage(image, 3);
  ASSERT_TRUE(blurred);
  EXPECT_EQ(blurred->scale(), 1);
  EXPECT_EQ(PixelWidth(blurred), 20u);
  EXPECT_EQ(PixelHeight(blurred), 20u);
  const Px seam = PixelAt(blurred, 10, 10);
  EXPECT_GT(seam.r, 0);
  EXPECT_GT(seam.b, 0);
  EXPECT_FALSE(getBluredImage(nullptr, 3));
}

TEST_F(PageImageTest, PNGsGoIntoFoldersMadeFirst) {
  const std::string root = Scratch();
  const std::string path = root + "/covers/2024/page.png";
  auto image = ImageOf(3, 2, 1, [](size_t x, size_t) { return x == 0 ? kRed : kBlue; });
  qvWritePNGToFile(image, NSString::fromUTF8(path));
  auto back = UIImage::imageWithContentsOfFile(NSString::fromUTF8(path));
  ASSERT_TRUE(back);
  EXPECT_EQ(PixelAt(back, 0, 1), kRed);
  EXPECT_EQ(PixelAt(back, 2, 1), kBlue);

  qvWritePNGToFile(image, ""_ns);
  qvWritePNGToFile(image, nullptr);
  qvWritePNGToFile(nullptr, NSString::fromUTF8(root + "/none.png"));
  EXPECT_FALSE(std::filesystem::exists(root + "/none.png"));
}

// A page of a real book drawn by the command-line driver, read into a page
// buffer, converted and written again, keeps every pixel.
TEST_F(PageImageTest, RealBookPageRoundTripsThroughAPageBuffer) {
#ifndef SORVEL_CLI
  GTEST_SKIP() << "no command-line driver in this build";
#else
  const std::string book = std::string(SORVEL_CORPUS) + "/epub/moby-dick.epub";
  if (!std::filesystem::exists(book)) GTEST_SKIP() << "corpus book missing";
  const std::string root = Scratch();
  const std::string cliPng = root + "/cli.png", ours = root + "/out/page5.png";
  const std::string cmd = std::string("'") + SORVEL_CLI + "' render '" + book + "' 5 '" + cliPng + "' >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

  auto cli = UIImage::imageWithContentsOfFile(NSString::fromUTF8(cliPng));
  ASSERT_TRUE(cli);
  const size_t w = PixelWidth(cli), h = PixelHeight(cli);
  uint8_t* data = new uint8_t[w * h * 4]();
  {
    auto ctx = CGBitmapContextCreate(data, w, h, 8, w * 4, CGColorSpaceCreateDeviceRGB(),
                                     kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst);
    ASSERT_TRUE(ctx);
    CGContextDrawImage(ctx, CGRectMake(0, 0, w, h), cli->CGImage());
  }
  auto page = imageWithBgra8888Data_width_height_hasAlpha(data, w, h, true);
  ASSERT_TRUE(page);
  qvWritePNGToFile(page, NSString::fromUTF8(ours));
  auto back = UIImage::imageWithContentsOfFile(NSString::fromUTF8(ours));
  ASSERT_TRUE(back);
  ASSERT_EQ(PixelWidth(back), w);
  ASSERT_EQ(PixelHeight(back), h);
  size_t differing = 0, inked = 0;
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) {
      const Px a = PixelAt(cli, x, y), b = PixelAt(back, x, y);
      differing += !(a == b);
      inked += a.r < 128;
    }
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(inked, 1000u) << "the page has text on it";
#endif
}

TEST_F(PageImageTest, NilInNilOut) {
  EXPECT_FALSE(qvResizedImage_interpolationQuality(nullptr, CGSizeMake(2, 2), kCGInterpolationHigh));
  EXPECT_FALSE(qvRightHalfImage(nullptr));
  EXPECT_FALSE(boxblurImageWithBlur(nullptr, 0.5));
  EXPECT_FALSE(getGrayImage(nullptr));
  EXPECT_FALSE(qvMaskedImageNamed_color(nullptr, UIColor::redColor()));
  EXPECT_EQ(transformForOrientation(nullptr, CGSizeMake(3, 3)), CGAffineTransformIdentity);
}

}  // namespace

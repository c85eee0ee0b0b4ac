#include "Platform/Graphics/Header/UIImage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "Platform/Graphics/GraphicsTestUtil.h"

namespace graphics::test {
namespace {

constexpr CGBitmapInfo kBGRAInfo = kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst;
constexpr CGBitmapInfo kBGRXInfo = kCGBitmapByteOrder32Little | kCGImageAlphaNoneSkipFirst;

TEST(UIImageTest, AdoptedPixelsAreWrappedAndReleasedOnce) {
  // Many adopts: each image shows the caller's own memory and lets it go
  // exactly once, when its last holder does.
  constexpr int kAdopts = 10000;
  int released = 0;
  for (int i = 0; i < kAdopts; ++i) {
    auto* mem = new uint8_t[8 * 4]();
    mem[0] = static_cast<uint8_t>(i);
    int calls = 0;
    {
      CGImageRef img = CGImageCreateByAdoptingPixels(mem, 4, 2, 16, i % 2 ? kBGRAInfo : kBGRXInfo, [&](void* p) {
        ++calls;
        delete[] static_cast<uint8_t*>(p);
      });
      ASSERT_NE(img, nullptr);
      Ref<UIImage> ui = UIImage::imageWithCGImage_scale_orientation(img, 2, UIImageOrientationUp);
      img = nullptr;
      EXPECT_EQ(CGImageGetDataProvider(ui->CGImage())->bytes(), mem) << "pixels copied";
      EXPECT_EQ(calls, 0);
      EXPECT_EQ(ui->size(), CGSizeMake(2, 1));
    }
    EXPECT_EQ(calls, 1);
    released += calls;
  }
  EXPECT_EQ(released, kAdopts);
}

TEST(UIImageTest, RefusedAdoptsLeaveTheBufferToTheCaller) {
  struct Case {
    const char* why;
    size_t w, h, rowBytes;
    CGBitmapInfo info;
  } cases[] = {
      {"zero width", 0, 4, 16, kBGRAInfo},
      {"zero height", 4, 0, 16, kBGRAInfo},
      {"w x h x 4 overflows", size_t{1} << 62, 8, 0, kBGRAInfo},
      {"side beyond the cap", 40000, 1, 160000, kBGRAInfo},
      {"stride shorter than a row", 4, 4, 15, kBGRAInfo},
      {"bytes beyond the cap", 30000, 30000, 120000, kBGRAInfo},
      {"a layout not adopted", 4, 4, 16, kCGImageAlphaPremultipliedLast},
  };
  std::vector<uint8_t> buffer(64, 7);
  for (const Case& c : cases) {
    bool called = false;
    CGImageRef img = CGImageCreateByAdoptingPixels(buffer.data(), c.w, c.h, c.rowBytes, c.info,
                                                   [&](void*) { called = true; });
    EXPECT_EQ(img, nullptr) << c.why;
    EXPECT_FALSE(called) << c.why;
  }
  EXPECT_EQ(CGImageCreateByAdoptingPixels(nullptr, 4, 4, 16, kBGRAInfo, nullptr), nullptr);
  EXPECT_EQ(buffer, std::vector<uint8_t>(64, 7));
}

TEST(UIImageTest, PagePixelsShowTheirColours) {
  // Blue, green, red, alpha in memory: red then blue.
  auto* mem = new uint8_t[8]{0, 0, 255, 255, 255, 0, 0, 255};
  CGImageRef img = CGImageCreateByAdoptingPixels(mem, 2, 1, 8, kBGRAInfo, [](void* p) { delete[] static_cast<uint8_t*>(p); });
  CGImageRef out = Render(2, 1, [&](const CGContextRef&) { UIImage::imageWithCGImage(img)->drawAtPoint({0, 0}); });
  EXPECT_EQ(PixelOf(out, 0, 0), Px(255, 0, 0));
  EXPECT_EQ(PixelOf(out, 1, 0), Px(0, 0, 255));
  // Without alpha the fourth byte is ignored.
  auto* mem2 = new uint8_t[4]{10, 20, 30, 0};
  CGImageRef opaque = CGImageCreateByAdoptingPixels(mem2, 1, 1, 4, kBGRXInfo, [](void* p) { delete[] static_cast<uint8_t*>(p); });
  CGImageRef out2 = Render(1, 1, [&](const CGContextRef&) { UIImage::imageWithCGImage(opaque)->drawAtPoint({0, 0}); });
  EXPECT_EQ(PixelOf(out2, 0, 0), Px(30, 20, 10));
}

// Six distinct pixels, 2 wide and 3 tall: A B / C D / E F.
std::vector<BGRA> SixPixels() {
  return {Px(255, 0, 0), Px(0, 255, 0), Px(0, 0, 255), Px(255, 255, 0), Px(0, 255, 255), Px(255, 0, 255)};
}

TEST(UIImageTest, EightOrientationsPutPixelsWhereThePhoneShowsThem) {
  const auto six = SixPixels();
  const BGRA A = six[0], B = six[1], C = six[2], D = six[3], E = six[4], F = six[5];
  struct Case {
    UIImageOrientation o;
    int w, h;
    std::vector<BGRA> shown;  // rows, top first
  } cases[] = {
      {UIImageOrientationUp, 2, 3, {A, B, C, D, E, F}},
      {UIImageOrientationDown, 2, 3, {F, E, D, C, B, A}},
      {UIImageOrientationUpMirrored, 2, 3, {B, A, D, C, F, E}},
      {UIImageOrientationDownMirrored, 2, 3, {E, F, C, D, A, B}},
      // Turned a quarter counter-clockwise: the right column becomes the top row.
      {UIImageOrientationLeft, 3, 2, {B, D, F, A, C, E}},
      // Turned a quarter clockwise: the left column, read upwards, is the top row.
      {UIImageOrientationRight, 3, 2, {E, C, A, F, D, B}},
      {UIImageOrientationLeftMirrored, 3, 2, {A, C, E, B, D, F}},
      {UIImageOrientationRightMirrored, 3, 2, {F, D, B, E, C, A}},
  };
  CGImageRef raw = ImageOf(2, 3, six);
  for (const Case& c : cases) {
    Ref<UIImage> ui = UIImage::imageWithCGImage_scale_orientation(raw, 1, c.o);
    ASSERT_EQ(ui->size(), CGSizeMake(c.w, c.h)) << c.o;
    CGImageRef out = Render(c.w, c.h, [&](const CGContextRef&) {
      CGContextSetInterpolationQuality(UIGraphicsGetCurrentContext(), kCGInterpolationNone);
      ui->drawInRect(CGRectMake(0, 0, c.w, c.h));
    });
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        EXPECT_EQ(PixelOf(out, x, y), c.shown[y * c.w + x]) << "orientation " << c.o << " at " << x << "," << y;
  }
}

TEST(UIImageTest, NinePartImagesStretchOrTileTheirMiddles) {
  // 6 x 6: caps of 2 all round; corners red, edges green, middle a 2 x 2
  // checker of blue and white.
  std::vector<BGRA> px(36);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool ex = x < 2 || x >= 4, ey = y < 2 || y >= 4;
      px[y * 6 + x] = ex && ey   ? Px(255, 0, 0)
                      : ex || ey ? Px(0, 255, 0)
                      : ((x + y) % 2) ? Px(255, 255, 255)
                                      : Px(0, 0, 255);
    }
  Ref<UIImage> base = UIImage::imageWithCGImage(ImageOf(6, 6, px));
  auto stretch = base->resizableImageWithCapInsets_resizingMode(UIEdgeInsetsMake(2, 2, 2, 2), UIImageResizingModeStretch);
  auto tile = base->resizableImageWithCapInsets_resizingMode(UIEdgeInsetsMake(2, 2, 2, 2), UIImageResizingModeTile);
  for (const auto& img : {stretch, tile}) {
    CGImageRef out = Render(20, 12, [&](const CGContextRef& c) {
      CGContextSetInterpolationQuality(c, kCGInterpolationNone);
      img->drawInRect(CGRectMake(0, 0, 20, 12));
    });
    // Corners keep their size in every corner.
    for (auto [x, y] : {std::pair{0, 0}, {1, 1}, {18, 0}, {19, 1}, {0, 10}, {19, 11}})
      EXPECT_EQ(PixelOf(out, x, y), Px(255, 0, 0)) << x << "," << y;
    // Edges run the length between the corners.
    for (auto [x, y] : {std::pair{2, 0}, {10, 1}, {17, 11}, {0, 5}, {19, 9}})
      EXPECT_EQ(PixelOf(out, x, y), Px(0, 255, 0)) << x << "," << y;
  }
  CGImageRef stretched = Render(20, 12, [&](const CGContextRef& c) {
    CGContextSetInterpolationQuality(c, kCGInterpolationNone);
    stretch->drawInRect(CGRectMake(0, 0, 20, 12));
  });
  CGImageRef tiled = Render(20, 12, [&](const CGContextRef& c) {
    CGContextSetInterpolationQuality(c, kCGInterpolationNone);
    tile->drawInRect(CGRectMake(0, 0, 20, 12));
  });
  // Stretched, the 2 x 2 middle becomes four 8 x 4 blocks; tiled it repeats
  // pixel by pixel from the middle's top left.
  EXPECT_EQ(PixelOf(stretched, 2, 2), Px(0, 0, 255));
  EXPECT_EQ(PixelOf(stretched, 9, 5), Px(0, 0, 255));
  EXPECT_EQ(PixelOf(stretched, 10, 5), Px(255, 255, 255));
  EXPECT_EQ(PixelOf(stretched, 9, 6), Px(255, 255, 255));
  EXPECT_EQ(PixelOf(tiled, 2, 2), Px(0, 0, 255));
  EXPECT_EQ(PixelOf(tiled, 3, 2), Px(255, 255, 255));
  EXPECT_EQ(PixelOf(tiled, 4, 2), Px(0, 0, 255));
  EXPECT_EQ(PixelOf(tiled, 4, 3), Px(255, 255, 255));
  // The legacy form stretches the one column and row after the caps.
  auto legacy = base->stretchableImageWithLeftCapWidth_topCapHeight(2, 2);
  EXPECT_EQ(legacy->capInsets(), UIEdgeInsetsMake(2, 2, 3, 3));
  EXPECT_EQ(legacy->leftCapWidth(), 2);
}

// Premultiplied noise: every colour channel at most its alpha.
std::vector<BGRA> Noise(int w, int h, bool withAlpha, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<BGRA> px(static_cast<size_t>(w) * h);
  for (BGRA& p : px) {
    const uint8_t a = withAlpha ? static_cast<uint8_t>(rng() & 0xFF) : 255;
    p = {static_cast<uint8_t>(rng() % (a + 1u)), static_cast<uint8_t>(rng() % (a + 1u)),
         static_cast<uint8_t>(rng() % (a + 1u)), a};
  }
  return px;
}

TEST(UIImageTest, PngRoundTripIsExact) {
  for (bool alpha : {true, false}) {
    const auto px = Noise(37, 19, alpha, alpha ? 1 : 2);
    Ref<UIImage> img = UIImage::imageWithCGImage(ImageOf(37, 19, px));
    Ref<NSData> png = UIImagePNGRepresentation(img);
    ASSERT_NE(png, nullptr);
    // Colour type: 6 RGBA with alpha, 2 RGB for an opaque image.
    EXPECT_EQ(static_cast<const uint8_t*>(png->bytes())[25], alpha ? 6 : 2);
    Ref<UIImage> back = UIImage::imageWithData(png);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->size(), CGSizeMake(37, 19));
    int wrong = 0;
    for (int y = 0; y < 19; ++y)
      for (int x = 0; x < 37; ++x) wrong += !(PixelOf(back->CGImage(), x, y) == px[y * 37 + x]);
    EXPECT_EQ(wrong, 0) << (alpha ? "with alpha" : "opaque");
  }
}

TEST(UIImageTest, JpegAtSixTenthsKeepsTheImage) {
  // A book cover, the kind of picture the app writes as JPEG.
  Ref<UIImage> cover = UIImage::imageWithContentsOfFile(SORVEL_TESTDATA "/fuzz/image_data/cover-childrens-literature.png"_ns);
  ASSERT_NE(cover, nullptr);
  Ref<NSData> jpg = UIImageJPEGRepresentation(cover, 0.6);
  ASSERT_NE(jpg, nullptr);
  EXPECT_LT(jpg->length(), CGImageGetWidth(cover->CGImage()) * CGImageGetHeight(cover->CGImage()));
  Ref<UIImage> back = UIImage::imageWithData(jpg);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(CGImageGetAlphaInfo(back->CGImage()), kCGImageAlphaNoneSkipFirst);
  const int w = static_cast<int>(CGImageGetWidth(back->CGImage())), h = static_cast<int>(CGImageGetHeight(back->CGImage()));
  ASSERT_EQ(back->size(), cover->size());
  double se = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const BGRA a = PixelOf(back->CGImage(), x, y), b = PixelOf(cover->CGImage(), x, y);
      se += (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
    }
  const double psnr = 10 * std::log10(255.0 * 255.0 / (se / (static_cast<double>(w) * h * 3)));
  EXPECT_GT(psnr, 30);
}

TEST(UIImageTest, BadDataGivesNoImage) {
  std::vector<uint8_t> png;
  {
    Ref<NSData> good = UIImagePNGRepresentation(UIImage::imageWithCGImage(ImageOf(2, 3, SixPixels())));
    png.assign(static_cast<const uint8_t*>(good->bytes()), static_cast<const uint8_t*>(good->bytes()) + good->length());
  }
  std::vector<uint8_t> huge = png;
  // Width field of the header (bytes 16..19) set past the side cap; the CRC
  // then fails too, either way the file is refused.
  huge[16] = 0, huge[17] = 1, huge[18] = 0, huge[19] = 0;
  const std::vector<uint8_t> cases[] = {
      {},
      {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'},
      std::vector<uint8_t>(png.begin(), png.begin() + static_cast<long>(png.size() / 2)),
      huge,
  };
  for (const auto& c : cases)
    EXPECT_EQ(UIImage::imageWithData(NSData::dataWithBytes_length(c.data(), c.size())), nullptr) << c.size();
  EXPECT_EQ(UIImage::imageWithData(nullptr), nullptr);
  EXPECT_EQ(UIImage::imageWithContentsOfFile("/nonexistent/x.png"_ns), nullptr);
}

TEST(UIImageTest, NamedImagesPickTheScreenScaleAndStayInTheirFolder) {
  const auto dir = std::filesystem::temp_directory_path() / ("graphics-named-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "sub");
  auto write = [&](const std::filesystem::path& p, int w) {
    Ref<NSData> d = UIImagePNGRepresentation(UIImage::imageWithCGImage(ImageOf(w, w, std::vector<BGRA>(w * w, Px(1, 2, 3)))));
    std::ofstream(p, std::ios::binary).write(static_cast<const char*>(d->bytes()), static_cast<long>(d->length()));
  };
  write(dir / "icon.png", 10);
  write(dir / "icon@2x.png", 20);
  write(dir / "sub" / "only@3x.png", 30);
  write(dir.parent_path() / "outside.png", 4);
  UIImageSetNamedImageFolders({dir.string()});
  UIGraphicsSetMainScreenScale(2);
  auto icon = UIImage::imageNamed("icon"_ns);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->scale(), 2);
  EXPECT_EQ(icon->size(), CGSizeMake(10, 10));
  EXPECT_EQ(UIImage::imageNamed("icon"_ns), icon) << "cached";
  auto only = UIImage::imageNamed("sub/only"_ns);
  ASSERT_NE(only, nullptr);
  EXPECT_EQ(only->scale(), 3);
  EXPECT_EQ(UIImage::imageNamed("icon.png"_ns)->scale(), 2);
  EXPECT_EQ(UIImage::imageNamed("missing"_ns), nullptr);
  EXPECT_EQ(UIImage::imageNamed("../outside"_ns), nullptr);
  EXPECT_EQ(UIImage::imageNamed(nsstr("/" + (dir.parent_path() / "outside").string())), nullptr);
  UIImageSetNamedImageFolders({});
  std::filesystem::remove_all(dir);
  std::filesystem::remove(dir.parent_path() / "outside.png");
}

// A launch picture read by name must not stay for the run once its
// screen lets it go; icons stay cached.
TEST(UIImageTest, NamedPicturesOverAMebibyteGoWhenNothingHoldsThem) {
  const auto dir = std::filesystem::temp_directory_path() / ("graphics-named-big-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto write = [&](const std::filesystem::path& p, int w) {
    Ref<NSData> d = UIImagePNGRepresentation(UIImage::imageWithCGImage(ImageOf(w, w, std::vector<BGRA>(w * w, Px(1, 2, 3)))));
    std::ofstream(p, std::ios::binary).write(static_cast<const char*>(d->bytes()), static_cast<long>(d->length()));
  };
  write(dir / "icon.png", 10);
  write(dir / "launch.png", 600);  // 1.4 MiB of pixels
  UIImageSetNamedImageFolders({dir.string()});
  UIGraphicsSetMainScreenScale(1);
  Weak<UIImage> icon = UIImage::imageNamed("icon"_ns);
  ASSERT_FALSE(icon.expired()) << "the cache keeps a small picture";
  EXPECT_EQ(UIImage::imageNamed("icon"_ns), icon.lock());

  auto shown = UIImage::imageNamed("launch"_ns);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(UIImage::imageNamed("launch"_ns), shown) << "one picture while it is shown";
  Weak<UIImage> gone = shown;
  shown = nullptr;
  EXPECT_TRUE(gone.expired()) << "nothing but the cache held it";
  auto again = UIImage::imageNamed("launch"_ns);
  ASSERT_NE(again, nullptr) << "read again when asked again";
  EXPECT_EQ(again->size(), CGSizeMake(600, 600));
  UIImageSetNamedImageFolders({});
  std::filesystem::remove_all(dir);
}

TEST(UIImageTest, CroppedAndMaskedImages) {
  CGImageRef six = ImageOf(2, 3, SixPixels());
  CGImageRef crop = CGImageCreateWithImageInRect(six, CGRectMake(1, 1, 5, 1));
  ASSERT_NE(crop, nullptr);
  EXPECT_EQ(CGImageGetWidth(crop), 1u);
  EXPECT_EQ(CGImageGetHeight(crop), 1u);
  EXPECT_EQ(PixelOf(crop, 0, 0), SixPixels()[3]);
  EXPECT_EQ(CGImageCreateWithImageInRect(six, CGRectMake(5, 5, 2, 2)), nullptr);
  // An image mask paints where its samples are 0.
  static const uint8_t maskBytes[6] = {0, 255, 255, 0, 0, 0};
  auto provider = CGDataProviderCreateWithData(nullptr, maskBytes, sizeof maskBytes, nullptr);
  CGImageRef mask = CGImageMaskCreate(2, 3, 8, 8, 2, provider, nullptr, false);
  ASSERT_NE(mask, nullptr);
  CGImageRef masked = CGImageCreateWithMask(six, mask);
  ASSERT_NE(masked, nullptr);
  EXPECT_EQ(PixelOf(masked, 0, 0), SixPixels()[0]);
  EXPECT_EQ(PixelOf(masked, 1, 0).a, 0);
  EXPECT_EQ(PixelOf(masked, 0, 1).a, 0);
  EXPECT_EQ(PixelOf(masked, 1, 2), SixPixels()[5]);
  EXPECT_EQ(CGImageCreateWithMask(six, six), nullptr) << "a colour mask";
}

TEST(UIImageTest, ProviderLayoutsBecomeBGRA) {
  // One pixel of red at alpha 128, in each byte order the phone offers.
  struct Case {
    CGBitmapInfo info;
    std::vector<uint8_t> bytes;
    BGRA want;
  } cases[] = {
      {kCGImageAlphaPremultipliedFirst, {128, 128, 0, 0}, {0, 0, 128, 128}},            // A R G B
      {kCGImageAlphaPremultipliedLast, {128, 0, 0, 128}, {0, 0, 128, 128}},             // R G B A
      {kCGImageAlphaLast, {255, 0, 0, 128}, {0, 0, 128, 128}},                           // straight alpha
      {kCGImageAlphaNoneSkipLast, {255, 0, 0, 7}, {0, 0, 255, 255}},                     // R G B x
      {kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedLast, {128, 0, 0, 128}, {0, 0, 128, 128}},  // A B G R
  };
  for (const Case& c : cases) {
    auto provider = CGDataProviderCreateWithCFData(NSData::dataWithBytes_length(c.bytes.data(), 4));
    CGImageRef img = CGImageCreate(1, 1, 8, 32, 4, CGColorSpaceCreateDeviceRGB(), c.info, provider, nullptr, false,
                                   kCGRenderingIntentDefault);
    ASSERT_NE(img, nullptr) << c.info;
    EXPECT_EQ(PixelOf(img, 0, 0), c.want) << c.info;
  }
  auto provider = CGDataProviderCreateWithCFData(NSData::dataWithBytes_length("\0\0\0\0", 4));
  EXPECT_EQ(CGImageCreate(1, 1, 8, 32, 4, nullptr, kCGImageAlphaPremultipliedFirst, provider, nullptr, false,
                          kCGRenderingIntentDefault),
            nullptr);
  EXPECT_EQ(CGImageCreate(2, 1, 8, 32, 8, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedFirst, provider,
                          nullptr, false, kCGRenderingIntentDefault),
            nullptr)
      << "fewer bytes than the rows";
}

}  // namespace
}  // namespace graphics::test

#include "Platform/Graphics/Header/Blur.h"

#include "Platform/Graphics/BlurDetail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace graphics {
namespace {

struct Image {
  int w, h;
  std::vector<uint8_t> px;
  Image(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height * 4) {}
  PixelRect rect() { return {px.data(), w, h, static_cast<size_t>(w) * 4}; }
  uint8_t at(int x, int y, int c) const { return px[(static_cast<size_t>(y) * w + x) * 4 + c]; }
};

// Premultiplied noise with some flat areas and hard edges.
Image Noise(int w, int h, unsigned seed) {
  Image im(w, h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t a = (x / 7 + y / 5) % 3 == 0 ? 255 : static_cast<uint8_t>(rng() & 0xFF);
      if (x > w / 2 && y < h / 3) a = 0;
      uint8_t* p = &im.px[(static_cast<size_t>(y) * w + x) * 4];
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(a == 0 ? 0 : rng() % (a + 1u));
      p[3] = a;
    }
  return im;
}

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// A box pass the obvious way: the average of the box around each pixel.
Image NaiveBox(const Image& in, int box) {
  Image out(in.w, in.h);
  const int r = box / 2;
  for (int y = 0; y < in.h; ++y)
    for (int x = 0; x < in.w; ++x)
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int dy = -r; dy <= r; ++dy)
          for (int dx = -r; dx <= r; ++dx) sum += in.at(Clamp(x + dx, 0, in.w - 1), Clamp(y + dy, 0, in.h - 1), c);
        out.px[(static_cast<size_t>(y) * in.w + x) * 4 + c] =
            static_cast<uint8_t>((sum + box * box / 2) / (box * box));
      }
  return out;
}

TEST(BlurTest, BoxBlurEqualsTheNaiveLoop) {
  struct Case {
    int w, h, box, passes;
  } cases[] = {
      {37, 23, 3, 1},   // small box
      {37, 23, 15, 3},  // three passes
    {41, 300, 5, 2},  // tall enough to be split between threads
      {9, 40, 25, 3},   // box wider than the image
      {1, 1, 5, 2},     // a single pixel
      {64, 3, 7, 1},    // box taller than the image
      {20, 12, 255, 1}, // the largest box
  };
  for (const Case& c : cases) {
    Image in = Noise(c.w, c.h, static_cast<unsigned>(c.w * 31 + c.box));
    Image want = in;
    for (int p = 0; p < c.passes; ++p) want = NaiveBox(want, c.box);
    Image got(c.w, c.h);
    ASSERT_TRUE(BoxBlur(PixelRect{in.px.data(), in.w, in.h, static_cast<size_t>(in.w) * 4}, got.rect(), c.box,
                        c.passes));
    EXPECT_EQ(got.px, want.px) << c.w << "x" << c.h << " box " << c.box << " passes " << c.passes;
    // In place gives the same.
    ASSERT_TRUE(BoxBlur(in.rect(), in.rect(), c.box, c.passes));
    EXPECT_EQ(in.px, want.px) << "in place, box " << c.box;
  }
}

// The vector code must give exactly the pixels of the scalar code.
TEST(BlurTest, VectorAndScalarPathsAgree) {
  Image in = Noise(203, 71, 7);
  Image simd(203, 71), scalar(203, 71);
  const PixelRect src{in.px.data(), in.w, in.h, static_cast<size_t>(in.w) * 4};
  for (double sigma : {1.3, 10.0}) {
    ASSERT_TRUE(GaussianBlur(src, simd.rect(), sigma));
    detail::g_blurScalarOnly = true;
    ASSERT_TRUE(GaussianBlur(src, scalar.rect(), sigma));
    detail::g_blurScalarOnly = false;
    EXPECT_EQ(simd.px, scalar.px) << "gaussian " << sigma;
  }
  ASSERT_TRUE(BoxBlur(src, simd.rect(), 9, 3));
  detail::g_blurScalarOnly = true;
  ASSERT_TRUE(BoxBlur(src, scalar.rect(), 9, 3));
  detail::g_blurScalarOnly = false;
  EXPECT_EQ(simd.px, scalar.px) << "box";
}

TEST(BlurTest, BoxBlurRefusesBadBoxes) {
  Image a(4, 4), b(4, 4), c(5, 4);
  EXPECT_FALSE(BoxBlur(a.rect(), b.rect(), 4, 1));  // even
  EXPECT_FALSE(BoxBlur(a.rect(), b.rect(), 0, 1));
  EXPECT_FALSE(BoxBlur(a.rect(), b.rect(), kMaxBoxSize + 2, 1));
  EXPECT_FALSE(BoxBlur(a.rect(), c.rect(), 3, 1));  // sizes differ
  EXPECT_FALSE(BoxBlur(a.rect(), PixelRect{b.px.data(), 4, 4, 8}, 3, 1));  // short stride
}

TEST(BlurTest, GaussianWithinOneLevelOfDirectConvolution) {
  // Radii around the cut-off's rounding, and an image narrower than the kernel.
  struct Case {
    int w, h;
    double sigma;
  } cases[] = {{61, 47, 0.7}, {61, 47, 2.5}, {40, 33, 10}, {5, 90, 4}};
  for (const Case& c : cases) {
    Image in = Noise(c.w, c.h, static_cast<unsigned>(c.sigma * 100));
    Image got(c.w, c.h);
    ASSERT_TRUE(GaussianBlur(PixelRect{in.px.data(), in.w, in.h, static_cast<size_t>(in.w) * 4}, got.rect(),
                             c.sigma));
    const int r = GaussianRadius(c.sigma);
    std::vector<double> g(2 * r + 1);
    double total = 0;
    for (int k = -r; k <= r; ++k) total += g[k + r] = std::exp(-(k * k) / (2 * c.sigma * c.sigma));
    int worst = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        for (int ch = 0; ch < 4; ++ch) {
          double sum = 0;
          for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
              sum += g[dy + r] * g[dx + r] * in.at(Clamp(x + dx, 0, c.w - 1), Clamp(y + dy, 0, c.h - 1), ch);
          const int want = static_cast<int>(std::lround(sum / (total * total)));
          worst = std::max(worst, std::abs(want - got.at(x, y, ch)));
        }
    EXPECT_LE(worst, 1) << "sigma " << c.sigma;
  }
}

TEST(BlurTest, GaussianKeepsFlatImagesAndRefusesOverlap) {
  Image in(30, 20);
  for (size_t i = 0; i < in.px.size(); i += 4) {
    in.px[i] = 10;
    in.px[i + 1] = 20;
    in.px[i + 2] = 30;
    in.px[i + 3] = 40;
  }
  Image out(30, 20);
  ASSERT_TRUE(GaussianBlur(PixelRect{in.px.data(), 30, 20, 120}, out.rect(), 6));
  EXPECT_EQ(out.px, in.px);
  EXPECT_FALSE(GaussianBlur(PixelRect{in.px.data(), 30, 20, 120}, in.rect(), 6));
  // No blur is a copy.
  Image copy(30, 20);
  ASSERT_TRUE(GaussianBlur(PixelRect{in.px.data(), 30, 20, 120}, copy.rect(), 0));
  EXPECT_EQ(copy.px, in.px);
}

}  // namespace
}  // namespace graphics

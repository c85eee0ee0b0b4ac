#include "Engine/Pdf/Header/SLDib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// An owned bitmap made by a test or returned by an operation.
struct Dib {
  uint8_t* h = nullptr;
  uint8_t* p = nullptr;
  Dib() = default;
  Dib(int32_t w, int32_t ht, int32_t bits, int32_t entries = 0) {
    h = DIBAllocHeader(w, ht, bits, entries);
    const int64_t bytes = DIBStride(w, bits) * ht;
    p = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(bytes > 0 ? bytes : 1)));
  }
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;
  ~Dib() { DIBFree(h, p); }
  DIBInfo Info() const {
    DIBInfo i;
    EXPECT_TRUE(DIBReadInfo(h, &i));
    return i;
  }
  int64_t Stride() const { return Info().stride; }
  uint8_t* Px(int64_t x, int64_t y, int bytes) { return p + y * Stride() + x * bytes; }
  bool Bit(int64_t x, int64_t y) const {
    return (p[y * Stride() + (x >> 3)] & (0x80 >> (x & 7))) != 0;
  }
  void SetBit(int64_t x, int64_t y) { p[y * Stride() + (x >> 3)] |= 0x80 >> (x & 7); }
};

// An 8-bit grey bitmap whose pixel (x, y) is (x + 7y) mod 251.
void FillPattern8(Dib* d) {
  const DIBInfo i = d->Info();
  uint8_t* pal = DIBPalette(d->h);
  for (int k = 0; k < 256; ++k) std::memset(pal + 4 * k, k, 3);
  for (int y = 0; y < i.height; ++y)
    for (int x = 0; x < i.width; ++x) *d->Px(x, y, 1) = static_cast<uint8_t>((x + 7 * y) % 251);
}

TEST(SLDib, RotationsByQuarterTurnsAndOtherAngles) {
  Dib src(100, 50, 8, 256);
  FillPattern8(&src);
  struct Case {
    double angle;
    int32_t w, h;
  } cases[] = {
      {90, 50, 100}, {90.00005, 50, 100}, {89.99995, 50, 100}, {30, 112, 93}, {270, 50, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    Dib out;
    ASSERT_EQ(DIBRotate(src.h, src.p, &out.h, &out.p, c.angle), 1);
    const DIBInfo oi = out.Info();
    EXPECT_EQ(oi.width, c.w);
    EXPECT_EQ(oi.height, c.h);
    if (std::fabs(c.angle - 90) < 0.001) {
      for (int y = 0; y < 100; y += 7)
        for (int x = 0; x < 50; x += 3)
          ASSERT_EQ(*out.Px(x, y, 1), *src.Px(y, 49 - x, 1)) << x << "," << y;
    } else if (c.angle == 270) {
      for (int y = 0; y < 100; y += 7)
        for (int x = 0; x < 50; x += 3) ASSERT_EQ(*out.Px(x, y, 1), *src.Px(99 - y, x, 1));
    } else {
      // The centre maps to the centre; the corners stay white.
      EXPECT_EQ(*out.Px(0, 0, 1), 0xFF);
      EXPECT_EQ(*out.Px(55, 46, 1), *src.Px(49, 25, 1));
    }
  }
}

TEST(SLDib, OneAndFourBitRotationsMoveBitsAndNibbles) {
  Dib one(9, 3, 1, 2);
  one.SetBit(8, 0);  // top right
  Dib out1;
  ASSERT_EQ(DIBRotate(one.h, one.p, &out1.h, &out1.p, 90), 1);
  // Output (x, y) = source (y, h - 1 - x): source (8, 0) lands at (2, 8).
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(out1.Bit(x, y), x == 2 && y == 8) << x << "," << y;

  Dib four(3, 2, 4, 16);
  four.p[0] = 0x12;
  four.p[1] = 0x30;  // row 0: 1 2 3
  four.p[four.Stride()] = 0x45;
  four.p[four.Stride() + 1] = 0x60;  // row 1: 4 5 6
  Dib out4;
  ASSERT_EQ(DIBRotate(four.h, four.p, &out4.h, &out4.p, 270), 1);
  // Output (x, y) = source (w - 1 - y, x): rows 3 6 / 2 5 / 1 4.
  const uint8_t want[3] = {0x36, 0x25, 0x14};
  for (int y = 0; y < 3; ++y) EXPECT_EQ(out4.p[y * out4.Stride()], want[y]) << y;
}

TEST(SLDib, MirrorAndFlip) {
  Dib src(5, 3, 24);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) std::memset(src.Px(x, y, 3), x * 10 + y, 3);
  Dib both;
  ASSERT_EQ(DIBMirror(src.h, src.p, &both.h, &both.p, true, true), 1);
  Dib flip;
  ASSERT_EQ(DIBFlipRows(src.h, src.p, &flip.h, &flip.p), 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(*both.Px(x, y, 3), *src.Px(4 - x, 2 - y, 3));
      EXPECT_EQ(*flip.Px(x, y, 3), *src.Px(x, 2 - y, 3));
    }
  // Filled slots and missing sources are refused.
  EXPECT_EQ(DIBFlipRows(src.h, src.p, &flip.h, &flip.p), 0);
  Dib none;
  EXPECT_EQ(DIBFlipRows(src.h, nullptr, &none.h, &none.p), 0);
  EXPECT_EQ(none.h, nullptr);
}

TEST(SLDib, ShearWidensAndLeavesNoSeam) {
  Dib src(10, 20, 8, 256);
  std::memset(src.p, 0, static_cast<size_t>(src.Stride() * 20));
  Dib out;
  ASSERT_EQ(DIBShear(src.h, src.p, &out.h, &out.p, 45), 1);
  const DIBInfo oi = out.Info();
  EXPECT_EQ(oi.width, 30);
  EXPECT_EQ(oi.height, 20);
  // Row i starts at round(d - i t) = 20 - i.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(*out.Px(20 - i, i, 1), 0) << i;
    EXPECT_EQ(*out.Px(29 - i, i, 1), 0) << i;
    if (20 - i >= 2) {
      EXPECT_EQ(*out.Px(20 - i - 2, i, 1), 0xFF) << i;
    }
  }
}

TEST(SLDib, PaletteTo24PadsAShortPaletteWithItsLastColour) {
  Dib src(4, 1, 4, 3);
  uint8_t* pal = DIBPalette(src.h);
  const uint8_t colours[3][4] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
  std::memcpy(pal, colours, sizeof colours);
  src.p[0] = 0x01;
  src.p[1] = 0x2F;  // indices 0 1 2 15
  Dib out;
  ASSERT_EQ(DIBPaletteTo24(src.h, src.p, &out.h, &out.p), 1);
  EXPECT_EQ(out.Info().bitCount, 24);
  const uint8_t want[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {7, 8, 9}};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(std::memcmp(out.Px(x, 0, 3), want[x], 3), 0) << x;
}

TEST(SLDib, ScaleCropAveragesPicksAndInterpolates) {
  // 4 x 4 to 2 x 2 averages 2 x 2 blocks.
  Dib src(4, 4, 24);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) std::memset(src.Px(x, y, 3), (y * 4 + x) * 10, 3);
  Dib half;
  IntRect t2{0, 0, 1, 1};
  ASSERT_EQ(DIBScaleCrop(src.h, src.p, &half.h, &half.p, 0, 0, 2, 2, 0.5, 0.5, &t2), 1);
  EXPECT_EQ(*half.Px(0, 0, 3), (0 + 10 + 40 + 50) / 4);
  EXPECT_EQ(*half.Px(1, 1, 3), (100 + 110 + 140 + 150) / 4);

  // 2 x 2 to 4 x 4 with both factors above 1 is bilinear.
  Dib small(2, 2, 24);
  std::memset(small.Px(0, 0, 3), 0, 3);
  std::memset(small.Px(1, 0, 3), 100, 3);
  std::memset(small.Px(0, 1, 3), 100, 3);
  std::memset(small.Px(1, 1, 3), 200, 3);
  Dib big;
  IntRect t4{0, 0, 3, 3};
  ASSERT_EQ(DIBScaleCrop(small.h, small.p, &big.h, &big.p, 0, 0, 4, 4, 2, 2, &t4), 1);
  EXPECT_EQ(*big.Px(0, 0, 3), 0);
  EXPECT_EQ(*big.Px(1, 0, 3), 50);
  EXPECT_EQ(*big.Px(1, 1, 3), 100);
  EXPECT_EQ(*big.Px(3, 3, 3), 200);

  // A 32-bit scale by 0.5 across and 2 down writes four-byte pixels ending in 255.
  Dib wide(4, 2, 32);
  std::memset(wide.p, 7, static_cast<size_t>(wide.Stride() * 2));
  Dib tall;
  IntRect t24{0, 0, 1, 3};
  ASSERT_EQ(DIBScaleCrop(wide.h, wide.p, &tall.h, &tall.p, 0, 0, 9, 9, 0.5, 2, &t24), 1);
  EXPECT_EQ(tall.Info().width, 2);
  EXPECT_EQ(tall.Info().height, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 2; ++x) {
      EXPECT_EQ(tall.Px(x, y, 4)[0], 7);
      EXPECT_EQ(tall.Px(x, y, 4)[3], 255);
    }

  // A window keeps only its part; an empty one fails.
  Dib win;
  ASSERT_EQ(DIBScaleCrop(src.h, src.p, &win.h, &win.p, 1, 1, 10, 10, 1, 1, &t4), 1);
  EXPECT_EQ(win.Info().width, 3);
  EXPECT_EQ(*win.Px(0, 0, 3), 50);
  Dib empty;
  EXPECT_EQ(DIBScaleCrop(src.h, src.p, &empty.h, &empty.p, 4, 0, 10, 10, 1, 1, &t4), 0);
}

TEST(SLDib, OneBitCellsVoteOrTurnGrey) {
  Dib src(2, 2, 1, 2);
  uint8_t* pal = DIBPalette(src.h);
  const uint8_t entries[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  std::memcpy(pal, entries, 8);
  src.SetBit(0, 0);
  src.SetBit(1, 1);  // half the cell set
  IntRect t1{0, 0, 0, 0};
  Dib bit;
  ASSERT_EQ(DIBScaleCrop1bpp(src.h, src.p, &bit.h, &bit.p, 0, 0, 1, 1, &t1, false), 1);
  EXPECT_TRUE(bit.Bit(0, 0));
  Dib grey;
  ASSERT_EQ(DIBScaleCrop1bpp(src.h, src.p, &grey.h, &grey.p, 0, 0, 1, 1, &t1, true), 1);
  const DIBInfo gi = grey.Info();
  EXPECT_EQ(gi.bitCount, 8);
  EXPECT_EQ(gi.paletteEntries, 256);
  EXPECT_EQ(grey.p[0], 2 * 255 / 4);
  EXPECT_EQ(DIBPalette(grey.h)[4 * 128], 128);
  // One set pixel of three stays clear.
  Dib three(3, 1, 1, 2);
  three.SetBit(0, 0);
  Dib vote;
  ASSERT_EQ(DIBScaleCrop1bpp(three.h, three.p, &vote.h, &vote.p, 0, 0, 1, 1, &t1, false), 1);
  EXPECT_FALSE(vote.Bit(0, 0));
}

TEST(SLDib, TransformChoosesItsPath) {
  Dib src(60, 40, 8, 256);
  FillPattern8(&src);
  const double pi = 3.1415926;
  struct Case {
    const char* name;
    double degrees, scale;
    int general;
  } cases[] = {{"three degrees", 3, 0.5, 1},
               {"one degree small", 1, 0.5, 0},
               {"one degree enlarged", 1, 2, 1},
               {"upright enlarged", 0, 2, 0},
               {"ninety", 90, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double r = c.degrees * pi / 180;
    SLMatrix m{60 * c.scale * std::cos(r),
               60 * c.scale * std::sin(r),
               -40 * c.scale * std::sin(r),
               40 * c.scale * std::cos(r),
               0,
               0};
    int64_t corners[8];
    IntRect box;
    SLMatrix::MapUnitSquare(&m, corners, &box);
    IntRect target{0, 0, box.x1 - box.x0, box.y1 - box.y0};
    Dib out;
    int32_t general = -1;
    DIBTransformOptions opt;
    ASSERT_EQ(DIBTransform(src.h, src.p, &out.h, &out.p, &m, 0, 0, 100000, 100000, &target,
                           &general, &opt),
              1);
    EXPECT_EQ(general, c.general);
  }
}

TEST(SLDib, StepAndGeneralPathsTurnTheSameWay) {
  // A bitmap with one dark quadrant, turned 1 degree both ways.
  Dib src(400, 400, 8, 256);
  FillPattern8(&src);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x) *src.Px(x, y, 1) = (x < 200 && y < 200) ? 0 : 200;
  const double r = 1 * 3.1415926 / 180;
  SLMatrix m{400 * std::cos(r), 400 * std::sin(r), -400 * std::sin(r), 400 * std::cos(r), 0, 0};
  int64_t corners[8];
  IntRect box;
  SLMatrix::MapUnitSquare(&m, corners, &box);
  IntRect target{0, 0, box.x1 - box.x0 - 1, box.y1 - box.y0 - 1};
  Dib step, general;
  int32_t flag = -1;
  ASSERT_EQ(
      DIBTransform(src.h, src.p, &step.h, &step.p, &m, 0, 0, 1000, 1000, &target, &flag, nullptr),
      1);
  EXPECT_EQ(flag, 0);
  ASSERT_EQ(DIBTransformGeneral(src.h, src.p, &general.h, &general.p, &m), 1);
  const int w = std::min(step.Info().width, general.Info().width);
  const int h = std::min(step.Info().height, general.Info().height);
  int differ = 0;
  for (int y = 2; y < h - 2; ++y)
    for (int x = 2; x < w - 2; ++x) {
      // The two paths round the box apart: a pixel may be one off.
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx)
          near = step.Px(x, y, 3)[0] == general.Px(x + dx, y + dy, 1)[0];
      differ += near ? 0 : 1;
    }
  // Turned the other way, thousands of pixels along the quadrant's edges differ.
  EXPECT_LT(differ, 800) << differ;
}

TEST(SLDib, NegativeScalesMirrorBothWays) {
  Dib src(6, 4, 8, 256);
  FillPattern8(&src);
  SLMatrix m{-6, 0, 0, -4, 6, 4};
  IntRect target{0, 0, 5, 3};
  Dib out;
  int32_t general = -1;
  ASSERT_EQ(DIBTransform(src.h, src.p, &out.h, &out.p, &m, 0, 0, 6, 4, &target, &general, nullptr),
            1);
  EXPECT_EQ(general, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(out.Px(x, y, 3)[0], *src.Px(5 - x, 3 - y, 1));
}

TEST(SLDib, GeneralPathMakesOnlyTheWindow) {
  // A large image rotated 3 degrees and enlarged: the full mapped square
  // would be about 12000 x 12000 pixels, the window is 64 x 48.
  Dib src(400, 400, 8, 256);
  FillPattern8(&src);
  const double r = 3 * 3.1415926 / 180;
  const double s = 12000;
  SLMatrix m{s * std::cos(r), s * std::sin(r), -s * std::sin(r), s * std::cos(r), 0, 0};
  int64_t corners[8];
  IntRect box;
  SLMatrix::MapUnitSquare(&m, corners, &box);
  IntRect target{0, 0, box.x1 - box.x0, box.y1 - box.y0};
  Dib out;
  int32_t general = 0;
  ASSERT_EQ(DIBTransform(src.h, src.p, &out.h, &out.p, &m, 5000, 6000, 64, 48, &target, &general,
                         nullptr),
            1);
  EXPECT_EQ(general, 1);
  EXPECT_EQ(out.Info().width, 64);
  EXPECT_EQ(out.Info().height, 48);
  // The window equals the same part of the whole general result of a
  // smaller copy of the problem.
  Dib whole, part;
  SLMatrix small{300 * std::cos(r), 300 * std::sin(r), -300 * std::sin(r), 300 * std::cos(r), 0, 0};
  ASSERT_EQ(DIBTransformGeneral(src.h, src.p, &whole.h, &whole.p, &small), 1);
  ASSERT_EQ(DIBTransformGeneralWindow(src.h, src.p, &part.h, &part.p, &small, 30, 40, 20, 10), 1);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(*part.Px(x, y, 1), *whole.Px(30 + x, 40 + y, 1));
}

TEST(SLDib, GeneralPathMapsBackAndFillsOutsideFourBitPixelsWhite) {
  Dib src(2, 2, 4, 16);
  uint8_t* pal = DIBPalette(src.h);
  std::memset(pal + 4 * 3, 255, 3);  // entry 3 is white
  src.p[0] = 0x12;
  src.p[src.Stride()] = 0x45;
  // 45 degrees: the corners of the output lie outside the image.
  const double r = 45 * 3.1415926 / 180;
  SLMatrix m{20 * std::cos(r), 20 * std::sin(r), -20 * std::sin(r), 20 * std::cos(r), 0, 0};
  Dib out;
  ASSERT_EQ(DIBTransformGeneral(src.h, src.p, &out.h, &out.p, &m), 1);
  EXPECT_EQ(out.p[0] >> 4, 3);
  Dib degenerate;
  SLMatrix flat{1, 1, 1, 1, 0, 0};
  EXPECT_EQ(DIBTransformGeneral(src.h, src.p, &degenerate.h, &degenerate.p, &flat), 0);
}

TEST(SLDib, OversizedBitmapsAreRefused) {
  // A header that claims 65536 x 65536 pixels over a tiny buffer.
  Dib src(1, 1, 8, 256);
  uint8_t* h = src.h;
  h[4] = 0;
  h[5] = 0;
  h[6] = 1;   // width 65536
  h[10] = 1;  // height 65536
  Dib out;
  EXPECT_EQ(DIBRotate(src.h, src.p, &out.h, &out.p, 90), 0);
  EXPECT_EQ(out.h, nullptr);
  // An output beyond the cap fails as well.
  Dib one(4, 4, 8, 256);
  IntRect huge{0, 0, 1 << 20, 1 << 20};
  EXPECT_EQ(DIBScaleCrop(one.h, one.p, &out.h, &out.p, 0, 0, 1 << 20, 1 << 20, 0.5, 0.5, &huge), 0);
  DIBFree(out.h, out.p);
  out.h = out.p = nullptr;
  SLMatrix m{1e9, 0, 0, 1e9, 0, 0};
  EXPECT_EQ(DIBTransformGeneral(one.h, one.p, &out.h, &out.p, &m), 0);
}

}  // namespace

#include "Platform/Canvas/Header/Canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace canvas {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;

struct Target {
  int w, h;
  std::vector<uint32_t> px;
  Bitmap bmp;
  std::unique_ptr<Canvas> canvas;
  Target(int width, int height)
      : w(width), h(height), px(static_cast<size_t>(width) * height, kWhite) {
    bmp.installPixels(BitmapConfig::kARGB32, w, h, static_cast<size_t>(w) * 4, px.data());
    canvas = Canvas::Make(bmp);
  }
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
  void fillAll(uint32_t colour = kRed) {
    Paint p;
    p.color = colour;
    canvas->drawRect(Rect::FromLTRB(0, 0, static_cast<float>(w), static_cast<float>(h)), p);
  }
};

Path Square(float x0, float y0, float x1, float y1) {
  Path p;
  p.addRect(Rect::FromLTRB(x0, y0, x1, y1));
  return p;
}

TEST(CanvasTest, RegionClipOperations) {
  // Each row: start with [0, 8) x [0, 8) as the clip, apply op with
  // [4, 12) x [0, 8), and see which of columns 2, 6 and 10 get painted.
  struct Case {
    ClipOp op;
    bool c2, c6, c10;
  };
  const Case cases[] = {
      {ClipOp::kIntersect, false, true, false},  {ClipOp::kReplace, false, true, true},
      {ClipOp::kDifference, true, false, false}, {ClipOp::kUnion, true, true, true},
      {ClipOp::kXor, true, false, true},         {ClipOp::kReverseDifference, false, false, true},
  };
  for (const Case& c : cases) {
    Target t(16, 8);
    t.canvas->clipRect(Rect::FromLTRB(0, 0, 8, 8), ClipOp::kIntersect);
    Path second = Square(4, 0, 12, 8);
    second.setFillType(FillType::kWinding);
    t.canvas->clipPath(second, c.op);
    t.fillAll();
    int op = static_cast<int>(c.op);
    EXPECT_EQ(t.at(2, 4) == kRed, c.c2) << op;
    EXPECT_EQ(t.at(6, 4) == kRed, c.c6) << op;
    EXPECT_EQ(t.at(10, 4) == kRed, c.c10) << op;
  }
}

TEST(CanvasTest, SaveRestoresMatrixAndClip) {
  Target t(16, 16);
  EXPECT_EQ(t.canvas->getSaveCount(), 1);
  EXPECT_EQ(t.canvas->save(), 1);
  t.canvas->translate(4, 4);
  t.canvas->concat(Matrix::Scale(2, 2));
  t.canvas->clipRect(Rect::FromLTRB(0, 0, 2, 2), ClipOp::kIntersect);  // device 4..8
  Rect b;
  ASSERT_TRUE(t.canvas->getClipBounds(&b));
  EXPECT_FLOAT_EQ(b.left, -0.5f);  // device 3..9, back in local units
  EXPECT_FLOAT_EQ(b.right, 2.5f);
  t.fillAll();
  EXPECT_EQ(t.at(5, 5), kRed);
  EXPECT_EQ(t.at(9, 9), kWhite);
  t.canvas->restore();
  t.canvas->restore();  // the first level is never popped
  EXPECT_EQ(t.canvas->getSaveCount(), 1);
  EXPECT_TRUE(t.canvas->getTotalMatrix().isIdentity());
  t.fillAll(0xFF00FF00);
  EXPECT_EQ(t.at(12, 12), 0xFF00FF00u);
  t.canvas->clipRect(Rect::FromLTRB(0, 0, 4, 4), ClipOp::kIntersect);
  t.canvas->clipRect(Rect::FromLTRB(8, 8, 12, 12), ClipOp::kIntersect);
  EXPECT_FALSE(t.canvas->getClipBounds(&b));
}

TEST(CanvasTest, FarGeometryIsClippedBeforeRasterising) {
  Target t(32, 32);
  Paint p;
  p.color = kRed;
  t.canvas->drawPath(Square(-1e9f, -1e9f, 1e9f, 10), p);
  EXPECT_EQ(t.at(5, 5), kRed);
  EXPECT_EQ(t.at(5, 20), kWhite);
  // A long stroke, and a clip far beyond the target.
  p.style = Paint::Style::kStroke;
  p.strokeWidth = 4;
  p.color = 0xFF0000FF;
  Path line;
  line.moveTo(-5e8f, 20);
  line.lineTo(5e8f, 20);
  t.canvas->drawPath(line, p);
  EXPECT_EQ(t.at(16, 20), 0xFF0000FFu);
  EXPECT_EQ(t.at(16, 25), kWhite);
  t.canvas->clipPath(Square(-3e9f, 28, 3e9f, 3e9f), ClipOp::kIntersect);
  t.fillAll(0xFF00FF00);
  EXPECT_EQ(t.at(16, 30), 0xFF00FF00u);
  EXPECT_EQ(t.at(16, 26), kWhite);
}

TEST(CanvasTest, BadGeometryDrawsNothingAndDoesNotPoisonLaterDraws) {
  Target t(16, 16);
  Paint p;
  p.color = kRed;
  Path nan;
  nan.moveTo(0, 0);
  nan.lineTo(std::numeric_limits<float>::quiet_NaN(), 4);
  nan.lineTo(4, 4);
  t.canvas->drawPath(nan, p);
  t.canvas->save();
  t.canvas->concat(Matrix::Scale(0, 0));  // singular
  t.fillAll();
  t.canvas->restore();
  // Dashes that are all zero, negative or far too many for the path.
  p.style = Paint::Style::kStroke;
  p.strokeWidth = 2;
  for (std::vector<float> d :
       {std::vector<float>{0, 0}, std::vector<float>{-1, 2}, std::vector<float>{1e-6f, 1e-6f}}) {
    auto dash = std::make_shared<DashEffect>();
    dash->intervals = d;
    p.dash = dash;
    Path line;
    line.moveTo(0, 8);
    line.lineTo(1e5f, 8);
    t.canvas->drawPath(line, p);  // drawn solid
  }
  EXPECT_EQ(t.at(8, 8), kRed);
  EXPECT_EQ(t.at(8, 2), kWhite);
  Paint q;
  q.color = 0xFF00FF00;
  t.canvas->drawRect(Rect::FromLTRB(0, 0, 4, 4), q);
  EXPECT_EQ(t.at(1, 1), 0xFF00FF00u);
}

TEST(CanvasTest, StrokeOutlineFollowsCapsJoinsAndDashes) {
  Path corner;
  corner.moveTo(0, 0);
  corner.lineTo(20, 0);
  corner.lineTo(20, 20);
  StrokeStyle s;
  s.width = 4;
  Path out;
  ASSERT_TRUE(StrokeToOutline(corner, s, &out));
  Rect b = out.bounds();
  EXPECT_NEAR(b.left, 0, 1e-3);
  EXPECT_NEAR(b.right, 22, 1e-3);  // the miter corner reaches (22, -2)
  EXPECT_NEAR(b.top, -2, 1e-3);
  EXPECT_TRUE(out.contains(21.5f, -1.5f));
  s.join = Join::kBevel;
  ASSERT_TRUE(StrokeToOutline(corner, s, &out));
  EXPECT_FALSE(out.contains(21.5f, -1.5f));
  // A sharp corner past the miter limit is bevelled.
  Path spike;
  spike.moveTo(0, 0);
  spike.lineTo(20, 1);
  spike.lineTo(0, 2);
  s.join = Join::kMiter;
  s.miterLimit = 4;
  ASSERT_TRUE(StrokeToOutline(spike, s, &out));
  EXPECT_LT(out.bounds().right, 24);
  s.cap = Cap::kSquare;
  ASSERT_TRUE(StrokeToOutline(corner, s, &out));
  EXPECT_NEAR(out.bounds().left, -2, 1e-3);
  EXPECT_NEAR(out.bounds().bottom, 22, 1e-3);
  // Dashes 4 on, 4 off from phase 2: the first gap is at 2..6.
  s.cap = Cap::kButt;
  s.dashes = {4, 4};
  s.dashPhase = 2;
  Path line;
  line.moveTo(0, 0);
  line.lineTo(20, 0);
  ASSERT_TRUE(StrokeToOutline(line, s, &out));
  EXPECT_TRUE(out.contains(1, 0));
  EXPECT_FALSE(out.contains(4, 0));
  EXPECT_TRUE(out.contains(8, 0));
  // A closed contour strokes to a ring.
  s.dashes.clear();
  ASSERT_TRUE(StrokeToOutline(Square(0, 0, 20, 20), s, &out));
  EXPECT_TRUE(out.contains(0.5f, 10));
  EXPECT_FALSE(out.contains(10, 10));
  s.width = 0;
  EXPECT_FALSE(StrokeToOutline(line, s, &out));
}

TEST(CanvasTest, UnalignedRgb565RowsRoundTrip) {
  std::vector<uint8_t> px(3 * 6 + 1, 0xAB);  // 3 rows of 3 pixels, 6 bytes apart
  Bitmap b;
  ASSERT_TRUE(b.installPixels(BitmapConfig::kRGB565, 3, 3, 6, px.data()));
  {
    std::unique_ptr<Canvas> c = Canvas::Make(b);
    ASSERT_NE(c, nullptr);
    Paint p;
    p.color = 0xFFFF0000;
    c->drawRect(Rect::FromLTRB(1, 1, 2, 2), p);
  }
  uint16_t mid;
  memcpy(&mid, &px[6 + 2], 2);
  EXPECT_EQ(mid, 0xF800);
  EXPECT_EQ(px[0], 0xAB);
  EXPECT_EQ(px.back(), 0xAB);  // nothing written past the rows
  EXPECT_FALSE(b.installPixels(BitmapConfig::kRGB565, 3, 3, 5, px.data()));
}

TEST(PathIterTest, ClosingLinesAndInjectedMoves) {
  Path p;
  p.moveTo(0, 0);
  p.lineTo(4, 0);
  p.lineTo(4, 4);
  p.close();
  p.lineTo(8, 8);  // continues from the closed contour's start
  Path::Iter it(p);
  Point pts[4];
  std::vector<Verb> verbs;
  for (Verb v = it.next(pts); v != Verb::kDone; v = it.next(pts)) verbs.push_back(v);
  EXPECT_EQ(verbs, (std::vector<Verb>{Verb::kMove, Verb::kLine, Verb::kLine, Verb::kLine,
                                      Verb::kClose, Verb::kMove, Verb::kLine}));
  EXPECT_EQ(p.points()[3].x, 0);  // the injected move
  EXPECT_EQ(p.points()[3].y, 0);
  // Arcs: an empty oval or zero sweep adds nothing.
  Path a;
  a.addArc(Rect::FromLTRB(0, 0, 0, 10), 0, 90);
  a.addArc(Rect::FromLTRB(0, 0, 10, 10), 0, 0);
  EXPECT_TRUE(a.isEmpty());
}

// A source rectangle scaled and filtered samples only its own pixels: the
// neighbours outside it never bleed in at its edges.
TEST(CanvasTest, SourceRectangleDoesNotBleed) {
  constexpr uint32_t kGreen = 0xFF00FF00;
  std::vector<uint32_t> src(8 * 6, kRed);
  for (int y = 2; y < 4; ++y)
    for (int x = 2; x < 5; ++x) src[static_cast<size_t>(y) * 8 + x] = kGreen;
  Bitmap image;
  ASSERT_TRUE(image.installPixels(BitmapConfig::kARGB32, 8, 6, 8 * 4, src.data()));
  Paint filtered;
  filtered.filterBitmap = true;
  filtered.antiAlias = true;
  struct Case {
    Rect src, dst;
  } cases[] = {
      {Rect::FromLTRB(2, 2, 5, 4), Rect::FromLTRB(0, 0, 30, 20)},   // magnified
      {Rect::FromLTRB(2, 2, 5, 4), Rect::FromLTRB(3, 1, 4.5f, 2)},  // shrunk
      {Rect::FromLTRB(2, 2, 5, 4), Rect::FromLTRB(30, 0, 0, 20)},   // mirrored
      {Rect::FromLTRB(2, 2, 5, 4), Rect::FromLTRB(0.5f, 0.5f, 29.5f, 19.5f)},
  };
  for (const Case& c : cases) {
    Target t(32, 24);
    t.canvas->drawBitmapRect(image, &c.src, c.dst, &filtered);
    t.canvas->flush();
    for (int y = 0; y < t.h; ++y)
      for (int x = 0; x < t.w; ++x) {
        const uint32_t p = t.at(x, y);
        // White page, green source: no pixel may carry any red.
        EXPECT_EQ((p >> 16) & 255, p & 255) << x << "," << y << " " << std::hex << p;
      }
  }
}

}  // namespace
}  // namespace canvas

namespace canvas {
namespace {

// Unscaled bitmaps on whole pixels skip Cairo; the pixels must be the ones
// Cairo's own composite gives (an explicit source rectangle takes Cairo's
// path), wherever the bitmap lands and however the clip lies.
TEST(CanvasTest, DirectBitmapBlendMatchesCairo) {
  constexpr int kW = 7, kH = 5;
  std::vector<uint32_t> src(kW * kH);
  for (int i = 0; i < kW * kH; ++i) {
    const uint32_t a = i % 5 == 0 ? 0 : i % 7 == 0 ? 255 : static_cast<uint32_t>(i * 37 % 256);
    const uint32_t r = a * (i % 3) / 2, g = a * ((i + 1) % 4) / 3, b = a;
    src[i] = a << 24 | r << 16 | g << 8 | b;
  }
  Bitmap glyph;
  ASSERT_TRUE(glyph.installPixels(BitmapConfig::kARGB32, kW, kH, kW * 4, src.data()));
  const Rect whole = Rect::FromXYWH(0, 0, kW, kH);
  struct Case {
    const char* name;
    float x, y, tx;
    bool clip;
    Rect clipRect;
  } cases[] = {
      {"inside", 3, 2, 0, false, {}},
      {"off the top left", -2, -1, 0, false, {}},
      {"off the bottom right", 16, 12, 0, false, {}},
      {"clip holds it", 3, 2, 0, true, Rect::FromLTRB(2.5f, 1.5f, 12, 9)},
      {"clip edge crosses it", 3, 2, 0, true, Rect::FromLTRB(4.5f, 0, 8, 20)},
      {"whole-pixel translation", 3, 2, 4, false, {}},
      {"half-pixel translation", 3, 2, 0.5f, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Target direct(20, 15), cairo(20, 15);
    for (Target* t : {&direct, &cairo}) {
      for (size_t i = 0; i < t->px.size(); ++i) {
        t->px[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u) >> 8;
      }
      t->canvas->translate(c.tx, 0);
      if (c.clip) t->canvas->clipRect(c.clipRect, ClipOp::kIntersect, true);
    }
    Paint p;
    direct.canvas->drawBitmap(glyph, c.x, c.y, &p);
    cairo.canvas->drawBitmapRect(glyph, &whole, Rect::FromXYWH(c.x, c.y, kW, kH), &p);
    direct.canvas->flush();
    cairo.canvas->flush();
    EXPECT_EQ(direct.px, cairo.px);
  }
}

}  // namespace
}  // namespace canvas

namespace canvas {
namespace {

// Coverage through a colour table gives what drawing the table's pixels as
// a bitmap gives, unscaled and doubled (where Cairo scales the bitmap), and
// where it declines (a clip edge across the mask, a fractional place, another
// scale) it leaves the target alone.
TEST(CanvasTest, CoverageBlendMatchesTheBitmapItStandsFor) {
  // Rows of two four-pixel groups and three more; one group without coverage.
  constexpr int kW = 11, kH = 4, kPitch = 13;
  std::vector<uint8_t> coverage(kPitch * kH);
  for (size_t i = 0; i < coverage.size(); ++i) coverage[i] = static_cast<uint8_t>(i * 53 % 256);
  std::fill_n(coverage.begin() + kPitch, 4, 0);
  coverage[2 * kPitch + 5] = 255;
  uint32_t colours[256];
  for (uint32_t c = 0; c < 256; ++c) colours[c] = c << 24 | (c / 2) << 16 | (c / 3) << 8 | c;
  std::vector<uint32_t> pixels(kW * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) pixels[y * kW + x] = colours[coverage[y * kPitch + x]];
  }
  Bitmap bitmap;
  ASSERT_TRUE(bitmap.installPixels(BitmapConfig::kARGB32, kW, kH, kW * 4, pixels.data()));
  struct Case {
    const char* name;
    float scale, tx;
    float x, y;
    Rect clip;  // in the scaled space; empty for none
    bool drawn;
  } cases[] = {
      {"inside", 1, 0, 2, 3, {}, true},
      {"off the edges", 1, 0, -3, 9, {}, true},
      {"clip edge across", 1, 0, 2, 3, Rect::FromLTRB(0, 0, 4, 10), false},
      {"fractional place", 1, 0, 2.5f, 3, {}, false},
      {"doubled", 2, 0, 2, 3, {}, true},
      {"doubled, on a half point", 2, 0, 2.5f, 1.5f, {}, true},
      {"doubled, off the edges", 2, 0, -3.5f, 6, {}, true},
      {"doubled, an odd device origin", 2, 1, 2, 3, {}, true},
      {"doubled, clip holds it", 2, 0, 2, 3, Rect::FromLTRB(1, 2.5f, 15, 9), true},
      {"doubled, clip edge across", 2, 0, 2, 3, Rect::FromLTRB(0, 0, 4, 10), false},
      {"doubled, between device pixels", 2, 0, 2.25f, 3, {}, false},
      {"tripled", 3, 0, 2, 3, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Target direct(34, 22), bitmapped(34, 22);
    for (Target* t : {&direct, &bitmapped}) {
      for (size_t i = 0; i < t->px.size(); ++i)
        t->px[i] = 0xFF000000u | static_cast<uint32_t>(i * 977);
      t->canvas->translate(c.tx, 0);
      t->canvas->concat(Matrix::Scale(c.scale, c.scale));
      if (!c.clip.isEmpty()) t->canvas->clipRect(c.clip, ClipOp::kIntersect);
    }
    const std::vector<uint32_t> before = direct.px;
    EXPECT_EQ(c.drawn,
              direct.canvas->blitCoverage(coverage.data(), kW, kH, kPitch, colours, c.x, c.y));
    direct.canvas->flush();
    if (!c.drawn) {
      EXPECT_EQ(before, direct.px);
      continue;
    }
    Paint p;
    bitmapped.canvas->drawBitmap(bitmap, c.x, c.y, &p);
    bitmapped.canvas->flush();
    EXPECT_NE(before, bitmapped.px);
    EXPECT_EQ(bitmapped.px, direct.px);
  }
}

}  // namespace
// The direct aliased outline and anti-aliased fill of a rectangle against
// Cairo's own drawing of the same rectangle given as a path with one more
// corner on an edge, which Cairo draws the same way but the direct paths do
// not take.
TEST(CanvasTest, DirectRectOutlineAndFillMatchCairo) {
  uint32_t seed = 12345;
  auto next = [&seed](int range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
  };
  // Edges on the 1/256 grid, near half pixels and on them, and far off.
  auto coordinate = [&](int pixels) {
    const int pick = next(4);
    const float whole = static_cast<float>(next(pixels));
    if (pick == 0) return whole + 0.5f + static_cast<float>(next(5) - 2) / 256;
    if (pick == 1) return whole;
    return whole + static_cast<float>(next(256)) / 256;
  };
  for (int i = 0; i < 3000; ++i) {
    SCOPED_TRACE(i);
    float x0 = coordinate(24) - 2, x1 = coordinate(24) - 2;
    float y0 = coordinate(20) - 2, y1 = coordinate(20) - 2;
    if (next(3) == 0) y1 = y0 + static_cast<float>(next(60)) / 256;  // thinner than a pixel
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    if (x0 == x1 || y0 == y1) continue;
    const bool clip = next(2) == 0;
    const Rect clipRect =
        Rect::FromLTRB(coordinate(10), coordinate(8), 10 + coordinate(10), 8 + coordinate(8));
    const double scale = next(4) == 0 ? 1.5 : 1;
    const bool fill = next(2) == 0;
    Paint p;
    p.style = fill ? Paint::Style::kFill : Paint::Style::kStroke;
    p.antiAlias = fill;
    p.strokeWidth = 0;
    p.color = 0xFF000000u | (seed & 0xFFFFFFu);
    Path rect;
    rect.moveTo(x0, y0);
    rect.lineTo(x1, y0);
    rect.lineTo(x1, y1);
    rect.lineTo(x0, y1);
    rect.close();
    Path corner;
    corner.moveTo(x0, y0);
    corner.lineTo((x0 + x1) / 2, y0);
    corner.lineTo(x1, y0);
    corner.lineTo(x1, y1);
    corner.lineTo(x0, y1);
    corner.close();
    Target direct(24, 20), cairo(24, 20);
    for (Target* t : {&direct, &cairo}) {
      for (size_t k = 0; k < t->px.size(); ++k) {
        t->px[k] = 0xFF000000u | static_cast<uint32_t>(k * 2654435761u) >> 8;
      }
      if (clip) t->canvas->clipRect(clipRect, ClipOp::kIntersect);
      t->canvas->concat(Matrix{scale, 0, 0, scale, 0, 0});
    }
    direct.canvas->drawPath(rect, p);
    cairo.canvas->drawPath(corner, p);
    direct.canvas->flush();
    cairo.canvas->flush();
    ASSERT_EQ(direct.px, cairo.px) << (fill ? "fill " : "outline ") << x0 << "," << y0 << " " << x1
                                   << "," << y1 << " clip " << clip << " scale " << scale;
  }
}

}  // namespace canvas

#include <random>

#include "Platform/Canvas/BilinearScale.h"

namespace canvas {
namespace {

// Scaled, filtered bitmaps on whole device pixels are computed without
// Cairo; every pixel must be the one Cairo gives, for any size, scale,
// place, matrix and clip, on both the vector and the plain road.
TEST(CanvasTest, DirectScalingMatchesCairo) {
  std::mt19937 rng(88);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto premultiplied = [&](int opaqueShare) {
    const int pick = uniform(0, 9);
    const uint32_t a = pick < opaqueShare ? 255 : pick == 9 ? 0 : static_cast<uint32_t>(uniform(0, 255));
    auto c = [&] { return static_cast<uint32_t>(uniform(0, static_cast<int>(a))); };
    return a << 24 | c() << 16 | c() << 8 | c();
  };
  struct Place {
    const char* name;
    Matrix ctm;
    float shift;  // added to the rectangle's corner; with ctm lands on whole pixels
  } places[] = {
      {"identity", Matrix{}, 0},
      {"whole translation", Matrix::Translate(7, -3), 0},
      {"half-pixel translation", Matrix::Translate(0.5, 0.5), 0.5f},
      {"scaled by 2", Matrix::Scale(2, 2), 0},
      {"scaled by 1.5", Matrix{1.5, 0, 0, 1.5, 1, 0}, 0},
  };
  const double scales[] = {2, 3, 1.37, 0.6, 1, 0.25, 4.5};
  const uint64_t before = DirectScaledDraws();
  for (int round = 0; round < 200; ++round) {
    const int sw = uniform(0, 3) == 0 ? uniform(1, 3) : uniform(1, 160);
    const int sh = uniform(0, 3) == 0 ? uniform(1, 3) : uniform(1, 120);
    std::vector<uint32_t> pixels(static_cast<size_t>(sw + 3) * sh);
    const int opaqueShare = uniform(0, 9);
    for (uint32_t& p : pixels) p = premultiplied(opaqueShare);
    Bitmap image;
    ASSERT_TRUE(image.installPixels(BitmapConfig::kARGB32, sw, sh, static_cast<size_t>(sw + 3) * 4,
                                    pixels.data()));
    const Place& place = places[uniform(0, 4)];
    const double kx = scales[uniform(0, 6)], ky = uniform(0, 2) == 0 ? kx : scales[uniform(0, 6)];
    // The destination in device pixels, then in the matrix's space.
    const int dw = std::max(1, static_cast<int>(std::lround(sw * kx)));
    const int dh = std::max(1, static_cast<int>(std::lround(sh * ky)));
    const int dx = uniform(-40, 100), dy = uniform(-40, 80);
    Matrix inverse;
    ASSERT_TRUE(place.ctm.invert(&inverse));
    Point p0 = inverse.map(static_cast<float>(dx), static_cast<float>(dy));
    Point p1 = inverse.map(static_cast<float>(dx + dw), static_cast<float>(dy + dh));
    Rect dst = Rect::FromLTRB(p0.x, p0.y, p1.x, p1.y);
    const bool fractional = uniform(0, 9) == 0;  // edges off whole pixels: Cairo's road
    if (fractional) dst = Rect::FromLTRB(dst.left + 0.3f, dst.top, dst.right + 0.3f, dst.bottom);
    const int clip = uniform(0, 3);
    const Rect clipRect = clip == 1   ? Rect::FromLTRB(10, 5, 90, 70)
                          : clip == 2 ? Rect::FromLTRB(20.4f, 12.6f, 101.7f, 88.2f)
                                      : Rect::FromLTRB(0, 0, 1000, 1000);
    const int subset = uniform(0, 5);  // part of the bitmap: Cairo's road
    const Rect part = Rect::FromLTRB(0, 0, static_cast<float>(std::max(1, sw / 2)),
                                     static_cast<float>(sh));
    Paint paint;
    paint.filterBitmap = true;
    paint.antiAlias = uniform(0, 3) != 0;
    std::vector<uint32_t> ground(160 * 120);
    for (uint32_t& g : ground) g = premultiplied(5);
    auto draw = [&](bool direct, bool vector) {
      SetDirectScaling(direct);
      SetScaleVectorised(vector);
      Target t(160, 120);
      t.px = ground;
      t.canvas->setMatrix(place.ctm);
      if (clip != 0) {
        t.canvas->save();
        t.canvas->setMatrix(Matrix{});
        t.canvas->clipRect(clipRect, ClipOp::kIntersect, clip == 1);
        t.canvas->setMatrix(place.ctm);
      }
      t.canvas->drawBitmapRect(image, subset == 0 ? &part : nullptr, dst, &paint);
      t.canvas->flush();
      return t.px;
    };
    const std::vector<uint32_t> cairo = draw(false, false);
    const std::vector<uint32_t> plain = draw(true, false);
    const std::vector<uint32_t> vector = draw(true, true);
    SetDirectScaling(true);
    SetScaleVectorised(true);
    SCOPED_TRACE(::testing::Message()
                 << "round " << round << ": " << sw << "x" << sh << " at " << kx << "x" << ky
                 << " to " << dx << "," << dy << " " << place.name << " clip " << clip
                 << (fractional ? " fractional" : "") << (subset == 0 ? " part" : ""));
    for (const auto* road : {&plain, &vector}) {
      size_t diff = 0;
      while (diff < cairo.size() && (*road)[diff] == cairo[diff]) ++diff;
      if (diff < cairo.size()) {
        ADD_FAILURE() << (road == &plain ? "plain" : "vector") << " differs first at "
                      << diff % 160 << "," << diff / 160 << ": " << std::hex << (*road)[diff]
                      << " for " << cairo[diff];
      }
    }
  }
  // The comparison means something only if many draws (two a round) took
  // the direct road.
  EXPECT_GT(DirectScaledDraws() - before, 150u);
}

// Whole frames at the sizes the reader draws them: an animation frame with
// holes onto white at two and three times, a picture shrunk by half and
// enlarged by one and a half.
TEST(CanvasTest, DirectScalingOfWholeFramesMatchesCairo) {
  struct Case {
    int sw, sh;
    double scale;
  } cases[] = {{480, 360, 3}, {480, 360, 2}, {480, 360, 0.5}, {300, 200, 1.5}};
  std::mt19937 rng(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sw << "x" << c.sh << " at " << c.scale);
    std::vector<uint32_t> pixels(static_cast<size_t>(c.sw) * c.sh);
    for (size_t i = 0; i < pixels.size(); ++i) {
      // Runs of opaque colour, holes and a few translucent pixels.
      const uint32_t v = static_cast<uint32_t>(rng());
      const size_t run = i / 37;
      pixels[i] = run % 5 == 0 ? 0 : run % 7 == 0 ? 0x80402010u : 0xFF000000u | (v & 0xFFFFFF);
    }
    Bitmap image;
    ASSERT_TRUE(image.installPixels(BitmapConfig::kARGB32, c.sw, c.sh,
                                    static_cast<size_t>(c.sw) * 4, pixels.data()));
    const int w = static_cast<int>(c.sw * c.scale), h = static_cast<int>(c.sh * c.scale);
    Paint paint;
    paint.filterBitmap = true;
    paint.antiAlias = true;
    auto draw = [&](bool direct) {
      SetDirectScaling(direct);
      Target t(w, h);
      t.canvas->drawBitmapRect(image, nullptr, Rect::FromXYWH(0, 0, static_cast<float>(w),
                                                              static_cast<float>(h)),
                               &paint);
      t.canvas->flush();
      return t.px;
    };
    const uint64_t before = DirectScaledDraws();
    const std::vector<uint32_t> cairo = draw(false), direct = draw(true);
    SetDirectScaling(true);
    EXPECT_EQ(DirectScaledDraws() - before, 1u);
    EXPECT_TRUE(direct == cairo);
  }
}

}  // namespace
}  // namespace canvas

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "Engine/Output/Header/IQVOutputSystem.h"
#include "Engine/Output/SkiaOutputPen.h"
#include "Engine/Output/SkiaOutputSystem.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;

// A caller-owned page of opaque white 32-bit pixels.
struct Page {
  int w, h;
  std::vector<uint32_t> px;
  QV_BITMAP bmp;
  Page(int width, int height)
      : w(width), h(height), px(static_cast<size_t>(width) * height, kWhite) {
    bmp = QV_BITMAP{width, height, QV_PIXEL_ARGB32, width * 4, 96, px.data()};
  }
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

class SurfaceTest : public ::testing::Test {
 protected:
  std::unique_ptr<IQVOutputSystem> s{CreateOutputSystem(0)};
  Page page{32, 32};
  double dx = 0, dy = 0;
  QvPaintContext ctx = nullptr;
  std::unique_ptr<IQVOutputBrush> red;

  void SetUp() override {
    ctx = s->BeginPaint(1, &page.bmp, &dx, &dy);
    ASSERT_NE(ctx, nullptr);
    uint32_t c = kRed;
    red.reset(s->CreateSolidBrush(&c));
  }
  void TearDown() override {
    if (ctx) s->EndPaint(ctx);
  }
  void Fill(double x0, double y0, double x1, double y1) {
    QV_BOX b(x0, y0, x1, y1);
    s->FillRect(ctx, red.get(), &b, 1, 0);
  }
};

TEST(SurfaceFactoryTest, TypesAndBeginPaintChecks) {
  EXPECT_EQ(CreateOutputSystem(1), nullptr);
  std::unique_ptr<IQVOutputSystem> s(CreateOutputSystem(0));
  EXPECT_EQ(s->GetType(), 0);
  EXPECT_EQ(s->Reserved14(), 1);
  EXPECT_FALSE(s->HasOffscreen());

  std::vector<uint32_t> px(16 * 16);
  struct Case {
    const char* name;
    int32_t kind, format, dpi;
    int64_t rowBytes;
    bool nullPixels;
    bool ok;
    bool dpiSet;
  };
  const Case cases[] = {
      {"valid 32-bit", 1, 1, 72, 64, false, true, true},
      {"kind 2", 2, 1, 72, 64, false, false, false},
      {"zero dpi", 1, 1, 0, 64, false, false, false},
      {"null pixels", 1, 1, 72, 64, true, false, false},
      {"format 3", 1, 3, 72, 64, false, false, true},
      {"RGB565", 1, 2, 72, 32, false, true, true},
      // Rows that cannot hold the page are refused.
      {"row bytes too small", 1, 1, 72, 60, false, false, true},
      {"row bytes beyond 32 bits", 1, 1, 72, (int64_t{1} << 32) + 64, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QV_BITMAP b{16, 16, c.format, c.rowBytes, c.dpi, c.nullPixels ? nullptr : px.data()};
    double x = -1, y = -1;
    QvPaintContext ctx = s->BeginPaint(c.kind, &b, &x, &y);
    EXPECT_EQ(ctx != nullptr, c.ok);
    EXPECT_EQ(x, c.dpiSet ? c.dpi : -1.0);
    if (ctx) s->EndPaint(ctx);
  }
  double x, y;
  EXPECT_EQ(s->BeginPaint(1, nullptr, &x, &y), nullptr);
}

TEST(SurfaceFactoryTest, PaintsIntoRgb565) {
  std::unique_ptr<IQVOutputSystem> s(CreateOutputSystem(0));
  // Odd width: the rows are not 4-byte aligned.
  std::vector<uint16_t> px(5 * 4, 0xFFFF);
  QV_BITMAP b{5, 4, QV_PIXEL_RGB565, 10, 96, px.data()};
  double x, y;
  QvPaintContext ctx = s->BeginPaint(1, &b, &x, &y);
  ASSERT_NE(ctx, nullptr);
  uint32_t c = 0xFF0000FF;
  std::unique_ptr<IQVOutputBrush> blue(s->CreateSolidBrush(&c));
  QV_BOX box(1, 1, 3, 3);
  s->FillRect(ctx, blue.get(), &box, 1, 0);
  s->EndPaint(ctx);
  EXPECT_EQ(px[1 * 5 + 1], 0x001F);
  EXPECT_EQ(px[0], 0xFFFF);
  EXPECT_EQ(px[3 * 5 + 4], 0xFFFF);
}

TEST_F(SurfaceTest, FillRectWidensThinBoxesAndKeepsBackground) {
  Fill(4, 4, 4, 10);  // zero width: one unit wide
  EXPECT_EQ(page.at(4, 5), kRed);
  EXPECT_EQ(page.at(5, 5), kWhite);
  EXPECT_EQ(page.at(3, 5), kWhite);
  Fill(20, 20, 10, 10);  // reversed corners are normalised
  EXPECT_EQ(page.at(15, 15), kRed);
}

TEST_F(SurfaceTest, LayersTakeEveryDrawWhateverTheCtx) {
  std::unique_ptr<IQVOutputImage> layer(s->PushLayer(8, 8));
  ASSERT_NE(layer, nullptr);
  QV_BOX b(0, 0, 2, 2);
  s->FillRect(reinterpret_cast<QvPaintContext>(0x1234), red.get(), &b, 1, 0);  // stale ctx
  s->Translate(ctx, 4, 4);
  s->FillRect(nullptr, red.get(), &b, 1, 0);
  s->PopLayer();
  uint8_t p[4];
  layer->GetPixel(1, 1, p);
  EXPECT_EQ(p[2], 255);
  EXPECT_EQ(p[3], 255);
  layer->GetPixel(5, 5, p);
  EXPECT_EQ(p[2], 255);
  layer->GetPixel(3, 3, p);
  EXPECT_EQ(p[3], 0);  // the rest of the layer is transparent
  EXPECT_EQ(page.at(1, 1), kWhite);
  // After PopLayer draws reach the ctx again; Translate without layers does
  // nothing.
  s->Translate(ctx, 10, 10);
  s->FillRect(ctx, red.get(), &b, 1, 0);
  EXPECT_EQ(page.at(1, 1), kRed);
  EXPECT_EQ(page.at(11, 11), kWhite);
  // The layer image is drawn like any image.
  s->DrawImage(ctx, layer.get(), 20, 20, 1.0);
  EXPECT_EQ(page.at(25, 25), kRed);
  EXPECT_EQ(page.at(23, 23), kWhite);
}

TEST_F(SurfaceTest, OffscreenDrawsBackAtTheSameOrigin) {
  QvPaintContext off = s->BeginOffscreen(ctx, QV_BOX(0, 0, 20.4, 20.6));
  ASSERT_NE(off, nullptr);
  EXPECT_TRUE(s->HasOffscreen());
  EXPECT_EQ(s->BeginOffscreen(ctx, QV_BOX(0, 0, 5, 5)), off);
  QV_BOX b(2, 2, 6, 6);
  s->FillRect(off, red.get(), &b, 1, 0);
  EXPECT_EQ(page.at(3, 3), kWhite);  // not yet
  EXPECT_EQ(s->EndOffscreen(), ctx);
  EXPECT_FALSE(s->HasOffscreen());
  EXPECT_EQ(page.at(3, 3), kRed);
  EXPECT_EQ(page.at(7, 7), kWhite);
  EXPECT_EQ(s->EndOffscreen(), ctx);
}

TEST_F(SurfaceTest, ConcatTransformActsInDeviceSpace) {
  QV_MATRIX scale = {2, 0, 0, 2, 0, 0};
  QV_MATRIX move = {1, 0, 0, 1, 5, 0};
  EXPECT_EQ(s->Save(ctx), 1);
  s->ConcatTransform(ctx, &scale);
  s->ConcatTransform(ctx, &move);
  Fill(0, 0, 2, 2);  // scaled to 0..4, then moved 5 device pixels
  s->Restore(ctx);
  EXPECT_EQ(page.at(5, 0), kRed);
  EXPECT_EQ(page.at(8, 3), kRed);
  EXPECT_EQ(page.at(4, 0), kWhite);
  EXPECT_EQ(page.at(9, 0), kWhite);
  Fill(0, 0, 1, 1);
  EXPECT_EQ(page.at(0, 0), kRed);  // restored
}

TEST_F(SurfaceTest, ClipOperationsAndBounds) {
  QV_BOX out;
  s->GetClipBounds(ctx, &out);
  EXPECT_EQ(out.x0, 0);
  EXPECT_EQ(out.x1, 32);
  s->Save(ctx);
  QV_BOX left(0, 0, 10, 32), top(0, 0, 32, 10);
  s->ClipRect(ctx, &left, 1);
  s->ClipRect(ctx, &top, 7);  // unknown codes intersect
  s->GetClipBounds(ctx, &out);
  EXPECT_EQ(out.x1, 10);
  EXPECT_EQ(out.y1, 10);
  Fill(0, 0, 32, 32);
  EXPECT_EQ(page.at(5, 5), kRed);
  EXPECT_EQ(page.at(5, 15), kWhite);
  QV_BOX right(20, 0, 32, 32);
  s->ClipRect(ctx, &right, 0);  // replace
  Fill(0, 0, 32, 32);
  EXPECT_EQ(page.at(25, 25), kRed);
  EXPECT_EQ(page.at(15, 25), kWhite);
  s->Restore(ctx);

  // Difference, then union through the mask.
  s->Save(ctx);
  QV_BOX hole(0, 20, 32, 32);
  s->ClipRect(ctx, &hole, 4);
  QV_BOX back(0, 28, 4, 32);
  s->ClipRect(ctx, &back, 2);
  uint32_t c = 0xFF00FF00;
  std::unique_ptr<IQVOutputBrush> green(s->CreateSolidBrush(&c));
  QV_BOX all(0, 0, 32, 32);
  s->FillRect(ctx, green.get(), &all, 1, 0);
  s->Restore(ctx);
  EXPECT_EQ(page.at(15, 15), 0xFF00FF00u);
  EXPECT_EQ(page.at(15, 25), kWhite);
  EXPECT_EQ(page.at(2, 30), 0xFF00FF00u);

  // Polygons skip empty ones without consuming points.
  s->Save(ctx);
  QV_POINT pts[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  int32_t counts[] = {0, 4};
  s->ClipPolygons(ctx, pts, counts, 2, 0);
  s->GetClipBounds(ctx, &out);
  EXPECT_EQ(out.x1, 4);
  EXPECT_EQ(out.y1, 4);
  s->Restore(ctx);
}

TEST(SurfaceBlendTest, MultiplyDrawsAsDarkenAndUnknownCodesAsNormal) {
  // Each code paints a translucent colour over a page of two halves.
  auto paint = [](int32_t code) {
    std::unique_ptr<IQVOutputSystem> s(CreateOutputSystem(0));
    Page page(4, 1);
    page.px[0] = 0xFF204080;
    page.px[1] = 0x80402010;
    double x, y;
    QvPaintContext ctx = s->BeginPaint(1, &page.bmp, &x, &y);
    s->SetBlendMode(ctx, code);
    uint32_t c = 0xC0608040;
    std::unique_ptr<IQVOutputBrush> b(s->CreateSolidBrush(&c));
    QV_BOX box(0, 0, 4, 1);
    s->FillRect(ctx, b.get(), &box, 1, 0);
    s->EndPaint(ctx);
    return page.px;
  };
  EXPECT_EQ(paint(2), paint(5));
  EXPECT_EQ(paint(13), paint(0));
  EXPECT_EQ(paint(1), paint(0));
  EXPECT_NE(paint(3), paint(0));
}

TEST(SurfaceLifetimeTest, DestroyingTheSurfaceReleasesLayersAndOffscreen) {
  std::unique_ptr<IQVOutputSystem> s(CreateOutputSystem(0));
  Page page(8, 8);
  double x, y;
  QvPaintContext ctx = s->BeginPaint(1, &page.bmp, &x, &y);
  EXPECT_EQ(s->BeginOffscreen(ctx, QV_BOX(0, 0, 0.2, 5)), nullptr);  // rounds to 0 wide
  EXPECT_FALSE(s->HasOffscreen());
  EXPECT_EQ(s->PushLayer(0, 4), nullptr);
  std::unique_ptr<IQVOutputImage> layer(s->PushLayer(4, 4));
  ASSERT_NE(layer, nullptr);
  ASSERT_NE(s->BeginOffscreen(ctx, QV_BOX(0, 0, 4, 4)), nullptr);
  // The layer image outlives the surface; the leak checker sees the rest.
  s.reset();
  uint8_t p[4] = {1, 1, 1, 1};
  layer->GetPixel(0, 0, p);
  EXPECT_EQ(p[3], 0);
}

TEST(SurfaceGammaTest, Table) {
  SkiaOutputSystem s;
  s.SetGamma(2.2);
  s.SetGamma(20);  // out of range: gamma 1.0 and the identity again
  EXPECT_EQ(s.GetGamma(), 1.0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(s.gammaTable()[i], i) << i;
  s.SetGamma(2.2);
  EXPECT_EQ(s.GetGamma(), 2.2);
  EXPECT_EQ(s.gammaTable()[128], 186);
  EXPECT_EQ(s.gammaTable()[0], 0);
  EXPECT_EQ(s.gammaTable()[255], 255);
  s.SetGamma(0.05);
  EXPECT_EQ(s.GetGamma(), 1.0);
}

TEST_F(SurfaceTest, GlyphMaskColoursAndEmboldening) {
  uint8_t cov[3 * 2] = {255, 128, 0, 0, 255, 255};
  QV_GLYPH_MASK m{0, 3, 2, 3, cov, nullptr, nullptr};
  QVARGB half{128, 255, 0, 0};
  auto* impl = static_cast<SkiaOutputSystem*>(s.get());
  s->DrawGlyphMask(ctx, &m, 10, 10, &half);
  ASSERT_NE(impl->glyphColorTable(), nullptr);
  EXPECT_EQ(impl->glyphColorTable()[255], 0x80800000u);  // alpha 128, red 128
  EXPECT_EQ(page.at(10, 10), 0xFFFF7F7Fu);               // half red over white
  EXPECT_EQ(page.at(12, 10), kWhite);

  // Weight 0.9 is the plain glyph; weight 2 widens by 2 on each side.
  Page a(24, 24), b(24, 24);
  QVARGB black{255, 0, 0, 0};
  uint8_t full[4] = {255, 255, 255, 255};
  QV_GLYPH_MASK sq{0, 2, 2, 2, full, nullptr, nullptr};
  double x, y;
  QvPaintContext ca = s->BeginPaint(1, &a.bmp, &x, &y);
  QvPaintContext cb = s->BeginPaint(1, &b.bmp, &x, &y);
  s->DrawGlyphMaskBold(ca, &sq, 10, 10, &black, 0.9);
  s->DrawGlyphMaskBold(cb, &sq, 10, 10, &black, 2);
  s->EndPaint(ca);
  // The other painting's glyph buffer survives this EndPaint.
  s->DrawGlyphMaskBold(cb, &sq, 0, 0, &black, 0);
  s->EndPaint(cb);
  EXPECT_EQ(a.at(10, 10), 0xFF000000u);
  EXPECT_EQ(a.at(9, 9), kWhite);
  EXPECT_EQ(a.at(12, 12), kWhite);
  EXPECT_EQ(b.at(0, 0), 0xFF000000u);
  // Bold: 6 x 6 pixels from (8, 8); corners average 1 of 25 source pixels.
  EXPECT_NE(b.at(8, 8), kWhite);
  EXPECT_NE(b.at(13, 13), kWhite);
  EXPECT_EQ(b.at(7, 7), kWhite);
  EXPECT_EQ(b.at(14, 14), kWhite);
  // Empty masks draw nothing.
  QV_GLYPH_MASK empty{0, 0, 2, 2, full, nullptr, nullptr};
  s->DrawGlyphMask(ctx, &empty, 0, 0, &black);
  s->DrawGlyphMask(ctx, nullptr, 0, 0, &black);
  EXPECT_EQ(page.at(0, 0), kWhite);
}

TEST(BoxAverageTest, WindowEndsAtThePixel) {
  const uint32_t src[2] = {0x09090909, 0x12121212};
  std::vector<uint32_t> out = BoxAverage(src, 2, 1, 2, 1);  // 4 x 3, divisor 9
  ASSERT_EQ(out.size(), 12u);
  EXPECT_EQ(out[0], 0x01010101u);  // (0, 0): only src(0, 0)
  EXPECT_EQ(out[1], 0x03030303u);  // (1, 0): 9 + 18
  EXPECT_EQ(out[3], 0x02020202u);  // (3, 0): only src(1, 0)
  EXPECT_EQ(out[4 * 2 + 2], 0x03030303u);
}

TEST(PenTest, WidthsCapsJoinsAndDashes) {
  SkiaOutputPen pen(true);
  pen.SetWidth(0.2);
  EXPECT_FLOAT_EQ(pen.paint()->strokeWidth, 0.75f);
  pen.SetWidth(2);
  float v03[2] = {0, 3};
  pen.SetScale(v03);
  EXPECT_FLOAT_EQ(pen.paint()->strokeWidth, 6);
  float v34[2] = {3, 4};
  pen.SetScale(v34);
  EXPECT_DOUBLE_EQ(pen.scale(), 5);

  const std::pair<int32_t, canvas::Cap> caps[] = {
      {1, canvas::Cap::kSquare}, {17, canvas::Cap::kSquare}, {2, canvas::Cap::kRound},
      {18, canvas::Cap::kRound}, {3, canvas::Cap::kButt},    {0, canvas::Cap::kButt}};
  for (auto [code, cap] : caps) {
    pen.SetLineCap(code);
    EXPECT_EQ(pen.paint()->cap, cap) << code;
  }
  pen.SetSecondCap(2);
  EXPECT_EQ(pen.paint()->cap, canvas::Cap::kRound);
  const std::pair<int32_t, canvas::Join> joins[] = {{0, canvas::Join::kMiter},
                                                    {1, canvas::Join::kBevel},
                                                    {2, canvas::Join::kRound},
                                                    {3, canvas::Join::kMiter},
                                                    {9, canvas::Join::kMiter}};
  for (auto [code, join] : joins) {
    pen.SetLineJoin(code);
    EXPECT_EQ(pen.paint()->join, join) << code;
  }
  pen.SetMiterLimit(7);
  pen.SetMiterLimit(-1);
  EXPECT_FLOAT_EQ(pen.paint()->miterLimit, 7);

  struct DashCase {
    std::vector<double> lengths;
    double phase;
    std::vector<float> want;
  };
  const DashCase dashes[] = {
      {{4, 2}, 1, {4, 2}},
      {{0, 6}, 0, {0.3f, 6}},             // dots a twentieth of the gap
      {{0.001, 0.1}, 0, {0.015f, 0.1f}},  // gap not above 0.3: minimum dash
  };
  for (const DashCase& d : dashes) {
    pen.SetLineStyle(1);
    pen.SetDashPattern(d.lengths.data(), static_cast<int32_t>(d.lengths.size()), d.phase);
    EXPECT_EQ(pen.paint()->dash, nullptr);
    pen.SetLineStyle(3);
    ASSERT_NE(pen.paint()->dash, nullptr);
    EXPECT_EQ(pen.paint()->dash->intervals, d.want);
    EXPECT_FLOAT_EQ(pen.paint()->dash->phase, static_cast<float>(d.phase));
  }
  // Patterns set while dashed take effect at once; a bad pattern is ignored.
  const double again[2] = {1, 1};
  pen.SetDashPattern(again, 2, 0.5);
  EXPECT_EQ(pen.paint()->dash->intervals, (std::vector<float>{1, 1}));
  pen.SetDashPattern(nullptr, 2, 0);
  pen.SetDashPattern(again, 0, 0);
  EXPECT_FLOAT_EQ(pen.paint()->dash->phase, 0.5f);
  pen.SetLineStyle(1);
  EXPECT_EQ(pen.paint()->dash, nullptr);

  QVARGB c{10, 20, 30, 40};
  pen.SetColor(&c);
  EXPECT_EQ(pen.paint()->color, 0x0A141E28u);
}

TEST_F(SurfaceTest, SolidBrushOutlineAndPatterns) {
  EXPECT_EQ(red->GetKind(), 0);
  EXPECT_EQ(red->GetColor(), kRed);
  // The hairline outline reaches past a fill that ends mid-pixel.
  std::unique_ptr<IQVOutputPath> p(s->CreatePath(nullptr));
  p->AddRect(2, 2, 4.2, 4);
  s->FillPath(ctx, red.get(), p.get(), 1, 0, 0, 0);
  EXPECT_NE(page.at(6, 3), kRed);  // a fifth covered
  s->FillPath(ctx, red.get(), p.get(), 1, 0, 0, 1);
  EXPECT_EQ(page.at(6, 3), kRed);

  // A 2 x 2 tile of one red and three blue pixels repeats from the origin.
  std::unique_ptr<IQVOutputImage> img(s->CreateImage(4, 4));
  const uint8_t blue[4] = {255, 0, 0, 255}, r[4] = {0, 0, 255, 255};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) img->SetPixel(x, y, (x == 1 && y == 1) ? r : blue);
  std::unique_ptr<IQVOutputBrush> tile(s->CreateBitmapPatternBrush(img.get(), 1, 1, 2, 2));
  QV_BOX box(10, 10, 20, 20);
  s->FillRect(ctx, tile.get(), &box, 1, 0);
  EXPECT_EQ(page.at(10, 10), kRed);
  EXPECT_EQ(page.at(11, 10), 0xFF0000FFu);
  EXPECT_EQ(page.at(12, 12), kRed);
  // With a matrix the whole image is the tile; a null matrix is a plain
  // white brush.
  QV_MATRIX twice = {2, 0, 0, 2, 0, 0};
  std::unique_ptr<IQVOutputBrush> pat(s->CreateImagePatternBrush(img.get(), 0, &twice));
  QV_BOX box2(20, 0, 30, 10);
  s->FillRect(ctx, pat.get(), &box2, 1, 0);
  // Red lands on columns and rows 2-3 of every 8; the brush filters, so
  // the edges blend.
  auto redness = [&](int x, int y) { return (page.at(x, y) >> 16) & 255; };
  EXPECT_GT(redness(26, 2), 128u);
  EXPECT_GT(redness(27, 3), 128u);
  EXPECT_EQ(page.at(24, 2), 0xFF0000FFu);
  EXPECT_EQ(page.at(29, 6), 0xFF0000FFu);
  std::unique_ptr<IQVOutputBrush> plain(s->CreateImagePatternBrush(img.get(), 0, nullptr));
  EXPECT_EQ(static_cast<SkiaOutputBrush*>(plain.get())->fillPaint()->shader, nullptr);
}

TEST(ImageTest, PixelsCopiesAndBmp) {
  std::unique_ptr<IQVOutputSystem> s(CreateOutputSystem(0));
  EXPECT_EQ(s->CreateImage(0, 4), nullptr);
  std::unique_ptr<IQVOutputImage> img(s->CreateImage(2, 1));
  ASSERT_NE(img, nullptr);
  const uint8_t red[4] = {0, 0, 255, 255}, grey[4] = {128, 128, 128, 255};
  img->SetPixel(0, 0, red);
  img->SetPixel(1, 0, grey);
  img->SetPixel(2, 0, grey);  // outside: ignored
  uint8_t out[4];
  img->GetPixel(0, 0, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(img->Reserved8(), 1);

  std::unique_ptr<IQVOutputImage> clone(img->Clone());
  clone->GetPixel(1, 0, out);
  EXPECT_EQ(out[0], 128);

  QV_BITMAP copy{};
  copy.dpi = 33;
  ASSERT_TRUE(img->CopyPixels(&copy));
  EXPECT_EQ(copy.format, 4);
  EXPECT_EQ(copy.rowBytes, 8);
  EXPECT_EQ(copy.dpi, 33);
  EXPECT_EQ(static_cast<uint8_t*>(copy.pixels)[2], 255);
  img->FreePixels(&copy);
  EXPECT_EQ(copy.pixels, nullptr);
  EXPECT_EQ(copy.width, 0);

  // White mask keeps the image, black clears it.
  std::unique_ptr<IQVOutputImage> white(s->CreateImage(2, 1)), black(s->CreateImage(1, 1));
  const uint8_t w[4] = {255, 255, 255, 255}, k[4] = {0, 0, 0, 255};
  white->SetPixel(0, 0, w);
  white->SetPixel(1, 0, w);
  black->SetPixel(0, 0, k);
  std::unique_ptr<IQVOutputImage> same(
      img->CreateMaskedCopy(white.get(), nullptr, nullptr, nullptr));
  same->GetPixel(0, 0, out);
  EXPECT_EQ(out[2], 255);
  std::unique_ptr<IQVOutputImage> cut(
      img->CreateMaskedCopy(black.get(), nullptr, nullptr, nullptr));
  cut->GetPixel(0, 0, out);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 0);
  cut->GetPixel(1, 0, out);  // beyond the 1-pixel mask: transparent
  EXPECT_EQ(out[3], 0);

  std::string path = std::string(SORVEL_BINARY_DIR) + "/output_image_test.bmp";
  ASSERT_TRUE(img->SaveAsBMP(path.c_str()));
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  uint8_t bytes[80];
  size_t n = fread(bytes, 1, sizeof(bytes), f);
  fclose(f);
  remove(path.c_str());
  EXPECT_EQ(n, 62u);
  int32_t height;
  std::memcpy(&height, bytes + 22, 4);
  EXPECT_EQ(height, -1);
  EXPECT_EQ(bytes[54 + 2], 255);
  EXPECT_FALSE(img->SaveAsBMP("/nonexistent-dir/x.bmp"));
}

}  // namespace

// Coordinates, alphas and matrices that a damaged document can carry reach
// every slot; none may crash or touch memory outside the page.
TEST_F(SurfaceTest, NonFiniteAndHugeNumbersDrawNothingHarmful) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double values[] = {nan, inf, -inf, 1e300, -1e300};
  std::unique_ptr<IQVOutputImage> image(s->CreateImage(4, 4));
  ASSERT_NE(image, nullptr);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint8_t px[4] = {0, 0, 255, 255};
      image->SetPixel(x, y, px);
    }
  std::unique_ptr<IQVOutputPen> pen(s->CreatePen());
  std::unique_ptr<IQVOutputPath> path(s->CreatePath(nullptr));
  uint8_t record[40 + 8] = {40};
  record[4] = 2;  // width 2
  record[8] = 2;  // height 2
  record[14] = 32;
  uint32_t recordPixels[4] = {kRed, kRed, kRed, kRed};
  const uint8_t black[3] = {0, 0, 0};
  for (double v : values) {
    const float f = static_cast<float>(v);
    QV_BOX box(v, 0, 4, v);
    QV_BOX other(0, v, v, 4);
    QV_POS pos{v, v};
    QV_MATRIX m{f, f, f, f, f, f};
    QV_MATRIX scale{f, 0, 0, 1, 0, 0};
    s->DrawImage(ctx, image.get(), v, v, v);
    s->DrawImage(ctx, image.get(), 1, 1, v);
    s->DrawImageDarken(ctx, image.get(), 1, 1, v);
    s->DrawImageFull(ctx, &box, image.get(), v);
    s->DrawImageRect(ctx, &box, &other, image.get(), v);
    s->DrawImageAt(ctx, image.get(), &pos, &m, f);
    s->DrawImageInRect(ctx, image.get(), &box, nullptr, f);
    s->DrawImageInRect(ctx, image.get(), &box, &scale, 1);
    s->DrawImageInRect(ctx, image.get(), &box, &m, 0.5f);
    s->DrawImageBlurred(ctx, image.get(), v, v, 0, v);
    s->DrawBitmapRect(ctx, &box, record, recordPixels, v, v, v, v);
    s->DrawBitmapAt(ctx, record, recordPixels, v, v);
    s->DrawBitmapRop(ctx, record, recordPixels, black, 0, v, v);
    s->DrawBitmapRectRop(ctx, &m, record, recordPixels, black, 0);
    s->DrawBitmapRectRop(ctx, &scale, record, recordPixels, black, 0);
    s->DrawBitmapColorKeyed(ctx, black, black, &m, record, recordPixels);
    s->DrawBitmapWithMask(ctx, record, recordPixels, record, recordPixels, 0, v, v, v, v);
    s->FillRect(ctx, red.get(), &box, 1, 4);
    s->ClipRect(ctx, &box, 0);
    s->GetClipBounds(ctx, &other);
    s->ClipRect(ctx, &box, 3);
    QV_BOX all(0, 0, 32, 32);
    s->ClipRect(ctx, &all, 0);
    path->Reset();
    path->MoveTo(v, 0);
    path->LineTo(4, v);
    path->AddArc(&box, &m, v, v);
    path->AddOval(v, v, v, v);
    path->Rotate(f);
    pen->SetWidth(v);
    pen->SetMiterLimit(v);
    const double dash[2] = {v, 1};
    pen->SetDashPattern(dash, 2, v);
    pen->SetLineStyle(3);
    s->StrokePath(ctx, pen.get(), path.get(), 4);
    s->FillPath(ctx, red.get(), path.get(), 1, 4, 0, 1);
    s->FillStrokeOutline(ctx, red.get(), pen.get(), path.get(), 0, 4);
    s->ClipPath(ctx, path.get(), 4, 0);
    s->ClipRect(ctx, &all, 0);
    path->Contains(v, v);
    path->StrokeContains(pen.get(), v, v);
    path->SnapRectangle();
    std::vector<QV_POS> points;
    std::vector<int32_t> starts;
    path->Flatten(&points, &starts, v);
    std::unique_ptr<IQVOutputBrush> pattern(s->CreateBitmapPatternBrush(image.get(), v, v, v, v));
    std::unique_ptr<IQVOutputBrush> imagePattern(s->CreateImagePatternBrush(image.get(), 0, &m));
    s->FillRect(ctx, pattern.get(), &all, 1, 4);
    s->FillRect(ctx, imagePattern.get(), &all, 1, 4);
    s->Save(ctx);
    s->ConcatTransform(ctx, &m);
    s->FillRect(ctx, red.get(), &all, 1, 4);
    s->Restore(ctx);
    const uint8_t cov[4] = {255, 255, 255, 255};
    QV_GLYPH_MASK mask{0, 2, 2, 2, cov, nullptr, nullptr};
    const QVARGB colour{255, 0, 0, 0};
    s->DrawGlyphMaskBold(ctx, &mask, 1, 1, &colour, v);
    s->SetGamma(v);
    s->DrawGlyphMask(ctx, &mask, 1, 1, &colour);
    QvPaintContext off = s->BeginOffscreen(ctx, box);
    if (off) s->EndOffscreen();
  }
  // The page is still a page: drawing on it afterwards works.
  QV_BOX all(0, 0, 32, 32);
  s->ClipRect(ctx, &all, 0);
  s->SetGamma(1);
  s->SetBlendMode(ctx, 0);
  Fill(0, 0, 32, 32);
  EXPECT_EQ(page.at(16, 16), kRed);
}

namespace {

// A blur whose result would need gigabytes of scratch draws the image as it
// is instead of allocating them.
TEST_F(SurfaceTest, HugeBlurDrawsThePlainImage) {
  std::unique_ptr<IQVOutputImage> tall(s->CreateImage(2, 30000));
  ASSERT_NE(tall, nullptr);
  const uint8_t px[4] = {0, 0, 255, 255};  // opaque red, B G R A
  tall->SetPixel(0, 0, px);
  tall->SetPixel(1, 0, px);
  s->DrawImageBlurred(ctx, tall.get(), 0, 0, 0, 1024);
  EXPECT_EQ(page.at(0, 0), kRed);
  EXPECT_EQ(page.at(1, 0), kRed);
  EXPECT_EQ(page.at(2, 0), kWhite);
}

}  // namespace

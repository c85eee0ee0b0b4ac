// Scenes painted into a caller-owned 32-bit page and compared with the PNGs
// under testdata/output/. A pixel matches when each channel is within
// kChannelTolerance of the golden one; a scene matches when no more than
// kMismatchShare of its pixels differ. On a mismatch the painted page is
// written to <build>/golden-output/<name>.png for a person to look at.
// SORVEL_UPDATE_GOLDEN=1 rewrites the goldens from the painted pages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/TestSupport/GoldenImage.h"
#include "Engine/Output/Header/IQVOutputSystem.h"

namespace {

// Anti-aliasing may differ by a few levels between rasteriser versions.
constexpr int kChannelTolerance = 3;
constexpr double kMismatchShare = 0.002;

using sorvel_test::Raster;

void ExpectMatchesGolden(const std::string& name, const Raster& actual) {
  static const sorvel_test::GoldenSet kGoldens{std::string(SORVEL_TESTDATA) + "/output",
                                               std::string(SORVEL_BINARY_DIR) + "/golden-output",
                                               "page", kChannelTolerance, kMismatchShare};
  sorvel_test::ExpectMatchesGolden(kGoldens, name, actual);
}

// One painting on a white page, with helpers to make drawing objects.
class Scene {
 public:
  Scene(int w, int h, uint32_t background = 0xFFFFFFFF) : surface_(CreateOutputSystem(0)) {
    page_.w = w;
    page_.h = h;
    page_.px.assign(static_cast<size_t>(w) * h, background);
    bmp_ = QV_BITMAP{w, h, QV_PIXEL_ARGB32, w * 4, 96, page_.px.data()};
    double dx, dy;
    ctx_ = surface_->BeginPaint(1, &bmp_, &dx, &dy);
  }
  ~Scene() {
    if (ctx_) surface_->EndPaint(ctx_);
  }
  const Raster& finish() {
    surface_->EndPaint(ctx_);
    ctx_ = nullptr;
    return page_;
  }
  IQVOutputSystem* s() { return surface_.get(); }
  QvPaintContext ctx() { return ctx_; }

  IQVOutputBrush* brush(uint32_t argb) { return keep(brushes_, surface_->CreateSolidBrush(&argb)); }
  IQVOutputPen* pen(uint32_t argb, double width) {
    IQVOutputPen* p = keep(pens_, surface_->CreatePen());
    QVARGB c{static_cast<int32_t>(argb >> 24), static_cast<int32_t>((argb >> 16) & 255),
             static_cast<int32_t>((argb >> 8) & 255), static_cast<int32_t>(argb & 255)};
    p->SetColor(&c);
    p->SetWidth(width);
    return p;
  }
  IQVOutputPath* path() { return keep(paths_, surface_->CreatePath(nullptr)); }
  IQVOutputPath* polyline(std::initializer_list<double> xy) {
    IQVOutputPath* p = path();
    auto it = xy.begin();
    p->MoveTo(it[0], it[1]);
    for (it += 2; it != xy.end(); it += 2) p->LineTo(it[0], it[1]);
    return p;
  }
  IQVOutputPath* circle(double cx, double cy, double r) {
    IQVOutputPath* p = path();
    p->AddOval(cx - r, cy - r, 2 * r, 2 * r);
    return p;
  }
  void fill(IQVOutputPath* p, uint32_t argb, int32_t rule = 1) {
    surface_->FillPath(ctx_, brush(argb), p, rule, 4, 0, 0);
  }
  void rect(double x0, double y0, double x1, double y1, uint32_t argb) {
    QV_BOX b(x0, y0, x1, y1);
    surface_->FillRect(ctx_, brush(argb), &b, 1, 4);
  }
  void stroke(IQVOutputPath* p, IQVOutputPen* pen) { surface_->StrokePath(ctx_, pen, p, 4); }

 private:
  template <class T>
  T* keep(std::vector<std::unique_ptr<T>>& v, T* p) {
    v.emplace_back(p);
    return p;
  }
  std::unique_ptr<IQVOutputSystem> surface_;
  Raster page_;
  QV_BITMAP bmp_;
  QvPaintContext ctx_ = nullptr;
  std::vector<std::unique_ptr<IQVOutputBrush>> brushes_;
  std::vector<std::unique_ptr<IQVOutputPen>> pens_;
  std::vector<std::unique_ptr<IQVOutputPath>> paths_;
};

// Light stripes behind clip and blend scenes, so that what is drawn over
// them shows.
void Stripes(Scene& sc, int w, int h) {
  const uint32_t colours[] = {0xFFF2D0A0, 0xFFA0D0F2, 0xFFC8F2A0, 0xFF303040};
  for (int x = 0; x < w; x += 8) sc.rect(x, 0, x + 8, h, colours[(x / 8) % 4]);
}

TEST(OutputGoldenTest, StrokesCapsJoins) {
  Scene sc(200, 150);
  // Joins: miter, bevel, round on a sharp zigzag.
  for (int j = 0; j < 3; ++j) {
    IQVOutputPen* p = sc.pen(0xFF203080, 10);
    p->SetLineJoin(j);
    p->SetMiterLimit(10);
    double x = 15 + 62.0 * j;
    sc.stroke(sc.polyline({x, 60, x + 15, 15, x + 30, 60, x + 45, 25}), p);
  }
  // Caps: butt, square, round, over a hairline marking the end points.
  for (int c = 0; c < 3; ++c) {
    double y = 85 + 22.0 * c;
    IQVOutputPen* p = sc.pen(0xFF2A8040, 12);
    p->SetLineCap(c == 0 ? 0 : c == 1 ? 17 : 18);
    sc.stroke(sc.polyline({30, y, 110, y}), p);
    sc.stroke(sc.polyline({30, y, 110, y}), sc.pen(0xFFFF0000, 0.1));
  }
  // A translucent cubic and a closed triangle with miter corners.
  IQVOutputPath* curve = sc.path();
  curve->MoveTo(130, 140);
  QV_POS c1{140, 70}, c2{190, 150}, e{195, 80};
  curve->CubicTo(&c1, &c2, &e);
  sc.stroke(curve, sc.pen(0x80C02020, 6));
  IQVOutputPath* tri = sc.polyline({135, 75, 165, 75, 150, 100});
  tri->Close();
  sc.stroke(tri, sc.pen(0xFF000000, 3));
  ExpectMatchesGolden("strokes", sc.finish());
}

TEST(OutputGoldenTest, Dashes) {
  Scene sc(200, 120);
  struct Dash {
    std::vector<double> lengths;
    double phase;
    int cap;
    double width;
  };
  const Dash dashes[] = {
      {{12, 6}, 0, 0, 4},        // plain dashes
      {{12, 6}, 6, 0, 4},        // same, started half-way in
      {{0, 8}, 0, 2, 5},         // round dots every 8.4 units
      {{20, 4, 4, 4}, 0, 1, 3},  // dash-dot with square caps
  };
  for (size_t i = 0; i < std::size(dashes); ++i) {
    IQVOutputPen* p = sc.pen(0xFF101010, dashes[i].width);
    p->SetLineCap(dashes[i].cap);
    p->SetDashPattern(dashes[i].lengths.data(), static_cast<int32_t>(dashes[i].lengths.size()),
                      dashes[i].phase);
    p->SetLineStyle(3);
    double y = 15 + 18.0 * i;
    sc.stroke(sc.polyline({10, y, 120, y}), p);
  }
  // A dashed circle, and a pen whose dashes were switched off again.
  IQVOutputPen* ring = sc.pen(0xFF1050C0, 3);
  const double d[2] = {10, 5};
  ring->SetDashPattern(d, 2, 0);
  ring->SetLineStyle(3);
  sc.stroke(sc.circle(160, 45, 30), ring);
  IQVOutputPen* solid = sc.pen(0xFFC05010, 3);
  solid->SetDashPattern(d, 2, 0);
  solid->SetLineStyle(3);
  solid->SetLineStyle(1);
  sc.stroke(sc.polyline({10, 100, 190, 100}), solid);
  ExpectMatchesGolden("dashes", sc.finish());
}

TEST(OutputGoldenTest, Fills) {
  Scene sc(200, 150);
  // A five-pointed star: even-odd leaves the centre open, winding fills it.
  for (int rule = 0; rule < 2; ++rule) {
    IQVOutputPath* star = sc.path();
    double cx = 40 + 75.0 * rule, cy = 40;
    for (int i = 0; i < 5; ++i) {
      double a = -M_PI / 2 + i * 4 * M_PI / 5;
      if (i == 0) {
        star->MoveTo(cx + 35 * std::cos(a), cy + 35 * std::sin(a));
      } else {
        star->LineTo(cx + 35 * std::cos(a), cy + 35 * std::sin(a));
      }
    }
    star->Close();
    sc.fill(star, 0xFFD04020, rule);
  }
  // A pie slice from an arc, and a quadratic leaf.
  IQVOutputPath* pie = sc.path();
  QV_BOX oval(150, 10, 190, 50);
  pie->AddArc(&oval, nullptr, -30, 240);
  pie->LineTo(170, 30);
  pie->Close();
  sc.fill(pie, 0xFF3070C0);
  IQVOutputPath* leaf = sc.path();
  leaf->MoveTo(20, 140);
  QV_POS c{20, 90}, e{70, 90};
  leaf->QuadTo(&c, &e);
  QV_POS c2{70, 140}, e2{20, 140};
  leaf->QuadTo(&c2, &e2);
  sc.fill(leaf, 0xC040A040);
  // A rotated square through the surface transform, not anti-aliased.
  sc.s()->Save(sc.ctx());
  QV_MATRIX rot = {0.8660254f, 0.5f, -0.5f, 0.8660254f, 120, 80};
  sc.s()->ConcatTransform(sc.ctx(), &rot);
  IQVOutputPath* sq = sc.path();
  sq->AddRect(0, 0, 40, 40);
  uint32_t col = 0xFF808000;
  std::unique_ptr<IQVOutputBrush> olive(sc.s()->CreateSolidBrush(&col));
  sc.s()->FillPath(sc.ctx(), olive.get(), sq, 1, 0, 0, 0);
  sc.s()->Restore(sc.ctx());
  // Two abutting translucent half-pixel fills: with the outline flag there is
  // no light seam between them.
  for (int outline = 0; outline < 2; ++outline) {
    for (int k = 0; k < 2; ++k) {
      IQVOutputPath* r = sc.path();
      r->AddRect(150 + 10.5 * k, 90 + 30 * outline, 10.5, 20);
      sc.s()->FillPath(sc.ctx(), sc.brush(0xFF204060), r, 1, 4, 0, outline);
    }
  }
  // The stroke of a zigzag filled with a checker pattern brush.
  std::unique_ptr<IQVOutputImage> tile(sc.s()->CreateImage(4, 4));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const uint8_t dark[4] = {40, 40, 40, 255}, light[4] = {0, 200, 255, 255};
      tile->SetPixel(x, y, ((x / 2 + y / 2) % 2) ? dark : light);
    }
  }
  QV_MATRIX id = {1, 0, 0, 1, 0, 0};
  std::unique_ptr<IQVOutputBrush> checker(sc.s()->CreateImagePatternBrush(tile.get(), 0, &id));
  IQVOutputPen* wide = sc.pen(0xFF000000, 9);
  wide->SetLineJoin(2);
  sc.s()->FillStrokeOutline(sc.ctx(), checker.get(), wide,
                            sc.polyline({85, 140, 100, 105, 115, 140, 130, 105}), 0, 4);
  ExpectMatchesGolden("fills", sc.finish());
}

TEST(OutputGoldenTest, Clips) {
  Scene sc(160, 160);
  Stripes(sc, 160, 160);
  IQVOutputSystem* s = sc.s();
  QvPaintContext ctx = sc.ctx();
  const uint32_t ink = 0xE0802060;
  auto fillAll = [&] { sc.rect(0, 0, 160, 160, ink); };
  // Top left: two rectangles intersected, then one replacing them.
  s->Save(ctx);
  QV_BOX a(5, 5, 60, 40), b(30, 20, 75, 75), c(10, 60, 25, 75);
  s->ClipRect(ctx, &a, 1);
  s->ClipRect(ctx, &b, 1);
  fillAll();
  s->ClipRect(ctx, &c, 0);
  fillAll();
  s->Restore(ctx);
  // Top right: a circle, and a circle with a square cut out (difference).
  s->Save(ctx);
  s->ClipPath(ctx, sc.circle(120, 40, 35), 1, 1);
  QV_BOX hole(110, 30, 130, 50);
  s->ClipRect(ctx, &hole, 4);
  fillAll();
  s->Restore(ctx);
  // Bottom left: a square minus a circle (winding path difference), and a
  // polygon clip of two triangles.
  s->Save(ctx);
  QV_BOX sq(5, 85, 75, 155);
  s->ClipRect(ctx, &sq, 1);
  s->ClipPath(ctx, sc.circle(40, 120, 25), 4, 1);
  QV_POINT tri[] = {{5, 85}, {75, 85}, {40, 155}, {5, 155}, {20, 155}, {5, 130}};
  int32_t counts[] = {3, 3};
  s->ClipPolygons(ctx, tri, counts, 2, 1);
  fillAll();
  s->Restore(ctx);
  // Bottom right: union and exclusive or of circles, then the reverse
  // difference of a square.
  s->Save(ctx);
  QV_BOX quarter(85, 85, 155, 155);
  s->ClipRect(ctx, &quarter, 1);
  s->ClipPath(ctx, sc.circle(105, 105, 18), 1, 1);
  s->ClipPath(ctx, sc.circle(135, 105, 18), 2, 1);
  s->ClipPath(ctx, sc.circle(120, 115, 12), 3, 1);
  fillAll();
  s->Restore(ctx);
  s->Save(ctx);
  QV_BOX band(85, 130, 155, 150), box(100, 125, 140, 155);
  s->ClipRect(ctx, &band, 0);
  s->ClipRect(ctx, &box, 5);
  sc.rect(0, 0, 160, 160, 0xFF0060C0);
  s->Restore(ctx);
  ExpectMatchesGolden("clips", sc.finish());
}

TEST(OutputGoldenTest, BlendModes) {
  Scene sc(200, 150);
  Stripes(sc, 200, 150);
  const int32_t codes[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  for (size_t i = 0; i < std::size(codes); ++i) {
    double x = 5 + 49.0 * (i % 4), y = 5 + 48.0 * (i / 4);
    sc.s()->SetBlendMode(sc.ctx(), codes[i]);
    sc.fill(sc.circle(x + 22, y + 20, 18), 0xFFE04080);
    sc.fill(sc.circle(x + 30, y + 30, 10), 0x8030C0F0);
  }
  sc.s()->SetBlendMode(sc.ctx(), 0);
  ExpectMatchesGolden("blends", sc.finish());
}

TEST(OutputGoldenTest, LayersAndOffscreen) {
  Scene sc(160, 100);
  Stripes(sc, 160, 100);
  IQVOutputSystem* s = sc.s();
  QvPaintContext ctx = sc.ctx();
  // A shadow: the shape filled into a layer, drawn blurred, then the shape.
  std::unique_ptr<IQVOutputImage> layer(s->PushLayer(70, 70));
  ASSERT_NE(layer, nullptr);
  s->Translate(ctx, 10, 10);
  sc.fill(sc.circle(25, 25, 22), 0xFF000000);
  s->PopLayer();
  s->DrawImageBlurred(ctx, layer.get(), 4, 6, 0, 4);
  sc.fill(sc.circle(35, 35, 22), 0xFFF0C020);
  // The same layer image drawn again at half alpha.
  s->DrawImage(ctx, layer.get(), 60, 20, 0.5);
  // An offscreen group: two overlapping translucent squares composed
  // first, then drawn back at the page's origin.
  QvPaintContext off = s->BeginOffscreen(ctx, QV_BOX(0, 0, 160, 100));
  ASSERT_NE(off, nullptr);
  QV_BOX r1(110, 15, 145, 50), r2(125, 35, 155, 85);
  s->FillRect(off, sc.brush(0xA0E02020), &r1, 1, 4);
  s->FillRect(off, sc.brush(0xA02020E0), &r2, 1, 4);
  EXPECT_EQ(s->EndOffscreen(), ctx);
  ExpectMatchesGolden("layers", sc.finish());
}

// Coverage of a ring and a bar, anti-aliased by distance, like a glyph.
std::vector<uint8_t> GlyphCoverage(int size, int* pitch) {
  *pitch = size + 3;  // padded rows
  std::vector<uint8_t> cov(static_cast<size_t>(*pitch) * size, 0x55);
  double c = size / 2.0, r = size * 0.35, t = size * 0.09;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double d = std::fabs(std::hypot(x + 0.5 - c, y + 0.5 - c) - r) - t;
      double bar = std::fabs(x + 0.5 - (c + r)) - t;
      if (y + 0.5 < c) bar = 1e9;
      double v = std::clamp(0.5 - std::min(d, bar), 0.0, 1.0);
      cov[static_cast<size_t>(y) * *pitch + x] = static_cast<uint8_t>(v * 255 + 0.5);
    }
  }
  return cov;
}

TEST(OutputGoldenTest, GlyphMasks) {
  Scene sc(200, 100);
  sc.rect(100, 0, 200, 100, 0xFF283040);  // dark half for light text
  IQVOutputSystem* s = sc.s();
  const int sizes[] = {10, 16, 24, 36};
  const QVARGB black{255, 0, 0, 0}, blue{128, 0, 60, 220}, white{255, 255, 255, 255},
      amber{255, 255, 180, 40};
  int x = 5;
  for (int size : sizes) {
    int pitch;
    std::vector<uint8_t> cov = GlyphCoverage(size, &pitch);
    QV_GLYPH_MASK m{0, size, size, pitch, cov.data(), nullptr, nullptr};
    s->SetGamma(1.0);
    s->DrawGlyphMask(sc.ctx(), &m, x, 5, &black);
    s->DrawGlyphMask(sc.ctx(), &m, x, 45, &blue);
    s->SetGamma(2.2);
    s->DrawGlyphMask(sc.ctx(), &m, x + 100, 5, &white);
    // A gamma change alone keeps the colour table; a new colour rebuilds it.
    s->DrawGlyphMaskBold(sc.ctx(), &m, x + 100, 50, &amber, size > 20 ? 2 : 1);
    x += size + 5;
  }
  ExpectMatchesGolden("glyphs", sc.finish());
}

}  // namespace

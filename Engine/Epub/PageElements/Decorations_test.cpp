// Path, border, background-image and picture elements, and the adders that
// make them, drawn into small pages and checked by pixel and geometry.
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Html/Header/HTMLPieceStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureItems.h"
#include "Engine/Epub/PageElements/Header/QVEBGColorEle.h"
#include "Engine/Epub/PageElements/Header/QVEBGImageEle.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEBorderEle.h"
#include "Engine/Epub/PageElements/Header/QVEImageEle.h"
#include "Engine/Epub/PageElements/Header/QVELineEle.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"
#include "Engine/Epub/PageElements/PageElementsTestUtil.h"
#include "Engine/Output/Header/IQVOutputGif.h"

namespace {

using pagetest::Page;

constexpr uint32_t kWhite = 0xFFFFFFFFu;
const QVARGB kRed = {255, 255, 0, 0};
const QVARGB kBlue = {255, 0, 0, 255};
const QVARGB kBlack = {255, 0, 0, 0};

// Pictures the tests open by name; the bytes live as long as the set.
struct Pictures {
  std::map<std::wstring, std::vector<uint8_t>> files;
  int opened = 0;

  void AddPng(const std::wstring& name, int w, int h, uint32_t argb) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, argb);
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr));
    std::vector<uint8_t>& out = files[name];
    out.resize(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, px.data(), 0, nullptr));
  }
  QVEResourceOpenFunction Opener() {
    return [this](const UnicodeString& path, IQvStream** out) {
      const std::wstring key(path.GetBuffer(), path.GetLength());
      const auto it = files.find(key);
      if (it == files.end()) return 1;
      ++opened;
      *out = CreateMemoryStream(it->second.data(), static_cast<int64_t>(it->second.size()),
                                static_cast<int64_t>(it->second.size()));
      return 0;
    };
  }
};

QVARGB kGreenish() { return {255, 30, 150, 60}; }

QVEStrokeRecord Side(int32_t style, double width, QVARGB color = kBlack) {
  return {style, width, color};
}

void Fill4(QVEStrokeRecord s[4], const QVEStrokeRecord& v) {
  for (int i = 0; i < 4; ++i) s[i] = v;
}

QVECornerRadii Radii(double tl, double tr = 0, double br = 0, double bl = 0) {
  QVECornerRadii r;
  const double v[4] = {tl, tr, br, bl};
  for (int c = 0; c < 4; ++c) r.r[2 * c] = r.r[2 * c + 1] = v[c];
  return r;
}

int32_t Draw(QVEPageElement* e, Page* page, int32_t pass = 1) {
  e->SetRenderPass(pass);
  return e->Render(nullptr, nullptr, &page->option, pass);
}

uint32_t Argb(const QVARGB& c) {
  return static_cast<uint32_t>(c.alpha) << 24 | c.red << 16 | c.green << 8 | c.blue;
}

int CountColor(const Page& p, uint32_t argb) {
  int n = 0;
  for (uint32_t v : p.pixels) n += v == argb;
  return n;
}

template <typename F>
double Millis(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// --- Path elements ---

TEST(PathElementsTest, BackgroundClampsRadiiFillsAndFollowsNightMode) {
  QVEBGColorEle e(QV_BOX(10, 10, 30, 20), Radii(50, 50, 50, 50), kBlack);
  EXPECT_LE(e.GetRadii().r[0] + e.GetRadii().r[2], 20.0 + 1e-9);  // clamped and kept
  EXPECT_EQ(e.GetOutline().size(), 9u);
  Page page(40, 30);
  EXPECT_EQ(Draw(&e, &page), 0);
  EXPECT_EQ(page.At(20, 15), 0xFF000000u);
  EXPECT_EQ(page.At(5, 5), kWhite);
  Page night(40, 30);
  night.option.colorMode = 1;
  night.option.nightColor = {255, 239, 237, 237};
  Draw(&e, &night);
  EXPECT_EQ(night.At(20, 15), 0xFFEFEDEDu);
  QVEPathData data;
  e.GetPathData(&data);
  EXPECT_EQ(data.fill, 1);
  EXPECT_EQ(data.segmentCount, 9u);
  e.FreePathData(&data);
}

TEST(PathElementsTest, LineStylesDashesAndEmptyOutline) {
  struct Case {
    int32_t style;
    bool draws;
  } cases[] = {{0, false}, {1, true}, {4, true}, {6, true}};
  for (const Case& c : cases) {
    QVELineEle line({0, 5}, {40, 5}, Side(c.style, 2));
    Page page(40, 10);
    EXPECT_EQ(Draw(&line, &page), 0);
    EXPECT_EQ(page.At(20, 5) != kWhite, c.draws) << c.style;
  }
  // Dotted width 2: two on, two off from the start.
  QVELineEle dotted({0, 5}, {40, 5}, Side(2, 2));
  Page page(40, 10);
  Draw(&dotted, &page);
  EXPECT_NE(page.At(1, 5), kWhite);
  EXPECT_EQ(page.At(3, 5), kWhite);
  EXPECT_NE(page.At(5, 5), kWhite);
  QVELineEle point({5, 5}, {5, 5}, Side(4, 2));
  EXPECT_EQ(Draw(&point, &page), 2413);
  QVECurveLineEle empty(Side(4, 1));
  EXPECT_EQ(Draw(&empty, &page), 2413);
}

TEST(PathElementsTest, CurveReportsCubicAsTypeZeroAndClipsInRect) {
  QVECurveLineEle curve(QV_BOX(10, 0, 20, 10), Side(4, 4, kRed));
  QVEPathSegment m;
  m.type = QVE_SEG_MOVE;
  m.point = {0, 5};
  QVEPathSegment c;
  c.type = QVE_SEG_CUBIC;
  c.point = {40, 5};
  c.control1 = {10, 5};
  c.control2 = {30, 5};
  curve.AddSegment(m);
  curve.AddSegment(c);
  QVEPathData data;
  curve.GetPathData(&data);
  ASSERT_EQ(data.segmentCount, 2u);
  EXPECT_EQ(data.segments[1].type, 0);
  EXPECT_EQ(data.lineStyle, 2);
  curve.FreePathData(&data);
  curve.SetRenderPass(2);
  Page page(40, 10);
  // The rectangle moves both the path and the clip by (5, 0).
  curve.RenderInRect(nullptr, nullptr, &page.option, 2, QV_BOX(5, 0, 45, 10));
  EXPECT_NE(page.At(10, 5), kWhite);
  EXPECT_EQ(page.At(3, 5), kWhite);
  EXPECT_EQ(page.At(17, 5), kWhite);
}

// --- Adders ---

struct Container {
  QVEHTMLStructureDoc doc{0};
  Pictures pictures;
  QVEBlockEle block{QVE_ELE_BLOCK, &doc, pictures.Opener(), nullptr, nullptr, 0};
};

TEST(DecorationAddersTest, BordersNeedADrawableSideAndListShadows) {
  Container c;
  QVEStrokeRecord none[4];
  Fill4(none, Side(0, 3));
  c.block.AddBorder(QV_BOX(0, 0, 50, 50), none, Radii(0), QVEBorderImage(), QVEBorderLengths(),
                    QVEBoxShadow());
  Fill4(none, Side(4, 0));
  c.block.AddBorder(QV_BOX(0, 0, 50, 50), none, Radii(0), QVEBorderImage(), QVEBorderLengths(),
                    QVEBoxShadow());
  EXPECT_TRUE(c.block.GetDecorations().empty());
  QVEStrokeRecord one[4];
  Fill4(one, Side(0, 3));
  one[0] = Side(4, 2);
  QVEBoxShadow blur;
  blur.blur = 0.5;
  c.block.AddBorder(QV_BOX(0, 0, 50, 50), one, Radii(0), QVEBorderImage(), QVEBorderLengths(),
                    blur);
  c.block.AddBorder(QV_BOX(0, 0, 50, 50), one, Radii(0), QVEBorderImage(), QVEBorderLengths(),
                    QVEBoxShadow());
  ASSERT_EQ(c.block.GetDecorations().size(), 2u);
  EXPECT_EQ(c.block.GetShadowedBorders().size(), 1u);
  auto* b = static_cast<QVEBorderEle*>(c.block.GetDecorations()[0]);
  EXPECT_EQ(b->GetSides()[1].style, -1);
  EXPECT_EQ(b->GetSides()[1].width, 0);
  EXPECT_EQ(b->GetRenderPass(), QVE_GetRenderPassBackground());
}

TEST(DecorationAddersTest, BackgroundConditionsAndImageInset) {
  Container c;
  c.pictures.AddPng(L"bg.png", 10, 10, 0xFF00FF00u);
  QVEBackgroundValues clear;
  clear.colorFlag = 0;
  clear.color = {0, 255, 0, 0};
  QVEStrokeRecord sides[4];
  Fill4(sides, Side(0, 3));
  c.block.AddBackground(QV_BOX(0, 0, 50, 50), clear, sides, Radii(0), 16, 1);
  QVEBackgroundValues red;
  red.colorFlag = 0;
  red.color = kRed;
  c.block.AddBackground(QV_BOX(0, 0, 0, 0), red, sides, Radii(0), 16, 1);
  c.block.AddBackground(QV_BOX(0, 0, 50, 50), red, sides, Radii(0), 0, 1);
  c.block.AddBackground(QV_BOX(0, 0, 50, 50), red, sides, Radii(0), 16, 0);
  EXPECT_TRUE(c.block.GetBackgrounds().empty());
  QVEBackgroundValues image;
  image.imageFlag = 0;
  image.source = L"bg.png";
  c.block.AddBackground(QV_BOX(0, 0, 50, 50), image, sides, Radii(0), 16, 1);
  sides[2] = Side(4, 3);
  c.block.AddBackground(QV_BOX(0, 0, 50, 50), image, sides, Radii(0), 16, 1);
  ASSERT_EQ(c.block.GetBackgrounds().size(), 2u);
  const auto* plain = static_cast<QVEBGImageEle*>(c.block.GetBackgrounds()[0]);
  const auto* inset = static_cast<QVEBGImageEle*>(c.block.GetBackgrounds()[1]);
  EXPECT_EQ(plain->GetBox().x0, 0);
  // All four widths inset once one side is drawable.
  EXPECT_EQ(inset->GetBox().x0, 3);
  EXPECT_EQ(inset->GetBox().y0, 3);
  EXPECT_EQ(inset->GetBox().x1, 47);
  EXPECT_EQ(inset->GetDrawnWidth(), 10);
}

TEST(DecorationAddersTest, InvisibleMaskHidesDecorations) {
  Container c;
  c.block.SetInvisibleMask(1u << (QVE_ELE_PATH - 1));
  c.block.AddRule({0, 0}, {10, 0}, Side(4, 1));
  c.block.AddInlineBackground(QV_BOX(0, 0, 5, 5), kRed, Radii(0));
  ASSERT_EQ(c.block.GetDecorations().size(), 1u);
  EXPECT_EQ(c.block.GetDecorations()[0]->IsVisible(), 0);
  ASSERT_EQ(c.block.GetBorderPass().size(), 1u);
  EXPECT_EQ(c.block.GetBorderPass()[0]->IsVisible(), 0);
  c.block.AddRule({0, 0}, {0, 0}, Side(4, 1));
  c.block.AddRule({0, 0}, {10, 0}, Side(0, 1));
  EXPECT_EQ(c.block.GetDecorations().size(), 1u);
}

// A block with glyphs from x = 10.7 to 50.2 on one line.
struct GlyphRun : Container {
  GlyphRun() {
    HTMLContentPiece piece;
    for (int i = 0; i < 4; ++i) {
      LG_LAYOUTITEM item = pagetest::GlyphItem('a', 10.7 + i * 10, 30, 16);
      item.box[2] = i == 3 ? 50.2 : 10.7 + (i + 1) * 10;
      block.AddText(item, nullptr, {0, 0, i}, {0, 0}, 1.0);
    }
  }
};

TEST(TextDecorationTest, LinesSitOnHalfPixels) {
  struct Case {
    int32_t type;
    double y;
  } cases[] = {
      // Glyphs 18 to 30, baseline 30: underline at the baseline + 2 + 1,
      // overline at the top - 2 - 1, line-through at the middle + 2, type 5
      // at the box bottom + 2 + 1.
      {1, 33.5}, {2, 15.5}, {3, 26.5}, {5, 33.5}};
  for (const Case& k : cases) {
    GlyphRun run;
    run.block.AddTextDecoration(k.type, {0, 0, 0}, {0, 0, 4}, kRed, 2, 0);
    ASSERT_EQ(run.block.GetBorderPass().size(), 1u) << k.type;
    const auto* line = static_cast<QVELineEle*>(run.block.GetBorderPass()[0]);
    EXPECT_EQ(line->GetStart().x, 10.5);
    EXPECT_EQ(line->GetEnd().x, 49.5);
    EXPECT_EQ(line->GetStart().y, k.y) << k.type;
    EXPECT_EQ(line->GetStroke().style, 4);
  }
}

TEST(TextDecorationTest, WavesAndTheirLimits) {
  struct Case {
    double wave;
    bool curved;
  } cases[] = {{0.00005, false}, {4, true}, {-4, true}, {0.0002, false}};
  for (const Case& k : cases) {
    GlyphRun run;
    double ms = Millis(
        [&] { run.block.AddTextDecoration(4, {0, 0, 0}, {0, 0, 4}, kRed, 1, k.wave); });
    EXPECT_LT(ms, 1000);
    ASSERT_EQ(run.block.GetBorderPass().size(), 1u);
    const auto* curve = dynamic_cast<QVECurveLineEle*>(run.block.GetBorderPass()[0]);
    EXPECT_EQ(curve != nullptr, k.curved) << k.wave;
    if (!curve) continue;
    // 10.5 to 49.5 in steps of 4: ten cubic segments, the last ending past.
    ASSERT_EQ(curve->GetOutline().size(), 11u);
    EXPECT_EQ(curve->GetOutline()[1].point.x, 14.5);
    EXPECT_GT(curve->GetOutline().back().point.x, 49.5);
  }
  GlyphRun run;
  run.block.AddTextDecoration(6, {0, 0, 0}, {0, 0, 4}, kRed, 1, 0);
  run.block.AddTextDecoration(1, {0, 0, 9}, {0, 0, 12}, kRed, 1, 0);
  EXPECT_TRUE(run.block.GetBorderPass().empty());
}

// --- Borders ---

QVEBorderEle* MakeBorder(const QV_BOX& box, const QVEStrokeRecord s[4], const QVECornerRadii& r,
                         const QVEBorderImage& image = QVEBorderImage(),
                         const QVEBorderLengths& lengths = QVEBorderLengths(),
                         const QVEBoxShadow& shadow = QVEBoxShadow(),
                         QVEResourceOpenFunction opener = nullptr,
                         QVEBorderImageSizeFunction size = nullptr) {
  return new QVEBorderEle(box, s, r, image, lengths, shadow, std::move(opener), std::move(size));
}

TEST(BorderTest, UniformSolidRingWithOneRoundedCorner) {
  QVEStrokeRecord s[4];
  Fill4(s, Side(4, 2, kBlue));
  std::unique_ptr<QVEBorderEle> b(MakeBorder(QV_BOX(10, 10, 50, 40), s, Radii(10)));
  EXPECT_EQ(b->GetRing().size(), 18u);  // outer and inner rounded box
  EXPECT_TRUE(b->GetSideStrokes(0).empty());
  Page page(60, 50);
  EXPECT_EQ(Draw(b.get(), &page), 0);
  EXPECT_EQ(page.At(30, 10), Argb(kBlue));
  EXPECT_EQ(page.At(30, 25), kWhite);
  EXPECT_EQ(page.At(11, 11), kWhite);  // the rounded corner
  EXPECT_EQ(page.At(48, 38), Argb(kBlue));
}

TEST(BorderTest, MixedColoursStrokeEachSideInsideItsMiter) {
  QVEStrokeRecord s[4];
  Fill4(s, Side(4, 2, kBlue));
  s[0].color = kRed;
  std::unique_ptr<QVEBorderEle> b(MakeBorder(QV_BOX(10, 10, 50, 40), s, Radii(10, 10, 10, 10)));
  EXPECT_TRUE(b->GetRing().empty());
  EXPECT_FALSE(b->GetRingClip().empty());
  for (int side = 0; side < 4; ++side) {
    ASSERT_EQ(b->GetSideStrokes(side).size(), 1u);
    EXPECT_EQ(b->GetSideStrokes(side)[0].stroke.width, 10);
    EXPECT_EQ(b->GetMiterClip(side).size(), 4u);
  }
  EXPECT_EQ(b->GetSideStrokes(0)[0].path[0].point.y, 15);
  Page page(60, 50);
  Draw(b.get(), &page);
  EXPECT_EQ(page.At(30, 10), Argb(kRed));
  EXPECT_EQ(page.At(30, 39), Argb(kBlue));
  EXPECT_EQ(page.At(10, 25), Argb(kBlue));
  EXPECT_EQ(page.At(30, 13), kWhite);
}

TEST(BorderTest, DottedAndDashedMargins) {
  QVEStrokeRecord s[4];
  Fill4(s, Side(-1, 0));
  s[0] = Side(2, 2);
  std::unique_ptr<QVEBorderEle> dotted(MakeBorder(QV_BOX(0, 0, 21, 10), s, Radii(0)));
  const auto& d = dotted->GetSideStrokes(0);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_DOUBLE_EQ(d[0].path[1].point.x, 1.5);
  EXPECT_EQ(d[1].stroke.style, 2);
  EXPECT_DOUBLE_EQ(d[2].path[0].point.x, 19.5);
  EXPECT_TRUE(dotted->GetMiterClip(0).empty());  // no drawable neighbour
  s[0] = Side(3, 2);
  std::unique_ptr<QVEBorderEle> dashed(MakeBorder(QV_BOX(0, 0, 25, 10), s, Radii(0)));
  const auto& e = dashed->GetSideStrokes(0);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_DOUBLE_EQ(e[0].path[0].point.x, -2.5);
  EXPECT_DOUBLE_EQ(e[0].path[1].point.x, 27.5);
}

TEST(BorderTest, TinyDottedWidthFinishesAtOnce) {
  QVEStrokeRecord s[4];
  Fill4(s, Side(-1, 0));
  s[0] = Side(2, 1e-300);
  double ms = Millis([&] {
    std::unique_ptr<QVEBorderEle> b(MakeBorder(QV_BOX(0, 0, 1e6, 10), s, Radii(0)));
    ASSERT_FALSE(b->GetSideStrokes(0).empty());
    Page page(40, 10);
    EXPECT_EQ(Draw(b.get(), &page), 0);
  });
  EXPECT_LT(ms, 2000);
}

TEST(BorderTest, ThreeDStylesDoubleAndPartialBorders) {
  QVEStrokeRecord s[4];
  Fill4(s, Side(6, 4, kBlue));
  std::unique_ptr<QVEBorderEle> plain(MakeBorder(QV_BOX(5, 5, 35, 35), s, Radii(0)));
  Page page(40, 40);
  Draw(plain.get(), &page);
  EXPECT_EQ(CountColor(page, kWhite), 40 * 40);
  std::unique_ptr<QVEBorderEle> rounded(MakeBorder(QV_BOX(5, 5, 35, 35), s, Radii(0, 6)));
  Draw(rounded.get(), &page);
  EXPECT_EQ(page.At(20, 6), Argb(kBlue));

  Fill4(s, Side(5, 6, kBlue));
  std::unique_ptr<QVEBorderEle> dbl(MakeBorder(QV_BOX(0, 0, 40, 40), s, Radii(0)));
  const auto& top = dbl->GetSideStrokes(0);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].path[0].point.y, 1);
  EXPECT_EQ(top[0].stroke.width, 2);
  EXPECT_EQ(top[1].path[0].point.y, 5);
  EXPECT_EQ(top[1].stroke.width, 2);

  Fill4(s, Side(4, 2, kBlue));
  s[2].width = 4;
  QVEBorderLengths lengths;
  lengths.v[0] = 10;
  std::unique_ptr<QVEBorderEle> part(
      MakeBorder(QV_BOX(5, 5, 35, 35), s, Radii(0), QVEBorderImage(), lengths));
  ASSERT_EQ(part->GetLengthClip().size(), 5u);
  EXPECT_EQ(part->GetLengthClip()[0].point.x, 4);
  EXPECT_EQ(part->GetLengthClip()[2].point.x, 17);  // X0 + 4/2 + 10
  Page cut(40, 40);
  Draw(part.get(), &cut);
  EXPECT_EQ(cut.At(10, 5), Argb(kBlue));
  EXPECT_EQ(cut.At(25, 5), kWhite);
  EXPECT_EQ(cut.At(5, 25), kWhite);
}

TEST(BorderTest, BorderInfoReportsDoubleTurnedSolid) {
  QVEStrokeRecord s[4];
  Fill4(s, Side(5, 3, kBlue));
  s[0] = Side(2, 3, kRed);
  std::unique_ptr<QVEBorderEle> b(MakeBorder(QV_BOX(0, 0, 40, 40), s, Radii(4)));
  QVE_BORDER_INFO info;
  b->GetBorderInfo(&info);
  EXPECT_EQ(info.sides[0].style, 0);
  EXPECT_EQ(info.sides[1].style, 2);
  EXPECT_EQ(info.radii[0], 4);
  EXPECT_EQ(info.radii[2], 0);
}

struct ImageBorder {
  Pictures pictures;
  QVEStrokeRecord s[4];
  QVEBorderImage image;
  ImageBorder() {
    pictures.AddPng(L"frame.png", 30, 30, Argb(kRed));
    Fill4(s, Side(4, 10));
    image.kind = 0;
    image.source = L"frame.png";
    for (auto& sl : image.slices) sl = {0, 10};
  }
  QVEBorderEle* Make(const QV_BOX& box) {
    return MakeBorder(box, s, Radii(0), image, QVEBorderLengths(), QVEBoxShadow(),
                      pictures.Opener(), [](const UnicodeString& p, uint32_t* w, uint32_t* h) {
                        if (p != UnicodeString(L"frame.png")) return false;
                        *w = *h = 30;
                        return true;
                      });
  }
};

TEST(BorderImageTest, RepeatModesMissingAndDegeneratePieces) {
  struct Case {
    int32_t repeat;
    bool topEdgeDrawn;
  } cases[] = {{0, true}, {1, true}, {2, true}, {3, true}};
  for (const Case& k : cases) {
    ImageBorder f;
    f.image.repeatX = f.image.repeatY = k.repeat;
    std::unique_ptr<QVEBorderEle> b(f.Make(QV_BOX(0, 0, 55, 40)));
    Page page(60, 50);
    EXPECT_EQ(Draw(b.get(), &page), 0);
    EXPECT_EQ(b->GetRenderResult(), 0u);
    EXPECT_EQ(page.At(5, 5), Argb(kRed));
    EXPECT_EQ(page.At(24, 5) == Argb(kRed), k.topEdgeDrawn) << k.repeat;
    EXPECT_EQ(page.At(27, 20), kWhite);
  }
  ImageBorder missing;
  missing.image.source = L"gone.png";
  std::unique_ptr<QVEBorderEle> gone(missing.Make(QV_BOX(0, 0, 55, 40)));
  Page page(60, 50);
  EXPECT_EQ(Draw(gone.get(), &page), 2409);
  EXPECT_EQ(gone->GetRenderResult(), 8u);
  EXPECT_EQ(CountColor(page, kWhite), 60 * 50);
  ImageBorder corrupt;
  corrupt.pictures.files[L"frame.png"] = {0x89, 'P', 'N', 'G', 0, 0};
  std::unique_ptr<QVEBorderEle> bad(corrupt.Make(QV_BOX(0, 0, 55, 40)));
  EXPECT_EQ(Draw(bad.get(), &page), 2410);
  EXPECT_EQ(bad->GetRenderResult(), 8u);
  EXPECT_EQ(CountColor(page, kWhite), 60 * 50);

  // A slice of 0 on one side leaves edges 0 wide but not single points.
  ImageBorder thin;
  thin.image.slices[3] = {0, 0};
  thin.image.repeatX = thin.image.repeatY = 1;
  thin.s[2].width = 0.000001;
  double ms = Millis([&] {
    std::unique_ptr<QVEBorderEle> b(thin.Make(QV_BOX(0, 0, 1e7, 1e7)));
    Page p(60, 50);
    EXPECT_EQ(Draw(b.get(), &p), 0);
  });
  EXPECT_LT(ms, 3000);
}

TEST(BorderImageTest, SpaceCentresTilesWithEqualGaps) {
  // Top edge 35 wide, tiles 10 wide (slices 10 over a width of 10).
  ImageBorder f;
  f.image.repeatX = 3;
  std::unique_ptr<QVEBorderEle> b(f.Make(QV_BOX(0, 0, 55, 40)));
  EXPECT_EQ(b->GetImagePiece(1).dest.x0, 10);
  EXPECT_EQ(b->GetImagePiece(1).dest.x1, 45);
  Page page(60, 50);
  Draw(b.get(), &page);
  // n = 3, gap 1.25: tiles at 11.25, 22.5 and 33.75 from x = 10.
  EXPECT_EQ(page.At(10, 5), kWhite);
  EXPECT_EQ(page.At(15, 5), Argb(kRed));
  EXPECT_EQ(page.At(44, 5), kWhite);
}

TEST(ShadowTest, OuterShadowShowsOutsideTheBoxOnly) {
  QVEStrokeRecord s[4];
  Fill4(s, Side(4, 1, kBlue));
  QVEBoxShadow shadow;
  shadow.offsetX = shadow.offsetY = 3;
  shadow.color = {255, 128, 128, 128};
  std::unique_ptr<QVEBorderEle> b(
      MakeBorder(QV_BOX(10, 10, 30, 30), s, Radii(0), QVEBorderImage(), QVEBorderLengths(), shadow));
  EXPECT_EQ(b->GetShadowBounds().x0, 13);
  Page page(40, 40);
  EXPECT_EQ(b->RenderShadow(nullptr, nullptr, &page.option), 0);
  EXPECT_EQ(page.At(31, 31), 0xFF808080u);
  EXPECT_EQ(page.At(20, 20), kWhite);
  EXPECT_EQ(page.At(11, 31), kWhite);
}

TEST(ShadowTest, HugeBlurAndSpreadFinishAtOnce) {
  QVEStrokeRecord s[4];
  Fill4(s, Side(4, 1, kBlue));
  struct Case {
    uint8_t inset;
    double blur, spread;
  } cases[] = {{0, 100000, 0}, {0, 8, 100000}, {1, 100000, 0}, {0, 1e12, 1e12}};
  for (const Case& k : cases) {
    QVEBoxShadow shadow;
    shadow.inset = k.inset;
    shadow.blur = k.blur;
    shadow.spread = k.spread;
    std::unique_ptr<QVEBorderEle> b(MakeBorder(QV_BOX(10, 10, 30, 30), s, Radii(0),
                                               QVEBorderImage(), QVEBorderLengths(), shadow));
    Page page(40, 40);
    double ms = Millis([&] { EXPECT_EQ(b->RenderShadow(nullptr, nullptr, &page.option), 0); });
    EXPECT_LT(ms, 3000) << k.blur << " " << k.spread;
  }
}

TEST(ShadowTest, ContainerDrawsShadowsBeforeBorders) {
  Container c;
  QVEStrokeRecord s[4];
  Fill4(s, Side(4, 2, kBlue));
  QVEBoxShadow shadow;
  shadow.offsetX = 4;
  shadow.inset = 0;
  shadow.color = kRed;
  c.block.AddBorder(QV_BOX(5, 5, 25, 25), s, Radii(0), QVEBorderImage(), QVEBorderLengths(),
                    shadow);
  Page page(40, 40);
  c.block.Render(nullptr, nullptr, &page.option, QVE_GetRenderPassBackground());
  // The block without a surface draws each child on its own.
  EXPECT_EQ(page.At(27, 15), Argb(kRed));
  EXPECT_EQ(page.At(24, 15), Argb(kBlue));
}

// --- Background images ---

QVEBGLength Len(double v, int32_t unit) { return {1, v, unit}; }

TEST(BackgroundImageTest, SizesAndPositions) {
  struct Case {
    int32_t sizeKind;
    QVEBGLength w, h, px;
    double drawnW, drawnH, offsetX;
  } cases[] = {
      {1, {}, {}, {}, 300, 150, 0},
      {2, {}, {}, {}, 600, 300, 0},
      {0, Len(50, 2), {}, Len(50, 2), 150, 75, 75},
      {0, Len(300.5, 10), {}, Len(50, 2), 300.5, 150.25, 0},
      {2, {}, {}, Len(100, 2), 600, 300, -300},
      {-1, {}, {}, Len(2, 6), 100, 50, 32},  // 2em at 16 px
  };
  for (const Case& k : cases) {
    QVEBGImageEle e(QV_BOX(0, 0, 300, 300), nullptr, L"a.png", 0, k.px, {}, k.sizeKind, k.w, k.h,
                    Radii(0), 1, 16, QV_BOX(0, 0, 100, 50));
    EXPECT_DOUBLE_EQ(e.GetDrawnWidth(), k.drawnW) << k.sizeKind;
    EXPECT_DOUBLE_EQ(e.GetDrawnHeight(), k.drawnH) << k.sizeKind;
    EXPECT_DOUBLE_EQ(e.GetOffsetX(), k.offsetX) << k.sizeKind;
  }
}

TEST(BackgroundImageTest, DrawsTilesClipsAndFailsCleanly) {
  Pictures pics;
  pics.AddPng(L"t.png", 10, 10, Argb(kRed));
  pics.files[L"bad.png"] = {0x89, 'P', 'N', 'G', 1, 2, 3};
  Page page(60, 40);
  QVEBGImageEle x(QV_BOX(0, 0, 60, 40), pics.Opener(), L"t.png", 1, Len(25, 10), Len(15, 10),
                  -1, {}, {}, Radii(0), 1, 16, QV_BOX(0, 0, 10, 10));
  EXPECT_EQ(Draw(&x, &page), 0);
  EXPECT_EQ(page.At(1, 20), Argb(kRed));   // left of the origin
  EXPECT_EQ(page.At(58, 20), Argb(kRed));  // past the right edge
  EXPECT_EQ(page.At(30, 5), kWhite);       // one row only
  EXPECT_EQ(page.At(30, 30), kWhite);

  // Radii past half the box clip unclamped: the corner stays empty.
  Page round(60, 40);
  QVEBGImageEle r(QV_BOX(0, 0, 60, 40), pics.Opener(), L"t.png", 3, {}, {}, -1, {}, {},
                  Radii(40, 40, 40, 40), 1, 16, QV_BOX(0, 0, 10, 10));
  Draw(&r, &round);
  EXPECT_EQ(round.At(1, 1), kWhite);
  EXPECT_EQ(round.At(30, 20), Argb(kRed));

  QVEBGImageEle missing(QV_BOX(0, 0, 60, 40), pics.Opener(), L"gone.png", 0, {}, {}, -1, {}, {},
                        Radii(0), 1, 16, QV_BOX(0, 0, 10, 10));
  EXPECT_EQ(Draw(&missing, &page), 2409);
  EXPECT_EQ(missing.GetRenderResult(), 4u);
  QVEBGImageEle bad(QV_BOX(0, 0, 60, 40), pics.Opener(), L"bad.png", 0, {}, {}, -1, {}, {},
                    Radii(0), 1, 16, QV_BOX(0, 0, 10, 10));
  EXPECT_EQ(Draw(&bad, &page), 2410);
  EXPECT_EQ(bad.GetRenderResult(), 0u);

  QVE_BGIMAGE_INFO info;
  ASSERT_EQ(x.GetImageInfo(&info), 0);
  EXPECT_EQ(info.object.kind, QVE_ELE_BGIMAGE);
  EXPECT_EQ(info.repeat, 1);
  EXPECT_EQ(info.offsetX, 25);
  EXPECT_EQ(info.object.pixelWidth, 10);
  ASSERT_NE(info.object.data, nullptr);
  EXPECT_EQ(static_cast<QVEResourceData*>(info.object.data)->length,
            static_cast<int64_t>(pics.files[L"t.png"].size()));
  QVEBGImageEle::FreeImageInfo(&info);
  EXPECT_EQ(missing.GetImageInfo(&info), 2601);
  EXPECT_EQ(info.drawnWidth, 10);  // the layout values stay filled
  QVEBGImageEle::FreeImageInfo(&info);
}

TEST(BackgroundImageTest, DegenerateSizesDrawNothingAtOnce) {
  Pictures pics;
  pics.AddPng(L"t.png", 10, 10, Argb(kRed));
  struct Case {
    QV_BOX intrinsic;
    int32_t sizeKind;
    QVEBGLength w;
  } cases[] = {
      {QV_BOX(0, 0, 0, 50), 1, {}},       // one side 0: contain would divide by 0
      {QV_BOX(0, 0, 100, 0), 2, {}},      // and cover
      {QV_BOX(0, 0, 0, 50), 0, Len(50, 2)},
      {QV_BOX(0, 0, 10, 10), 0, Len(0.001, 10)},  // tiles below a pixel
      {QV_BOX(0, 0, 10, 10), 0, Len(-5, 10)},
      {QV_BOX(0, 0, 10, 10), 0, Len(1e308, 10)},
  };
  for (const Case& k : cases) {
    Page page(60, 40);
    QVEBGImageEle e(QV_BOX(0, 0, 1e6, 1e6), pics.Opener(), L"t.png", 3, {}, {}, k.sizeKind, k.w,
                    {}, Radii(0), 1, 16, k.intrinsic);
    double ms = Millis([&] { EXPECT_EQ(Draw(&e, &page), 0); });
    EXPECT_LT(ms, 2000);
    EXPECT_EQ(CountColor(page, kWhite), 60 * 40) << k.intrinsic.x1 << " " << k.w.value;
  }
}

// --- Pictures ---

struct Picture {
  Pictures pics;
  std::unique_ptr<QVEImageEle> Make(int32_t kind, const QV_BOX& box, uint32_t pw, uint32_t ph,
                                    const std::wstring& path, QVEPlacement p = QVEPlacement(),
                                    QVEImageSource src = {}, QV_BOX clip = QV_BOX()) {
    TextPieceList none(false);
    if (p.a == 1 && p.d == 1 && pw && ph) {
      p.a = static_cast<float>((box.x1 - box.x0) / pw);
      p.d = static_cast<float>((box.y1 - box.y0) / ph);
      p.x = static_cast<float>(box.x0);
      p.y = static_cast<float>(box.y0);
    }
    auto e = std::make_unique<QVEImageEle>(kind, box, p, QV_FLOWPOSITION{0, 1, 2}, src, clip,
                                           pics.Opener(), path.c_str(), pw, ph, none, none, 0, 0);
    e->SetRenderPass(4);
    return e;
  }
};

TEST(ImageElementTest, DecodesAtShownSizeAndLandsOnItsBox) {
  Picture f;
  f.pics.AddPng(L"p.png", 400, 300, Argb(kBlue));
  f.pics.AddPng(L"tall.png", 300, 400, Argb(kRed));
  struct Case {
    const wchar_t* path;
    QV_BOX box;
    uint32_t pw, ph;
  } cases[] = {
      {L"p.png", QV_BOX(10, 10, 210, 160), 400, 300},     // scale 0.5
      {L"tall.png", QV_BOX(20, 5, 170, 205), 300, 400},   // portrait ratio from heights
      {L"p.png", QV_BOX(10, 10, 60, 50), 0, 0},           // no pixel size: scale 1
  };
  for (const Case& k : cases) {
    Page page(220, 220);
    QVEPlacement p;
    if (k.pw == 0) {
      p.x = 10;
      p.y = 10;
    }
    auto e = f.Make(QVE_ELE_IMAGE, k.box, k.pw, k.ph, k.path, p);
    EXPECT_EQ(Draw(e.get(), &page, 4), 0);
    EXPECT_EQ(e->GetRenderResult(), 0u);
    if (k.pw == 0) continue;
    const uint32_t c = page.At(static_cast<int>(k.box.x0) + 2, static_cast<int>(k.box.y0) + 2);
    EXPECT_NE(c, kWhite) << k.box.x0;
    EXPECT_NE(page.At(static_cast<int>(k.box.x1) - 2, static_cast<int>(k.box.y1) - 2), kWhite);
    EXPECT_EQ(page.At(static_cast<int>(k.box.x1) + 2, static_cast<int>(k.box.y1) + 2), kWhite);
  }
}

TEST(ImageElementTest, NightFillCropAndFailures) {
  Picture f;
  f.pics.AddPng(L"p.png", 40, 40, Argb(kBlue));
  f.pics.files[L"bad.png"] = {0xFF, 0xD8, 0xFF, 0, 1, 2};
  for (int32_t kind : {QVE_ELE_STATIC_IMAGE, QVE_ELE_IMAGE}) {
    Page page(60, 60);
    page.option.colorMode = 1;
    page.option.nightColor = {255, 10, 20, 30};
    auto e = f.Make(kind, QV_BOX(5, 5, 45, 45), 40, 40, L"gone.png");
    EXPECT_EQ(Draw(e.get(), &page, 4), 2409);
    EXPECT_EQ(e->GetRenderResult(), 2u);
    EXPECT_EQ(page.At(20, 20) == 0xFF0A141Eu, kind == QVE_ELE_STATIC_IMAGE);
  }
  Page page(60, 60);
  auto bad = f.Make(QVE_ELE_IMAGE, QV_BOX(5, 5, 45, 45), 40, 40, L"bad.png");
  EXPECT_EQ(Draw(bad.get(), &page, 4), 2410);
  EXPECT_EQ(bad->GetRenderResult(), 0u);

  // Crop through the factory: the right half shown over the whole box.
  QVEHTMLImageItem entry;
  entry.sourcePath = L"p.png";
  entry.naturalWidth = entry.naturalHeight = 40;
  entry.clipLeft = 20;
  entry.clipRight = 40;
  entry.clipBottom = 40;
  LG_LAYOUTITEM item;
  item.box[2] = 20;
  item.box[3] = 40;
  std::unique_ptr<QVEImageEle> crop(
      QVEPageEleFactory::CreateImage(item, entry, {0, 0, 0}, 0, 0, f.pics.Opener(), 0, 0));
  ASSERT_NE(crop, nullptr);
  EXPECT_EQ(crop->GetPlacement().a, 1);
  EXPECT_EQ(crop->GetSource().x, -20);
  EXPECT_EQ(crop->GetShownImageRect().x0, 20);
  EXPECT_EQ(crop->GetShownImageRect().x1, 40);
  entry.clipLeft = entry.clipRight = 20;  // zero width: uncropped
  std::unique_ptr<QVEImageEle> whole(
      QVEPageEleFactory::CreateImage(item, entry, {0, 0, 0}, 0, 0, f.pics.Opener(), 0, 0));
  EXPECT_EQ(whole->GetPlacement().a, 0.5f);
  EXPECT_TRUE(QVEBoxIsPoint(whole->GetClip()));
  entry.kind = 2;  // footnote marks are not pictures
  EXPECT_EQ(QVEPageEleFactory::CreateImage(item, entry, {0, 0, 0}, 0, 0, f.pics.Opener(), 0, 0),
            nullptr);
}

TEST(ImageElementTest, SharedStreamTypeAndImageMap) {
  Picture f;
  f.pics.AddPng(L"p.png", 20, 20, Argb(kBlue));
  std::vector<uint8_t>& bytes = f.pics.files[L"p.png"];
  std::unique_ptr<IQvStream> shared(
      CreateMemoryStream(bytes.data(), static_cast<int64_t>(bytes.size()),
                         static_cast<int64_t>(bytes.size())));
  auto a = f.Make(QVE_ELE_IMAGE, QV_BOX(0, 0, 20, 20), 20, 20, L"");
  auto b = f.Make(QVE_ELE_IMAGE, QV_BOX(20, 0, 40, 20), 20, 20, L"");
  a->SetStream(shared.get());
  b->SetStream(shared.get());
  EXPECT_EQ(a->GetImageType(), 2u);
  Page page(40, 20);
  EXPECT_EQ(Draw(a.get(), &page, 4), 0);
  EXPECT_EQ(Draw(b.get(), &page, 4), 0);  // rewound after the first use
  EXPECT_EQ(page.At(30, 10), Argb(kBlue));
  auto gone = f.Make(QVE_ELE_IMAGE, QV_BOX(0, 0, 20, 20), 20, 20, L"gone.png");
  EXPECT_EQ(gone->GetImageType(), 0u);

  QVEHTMLImageMap map;
  QVEHTMLImageMapArea area;
  area.shape = 2;
  area.coords = {0, 0, 10, 10};
  area.targetPath = L"c2.xhtml";
  map.areas.push_back(area);
  auto m = f.Make(QVE_ELE_STATIC_IMAGE, QV_BOX(100, 100, 140, 140), 20, 20, L"p.png");
  m->SetImageMap(&map);
  QVEHTMLLinkItem link;
  EXPECT_TRUE(m->HitTestImageMap({110, 110}, &link));
  EXPECT_EQ(link.linkType, 1);
  EXPECT_EQ(link.range.end.atom, 3);
  EXPECT_FALSE(m->HitTestImageMap({130, 130}, &link));
  QVEPlacement tiny;
  tiny.a = tiny.d = 0.00005f;
  auto t = f.Make(QVE_ELE_STATIC_IMAGE, QV_BOX(0, 0, 1, 1), 20, 20, L"p.png", tiny);
  t->SetImageMap(&map);
  EXPECT_FALSE(t->HitTestImageMap({0, 0}, &link));
}

TEST(ImageElementTest, ObjectRecordCarriesBytesTitlesAndErrors) {
  Picture f;
  f.pics.AddPng(L"p.png", 20, 10, Argb(kBlue));
  auto e = f.Make(QVE_ELE_STATIC_IMAGE, QV_BOX(0, 0, 40, 20), 20, 10, L"img/p.png");
  f.pics.files[L"img/p.png"] = f.pics.files[L"p.png"];
  QVE_HITTEST_OBJECT_INFO info;
  ASSERT_EQ(e->GetImageInfo(&info), 0);
  EXPECT_EQ(info.kind, QVE_ELE_STATIC_IMAGE);
  EXPECT_EQ(info.imageFormat, 2);
  EXPECT_EQ(info.end.atom, 3);
  EXPECT_EQ(info.shownPart[2], 20);
  ASSERT_NE(info.data, nullptr);
  const auto* data = static_cast<QVEResourceData*>(info.data);
  EXPECT_EQ(data->length, static_cast<int64_t>(f.pics.files[L"p.png"].size()));
  EXPECT_EQ(std::wstring(data->extension), L"PNG");
  EXPECT_EQ(std::wstring(info.imagePath), L"img/p.png");
  EXPECT_EQ(info.mainTitle, nullptr);
  QVEImageEle::FreeImageInfo(&info);
  EXPECT_EQ(info.data, nullptr);
  auto gone = f.Make(QVE_ELE_IMAGE, QV_BOX(0, 0, 40, 20), 20, 10, L"gone.png");
  EXPECT_EQ(gone->GetImageInfo(&info), 2601);
  EXPECT_EQ(info.data, nullptr);
  QVEImageEle::FreeImageInfo(&info);
  EXPECT_EQ(gone->GetImageInfo(nullptr), 6);
  auto odd = f.Make(QVE_ELE_FOOTNOTE, QV_BOX(0, 0, 40, 20), 20, 10, L"p.png");
  EXPECT_EQ(odd->GetImageInfo(&info), 1);
  QVEImageEle::FreeImageInfo(&info);
}

TEST(ImageElementTest, OnlyMultiFrameImagesHandOutFrames) {
  Picture f;
  const std::string gif = std::string(SORVEL_TESTDATA) + "/images/anim.gif";
  FILE* in = std::fopen(gif.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  std::vector<uint8_t>& bytes = f.pics.files[L"a.gif"];
  for (int c; (c = std::fgetc(in)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(in);
  auto multi = f.Make(QVE_ELE_MULTIFRAME, QV_BOX(0, 0, 10, 10), 0, 0, L"a.gif");
  std::unique_ptr<IQVOutputGif> frames(multi->CreateGif());
  ASSERT_NE(frames, nullptr);
  EXPECT_GT(frames->GetFrameCount(), 1u);
  auto single = f.Make(QVE_ELE_SINGLE_IMAGE, QV_BOX(0, 0, 10, 10), 0, 0, L"a.gif");
  EXPECT_EQ(single->CreateGif(), nullptr);
  auto missing = f.Make(QVE_ELE_MULTIFRAME, QV_BOX(0, 0, 10, 10), 0, 0, L"gone.gif");
  EXPECT_EQ(missing->CreateGif(), nullptr);
  TextPieceList* main = reinterpret_cast<TextPieceList*>(1);
  TextPieceList* sub = reinterpret_cast<TextPieceList*>(1);
  multi->GetTitles(&main, &sub);
  EXPECT_EQ(main, nullptr);
  EXPECT_EQ(sub, nullptr);
  QVEImageEle::FreeTitles(main, sub);
}

// Drawing a rectangle of the page puts its corner at the canvas origin and
// leaves the element where it was; moving and resizing rebuild outlines.
TEST(ElementGeometryTest, RenderInRectOffsetAndAdjust) {
  Pictures pics;
  pics.AddPng(L"t.png", 10, 10, Argb(kRed));
  QVEStrokeRecord mixed[4];
  Fill4(mixed, Side(4, 3, kBlue));
  mixed[0].color = kRed;
  TextPieceList none(false);
  QVEPlacement scale2;
  scale2.a = scale2.d = 2;
  scale2.x = scale2.y = 10;
  std::vector<std::unique_ptr<QVEPageElement>> elements;
  elements.emplace_back(new QVEBGColorEle(QV_BOX(10, 10, 30, 25), Radii(4), kGreenish()));
  elements.emplace_back(new QVELineEle({8, 20}, {35, 20}, Side(3, 2, kRed)));
  elements.emplace_back(MakeBorder(QV_BOX(6, 6, 34, 28), mixed, Radii(0, 5)));
  elements.emplace_back(new QVEBGImageEle(QV_BOX(5, 5, 35, 30), pics.Opener(), L"t.png", 3, {},
                                          {}, -1, {}, {}, Radii(6), 1, 16, QV_BOX(0, 0, 10, 10)));
  elements.emplace_back(new QVEImageEle(QVE_ELE_IMAGE, QV_BOX(10, 10, 30, 30), scale2, {0, 0, 0},
                                        {0, 0, 10, 10}, QV_BOX(), pics.Opener(), L"t.png", 10, 10,
                                        none, none, 0, 0));
  for (auto& e : elements) {
    e->SetRenderPass(2);
    Page whole(40, 40), part(40, 40);
    EXPECT_EQ(e->Render(nullptr, nullptr, &whole.option, 2), 0);
    EXPECT_EQ(e->RenderInRect(nullptr, nullptr, &part.option, 2, QV_BOX(5, 7, 45, 47)), 0);
    int differ = 0;
    for (int y = 0; y < 33; ++y) {
      for (int x = 0; x < 35; ++x) differ += whole.At(x + 5, y + 7) != part.At(x, y);
    }
    EXPECT_EQ(differ, 0) << "kind " << e->GetKind();
    // Moved by (3, 2) and back, and grown then shrunk: the same pixels.
    e->Offset(3, 2);
    e->Offset(-3, -2);
    e->AdjustBoundary(4, 4, 0, 0);
    e->AdjustBoundary(-4, -4, 0, 0);
    Page again(40, 40);
    e->Render(nullptr, nullptr, &again.option, 2);
    EXPECT_EQ(again.pixels, whole.pixels) << "kind " << e->GetKind();
    Page other(40, 40);
    EXPECT_EQ(e->Render(nullptr, nullptr, &other.option, 3), 0);  // another pass
    EXPECT_EQ(CountColor(other, kWhite), 40 * 40);
  }
}

}  // namespace

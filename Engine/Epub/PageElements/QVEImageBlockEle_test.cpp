// Gallery and image block elements built by hand: which cell draws, what
// the reader's interfaces answer, how groups are kept and ordered, and the
// sizes of frame-sequence notes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Css/Header/QVECSSValues.h"
#include "Engine/Epub/Html/Header/QVEHTMLNodeStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureItems.h"
#include "Engine/Epub/PageElements/Header/QVEBGImageEle.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEGalleryEle.h"
#include "Engine/Epub/PageElements/Header/QVEImgBlockEle.h"
#include "Engine/Epub/PageElements/PageElementsTestUtil.h"
#include "Engine/Output/Header/IQVOutputSystem.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;

QVARGB Argb(uint32_t c) {
  return {static_cast<uint8_t>(c >> 24), static_cast<uint8_t>(c >> 16),
          static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
}

void Paint(QVEPageXElement* x, const QV_BOX& box, uint32_t color) {
  QVEBackgroundValues bg;
  bg.colorFlag = 0;
  bg.color = Argb(color);
  QVEStrokeRecord sides[4];
  x->AddBackground(box, bg, sides, QVECornerRadii(), 16, 1);
  QVEBoundary b;
  b.box = box;
  x->SetBoundary(b);
}

void ExpectBox(const QV_BOX& b, double x0, double y0, double x1, double y1) {
  EXPECT_NEAR(b.x0, x0, 1e-9);
  EXPECT_NEAR(b.y0, y0, 1e-9);
  EXPECT_NEAR(b.x1, x1, 1e-9);
  EXPECT_NEAR(b.y1, y1, 1e-9);
}

void DrawPage(QVEPageElement* e, pagetest::Page* page) {
  std::unique_ptr<IQVOutputSystem> out(CreateOutputSystem(0));
  ASSERT_NE(out, nullptr);
  double dx = 0, dy = 0;
  QvPaintContext ctx = out->BeginPaint(1, &page->bitmap, &dx, &dy);
  ASSERT_NE(ctx, nullptr);
  for (int pass = 1; pass <= QVE_GetRenderPassCount(); ++pass)
    e->Render(out.get(), ctx, &page->option, pass);
  out->EndPaint(ctx);
}

// A gallery at (100, 200) with three cells; each cell's picture group is
// painted in its own colour over the image area (110, 210, 300, 400).
struct Gallery {
  QVEGalleryEle g{nullptr, nullptr, nullptr, nullptr, 0};
  const uint32_t colors[3] = {kRed, kGreen, kBlue};
  Gallery() {
    Paint(&g, QV_BOX(100, 200, 320, 460), 0xFF808080u);
    g.SetArrangement(0);
    g.SetTitleCount(1);
    g.SetImageArea(QV_BOX(110, 210, 300, 400));
    g.SetFirstTitleArea(QV_BOX(110, 410, 300, 450));
    for (int i = 0; i < 3; ++i) {
      Paint(g.CreateImageGroup(i), QV_BOX(110, 210, 300, 400), colors[i]);
      Paint(g.CreateFirstTitleGroup(i, 27), QV_BOX(110, 410, 300, 450), colors[i]);
    }
  }
};

TEST(GalleryEle, OnlyTheActiveCellDrawsWithThePage) {
  Gallery s;
  ASSERT_EQ(s.g.GetCellCount(), 3u);
  QVEGalleryEleImpl gallery(&s.g);
  for (int32_t cell : {0, 2, 5}) {
    SCOPED_TRACE(cell);
    gallery.SetCurActiveCell(cell);
    pagetest::Page page(400, 500);
    DrawPage(&s.g, &page);
    EXPECT_EQ(page.At(105, 205), 0xFF808080u);  // the gallery's own background
    EXPECT_EQ(page.At(200, 300), cell < 3 ? s.colors[cell] : 0xFF808080u);
    EXPECT_EQ(gallery.GetCurActiveCell(), cell);
  }
  // Cell 5 of 3: no accessor, no text, no iterators.
  QV_BOX* rects = nullptr;
  int32_t count = 0;
  EXPECT_EQ(gallery.GetTextRects(QV_FLOWPOSITION{0, 0, 0}, QV_FLOWPOSITION{0, 9, 0}, &rects, &count), 1);
  EXPECT_EQ(gallery.GetTextRects(QV_FLOWPOSITION{0, 0, 0}, QV_FLOWPOSITION{0, 9, 0}, nullptr, &count), 6);
  EXPECT_EQ(gallery.CreateFootnoteIterator(), nullptr);
  EXPECT_EQ(gallery.CreateHitableObjIterator(), nullptr);
  QV_FLOWPOSITION b, e;
  EXPECT_EQ(gallery.HitTestText(QV_POS{200, 300}, 1, &b, &e), 1);
}

TEST(GalleryEle, CellsAndPartsDrawOnTheirOwn) {
  Gallery s;
  QVEGalleryEleImpl gallery(&s.g);
  // Cell 1 is not active; it draws with the gallery's corner as origin.
  pagetest::Page cell(220, 260);
  EXPECT_EQ(gallery.RenderCellByIndex(1, &cell.option), 0);
  EXPECT_EQ(cell.At(100, 100), kGreen);
  EXPECT_EQ(cell.At(5, 5), kWhite);
  pagetest::Page image(190, 190);
  EXPECT_EQ(gallery.RenderCellImageByIndex(2, &image.option), 0);
  EXPECT_EQ(image.At(0, 0), kBlue);
  EXPECT_EQ(gallery.RenderFirstTitleByCellIndex(0, &image.option), 0);
  pagetest::Page untouched(10, 10);
  EXPECT_EQ(gallery.RenderSecondTitleByCellIndex(0, &untouched.option), 1);  // title count 1
  EXPECT_EQ(untouched.At(5, 5), kWhite);
  EXPECT_EQ(gallery.RenderCellByIndex(3, &cell.option), 5);
  EXPECT_EQ(gallery.RenderCellByIndex(-1, &cell.option), 5);
  QVE_RENDER_OPTION noBitmap;
  EXPECT_EQ(gallery.RenderCellByIndex(0, &noBitmap), 2407);
}

TEST(GalleryEle, BoundariesAndNeutralAnswers) {
  Gallery s;
  QVEGalleryEleImpl gallery(&s.g);
  ExpectBox(gallery.GetImageBoundaryInGallery(), 10, 10, 200, 200);
  ExpectBox(gallery.GetFirstTitleBoundaryInGallery(), 10, 210, 200, 250);
  EXPECT_EQ(gallery.GetTitleCount(), 1u);
  s.g.Offset(5, 7);
  ExpectBox(gallery.GetImageBoundary(), 115, 217, 305, 407);
  ExpectBox(gallery.GetImageBoundaryInGallery(), 10, 10, 200, 200);

  QVEGalleryEleImpl none(nullptr);
  EXPECT_EQ(none.GetCellCount(), 0u);
  EXPECT_EQ(none.GetCurActiveCell(), -1);
  EXPECT_EQ(none.RenderCellByIndex(0, nullptr), 4);
  EXPECT_EQ(none.GetImageInfoByCellIndex(0, nullptr), 4);
  EXPECT_EQ(none.CreateImageIterator(), nullptr);

  s.g.ClearLayout();
  EXPECT_EQ(gallery.GetCurActiveCell(), -1);
  EXPECT_EQ(s.g.GetCellCount(), 0u);
  EXPECT_EQ(s.g.GetContent(), nullptr);
}

// Groups made for a cell beyond the list land in that cell, and a group
// made again replaces (and frees) the one before.
TEST(GalleryEle, GroupsLandInTheirOwnCell) {
  QVEGalleryEle g(nullptr, nullptr, nullptr, nullptr, 0);
  QVEBlockEle* third = g.CreateFirstTitleGroup(2, 27);
  ASSERT_EQ(g.GetCellCount(), 3u);
  EXPECT_EQ(g.GetCells()[2].firstTitle, third);
  EXPECT_EQ(g.GetCells()[0].firstTitle, nullptr);
  g.CreateImageGroup(0);
  QVEBlockEle* again = g.CreateImageGroup(0);
  EXPECT_EQ(g.GetCells()[0].image, again);
  EXPECT_EQ(again->GetParent(), &g);
  EXPECT_EQ(again->GetNodeCode(), 6);
  EXPECT_EQ(g.CreateImageGroup(-1), nullptr);
  g.SetArrangement(1);
  g.SetActiveCell(2);
  EXPECT_EQ(g.GetActiveGroups(), std::vector<QVEPageElement*>{third});
}

// --- Image blocks ---

TEST(ImgBlockEle, ReadingOrderFollowsTheArrangementDrawingDoesNot) {
  QVEImgBlockEle b(QVE_IMGBLOCK_STATIC, nullptr, nullptr, nullptr, nullptr, 0);
  b.SetArrangement(2);
  Paint(b.CreateImageGroup(1), QV_BOX(0, 0, 40, 40), kRed);
  Paint(b.CreateFirstTitleGroup(27), QV_BOX(0, 0, 40, 40), kGreen);
  Paint(b.CreateSecondTitleGroup(28), QV_BOX(0, 0, 40, 40), kBlue);
  EXPECT_EQ(b.CreateImageGroup(1), nullptr);  // made once
  EXPECT_EQ(b.GetGroups(), (std::vector<QVEPageElement*>{b.GetFirstTitleGroup(),
                                                         b.GetSecondTitleGroup(),
                                                         b.GetImageGroup()}));
  pagetest::Page page(50, 50);
  DrawPage(&b, &page);
  // Image, first, second title: the second title is drawn last.
  EXPECT_EQ(page.At(20, 20), kBlue);
  b.SetArrangement(7);
  EXPECT_TRUE(b.GetGroups().empty());
  EXPECT_EQ(b.GetContent(), nullptr);
}

TEST(MultiCalloutEle, CalloutsOutlastTheLayout) {
  QVEMultiCalloutEle m(nullptr, nullptr, nullptr, nullptr, 0);
  QVEHTMLStructureNode nodes[3];
  for (int i = 0; i < 3; ++i) m.AddCallout(QV_FLOWPOSITION{0, i, 0}, &nodes[i], &nodes[i]);
  m.CreateImageGroup(8);
  m.SetNavigationRect(QV_BOX(0, 50, 100, 66));
  QVEMultiCalloutEleImpl callouts(&m);
  EXPECT_EQ(callouts.GetCalloutCount(), 3u);
  QVE_CALLOUT_INFO info;
  info.width = 3;
  info.imageScale = 2;
  EXPECT_EQ(callouts.GetCalloutBasicInfo(7, &info), 5);
  EXPECT_DOUBLE_EQ(info.imageScale, 1.0);
  EXPECT_EQ(info.width, 0);
  EXPECT_EQ(callouts.GetCalloutBasicInfo(0, &info), 4);  // no structure to read
  EXPECT_EQ(callouts.GetCalloutBasicInfo(0, nullptr), 6);
  ExpectBox(callouts.GetNavigationRect(), 0, 50, 100, 66);
  IQVEImageIterator* it = callouts.CreateImageIterator();
  EXPECT_NE(it, nullptr);
  callouts.DestroyImageIterator(it);

  m.ClearLayout();
  EXPECT_EQ(callouts.CreateImageIterator(), nullptr);
  EXPECT_EQ(callouts.GetCalloutCount(), 3u);
  QVE_HITTEST_OBJECT_INFO object;
  EXPECT_EQ(callouts.GetBaseImageInfo(&object), 1);

  QVEMultiCalloutEleImpl none(nullptr);
  EXPECT_EQ(none.GetCalloutBasicInfo(0, &info), 4);
  EXPECT_EQ(none.GetBaseImageInfo(&object), 4);
  QVEFlexPage* page = reinterpret_cast<QVEFlexPage*>(&object);
  none.GetCalloutTitle(0, &page);
  EXPECT_EQ(page, nullptr);
}

TEST(IFSImageBlockEle, FrameSizes) {
  QVEIFSImageBlockEle f(nullptr, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(f.GetBlockType(), 6);
  const auto length = [](double v, int32_t unit) {
    QVECSSLengthValue l;
    l.kind = 1;
    l.length.value = v;
    l.length.unit = unit;
    return l;
  };
  const struct {
    int32_t position;
    QVECSSLengthValue width, height;
    double w, h;
  } cases[] = {
      {5, length(2.54, QVE_CSS_UNIT_CM), length(72, QVE_CSS_UNIT_PT), 96, 96},
      {5, length(1, QVE_CSS_UNIT_IN), length(254, QVE_CSS_UNIT_MM), 96, 960},
      {5, length(6, QVE_CSS_UNIT_PC), length(40, QVE_CSS_UNIT_PX), 96, 40},
      {5, length(3, QVE_CSS_UNIT_EM), length(50, QVE_CSS_UNIT_PERCENT), 0, 0},
      {1, length(2.54, QVE_CSS_UNIT_CM), length(72, QVE_CSS_UNIT_PT), 0, 0},  // absolute
  };
  std::vector<QVEHTMLNodeStyle> styles(std::size(cases));
  std::vector<QVEHTMLStructureNode> nodes(std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    styles[i].position = cases[i].position;
    styles[i].width = cases[i].width;
    styles[i].height = cases[i].height;
    nodes[i].phase = 1;
    nodes[i].style = &styles[i];
    f.AddFrame(&nodes[i]);
  }
  nodes.back().phase = 2;  // an end node is not a frame
  f.AddFrame(&nodes.back());
  f.AddFrame(nullptr);
  ASSERT_EQ(f.GetFrameCount(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    double w = -1, h = -1;
    f.GetFrameSize(static_cast<int32_t>(i), &w, &h);
    EXPECT_NEAR(w, cases[i].w, 1e-9) << i;
    EXPECT_NEAR(h, cases[i].h, 1e-9) << i;
  }
  double w = -1, h = -1;
  f.GetFrameSize(9, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  QVEFlexPage* page = nullptr;
  EXPECT_EQ(f.GetFrame(0, &page), 4);  // no structure
  EXPECT_EQ(page, nullptr);
  EXPECT_EQ(f.GetFrame(0, nullptr), 6);
}

}  // namespace

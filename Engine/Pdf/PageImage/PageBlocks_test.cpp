// Blocks of the reduced mask and the column areas of a page.
#include <gtest/gtest.h>

#include "Engine/Pdf/PageImage/Header/PageImageAnalyzer.h"
#include "Engine/Pdf/PageImage/PageImageTestUtil.h"

namespace {

using namespace pageimagetest;

struct Found {
  std::vector<IntRect> blocks, pictures;
};

Found Blocks(PageImageAnalyzer* a, const Page& p) {
  const int32_t mw = p.w / 4 + 2, mh = p.h / 2 + 2;
  std::vector<uint8_t> mask(static_cast<size_t>(mw) * mh), scratch(p.px.size());
  int32_t inv = 0, t = 0;
  PageImageAnalyzer::Binarize(mask.data(), p.px.data(), p.w, p.h, p.w, &inv, false, true, 0, &t);
  const IntRect* blocks = nullptr;
  const IntRect* pictures = nullptr;
  int32_t n = 0, m = 0;
  a->FindBlocks(p.px.data(), p.w, p.h, mask.data(), mw, mh, inv, t, scratch.data(), &blocks, &n,
                &pictures, &m);
  Found f;
  f.blocks.assign(blocks, blocks + n);
  f.pictures.assign(pictures, pictures + m);
  return f;
}

// A word of `glyphs` boxes 9 wide with 3-pixel gaps; returns its right edge.
int32_t Word(Page* p, int32_t x, int32_t y, int32_t glyphs, int32_t height) {
  for (int32_t k = 0; k < glyphs; ++k, x += 12) p->Fill(x, y, x + 8, y + height - 1, 0);
  return x - 4;
}

bool Covers(const IntRect& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return r.x0 <= x0 && r.y0 <= y0 && r.x1 >= x1 && r.y1 >= y1;
}

TEST(PageBlocksTest, FrameIsNotABlock) {
  Page p(800, 1000);
  p.Frame(8, 8, 791, 991, 3);
  Word(&p, 100, 200, 6, 14);
  PageImageAnalyzer a;
  const Found f = Blocks(&a, p);
  ASSERT_EQ(1u, f.blocks.size());
  EXPECT_TRUE(Covers(f.blocks[0], 100, 200, 160, 213));
  EXPECT_LT(f.blocks[0].x1, 200);
}

TEST(PageBlocksTest, WordGapsJoinWithinTheTolerance) {
  struct Case {
    int32_t gap;
    size_t blocks;
  } cases[] = {{20, 1}, {30, 2}};
  for (const Case& c : cases) {
    Page p(800, 600);
    const int32_t end = Word(&p, 100, 200, 5, 16);
    Word(&p, end + 1 + c.gap, 200, 5, 16);
    PageImageAnalyzer a;
    EXPECT_EQ(c.blocks, Blocks(&a, p).blocks.size()) << "gap " << c.gap;
  }
}

TEST(PageBlocksTest, BlackBoxStaysApartFromText) {
  Page p(800, 600);
  p.Fill(100, 200, 299, 299, 0);  // solid box
  const int32_t end = Word(&p, 310, 240, 5, 14);
  Word(&p, end + 10, 240, 5, 14);
  PageImageAnalyzer a;
  const Found f = Blocks(&a, p);
  ASSERT_EQ(2u, f.blocks.size());
  bool box = false, words = false;
  for (const IntRect& r : f.blocks) {
    box |= Covers(r, 100, 200, 299, 299) && r.x1 < 305;
    words |= Covers(r, 312, 240, end + 60, 253) && r.x0 > 300;
  }
  EXPECT_TRUE(box);
  EXPECT_TRUE(words);
}

TEST(PageBlocksTest, EdgeShadowsAreDropped) {
  Page p(800, 1000);
  p.Fill(0, 100, 25, 700, 40);      // left shadow, taller than a quarter
  p.Fill(780, 200, 799, 900, 40);   // right shadow
  TextLines(&p, 200, 600, 300, 3, 14, 30);
  PageImageAnalyzer a;
  const Found f = Blocks(&a, p);
  ASSERT_FALSE(f.blocks.empty());
  for (const IntRect& r : f.blocks) {
    EXPECT_GT(r.x0, 150);
    EXPECT_LT(r.x1, 650);
  }
}

TEST(PageBlocksTest, FramedBoxKeepsItsLines) {
  Page p(1000, 1000);
  p.Frame(200, 200, 700, 500, 3);
  TextLines(&p, 240, 660, 240, 7, 14, 30);
  PageImageAnalyzer a;
  const Found f = Blocks(&a, p);
  ASSERT_FALSE(f.blocks.empty());
  bool lines = false;
  for (const IntRect& r : f.blocks) {
    EXPECT_FALSE(Covers(r, 202, 202, 698, 498)) << r.x0 << "," << r.y0 << " " << r.x1 << "," << r.y1;
    lines |= r.y0 >= 230 && r.y1 <= 470 && r.x0 >= 230 && r.x1 <= 670;
  }
  EXPECT_TRUE(lines);
}

TEST(PageBlocksTest, HeadingOverEvenLinesIsSplit) {
  Page p(900, 800);
  TextLines(&p, 100, 500, 100, 1, 20, 30);       // the heading, 20 high
  TextLines(&p, 100, 700, 130, 6, 14, 22);       // six lines of 14, 8 apart
  PageImageAnalyzer a;
  const Found f = Blocks(&a, p);
  bool heading = false, body = false;
  for (const IntRect& r : f.blocks) {
    heading |= r.y0 <= 100 && r.y1 <= 124 && r.y1 >= 118;
    body |= r.y0 >= 120 && r.y0 <= 132 && r.y1 >= 130 + 5 * 22 + 13;
  }
  EXPECT_TRUE(heading);
  EXPECT_TRUE(body);
}

TEST(PageBlocksTest, ParagraphLinesJoin) {
  Page p(900, 800);
  TextLines(&p, 100, 700, 100, 8, 14, 22);
  PageImageAnalyzer a;
  const Found f = Blocks(&a, p);
  ASSERT_EQ(1u, f.blocks.size());
  EXPECT_TRUE(Covers(f.blocks[0], 101, 101, 690, 100 + 7 * 22 + 12));
}

Page TwoColumns(bool title, bool footer) {
  Page p(1240, 1754);
  if (title) TextLines(&p, 150, 1090, 120, 2, 28, 44);
  TextLines(&p, 100, 590, 260, 50, 14, 26);
  TextLines(&p, 650, 1140, 260, 50, 14, 26);
  if (footer) TextLines(&p, 100, 1140, 1640, 1, 14, 26);
  return p;
}

TEST(PageBlocksTest, ColumnAreasTable) {
  struct Case {
    bool title, footer;
    size_t areas;
  } cases[] = {{true, true, 4}, {true, false, 3}, {false, false, 2}};
  for (const Case& c : cases) {
    const Page p = TwoColumns(c.title, c.footer);
    PageImageAnalyzer a;
    const Found f = Blocks(&a, p);
    IntRect* areas = nullptr;
    int32_t n = 0;
    ASSERT_EQ(0, PageImageAnalyzer::FindColumns(p.px.data(), p.w, p.h, f.blocks.data(),
                                                static_cast<int32_t>(f.blocks.size()), &areas, &n))
        << c.title << c.footer;
    ASSERT_EQ(c.areas, static_cast<size_t>(n));
    int32_t k = 0;
    if (c.title) {
      EXPECT_GT(areas[0].y1, 120 + 44 + 28);  // below the title
      EXPECT_LT(areas[0].y1, 260);            // above the columns
      ++k;
    }
    const IntRect& left = areas[k];
    const IntRect& right = areas[k + 1];
    EXPECT_EQ(0, left.x0);
    EXPECT_EQ(p.w - 1, right.x1);
    EXPECT_GT(right.x0, 590);  // the gutter lies between the columns
    EXPECT_LT(right.x0, 650);
    EXPECT_EQ(right.x0 + 1, left.x1);
    if (c.footer) {
      EXPECT_GT(areas[3].y0, 260 + 49 * 26 + 14);
      EXPECT_LT(areas[3].y0, 1640);
    }
    std::free(areas);
  }
}

TEST(PageBlocksTest, NoAreasWithoutTwoColumns) {
  Page one(1240, 1754);
  TextLines(&one, 100, 1140, 200, 50, 14, 26);
  Page blankMiddle(1240, 1754);
  TextLines(&blankMiddle, 100, 400, 200, 50, 14, 26);
  TextLines(&blankMiddle, 840, 1140, 200, 50, 14, 26);
  for (const Page* p : {&one, &blankMiddle}) {
    PageImageAnalyzer a;
    const Found f = Blocks(&a, *p);
    IntRect* areas = reinterpret_cast<IntRect*>(1);
    int32_t n = -1;
    EXPECT_EQ(1, PageImageAnalyzer::FindColumns(p->px.data(), p->w, p->h, f.blocks.data(),
                                                static_cast<int32_t>(f.blocks.size()), &areas, &n));
    EXPECT_EQ(0, n);
    EXPECT_EQ(nullptr, areas);
  }
  EXPECT_EQ(5, PageImageAnalyzer::FindColumns(one.px.data(), one.w, one.h, nullptr, 0, nullptr,
                                              nullptr));
}

TEST(PageBlocksTest, ComponentsAndStackedLines) {
  // Label: a frame over the mask is dropped, a filled box is solid.
  const int32_t w = 100, h = 60;
  std::vector<uint8_t> mask(w * h, 0), visited(w * h, 0);
  for (int32_t x = 2; x < 98; ++x) mask[2 * w + x] = mask[57 * w + x] = 0xFF;
  for (int32_t y = 2; y < 58; ++y) mask[y * w + 2] = mask[y * w + 97] = 0xFF;
  for (int32_t y = 10; y < 22; ++y)
    for (int32_t x = 10; x < 55; ++x) mask[y * w + x] = 0xFF;
  for (int32_t x = 60; x < 70; ++x) mask[30 * w + x] = 0xFF;
  IntRect blocks[PageImageAnalyzer::kBlockListSize];
  uint8_t solid[PageImageAnalyzer::kBlockListSize] = {};
  int32_t n = 0;
  ASSERT_EQ(0, PageImageAnalyzer::LabelComponents(mask.data(), w, h, visited.data(), blocks, &n,
                                                  solid));
  ASSERT_EQ(2, n);
  EXPECT_EQ(10, blocks[0].x0);
  EXPECT_EQ(1, solid[0]);
  EXPECT_EQ(0, solid[1]);

  // Stacked lines inside a big block.
  std::vector<IntRect> list = {{10, 10, 200, 20}, {10, 30, 200, 40}, {10, 50, 200, 60},
                               {10, 70, 200, 80}, {0, 0, 300, 300}};
  const int32_t order[5] = {0, 1, 2, 3, 4};
  const uint8_t removed[5] = {};
  EXPECT_TRUE(PageImageAnalyzer::HasStackedLines(list.data(), order, 5, 4, removed));
  for (IntRect& r : list) r.x1 = r.x0 == 0 ? r.x1 : 110;  // lines narrower than half the box
  EXPECT_FALSE(PageImageAnalyzer::HasStackedLines(list.data(), order, 5, 4, removed));
  list[3].y0 = 75;  // a line of another height breaks the chain
  list[3].y1 = 80;
  EXPECT_FALSE(PageImageAnalyzer::HasStackedLines(list.data(), order, 5, 4, removed));
}

TEST(PageBlocksTest, TightenToInk) {
  Page p(100, 100);
  p.Fill(20, 30, 60, 40, 0);
  IntRect b[2] = {{16, 28, 57, 40}, {18, 29, 64, 39}};
  PageImageAnalyzer::TightenBlocks(b, 2, p.px.data(), 100, 100, 128);
  EXPECT_EQ(20, b[0].x0);  // moved right past empty columns
  EXPECT_EQ(29, b[0].y0);  // one row down past an empty top row
  EXPECT_EQ(60, b[0].x1);  // out to the ink within three columns
  EXPECT_EQ(40, b[1].y1);  // the ink row below joins
  EXPECT_EQ(60, b[1].x1);  // back past empty columns
}

}  // namespace

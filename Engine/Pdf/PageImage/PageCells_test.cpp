// Lines and cells of a block.
#include <gtest/gtest.h>

#include "Engine/Pdf/PageImage/Header/PageImageAnalyzer.h"
#include "Engine/Pdf/PageImage/PageImageTestUtil.h"

namespace {

using namespace pageimagetest;
using Span = PageImageAnalyzer::Span;

TEST(PageCellsTest, TenSquaresGiveTenCells) {
  Page p(800, 400);
  for (int32_t k = 0; k < 10; ++k) p.Frame(100 + 48 * k, 150, 139 + 48 * k, 189, 5);
  PageImageAnalyzer a;
  const Result r = Analyze(&a, p, true, true);
  ASSERT_EQ(0, r.rc);
  ASSERT_EQ(1u, r.lines.size());
  ASSERT_EQ(10u, r.lines[0].size());
  for (const IntRect& c : r.lines[0]) {
    EXPECT_NEAR(41, c.x1 - c.x0, 2);
    EXPECT_LE(c.y0, 150);
    EXPECT_GE(c.y1, 189);
  }
}

TEST(PageCellsTest, WideCellsSplit) {
  struct Case {
    int32_t width;
    std::vector<Span> expect;
  } cases[] = {
      {96, {{0, 48}, {48, 96}}},             // 2.4 pitches: two equal cells
      {104, {{0, 34}, {34, 68}, {68, 102}}},  // 2.6: three, the remainder dropped
  };
  for (const Case& c : cases) {
    Span cells[8] = {{0, c.width}};
    int32_t end = 1;
    PageImageAnalyzer::SplitWideCell(cells, 0, 0, &end, 40, false);
    ASSERT_EQ(static_cast<int32_t>(c.expect.size()), end) << c.width;
    for (int32_t k = 0; k < end; ++k) {
      EXPECT_EQ(c.expect[k].a, cells[k].a);
      EXPECT_EQ(c.expect[k].b, cells[k].b);
    }
  }
  // A pair spanning about two pitches shares its boundary instead.
  Span pair[2] = {{0, 60}, {60, 84}};
  int32_t end = 2;
  PageImageAnalyzer::SplitWideCell(pair, 0, 0, &end, 40, false);
  EXPECT_EQ(2, end);
  EXPECT_EQ(42, pair[0].b);
  EXPECT_EQ(42, pair[1].a);
  // A split past the cell list is refused.
  std::vector<Span> full(PageImageAnalyzer::kCellListSize);
  full[0] = {0, 120};
  end = PageImageAnalyzer::kCellListSize - 1;
  PageImageAnalyzer::SplitWideCell(full.data(), 0, 0, &end, 40, false);
  EXPECT_EQ(PageImageAnalyzer::kCellListSize - 1, end);
  EXPECT_EQ(120, full[0].b);
}

TEST(PageCellsTest, HalfStrokesMerge) {
  const Span bands[1] = {{0, 40}};
  Span cells[4] = {{0, 41}, {50, 66}, {70, 86}, {95, 136}};
  int32_t end = 4;
  PageImageAnalyzer::NormalizeCells(bands, 0, cells, 0, &end, false);
  ASSERT_EQ(3, end);
  EXPECT_EQ(50, cells[1].a);
  EXPECT_EQ(86, cells[1].b);
  EXPECT_EQ(95, cells[2].a);
}

std::vector<uint8_t> Mask(int32_t w, int32_t h) { return std::vector<uint8_t>(w * h, 0); }
void Ink(std::vector<uint8_t>* m, int32_t w, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x) (*m)[y * w + x] = 0xFF;
}

TEST(PageCellsTest, RowBandsTable) {
  struct Case {
    const char* what;
    int32_t width, inkX0, inkX1, inkRows;
    int32_t bands;
  } cases[] = {
      {"band of 4 dropped", 100, 10, 50, 3, 0},
      {"band of 5 kept", 100, 10, 50, 4, 1},
      {"rightmost 30 columns of a wide block", 320, 292, 318, 10, 0},
      {"just inside the reach", 320, 280, 318, 10, 1},
      {"a block of 300 reads every column", 300, 280, 298, 10, 1},
  };
  for (const Case& c : cases) {
    auto m = Mask(c.width, 40);
    Ink(&m, c.width, c.inkX0, 10, c.inkX1, 10 + c.inkRows - 1);
    Span bands[PageImageAnalyzer::kBandListSize];
    int32_t n = -1;
    EXPECT_EQ(0, PageImageAnalyzer::FindRowBands(m.data(), c.width, 40, bands, &n));
    EXPECT_EQ(c.bands, n) << c.what;
    if (n == 1) {
      EXPECT_EQ(9, bands[0].a);
      EXPECT_EQ(10 + c.inkRows, bands[0].b);
    }
  }
  auto tall = Mask(2, PageImageAnalyzer::kMaxBlockSide + 1);
  Span bands[PageImageAnalyzer::kBandListSize];
  int32_t n = 0;
  EXPECT_EQ(1, PageImageAnalyzer::FindRowBands(tall.data(), 2, PageImageAnalyzer::kMaxBlockSide + 1,
                                               bands, &n));
  auto wide = Mask(PageImageAnalyzer::kMaxBlockSide + 1, 2);
  Span cells[4];
  EXPECT_EQ(1, PageImageAnalyzer::FindColumnRuns(wide.data(), PageImageAnalyzer::kMaxBlockSide + 1,
                                                 Span{0, 1}, cells, &n));
}

TEST(PageCellsTest, InvertedBarIsOneCell) {
  const int32_t w = 400, h = 40;
  auto m = Mask(w, h);
  // Light text on a dark bar: wide runs and thin strokes.
  for (int32_t k = 0; k < 6; ++k) Ink(&m, w, 10 + 60 * k, 10, 10 + 60 * k + 50, 29);
  Ink(&m, w, 380, 10, 381, 29);
  const Span bands[1] = {{9, 30}};
  Span cells[PageImageAnalyzer::kCellListSize];
  int32_t ends[1] = {};
  PageImageAnalyzer::SplitBandsIntoCells(m.data(), w, bands, 1, cells, ends, 2, false);
  ASSERT_EQ(1, ends[0]);
  EXPECT_EQ(0, cells[0].a);
  EXPECT_EQ(w - 1, cells[0].b);
  // The same runs on a page that is not inverted are cut into cells.
  PageImageAnalyzer::SplitBandsIntoCells(m.data(), w, bands, 1, cells, ends, 1, false);
  EXPECT_GT(ends[0], 6);
}

TEST(PageCellsTest, AlignmentAcrossBands) {
  const Span bands[3] = {{0, 20}, {20, 40}, {40, 60}};
  // Grid text: every cell sits under one of the line above.
  const Span grid[6] = {{0, 20}, {20, 40}, {40, 60}, {0, 20}, {20, 40}, {40, 60}};
  const int32_t gridEnds[2] = {3, 6};
  EXPECT_FALSE(PageImageAnalyzer::CellsAlignAcrossBands(bands, 2, grid, gridEnds));
  // Proportional text: the second line's cells fall between.
  const Span prop[6] = {{0, 20}, {20, 40}, {40, 60}, {8, 22}, {30, 44}, {50, 70}};
  EXPECT_TRUE(PageImageAnalyzer::CellsAlignAcrossBands(bands, 2, prop, gridEnds));
  // Band 2 may line up with band 0 past a short band 1.
  const Span skip[5] = {{0, 20}, {20, 40}, {0, 4}, {0, 20}, {20, 40}};
  const int32_t skipEnds[3] = {2, 3, 5};
  EXPECT_FALSE(PageImageAnalyzer::CellsAlignAcrossBands(bands, 3, skip, skipEnds));
  EXPECT_FALSE(PageImageAnalyzer::CellsAlignAcrossBands(bands, 1, grid, gridEnds));
}

TEST(PageCellsTest, BlockOfUnalignedLinesIsCutLoosely) {
  // Two lines of narrow strokes, the second moved by 5 pixels: the cells of
  // the first cut do not line up, so the block is cut again loosely.
  Page p(400, 100);
  for (int32_t line = 0; line < 2; ++line) {
    for (int32_t m = 0; m < 30; ++m) {
      const int32_t x = 20 + 5 * line + 7 * m;
      p.Fill(x, 20 + 30 * line, x + 5, 39 + 30 * line, 0);
    }
  }
  const IntRect block{10, 15, 290, 75};
  const int32_t bw = block.x1 - block.x0 + 1, bh = block.y1 - block.y0 + 1;
  const uint8_t* origin = p.px.data() + block.y0 * p.w + block.x0;
  std::vector<uint8_t> mask(static_cast<size_t>(bw) * bh);
  int32_t inv = 0, t = 0;
  PageImageAnalyzer::Binarize(mask.data(), origin, bw, bh, p.w, &inv, false, false, 0, &t);
  Span bands[PageImageAnalyzer::kBandListSize];
  int32_t count = 0;
  ASSERT_EQ(0, PageImageAnalyzer::FindRowBands(mask.data(), bw, bh, bands, &count));
  ASSERT_EQ(2, count);
  std::vector<Span> tight(PageImageAnalyzer::kCellListSize), loose(PageImageAnalyzer::kCellListSize);
  int32_t tightEnds[2], looseEnds[2];
  PageImageAnalyzer::SplitBandsIntoCells(mask.data(), bw, bands, 2, tight.data(), tightEnds, inv,
                                         false);
  ASSERT_TRUE(PageImageAnalyzer::CellsAlignAcrossBands(bands, 2, tight.data(), tightEnds));
  int32_t end = 0;
  for (int32_t b = 0; b < 2; ++b) {
    const int32_t first = end;
    PageImageAnalyzer::FindColumnRuns(mask.data(), bw, bands[b], loose.data(), &end);
    PageImageAnalyzer::NormalizeCells(bands, b, loose.data(), first, &end, true);
    looseEnds[b] = end;
  }
  ASSERT_NE(tightEnds[1], looseEnds[1]);  // the two cuts differ here

  PageImageAnalyzer a;
  Page white(300, 100);
  ASSERT_EQ(0, Analyze(&a, white).rc);  // gives the analyser its cell array
  std::vector<uint8_t> scratch(p.px.size());
  ASSERT_EQ(0, a.SplitBlock(&block, p.px.data(), p.w, 0, false, 0, scratch.data()));
  ASSERT_EQ(2, a.blockLineEnds[0]);
  ASSERT_EQ(looseEnds[0], a.lineCellEnds[0]);
  ASSERT_EQ(looseEnds[1], a.lineCellEnds[1]);
  for (int32_t k = 0; k < looseEnds[1]; ++k) {
    const int32_t band = k < looseEnds[0] ? 0 : 1;
    EXPECT_EQ(loose[k].a + block.x0, a.cells[k].x0);
    EXPECT_EQ(loose[k].b + block.x0, a.cells[k].x1);
    EXPECT_EQ(bands[band].a + block.y0, a.cells[k].y0);
    EXPECT_EQ(bands[band].b + block.y0, a.cells[k].y1);
  }
  EXPECT_EQ(5, a.SplitBlock(nullptr, p.px.data(), p.w, 0, false, 1, scratch.data()));
}

TEST(PageCellsTest, ProportionalLinesTakeTheLooseNormalisation) {
  // Three lines of glyphs of mixed widths, not lined up: still about one
  // cell a glyph.
  Page p(900, 400);
  const int32_t widths[] = {6, 12, 9, 15, 7, 11};
  int32_t glyphs = 0;
  for (int32_t line = 0; line < 3; ++line) {
    int32_t x = 100 + 5 * line;
    for (int32_t k = 0; x < 700; ++k) {
      const int32_t gw = widths[(k + line) % 6];
      p.Fill(x, 100 + 30 * line, x + gw - 1, 115 + 30 * line, 0);
      x += gw + 3 + ((k % 5 == 4) ? 9 : 0);
      if (line == 0) ++glyphs;
    }
  }
  PageImageAnalyzer a;
  const Result r = Analyze(&a, p, false, false);
  ASSERT_EQ(0, r.rc);
  ASSERT_EQ(3u, r.lines.size());
  EXPECT_GT(r.lines[0].size(), static_cast<size_t>(glyphs) / 3);
  EXPECT_EQ(0, r.check);
}

}  // namespace

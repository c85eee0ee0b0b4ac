// The reflow's page analyser on made pages: text set too large for the block
// rules still gives its lines, in page pixels; picture pages stay pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "Engine/Pdf/Header/ReflowPiece.h"
#include "Engine/Pdf/PageImage/Header/ReflowPageAnalyzer.h"
#include "Engine/Pdf/PageImage/PageImageTestUtil.h"

namespace {

using pageimagetest::Page;

// Lines of "glyphs" glyph × height, 1/4 glyph apart, words of five.
void LargeText(Page* p, int32_t lines, int32_t glyph, int32_t height, int32_t leading) {
  for (int32_t l = 0; l < lines; ++l) {
    const int32_t y = 40 + l * leading;
    int32_t x = 30;
    for (int32_t k = 0; x + glyph < p->w - 30; ++k) {
      // An open glyph (a frame with a bar), not a solid block.
      p->Frame(x, y, x + glyph - 1, y + height - 1, 5);
      p->Fill(x, y + height / 2, x + glyph - 1, y + height / 2 + 4);
      x += glyph + glyph / 4 + (k % 5 == 4 ? glyph : 0);
    }
  }
}

struct Result {
  int32_t rc = -1, check = -1, lines = 0, cells = 0;
  bool inside = true;
};

Result AnalyseForReflow(const Page& p) {
  ReflowAnalyzerFactory previous = GetReflowAnalyzerFactory();
  InstallReflowPageAnalyzer();
  std::unique_ptr<IReflowPageAnalyzer> a = GetReflowAnalyzerFactory()();
  SetReflowAnalyzerFactory(previous);
  Result r;
  float angle = 0;
  int32_t regionCount = 0;
  IntRect* regions = nullptr;
  r.rc = a->Analyze(p.px.data(), p.w, p.h, p.w, 8, &angle, &regionCount, &regions);
  std::free(regions);
  if (r.rc != 0) return r;
  int32_t n = 0;
  const int32_t* blocks = nullptr;
  const int32_t* lines = nullptr;
  const IntRect* cells = nullptr;
  if (a->GetBlocks(&n, &blocks, &lines, &cells) != 0) return r;
  r.check = a->BuildLineRects(n, blocks, lines, cells);
  r.lines = blocks[n - 1];
  r.cells = r.lines > 0 ? lines[r.lines - 1] : 0;
  for (int32_t i = 0; i < r.cells; ++i) {
    const IntRect& c = cells[i];
    r.inside = r.inside && c.x0 >= 0 && c.y0 >= 0 && c.x1 < p.w && c.y1 < p.h && c.x0 <= c.x1 &&
               c.y0 <= c.y1;
  }
  return r;
}

TEST(ReflowPageAnalyzerTest, LargeTypeGivesLinesAndPicturesStayWhole) {
  struct Case {
    const char* what;
    int32_t glyph, height, lines;  // 0 lines: a photograph-like page
    int32_t check;
  } cases[] = {
      {"body text", 9, 12, 12, 0},
      {"title type, glyphs over 40 pixels", 40, 60, 5, 0},
      {"poster type", 60, 90, 3, 0},
      {"a page-sized picture", 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page p(713, 1009);
    if (c.lines > 0) {
      if (c.glyph < 20) {
        pageimagetest::TextLines(&p, 40, 670, 60, c.lines, c.height, 2 * c.height);
      } else {
        LargeText(&p, c.lines, c.glyph, c.height, 2 * c.height);
      }
    } else {
      for (int32_t y = 100; y < 800; ++y)
        for (int32_t x = 60; x < 650; ++x) p.at(x, y) = static_cast<uint8_t>((x * 7 + y * 3) % 200);
    }
    const Result r = AnalyseForReflow(p);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.check, c.check);
    EXPECT_TRUE(r.inside);
    if (c.check == 0) {
      EXPECT_GE(r.lines, c.lines);
      EXPECT_GE(r.cells, 5 * c.lines);
    }
  }
}

}  // namespace

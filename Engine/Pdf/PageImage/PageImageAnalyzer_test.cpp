// The analyser's arguments, thresholds, masks, skew and result checks.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "Engine/Pdf/PageImage/Header/PageImageAnalyzer.h"
#include "Engine/Pdf/PageImage/PageImageTestUtil.h"

namespace {

using namespace pageimagetest;

TEST(PageImageAnalyzerTest, ArgumentsAndSizes) {
  std::vector<uint8_t> small(64, 255);
  struct Case {
    int32_t w, h, bpp;
    bool nullAngle;
    int32_t rc;
  } cases[] = {
      {2500, 2001, 8, false, 1},    // over 5,000,000 pixels
      {300, 300, 16, false, 1},     // another depth
      {300, 300, 8, true, 5},       // a missing output
      {200, 300, 8, false, 1},      // below the half-resolution layout
      {300, 50, 8, false, 1},
      {65536, 65536, 8, false, 1},  // a product that wraps to 0 in 32 bits
  };
  for (const Case& c : cases) {
    PageImageAnalyzer a;
    const int64_t area = int64_t{c.w} * c.h;
    std::vector<uint8_t> page(area <= 5000000 ? static_cast<size_t>(area) * 4 : 16, 255);
    float angle = 0;
    int32_t n = 0;
    IntRect* areas = nullptr;
    EXPECT_EQ(c.rc, a.Analyze(page.data(), c.w, c.h, c.w * (c.bpp / 8), c.bpp, true, true,
                              c.nullAngle ? nullptr : &angle, &n, &areas))
        << c.w << "x" << c.h << " " << c.bpp;
    EXPECT_EQ(nullptr, areas);
  }
  PageImageAnalyzer a;
  float angle;
  int32_t n;
  IntRect* areas;
  EXPECT_EQ(5, a.Analyze(nullptr, 300, 300, 300, 8, true, true, &angle, &n, &areas));
  EXPECT_EQ(5, a.Analyze(small.data(), 300, 300, 300, 8, true, true, &angle, nullptr, &areas));
  int32_t count;
  const int32_t* bl;
  const int32_t* lc;
  const IntRect* cells;
  EXPECT_EQ(1, a.GetBlocks(&count, &bl, &lc, &cells));  // nothing analysed yet
  EXPECT_EQ(5, a.GetBlocks(nullptr, &bl, &lc, &cells));
}

TEST(PageImageAnalyzerTest, SlopeTable) {
  const int8_t* level = SkewSlopeTable(10);
  const int8_t* down = SkewSlopeTable(20);
  const int8_t* up = SkewSlopeTable(0);
  ASSERT_TRUE(level && down && up);
  EXPECT_EQ(nullptr, SkewSlopeTable(21));
  for (int k = 0; k < 1000; ++k) EXPECT_EQ(0, level[k]);
  EXPECT_EQ(87, down[999]);  // 999·tan 5° = 87.40
  EXPECT_EQ(-87, up[999]);
  // 0.5°: tan = 0.0087269; k = 172 gives 1.501 (rounds to 2), 171 gives 1.492.
  EXPECT_EQ(2, SkewSlopeTable(11)[172]);
  EXPECT_EQ(-1, SkewSlopeTable(9)[171]);
  EXPECT_EQ(-2, SkewSlopeTable(9)[172]);
}

TEST(PageImageAnalyzerTest, ThresholdTable) {
  struct Case {
    std::vector<uint8_t> px;
    int32_t threshold, mean;
  } cases[] = {
      {{0, 0, 255, 255}, 126, 127},    // two levels: their midpoint, less one
      {{200, 200, 200, 200}, 199, 200},  // one level: no upper class
      {{10, 10, 10, 10, 10, 10, 10, 250}, 129, 40},
  };
  for (const Case& c : cases) {
    int32_t t = -1, mean = -1;
    PageImageAnalyzer::ComputeThreshold(c.px.data(), static_cast<int32_t>(c.px.size()), 1, 0, 1,
                                        &t, true, &mean);
    EXPECT_EQ(c.threshold, t);
    EXPECT_EQ(c.mean, mean);
  }
}

TEST(PageImageAnalyzerTest, BinarizeModesAndInversion) {
  Page p(400, 100);
  p.Fill(40, 20, 99, 39, 0);
  std::vector<uint8_t> half((400 / 4 + 2) * (100 / 2 + 2));
  int32_t inv = 0, t = 0;
  PageImageAnalyzer::Binarize(half.data(), p.px.data(), 400, 100, 400, &inv, false, true, 0, &t);
  EXPECT_EQ(1, inv);
  EXPECT_GE(t, 0);
  EXPECT_LT(t, 255);
  const int32_t mw = 102;
  EXPECT_EQ(0xFF, half[(20 / 2 + 1) * mw + 40 / 4 + 1]);  // covers source (40, 20)
  EXPECT_EQ(0, half[(20 / 2) * mw + 40 / 4 + 1]);         // the row above
  EXPECT_EQ(0, half[0]);
  // Light ink on a dark page: inverted, and the ink is the foreground.
  Page dark(400, 100, 30);
  dark.Fill(40, 20, 99, 39, 220);
  std::vector<uint8_t> full(400 * 100);
  PageImageAnalyzer::Binarize(full.data(), dark.px.data(), 400, 100, 400, &inv, false, false, 0,
                              &t);
  EXPECT_EQ(2, inv);
  EXPECT_EQ(0xFF, full[30 * 400 + 50]);
  EXPECT_EQ(0, full[60 * 400 + 200]);
  EXPECT_EQ(0, full[30 * 400 + 0]);  // the frame is background
  // The minimum threshold and the brightness rule raise the threshold.
  Page grey(100, 20, 200);
  grey.Fill(10, 5, 20, 10, 0);
  PageImageAnalyzer::Binarize(full.data(), grey.px.data(), 100, 20, 100, &inv, false, false, 250,
                              &t);
  EXPECT_EQ(250, t);
  PageImageAnalyzer::Binarize(full.data(), grey.px.data(), 100, 20, 100, &inv, true, false, 0, &t);
  EXPECT_GE(t, 160);
}

TEST(PageImageAnalyzerTest, WindowSkewsCombine) {
  EXPECT_FLOAT_EQ(0.0f, PageImageAnalyzer::CombineWindowSkews(1.0f, 2.0f));
  EXPECT_FLOAT_EQ(1.25f, PageImageAnalyzer::CombineWindowSkews(1.0f, 1.5f));
  EXPECT_FLOAT_EQ(-0.5f, PageImageAnalyzer::CombineWindowSkews(-0.5f, -0.5f));
}

// A page of 60 text lines whose left and right halves descend by the given
// angles (degrees, to the right).
Page SkewedPage(int32_t w, int32_t h, double left, double right, int32_t lines = 60) {
  Page p(w, h);
  const double tl = std::tan(left * M_PI / 180), tr = std::tan(right * M_PI / 180);
  const int32_t leading = (h - 160) / std::max(lines, 1);
  TextLines(&p, 60, w / 2 - 10, 60, lines, 12, leading, [&](int32_t x) { return x * tl; });
  TextLines(&p, w / 2 + 10, w - 60, 60, lines, 12, leading,
            [&](int32_t x) { return (w / 2 + 10) * tl + (x - w / 2 - 10) * tr; });
  return p;
}

TEST(PageImageAnalyzerTest, SkewTable) {
  struct Case {
    const char* what;
    int32_t w, h;
    double left, right;
    int32_t lines;
    float angle;
  } cases[] = {
      {"straight", 1000, 1400, 0, 0, 60, 0.0f},
      {"descending 2 degrees", 1000, 1400, 2, 2, 60, -2.0f},
      {"rising 1 degree", 1000, 1400, -1, -1, 60, 1.0f},
      {"windows 1.0 and 2.0", 1000, 1400, 1, 2, 60, 0.0f},
      {"windows 1.0 and 1.5", 1000, 1400, 1, 1.5, 60, -1.25f},
      {"too few lines", 1000, 1400, 2, 2, 6, 0.0f},
      {"over 2000 wide", 2100, 1400, 2, 2, 60, 0.0f},
  };
  for (const Case& c : cases) {
    PageImageAnalyzer a;
    const Result r = Analyze(&a, SkewedPage(c.w, c.h, c.left, c.right, c.lines));
    EXPECT_EQ(0, r.rc) << c.what;
    EXPECT_NEAR(c.angle, r.angle, 1e-5) << c.what;
  }
}

TEST(PageImageAnalyzerTest, TurnedPageIsStraightened) {
  Page p(900, 1200);
  TextLines(&p, 60, 840, 60, 40, 14, 26);
  const Page turned = Rotate(p, 2.0);
  PageImageAnalyzer a;
  const Result r = Analyze(&a, turned, true, false);
  ASSERT_EQ(0, r.rc);
  EXPECT_NEAR(-2.0f, r.angle, 1e-5);
  // Level lines after straightening: each line about as high as its glyphs
  // (a line left at 2° would span 27 more rows over its 780 columns).
  ASSERT_GE(r.lines.size(), 35u);
  int32_t tallest = 0;
  for (const auto& line : r.lines) {
    if (!line.empty()) tallest = std::max(tallest, line[0].y1 - line[0].y0);
  }
  EXPECT_LE(tallest, 22);
  EXPECT_EQ(0, r.check);
}

TEST(PageImageAnalyzerTest, WhiteAndInvertedPages) {
  PageImageAnalyzer a;
  Result white = Analyze(&a, Page(800, 1000));
  EXPECT_EQ(0, white.rc);
  int32_t count;
  const int32_t* bl;
  const int32_t* lc;
  const IntRect* cells;
  EXPECT_EQ(1, a.GetBlocks(&count, &bl, &lc, &cells));
  EXPECT_TRUE(white.areas.empty());

  Page dark(800, 1000, 20);
  TextLines(&dark, 60, 740, 60, 30, 14, 28, [](int32_t) { return 0.0; }, 9, 235);
  int32_t inv = 0, t = 0;
  std::vector<uint8_t> mask((800 / 4 + 2) * (1000 / 2 + 2));
  PageImageAnalyzer::Binarize(mask.data(), dark.px.data(), 800, 1000, 800, &inv, false, true, 0,
                              &t);
  EXPECT_EQ(2, inv);
  const Result r = Analyze(&a, dark);
  EXPECT_EQ(0, r.rc);
  EXPECT_FALSE(r.lines.empty());
}

TEST(PageImageAnalyzerTest, CheckTextLinesTable) {
  std::vector<IntRect> cells(100);
  struct Case {
    std::vector<int32_t> cellsPerLine;
    int32_t rc;
  } cases[] = {
      {{10, 12, 9, 11}, 0},    // lines of text
      {{1, 2, 1, 3, 1}, 1},    // a picture page: few cells a line
      {{1, 1, 1, 40}, 0},      // most cells sit in long lines
      {{6, 1, 1, 1, 2}, 1},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> lineEnds;
    int32_t total = 0;
    for (int32_t n : c.cellsPerLine) lineEnds.push_back(total += n);
    const int32_t blockEnds[1] = {static_cast<int32_t>(lineEnds.size())};
    EXPECT_EQ(c.rc, CheckTextLines(1, blockEnds, lineEnds.data(), cells.data()));
  }
  const int32_t one[1] = {1};
  EXPECT_EQ(1, CheckTextLines(0, one, one, cells.data()));
  EXPECT_EQ(1, CheckTextLines(1, one, one, nullptr));
}

TEST(PageImageAnalyzerTest, PicturePageIsNotText) {
  Page p(800, 1000);
  uint32_t seed = 7;
  for (int32_t y = 100; y < 900; ++y) {
    for (int32_t x = 100; x < 700; ++x) {
      seed = seed * 1103515245u + 12345u;
      p.at(x, y) = static_cast<uint8_t>(((x / 40 + y / 40) % 2) * 120 + ((seed >> 16) % 100));
    }
  }
  PageImageAnalyzer a;
  const Result r = Analyze(&a, p);
  ASSERT_EQ(0, r.rc);
  EXPECT_EQ(1, r.check);
}

TEST(PageImageAnalyzerTest, GreyConversion) {
  // 4 × 4 of 32-bit pixels to 2 × 2: each cell the mean of its four.
  std::vector<uint8_t> src(4 * 4 * 4, 255);
  for (int i = 0; i < 4; ++i) {  // top-left cell black
    const int x = i % 2, y = i / 2;
    std::memset(&src[(y * 4 + x) * 4], 0, 3);
  }
  uint8_t dst[4] = {};
  ASSERT_EQ(1, DownscaleToGray(src.data(), 4, 4, dst, 2, 2));
  EXPECT_EQ(0, dst[0]);
  EXPECT_EQ(255, dst[1]);
  EXPECT_EQ(0, DownscaleToGray(src.data(), 4, 4, dst, 4, 2));  // not smaller
  EXPECT_EQ(1, ExtractGrayChannel(src.data(), 4, 4, dst, 2, 2));
  const uint8_t grey[6] = {0, 30, 60, 90, 120, 150};
  uint8_t out[2] = {};
  ASSERT_EQ(1, AreaAverageGray(grey, 6, 1 + 0, out, 2, 1) == 0 ? 1 : 0);  // height not smaller
  const uint8_t tall[12] = {0, 30, 60, 90, 120, 150, 0, 30, 60, 90, 120, 150};
  ASSERT_EQ(1, AreaAverageGray(tall, 6, 2, out, 2, 1));
  EXPECT_EQ(30, out[0]);   // (0 + 30 + 60) × 2 / 6
  EXPECT_EQ(120, out[1]);
}

TEST(PageImageAnalyzerTest, AnalysersOnTwoThreadsMatchOneAfterTheOther) {
  Page one(900, 1200), two(1000, 1300);
  TextLines(&one, 60, 840, 60, 40, 14, 26);
  TextLines(&two, 60, 480, 80, 40, 12, 28);
  TextLines(&two, 520, 940, 80, 40, 12, 28);
  const Page turned = Rotate(one, 1.5);
  PageImageAnalyzer a1, a2;
  const Result s1 = Analyze(&a1, turned), s2 = Analyze(&a2, two);
  Result t1, t2;
  PageImageAnalyzer b1, b2;
  std::thread th1([&] { t1 = Analyze(&b1, turned); });
  std::thread th2([&] { t2 = Analyze(&b2, two); });
  th1.join();
  th2.join();
  auto same = [](const Result& x, const Result& y) {
    if (x.rc != y.rc || x.angle != y.angle || x.lines.size() != y.lines.size()) return false;
    if (x.areas.size() != y.areas.size()) return false;
    for (size_t i = 0; i < x.lines.size(); ++i) {
      if (x.lines[i].size() != y.lines[i].size()) return false;
      for (size_t k = 0; k < x.lines[i].size(); ++k) {
        if (std::memcmp(&x.lines[i][k], &y.lines[i][k], sizeof(IntRect)) != 0) return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(same(s1, t1));
  EXPECT_TRUE(same(s2, t2));
  EXPECT_FALSE(s1.lines.empty());
}

TEST(PageImageAnalyzerTest, LinesAndCellsPastTheTablesAreDropped) {
  // Over 1,100 lines of 5 × 5 dots, 49 a line, in paragraphs of 40 lines:
  // more lines than the line table and more cells than the cell array hold.
  Page p(400, 12400);
  int32_t drawn = 0;
  for (int32_t y = 10; y + 5 < p.h - 10; y += (++drawn % 40 == 0) ? 55 : 10) {
    for (int32_t x = 8; x + 5 < p.w - 8; x += 8) p.Fill(x, y, x + 4, y + 4, 0);
  }
  ASSERT_GT(drawn, 1000);
  PageImageAnalyzer a;
  const Result r = Analyze(&a, p, false, false);
  ASSERT_EQ(0, r.rc);
  EXPECT_EQ(1000u, r.lines.size());  // the line table is full
  size_t cells = 0;
  for (const auto& line : r.lines) {
    cells += line.size();
    for (const IntRect& c : line) {
      EXPECT_GE(c.x0, 0);
      EXPECT_LT(c.x1, p.w + 1);
      EXPECT_LT(c.y1, p.h + 1);
    }
  }
  EXPECT_EQ(20000u, cells);  // and so is the cell array
}

}  // namespace

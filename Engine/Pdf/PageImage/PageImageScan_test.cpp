// Test-made scans: text drawn by the glyph engine in one and two columns,
// with a title and a picture box, turned so that lines descend 1.5° to the
// right, then analysed.
#include <gtest/gtest.h>

#include <string>

#include "Engine/Pdf/PageImage/Header/PageImageAnalyzer.h"
#include "Engine/Pdf/PageImage/PageImageTestUtil.h"

namespace {

using namespace pageimagetest;

const char32_t kLatin[] =
    U"Scanned books carry no text so each page is cut into lines and cells and laid out again "
    U"for the reader who turns the pages of an old volume on a small screen while travelling ";
const char32_t kCjk[] =
    U"我们的人在这中国大学生时候可以是一个不有了和上下年月日水火山石田土木金天地风云书读写字"
    U"东西南北春夏秋冬花草树林江河湖海前后左右长短高低多少";

struct Column {
  int32_t x0, x1;
};

// Lays text into a column; returns the characters of each line.
std::vector<int32_t> Typeset(GlyphPen* pen, Page* p, const char32_t* text, bool cjk, int32_t size,
                             Column col, int32_t top, int32_t lines, int32_t leading,
                             size_t* cursor) {
  std::vector<int32_t> counts;
  const size_t length = std::char_traits<char32_t>::length(text);
  for (int32_t l = 0; l < lines; ++l) {
    const int32_t baseline = top + l * leading + size;
    int32_t x = col.x0, n = 0;
    while (true) {
      if (!cjk) {
        // Whole words only.
        size_t e = *cursor;
        while (text[e % length] != U' ') ++e;
        const int32_t wordWidth = static_cast<int32_t>(e - *cursor) * size * 6 / 10;
        if (x + wordWidth > col.x1) break;
        for (; *cursor < e; ++*cursor, ++n) x += pen->Draw(p, text[*cursor % length], false, size, x, baseline);
        x += pen->Draw(p, U' ', false, size, x, baseline);
        *cursor = (e + 1) % length;
      } else {
        if (x + size > col.x1) break;
        x += pen->Draw(p, text[*cursor % length], true, size, x, baseline);
        *cursor = (*cursor + 1) % length;
        ++n;
      }
    }
    counts.push_back(n);
  }
  return counts;
}

void ExpectLevelLines(const Result& r, int32_t size) {
  ASSERT_FALSE(r.lines.empty());
  int32_t tall = 0;
  for (const auto& line : r.lines) {
    if (line.size() >= 5 && line[0].y1 - line[0].y0 > size * 3 / 2 + 4) ++tall;
  }
  // A line left at 1.5° would stand 10 rows taller over 400 columns.
  EXPECT_LE(tall, static_cast<int32_t>(r.lines.size()) / 10);
}

TEST(PageImageScanTest, LatinOneColumn) {
  GlyphPen pen;
  if (!pen.HaveLatin()) GTEST_SKIP() << "no Latin font";
  Page p(1240, 1754);
  size_t cursor = 0;
  Typeset(&pen, &p, kLatin, false, 24, {120, 1120}, 150, 36, 40, &cursor);
  const Page turned = Rotate(p, 1.5);
  PageImageAnalyzer a;
  const Result r = Analyze(&a, turned);
  ASSERT_EQ(0, r.rc);
  EXPECT_NEAR(-1.5f, r.angle, 1e-5);
  EXPECT_TRUE(r.areas.empty());
  EXPECT_GE(r.lines.size(), 34u);
  EXPECT_LE(r.lines.size(), 38u);
  ExpectLevelLines(r, 24);
  EXPECT_EQ(0, r.check);
}

TEST(PageImageScanTest, LatinTwoColumnsWithTitleAndPicture) {
  GlyphPen pen;
  if (!pen.HaveLatin()) GTEST_SKIP() << "no Latin font";
  Page p(1240, 1754);
  size_t cursor = 0;
  Typeset(&pen, &p, kLatin, false, 44, {200, 1040}, 100, 1, 60, &cursor);  // title
  Typeset(&pen, &p, kLatin, false, 22, {100, 590}, 260, 34, 38, &cursor);
  Typeset(&pen, &p, kLatin, false, 22, {650, 1140}, 260, 20, 38, &cursor);
  p.Fill(660, 1060, 1130, 1560, 90);  // the picture box
  const Page turned = Rotate(p, 1.5);
  const int32_t dx = (turned.w - p.w) / 2;
  PageImageAnalyzer a;
  const Result r = Analyze(&a, turned);
  ASSERT_EQ(0, r.rc);
  EXPECT_NEAR(-1.5f, r.angle, 1e-5);
  ASSERT_GE(r.areas.size(), 3u);
  // Title area first, then the two column areas split inside the gutter.
  EXPECT_LT(r.areas[0].y1, 260 + (turned.h - p.h) / 2 + 10);
  const IntRect& left = r.areas[1];
  const IntRect& right = r.areas[2];
  EXPECT_GT(right.x0, 590 + dx - 10);
  EXPECT_LT(right.x0, 650 + dx + 10);
  EXPECT_EQ(right.x0 + 1, left.x1);
  ExpectLevelLines(r, 22);
  EXPECT_EQ(0, r.check);
}

TEST(PageImageScanTest, CjkTwoColumnsCellPerCharacter) {
  GlyphPen pen;
  if (!pen.HaveCjk()) GTEST_SKIP() << "no CJK font";
  Page p(1240, 1754);
  size_t cursor = 0;
  const auto leftCounts = Typeset(&pen, &p, kCjk, true, 30, {100, 590}, 150, 30, 48, &cursor);
  const auto rightCounts = Typeset(&pen, &p, kCjk, true, 30, {650, 1140}, 150, 30, 48, &cursor);
  const Page turned = Rotate(p, 1.5);
  const int32_t dx = (turned.w - p.w) / 2;
  PageImageAnalyzer a;
  const Result r = Analyze(&a, turned);
  ASSERT_EQ(0, r.rc);
  EXPECT_NEAR(-1.5f, r.angle, 1e-5);
  ASSERT_EQ(2u, r.areas.size());
  EXPECT_GT(r.areas[1].x0, 590 + dx - 10);
  EXPECT_LT(r.areas[1].x0, 650 + dx + 10);
  ExpectLevelLines(r, 30);
  // Every line holds 16 characters: its cells within 10 % of them.
  ASSERT_EQ(leftCounts[0], 16);
  ASSERT_EQ(rightCounts[0], 16);
  ASSERT_EQ(60u, r.lines.size());
  for (size_t i = 0; i < r.lines.size(); ++i) {
    EXPECT_NEAR(16, static_cast<double>(r.lines[i].size()), 1.6) << "line " << i;
  }
  EXPECT_EQ(0, r.check);
}

}  // namespace

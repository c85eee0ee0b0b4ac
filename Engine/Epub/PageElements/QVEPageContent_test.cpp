// The content accessor over hand-built lists: text rectangles and lines,
// selection by points, the word under a point, and the same answers from a
// block turned a quarter for vertical writing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>

#include "Engine/Epub/PageElements/PageElementsTestUtil.h"
#include "Engine/Epub/PageElements/QVEPageQueryTestUtil.h"

using querytest::At;
using querytest::FakeObject;

static void PrintTo(const QV_FLOWPOSITION& p, std::ostream* os) {
  *os << "(" << p.chapter << ", " << p.paragraph << ", " << p.atom << ")";
}

namespace {

bool Near(const QV_BOX& a, const QV_BOX& b, double tol = 1e-3) {
  return std::fabs(a.x0 - b.x0) < tol && std::fabs(a.y0 - b.y0) < tol &&
         std::fabs(a.x1 - b.x1) < tol && std::fabs(a.y1 - b.y1) < tol;
}

// "hello world again" over three lines: "hello " | "world " | "again".
class PageContentTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    first_ = querytest::AddParagraph(&doc_, L"hello world again");
    page_.vertical = GetParam();
    page_.Line(L"hello ", 0, 0, 0, first_);
    page_.Line(L"world ", 1, 0, 0, first_ + 6);
    page_.Line(L"again", 2, 0, 0, first_ + 12);
    content_ = std::make_unique<QVEPageContent>(page_.list, page_.lines, &doc_,
                                                page_.vertical ? 1 : 0, 0);
  }
  QV_FLOWPOSITION A(int32_t offset) const { return At(0, first_ + offset); }
  QV_POS P(double x, double y) const { return page_.PointToPage({x, y}); }
  QV_BOX B(double x0, double y0, double x1, double y1) const {
    return page_.ToPage(QV_BOX(x0, y0, x1, y1));
  }

  QVEHTMLStructureDoc doc_{0};
  int32_t first_ = 0;
  querytest::Page page_;
  std::unique_ptr<QVEPageContent> content_;
};

TEST_P(PageContentTest, TextRectsFollowTheLines) {
  std::vector<QV_BOX> rects;
  ASSERT_EQ(content_->GetTextRects(A(2), A(9), 0, &rects), 0);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_TRUE(Near(rects[0], B(20, 0, 60, 25)));
  EXPECT_TRUE(Near(rects[1], B(0, 30, 30, 55)));
  EXPECT_EQ(content_->GetTextRects(A(2), A(2), 0, &rects), 5);
  EXPECT_EQ(content_->GetTextRects(A(3), A(2), 0, &rects), 5);
  EXPECT_EQ(content_->GetTextRects(A(2), A(3), 0, nullptr), 6);
}

TEST_P(PageContentTest, RectOutsideTheClipIsTheZeroBox) {
  content_->SetClipBox(B(0, 0, 200, 26));
  std::vector<QV_BOX> rects;
  ASSERT_EQ(content_->GetTextRects(A(0), A(9), 0, &rects), 0);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_TRUE(Near(rects[0], B(0, 0, 60, 25)));
  EXPECT_TRUE(Near(rects[1], QV_BOX()));
}

TEST_P(PageContentTest, SelectionByPoints) {
  struct Case {
    const char* what;
    QV_POS from, to;
    int32_t mode;
    int32_t begin, end;  // offsets from the paragraph's first character
  };
  const Case cases[] = {
      {"strict: right half of e ends after it", {2, 10}, {17, 10}, 1, 0, 2},
      {"strict: left half of e ends before it", {2, 10}, {13, 10}, 1, 0, 1},
      {"reversed points give the same range", {17, 10}, {2, 10}, 1, 0, 2},
      {"reversed inclusive range", {25, 40}, {25, 10}, 2, 2, 9},
      {"loose widens both ends to words", {25, 10}, {25, 40}, 3, 0, 11},
      {"below the last line: after the last element", {2, 10}, {100, 200}, 1, 0, 17},
      {"below the last line, left: before the last element", {2, 10}, {23, 200}, 1, 0, 16},
      {"lower half of a line gap is the lower line", {2, 10}, {13, 28}, 1, 0, 7},
      {"upper half of a line gap is the upper line", {2, 10}, {13, 26}, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QV_FLOWPOSITION b, e;
    ASSERT_EQ(content_->GetTextRangeByPoints(P(c.from.x, c.from.y), P(c.to.x, c.to.y), c.mode,
                                             &b, &e),
              0);
    EXPECT_EQ(b, A(c.begin));
    EXPECT_EQ(e, A(c.end));
  }
  QV_FLOWPOSITION b, e;
  EXPECT_EQ(content_->GetTextRangeByPoints(P(2, 10), P(2, 10), 1, &b, &e), 5);
  EXPECT_EQ(content_->GetTextRangeByPoints(P(2, 10), P(9, 10), 0, &b, &e), 5);
  EXPECT_EQ(content_->GetTextRangeByPoints(P(2, 10), P(9, 10), 1, &b, nullptr), 6);
}

TEST_P(PageContentTest, WordUnderAPoint) {
  struct Case {
    const char* what;
    QV_POS at;
    int32_t begin, end;
  };
  const Case cases[] = {
      {"first glyph of hello", {5, 12}, 0, 5},
      {"first glyph of world", {5, 42}, 6, 11},
      {"first glyph of again", {5, 72}, 12, 17},
      {"a space hits the next word", {55, 12}, 6, 11},
      {"lower half of the gap", {15, 28}, 6, 11},
      {"upper half of the gap", {15, 26}, 0, 5},
      {"right of a line's end", {150, 72}, 12, 17},
      {"below the last line", {15, 300}, 12, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QV_FLOWPOSITION b, e;
    ASSERT_EQ(content_->HitTestText(P(c.at.x, c.at.y), 1, &b, &e), 0);
    EXPECT_EQ(b, A(c.begin));
    EXPECT_EQ(e, A(c.end));
  }
  QV_FLOWPOSITION b;
  EXPECT_EQ(content_->HitTestText(P(5, 12), 1, &b, nullptr), 6);
}

INSTANTIATE_TEST_SUITE_P(Writing, PageContentTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return i.param ? "Vertical" : "Horizontal";
                         });

TEST(PageContent, InlineObjectSplitsTheRectOnlyInModeZero) {
  struct Case {
    const char* what;
    int32_t active, mode;
    size_t rects;
  };
  const Case cases[] = {
      {"mode 0: an image is no text", 2, 0, 2},
      {"mode 1: an active image is text", 2, 1, 1},
      {"mode 1: an inactive image is no text", 0, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    querytest::Page page;
    page.Glyph('a', 0, 0, At(0, 1));
    page.Add(std::make_unique<FakeObject>(QVE_ELE_IMAGE, QV_BOX(10, 0, 30, 25), At(0, 2), c.active));
    page.Glyph('b', 30, 0, At(0, 3));
    page.lines.push_back({At(0, 1), At(0, 4), QV_BOX(0, 0, 40, 25), nullptr});
    QVEPageContent content(page.list, page.lines, nullptr, 0, 0);
    std::vector<QV_BOX> rects;
    ASSERT_EQ(content.GetTextRects(At(0, 1), At(0, 4), c.mode, &rects), 0);
    ASSERT_EQ(rects.size(), c.rects);
    if (c.rects == 1) {
      EXPECT_TRUE(Near(rects[0], QV_BOX(0, 0, 40, 25)));
    }
  }
}

TEST(PageContent, TextLinesAtEachHeight) {
  QVEHTMLStructureDoc doc(0);
  querytest::Page page;
  page.Line(L"ab", 0, 0, 0, 1);
  page.Line(L"cd", 1, 0, 0, 3);
  QVEPageContent content(page.list, page.lines, &doc, 0, 0);
  const double heights[4][2] = {{0, 30}, {12.5, 42.5}, {20, 50}, {25, 55}};
  for (int type = 0; type < 4; ++type) {
    SCOPED_TRACE(type);
    std::vector<QV_BOX> segments;
    ASSERT_EQ(content.GetTextLines(At(0, 1), At(0, 5), type, &segments), 0);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_TRUE(Near(segments[0], QV_BOX(0, heights[type][0], 20, heights[type][0])));
    EXPECT_TRUE(Near(segments[1], QV_BOX(0, heights[type][1], 20, heights[type][1])));
  }
}

TEST(PageContent, NestedBlockAnswersThroughItsOwnAccessor) {
  QVEHTMLStructureDoc doc(0);
  const int32_t a = querytest::AddParagraph(&doc, L"top inner");
  QVEBlockEle inner(QVE_ELE_BLOCK, &doc, nullptr, nullptr, nullptr, 0);
  QVEBoundary boundary;
  boundary.box = QV_BOX(0, 30, 200, 55);
  inner.SetBoundary(boundary);
  inner.SetBegin(At(0, a + 4));
  // The inner block's own glyphs come from the block's adders.
  for (int i = 0; i < 5; ++i) {
    LG_LAYOUTITEM item = pagetest::GlyphItem(L"inner"[i], i * 10.0, 50, 20);
    item.box[1] = 30;
    item.box[2] = i * 10.0 + 10;
    item.box[3] = 55;
    ASSERT_NE(inner.AddText(item, nullptr, At(0, a + 4 + i), QVEPagePoint{}, 1), nullptr);
  }
  inner.AddLineRecord(At(0, a + 4), At(0, a + 9), QV_BOX(0, 30, 50, 55));
  querytest::Page page;
  page.Line(L"top ", 0, 0, 0, a);
  page.list.push_back(&inner);
  QVEPageContent content(page.list, page.lines, &doc, 0, 0);
  std::vector<QV_BOX> rects;
  ASSERT_EQ(content.GetTextRects(At(0, a), At(0, a + 9), 0, &rects), 0);
  ASSERT_EQ(rects.size(), 2u);
  // The inner block's rectangle comes first: it is handed out at once.
  EXPECT_TRUE(Near(rects[0], QV_BOX(0, 30, 50, 55)));
  EXPECT_TRUE(Near(rects[1], QV_BOX(0, 0, 40, 25)));
  QV_FLOWPOSITION b, e;
  ASSERT_EQ(content.HitTestText({15, 40}, 1, &b, &e), 0);
  EXPECT_EQ(b, At(0, a + 4));
  EXPECT_EQ(e, At(0, a + 9));
  ASSERT_EQ(content.GetTextRangeByPoints({2, 10}, {22, 40}, 1, &b, &e), 0);
  EXPECT_EQ(b, At(0, a));
  EXPECT_EQ(e, At(0, a + 6));
}

TEST(PageContent, EmptyListAndMissingFragment) {
  std::vector<QVEPageElement*> none;
  std::vector<QVEPageLineRecord> noLines;
  QVEPageContent empty(none, noLines, nullptr, 0, 0);
  QV_FLOWPOSITION b, e;
  std::vector<QV_BOX> rects;
  EXPECT_EQ(empty.GetTextRects(At(0, 0), At(0, 5), 0, &rects), 0);
  EXPECT_TRUE(rects.empty());
  EXPECT_EQ(empty.GetTextRangeByPoints({0, 0}, {5, 5}, 1, &b, &e), 1);
  EXPECT_EQ(empty.HitTestText({1, 1}, 1, &b, &e), 1);
  QVE_LINK_INFO link;
  EXPECT_EQ(empty.HitTestLink({1, 1}, &link), 4);
  EXPECT_EQ(empty.HitTestLink({1, 1}, nullptr), 6);
  // Without a fragment the loose selection keeps the points' positions.
  querytest::Page page;
  page.Line(L"ab cd", 0, 0, 0, 1);
  QVEPageContent bare(page.list, page.lines, nullptr, 0, 0);
  ASSERT_EQ(bare.GetTextRangeByPoints({15, 10}, {35, 10}, 3, &b, &e), 0);
  EXPECT_EQ(b, At(0, 2));
  EXPECT_EQ(e, At(0, 5));
  EXPECT_EQ(bare.HitTestText({15, 10}, 1, &b, &e), 1);
}

TEST(PageContent, WordLookupAtTheEdgesOfTheText) {
  QVEHTMLStructureDoc doc(0);
  const int32_t a = querytest::AddParagraph(&doc, L"ab  ");
  querytest::Page page;
  page.Line(L"ab  ", 0, 0, 0, a);
  // A glyph whose position lies past the chapter's paragraphs.
  page.Glyph('z', 0, 30, At(5, 0));
  page.lines.push_back({At(5, 0), At(5, 1), QV_BOX(0, 30, 10, 55), nullptr});
  QVEPageContent content(page.list, page.lines, &doc, 0, 0);
  QV_FLOWPOSITION b, e;
  EXPECT_EQ(content.HitTestText({5, 40}, 1, &b, &e), 5);
  // Only spaces follow the tapped one up to the line's end, and then a
  // glyph the fragment rejects: the tap moves on to that glyph.
  EXPECT_EQ(content.HitTestText({25, 10}, 1, &b, &e), 5);
  // With the spaces last in the list, the word before them answers.
  page.list.pop_back();
  page.lines.pop_back();
  QVEPageContent trailing(page.list, page.lines, &doc, 0, 0);
  ASSERT_EQ(trailing.HitTestText({35, 10}, 1, &b, &e), 0);
  EXPECT_EQ(b, At(0, a));
  EXPECT_EQ(e, At(0, a + 2));
}

}  // namespace

#include "Engine/Epub/Layout/Header/QVEHTMLListLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Header/QVEPageRecords.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Layout/Header/QVEHTMLSectionLayout.h"
#include "Engine/Epub/Layout/LayoutTestUtil.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"
#include "Engine/LayoutForge/Complex/Header/HTMLBlockProcessor.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/LayoutForge/TestSupport/ExactMetricsFont.h"

namespace {

std::u32string Text(const char32_t t[4]) { return std::u32string(t, 4); }

TEST(ListMarkerText, Table) {
  struct Case {
    int32_t type;
    int64_t n;
    bool drawn;
    std::u32string text;
  };
  const std::vector<Case> cases = {
      {1, 1, true, U"   \u2022"},
      {2, 7, true, U"   \u25E6"},
      {3, 0, true, U"   \u25AA"},
      {4, 1, true, U"  1."},
      {4, 42, true, U" 42."},
      {4, 999, true, U"999."},
      {4, 1000, true, U"    "},
      {4, 0, true, U"  0."},
      {4, -1, true, U"    "},
      {5, 1, true, U" 01."},
      {5, 10, true, U" 10."},
      {6, 10, true, U"  \u2179."},
      {6, 11, true, U"    "},
      {7, 12, true, U"  \u216B."},
      {7, 13, true, U"    "},
      {8, 26, true, U"  \u03CA."},
      {9, 1, true, U"  a."},
      {13, 26, true, U"  z."},
      {14, 3, true, U"  C."},
      {10, 27, true, U"    "},
      {15, 0x2605, true, U"   \u2605"},
      {15, 0, true, U"    "},
      {11, 1, false, U"    "},
      {12, 1, false, U"    "},
      {-1, 1, false, U"    "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.n);
    char32_t out[4] = {U'x', U'x', U'x', U'x'};
    const int32_t ch = c.type == 15 ? static_cast<int32_t>(c.n) : 0;
    EXPECT_EQ(QVEBuildListMarkerText(c.type, c.type == 15 ? 1 : c.n, ch, out), c.drawn);
    EXPECT_EQ(Text(out), c.text);
  }
}

TEST(ListMarkerText, ShownNumberNearTheInt32LimitsDoesNotWrap) {
  // base + start - 1 in 32 bits would wrap to a small in-range number.
  QVEHTMLLayoutOptions options;
  QVEHTMLListLayout l(&options, nullptr, nullptr, nullptr, std::numeric_limits<int32_t>::max());
  QVEHTMLNodeStyle style;
  style.list.type = 4;
  style.list.start = std::numeric_limits<int32_t>::max();
  QVEHTMLStructureNode n;
  n.style = &style;
  l.node = &n;
  EXPECT_TRUE(l.BuildMarkerText());
  EXPECT_EQ(Text(l.markerText), U"    ");
  QVEHTMLListLayout first(&options, nullptr, nullptr, nullptr, 1);
  first.node = &n;
  style.list.start = -1;  // unset counts from 1
  EXPECT_TRUE(first.BuildMarkerText());
  EXPECT_EQ(Text(first.markerText), U"  1.");
}

TEST(ListMarkerText, ImageSizeKeepsTheAspectForOneGivenSide) {
  struct Case {
    double gw, gh, w, h;
  };
  const std::vector<Case> cases = {
      {0, 0, 40, 20},   // own size
      {0, 10, 20, 10},  // height only
      {10, 0, 10, 5},   // width only
      {8, 8, 8, 8},     // both
  };
  for (const Case& c : cases) {
    double w = -1, h = -1;
    QVEListImageMarkerSize(40, 20, c.gw, c.gh, &w, &h);
    EXPECT_DOUBLE_EQ(w, c.w);
    EXPECT_DOUBLE_EQ(h, c.h);
  }
}

class ListTest : public ::testing::Test {
 protected:
  void Parse(const std::string& body, const std::string& css = "") {
    parsed = qve_layout_test::ParseChapter(body, css);
    ASSERT_NE(parsed.driver, nullptr);
    doc = parsed.driver->structureDoc.get();
    const LG_BOX box(0, 0, 600, 800);
    proc.reset(LG_CreateHTMLBlockProcessor(&box, 0, 96, nullptr, nullptr, &font));
    ASSERT_NE(proc, nullptr);
  }
  // The body laid out into root over a page of the given height.
  int32_t LayOutBody(QVEBlockEle* root, double height = 800,
                     const QV_FLOWPOSITION* from = nullptr,
                     std::vector<const QVEHTMLStructureNode*> resume = {},
                     QV_FLOWPOSITION* next = nullptr) {
    const QVEHTMLStructureNode* n = doc->GetFirstNode();
    QVEHTMLSectionLayout s(&options, doc, proc.get(), root);
    s.node = n;
    s.endNode = n->partner;
    s.startPosition = from ? *from : n->position;
    s.endPosition = n->partner->position;
    s.contentArea.box = QV_BOX(0, 0, 600, height);
    s.contentBox = s.pageBox = QV_BOX(0, 0, 600, height);
    s.contentOriginBox = QV_BOX(0, 0, 600, 0);
    s.firstPageTop = 1;
    s.startsAtPageTop = 1;
    s.referenceStart = s.startPosition;
    s.decoParam.bodyFontFamily = L"cjk";
    s.elementFlags = 255;
    s.resumePath = std::move(resume);
    const int32_t r = s.Layout();
    if (next) *next = s.nextPosition;
    lastResume = s.stopNode;
    return r;
  }
  static void Blocks(QVEBlockEle& b, std::vector<QVEPageElement*>* out) {
    for (QVEPageElement* e : b.GetOrderedChildren()) {
      if (e->GetKind() != QVE_ELE_BLOCK) continue;
      out->push_back(e);
      Blocks(*static_cast<QVEBlockEle*>(e), out);
    }
  }
  // Marker blocks: their text never takes part in positions.
  std::vector<std::u32string> Markers(QVEBlockEle& root, std::vector<QV_BOX>* boxes = nullptr) {
    std::vector<QVEPageElement*> all;
    Blocks(root, &all);
    std::vector<std::u32string> out;
    for (QVEPageElement* e : all) {
      if (e->GetKind() != QVE_ELE_BLOCK) continue;
      auto* b = static_cast<QVEBlockEle*>(e);
      if (!(b->GetBegin() == QV_FLOWPOSITION()) || b->GetEnd().paragraph != 1 ||
          b->GetEnd().chapter != 0 || b->GetEnd().atom != 0 || b == &root)
        continue;
      std::vector<QVEPageElement*> inner;
      b->CollectElements(&inner);
      std::u32string text;
      for (QVEPageElement* t : inner) {
        if (t->GetKind() != QVE_ELE_TEXT) continue;
        QVE_TEXT_INFO info;
        static_cast<QVETextEle*>(t)->GetTextInfo(&info);
        std::free(info.fontFamily);
        text += static_cast<char32_t>(info.character);
      }
      if (text.size() > 4 || b->GetOrderedChildren().size() > 8) continue;  // a list's own block
      out.push_back(text);
      if (boxes) boxes->push_back(b->GetOuterBox());
    }
    return out;
  }

  QVEHTMLLayoutOptions options;
  ExactMetricsFont font;
  qve_layout_test::ParsedChapter parsed;
  const QVEHTMLStructureDoc* doc = nullptr;
  std::unique_ptr<IHTMLBlockProcessor> proc;
  const QVEHTMLStructureNode* lastResume = nullptr;
};

TEST_F(ListTest, ItemsGetNumberedMarkersLeftOfTheirBox) {
  Parse("<ol style=\"list-style-type: decimal\"><li>one</li><li>two</li>"
        "<li>three</li></ol><dl><dt>term</dt><dd>meaning</dd></dl>",
        "li, dd, dt { margin-left: 80px; }");
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  ASSERT_EQ(LayOutBody(&root), 1);
  std::vector<QV_BOX> boxes;
  const std::vector<std::u32string> m = Markers(root, &boxes);
  ASSERT_EQ(m.size(), 3u);  // dd and dt get none
  for (size_t i = 0; i < m.size(); ++i) {
    EXPECT_NE(m[i].find(static_cast<char32_t>(U'1' + i)), std::u32string::npos) << i;
    EXPECT_LE(boxes[i].x1, 80 + 40);  // the item's margin and at most the list's padding
    EXPECT_GE(boxes[i].x0, 0);
  }
  EXPECT_LT(boxes[0].y0, boxes[1].y0);
}

TEST_F(ListTest, NumberingContinuesThroughAFloatingItem) {
  Parse("<ol style=\"list-style-type: upper-roman\"><li>one</li>"
        "<li style=\"float: left; width: 300px\">two</li><li>three</li></ol>",
        "li { margin-left: 80px; }");
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  ASSERT_EQ(LayOutBody(&root), 1);
  const std::vector<std::u32string> m = Markers(root);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_NE(m[0].find(U'\u2160'), std::u32string::npos);
  EXPECT_NE(m[1].find(U'\u2161'), std::u32string::npos);
  EXPECT_NE(m[2].find(U'\u2162'), std::u32string::npos);
}

TEST_F(ListTest, MarkerOutsideTheContentBoxIsRemoved) {
  Parse("<ul><li>one</li><li>two</li></ul><ol><li>three</li></ol>",
        "ul { list-style-type: disc; margin: 0; padding: 0; } li { margin: 0; } "
        "ol { list-style-type: none; }");
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  ASSERT_EQ(LayOutBody(&root), 1);
  EXPECT_TRUE(Markers(root).empty());
}

TEST_F(ListTest, ResumedItemHasNoMarkerAndNumberingCountsFromTheResumeNode) {
  std::string items;
  for (int i = 0; i < 40; ++i) items += "<li>item text long enough to take a line</li>";
  Parse("<ol style=\"list-style-type: decimal\">" + items + "</ol>", "li { margin-left: 60px; }");
  QVEBlockEle first(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  QV_FLOWPOSITION next;
  ASSERT_EQ(LayOutBody(&first, 200, nullptr, {}, &next), 2);
  const size_t onFirst = Markers(first).size();
  ASSERT_GT(onFirst, 1u);
  ASSERT_LT(onFirst, 40u);
  // The next page starts at the next item's start: its numbering starts
  // from the items this walk visits.
  QVEBlockEle second(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  ASSERT_EQ(LayOutBody(&second, 200, &next), 2);
  const std::vector<std::u32string> m = Markers(second);
  ASSERT_FALSE(m.empty());
  EXPECT_NE(m[0].find(U'1'), std::u32string::npos);
}

TEST_F(ListTest, ItemResumedMidwayHasNoMarker) {
  Parse("<ul style=\"list-style-type: disc\"><li>" + std::string(400, 'a') +
            " b c d e f g h i j k l m n o p q r s t u v w x y z</li></ul>",
        "li { margin-left: 60px; }");
  const QVEHTMLStructureNode* li = nullptr;
  for (const QVEHTMLStructureNode* n = doc->GetNodeHead()->next; n; n = n->next)
    if (n->tag == QVE_TAG_LI && n->phase == 1) li = n;
  ASSERT_NE(li, nullptr);
  QV_FLOWPOSITION mid = li->position;
  mid.atom += 10;
  QVEHTMLListLayout l(&options, doc, proc.get(), nullptr, 1);
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  l.targetElement = &root;
  l.elementFlags = 255;
  l.node = li;
  l.endNode = li->partner;
  l.startPosition = mid;
  l.endPosition = li->partner->position;
  l.contentArea.box = QV_BOX(0, 0, 600, 800);
  l.contentBox = l.pageBox = QV_BOX(0, 0, 600, 800);
  l.contentOriginBox = QV_BOX(0, 0, 600, 0);
  l.referenceStart = mid;
  l.decoParam.bodyFontFamily = L"cjk";
  ASSERT_EQ(l.Layout(), 1);
  EXPECT_EQ(l.markerElement, nullptr);
  EXPECT_TRUE(Markers(root).empty());
  // From its own start it has one.
  QVEBlockEle root2(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  QVEHTMLListLayout whole(&options, doc, proc.get(), &root2, 1);
  whole.elementFlags = 255;
  whole.node = li;
  whole.endNode = li->partner;
  whole.startPosition = whole.referenceStart = li->position;
  whole.endPosition = li->partner->position;
  whole.contentArea.box = QV_BOX(0, 0, 600, 800);
  whole.contentBox = whole.pageBox = QV_BOX(0, 0, 600, 800);
  whole.contentOriginBox = QV_BOX(0, 0, 600, 0);
  whole.decoParam.bodyFontFamily = L"cjk";
  ASSERT_EQ(whole.Layout(), 1);
  EXPECT_EQ(Markers(root2).size(), 1u);
  double mx = -1, mn = -1;
  EXPECT_EQ(whole.Measure(&mx, &mn), 1);
  EXPECT_GT(mx, 0);
}

}  // namespace

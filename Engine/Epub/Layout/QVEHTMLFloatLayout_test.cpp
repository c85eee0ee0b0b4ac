#include "Engine/Epub/Layout/Header/QVEHTMLFloatLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Layout/Header/QVEHTMLSectionLayout.h"
#include "Engine/Epub/Layout/CountingBlockProcessor.h"
#include "Engine/Epub/Layout/LayoutTestUtil.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"
#include "Engine/LayoutForge/Complex/Header/HTMLBlockProcessor.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/LayoutForge/TestSupport/ExactMetricsFont.h"

namespace {

QVEFloatRecord F(int32_t side, double l, double t, double r, double b) {
  QVEFloatRecord f;
  f.side = side;
  f.left = l;
  f.top = t;
  f.right = r;
  f.bottom = b;
  return f;
}

TEST(FloatPlacement, DropsBelowATooWideFloatAndTheFloorNeverRises) {
  QVEHTMLLayoutOptions options;
  QVEHTMLFloatLayout f(&options, nullptr, nullptr, nullptr);
  f.contentArea.box = QV_BOX(0, 0, 600, 800);
  f.rightFloats.push_back(F(2, 400, 0, 600, 100));
  // Fits beside: the band left of the right float.
  QV_BOX b = f.ComputePlacementBox(300, 300);
  EXPECT_EQ(b.y0, 0);
  EXPECT_EQ(b.x1, 400);
  // Too wide: below the right float's bottom, at full width.
  b = f.ComputePlacementBox(500, 500);
  EXPECT_EQ(b.y0, 100);
  EXPECT_EQ(b.x0, 0);
  EXPECT_EQ(b.x1, 600);
  EXPECT_EQ(f.floatFloor, 100);
  // A later narrow float does not go above the floor.
  b = f.ComputePlacementBox(10, 10);
  EXPECT_EQ(b.y0, 100);
  // Equal bottoms drop both floats in one step.
  QVEHTMLFloatLayout g(&options, nullptr, nullptr, nullptr);
  g.contentArea.box = QV_BOX(0, 0, 600, 800);
  g.leftFloats.push_back(F(1, 0, 0, 250, 80));
  g.rightFloats.push_back(F(2, 350, 0, 600, 80.00001));
  b = g.ComputePlacementBox(200, 200);
  EXPECT_EQ(b.y0, 80);
  EXPECT_EQ(b.x0, 0);
  EXPECT_EQ(b.x1, 600);
}

TEST(FloatPlacement, NeverAboveContentAlreadyPlaced) {
  QVEHTMLLayoutOptions options;
  QVEHTMLFloatLayout f(&options, nullptr, nullptr, nullptr);
  f.contentArea.box = QV_BOX(0, 300, 600, 800);  // text above, floor still at 0
  const QV_BOX b = f.ComputePlacementBox(100, 100);
  EXPECT_EQ(b.y0, 300);
  EXPECT_EQ(f.floatFloor, 300);
}

TEST(FloatPlacement, FiveHundredFloatsEndTheSearch) {
  QVEHTMLLayoutOptions options;
  QVEHTMLFloatLayout f(&options, nullptr, nullptr, nullptr);
  f.contentArea.box = QV_BOX(0, 0, 600, 100000);
  for (int i = 0; i < 500; ++i) {
    f.leftFloats.push_back(F(1, 0, i, 200, 10.0 + i));
    f.rightFloats.push_back(F(2, 400, i, 600, 10.5 + i));
  }
  // Wider than the area: every float is passed over, then the loop stops.
  const QV_BOX b = f.ComputePlacementBox(1000, 1000);
  EXPECT_DOUBLE_EQ(b.y0, 509.5);
  EXPECT_EQ(b.x1 - b.x0, 600);
}

TEST(FloatPlacement, MeasureGivesNothing) {
  QVEHTMLLayoutOptions options;
  QVEHTMLFloatLayout f(&options, nullptr, nullptr, nullptr);
  double mx = 7, mn = 8;
  EXPECT_EQ(f.Measure(&mx, &mn), 1);
  EXPECT_EQ(mx, 7);
  EXPECT_EQ(mn, 8);
}

TEST(FloatPolygon, OutlineFollowsTheInnerSideList) {
  QVEHTMLLayoutOptions options;
  QVEHTMLNodeStyle style;
  QVECSSLength px;
  px.unit = QVE_CSS_UNIT_PX;
  for (double v : {0.0, 0.0, 10.0, 0.0}) {
    px.value = v;
    style.polygonLeft.push_back(px);
  }
  for (double v : {50.0, 0.0, 0.0, 40.0, 50.0, 80.0}) {
    px.value = v;
    style.polygonRight.push_back(px);
  }
  QVEHTMLStructureNode n;
  n.nodeType = 10;
  n.style = &style;
  QVEHTMLFloatLayout f(&options, nullptr, nullptr, nullptr);
  f.node = &n;
  QVEFloatRecord r = F(1, 0, 100, 120, 180);
  r.node = &n;
  f.leftFloats.push_back(r);
  std::vector<QVEBoundaryPoint> left, right;
  f.GetPolygonOutline(&left, &right);
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[0].x, 70);
  EXPECT_EQ(left[0].y, 100);
  EXPECT_EQ(left[1].x, 120);
  EXPECT_EQ(left[1].y, 140);
  EXPECT_EQ(left[2].y, 180);
  EXPECT_TRUE(right.empty());
  // Another node's float or a plain class gives none.
  n.nodeType = 0;
  f.GetPolygonOutline(&left, &right);
  EXPECT_TRUE(left.empty());
}

class FloatFlow : public ::testing::Test {
 protected:
  void Parse(const std::string& body, const std::string& css = "") {
    parsed = qve_layout_test::ParseChapter(body, css);
    ASSERT_NE(parsed.driver, nullptr);
    doc = parsed.driver->structureDoc.get();
    const LG_BOX box(0, 0, 600, 800);
    proc.reset(LG_CreateHTMLBlockProcessor(&box, 0, 96, nullptr, nullptr, &font));
    ASSERT_NE(proc, nullptr);
  }
  std::unique_ptr<QVEHTMLSectionLayout> Body(QVEBlockEle* root, double height = 800) {
    const QVEHTMLStructureNode* n = doc->GetFirstNode();
    auto s = std::make_unique<QVEHTMLSectionLayout>(&options, doc, proc.get(), root);
    s->node = n;
    s->endNode = n->partner;
    s->startPosition = s->referenceStart = n->position;
    s->endPosition = n->partner->position;
    s->contentArea.box = QV_BOX(0, 0, 600, height);
    s->contentBox = s->pageBox = QV_BOX(0, 0, 600, height);
    s->contentOriginBox = QV_BOX(0, 0, 600, 0);
    s->firstPageTop = s->startsAtPageTop = 1;
    s->decoParam.bodyFontFamily = L"cjk";
    s->elementFlags = 255;
    return s;
  }
  // Text elements of paragraph p of the page.
  std::vector<QV_BOX> TextBoxes(QVEBlockEle& root, int32_t fromParagraph) {
    std::vector<QVEPageElement*> all;
    root.CollectElements(&all);
    std::vector<QV_BOX> out;
    for (QVEPageElement* e : all)
      if (e->GetKind() == QVE_ELE_TEXT &&
          static_cast<QVETextEle*>(e)->GetPosition().paragraph >= fromParagraph)
        out.push_back(static_cast<QVETextEle*>(e)->GetBox());
    return out;
  }
  const QVEHTMLStructureNode* Find(int32_t tag) const {
    for (const QVEHTMLStructureNode* n = doc->GetNodeHead()->next; n; n = n->next)
      if (n->tag == tag && n->phase == 1) return n;
    return nullptr;
  }

  QVEHTMLLayoutOptions options;
  ExactMetricsFont font;
  qve_layout_test::ParsedChapter parsed;
  const QVEHTMLStructureDoc* doc = nullptr;
  std::unique_ptr<IHTMLBlockProcessor> proc;
};

std::string Words(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "word ";
  return s;
}

TEST_F(FloatFlow, TextWrapsBesideLeftAndRightFloats) {
  Parse("<div style=\"float: left; width: 200px\">L L L L</div>"
        "<div style=\"float: right; width: 100px\">R R</div><p>" + Words(200) + "</p>");
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  auto s = Body(&root);
  ASSERT_EQ(s->Layout(), 1);
  const QVEHTMLStructureNode* p = Find(QVE_TAG_P);
  ASSERT_NE(p, nullptr);
  const std::vector<QV_BOX> text = TextBoxes(root, p->position.paragraph);
  ASSERT_FALSE(text.empty());
  bool beside = false, below = false;
  for (const QV_BOX& b : text) {
    if (b.y0 < 10) {
      EXPECT_GE(b.x0, 200 - 1e-6);
      EXPECT_LE(b.x1, 500 + 1e-6);
      beside = true;
    }
    if (b.x0 < 100) below = true;
  }
  EXPECT_TRUE(beside);
  EXPECT_TRUE(below);  // past the floats the lines take the full width
}

TEST_F(FloatFlow, FullWidthFloatIsAnOrdinaryBlock) {
  Parse("<div style=\"float: left; width: 600px\">wide</div><p>after</p>");
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  auto s = Body(&root);
  ASSERT_EQ(s->Layout(), 1);
  EXPECT_TRUE(s->leftFloats.empty());
  const std::vector<QV_BOX> after = TextBoxes(root, Find(QVE_TAG_P)->position.paragraph);
  ASSERT_FALSE(after.empty());
  EXPECT_GT(after.front().y0, 5);  // stacked below, not beside
  EXPECT_LT(after.front().x0, 5);
}

TEST_F(FloatFlow, FloatOpeningAPageKeepsWhatFitted) {
  Parse("<div style=\"float: left; width: 200px\">" + Words(300) + "</div><p>after</p>");
  const QVEHTMLStructureNode* div = Find(QVE_TAG_DIV);
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  QVEHTMLFloatLayout f(&options, doc, proc.get(), &root);
  f.node = div;
  f.endNode = div->partner;
  f.startPosition = f.referenceStart = div->position;
  f.endPosition = div->partner->position;
  f.contentArea.box = QV_BOX(0, 0, 600, 100);
  f.contentBox = f.pageBox = QV_BOX(0, 0, 600, 100);
  f.contentOriginBox = QV_BOX(0, 0, 600, 0);
  f.firstPageTop = f.startsAtPageTop = 1;
  f.decoParam.bodyFontFamily = L"cjk";
  f.elementFlags = 255;
  EXPECT_EQ(f.Layout(), 1);
  EXPECT_TRUE(div->position < f.nextPosition);
  EXPECT_TRUE(f.nextPosition < div->partner->position);
  ASSERT_EQ(f.leftFloats.size(), 1u);
  // The same float after other content on the page moves whole.
  QVEBlockEle root2(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  QVEHTMLFloatLayout g(&options, doc, proc.get(), &root2);
  g.node = div;
  g.endNode = div->partner;
  g.startPosition = div->position;
  g.referenceStart = div->partner->position;  // the page began elsewhere
  g.endPosition = div->partner->position;
  g.contentArea.box = QV_BOX(0, 40, 600, 100);
  g.contentBox = g.pageBox = QV_BOX(0, 0, 600, 100);
  g.contentOriginBox = QV_BOX(0, 40, 600, 40);
  g.decoParam.bodyFontFamily = L"cjk";
  g.elementFlags = 255;
  EXPECT_EQ(g.Layout(), 2);
  EXPECT_EQ(g.nextPosition, div->position);
  EXPECT_EQ(g.floatElement, nullptr);
}

TEST_F(FloatFlow, LinesFollowAPolygonFloatsOutline) {
  Parse("<div class=\"sorvel-polygon-region\" style=\"float: left; width: 200px; "
        "sorvel-polygon-left: point(0px, 0px) point(0px, 100%); "
        "sorvel-polygon-right: point(0px, 0px) point(150px, 100%)\">" + Words(60) +
        "</div><p>" + Words(300) + "</p>");
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  auto s = Body(&root);
  ASSERT_EQ(s->Layout(), 1);
  const QVEHTMLStructureNode* div = Find(QVE_TAG_DIV);
  ASSERT_NE(div, nullptr);
  ASSERT_EQ(div->nodeType, 10);
  // Leftmost glyph of each line of the paragraph beside the float.
  std::map<int, double> lineStart;
  const QVEHTMLStructureNode* p = Find(QVE_TAG_P);
  std::vector<QVEPageElement*> all;
  root.CollectElements(&all);
  double floatBottom = 0;  // of the float's own text
  for (QVEPageElement* e : all) {
    if (e->GetKind() != QVE_ELE_TEXT) continue;
    auto* t = static_cast<QVETextEle*>(e);
    if (t->GetPosition() < p->position) floatBottom = std::max(floatBottom, t->GetBox().y1);
  }
  for (QVEPageElement* e : all) {
    if (e->GetKind() != QVE_ELE_TEXT) continue;
    auto* t = static_cast<QVETextEle*>(e);
    if (t->GetPosition() < p->position || t->GetBox().y1 > floatBottom) continue;
    const int line = static_cast<int>(t->GetBox().y0);
    auto it = lineStart.find(line);
    if (it == lineStart.end() || t->GetBox().x0 < it->second) lineStart[line] = t->GetBox().x0;
  }
  ASSERT_GE(lineStart.size(), 3u);
  // The outline runs from x 200 at the float's top in to x 50 at its foot.
  EXPECT_GE(lineStart.begin()->second, 150);
  EXPECT_LT(std::prev(lineStart.end())->second, lineStart.begin()->second - 30);
  for (const auto& [y, x] : lineStart) EXPECT_GE(x, 50 - 1e-6) << y;
}

TEST_F(FloatFlow, TextAfterAFloatInsideAParagraphIsKept) {
  for (const char* body : {"<p><span style=\"float: left\">O</span>nce upon a time</p>",
                           "<p><span>O</span>nce upon a time</p>"}) {
    SCOPED_TRACE(body);
    Parse(body);
    QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
    auto s = Body(&root);
    ASSERT_EQ(s->Layout(), 1);
    EXPECT_EQ(TextBoxes(root, 0).size(), 16u);  // every character of "Once upon a time"
  }
}

// A float that ends a line stands on that line when both fit (a left one
// moves the line over); one too wide for the rest of the line goes below it.
TEST_F(FloatFlow, FloatEndingALineStandsOnIt) {
  const struct {
    const char* body;
    bool onLine, left;
  } cases[] = {
      {"<p>start<span style=\"float: right\">50</span></p>", true, false},
      {"<p>start<span style=\"float: left\">7</span></p>", true, true},
      {"<p>start<span style=\"float: right; width: 590px\">50</span></p>", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Parse(c.body);
    QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
    auto s = Body(&root);
    ASSERT_EQ(s->Layout(), 1);
    std::vector<QVEPageElement*> all;
    root.CollectElements(&all);
    std::vector<QV_BOX> word, number;
    for (QVEPageElement* e : all) {
      if (e->GetKind() != QVE_ELE_TEXT) continue;
      auto* t = static_cast<QVETextEle*>(e);
      const int32_t v = t->GetValue();
      (v >= '0' && v <= '9' ? number : word).push_back(t->GetBox());
    }
    ASSERT_EQ(word.size(), 5u);
    ASSERT_FALSE(number.empty());
    EXPECT_EQ(std::fabs(number[0].y0 - word[0].y0) < 1e-6, c.onLine);
    if (c.onLine && c.left) {
      EXPECT_GE(word[0].x0, number.back().x1 - 1e-6);  // the line moved over
    } else {
      EXPECT_LT(word[0].x0, 1e-6);
    }
  }
}

}  // namespace

// A drop cap is set at the size the processor fits to its line count (the
// exact font: n lines of 16 px and n - 1 leadings of 3.2 px) and holds
// exactly those lines of the paragraph beside it.
TEST_F(FloatFlow, DropCapSpansItsLineCount) {
  struct Case {
    const char* style;
    int lines;
  } cases[] = {{"", 2}, {"sorvel-drop-caps-style: sorvel-three-line-caps;", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    Parse(std::string("<p><span class=\"sorvel-drop-caps\" style=\"float: left; ") + c.style +
              "\">\u4E2D</span>" + Words(300) + "</p>",
          "body { font-size: 16px; } p { margin: 0; }");
    QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
    auto s = Body(&root);
    s->decoParam.lineGap = 1.2;
    ASSERT_EQ(s->Layout(), 1);
    const double fitted = c.lines * 16 + (c.lines - 1) * 3.2;
    std::vector<QVEPageElement*> all;
    root.CollectElements(&all);
    const QVETextEle* letter = nullptr;
    std::map<double, double> lineStarts;  // line top -> leftmost x
    for (QVEPageElement* e : all) {
      if (e->GetKind() != QVE_ELE_TEXT) continue;
      auto* t = static_cast<QVETextEle*>(e);
      if (t->GetValue() == 0x4E2D) {
        letter = t;
        continue;
      }
      auto it = lineStarts.find(t->GetBox().y0);
      if (it == lineStarts.end()) lineStarts[t->GetBox().y0] = t->GetBox().x0;
      else it->second = std::min(it->second, t->GetBox().x0);
    }
    ASSERT_NE(letter, nullptr);
    EXPECT_NEAR(letter->GetFontSize(), fitted, 0.01);
    ASSERT_GT(lineStarts.size(), static_cast<size_t>(c.lines));
    int line = 0;
    for (const auto& [top, x] : lineStarts) {
      // The float's measured width is rounded by the core's fixed point.
      if (line < c.lines) EXPECT_GE(x, fitted - 0.5) << "line " << line;
      else EXPECT_LT(x, 1) << "line " << line;
      if (++line > c.lines) break;
    }
  }
}

// A processor that cannot fit the letter: the height is estimated from the
// enclosing font size and the letter keeps its own size.
TEST(FloatDropCap, WithoutAFittingProcessorTheHeightIsEstimated) {
  auto c = qve_layout_test::ParseChapter(
      "<p><span class=\"sorvel-drop-caps\" style=\"float: left\">O</span>nce</p>",
      "p { font-size: 20px; }");
  ASSERT_NE(c.driver, nullptr);
  const QVEHTMLStructureDoc* doc = c.driver->structureDoc.get();
  const QVEHTMLStructureNode* span = nullptr;
  for (const QVEHTMLStructureNode* n = doc->GetNodeHead()->next; n; n = n->next)
    if (n->nodeType == 37 && n->phase == 1) span = n;
  ASSERT_NE(span, nullptr);
  qve_layout_test::CountingProcessor proc;
  QVEHTMLLayoutOptions options;
  QVEHTMLFloatLayout f(&options, doc, &proc, nullptr);
  f.node = span;
  f.decoParam.lineGap = 1.5;
  double size = -1;
  EXPECT_DOUBLE_EQ(f.ComputeDropCapHeight(&size), 20 * (2 + 0.5));
  EXPECT_EQ(size, 0);
}

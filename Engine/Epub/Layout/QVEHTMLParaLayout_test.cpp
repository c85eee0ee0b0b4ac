#include "Engine/Epub/Layout/Header/QVEHTMLParaLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Layout/Header/QVEHTMLBlockLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLLayoutContext.h"
#include "Engine/Epub/Layout/Header/QVEHTMLParaContext.h"
#include "Engine/Epub/Layout/LayoutTestUtil.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/LayoutForge/TestSupport/ExactMetricsFont.h"

namespace {

// The index-th start node with the tag.
const QVEHTMLStructureNode* FindStart(const QVEHTMLStructureDoc& doc, int32_t tag,
                                      int index = 0) {
  for (const QVEHTMLStructureNode* n = doc.GetNodeHead()->next; n; n = n->next)
    if (n->tag == tag && n->phase == 1 && index-- == 0) return n;
  return nullptr;
}

size_t CountKind(const QVEBlockEle& block, int32_t kind) {
  size_t n = 0;
  for (const QVEPageElement* e : block.GetOrderedChildren()) n += e->GetKind() == kind;
  return n;
}

// Paragraphs of small chapters on a 600 x 800 page with the exact-metrics
// font: 16 px text is 8 px a letter and 16 px a line.
class ParaLayoutTest : public ::testing::Test {
 protected:
  void Parse(const std::string& body, const std::string& css = "") {
    parsed = qve_layout_test::ParseChapter(body, "p, div, ul, h1 { font-size: 16px } " + css);
    ASSERT_NE(parsed.driver, nullptr);
    doc = parsed.driver->structureDoc.get();
    ASSERT_NE(doc, nullptr);
    const LG_BOX box(0, 0, 600, 800);
    proc.reset(LG_CreateHTMLBlockProcessor(&box, 0, 96, nullptr, nullptr, &font));
    ASSERT_NE(proc, nullptr);
    root = std::make_unique<QVEBlockEle>(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  }
  // A paragraph layout over the whole of the index-th element with the tag,
  // at the given top of the page, as a section hands it over.
  std::unique_ptr<QVEHTMLParaLayout> Para(int32_t tag, int index = 0, double top = 0,
                                          bool withElements = false) {
    auto p = std::make_unique<QVEHTMLParaLayout>(&options, doc, proc.get(),
                                                 withElements ? root.get() : nullptr);
    const QVEHTMLStructureNode* n = FindStart(*doc, tag, index);
    EXPECT_NE(n, nullptr);
    if (!n) return p;
    p->node = n;
    p->endNode = n->partner;
    p->startPosition = n->position;
    p->endPosition = n->partner->position;
    p->contentArea.box = QV_BOX(0, top, 600, 800);
    p->contentBox = p->pageBox = p->contentOriginBox = QV_BOX(0, 0, 600, 800);
    p->decoParam.bodyFontFamily = L"cjk";
    p->decoParam.paragraphSpacing = 0.5;  // 8 px at 16 px
    p->decoParam.lineGap = 1.0;
    p->elementFlags = withElements ? 255 : 0;
    p->startsAtPageTop = top == 0 ? 1 : 0;
    p->firstPageTop = top == 0 ? 1 : 0;
    return p;
  }
  // The next sibling as the section would lay it out after prev.
  std::unique_ptr<QVEHTMLParaLayout> After(const QVEHTMLParaLayout& prev, int32_t tag,
                                           int index, bool withElements = false) {
    auto p = Para(tag, index, prev.contentArea.box.y1, withElements);
    p->pendingMargin = prev.pendingMargin;
    p->paragraphSpacing = prev.paragraphSpacing;
    p->trailingLineGap = prev.trailingLineGap;
    return p;
  }

  QVEHTMLLayoutOptions options;
  ExactMetricsFont font;
  qve_layout_test::ParsedChapter parsed;
  const QVEHTMLStructureDoc* doc = nullptr;
  std::unique_ptr<IHTMLBlockProcessor> proc;
  std::unique_ptr<QVEBlockEle> root;
};

TEST_F(ParaLayoutTest, AdjacentParagraphsTakeTheParagraphSpacing) {
  Parse("<p>one</p><p>two</p>");
  auto first = Para(QVE_TAG_P, 0);
  ASSERT_EQ(first->Layout(), 1);
  EXPECT_NEAR(first->paragraphSpacing, 8, 1e-9);
  // The tags' 1 em margins stay out of it; the trailing gap joins under the
  // gap rule.
  EXPECT_NEAR(first->pendingMargin, 8 + first->trailingLineGap, 1e-9);
  EXPECT_NEAR(first->contentArea.box.y1, first->contentHeight, 1e-9);
  EXPECT_GT(first->contentHeight, 0);

  auto second = After(*first, QVE_TAG_P, 1);
  ASSERT_EQ(second->Layout(), 1);
  EXPECT_NEAR(second->contentArea.box.y0, first->contentArea.box.y1 + first->pendingMargin,
              1e-9);

  // Without the gap rule (a product book) only the paragraph spacing.
  options.productBook = 1;
  auto product = Para(QVE_TAG_P, 0);
  ASSERT_EQ(product->Layout(), 1);
  EXPECT_NEAR(product->pendingMargin, product->paragraphSpacing, 1e-9);
  options.bookKind = 3;  // book kind 3 keeps the gap rule
  auto kind3 = Para(QVE_TAG_P, 0);
  ASSERT_EQ(kind3->Layout(), 1);
  EXPECT_NEAR(kind3->pendingMargin, kind3->paragraphSpacing + kind3->trailingLineGap, 1e-9);
}

TEST_F(ParaLayoutTest, MarginsCollapse) {
  struct Case {
    const char* first;   // style of the first p
    const char* second;  // style of the second p
    bool product;        // a product book: no gap rule
    double want;         // pending margin without the trailing line gap
    bool gap;            // the trailing line gap is added
  } cases[] = {
      {"margin-bottom: 0", "", false, 16, true},  // the default 1 em top margin
      {"margin-bottom: 0", "", true, 0, false},   // no defaults without the gap rule
      {"margin-bottom: 20px", "margin-top: -5px", false, 15, true},
      {"margin-bottom: -4px", "margin-top: -10px", false, -10, true},
      {"margin-bottom: 10px", "margin-top: 30px", false, 30, true},
      {"", "margin-top: 12px", false, 12, true},  // given side wins over a non-positive
      {"margin-bottom: 6px", "", false, 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " / " + c.second);
    Parse(std::string("<p style=\"") + c.first + "\">one</p><p style=\"" + c.second +
          "\">two</p>");
    options.productBook = c.product ? 1 : 0;
    auto first = Para(QVE_TAG_P, 0);
    ASSERT_EQ(first->Layout(), 1);
    EXPECT_NEAR(first->pendingMargin, c.want + (c.gap ? first->trailingLineGap : 0), 1e-9);
    // The next block starts exactly the pending margin below.
    auto second = After(*first, QVE_TAG_P, 1);
    ASSERT_EQ(second->Layout(), 1);
    EXPECT_NEAR(second->contentArea.box.y0 - first->contentArea.box.y1, first->pendingMargin,
                1e-9);
  }
}

TEST_F(ParaLayoutTest, PageTopBlockKeepsItsOwnTopMargin) {
  Parse("<p>one</p><p style=\"margin-top: 30px\">two</p>");
  auto top = Para(QVE_TAG_P, 1, 0);
  top->pendingMargin = 7;
  ASSERT_EQ(top->Layout(), 1);
  EXPECT_NEAR(top->contentArea.box.y0, 30, 1e-9);
  EXPECT_EQ(top->startsAtPageTop, 0);  // the page is no longer at its top

  auto below = Para(QVE_TAG_P, 1, 100);
  below->pendingMargin = 7;  // what the sibling above left
  ASSERT_EQ(below->Layout(), 1);
  EXPECT_NEAR(below->contentArea.box.y0, 107, 1e-9);

  // Continued from the previous page: no margin at all.
  auto rest = Para(QVE_TAG_P, 1, 0);
  rest->startPosition.atom += 1;
  ASSERT_EQ(rest->Layout(), 1);
  EXPECT_NEAR(rest->contentArea.box.y0, 0, 1e-9);
}

TEST_F(ParaLayoutTest, FixedWidthPlacement) {
  struct Case {
    const char* style;
    double left, right;
  } cases[] = {
      {"width: 200px", 0, 200},  // margins not given are 0: at the start
      {"width: 200px; margin-left: auto; margin-right: auto", 200, 400},
      {"width: 200px; margin-left: 10px", 10, 210},
      {"width: 200px; margin-left: auto; margin-right: 0", 400, 600},
      {"width: 900px", 0, 600},  // never wider than the area
      {"width: 50%", 0, 300},  // of the 600 px origin box
      {"width: 50%; margin: 0 auto", 150, 450},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    Parse(std::string("<p style=\"") + c.style + "\">ab</p>");
    auto p = Para(QVE_TAG_P);
    ASSERT_EQ(p->Layout(), 1);
    ASSERT_NE(p->layoutContext, nullptr);
    EXPECT_NEAR(p->layoutContext->area.box.x0, c.left, 1e-9);
    EXPECT_NEAR(p->layoutContext->area.box.x1, c.right, 1e-9);
  }
}

TEST_F(ParaLayoutTest, FloatsShrinkToTheirContent) {
  // "ab" is 16 px wide.
  Parse("<p style=\"float: left\">ab</p><p style=\"float: right\">ab</p>");
  auto left = Para(QVE_TAG_P, 0, 0, true);
  ASSERT_EQ(left->Layout(), 1);
  EXPECT_NEAR(left->contentArea.box.x0, 0, 1e-9);
  EXPECT_NEAR(left->contentArea.box.x1, 16, 1e-9);

  root = std::make_unique<QVEBlockEle>(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  auto right = Para(QVE_TAG_P, 1, 0, true);
  ASSERT_EQ(right->Layout(), 1);
  EXPECT_NEAR(right->contentArea.box.x1, 600, 1e-9);  // keeps its right edge
  EXPECT_NEAR(right->contentArea.box.x0, 584, 1e-9);
  ASSERT_NE(right->ownElement, nullptr);
  // Its text moved right with it.
  double leftmost = 1e9;
  for (const QVEPageElement* e : right->ownElement->GetOrderedChildren())
    if (e->GetKind() == QVE_ELE_TEXT)
      leftmost = std::min(leftmost, static_cast<const QVEPageAtomElement*>(e)->GetBox().x0);
  EXPECT_NEAR(leftmost, 584, 1e-6);
}

TEST_F(ParaLayoutTest, TopPaddingOfAContinuedBlock) {
  struct Case {
    const char* style;
    bool atStart;
    double top;  // where the content starts
  } cases[] = {
      {"padding-top: 10px", true, 10},
      {"padding-top: 10px", false, 0},  // continued, nothing drawn above
      {"padding-top: 10px; background-color: red", false, 10},
      {"padding-top: 10px; border-top: 2px solid black", false, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.style) + (c.atStart ? " at start" : " continued"));
    Parse(std::string("<p style=\"") + c.style + "\">abc def</p>");
    auto p = Para(QVE_TAG_P);
    if (!c.atStart) p->startPosition.atom += 1;
    ASSERT_EQ(p->Layout(), 1);
    EXPECT_NEAR(p->layoutContext->area.box.y0, c.top, 1e-9);
    // Grown back to the padding box: the box starts at the page top again.
    EXPECT_NEAR(p->contentArea.box.y0, c.top - (c.top >= 10 ? 10 : 0) - (c.top == 12 ? 2 : 0),
                1e-9);
  }
}

TEST_F(ParaLayoutTest, BoxEdgesAroundTheContent) {
  Parse("<p style=\"margin: 5px 7px; border: 3px solid black; padding: 4px 6px\">ab</p>");
  auto p = Para(QVE_TAG_P, 0, 0, true);
  ASSERT_EQ(p->Layout(), 1);
  const QV_BOX in = p->layoutContext->area.box;
  EXPECT_NEAR(in.x0, 7 + 3 + 6, 1e-9);
  EXPECT_NEAR(in.y0, 5 + 3 + 4, 1e-9);
  EXPECT_NEAR(in.x1, 600 - 16, 1e-9);
  ASSERT_NE(p->ownElement, nullptr);
  const QV_BOX border = p->ownElement->GetBoundary().box;
  EXPECT_NEAR(border.x0, 7, 1e-9);
  EXPECT_NEAR(border.y0, 5, 1e-9);
  EXPECT_NEAR(border.x1, 593, 1e-9);
  const QV_BOX content = p->ownElement->GetContentBoundary().box;
  EXPECT_NEAR(content.x0, 16, 1e-9);
  EXPECT_NEAR(content.y0, 12, 1e-9);
  // The content height now spans the border box; the last block of its
  // parent keeps its bottom margin inside the area.
  EXPECT_NEAR(border.y1 - border.y0, p->contentHeight, 1e-9);
  EXPECT_NEAR(content.y1 + 4 + 3, border.y1, 1e-9);
  EXPECT_NEAR(p->contentArea.box.y1, border.y1 + 5, 1e-9);
  EXPECT_NEAR(p->positionedBox.y0, 12 - 4, 1e-9);  // the padding box
  EXPECT_EQ(p->ownElement->GetNode(), p->node);
  EXPECT_EQ(p->ownElement->GetEnd(), p->nextPosition);
}

TEST_F(ParaLayoutTest, BleedingBlockAtThePageTop) {
  Parse("<p style=\"sorvel-bleed: lefttopright; background-color: red\">ab</p>");
  auto p = Para(QVE_TAG_P, 0, 50, true);
  p->contentBox = QV_BOX(40, 50, 560, 750);
  p->startsAtPageTop = 1;
  ASSERT_EQ(p->Layout(), 1);
  // Laid out from the page's edges...
  const QV_BOX in = p->layoutContext->area.box;
  EXPECT_EQ(in.x0, 0);
  EXPECT_EQ(in.y0, 0);
  EXPECT_EQ(in.x1, 600);
  ASSERT_NE(p->ownElement, nullptr);
  EXPECT_EQ(p->ownElement->GetBoundary().box.x0, 0);
  EXPECT_EQ(p->ownElement->GetBoundary().box.x1, 600);
  // ...and gives the page's text rectangle back to what follows.
  EXPECT_EQ(p->contentArea.box.x0, 40);
  EXPECT_EQ(p->contentArea.box.y0, 50);
  EXPECT_EQ(p->contentArea.box.x1, 560);
}

TEST_F(ParaLayoutTest, TransformOnTheElement) {
  Parse("<p style=\"transform: rotate(90deg)\">ab</p>");
  auto p = Para(QVE_TAG_P, 0, 0, true);
  ASSERT_EQ(p->Layout(), 1);
  ASSERT_NE(p->ownElement, nullptr);
  const QV_MATRIX m = p->ownElement->GetTransform();
  EXPECT_NE(m.a, 0.0f);  // pi is 3.1415926 here
  EXPECT_NEAR(m.a, 2.6794897e-8, 1e-13);
  EXPECT_NEAR(m.b, 1, 1e-7);
  EXPECT_NEAR(m.c, -1, 1e-7);
}

TEST(ComposeTransform, FunctionsInOrder) {
  const auto fn = [](int32_t code, std::initializer_list<QVECSSLength> ps) {
    QVECSSTransformFunction f;
    f.code = code;
    int i = 0;
    for (const QVECSSLength& l : ps) f.parameters[i++] = l;
    return f;
  };
  const QVECSSLength px10{10, QVE_CSS_UNIT_PX}, pct50{50, QVE_CSS_UNIT_PERCENT};
  const QVECSSLength two{2, QVE_CSS_UNIT_NUMBER}, zero{0, QVE_CSS_UNIT_NUMBER};
  const QVECSSLength em1{1, QVE_CSS_UNIT_EM}, deg45{45, QVE_CSS_UNIT_DEG};
  struct Case {
    const char* name;
    std::vector<QVECSSTransformFunction> list;
    float a, b, c, d, e, f;
  } cases[] = {
      // lengths scaled (1.5), percentages of the box width (200) not
      {"translate", {fn(2, {px10, pct50})}, 1, 0, 0, 1, 15, 100},
      {"translateY em", {fn(4, {em1})}, 1, 0, 0, 1, 0, 30},
      {"scale zero is one", {fn(5, {zero, two})}, 1, 0, 0, 2, 0, 0},
      {"translate then scale", {fn(3, {px10}), fn(6, {two})}, 2, 0, 0, 1, 30, 0},
      {"scale then translate", {fn(6, {two}), fn(3, {px10})}, 2, 0, 0, 1, 15, 0},
      {"matrix zero diagonal",
       {fn(1, {zero, two, two, zero, QVECSSLength{5, 1}, QVECSSLength{6, 1}})}, 1, 2, 2, 1, 5, 6},
      {"skewX", {fn(10, {deg45})}, 1, 1, 0, 1, 0, 0},
      {"unknown unit", {fn(3, {QVECSSLength{3, QVE_CSS_UNIT_DEG}})}, 1, 0, 0, 1, 0, 0},
      // Values beyond the element's floats leave their function out.
      {"huge matrix", {fn(1, {QVECSSLength{1e39, 1}, zero, zero, two, zero, zero})}, 1, 0, 0, 1,
       0, 0},
      {"overflowing product",
       {fn(6, {QVECSSLength{1e30, 1}}), fn(6, {QVECSSLength{1e30, 1}}), fn(7, {two})}, 1e30f, 0,
       0, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QVECSSTransformValues t;
    t.transforms = c.list;
    const QV_MATRIX m = QVEComposeTransform(t, 200, 20, 1.5);
    EXPECT_NEAR(m.a, c.a, std::fabs(c.a) * 1e-6);
    EXPECT_NEAR(m.b, c.b, 1e-6);
    EXPECT_NEAR(m.c, c.c, 1e-6);
    EXPECT_NEAR(m.d, c.d, 1e-6);
    EXPECT_NEAR(m.e, c.e, 1e-5);
    EXPECT_NEAR(m.f, c.f, 1e-5);
  }
}

TEST_F(ParaLayoutTest, PageBreakBefore) {
  Parse("<p>one</p><p style=\"page-break-before: always\">two</p>");
  // At the page's start: laid out normally, no endless break.
  auto top = Para(QVE_TAG_P, 1, 0);
  top->referenceStart = top->startPosition;
  ASSERT_EQ(top->Layout(), 1);
  EXPECT_LT(top->startPosition, top->nextPosition);

  auto later = Para(QVE_TAG_P, 1, 100);
  later->pendingMargin = 9;
  ASSERT_EQ(later->Layout(), 2);
  EXPECT_EQ(later->nextPosition, later->startPosition);
  EXPECT_EQ(later->stopNode, later->node);
  EXPECT_EQ(later->pendingMargin, 0);
}

TEST_F(ParaLayoutTest, AvoidBreakInside) {
  // 40 words of 36 px with the space: three lines; the 40 px area holds two.
  std::string text;
  for (int i = 0; i < 40; ++i) text += "abcd ";
  Parse("<p>x</p><p style=\"page-break-inside: avoid\">" + text + "</p>");
  auto moved = Para(QVE_TAG_P, 1, 760, true);
  moved->referenceStart = FindStart(*doc, QVE_TAG_P)->position;  // the page began earlier
  ASSERT_EQ(moved->Layout(), 2);
  EXPECT_EQ(moved->nextPosition, moved->startPosition);  // moves whole
  EXPECT_EQ(root->GetOrderedChildren().size(), 0u);       // and leaves nothing

  root = std::make_unique<QVEBlockEle>(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  auto first = Para(QVE_TAG_P, 1, 760, true);
  first->referenceStart = first->startPosition;  // it starts the page: cut
  ASSERT_EQ(first->Layout(), 2);
  EXPECT_LT(first->startPosition, first->nextPosition);
  EXPECT_LT(first->nextPosition, first->endPosition);
  EXPECT_EQ(root->GetOrderedChildren().size(), 1u);
}

TEST_F(ParaLayoutTest, UnplacedParagraphLeavesNothing) {
  Parse("<p>abc</p>");
  auto p = Para(QVE_TAG_P, 0, 790, true);  // 10 px left, the line needs 16
  ASSERT_EQ(p->Layout(), 2);
  EXPECT_EQ(p->nextPosition, p->startPosition);
  EXPECT_EQ(p->ownElement, nullptr);
  EXPECT_EQ(root->GetOrderedChildren().size(), 0u);
  EXPECT_EQ(p->contentHeight, 0);
  EXPECT_EQ(p->contentArea.box.y0, p->contentArea.box.y1);

  // An empty p still leaves its spacing.
  Parse("<p></p><p>x</p>");
  auto e = Para(QVE_TAG_P, 0);
  ASSERT_EQ(e->Layout(), 1);
  EXPECT_NEAR(e->pendingMargin, 8 + e->trailingLineGap, 1e-9);
}

TEST_F(ParaLayoutTest, ElementFlagBitZero) {
  Parse("<p>ab</p>");
  auto nested = Para(QVE_TAG_P, 0, 0, true);
  ASSERT_EQ(nested->Layout(), 1);
  ASSERT_EQ(root->GetOrderedChildren().size(), 1u);
  EXPECT_EQ(root->GetOrderedChildren()[0], nested->ownElement);
  EXPECT_EQ(CountKind(*nested->ownElement, QVE_ELE_TEXT), 2u);

  root = std::make_unique<QVEBlockEle>(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  auto direct = Para(QVE_TAG_P, 0, 0, true);
  direct->elementFlags = 4;  // content elements only
  ASSERT_EQ(direct->Layout(), 1);
  EXPECT_EQ(direct->ownElement, root.get());
  EXPECT_EQ(CountKind(*root, QVE_ELE_TEXT), 2u);
}

TEST_F(ParaLayoutTest, MeasureAddsTheSideEdges) {
  Parse("<p style=\"margin-left: 10px; padding-right: 5px; border-left: 2px solid red\">"
        "aaaa bb</p>");
  auto p = Para(QVE_TAG_P);
  EXPECT_EQ(p->Measure(nullptr, nullptr), 3);
  double maxW = 0, minW = 0;
  ASSERT_EQ(p->Measure(&maxW, &minW), 1);
  QVEHTMLBlockLayout w(&options, doc, proc.get(), nullptr);
  w.node = p->node;
  w.startPosition = p->startPosition;
  w.endPosition = p->endPosition;
  w.decoParam = p->decoParam;
  double wMax = 0, wMin = 0;
  ASSERT_EQ(w.Measure(&wMax, &wMin), 1);
  EXPECT_NEAR(maxW, wMax + 17, 1e-9);
  EXPECT_NEAR(minW, wMin + 17, 1e-9);
  double onlyMin = -1;
  ASSERT_EQ(p->Measure(nullptr, &onlyMin), 1);
  EXPECT_NEAR(onlyMin, minW, 1e-9);
}

TEST_F(ParaLayoutTest, ClearanceAndReadiness) {
  Parse("<p style=\"clear: left\">ab</p>");
  auto p = Para(QVE_TAG_P, 0, 10);
  QVEFloatRecord f;
  f.side = 1;
  f.right = 100;
  f.bottom = 120;
  p->leftFloats.push_back(f);
  EXPECT_EQ(p->Layout(), 7);
  EXPECT_EQ(p->contentArea.box.y1, 120);  // the caller goes on below the float

  QVEHTMLParaLayout none(&options, nullptr, proc.get(), nullptr);
  EXPECT_EQ(none.Layout(), 3);
}

TEST_F(ParaLayoutTest, ResumePathIsConsumed) {
  Parse("<p>ab</p>");
  auto p = Para(QVE_TAG_P);
  p->resumePath = {p->node, p->node->parent};
  ASSERT_EQ(p->Layout(), 1);
  EXPECT_TRUE(p->resumePath.empty());
}

TEST_F(ParaLayoutTest, FirstBlockAfterTextInItsParent) {
  // Text before the p inside the div: spaced as after a paragraph.
  Parse("<div>text<p>x</p></div><div><p>y</p></div>");
  auto afterText = Para(QVE_TAG_P, 0, 100);
  afterText->paragraphSpacing = 8;
  afterText->trailingLineGap = 2;
  ASSERT_EQ(afterText->Layout(), 1);
  EXPECT_NEAR(afterText->layoutContext->area.box.y0, 110, 1e-9);
  auto first = Para(QVE_TAG_P, 1, 100);
  first->paragraphSpacing = 8;
  first->trailingLineGap = 2;
  ASSERT_EQ(first->Layout(), 1);
  EXPECT_NEAR(first->layoutContext->area.box.y0, 100, 1e-9);
}

TEST_F(ParaLayoutTest, ListBoxHoldsItsMarkers) {
  Parse("<ul style=\"padding-left: 40px\">x</ul>");
  auto p = Para(QVE_TAG_UL, 0, 0, true);
  ASSERT_EQ(p->Layout(), 1);
  EXPECT_NEAR(p->layoutContext->area.box.x0, 40, 1e-9);
  ASSERT_NE(p->ownElement, nullptr);
  EXPECT_NEAR(p->ownElement->GetContentBoundary().box.x0, 0, 1e-9);
}

TEST_F(ParaLayoutTest, VerticalElementBoxes) {
  Parse("<p style=\"border: 2px solid black\">ab</p>");
  auto p = Para(QVE_TAG_P, 0, 0, true);
  p->writingMode[0] = 1;
  proc->SetWritingMode(1);
  p->contentBox = p->pageBox = p->contentOriginBox = QV_BOX(0, 0, 800, 600);
  p->contentArea.box = QV_BOX(0, 0, 800, 600);
  ASSERT_EQ(p->Layout(), 1);
  ASSERT_NE(p->ownElement, nullptr);
  // Columns run from the right: the layout's top band is the page's right.
  const QV_BOX border = p->paraContext->borderBox.box;
  const QV_BOX placed = p->ownElement->GetBoundary().box;
  EXPECT_NEAR(placed.x0, 600 - border.y1, 1e-9);
  EXPECT_NEAR(placed.x1, 600 - border.y0, 1e-9);
  EXPECT_NEAR(placed.y0, border.x0, 1e-9);
  EXPECT_NEAR(placed.y1, border.x1, 1e-9);
  EXPECT_NEAR(placed.x1, 600, 1e-9);
  EXPECT_TRUE(p->ownElement->GetBoundary().left.empty());
}

TEST_F(ParaLayoutTest, ExplicitHeight) {
  struct Case {
    const char* style;
    double top;
    double height;  // of the border box
  } cases[] = {
      {"height: 100px", 0, 100},
      {"height: 100px; padding: 5px; border: 2px solid black", 0, 114},
      {"height: 100px", 750, 50},  // cut at the page's text bottom
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    Parse(std::string("<p style=\"") + c.style + "\">ab</p><p>next</p>");
    auto p = Para(QVE_TAG_P, 0, c.top, true);
    ASSERT_EQ(p->Layout(), 1);
    ASSERT_NE(p->ownElement, nullptr);
    const QV_BOX b = p->ownElement->GetBoundary().box;
    EXPECT_NEAR(b.y1 - b.y0, c.height, 1e-9);
    EXPECT_NEAR(p->contentHeight, c.height, 1e-9);
  }
}

TEST_F(ParaLayoutTest, AbsoluteBlockShrinksToItsMeasure) {
  Parse("<p style=\"position: absolute\">aaaa bb</p>");
  double maxW = 0, minW = 0;
  ASSERT_EQ(Para(QVE_TAG_P)->Measure(&maxW, &minW), 1);
  ASSERT_GT(maxW, 0);
  auto widest = Para(QVE_TAG_P);
  ASSERT_EQ(widest->Layout(), 1);
  const QV_BOX& w = widest->layoutContext->area.box;
  EXPECT_NEAR(w.x1 - w.x0, maxW, 1e-6);
  auto narrow = Para(QVE_TAG_P);
  narrow->inheritedFlags[3] = 1;  // the minimum width instead
  ASSERT_EQ(narrow->Layout(), 1);
  const QV_BOX& n = narrow->layoutContext->area.box;
  EXPECT_NEAR(n.x1 - n.x0, minW, 1e-6);
  // Never wider than the area.
  auto cramped = Para(QVE_TAG_P);
  cramped->contentArea.box.x1 = maxW / 2;
  ASSERT_EQ(cramped->Layout(), 1);
  EXPECT_NEAR(cramped->layoutContext->area.box.x1, maxW / 2, 1e-6);
}

TEST_F(ParaLayoutTest, PageBreakAfter) {
  Parse("<p style=\"page-break-after: always\">one</p><p style=\"page-break-after: avoid\">"
        "two</p><p>three</p>");
  auto always = Para(QVE_TAG_P, 0);
  always->referenceStart = always->startPosition;
  ASSERT_EQ(always->Layout(), 2);  // done, but the page ends here
  EXPECT_EQ(always->nextPosition, always->endPosition);
  auto avoid = Para(QVE_TAG_P, 1);
  ASSERT_EQ(avoid->Layout(), 1);  // only a keep point
  EXPECT_EQ(avoid->hasKeepPoint, 1);
  EXPECT_EQ(avoid->keepPosition, avoid->nextPosition);
}

TEST_F(ParaLayoutTest, HostileLengthsKeepTheBoxFinite) {
  const char* styles[] = {
      "margin-top: 1e308px",  "margin-left: -1e308px; margin-right: 1e308px",
      "width: -50px",         "padding-left: 1e308em",
      "height: 1e308px",      "border-top: 1e308px solid red",
      "transform: translate(1e308px, 1e308px) scale(1e308, 0)",
      "width: 1e308%; margin-left: auto; margin-right: auto",
  };
  for (const char* style : styles) {
    SCOPED_TRACE(style);
    Parse(std::string("<p style=\"") + style + "\">ab</p><p>cd</p>");
    auto p = Para(QVE_TAG_P, 0, 0, true);
    const int32_t code = p->Layout();
    EXPECT_TRUE(code == 1 || code == 2) << code;
    const QV_BOX& b = p->contentArea.box;
    EXPECT_TRUE(std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) &&
                std::isfinite(b.y1));
    EXPECT_TRUE(std::isfinite(p->pendingMargin));
    if (p->ownElement) {
      const QV_MATRIX m = p->ownElement->GetTransform();
      EXPECT_TRUE(std::isfinite(m.a) && std::isfinite(m.e) && std::isfinite(m.f));
    }
  }
}

TEST_F(ParaLayoutTest, BlockThatCanNeverFitTakesNoRoom) {
  // Its margin alone is taller than the page: it is passed over, and the
  // next block still goes on the page.
  Parse("<p style=\"margin-top: 2000px\">lost</p><p>kept</p>");
  auto big = Para(QVE_TAG_P, 0, 0, true);
  ASSERT_EQ(big->Layout(), 1);
  EXPECT_EQ(big->nextPosition, big->endPosition);
  EXPECT_EQ(big->contentArea.box.y0, 0);
  EXPECT_EQ(big->contentArea.box.y1, 0);
  EXPECT_EQ(big->firstPageTop, 1);  // still nothing on the page
  auto next = After(*big, QVE_TAG_P, 1, true);
  next->firstPageTop = big->firstPageTop;
  next->startsAtPageTop = big->startsAtPageTop;
  ASSERT_EQ(next->Layout(), 1);
  ASSERT_NE(next->ownElement, nullptr);  // its text is on the page
  EXPECT_EQ(CountKind(*next->ownElement, QVE_ELE_TEXT), 4u);
  EXPECT_LT(next->contentArea.box.y1, 800);
}

TEST_F(ParaLayoutTest, SpacingBeforeTextThatFollows) {
  struct Case {
    const char* body;
    const char* css;
    bool grows;     // the space lies inside this block
    bool pending;   // and the next block gets the spacing too
    double margin;  // a given bottom margin grows instead
  } cases[] = {
      {"<div><p>a</p>text</div>", "", true, false, 0},          // last block, text after
      {"<div><p>a</p>text<p>b</p></div>", "", true, true, 0},   // text, then a sibling
      {"<div><p>a</p></div>", "", false, false, 0},             // nothing after it
      {"<div><p>a</p>text</div>", "p { margin-bottom: 5px }", true, false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.body) + " " + c.css);
    Parse(c.body, c.css);
    auto p = Para(QVE_TAG_P, 0, 0);
    ASSERT_EQ(p->Layout(), 1);
    const double room = p->contentArea.box.y1 - p->contentHeight;
    const double spacing = c.margin > 0 ? c.margin : 8;
    if (c.grows) {
      EXPECT_NEAR(room, spacing + p->trailingLineGap, 1e-9);
    } else {
      EXPECT_NEAR(room, 0, 1e-9);
    }
    EXPECT_NEAR(p->pendingMargin, c.pending ? 8 + p->trailingLineGap : 0, 1e-9);
  }
}

}  // namespace

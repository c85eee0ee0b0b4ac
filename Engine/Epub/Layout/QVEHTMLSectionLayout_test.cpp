#include "Engine/Epub/Layout/Header/QVEHTMLSectionLayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Layout/CountingBlockProcessor.h"
#include "Engine/Epub/Layout/Header/QVEHTMLMixedLayout.h"
#include "Engine/Epub/Layout/LayoutTestUtil.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"
#include "Engine/LayoutForge/Complex/Header/HTMLBlockProcessor.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/LayoutForge/TestSupport/ExactMetricsFont.h"

namespace {

class Tables : public ::testing::Environment {
 public:
  void SetUp() override {
    qve_layout_test::BuildTables();
    LG_Initialize(SORVEL_RESOURCE_ROOT);
  }
  void TearDown() override {
    LG_Uninitialize();
    qve_layout_test::ClearTables();
  }
};
const ::testing::Environment* const kTables = ::testing::AddGlobalTestEnvironment(new Tables);

const QVEHTMLStructureNode* Find(const QVEHTMLStructureDoc& doc, int32_t tag, int nth = 0) {
  for (const QVEHTMLStructureNode* n = doc.GetNodeHead()->next; n; n = n->next)
    if (n->tag == tag && n->phase == 1 && nth-- == 0) return n;
  return nullptr;
}

class SectionTest : public ::testing::Test {
 protected:
  void Parse(const std::string& body, const std::string& css = "") {
    parsed = qve_layout_test::ParseChapter(body, css);
    ASSERT_NE(parsed.driver, nullptr);
    doc = parsed.driver->structureDoc.get();
    const LG_BOX box(0, 0, 600, 800);
    proc.reset(LG_CreateHTMLBlockProcessor(&box, 0, 96, nullptr, nullptr, &font));
    ASSERT_NE(proc, nullptr);
  }
  // Any layout over a node's whole range in a page of the given height.
  template <typename L>
  std::unique_ptr<L> Over(const QVEHTMLStructureNode* n, double height = 800,
                          IHTMLBlockProcessor* p = nullptr, void* target = nullptr) {
    auto l = std::make_unique<L>(&options, doc, p ? p : proc.get(), target);
    l->node = n;
    l->endNode = n->partner;
    l->startPosition = n->position;
    l->endPosition = n->partner->position;
    l->contentArea.box = QV_BOX(0, 0, 600, height);
    l->contentBox = l->pageBox = QV_BOX(0, 0, 600, height);
    l->contentOriginBox = QV_BOX(0, 0, 600, 0);
    l->firstPageTop = 1;
    l->startsAtPageTop = 1;
    l->referenceStart = n->position;
    l->decoParam.bodyFontFamily = L"cjk";
    return l;
  }
  const QVEHTMLStructureNode* Body() const { return doc->GetFirstNode(); }

  QVEHTMLLayoutOptions options;
  ExactMetricsFont font;
  qve_layout_test::ParsedChapter parsed;
  const QVEHTMLStructureDoc* doc = nullptr;
  std::unique_ptr<IHTMLBlockProcessor> proc;
};

std::set<int32_t> TextParagraphs(QVEBlockEle& root) {
  std::vector<QVEPageElement*> all;
  root.CollectElements(&all);
  std::set<int32_t> out;
  for (QVEPageElement* e : all)
    if (e->GetKind() == QVE_ELE_TEXT)
      out.insert(static_cast<QVETextEle*>(e)->GetPosition().paragraph);
  return out;
}

TEST_F(SectionTest, MixedRunEdgeCases) {
  Parse(
      "<p>some text here</p><div style=\"margin-top: 24px\">next</div>"
      "<p>x</p><div style=\"float: left\">floated</div>");
  qve_layout_test::CountingProcessor counting;
  const QVEHTMLStructureNode* p = Find(*doc, QVE_TAG_P);
  // An empty range: done, nothing asked of the core.
  auto empty = Over<QVEHTMLMixedLayout>(p, 800, &counting);
  empty->endPosition = empty->startPosition;
  EXPECT_EQ(empty->Layout(), 1);
  EXPECT_EQ(empty->nextPosition, empty->startPosition);
  // No height left: the page is full, still without the core.
  auto flat = Over<QVEHTMLMixedLayout>(p, 0, &counting);
  EXPECT_EQ(flat->Layout(), 2);
  EXPECT_EQ(flat->nextPosition, flat->startPosition);
  EXPECT_EQ(counting.calls, 0);
  // "Nothing laid out" from the block layout is a finished run.
  counting.answer = 6;
  EXPECT_EQ(Over<QVEHTMLMixedLayout>(p, 800, &counting)->Layout(), 1);
  EXPECT_EQ(counting.calls, 1);
  // A run after the paragraph's end, opening the page, hands the next
  // block's own top margin on; before a float, the spacing or line gap.
  for (int which = 0; which < 2; ++which) {
    const QVEHTMLStructureNode* end = Find(*doc, QVE_TAG_P, which)->partner;
    auto run = Over<QVEHTMLMixedLayout>(Find(*doc, QVE_TAG_P, which));
    run->node = end;
    run->endNode = end->next;
    run->startPosition = Find(*doc, QVE_TAG_P, which)->position;
    run->endPosition = end->next->position;
    ASSERT_EQ(run->Layout(), 1);
    if (which == 0) {
      EXPECT_DOUBLE_EQ(run->pendingMargin, 24);
    } else {
      EXPECT_TRUE(run->pendingMargin == run->paragraphSpacing ||
                  run->pendingMargin == run->trailingLineGap);
    }
    EXPECT_EQ(run->startsAtPageTop, 0);
  }
}

// The core counts a ruby group's base characters only; a run it finished
// still resumes after its whole range.
TEST_F(SectionTest, FinishedRubyRunResumesAfterItsRange) {
  Parse("<p>some <ruby>漢字<rt>かんじ</rt></ruby></p><p>next</p>");
  const QVEHTMLStructureNode* p = Find(*doc, QVE_TAG_P);
  auto run = Over<QVEHTMLMixedLayout>(p);
  ASSERT_EQ(run->Layout(), 1);
  EXPECT_EQ(run->nextPosition, p->partner->position);
  // The same through a section and its paragraph child.
  auto section = Over<QVEHTMLSectionLayout>(Body());
  section->endPosition = p->partner->position;
  ASSERT_EQ(section->Layout(), 1);
  EXPECT_EQ(section->nextPosition, p->partner->position);
}

// A block whose top margin leaves no room below what the page holds already
// goes whole to the next page, which starts at it.
TEST_F(SectionTest, BlockWithoutRoomStartsTheNextPage) {
  Parse("<p>before</p><div style=\"margin-top: 1000px\"><p>far</p></div>");
  const QVEHTMLStructureNode* div = Find(*doc, QVE_TAG_DIV);
  auto s = Over<QVEHTMLSectionLayout>(Body());
  EXPECT_EQ(s->Layout(), 2);
  EXPECT_EQ(s->nextPosition, div->position);
}

TEST_F(SectionTest, ClearedChildIsLaidOutBelowTheFloat) {
  Parse("<p style=\"clear: left\">cleared text</p>");
  auto s = Over<QVEHTMLSectionLayout>(Body());
  s->leftFloats.push_back(QVEFloatRecord{1, nullptr, 0, 0, 100, 120});
  ASSERT_EQ(s->Layout(), 1);
  EXPECT_TRUE(s->leftFloats.empty());
  EXPECT_GE(s->lastLineBox.y0, 120 - 1e-6);
  EXPECT_GT(s->lineCount, 0u);
}

// A child that keeps asking to be laid out again below floats that are not
// there gets one retry, then the walk goes on.
TEST_F(SectionTest, RepeatedClearanceIsRetriedOnce) {
  struct Stubborn : QVEHTMLSectionLayout {
    using QVEHTMLSectionLayout::QVEHTMLSectionLayout;
    int asked = 0;
    bool HandlesChild(const QVEHTMLStructureNode* c) override { return c->tag == QVE_TAG_P; }
    int32_t LayoutHandledChild(const QVEHTMLStructureNode*) override {
      ++asked;
      return 7;
    }
  };
  Parse("<div><p>child</p></div><p>after</p>");
  auto s = Over<Stubborn>(Find(*doc, QVE_TAG_DIV));
  EXPECT_EQ(s->Layout(), 1);
  EXPECT_EQ(s->asked, 2);
}

TEST_F(SectionTest, FixedPolygonRegionNeverContinues) {
  std::string words;
  for (int i = 0; i < 400; ++i) words += "word ";
  Parse(
      "<div class=\"sorvel-fixed-polygon-region\" style=\"sorvel-polygon-left: point(0px, 0px) "
      "point(0px, 100%); sorvel-polygon-right: point(0px, 0px) point(0px, 100%)\"><p>" +
      words + "</p></div><p>after the region</p>");
  const QVEHTMLStructureNode* region = Find(*doc, QVE_TAG_DIV);
  ASSERT_EQ(region->nodeType, 11);
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  auto s = Over<QVEHTMLSectionLayout>(Body(), 200, nullptr, &root);
  s->elementFlags = 255;
  EXPECT_EQ(s->Layout(), 2);  // the paragraph after it does not fit
  bool polygon = false;
  for (QVEPageElement* e : root.GetOrderedChildren())
    if (e->GetKind() == QVE_ELE_BLOCK && static_cast<QVEBlockEle*>(e)->GetNodeCode() == 11)
      polygon = true;
  EXPECT_TRUE(polygon);
  // Alone, the overflowing region reports its range done.
  auto alone = Over<QVEHTMLFixedPolyRegLayout>(region, 200);
  EXPECT_EQ(alone->Layout(), 1);
  EXPECT_LT(alone->nextPosition, region->partner->position);  // the overflow is not placed
}

TEST_F(SectionTest, PolygonUnitsOutsideTheRangeGiveZero) {
  Parse("<div class=\"sorvel-fixed-polygon-region\">x</div>");
  const QVEHTMLStructureNode* region = Find(*doc, QVE_TAG_DIV);
  QVEHTMLNodeStyle style = *region->style;
  style.polygonLeft = {{10, 0}, {20, 12}, {30, QVE_CSS_UNIT_PX}, {50, QVE_CSS_UNIT_PERCENT}};
  style.polygonRight = {
      {10, QVE_CSS_UNIT_PX}, {0, QVE_CSS_UNIT_PX}, {5, 12}, {200, QVE_CSS_UNIT_PX}};
  QVEHTMLStructureNode node = *region;
  node.style = &style;
  QVEHTMLFixedPolyRegLayout l(&options, doc, proc.get(), nullptr);
  l.node = &node;
  l.savedContentArea.box = QV_BOX(100, 50, 500, 450);
  l.PrepareContentArea();
  ASSERT_EQ(l.savedContentArea.left.size(), 2u);
  ASSERT_EQ(l.savedContentArea.right.size(), 2u);
  EXPECT_DOUBLE_EQ(l.savedContentArea.left[0].x, 100);  // unit 0
  EXPECT_DOUBLE_EQ(l.savedContentArea.left[0].y, 50);   // unit 12
  EXPECT_DOUBLE_EQ(l.savedContentArea.left[1].x, 130);
  EXPECT_DOUBLE_EQ(l.savedContentArea.left[1].y, 250);  // 50% of the height
  EXPECT_DOUBLE_EQ(l.savedContentArea.right[0].x, 490);
  EXPECT_DOUBLE_EQ(l.savedContentArea.right[1].x, 500);  // unit 12
  EXPECT_DOUBLE_EQ(l.savedContentArea.right[1].y, 250);
}

TEST_F(SectionTest, ResumedSectionSkipsEndedChildren) {
  Parse("<p>first</p><p>second</p><p>third</p>");
  // Resumed inside the third paragraph: the first two ended on earlier pages.
  {
    QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
    auto s = Over<QVEHTMLSectionLayout>(Body(), 800, nullptr, &root);
    s->elementFlags = 255;
    s->startPosition = Find(*doc, QVE_TAG_P, 2)->position;
    s->startPosition.atom = 2;
    ASSERT_EQ(s->Layout(), 1);
    const std::set<int32_t> paras = TextParagraphs(root);
    EXPECT_EQ(paras, std::set<int32_t>{Find(*doc, QVE_TAG_P, 2)->position.paragraph});
  }
}

TEST_F(SectionTest, MeasureAddsTheSideDecoration) {
  Parse(
      "<div style=\"margin-left: 10px; margin-right: 20px; padding-left: 5px\">"
      "<p>some words</p></div>");
  const QVEHTMLStructureNode* div = Find(*doc, QVE_TAG_DIV);
  auto bare = Over<QVEHTMLSectionLayout>(div);
  bare->measureDecoration = false;
  double maxBare = 0, minBare = 0;
  ASSERT_EQ(bare->Measure(&maxBare, &minBare), 1);
  EXPECT_GT(minBare, 0);
  auto decorated = Over<QVEHTMLSectionLayout>(div);
  double maxW = 0, minW = 0;
  ASSERT_EQ(decorated->Measure(&maxW, &minW), 1);
  EXPECT_NEAR(maxW, maxBare + 35, 1e-6);
  EXPECT_NEAR(minW, minBare + 35, 1e-6);
  EXPECT_EQ(decorated->Measure(nullptr, nullptr), 3);
}

TEST_F(SectionTest, AbsoluteChildrenAreLaidOutAfterTheFlow) {
  Parse(
      "<p>flow one</p><div style=\"position: absolute; top: 300px\">placed</div>"
      "<p>flow two</p>");
  const QVEHTMLStructureNode* abs = Find(*doc, QVE_TAG_DIV);
  ASSERT_EQ(abs->style->position, 1);
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  auto s = Over<QVEHTMLSectionLayout>(Body(), 800, nullptr, &root);
  s->elementFlags = 255;
  ASSERT_EQ(s->Layout(), 1);
  EXPECT_TRUE(s->deferred.empty());
  const std::set<int32_t> paras = TextParagraphs(root);
  EXPECT_EQ(paras.count(abs->position.paragraph), 1u);
  EXPECT_EQ(paras.count(Find(*doc, QVE_TAG_P, 1)->position.paragraph), 1u);
  // The positioned block is moved by its top offset.
  const QVEBlockEle* placed = nullptr;
  for (QVEPageElement* e : root.GetOrderedChildren())
    if (e->GetKind() == QVE_ELE_BLOCK && static_cast<QVEBlockEle*>(e)->GetNode() == abs)
      placed = static_cast<QVEBlockEle*>(e);
  ASSERT_NE(placed, nullptr);
  EXPECT_GE(placed->GetBoundary().box.y0, 300 - 1e-6);
}

TEST_F(SectionTest, ExerciseRecordsItsCommentAndDoesNotDrawIt) {
  Parse(
      "<div class=\"sorvel-exercise-singlechoice\"><p>question</p>"
      "<p class=\"sorvel-exercise-comment\">hidden comment</p></div>");
  const QVEHTMLStructureNode* ex = Find(*doc, QVE_TAG_DIV);
  const QVEHTMLStructureNode* comment = Find(*doc, QVE_TAG_P, 1);
  // The parser gives these classes only inside an exercise form; the
  // fixture sets them on the plain blocks.
  const_cast<QVEHTMLStructureNode*>(ex)->nodeType = 18;
  const_cast<QVEHTMLStructureNode*>(comment)->nodeType = 24;
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  auto s = Over<QVEHTMLSectionLayout>(Body(), 800, nullptr, &root);
  s->elementFlags = 255;
  ASSERT_EQ(s->Layout(), 1);
  ASSERT_FALSE(root.GetOrderedChildren().empty());
  const QVEPageElement* e = root.GetOrderedChildren().front();
  ASSERT_EQ(e->GetKind(), QVE_ELE_EXERCISE);
  EXPECT_EQ(static_cast<const QVEBlockEle*>(e)->GetExerciseNode(), comment);
  const std::set<int32_t> paras = TextParagraphs(root);
  EXPECT_EQ(paras.count(comment->position.paragraph), 0u);
  EXPECT_EQ(paras.count(Find(*doc, QVE_TAG_P, 0)->position.paragraph), 1u);
}

}  // namespace

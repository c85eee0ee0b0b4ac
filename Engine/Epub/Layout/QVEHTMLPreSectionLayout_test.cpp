#include "Engine/Epub/Layout/Header/QVEHTMLPreSectionLayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Layout/Header/QVEHTMLSectionLayout.h"
#include "Engine/Epub/Layout/Header/QVEPreBlockWidthCache.h"
#include "Engine/Epub/Layout/LayoutTestUtil.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/LayoutForge/Complex/Header/HTMLBlockProcessor.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/LayoutForge/TestSupport/ExactMetricsFont.h"

namespace {

class PreTest : public ::testing::Test {
 protected:
  void SetUp() override { QVE_SetPreBlockSwitch(true); }
  void TearDown() override { QVE_SetPreBlockSwitch(false); }
  void Parse(const std::string& body, int32_t nodeType) {
    parsed = qve_layout_test::ParseChapter(body, "pre { white-space: pre; }");
    ASSERT_NE(parsed.driver, nullptr);
    doc = parsed.driver->structureDoc.get();
    const LG_BOX box(0, 0, 600, 800);
    proc.reset(LG_CreateHTMLBlockProcessor(&box, 0, 96, nullptr, nullptr, &font));
    for (const QVEHTMLStructureNode* n = doc->GetNodeHead()->next; n; n = n->next)
      if (n->tag == QVE_TAG_PRE && n->phase == 1) pre = const_cast<QVEHTMLStructureNode*>(n);
    ASSERT_NE(pre, nullptr);
    pre->nodeType = nodeType;  // the code-block class the parser would give
    slot = &cache;
    options.preBlockCacheSlot = &slot;
  }
  std::unique_ptr<QVEHTMLPreSectionLayout> Over(QVEBlockEle* root, double width = 600) {
    auto l = std::make_unique<QVEHTMLPreSectionLayout>(&options, doc, proc.get(), root);
    l->node = pre;
    l->endNode = pre->partner;
    l->startPosition = l->referenceStart = pre->position;
    l->endPosition = pre->partner->position;
    l->contentArea.box = QV_BOX(0, 0, width, 800);
    l->contentBox = l->pageBox = QV_BOX(0, 0, width, 800);
    l->contentOriginBox = QV_BOX(0, 0, width, 0);
    l->firstPageTop = l->startsAtPageTop = 1;
    l->decoParam.bodyFontFamily = L"cjk";
    l->elementFlags = 255;
    return l;
  }
  int32_t KindOf(QVEBlockEle& root) {
    for (QVEPageElement* e : root.GetOrderedChildren())
      if (e->GetKind() == QVE_ELE_BLOCK || e->GetKind() == QVE_ELE_PREBLOCK) return e->GetKind();
    return -1;
  }

  QVEHTMLLayoutOptions options;
  ExactMetricsFont font;
  qve_layout_test::ParsedChapter parsed;
  const QVEHTMLStructureDoc* doc = nullptr;
  std::unique_ptr<IHTMLBlockProcessor> proc;
  QVEHTMLStructureNode* pre = nullptr;
  QVEPreBlockWidthCache cache;
  QVEPreBlockWidthCache* slot = nullptr;
};

const char* kLongCode =
    "<pre>int main() { return some_function_with_a_long_name(argument_one, argument_two, "
    "argument_three); }</pre>";

TEST_F(PreTest, WideInteractiveBlockScrollsAndIsMeasuredOnce) {
  Parse(kLongCode, 33);
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  auto l = Over(&root, 200);
  ASSERT_EQ(l->Layout(), 1);
  EXPECT_EQ(l->elementKind, static_cast<uint32_t>(QVE_ELE_PREBLOCK));
  EXPECT_EQ(KindOf(root), QVE_ELE_PREBLOCK);
  const double w = cache.GetWidth(pre->position);
  EXPECT_GT(w, 200);
  // One line: nothing wrapped at the text area's edge.
  EXPECT_EQ(l->lineCount, 1u);
  // Later layouts take the cached width.
  cache.SetWidth(pre->position, 150);
  QVEBlockEle again(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  auto m = Over(&again, 200);
  ASSERT_EQ(m->Layout(), 1);
  EXPECT_EQ(m->elementKind, static_cast<uint32_t>(QVE_ELE_BLOCK));
  EXPECT_GT(m->lineCount, 1u);
}

TEST_F(PreTest, CodeBlockDecisionCases) {
  Parse(kLongCode, 33);
  struct Case {
    const char* name;
    bool switchOn;
    int32_t nodeType;
    bool floatsBeside;
    double cached;
    uint32_t kind;
    uint32_t codeClass;
  };
  const Case cases[] = {
      {"switch off wraps", false, 33, false, 900, 11, 0},
      {"beside a float never widened", true, 33, true, 900, 11, 0},
      {"normal class", true, 32, false, 900, 11, 32},
      {"as wide as the area", true, 33, false, 300, 11, 33},
      {"one pixel wider", true, 33, false, 301, 16, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QVE_SetPreBlockSwitch(c.switchOn);
    cache.RemoveChapter(pre->position.chapter);
    cache.SetWidth(pre->position, c.cached);
    QVEHTMLPreSectionLayout l(&options, doc, proc.get(), nullptr);
    l.node = pre;
    l.endNode = pre->partner;
    l.contentArea.box = QV_BOX(10, 0, 310, 800);
    l.contentOriginBox = QV_BOX(10, 0, 310, 0);
    if (c.floatsBeside) {
      l.contentArea.left = {{10, 0}, {10, 800}};
      l.contentArea.right = {{200, 0}, {200, 800}};
    }
    l.codeClass = static_cast<uint32_t>(c.nodeType);
    l.DecideCodeBlock();
    EXPECT_EQ(l.elementKind, c.kind);
    EXPECT_EQ(l.codeClass, c.codeClass);
    if (c.kind == 16) {
      EXPECT_EQ(l.outerArea.box.x0, 10);
      EXPECT_EQ(l.outerArea.box.x1, 10 + c.cached);
    }
  }
}

TEST_F(PreTest, NormalClassIsNeverMeasured) {
  Parse(kLongCode, 32);
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  auto l = Over(&root, 200);
  ASSERT_EQ(l->Layout(), 1);
  EXPECT_EQ(cache.GetWidth(pre->position), -1);
  EXPECT_EQ(KindOf(root), QVE_ELE_BLOCK);
  EXPECT_GT(l->lineCount, 1u);
  double mx = 0, mn = 0;
  EXPECT_EQ(l->Measure(&mx, &mn), 1);
  EXPECT_GT(mx, 200);
  EXPECT_EQ(l->Measure(nullptr, nullptr), 3);
}

TEST_F(PreTest, WithoutACacheItMeasuresEveryTime) {
  Parse(kLongCode, 33);
  options.preBlockCacheSlot = nullptr;
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  auto l = Over(&root, 200);
  ASSERT_EQ(l->Layout(), 1);
  EXPECT_EQ(l->elementKind, static_cast<uint32_t>(QVE_ELE_PREBLOCK));
}

TEST_F(PreTest, EmptyPreTakesItsBoxesFromTheArea) {
  Parse("<p>a</p><pre></pre><p>b</p>", 33);
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  auto l = Over(&root, 200);
  l->prepareArea = 0;
  l->useParaContext = 0;
  l->contentArea.box = QV_BOX(5, 20, 195, 40);
  EXPECT_EQ(l->Layout(), 1);
  EXPECT_EQ(l->elementKind, static_cast<uint32_t>(QVE_ELE_BLOCK));  // nothing wider than the area
  EXPECT_EQ(l->contentArea.box.x0, 5);
  EXPECT_EQ(l->contentArea.box.x1, 195);
  for (QVEPageElement* e : root.GetOrderedChildren()) {
    const QV_BOX& b = static_cast<QVEPageXElement*>(e)->GetBoundary().box;
    EXPECT_EQ(b.x0, 5);
    EXPECT_EQ(b.x1, 195);
  }
}

// A code block that meets a page with no room left resumes at its own
// start: the page ends there rather than at the chapter's first position.
TEST_F(PreTest, NoRoomLeftEndsThePageAtTheBlock) {
  Parse("<p>a</p>" + std::string(kLongCode) + "<p>b</p>", 0);
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  auto l = Over(&root, 200);
  l->firstPageTop = l->startsAtPageTop = 0;
  l->referenceStart = QV_FLOWPOSITION{};
  l->contentArea.box = QV_BOX(0, 800, 200, 800);  // the page is full
  EXPECT_EQ(l->Layout(), 2);
  EXPECT_EQ(l->nextPosition, pre->position);
  EXPECT_FALSE(l->nextPosition == QV_FLOWPOSITION{});
}

}  // namespace

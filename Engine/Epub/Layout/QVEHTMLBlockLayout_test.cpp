#include "Engine/Epub/Layout/Header/QVEHTMLBlockLayout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"
#include "Engine/LayoutForge/TestSupport/ExactMetricsFont.h"
#include "Engine/Epub/Layout/LayoutTestUtil.h"
#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

namespace {

const QVEHTMLStructureNode* FindStart(const QVEHTMLStructureDoc& doc, int32_t tag) {
  for (const QVEHTMLStructureNode* n = doc.GetNodeHead()->next; n; n = n->next)
    if (n->tag == tag && n->phase == 1) return n;
  return nullptr;
}

class BlockLayoutTest : public ::testing::Test {
 protected:
  void Parse(const std::string& body, const std::string& css = "") {
    parsed = qve_layout_test::ParseChapter(body, css);
    ASSERT_NE(parsed.driver, nullptr);
    doc = parsed.driver->structureDoc.get();
    ASSERT_NE(doc, nullptr);
    const LG_BOX box(0, 0, 600, 800);
    proc.reset(LG_CreateHTMLBlockProcessor(&box, 0, 96, nullptr, nullptr, &font));
    ASSERT_NE(proc, nullptr);
  }
  // A worker over the whole of the first element with the tag.
  std::unique_ptr<QVEHTMLBlockLayout> Worker(int32_t tag, double width = 600,
                                             double height = 800) {
    auto w = std::make_unique<QVEHTMLBlockLayout>(&options, doc, proc.get(), nullptr);
    const QVEHTMLStructureNode* n = FindStart(*doc, tag);
    EXPECT_NE(n, nullptr);
    if (!n) return w;
    w->node = n;
    w->endNode = n->partner;
    w->startPosition = n->position;
    w->endPosition = n->partner->position;
    w->contentArea.box = QV_BOX(0, 0, width, height);
    w->contentBox = w->pageBox = QV_BOX(0, 0, width, height);
    w->decoParam.bodyFontFamily = L"cjk";
    return w;
  }

  QVEHTMLLayoutOptions options;
  ExactMetricsFont font;
  qve_layout_test::ParsedChapter parsed;
  const QVEHTMLStructureDoc* doc = nullptr;
  std::unique_ptr<IHTMLBlockProcessor> proc;
};

TEST_F(BlockLayoutTest, CutFlags) {
  Parse("<p>one<br/>two</p><p>end</p>");
  auto w = Worker(QVE_TAG_P);
  w->ComputeCutFlags();
  EXPECT_EQ(w->cutFlags[1], 1);  // starts the paragraph
  EXPECT_EQ(w->cutFlags[0], 0);
  // Just after the break: "one" is atoms 0-2, the break atom 3.
  w->startPosition.atom = 4;
  w->ComputeCutFlags();
  EXPECT_EQ(w->cutFlags[0], 1);
  EXPECT_EQ(w->cutFlags[1], 0);
  // Mid-word: neither.
  w->startPosition.atom = 1;
  w->ComputeCutFlags();
  EXPECT_EQ(w->cutFlags[0], 0);
  // The chapter's end ends the paragraph even inside text.
  w->endPosition = doc->GetEndPosition();
  w->ComputeCutFlags();
  EXPECT_EQ(w->cutFlags[2], 1);
}

TEST_F(BlockLayoutTest, LaysOutAndCutsAtTheBox) {
  Parse("<p>alpha beta gamma delta epsilon zeta eta theta iota kappa</p>");
  auto all = Worker(QVE_TAG_P);
  all->firstPageTop = 1;
  EXPECT_EQ(all->Layout(), 1);
  EXPECT_LT(all->endPosition, all->nextPosition);
  EXPECT_EQ(all->lineCount, 1u);
  EXPECT_GT(all->contentWidth, 0);
  EXPECT_GT(all->contentHeight, 0);

  // 100 px wide, room for two lines of 16 px text: the page is full and
  // the next run starts at the first atom not placed.
  auto cut = Worker(QVE_TAG_P, 100, 40);
  cut->firstPageTop = 1;
  ASSERT_EQ(cut->Layout(), 2);
  EXPECT_EQ(cut->lineCount, 2u);
  EXPECT_EQ(cut->nextPosition.paragraph, cut->startPosition.paragraph);
  EXPECT_EQ(static_cast<uint32_t>(cut->nextPosition.atom - cut->startPosition.atom),
            cut->laidOutAtoms);
  EXPECT_LT(cut->nextPosition, cut->endPosition);

  // The rest goes on from there with the paragraph's style (opening piece).
  auto rest = Worker(QVE_TAG_P, 100, 800);
  rest->startPosition = cut->nextPosition;
  rest->firstPageTop = 1;
  EXPECT_EQ(rest->Layout(), 1);
  EXPECT_EQ(rest->laidOutAtoms + cut->laidOutAtoms,
            static_cast<uint32_t>(rest->endPosition.atom - cut->startPosition.atom));

  auto noRoom = Worker(QVE_TAG_P, 0, 800);
  EXPECT_EQ(noRoom->Layout(), 2);
  EXPECT_EQ(noRoom->nextPosition, noRoom->startPosition);

  QVEHTMLBlockLayout notReady(&options, nullptr, proc.get(), nullptr);
  EXPECT_EQ(notReady.Layout(), 3);
}

TEST_F(BlockLayoutTest, ParagraphSpacing) {
  Parse("<h2>Title</h2><p></p><div></div>", "h2 { font-size: 20px } p, div { font-size: 16px }");
  auto h = Worker(QVE_TAG_H2);
  h->decoParam.paragraphSpacing = 1.0;
  h->decoParam.lineGap = 1.0;
  ASSERT_EQ(h->Layout(), 1);
  EXPECT_NEAR(h->paragraphSpacing, 60, 1e-9);  // 20 x 1.0 x (8 - 2) / 2

  auto p = Worker(QVE_TAG_P);
  p->decoParam.paragraphSpacing = 0.5;
  p->decoParam.lineGap = 1.0;
  const int32_t code = p->Layout();
  EXPECT_TRUE(code == 1 || code == 6) << code;
  EXPECT_NEAR(p->paragraphSpacing, 8, 1e-9);  // an empty p still spaced

  auto d = Worker(QVE_TAG_DIV);
  d->decoParam.paragraphSpacing = 0.5;
  d->paragraphSpacing = -1;
  if (d->Layout() == 6) {
    EXPECT_EQ(d->paragraphSpacing, -1);  // untouched
  }

  // Product book: the spacing is at least line gap - 1.
  options.productBook = 1;
  auto pb = Worker(QVE_TAG_H2);
  pb->decoParam.paragraphSpacing = 0.2 / 3.0;  // 0.2 after the level-2 factor
  pb->decoParam.lineGap = 1.5;
  ASSERT_EQ(pb->Layout(), 1);
  EXPECT_NEAR(pb->paragraphSpacing, 10, 1e-9);  // 20 x 0.5
  options.productBook = 0;
  auto other = Worker(QVE_TAG_H2);
  other->decoParam.paragraphSpacing = 0.2 / 3.0;
  other->decoParam.lineGap = 1.5;
  ASSERT_EQ(other->Layout(), 1);
  EXPECT_NEAR(other->paragraphSpacing, 4, 1e-9);  // 20 x 0.2
}

TEST_F(BlockLayoutTest, CreateElementsOnePerGlyph) {
  Parse("<p>abc</p><p>de</p>");
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  auto w = Worker(QVE_TAG_BODY);
  w->targetElement = &root;
  w->elementFlags = 255;
  ASSERT_EQ(w->Layout(), 1);
  w->CreateElements();
  std::vector<int32_t> atoms;
  std::vector<int32_t> paragraphs;
  for (const QVEPageElement* e : root.GetOrderedChildren()) {
    if (e->GetKind() != QVE_ELE_TEXT) continue;
    atoms.push_back(e->GetSortPosition().atom);
    paragraphs.push_back(e->GetSortPosition().paragraph);
  }
  ASSERT_EQ(atoms.size(), 5u);
  EXPECT_EQ(atoms, (std::vector<int32_t>{0, 1, 2, 0, 1}));
  EXPECT_EQ(paragraphs[0] + 1, paragraphs[3]);
  ASSERT_FALSE(root.GetOrderedChildren().empty());
  EXPECT_NE(root.GetOrderedChildren().back()->GetKind(), QVE_ELE_TEXT);  // the trailing line feed
}

// An inline picture goes to the block's image adder (which makes nothing in
// this build); the text around it keeps its atoms.
TEST_F(BlockLayoutTest, InlineObjectBetweenText) {
  Parse("<p>a<img src='x.png' style='width: 10px; height: 10px'/>b</p>");
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  auto w = Worker(QVE_TAG_P);
  w->targetElement = &root;
  w->elementFlags = 255;
  ASSERT_EQ(w->Layout(), 1);
  EXPECT_EQ(w->laidOutAtoms, 3u);
  w->CreateElements();
  std::vector<int32_t> atoms;
  for (const QVEPageElement* e : root.GetOrderedChildren())
    if (e->GetKind() == QVE_ELE_TEXT) atoms.push_back(e->GetSortPosition().atom);
  EXPECT_EQ(atoms, (std::vector<int32_t>{0, 2}));
}

TEST_F(BlockLayoutTest, ReaderTextColourReplacesTheBooks) {
  Parse("<p style='color: #102030'>ab</p>");
  for (const uint8_t useBook : {uint8_t{1}, uint8_t{0}}) {
    options.useBookTextColor = useBook;
    options.textColor = {255, 200, 0, 0};
    QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
    auto w = Worker(QVE_TAG_P);
    w->targetElement = &root;
    w->elementFlags = 255;
    ASSERT_EQ(w->Layout(), 1);
    w->CreateElements();
    int texts = 0;
    for (const QVEPageElement* e : root.GetOrderedChildren()) {
      if (e->GetKind() != QVE_ELE_TEXT) continue;
      ++texts;
      EXPECT_EQ(static_cast<const QVETextEle*>(e)->GetColor().red, useBook ? 0x10 : 200);
    }
    EXPECT_EQ(texts, 2);
  }
}

// List markers and single pieces go to the content-pass lists, and only
// when flag bit 3 asks for them.
TEST_F(BlockLayoutTest, ContentPassAndSinglePiece) {
  Parse("<p>abc</p>", "p { font-size: 10px }");
  for (const uint8_t flags : {uint8_t{4}, uint8_t{8}}) {
    QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
    auto w = Worker(QVE_TAG_P);
    w->targetElement = &root;
    w->elementFlags = flags;
    ASSERT_EQ(w->Layout(), 1);
    w->EmitContentPass();
    if (flags == 4) {
      EXPECT_TRUE(root.GetContentPass().empty());
      continue;
    }
    ASSERT_EQ(root.GetContentPass().size(), 3u);
    EXPECT_EQ(root.GetContentPass()[2]->GetSortPosition().atom, 2);
    EXPECT_TRUE(root.GetOrderedChildren().empty());
  }

  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  auto w = Worker(QVE_TAG_P, 100, 50);
  w->targetElement = &root;
  w->elementFlags = 8;
  HTMLContentPiece piece;
  piece.kind = 3;
  piece.text = L"ab";  // 10 px wide: ten copies across 100 px
  HTMLPieceStyle style;
  style.fontSize = 10;
  piece.style = &style;
  EXPECT_EQ(w->LayoutSinglePiece(piece), 1);
  EXPECT_EQ(root.GetContentPass().size(), 20u);
  HTMLContentPiece other = piece;
  other.kind = 2;
  EXPECT_EQ(w->LayoutSinglePiece(other), 0);
  w->targetElement = nullptr;
  EXPECT_EQ(w->LayoutSinglePiece(piece), 0);
}

TEST_F(BlockLayoutTest, MeasureWidths) {
  Parse("<p>aaaa bb</p>", "p { font-size: 16px }");
  auto w = Worker(QVE_TAG_P);
  EXPECT_EQ(w->Measure(nullptr, nullptr), 3);
  double maxW = -1, minW = -1;
  ASSERT_EQ(w->Measure(&maxW, &minW), 1);
  auto laid = Worker(QVE_TAG_P);
  ASSERT_EQ(laid->Layout(), 1);
  EXPECT_GE(maxW, laid->contentWidth - 1e-6);  // at least the unwrapped line
  // Letters half an em (8), the space a quarter (4) that may shrink in a
  // run and stretch in the unwrapped line; the core adds half an em to
  // both. The widest run without a break is the longer word with its
  // space; the unwrapped line holds both words.
  EXPECT_GE(minW, 4 * 8 + 8 - 1e-6);
  EXPECT_LE(minW, 4 * 8 + 4 + 8 + 1e-6);
  EXPECT_NEAR(maxW, 4 * 8 + 4 + 2 * 8 + 8, 1e-6);
  double onlyMax = -1;
  ASSERT_EQ(w->Measure(&onlyMax, nullptr), 1);
  EXPECT_NEAR(onlyMax, maxW, 1e-6);
  w->startPosition = w->endPosition;  // empty range
  maxW = -1;
  EXPECT_EQ(w->Measure(&maxW, nullptr), 1);
  EXPECT_EQ(maxW, 0);
}

}  // namespace

namespace {

// The real core with DejaVu over Moby-Dick: a chapter too long for one
// 600 x 800 page fills it and says where the next page starts.
TEST(BlockLayoutCorpus, MobyDickFillsAPage) {
  const std::string path = std::string(SORVEL_CORPUS) + "/epub/moby-dick.epub";
  const wchar_t serif[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  if (!std::filesystem::exists(path) || !std::filesystem::exists(serif))
    GTEST_SKIP() << "no corpus or fonts";
  QVEHTMLBookAdapter book;
  ASSERT_EQ(book.Open(path.c_str()), 0);
  ILigareFontEngine* engine = LG_CreateFontEngineLite(0, 96);
  ASSERT_NE(engine, nullptr);
  const LG_BOX box(0, 0, 600, 800);
  std::unique_ptr<IHTMLBlockProcessor> proc(
      LG_CreateHTMLBlockProcessor(&box, 0, 96, nullptr, nullptr, engine));
  QVEHTMLLayoutOptions options;
  bool checked = false;
  for (int32_t i = 0; i < book.GetSpineCount() && !checked; ++i) {
    std::unique_ptr<QVEHTMLParseDriver> d;
    if (book.ParseEntry(book.GetSpinePath(i), i, true, &d) != 0 || !d) continue;
    const QVEHTMLStructureDoc* doc = d->structureDoc.get();
    const QVEHTMLStructureNode* body = FindStart(*doc, QVE_TAG_BODY);
    if (!body || !body->partner) continue;
    QVEHTMLBlockLayout w(&options, doc, proc.get(), nullptr);
    w.node = body;
    w.endNode = body->partner;
    w.startPosition = body->position;
    w.endPosition = doc->GetEndPosition();
    w.contentArea.box = w.contentBox = w.pageBox = QV_BOX(0, 0, 600, 800);
    w.firstPageTop = 1;
    w.decoParam.bodyFontFamily = serif;
    const int32_t code = w.Layout();
    if (code != 2) continue;
    checked = true;
    EXPECT_LT(w.nextPosition, w.endPosition);
    EXPECT_LT(w.startPosition, w.nextPosition);
    IHTMLBlockLayoutEnumerator* e = proc->GetEnumerator();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(static_cast<int32_t>(w.lineCount), e->GetLineCount());
    EXPECT_EQ(static_cast<int32_t>(w.laidOutAtoms), e->GetCount());
    e->Reset();
    LG_HTMLLINE line, last;
    int32_t lines = 0;
    while (e->MoveNextLine()) {
      e->GetCurrentLine(&line);
      if (lines == 0) {
        EXPECT_DOUBLE_EQ(w.firstBaseline, line.baseline);
      }
      last = line;
      ++lines;
    }
    EXPECT_GT(lines, 10);
    EXPECT_DOUBLE_EQ(w.lastBaseline, last.baseline);
    EXPECT_DOUBLE_EQ(w.lastLineBox.y1, last.bottom);
    EXPECT_LE(last.bottom, 800 + 1e-6);
    // The last placed line ends where the next page begins (a page that
    // ends with its paragraph goes on at the next one's start).
    if (w.nextPosition.atom > 0 &&
        (w.nextPosition.paragraph == w.startPosition.paragraph || last.position > 0)) {
      EXPECT_EQ(last.position + last.atomCount, w.nextPosition.atom);
    }
  }
  EXPECT_TRUE(checked) << "no chapter filled a page";
  proc.reset();
  LG_DestroyFontEngineLite(engine);
}

}  // namespace

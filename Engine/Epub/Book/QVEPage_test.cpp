#include "Engine/Epub/Book/Header/QVEPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVEFontEngine.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Book/Header/QVEFlexPage.h"
#include "Engine/Epub/Book/Header/QVESection.h"
#include "Engine/Epub/Html/Header/HTMLPieceStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureItems.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Book/BookTestUtil.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEImgBlockEle.h"
#include <cstdio>
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

namespace {

bool Same(const QV_BOX& a, const QV_BOX& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

const wchar_t kSerif[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
bool HaveFont() { return std::filesystem::exists(kSerif); }

// Text without a family of its own is drawn in the engine's default font.
void UseSerif(IQVFontEngineLite* engine) {
  engine->Initialize();
  engine->RegisterFontFile(L"DejaVu Serif", kSerif);
  engine->SetDefaultFont(L"DejaVu Serif");
}

// The parse's name tables and the typesetting kit, for the tests that parse
// chapters only: the engine's own tests expect the tables unbuilt.
class Parsed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    qve_book_test::BuildTables();
    LG_Initialize(SORVEL_RESOURCE_ROOT);
  }
  static void TearDownTestSuite() {
    LG_Uninitialize();
    qve_book_test::ClearTables();
  }
};

// A root block that records the passes it is asked to draw.
class RecordingRoot : public QVEBlockEle {
 public:
  RecordingRoot(const QVEHTMLStructureDoc* doc, std::vector<std::string>* log)
      : QVEBlockEle(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0), log_(log) {}
  int32_t Render(IQVOutputSystem* o, QvPaintContext c, const QVE_RENDER_OPTION* r,
                 int32_t pass) override {
    log_->push_back("root " + std::to_string(pass));
    return QVEBlockEle::Render(o, c, r, pass);
  }
  int32_t RenderInRect(IQVOutputSystem* o, QvPaintContext c, const QVE_RENDER_OPTION* r,
                       int32_t pass, const QV_BOX& rect) override {
    log_->push_back("root-in-rect " + std::to_string(pass));
    return QVEBlockEle::RenderInRect(o, c, r, pass, rect);
  }

 private:
  std::vector<std::string>* log_;
};

// An owner that lays nothing out and records what the page asks of it.
class FakeOwner : public QVEPageOwner {
 public:
  QVEHTMLStructureDoc doc{0};
  std::vector<std::string> log;
  int32_t layoutAnswer = 0;
  QVEResourceOpenFunction GetResourceOpener() override { return nullptr; }
  QVEBlockEle* CreateRootBlock() override { return new RecordingRoot(&doc, &log); }
  const QVEHTMLStructureDoc* GetStructureDoc() override { return &doc; }
  int32_t LayoutPage(QVEPage*) override {
    log.push_back("layout");
    return layoutAnswer;
  }
  int32_t RenderFlowLayer(IQVOutputSystem*, QvPaintContext, const QVE_RENDER_OPTION*,
                          int32_t pass, const QV_BOX&) override {
    log.push_back("flow " + std::to_string(pass));
    return 0;
  }
  int32_t CreateNodePage(const wchar_t*, int32_t, void**) override { return 0; }
  void ReleaseNodePage(int32_t, void*) override {}
};

// A page whose drawing backend cannot be made.
class NoBackendPage : public QVEPage {
 public:
  using QVEPage::QVEPage;

 protected:
  IQVOutputSystem* CreateOutput() override { return nullptr; }
};

struct Canvas {
  int width, height;
  std::vector<uint32_t> pixels;
  QV_BITMAP bitmap{};
  QVE_RENDER_OPTION option;
  Canvas(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0xFFFFFFFFu) {
    bitmap = {w, h, QV_PIXEL_ARGB32, w * 4, 96, pixels.data()};
    option.bitmap = &bitmap;
  }
  bool AllWhite() const {
    for (uint32_t p : pixels)
      if (p != 0xFFFFFFFFu) return false;
    return true;
  }
  // Dark pixels inside a box (bitmap coordinates).
  size_t DarkIn(const QV_BOX& b) const {
    size_t n = 0;
    for (int y = std::max(0, int(b.y0)); y < std::min(height, int(b.y1 + 1)); ++y)
      for (int x = std::max(0, int(b.x0)); x < std::min(width, int(b.x1 + 1)); ++x) {
        const uint32_t p = pixels[size_t(y) * width + x];
        if (((p >> 16) & 0xFF) < 128 && ((p >> 8) & 0xFF) < 128 && (p & 0xFF) < 128) ++n;
      }
    return n;
  }
};

TEST(PageTest, RenderAnswersAndPassOrder) {
  FakeOwner owner;
  QVEPage page(&owner, {0, 0, 0}, {0, 1, 0}, 0, 0, 40, 30, 0, 0, 40, 30);

  // Without an owner nothing is built; a refused or missing backend leaves
  // the caller's pixels alone.
  QVEPage orphan(nullptr, {0, 0, 0}, {0, 1, 0}, 0, 0, 40, 30, 0, 0, 40, 30);
  Canvas c(40, 30);
  EXPECT_EQ(orphan.Render(&c.option, nullptr), 4);
  EXPECT_EQ(orphan.BuildElements(), 4);
  // The owner-backed queries: 4 for codes, null for strings.
  const QV_FLOWPOSITION from{0, 0, 0}, to{0, 1, 0};
  QVETextContentInfo content{};
  EXPECT_EQ(orphan.GetTextContentInfo(&from, &to, &content), 4);
  QVE_LINK_INFO* links = nullptr;
  int32_t linkCount = 0;
  EXPECT_EQ(orphan.GetLinks(&links, &linkCount), 4);
  void* node = nullptr;
  EXPECT_EQ(orphan.CreateNodePage(L"one", 1, &node), 4);
  orphan.ReleaseNodePage(1, nullptr);
  EXPECT_EQ(orphan.GetTextContent(), nullptr);
  EXPECT_EQ(orphan.GetTextBetween(&from, &to), nullptr);
  EXPECT_EQ(orphan.GetHTMLBetween(&from, &to), nullptr);
  NoBackendPage nobackend(&owner, {0, 0, 0}, {0, 1, 0}, 0, 0, 40, 30, 0, 0, 40, 30);
  EXPECT_EQ(nobackend.Render(&c.option, nullptr), 2406);
  EXPECT_TRUE(c.AllWhite());
  QV_BITMAP bad = c.bitmap;
  bad.format = 12345;
  QVE_RENDER_OPTION refused = c.option;
  refused.bitmap = &bad;
  EXPECT_EQ(page.Render(&refused, nullptr), 2407);
  EXPECT_TRUE(c.AllWhite());

  owner.log.clear();
  ASSERT_EQ(page.Render(&c.option, nullptr), 0);
  const std::vector<std::string> expected = {
      "layout",         "flow 1", "root-in-rect 1", "flow 2", "root-in-rect 2",
      "flow 3",         "root-in-rect 3", "flow 4", "root-in-rect 4"};
  EXPECT_EQ(owner.log, expected);

  // Keeping the elements lays nothing out again; a layout failure is the
  // answer of the render.
  owner.log.clear();
  ASSERT_EQ(page.RenderKeepingElements(&c.option, nullptr), 0);
  EXPECT_EQ(owner.log.front(), "flow 1");
  owner.layoutAnswer = 2404;
  EXPECT_EQ(page.Render(&c.option, nullptr), 2404);
}

TEST(PageTest, InvisibleKindMask) {
  FakeOwner owner;
  QVEPage page(&owner, {0, 0, 0}, {0, 1, 0}, 0, 0, 40, 30, 0, 0, 40, 30);
  page.AddInvisibleObjectType(0);
  page.AddInvisibleObjectType(-2);
  page.AddInvisibleObjectType(40);  // past the mask's 32 kinds
  EXPECT_EQ(page.GetInvisibleMask(), 0u);
  page.AddInvisibleObjectType(3);
  EXPECT_EQ(page.GetInvisibleMask(), 4u);
  ASSERT_EQ(page.BuildElements(), 0);
  EXPECT_EQ(page.GetRoot()->GetInvisibleMask(), 4u);
  page.AddInvisibleObjectType(1);
  EXPECT_EQ(page.GetRoot()->GetInvisibleMask(), 5u);
  page.FreeElements();
  EXPECT_FALSE(page.HasElements());
  EXPECT_EQ(page.GetInvisibleMask(), 0u);
}

// An owner whose pages hold two letters with a footnote mark between them
// and a formula after them, on one line.
class InlineObjectsOwner : public FakeOwner {
 public:
  InlineObjectsOwner() {
    QVEHTMLImageItem mark;
    mark.kind = 2;
    mark.sourcePath = L"mark.png";
    mark.altText = L"A note";
    mark.naturalWidth = mark.naturalHeight = 8;
    doc.AddImageItem(mark);
    style.fontSize = 20;
    text.kind = 3;
    text.style = &style;
    object.kind = 4;
    object.subKind = 10;
    formula.kind = 4;
    formula.subKind = 11;
  }
  QVEBlockEle* CreateRootBlock() override {
    QVEResourceOpenFunction open = [](const UnicodeString&, IQvStream**) { return 1; };
    return new QVEBlockEle(QVE_ELE_BLOCK, &doc, open, nullptr, nullptr, 0);
  }
  int32_t LayoutPage(QVEPage* page) override {
    QVEBlockEle* root = page->GetRoot();
    root->AddText(Glyph('A', 10), &text, {0, 0, 0}, {}, 1);
    LG_LAYOUTITEM item;
    item.kind = 5;
    const double markBox[4] = {22, 20, 30, 28};
    std::copy(markBox, markBox + 4, item.box);
    root->AddImageOrFootnote(item, &object, {0, 0, 0}, {});
    root->AddText(Glyph('B', 32), &text, {0, 0, 1}, {}, 1);
    item.kind = 11;
    const double formulaBox[4] = {50, 15, 70, 30};
    std::copy(formulaBox, formulaBox + 4, item.box);
    root->AddFormula(item, &formula, {0, 0, 2}, {});
    return 0;
  }
  static LG_LAYOUTITEM Glyph(int32_t c, double x) {
    LG_LAYOUTITEM item;
    item.character = c;
    item.kind = 0;
    item.originX = x;
    item.baselineY = 30;
    const double box[4] = {x, 15, x + 10, 30};
    std::copy(box, box + 4, item.box);
    return item;
  }
  HTMLPieceStyle style;
  HTMLContentPiece text, object, formula;
};

TEST(PageTest, FootnoteMarkSplitsTextRectsInModeZeroOnly) {
  InlineObjectsOwner owner;
  QVEPage page(&owner, {0, 0, 0}, {0, 0, 3}, 0, 0, 100, 50, 0, 0, 100, 50);
  ASSERT_EQ(page.BuildElements(), 0);
  const QV_FLOWPOSITION a{0, 0, 0}, b{0, 0, 2};
  QV_BOX* rects = nullptr;
  int32_t count = 0;
  ASSERT_EQ(page.GetTextRects(&a, &b, &rects, &count), 0);
  EXPECT_EQ(count, 2);
  page.FreeRects(rects);
  ASSERT_EQ(page.GetTextRectsExtended(&a, &b, &rects, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_TRUE(Same(rects[0], QV_BOX(10, 15, 42, 30)));
  page.FreeRects(rects);
}

TEST(PageTest, ElementInterfacesAndPageUnitsOfTheTree) {
  InlineObjectsOwner owner;
  QVEPage page(&owner, {0, 0, 0}, {0, 0, 3}, 0, 0, 100, 50, 0, 0, 100, 50);
  ASSERT_EQ(page.BuildElements(), 0);
  const QV_FLOWPOSITION at{0, 0, 2};
  IQVEPageEleImpl* impl = page.GetGifElement(QVE_ELE_FORMULA, &at);
  ASSERT_NE(impl, nullptr);
  EXPECT_EQ(impl->GetElementType(), QVE_ELE_FORMULA);
  EXPECT_DOUBLE_EQ(static_cast<IQVEFormulaEleImpl*>(impl)->GetWidth(), 20);
  EXPECT_EQ(page.GetGifElement(QVE_ELE_FORMULA, &at), impl);
  const QV_FLOWPOSITION text{0, 0, 0};
  EXPECT_EQ(page.GetGifElement(QVE_ELE_TEXT, &text), nullptr);  // text has none

  IQVEPageUnit* unit = page.CreatePageUnit();
  ASSERT_NE(unit, nullptr);
  auto* root = static_cast<IQVEPageBlock*>(unit);
  std::vector<int32_t> types;
  root->BeginChildren();
  while (root->NextChild()) types.push_back(root->CurrentChild()->GetUnitType());
  root->EndChildren();
  const std::vector<int32_t> want = {QVE_UNIT_TEXT, QVE_UNIT_FOOTNOTE, QVE_UNIT_TEXT,
                                     QVE_UNIT_PLAIN};
  EXPECT_EQ(types, want);
  // Units and interfaces go back before the tree does.
  page.ReleasePageUnit(unit);
  page.FreeElements();
  EXPECT_EQ(page.CreatePageUnit(), nullptr);
}

// An exercise block around two glyphs, a formula after it, then a
// frame-sequence and a single-picture image block.
class ExerciseOwner : public InlineObjectsOwner {
 public:
  int32_t LayoutPage(QVEPage* page) override {
    QVEBlockEle* root = page->GetRoot();
    QVEBlockEle* exercise = root->AddChildBlock(QVE_ELE_EXERCISE, {0, 1, 0});
    exercise->AddText(Glyph('A', 10), &text, {0, 1, 0}, {}, 1);
    exercise->AddText(Glyph('B', 22), &text, {0, 1, 1}, {}, 1);
    LG_LAYOUTITEM item;
    item.kind = 11;
    const double formulaBox[4] = {50, 15, 70, 30};
    std::copy(formulaBox, formulaBox + 4, item.box);
    root->AddFormula(item, &formula, {0, 2, 0}, {});
    root->AddIFSImageBlock({0, 3, 0});
    root->AddImageBlock(QVE_IMGBLOCK_SINGLE, {0, 4, 0});
    return 0;
  }
};

TEST(PageTest, ExerciseAndFrameSequenceInterfacesByPosition) {
  ExerciseOwner owner;
  QVEPage page(&owner, {0, 1, 0}, {0, 3, 0}, 0, 0, 100, 50, 0, 0, 100, 50);
  ASSERT_EQ(page.BuildElements(), 0);
  const QV_FLOWPOSITION at{0, 1, 0}, inside{0, 1, 1}, formula{0, 2, 0};
  IQVEPageEleImpl* impl = page.GetGifElement(QVE_ELE_EXERCISE, &at);
  ASSERT_NE(impl, nullptr);
  EXPECT_EQ(impl->GetElementType(), QVE_ELE_EXERCISE);
  QV_FLOWPOSITION b, e;
  ASSERT_TRUE(static_cast<IQVEExerciseEleImpl*>(impl)->GetRange(&b, &e));
  EXPECT_EQ(b, at);
  EXPECT_EQ(page.GetGifElement(QVE_ELE_EXERCISE, &at), impl);  // cached
  // Only the block's begin names it; a formula is not an exercise.
  EXPECT_EQ(page.GetGifElement(QVE_ELE_EXERCISE, &inside), nullptr);
  EXPECT_EQ(page.GetGifElement(QVE_ELE_EXERCISE, &formula), nullptr);
  EXPECT_NE(page.GetGifElement(QVE_ELE_FORMULA, &formula), nullptr);
  // Of the image blocks only a frame sequence has an interface.
  const QV_FLOWPOSITION frames{0, 3, 0}, single{0, 4, 0};
  IQVEPageEleImpl* sequence = page.GetGifElement(QVE_ELE_IMGBLOCK, &frames);
  ASSERT_NE(sequence, nullptr);
  EXPECT_EQ(sequence->GetElementType(), QVE_ELE_IMGBLOCK);
  EXPECT_EQ(page.GetGifElement(QVE_ELE_IMGBLOCK, &single), nullptr);
  // A rebuilt tree drops the cache: a new interface over the new block.
  ASSERT_EQ(page.BuildElements(), 0);
  IQVEPageEleImpl* again = page.GetGifElement(QVE_ELE_EXERCISE, &at);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetElementType(), QVE_ELE_EXERCISE);
  page.FreeElements();
  EXPECT_EQ(page.GetGifElement(QVE_ELE_EXERCISE, &at), nullptr);
}

TEST(PageTest, OffsetModeBoxesAndPointTests) {
  FakeOwner owner;
  QVEPage page(&owner, {0, 0, 0}, {0, 1, 0}, 10, 20, 110, 220, 15, 25, 105, 215);
  page.SetOffsetMode(true);
  const QV_BOX box = page.GetPageBox();
  EXPECT_TRUE(Same(box, QV_BOX(0, 0, 100, 200)));
  EXPECT_TRUE(Same(page.GetContentBox(), QV_BOX(5, 5, 95, 195)));
  EXPECT_TRUE(Same(page.GetContentBox(true), QV_BOX(15, 25, 105, 215)));
  QVE_LINK_INFO link;
  EXPECT_EQ(page.HitTestLink(0, 0, &link), 4);  // no tree yet
  ASSERT_EQ(page.BuildElements(), 0);
  // The corners are inside; a hair beyond is refused.
  struct Case {
    double x, y;
    int32_t want;
  } cases[] = {{0, 0, 1}, {100, 200, 1}, {100.5, 200, 5}, {-0.5, 0, 5}, {50, 201, 5}};
  for (const Case& k : cases) {
    EXPECT_EQ(page.HitTestLink(k.x, k.y, &link), k.want) << k.x << "," << k.y;
    QVE_FOOTNOTE_INFO note;
    EXPECT_EQ(page.HitTestFootnote(k.x, k.y, &note), k.want) << k.x << "," << k.y;
  }
}

TEST(PageTest, RangeArgumentsAndEmptyAnswers) {
  FakeOwner owner;
  QVEPage page(&owner, {0, 0, 0}, {0, 1, 0}, 0, 0, 100, 100, 0, 0, 100, 100);
  const QV_FLOWPOSITION a{0, 0, 0}, b{0, 0, 5};
  QV_BOX* rects = reinterpret_cast<QV_BOX*>(1);
  int32_t count = 7;
  EXPECT_EQ(page.GetTextRects(&a, &b, &rects, &count), 4);
  ASSERT_EQ(page.BuildElements(), 0);
  EXPECT_EQ(page.GetTextRects(&a, &a, &rects, &count), 6);
  EXPECT_EQ(page.GetTextRects(&b, &a, &rects, &count), 6);
  EXPECT_EQ(page.GetTextRects(&a, &b, nullptr, &count), 5);
  EXPECT_EQ(page.GetTextRects(&a, &b, &rects, &count), 1);
  EXPECT_EQ(rects, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(Same(page.GetTextRangeBounds(&b, &a), QV_BOX()));
  EXPECT_EQ(page.GetTextBetween(&b, &a), nullptr);
  EXPECT_EQ(page.GetTextBetween(&a, &a), nullptr);
  QV_FLOWPOSITION s, e;
  // Both points clamp to the content box's corner.
  EXPECT_EQ(page.GetSelectionByPointsStrict(-5, -5, -10, -20, &s, &e), 5);
  EXPECT_EQ(page.GetGifElement(20, &a), nullptr);
  // An empty root still gives a block unit, with no child.
  IQVEPageUnit* unit = page.CreatePageUnit();
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->GetUnitType(), QVE_UNIT_BLOCK);
  auto* root = static_cast<IQVEPageBlock*>(unit);
  root->BeginChildren();
  EXPECT_FALSE(root->NextChild());
  EXPECT_EQ(root->CurrentChild(), nullptr);
  page.ReleasePageUnit(unit);
  page.FreeElements();
  EXPECT_EQ(page.CreatePageUnit(), nullptr);
  // Non-comics pages have no frames.
  int64_t frame = 9;
  EXPECT_EQ(page.GetFrameCount(), 0);
  EXPECT_EQ(page.GetGlobalFrameIndex(0), -1);
  EXPECT_EQ(page.HitTestFrame(1, 1, &frame), 1);
  EXPECT_EQ(page.CreateFrameIterator(), nullptr);
}

// --- Sections over a parsed chapter ---

const char kChapter[] =
    "<p id='one'>Alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima "
    "mike november oscar papa.</p>"
    "<p>See <a href='other.xhtml#x'>the link</a> and a note<a epub:type='noteref' "
    "href='#n1'>1</a> here.</p>"
    "<p><img src='pic.png' width='20' height='20'/></p>"
    "<aside id='n1' epub:type='footnote'>The note.</aside><div id='empty'></div>";

const QVEHTMLStructureNode* FindNode(const QVEHTMLStructureDoc* doc, int32_t tag, int nth = 0) {
  for (const QVEHTMLStructureNode* n = doc->GetFirstNode(); n; n = n->next)
    if (n->phase == 1 && n->tag == tag && nth-- == 0) return n;
  return nullptr;
}

struct SectionFixture {
  qve_book_test::ParsedChapter chapter;
  std::map<uint32_t, std::wstring> fonts{{0, kSerif}};
  std::unique_ptr<QVESection> section;
  const QVEHTMLStructureDoc* doc = nullptr;

  explicit SectionFixture(const std::string& body, double w = 300, double h = 200,
                          int32_t tag = QVE_TAG_BODY) {
    chapter = qve_book_test::ParseChapter(body, "p { margin: 0 }");
    if (!chapter.driver) return;
    doc = chapter.driver->structureDoc.get();
    QVEHTMLBookAdapter* book = chapter.book.get();
    section = std::make_unique<QVESection>(
        doc, FindNode(doc, tag),
        [book](const UnicodeString& path, IQvStream** out) { return book->OpenEntry(path, out); },
        nullptr, book->GetFontEngine());
    section->GetLayoutOptions().bodyFontFamilies = &fonts;
    // The reader's font, drawn under the name the layout gives it.
    UseSerif(book->GetFontEngine());
    const QV_BOX box(0, 0, w, h);
    section->SetPageBox(&box);
  }
};

TEST_F(Parsed, SectionPaginatesRendersAndAnswersQueries) {
  if (!HaveFont()) GTEST_SKIP() << "no DejaVu Serif";
  SectionFixture f(kChapter, 300, 60);
  ASSERT_TRUE(f.section);
  EXPECT_EQ(f.section->Paginate(false), 1);
  EXPECT_EQ(f.section->GetPageCount(), 0);
  ASSERT_EQ(f.section->Paginate(true), 0);
  const int64_t count = f.section->GetPageCount();
  ASSERT_GE(count, 2);
  EXPECT_EQ(f.section->GetPage(-1), nullptr);
  EXPECT_EQ(f.section->GetPage(count), nullptr);
  IQVEPage* last = f.section->GetPage(count - 1);
  EXPECT_EQ(last->GetEndPosition(), f.doc->GetEndPosition());
  QV_FLOWPOSITION end = last->GetEndPosition();
  EXPECT_EQ(f.section->GetPageIndexByPosition(&end), -1);
  QV_FLOWPOSITION begin = f.doc->GetChapterIndex();
  EXPECT_EQ(f.section->GetPageIndexByPosition(&begin), 0);
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(last->CreateNodePage(L"one", 0, &object), 3);

  size_t pagesWithText = 0;
  for (int64_t i = 0; i < count; ++i) {
    IQVEPage* page = f.section->GetPage(i);
    if (i > 0) {
      EXPECT_EQ(page->GetBeginPosition(), f.section->GetPage(i - 1)->GetEndPosition());
    }
    Canvas c(300, 60);
    ASSERT_EQ(page->Render(&c.option, nullptr), 0) << i;
    const QV_FLOWPOSITION b = page->GetBeginPosition(), e = page->GetEndPosition();
    QV_BOX* rects = nullptr;
    int32_t n = 0;
    if (page->GetTextRects(&b, &e, &rects, &n) != 0) continue;
    ++pagesWithText;
    size_t dark = 0;
    for (int32_t k = 0; k < n; ++k) dark += c.DarkIn(rects[k]);
    EXPECT_GT(dark, 0u) << "page " << i;
    page->FreeRects(rects);
  }
  EXPECT_GE(pagesWithText, 1u);

  // The first page: a strict selection from inside "Alpha" to inside
  // "bravo" covers exactly those two words' atoms up to the middle rule.
  IQVEPage* first = f.section->GetPage(0);
  const QV_FLOWPOSITION b = first->GetBeginPosition(), e = first->GetEndPosition();
  QV_BOX* rects = nullptr;
  int32_t n = 0;
  ASSERT_EQ(first->GetTextRects(&b, &e, &rects, &n), 0);
  const QV_BOX line = rects[0];
  first->FreeRects(rects);
  QV_FLOWPOSITION s, t;
  const double y = (line.y0 + line.y1) / 2;
  ASSERT_EQ(first->GetSelectionByPointsStrict(line.x0 + 0.5, y, line.x0 + 1, y, &s, &t), 0);
  EXPECT_EQ(s, (QV_FLOWPOSITION{0, 0, 0}));
  // Reversed gesture: same range.
  QV_FLOWPOSITION s2, t2;
  ASSERT_EQ(first->GetSelectionByPointsStrict(line.x0 + 60, y, line.x0 + 0.5, y, &s, &t), 0);
  ASSERT_EQ(first->GetSelectionByPointsStrict(line.x0 + 0.5, y, line.x0 + 60, y, &s2, &t2), 0);
  EXPECT_EQ(s, s2);
  EXPECT_EQ(t, t2);
  wchar_t* text = first->GetTextBetween(&s, &t);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::wstring(text).find(L"Alpha"), std::wstring::npos);
  first->FreeString(text);
  // From the left half of "Alpha"'s first letter to the right half of
  // "bravo"'s last: exactly the two words.
  const QV_FLOWPOSITION bravo{0, 0, 6}, bravoEnd{0, 0, 11};
  ASSERT_EQ(first->GetTextRects(&bravo, &bravoEnd, &rects, &n), 0);
  ASSERT_EQ(n, 1);
  const double bravoRight = rects[0].x1;
  first->FreeRects(rects);
  ASSERT_EQ(first->GetSelectionByPointsStrict(line.x0 + 0.5, y, bravoRight - 0.5, y, &s, &t), 0);
  EXPECT_EQ(s, (QV_FLOWPOSITION{0, 0, 0}));
  EXPECT_EQ(t, bravoEnd);
  text = first->GetTextBetween(&s, &t);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::wstring(text), L"Alpha bravo");
  first->FreeString(text);

  // The link's element hit-tests to its target.
  QVE_LINK_INFO* links = nullptr;
  int32_t linkCount = 0;
  bool hit = false;
  for (int64_t i = 0; i < count && !hit; ++i) {
    IQVEPage* page = f.section->GetPage(i);
    if (page->GetLinks(&links, &linkCount) != 0) continue;
    const QV_FLOWPOSITION ls = links[0].start, le = links[0].end;
    page->FreeLinks(links, linkCount);
    ASSERT_EQ(page->Render(nullptr, nullptr), 5);
    Canvas c(300, 60);
    ASSERT_EQ(page->Render(&c.option, nullptr), 0);
    QV_BOX* lr = nullptr;
    int32_t ln = 0;
    if (page->GetTextRects(&ls, &le, &lr, &ln) != 0) continue;
    QVE_LINK_INFO info;
    ASSERT_EQ(page->HitTestLink((lr[0].x0 + lr[0].x1) / 2, (lr[0].y0 + lr[0].y1) / 2, &info), 0);
    ASSERT_NE(info.href, nullptr);
    EXPECT_NE(std::wstring(info.href).find(L"other.xhtml"), std::wstring::npos);
    page->FreeLinkInfo(&info);
    page->FreeRects(lr);
    hit = true;
  }
  EXPECT_TRUE(hit);
}

TEST_F(Parsed, SectionPageRectsOfOneLine) {
  if (!HaveFont()) GTEST_SKIP() << "no DejaVu Serif";
  SectionFixture f("<p>abcd efgh</p><p>second line</p>", 400, 200);
  ASSERT_TRUE(f.section);
  ASSERT_EQ(f.section->Paginate(true), 0);
  IQVEPage* page = f.section->GetPage(0);
  Canvas c(400, 200);
  ASSERT_EQ(page->Render(&c.option, nullptr), 0);
  // The first paragraph's atoms share a line: one rectangle in either mode;
  // the whole page gives one per line.
  const QV_FLOWPOSITION b{0, 0, 0}, e{0, 0, 9}, all = page->GetEndPosition();
  struct Case {
    bool extended;
    QV_FLOWPOSITION end;
    int32_t want;
  } cases[] = {{false, e, 1}, {true, e, 1}, {false, all, 2}, {true, all, 2}};
  for (const Case& k : cases) {
    QV_BOX* rects = nullptr;
    int32_t n = 0;
    const int32_t r = k.extended ? page->GetTextRectsExtended(&b, &k.end, &rects, &n)
                                 : page->GetTextRects(&b, &k.end, &rects, &n);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(n, k.want) << k.extended << " " << k.end.paragraph;
    if (n == 2) {
      EXPECT_LE(rects[0].y1, rects[1].y0 + 0.5);
    }
    const QV_BOX bounds = page->GetTextRangeBounds(&b, &k.end);
    EXPECT_LE(bounds.x0, rects[0].x0 + 0.5);
    EXPECT_GE(bounds.y1, rects[n - 1].y1 - 0.5);
    page->FreeRects(rects);
  }
  // The selection image of the first line: its area's corner lands on the
  // bitmap's origin; a point area is refused.
  const QV_BOX area = page->GetTextRangeBounds(&b, &e);
  const int w = int(area.x1 - area.x0) + 1, h = int(area.y1 - area.y0) + 1;
  Canvas sel(w, h);
  ASSERT_EQ(page->RenderTextRange(&sel.option, &b, &e, &area), 0);
  EXPECT_GT(sel.DarkIn(QV_BOX(0, 0, w, h)), 0u);
  const QV_BOX point(5, 5, 5, 5);
  EXPECT_EQ(page->RenderTextRange(&sel.option, &b, &e, &point), 5);
  EXPECT_EQ(page->RenderTextRange(&sel.option, &e, &b, &area), 5);
}

// A page that makes an implementation for every element kind it is asked
// about, so the cache shows.
class ImplPage : public QVEPage {
 public:
  using QVEPage::QVEPage;
  int made = 0;

 protected:
  struct Impl : IQVEPageEleImpl {
    int32_t GetElementType() override { return 0; }
  };
  IQVEPageEleImpl* MakeElementImpl(IQVEHitableObjIterator*, int32_t) override {
    ++made;
    return new Impl();
  }
};

TEST_F(Parsed, HandOutsAreCachedAndGivenBackBeforeTheTreeGoes) {
  if (!HaveFont()) GTEST_SKIP() << "no DejaVu Serif";
  SectionFixture f(kChapter, 300, 400);
  ASSERT_TRUE(f.section);
  ASSERT_EQ(f.section->Paginate(true), 0);
  IQVEPage* first = f.section->GetPage(0);
  ImplPage page(f.section.get(), first->GetBeginPosition(), first->GetEndPosition(), 0, 0, 300,
                400, 0, 0, 300, 400);
  ASSERT_EQ(page.BuildElements(), 0);
  const QV_FLOWPOSITION at{0, 0, 1};
  IQVEPageEleImpl* impl = page.GetGifElement(QVE_ELE_TEXT, &at);
  ASSERT_NE(impl, nullptr);
  EXPECT_EQ(page.GetGifElement(QVE_ELE_TEXT, &at), impl);
  // A cached entry answers whatever kind is asked.
  EXPECT_EQ(page.GetGifElement(QVE_ELE_FORMULA, &at), impl);
  EXPECT_EQ(page.made, 1);
  const QV_FLOWPOSITION nowhere{0, 99, 0};
  EXPECT_EQ(page.GetGifElement(QVE_ELE_TEXT, &nowhere), nullptr);

  IQVETextIterator* text = page.CreateTextIterator();
  IQVEImageIterator* images = page.CreateImageIterator();
  IQVEHitableObjIterator* hitable = page.CreateHitableObjIterator();
  IQVEExerciseIterator* exercises = page.CreateExerciseIterator();
  ASSERT_NE(text, nullptr);
  ASSERT_NE(hitable, nullptr);
  EXPECT_TRUE(text->MoveToNext());
  QVE_LINK_INFO* links = nullptr;
  int32_t count = 0;
  ASSERT_EQ(page.GetLinks(&links, &count), 0);
  EXPECT_GE(count, 1);
  page.FreeLinks(links, count);
  page.ReleaseExerciseIterator(exercises);
  page.ReleaseHitableObjIterator(hitable);
  page.ReleaseImageIterator(images);
  page.ReleaseTextIterator(text);
  page.FreeElements();
  EXPECT_EQ(page.CreateTextIterator(), nullptr);
  // Rebuilding empties the cache.
  ASSERT_EQ(page.BuildElements(), 0);
  EXPECT_NE(page.GetGifElement(QVE_ELE_TEXT, &at), nullptr);
  EXPECT_EQ(page.made, 2);
}

TEST_F(Parsed, SectionOverOneNodeKeepsToItsRange) {
  if (!HaveFont()) GTEST_SKIP() << "no DejaVu Serif";
  std::string words;
  for (int i = 0; i < 60; ++i) words += "word" + std::to_string(i) + " ";
  SectionFixture f("<p>Before it.</p><div>" + words + "</div><p>After it.</p>", 300, 80,
                   QVE_TAG_DIV);
  ASSERT_TRUE(f.section);
  ASSERT_EQ(f.section->Paginate(true), 0);
  const QVEHTMLStructureNode* div = f.section->GetNode();
  ASSERT_NE(div, nullptr);
  const int64_t count = f.section->GetPageCount();
  ASSERT_GE(count, 3);
  EXPECT_EQ(f.section->GetPage(0)->GetBeginPosition(), div->position);
  EXPECT_EQ(f.section->GetPage(count - 1)->GetEndPosition(), div->partner->position);
  wchar_t* text = f.section->GetText();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::wstring(text).find(L"Before"), std::wstring::npos);
  EXPECT_EQ(std::wstring(text).find(L"After"), std::wstring::npos);
  EXPECT_NE(std::wstring(text).find(L"word59"), std::wstring::npos);
  f.section->FreeString(text);
  for (int64_t i = 0; i < count; ++i) {
    Canvas c(300, 80);
    EXPECT_EQ(f.section->GetPage(i)->Render(&c.option, nullptr), 0) << i;
    wchar_t* t = f.section->GetPage(i)->GetTextContent();
    if (t) {
      EXPECT_EQ(std::wstring(t).find(L"After"), std::wstring::npos) << i;
    }
    std::free(t);
  }
  // A second run without freeing appends a second set.
  ASSERT_EQ(f.section->Paginate(true), 0);
  EXPECT_EQ(f.section->GetPageCount(), 2 * count);
  f.section->FreePages();
  EXPECT_EQ(f.section->GetPageCount(), 0);
}

TEST_F(Parsed, SectionEmptyNodeAndMissingPrerequisites) {
  SectionFixture f("<div id='empty'></div>", 300, 200, QVE_TAG_DIV);
  ASSERT_TRUE(f.section);
  EXPECT_EQ(f.section->Paginate(true), 1);
  EXPECT_EQ(f.section->GetPageCount(), 0);
  QV_FLOWPOSITION p{0, 0, 0};
  EXPECT_EQ(f.section->GetPageIndexByPosition(&p), -1);
  QVESection bare(nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(bare.Paginate(true), 4);
  EXPECT_EQ(bare.GetAnchorPosition(L"x", &p), 4);
  EXPECT_EQ(bare.GetText(), nullptr);
  EXPECT_EQ(bare.SetBodyFontFamily(L"A", L"/nowhere", 0), 0);
  const QVARGB red{255, 255, 0, 0};
  bare.UseBookTextColor();
  bare.SetTextColor(&red);
  EXPECT_EQ(bare.GetLayoutOptions().useBookTextColor, 0);
}

TEST_F(Parsed, PageOwnerTextClampsAndLinks) {
  SectionFixture f("<p>One two.</p><p>Three.</p>");
  ASSERT_TRUE(f.section);
  QVEPageOwner* owner = f.section.get();
  wchar_t* all = owner->GetTextBetween({0, 0, 0}, {3, 0, 0});
  ASSERT_NE(all, nullptr);
  EXPECT_NE(std::wstring(all).find(L"One two."), std::wstring::npos);
  EXPECT_NE(std::wstring(all).find(L"Three."), std::wstring::npos);
  std::free(all);
  QVE_LINK_INFO* links = reinterpret_cast<QVE_LINK_INFO*>(1);
  int32_t count = 3;
  EXPECT_EQ(owner->GetLinks({0, 0, 0}, f.doc->GetEndPosition(), &links, &count), 1);
  EXPECT_EQ(links, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(owner->GetLinks({0, 0, 0}, {0, 1, 0}, nullptr, &count), 5);
  QVETextContentInfo info{};
  EXPECT_EQ(owner->GetTextContentInfo({0, 1, 0}, {0, 0, 0}, &info), 5);
  EXPECT_EQ(owner->GetTextContentInfo({0, 0, 0}, {0, 1, 0}, nullptr), 6);
  wchar_t* html = owner->GetHTMLBetween({0, 0, 0}, f.doc->GetEndPosition());
  ASSERT_NE(html, nullptr);
  EXPECT_NE(std::wstring(html).find(L"Three."), std::wstring::npos);
  std::free(html);
}

// --- Flexible pages ---

TEST_F(Parsed, FlexPageSizesAreaAndClipping) {
  if (!HaveFont()) GTEST_SKIP() << "no DejaVu Serif";
  auto chapter = qve_book_test::ParseChapter("<p>First words here.</p><p>Second part.</p>",
                                               "p { margin: 0 }");
  ASSERT_TRUE(chapter.driver);
  const QVEHTMLStructureDoc* doc = chapter.driver->structureDoc.get();
  std::unique_ptr<QVEFlexPage> page(
      QVEFlexPage::Create(0, doc, nullptr, nullptr, chapter.book->GetFontEngine()));
  std::map<uint32_t, std::wstring> fonts{{0, kSerif}};
  UseSerif(chapter.book->GetFontEngine());
  page->GetLayoutOptions().bodyFontFamilies = &fonts;
  EXPECT_EQ(page->GetLayoutWidth(), 1);
  EXPECT_EQ(page->GetLayoutHeight(), 1);
  Canvas c(240, 120);
  EXPECT_EQ(page->Render(&c.option), 4);
  page->SetPageHeight(500);  // ignored: the width is what is fixed
  page->SetOrigin(10, 5);
  page->SetPageWidth(200);
  page->Layout();
  EXPECT_GT(page->GetLayoutHeight(), 1);
  const QV_FLOWPOSITION a{0, 0, 0}, b{0, 0, 3};
  QV_BOX* rects = nullptr;
  int32_t n = 0;
  EXPECT_EQ(page->GetTextRects(&a, &b, &rects, &n), 4);
  QVE_HITTEST_OBJECT_INFO object;
  EXPECT_EQ(page->HitTestObject(1, 1, &object), 4);
  page->LayoutWithFlag();
  ASSERT_NE(page->GetRoot(), nullptr);
  const QV_BOX area = page->GetPageArea();
  EXPECT_DOUBLE_EQ(area.x1, 20 + page->GetLayoutWidth() - 1);
  EXPECT_EQ(page->HitTestObject(area.x1 + 1, 1, &object), 1);
  ASSERT_EQ(page->Render(&c.option), 0);
  EXPECT_FALSE(c.AllWhite());
  ASSERT_EQ(page->GetTextRects(&a, &b, &rects, &n), 0);
  EXPECT_GE(rects[0].x0, 10 - 0.5);
  page->FreeRects(rects);

  // Clipped to the second paragraph's element: only its text.
  const QVEHTMLStructureNode* second = FindNode(doc, QVE_TAG_P, 1);
  ASSERT_NE(second, nullptr);
  std::unique_ptr<QVEFlexPage> clipped(
      QVEFlexPage::Create(0, doc, nullptr, nullptr, chapter.book->GetFontEngine()));
  clipped->GetLayoutOptions().bodyFontFamilies = &fonts;
  clipped->ClipRangeToPage(second, second->position, second->position);
  EXPECT_FALSE(clipped->IsClipped());
  clipped->ClipRangeToPage(second, {0, 0, 0}, doc->GetEndPosition());
  ASSERT_TRUE(clipped->IsClipped());
  wchar_t* text = clipped->GetTextContent();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::wstring(text).find(L"First"), std::wstring::npos);
  EXPECT_NE(std::wstring(text).find(L"Second part."), std::wstring::npos);
  clipped->FreeString(text);
}

TEST_F(Parsed, ElementsMakeFlexiblePagesThroughTheHook) {
  auto chapter = qve_book_test::ParseChapter("<p>Outside.</p><div>Inside text.</div>");
  ASSERT_TRUE(chapter.driver);
  const QVEHTMLStructureDoc* doc = chapter.driver->structureDoc.get();
  QVEHTMLBookAdapter* book = chapter.book.get();
  QVEBlockEle block(QVE_ELE_BLOCK, doc,
                    [book](const UnicodeString& p, IQvStream** out) { return book->OpenEntry(p, out); },
                    nullptr, book->GetFontEngine(), 0);
  block.SetNode(FindNode(doc, QVE_TAG_DIV));
  QVEFlexPage::InstallNodePageMaker();
  QVEFlexPage* page = block.CreateNodePage();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->IsClipped());
  wchar_t* text = page->GetTextContent();
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::wstring(text).find(L"Inside text."), std::wstring::npos);
  EXPECT_EQ(std::wstring(text).find(L"Outside"), std::wstring::npos);
  page->FreeString(text);
  QVEPageXElement::ReleaseNodePage(page);
}

}  // namespace

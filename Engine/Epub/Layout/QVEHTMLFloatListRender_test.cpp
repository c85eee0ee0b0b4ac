// Floats, list markers and code blocks drawn with the real core and real
// fonts: a golden page of text around floats and a drop cap, and corpus
// books with lists, floats and pre blocks paginated and drawn.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVEFontEngine.h"
#include "Engine/Epub/Base/Header/QVEResourceOpener.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Layout/Header/QVEHTMLPaginator.h"
#include "Engine/Epub/Layout/Header/QVEHTMLSectionLayout.h"
#include "Engine/Epub/Layout/Header/QVEPreBlockWidthCache.h"
#include "Engine/Epub/Layout/LayoutTestUtil.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/Kernel/TestSupport/GoldenImage.h"
#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/Output/Header/IQVOutputSystem.h"

namespace {

const wchar_t kSerif[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

bool HaveFont() { return std::filesystem::exists(std::filesystem::path(std::wstring(kSerif))); }

sorvel_test::Raster Draw(QVEBlockEle* root, int w, int h) {
  sorvel_test::Raster r;
  r.w = w;
  r.h = h;
  r.px.assign(static_cast<size_t>(w) * h, 0xFFFFFFFFu);
  QV_BITMAP bitmap{w, h, QV_PIXEL_ARGB32, w * 4, 96, r.px.data()};
  QVE_RENDER_OPTION option;
  option.bitmap = &bitmap;
  std::unique_ptr<IQVOutputSystem> out(CreateOutputSystem(0));
  if (!out) return r;
  double dx = 0, dy = 0;
  QvPaintContext ctx = out->BeginPaint(1, &bitmap, &dx, &dy);
  if (!ctx) return r;
  for (int pass = 1; pass <= QVE_GetRenderPassCount(); ++pass)
    root->Render(out.get(), ctx, &option, pass);
  out->EndPaint(ctx);
  return r;
}

bool Inked(const sorvel_test::Raster& r, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (r.px[static_cast<size_t>(y) * r.w + x] != 0xFFFFFFFFu) return true;
  return false;
}

class Drawn : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFont()) GTEST_SKIP() << "no fonts";
    lite.reset(CreateFontEngineLite(nullptr));
    ASSERT_NE(lite, nullptr);
    lite->Initialize();
    lite->RegisterFontFile(L"DejaVu Serif", kSerif);
    engine = LG_CreateFontEngineLite(0, 96);
    ASSERT_NE(engine, nullptr);
  }
  void TearDown() override {
    if (engine) LG_DestroyFontEngineLite(engine);
    if (lite) lite->Shutdown();
  }
  std::unique_ptr<IQVFontEngineLite> lite;
  ILigareFontEngine* engine = nullptr;
};

// Tolerance: a channel may differ by 40 and 0.5% of the pixels may miss,
// for antialiasing; a float in the wrong place moves far more.
TEST_F(Drawn, ParagraphAroundFloatsAndADropCap) {
  const std::string words =
      "The quick brown fox jumps over the lazy dog while the river runs on past the mill. ";
  std::string text;
  for (int i = 0; i < 3; ++i) text += words;
  auto c = qve_layout_test::ParseChapter(
      "<div style=\"float: left; width: 90px; height: 60px; font-size: 30px\">LF</div>"
      "<div style=\"float: right; width: 80px; font-size: 28px\">RF<br/>RF</div>"
      "<p>" + text + "</p>"
      "<p><span class=\"sorvel-drop-caps\" style=\"float: left; font-size: 38px\">O</span>"
      "nce upon a time " + text + "</p>",
      "body { font-size: 16px; } p { margin: 0; }");
  ASSERT_NE(c.driver, nullptr);
  const QVEHTMLStructureDoc* doc = c.driver->structureDoc.get();
  const LG_BOX lbox(0, 0, 400, 520);
  std::unique_ptr<IHTMLBlockProcessor> proc(
      LG_CreateHTMLBlockProcessor(&lbox, 0, 96, nullptr, nullptr, engine));
  ASSERT_NE(proc, nullptr);
  QVEHTMLLayoutOptions options;
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, lite.get(), 0);
  QVEBoundary b;
  b.box = QV_BOX(0, 0, 400, 520);
  root.SetBoundary(b);
  const QVEHTMLStructureNode* body = doc->GetFirstNode();
  QVEHTMLSectionLayout s(&options, doc, proc.get(), &root);
  s.node = body;
  s.endNode = body->partner;
  s.startPosition = s.referenceStart = body->position;
  s.endPosition = body->partner->position;
  s.contentArea.box = QV_BOX(10, 10, 390, 510);
  s.contentBox = s.pageBox = QV_BOX(10, 10, 390, 510);
  s.contentOriginBox = QV_BOX(10, 10, 390, 10);
  s.firstPageTop = s.startsAtPageTop = 1;
  s.decoParam.bodyFontFamily = kSerif;
  s.decoParam.lineGap = 1.2;
  s.elementFlags = 255;
  ASSERT_EQ(s.Layout(), 1);
  const sorvel_test::Raster page = Draw(&root, 400, 520);
  // The floats' own text sits in their corners, the paragraph beside them.
  EXPECT_TRUE(Inked(page, 10, 10, 100, 50));
  EXPECT_TRUE(Inked(page, 310, 10, 390, 50));
  EXPECT_TRUE(Inked(page, 110, 10, 300, 30));
  static const sorvel_test::GoldenSet kGoldens{std::string(SORVEL_TESTDATA) + "/epub_layout",
                                               std::string(SORVEL_BINARY_DIR) + "/epub_layout",
                                               "page", 40, 0.005};
  sorvel_test::ExpectMatchesGolden(kGoldens, "floats-and-drop-cap", page);
}

// A page laid out by a section over the whole chapter at 400 x 300.
struct LaidPage {
  qve_layout_test::ParsedChapter chapter;
  std::unique_ptr<IHTMLBlockProcessor> proc;
  QVEHTMLLayoutOptions options;
  std::unique_ptr<QVEBlockEle> root;
  int32_t result = 0;
};

void LayOut(LaidPage* p, ILigareFontEngine* engine, IQVFontEngineLite* lite,
            QVEResourceOpenFunction opener) {
  ASSERT_NE(p->chapter.driver, nullptr);
  const QVEHTMLStructureDoc* doc = p->chapter.driver->structureDoc.get();
  const LG_BOX lbox(0, 0, 400, 300);
  p->proc.reset(LG_CreateHTMLBlockProcessor(&lbox, 0, 96, nullptr, nullptr, engine));
  ASSERT_NE(p->proc, nullptr);
  p->root = std::make_unique<QVEBlockEle>(QVE_ELE_BLOCK, doc, std::move(opener), nullptr, lite, 0);
  QVEBoundary b;
  b.box = QV_BOX(0, 0, 400, 300);
  p->root->SetBoundary(b);
  const QVEHTMLStructureNode* body = doc->GetFirstNode();
  QVEHTMLSectionLayout s(&p->options, doc, p->proc.get(), p->root.get());
  s.node = body;
  s.endNode = body->partner;
  s.startPosition = s.referenceStart = body->position;
  s.endPosition = body->partner->position;
  s.contentArea.box = s.contentBox = s.pageBox = QV_BOX(10, 10, 390, 290);
  s.contentOriginBox = QV_BOX(10, 10, 390, 10);
  s.firstPageTop = s.startsAtPageTop = 1;
  s.decoParam.bodyFontFamily = kSerif;
  s.decoParam.lineGap = 1.2;
  s.elementFlags = 255;
  p->result = s.Layout();
}

bool EndsWith(const UnicodeString& path, const wchar_t* tail) {
  const std::wstring w(path.GetBuffer(), path.GetLength()), t(tail);
  return w.size() >= t.size() && w.compare(w.size() - t.size(), t.size(), t) == 0;
}

// A list-style-image marker draws its picture in the marker box, left of
// the item, on the item's first line; the items' text stands where it
// stands beside text markers.
TEST_F(Drawn, ImageMarkerDrawsItsPictureBesideTheItem) {
  // A 12 x 12 red picture.
  std::vector<uint32_t> red(12 * 12, 0xFFDC2828u);
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = image.height = 12;
  image.format = PNG_FORMAT_BGRA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, red.data(), 0, nullptr);
  std::vector<uint8_t> png(size);
  ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, red.data(), 0, nullptr));
  const QVEResourceOpenFunction opener = [&png](const UnicodeString& path, IQvStream** out) {
    if (!EndsWith(path, L"m.png")) return 1;
    *out = CreateMemoryStream(png.data(), static_cast<int64_t>(png.size()),
                              static_cast<int64_t>(png.size()));
    return 0;
  };
  const std::string html = "<ul><li>first item of the list</li><li>second item</li></ul>";
  const std::string css =
      "body { font-size: 16px; } ul { margin: 0; padding-left: 80px; } li { margin: 0; }";
  LaidPage pictured, bulleted;
  pictured.chapter = qve_layout_test::ParseChapter(html, css + "ul { list-style-image: url(m.png); }");
  pictured.options.imageSizeQuery = [](const UnicodeString& path, uint32_t* w, uint32_t* h) {
    if (!EndsWith(path, L"m.png")) return 0;
    *w = *h = 12;
    return 1;
  };
  bulleted.chapter = qve_layout_test::ParseChapter(html, css + "ul { list-style-type: disc; }");
  LayOut(&pictured, engine, lite.get(), opener);
  LayOut(&bulleted, engine, lite.get(), opener);
  ASSERT_EQ(pictured.result, 1);
  ASSERT_EQ(bulleted.result, 1);

  const auto images = [](QVEBlockEle& root) {
    std::vector<QVEPageElement*> all;
    std::vector<QVEPageAtomElement*> out;
    root.CollectElements(&all);
    for (QVEPageElement* e : all)
      if (e->GetKind() == QVE_ELE_IMAGE) out.push_back(static_cast<QVEPageAtomElement*>(e));
    return out;
  };
  EXPECT_TRUE(images(*bulleted.root).empty());
  const std::vector<QVEPageAtomElement*> pics = images(*pictured.root);
  ASSERT_EQ(pics.size(), 2u);
  const std::vector<QVETextEle*> text = qve_layout_test::ChapterText(*pictured.root);
  const std::vector<QVETextEle*> plain = qve_layout_test::ChapterText(*bulleted.root);
  ASSERT_EQ(text.size(), plain.size());
  ASSERT_FALSE(text.empty());
  for (size_t i = 0; i < text.size(); ++i) {
    EXPECT_EQ(text[i]->GetPosition(), plain[i]->GetPosition()) << i;
    EXPECT_NEAR(text[i]->GetBox().x0, plain[i]->GetBox().x0, 0.01) << i;
    EXPECT_NEAR(text[i]->GetBox().y0, plain[i]->GetBox().y0, 0.01) << i;
  }
  const double itemLeft = text.front()->GetBox().x0;
  const sorvel_test::Raster page = Draw(pictured.root.get(), 400, 300);
  double lastTop = -1;
  for (QVEPageAtomElement* pic : pics) {
    const QV_BOX b = pic->GetBox();
    EXPECT_NEAR(b.x1 - b.x0, 12, 0.5);
    // Inside the marker box: from 2.5 em left of the item to half an em before it.
    EXPECT_GE(b.x0, itemLeft - 2.5 * 16 - 0.5);
    EXPECT_LE(b.x1, itemLeft - 0.5 * 16 + 0.5);
    EXPECT_GT(b.y0, lastTop);
    lastTop = b.y0;
    const int cx = static_cast<int>((b.x0 + b.x1) / 2), cy = static_cast<int>((b.y0 + b.y1) / 2);
    const uint32_t px = page.px[static_cast<size_t>(cy) * page.w + cx];
    EXPECT_EQ(px & 0x00FFFFFFu, 0x00DC2828u) << std::hex << px;
  }
  // The first picture sits on the first item's line.
  EXPECT_LT(pics[0]->GetBox().y0, text.front()->GetBox().y1);
  EXPECT_GT(pics[0]->GetBox().y1, text.front()->GetBox().y0);
}

// Corpus books through the paginator: pages follow one another, markers,
// floats and code blocks reach the element trees, and a page of each is
// drawn under the build folder.
struct BookCounts {
  int pages = 0;
  int markers = 0;
  int preBlocks = 0;
  int floats = 0;
  int items = 0;
};

void CountBlocks(QVEBlockEle& b, BookCounts* c) {
  for (QVEPageElement* e : b.GetOrderedChildren()) {
    if (e->GetKind() != QVE_ELE_BLOCK && e->GetKind() != QVE_ELE_PREBLOCK) continue;
    auto* child = static_cast<QVEBlockEle*>(e);
    const QV_FLOWPOSITION one{0, 1, 0};
    if (child->GetBegin() == QV_FLOWPOSITION() && child->GetEnd() == one) ++c->markers;
    const QVEHTMLStructureNode* n = child->GetNode();
    if (n && n->tag == QVE_TAG_PRE) ++c->preBlocks;
    if (n && n->tag == QVE_TAG_LI && n->phase == 1) ++c->items;
    if (n && n->style && (n->style->floatValue == 1 || n->style->floatValue == 2)) ++c->floats;
    CountBlocks(*child, c);
  }
}

BookCounts PaginateBook(const std::string& name, IQVFontEngineLite* lite) {
  BookCounts counts;
  QVEHTMLBookAdapter book;
  EXPECT_EQ(book.Open((std::string(SORVEL_CORPUS) + "/epub/" + name).c_str()), 0) << name;
  std::map<uint32_t, std::wstring> fonts{{0, kSerif}};
  QVEPreBlockWidthCache cache;
  QVEPreBlockWidthCache* slot = &cache;
  bool drawn = false;
  for (int32_t i = 0; i < book.GetSpineCount(); ++i) {
    std::unique_ptr<QVEHTMLParseDriver> d;
    if (book.ParseEntry(book.GetSpinePath(i), i, true, &d) != 0 || !d || !d->structureDoc) continue;
    const QVEHTMLStructureDoc* doc = d->structureDoc.get();
    if (!doc->GetFirstNode()) continue;
    SCOPED_TRACE(name + " chapter " + std::to_string(i));
    QVEHTMLPaginator p;
    p.pageBox = QV_BOX(0, 0, 600, 800);
    p.bodyFontFamilies = &fonts;
    p.preBlockCacheSlot = &slot;
    std::vector<QV_FLOWPOSITION> starts;
    std::vector<QVEResumePath> paths;
    EXPECT_EQ(p.PaginateChapter(0, doc, nullptr, &starts, &paths, nullptr), 0);
    if (starts.empty()) continue;
    for (size_t k = 1; k < starts.size(); ++k) EXPECT_LT(starts[k - 1], starts[k]) << k;
    ILigareFontEngine* engine = QVEFontEngine::AcquireTypographyEngine(0, 96);
    IHTMLBlockProcessor* proc = p.CreateBlockProcessor(engine);
    QV_BOX page = p.pageBox, content = p.paddingBox;
    p.ComputeContentBox(doc->GetFirstNode(), &page, &content);
    for (size_t k = 0; k < starts.size(); ++k) {
      const QV_FLOWPOSITION pageEnd = k + 1 < starts.size() ? starts[k + 1] : doc->GetEndPosition();
      QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, lite, 0);
      QVEBoundary b;
      b.box = page;
      root.SetBoundary(b);
      QV_FLOWPOSITION next = pageEnd;
      QVEResumePath path = paths[k];
      const int32_t r = p.LayoutPage(proc, doc, &root, 255, starts[k], &next, &path, page, content);
      EXPECT_TRUE(r == 1 || r == 2) << r;
      if (k + 1 < starts.size()) {
        EXPECT_EQ(next, pageEnd) << "page " << k;
      }
      BookCounts here;
      CountBlocks(root, &here);
      counts.markers += here.markers;
      counts.preBlocks += here.preBlocks;
      counts.floats += here.floats;
      counts.items += here.items;
      ++counts.pages;
      if (!drawn && (here.markers > 0 || here.preBlocks > 0 || here.floats > 0)) {
        drawn = true;
        const sorvel_test::Raster pic = Draw(&root, 600, 800);
        const std::string dir = std::string(SORVEL_BINARY_DIR) + "/epub_layout";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(sorvel_test::WritePng(dir + "/corpus-" + name + ".png", pic));
      }
    }
    QVEHTMLPaginator::DestroyBlockProcessor(proc);
    QVEFontEngine::ReleaseTypographyEngine(engine);
  }
  return counts;
}

TEST_F(Drawn, CorpusListsFloatsAndCodeBlocks) {
  const std::string dir = std::string(SORVEL_CORPUS) + "/epub";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no corpus";
  if (std::filesystem::exists(dir + "/childrens-literature.epub")) {
    const BookCounts c = PaginateBook("childrens-literature.epub", lite.get());
    EXPECT_GT(c.items, 0);
    std::printf("childrens-literature: %d pages, %d items, %d markers\n", c.pages, c.items,
                c.markers);
  }
  if (std::filesystem::exists(dir + "/jlreq-in-japanese.epub")) {
    const BookCounts c = PaginateBook("jlreq-in-japanese.epub", lite.get());
    EXPECT_GT(c.items, 0);
    EXPECT_GT(c.markers, 0);
    std::printf("jlreq: %d pages, %d items, %d markers\n", c.pages, c.items, c.markers);
  }
  if (std::filesystem::exists(dir + "/internallinks.epub")) {
    const BookCounts c = PaginateBook("internallinks.epub", lite.get());
    EXPECT_GT(c.pages, 0);
    std::printf("internallinks: %d pages, %d floats, %d pre blocks\n", c.pages, c.floats,
                c.preBlocks);
  }
}

}  // namespace

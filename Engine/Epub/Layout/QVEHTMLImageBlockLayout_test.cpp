// Image blocks, galleries, multi-callout images and hanging blocks laid out
// from small chapters with the real core and fonts; a page of each is drawn
// under the build folder.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Layout/Header/QVEHTMLGalleryLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLHangingLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLImgSectionLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLMultiCalloutLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLPaginator.h"
#include "Engine/Epub/Layout/Header/QVEHTMLSectionLayout.h"
#include "Engine/Epub/Layout/LayoutTestUtil.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEGalleryEle.h"
#include "Engine/Epub/PageElements/Header/QVEImgBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/Kernel/TestSupport/GoldenImage.h"
#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/Output/Header/IQVOutputSystem.h"

namespace {

const wchar_t kSerif[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

bool HaveFont() { return std::filesystem::exists(std::filesystem::path(std::wstring(kSerif))); }

// A solid w x h PNG as a data URI, so that pictures have sizes and pixels.
std::string PngUri(int w, int h, uint32_t rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < px.size(); i += 3) {
    px[i] = static_cast<uint8_t>(rgb >> 16);
    px[i + 1] = static_cast<uint8_t>(rgb >> 8);
    px[i + 2] = static_cast<uint8_t>(rgb);
  }
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr);
  std::vector<uint8_t> bytes(size);
  png_image_write_to_memory(&image, bytes.data(), &size, 0, px.data(), 0, nullptr);
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out = "data:image/png;base64,";
  for (size_t i = 0; i < size; i += 3) {
    uint32_t v = static_cast<uint32_t>(bytes[i]) << 16;
    if (i + 1 < size) v |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (i + 2 < size) v |= bytes[i + 2];
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < size ? kDigits[(v >> 6) & 63] : '=';
    out += i + 2 < size ? kDigits[v & 63] : '=';
  }
  return out;
}

std::string Img(int w, int h, uint32_t rgb = 0x3060C0) {
  return "<img src=\"" + PngUri(w, h, rgb) + "\"/>";
}

const char kCss[] =
    "body { font-size: 16px; } p { margin: 0; } div { margin: 0; }"
    ".sorvel-image-maintitle, .sorvel-image-subtitle { text-align: center; }";

sorvel_test::Raster Draw(QVEBlockEle* root, int w, int h) {
  sorvel_test::Raster r;
  r.w = w;
  r.h = h;
  r.px.assign(static_cast<size_t>(w) * h, 0xFFFFFFFFu);
  QV_BITMAP bitmap{w, h, QV_PIXEL_ARGB32, w * 4, 96, r.px.data()};
  QVE_RENDER_OPTION option;
  option.bitmap = &bitmap;
  std::unique_ptr<IQVOutputSystem> out(CreateOutputSystem(0));
  double dx = 0, dy = 0;
  QvPaintContext ctx = out ? out->BeginPaint(1, &bitmap, &dx, &dy) : nullptr;
  if (!ctx) return r;
  for (int pass = 1; pass <= QVE_GetRenderPassCount(); ++pass)
    root->Render(out.get(), ctx, &option, pass);
  out->EndPaint(ctx);
  return r;
}

bool Inked(const sorvel_test::Raster& r, int x0, int y0, int x1, int y1) {
  for (int y = std::max(0, y0); y < std::min(r.h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(r.w, x1); ++x)
      if (r.px[static_cast<size_t>(y) * r.w + x] != 0xFFFFFFFFu) return true;
  return false;
}

// Every element of a kind under a container, depth first.
template <typename T>
void Find(QVEPageXElement* x, int32_t kind, std::vector<T*>* out) {
  std::vector<QVEPageElement*> children;
  if (x->GetKind() == QVE_ELE_BLOCK) children = static_cast<QVEBlockEle*>(x)->GetOrderedChildren();
  for (QVEPageElement* e : children) {
    if (e->GetKind() == kind) out->push_back(static_cast<T*>(e));
    if (e->IsContainer()) Find(static_cast<QVEPageXElement*>(e), kind, out);
  }
}

int CountTexts(QVEBlockEle* group) {
  if (!group) return 0;
  std::vector<QVEPageElement*> leaves;
  group->CollectElements(&leaves);
  return static_cast<int>(std::count_if(leaves.begin(), leaves.end(), [](QVEPageElement* e) {
    return e->GetKind() == QVE_ELE_TEXT;
  }));
}

// The page's text leaves, in reading order.
std::vector<QVETextEle*> PageText(QVEBlockEle& root) {
  std::vector<QVEPageElement*> all;
  root.CollectElements(&all);
  std::vector<QVETextEle*> text;
  for (QVEPageElement* e : all)
    if (e->GetKind() == QVE_ELE_TEXT) text.push_back(static_cast<QVETextEle*>(e));
  return text;
}

bool IsPicture(const QVEPageElement* e) {
  const int32_t k = e->GetKind();
  return k == QVE_ELE_IMAGE || k == QVE_ELE_STATIC_IMAGE || k == QVE_ELE_SINGLE_IMAGE;
}

int CountImages(QVEBlockEle* group) {
  if (!group) return 0;
  int n = 0;
  IQVEImageIterator* it = group->CreateImageIterator();
  while (it && it->MoveToNext()) ++n;
  QVEBlockEle::DestroyImageIterator(it);
  return n;
}

class ImageBlocks : public ::testing::Test {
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
    root.reset();
    proc.reset();
    chapter = {};
    if (engine) LG_DestroyFontEngineLite(engine);
    if (lite) lite->Shutdown();
  }

  // Lays the chapter's body out from start (the body's start by default)
  // into a page of w x h with 10 px margins; the start is the page's.
  int32_t LayOut(const std::string& body, int w = 400, int h = 600,
                 const std::string& css = kCss) {
    chapter = qve_layout_test::ParseChapter(body, css);
    if (!chapter.driver) return -1;
    doc = chapter.driver->structureDoc.get();
    return LayOutFrom(doc->GetFirstNode()->position, w, h);
  }
  int32_t LayOutFrom(const QV_FLOWPOSITION& start, int w, int h, uint8_t flags = 255) {
    const LG_BOX lbox(0, 0, w, h);
    proc.reset(LG_CreateHTMLBlockProcessor(&lbox, 0, 96, nullptr, nullptr, engine));
    // Pictures come from data URIs; elements are made only with an opener.
    QVEResourceOpenFunction opener = [](const UnicodeString&, IQvStream**) { return 2409; };
    root = std::make_unique<QVEBlockEle>(QVE_ELE_BLOCK, doc, opener, nullptr, lite.get(), 0);
    QVEBoundary b;
    b.box = QV_BOX(0, 0, w, h);
    root->SetBoundary(b);
    const QVEHTMLStructureNode* body = doc->GetFirstNode();
    QVEHTMLSectionLayout s(&options, doc, proc.get(), root.get());
    s.node = body;
    s.endNode = body->partner;
    s.startPosition = s.referenceStart = start;
    s.endPosition = body->partner->position;
    s.contentArea.box = QV_BOX(10, 10, w - 10, h - 10);
    s.contentBox = s.pageBox = QV_BOX(10, 10, w - 10, h - 10);
    s.contentOriginBox = QV_BOX(10, 10, w - 10, 10);
    s.firstPageTop = s.startsAtPageTop = 1;
    if (paginatorDeco) {
      s.decoParam = options.MakeDecoParam(body, s.contentBox);
    } else {
      s.decoParam.bodyFontFamily = kSerif;
      s.decoParam.lineGap = 1.2;
    }
    s.elementFlags = flags;
    const int32_t r = s.Layout();
    next = s.nextPosition;
    bottom = s.contentArea.box.y1;
    return r;
  }
  // The start node of the first element of a node type.
  const QVEHTMLStructureNode* NodeOfType(int32_t type) const {
    for (const QVEHTMLStructureNode* n = doc->GetFirstNode(); n; n = n->next)
      if (n->phase == 1 && n->nodeType == type) return n;
    return nullptr;
  }
  std::vector<QVEImgBlockEle*> ImageBlockElements() {
    std::vector<QVEImgBlockEle*> out;
    Find(root.get(), QVE_ELE_IMGBLOCK, &out);
    return out;
  }
  std::vector<QVEGalleryEle*> Galleries() {
    std::vector<QVEGalleryEle*> out;
    Find(root.get(), QVE_ELE_GALLERY, &out);
    return out;
  }
  void SavePage(const std::string& name, int w, int h) {
    const sorvel_test::Raster page = Draw(root.get(), w, h);
    EXPECT_TRUE(Inked(page, 0, 0, w, h)) << name;
    const std::string dir = std::string(SORVEL_BINARY_DIR) + "/epub_layout";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(sorvel_test::WritePng(dir + "/" + name + ".png", page)) << name;
  }

  std::unique_ptr<IQVFontEngineLite> lite;
  ILigareFontEngine* engine = nullptr;
  qve_layout_test::ParsedChapter chapter;
  const QVEHTMLStructureDoc* doc = nullptr;
  std::unique_ptr<IHTMLBlockProcessor> proc;
  QVEHTMLLayoutOptions options;
  std::unique_ptr<QVEBlockEle> root;
  QV_FLOWPOSITION next;
  double bottom = 0;
  // The page's decoration as the paginator makes it, for layouts it runs.
  bool paginatorDeco = false;
};

// --- Image blocks ---

TEST(ImgSectionLayout, BlockTypesByClass) {
  const struct {
    int32_t nodeType;
    int32_t blockType;
  } cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {10, 1}, {5, 0}, {0, 0}, {7, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(QVEHTMLImgSectionLayout::BlockTypeFor(c.nodeType), c.blockType) << c.nodeType;
}

TEST_F(ImageBlocks, PartsFollowTheImagePosition) {
  const struct {
    const char* name;
    std::string body;
    int32_t blockType;
    int32_t arrangement;
  } cases[] = {
      {"image, title, subtitle",
       "<div class=\"sorvel-image-static\">" + Img(120, 80) +
           "<p class=\"sorvel-image-maintitle\">Main title</p>"
           "<p class=\"sorvel-image-subtitle\">Subtitle</p></div>",
       1, 0},
      {"caption first",
       "<div class=\"sorvel-image-single\"><p class=\"sorvel-image-maintitle\">Caption</p>" +
           Img(120, 80) + "</div>",
       2, 1},
      {"titles, then the image",
       "<div class=\"sorvel-image-multiframe\"><p class=\"sorvel-image-maintitle\">One</p>"
       "<p class=\"sorvel-image-subtitle\">Two</p>" +
           Img(120, 80) + "</div>",
       3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(LayOut(c.body), 1);
    const auto blocks = ImageBlockElements();
    ASSERT_EQ(blocks.size(), 1u);
    QVEImgBlockEle* b = blocks[0];
    EXPECT_EQ(b->GetBlockType(), c.blockType);
    EXPECT_EQ(b->GetArrangement(), c.arrangement);
    ASSERT_NE(b->GetImageGroup(), nullptr);
    ASSERT_NE(b->GetFirstTitleGroup(), nullptr);
    EXPECT_EQ(CountImages(b->GetImageGroup()), 1);
    EXPECT_GT(CountTexts(b->GetFirstTitleGroup()), 0);
    const double imageTop = b->GetImageGroup()->GetBoundary().box.y0;
    const double firstTop = b->GetFirstTitleGroup()->GetBoundary().box.y0;
    // The groups stack in document order; the reading order follows it.
    const std::vector<QVEPageElement*>& groups = b->GetGroups();
    if (c.arrangement == 0) {
      EXPECT_LT(imageTop, firstTop);
      ASSERT_NE(b->GetSecondTitleGroup(), nullptr);
      EXPECT_LT(firstTop, b->GetSecondTitleGroup()->GetBoundary().box.y0);
      EXPECT_EQ(groups, (std::vector<QVEPageElement*>{b->GetImageGroup(), b->GetFirstTitleGroup(),
                                                      b->GetSecondTitleGroup()}));
    } else {
      EXPECT_LT(firstTop, imageTop);
      EXPECT_EQ(groups.front(), b->GetFirstTitleGroup());
      EXPECT_EQ(groups.back(), b->GetImageGroup());
    }
    // The block starts where its first part does.
    EXPECT_NEAR(b->GetBoundary().box.y0, std::min(imageTop, firstTop), 0.5);
    ASSERT_EQ(b->GetLineRecords().size(), 1u);
    EXPECT_EQ(b->GetLineRecords()[0].begin, NodeOfType(c.blockType)->position);
  }
}

// Without a picture in any of the three places nothing is laid out, but the
// block keeps its box (here its padding) in the flow.
TEST_F(ImageBlocks, BlockWithoutPictureKeepsItsBox) {
  ASSERT_EQ(LayOut("<div class=\"sorvel-image-static\" style=\"padding: 15px 0\">"
                   "<p>one</p><p>two</p></div><p>after</p>"),
            1);
  EXPECT_TRUE(ImageBlockElements().empty());
  const auto text = PageText(*root);
  ASSERT_FALSE(text.empty());
  // Only "after" is laid, 30 px below the page top.
  EXPECT_EQ(text.size(), 5u);
  EXPECT_GE(text.front()->GetBox().y0, 10 + 30 - 0.5);
}

// A block whose title does not fit goes whole to the next page; at the top
// of a page the same block stays and is reported placed.
TEST_F(ImageBlocks, BlockStaysWhole) {
  const std::string body =
      "<p style=\"height: 200px\">filler</p>"
      "<div class=\"sorvel-image-static\">" + Img(100, 100) +
      "<p class=\"sorvel-image-maintitle\">A title that does not fit below its picture</p></div>"
      "<p>after</p>";
  ASSERT_EQ(LayOut(body, 300, 340), 2);
  const QVEHTMLStructureNode* block = NodeOfType(1);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(next, block->position);
  EXPECT_TRUE(ImageBlockElements().empty());

  EXPECT_EQ(LayOutFrom(block->position, 300, 150), 2);  // "after" goes on
  const auto blocks = ImageBlockElements();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(CountImages(blocks[0]->GetImageGroup()), 1);
  EXPECT_LT(block->position, next);
}

TEST_F(ImageBlocks, UnreadyLayoutsEndThePage) {
  ASSERT_EQ(LayOut("<div class=\"sorvel-image-static\">" + Img(10, 10) + "</div>"
                   "<div class=\"sorvel-hanging\"><div class=\"sorvel-hanging-base\">b</div>"
                   "<div class=\"sorvel-hanging-content\">c</div></div>"),
            1);
  const QVEHTMLStructureNode* image = NodeOfType(1);
  const QVEHTMLStructureNode* hanging = NodeOfType(15);
  ASSERT_NE(hanging, nullptr);
  // No block processor: the layouts cannot judge the block.
  QVEHTMLImgSectionLayout i(&options, doc, nullptr, root.get());
  i.node = image;
  i.endNode = image->partner;
  EXPECT_EQ(i.Layout(), 2);
  QVEHTMLHangingLayout h(&options, doc, nullptr, root.get());
  h.node = hanging;
  h.endNode = hanging->partner;
  EXPECT_EQ(h.Layout(), 2);
  QVEHTMLMultiCalloutLayout m(&options, doc, nullptr, root.get());
  m.node = image;
  EXPECT_EQ(m.Layout(), 3);
}

// --- Galleries ---

std::string Cell(const std::string& inner) {
  return "<div class=\"sorvel-image-gallery-cell\">" + inner + "</div>";
}
const std::string kMain = "<p class=\"sorvel-image-maintitle\">Main</p>";
const std::string kSub = "<p class=\"sorvel-image-subtitle\">Sub</p>";

TEST_F(ImageBlocks, GalleryCellsShareOneImageArea) {
  const std::string body = "<div class=\"sorvel-image-gallery\">" +
                           Cell(Img(100, 200, 0xC03030) + kMain + kSub) +
                           Cell(Img(100, 300, 0x30C030) + kMain + kSub) +
                           Cell(Img(100, 250, 0x3030C0) + kMain + kSub) + "</div><p>after</p>";
  ASSERT_EQ(LayOut(body, 400, 700), 1);
  const auto galleries = Galleries();
  ASSERT_EQ(galleries.size(), 1u);
  QVEGalleryEle* g = galleries[0];
  ASSERT_EQ(g->GetCellCount(), 3u);
  EXPECT_EQ(g->GetArrangement(), 0);
  EXPECT_EQ(g->GetTitleCount(), 2);
  const QV_BOX area = g->GetImageArea();
  EXPECT_NEAR(area.y1 - area.y0, 300, 0.5);
  for (const QVEGalleryCell& c : g->GetCells()) {
    ASSERT_NE(c.image, nullptr);
    EXPECT_NEAR(c.image->GetBoundary().box.y0, area.y0, 0.5);
    ASSERT_NE(c.firstTitle, nullptr);
    EXPECT_GE(c.firstTitle->GetBoundary().box.y0, area.y1 - 0.5);
  }
  EXPECT_GE(g->GetSecondTitleArea().y0, g->GetFirstTitleArea().y1 - 0.5);
  // One font size of room below the gallery before the next paragraph.
  const auto text = PageText(*root);
  ASSERT_FALSE(text.empty());
  EXPECT_GE(text.back()->GetBox().y0, g->GetSecondTitleArea().y1 + 16 - 0.5);

  // The interface: every cell's picture for the image iterator, only the
  // active cell for the others; cells draw on their own.
  QVEGalleryEleImpl gallery(g);
  IQVEImageIterator* images = gallery.CreateImageIterator();
  ASSERT_NE(images, nullptr);
  int seen = 0;
  double lastX = -1;
  while (images->MoveToNext()) {
    ++seen;
    EXPECT_GE(images->GetCurrentBoundary().x0, lastX);
    lastX = images->GetCurrentBoundary().x0;
  }
  gallery.DestroyImageIterator(images);
  EXPECT_EQ(seen, 3);
  std::vector<QVEPageElement*> active;
  g->CollectElements(&active);
  EXPECT_EQ(std::count_if(active.begin(), active.end(), IsPicture), 1);
  QVE_HITTEST_OBJECT_INFO info;
  EXPECT_EQ(gallery.GetImageInfoByCellIndex(2, &info), 0);
  EXPECT_EQ(info.pixelWidth, 100);
  gallery.FreeImageInfo(&info);
  EXPECT_EQ(gallery.GetImageInfoByCellIndex(3, &info), 5);

  // The page hands the gallery out to its iterators and hit tests.
  IQVEGalleryIterator* pageGalleries = root->CreateGalleryIterator();
  ASSERT_TRUE(pageGalleries->MoveToNext());
  IQVEGallery* handed = nullptr;
  EXPECT_EQ(pageGalleries->GetCurrentGallery(&handed), 0);
  ASSERT_NE(handed, nullptr);
  EXPECT_EQ(handed->GetCellCount(), 3u);
  pageGalleries->ReleaseGallery(handed);
  QVEBlockEle::DestroyGalleryIterator(pageGalleries);
  const QV_BOX& a = g->GetImageArea();
  IQVEGallery* hit = nullptr;
  EXPECT_EQ(root->HitTestGallery(QVEPagePoint{(a.x0 + a.x1) / 2, (a.y0 + a.y1) / 2}, &hit), 0);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->GetBeginPosition(), NodeOfType(5)->position);
  root->FreeGallery(hit);
  SavePage("gallery", 400, 700);
}

TEST_F(ImageBlocks, GalleryArrangements) {
  const struct {
    const char* name;
    std::string cells;
    int32_t arrangement;
    uint32_t cellCount;
  } cases[] = {
      {"image between the titles", Cell(kMain + Img(80, 60) + kSub) + Cell(kMain + Img(80, 90) + kSub), 1, 2},
      // The first cell with a picture decides; the second's own order is
      // not looked at.
      {"first cell decides", Cell(kMain + Img(80, 60)) + Cell(Img(80, 60) + kMain), 1, 2},
      {"empty cells are dropped", Cell(Img(80, 60) + kMain) + Cell("") + Cell(Img(80, 70) + kMain), 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(LayOut("<div class=\"sorvel-image-gallery\">" + c.cells + "</div>"), 1);
    const auto galleries = Galleries();
    ASSERT_EQ(galleries.size(), 1u);
    QVEGalleryEle* g = galleries[0];
    EXPECT_EQ(g->GetArrangement(), c.arrangement);
    EXPECT_EQ(g->GetCellCount(), c.cellCount);
    if (c.arrangement == 1) {
      // First titles above the pictures, second ones below.
      EXPECT_LE(g->GetFirstTitleArea().y1, g->GetImageArea().y0 + 0.5);
      ASSERT_NE(g->GetCells()[0].firstTitle, nullptr);
      EXPECT_EQ(g->GetActiveGroups().front(), g->GetCells()[0].firstTitle);
      if (g->GetTitleCount() == 2) {
        EXPECT_GE(g->GetSecondTitleArea().y0, g->GetImageArea().y1 - 0.5);
      }
    }
  }
}

// A cell without a first title must not shift the next cell's title into
// its place: every title stays in the cell of its own picture.
TEST_F(ImageBlocks, GalleryTitlesStayWithTheirPictures) {
  const std::string body = "<div class=\"sorvel-image-gallery\">" +
                           Cell(kMain + Img(80, 60, 0xC03030)) + Cell(Img(80, 60, 0x30C030)) +
                           Cell("<p class=\"sorvel-image-maintitle\">Third</p>" + Img(80, 60, 0x3030C0)) +
                           "</div>";
  ASSERT_EQ(LayOut(body), 1);
  const auto galleries = Galleries();
  ASSERT_EQ(galleries.size(), 1u);
  QVEGalleryEle* g = galleries[0];
  ASSERT_EQ(g->GetArrangement(), 1);
  ASSERT_EQ(g->GetCellCount(), 3u);
  const auto& cells = g->GetCells();
  EXPECT_EQ(cells[1].firstTitle, nullptr);
  ASSERT_NE(cells[2].firstTitle, nullptr);
  ASSERT_NE(cells[2].image, nullptr);
  std::vector<const QVEHTMLStructureNode*> cellNodes;
  for (const QVEHTMLStructureNode* n = doc->GetFirstNode(); n; n = n->next)
    if (n->phase == 1 && n->nodeType == 6) cellNodes.push_back(n);
  ASSERT_EQ(cellNodes.size(), 3u);
  EXPECT_EQ(cells[2].firstTitle->GetBegin(), cellNodes[2]->next->position);
  EXPECT_EQ(cells[0].firstTitle->GetBegin(), cellNodes[0]->next->position);
  EXPECT_EQ(CountTexts(cells[2].firstTitle), 5);
}

TEST_F(ImageBlocks, GalleryWithoutPicturesLaysNoPart) {
  ASSERT_EQ(LayOut("<div class=\"sorvel-image-gallery\">" + Cell(kMain) + Cell(kMain) +
                   "</div><p>after</p>"),
            1);
  EXPECT_TRUE(Galleries().empty());
  const auto text = PageText(*root);
  ASSERT_EQ(text.size(), 5u);  // the titles are not laid
  EXPECT_GE(text.front()->GetBox().y0, 10 + 16 - 0.5);  // the gap stays
}

TEST_F(ImageBlocks, GalleryMovesWholeToTheNextPage) {
  const std::string body = "<p style=\"height: 250px\">filler</p><div class=\"sorvel-image-gallery\">" +
                           Cell(Img(80, 60) + kMain) + Cell(Img(80, 120) + kMain) + "</div>";
  ASSERT_EQ(LayOut(body, 300, 380), 2);
  EXPECT_EQ(next, NodeOfType(5)->position);
  EXPECT_TRUE(Galleries().empty());
}

// --- Multi-callout images ---

const char kCallouts[] =
    "<div class=\"sorvel-image-callout\" callout-position=\"point(10, 20)\" "
    "callout-width=\"200\"><p class=\"sorvel-image-callout-title\">T1</p>"
    "<p class=\"sorvel-image-callout-caption\">C1</p></div>"
    "<div class=\"sorvel-image-callout\"><p class=\"sorvel-image-callout-caption\">C2</p>"
    "<p class=\"sorvel-image-callout-title\">T2</p></div>"
    "<div class=\"sorvel-image-callout\"><p class=\"sorvel-image-callout-caption\">C3</p></div>"
    "<div class=\"sorvel-image-callout\"><p class=\"sorvel-image-callout-title\">T4a</p>"
    "<p class=\"sorvel-image-callout-title\">T4b</p></div>";

TEST_F(ImageBlocks, MultiCalloutRecordsCalloutsAndLaysOnlyTheBase) {
  static std::vector<const QVEHTMLStructureNode*> asked;
  static int made = 0;
  asked.clear();
  // A stand-in page maker: the page itself lives above this module.
  QVEPageXElement::SetNodePageMaker([](const QVENodePageRequest& r) -> QVEFlexPage* {
    asked.push_back(r.node);
    ++made;
    return reinterpret_cast<QVEFlexPage*>(&made);
  });
  QVEPageXElement::SetNodePageReleaser([](QVEFlexPage*) { --made; });
  const std::string body = "<div class=\"sorvel-image-multicallout\">"
                           "<div class=\"sorvel-image-base\">" + Img(200, 120) + "</div>" +
                           kCallouts + "</div><p>after</p>";
  ASSERT_EQ(LayOut(body), 1);
  const auto blocks = ImageBlockElements();
  ASSERT_EQ(blocks.size(), 1u);
  auto* m = dynamic_cast<QVEMultiCalloutEle*>(blocks[0]);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetBlockType(), 5);
  // Three titled callouts; caption-then-title keeps both, two titles the
  // second; the untitled one is left out.
  ASSERT_EQ(m->GetCalloutCount(), 3u);
  const auto& c = m->GetCallouts();
  EXPECT_NE(c[1].caption, doc->GetNodeHead());
  EXPECT_EQ(c[2].caption, doc->GetNodeHead());
  EXPECT_LT(c[1].caption->position, c[1].title->position);
  EXPECT_NE(c[2].title->parent->next, c[2].title);  // the second title
  // Only the base picture and the following paragraph reach the page.
  const auto text = PageText(*root);
  ASSERT_EQ(text.size(), 5u);
  EXPECT_EQ(text.front()->GetValue(), L'a');
  EXPECT_EQ(CountImages(m->GetImageGroup()), 1);
  // The band below the picture, one font size high.
  const QV_BOX base = m->GetBaseImageBox();
  const QV_BOX nav = m->GetNavigationRect();
  EXPECT_GE(nav.y0, base.y1 - 0.5);
  EXPECT_NEAR(nav.y1 - nav.y0, 16, 0.5);
  EXPECT_GE(text.front()->GetBox().y0, nav.y1 - 0.5);

  QVEMultiCalloutEleImpl impl(m);
  QVE_CALLOUT_INFO info;
  EXPECT_EQ(impl.GetCalloutBasicInfo(0, &info), 0);
  EXPECT_DOUBLE_EQ(info.positionX, 10);
  EXPECT_DOUBLE_EQ(info.positionY, 20);
  EXPECT_EQ(info.width, 200);
  info.width = 9;
  EXPECT_EQ(impl.GetCalloutBasicInfo(7, &info), 5);
  EXPECT_DOUBLE_EQ(info.imageScale, 1.0);
  EXPECT_EQ(info.width, 0);
  QVEFlexPage* page = nullptr;
  impl.GetCalloutCaption(2, &page);
  EXPECT_EQ(page, nullptr);
  impl.GetCalloutTitle(2, &page);
  EXPECT_NE(page, nullptr);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), c[2].title);
  impl.ReleaseCalloutBlock(page);
  EXPECT_EQ(made, 0);
  // The page's image-block iterator and hit test carry the interface.
  IQVEImgBlockIterator* it = root->CreateImgBlockIterator();
  ASSERT_TRUE(it->MoveToNext());
  EXPECT_EQ(it->GetCurImgBlockType(), 5);
  QVE_IMAGEBLOCK_INFO handed;
  EXPECT_EQ(it->GetCurImgBlockInfo(&handed), 0);
  ASSERT_NE(handed.pMultiCallout, nullptr);
  EXPECT_EQ(handed.pMultiCallout->GetCalloutCount(), 3u);
  it->FreeImgBlockInfo(&handed);
  QVEBlockEle::DestroyImgBlockIterator(it);
  QVE_IMAGEBLOCK_INFO under;
  EXPECT_EQ(root->HitTestImageBlock(QVEPagePoint{(base.x0 + base.x1) / 2, (base.y0 + base.y1) / 2},
                                    &under),
            0);
  EXPECT_NE(under.pMultiCallout, nullptr);
  root->FreeImageBlockInfo(&under);
  QVE_HITTEST_OBJECT_INFO object;
  EXPECT_EQ(impl.GetBaseImageInfo(&object), 0);
  EXPECT_EQ(object.pixelWidth, 200);
  impl.FreeBaseImageInfo(&object);
  SavePage("multicallout", 400, 600);
  QVEPageXElement::SetNodePageMaker(nullptr);
  QVEPageXElement::SetNodePageReleaser(nullptr);
}

// A block that does not fit below the page's text, also where the text
// used the page up to its last pixel, ends the page at its own start and
// is placed whole on the next.
TEST_F(ImageBlocks, BlockWithoutRoomGoesWholeToTheNextPage) {
  const std::string callouts = "<div class=\"sorvel-image-multicallout\"><div class=\"sorvel-image-base\">" +
                               Img(200, 120) + "</div>" + kCallouts + "</div>";
  const std::string hanging = "<div class=\"sorvel-hanging\"><div class=\"sorvel-hanging-base\">base</div>"
                              "<div class=\"sorvel-hanging-content\">content</div></div>";
  const struct {
    const char* name;
    std::string block;
    int32_t nodeType;
    int filler;
  } cases[] = {
      {"callouts, too little room", callouts, 7, 250},
      {"callouts, no room", callouts, 7, 360},
      {"hanging, no room", hanging, 15, 360},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body =
        "<p style=\"height: " + std::to_string(c.filler) + "px\">filler</p>" + c.block + "<p>after</p>";
    ASSERT_EQ(LayOut(body, 300, 380), 2);
    const QVEHTMLStructureNode* block = NodeOfType(c.nodeType);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(next, block->position);
    EXPECT_TRUE(ImageBlockElements().empty());

    ASSERT_EQ(LayOutFrom(next, 300, 380), 1);
    const auto text = PageText(*root);
    ASSERT_FALSE(text.empty());
    EXPECT_FALSE(text.front()->GetPosition() < block->position);
    EXPECT_EQ(text.back()->GetValue(), L'r');  // "after" follows the block
    if (c.nodeType == 7) {
      const auto blocks = ImageBlockElements();
      ASSERT_EQ(blocks.size(), 1u);
      EXPECT_EQ(CountImages(blocks[0]->GetImageGroup()), 1);
    } else {
      EXPECT_LT(text.front()->GetPosition(), block->partner->position);
    }
  }
}

// A gallery, then a paragraph that ends anywhere near the page's foot,
// then a block: the chapter's pages together hold every picture and every
// character that one endless page holds.
TEST_F(ImageBlocks, PagesAfterAGalleryLoseNoBlock) {
  const std::string gallery = "<div class=\"sorvel-image-gallery\">" + Cell(Img(80, 100) + kMain) +
                              Cell(Img(80, 100) + kMain) + "</div>";
  const struct {
    const char* name;
    std::string block;
  } blocks[] = {
      {"callouts", "<div class=\"sorvel-image-multicallout\"><div class=\"sorvel-image-base\">" + Img(200, 120) +
                       "</div>" + kCallouts + "</div>"},
      {"hanging", "<div class=\"sorvel-hanging\"><div class=\"sorvel-hanging-base\">base</div>"
                  "<div class=\"sorvel-hanging-content\">content</div></div>"},
  };
  const std::map<uint32_t, std::wstring> fonts{{0, kSerif}};
  const QV_BOX box(0, 0, 300, 380);
  const QVEResourceOpenFunction opener = [](const UnicodeString&, IQvStream**) { return 2409; };
  // Paragraph margins are 16 px: steps of 4 px land inside every margin.
  for (const auto& b : blocks) {
    for (int filler = 100; filler <= 300; filler += 4) {
      SCOPED_TRACE(std::string(b.name) + ", filler " + std::to_string(filler));
      chapter = qve_layout_test::ParseChapter("<p>A gallery.</p>" + gallery + "<p style=\"height: " +
                                                  std::to_string(filler) + "px\">filler</p>" + b.block +
                                                  "<p>after</p>",
                                              "p { margin: 1em 0; }");
      ASSERT_NE(chapter.driver, nullptr);
      doc = chapter.driver->structureDoc.get();
      QVEHTMLPaginator p;
      p.pageBox = box;
      p.paddingBox = QV_BOX(10, 10, 290, 370);
      p.bodyFontFamilies = &fonts;
      std::vector<QV_FLOWPOSITION> starts;
      std::vector<QVEResumePath> paths;
      ASSERT_EQ(p.PaginateChapter(0, doc, nullptr, &starts, &paths, nullptr), 0);
      ASSERT_FALSE(starts.empty());
      IHTMLBlockProcessor* proc = p.CreateBlockProcessor(engine);
      ASSERT_NE(proc, nullptr);
      QV_BOX page = p.pageBox, content = p.paddingBox;
      p.ComputeContentBox(doc->GetFirstNode(), &page, &content);
      size_t text = 0, pictures = 0, galleries = 0, callouts = 0;
      for (size_t i = 0; i < starts.size(); ++i) {
        root = std::make_unique<QVEBlockEle>(QVE_ELE_BLOCK, doc, opener, nullptr, lite.get(), 0);
        QV_FLOWPOSITION end = i + 1 < starts.size() ? starts[i + 1] : doc->GetEndPosition();
        QVEResumePath path = paths[i];
        p.LayoutPage(proc, doc, root.get(), 255, starts[i], &end, &path, page, content);
        text += PageText(*root).size();
        pictures += CountImages(root.get());
        galleries += Galleries().size();
        callouts += ImageBlockElements().size();
      }
      root = std::make_unique<QVEBlockEle>(QVE_ELE_BLOCK, doc, opener, nullptr, lite.get(), 0);
      QV_BOX tall = page, tallContent = content;
      tall.y1 = tallContent.y1 = 1e9;
      QV_FLOWPOSITION end = doc->GetEndPosition();
      p.LayoutPage(proc, doc, root.get(), 255, doc->GetChapterIndex(), &end, nullptr, tall, tallContent);
      EXPECT_EQ(text, PageText(*root).size());
      EXPECT_EQ(pictures, static_cast<size_t>(CountImages(root.get())));
      EXPECT_EQ(galleries, 1u);
      EXPECT_EQ(callouts, ImageBlockElements().size());
      root.reset();
      QVEHTMLPaginator::DestroyBlockProcessor(proc);
    }
  }
}

// Without a base child nothing is placed but the callouts are recorded.
TEST_F(ImageBlocks, MultiCalloutWithoutBase) {
  ASSERT_EQ(LayOut(std::string("<p>before</p><div class=\"sorvel-image-multicallout\">") + kCallouts +
                   "</div><p>after</p>"),
            1);
  const auto text = PageText(*root);
  EXPECT_EQ(text.size(), 11u);  // "before" and "after" only
}

// --- Hanging blocks ---

std::string Hanging(const std::string& base, const std::string& content,
                    const std::string& style = "sorvel-dotline") {
  return "<div class=\"sorvel-hanging\" style=\"sorvel-hanging-style: " + style +
         "\"><div class=\"sorvel-hanging-base\">" + base +
         "</div><div class=\"sorvel-hanging-content\" style=\"text-align: right\">" + content +
         "</div></div>";
}

// The text extent of a chapter laid alone: left of the first glyph, right
// of the last.
std::pair<double, double> TextExtent(const std::vector<QVETextEle*>& text) {
  double l = 1e9, r = -1e9;
  for (const QVETextEle* t : text) {
    l = std::min(l, t->GetBox().x0);
    r = std::max(r, t->GetBox().x1);
  }
  return {l, r};
}

TEST_F(ImageBlocks, HangingContentBesideOrBelowTheBase) {
  // A one-line content that leaves less than 2 em beside the base's end:
  // its width is found by laying candidates out alone.
  ASSERT_EQ(LayOut("<p>Chapter one</p>", 400, 300), 1);
  const double baseEnd = TextExtent(PageText(*root)).second;
  std::string tight;
  for (int n = 1; n < 80 && tight.empty(); ++n) {
    const std::string candidate(static_cast<size_t>(n), 'x');
    ASSERT_EQ(LayOut("<p>" + candidate + "</p>", 400, 300), 1);
    const auto e = TextExtent(PageText(*root));
    const double left = 390 - baseEnd - (e.second - e.first);
    if (left > 4 && left < 28) tight = candidate;
  }
  ASSERT_FALSE(tight.empty());
  const struct {
    const char* name;
    std::string block;
    bool beside;
    bool leader;
  } cases[] = {
      {"short content, dotted", Hanging("Chapter one", "12"), true, true},
      {"short content, no leader", Hanging("Chapter one", "12", "sorvel-none"), true, false},
      {"content that would wrap",
       Hanging("Chapter", "a content far too long to stay on the base's last line at all"), false,
       false},
      {"under two em left", Hanging("Chapter one", tight), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(LayOut(c.block, 400, 300), 1);
    const QVEHTMLStructureNode* n = NodeOfType(15);
    ASSERT_NE(n, nullptr);
    QVEHTMLHangingLayout h(&options, doc, proc.get(), nullptr);
    std::vector<QVEBlockEle*> blocks;
    Find(root.get(), QVE_ELE_BLOCK, &blocks);
    QVEBlockEle *own = nullptr, *base = nullptr, *content = nullptr;
    for (QVEBlockEle* b : blocks) {
      if (b->GetNodeCode() == 15) own = b;
      if (b->GetNodeCode() == 16) base = b;
      if (b->GetNodeCode() == 17) content = b;
    }
    ASSERT_NE(own, nullptr);
    ASSERT_NE(base, nullptr);
    ASSERT_NE(content, nullptr);
    const std::vector<QVETextEle*> baseText = PageText(*base), contentText = PageText(*content);
    ASSERT_FALSE(baseText.empty());
    ASSERT_FALSE(contentText.empty());
    const QV_BOX lastBase = baseText.back()->GetBox();
    const QV_BOX firstContent = contentText.front()->GetBox();
    if (c.beside) {
      EXPECT_NEAR(firstContent.y1, lastBase.y1, 1.0);
      EXPECT_GT(firstContent.x0, lastBase.x1);
    } else {
      EXPECT_GE(firstContent.y0, lastBase.y1 - 0.5);
    }
    EXPECT_EQ(!own->GetContentPass().empty(), c.leader);
    for (QVEPageElement* dot : own->GetContentPass()) {
      const QV_BOX d = static_cast<QVETextEle*>(dot)->GetBox();
      EXPECT_GT(d.x0, lastBase.x1);
      EXPECT_LT(d.x1, firstContent.x0);
    }
    if (c.leader) SavePage("hanging", 400, 300);
  }
}

// Inside a float the parts go straight into the float's block.
TEST_F(ImageBlocks, HangingInsideAFloatHasNoElementOfItsOwn) {
  std::string floating = Hanging("Base", "9");
  floating.replace(floating.find("style=\""), 7, "style=\"float: left; width: 200px; ");
  ASSERT_EQ(LayOut(floating + "<p>beside</p>"), 1);
  const QVEHTMLStructureNode* hanging = NodeOfType(15);
  std::vector<QVEBlockEle*> blocks;
  Find(root.get(), QVE_ELE_BLOCK, &blocks);
  std::vector<QVEBlockEle*> forHanging;
  int parts = 0;
  for (QVEBlockEle* b : blocks) {
    if (b->GetNode() == hanging) forHanging.push_back(b);
    if (b->GetNodeCode() == 16 || b->GetNodeCode() == 17) ++parts;
  }
  // Only the float's own block stands for the hanging node.
  ASSERT_EQ(forHanging.size(), 1u);
  for (QVEBlockEle* b : blocks)
    if (b->GetNodeCode() == 16 || b->GetNodeCode() == 17) {
      EXPECT_EQ(b->GetParent(), forHanging[0]);
    }
  EXPECT_EQ(parts, 2);
}

// A page of an image block drawn, and the pagination pass (no elements)
// agrees with the page pass on where the page ends.
TEST_F(ImageBlocks, ImageBlockPageDraws) {
  const std::string body = "<p>before</p><div class=\"sorvel-image-static\">" + Img(160, 100) +
                           "<p class=\"sorvel-image-maintitle\">Main title</p>"
                           "<p class=\"sorvel-image-subtitle\">Subtitle</p></div><p>after</p>";
  ASSERT_EQ(LayOut(body, 300, 200), 2);
  const QV_FLOWPOSITION withElements = next;
  SavePage("image-block", 300, 200);
  ASSERT_EQ(LayOutFrom(doc->GetFirstNode()->position, 300, 200, 0), 2);
  EXPECT_EQ(next, withElements);
}

}  // namespace

namespace {

// The full-screen and spread pages of an interactive picture put it in a
// frame-sequence block that lists the picture's notes.
TEST(FullScreenPages, PictureAndNotesGoToTheFrameBlock) {
  auto c = qve_layout_test::ParseChapter(
      "<div class=\"sorvel-interactive-fullscreenimage\">" + Img(200, 100) +
      "<div class=\"sorvel-imagenote\" style=\"position: sorvel-image-relative; width: 2.54cm; "
      "height: 72pt\">first</div><div class=\"sorvel-imagenote\">second</div></div>");
  ASSERT_NE(c.driver, nullptr);
  const QVEHTMLStructureDoc* doc = c.driver->structureDoc.get();
  QVEHTMLPaginator p;
  QVEResourceOpenFunction opener = [](const UnicodeString&, IQvStream**) { return 2409; };
  for (int32_t kind : {0, 5}) {
    SCOPED_TRACE(kind);
    QVEBlockEle root(QVE_ELE_BLOCK, doc, opener, nullptr, nullptr, 0);
    QV_FLOWPOSITION end;
    const QV_BOX page(0, 0, 300, 400);
    const int32_t r = kind == 0 ? p.LayoutFullScreenPage(doc, doc->GetChapterIndex(), &root, &end, page)
                                : p.LayoutSpreadPage(kind, doc, doc->GetChapterIndex(), &root, &end, page);
    ASSERT_EQ(r, 1);
    ASSERT_EQ(root.GetOrderedChildren().size(), 1u);
    auto* frames = dynamic_cast<QVEIFSImageBlockEle*>(root.GetOrderedChildren()[0]);
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(CountImages(frames->GetImageGroup()), 1);
    ASSERT_EQ(frames->GetFrameCount(), 2u);
    double w = 0, h = 0;
    frames->GetFrameSize(0, &w, &h);
    EXPECT_NEAR(w, 96, 1e-9);
    EXPECT_NEAR(h, 96, 1e-9);
    frames->GetFrameSize(1, &w, &h);
    EXPECT_EQ(w, 0);
    // The block is one unit among the page's leaves.
    std::vector<QVEPageElement*> leaves;
    root.CollectElements(&leaves);
    EXPECT_EQ(leaves, std::vector<QVEPageElement*>{frames});
  }
}

// A flow page lays galleries and image blocks again through their own
// layouts.
TEST_F(ImageBlocks, FlowSectionsOfImageUnits) {
  const std::string body = "<div class=\"sorvel-image-gallery\">" + Cell(Img(80, 60) + kMain) +
                           Cell(Img(80, 60) + kMain) + "</div><div class=\"sorvel-image-static\">" +
                           Img(80, 40) + kMain + "</div>";
  paginatorDeco = true;
  std::map<uint32_t, std::wstring> fonts{{0, kSerif}};
  options.bodyFontFamilies = &fonts;
  ASSERT_EQ(LayOut(body, 300, 600), 1);
  std::vector<QVEPageXElement*> units;
  for (QVEGalleryEle* g : Galleries()) units.push_back(g);
  for (QVEImgBlockEle* b : ImageBlockElements()) units.push_back(b);
  ASSERT_EQ(units.size(), 2u);
  QVEHTMLPaginator& p = options;
  for (QVEPageXElement* unit : units) {
    QVEBlockEle target(QVE_ELE_BLOCK, doc, nullptr, nullptr, lite.get(), 0);
    const QV_BOX page(0, 0, 300, 600);
    SCOPED_TRACE(unit->GetKind());
    EXPECT_EQ(p.LayoutSection(proc.get(), doc, page, QV_BOX(10, 10, 290, 590), doc->GetChapterIndex(),
                              doc->GetEndPosition(), &target, unit),
              1);
    ASSERT_EQ(target.GetOrderedChildren().size(), 1u);
    EXPECT_EQ(target.GetOrderedChildren()[0]->GetKind(), unit->GetKind());
  }
}

}  // namespace

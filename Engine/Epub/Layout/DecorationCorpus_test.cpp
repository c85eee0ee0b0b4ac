// Corpus books laid out and drawn with their pictures and box decorations:
// haruko's full-page JPEGs as fit-window pages, the first pages of jlreq's
// figures and kusamakura's chapters as flowing pages. Each page is written
// to <build>/corpus-output/. Skipped without the corpus or the font.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVEFontEngine.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/BookAdapter/Header/QVEHTMLBookAdapter.h"
#include "Engine/Epub/Layout/Header/QVEHTMLPaginator.h"
#include "Engine/Epub/Layout/LayoutTestUtil.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/Output/Header/IQVOutputSystem.h"

namespace {

const wchar_t kSerif[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

void Save(const std::string& name, const std::vector<uint32_t>& px) {
  const std::string dir = std::string(SORVEL_BINARY_DIR) + "/corpus-output";
  mkdir(dir.c_str(), 0755);
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = 600;
  image.height = 800;
  image.format = PNG_FORMAT_BGRA;
  png_image_write_to_file(&image, (dir + "/" + name).c_str(), 0, px.data(), 0, nullptr);
}

struct Drawn {
  uint64_t result = 0;
  int pictures = 0;
  int backgrounds = 0;
  int inked = 0;
};

Drawn Draw(QVEBlockEle& root, const std::string& name) {
  std::vector<uint32_t> px(600 * 800, 0xFFFFFFFFu);
  QV_BITMAP bitmap = {600, 800, QV_PIXEL_ARGB32, 600 * 4, 96, px.data()};
  QVE_RENDER_OPTION option;
  option.bitmap = &bitmap;
  std::unique_ptr<IQVOutputSystem> out(CreateOutputSystem(0));
  double dx = 0, dy = 0;
  QvPaintContext ctx = out->BeginPaint(1, &bitmap, &dx, &dy);
  Drawn d;
  for (int pass = 1; pass <= QVE_GetRenderPassCount(); ++pass) {
    root.Render(out.get(), ctx, &option, pass);
    d.result |= root.GetRenderResult();
  }
  out->EndPaint(ctx);
  std::vector<QVEPageElement*> all;
  root.CollectElements(&all);
  for (QVEPageElement* e : all) {
    const int32_t k = e->GetKind();
    d.pictures += k == QVE_ELE_IMAGE || k == QVE_ELE_STATIC_IMAGE || k == QVE_ELE_SINGLE_IMAGE ||
                  k == QVE_ELE_CROSSPAGE_IMAGE || k == QVE_ELE_MULTIFRAME;
  }
  const std::vector<QVEPageElement*>* lists[] = {&root.GetBackgrounds()};
  for (const auto* list : lists) d.backgrounds += static_cast<int>(list->size());
  for (uint32_t v : px) d.inked += v != 0xFFFFFFFFu;
  Save(name, px);
  return d;
}

struct Book {
  QVEHTMLBookAdapter adapter;
  QVEResourceOpenFunction opener;
  explicit Book(const std::string& path) {
    if (adapter.Open(path.c_str()) != 0) return;
    opener = [this](const UnicodeString& p, IQvStream** out) { return adapter.OpenEntry(p, out); };
  }
};

std::string Corpus(const char* name) { return std::string(SORVEL_CORPUS) + "/epub/" + name; }

TEST(DecorationCorpus, HarukoFixedPagesShowTheirPictures) {
  const std::string path = Corpus("haruko-html-jpeg.epub");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  Book book(path);
  ASSERT_TRUE(book.opener);
  int pages = 0;
  for (int32_t i = 0; i < book.adapter.GetSpineCount(); ++i) {
    std::unique_ptr<QVEHTMLParseDriver> d;
    if (book.adapter.ParseEntry(book.adapter.GetSpinePath(i), i, true, &d) != 0 || !d ||
        !d->structureDoc || d->structureDoc->GetImageItems().empty()) {
      continue;
    }
    const QVEHTMLStructureDoc* doc = d->structureDoc.get();
    QVEHTMLPaginator p;
    p.pageBox = QV_BOX(0, 0, 600, 800);
    QVEBlockEle root(QVE_ELE_BLOCK, doc, book.opener, nullptr, nullptr, 0);
    QV_FLOWPOSITION end;
    ASSERT_EQ(p.LayoutFitWindowPage(doc, doc->GetChapterIndex(), &root, &end, p.pageBox), 1) << i;
    const Drawn drawn = Draw(root, "haruko-page-" + std::to_string(i) + ".png");
    EXPECT_EQ(drawn.result & 2u, 0u) << i;  // no picture failed to open
    EXPECT_EQ(drawn.pictures, 1) << i;
    EXPECT_GT(drawn.inked, 600 * 400) << i;
    if (pages == 0) {
      // Full screen on a narrow page: the whole picture between black bands.
      QVEBlockEle narrow(QVE_ELE_BLOCK, doc, book.opener, nullptr, nullptr, 0);
      const QV_BOX thin(0, 0, 300, 800);
      ASSERT_EQ(p.LayoutFullScreenPage(doc, doc->GetChapterIndex(), &narrow, &end, thin), 1);
      EXPECT_EQ(narrow.GetBackgrounds().size(), 2u);
      std::vector<uint32_t> px(600 * 800, 0xFFFFFFFFu);
      QV_BITMAP bitmap = {600, 800, QV_PIXEL_ARGB32, 600 * 4, 96, px.data()};
      QVE_RENDER_OPTION option;
      option.bitmap = &bitmap;
      for (int pass = 1; pass <= QVE_GetRenderPassCount(); ++pass) {
        narrow.Render(nullptr, nullptr, &option, pass);
      }
      EXPECT_EQ(px[2 * 600 + 150], 0xFF000000u);
      EXPECT_EQ(px[797 * 600 + 150], 0xFF000000u);
      EXPECT_NE(px[400 * 600 + 150], 0xFF000000u);
      EXPECT_EQ(px[400 * 600 + 450], 0xFFFFFFFFu);  // nothing past the page
      Save("haruko-narrow.png", px);
    }
    ++pages;
  }
  EXPECT_EQ(pages, 12);
}

TEST(DecorationCorpus, FlowingPagesDrawPicturesAndBackgrounds) {
  if (!std::filesystem::exists(kSerif)) GTEST_SKIP() << "no font";
  struct Case {
    const char* book;
    bool wantPictures;
  } cases[] = {{"jlreq-in-japanese.epub", true}, {"kusamakura-japanese-vertical-writing.epub", false}};
  std::map<uint32_t, std::wstring> fonts{{0, kSerif}};
  for (const Case& c : cases) {
    const std::string path = Corpus(c.book);
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
    Book book(path);
    ASSERT_TRUE(book.opener);
    ILigareFontEngine* engine = QVEFontEngine::AcquireTypographyEngine(0, 96);
    int pictures = 0, drawnPages = 0;
    for (int32_t i = 0; i < book.adapter.GetSpineCount() && drawnPages < 8; ++i) {
      std::unique_ptr<QVEHTMLParseDriver> d;
      if (book.adapter.ParseEntry(book.adapter.GetSpinePath(i), i, true, &d) != 0 || !d ||
          !d->structureDoc || !d->structureDoc->GetFirstNode()) {
        continue;
      }
      const QVEHTMLStructureDoc* doc = d->structureDoc.get();
      if (c.wantPictures && doc->GetImageItems().empty()) continue;
      QVEHTMLPaginator p;
      p.pageBox = QV_BOX(0, 0, 600, 800);
      p.bodyFontFamilies = &fonts;
      std::vector<QV_FLOWPOSITION> starts;
      std::vector<QVEResumePath> paths;
      if (p.PaginateChapter(0, doc, nullptr, &starts, &paths, nullptr) != 0 || starts.empty()) {
        continue;
      }
      IHTMLBlockProcessor* proc = p.CreateBlockProcessor(engine);
      ASSERT_NE(proc, nullptr);
      QV_BOX page = p.pageBox, content = p.paddingBox;
      p.ComputeContentBox(doc->GetFirstNode(), &page, &content);
      QVEBlockEle root(QVE_ELE_BLOCK, doc, book.opener, nullptr, book.adapter.GetFontEngine(), 0);
      QV_FLOWPOSITION next = starts.size() > 1 ? starts[1] : doc->GetEndPosition();
      QVEResumePath resume = paths[0];
      p.LayoutPage(proc, doc, &root, 255, starts[0], &next, &resume, page, content);
      const std::string name = std::string(c.book).substr(0, 8) + "-" + std::to_string(i) + ".png";
      const Drawn drawn = Draw(root, name);
      EXPECT_EQ(drawn.result & (2u | 4u | 8u), 0u) << c.book << " " << i;
      pictures += drawn.pictures;
      ++drawnPages;
      QVEHTMLPaginator::DestroyBlockProcessor(proc);
    }
    QVEFontEngine::ReleaseTypographyEngine(engine);
    EXPECT_GT(drawnPages, 0) << c.book;
    if (c.wantPictures) {
      EXPECT_GT(pictures, 0) << c.book;
    }
  }
}

}  // namespace

// Real books through the data source at the iPhone 6 Plus page size: every
// page is reached forwards and backwards and renders whole.
#include <atomic>
#include <filesystem>
#include <thread>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/EngineBridge/Header/QVPPageWrapper.h"
#include "Classes/Fonts/Header/FontManager.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReaderTestUtil.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"

using namespace reader_test;

namespace {

constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
constexpr char kSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kCjkSerif[] = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";

std::string corpus(const std::string& name) {
  return std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/" + name;
}

// An EPUB wrapper that owns the engine's book and answers what a test sets.
class ScriptedBook : public QVBookWrapper {
  NS_CLASS(ScriptedBook, QVBookWrapper)
 public:
  static inline std::string version = "2.6";
  static inline bool locked = false;
  static inline int closes = 0;
  Ref<ScriptedBook> initWithBook(IQVEBook* book) {
    adoptEngineHandle(QVBookEngine::kEpub, book);
    setNeedPassword(locked);
    return self();
  }
  bool prepareParseContent() override { return true; }
  Ref<NSString> getFormatVersion() override { return nsstr(version); }
  void onClose() override { ++closes; }
};

class CorpusTest : public ReaderTest {
 protected:
  void SetUp() override {
    for (const char* f : {kSerif, kSans, kCjkSerif})
      if (!std::filesystem::exists(f)) GTEST_SKIP() << "fonts-dejavu-core and fonts-noto-cjk are needed";
    ReaderTest::SetUp();
    DocKernelAdapter::setBookWrapperMakers({});
    QVEBridgeServices::install({});
    DocKernelAdapter::setScreenProvider(nullptr);
    UIGraphicsSetMainScreenScale(3);
    ASSERT_TRUE(DocKernelAdapter::initialize(nsstr(SORVEL_BINARY_DIR)));
    started_ = true;
    registerFonts();
  }
  // The fonts the engines get; tests of the app's own set override it.
  virtual void registerFonts() {
    DocKernelAdapter::registerFont_withPath("DejaVu Serif"_ns, nsstr(kSerif));
    DocKernelAdapter::registerFont_withPath("DejaVu Sans"_ns, nsstr(kSans));
    DocKernelAdapter::registerFont_withPath("QV-SYMBOL"_ns, nsstr(kSans));
    DocKernelAdapter::registerFont_withPath("Noto Serif CJK JP"_ns, nsstr(kCjkSerif));
    DocKernelAdapter::setDefaultFont_withCharset("DejaVu Serif"_ns, 0);
    DocKernelAdapter::setBackupFont("DejaVu Serif"_ns);
    for (int32_t charset : {128, 130, 134, 136})
      DocKernelAdapter::setDefaultFont_withCharset("Noto Serif CJK JP"_ns, charset);
  }
  void TearDown() override {
    if (started_) {
      UIGraphicsSetMainScreenScale(1);
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
    ReaderTest::TearDown();
  }
  // Opens, lays out at 1242 x 2208 and waits for the whole pagination.
  Ref<ReadingViewDataSource> open(const std::string& bookID, const std::string& path, int32_t format = 3) {
    addBook(bookID, format);
    auto ds = ReadingViewDataSource::new_();
    Ref<NSString> error;
    if (!ds->loadBookWithID_path_error(nsstr(bookID), nsstr(path), &error)) {
      ADD_FAILURE() << "not opened: " << (error ? error->utf8() : "");
      return nullptr;
    }
    ds->layoutWithFontSize_andRect(48, CGRectMake(0, 0, 1242, 2208));
    ds->pageBreaker()->waitUntilIdle();
    return ds;
  }
  // Walks from the first page to the end and back; renders every page, a
  // sample, or (drawPages false) none.
  void walk(const Ref<ReadingViewDataSource>& ds, bool renderAll, bool drawPages = true) {
    ASSERT_TRUE(ds->isTotalPageReady());
    auto i = ds->getIndexType(ReadingIndexFirstPage());
    std::vector<ReadingIndex> seen;
    while (i.type != 0) {
      seen.push_back(i);
      if (i.type == 3) break;
      i = ds->getNextIndexByIndex(i);
      ASSERT_LE(seen.size(), ds->getPageCount()) << "the walk does not end";
    }
    EXPECT_EQ(seen.size(), ds->getPageCount());
    for (size_t k = seen.size() - 1; k > 0; --k)
      ASSERT_TRUE(ReadingIndexEqual(ds->getPrveIndexByIndex(seen[k]), seen[k - 1])) << k;
    for (size_t k = 0; drawPages && k < seen.size(); ++k) {
      if (!renderAll && k % 25 != 0 && k + 2 < seen.size()) continue;
      // The page turned to, as the reader tells the book (a fixed PDF makes
      // the pages around it at once).
      ds->setCachedPageIndex(seen[k]);
      bool error = false;
      auto image = ds->getImageByIndex_scale_bounds_isError(seen[k], 1, CGRectMake(0, 0, 414, 736), &error);
      if (seen[k].type == 3 && ds->customLastPage()) {
        EXPECT_FALSE(image);
        EXPECT_TRUE(error);
        continue;
      }
      ASSERT_TRUE(image) << k << " chapter " << seen[k].chapterIndex << " page " << seen[k].pageNum << " type " << seen[k].type << " error " << error;
      EXPECT_EQ(image->size().width * image->scale(), 1242) << k;
      EXPECT_EQ(image->size().height * image->scale(), 2208) << k;
    }
  }
  // Contents page numbers counted on the paginator's copy equal the
  // reader's own page of every entry.
  void expectTocPageNumbers(const Ref<ReadingViewDataSource>& ds) {
    std::atomic<bool> done{false};
    bool finished = false;
    Ref<NSArray> numbers;
    ds->asyncGetTocPageNumberWithCompletion([&](bool ok, const Ref<NSArray>& n) {
      finished = ok;
      numbers = n;
      done = true;
    });
    while (!done.load()) std::this_thread::yield();
    ASSERT_TRUE(finished);
    ASSERT_TRUE(numbers);
    ASSERT_EQ(numbers->count(), static_cast<NSUInteger>(ds->getChapterCount()));
    for (int64_t i = 0; i < ds->getChapterCount(); ++i) {
      auto index = ds->getIndexByChapterIndex(i);
      if (index.type == 0) continue;
      EXPECT_EQ(as<NSNumber>(numbers->objectAtIndex(i))->longLongValue(), ds->getTotalPageNumberByIndex(index))
          << "entry " << i << " " << ds->getChapterNameByChapterIndex(i)->utf8();
    }
  }
  bool started_ = false;
};

TEST_F(CorpusTest, MobyDickIsWalkedAndRendered) {
  auto path = corpus("epub/moby-dick.epub");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  auto ds = open("moby", path);
  ASSERT_TRUE(ds);
  EXPECT_FALSE(ds->isVerticalWritingMode());
  EXPECT_FALSE(ds->isRightToLeftPageProgression());
  EXPECT_FALSE(ds->getBookTitle()->length() == 0);
  walk(ds, true);
  expectTocPageNumbers(ds);
  auto page = ds->getImageByIndex_scale_bounds_isError(ds->getIndexByPercent(0.3), 1,
                                                       CGRectMake(0, 0, 414, 736), nullptr);
  ASSERT_TRUE(page);
  std::filesystem::create_directories(SORVEL_BINARY_DIR "/snapshots/reader");
  UIImagePNGRepresentation(page)->writeToFile_atomically(
      nsstr(SORVEL_BINARY_DIR "/snapshots/reader/moby-dick-30-percent.png"), true);
}

TEST_F(CorpusTest, PasswordsAndFormatVersions) {
  auto path = corpus("epub/georgia-cfi.epub");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  QVBookWrapperMakers makers;
  makers.epub = [](IQVEBook* b, bool) { return ScriptedBook::alloc()->initWithBook(b); };
  DocKernelAdapter::setBookWrapperMakers(makers);
  addBook("g", 3);
  struct Case {
    const char* version;
    bool locked;
    bool opened, open, hasText;
  } cases[] = {{"2.6", false, true, true, false},
               {"2.6.1", false, false, false, true},
               {"3.0", false, false, false, true},
               {"2.6", true, false, true, false}};
  for (const auto& c : cases) {
    ScriptedBook::version = c.version;
    ScriptedBook::locked = c.locked;
    ScriptedBook::closes = 0;
    auto ds = ReadingViewDataSource::new_();
    Ref<NSString> error;
    EXPECT_EQ(ds->loadBookWithID_path_error("g"_ns, nsstr(path), &error), c.opened) << c.version;
    EXPECT_EQ(ds->bookWrapper() != nullptr, c.open) << c.version;
    EXPECT_EQ(error != nullptr, c.hasText) << c.version;
    EXPECT_EQ(ScriptedBook::closes, c.open ? 0 : 1) << c.version;
    if (c.locked) {
      EXPECT_TRUE(ds->bookWrapper()->needPassword());
    }
  }
  DocKernelAdapter::setBookWrapperMakers({});
}

TEST_F(CorpusTest, FlatContentsOfRealBooks) {
  struct Case {
    const char* file;
    int64_t entries, levels;
  } cases[] = {{"moby-dick.epub", 141, 0},
               {"jlreq-in-japanese.epub", 138, 3},
               {"kusamakura-japanese-vertical-writing.epub", 14, 0},
               {"georgia-cfi.epub", 10, 2}};
  int n = 0;
  for (const auto& c : cases) {
    auto path = corpus(std::string("epub/") + c.file);
    if (!std::filesystem::exists(path)) continue;
    std::string bookID = "toc" + std::to_string(n++);
    addBook(bookID, 3);
    auto ds = ReadingViewDataSource::new_();
    ASSERT_TRUE(ds->loadBookWithID_path_error(nsstr(bookID), nsstr(path), nullptr)) << c.file;
    EXPECT_EQ(ds->getChapterCount(), c.entries) << c.file;
    int64_t deepest = 0;
    for (int64_t i = 0; i < ds->getChapterCount(); ++i)
      deepest = std::max(deepest, ds->getChapterDepthByChapterIndex(i));
    if (c.levels) {
      EXPECT_EQ(deepest, c.levels) << c.file;
    }
    for (int64_t i = 0; i < ds->getChapterCount(); ++i)
      EXPECT_GE(ds->getChapterDepthByChapterIndex(i), 1) << c.file << " " << i;
  }
  if (n == 0) GTEST_SKIP() << "no corpus";
}

// Pixels of an image that are not transparent.
size_t InkedPixels(const Ref<UIImage>& image) {
  if (!image || !image->CGImage()) return 0;
  auto data = CGDataProviderCopyData(CGImageGetDataProvider(image->CGImage()));
  const size_t w = CGImageGetWidth(image->CGImage()), h = CGImageGetHeight(image->CGImage());
  const size_t row = CGImageGetBytesPerRow(image->CGImage());
  if (!data || data->length() < row * h) return 0;
  const auto* p = static_cast<const uint8_t*>(data->bytes());
  size_t n = 0;
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) n += p[y * row + x * 4 + 3] != 0;
  return n;
}

// With the fonts the app registers at launch (without them the engines had
// no face for Arabic: every paragraph took a page and drew nothing), the
// Arabic book lays its text in lines and draws it; its pages progress right
// to left while its lines stay horizontal.
class AppFontsCorpusTest : public CorpusTest {
 protected:
  void registerFonts() override { app_fonts::FontManager::registerReaderFonts(); }
};

TEST_F(AppFontsCorpusTest, ArabicTextIsDrawnAndTurnsRightToLeft) {
  auto path = corpus("epub/regime-anticancer-arabic.epub");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  auto ds = open("arabic", path);
  ASSERT_TRUE(ds);
  EXPECT_FALSE(ds->isVerticalWritingMode());
  EXPECT_TRUE(ds->isRightToLeftPageProgression());
  EXPECT_LT(ds->getPageCount(), 60u) << "a page a paragraph";
  auto first = ds->getIndexType(ReadingIndexFirstPage());
  auto title = ds->getNextIndexByIndex(first);
  auto image = ds->getImageByIndex_scale_bounds_isError(title, 1, CGRectMake(0, 0, 414, 736), nullptr);
  EXPECT_GT(InkedPixels(image), 1000u);
}

TEST_F(CorpusTest, KusamakuraIsVertical) {
  auto path = corpus("epub/kusamakura-japanese-vertical-writing.epub");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  auto ds = open("kusa", path);
  ASSERT_TRUE(ds);
  EXPECT_TRUE(ds->isVerticalWritingMode());
  EXPECT_TRUE(ds->isRightToLeftPageProgression());
  walk(ds, true);
}

}  // namespace

namespace {

// A made UTF-8 book of about 300 KB with chapter headings, and the fixed PDF,
// paginated in their own kinds of page table. A fixed PDF draws the pages
// near the current one at once (the others arrive later from its queue), so
// only its first page is drawn here.
TEST_F(CorpusTest, TextAndFixedPdfAreWalkedAndRendered) {
  std::string text;
  for (int c = 1; text.size() < 300 * 1024; ++c) {
    text += "Chapter " + std::to_string(c) + "\n";
    for (int p = 0; p < 12; ++p)
      text += "The sea was calm that morning, and the harbour lay under a pale sky while the boats "
              "went out one by one past the long wall of the mole.\n";
  }
  auto file = std::filesystem::path(SORVEL_BINARY_DIR) / "reader-corpus-book.txt";
  {
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // Where the app keeps a text book's catalog.
  QVEBridgeServices tocFiles;
  tocFiles.bookTOCFile = [](const Ref<NSString>& id) {
    return nsstr(std::string(SORVEL_BINARY_DIR "/reader-corpus-") + id->utf8() + "-TOC.plist");
  };
  QVEBridgeServices::install(tocFiles);
  std::filesystem::remove(SORVEL_BINARY_DIR "/reader-corpus-madetext-TOC.plist");
  auto txt = open("madetext", file.string(), 1);
  ASSERT_TRUE(txt);
  EXPECT_GT(txt->getPageCount(), 100u);
  walk(txt, true);
  // Its headings make the catalog (as the reading screen asks on showing).
  ASSERT_TRUE(txt->autoCreateCatalog());
  EXPECT_GT(txt->getChapterCount(), 10);
  expectTocPageNumbers(txt);
  QVEBridgeServices::install({});
  // With reading margins, the background table breaks where the pages shown
  // end (it laid its copy out with the margins taken off twice, so a page
  // began again inside the one before).
  QVEBridgeServices margins;
  margins.readingEdgeInsets = [] { return UIEdgeInsetsMake(198, 90, 120, 90); };
  QVEBridgeServices::install(std::move(margins));
  auto framed = open("madetext-margins", file.string(), 1);
  QVEBridgeServices::install({});
  ASSERT_TRUE(framed);
  auto at = framed->getIndexType(ReadingIndexFirstPage());
  if (at.type == 1) at = framed->getNextIndexByIndex(at);  // the title page
  for (int k = 0; k < 30 && at.type != 0 && at.type != 3; ++k) {
    auto next = framed->getNextIndexByIndex(at);
    if (next.type == 0 || next.type == 3) break;
    auto a = framed->getPage(at), b = framed->getPage(next);
    ASSERT_TRUE(a && b) << k;
    EXPECT_EQ(a->getEndPosition().atomIndex, b->getBeginPosition().atomIndex) << "page " << k;
    at = next;
  }
  auto pdf = corpus("pdf/tracemonkey.pdf");
  if (!std::filesystem::exists(pdf)) GTEST_SKIP() << "no corpus";
  auto ds = open("tracemonkey", pdf, 2);
  ASSERT_TRUE(ds);
  EXPECT_EQ(ds->getPageCount(), 14u);
  walk(ds, true);
}

// Reflowed, tracemonkey is laid out in pages of the phone's size and walked
// both ways; every page draws.
TEST_F(CorpusTest, ReflowedPdfIsWalkedAndRendered) {
  auto pdf = corpus("pdf/tracemonkey.pdf");
  if (!std::filesystem::exists(pdf)) GTEST_SKIP() << "no corpus";
  addBook("reflowed", 2);
  auto setting = BookSetting::alloc()->initWithBookID_format("reflowed"_ns, 2);
  setting->setReadingMode(1);
  setting->save();
  auto ds = ReadingViewDataSource::new_();
  ASSERT_TRUE(ds->loadBookWithID_path_error("reflowed"_ns, nsstr(pdf), nullptr));
  ASSERT_TRUE(ds->bookSetting()->isReflow());
  ds->layoutWithFontSize_andRect(48, CGRectMake(0, 0, 1242, 2208));
  ds->pageBreaker()->waitUntilIdle();
  EXPECT_GT(ds->getPageCount(), 14u);
  walk(ds, true);
}

// A fixed page is cut by the book's crop; odd pages mirror its margins.
TEST_F(CorpusTest, FixedPdfPagesTakeTheMirroredCrop) {
  auto pdf = corpus("pdf/tracemonkey.pdf");
  if (!std::filesystem::exists(pdf)) GTEST_SKIP() << "no corpus";
  addBook("cropped", 2);
  auto setting = BookSetting::alloc()->initWithBookID_format("cropped"_ns, 2);
  setting->setPageCropRect(CGRectMake(-0.1, -0.05, 0.85, 0.9));
  setting->setPageCropMirror(true);
  setting->save();
  auto ds = ReadingViewDataSource::new_();
  ASSERT_TRUE(ds->loadBookWithID_path_error("cropped"_ns, nsstr(pdf), nullptr));
  ds->layoutWithFontSize_andRect(48, CGRectMake(0, 0, 1242, 2208));
  const struct {
    int64_t page;
    double x;
  } cases[] = {{0, -0.1}, {1, -0.05}, {2, -0.1}, {3, -0.05}};
  for (const auto& c : cases) {
    auto index = ds->getIndexType(ReadingIndexMake(2, c.page, 0));
    ds->setCachedPageIndex(index);
    auto page = std::dynamic_pointer_cast<QVPPageWrapper>(ds->getPage(index));
    ASSERT_TRUE(page) << c.page;
    EXPECT_NEAR(page->pageCropRect().origin.x, c.x, 1e-9) << c.page;
    EXPECT_NEAR(page->pageCropRect().size.width, 0.85, 1e-9) << c.page;
    // Cut to 85 % by 90 % of a US letter page.
    EXPECT_NEAR(page->aspectRatio(), (612 * 0.85) / (792 * 0.9), 1e-3) << c.page;
    EXPECT_TRUE(ds->getImageByIndex_scale_bounds_isError(index, 1, CGRectMake(0, 0, 414, 736), nullptr)) << c.page;
  }
}

// A PDF with a user password opens locked and stays open for the password;
// opened again with it, it reads.
TEST_F(CorpusTest, ProtectedPdfKeepsItsBookForThePassword) {
  auto pdf = corpus("pdf/qpdf-enc-R2,V1,U=view,O=master.pdf");
  if (!std::filesystem::exists(pdf)) GTEST_SKIP() << "no corpus";
  addBook("locked", 2);
  auto ds = ReadingViewDataSource::new_();
  Ref<NSString> error;
  EXPECT_FALSE(ds->loadBookWithID_path_password_error("locked"_ns, nsstr(pdf), nullptr, &error));
  EXPECT_FALSE(error);
  ASSERT_TRUE(ds->bookWrapper());
  EXPECT_TRUE(ds->bookWrapper()->needPassword());
  ds->closeBook();
  auto again = ReadingViewDataSource::new_();
  ASSERT_TRUE(again->loadBookWithID_path_password_error("locked"_ns, nsstr(pdf), "view"_ns, &error));
  EXPECT_FALSE(again->bookWrapper()->needPassword());
  again->layoutWithFontSize_andRect(48, CGRectMake(0, 0, 1242, 2208));
  again->pageBreaker()->waitUntilIdle();
  EXPECT_GT(again->getPageCount(), 0u);
  walk(again, true);
}

// The generated first page of a real plain-text book, on a phone and a tablet.
TEST_F(CorpusTest, TitlePageOfATextBook) {
  auto txt = corpus("txt/en_utf-8.txt");
  if (!std::filesystem::exists(txt)) GTEST_SKIP() << "no corpus";
  const struct {
    const char* name;
    double scale;
    CGRect rect;
  } profiles[] = {{"iphone6plus", 3, CGRectMake(0, 0, 1242, 2208)}, {"ipad", 2, CGRectMake(0, 0, 1536, 2048)}};
  std::filesystem::create_directories(SORVEL_BINARY_DIR "/snapshots/reader");
  int n = 0;
  for (const auto& p : profiles) {
    UIGraphicsSetMainScreenScale(p.scale);
    std::string bookID = "entext" + std::to_string(n++);
    addBook(bookID, 1);
    auto ds = ReadingViewDataSource::new_();
    ASSERT_TRUE(ds->loadBookWithID_path_error(nsstr(bookID), nsstr(txt), nullptr));
    ds->layoutWithFontSize_andRect(16 * p.scale, p.rect);
    auto first = ds->getIndexType(ReadingIndexFirstPage());
    ASSERT_EQ(first.type, 1) << p.name;
    bool error = true;
    auto image = ds->getImageByIndex_scale_bounds_isError(first, 1, CGRectZero, &error);
    ASSERT_TRUE(image) << p.name;
    EXPECT_FALSE(error);
    EXPECT_EQ(image->size().width * image->scale(), p.rect.size.width) << p.name;
    EXPECT_EQ(image->size().height * image->scale(), p.rect.size.height) << p.name;
    EXPECT_GT(InkedPixels(image), 0u);
    UIImagePNGRepresentation(image)->writeToFile_atomically(
        nsstr(std::string(SORVEL_BINARY_DIR "/snapshots/reader/text-book-title-") + p.name + ".png"), true);
  }
  UIGraphicsSetMainScreenScale(3);
}

}  // namespace

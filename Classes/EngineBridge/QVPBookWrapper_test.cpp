// PDF books at their fixed layout through the adapter: opening and
// passwords, the page cache's window, page images against sorvel-cli,
// coordinates, links, search, text and the outline.
#include "Classes/EngineBridge/Header/QVPBookWrapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Classes/EngineBridge/BridgeTestUtil.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Pdf/Header/IQVPPage.h"
#include "Engine/Pdf/Header/QVPPageText.h"
#include "Platform/Graphics/Header/CGImage.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/TestKit/Header/TestKit.h"

using bridge_test::ns;
using bridge_test::TempDir;

namespace {

std::string corpus(const std::string& name) { return std::string(SORVEL_CORPUS) + "/pdf/" + name; }
const std::string kCli = std::string(SORVEL_BINARY_DIR) + "/tools/sorvel-cli";

int runQuiet(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// A PDF of `pages` pages of 200 x 300 units, each with a line of text; page
// 1 also carries a URI link (`uri`) and a go-to link to page `gotoPage`.
std::string makePdf(int pages, const std::string& uri = "example.org/a", int gotoPage = 2) {
  std::vector<std::string> objects;
  std::string kids;
  const int first = 4;  // object number of the first page
  for (int i = 0; i < pages; ++i) kids += std::to_string(first + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const int annotBase = first + 2 * pages;
  for (int i = 0; i < pages; ++i) {
    std::string annots;
    if (i == 0)
      annots = " /Annots [" + std::to_string(annotBase) + " 0 R " + std::to_string(annotBase + 1) +
               " 0 R]";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Resources << /Font "
                      "<< /F1 3 0 R >> >> /Contents " +
                      std::to_string(first + 2 * i + 1) + " 0 R" + annots + " >>");
    const std::string text =
        "BT /F1 12 Tf 20 250 Td (Page " + std::to_string(i + 1) + " hello hello) Tj ET";
    objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text +
                      "\nendstream");
  }
  objects.push_back("<< /Type /Annot /Subtype /Link /Rect [0 0 100 40] /Border [0 0 0] /A << /S "
                    "/URI /URI (" + uri + ") >> >>");
  objects.push_back("<< /Type /Annot /Subtype /Link /Rect [100 0 200 40] /Border [0 0 0] /Dest [" +
                    std::to_string(first + 2 * (gotoPage - 1)) + " 0 R /Fit] >>");
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

class PdfBookTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    TestKit::UITestCase::SetUp();
    DocKernelAdapter::setScreenProvider(nullptr);
    ASSERT_TRUE(DocKernelAdapter::initialize(ns(SORVEL_BINARY_DIR)));
  }
  void TearDown() override {
    for (auto& b : open_) DocKernelAdapter::closeBook(b);
    open_.clear();
    EXPECT_TRUE(DocKernelAdapter::destroy());
    TestKit::UITestCase::TearDown();
  }
  Ref<QVPBookWrapper> open(const std::string& path, const char* password = nullptr) {
    auto w = DocKernelAdapter::openBook_withPassword_andWorkingDir_reflow(
        ns(path), password ? ns(password) : nullptr, ns(dir_.path()), false);
    auto book = as<QVPBookWrapper>(w);
    if (book) open_.push_back(book);
    return book;
  }
  Ref<QVPBookWrapper> openReady(const std::string& path, CGRect box = CGRectMake(0, 0, 600, 800)) {
    auto book = open(path);
    if (!book || !book->prepareParseContent()) return nullptr;
    auto option = QVParseOption::new_();
    option->setPageBox(box);
    book->setParseOption(option);
    return book;
  }
  // Runs the page queue dry.
  static void drain(const Ref<QVPBookWrapper>& book) { dispatch_sync(book->createPageQueue(), [] {}); }
  static void moveTo(const Ref<QVPBookWrapper>& book, int64_t chapter) {
    ReadingIndex index = book->cachedPageIndex();
    index.chapterIndex = chapter;
    book->setCachedPageIndex(index);
  }
  TempDir dir_;
  std::vector<Ref<QVPBookWrapper>> open_;
};

TEST_F(PdfBookTest, OpeningPasswordsAndClosingTwice) {
  const std::string enc = corpus("qpdf-enc-R2,V1,U=view,O=master.pdf");
  if (!std::filesystem::exists(enc)) GTEST_SKIP() << "the corpus is needed";
  struct Case {
    const char* password;
    bool need;
  } cases[] = {{nullptr, true}, {"", true}, {"wrong", true}, {"vïew", true}, {"view", false},
               {"master", false}};
  for (const auto& c : cases) {
    auto book = open(enc, c.password);
    ASSERT_TRUE(book) << (c.password ? c.password : "nil");
    EXPECT_TRUE(book->prepareParseContent());
    EXPECT_EQ(book->needPassword(), c.need) << (c.password ? c.password : "nil");
    if (c.need) {
      EXPECT_FALSE(book->getBookCover());
    }
    if (!c.need) {
      EXPECT_GE(book->getChapterCount(), 1);
      EXPECT_TRUE(book->getBookCover());
    }
  }
  // A file that is not a PDF, and one that is not there.
  EXPECT_FALSE(open(dir_.path() + "/none.pdf")->prepareParseContent());
  auto bad = open(bridge_test::TempDir().write("x.pdf", "not a pdf"));
  if (bad) {
    EXPECT_FALSE(bad->prepareParseContent());
  }
  // Closed twice: the document goes once.
  auto book = open(enc, "view");
  ASSERT_TRUE(book->prepareParseContent());
  DocKernelAdapter::closeBook(book);
  DocKernelAdapter::closeBook(book);
  EXPECT_EQ(book->getHandle(), nullptr);
}

TEST_F(PdfBookTest, NonAsciiPasswordsGoAsUtf8) {
  // The engine answers wrong for every password of this file but its own;
  // what matters is that the bytes given are the UTF-8 ones.
  const std::string enc = corpus("qpdf-enc-R2,V1,U=view,O=master.pdf");
  if (!std::filesystem::exists(enc)) GTEST_SKIP() << "the corpus is needed";
  auto book = open(enc, "vi\u00e9w");
  ASSERT_TRUE(book->prepareParseContent());
  EXPECT_TRUE(book->needPassword());
}

struct WindowCase {
  int pages;
  int64_t current;
  uint64_t lo, hi;  // expected window [lo, hi]
};

TEST_F(PdfBookTest, CacheFollowsTheReadersWindow) {
  TempDir d;
  const std::string path = d.write("hundred.pdf", makePdf(100));
  const std::string ten = d.write("ten.pdf", makePdf(10));
  const WindowCase cases[] = {{100, 0, 1, 6}, {100, 99, 96, 100}, {100, 50, 47, 56}, {10, 9, 6, 10}};
  for (const auto& c : cases) {
    auto book = openReady(c.pages == 100 ? path : ten);
    ASSERT_TRUE(book);
    moveTo(book, c.current);
    for (int i = 0; i < 12; ++i) {
      EXPECT_TRUE(book->getPage_ofChapter(0, c.current));
      drain(book);
    }
    std::vector<uint64_t> want;
    for (uint64_t n = c.lo; n <= c.hi; ++n) want.push_back(n);
    EXPECT_EQ(book->cachedPageNumbers(), want) << c.pages << " at " << c.current;
  }
  // A far page: nil at first, answered once the reader moves there.
  auto book = openReady(path);
  EXPECT_FALSE(book->getPage_ofChapter(0, 80));
  EXPECT_FALSE(book->getPage_ofChapter(1, 0));
  EXPECT_FALSE(book->getPage_ofChapter(0, 100));
  moveTo(book, 80);
  auto page = book->getPage_ofChapter(0, 80);
  ASSERT_TRUE(page);
  EXPECT_EQ(as<QVPPageWrapper>(page)->pageNumber(), 81u);
  EXPECT_NEAR(book->getDefaultAspectRatio(), 200.0 / 300.0, 1e-9);
}

bool HasInk(const Ref<UIImage>& image) {
  if (!image) return false;
  const int w = static_cast<int>(image->size().width * image->scale());
  const int h = static_cast<int>(image->size().height * image->scale());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto p = TestKit::pixelAt(image, x, y);
      if (p.a > 0 && p.r < 128) return true;
    }
  return false;
}

TEST_F(PdfBookTest, PageTurnsWhileTheQueueLoadsAhead) {
  // The reader turns pages without waiting for the window: requests and
  // the queue's steps run at once and must not wait on each other, and
  // a page drawn while the queue loads others keeps its text.
  TempDir d;
  auto book = openReady(d.write("p.pdf", makePdf(40)), CGRectMake(0, 0, 100, 150));
  ASSERT_TRUE(book);
  for (int round = 0; round < 3; ++round) {
    for (int64_t c = 0; c < 40; ++c) {
      moveTo(book, c);
      auto page = book->getPage_ofChapter(0, c);
      ASSERT_TRUE(page) << c;
      EXPECT_TRUE(page->renderPageWithColorMode_scale_bounds(0, 1, CGRectMake(0, 0, 32, 32)));
      if (round == 0) {
        EXPECT_TRUE(HasInk(page->renderPageWithColorMode(0))) << c;
      }
    }
  }
  drain(book);
  EXPECT_LE(book->cachedPageNumbers().size(), 10u);
}

// One book used from three threads at once, as the reader uses it: pages
// turned, drawn and hit-tested on the main thread while the queue loads
// ahead, a held page drawn on a global queue, and a third thread searching
// and reading text, with the pages given back meanwhile. Every page keeps
// its text. scripts/tsan-bridge.sh runs it under ThreadSanitizer.
TEST_F(PdfBookTest, ThreadsTurnDrawSearchAndHitTestOneBook) {
  TempDir d;
  TestKit::useProfile("iphone6plus");
  auto book = openReady(d.write("p.pdf", makePdf(24)), CGRectMake(0, 0, 200, 300));
  ASSERT_TRUE(book);
  constexpr int kRounds = 24;
  auto held = as<QVPPageWrapper>(book->getPageFromKernal(12));
  ASSERT_TRUE(held);
  std::atomic<int> heldBlank{0}, searched{0};
  auto group = dispatch_group_create();
  dispatch_group_async(group, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
    for (int r = 0; r < kRounds; ++r) {
      auto image = held->renderTotalPageWithColorMode_size(0, CGSizeMake(40, 60));
      if (image && !HasInk(image)) ++heldBlank;
      held->getTextContent();
      held->getEndPosition();
    }
  });
  std::thread searcher([&] {
    for (int r = 0; r < kRounds; ++r) {
      QVFlowPosition next;
      if (book->findTextInBook_fromPosition_withMaxResultCount_maxChapter_nextPosition(
              "hello"_ns, QVFlowPositionMake(1 + r % 24, 0, 0), 6, 0, &next))
        ++searched;
      book->findTextInChapter_fromPosition_withMaxResultCount_nextPosition_successBlock_errorBlock(
          "Page"_ns, QVFlowPositionMake(1 + (r * 5) % 24, 0, 0), 3, &next, nullptr, nullptr);
      book->getTextFromPosition_toPosition(QVFlowPositionMake(1 + r % 24, 0, 0),
                                           QVFlowPositionMake(1 + (r + 1) % 24, 0, 0));
    }
  });
  for (int r = 0; r < kRounds; ++r) {
    const int64_t c = (r * 7) % 24;
    moveTo(book, c);
    auto page = as<QVPPageWrapper>(book->getPage_ofChapter(0, c));
    ASSERT_TRUE(page) << c;
    EXPECT_TRUE(HasInk(page->renderPageWithColorMode(0))) << c;
    page->hitTestTextByPoint_mode(CGPointMake(30, 50), 1);
    page->hitTestLinkByPoint(CGPointMake(50, 280));
    page->getBeginPosition();
    if (r % 8 == 7) book->releaseAllPages();
  }
  searcher.join();
  ASSERT_EQ(dispatch_group_wait(group, DISPATCH_TIME_FOREVER), 0);
  drain(book);
  // Once given back with the rest, the held page draws nothing; before,
  // never a blank page.
  EXPECT_EQ(heldBlank.load(), 0);
  EXPECT_EQ(searched.load(), kRounds);
  // Pages given back right after each turn, while the queue wraps the
  // next ones: none of its wrappers keeps a page the document freed.
  for (int r = 0; r < 48; ++r) {
    moveTo(book, r % 24);
    ASSERT_TRUE(book->getPage_ofChapter(0, r % 24));
    book->releaseAllPages();
  }
  drain(book);
  // Closed right after a page turn, while the queue still loads ahead:
  // the queue lets the document go.
  for (int i = 0; i < 8; ++i) {
    auto next = openReady(d.write("q.pdf", makePdf(12)), CGRectMake(0, 0, 100, 150));
    ASSERT_TRUE(next);
    moveTo(next, i);
    ASSERT_TRUE(next->getPage_ofChapter(0, i));
    DocKernelAdapter::closeBook(next);
    drain(next);
    EXPECT_TRUE(next->cachedPageNumbers().empty());
    EXPECT_FALSE(next->getPage_ofChapter(0, i));
  }
}

// Two threads take and drop the wrapper of one page again and again, as
// the reader and the page queue do: a wrapper being freed on one thread
// never frees the page of the one the other has just made.
TEST_F(PdfBookTest, APageDroppedOnOneThreadWhileTakenOnAnother) {
  TempDir d;
  auto book = openReady(d.write("p.pdf", makePdf(30)), CGRectMake(0, 0, 100, 150));
  ASSERT_TRUE(book);
  moveTo(book, 20);
  std::atomic<int> blank{0};
  const auto takeAndDrop = [&] {
    for (int r = 0; r < 200; ++r) {
      auto page = book->getPageFromKernal(1 + r % 2);
      if (!page) continue;
      auto image = page->renderPageWithColorMode_scale_bounds(0, 1, CGRectMake(0, 0, 24, 24));
      if (!image || !HasInk(page->renderPageWithColorMode(0))) ++blank;
    }
  };
  std::thread other(takeAndDrop);
  takeAndDrop();
  other.join();
  EXPECT_EQ(blank.load(), 0);
}

TEST_F(PdfBookTest, APageHeldPastTheCacheStaysTheOneWrapper) {
  TempDir d;
  auto book = openReady(d.write("p.pdf", makePdf(30)));
  ASSERT_TRUE(book);
  auto held = as<QVPPageWrapper>(book->getPage_ofChapter(0, 0));
  ASSERT_TRUE(held);
  // The reader moves away: page 1 leaves the cache, but the reader still
  // draws it; asked again, it is the same wrapper with a live page.
  moveTo(book, 20);
  book->getPage_ofChapter(0, 20);
  drain(book);
  EXPECT_FALSE(book->getCachedPageWithNumber(1));
  EXPECT_EQ(book->getPageFromKernal(1), held);
  EXPECT_TRUE(held->renderPageWithColorMode(0));
  // Released pages are given back; the held wrapper answers as empty.
  book->releaseAllPages();
  EXPECT_FALSE(held->renderPageWithColorMode(0));
  EXPECT_EQ(held->getBeginPosition(), QVFlowPositionMake(0, 0, 0));
  auto fresh = book->getPageFromKernal(1);
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh, held);
  EXPECT_TRUE(fresh->renderPageWithColorMode(0));
}

TEST_F(PdfBookTest, CoordinatesLinksAndRegions) {
  TempDir d;
  TestKit::useProfile("iphone6plus");
  auto book = openReady(d.write("p.pdf", makePdf(3, "example.org/a")));
  auto page = book->getPageFromKernal(1);
  ASSERT_TRUE(page);
  page->resetPageCropRect_andBox(CGRectMake(0, 0, 1, 1), CGRectMake(0, 0, 600, 900));
  EXPECT_DOUBLE_EQ(page->pageScale(), 3.0);
  const QV_POINT origin = page->pagePointWithUIPoint(CGPointMake(0, 0));
  EXPECT_EQ(origin.x, 0);
  EXPECT_EQ(origin.y, 299);
  // A region starting at or past the rendered size is nil; one overhanging
  // it keeps its own size.
  EXPECT_FALSE(page->renderPageWithColorMode_scale_bounds(0, 1, CGRectMake(600, 0, 10, 10)));
  EXPECT_FALSE(page->renderPageWithColorMode_scale_bounds(0, 1, CGRectMake(0, 900, 10, 10)));
  EXPECT_FALSE(page->renderPageWithColorMode_scale_bounds(0, 0, CGRectNull));
  auto tile = page->renderPageWithColorMode_scale_bounds(0, 1, CGRectMake(590, 0, 40, 20));
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->CGImage()->width(), 40u);
  // Colour modes draw the same page.
  auto a = page->renderPageWithColorMode(0), b = page->renderPageWithColorMode(1);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(0, std::memcmp(CGImageGetDataProvider(a->CGImage())->bytes(),
                           CGImageGetDataProvider(b->CGImage())->bytes(), 600 * 900 * 4));
  // The whole crop box fitted into a size, whatever the crop.
  page->resetPageCropRect_andBox(CGRectMake(-0.5, 0, 0.5, 1), CGRectMake(0, 0, 600, 900));
  auto whole = page->renderTotalPageWithColorMode_size(0, CGSizeMake(100, 300));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->CGImage()->width(), 300u);  // 100 points at scale 3
  // A zero-width crop keeps the previous fit.
  const double scale = page->pageScale();
  page->resetPageCropRect_andBox(CGRectMake(0, 0, 0, 1), CGRectMake(0, 0, 600, 900));
  EXPECT_DOUBLE_EQ(page->pageScale(), scale);
  page->resetPageCropRect_andBox(CGRectMake(0, 0, 1, 1), CGRectMake(0, 0, 600, 900));
  // Links: the page must have been drawn. The URI without a scheme gains
  // http://; the go-to link points at page 2. View points are points:
  // page (50, 20) is (50, 280) from the top, times 3 pixels / 3 scale.
  ASSERT_TRUE(page->renderPageWithColorMode(0));
  auto uri = page->hitTestLinkByPoint(CGPointMake(50, 280));
  EXPECT_EQ(uri->linkType(), 1u);
  EXPECT_TRUE(uri->linkTarget() && uri->linkTarget()->isEqualToString("http://example.org/a"_ns));
  EXPECT_EQ(uri->rects()->count(), 1u);
  auto go = page->hitTestLinkByPoint(CGPointMake(150, 280));
  EXPECT_EQ(go->linkType(), 2u);
  EXPECT_EQ(go->flowPos(), QVFlowPositionMake(2, 0, 0));
  EXPECT_EQ(page->hitTestLinkByPoint(CGPointMake(100, 100))->linkType(), 0u);
}

TEST_F(PdfBookTest, LinkTargetsByScheme) {
  struct Case {
    const char* uri;
    int gotoPage;
    const char* target;
  } cases[] = {{"https://x.org/p", 1, "https://x.org/p"}, {"mailto:a@b.c", 1, "mailto:a@b.c"},
               {"www.x.org", 1, "http://www.x.org"}};
  for (const auto& c : cases) {
    TempDir d;
    auto book = openReady(d.write("p.pdf", makePdf(2, c.uri, c.gotoPage)));
    auto page = book->getPageFromKernal(1);
    page->resetPageCropRect_andBox(CGRectMake(0, 0, 1, 1), CGRectMake(0, 0, 200, 300));
    ASSERT_TRUE(page->renderPageWithColorMode(0));
    const double s = UIGraphicsGetMainScreenScale();
    auto info = page->hitTestLinkByPoint(CGPointMake(50 / s, 280 / s));
    ASSERT_TRUE(info->linkTarget()) << c.uri;
    EXPECT_TRUE(info->linkTarget()->isEqualToString(ns(c.target))) << c.uri;
  }
}

TEST_F(PdfBookTest, SearchAndText) {
  TempDir d;
  auto book = openReady(d.write("p.pdf", makePdf(5)));
  QVFlowPosition next{};
  // Two hits a page; a maximum of 1 still answers the whole first page.
  auto hits = book->findTextInBook_fromPosition_withMaxResultCount_maxChapter_nextPosition(
      "hello"_ns, QVFlowPositionMake(0, 0, 0), 1, 0, &next);
  ASSERT_TRUE(hits);
  EXPECT_EQ(hits->count(), 2u);
  EXPECT_EQ(next, QVFlowPositionMake(2, 0, 0));
  auto first = hits->objectAtIndexAs<QVEFindTextResult>(0);
  auto snippet = first->snippet()->snippetText();
  EXPECT_TRUE(snippet->hasPrefix("\u22EF"_ns) && snippet->hasSuffix("\u22EF"_ns));
  EXPECT_EQ(first->snippet()->keywordEndPos() - first->snippet()->keywordStartPos(), 5u);
  // The whole book: the next position is past the last page.
  hits = book->findTextInBook_fromPosition_withMaxResultCount_maxChapter_nextPosition(
      "hello"_ns, QVFlowPositionMake(1, 0, 0), 100, 0, &next);
  EXPECT_EQ(hits->count(), 10u);
  EXPECT_EQ(next, QVFlowPositionMake(7, 0, 0));
  EXPECT_FALSE(book->findTextInBook_fromPosition_withMaxResultCount_maxChapter_nextPosition(
      "hello"_ns, next, 100, 0, &next));
  EXPECT_FALSE(book->findTextInBook_fromPosition_withMaxResultCount_maxChapter_nextPosition(
      "absent"_ns, QVFlowPositionMake(1, 0, 0), 100, 0, nullptr));
  // One page: a page without hits is searched, with an empty result.
  int successes = 0;
  Ref<NSArray> got;
  EXPECT_EQ(book->findTextInChapter_fromPosition_withMaxResultCount_nextPosition_successBlock_errorBlock(
                "absent"_ns, QVFlowPositionMake(3, 0, 0), 10, &next,
                [&](const Ref<NSArray>& r) { ++successes, got = r; }, nullptr),
            0);
  EXPECT_EQ(successes, 1);
  EXPECT_EQ(got->count(), 0u);
  EXPECT_EQ(next, QVFlowPositionMake(4, 0, 0));
  EXPECT_EQ(book->findTextInChapter_fromPosition_withMaxResultCount_nextPosition_successBlock_errorBlock(
                "hello"_ns, QVFlowPositionMake(3, 0, 0), 1, &next, nullptr, nullptr),
            1);
  EXPECT_EQ(book->findTextInChapter_fromPosition_withMaxResultCount_nextPosition_successBlock_errorBlock(
                "hello"_ns, QVFlowPositionMake(9, 0, 0), 1, &next, nullptr, nullptr),
            -1);
  // Text between positions, in either order.
  auto page1 = book->getPageFromKernal(1);
  auto page2 = book->getPageFromKernal(2);
  const QVFlowPosition a = page1->getBeginPosition(), b = page2->getEndPosition();
  auto forward = book->getTextFromPosition_toPosition(a, b);
  auto backward = book->getTextFromPosition_toPosition(b, a);
  ASSERT_TRUE(forward);
  EXPECT_TRUE(forward->isEqualToString(backward));
  EXPECT_TRUE(forward->containsString("Page 1"_ns)) << forward->UTF8String();
  EXPECT_TRUE(forward->containsString("Page 2"_ns)) << forward->UTF8String();
  // The line gap follows the device, whatever is asked.
  TestKit::useProfile("ipad");
  book->setLineGap(3);
  EXPECT_FLOAT_EQ(book->getLineGap(), 2.0);
  TestKit::useProfile("iphone6plus");
  book->setLineGap(3);
  EXPECT_FLOAT_EQ(book->getLineGap(), 1.6);
}

TEST_F(PdfBookTest, NestedOutline) {
  const std::string path = corpus("nested_outline.pdf");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "the corpus is needed";
  auto book = openReady(path);
  ASSERT_TRUE(book);
  auto root = book->getTocRoot();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->getDepth(), 0);
  int entries = 0;
  int64_t deepest = 0;
  std::vector<Ref<QVTocPointWrapper>> stack{root};
  while (!stack.empty()) {
    auto e = stack.back();
    stack.pop_back();
    for (int64_t i = 0; i < e->getChildCount(); ++i) {
      auto c = e->getChildByIndex(i);
      ASSERT_TRUE(c);
      EXPECT_EQ(c->getDepth(), e->getDepth() + 1);
      EXPECT_TRUE(c->isContentValid());
      ++entries;
      deepest = std::max(deepest, c->getDepth());
      stack.push_back(c);
    }
    EXPECT_FALSE(e->getChildByIndex(e->getChildCount()));
  }
  EXPECT_EQ(entries, 9);
  EXPECT_EQ(deepest, 2);
  EXPECT_EQ(book->getTocRoot(), root);
}

// Every page through the adapter on a phone and a tablet: drawn by the
// render core at zoom 1 over the crop box as sorvel-cli draws it.
TEST_F(PdfBookTest, CorpusPagesAsTheCommandLineDrawsThem) {
  if (!std::filesystem::exists(kCli)) GTEST_SKIP() << "sorvel-cli is needed";
  const char* books[] = {"tracemonkey.pdf", "TAMReview.pdf", "nested_outline.pdf",
                         "ccitt_EndOfBlock_false.pdf"};
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    const int32_t dpi = QVPPageWrapper::screenDPI();
    EXPECT_EQ(dpi, std::string(profile) == "ipad" ? 264 : 401);
    for (const char* name : books) {
      if (!std::filesystem::exists(corpus(name))) continue;
      auto book = openReady(corpus(name));
      ASSERT_TRUE(book) << name;
      // Every page on the phone, walked from the first as a reader turns;
      // three far apart on the tablet keep the test short.
      const int64_t count = book->getChapterCount();
      std::vector<int64_t> pages;
      if (std::string(profile) == "iphone6plus")
        for (int64_t c = 0; c < count; ++c) pages.push_back(c);
      else
        pages = {0, count / 2, count - 1};
      for (int64_t c : pages) {
        moveTo(book, c);
        auto page = as<QVPPageWrapper>(book->getPage_ofChapter(0, c));
        ASSERT_TRUE(page) << name << " " << c;
        TempDir out;
        const std::string png = out.file("p.png");
        ASSERT_EQ(runQuiet("'" + kCli + "' render '" + corpus(name) + "' " + std::to_string(c + 1) +
                           " '" + png + "' --dpi " + std::to_string(dpi)),
                  0);
        auto theirs = UIImage::imageWithContentsOfFile(ns(png));
        ASSERT_TRUE(theirs);
        const size_t w = theirs->CGImage()->width(), h = theirs->CGImage()->height();
        QV_BOX size;
        page->pageHandle()->GetPageBox(QVP_BOX_SIZE, &size);
        const double k = page->pageHandle()->GetResolutionScale() * dpi;
        auto ours = page->renderPage_forSize_clip_scale_rect(
            0, CGSizeMake(w, h), CGRectMake(0, 0, 1, 1), k,
            CGRectMake(0, 0, std::fabs(size.x1 - size.x0), std::fabs(size.y1 - size.y0)));
        ASSERT_TRUE(ours) << name << " " << c;
        const uint8_t* a = CGImageGetDataProvider(ours->CGImage())->bytes();
        const uint8_t* b = CGImageGetDataProvider(theirs->CGImage())->bytes();
        size_t differing = 0;
        for (size_t i = 0; i < w * h * 4; ++i) differing += (i % 4 != 3) && a[i] != b[i];
        EXPECT_EQ(differing, 0u) << name << " page " << c + 1 << " on " << profile;
        // The reader's own image of the page.
        EXPECT_TRUE(page->renderPageWithColorMode(0)) << name;
      }
    }
  }
}

}  // namespace

// Page loading on the reading view over a made-up book: the order pages
// render in, discarded and failed renders, the book's end pages, serial
// chapter pages and the viewers laid over a page's elements.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/Fiction/Header/ReadingFictionPage.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Classes/Personal/Header/ReadingCommentPage.h"
#include "Classes/Reader/View/Header/ReadingLastPage.h"
#include "Classes/Reader/View/Header/ReadingPageElements.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Classes/Reader/View/ReadingViewTestUtil.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

// The made-up book with pictures: every page renders a small image unless
// told otherwise, and answers element lists for the pages asked about.
class PictureBook : public FakeBook {
  NS_CLASS(PictureBook, FakeBook)
 public:
  struct Render {
    int64_t page;
    bool onMain;
  };
  std::mutex mutex;
  std::vector<Render> renders;
  std::vector<int64_t> cached;
  int64_t failPage = -1;
  int64_t discardPage = -1;
  std::function<void(int64_t)> duringRender;
  bool customLast = false, trial = false, recommended = false, store = false, fiction = false;
  Ref<NSArray> images, galleries, blocks, medias, codes;
  int upgrades = 0;
  Ref<UIImage> image = solid(CGSizeMake(8, 8));

  static Ref<UIImage> solid(CGSize size) {
    UIGraphicsBeginImageContext(size);
    auto out = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return out;
  }

  Ref<UIImage> readingView_imageForIndex_scale_bounds_isError(V, I i, double, CGRect bounds,
                                                             bool* isError) override {
    int64_t n = number(i);
    {
      std::lock_guard<std::mutex> lock(mutex);
      renders.push_back({n, NSThread::isMainThread()});
    }
    if (duringRender) duringRender(n);
    if (n == failPage) {
      if (isError) *isError = true;
      return nullptr;
    }
    if (isError) *isError = false;
    (void)bounds;
    return image;
  }
  void readingView_cacheAdjacentPage(V, I i) override {
    std::lock_guard<std::mutex> lock(mutex);
    cached.push_back(number(i));
  }
  bool readingViewCustomLastPage() override { return customLast; }
  bool isTrialBook() override { return trial; }
  bool isRecommendedBook() override { return recommended; }
  bool isStoreSorvelBook() override { return store; }
  bool isFictionBook() override { return fiction; }
  Ref<NSArray> readingView_interactiveImageForIndex(V, I i) override { return number(i) == 2 ? images : nullptr; }
  Ref<NSArray> readingView_galleryForIndex(V, I i) override { return number(i) == 2 ? galleries : nullptr; }
  Ref<NSArray> readingView_imgBlockForIndex(V, I i) override { return number(i) == 2 ? blocks : nullptr; }
  Ref<NSArray> readingView_mediaForIndex(V, I i) override { return number(i) == 2 ? medias : nullptr; }
  Ref<NSArray> readingView_preBlockForIndex(V, I i) override { return number(i) == 2 ? codes : nullptr; }
  void readingViewDidSelectUpgradeFull() override { ++upgrades; }
  // The serial page's requests as the controller gets them.
  std::vector<std::string> fictionSent;
  void readingView_gotoBuyFullFiction(const Ref<ReadingView>&, int64_t price) override {
    fictionSent.push_back("full " + std::to_string(price));
  }
  void readingView_autoPayFictionChapter_chapterPrice(const Ref<ReadingView>&, int64_t chapter, int64_t price) override {
    fictionSent.push_back("autoPay " + std::to_string(chapter) + " " + std::to_string(price));
  }
  void readingView_rechargeChapter_chapterPrice(const Ref<ReadingView>&, int64_t chapter, int64_t price) override {
    fictionSent.push_back("rechargeChapter " + std::to_string(chapter) + " " + std::to_string(price));
  }
  void readingView_rechargeFullWithPrice(const Ref<ReadingView>&, int64_t price) override {
    fictionSent.push_back("rechargeFull " + std::to_string(price));
  }
  void readingView_buyFictionChapter_chapterPrice_autoPayNextStatus_defaultUserConform(const Ref<ReadingView>&,
                                                                                     int64_t chapter, int64_t price,
                                                                                     int64_t status, bool conform) override {
    fictionSent.push_back("buy " + std::to_string(chapter) + " " + std::to_string(price) + " " + std::to_string(status) +
                          (conform ? " conform" : ""));
  }
  void readingView_didFictionGotoBuy(const Ref<ReadingView>&, const Ref<ReadingPanelPage>& page) override {
    fictionSent.push_back(std::string("batch") + (page ? " on its page" : ""));
  }
  void readingView_didFictionGotoDownload(const Ref<ReadingView>&, const Ref<ReadingPanelPage>& page) override {
    fictionSent.push_back(std::string("download") + (page ? " on its page" : ""));
  }
  std::vector<int64_t> order() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<int64_t> out;
    for (auto& r : renders) out.push_back(r.page);
    return out;
  }
};

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : std::string(); }

class Serial : public NSObject, public ReadingFictionDatasource {
  NS_CLASS(Serial, NSObject)
 public:
  Ref<NSString> fictionTitle() const override { return NSString::fromUTF8("The Serial"); }
  Ref<NSString> fictionChapterNameByIndex(int64_t i) const override { return NSString::fromUTF8("Chapter " + std::to_string(i)); }
  bool fictionChapterNeedBuy(int64_t i) const override { return i == 7 || i == 10; }
  bool fictionChapterIsDirty(int64_t i) const override { return i == 8 || i == 10; }
  bool fictionChapterOnLocal(int64_t i) const override { return i == 11; }
  Ref<NSString> fictionBookID() const override { return NSString::fromUTF8("S1"); }
  Ref<NSString> fictionChapterIDByIndex(int64_t i) const override { return NSString::fromUTF8("c" + std::to_string(i)); }
  int64_t fictionChapterPriceByIndex(int64_t i) const override { return 10 * i; }
  int64_t fictionUserBalance() const override { return balance; }
  void fictionRefreshUserBalance() override { ++refreshes; }
  int64_t balance = 345;
  int refreshes = 0;
};

class PageLoadingTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    // Background renders run under a hold on the engines, which none is
    // given once they have been stopped; they run here, as in the app.
    ASSERT_TRUE(DocKernelAdapter::initialize(nsstr(SORVEL_BINARY_DIR)));
    engine_ = true;
    // No store: the serial page asks no one for its preview.
    NSUserDefaults::standardUserDefaults()->setObject_forKey(""_ns, kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    book = PictureBook::new_();
    book->setting = BookSetting::alloc()->initWithBookID_format("b"_ns, 2);
    book->setting->setReadingMode(2);
    book->setting->setHorizontalFlip(true);
  }
  void TearDown() override {
    TestKit::runUntilIdle();
    view = nullptr;
    ReadingElementViewers::reset();
    QVServerURL::resetSharedInstance();
    if (engine_) EXPECT_TRUE(DocKernelAdapter::destroy());
    UITestCase::TearDown();
  }
  void make(CGRect frame = CGRectMake(0, 0, 375, 667), const Weak<ReadingFictionDatasource>& serial = {}) {
    view = ReadingView::new_()->initWithFrame_delegate_dataSourceDelegate_fictionDatasource(
        frame, std::static_pointer_cast<ReadingViewDelegate>(book),
        std::static_pointer_cast<ReadingViewDataSourceDelegate>(book), serial);
  }
  std::vector<Ref<ReadingPanelPage>> pages() const {
    std::vector<Ref<ReadingPanelPage>> out;
    for (auto& p : view->panels())
      for (auto& pg : p->readingPages()) out.push_back(pg);
    return out;
  }
  Ref<PictureBook> book;
  Ref<ReadingView> view;
  bool engine_ = false;
};

TEST_F(PageLoadingTest, CurrentPageRendersOnMainThenNextAndPreviousInTheBackground) {
  make();
  view->reloadDataAtPageNumber_isAsync(book->page(4), false);
  TestKit::runUntilIdle();
  ASSERT_EQ(book->order(), (std::vector<int64_t>{4, 5, 3}));
  EXPECT_TRUE(book->renders[0].onMain);
  EXPECT_FALSE(book->renders[1].onMain);
  EXPECT_FALSE(book->renders[2].onMain);
  EXPECT_EQ(book->cached, (std::vector<int64_t>{5, 3})) << "neighbours prepared before each background render";
  for (auto& p : pages()) EXPECT_EQ(p->state(), kReadingPanelPageLoaded);

  // A turn: the new next page is the only one to render, in the background.
  book->renders.clear();
  ASSERT_TRUE(view->turnPageToNext_withStyle_andTime_locked(true, kReadingTurnJump, 0, false));
  TestKit::runUntilIdle();
  ASSERT_EQ(book->order(), (std::vector<int64_t>{6}));
  EXPECT_FALSE(book->renders[0].onMain);
  EXPECT_EQ(view->curLoadingPage(), nullptr);
}

// Closing: the neighbours' pictures go, the page on screen keeps its own;
// were the view turned after all, the released pages render again.
TEST_F(PageLoadingTest, ReleasedNeighboursKeepTheShownPageAndRenderAgainWhenShown) {
  make();
  view->reloadDataAtPageNumber_isAsync(book->page(4), false);
  TestKit::runUntilIdle();
  ASSERT_EQ(book->order(), (std::vector<int64_t>{4, 5, 3}));
  view->releaseUnshownPageImages();
  for (auto& p : pages())
    EXPECT_EQ(p->state(), PictureBook::number(p->pageNumber()) == 4 ? kReadingPanelPageLoaded : kReadingPanelPageIdle)
        << "page " << PictureBook::number(p->pageNumber());

  book->renders.clear();
  ASSERT_TRUE(view->turnPageToNext_withStyle_andTime_locked(true, kReadingTurnJump, 0, false));
  TestKit::runUntilIdle();
  auto order = book->order();
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, (std::vector<int64_t>{5, 6})) << "page 5 again, and the new next page";
  for (auto& p : pages()) EXPECT_EQ(p->state(), kReadingPanelPageLoaded);
}

TEST_F(PageLoadingTest, SpreadPanelsRenderCurrentSpreadFirst) {
  book->setting->setReadingMode(1);
  make();
  view->setPageViewDoubleColumn(true);
  ASSERT_TRUE(view->shouldPageViewController());
  // Six panels of one page each, as the page-view side makes them.
  for (int64_t i = 0; i < 6; ++i) {
    auto panel = ReadingPanel::alloc()->initWithFrame_bookSetting(CGRectMake(0, 0, 187, 667), book->setting);
    panel->setDelegate(std::static_pointer_cast<ReadingPanelDelegate>(view));
    panel->addPageByReadingIndex(book->page(i + 1));
    panel->readingPages()[0]->setFrame(CGRectMake(0, 0, 187, 667));
    panel->readingPages()[0]->setVisibleFrame(CGRectMake(0, 0, 187, 667));
    view->mutablePanels().push_back(panel);
  }
  view->tryLoadAllImageWithAsync(true);
  TestKit::runUntilIdle();
  EXPECT_EQ(book->order(), (std::vector<int64_t>{3, 4, 5, 6, 1, 2}));
}

TEST_F(PageLoadingTest, DiscardedAndFailedRenders) {
  make();
  // The user turns away while page 5 renders: it gets no image, and the
  // previous page still loads.
  book->duringRender = [this](int64_t n) {
    if (n != 5) return;
    for (auto& p : view->panels())  // the flag is atomic; only it is touched here
      for (auto& pg : p->readingPages())
        if (FakeBook::number(pg->pageNumber()) == 5) pg->ReadingPanelPage::setDiscarded(true);
  };
  book->failPage = 3;
  view->reloadDataAtPageNumber_isAsync(book->page(4), false);
  TestKit::runUntilIdle();
  EXPECT_EQ(book->order(), (std::vector<int64_t>{4, 5, 3}));
  auto all = pages();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]->state(), kReadingPanelPageFailed) << "a render error marks the page failed";
  EXPECT_EQ(all[1]->state(), kReadingPanelPageLoaded);
  EXPECT_EQ(all[2]->state(), kReadingPanelPageLoading) << "a discarded page keeps its loading state";
  EXPECT_EQ(view->curLoadingPage(), nullptr);
}

TEST_F(PageLoadingTest, NothingToRenderLeavesThePageClearNotFailed) {
  make();
  view->reloadDataAtPageNumber_isAsync(book->page(4), false);
  TestKit::runUntilIdle();
  // A page with nothing visible asks for no image.
  auto page = view->curPanel()->firstPage();
  page->setVisibleFrame(CGRectZero);
  page->setState(kReadingPanelPageIdle);
  book->renders.clear();
  view->tryLoadAllImageWithAsync(false);
  EXPECT_TRUE(book->order().empty());
  EXPECT_EQ(page->state(), kReadingPanelPageLoading);
  EXPECT_EQ(view->curLoadingPage(), nullptr);
}

struct EndCase {
  const char* name;
  bool trial, recommended, store, fiction;
  bool comments;
  bool full;
};

TEST_F(PageLoadingTest, BookEndPages) {
  book->customLast = true;
  for (const auto& c : {EndCase{"sample of a store book", true, false, true, false, false, false},
                        EndCase{"recommended serial", false, true, false, true, false, false},
                        EndCase{"store book", false, false, true, false, true, false},
                        EndCase{"serial", false, false, false, true, true, false},
                        EndCase{"side-loaded book", false, false, false, false, false, true}}) {
    SCOPED_TRACE(c.name);
    book->trial = c.trial;
    book->recommended = c.recommended;
    book->store = c.store;
    book->fiction = c.fiction;
    book->upgrades = 0;
    make();
    view->reloadDataAtPageNumber_isAsync(book->page(book->count - 1), false);
    TestKit::runUntilIdle();
    auto page = view->curPanel()->firstPage();
    ASSERT_EQ(page->pageNumber().type, kReadingIndexBookEnd);
    EXPECT_EQ(page->state(), kReadingPanelPageLoaded);
    auto end = view->lastCustomPage();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->superview(), page);
    for (auto& r : book->renders) EXPECT_NE(r.page, book->count - 1) << "the end page is not rendered";
    if (c.comments) {
      auto cp = std::dynamic_pointer_cast<ReadingCommentPage>(end);
      ASSERT_TRUE(cp);
      EXPECT_EQ(cp->setupCount(), 1);
      EXPECT_FALSE(cp->singlePageInIPad());
      EXPECT_TRUE(CGRectEqualToRect(cp->frame(), page->bounds()));
    } else {
      auto lp = std::dynamic_pointer_cast<ReadingLastPage>(end);
      ASSERT_TRUE(lp);
      EXPECT_EQ(lp->isFullVersion(), c.full);
      EXPECT_TRUE(CGRectEqualToRect(lp->frame(), page->bounds()));
      if (c.full) {
        EXPECT_FALSE(lp->upgradeButton()) << "a complete book shows only the logo";
      } else {
        lp->upgradeButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
        EXPECT_EQ(book->upgrades, 1) << "the buy button reaches the delegate";
      }
    }
    // Back and forth: the same end view moves into the new page.
    ASSERT_TRUE(view->turnPageToNext_withStyle_andTime_locked(false, kReadingTurnJump, 0, false));
    ASSERT_TRUE(view->turnPageToNext_withStyle_andTime_locked(true, kReadingTurnJump, 0, false));
    TestKit::runUntilIdle();
    EXPECT_EQ(view->lastCustomPage(), end);
    EXPECT_EQ(end->superview(), view->curPanel()->firstPage());
    TestKit::runUntilIdle();
    view = nullptr;
  }
}

TEST_F(PageLoadingTest, CommentsPageOnATablet) {
  TestKit::useProfile("ipad");
  book->customLast = true;
  book->store = true;
  struct Case {
    const char* name;
    CGRect frame;
    CGRect expected;
    bool single;
  };
  for (const auto& c : {Case{"portrait", CGRectMake(0, 0, 768, 1024), CGRectMake(84, 132, 600, 760), true},
                        Case{"landscape", CGRectMake(0, 0, 1024, 768), CGRectMake(312, 50, 400, 600), false}}) {
    SCOPED_TRACE(c.name);
    make(c.frame);
    view->reloadDataAtPageNumber_isAsync(book->page(book->count - 1), false);
    TestKit::runUntilIdle();
    auto page = view->curPanel()->firstPage();
    auto cp = std::dynamic_pointer_cast<ReadingCommentPage>(view->lastCustomPage());
    ASSERT_TRUE(cp);
    CGRect pb = page->bounds();
    double w = c.expected.size.width, h = c.expected.size.height, f = c.single ? 0.5 : 0.3;
    CGRect want = CGRectMake(std::trunc((pb.size.width - w) / 2), std::trunc(f * (pb.size.height - h)), w, h);
    EXPECT_TRUE(CGRectEqualToRect(cp->frame(), want))
        << cp->frame().origin.x << "," << cp->frame().origin.y << " " << cp->frame().size.width;
    EXPECT_EQ(cp->frame().size.width, w);
    EXPECT_EQ(cp->singlePageInIPad(), c.single);
    EXPECT_EQ(cp->relatedBooksView()->frame().size.height, c.single ? 274 : 200);
    TestKit::runUntilIdle();
    view = nullptr;
  }
}

TEST_F(PageLoadingTest, TheSerialPageAsksTheSerialAndItsRequestsReachTheController) {
  auto serial = Serial::new_();
  make(CGRectMake(0, 0, 375, 667), std::static_pointer_cast<ReadingFictionDatasource>(serial));
  auto panel = ReadingPanel::alloc()->initWithFrame_bookSetting(CGRectMake(0, 0, 375, 667), book->setting);
  panel->addPageByReadingIndex(ReadingIndexMake(5, 7, 0));
  auto page = panel->firstPage();
  ASSERT_TRUE(view->loadSpecialReadingPage_isLastPage(page, true));
  auto fp = page->subviews()->objectAtIndexAs<ReadingFictionPage>(0);
  ASSERT_TRUE(fp);
  struct Case {
    int64_t chapter;
    int32_t status;
  };
  const Case cases[] = {
      {11, kReadingFictionPageOnLocal},
      {10, kReadingFictionPageOutdated},  // unavailable comes before for sale
      {7, kReadingFictionPageNeedBuy},
      {8, kReadingFictionPageOutdated},
      {9, kReadingFictionPageDownloading},
  };
  for (const auto& c : cases) EXPECT_EQ(view->readingFictionPage_fictionStatusByIndex(fp, c.chapter), c.status) << c.chapter;
  EXPECT_EQ(S(view->fictionBookID(fp)), "S1");
  EXPECT_EQ(S(view->readingFictionPage_fictionChapterIDByIndex(fp, 7)), "c7");
  EXPECT_EQ(view->readingFictionPage_fictionPriceByIndex(fp, 7), 70);
  const int before = serial->refreshes;
  EXPECT_EQ(view->balanceInReadingFictionPage(fp), 345);
  EXPECT_EQ(serial->refreshes, before + 1) << "asking the balance refreshes it";

  // Automatic payment pays for the chapter shown; a one-page panel pays for no other.
  view->reloadDataAtPageNumber_isAsync(book->page(4), false);
  TestKit::runUntilIdle();
  const int64_t shown = view->curReadingIndex().chapterIndex;
  EXPECT_TRUE(view->readingFictionPage_fictionChapterNeedAutoPay(fp, shown));
  EXPECT_FALSE(view->readingFictionPage_fictionChapterNeedAutoPay(fp, shown + 3));

  fp->onBuyClicked(nullptr);
  fp->onRechargeClicked(nullptr);
  fp->onPayBatchClicked(nullptr);
  view->readingFictionPage_autoPayChapterWithPrice(fp, 70);
  view->readingFictionPage_gotoBuyFullFiction(fp, 900);
  view->readingFictionPage_rechargeFullFiction(fp, 900);
  view->fictionGotoDownload(fp);
  view->fictionRetryDownload(fp);
  EXPECT_EQ(book->fictionSent,
            (std::vector<std::string>{"buy 7 70 2 conform", "rechargeChapter 7 70", "batch on its page", "autoPay 7 70",
                                      "full 900", "rechargeFull 900", "download on its page", "download on its page"}));
}

TEST_F(PageLoadingTest, SerialChapterPagesOncePerPage) {
  auto serial = Serial::new_();
  make(CGRectMake(0, 0, 375, 667), std::static_pointer_cast<ReadingFictionDatasource>(serial));
  std::vector<Ref<ReadingPanelPage>> made;
  for (int32_t type : {4, 5, 6}) {
    SCOPED_TRACE(type);
    auto panel = ReadingPanel::alloc()->initWithFrame_bookSetting(CGRectMake(0, 0, 375, 667), book->setting);
    panel->addPageByReadingIndex(ReadingIndexMake(type, type + 3, 0));
    auto page = panel->firstPage();
    page->setFrame(CGRectMake(0, 0, 375, 667));
    EXPECT_TRUE(view->loadSpecialReadingPage_isLastPage(page, true));
    EXPECT_TRUE(view->loadSpecialReadingPage_isLastPage(page, true)) << "still special once shown";
    ASSERT_EQ(page->subviews()->count(), 1u) << "one serial page, not two";
    auto fp = page->subviews()->objectAtIndexAs<ReadingFictionPage>(0);
    ASSERT_TRUE(fp);
    EXPECT_EQ(page->state(), kReadingPanelPageLoaded);
    EXPECT_EQ(fp->chapterIndex(), type + 3);
    EXPECT_EQ(fp->bookTitle()->text()->utf8(), "The Serial");
    EXPECT_EQ(fp->chapterTitle()->text()->utf8(), "Chapter " + std::to_string(type + 3));
    // Chapter 7 is for sale, 8 out of date, 9 on its way.
    int want = type == 4 ? kReadingFictionPageNeedBuy : type == 5 ? kReadingFictionPageOutdated
                                                                  : kReadingFictionPageDownloading;
    EXPECT_EQ(view->readingFictionPage_fictionStatusByIndex(fp, fp->chapterIndex()), want);
  }
  // A page without an index shows as failed; an ordinary one is left alone.
  auto panel = ReadingPanel::alloc()->initWithFrame_bookSetting(CGRectMake(0, 0, 375, 667), book->setting);
  panel->addPageByReadingIndex(ReadingIndexNone());
  panel->addPageByReadingIndex(book->page(3));
  EXPECT_TRUE(view->loadSpecialReadingPage_isLastPage(panel->readingPages()[0], false));
  EXPECT_EQ(panel->readingPages()[0]->state(), kReadingPanelPageFailed);
  EXPECT_FALSE(view->loadSpecialReadingPage_isLastPage(panel->readingPages()[1], true));
  EXPECT_TRUE(view->loadSpecialReadingPage_isLastPage(nullptr, true));
}

// Element records of page 2: two image blocks around a plain entry, a
// gallery, a GIF, an interactive image, a spread, a video, an audio clip
// and two code blocks.
Ref<QVEHitTestObjectInfo> record(uint64_t type, CGRect box) {
  auto r = QVEHitTestObjectInfo::new_();
  r->setObjType(type);
  r->setBoundingBox(box);
  return r;
}

TEST_F(PageLoadingTest, ElementViewersWithTheirIndexes) {
  auto picture = PictureBook::solid(CGSizeMake(40, 30));
  auto interactive = record(4, CGRectMake(10, 10, 80, 60));
  interactive->setImageInfo(ImageObjectInfo::new_());
  interactive->imageInfo()->setSrcImageData(picture);
  auto spread = record(21, CGRectMake(10, 100, 80, 60));
  spread->setClipBox(CGRectMake(5, 5, 20, 10));
  book->images = NSArray::of({record(2, CGRectMake(0, 0, 5, 5)), record(22, CGRectMake(0, 200, 50, 50)),
                                            interactive, spread, record(22, CGRectMake(60, 200, 50, 50))});
  book->galleries = NSArray::of({record(7, CGRectMake(0, 300, 100, 80))});
  book->blocks = NSArray::of({record(20, CGRectMake(0, 400, 10, 10)), record(3, CGRectZero),
                                            record(20, CGRectMake(0, 420, 10, 10))});
  book->medias = NSArray::of({record(5, CGRectMake(0, 500, 100, 50)), record(6, CGRectMake(0, 560, 100, 20)),
                                            record(2, CGRectZero)});
  book->codes = NSArray::of({record(19, CGRectMake(0, 600, 100, 20)), record(19, CGRectMake(0, 630, 100, 20))});
  make();
  view->reloadDataAtPageNumber_isAsync(book->page(2), false);
  TestKit::runUntilIdle();
  auto page = view->curPanel()->firstPage();
  auto kinds = [](const Ref<NSMutableArray>& list) {
    std::vector<std::pair<int32_t, int64_t>> out;
    for (NSUInteger i = 0; i < list->count(); ++i) {
      auto v = list->objectAtIndexAs<ReadingElementView>(i);
      out.push_back({v ? v->type() : -1, v ? v->elementIndex() : -2});
    }
    return out;
  };
  using K = std::vector<std::pair<int32_t, int64_t>>;
  // Galleries after their title strips, image blocks (their places in the
  // whole list), GIFs, spreads, interactive images.
  K images{{0, -1}, {7, 0}, {20, 0}, {20, 2}, {22, -1}, {22, -1}, {21, 0}, {4, 0}};
  EXPECT_EQ(kinds(page->imageBrowsers()), images);
  EXPECT_EQ(kinds(page->videoBrowsers()), (K{{5, -1}}));
  EXPECT_EQ(kinds(page->audioBrowsers()), (K{{6, -1}}));
  EXPECT_EQ(kinds(page->codeBrowsers()), (K{{19, 0}, {19, 1}}));
  auto at = [&](NSUInteger i) { return page->imageBrowsers()->objectAtIndexAs<ReadingElementView>(i); };
  EXPECT_EQ(at(1)->titleView(), at(0)) << "a gallery gets its title strip";
  EXPECT_EQ(at(0)->superview(), page);
  EXPECT_TRUE(at(1)->placement().modelHasDataSource);
  EXPECT_FALSE(at(7)->placement().modelHasDataSource);
  EXPECT_TRUE(CGRectEqualToRect(at(7)->placement().clipBox, CGRectMake(0, 0, 40, 30))) << "no clip: the whole picture";
  EXPECT_TRUE(CGRectEqualToRect(at(6)->placement().clipBox, CGRectMake(5, 5, 20, 10)));
  EXPECT_TRUE(at(4)->isAnimating() && at(5)->isAnimating()) << "GIFs of the current panel start";
  size_t subviews = page->subviews()->count();

  // A reload replaces every viewer; none is doubled.
  page->setState(kReadingPanelPageIdle);
  view->tryLoadAllImageWithAsync(false);
  TestKit::runUntilIdle();
  EXPECT_EQ(kinds(page->imageBrowsers()), images);
  EXPECT_EQ(page->videoBrowsers()->count(), 1u);
  EXPECT_EQ(page->codeBrowsers()->count(), 2u);
  EXPECT_EQ(page->subviews()->count(), subviews);
}

TEST_F(PageLoadingTest, GifsStartOnlyOnTheCurrentPanelAndNotWhilePaused) {
  book->images = NSArray::of({record(22, CGRectMake(0, 0, 50, 50))});
  struct Case {
    const char* name;
    int64_t current;  // page 2 is current, next or previous
    bool paused, canAnimate;
    bool running;
  };
  for (const auto& c : {Case{"current", 2, false, true, true}, Case{"paused", 2, true, true, false},
                        Case{"no animation", 2, false, false, false}, Case{"next panel", 1, false, true, false},
                        Case{"previous panel", 3, false, true, false}}) {
    SCOPED_TRACE(c.name);
    make();
    view->reloadDataAtPageNumber_isAsync(book->page(c.current), false);
    TestKit::runUntilIdle();
    // Page 2 loads again under the case's flags.
    view->setIsPaused(c.paused);
    view->setCanAnimation(c.canAnimate);
    Ref<ReadingPanelPage> two;
    for (auto& p : pages())
      if (FakeBook::number(p->pageNumber()) == 2) two = p;
    ASSERT_TRUE(two);
    two->setState(kReadingPanelPageIdle);
    view->tryLoadAllImageWithAsync(true);
    TestKit::runUntilIdle();
    auto gif = two->imageBrowsers()->objectAtIndexAs<ReadingElementView>(0);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->isAnimating(), c.running);
    view = nullptr;
  }
}

TEST_F(PageLoadingTest, InstalledMakersBuildTheViewers) {
  int made = 0;
  ReadingElementViewers::setMaker(kReadingElementCodeBlock, [&](const ReadingElementPlacement& p) -> Ref<UIView> {
    ++made;
    EXPECT_TRUE(CGSizeEqualToSize(p.maxSize, CGSizeMake(375, 667)));
    return UIView::alloc()->initWithFrame(p.frame);
  });
  book->codes = NSArray::of({record(19, CGRectMake(0, 600, 100, 20))});
  make();
  view->reloadDataAtPageNumber_isAsync(book->page(2), false);
  TestKit::runUntilIdle();
  EXPECT_EQ(made, 1);
  auto v = view->curPanel()->firstPage()->codeBrowsers()->objectAtIndexAs<UIView>(0);
  ASSERT_TRUE(v);
  EXPECT_FALSE(std::dynamic_pointer_cast<ReadingElementView>(v));
}

}  // namespace

namespace {

TEST_F(PageLoadingTest, SpecialPageSnapshots) {
  NSBundle::setMainBundlePath(nsstr(SORVEL_APP_BUNDLE));
  book->customLast = true;
  auto serial = Serial::new_();
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    auto window = TestKit::makeKeyWindow();
    CGRect b = window->bounds();
    struct Case {
      const char* name;
      bool trial, store;
    };
    for (const auto& c : {Case{"reading_end_upgrade_page", true, false}, Case{"reading_end_comments_page", false, true}}) {
      book->trial = c.trial;
      book->store = c.store;
      make(b);
      window->addSubview(view);
      view->reloadDataAtPageNumber_isAsync(book->page(book->count - 1), false);
      TestKit::runUntilIdle();
      EXPECT_SNAPSHOT(view->curPanel()->firstPage(), c.name);
      view->removeFromSuperview();
      view = nullptr;
    }
    make(b, std::static_pointer_cast<ReadingFictionDatasource>(serial));
    auto panel = ReadingPanel::alloc()->initWithFrame_bookSetting(b, book->setting);
    panel->addPageByReadingIndex(ReadingIndexMake(5, 7, 0));
    auto page = panel->firstPage();
    page->setFrame(b);
    page->setBackgroundColor(UIColor::whiteColor());
    view->loadSpecialReadingPage_isLastPage(page, true);
    window->addSubview(page);
    EXPECT_SNAPSHOT(page, "reading_serial_chapter_page");
    page->removeFromSuperview();
    view = nullptr;
  }
}

}  // namespace

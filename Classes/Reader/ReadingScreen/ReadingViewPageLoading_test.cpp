// The reading view over real books through the reading screen: every page
// is rendered by the book's data source into the reader's own pages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Classes/Account/Header/AccountManager.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/Fiction/Header/FictionAutoPaySetting.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Personal/Header/UserReadingStats.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReadingPage/Header/ReadingPage.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace fs = std::filesystem;

namespace {

constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

std::string corpus(const std::string& name) { return std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/" + name; }

// The screen, recording each render and failing the pages it is told to.
class RecordingScreen : public ReadingViewController {
  NS_CLASS(RecordingScreen, ReadingViewController)
 public:
  struct Render {
    ReadingIndex index;
    bool onMain;
  };
  std::mutex mutex;
  std::vector<Render> renders;
  int64_t failChapter = -1;
  Ref<UIImage> readingView_imageForIndex_scale_bounds_isError(V v, I index, double scale, CGRect bounds,
                                                             bool* isError) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      renders.push_back({index, NSThread::isMainThread()});
    }
    if (index.chapterIndex == failChapter) {
      if (isError) *isError = true;
      return nullptr;
    }
    return ReadingViewController::readingView_imageForIndex_scale_bounds_isError(v, index, scale, bounds, isError);
  }
  std::vector<int64_t> chapters() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<int64_t> out;
    for (auto& r : renders) out.push_back(r.index.chapterIndex);
    return out;
  }
};

class PageLoadingCorpusTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    if (!fs::exists(kSerif)) GTEST_SKIP() << "fonts-dejavu-core is needed";
    ASSERT_TRUE(reading_screen_test::startReadingDevice("page-loading", SORVEL_APP_BUNDLE, SORVEL_BINARY_DIR, &root_,
                                                        &hub));
    engine_ = true;
  }
  void TearDown() override {
    TestKit::runUntilIdle();
    view = nullptr;
    if (screen) screen->onClose();
    screen = nullptr;
    TestKit::runUntilIdle();
    if (engine_) {
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    std::error_code ec;
    fs::remove_all(root_, ec);
    UITestCase::TearDown();
  }
  bool open(const char* name, CGSize size) {
    auto path = corpus(name);
    if (!fs::exists(path)) return false;
    auto book = hub->bookManager()->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(nsstr(path)), false);
    if (!book) return false;
    auto made = RecordingScreen::alloc()->initWithBookPath_orBookID_withPassword_error(nullptr, book->bookID(),
                                                                                      nullptr, nullptr);
    screen = std::dynamic_pointer_cast<RecordingScreen>(made);
    if (!screen) return false;
    auto ds = screen->readingDataSource();
    // Reflowed pages are laid out in pixels.
    double px = UIScreen::mainScreen()->scale();
    ds->layoutWithFontSize_andRect(18 * px, CGRectMake(0, 0, size.width * px, size.height * px));
    if (ds->pageBreaker()) ds->pageBreaker()->waitUntilIdle();
    view = ReadingView::alloc()->initWithFrame_delegate_dataSourceDelegate_fictionDatasource(
        CGRectMake(0, 0, size.width, size.height), std::static_pointer_cast<ReadingViewDelegate>(screen),
        std::static_pointer_cast<ReadingViewDataSourceDelegate>(screen), {});
    screen->setReadingView(view);
    return true;
  }
  std::vector<Ref<ReadingPage>> pages() const {
    std::vector<Ref<ReadingPage>> out;
    for (auto& p : view->panels())
      for (auto& pg : p->readingPages()) out.push_back(std::dynamic_pointer_cast<ReadingPage>(pg));
    return out;
  }
  void expectAllLoaded() {
    for (auto& p : pages()) {
      ASSERT_TRUE(p) << "the reader's own pages";
      if (p->pageNumber().type == 0) continue;
      EXPECT_GE(p->state(), kReadingPageReady) << "page " << p->pageNumber().chapterIndex;
    }
  }
  Ref<AccountManager> hub;
  Ref<RecordingScreen> screen;
  Ref<ReadingView> view;
  fs::path root_;
  bool engine_ = false;
};

TEST_F(PageLoadingCorpusTest, FixedPagesRenderCurrentFirstThenNeighboursInTheBackground) {
  if (!open("pdf/tracemonkey.pdf", CGSizeMake(375, 667))) GTEST_SKIP() << "no corpus";
  if (screen->readingDataSource()->bookSetting()->isReflow()) GTEST_SKIP() << "not shown as fixed pages";
  view->reloadDataAtPageNumber_isAsync(ReadingIndexMake(2, 4, 0), false);
  TestKit::runUntilIdle();
  ASSERT_EQ(screen->chapters(), (std::vector<int64_t>{4, 5, 3}));
  EXPECT_TRUE(screen->renders[0].onMain);
  EXPECT_FALSE(screen->renders[1].onMain);
  EXPECT_FALSE(screen->renders[2].onMain);
  expectAllLoaded();
  auto cur = std::dynamic_pointer_cast<ReadingPage>(view->curPanel()->firstPage());
  ASSERT_TRUE(cur && cur->pageContentView()->image());

  // A turn renders only the new next page, in the background.
  screen->renders.clear();
  ASSERT_TRUE(view->pageDown_locked(kReadingTurnJump, true));
  TestKit::runUntilIdle();
  EXPECT_EQ(view->curReadingIndex().chapterIndex, 5);
  EXPECT_EQ(screen->chapters(), (std::vector<int64_t>{6}));
  expectAllLoaded();
}

TEST_F(PageLoadingCorpusTest, RenderErrorFailsThePageWithoutShadow) {
  if (!open("pdf/tracemonkey.pdf", CGSizeMake(375, 667))) GTEST_SKIP() << "no corpus";
  if (screen->readingDataSource()->bookSetting()->isReflow()) GTEST_SKIP() << "not shown as fixed pages";
  screen->failChapter = 4;
  view->reloadDataAtPageNumber_isAsync(ReadingIndexMake(2, 4, 0), false);
  TestKit::runUntilIdle();
  auto cur = view->curPanel();
  EXPECT_EQ(cur->firstPage()->state(), kReadingPageLoadFailed);
  EXPECT_TRUE(cur->shadowImageViews().empty()) << "a failed page has no shadow";
  EXPECT_FALSE(view->panels()[2]->shadowImageViews().empty());
  EXPECT_EQ(view->panels()[2]->firstPage()->state(), kReadingPageReady) << "loading goes on";
}

TEST_F(PageLoadingCorpusTest, ReflowedPagesAllLoad) {
  if (!open("epub/moby-dick.epub", CGSizeMake(375, 667))) GTEST_SKIP() << "no corpus";
  auto ds = screen->readingDataSource();
  for (double at : {0.0, 0.3, 0.999}) {
    SCOPED_TRACE(at);
    auto index = ds->getIndexByPercent(at);
    if (index.type == 0) index = ReadingIndexMake(1, 0, 0);
    view->reloadDataAtPageNumber_isAsync(index, false);
    TestKit::runUntilIdle();
    ASSERT_EQ(view->panels().size(), 3u);
    expectAllLoaded();
    EXPECT_TRUE(screen->renders.size() >= 1 && screen->renders[0].onMain);
    screen->renders.clear();
  }
}

}  // namespace

// For the catalog panel's tests: the account hub with its library, a corpus
// book opened through the reader's data source with its reading data, and a
// reading screen that records what the panel tells it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Reader/CatalogPanel/Header/CatalogListViewController.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace catalog_test {

namespace fs = std::filesystem;

constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
constexpr char kCjkSerif[] = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";

inline std::string Corpus(const std::string& name) { return std::string(SORVEL_CORPUS_DIR) + "/" + name; }

// Runs the main loop until the test holds or 60 s of wall time passed (the
// paginator and the page-number count run on real threads).
inline bool RunUntil(const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    RunLoop::main().runUntilIdle();
    std::this_thread::yield();
  }
  return true;
}

// The reading screen, as the panel's delegate.
class Screen : public NSObject, public CatalogListViewControllerDelegate {
  NS_CLASS(Screen, NSObject)
 public:
  std::vector<ReadingIndex> jumps;
  std::vector<uint64_t> deletions;
  int creates = 0, exports = 0;
  std::vector<std::pair<std::string, std::string>> mails;
  Ref<ReadingView> readingView;
  Ref<UIViewController> exportController = UIViewController::new_();

  void catalogListViewController_didSelectPageNumber(const Ref<CatalogListViewController>&,
                                                     const ReadingIndex& index) override {
    jumps.push_back(index);
  }
  bool catalogListViewController_deleteCatalogByIndex(const Ref<CatalogListViewController>&, uint64_t i) override {
    deletions.push_back(i);
    return true;
  }
  void catalogListViewControllerCreateCatalogClick(const Ref<CatalogListViewController>&) override { ++creates; }
  void catalogListViewControllerdidClickExportButton(const Ref<CatalogListViewController>&) override { ++exports; }
  void catalogListViewController_sendMailWithSubject_mailBody(const Ref<CatalogListViewController>&,
                                                              const Ref<NSString>& subject,
                                                              const Ref<NSString>& body) override {
    mails.push_back({subject ? subject->utf8() : "", body ? body->utf8() : ""});
  }
  bool catalogListViewController_matchReadingView(const Ref<CatalogListViewController>&,
                                                  const Ref<ReadingView>& view) override {
    return view == readingView;
  }
  Ref<UIViewController> viewControllerForEvernoteExport() override { return exportController; }
};

class PanelTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    for (const char* f : {kSerif, kCjkSerif})
      if (!fs::exists(f)) GTEST_SKIP() << "fonts-dejavu-core and fonts-noto-cjk are needed";
    BookManagerDB::closeDatabase();
    root_ = sandbox_.emplace("catalog_test").path();
    NSBundle::setMainBundlePath(nsstr(SORVEL_APP_BUNDLE));
    AccountManager::resetSharedManager();
    BookManager::registerWithAccountManager();
    hub = AccountManager::sharedManager();
    hub->postInit();
    DocKernelAdapter::setBookWrapperMakers({});
    QVEBridgeServices::install({});
    DocKernelAdapter::setScreenProvider(nullptr);
    UIGraphicsSetMainScreenScale(1);
    ASSERT_TRUE(DocKernelAdapter::initialize(nsstr(SORVEL_BINARY_DIR)));
    started_ = true;
    DocKernelAdapter::registerFont_withPath("DejaVu Serif"_ns, nsstr(kSerif));
    DocKernelAdapter::registerFont_withPath("Noto Serif CJK JP"_ns, nsstr(kCjkSerif));
    DocKernelAdapter::setDefaultFont_withCharset("DejaVu Serif"_ns, 0);
    DocKernelAdapter::setBackupFont("DejaVu Serif"_ns);
    for (int32_t charset : {128, 130, 134, 136})
      DocKernelAdapter::setDefaultFont_withCharset("Noto Serif CJK JP"_ns, charset);
    screen = Screen::new_();
  }
  void TearDown() override {
    RunLoop::main().runUntilIdle();
    if (panel) panel->onClose();
    panel = nullptr;
    window = nullptr;
    screen = nullptr;
    if (source_) source_->closeBook();
    source_ = nullptr;
    data_ = nullptr;
    if (started_) {
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
    QVEBridgeServices::install({});
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    sandbox_.reset();
    UITestCase::TearDown();
  }
  std::string DataFile() const { return (root_ / "ReadingData.xml").string(); }
  // Opens a corpus book (false when it is absent); format 3 is EPUB, 1 text.
  bool Open(const std::string& path, int32_t format = 3) {
    if (!fs::exists(path)) return false;
    auto wrapper = DocKernelAdapter::openBook_andWorkingDir(nsstr(path), nullptr);
    EXPECT_NE(wrapper, nullptr);
    if (!wrapper) return false;
    EXPECT_TRUE(wrapper->prepareParseContent());
    source_ = ReadingViewDataSource::new_();
    source_->adoptBook_bookID_format(wrapper, "book"_ns, format);
    data_ = ReadingDataModel::alloc()->initWithPath(nsstr(DataFile()));
    data_->loadDataWithDocument_bookID_isSorvelBook(wrapper, "book"_ns, false);
    source_->setDataModel(data_);
    return true;
  }
  void Paginate() {
    source_->layoutWithFontSize_andRect(48, CGRectMake(0, 0, 1242, 2208));
    source_->pageBreaker()->waitUntilIdle();
    RunLoop::main().runUntilIdle();
  }
  // The panel in a window, shown at the left edge at the reading screen's
  // width for the device.
  void Show() {
    window = TestKit::makeKeyWindow();
    panel = CatalogListViewController::alloc()->initWithDataSource_andReadingData(source_, data_);
    panel->setDelegate(screen);
    const CGSize s = window->bounds().size;
    const CGFloat w = QVLayoutBase::isPadIdiom() ? 440 : s.width - 50;
    panel->view()->setFrame(CGRectMake(0, 0, w, s.height));
    window->addSubview(panel->view());
    panel->reloadCurrentData();
    TestKit::runUntilIdle();
  }
  void Hide() {
    CGRect f = panel->view()->frame();
    f.origin.x = -f.size.width;
    panel->view()->setFrame(f);
  }

  Ref<AccountManager> hub;
  Ref<Screen> screen;
  Ref<UIWindow> window;
  Ref<CatalogListViewController> panel;
  fs::path root_;
  std::optional<test_support::TestSandbox> sandbox_;
  bool started_ = false;
  Ref<ReadingViewDataSource> source_;
  Ref<ReadingDataModel> data_;
};

}  // namespace catalog_test

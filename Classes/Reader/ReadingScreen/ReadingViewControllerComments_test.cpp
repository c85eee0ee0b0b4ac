// The top bar's comment button against the local service: the service's id
// of the book leads to the phone's or the tablet's comment page, and a bad
// answer shows the service error for 1.5 s.
#include <gtest/gtest.h>

#include <filesystem>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Service/Core/Header/CommentRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"

namespace fs = std::filesystem;

namespace {

std::string corpus(const std::string& name) { return std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/" + name; }

class ReaderCommentButtonTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    if (!fs::exists(reading_screen_test::kSerif)) GTEST_SKIP() << "fonts-dejavu-core is needed";
    if (!fs::exists(corpus("epub/moby-dick.epub"))) GTEST_SKIP() << "corpus absent";
    ASSERT_TRUE(reading_screen_test::startReadingDevice("reader-comments", SORVEL_APP_BUNDLE, SORVEL_BINARY_DIR,
                                                        &root_, &hub));
    engine_ = true;
    service_ = std::make_unique<ServiceFixture>();
    ASSERT_TRUE(service_->running());
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(service_->baseURL() + "/"),
                                                             kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    ReadingViewController::setShellPages(
        {[this](const Ref<NSString>& url, const Ref<NSString>&) { pages.push_back(url->utf8()); }, nullptr});
  }
  void TearDown() override {
    ReadingViewController::setShellPages({});
    if (screen) {
      screen->prepareCloseBook();
      screen->onClose();
      screen = nullptr;
    }
    settle();
    if (engine_) {
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    service_.reset();
    QVServerURL::resetSharedInstance();
    std::error_code ec;
    fs::remove_all(root_, ec);
    UITestCase::TearDown();
  }
  void settle() {
    for (int i = 0; i < 20; ++i) {
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
      if (NetEngine::shared().activeCount() == 0) break;
    }
  }
  void open() {
    auto book = hub->bookManager()->importExternalFile_excludeFromBackup(
        NSURL::fileURLWithPath(nsstr(corpus("epub/moby-dick.epub"))), false);
    ASSERT_TRUE(book);
    screen = ReadingViewController::alloc()->initWithBookPath_orBookID_withPassword_error(nullptr, book->bookID(),
                                                                                          nullptr, nullptr);
    ASSERT_TRUE(screen);
    window = TestKit::makeKeyWindow();
    window->setRootViewController(screen);
    TestKit::runUntilIdle();
  }
  Ref<AccountManager> hub;
  Ref<ReadingViewController> screen;
  Ref<UIWindow> window;
  std::unique_ptr<ServiceFixture> service_;
  std::vector<std::string> pages;
  fs::path root_;
  bool engine_ = false;
};

TEST_F(ReaderCommentButtonTest, PhoneAndTabletPagesOfTheServiceId) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    pages.clear();
    open();
    const std::string id = CommentRoutes::exchangeIdFor(screen->bookId()->utf8());
    screen->onCommentButtonClick(nullptr);
    settle();
    const std::string side = std::string(profile) == "ipad" ? "hd" : "hs";
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], service_->baseURL() + "/" + side + "/comment/book/" + id + "?fiction=0");
    EXPECT_FALSE(UIView_QVExtend::qvIsShowingHUD(screen->view()));
    screen->prepareCloseBook();
    screen->onClose();
    screen = nullptr;
    settle();
  }
}

TEST_F(ReaderCommentButtonTest, AnIdThatIsNoPlainTokenShowsTheErrorForASecondAndAHalf) {
  const char* answers[] = {"id:../../account/v0/logout", "id:a b", "text"};
  for (const char* answer : answers) {
    SCOPED_TRACE(answer);
    service_->service().setSetting(CommentRoutes::kAnswerSetting, answer);
    pages.clear();
    open();
    screen->onCommentButtonClick(nullptr);
    settle();
    EXPECT_TRUE(pages.empty());
    EXPECT_TRUE(UIView_QVExtend::qvIsShowingHUD(screen->view()));
    TestKit::advance(3);
    EXPECT_FALSE(UIView_QVExtend::qvIsShowingHUD(screen->view()));
    screen->prepareCloseBook();
    screen->onClose();
    screen = nullptr;
    settle();
  }
}

TEST_F(ReaderCommentButtonTest, ChapterPageOfTheBookRecord) {
  open();
  screen->onDownloadChaptersButtonClick(nullptr);
  ASSERT_EQ(pages.size(), 1u);
  // The book's id goes into the path percent-encoded (a side-loaded book's
  // temporary id carries brackets).
  std::string encoded;
  for (char c : screen->bookId()->utf8())
    encoded += c == '[' ? "%5B" : c == ']' ? "%5D" : std::string(1, c);
  EXPECT_EQ(pages[0], service_->baseURL() + "/hs/book/catalog/fiction/" + encoded);
}

}  // namespace

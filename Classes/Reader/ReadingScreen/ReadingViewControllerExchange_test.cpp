// The reading screen and the service: the comment lookups of a store book,
// and when the reading data is fetched and uploaded.
#include <gtest/gtest.h>

#include <filesystem>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/ReadingData/Header/SyncManager.h"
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

class ReaderExchangeTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    if (!fs::exists(reading_screen_test::kSerif)) GTEST_SKIP() << "fonts-dejavu-core is needed";
    if (!fs::exists(corpus("epub/moby-dick.epub"))) GTEST_SKIP() << "corpus absent";
    ASSERT_TRUE(reading_screen_test::startReadingDevice("reader-exchange", SORVEL_APP_BUNDLE, SORVEL_BINARY_DIR,
                                                        &root_, &hub));
    engine_ = true;
    SyncManager::registerWithAccountManager();
    service_ = std::make_unique<ServiceFixture>();
    ASSERT_TRUE(service_->running());
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(service_->baseURL() + "/"),
                                                             kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
  }
  void TearDown() override {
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
    Ref<NSString> error;
    screen = ReadingViewController::alloc()->initWithBookPath_orBookID_withPassword_error(nullptr, book->bookID(),
                                                                                          nullptr, &error);
    ASSERT_TRUE(screen);
  }
  std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (const auto& e : service_->log()) out.push_back(e.method + " " + e.path);
    return out;
  }
  bool sent(const std::string& prefix) {
    for (const auto& p : paths())
      if (p.rfind(prefix, 0) == 0) return true;
    return false;
  }
  Ref<AccountManager> hub;
  Ref<ReadingViewController> screen;
  std::unique_ptr<ServiceFixture> service_;
  fs::path root_;
  bool engine_ = false;
};

TEST_F(ReaderExchangeTest, AStoreBookAsksForItsCommentCount) {
  open();
  screen->setBookKindForTesting(true, false, false);
  const std::string id = CommentRoutes::exchangeIdFor(screen->bookId()->utf8());
  service_->service().setSetting(std::string(CommentRoutes::kTotalSettingPrefix) + id, "17");
  service_->service().clearLog();
  screen->updateReadingData();
  settle();
  auto log = paths();
  ASSERT_EQ(log.size(), 2u) << "nobody is signed in: no sync request";
  EXPECT_EQ(log[0], "GET /store/v0/lib/exchange_id");
  EXPECT_EQ(log[1], "GET /store/v0/comment/book/" + id);
  ASSERT_TRUE(screen->commentCount());
  EXPECT_EQ(screen->commentCount()->utf8(), "17");
}

TEST_F(ReaderExchangeTest, ASideLoadedBookAsksNothing) {
  open();
  service_->service().clearLog();
  screen->updateReadingData();
  settle();
  EXPECT_TRUE(paths().empty());
  EXPECT_FALSE(screen->commentCount());
}

TEST_F(ReaderExchangeTest, BadAnswersLeaveTheCountAsItWas) {
  open();
  screen->setBookKindForTesting(true, false, false);
  struct Case {
    const char* answer;
    size_t requests;
  };
  // A text body, or an id that would change the next request's path.
  for (const Case& c : {Case{"text", 1}, Case{"id:../../account/v0/logout", 1}, Case{"id:a?b", 1}}) {
    SCOPED_TRACE(c.answer);
    service_->service().setSetting(CommentRoutes::kAnswerSetting, c.answer);
    service_->service().clearLog();
    screen->updateBookCommentCount();
    settle();
    EXPECT_EQ(paths().size(), c.requests);
    EXPECT_FALSE(screen->commentCount());
  }
}

TEST_F(ReaderExchangeTest, TheBookIdIsEscapedInTheQuery) {
  open();
  screen->setBookKindForTesting(true, false, false);
  service_->service().clearLog();
  screen->getNewBookId([](const Ref<NSString>&) {});
  settle();
  ASSERT_EQ(paths().size(), 1u);
  // The id the service filed is made from the exact book id it was sent.
  std::string seen;
  screen->getNewBookId([&seen](const Ref<NSString>& id) { seen = id ? id->utf8() : ""; });
  settle();
  EXPECT_EQ(seen, CommentRoutes::exchangeIdFor(screen->bookId()->utf8()));
}

TEST_F(ReaderExchangeTest, SignUpUploadsAndLoginFetches) {
  open();
  int done = 0;
  hub->account()->registerWithEmail_password_block_failBlock("reader@example.com"_ns, "a long password"_ns,
                                                            [&done] { ++done; },
                                                            [&done](const Ref<NSString>&) { done += 100; });
  settle();
  ASSERT_EQ(done, 1);
  ASSERT_TRUE(hub->isLoggedIn());
  service_->service().clearLog();
  screen->settingViewControllerAccountSignupFinish(nullptr);
  settle();
  EXPECT_TRUE(sent("POST /sync/progress/upload")) << testing::PrintToString(paths());
  EXPECT_TRUE(sent("POST /sync/"));

  service_->service().clearLog();
  screen->settingViewControllerAccountLoginFinish(nullptr);
  settle();
  EXPECT_TRUE(sent("GET /sync/")) << testing::PrintToString(paths());
  EXPECT_FALSE(sent("POST /sync/"));
}

TEST_F(ReaderExchangeTest, OpeningFetchesAndClosingUploads) {
  int done = 0;
  hub->account()->registerWithEmail_password_block_failBlock("closer@example.com"_ns, "a long password"_ns,
                                                            [&done] { ++done; },
                                                            [&done](const Ref<NSString>&) { done += 100; });
  settle();
  ASSERT_EQ(done, 1);
  open();
  service_->service().clearLog();
  screen->viewDidAppear(false);
  settle();
  EXPECT_FALSE(sent("GET /sync/")) << "the fetch waits for the page to be up";
  TestKit::advance(0.2);
  settle();
  EXPECT_TRUE(sent("GET /sync/local/progress_j")) << testing::PrintToString(paths());
  // A second appearance (back from a panel) fetches nothing again.
  service_->service().clearLog();
  screen->viewDidAppear(false);
  TestKit::advance(0.2);
  settle();
  EXPECT_FALSE(sent("GET /sync/"));

  service_->service().clearLog();
  screen->prepareCloseBook();
  screen->onClose();
  screen = nullptr;
  settle();
  EXPECT_TRUE(sent("POST /sync/progress/upload")) << testing::PrintToString(paths());
}

TEST_F(ReaderExchangeTest, ClosingSignedOutSendsNothing) {
  open();
  service_->service().clearLog();
  screen->prepareCloseBook();
  screen->onClose();
  screen = nullptr;
  settle();
  EXPECT_TRUE(paths().empty()) << testing::PrintToString(paths());
}

}  // namespace

// For the panel tests: a fresh sandbox with the account's settings, the app
// bundle (strings and pictures) and a key window with a plain screen as its
// root, on the virtual clock.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace panels_test {

namespace fs = std::filesystem;

inline std::string corpus(const std::string& name) {
  return std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/" + name;
}

class PanelTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    sandbox_.emplace("reader-panels");
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    AccountManager::resetSharedManager();
    hub = AccountManager::sharedManager();
    hub->postInit();
  }
  void TearDown() override {
    TestKit::runUntilIdle();
    host = nullptr;
    window = nullptr;
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    sandbox_.reset();
    UITestCase::TearDown();
  }
  // The device, and a key window whose root is a plain screen.
  void use(const char* profile) {
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    window->setBackgroundColor(UIColor::colorWithWhite_alpha(0.85, 1));
    host = QVViewController::new_();
    window->setRootViewController(host);
    host->view()->setFrame(window->bounds());
    TestKit::runUntilIdle();
  }
  Ref<UserSettings> settings() { return hub->userSetting(); }

  Ref<AccountManager> hub;
  Ref<UIWindow> window;
  Ref<QVViewController> host;
  std::optional<test_support::TestSandbox> sandbox_;
};

// With the library and the engines, and a corpus book opened by the
// reader's data source at the 6 Plus's page size.
class BookPanelTest : public PanelTest {
 protected:
  static constexpr const char* kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  void SetUp() override {
    if (!fs::exists(kSerif)) GTEST_SKIP() << "fonts-dejavu-core is needed";
    if (!fs::exists(corpus("epub/moby-dick.epub"))) GTEST_SKIP() << "corpus absent";
    BookManagerDB::closeDatabase();
    BookManager::registerWithAccountManager();
    PanelTest::SetUp();
    DocKernelAdapter::setBookWrapperMakers({});
    QVEBridgeServices::install({});
    DocKernelAdapter::setScreenProvider(nullptr);
    ASSERT_TRUE(DocKernelAdapter::initialize(nsstr(SORVEL_BINARY_DIR)));
    started_ = true;
    DocKernelAdapter::registerFont_withPath("DejaVu Serif"_ns, nsstr(kSerif));
    DocKernelAdapter::setDefaultFont_withCharset("DejaVu Serif"_ns, 0);
    DocKernelAdapter::setBackupFont("DejaVu Serif"_ns);
  }
  void TearDown() override {
    if (started_) {
      releaseBookObjects();
      TestKit::runUntilIdle();
      closeBook();
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
    PanelTest::TearDown();
    BookManagerDB::closeDatabase();
  }
  // What holds engine objects, dropped before the book closes.
  virtual void releaseBookObjects() {}
  void openBook(const std::string& id, const std::string& file) {
    auto db = BookManagerDB::getDatabaseObject();
    ASSERT_TRUE(db->executeUpdate(nsstr("insert into BookInfo (BookID,ContentType,Format,BookType,Owner) values ('" +
                                        id + "','full',3,1,'')")));
    hub->bookManager()->initBooks();
    ds = ReadingViewDataSource::new_();
    Ref<NSString> error;
    ASSERT_TRUE(ds->loadBookWithID_path_error(nsstr(id), nsstr(corpus(file)), &error));
    ds->layoutWithFontSize_andRect(48, CGRectMake(0, 0, 1242, 2208));
    ds->pageBreaker()->waitUntilIdle();
  }
  void closeBook() {
    if (ds) ds->closeBook();
    ds = nullptr;
  }

  bool started_ = false;
  Ref<ReadingViewDataSource> ds;
};

}  // namespace panels_test

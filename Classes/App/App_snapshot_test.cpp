// Pictures of the shell's screens as a user sees them, compared with the
// goldens on the 6 Plus and the iPad: the splash with the launch image and
// with a startup picture, the main screen on each page and with its menu
// open (the store and discovery pages served by the local service with the
// corpus's books), a book's page opened from the store, and an alert of the
// coordinator.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/App/Header/QvReaderMainViewController.h"
#include "Classes/App/Header/SplashViewController.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Classes/Store/Header/QVJavaScriptApi.h"
#include "Classes/Store/Header/WebPageViewController.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Net/Header/NSHTTPCookieStorage.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Header/StoreBookRoutes.h"
#include "Platform/Foundation/Header/NSDate.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Graphics/Header/UIBezierPath.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace fs = std::filesystem;

namespace {

class AppSnapshotTest : public TestKit::UITestCase, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    sandbox_.emplace("app-snapshot");
    NSUserDefaults::resetStandardUserDefaults();
    AccountManager::resetSharedManager();
    TestKit::useProfile(GetParam());
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    SystemProfile::setPreferredLanguages({"zh-Hans"});
    NSBundle::mainBundle()->flushLocalizedStrings();
    window = TestKit::makeKeyWindow();
    // The store's pages come from the local service with the corpus's books
    // (the shared folder beside the tree), when it is there.
    service = std::make_unique<ServiceFixture>();
    ASSERT_TRUE(service->running());
    const std::string corpusEpub = std::string(SORVEL_CORPUS) + "/epub";
    for (const std::string& dir : {std::string("../shared/corpus/epub"), std::string("../../shared/corpus/epub"), corpusEpub})
      if (fs::is_directory(dir)) {
        StoreBookRoutes::setCatalogFolder(service->service(), fs::absolute(dir).string());
        hasCorpus = true;
        break;
      }
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(service->baseURL()),
                                                             kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    QVJavaScriptApi::installPageRuntime();
    QvAppURLProtocol::registerGlobal();
  }
  // The pages' loads and pictures, to the end.
  void Settle() {
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < 6; ++i) {
        NetEngine::shared().waitUntilIdle();
        TestKit::runUntilIdle();
      }
      TestKit::advance(0.5);
    }
  }
  void TearDown() override {
    window = nullptr;
    TestKit::runUntilIdle();
    NetEngine::shared().waitUntilIdle();
    TestKit::runUntilIdle();
    QvAppURLProtocol::unregisterGlobal();
    service.reset();
    QVServerURL::resetSharedInstance();
    NSHTTPCookieStorage::sharedHTTPCookieStorage()->removeAll();
    AccountManager::resetSharedManager();
    NSUserDefaults::resetStandardUserDefaults();
    sandbox_.reset();
    UITestCase::TearDown();
  }
  // A stored schedule whose one picture (a drawn poster) is downloaded.
  void StorePoster() {
    CGSize size = window->bounds().size;
    UIGraphicsBeginImageContextWithOptions(size, true, 1);
    auto c = UIGraphicsGetCurrentContext();
    CGContextSetFillColorWithColor(c, UIColor::colorWithRed_green_blue_alpha(0.16, 0.3, 0.5, 1)->CGColor());
    CGContextFillRect(c, CGRectMake(0, 0, size.width, size.height));
    CGContextSetFillColorWithColor(c, UIColor::colorWithRed_green_blue_alpha(1, 0.62, 0.2, 1)->CGColor());
    CGContextFillEllipseInRect(c, CGRectMake(size.width * 0.2, size.height * 0.25, size.width * 0.6, size.width * 0.6));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    auto dir = AccountManager::startupImageDir();
    fs::create_directories(dir->utf8());
    auto url = "http://pictures.example/poster.jpg"_ns;
    auto name = AccountManager::startupImageFilenameForURL(url);
    ASSERT_TRUE(UIImageJPEGRepresentation(image, 0.9)->writeToFile_atomically(dir->stringByAppendingPathComponent(name), true));
    double t = NSDate::date()->timeIntervalSince1970();
    auto record = NSDictionary::of({{"startup_pic"_ns, url},
                                    {"effective_date"_ns, NSNumber::numberWithDouble(t - 60)},
                                    {"expire_date"_ns, NSNumber::numberWithDouble(t + 86400)},
                                    {"action"_ns, "https://www.sorvel.example/hs/book/1"_ns}});
    auto schedule = NSDictionary::of(
        {{"Content"_ns, NSArray::of({record})}, {"LocalFile"_ns, NSDictionary::of({{url, name}})}});
    ASSERT_TRUE(schedule->writeToFile_atomically(AccountManager::startupImageConfigFile(), true));
  }
  Ref<SplashViewController> ShowSplash() {
    auto s = std::static_pointer_cast<SplashViewController>(SplashViewController::alloc()->init());
    window->setRootViewController(s);
    TestKit::runUntilIdle();
    TestKit::advance(0.6);
    return s;
  }
  std::optional<test_support::TestSandbox> sandbox_;
  Ref<UIWindow> window;
  std::unique_ptr<ServiceFixture> service;
  bool hasCorpus = false;
};

TEST_P(AppSnapshotTest, SplashWithTheLaunchImage) {
  ShowSplash();
  EXPECT_SNAPSHOT(window, "app_splash_launch");
}

TEST_P(AppSnapshotTest, SplashWithAStartupPicture) {
  StorePoster();
  auto s = ShowSplash();
  ASSERT_TRUE(s->hasStartupImage());
  ASSERT_TRUE(s->slipBtn() && !s->slipBtn()->isHidden());
  EXPECT_SNAPSHOT(window, "app_splash_startup");
}

TEST_P(AppSnapshotTest, MainScreenPagesAndMenu) {
  auto m = CoordinatingMediator::alloc()->init();
  window->setRootViewController(m->appRootViewController());
  m->requestViewChangeByTag(1);
  TestKit::advance(1.6);
  auto main = m->mainViewController();
  ASSERT_TRUE(main);
  for (NSInteger page : {0, 1, 2}) {
    main->setSelectedIndex(page);
    TestKit::advance(1);
    Settle();
    // Discovery and the store list the catalog: without the corpus, the
    // service's own books, against goldens of their own.
    const bool catalog = page != 2 && !hasCorpus;
    EXPECT_SNAPSHOT(window, "app_main_page" + std::to_string(page) + (catalog ? "_own_books" : ""));
  }
  main->setMainMenuHidden(false);
  TestKit::advance(1);
  EXPECT_SNAPSHOT(window, "app_main_menu");
  main->setMainMenuHidden(true);
  TestKit::advance(1);

  // A book that cannot open: the coordinator's alert over the main screen.
  // (The shared coordinator, made on first use, takes the queue over.)
  m->appRootViewController()->installAsAlertQueue();
  m->requestViewChangeByTag_parameters(4, NSDictionary::of({{"book_id"_ns, "missing"_ns}}));
  TestKit::advance(1);
  auto alertWindow = m->appRootViewController()->alertWindow();
  ASSERT_TRUE(alertWindow);
  EXPECT_SNAPSHOT(alertWindow, "app_open_failed_alert");
  QVAlertViewController::dismissWithClickedButtonIndex(0);
  TestKit::advance(1);
}

TEST_P(AppSnapshotTest, TheStoreHomeInTheMainScreenOpensABooksPage) {
  if (!hasCorpus) GTEST_SKIP() << "no corpus";
  auto m = CoordinatingMediator::alloc()->init();
  window->setRootViewController(m->appRootViewController());
  m->requestViewChangeByTag(1);
  TestKit::advance(1.6);
  auto main = m->mainViewController();
  ASSERT_TRUE(main);
  main->switchToBookStoreWithCompletion(nullptr);
  TestKit::advance(1);
  Settle();
  auto store = main->bookStorePageViewController();
  ASSERT_TRUE(store && store->loaded());
  EXPECT_FALSE(store->isShowErrorPage());
  EXPECT_SNAPSHOT(window, "store_main_home");
  // A tap on the featured book pushes its page.
  auto web = store->mainWebView();
  const std::string r = web->stringByEvaluatingJavaScriptFromString(
      "(function(){var r=document.getElementById('featured').getBoundingClientRect();"
      " return (r.left + 40) + ',' + (r.top + 40);})()"_ns)->utf8();
  ASSERT_NE(r.find(','), std::string::npos);
  TestKit::tap(TestKit::pointIn(web, CGPointMake(std::stod(r.substr(0, r.find(','))), std::stod(r.substr(r.find(',') + 1)))));
  TestKit::advance(1);
  Settle();
  auto detail = as<WebPageViewController>(main->navigationController()->topViewController());
  ASSERT_TRUE(detail);
  EXPECT_NE(detail->url()->utf8().find("/book/0?source=1&source_id="), std::string::npos) << detail->url()->utf8();
  EXPECT_TRUE(detail->loaded());
  EXPECT_SNAPSHOT(window, "store_main_detail");
}

INSTANTIATE_TEST_SUITE_P(Devices, AppSnapshotTest, ::testing::Values("iphone6plus", "ipad"));

}  // namespace

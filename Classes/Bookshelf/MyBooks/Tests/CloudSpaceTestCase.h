// The cloud space and the my-books container against the local service on
// the virtual clock: a passport account whose Books folder the tests fill,
// the library and the cloud shelf of the signed-in user, the app's bundle,
// a navigation controller with a screen below, and a one-at-a-time alert
// queue whose buttons the tests press.
#pragma once

#include <string>
#include <vector>

#include "Classes/BaseModule/Categories/Header/UIScrollView_FetchDataViews.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Controls/Header/QVProgressHUD.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Bookshelf/MyBooks/Header/CloudSpaceViewController.h"
#include "Classes/Bookshelf/MyBooks/Header/QVUserBooksViewController.h"

#include "Classes/Cloud/Header/CloudShelfManager.h"
#include "Classes/Cloud/Header/CloudSpaceQueues.h"
#include "Classes/Cloud/Header/LocalBookDownloadManager.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Classes/Server/Header/VelkanPassport.h"
#include "Classes/TestSupport/Header/TestAlertQueue.h"
#include "Classes/TestSupport/Personal/Header/PersonalServiceTestCase.h"
#include "Platform/Net/Header/Reachability.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/UIKit/Header/UIViewController.h"
#include "Service/Core/Header/DrvRoutes.h"

namespace mybooks_test {

using personal_test::S;

inline constexpr const char* kPassportUser = "reader";
inline std::string L(const char* key) { return S(NSLocalizedString(NSString::fromUTF8(key), nullptr)); }

using AlertQueue = test_support::TestAlertQueue;

class CloudSpaceTestCase : public personal_test::PersonalServiceTestCase {
 protected:
  void SetUp() override {
    PersonalServiceTestCase::SetUp();
    BookManagerDB::closeDatabase();
    Reachability::setSimulatedStatus(ReachableViaWiFi);
    BookManager::registerWithAccountManager();
    CloudShelfManager::registerWithAccountManager();
    CloudSpaceQueues::registerWithAccountManager();
    ASSERT_TRUE(AccountRoutes::addPassportUser(service->service(), kPassportUser, personal_test::kPassword));
    queue = AlertQueue::install();
  }
  void TearDown() override {
    settle();
    if (window) window->setRootViewController(nullptr);
    nav = nullptr;
    window = nullptr;
    QVAlertViewController::installQueue({});
    queue = nullptr;
    QvAppURLProtocol::setCloudSpaceProviders(nullptr, nullptr);
    QvAppURLProtocol::forgetCloudBooks();
    VelkanPassport::defaultPassport()->clearCloudRootId();
    Reachability::setSimulatedStatus(static_cast<NetworkStatus>(-1));
    PersonalServiceTestCase::TearDown();
    BookManagerDB::closeDatabase();
  }

  void passportSignIn() {
    int done = 0;
    hub()->account()->loginWithPassport_password_block_failBlock(
        NSString::fromUTF8(kPassportUser), NSString::fromUTF8(personal_test::kPassword), [&done] { ++done; },
        [&done](const Ref<NSString>&) { done += 100; });
    settle();
    ASSERT_EQ(done, 1);
    ASSERT_TRUE(hub()->isLoggedIn());
  }
  // Files of the Books folder, with their times (milliseconds); their ids.
  std::vector<std::string> seed(const std::vector<std::string>& names, const std::vector<long long>& times,
                                long long size = 4096) {
    return DrvRoutes::addBookFiles(service->service(), kPassportUser, names, "0123456789abcdef", size, times);
  }
  // Runs what the screens started (listings, quota threads, requests) and
  // the animations they scheduled.
  void run(double seconds = 1) {
    for (int i = 0; i < 4; ++i) {
      settle();
      TestKit::advance(seconds / 4);
    }
    settle();
  }
  // A navigation controller with a plain screen below the one pushed.
  void showOnNav(const Ref<UIViewController>& screen, const std::string& profile) {
    TestKit::useProfile(profile);
    hub();
    window = TestKit::makeKeyWindow();
    auto below = UIViewController::alloc()->init();
    nav = UINavigationController::alloc()->initWithRootViewController(below);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    nav->pushViewController_animated(screen, false);
    run();
    window->layoutIfNeeded();
  }
  std::string hud(const Ref<UIView>& host) {
    auto h = QVProgressHUD::HUDForView(host);
    return h && UIView_QVExtend::qvIsShowingHUD(host) ? S(h->labelText()) : "";
  }
  void press(NSInteger button) {
    ASSERT_TRUE(queue->front());
    QVAlertViewController::dismissWithClickedButtonIndex(button);
    TestKit::runUntilIdle();
  }
  static std::vector<std::string> names(const Ref<NSArray>& entries) {
    std::vector<std::string> out;
    for (const id& o : *entries) out.push_back(S(as<NSString>(as<NSDictionary>(o)->objectForKey("name"_ns))));
    return out;
  }
  Ref<BookManager> library() { return hub()->bookManager(); }

  Ref<UIWindow> window;
  Ref<UINavigationController> nav;
  Ref<AlertQueue> queue;
};

}  // namespace mybooks_test

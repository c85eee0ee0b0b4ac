// How the purchase side's questions look: the sign-in prompt of an
// anonymous buyer and the large-download question.
#include <gtest/gtest.h>

#include "Classes/Purchase/Header/StorePurchaseTask.h"
#include "Classes/Purchase/Tests/PurchaseTestSupport.h"
#include "Classes/Account/Header/UserSettings.h"

namespace {

using namespace purchase_test;

class PurchaseSnapshotTest : public PurchaseTest {
 protected:
  void SetUp() override {
    PurchaseTest::SetUp();
    window = TestKit::makeKeyWindow();
  }
  void TearDown() override {
    for (auto& a : alerts->alerts)
      if (a->isViewLoaded()) a->view()->removeFromSuperview();
    alerts->alerts.clear();
    window = nullptr;
    PurchaseTest::TearDown();
  }
  // The front alert as it looks; then its button is pressed.
  void expectFront(const char* name, NSInteger button) {
    auto alert = alerts->front();
    ASSERT_TRUE(alert);
    auto view = alert->view();
    view->setFrame(view->bounds());
    view->layoutIfNeeded();
    EXPECT_SNAPSHOT(view, name);
    alerts->press(button);
    view->removeFromSuperview();
  }
  Ref<UIWindow> window;
};

TEST_F(PurchaseSnapshotTest, SignInPromptAndLargeDownloadQuestion) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    // Nobody signed in, not even anonymously: the prompt comes first.
    auto task = StorePurchaseTask::alloc()->initWithBookID_revision_contentType_title_coverURL_bookURL(
        "SNAP1"_ns, "1"_ns, "full"_ns, "Moby-Dick"_ns, nullptr, "http://127.0.0.1/x.epub"_ns);
    task->purchase();
    settle();
    expectFront("purchase_login_prompt", 1);  // sign in: the task ends
    EXPECT_EQ(task->lastState(), StorePurchaseStateFailed);

    Reachability::setSimulatedStatus(ReachableViaWWAN);
    hub->userSetting()->setDownloadWifiOnly(false);
    auto path = (root_ / "large.epub").string();
    std::ofstream(path).close();
    std::filesystem::resize_file(path, DownloadManager::kLargeDownloadBytes + 1);
    auto book = storeBook(std::string("BIG") + profile, path);
    ASSERT_TRUE(lib->addStoreBookInfo(book));
    downloads->addDownloadTaskByBookInfo(book);
    settle();
    expectFront("purchase_large_download", 0);  // go on
    downloads->cancelDownloadTaskByBookInfo(book);
    settle();
  }
}

}  // namespace

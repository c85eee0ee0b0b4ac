// What the second device's shelf shows after a sync brought A's books.
#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Bookshelf/Header/BookShelfViewController.h"
#include "Classes/Cloud/CloudShelfSupport_test.h"
#include "Platform/UIKit/Header/UIWindow.h"

using namespace cloud_test;

namespace {

class CloudShelfSnapshotTest : public CloudShelfTestCase {
 protected:
  void TearDown() override {
    if (shelf_ && shelf_->isViewLoaded()) shelf_->view()->removeFromSuperview();
    shelf_ = nullptr;
    if (main_) main_->view()->removeFromSuperview();
    main_ = nullptr;
    window_ = nullptr;
    BookShelfViewController::installShell({});
    CloudShelfTestCase::TearDown();
  }

  // B's shelf page under a main screen's toolbar, as the app shows it.
  Ref<UIView> showShelf() {
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    window_ = TestKit::makeKeyWindow();
    main_ = QVViewController::new_();
    main_->view()->setFrame(window_->bounds());
    auto toolbar = UIView::alloc()->initWithFrame(CGRectMake(0, 0, window_->bounds().size.width, 64));
    main_->view()->addSubview(toolbar);
    window_->addSubview(main_->view());
    BookShelfShellAnswers a;
    Weak<QVViewController> wm = main_;
    a.mainViewController = [wm]() -> Ref<UIViewController> { return wm.lock(); };
    Weak<UIView> wt = toolbar;
    a.mainToolbarView = [wt] { return wt.lock(); };
    a.activeControllerType = [] { return 1; };
    a.mainSelectedIndex = [] { return 2; };
    a.defaultNavView = [wm]() -> Ref<UIView> {
      auto m = wm.lock();
      return m ? m->view() : nullptr;
    };
    BookShelfViewController::installShell(std::move(a));
    shelf_ = BookShelfViewController::new_();
    const CGRect b = main_->view()->bounds();
    shelf_->view()->setFrame(CGRectMake(0, 64, b.size.width, b.size.height - 64));
    main_->view()->insertSubview_atIndex(shelf_->view(), 0);
    shelf_->viewWillAppear(false);
    shelf_->viewDidAppear(false);
    for (int i = 0; i < 4; ++i) {
      TestKit::advance(0.35);
      settle();
    }
    shelf_->view()->layoutIfNeeded();
    return window_;
  }

  void shareAndShow(const char* profile);

  Ref<UIWindow> window_;
  Ref<QVViewController> main_;
  Ref<BookShelfViewController> shelf_;
};

// A shares p1 (in "Sea"), p2, p3, s1 and f1; B syncs once and shows them.
void CloudShelfSnapshotTest::shareAndShow(const char* profile) {
  use("A");
  passportSignIn();
  ASSERT_EQ(fullSync(), (std::vector<int>{0, 1}));
  for (const char* id : {"p1", "p2", "p3"}) addPurchased(id);
  addPurchased("s1", true);
  shelf()->addCloudBookToShelf(f1CloudID());
  auto sea = library()->createBookGroup("Sea"_ns);
  auto p1 = book("p1");
  p1->setBookGroupId(sea->bookGroupID());
  library()->updateBookInfo(p1);
  ASSERT_EQ(fullSync(), (std::vector<int>{0, 1}));
  use("B", profile);
  passportSignIn();
  ASSERT_EQ(fullSync(), (std::vector<int>{0, 1}));
  ASSERT_EQ(groupOf(book("p1")), "Sea");
  ASSERT_EQ(library()->allBookInfos()->count(), 5u);
  EXPECT_SNAPSHOT(showShelf(), "cloud_shelf_after_sync");
}

TEST_F(CloudShelfSnapshotTest, IPhone6Plus) { shareAndShow("iphone6plus"); }
TEST_F(CloudShelfSnapshotTest, IPad) { shareAndShow("ipad"); }

}  // namespace

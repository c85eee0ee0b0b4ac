// For the shelf screen's tests: a fresh device folder, account hub and
// library per test, a main screen stand-in with a toolbar, the shell's
// answers recorded, a one-at-a-time alert queue whose buttons tests press,
// and a data source that counts its loads.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Controls/Header/QVProgressHUD.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Bookshelf/Header/BookShelfAddMoreViewController.h"
#include "Classes/Bookshelf/Header/BookShelfGroupViewController.h"
#include "Classes/Bookshelf/Header/BookShelfViewController.h"
#include "Classes/Cloud/Header/CloudShelfManager.h"
#include "Classes/Cloud/Header/LocalBookDownloadManager.h"
#include "Classes/Cloud/Header/LocalBookUploadManager.h"
#include "Classes/Cloud/Header/RecordingCloudQueues.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Purchase/Header/RecordingDownloadManager.h"
#include "Classes/TestSupport/Header/TestAlertQueue.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIRender.h"

namespace shelf_screen_test {

inline std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }
inline std::string L(const char* key) { return S(NSLocalizedString(NSString::fromUTF8(key), nullptr)); }

// Stands in the hub's cloud-shelf slot: counts what the shelf asks of it.
class CloudShelfRecorder : public CloudShelfManager {
  NS_CLASS(CloudShelfRecorder, CloudShelfManager)
 public:
  void syncCloudShelf() override { ++syncs; }
  void pushToCloudAndSyncIfFailed() override { ++pushes; }
  void attachWithLocalBooks() override { ++attaches; }
  bool synchronizedAtLeastOnce() const override { return synchronized; }
  static void registerWithAccountManager() {
    AccountManager::registerMaker<AccountManagerSlot::cloudShelfManager, CloudShelfManager>(
        [](const Ref<AccountManager>&) -> Ref<CloudShelfManager> { return CloudShelfRecorder::alloc()->init(); });
  }
  static Ref<CloudShelfRecorder> of(const Ref<AccountManager>& hub) {
    return std::static_pointer_cast<CloudShelfRecorder>(hub->cloudShelfManager());
  }
  int syncs = 0, pushes = 0, attaches = 0;
  bool synchronized = false;
};

class CountingSource : public BookShelfDataSource {
  NS_CLASS(CountingSource, BookShelfDataSource)
 public:
  void loadBooksWithAnimation(bool animated) override {
    ++loads;
    BookShelfDataSource::loadBooksWithAnimation(animated);
  }
  int loads = 0;
};

using test_support::TestAlertQueue;

class ScreenTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    BookManagerDB::closeDatabase();
    root_ = sandbox_.emplace("shelf-screen").path();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    AccountManager::resetSharedManager();
    BookManager::registerWithAccountManager();
    CloudShelfRecorder::registerWithAccountManager();
    hub = AccountManager::sharedManager();
    hub->postInit();
    wireLibrary();
    queue = TestAlertQueue::install();
    window = TestKit::makeKeyWindow();
    main = QVViewController::new_();
    main->view()->setFrame(window->bounds());
    toolbar = UIView::alloc()->initWithFrame(CGRectMake(0, 0, window->bounds().size.width, 64));
    main->view()->addSubview(toolbar);
    window->addSubview(main->view());
    installShell();
  }

  void TearDown() override {
    TestKit::runUntilIdle();
    if (shelf && shelf->isViewLoaded()) shelf->view()->removeFromSuperview();
    shelf = nullptr;
    if (main) main->view()->removeFromSuperview();
    main = nullptr;
    toolbar = nullptr;
    window = nullptr;
    queue = nullptr;
    QVAlertViewController::installQueue({});
    BookShelfViewController::installShell({});
    BookShelfViewController::setWiFiTransferMaker(nullptr);
    CloudShelfManager::setShelfStateAnswer(nullptr);
    lib = nullptr;
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    BookManager::setHost(nullptr);
    sandbox_.reset();
    UITestCase::TearDown();
  }

  void wireLibrary() {
    lib = hub->bookManager();
    ASSERT_TRUE(lib);
    store = RecordingDownloadManager::new_();
    cloudDownloads = RecordingLocalBookDownloadManager::new_();
    uploads = RecordingLocalBookUploadManager::new_();
    lib->setDownloadManager(store);
    lib->setLocalDownloadManager(cloudDownloads);
    lib->setLocalUploadManager(uploads);
  }

  void installShell() {
    BookShelfShellAnswers a;
    a.requestViewChange = [this](int32_t tag, const Ref<NSDictionary>& p) { requests.push_back({tag, p}); };
    a.activeControllerType = [this] { return activeType; };
    Weak<QVViewController> wm = main;
    a.mainViewController = [wm]() -> Ref<UIViewController> { return wm.lock(); };
    Weak<UIView> wt = toolbar;
    a.mainToolbarView = [wt] { return wt.lock(); };
    a.mainSelectedIndex = [this] { return selectedIndex; };
    a.enableMainScroll = [this](bool e) { scrollEnabled.push_back(e); };
    a.setMainStatusBarStyle = [this](int32_t s) { statusStyles.push_back(s); };
    a.defaultNavView = [wm]() -> Ref<UIView> {
      auto m = wm.lock();
      return m ? m->view() : nullptr;
    };
    a.pushOnMainNavigation = [this](const Ref<UIViewController>& c) { pushed.push_back(c); };
    BookShelfViewController::installShell(std::move(a));
  }

  // The shelf page in the main screen, appeared, its first load done.
  void makeShelf(const Ref<BookShelfDataSource>& source = nullptr) {
    shelf = BookShelfViewController::new_();
    if (source) shelf->setShelfDataSource(source);
    if (source) {
      source->setDelegate(Weak<BookShelfDataSourceDelegate>(shelf));
      source->setBookShlefController(Weak<BookShelfDataSourceOwner>(shelf));
    }
    // The page sits below the main screen's toolbar, as in the paged container.
    const CGRect b = main->view()->bounds();
    const CGFloat top = toolbar->frame().size.height;
    shelf->view()->setFrame(CGRectMake(0, top, b.size.width, b.size.height - top));
    main->view()->insertSubview_atIndex(shelf->view(), 0);
    shelf->viewWillAppear(false);
    shelf->viewDidAppear(false);
    settle();
  }
  void settle() {
    TestKit::advance(0.35);
    TestKit::runUntilIdle();
    shelf->view()->layoutIfNeeded();
    shelf->collectionView()->layoutIfNeeded();
  }

  void logIn() {
    NSUserDefaults::standardUserDefaults()->setObject_forKey(
        NSDictionary::of({{"user"_ns, "reader01"_ns}, {"anonymous"_ns, box(false)}}),
        kLastAccountDefaultsKey);
    AccountSettings::alloc()->initWithUserID_anonymous("reader01"_ns, false)->setToken("t0k3n"_ns);
    hub->accountDidLogin();
    ASSERT_TRUE(hub->isLoggedIn());
    wireLibrary();
  }

  Ref<BookInfo> addBook(const std::string& title, long long group = 0, NSInteger status = 5, NSInteger cloud = 0x01,
                        const char* name = nullptr) {
    std::string bytes = "book " + title + " " + std::to_string(counter()++);
    auto file = name ? std::string(name) : "b" + std::to_string(counter()++) + ".txt";
    auto book = lib->importExternalData_fileName(NSData::dataWithBytes_length(bytes.data(), bytes.size()),
                                                 NSString::fromUTF8(file));
    EXPECT_TRUE(book);
    if (!book) return nullptr;
    book->setTitle(NSString::fromUTF8(title));
    book->setBookGroupId(group);
    book->setDownloadStatus(status);
    book->setCloudStatus(cloud);
    EXPECT_TRUE(lib->updateBookInfo(book));
    return book;
  }
  Ref<BookGroup> addGroup(const std::string& name) {
    auto g = lib->createBookGroup(NSString::fromUTF8(name));
    EXPECT_TRUE(g);
    return g;
  }

  // Puts books and groups in this shelf order (first listed first).
  void arrange(const std::vector<id>& items) {
    long long n = static_cast<long long>(items.size());
    for (const id& it : items) {
      if (auto b = as<BookInfo>(it)) {
        b->setSortedIndex(n);
        lib->updateBookInfo(b);
      } else if (auto g = as<BookGroup>(it)) {
        g->setSortedIndex(n);
      }
      --n;
    }
  }

  Ref<BookShelfCollectionViewCell> cellAt(NSInteger item, const Ref<UICollectionView>& grid = nullptr) {
    auto cv = grid ? grid : shelf->collectionView();
    return as<BookShelfCollectionViewCell>(cv->cellForItemAtIndexPath(NSIndexPath::indexPathForItem_inSection(item, 0)));
  }
  Ref<NSIndexPath> path(NSInteger item) { return NSIndexPath::indexPathForItem_inSection(item, 0); }
  // What the grid lists now, titles and [group names].
  std::vector<std::string> listed(const Ref<UICollectionView>& grid = nullptr) {
    auto cv = grid ? grid : shelf->collectionView();
    std::vector<std::string> out;
    for (NSInteger i = 0; i < cv->numberOfItemsInSection(0); ++i) {
      auto c = cellAt(i, cv);
      if (!c) out.push_back("?");
      else if (c->groupInfo()) out.push_back("[" + S(c->groupInfo()->groupName()) + "]");
      else out.push_back(S(c->bookInfo() ? c->bookInfo()->title() : nullptr));
    }
    return out;
  }
  std::string hud() {
    auto h = QVProgressHUD::HUDForView(shelf->view());
    return h && UIView_QVExtend::qvIsShowingHUD(shelf->view()) ? S(h->labelText()) : "";
  }
  void press(NSInteger button) {
    ASSERT_TRUE(queue->front());
    QVAlertViewController::dismissWithClickedButtonIndex(button);
    TestKit::runUntilIdle();
  }
  void tapItem(NSInteger item) {
    auto cv = shelf->collectionView();
    if (cv->collectionDelegate().lock()->collectionView_shouldSelectItemAtIndexPath(cv, path(item))) {
      cv->selectItemAtIndexPath_animated_scrollPosition(path(item), false, UICollectionViewScrollPositionNone);
      shelf->collectionView_didSelectItemAtIndexPath(cv, path(item));
    }
    TestKit::runUntilIdle();
  }

  struct Request {
    int32_t tag;
    Ref<NSDictionary> parameters;
  };
  Ref<AccountManager> hub;
  Ref<BookManager> lib;
  Ref<RecordingDownloadManager> store;
  Ref<RecordingLocalBookDownloadManager> cloudDownloads;
  Ref<RecordingLocalBookUploadManager> uploads;
  Ref<TestAlertQueue> queue;
  Ref<UIWindow> window;
  Ref<QVViewController> main;
  Ref<UIView> toolbar;
  Ref<BookShelfViewController> shelf;
  std::vector<Request> requests;
  std::vector<bool> scrollEnabled;
  std::vector<int32_t> statusStyles;
  std::vector<Ref<UIViewController>> pushed;
  int32_t activeType = 1;
  NSInteger selectedIndex = 2;
  std::filesystem::path root_;
  std::optional<test_support::TestSandbox> sandbox_;

  static int& counter() {
    static int n = 0;
    return n;
  }
};

}  // namespace shelf_screen_test

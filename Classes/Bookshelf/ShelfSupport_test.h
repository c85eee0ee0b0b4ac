// For the shelf's tests: a fresh device folder and account hub per test, a
// library filled by the test, and a screen stand-in that owns the data
// source and reports what it is told.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/Bookshelf/Header/BookShelfDataSource.h"
#include "Classes/Cloud/Header/LocalBookDownloadManager.h"
#include "Classes/Cloud/Header/RecordingCloudQueues.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Purchase/Header/RecordingDownloadManager.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIRender.h"

namespace shelf_test {

inline std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }

// A content view of a fixed size that remembers what the cell passed on.
class FakeContent : public BookShelfCellContentView {
  NS_CLASS(FakeContent, BookShelfCellContentView)
 public:
  void allowCombineCells(bool a) override { combine = a; }
  void reloadCover() override { ++reloads; }
  void setStatusIndicator() override { ++statusUpdates; }
  void stopIndicatorAnimations() override { ++stops; }
  bool combine = false;
  int reloads = 0, statusUpdates = 0, stops = 0;
};

class FakeShelf : public NSObject,
                  public BookShelfDataSourceOwner,
                  public BookShelfGroupShowing,
                  public UICollectionViewDelegate {
  NS_CLASS(FakeShelf, NSObject)
 public:
  NSInteger state = 0;
  int32_t mode = 1;
  bool dragging = false;
  long long current = 0;
  Ref<UICollectionView> view;
  Ref<BookGroup> opened;
  Ref<UICollectionView> openedView;
  Ref<UIView> loginBar = UIView::new_();
  std::vector<Ref<BookGroup>> openedNew;

  NSInteger shelfState() override { return state; }
  void setShelfState(NSInteger s) override { state = s; }
  Ref<UICollectionView> collectionView() override { return view; }
  Ref<BookGroup> openedGroup() override { return opened; }
  Ref<UICollectionView> openedGroupCollectionView() override { return openedView; }
  Ref<UIView> loginBarView() override { return loginBar; }
  void openGroupWithNewGroup(const Ref<BookGroup>& g) override { openedNew.push_back(g); }
  int32_t shelfMode() override { return mode; }
  bool isDraggingItem() override { return dragging; }
  long long currentGroupId() override { return current; }
  Ref<BookShelfCellContentView> bookContentForCell(const Ref<BookShelfCollectionViewCell>&) override {
    auto v = FakeContent::alloc();
    v->initWithFrame(CGRectMake(5, 5, 90, 140));
    return v;
  }
  Ref<BookShelfCellContentView> groupContentForCell(const Ref<BookShelfCollectionViewCell>&) override {
    auto v = FakeContent::alloc();
    v->initWithFrame(CGRectMake(5, 5, 90, 140));
    return v;
  }
};

// A group view's screen: shows the list of one group.
class FakeGroupScreen : public NSObject, public BookShelfGroupShowing, public UICollectionViewDelegate {
  NS_CLASS(FakeGroupScreen, NSObject)
 public:
  long long current = 0;
  long long currentGroupId() override { return current; }
};

inline Ref<UICollectionView> MakeCollectionView(const Ref<BookShelfDataSource>& source,
                                                const Weak<UICollectionViewDelegate>& delegate) {
  auto layout = UICollectionViewFlowLayout::new_();
  layout->setItemSize(CGSizeMake(100, 150));
  auto cv = UICollectionView::alloc()->initWithFrame_collectionViewLayout(CGRectMake(0, 0, 375, 600), layout);
  cv->registerClass_forCellWithReuseIdentifier<BookShelfCollectionViewCell>(BookShelfDataSource::kCellIdentifier);
  cv->setDataSource(Weak<UICollectionViewDataSource>(source));
  cv->setDelegate(delegate);
  return cv;
}

// Writes the view's picture, on white with a margin, under
// snapshots/shelf/<profile>/ of the build for a person to look at.
inline void Keep(const Ref<UIView>& view, const std::string& name) {
  auto dir = std::filesystem::path(SORVEL_SNAPSHOT_DIR) / "shelf" / TestKit::currentProfile().name;
  std::filesystem::create_directories(dir);
  const CGRect old = view->frame();
  auto superview = view->superview();
  auto page = UIView::alloc()->initWithFrame(CGRectMake(0, 0, old.size.width + 24, old.size.height + 24));
  page->setBackgroundColor(UIColor::whiteColor());
  page->addSubview(view);
  view->setFrame(CGRectMake(12, 12, old.size.width, old.size.height));
  auto png = UIImagePNGRepresentation(renderView(page, TestKit::currentProfile().scale));
  view->removeFromSuperview();
  view->setFrame(old);
  if (superview) superview->addSubview(view);
  ASSERT_TRUE(png);
  png->writeToFile_atomically(NSString::fromUTF8((dir / (name + ".png")).string()), true);
}

class ShelfTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    BookManagerDB::closeDatabase();
    root_ = sandbox_.emplace("shelf-test").path();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    AccountManager::resetSharedManager();
    BookManager::registerWithAccountManager();
    hub = AccountManager::sharedManager();
    hub->postInit();
    lib = hub->bookManager();
    ASSERT_TRUE(lib);
    shelf = FakeShelf::new_();
    source = BookShelfDataSource::new_();
    source->setBookShlefController(Weak<BookShelfDataSourceOwner>(shelf));
    shelf->view = MakeCollectionView(source, Weak<UICollectionViewDelegate>(shelf));
    window = TestKit::makeKeyWindow();
    window->addSubview(shelf->view);
  }
  void TearDown() override {
    TestKit::runUntilIdle();
    if (shelf) shelf->view->removeFromSuperview();
    source = nullptr;
    shelf = nullptr;
    lib = nullptr;
    hub = nullptr;
    window = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    BookManager::setHost(nullptr);
    sandbox_.reset();
    UITestCase::TearDown();
  }

  void setFilter(NSInteger f) { hub->userSetting()->setBookShelfStatusFilter(f); }

  // A book of the library: side-loaded and on the device unless told.
  Ref<BookInfo> addBook(const std::string& title, long long group = 0, NSInteger status = 5,
                        const char* contentType = "", NSInteger cloud = 0x01) {
    std::string bytes = "book " + title + " " + std::to_string(counter()++);
    auto book = lib->importExternalData_fileName(NSData::dataWithBytes_length(bytes.data(), bytes.size()),
                                                 NSString::fromUTF8("b" + std::to_string(counter()++) + ".txt"));
    EXPECT_TRUE(book);
    if (!book) return nullptr;
    book->setTitle(NSString::fromUTF8(title));
    book->setBookGroupId(group);
    book->setDownloadStatus(status);
    book->setContentType(NSString::fromUTF8(contentType));
    book->setCloudStatus(cloud);
    EXPECT_TRUE(lib->updateBookInfo(book));
    return book;
  }
  Ref<BookGroup> addGroup(const std::string& name) {
    auto g = lib->createBookGroup(NSString::fromUTF8(name));
    EXPECT_TRUE(g);
    return g;
  }
  // Titles (books) and names (groups) of a list, in order.
  std::vector<std::string> names(long long groupID) {
    std::vector<std::string> out;
    auto it = source->allCellData().find(groupID);
    if (it == source->allCellData().end()) return out;
    for (const id& item : *it->second) {
      if (auto b = as<BookInfo>(item)) out.push_back(S(b->title()));
      else if (auto g = as<BookGroup>(item)) out.push_back("[" + S(g->groupName()) + "]");
    }
    return out;
  }
  Ref<NSDictionary> orderFile(bool books) {
    return NSDictionary::dictionaryWithContentsOfFile(books ? AccountManager::coverSequencePath()
                                                            : AccountManager::groupSequencePath());
  }
  long long entry(bool books, long long key) {
    auto d = orderFile(books);
    auto n = d ? d->objectForKeyAs<NSNumber>(NSString::stringWithFormat("%ld", static_cast<long>(key))) : nullptr;
    return n ? n->longLongValue() : -999;
  }
  bool inLibrary(const Ref<BookGroup>& g) { return lib->bookGroupById(g->bookGroupID()) != nullptr; }

  Ref<AccountManager> hub;
  Ref<BookManager> lib;
  Ref<FakeShelf> shelf;
  Ref<BookShelfDataSource> source;
  Ref<UIWindow> window;
  std::filesystem::path root_;
  std::optional<test_support::TestSandbox> sandbox_;

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
};

}  // namespace shelf_test

// A bought store book on the main screen's shelf page: the purchase hands
// it to the library's real download queue, which fetches it from the local
// service; its cell shows it queued, then its progress up to 100 %, and
// the downloaded book opens on the reading screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/Bookshelf/Header/BookCoverCellView.h"
#include "Classes/Bookshelf/Header/BookShelfViewController.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVBookFileProbe.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Purchase/Header/DownloadManager.h"
#include "Classes/Purchase/Header/StorePurchaseTask.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/Net/Header/Reachability.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"
#include "Service/Core/Header/PurchaseRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"

namespace fs = std::filesystem;

namespace {
constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
constexpr char kSalt[] = "0123456789abcdef0123456789abcdef";
std::string Corpus(const std::string& name) { return std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/" + name; }
std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What the cover of the book's cell showed after the shelf took a notice.
struct Seen {
  std::string name;
  bool indicator = false, animating = false;
  float progress = -1;
  float told = -1;  // the fraction the notice carried
};

class ShelfStoreDownloadTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    if (!fs::exists(kSerif)) GTEST_SKIP() << "fonts-dejavu-core is needed";
    if (!fs::exists(Corpus("epub/moby-dick.epub"))) GTEST_SKIP() << "no corpus";
    ASSERT_TRUE(reading_screen_test::startReadingDevice("shelf-store-download", SORVEL_APP_BUNDLE, SORVEL_BINARY_DIR,
                                                        &root_, &hub));
    engine_ = true;
    service = std::make_unique<ServiceFixture>();
    ASSERT_TRUE(service->running());
    service->service().setSetting(PurchaseRoutes::kCollectSaltSetting, kSalt);
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject_forKey(NSString::fromUTF8(service->baseURL()), kServerCustomURLKey);
    defaults->setObject_forKey(NSString::fromUTF8(kSalt), kDownloadReportSaltInfoKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    Reachability::setSimulatedStatus(ReachableViaWiFi);
    BookManager::setBookFileProbe(QVBookFileProbe::new_());
    lib = hub->bookManager();
    ASSERT_TRUE(lib);
    queue = DownloadManager::alloc()->initWithBookManager(lib);
    lib->setDownloadManager(queue);

    TestKit::useProfile("iphone6plus");
    hub->userSetting()->setBookShelfViewMode(0);
    hub->userSetting()->setHelpBookShelf(true);
    window = TestKit::makeKeyWindow();
    CoordinatingMediator::resetSharedInstance();
    m = CoordinatingMediator::sharedInstance();
    window->setRootViewController(m->appRootViewController());
    m->requestViewChangeByTag(1);
    TestKit::advance(1.1);
    TestKit::runUntilIdle();
  }
  void TearDown() override {
    if (m) {
      if (auto r = m->readingScreen()) {
        r->prepareCloseBook();
        r->onClose();
      }
      m->animatedCloseBookWithCompletion(nullptr);
    }
    m = nullptr;
    window = nullptr;
    if (service) settle();
    if (queue) queue->cancelAllTasks();
    queue = nullptr;
    lib = nullptr;
    TestKit::runUntilIdle();
    CoordinatingMediator::resetSharedInstance();
    BookManager::setBookFileProbe(nullptr);
    Reachability::setSimulatedStatus(-1);
    if (service) {
      service.reset();
      QVServerURL::resetSharedInstance();
      auto defaults = NSUserDefaults::standardUserDefaults();
      defaults->removeObjectForKey(kServerCustomURLKey);
      defaults->removeObjectForKey(kDownloadReportSaltInfoKey);
    }
    if (engine_) {
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    std::error_code ec;
    fs::remove_all(root_, ec);
    UITestCase::TearDown();
  }
  void settle() {
    for (int i = 0; i < 8; ++i) {
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
    }
  }
  Ref<BookShelfCollectionViewCell> cellOf(const Ref<BookShelfViewController>& shelf, const Ref<NSString>& bookID) {
    auto grid = shelf->collectionView();
    for (NSInteger i = 0; i < grid->numberOfItemsInSection(0); ++i) {
      auto cell = as<BookShelfCollectionViewCell>(grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem_inSection(i, 0)));
      if (cell && cell->bookInfo() && cell->bookInfo()->bookID()->isEqualToString(bookID)) return cell;
    }
    return nullptr;
  }
  static Seen look(const std::string& name, const Ref<BookShelfCollectionViewCell>& cell) {
    Seen s;
    s.name = name;
    auto cover = cell ? as<BookCoverCellView>(cell->coverCell()) : nullptr;
    auto d = cover ? cover->downloadIndicator() : nullptr;
    s.indicator = d && !d->isHidden();
    if (d) {
      s.animating = d->animating();
      s.progress = d->progress();
    }
    return s;
  }

  std::unique_ptr<ServiceFixture> service;
  Ref<AccountManager> hub;
  Ref<BookManager> lib;
  Ref<DownloadManager> queue;
  Ref<UIWindow> window;
  Ref<CoordinatingMediator> m;
  fs::path root_;
  bool engine_ = false;
};
}  // namespace

TEST_F(ShelfStoreDownloadTest, ABoughtBookIsQueuedFetchedToTheEndAndOpensFromItsCell) {
  const std::string source = Corpus("epub/moby-dick.epub");
  PurchaseRoutes::setBookFile(service->service(), "MOBY", source);
  auto main = m->mainViewController();
  ASSERT_TRUE(main);
  auto shelf = as<BookShelfViewController>(main->bookShelfViewController());
  ASSERT_TRUE(shelf) << "the main screen's shelf page";
  main->switchToBookShelf();
  TestKit::advance(0.5);

  // The queue holds the book back a while, so its cell can be seen queued.
  queue->setSuspended(true);
  auto task = StorePurchaseTask::alloc()->initWithBookID_revision_contentType_title_coverURL_bookURL(
      "MOBY"_ns, "3"_ns, "full"_ns, "Moby-Dick"_ns, nullptr,
      NSString::fromUTF8(PurchaseRoutes::bookFileURL(service->service(), "MOBY", "epub")));
  ASSERT_TRUE(task->finishPurchase());
  EXPECT_EQ(task->lastState(), StorePurchaseStateFinished);
  TestKit::advance(0.5);
  TestKit::runUntilIdle();
  window->layoutIfNeeded();
  shelf->collectionView()->layoutIfNeeded();
  auto book = lib->getBookInfoByBookID("MOBY"_ns);
  ASSERT_TRUE(book);
  ASSERT_TRUE(cellOf(shelf, "MOBY"_ns)) << "the shelf lists the bought book";
  Seen queued = look("queued", cellOf(shelf, "MOBY"_ns));
  EXPECT_EQ(book->downloadStatus(), kDownloadWaiting);
  EXPECT_TRUE(queued.indicator);
  EXPECT_FALSE(queued.animating);
  EXPECT_FLOAT_EQ(queued.progress, 0);

  // Each notice of the queue, as the cell shows it once the shelf took it
  // (this observer comes after the shelf's).
  std::vector<Seen> seen;
  std::vector<id> tokens;
  for (const Ref<NSString>& name :
       {Ref<NSString>(DownloadManagerDidStartDownloadNotification), Ref<NSString>(DownloadManagerDidReceiveBytesNotification),
        Ref<NSString>(DownloadManagerDidFinishDownloadNotification),
        Ref<NSString>(DownloadManagerDidFailedDownloadNotification)}) {
    tokens.push_back(NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
        name, queue, nullptr, [&, this](const Ref<NSNotification>& note) {
          seen.push_back(look(note->name()->utf8(), cellOf(shelf, "MOBY"_ns)));
          auto info = note->userInfo();
          auto loaded = info ? info->objectForKeyAs<NSNumber>(kDownloadLoadedBytesKey) : nullptr;
          auto total = info ? info->objectForKeyAs<NSNumber>(kDownloadTotalBytesKey) : nullptr;
          if (loaded && total && total->longLongValue() > 0)
            seen.back().told = static_cast<float>(loaded->longLongValue()) / static_cast<float>(total->longLongValue());
        }));
  }
  queue->setSuspended(false);
  for (int i = 0; i < 200 && book->downloadStatus() != kDownloadFinished && book->downloadStatus() != kDownloadFailed; ++i)
    settle();
  for (const auto& t : tokens) NSNotificationCenter::defaultCenter()->removeObserver(t);
  ASSERT_EQ(book->downloadStatus(), kDownloadFinished);

  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front().name, S(DownloadManagerDidStartDownloadNotification));
  EXPECT_EQ(seen.back().name, S(DownloadManagerDidFinishDownloadNotification));
  EXPECT_FALSE(seen.back().indicator) << "downloaded: the badge goes";
  // On the loopback the bytes may come in one burst: each notice's share
  // is what the cell shows, whatever the steps were.
  std::vector<float> progress;
  for (size_t i = 1; i + 1 < seen.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(seen[i].name, S(DownloadManagerDidReceiveBytesNotification));
    EXPECT_TRUE(seen[i].indicator);
    EXPECT_TRUE(seen[i].animating) << "turning while it downloads";
    EXPECT_FLOAT_EQ(seen[i].progress, seen[i].told) << "the cell follows the bytes as they come";
    progress.push_back(seen[i].progress);
  }
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_FLOAT_EQ(progress.back(), 1.0f) << "100 %";
  auto file = hub->bookDataFile("MOBY"_ns);
  ASSERT_TRUE(file);
  EXPECT_EQ(Bytes(file->utf8()), Bytes(source));

  // Tapped, the downloaded book opens on the reading screen.
  window->layoutIfNeeded();
  shelf->collectionView()->layoutIfNeeded();
  auto grid = shelf->collectionView();
  const NSInteger item = shelf->shelfDataSource()->indexOfBookInfo(book);
  ASSERT_GE(item, 0);
  EXPECT_FALSE(grid->collectionDelegate().lock()->collectionView_shouldSelectItemAtIndexPath(
      grid, NSIndexPath::indexPathForItem_inSection(item, 0)));
  TestKit::runUntilIdle();
  ASSERT_TRUE(m->readingScreen());
  EXPECT_TRUE(m->readingScreen()->bookId()->isEqualToString("MOBY"_ns));
  EXPECT_EQ(m->activeControllerType(), 4);
}

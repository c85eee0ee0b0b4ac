// The share sheet manager's preparing against a signed-in library and the
// local service: a local book's file to a chat, a store book's content and
// link, a cover picture by its address.
#include <filesystem>
#include <fstream>

#include <chrono>
#include <thread>

#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Controls/Header/QVProgressHUD.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/SNS/Tests/SNSTestSupport.h"
#include "Classes/SNS/Tests/ShareTestSupport.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Net/Header/Reachability.h"
#include "Service/Core/Header/SerialRoutes.h"
#include "Service/Core/Header/StoreBookRoutes.h"

namespace {

using share_test::Dispatcher;
using share_test::Host;
using sns_test::S;

Ref<NSString> L(const char* key) { return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr); }

class ShareSheetManagerTest : public sns_test::SNSTestCase {
 protected:
  void SetUp() override {
    SNSTestCase::SetUp();
    BookManager::registerWithAccountManager();
    Reachability::setSimulatedStatus(ReachableViaWiFi);
    QVAlertViewController::installQueue(
        {[this](const Ref<QVAlertViewController>& a) { alerts.push_back(a); }, [] { return Ref<QVAlertViewController>(); }});
    SNSShareViewHooks::shared() = {};
    signIn("reader@example.org");
    window = TestKit::makeKeyWindow();
    host = Host::new_();
    window->setRootViewController(host);
    TestKit::runUntilIdle();
    dispatcher = Dispatcher::new_();
    manager = SNSShareViewManager::alloc()->init();
    manager->setDatasource(Weak<SNSShareDatasource>(std::static_pointer_cast<Host>(host)));
    manager->setDelegate(Weak<SNSShareViewDelegate>(dispatcher));
  }
  void TearDown() override {
    QVAlertViewController::installQueue({});
    SNSShareViewHooks::shared() = {};
    Reachability::setSimulatedStatus(-1);
    manager = nullptr;
    host = nullptr;
    window = nullptr;
    SNSTestCase::TearDown();
  }
  // Downloads of pictures come back on the wall clock.
  template <class F>
  bool waitFor(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) {
      settle();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  std::string hudText() {
    auto hud = QVProgressHUD::HUDForView(host->view());
    return hud ? S(hud->labelText()) : "";
  }
  Ref<BookManager> library() { return hub()->bookManager(); }
  // A book of the library; a local one gets a file of the given size.
  void addBook(const char* bookID, bool local, bool serial = false, long long bytes = 0) {
    auto book = BookInfo::new_();
    book->setBookID(nsstr(bookID));
    book->setTitle("Moby-Dick"_ns);
    if (serial) book->setBookType(kBookTypeFiction);
    if (local) {
      book->setBookURL(NSString::stringWithFormat("%s.epub", bookID));
    } else {
      book->setContentType("full"_ns);
    }
    ASSERT_TRUE(library()->insertBooks(NSArray::of({book})));
    if (!local) return;
    auto file = hub()->bookDataFile(nsstr(bookID));
    ASSERT_TRUE(file);
    std::filesystem::create_directories(std::filesystem::path(file->utf8()).parent_path());
    { std::ofstream(file->utf8(), std::ios::binary); }
    std::filesystem::resize_file(file->utf8(), static_cast<uintmax_t>(bytes));
  }
  static Ref<NSMutableDictionary> payload(const char* bookID) {
    auto p = NSMutableDictionary::dictionary();
    p->setObject_forKey(box(3ULL), "share_type"_ns);
    p->setObject_forKey(box(8ULL), "sns_type"_ns);
    if (bookID) p->setObject_forKey(nsstr(bookID), "book_id"_ns);
    return p;
  }

  Ref<UIWindow> window;
  Ref<QVViewController> host;
  Ref<Dispatcher> dispatcher;
  Ref<SNSShareViewManager> manager;
  std::vector<Ref<QVAlertViewController>> alerts;
};

TEST_F(ShareSheetManagerTest, ALocalBookFileGoesToAChatBelowTenMegabytes) {
  struct Case {
    const char* book;
    long long bytes;
    NetworkStatus network;
    const char* message;
    int sendFile;  // what the send-file button asks: 1 the file, -1 nothing
  } cases[] = {
      {"L1", 10485760, ReachableViaWiFi, "STRING_WEIXIN_FILE_LIMIT_REACHED", -1},  // the limit itself is too large
      {"L2", 10485759, ReachableViaWiFi, "STRING_WEIXIN_SHARE_WITH_FRIEND", 1},
      {"L3", 1000, ReachableViaWWAN, "STRING_WEIXION_NOT_VIA_WIFI", 1},  // a warning only
  };
  for (const auto& c : cases) {
    addBook(c.book, true, false, c.bytes);
    Reachability::setSimulatedStatus(c.network);
    for (int button : {0, 1}) {
      alerts.clear();
      dispatcher->localBooks.clear();
      manager->prepareShareLocalBookWithShareInfo_withComplete_withFailed(payload(c.book), nullptr, nullptr);
      ASSERT_EQ(alerts.size(), 1u) << c.book;
      EXPECT_EQ(S(alerts[0]->message()), S(L(c.message))) << c.book;
      alerts[0]->dismissBlock()(button);
      if (button == 1)
        EXPECT_EQ(dispatcher->localBooks, std::vector<int>{0}) << c.book << ": the name is always shared";
      else if (c.sendFile < 0)
        EXPECT_TRUE(dispatcher->localBooks.empty()) << c.book;
      else
        EXPECT_EQ(dispatcher->localBooks, std::vector<int>{1}) << c.book;
    }
  }
}

TEST_F(ShareSheetManagerTest, AStoreBookGetsItsContentAndPageLink) {
  addBook("S1", false);
  StoreBookRoutes::setBookAnswer(service->service(), "S1",
                                 "{\"result\": 0, \"book\": {\"title\": \"Moby-Dick; or, The Whale\", \"sid\": \"77\", "
                                 "\"summary\": \"A whale of a tale.\", \"content\": \"Chapter one and on.\"}}");
  auto p = payload("S1");
  p->setObject_forKey(""_ns, "book_title"_ns);
  bool done = false;
  manager->prepareBookContent_withComplete(p, [&] { done = true; });
  ASSERT_TRUE(settleUntil([&] { return done; }));
  EXPECT_EQ(S(as<NSString>(p->objectForKey("book_content"_ns))), "Chapter one and on.");
  EXPECT_EQ(S(as<NSString>(p->objectForKey("book_title"_ns))), "Moby-Dick; or, The Whale");
  EXPECT_EQ(S(as<NSString>(p->objectForKey("description"_ns))), "A whale of a tale.");
  EXPECT_EQ(S(as<NSString>(p->objectForKey("book_url"_ns))), S(SNSShareViewManager::storeSiteBase()) + "/book/77");
  // Content already there: nothing is fetched.
  const int before = requests("/store/v0/ios/book/S1");
  done = false;
  manager->prepareBookContent_withComplete(p, [&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_EQ(requests("/store/v0/ios/book/S1"), before);
}

TEST_F(ShareSheetManagerTest, ASerialGetsItsSummaryAndNoLink) {
  addBook("F1", false, true);
  SerialRoutes::setDetail(service->service(), "F1",
                          "{\"result\": 0, \"item\": {\"title\": \"A Serial\", \"summary\": \"Week by week.\"}}", 1);
  auto p = payload("F1");
  bool done = false;
  manager->prepareBookContent_withComplete(p, [&] { done = true; });
  ASSERT_TRUE(settleUntil([&] { return done; }));
  EXPECT_EQ(S(as<NSString>(p->objectForKey("book_content"_ns))), "Week by week.");
  EXPECT_FALSE(p->objectForKey("book_url"_ns)) << "a serial has no store page";
}

TEST_F(ShareSheetManagerTest, LocalBooksAndFailedFetchesGoOnWithoutContent) {
  addBook("L9", true, false, 10);
  addBook("S9", false);  // the service has no record of it
  for (const char* id : {"L9", "S9", "NOPE"}) {
    auto p = payload(id);
    bool done = false;
    manager->prepareBookContent_withComplete(p, [&] { done = true; });
    ASSERT_TRUE(settleUntil([&] { return done; })) << id;
    EXPECT_FALSE(p->objectForKey("book_content"_ns)) << id;
  }
  // The reader decides while a book is open.
  auto& hooks = SNSShareViewHooks::shared();
  hooks.isReading = [] { return true; };
  hooks.readingIsSorvelBook = [] { return false; };
  const int before = requests("/store/v0/ios/book/S9");
  bool done = false;
  manager->prepareBookContent_withComplete(payload("S9"), [&] { done = true; });
  EXPECT_TRUE(done) << "a side-loaded book in the reader: at once";
  EXPECT_EQ(requests("/store/v0/ios/book/S9"), before);
}

TEST_F(ShareSheetManagerTest, ACoverIsFetchedByItsAddress) {
  const std::filesystem::path book = std::filesystem::path(SORVEL_CORPUS_DIR) / "epub" / "moby-dick.epub";
  bool done = false;
  if (std::filesystem::exists(book)) {
    // The store serves the book's own cover.
    const auto shelf = dir_ / "Catalog";
    std::filesystem::create_directories(shelf);
    std::filesystem::copy_file(book, shelf / "moby-dick.epub");
    StoreBookRoutes::setCatalogFolder(service->service(), shelf.string());
    auto p = payload(nullptr);
    p->setObject_forKey(NSString::fromUTF8(service->url("/store/v0/cover/moby-dick!s")), "image_url"_ns);
    manager->prepareBookCover_withComplete(p, [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; })) << hudText();
    auto cover = as<UIImage>(p->objectForKey("image_to_share"_ns));
    ASSERT_TRUE(cover);
    EXPECT_GT(cover->size().width, 0);
  }
  // A picture that is not there: the share stops with a message.
  auto q = payload(nullptr);
  q->setObject_forKey(NSString::fromUTF8(service->url("/store/v0/cover/none!s")), "image_url"_ns);
  done = false;
  manager->prepareBookCover_withComplete(q, [&] { done = true; });
  waitFor([&] { return UIView_QVExtend::qvIsShowingHUD(host->view()) && hudText() == S(L("STRING_READY_TO_SHARE_FAILED")); });
  EXPECT_EQ(hudText(), S(L("STRING_READY_TO_SHARE_FAILED")));
  EXPECT_FALSE(done);
  EXPECT_FALSE(q->objectForKey("image_to_share"_ns));
  EXPECT_TRUE(UIView_QVExtend::qvIsShowingHUD(host->view()));
  TestKit::advance(3);
  EXPECT_FALSE(UIView_QVExtend::qvIsShowingHUD(host->view()));
}

}  // namespace

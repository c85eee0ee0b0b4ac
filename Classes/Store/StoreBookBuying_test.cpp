// A signed-in reader buys a store book from its detail page with the
// reading currency: the page's Buy button, the confirmation, the order paid
// from the wallet, the purchased list and the download of the whole book.
#include <fstream>

#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/EngineBridge/Header/QVBookFileProbe.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Purchase/Header/DownloadManager.h"
#include "Classes/Purchase/Header/RechargeManager.h"
#include "Classes/Store/Tests/StorePageFixture.h"
#include "Classes/TestSupport/Header/TestAlertQueue.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/CurrencyRoutes.h"
#include "Service/Core/Header/PurchaseRoutes.h"

namespace {

constexpr char kReader[] = "reader@example.com";

std::string Book() {
  return CorpusDir().empty() ? "" : std::filesystem::canonical(CorpusDir() + "/childrens-literature.epub").string();
}

}  // namespace

class StoreBookBuyingTest : public StorePageTest {
 protected:
  void SetUp() override {
    StorePageTest::SetUp();
    RechargeManager::registerWithAccountManager();
    DownloadManager::registerWithAccountManager();
    BookManager::setBookFileProbe(QVBookFileProbe::new_());
    queue = test_support::TestAlertQueue::install();
  }
  void TearDown() override {
    QVAlertViewController::installQueue({});
    BookManager::setBookFileProbe(nullptr);
    queue = nullptr;
    StorePageTest::TearDown();
  }
  void signInAtService() {
    auto r = HTTPFormRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(service->url("/account/v0/register"))));
    r->setRequestMethod("POST"_ns);
    r->addPostValue_forKey(NSString::fromUTF8(kReader), "email"_ns);
    r->addPostValue_forKey("secret-words"_ns, "password"_ns);
    r->startSynchronous();
    bool done = false;
    hub->account()->loginWithEmail_password_block_failBlock(NSString::fromUTF8(kReader), "secret-words"_ns,
                                                            [&] { done = true; }, [&](const Ref<NSString>&) {});
    settle();
    ASSERT_TRUE(done);
    ASSERT_TRUE(hub->isLoggedIn());
  }
  // Answers the oldest alert shown with its button (0 the cancel button).
  std::string answerAlert(NSInteger button) {
    auto a = queue->front();
    if (!a) return "(no alert)";
    const std::string text = S(a->alertTitle()) + "|" + S(a->message());
    queue->press(button);
    settle();
    return text;
  }
  Ref<test_support::TestAlertQueue> queue;
};

// The wallet the balance was read from pays: a reader's production wallet
// as well as a sandbox one (the page had always paid from the sandbox's,
// so a production balance that covered the price ended in a refusal).
TEST_F(StoreBookBuyingTest, ThePagesBuyButtonPaysFromTheWalletItShowed) {
  if (Book().empty()) GTEST_SKIP() << "no corpus";
  const std::string account = std::string("user:") + kReader;
  for (const int environment : {2, 1}) {
    SCOPED_TRACE(environment == 1 ? "sandbox wallet" : "production wallet");
    if (environment != 2) {
      stop();
      start();
      RechargeManager::registerWithAccountManager();
      DownloadManager::registerWithAccountManager();
    }
    signInAtService();
    auto& core = service->service();
    const std::string catalog = (root_ / "catalog.json").string();
    std::ofstream(catalog) << "[{\"id\":\"BUY1\",\"file\":\"" << Book() << "\",\"price\":6}]";
    StoreBookRoutes::setCatalogFile(core, catalog);
    CurrencyRoutes::addToWallet(core, account, environment, 1000);
    auto page = open("hs/book/0?source=1&source_id=BUY1");
    tapElement(page, "download");
    ASSERT_EQ(queue->alerts.size(), 1u);
    EXPECT_EQ(answerAlert(1), "用阅豆购买|Children's Literature\n价格：6.00阅豆    余额：10.00阅豆");
    for (int i = 0; i < 4; ++i) settle();
    EXPECT_TRUE(queue->alerts.empty()) << S(queue->alerts.front()->message());
    EXPECT_EQ(CurrencyRoutes::bills(core, account), "book BUY1 -600\n");
    auto book = hub->bookManager()->getBookInfoByBookID("BUY1"_ns);
    ASSERT_TRUE(book) << "the bought book is in the library";
    EXPECT_EQ(S(book->contentType()), "full");
    EXPECT_EQ(book->downloadStatus(), kDownloadFinished);
    EXPECT_NE(eval(page, "document.getElementById('wallet').innerHTML").find("4.00"), std::string::npos);
    // Bought and on the device: the page offers reading, opened again too.
    for (const auto& shown : {page, open("hs/book/0?source=1&source_id=BUY1")}) {
      EXPECT_EQ(eval(shown, "document.getElementById('download').textContent"), "阅读");
      EXPECT_EQ(eval(shown, "document.getElementById('download').getAttribute('data-fn')"), "readNow");
    }
  }
}

// A priced book the service has no file for (its own sample books) is not
// offered for sale: the page's button gets the book, which ends in the
// incomplete-book alert with the wallet untouched (it had been charged, and
// the book never came).
TEST_F(StoreBookBuyingTest, ABookWithoutAFileIsNotPaidFor) {
  signInAtService();
  auto& core = service->service();
  const std::string account = std::string("user:") + kReader;
  CurrencyRoutes::addToWallet(core, account, 2, 1000);
  auto page = open("hs/book/0?source=1&source_id=sorvel-t3");
  EXPECT_EQ(eval(page, "document.getElementById('download').getAttribute('data-fn')"), "download");
  tapElement(page, "download");
  for (int i = 0; i < 4; ++i) settle();
  ASSERT_EQ(queue->alerts.size(), 1u);
  EXPECT_EQ(S(queue->alerts.front()->message()),
            S(NSLocalizedString("STRING_PURCHASE_INVALID_PRODUCT"_ns, nullptr)));
  EXPECT_EQ(CurrencyRoutes::bills(core, account), "");
  EXPECT_EQ(PurchaseRoutes::balance(core, account, 2), 1000);
  EXPECT_EQ(requestsTo("/store/v0/order/create"), 0);
  // OK ends the task once its cancel has run.
  answerAlert(0);
  TestKit::advance(1.5);
  settle();
}

// A book put on the shelf from its page and then bought arrives whole: the
// shelf's record had no format, so the bought file was fetched to a name
// without extension and every download of it failed.
TEST_F(StoreBookBuyingTest, ABookShelvedBeforeBuyingArrivesWhole) {
  if (Book().empty()) GTEST_SKIP() << "no corpus";
  const std::string account = std::string("user:") + kReader;
  signInAtService();
  auto& core = service->service();
  const std::string catalog = (root_ / "catalog.json").string();
  std::ofstream(catalog) << "[{\"id\":\"BUY2\",\"file\":\"" << Book() << "\",\"price\":6}]";
  StoreBookRoutes::setCatalogFile(core, catalog);
  CurrencyRoutes::addToWallet(core, account, 2, 1000);
  auto page = open("hs/book/0?source=1&source_id=BUY2");
  tapElement(page, "shelf");
  auto shelved = hub->bookManager()->getBookInfoByBookID("BUY2"_ns);
  ASSERT_TRUE(shelved) << "the shelf button keeps a record";
  EXPECT_EQ(S(shelved->contentType()), "trial");
  EXPECT_EQ(shelved->format(), kBookFormatEPUB);
  tapElement(page, "download");
  ASSERT_EQ(queue->alerts.size(), 1u);
  answerAlert(1);
  for (int i = 0; i < 4; ++i) settle();
  EXPECT_TRUE(queue->alerts.empty()) << S(queue->alerts.front()->message());
  EXPECT_EQ(CurrencyRoutes::bills(core, account), "book BUY2 -600\n");
  auto book = hub->bookManager()->getBookInfoByBookID("BUY2"_ns);
  ASSERT_TRUE(book);
  EXPECT_EQ(book->index(), shelved->index()) << "the bought copy takes the sample's place";
  EXPECT_EQ(S(book->contentType()), "full");
  EXPECT_EQ(book->format(), kBookFormatEPUB);
  EXPECT_EQ(book->downloadStatus(), kDownloadFinished);
  const auto file = S(BookManager::host()->bookDataFile("BUY2"_ns, "epub"_ns));
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(std::filesystem::file_size(file), std::filesystem::file_size(Book()));
  EXPECT_EQ(hub->bookManager()->allBookInfos()->count(), 1u);
}

// A record an earlier run left without a format (status failed) is bought
// again by its page's button and downloads into place.
TEST_F(StoreBookBuyingTest, ARecordLeftWithoutAFormatMendsAtItsNextDownload) {
  if (Book().empty()) GTEST_SKIP() << "no corpus";
  const std::string account = std::string("user:") + kReader;
  signInAtService();
  auto& core = service->service();
  const std::string catalog = (root_ / "catalog.json").string();
  std::ofstream(catalog) << "[{\"id\":\"BUY3\",\"file\":\"" << Book() << "\",\"price\":6}]";
  StoreBookRoutes::setCatalogFile(core, catalog);
  CurrencyRoutes::addToWallet(core, account, 2, 1000);
  // Bought in that earlier run: the service hands its file to the buyer only.
  ASSERT_TRUE(PurchaseRoutes::addPurchase(core, kReader, PurchaseRoutes::Kind::book, "{\"book_id\":\"BUY3\",\"time\":1}"));
  auto lib = hub->bookManager();
  auto old = BookInfo::new_();
  old->setBookID("BUY3"_ns);
  old->setTitle("Children's Literature"_ns);
  old->setEditor(""_ns);
  old->setContentType("full"_ns);
  old->setBookURL(NSString::fromUTF8(service->url("/store/v0/file/BUY3")));
  old->setDownloadStatus(kDownloadFailed);
  ASSERT_EQ(old->format(), kBookFormatUnknown);
  ASSERT_TRUE(lib->insertBooks(NSArray::of({old})));
  auto record = lib->getBookInfoByBookID("BUY3"_ns);
  ASSERT_TRUE(record);
  auto queue = as<DownloadManager>(lib->downloadManager());
  ASSERT_TRUE(queue);
  queue->addDownloadTaskByBookInfo(record);
  for (int i = 0; i < 4; ++i) settle();
  record = lib->getBookInfoByBookID("BUY3"_ns);
  EXPECT_EQ(record->format(), kBookFormatEPUB);
  EXPECT_TRUE(std::filesystem::exists(S(BookManager::host()->bookDataFile("BUY3"_ns, "epub"_ns))));
}

// A book with a sample, bought from its page and downloaded: one button
// reads it (the sample's 试读 goes, there are not two 阅读), on the page
// that bought it and opened again.
TEST_F(StoreBookBuyingTest, ABoughtBookWithASampleOffersOneReadButton) {
  if (Book().empty()) GTEST_SKIP() << "no corpus";
  const std::string account = std::string("user:") + kReader;
  signInAtService();
  auto& core = service->service();
  std::filesystem::copy_file(Book(), root_ / "sample.epub", std::filesystem::copy_options::overwrite_existing);
  const std::string catalog = (root_ / "catalog.json").string();
  std::ofstream(catalog) << "[{\"id\":\"BUY4\",\"file\":\"" << Book() << "\",\"trial\":\"sample.epub\",\"price\":6}]";
  StoreBookRoutes::setCatalogFile(core, catalog);
  CurrencyRoutes::addToWallet(core, account, 2, 1000);
  auto page = open("hs/book/0?source=1&source_id=BUY4");
  EXPECT_EQ(eval(page, "document.getElementById('read').textContent"), "试读");
  tapElement(page, "download");
  ASSERT_EQ(queue->alerts.size(), 1u);
  answerAlert(1);
  for (int i = 0; i < 4; ++i) settle();
  ASSERT_EQ(CurrencyRoutes::bills(core, account), "book BUY4 -600\n");
  auto book = hub->bookManager()->getBookInfoByBookID("BUY4"_ns);
  ASSERT_TRUE(book);
  EXPECT_EQ(book->downloadStatus(), kDownloadFinished);
  const std::string buttons =
      "(function(){var out=[], c=document.getElementById('download').parentNode.childNodes;"
      " for (var i=0;i<c.length;i++) if (c[i].nodeType==1) out.push(c[i].textContent + ':' + c[i].getAttribute('width'));"
      " return out.join('|');})()";
  for (const auto& shown : {page, open("hs/book/0?source=1&source_id=BUY4")}) {
    EXPECT_EQ(eval(shown, buttons), "阅读:50%|加入书架:50%");
    EXPECT_EQ(eval(shown, "document.getElementById('download').getAttribute('data-fn')"), "readNow");
  }
}

// The wish list, opened from the side menu without a title, names itself in
// the top bar.
TEST_F(StoreBookBuyingTest, TheWishListNamesItsTopBar) {
  signInAtService();
  auto page = open("hs/user/wish");
  EXPECT_EQ(S(page->titleLabel()->text()), "想读的书");
}

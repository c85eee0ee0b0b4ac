// What a signed-in reader asks of the service's store pages, tapped on the
// pages as shown: a review written and shown, a book marked to read and
// found on the wish list, a sample read before buying, a top-up sheet
// closed, and the bills of the session they signed in with.
#include <fstream>

#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Scorecard/Header/QVScorecard.h"
#include "Classes/EngineBridge/Header/QVBookFileProbe.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Personal/Header/UserBookList.h"
#include "Classes/Purchase/Header/DownloadManager.h"
#include "Classes/Purchase/Header/RechargeManager.h"
#include "Classes/Store/Compose/Header/WriteCommentViewController.h"
#include "Classes/Store/Tests/StorePageFixture.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/CurrencyRoutes.h"
#include "Service/Core/Header/DiscoverRoutes.h"
#include "Service/Core/Header/PurchaseRoutes.h"
#include "Service/Core/Header/UserListRoutes.h"

namespace {

constexpr char kReader[] = "reader@example.com";

std::string CorpusBook() {
  return CorpusDir().empty() ? "" : std::filesystem::canonical(CorpusDir() + "/childrens-literature.epub").string();
}

}  // namespace

class StorePageAsksTest : public StorePageTest {
 protected:
  void SetUp() override {
    StorePageTest::SetUp();
    RechargeManager::registerWithAccountManager();
    DownloadManager::registerWithAccountManager();
    UserBookList::registerWithBookManager();
    BookManager::setBookFileProbe(QVBookFileProbe::new_());
  }
  void TearDown() override {
    BookManager::setBookFileProbe(nullptr);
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
  // The page's toasts, kept as it shows them.
  static void keepToasts(const Ref<WebPageViewController>& page) {
    eval(page, "window.toasts = []; var shownToast = toast; toast = function(t) { toasts.push(t); shownToast(t); };");
  }
  static std::string toasts(const Ref<WebPageViewController>& page) { return eval(page, "toasts.join('|')"); }
  static std::string text(const Ref<WebPageViewController>& page, const std::string& elementID) {
    return eval(page, "(function(){var e=document.getElementById('" + elementID + "'); return e ? e.textContent : '(none)';})()");
  }
};

// 写书评, four stars, a title and a text, 确定: the review is stored and the
// page shows it at the top of its reviews.
TEST_F(StorePageAsksTest, AReviewWrittenOnABooksPageIsPostedAndShown) {
  TestKit::useProfile("iphone6plus");
  stop();
  start();
  UserBookList::registerWithBookManager();
  signInAtService();
  auto page = open("hs/book/0?source=1&source_id=sorvel-t2");
  keepToasts(page);
  EXPECT_EQ(text(page, "no-reviews"), "还没有书评，来写第一篇吧。");
  tapElement(page, "review");
  auto composer = as<WriteCommentViewController>(page->presentedViewController());
  ASSERT_TRUE(composer) << "the review composer";
  EXPECT_EQ(S(composer->titleLabel()->text()), "Notes on Rain");
  TestKit::tap(composer->scorecard()->stars()[3]);
  composer->titleField()->becomeFirstResponder();
  TestKit::typeText("Rain all day");
  composer->contentTextView()->becomeFirstResponder();
  TestKit::typeText("Quiet & kind, like a wet afternoon.");
  TestKit::tap(composer->sendButton());
  settle();
  settle();
  EXPECT_FALSE(page->presentedViewController()) << "the composer closes";
  EXPECT_EQ(DiscoverRoutes::reviewCount(service->service(), "sorvel-t2"), 1);
  const auto stored = DiscoverRoutes::reviews(service->service(), "sorvel-t2", 5);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].score, 4);
  EXPECT_EQ(stored[0].title, "Rain all day");
  EXPECT_EQ(stored[0].content, "Quiet & kind, like a wet afternoon.");
  EXPECT_EQ(toasts(page), "书评已发表");
  EXPECT_EQ(text(page, "no-reviews"), "(none)");
  EXPECT_EQ(text(page, "review-list"), "\u2605\u2605\u2605\u2605\u2606 Rain all dayQuiet & kind, like a wet afternoon.");
  TestKit::advance(1.5);  // the toast gone
  settle();
  EXPECT_SNAPSHOT(window, "store_review_shown");
  // Opened again, the page lists it from the service.
  auto again = open("hs/book/0?source=1&source_id=sorvel-t2");
  EXPECT_NE(text(again, "review-list").find("Quiet & kind"), std::string::npos);
}

// 想读 on a book's page, then the wish list page (想读的书 in the personal
// menu) lists it, and a tap on it opens its page.
TEST_F(StorePageAsksTest, ABookMarkedToReadIsOnTheWishListPage) {
  TestKit::useProfile("iphone6plus");
  stop();
  start();
  UserBookList::registerWithBookManager();
  signInAtService();
  auto empty = open("hs/user/wish");
  EXPECT_EQ(text(empty, "empty"), "还没有想读的书。在书的页面点“想读”，它就会出现在这里。");
  EXPECT_SNAPSHOT(window, "store_wish_empty");
  auto page = open("hs/book/0?source=1&source_id=sorvel-t2");
  keepToasts(page);
  tapElement(page, "wish");
  settle();
  EXPECT_EQ(toasts(page), "已加入想读");
  EXPECT_EQ(UserListRoutes::items(service->service(), kReader, "favourite"), std::vector<std::string>{"sorvel-t2"});
  auto wish = open("hs/user/wish");
  EXPECT_EQ(text(wish, "empty"), "(none)");
  EXPECT_NE(text(wish, "books").find("Notes on Rain"), std::string::npos);
  EXPECT_SNAPSHOT(window, "store_wish_list");
  tapElement(wish, "book-sorvel-t2");
  auto opened = as<WebPageViewController>(top());
  ASSERT_TRUE(opened && opened != wish) << "the book's page";
  EXPECT_EQ(S(opened->url()), root() + "hs/book/0?source=1&source_id=sorvel-t2");
}

// 试读 on a book not bought: its sample comes and opens; the wallet is not
// touched. A book without a sample offers no reading at all.
TEST_F(StorePageAsksTest, ReadingABookNotBoughtOpensItsSample) {
  if (CorpusBook().empty()) GTEST_SKIP() << "no corpus";
  signInAtService();
  auto& core = service->service();
  const std::string catalog = (root_ / "catalog.json").string();
  std::filesystem::copy_file(CorpusBook(), root_ / "sample.epub");
  std::ofstream(catalog) << "[{\"id\":\"SAMPLED\",\"file\":\"" << CorpusBook()
                         << "\",\"trial\":\"sample.epub\",\"price\":6},{\"id\":\"UNSAMPLED\",\"file\":\"" << CorpusBook()
                         << "\",\"price\":6}]";
  StoreBookRoutes::setCatalogFile(core, catalog);
  std::vector<std::string> opened;
  WebPageShellAnswers answers;
  answers.requestViewChange = [&opened](int32_t tag, const Ref<NSDictionary>& p) {
    opened.push_back(std::to_string(tag) + ":" + S(as<NSString>(p->objectForKey("book_id"_ns))));
  };
  WebPageViewController::installShellAnswers(answers);

  auto without = open("hs/book/0?source=1&source_id=UNSAMPLED");
  EXPECT_EQ(eval(without, "document.getElementById('read') ? 'offered' : 'none'"), "none");
  EXPECT_NE(text(without, "download").find("购买"), std::string::npos);
  EXPECT_EQ(text(without, "shelf"), "加入书架");

  auto page = open("hs/book/0?source=1&source_id=SAMPLED");
  EXPECT_EQ(text(page, "read"), "试读");
  tapElement(page, "read");
  for (int i = 0; i < 6 && opened.empty(); ++i) settle();
  EXPECT_EQ(opened, std::vector<std::string>{"4:SAMPLED"});
  auto book = hub->bookManager()->getBookInfoByBookID("SAMPLED"_ns);
  ASSERT_TRUE(book) << "the sample is in the library";
  EXPECT_EQ(S(book->contentType()), "trial");
  EXPECT_EQ(book->downloadStatus(), kDownloadFinished);
  EXPECT_EQ(requestsTo("/store/v0/trial/SAMPLED"), 1);
  EXPECT_EQ(requestsTo("/store/v0/file/SAMPLED"), 0) << "the whole book is not handed over";
  EXPECT_EQ(requestsTo("/store/v0/order/create"), 0);
  EXPECT_EQ(text(page, "state"), "试读本已在书架上");
  // Tapped again, the sample on the device opens at once.
  tapElement(page, "read");
  EXPECT_EQ(opened.size(), 2u);
}

// 购买 with too little currency opens the top-up; the reader closes the
// App Store's sheet: no failure toast, the page's progress hidden, nothing
// charged.
TEST_F(StorePageAsksTest, ClosingTheTopUpSheetShowsNoFailure) {
  if (CorpusBook().empty()) GTEST_SKIP() << "no corpus";
  signInAtService();
  auto& core = service->service();
  const std::string catalog = (root_ / "catalog.json").string();
  std::ofstream(catalog) << "[{\"id\":\"BUY1\",\"file\":\"" << CorpusBook() << "\",\"price\":6}]";
  StoreBookRoutes::setCatalogFile(core, catalog);
  // The top-up task is kept, not run: the sheet is closed below.
  VelcoinPurchaseTask::clearStartedTasks();
  VelcoinPurchaseTask::setRecordOnly(true);
  struct Restore {
    ~Restore() {
      VelcoinPurchaseTask::setRecordOnly(false);
      VelcoinPurchaseTask::clearStartedTasks();
    }
  } restore;
  auto page = open("hs/book/0?source=1&source_id=BUY1");
  keepToasts(page);
  eval(page, "window.topups = 0; var askedTopUp = Qv.recharge; Qv.recharge = function(j) { topups++; askedTopUp.call(Qv, j); };");
  tapElement(page, "download");
  EXPECT_EQ(eval(page, "String(topups)"), "1") << "the balance does not cover the price";
  auto task = page->purchaseItem();
  ASSERT_TRUE(task) << "the top-up under way";
  // The sheet closed: the task answers no result and ends as failed.
  task->cancelPurchase();
  page->storePurchaseTask_stateChange(task, StorePurchaseStateFailed);
  settle();
  EXPECT_FALSE(page->purchaseItem());
  EXPECT_EQ(toasts(page), "");
  EXPECT_FALSE(UIView_QVExtend::qvIsShowingHUD(page->view())) << "the page hid the app's progress";
  EXPECT_EQ(requestsTo("/store/v0/order/create"), 0);
  EXPECT_EQ(CurrencyRoutes::bills(core, std::string("user:") + kReader), "");
}

// Signed in in this launch, the bill page lists the top-up at once, as its
// amount in the page's language.
TEST_F(StorePageAsksTest, TheBillPageListsATopUpOfTheSessionJustSignedIn) {
  signInAtService();
  auto& core = service->service();
  core.setSetting(PurchaseRoutes::kTiersSetting, "{\"com.sorvel.velcoin.1\":{\"price\":600,\"value\":600}}");
  core.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    db->executeUpdate(
        "INSERT INTO purchase_receipts (transaction_id, account, order_id, book_id) VALUES ('t1', ?, '', ?)"_ns,
        NSString::fromUTF8(std::string("user:") + kReader), "tier:com.sorvel.velcoin.1"_ns);
  });
  auto page = open("hs/user/bill");
  const std::string shown = eval(page, "document.body.textContent");
  EXPECT_NE(shown.find("充值+6.00"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("com.sorvel"), std::string::npos) << shown;
}

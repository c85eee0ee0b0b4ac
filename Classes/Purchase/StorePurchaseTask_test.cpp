// A store book bought through the App Store stand-in and the local
// service: order, product, payment, the service's check of the receipt,
// the record handed to the download queue and the file in the library.
#include "Classes/Purchase/Header/StorePurchaseTask.h"

#include <gtest/gtest.h>

#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Purchase/Header/QVPurchaseManager.h"
#include "Classes/Purchase/Header/RechargeManager.h"
#include "Classes/Purchase/Header/StorePurchaseRestoreTask.h"
#include "Classes/Purchase/Header/SecurityWrapper.h"
#include "Classes/Purchase/Tests/PurchaseTestSupport.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/StoreBookRoutes.h"

namespace {

using namespace purchase_test;

constexpr const char* kEmail = "reader@example.com";
constexpr const char* kSalt = "payment-salt-for-tests";
constexpr const char* kProduct = "com.sorvel.book.moby";

class States : public NSObject, public StorePurchaseTaskDelegate {
  NS_CLASS(States, NSObject)
 public:
  std::vector<int32_t> seen;
  void storePurchaseTask_stateChange(const Ref<StorePurchaseTask>&, int32_t state) override { seen.push_back(state); }
};

class BuyTest : public PurchaseTest {
 protected:
  void SetUp() override {
    PurchaseTest::SetUp();
    static std::string privatePEM, publicDER;  // one key pair for the run: RSA keys are slow to make
    if (privatePEM.empty()) {
      ASSERT_TRUE(PurchaseRoutes::makePaymentKey(&privatePEM, &publicDER));
    }
    auto& core = service->service();
    core.setSetting(PurchaseRoutes::kPaymentPrivateKeySetting, privatePEM);
    core.setSetting(PurchaseRoutes::kPaymentSaltSetting, kSalt);
    AppStoreStandIn::reset();
    core.setSetting(PurchaseRoutes::kReceiptKeySetting, AppStoreStandIn::publicKeyPEM());
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject_forKey(NSString::fromUTF8(publicDER), kPaymentKeySettingKey);
    defaults->setObject_forKey(NSString::fromUTF8(kSalt), kPaymentSaltSettingKey);
    AppStoreStandIn::setProducts({{kProduct, 0.99, "USD", "en_US", "Moby-Dick", false}});
    QVPurchaseManager::resetSharedInstance();
    QVPurchaseManager::sharedInstance()->addListenTransaction();
    StorePurchaseTask::setOrdersSinceLoginPrompt(0);
    StorePurchaseTask::setAnalytics([this](const Ref<NSString>& l) { labels.push_back(S(l)); });
    source = corpusBook("moby-dick.epub");
    PurchaseRoutes::setBookFile(core, "MOBY", source);
    catalog("MOBY", 0.99, kProduct);
    states = States::new_();
  }
  void TearDown() override {
    settle();
    StorePurchaseTask::setAnalytics(nullptr);
    QVPurchaseManager::resetSharedInstance();
    AppStoreStandIn::reset();
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->removeObjectForKey(kPaymentKeySettingKey);
    defaults->removeObjectForKey(kPaymentSaltSettingKey);
    PurchaseTest::TearDown();
  }
  void catalog(const std::string& bookID, double price, const std::string& iapcode) {
    std::string url = PurchaseRoutes::bookFileURL(service->service(), bookID, "epub");
    StoreBookRoutes::setBookAnswer(service->service(), bookID,
                                   "{\"result\":0,\"book\":{\"revision\":\"3\",\"epub\":\"" + url + "\",\"price\":" +
                                       std::to_string(price) + ",\"iapcode\":\"" + iapcode +
                                       "\",\"title\":\"Moby-Dick\",\"author\":\"Herman Melville\"}}");
  }
  void signIn() {
    auto r = HTTPFormRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(service->url("/account/v0/register"))));
    r->setRequestMethod("POST"_ns);
    r->addPostValue_forKey(NSString::fromUTF8(kEmail), "email"_ns);
    r->addPostValue_forKey("secret-words"_ns, "password"_ns);
    r->startSynchronous();
    bool done = false;
    hub->account()->loginWithEmail_password_block_failBlock(NSString::fromUTF8(kEmail), "secret-words"_ns,
                                                            [&] { done = true; }, [&](const Ref<NSString>&) {});
    settle();
    ASSERT_TRUE(done);
    lib = hub->bookManager();
    downloads = as<DownloadManager>(lib->downloadManager());
  }
  Ref<StorePurchaseTask> task(const char* bookID, const char* contentType = "full", double price = 0.99) {
    auto t = StorePurchaseTask::alloc()->initWithBookID_revision_contentType_title_coverURL_bookURL(
        NSString::fromUTF8(bookID), "3"_ns, NSString::fromUTF8(contentType), "Moby-Dick"_ns, nullptr,
        NSString::fromUTF8(PurchaseRoutes::bookFileURL(service->service(), bookID, "epub")));
    t->setPrice(price);
    t->setCurrency("USD"_ns);
    t->setChannel("review_timeline"_ns);
    t->setDelegate(states);
    return t;
  }

  std::string source;
  Ref<States> states;
  std::vector<std::string> labels;
};

TEST_F(BuyTest, BuyingMobyDickEndsWithTheFileInTheLibrary) {
  signIn();
  auto t = task("MOBY");
  t->purchase();
  settle();
  TestKit::advance(0.1);
  settle();
  EXPECT_EQ(states->seen, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(labels, (std::vector<std::string>{"CREATE_ORDER", "PAID_DOWNLOAD", "REQUEST_IAP_PRODUCT", "IAP_PAY",
                                              "IAP_PAY_FINISH", "VERIFY_IAP", "VERIFY_IAP_FINISH"}));
  auto book = lib->getBookInfoByBookID("MOBY"_ns);
  ASSERT_TRUE(book);
  EXPECT_TRUE(book->isPaidBook());
  EXPECT_EQ(book->downloadStatus(), kDownloadFinished);
  EXPECT_GT(book->totalBytes(), 0);
  EXPECT_EQ(book->loadedBytes(), book->totalBytes()) << "100 %";
  auto file = hub->bookDataFile("MOBY"_ns);
  ASSERT_TRUE(file);
  EXPECT_EQ(readFile(file->utf8()), readFile(source));
  EXPECT_TRUE(QVBookFileProbe::new_()->metadataForFile(file, kBookFormatEPUB)) << "the file opens";
  EXPECT_TRUE(lib->isPurchasedBook("MOBY"_ns));
  EXPECT_TRUE(SKPaymentQueue::defaultQueue()->transactions()->count() == 0) << "the book's payment finished";
  auto paid = PurchaseRoutes::orders(service->service(), std::string("user:") + kEmail);
  ASSERT_EQ(paid.size(), 1u);
  EXPECT_TRUE(paid[0].paid);

  // Bought before: the order says so and the book is handed over again unpaid.
  states->seen.clear();
  lib->clearPurchasedBooksList();
  auto again = task("MOBY");
  again->purchase();
  settle();
  EXPECT_EQ(states->seen.back(), StorePurchaseStateFailed) << "a full copy is on the shelf already";
}

TEST_F(BuyTest, OrdersThatNeedNoPaymentAndPriceChanges) {
  signIn();
  struct Case {
    const char* name;
    double storePrice;  // the catalog's; 0 is free
    double shownPrice;  // the task's
    double appStorePrice;
    const char* alert;  // the question asked first, or nullptr
    std::vector<int32_t> states;
    const char* label;
  } cases[] = {
      {"free", 0, 0, 0.99, nullptr, {0, 4}, "FREE_DOWNLOAD"},
      {"became free", 0, 0.99, 0.99, "STRING_PURCHASE_PRICE_CHANGE_TO_FREE", {0, 4}, "FREE_DOWNLOAD"},
      {"same price", 0.99, 0.99, 0.99, nullptr, {0, 1, 2, 3, 4}, "VERIFY_IAP_FINISH"},
      {"dearer", 0.99, 0.99, 1.99, "STRING_PURCHASE_PRICE_CHANGE_TO", {0, 1, 2, 3, 4}, "VERIFY_IAP_FINISH"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string id = "P" + std::to_string(n++);
    catalog(id, c.storePrice, kProduct);
    PurchaseRoutes::setBookFile(service->service(), id, source);
    AppStoreStandIn::setProducts({{kProduct, c.appStorePrice, "USD", "en_US", "Moby-Dick", false}});
    states->seen.clear();
    labels.clear();
    auto t = task(id.c_str(), "full", c.shownPrice);
    t->purchase();
    settle();
    if (c.alert) {
      ASSERT_TRUE(alerts->front());
      EXPECT_NE(S(alerts->front()->message()).find(L(c.alert).substr(0, 6)), std::string::npos);
      alerts->press(c.appStorePrice != c.shownPrice ? 1 : 0);  // OK
      settle();
    }
    EXPECT_FALSE(alerts->front());
    EXPECT_EQ(states->seen, c.states);
    EXPECT_NE(std::find(labels.begin(), labels.end(), c.label), labels.end());
    EXPECT_TRUE(lib->getBookInfoByBookID(NSString::fromUTF8(id)));
  }
  // Bought before, on another device: the order says so and no payment follows.
  auto record = lib->getBookInfoByBookID("P2"_ns);
  ASSERT_TRUE(record);
  ASSERT_TRUE(lib->removeBook(record));
  lib->clearPurchasedBooksList();
  states->seen.clear();
  labels.clear();
  auto again = task("P2");
  again->purchase();
  settle();
  EXPECT_EQ(states->seen, (std::vector<int32_t>{0, 4}));
  EXPECT_EQ(labels, (std::vector<std::string>{"CREATE_ORDER", "RESTORE"}));
  EXPECT_TRUE(lib->getBookInfoByBookID("P2"_ns)->orderID());
}

TEST_F(BuyTest, StoreOutcomesEndInOneFailureAfterASecond) {
  signIn();
  struct Case {
    const char* name;
    AppStoreStandIn::Outcome outcome;
    const char* label;
    bool alert;
  } cases[] = {
      {"cancelled", AppStoreStandIn::Outcome::cancelled, "IAP_PAY_CANCEL", false},
      {"failed", AppStoreStandIn::Outcome::failed, "IAP_PAY_FAIL", true},
      {"deferred", AppStoreStandIn::Outcome::deferred, "IAP_PAY_FAIL", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    states->seen.clear();
    labels.clear();
    AppStoreStandIn::scriptOutcomes({c.outcome});
    auto t = task("MOBY");
    t->purchase();
    settle();
    EXPECT_NE(std::find(labels.begin(), labels.end(), c.label), labels.end());
    EXPECT_EQ(alerts->front() != nullptr, c.alert);
    if (c.alert) alerts->press(0);
    EXPECT_EQ(states->seen.back(), StorePurchaseStatePaying) << "state 5 waits a second";
    TestKit::advance(1.0);
    EXPECT_EQ(states->seen.back(), StorePurchaseStateFailed);
    EXPECT_EQ(std::count(states->seen.begin(), states->seen.end(), StorePurchaseStateFailed), 1);
    EXPECT_FALSE(lib->getBookInfoByBookID("MOBY"_ns));
  }
  // A deferred payment stays in the queue.
  EXPECT_EQ(SKPaymentQueue::defaultQueue()->transactions()->count(), 1u);
}

TEST_F(BuyTest, APaymentResultWithinASecondOfACancelIsFollowedUp) {
  signIn();
  AppStoreStandIn::setDelay(0.5);
  auto t = task("MOBY");
  t->purchase();
  settle();
  TestKit::advance(0.5);  // the product
  settle();
  ASSERT_EQ(states->seen.back(), StorePurchaseStatePaying);
  t->cancelOrder();
  EXPECT_TRUE(t->cancelTimerArmed());
  TestKit::advance(0.5);  // the payment arrives before the second is up
  settle();
  TestKit::advance(1.0);
  settle();
  EXPECT_EQ(states->seen.back(), StorePurchaseStateFinished);
  EXPECT_EQ(std::count(states->seen.begin(), states->seen.end(), StorePurchaseStateFailed), 0);
}

TEST_F(BuyTest, TheServiceRefusesForgedAndForeignReceipts) {
  signIn();
  // A receipt signed with another key.
  AppStoreStandIn::setSigningKey(AppStoreStandIn::makeKey());
  auto t = task("MOBY");
  t->purchase();
  settle();
  ASSERT_TRUE(alerts->front());
  EXPECT_EQ(S(alerts->front()->alertTitle()), L("STRING_VERIFY_IAP_FAIL_TITLE"));
  EXPECT_NE(S(alerts->front()->message()).find("(code:20002)"), std::string::npos);
  EXPECT_FALSE(lib->getBookInfoByBookID("MOBY"_ns));
  // Retry sends the same receipt again: refused again.
  alerts->press(1);
  settle();
  ASSERT_TRUE(alerts->front());
  alerts->press(0);
  TestKit::advance(1.0);
  EXPECT_EQ(states->seen.back(), StorePurchaseStateFailed);
  EXPECT_EQ(std::count(states->seen.begin(), states->seen.end(), StorePurchaseStateUpdateProduct), 2);
}

// The App Store took the money but the service's check got no answer (the
// app ended then): the next launch sends the check again, once, quietly,
// and the book downloads; a refused receipt is not sent again.
TEST_F(BuyTest, AnUnansweredCheckIsSentAgainAtTheNextLaunch) {
  RechargeManager::installReceiptKeeper();
  signIn();
  service->service().injectFailures("/store/v0/payment/iap_verify", 503, 1);
  auto t = task("MOBY");
  t->purchase();
  settle();
  EXPECT_EQ(requestsTo("/store/v0/payment/iap_verify"), 1);
  EXPECT_FALSE(lib->getBookInfoByBookID("MOBY"_ns));
  EXPECT_EQ(SKPaymentQueue::defaultQueue()->transactions()->count(), 0u) << "finished: its receipt is kept";
  auto account = std::string("user:") + kEmail;
  ASSERT_EQ(PurchaseRoutes::orders(service->service(), account).size(), 1u);
  EXPECT_FALSE(PurchaseRoutes::orders(service->service(), account)[0].paid);
  ASSERT_TRUE(NSArray::arrayWithContentsOfFile(StorePurchaseTask::unconfirmedPaymentsPath()));
  EXPECT_EQ(NSArray::arrayWithContentsOfFile(StorePurchaseTask::unconfirmedPaymentsPath())->count(), 1u);

  // The alert put away for later (the task lets itself go) and the app
  // ended; the next launch.
  ASSERT_TRUE(alerts->front());
  alerts->press(0);
  TestKit::advance(1.0);
  t = nullptr;
  alerts->alerts.clear();
  QVPurchaseManager::resetSharedInstance();
  QVPurchaseManager::sharedInstance()->addListenTransaction();
  launch();
  StorePurchaseTask::resumeUnconfirmedPayments();
  settle();
  EXPECT_EQ(requestsTo("/store/v0/payment/iap_verify"), 2);
  EXPECT_FALSE(alerts->front()) << "quietly";
  auto book = lib->getBookInfoByBookID("MOBY"_ns);
  ASSERT_TRUE(book);
  EXPECT_TRUE(book->isPaidBook());
  EXPECT_EQ(book->downloadStatus(), kDownloadFinished);
  EXPECT_EQ(readFile(hub->bookDataFile("MOBY"_ns)->utf8()), readFile(source));
  auto paid = PurchaseRoutes::orders(service->service(), account);
  ASSERT_EQ(paid.size(), 1u);
  EXPECT_TRUE(paid[0].paid) << "credited once";
  EXPECT_EQ(NSArray::arrayWithContentsOfFile(StorePurchaseTask::unconfirmedPaymentsPath())->count(), 0u);
  EXPECT_TRUE(RechargeManager::alloc()->initWithAccountManager(hub)->uncompletedChargeOrderId()->count() == 0)
      << "the kept receipt went";
  // A launch after that sends nothing.
  StorePurchaseTask::resumeUnconfirmedPayments();
  settle();
  EXPECT_EQ(requestsTo("/store/v0/payment/iap_verify"), 2);

  // A forged receipt is refused once and not sent again.
  AppStoreStandIn::setSigningKey(AppStoreStandIn::makeKey());
  catalog("MOBY2", 0.99, kProduct);
  PurchaseRoutes::setBookFile(service->service(), "MOBY2", source);
  task("MOBY2")->purchase();
  settle();
  ASSERT_TRUE(alerts->front());
  EXPECT_NE(S(alerts->front()->message()).find("(code:20002)"), std::string::npos);
  alerts->press(0);
  TestKit::advance(1.0);
  settle();
  EXPECT_EQ(NSArray::arrayWithContentsOfFile(StorePurchaseTask::unconfirmedPaymentsPath())->count(), 0u);
  StorePurchaseTask::resumeUnconfirmedPayments();
  settle();
  EXPECT_EQ(requestsTo("/store/v0/payment/iap_verify"), 3);
  EXPECT_FALSE(lib->getBookInfoByBookID("MOBY2"_ns));
}

TEST_F(BuyTest, TheAnonymousFifthOrderGoesThroughTheSixthAsksToSignIn) {
  // Anonymous and logged in: orders go on until five were made.
  if (auto key = as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey("SorvelDeviceKey"_ns)))
    service->service().setSetting(AccountRoutes::kDeviceKeySetting, key->utf8());
  bool in = false;
  // The device pair carries a time the service checks against its own.
  RunLoop::main().setVirtualWallTime(static_cast<double>(::time(nullptr)));
  hub->account()->loginAnonymousWithBlock_failBlock([&] { in = true; }, [](const Ref<NSString>&) {});
  settle();
  ASSERT_TRUE(in);
  ASSERT_TRUE(hub->accountSetting()->isAnonymousLoggedIn());
  StorePurchaseTask::setOrdersSinceLoginPrompt(4);
  auto t = task("MOBY");
  t->purchase();
  settle();
  EXPECT_EQ(StorePurchaseTask::ordersSinceLoginPrompt(), 5);
  EXPECT_EQ(states->seen.back(), StorePurchaseStateFinished);
  EXPECT_FALSE(alerts->front());

  catalog("MOBY2", 0.99, kProduct);
  PurchaseRoutes::setBookFile(service->service(), "MOBY2", source);
  states->seen.clear();
  auto next = task("MOBY2");
  next->purchase();
  settle();
  ASSERT_TRUE(alerts->front());
  EXPECT_EQ(S(alerts->front()->alertTitle()), L("STRING_BOOK_STORE_PLEASE_LOGIN"));
  EXPECT_EQ(StorePurchaseTask::ordersSinceLoginPrompt(), 0);
  alerts->press(0);  // later: on anonymously
  settle();
  EXPECT_EQ(states->seen.back(), StorePurchaseStateFinished);
}

TEST_F(BuyTest, RestoreBringsBackTheBooksOfThisAppStoreAccount) {
  signIn();
  // Three books whose products are named by their ids, bought here.
  for (const char* id : {"R1", "R2", "R3"}) {
    catalog(id, 0.99, id);
    PurchaseRoutes::setBookFile(service->service(), id, source);
  }
  AppStoreStandIn::setProducts({{"R1", 0.99, "USD", "en_US", "1", false},
                                {"R2", 0.99, "USD", "en_US", "2", false},
                                {"R3", 0.99, "USD", "en_US", "3", false}});
  for (const char* id : {"R1", "R2", "R3"}) {
    auto t = task(id);
    t->purchase();
    settle();
    ASSERT_EQ(states->seen.back(), StorePurchaseStateFinished) << id;
  }
  // A new install: the purchased list is gone; the store no longer sells R2.
  lib->clearPurchasedBooksList();
  StoreBookRoutes::setBookAnswer(service->service(), "R2", "{\"result\":1}");
  auto restore = StorePurchaseRestoreTask::alloc()->init();
  auto seen = States::new_();
  restore->setDelegate(seen);
  restore->restoreAllBooks();
  settle();
  TestKit::advance(1.0);  // the failed one ends a second later
  settle();
  EXPECT_EQ(seen->seen, (std::vector<int32_t>{6, 6, 6, 7}));
  EXPECT_EQ(restore->restoredCount(), 2);
  EXPECT_TRUE(lib->isPurchasedBook("R1"_ns));
  EXPECT_FALSE(lib->isPurchasedBook("R2"_ns));
  EXPECT_TRUE(lib->isPurchasedBook("R3"_ns));

  // Everything listed already: 6 then 7, and nothing asked of the service.
  service->service().clearLog();
  seen->seen.clear();
  auto again = StorePurchaseRestoreTask::alloc()->init();
  again->setDelegate(seen);
  lib->addPurchasedBookToList_sendNotification(lib->getBookInfoByBookID("R2"_ns), false);
  again->restoreAllBooks();
  settle();
  EXPECT_EQ(seen->seen, (std::vector<int32_t>{6, 7}));
  EXPECT_EQ(requestsTo("/store/v0/order/create"), 0);
}

TEST_F(BuyTest, SignsAreHexHmacOfTheSortedPairs) {
  auto t = task("MOBY");
  auto sign = [&](const Ref<NSDictionary>& d) { return S(t->makeSign(d)); };
  EXPECT_EQ(sign(NSDictionary::dictionary()).size(), 64u);
  EXPECT_EQ(sign(NSDictionary::of({{"b"_ns, "2"_ns}, {"a"_ns, "1"_ns}})),
            S(SecurityWrapper::hmacSHA256Hex(kSalt, "a=1&b=2")));
  EXPECT_NE(sign(NSDictionary::of({{"a"_ns, "1"_ns}})), sign(NSDictionary::of({{"a"_ns, "2"_ns}})));
}

}  // namespace

// For the currency tests: a signed-in reader, the App Store stand-in with
// three recharge tiers the service credits, Moby-Dick in the store's
// catalog, and a delegate that answers the task's questions as the reading
// screen would: confirm at state 9, the first offered tier at state 12.
#pragma once

#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/Purchase/Header/QVPurchaseManager.h"
#include "Classes/Purchase/Header/StorePurchaseTask.h"
#include "Classes/Purchase/Tests/PurchaseTestSupport.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/CurrencyRoutes.h"
#include "Service/Core/Header/StoreBookRoutes.h"

namespace purchase_test {

inline constexpr const char* kReader = "reader@example.com";

class Answerer : public NSObject, public StorePurchaseTaskDelegate {
  NS_CLASS(Answerer, NSObject)
 public:
  std::vector<int32_t> seen;
  bool confirm = true, pickTier = true;
  Ref<NSArray> offered;
  long long balanceAtOffer = -1;
  void storePurchaseTask_stateChange(const Ref<StorePurchaseTask>& task, int32_t state) override {
    seen.push_back(state);
    auto v = as<VelcoinPurchaseTask>(task);
    if (!v) return;
    if (state == StorePurchaseStateConfirmPay && confirm)
      RunLoop::main().schedule(0, [v] { v->onUserConformPay(); });
    if (state == StorePurchaseStateBalanceTooLow) {
      offered = v->purchaseItemList();
      balanceAtOffer = v->balance();
      if (pickTier && offered && offered->count())
        RunLoop::main().schedule(0, [v, tier = as<NSDictionary>(offered->firstObject())] { v->onUserSelecteIapItem(tier); });
    }
  }
};

class CurrencyTest : public PurchaseTest {
 protected:
  void SetUp() override {
    PurchaseTest::SetUp();
    AppStoreStandIn::reset();
    auto& core = service->service();
    core.setSetting(PurchaseRoutes::kReceiptKeySetting, AppStoreStandIn::publicKeyPEM());
    core.setSetting(PurchaseRoutes::kTiersSetting,
                    "{\"com.sorvel.velcoin.1\":{\"price\":600,\"value\":600},"
                    "\"com.sorvel.velcoin.2\":{\"price\":3000,\"value\":3000},"
                    "\"com.sorvel.velcoin.3\":{\"price\":9800,\"value\":9800}}");
    AppStoreStandIn::setProducts({{"com.sorvel.velcoin.1", 6, "CNY", "zh_CN", "600", true},
                                  {"com.sorvel.velcoin.2", 30, "CNY", "zh_CN", "3000", true},
                                  {"com.sorvel.velcoin.3", 98, "CNY", "zh_CN", "9800", true}});
    RechargeManager::installReceiptKeeper();
    QVPurchaseManager::resetSharedInstance();
    QVPurchaseManager::sharedInstance()->addListenTransaction();
    StorePurchaseTask::setAnalytics([this](const Ref<NSString>& l) { labels.push_back(S(l)); });
    PurchaseRoutes::setBookFile(core, "MOBY", corpusBook("moby-dick.epub"));
    catalog("MOBY", 30);
    answerer = Answerer::new_();
  }
  void TearDown() override {
    settle();
    StorePurchaseTask::setAnalytics(nullptr);
    QVPayProductModel::setReceiptKeeper(nullptr);
    QVPurchaseManager::resetSharedInstance();
    AppStoreStandIn::reset();
    answerer = nullptr;
    PurchaseTest::TearDown();
  }
  void catalog(const std::string& bookID, double price) {
    std::string url = PurchaseRoutes::bookFileURL(service->service(), bookID, "epub");
    char p[32];
    std::snprintf(p, sizeof p, "%.2f", price);
    StoreBookRoutes::setBookAnswer(service->service(), bookID,
                                   "{\"result\":0,\"book\":{\"revision\":\"3\",\"epub\":\"" + url + "\",\"price\":" + p +
                                       ",\"title\":\"Moby-Dick\",\"author\":\"Herman Melville\"}}");
  }
  void signIn(const char* email = kReader) {
    auto r = HTTPFormRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(service->url("/account/v0/register"))));
    r->setRequestMethod("POST"_ns);
    r->addPostValue_forKey(NSString::fromUTF8(email), "email"_ns);
    r->addPostValue_forKey("secret-words"_ns, "password"_ns);
    r->startSynchronous();
    bool done = false;
    hub->account()->loginWithEmail_password_block_failBlock(NSString::fromUTF8(email), "secret-words"_ns,
                                                            [&] { done = true; }, [&](const Ref<NSString>&) {});
    settle();
    ASSERT_TRUE(done);
    lib = hub->bookManager();
    downloads = as<DownloadManager>(lib->downloadManager());
  }
  std::string account() const { return std::string("user:") + kReader; }
  // Funds in the wallet the device uses now (production before any top-up).
  void fund(long long hundredths, int environment = 2) {
    CurrencyRoutes::addToWallet(service->service(), account(), environment, hundredths);
  }
  long long wallet(int environment) { return PurchaseRoutes::balance(service->service(), account(), environment); }
  Ref<VelcoinPurchaseTask> bookTask(const char* bookID, double price) {
    auto t = VelcoinPurchaseTask::alloc()->initWithBookID_revision_contentType_title_coverURL_bookURL(
        NSString::fromUTF8(bookID), "3"_ns, "full"_ns, "Moby-Dick"_ns, nullptr,
        NSString::fromUTF8(PurchaseRoutes::bookFileURL(service->service(), bookID, "epub")));
    t->setPrice(price);
    t->setDelegate(answerer);
    return as<VelcoinPurchaseTask>(t);
  }
  void run() {
    for (int i = 0; i < 6; ++i) {
      settle();
      TestKit::advance(0.1);
    }
    settle();
  }
  std::vector<std::string> labels;
  Ref<Answerer> answerer;
};

}  // namespace purchase_test

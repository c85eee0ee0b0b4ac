#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Purchase/Header/RechargeManager.h"
#include "Classes/Purchase/Header/StorePurchaseTask.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/Foundation/Header/NSUUID.h"

namespace {

std::mutex gStartedLock;
bool gRecordOnly = false;

std::vector<Ref<VelcoinPurchaseTask>>& Started() {
  static auto* v = new std::vector<Ref<VelcoinPurchaseTask>>;
  return *v;
}

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }

namespace Answer = NSDictionary_QvAnswer;
using Answer::hasReal;
using Answer::resultOf;
using Answer::textOf;

// A tier's amount; 0 when absent or past 64 bits, so it covers nothing.
long long tierAmount(const id& tier) {
  long long amount = 0;
  Answer::wholeNumberOf(as<NSDictionary>(tier), "velcoinNum", &amount);
  return amount;
}

bool tokenExpired(long long r) { return r == 74 || r == 88 || r == 1001 || r == 1002 || r == 1003; }

Ref<AccountSettings> accountSettings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->accountSetting() : nullptr;
}

}  // namespace

// ------------------------------------------------------------------ helpers

long long VelcoinPurchaseTask::hundredths(double units) {
  if (!std::isfinite(units) || units == 0) return 0;
  // In integers on the double's exact value, |units| = m * 2^e: neither a
  // float nor a rounded product loses hundredths of large amounts.
  constexpr long long kMax = std::numeric_limits<long long>::max();
  int e = 0;
  const double f = std::frexp(std::fabs(units), &e);  // [0.5, 1)
  const uint64_t n = static_cast<uint64_t>(std::ldexp(f, 53)) * 100;  // below 2^60
  e -= 53;
  uint64_t q = 0;
  if (e >= 0) {
    if (e >= 63 || n > (static_cast<uint64_t>(kMax) >> e)) return units < 0 ? -kMax : kMax;
    q = n << e;
  } else if (e > -64) {
    const int s = -e;
    q = n >> s;
    // Halves away from zero: the magnitude rounds up from half.
    if ((n & ((uint64_t{1} << s) - 1)) >= (uint64_t{1} << (s - 1))) ++q;
  }
  return units < 0 ? -static_cast<long long>(q) : static_cast<long long>(q);
}

Ref<NSArray> VelcoinPurchaseTask::tiersCovering(const Ref<NSArray>& tiers, long long amount) {
  auto out = NSMutableArray::array();
  if (!tiers || tiers->count() == 0) return out;
  for (const id& t : *tiers)
    if (tierAmount(t) >= amount) out->addObject(t);
  if (out->count() == 0) out->addObject(tiers->lastObject());
  return out;
}

Ref<NSString> VelcoinPurchaseTask::refusal(const Ref<NSDictionary>& answer) {
  auto msg = textOf(answer, "msg");
  if (!msg || msg->length() == 0) msg = L("STRING_PURCHASE_FAIL_TO_GET_PRODUCT");
  return NSString::stringWithFormat("%d:%@", static_cast<int>(resultOf(answer)), msg);
}

Ref<RechargeManager> VelcoinPurchaseTask::rechargeManager() const {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->rechargeManager() : nullptr;
}

Ref<NSString> VelcoinPurchaseTask::paymentName() const {
  auto hub = AccountManager::sharedManager();
  auto s = hub ? hub->userSetting() : nullptr;
  return s && s->rechargeEnvironment() == 1 ? "DC_SANDBOX"_ns : "DC"_ns;
}

// --------------------------------------------------------------------- life

Ref<VelcoinPurchaseTask> VelcoinPurchaseTask::initWithRechargeValue(long long value) {
  init();
  rechargeValue_ = value;
  return std::static_pointer_cast<VelcoinPurchaseTask>(self());
}

void VelcoinPurchaseTask::purchase() {
  if (gRecordOnly) {
    std::lock_guard<std::mutex> hold(gStartedLock);
    Started().push_back(std::static_pointer_cast<VelcoinPurchaseTask>(self()));
    return;
  }
  if (rechargeValue_ < 1) return StorePurchaseTask::purchase();
  holdSelf();
  auto me = std::static_pointer_cast<VelcoinPurchaseTask>(self());
  auto hub = AccountManager::sharedManager();
  auto settings = accountSettings();
  if (!(hub && hub->isLoggedIn()) && !(settings && settings->isAnonymousLoggedIn())) {
    auto account = hub ? hub->account() : nullptr;
    if (!account) return onAnonymousLoginFail();
    account->loginAnonymousWithBlock_failBlock([me] { me->purchase(); },
                                               [me](const Ref<NSString>&) { me->onAnonymousLoginFail(); });
    return;
  }
  auto rm = rechargeManager();
  if (!rm) return onGeneralError(L("STRING_IAP_FAIL"));
  rm->asyncRechargeTiersWithCompletion([me](const Ref<NSArray>& tiers) {
    if (!tiers || tiers->count() == 0) return me->onGeneralError(L("STRING_IAP_FAIL"));
    me->purchaseItemList_ = tiersCovering(tiers, me->rechargeValue_);
    me->report(StorePurchaseStateBalanceTooLow);
  });
}

// ------------------------------------------------------------------- orders

void VelcoinPurchaseTask::sendOrder(const Ref<NSDictionary>& fields,
                                    std::function<void(const Ref<NSDictionary>&, bool)> done) {
  postForm(QVServerURL::sharedInstance()->storeCreateOrder(), fields, 0,
           [done](int, const Ref<NSDictionary>& answer, bool failed) { done(answer, failed); });
}

void VelcoinPurchaseTask::createOrder() {
  report(StorePurchaseStateGetProduct);
  auto fields = NSMutableDictionary::dictionary();
  fields->setObject_forKey(bookID_ ? bookID_ : NSString::string(), "book_uuid"_ns);
  fields->setObject_forKey("1"_ns, "price_only"_ns);
  fields->setObject_forKey(QVServerURL::sharedInstance()->isOnlineServer() ? "0"_ns : "1"_ns, "sandbox"_ns);
  fields->setObject_forKey(paymentName(), "payment_name"_ns);
  auto me = std::static_pointer_cast<VelcoinPurchaseTask>(self());
  sendOrder(fields, [me](const Ref<NSDictionary>& a, bool failed) { me->onPriceOnlyAnswer(a, failed); });
}

void VelcoinPurchaseTask::onPaidOrFreeAnswer(const Ref<NSDictionary>& answer, double price) {
  auto me = std::static_pointer_cast<VelcoinPurchaseTask>(self());
  double paid = 0;
  hasReal(answer, "price", &paid);
  auto free = [me] {
    me->label("FREE_DOWNLOAD");
    me->isFreeBook_ = true;
    me->finishPurchase();
  };
  if (hundredths(paid) != 0) {
    label("PAID_DOWNLOAD");
    isPaidBook_ = true;
    finishPurchase();
    return;
  }
  if (hundredths(price) == 0) return free();
  QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
      nullptr, L("STRING_PURCHASE_PRICE_CHANGE_TO_FREE"), L("STRING_OK"), nullptr, nullptr, free);
}

void VelcoinPurchaseTask::onPriceOnlyAnswer(const Ref<NSDictionary>& answer, bool failed) {
  if (failed && !answer) return onGeneralError(L("STRING_IAP_CONNECT_FAIL"));
  if (!answer) return onGeneralError(L("STRING_PURCHASE_FAIL_TO_GET_PRODUCT"));
  if (auto v = textOf(answer, "bookurl")) bookURL_ = v;
  if (auto v = textOf(answer, "coverurl")) coverURL_ = v;
  if (auto v = textOf(answer, "title")) title_ = v;
  if (auto v = textOf(answer, "author")) author_ = v;
  if (auto v = textOf(answer, "contenttype")) contentType_ = v;
  // An answer without a price keeps the one shown: a missing price is no
  // free book.
  if (double p = 0; hasReal(answer, "price", &p)) price_ = static_cast<float>(p);
  if (resultOf(answer) == 0) return createTrueOrder();
  onGeneralError(refusal(answer));
}

void VelcoinPurchaseTask::createTrueOrder() {
  if (hundredths(price_) == 0) userConfirmed_ = true;
  auto me = std::static_pointer_cast<VelcoinPurchaseTask>(self());
  if (userConfirmed_) {
    label("CREATE_ORDER");
    report(StorePurchaseStateGetProduct);
    auto fields = NSMutableDictionary::dictionary();
    fields->setObject_forKey(bookID_ ? bookID_ : NSString::string(), "book_uuid"_ns);
    fields->setObject_forKey(NSString::stringWithFormat("%lld", hundredths(price_)), "price"_ns);
    fields->setObject_forKey(QVServerURL::sharedInstance()->isOnlineServer() ? "0"_ns : "1"_ns, "sandbox"_ns);
    if (couponID_ && couponID_->length()) {
      fields->setObject_forKey("COUPON"_ns, "payment_name"_ns);
      fields->setObject_forKey(couponID_, "coupon_id"_ns);
    } else {
      fields->setObject_forKey(paymentName(), "payment_name"_ns);
    }
    sendOrder(fields, [me](const Ref<NSDictionary>& a, bool failed) { me->onTrueOrderAnswer(a, failed); });
    return;
  }
  if (isEnough_) return;  // the confirmation is pending
  // A coupon pays the book: the wallet is not asked.
  if (couponID_ && couponID_->length()) {
    isEnough_ = true;
    return report(StorePurchaseStateConfirmPay);
  }
  auto rm = rechargeManager();
  if (!rm) return onGeneralError(L("STRING_IAP_CONNECT_FAIL"));
  rm->asyncBalanceWithCompletion([me](const Ref<RechargeModel>& model) {
    me->balance_ = model ? model->allBalance() : 0;
    const long long cost = hundredths(me->price_);
    if (me->balance_ >= cost) {
      me->isEnough_ = true;
      return me->report(StorePurchaseStateConfirmPay);
    }
    me->offerTiersFor(cost - me->balance_);
  });
}

void VelcoinPurchaseTask::offerTiersFor(long long shortfall) {
  auto rm = rechargeManager();
  if (!rm) return onGeneralError(L("STRING_IAP_FAIL"));
  auto me = std::static_pointer_cast<VelcoinPurchaseTask>(self());
  rm->asyncRechargeTiersWithCompletion([me, shortfall](const Ref<NSArray>& tiers) {
    auto list = tiersCovering(tiers, shortfall);
    if (list->count() == 0) return me->onGeneralError(L("STRING_IAP_FAIL"));
    me->purchaseItemList_ = list;
    me->report(StorePurchaseStateBalanceTooLow);
  });
}

void VelcoinPurchaseTask::onTrueOrderAnswer(const Ref<NSDictionary>& answer, bool failed) {
  if (failed && !answer) return onGeneralError(L("STRING_IAP_CONNECT_FAIL"));
  if (!answer) return onGeneralError(L("STRING_PURCHASE_FAIL_TO_GET_PRODUCT"));
  if (auto v = textOf(answer, "order_uuid")) orderID_ = v;
  if (auto v = textOf(answer, "bookurl")) bookURL_ = v;
  if (auto v = textOf(answer, "coverurl")) coverURL_ = v;
  if (auto v = textOf(answer, "title")) title_ = v;
  if (auto v = textOf(answer, "author")) author_ = v;
  if (auto v = textOf(answer, "contenttype")) contentType_ = v;
  const long long r = resultOf(answer);
  auto me = std::static_pointer_cast<VelcoinPurchaseTask>(self());
  if (r == 0 || r == 10003) {
    onPaidOrFreeAnswer(answer, price_);
    return;
  }
  if (r == 10008 || r == 110000) {
    finishPurchase();
    return;
  }
  if (tokenExpired(r)) {
    auto hub = AccountManager::sharedManager();
    if (auto account = hub ? hub->account() : nullptr)
      return account->onTokenExpiredWithRetryBlock_andCancelBlock([me] { me->createOrder(); },
                                                                   [me] { me->onCancelPurchase(); });
    return onCancelPurchase();
  }
  if (r == 10031) {
    double p = 0;
    if (!hasReal(answer, "price", &p)) return onGeneralError(refusal(answer));
    price_ = static_cast<float>(p);
    QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
        nullptr, NSString::stringWithFormat(L("STRING_PURCHASE_PRICE_CHANGE_TO"), NSNumber::numberWithDouble(p)),
        L("STRING_CANCEL"), NSArray::of({L("STRING_OK")}),
        [me](int32_t) {
          me->userConfirmed_ = false;
          me->isEnough_ = false;
          me->createTrueOrder();
        },
        [me] {
          me->label("PRICE_CHANGE_CANCEL");
          me->onCancelPurchase();
        });
    return;
  }
  if (r == 20019) {
    // The service found the wallet short: the tiers for what is missing.
    auto rm = rechargeManager();
    if (!rm) return onGeneralError(L("STRING_IAP_FAIL"));
    rm->asyncBalanceWithCompletion([me](const Ref<RechargeModel>& model) {
      me->balance_ = model ? model->allBalance() : 0;
      me->offerTiersFor(hundredths(me->price_) - me->balance_);
    });
    return;
  }
  onGeneralError(refusal(answer));
}

void VelcoinPurchaseTask::onUserConformPay() {
  userConfirmed_ = true;
  createTrueOrder();
}

// ---------------------------------------------------------------- top-ups

void VelcoinPurchaseTask::onUserSelecteIapItem(const Ref<NSDictionary>& tier) {
  // On the main thread: its states reach screens.
  if (!NSThread::isMainThread()) {
    auto me = std::static_pointer_cast<VelcoinPurchaseTask>(self());
    dispatch_async(dispatch_get_main_queue(), [me, tier] { me->onUserSelecteIapItem(tier); });
    return;
  }
  report(StorePurchaseStateGetProduct);
  tempRechargeId_ = NSUUID::UUID()->UUIDString();
  iapProductID_ = textOf(tier, "productId");
  requestIAPProduct();
}

void VelcoinPurchaseTask::purchaseIAPProduct() {
  label("IAP_PAY");
  report(StorePurchaseStatePaying);
  auto manager = QVPurchaseManager::sharedInstance();
  manager->setDelegate(Weak<QVRechargeDelegate>(std::static_pointer_cast<StorePurchaseTask>(self())));
  if (!manager->buyProduct(iapProduct_, applicationUsername())) onGeneralError(L("STRING_IAP_DISABLED"));
}

void VelcoinPurchaseTask::onIAPPurchaseFinish() {
  label("IAP_PAY_FINISH");
  // One kept item per transaction: the keeper's, under a new recharge id.
  if (auto kept = RechargeManager::keepReceipt(applicationUsername(), receiptBase64_ ? receiptBase64_ : NSString::string()))
    tempRechargeId_ = kept;
  verifyIAP();
}

void VelcoinPurchaseTask::verifyIAP() {
  auto rm = rechargeManager();
  auto me = std::static_pointer_cast<VelcoinPurchaseTask>(self());
  auto notCredited = [me] {
    // The receipt stays kept for the pending-recharges screen.
    me->report(StorePurchaseStatePaymentNotConfirmed);
    me->onCancelPurchase();
  };
  if (!rm) return notCredited();
  rm->rechargeWithIOS6Receipt_completion(receiptBase64_, [me, rm, notCredited](const Ref<NSDictionary>& answer) {
    if (!answer) return notCredited();
    rm->removeIapReceiptByChargeOrderId(me->tempRechargeId_);
    long long b = 0;
    if (Answer::wholeNumberOf(answer, "balance", &b) == Answer::Field::Read) me->balance_ = b;
    if (me->rechargeValue_ <= 0) return me->createOrder();
    if (me->completionBlock_) me->completionBlock_();
    me->report(StorePurchaseStateFinished);
  });
}

// ------------------------------------------------------------ test record

void VelcoinPurchaseTask::setRecordOnly(bool on) {
  std::lock_guard<std::mutex> hold(gStartedLock);
  gRecordOnly = on;
}

void VelcoinPurchaseTask::completePurchase() {
  if (ended_) return;
  ended_ = true;
  auto block = std::move(completionBlock_);
  cancelBlock_ = nullptr;
  completionBlock_ = nullptr;
  StorePurchaseTask::finishPurchase();
  if (block) block();
}

void VelcoinPurchaseTask::cancelPurchase() {
  if (ended_) return;
  ended_ = true;
  auto block = std::move(cancelBlock_);
  cancelBlock_ = nullptr;
  completionBlock_ = nullptr;
  if (block) block();
}

std::vector<Ref<VelcoinPurchaseTask>> VelcoinPurchaseTask::startedTasks() {
  std::lock_guard<std::mutex> hold(gStartedLock);
  auto& all = Started();
  std::erase_if(all, [](const Ref<VelcoinPurchaseTask>& t) { return t->ended(); });
  return all;
}

void VelcoinPurchaseTask::clearStartedTasks() {
  std::lock_guard<std::mutex> hold(gStartedLock);
  Started().clear();
}

#include "Classes/Purchase/Header/FictionPurchaseTask.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Purchase/Header/RechargeManager.h"
#include "Classes/Server/Header/QVServerURL.h"

namespace {

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }

using NSDictionary_QvAnswer::hasReal;
using NSDictionary_QvAnswer::resultOf;

Ref<BookManager> library() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->bookManager() : nullptr;
}

Ref<NSString> idText(const id& o) {
  if (auto s = as<NSString>(o)) return s;
  if (auto n = as<NSNumber>(o)) return n->stringValue();
  return nullptr;
}

}  // namespace

Ref<FictionPurchaseTask> FictionPurchaseTask::initWithFictionID_chapterIds_entire_price_title_coverURL_autoPay_defaultUserConform(
    const Ref<NSString>& fictionID, const Ref<NSArray>& chapterIds, bool entire, double price, const Ref<NSString>& title,
    const Ref<NSString>& coverURL, bool autoPay, bool defaultUserConform) {
  init();
  fictionId_ = fictionID ? as<NSString>(fictionID->copy()) : nullptr;
  chapterIds_ = chapterIds;
  entire_ = entire;
  setPrice(price);
  title_ = title;
  coverURL_ = coverURL;
  autoPay_ = autoPay;
  defaultUserConform_ = defaultUserConform;
  currency_ = NSString::string();
  channel_ = NSString::string();
  return std::static_pointer_cast<FictionPurchaseTask>(self());
}

bool FictionPurchaseTask::validateTask() const {
  return fictionId_ && fictionId_->length() && (entire_ || (chapterIds_ && chapterIds_->count() > 0));
}

void FictionPurchaseTask::purchase() {
  holdSelf();
  auto hub = AccountManager::sharedManager();
  if (hub && hub->isLoggedIn()) return purchaseIfLoggedIn();
  auto account = hub ? hub->account() : nullptr;
  auto me = std::static_pointer_cast<FictionPurchaseTask>(self());
  // A failed sign-in still ends the task, so its owner can buy again.
  auto failed = [me] {
    if (me->autoPay_) return me->report(StorePurchaseStateFailed);
    me->onAnonymousLoginFail();
  };
  if (!account) return failed();
  account->loginAnonymousWithBlock_failBlock([me] { me->purchaseIfLoggedIn(); },
                                             [failed](const Ref<NSString>&) { failed(); });
}

void FictionPurchaseTask::purchaseIfLoggedIn() {
  if (!validateTask()) return onGeneralError(L("STRING_PURCHASE_INVALID_PRODUCT"));
  createOrder();
}

Ref<NSMutableDictionary> FictionPurchaseTask::orderFields() const {
  auto fields = NSMutableDictionary::dictionary();
  fields->setObject_forKey(fictionId_, "fiction_id"_ns);
  if (entire_) {
    fields->setObject_forKey("1"_ns, "entire"_ns);
  } else if (chapterIds_ && chapterIds_->count()) {
    auto parts = NSMutableArray::array();
    for (const id& o : *chapterIds_)
      if (auto s = idText(o)) parts->addObject(s);
    fields->setObject_forKey(parts->componentsJoinedByString(","_ns), "chapter_id"_ns);
  }
  fields->setObject_forKey(paymentName(), "payment_name"_ns);
  return fields;
}

void FictionPurchaseTask::send(const Ref<NSDictionary>& fields, std::function<void(const Ref<NSDictionary>&, bool)> done) {
  postForm(QVServerURL::sharedInstance()->storeCreateFictionOrder(), fields, 0,
           // failed: no answer came at all (a server error answers, with no body).
           [done](int status, const Ref<NSDictionary>& answer, bool failed) { done(answer, failed && status == 0); });
}

void FictionPurchaseTask::refreshDetail() {
  if (auto lib = library()) lib->updateFictionDetailInfoWithFictionId(fictionId_);
}

void FictionPurchaseTask::refreshListThenReport(const Ref<NSDictionary>& answer) {
  auto lib = library();
  Weak<FictionPurchaseTask> weak = std::static_pointer_cast<FictionPurchaseTask>(self());
  auto message = refusal(answer);
  if (!lib) return onGeneralError(message);
  lib->asynUpdatePurchaseFictionList([weak, message](bool) {
    if (auto me = weak.lock()) me->onGeneralError(message);
  });
}

void FictionPurchaseTask::createOrder() {
  report(StorePurchaseStateGetProduct);
  auto fields = orderFields();
  fields->setObject_forKey("1"_ns, "price_only"_ns);
  auto me = std::static_pointer_cast<FictionPurchaseTask>(self());
  send(fields, [me](const Ref<NSDictionary>& a, bool failed) { me->onFictionPriceOnlyAnswer(a, failed); });
}

void FictionPurchaseTask::onFictionPriceOnlyAnswer(const Ref<NSDictionary>& answer, bool failed) {
  if (!answer) {
    // Nothing was ordered yet: the price may be asked for again.
    Weak<FictionPurchaseTask> weak = std::static_pointer_cast<FictionPurchaseTask>(self());
    return onGeneralError_withTitle_retry(L(failed ? "STRING_IAP_CONNECT_FAIL" : "STRING_PURCHASE_FAIL_TO_GET_PRODUCT"),
                                          nullptr, [weak] {
                                            if (auto t = weak.lock()) t->createOrder();
                                          });
  }
  if (double f = 0; hasReal(answer, "full_price", &f)) totalPrice_ = f;
  discount_ = answer->objectForKey("discount"_ns);
  bool changed = false;
  if (double p = 0; hasReal(answer, "price", &p) && hundredths(p) != hundredths(price_)) {
    setPrice(p);
    changed = true;
    refreshDetail();
  }
  const long long r = resultOf(answer);
  if (r == 0) return createTrueOrder();
  if (r == 10013 || r == 10019) return refreshListThenReport(answer);
  if (!changed && (r == 10011 || r == 10012 || r == 10018)) refreshDetail();
  onGeneralError(refusal(answer));
}

void FictionPurchaseTask::createTrueOrder() {
  auto me = std::static_pointer_cast<FictionPurchaseTask>(self());
  if (userConfirmed_) {
    label("CREATE_ORDER");
    report(StorePurchaseStateGetProduct);
    auto fields = orderFields();
    fields->setObject_forKey(NSString::stringWithFormat("%lld", hundredths(price_)), "price"_ns);
    fields->setObject_forKey(autoPay_ ? "1"_ns : "0"_ns, "auto"_ns);
    send(fields, [me](const Ref<NSDictionary>& a, bool failed) { me->onFictionOrderAnswer(a, failed); });
    return;
  }
  if (isEnough_) return;  // the confirmation is pending
  auto rm = rechargeManager();
  if (!rm) return onGeneralError(L("STRING_IAP_CONNECT_FAIL"));
  rm->asyncBalanceWithCompletion([me](const Ref<RechargeModel>& model) {
    me->balance_ = model ? model->allBalance() : 0;
    // In whole hundredths: as doubles an exact balance fell short.
    const long long cost = hundredths(me->totalPrice_);
    if (me->balance_ >= cost) {
      me->isEnough_ = true;
      if (me->defaultUserConform_) return me->onUserConformPay();
      return me->report(StorePurchaseStateConfirmPay);
    }
    me->offerTiersFor(cost - me->balance_);
  });
}

void FictionPurchaseTask::onFictionOrderAnswer(const Ref<NSDictionary>& answer, bool failed) {
  auto me = std::static_pointer_cast<FictionPurchaseTask>(self());
  if (!answer) {
    // No answer (no connection, a server error): the same order may go
    // again, as chapters it paid meanwhile come back as bought, not twice.
    Weak<FictionPurchaseTask> weak = me;
    return onGeneralError_withTitle_retry(L(failed ? "STRING_IAP_CONNECT_FAIL" : "STRING_IAP_FAIL"), nullptr, [weak] {
      if (auto t = weak.lock()) t->createTrueOrder();
    });
  }
  if (double f = 0; hasReal(answer, "full_price", &f)) totalPrice_ = f;
  const long long r = resultOf(answer);
  if (r == 0 || r == 10003) {
    onPaidOrFreeAnswer(answer, totalPrice_);
    return;
  }
  if (r == 10008) {
    finishPurchase();
    return;
  }
  if (r == 10011 || r == 10012 || r == 10018 || r == 10031) {
    refreshDetail();
    return onGeneralError(refusal(answer));
  }
  if (r == 10013 || r == 10019) return refreshListThenReport(answer);
  if (r == 20019) {
    // The service found the wallet short: the tiers for what is missing.
    auto rm = rechargeManager();
    if (!rm) return onGeneralError(L("STRING_IAP_FAIL"));
    rm->asyncBalanceWithCompletion([me](const Ref<RechargeModel>& model) {
      me->balance_ = model ? model->allBalance() : 0;
      me->offerTiersFor(hundredths(me->totalPrice_) - me->balance_);
    });
    return;
  }
  onGeneralError(refusal(answer));
}

Ref<BookInfo> FictionPurchaseTask::finishPurchase() {
  if (auto lib = library()) {
    if (entire_) lib->addPurchasedEntireFictionBook(fictionId_);
    else lib->addPurchasedChapters_withBookId(chapterIds_, fictionId_);
  }
  if (auto rm = rechargeManager()) rm->asyncBalanceWithCompletion(nullptr);
  report(StorePurchaseStateFinished);
  if (completionBlock_) completionBlock_();
  return nullptr;
}

void FictionPurchaseTask::onGeneralError_withTitle_retry(const Ref<NSString>& message, const Ref<NSString>& title,
                                                         std::function<void()> retry) {
  if (autoPay_) return onCancelPurchase();
  StorePurchaseTask::onGeneralError_withTitle_retry(message, title, retry);
}

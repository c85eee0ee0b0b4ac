#include "Classes/Purchase/Header/StorePurchaseTask.h"

#include <openssl/sha.h>

#include <cmath>
#include <mutex>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Purchase/Header/RechargeManager.h"
#include "Classes/Purchase/Header/SecurityWrapper.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSFileManager.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

using NSDictionary_QvAnswer::textOf;

std::mutex gLock;
long long gOrders = 0;  // main thread only
std::function<void(int32_t)> gViewChanger;
std::function<void(const Ref<NSString>&)> gAnalytics;

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }

bool same(const Ref<NSString>& a, const char* b) {
  return a && a->caseInsensitiveCompare(NSString::fromUTF8(b)) == NSOrderedSame;
}

long long resultOf(const Ref<NSDictionary>& answer) { return StorePurchaseTask::resultOfAnswer(answer); }

bool tokenExpired(long long r) { return r == 74 || r == 88 || r == 1001 || r == 1002 || r == 1003; }

Ref<NSString> setting(const Ref<NSString>& key) {
  if (auto s = NSUserDefaults::standardUserDefaults()->stringForKey(key)) return s;
  return as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey(key));
}

Ref<BookManager> library() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->bookManager() : nullptr;
}

Ref<AccountSettings> accountSettings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->accountSetting() : nullptr;
}


}  // namespace

// ---------------------------------------------------------------- answers

Ref<NSDictionary> StorePurchaseTask::answerOfBody(const Ref<NSData>& body) {
  if (!body || body->length() == 0 || body->length() > kAnswerMaxBytes) return nullptr;
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
}

long long StorePurchaseTask::resultOfAnswer(const Ref<NSDictionary>& answer) {
  return NSDictionary_QvAnswer::resultOf(answer);
}

StorePurchaseTask::OrderAnswer StorePurchaseTask::orderOfAnswer(const Ref<NSDictionary>& answer) {
  OrderAnswer o;
  o.result = resultOfAnswer(answer);
  o.orderID = textOf(answer, "order_uuid");
  o.iapProductID = textOf(answer, "iapcode");
  o.bookURL = textOf(answer, "bookurl");
  o.coverURL = textOf(answer, "coverurl");
  o.title = textOf(answer, "title");
  o.author = textOf(answer, "author");
  o.contentType = textOf(answer, "contenttype");
  auto p = answer ? as<NSNumber>(answer->objectForKey("price"_ns)) : nullptr;
  auto text = textOf(answer, "price");
  o.price = p ? p->floatValue() : (text ? text->floatValue() : 0);
  return o;
}

// ---------------------------------------------------------------- statics

void StorePurchaseTask::setViewChanger(std::function<void(int32_t)> changer) {
  std::lock_guard<std::mutex> hold(gLock);
  gViewChanger = std::move(changer);
}
long long StorePurchaseTask::ordersSinceLoginPrompt() { return gOrders; }
void StorePurchaseTask::setOrdersSinceLoginPrompt(long long n) { gOrders = n; }
void StorePurchaseTask::setAnalytics(std::function<void(const Ref<NSString>&)> analytics) {
  std::lock_guard<std::mutex> hold(gLock);
  gAnalytics = std::move(analytics);
}

void StorePurchaseTask::registerMethods(NSMethodTable& t) { t.add("onCancelStateTimerFired", &StorePurchaseTask::onCancelStateTimerFired); }

Ref<NSString> StorePurchaseTask::applicationUsername() { return RechargeManager::buyerToken(); }

// ------------------------------------------------------------------ life

Ref<StorePurchaseTask> StorePurchaseTask::init() {
  return initWithBookID_revision_contentType_title_coverURL_bookURL(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

Ref<StorePurchaseTask> StorePurchaseTask::initWithBookID_revision_contentType_title_coverURL_bookURL(
    const Ref<NSString>& bookID, const Ref<NSString>& revision, const Ref<NSString>& contentType,
    const Ref<NSString>& title, const Ref<NSString>& coverURL, const Ref<NSString>& bookURL) {
  NSObject::init();
  bookID_ = bookID;
  revision_ = revision;
  contentType_ = contentType;
  title_ = title;
  coverURL_ = coverURL;
  bookURL_ = bookURL;
  isTrialBook_ = same(contentType, "trial");
  isRecommendedBook_ = same(contentType, "recommended");
  currency_ = NSString::string();
  channel_ = NSString::string();
  return std::static_pointer_cast<StorePurchaseTask>(self());
}

Ref<StorePurchaseTask> StorePurchaseTask::initWithBookID_receiptToRestore(const Ref<NSString>& bookID,
                                                                          const Ref<NSData>& receipt) {
  init();
  bookID_ = bookID;
  receiptBase64_ = receipt ? receipt->base64EncodedStringWithOptions(0) : nullptr;
  return std::static_pointer_cast<StorePurchaseTask>(self());
}

StorePurchaseTask::~StorePurchaseTask() {
  if (cancelStateTimer_) RunLoop::main().cancel(cancelStateTimer_);
}

void StorePurchaseTask::holdSelf() { keepAlive_ = self(); }
void StorePurchaseTask::releaseSelf() {
  // Dropped on the next turn: the caller may still be inside a method.
  auto keep = std::move(keepAlive_);
  if (keep) RunLoop::main().schedule(0, [keep] {});
}

void StorePurchaseTask::report(int32_t state) {
  lastState_ = state;
  auto me = std::static_pointer_cast<StorePurchaseTask>(self());
  if (state == StorePurchaseStateFinished || state == StorePurchaseStateFailed ||
      state == StorePurchaseStateRestoreFinished || state == StorePurchaseStateRestoreFailed)
    releaseSelf();
  if (auto d = as<StorePurchaseTaskDelegate>(delegate_.lock())) d->storePurchaseTask_stateChange(me, state);
}

void StorePurchaseTask::recordAnalyticsLabel(const char* name) {
  std::function<void(const Ref<NSString>&)> a;
  {
    std::lock_guard<std::mutex> hold(gLock);
    a = gAnalytics;
  }
  if (a) a(NSString::fromUTF8(name));
}

void StorePurchaseTask::label(const char* name) {
  std::function<void(const Ref<NSString>&)> a;
  {
    std::lock_guard<std::mutex> hold(gLock);
    a = gAnalytics;
  }
  if (a) a(NSString::fromUTF8(name));
}

// ------------------------------------------------------------ starting

void StorePurchaseTask::purchase() {
  holdSelf();
  auto settings = accountSettings();
  auto user = settings ? settings->userEmailOrEmpty() : nullptr;
  // Nobody signed in buys as the anonymous account.
  bool anonymous = !settings || settings->isAnonymous() || !user || user->length() == 0;
  bool anonymousIn = settings && settings->isAnonymousLoggedIn();
  if (!anonymous || isTrialBook_ || isRecommendedBook_ || (anonymousIn && gOrders <= 4)) return purchaseIfLoggedIn();
  if (gOrders >= 5) gOrders = 0;
  auto me = std::static_pointer_cast<StorePurchaseTask>(self());
  bool pad = UI_USER_INTERFACE_IDIOM() == UIUserInterfaceIdiomPad;
  auto size = UIScreen::mainScreen()->bounds().size;
  NSInteger width = pad ? 320 : static_cast<NSInteger>(std::min(size.width, size.height));
  QVAlertViewController::
      alertViewWithMessage_title_alertViewWidth_iconType_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_subViews_onDismiss_onCancel(
          L("STRING_BOOK_STORE_LOGIN_TO_DOWNLOAD"), L("STRING_BOOK_STORE_PLEASE_LOGIN"), width, 0,
          L("STRING_BOOK_STORE_LOGIN_LATER"),
          NSArray::of({L("STRING_BOOK_STORE_LOGIN_EXISTING"), L("STRING_BOOK_STORE_LOGIN_SIGNUP")}),
          NSIndexSet::indexSetWithIndex(0), nullptr,
          [me](int32_t index) {
            me->report(StorePurchaseStateFailed);
            std::function<void(int32_t)> changer;
            {
              std::lock_guard<std::mutex> hold(gLock);
              changer = gViewChanger;
            }
            if (changer) changer(index == 0 ? kViewChangeTagLogin : kViewChangeTagSignup);
          },
          [me] {
            auto s = accountSettings();
            if (s && s->isAnonymousLoggedIn()) return me->purchaseIfLoggedIn();
            me->report(StorePurchaseStateGetProduct);
            auto hub = AccountManager::sharedManager();
            auto account = hub ? hub->account() : nullptr;
            if (!account) return me->onAnonymousLoginFail();
            account->loginAnonymousWithBlock_failBlock([me] { me->purchaseIfLoggedIn(); },
                                                       [me](const Ref<NSString>&) { me->onAnonymousLoginFail(); });
          });
}

void StorePurchaseTask::onAnonymousLoginFail() {
  auto me = std::static_pointer_cast<StorePurchaseTask>(self());
  QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
      nullptr, L("STRING_BOOK_STORE_ANONYMOUS_LOGIN_FAIL"), L("STRING_OK"), nullptr, nullptr,
      [me] { me->report(StorePurchaseStateFailed); });
}

void StorePurchaseTask::validateTask(std::function<void(bool)> done) {
  auto valid = [this] {
    return bookID_ && bookID_->length() && revision_ && revision_->length() && bookURL_ && bookURL_->length();
  };
  auto lib = library();
  if ((revision_ && bookURL_) || !lib || !bookID_) return done(valid());
  auto me = std::static_pointer_cast<StorePurchaseTask>(self());
  lib->getBookByBookId_completionBlock_failedBlock(
      bookID_,
      [me, done](const Ref<NSDictionary>& answer) {
        auto book = answer->objectForKeyAs<NSDictionary>("book"_ns);
        if (auto r = textOf(book, "revision")) me->revision_ = r;
        if (auto e = textOf(book, "epub")) me->bookURL_ = e;
        done(me->bookID_ && me->bookID_->length() && me->revision_ && me->revision_->length() && me->bookURL_ &&
             me->bookURL_->length());
      },
      [me, done] {
        done(me->bookID_ && me->bookID_->length() && me->revision_ && me->revision_->length() && me->bookURL_ &&
             me->bookURL_->length());
      });
}

void StorePurchaseTask::purchaseIfLoggedIn() {
  auto me = std::static_pointer_cast<StorePurchaseTask>(self());
  validateTask([me](bool valid) {
    if (!valid) return me->onGeneralError(L("STRING_PURCHASE_INVALID_PRODUCT"));
    auto lib = library();
    if (!lib) return me->onGeneralError(L("STRING_PURCHASE_FAIL_TO_ADD_DOWNLOAD"));
    bool heldTrial = false, heldRecommended = false;
    if (lib->isDownloadingOrDownloadedBook_revision_isTrial_isRecommended(me->bookID_, me->revision_, &heldTrial,
                                                                         &heldRecommended)) {
      bool goOn = lib->isDownloadedBook(me->bookID_) &&
                  ((heldTrial && !me->isTrialBook_ && !me->isRecommendedBook_) || heldRecommended);
      if (!goOn) return me->report(StorePurchaseStateFailed);
    }
    if (me->isTrialBook_) {
      me->label("TRIAL_DOWNLOAD");
      me->finishPurchase();
      return;
    }
    if (me->isRecommendedBook_) {
      me->label("RECOMMENDED_DOWNLOAD");
      me->finishPurchase();
      return;
    }
    if (lib->isPurchasedBook(me->bookID_)) {
      if (lib->isDownloadingOrDownloadedBook(me->bookID_)) {
        me->label("UPGRADE");
        me->isUpgradeDownload_ = true;
      } else {
        me->label("RESTORE");
      }
      me->orderID_ = lib->getPurchasedBookOrderID(me->bookID_);
      me->finishPurchase();
      return;
    }
    ++gOrders;
    me->createOrder();
  });
}

// ------------------------------------------------------------- requests

void StorePurchaseTask::postForm(const Ref<NSString>& urlText, const Ref<NSDictionary>& fields, double timeout,
                                 std::function<void(int, const Ref<NSDictionary>&, bool)> done) {
  auto url = urlText ? NSURL::URLWithString(urlText) : nullptr;
  if (!url) {
    RunLoop::main().schedule(0, [done] { done(0, nullptr, true); });
    return;
  }
  auto request = HTTPFormRequest::requestWithURL(url);
  request->setRequestMethod("POST"_ns);
  request->addRequestHeader_value("accept"_ns, "application/json"_ns);
  request->setNumberOfTimesToRetryOnTimeout(2);
  request->setDefaultResponseEncoding(NSUTF8StringEncoding);
  if (timeout > 0) request->setTimeOutSeconds(timeout);
  auto keys = fields->allKeys();
  for (const id& k : *keys) request->setPostValue_forKey(fields->objectForKey(k), as<NSString>(k));
  HTTPRequest_QVExtend::appendUserInfo(request);
  Weak<HTTPRequest> weak = request;
  auto answerOf = [weak]() -> std::pair<int, Ref<NSDictionary>> {
    auto r = weak.lock();
    if (!r) return {0, nullptr};
    return {r->responseStatusCode(), answerOfBody(r->responseData())};
  };
  request->setCompletionBlock([answerOf, done] {
    auto [status, answer] = answerOf();
    done(status, answer, false);
  });
  request->setFailedBlock([answerOf, done] {
    auto [status, answer] = answerOf();
    // An answer with a body (a refusal) is read as an answer.
    done(status, answer, status == 0 || !answer);
  });
  request->startAsynchronous();
}

void StorePurchaseTask::createOrder() {
  label("CREATE_ORDER");
  report(StorePurchaseStateGetProduct);
  auto fields = NSMutableDictionary::dictionary();
  fields->setObject_forKey(bookID_ ? bookID_ : NSString::string(), "book_uuid"_ns);
  if (couponID_ && couponID_->length()) {
    fields->setObject_forKey("COUPON"_ns, "payment_name"_ns);
    fields->setObject_forKey(couponID_, "coupon_id"_ns);
  } else {
    fields->setObject_forKey("iap"_ns, "payment_name"_ns);
  }
  fields->setObject_forKey(receiptBase64_ ? "1"_ns : "0"_ns, "is_restored"_ns);
  auto me = std::static_pointer_cast<StorePurchaseTask>(self());
  postForm(QVServerURL::sharedInstance()->storeCreateOrder(), fields, 0,
           [me](int, const Ref<NSDictionary>& answer, bool failed) { me->onOrderAnswer(answer, failed); });
}

void StorePurchaseTask::onOrderAnswer(const Ref<NSDictionary>& answer, bool failed) {
  if (failed && !answer) return onGeneralError(L("STRING_IAP_CONNECT_FAIL"));
  if (!answer) return onGeneralError(L("STRING_PURCHASE_FAIL_TO_GET_PRODUCT"));
  const OrderAnswer order = orderOfAnswer(answer);
  orderID_ = order.orderID;
  iapProductID_ = order.iapProductID;
  bookURL_ = order.bookURL;
  coverURL_ = order.coverURL;
  title_ = order.title;
  author_ = order.author;
  contentType_ = order.contentType;
  long long r = order.result;
  auto me = std::static_pointer_cast<StorePurchaseTask>(self());
  if (r == 0 || r == 10003) {
    float price = order.price;
    if (restoreMode_) {
      label("IAP_RESTORE");
      return verifyIAP();
    }
    if (price != 0) {
      label("PAID_DOWNLOAD");
      isPaidBook_ = true;
      return requestIAPProduct();
    }
    if (price_ == 0) return freeBook();
    // The one button goes on as a free book.
    QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
        nullptr, L("STRING_PURCHASE_PRICE_CHANGE_TO_FREE"), L("STRING_OK"), nullptr, nullptr, [me] { me->freeBook(); });
    return;
  }
  if (tokenExpired(r)) {
    auto hub = AccountManager::sharedManager();
    if (auto account = hub ? hub->account() : nullptr)
      return account->onTokenExpiredWithRetryBlock_andCancelBlock([me] { me->createOrder(); },
                                                                   [me] { me->onCancelPurchase(); });
    return onCancelPurchase();
  }
  if (r == 10008) {
    label(restoreMode_ ? "IAP_RESTORE" : "RESTORE");
    finishPurchase();
    return;
  }
  if (r == 110000) {
    finishPurchase();
    return;
  }
  onGeneralError(L("STRING_PURCHASE_FAIL_TO_GET_PRODUCT"));
}

void StorePurchaseTask::freeBook() {
  label("FREE_DOWNLOAD");
  isFreeBook_ = true;
  finishPurchase();
}

void StorePurchaseTask::requestIAPProduct() {
  report(StorePurchaseStateGetIAPProduct);
  auto manager = QVPurchaseManager::sharedInstance();
  if (!manager->canMakePurchases()) {
    label("IAP_DISABLED");
    return onGeneralError(L("STRING_IAP_DISABLED"));
  }
  if (!iapProductID_ || iapProductID_->length() == 0) return onGeneralError(L("STRING_PURCHASE_FAIL_TO_GET_PRODUCT"));
  label("REQUEST_IAP_PRODUCT");
  manager->setDelegate(Weak<QVRechargeDelegate>(std::static_pointer_cast<StorePurchaseTask>(self())));
  manager->requestProducts(NSArray::of({iapProductID_}));
}

void StorePurchaseTask::handleProductSuccessed_withInvalid(const Ref<NSArray>& products, const Ref<NSArray>& invalid) {
  for (const id& o : *products)
    if (auto p = as<SKProduct>(o); p && p->productIdentifier() && p->productIdentifier()->isEqualToString(iapProductID_)) {
      iapProduct_ = p;
      return purchaseIAPProduct();
    }
  if (invalid && invalid->containsObject(iapProductID_)) onGeneralError(L("STRING_PURCHASE_FAIL_TO_GET_IAP_PRODUCT"));
}

void StorePurchaseTask::requestProductFail_invalideProducts(const Ref<NSError>&, const Ref<NSArray>&) {
  onGeneralError(L("STRING_PURCHASE_FAIL_TO_GET_IAP_PRODUCT"));
}

void StorePurchaseTask::purchaseIAPProduct() {
  label("IAP_PAY");
  report(StorePurchaseStatePaying);
  auto code = iapProduct_->currencyCode();
  float productPrice = static_cast<float>(iapProduct_->price());
  auto me = std::static_pointer_cast<StorePurchaseTask>(self());
  auto buy = [me] { QVPurchaseManager::sharedInstance()->buyProduct(me->iapProduct_, applicationUsername()); };
  if (code && currency_ && code->caseInsensitiveCompare(currency_) == NSOrderedSame) {
    float old = price_;
    currency_ = code;
    price_ = productPrice;
    if (old != productPrice) {
      QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
          nullptr,
          NSString::stringWithFormat(L("STRING_PURCHASE_PRICE_CHANGE_TO"),
                                     SKProduct_LocalizedPrice::localizedPrice(iapProduct_)),
          L("STRING_CANCEL"), NSArray::of({L("STRING_OK")}), [buy](int32_t) { buy(); },
          [me] {
            me->label("PRICE_CHANGE_CANCEL");
            me->onCancelPurchase();
          });
      return;
    }
  } else {
    currency_ = code;
    price_ = productPrice;
  }
  buy();
}

void StorePurchaseTask::recordTransaction_receipt(const Ref<SKPaymentTransaction>&, const Ref<NSData>& receipt) {
  receiptBase64_ = receipt ? receipt->base64EncodedStringWithOptions(0) : nullptr;
}

void StorePurchaseTask::stopCancelTimer() {
  if (cancelStateTimer_) RunLoop::main().cancel(cancelStateTimer_);
  cancelStateTimer_ = 0;
}

void StorePurchaseTask::payProductSuccessedWith_Receipt(const Ref<SKPaymentTransaction>&, const Ref<NSString>& receipt) {
  stopCancelTimer();
  receiptBase64_ = receipt;
  onIAPPurchaseFinish();
}

void StorePurchaseTask::payProductFailWithError(const Ref<NSError>& error) {
  stopCancelTimer();
  onIAPPurchaseFailWithError(error);
}

void StorePurchaseTask::payProductCancelWith(const Ref<SKPaymentTransaction>&) {
  stopCancelTimer();
  onIAPPurchaseCancel();
}

void StorePurchaseTask::onIAPPurchaseFinish() {
  label("IAP_PAY_FINISH");
  if (!restoreMode_) keepUnconfirmed();
  verifyIAP();
}

// ------------------------------------------------- unconfirmed payments

namespace {

Ref<NSString> originalTransaction(const Ref<NSString>& receipt) {
  auto tx = RechargeManager::transactionOfReceipt(receipt);
  return tx ? tx->objectForKeyAs<NSString>("original-transaction-id"_ns) : nullptr;
}

Ref<NSMutableArray> unconfirmedPayments() {
  auto out = NSMutableArray::array();
  auto path = StorePurchaseTask::unconfirmedPaymentsPath();
  auto list = path ? NSArray::arrayWithContentsOfFile(path) : nullptr;
  if (list)
    for (const id& o : *list)
      if (auto d = as<NSDictionary>(o)) out->addObject(d);
  return out;
}

void writeUnconfirmedPayments(const Ref<NSArray>& list) {
  auto path = StorePurchaseTask::unconfirmedPaymentsPath();
  if (!path) return;
  NSFileManager::defaultManager()->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
      path->stringByDeletingLastPathComponent(), true, nullptr, nullptr);
  list->writeToFile_atomically(path, true);
}

// The list without the records of the transaction.
Ref<NSMutableArray> withoutTransaction(const Ref<NSString>& transaction) {
  auto out = NSMutableArray::array();
  auto list = unconfirmedPayments();
  for (const id& o : *list) {
    auto t = as<NSDictionary>(o)->objectForKeyAs<NSString>("transaction"_ns);
    if (!t || !transaction || !t->isEqualToString(transaction)) out->addObject(o);
  }
  return out;
}

}  // namespace

Ref<NSString> StorePurchaseTask::unconfirmedPaymentsPath() {
  auto dirs = NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true);
  auto folder = dirs && dirs->count() ? as<NSString>(dirs->objectAtIndex(0)) : nullptr;
  return folder ? folder->stringByAppendingPathComponent("UnconfirmedBookPayments.plist"_ns) : nullptr;
}

void StorePurchaseTask::keepUnconfirmed() {
  auto transaction = originalTransaction(receiptBase64_);
  if (!transaction || !orderID_ || !bookID_) return;
  auto empty = NSString::string();
  auto or_ = [&](const Ref<NSString>& s) -> id { return s ? s : empty; };
  auto list = withoutTransaction(transaction);
  list->addObject(NSDictionary::of({
      {"buyer"_ns, applicationUsername()}, {"transaction"_ns, transaction}, {"order"_ns, orderID_},
      {"book"_ns, bookID_}, {"revision"_ns, or_(revision_)}, {"type"_ns, or_(contentType_)},
      {"title"_ns, or_(title_)}, {"author"_ns, or_(author_)}, {"cover"_ns, or_(coverURL_)},
      {"url"_ns, or_(bookURL_)}, {"product"_ns, or_(iapProductID_)}, {"currency"_ns, or_(currency_)},
      {"channel"_ns, or_(channel_)}, {"price"_ns, box(static_cast<double>(price_))},
  }));
  writeUnconfirmedPayments(list);
}

void StorePurchaseTask::forgetUnconfirmed() {
  auto transaction = originalTransaction(receiptBase64_);
  if (!transaction) return;
  auto before = unconfirmedPayments()->count();
  auto list = withoutTransaction(transaction);
  if (list->count() != before) writeUnconfirmedPayments(list);
}

void StorePurchaseTask::resumeUnconfirmedPayments() {
  auto buyer = applicationUsername();
  auto list = unconfirmedPayments();
  auto left = NSMutableArray::array();
  for (const id& o : *list) {
    auto d = as<NSDictionary>(o);
    auto text = [&](const char* k) -> Ref<NSString> {
      auto s = d->objectForKeyAs<NSString>(NSString::fromUTF8(k));
      return s && s->length() ? s : nullptr;
    };
    if (!text("buyer") || !text("buyer")->isEqualToString(buyer)) {
      left->addObject(d);  // another account's, for when it signs in
      continue;
    }
    auto receipt = RechargeManager::keptReceiptOfTransaction(buyer, text("transaction"));
    if (!receipt) continue;  // confirmed meanwhile, or nothing left to confirm
    left->addObject(d);
    auto t = StorePurchaseTask::alloc()->initWithBookID_revision_contentType_title_coverURL_bookURL(
        text("book"), text("revision"), text("type"), text("title"), text("cover"), text("url"));
    t->author_ = text("author");
    t->orderID_ = text("order");
    t->iapProductID_ = text("product");
    t->currency_ = text("currency");
    t->channel_ = text("channel");
    if (auto p = d->objectForKeyAs<NSNumber>("price"_ns)) t->price_ = static_cast<float>(p->doubleValue());
    t->receiptBase64_ = receipt;
    t->isPaidBook_ = true;
    t->resuming_ = true;
    t->holdSelf();
    t->verifyIAP();
  }
  if (left->count() != list->count()) writeUnconfirmedPayments(left);
}

void StorePurchaseTask::onIAPPurchaseCancel() {
  label("IAP_PAY_CANCEL");
  onCancelPurchase();
}

void StorePurchaseTask::onIAPPurchaseFailWithError(const Ref<NSError>& error) {
  label("IAP_PAY_FAIL");
  auto message = L("STRING_IAP_FAIL");
  if (error)
    message = NSString::stringWithFormat("%@ (%@:%ld)", message, error->domain(), static_cast<long>(error->code()));
  onGeneralError_withTitle_retry(message, error ? error->localizedDescription() : nullptr, nullptr);
}

Ref<NSString> StorePurchaseTask::makeSign(const Ref<NSDictionary>& fields) {
  auto keys = fields ? fields->allKeys() : NSArray::array();
  std::vector<std::string> names;
  for (const id& k : *keys)
    if (auto s = as<NSString>(k)) names.push_back(s->utf8());
  std::sort(names.begin(), names.end());
  std::string text;
  for (const auto& n : names) {
    if (!text.empty()) text += "&";
    auto v = textOf(fields, n.c_str());
    text += n + "=" + (v ? v->utf8() : "");
  }
  auto salt = setting(kPaymentSaltSettingKey);
  return SecurityWrapper::hmacSHA256Hex(salt ? salt->utf8() : "", text);
}

void StorePurchaseTask::verifyIAP() {
  label("VERIFY_IAP");
  report(StorePurchaseStateUpdateProduct);
  auto settings = accountSettings();
  auto empty = NSString::string();
  auto or_ = [&](const Ref<NSString>& s) { return s ? s : empty; };
  auto payload = NSDictionary::of({
      {"user_id"_ns, or_(settings && !settings->isAnonymous() ? settings->userEmailOrEmpty() : nullptr)},
      {"device_id"_ns, or_(SorvelAccount::deviceID())},
      {"app_id"_ns, or_(SorvelAccount::appID())},
      {"token"_ns, or_(settings ? settings->token() : nullptr)},
      {"order_uuid"_ns, or_(orderID_)},
      {"receipt"_ns, or_(receiptBase64_)},
      {"currency"_ns, or_(currency_)},
      {"price"_ns, NSString::stringWithFormat("%.2f", static_cast<double>(price_))},
  });
  auto key = SecurityWrapper::addPublicKey(setting(kPaymentKeySettingKey));
  auto json = NSJSONSerialization::dataWithJSONObject_options_error(payload, NSJSONWritingSortedKeys, nullptr);
  auto sealed = key && json ? SecurityWrapper::encryptRSAWithKey_plain(key, json) : nullptr;
  if (!sealed) return onGeneralError(L("STRING_IAP_FAIL"));
  auto fields = NSDictionary::of({{"receipt"_ns, sealed->base64EncodedStringWithOptions(0)}, {"sign"_ns, makeSign(payload)}});
  auto me = std::static_pointer_cast<StorePurchaseTask>(self());
  postForm(QVServerURL::sharedInstance()->storeVerifyIAP(), fields, 30,
           [me](int, const Ref<NSDictionary>& answer, bool failed) { me->onVerifyAnswer(answer, failed); });
}

void StorePurchaseTask::onVerifyAnswer(const Ref<NSDictionary>& answer, bool) {
  auto me = std::static_pointer_cast<StorePurchaseTask>(self());
  auto retry = [me] { me->verifyIAP(); };
  long long r = answer ? resultOf(answer) : -1;
  if (answer && (r == 0 || r == 20007)) {
    label("VERIFY_IAP_FINISH");
    forgetUnconfirmed();
    // The book is paid for on the service: its kept receipt goes.
    if (auto tx = RechargeManager::transactionOfReceipt(receiptBase64_))
      RechargeManager::forgetTransaction(applicationUsername(), tx->objectForKeyAs<NSString>("original-transaction-id"_ns));
    if (auto lib = library()) {
      bool trial = false, recommended = false;
      lib->isDownloadingOrDownloadedBook_revision_isTrial_isRecommended(bookID_, revision_, &trial, &recommended);
      if (trial) label("TRIAL_THEN_BUY");
      else if (recommended) label("RECOMMENDED_THEN_BUY");
    }
    finishPurchase();
    return;
  }
  if (answer && tokenExpired(r)) {
    if (resuming_) return report(StorePurchaseStateFailed);
    auto hub = AccountManager::sharedManager();
    if (auto account = hub ? hub->account() : nullptr)
      return account->onTokenExpiredWithRetryBlock_andCancelBlock(retry, [me] { me->onCancelPurchase(); });
    return onCancelPurchase();
  }
  // The service decided: a refused receipt is not sent again at launch.
  if (answer && answer->objectForKey("result"_ns)) forgetUnconfirmed();
  auto message = L("STRING_VERIFY_IAP_FAIL_MESSAGE");
  if (answer && answer->objectForKey("result"_ns))
    message = NSString::stringWithFormat("%@(code:%d)", message, static_cast<int>(r));
  onGeneralError_withTitle_retry(message, L("STRING_VERIFY_IAP_FAIL_TITLE"), retry);
}

// ------------------------------------------------------------- hand-over

Ref<BookInfo> StorePurchaseTask::finishPurchase() {
  auto lib = library();
  if (!lib || !bookID_ || bookID_->length() == 0) {
    onGeneralError(L("STRING_PURCHASE_FAIL_TO_ADD_DOWNLOAD"));
    return nullptr;
  }
  auto book = lib->getBookInfoByBookID(bookID_);
  auto record = BookInfo::alloc()->init();
  if (book) record->setIndex(book->index());
  record->setSortedIndex(book ? book->sortedIndex() : lib->maxSortedIndex() + 1);
  auto settings = accountSettings();
  auto empty = NSString::string();
  record->setBookID(bookID_);
  record->setRevision(revision_);
  record->setDownloadStatus(kDownloadNotStarted);
  record->setContentType(contentType_ ? contentType_ : (isTrialBook_ ? "trial"_ns : "full"_ns));
  record->setTitle(title_ ? title_ : empty);
  record->setAuthor(author_ ? author_ : empty);
  record->setEditor(empty);
  record->setCoverURL(coverURL_);
  record->setBookURL(bookURL_ ? bookURL_ : empty);
  record->setOrderID(orderID_);
  record->setChannelName(channel_);
  record->setOwner(settings && settings->userEmailOrEmpty() ? settings->userEmailOrEmpty() : empty);
  record->setIsUpgradeDownload(isUpgradeDownload_);
  record->setIsPaidBook(isPaidBook_);
  record->setIsFreeBook(isFreeBook_);
  record->setFormat(kBookFormatEPUB);
  record->setReadingProgress(-1);
  if (auto d = as<NSString>(districts_)) record->setSupportDistrictByString(d);
  if (restoreMode_) {
    bool added = lib->addPurchasedBookToList_sendNotification(record, false);
    report(added ? StorePurchaseStateFinished : StorePurchaseStateFailed);
  } else {
    bool show = !lib->hasNonLocalBook();
    if (!lib->addPurchasedBookToDownloadQueue_showBookShelf(record, show)) {
      onGeneralError(L("STRING_PURCHASE_FAIL_TO_ADD_DOWNLOAD"));
      return nullptr;
    }
    if (batchMode_) updateOneBook();
    else report(StorePurchaseStateFinished);
  }
  if (completionBlock_) completionBlock_();
  return lib->getBookInfoByBookID(bookID_);
}

// ----------------------------------------------------------------- batch

void StorePurchaseTask::updateAllBooks() {
  holdSelf();
  batchMode_ = true;
  booksToUpdate_.clear();
  auto lib = library();
  auto books = lib ? lib->allBookInfos() : NSArray::array();
  for (const id& o : *books)
    if (auto b = as<BookInfo>(o); b->downloadStatus() == kDownloadUpdatable) booksToUpdate_.push_back(b);
  updateOneBook();
}

void StorePurchaseTask::updateOneBook() {
  if (booksToUpdate_.empty()) return report(StorePurchaseStateFinished);
  auto b = booksToUpdate_.front();
  booksToUpdate_.erase(booksToUpdate_.begin());
  auto lib = library();
  bookID_ = b->bookID();
  title_ = b->title();
  orderID_ = b->orderID();
  contentType_ = b->contentType();
  revision_ = lib ? lib->getPurchasedInfoForBookID_fieldName(bookID_, "revision"_ns) : nullptr;
  coverURL_ = lib ? lib->getPurchasedInfoForBookID_fieldName(bookID_, "cover"_ns) : nullptr;
  bookURL_ = lib ? lib->getPurchasedInfoForBookID_fieldName(bookID_, "epub"_ns) : nullptr;
  label("UPGRADE");
  finishPurchase();
}

void StorePurchaseTask::restoreBook() {
  holdSelf();
  if (!receiptBase64_) return report(StorePurchaseStateFailed);
  restoreMode_ = true;
  createOrder();
}

// ---------------------------------------------------------------- errors

void StorePurchaseTask::onGeneralError_withTitle_retry(const Ref<NSString>& message, const Ref<NSString>& title,
                                                       std::function<void()> retry) {
  if (restoreMode_) return onCancelPurchase();
  // A check sent again at launch fails quietly: the next launch tries again.
  if (resuming_) return report(StorePurchaseStateFailed);
  Weak<StorePurchaseTask> weak = std::static_pointer_cast<StorePurchaseTask>(self());
  auto cancel = [weak] {
    if (auto me = weak.lock()) me->onCancelPurchase();
  };
  if (retry)
    QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
        title, message, L("STRING_CANCEL"), NSArray::of({L("STRING_RETRY")}),
        [weak, retry](int32_t) {
          if (weak.lock()) retry();
        },
        cancel);
  else
    QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
        title, message, L("STRING_OK"), nullptr, nullptr, cancel);
}

void StorePurchaseTask::onCancelPurchase() {
  cancelOrder();
  if (cancelBlock_) cancelBlock_();
}

void StorePurchaseTask::cancelOrder() {
  if (cancelStateTimer_) return;
  auto me = std::static_pointer_cast<StorePurchaseTask>(self());
  cancelStateTimer_ = RunLoop::main().schedule(1.0, [me] { me->onCancelStateTimerFired(); });
}

void StorePurchaseTask::onCancelStateTimerFired() {
  cancelStateTimer_ = 0;
  report(StorePurchaseStateFailed);
}

#include "Classes/Purchase/Header/StorePurchaseRestoreTask.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Library/Header/BookManager.h"

Ref<StorePurchaseRestoreTask> StorePurchaseRestoreTask::init() {
  StorePurchaseTask::init();
  auto me = std::static_pointer_cast<StorePurchaseRestoreTask>(self());
  QVPurchaseManager::sharedInstance()->setDelegate(Weak<QVRechargeDelegate>(me));
  return me;
}

StorePurchaseRestoreTask::~StorePurchaseRestoreTask() {
  auto manager = QVPurchaseManager::sharedInstance();
  if (!manager->delegate()) manager->setDelegate(Weak<QVRechargeDelegate>());
}

void StorePurchaseRestoreTask::restoreAllBooks() {
  holdSelf();
  auto hub = AccountManager::sharedManager();
  auto settings = hub ? hub->accountSetting() : nullptr;
  if (settings && (!settings->isAnonymous() || settings->isAnonymousLoggedIn())) return restoreAllBooksIfLoggedIn();
  auto account = hub ? hub->account() : nullptr;
  auto me = std::static_pointer_cast<StorePurchaseRestoreTask>(self());
  if (!account) return report(StorePurchaseStateRestoreFailed);
  account->loginAnonymousWithBlock_failBlock([me] { me->restoreAllBooksIfLoggedIn(); },
                                             [me](const Ref<NSString>&) { me->report(StorePurchaseStateRestoreFailed); });
}

void StorePurchaseRestoreTask::restoreAllBooksIfLoggedIn() {
  restoredCount_ = 0;
  report(StorePurchaseStateRestoring);
  auto manager = QVPurchaseManager::sharedInstance();
  manager->setDelegate(Weak<QVRechargeDelegate>(std::static_pointer_cast<StorePurchaseRestoreTask>(self())));
  manager->restoreProducts();
}

void StorePurchaseRestoreTask::payProductSuccessedWith_Receipt(const Ref<SKPaymentTransaction>& t,
                                                               const Ref<NSString>& receipt) {
  if (!receipt || !t) return;
  auto bookID = t->payment()->productIdentifier();
  auto hub = AccountManager::sharedManager();
  auto lib = hub ? hub->bookManager() : nullptr;
  if (!bookID || !lib || lib->isPurchasedBook(bookID)) return;
  auto bytes = NSData::alloc()->initWithBase64EncodedString_options(receipt, 0);
  auto sub = StorePurchaseTask::alloc()->initWithBookID_receiptToRestore(bookID, bytes);
  sub->setDelegate(Weak<NSObject>(std::static_pointer_cast<NSObject>(self())));
  sub->setChannel(channel());
  restoreList_.push_back(sub);
}

void StorePurchaseRestoreTask::QVPaymentQueueRestoreCompletedTransactionsFinished(const Ref<SKPaymentQueue>&) {
  restoreOneBook();
}

void StorePurchaseRestoreTask::QVPaymentQueue_restoreCompletedTransactionsFailedWithError(const Ref<SKPaymentQueue>&,
                                                                                         const Ref<NSError>&) {
  if (restoreList_.empty()) return report(StorePurchaseStateRestoreFailed);
  restoreOneBook();
}

void StorePurchaseRestoreTask::restoreOneBook() {
  if (restoreList_.empty()) {
    report(StorePurchaseStateRestoreFinished);
    return;
  }
  restoreList_.front()->restoreBook();
}

void StorePurchaseRestoreTask::storePurchaseTask_stateChange(const Ref<StorePurchaseTask>& task, int32_t state) {
  if (state != StorePurchaseStateFinished && state != StorePurchaseStateFailed) return;
  if (restoreList_.empty() || restoreList_.front() != task) return;
  restoreList_.front()->setDelegate(Weak<NSObject>());
  restoreList_.erase(restoreList_.begin());
  if (state == StorePurchaseStateFinished) {
    ++restoredCount_;
    report(StorePurchaseStateRestoring);
  }
  restoreOneBook();
}

// Brings back into the purchased list the books bought with App Store
// payments of this App Store account: each restored transaction not yet
// in the list becomes a restore-mode purchase task (order, the service's
// check of the receipt, the book listed), run one after another. States:
// 6 on start and after each restored book, then one 7, or one 8 when the
// App Store restore failed with nothing to run or the anonymous login
// failed.
#pragma once

#include <vector>

#include "Classes/Purchase/Header/StorePurchaseTask.h"

class StorePurchaseRestoreTask : public StorePurchaseTask, public StorePurchaseTaskDelegate {
  NS_CLASS(StorePurchaseRestoreTask, StorePurchaseTask)
 public:
  Ref<StorePurchaseRestoreTask> init();
  ~StorePurchaseRestoreTask() override;
  void restoreAllBooks();
  void restoreAllBooksIfLoggedIn();
  void restoreOneBook();
  long long restoredCount() const { return restoredCount_; }
  size_t pendingCount() const { return restoreList_.size(); }

  void payProductSuccessedWith_Receipt(const Ref<SKPaymentTransaction>& t, const Ref<NSString>& receipt) override;
  void QVPaymentQueueRestoreCompletedTransactionsFinished(const Ref<SKPaymentQueue>& queue) override;
  void QVPaymentQueue_restoreCompletedTransactionsFailedWithError(const Ref<SKPaymentQueue>& queue,
                                                                  const Ref<NSError>& error) override;
  void storePurchaseTask_stateChange(const Ref<StorePurchaseTask>& task, int32_t state) override;

 private:
  long long restoredCount_ = 0;
  std::vector<Ref<StorePurchaseTask>> restoreList_;
};

#include "Classes/Store/Header/QVStoreAlertAnswers.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Purchase/Header/DownloadManager.h"
#include "Classes/Purchase/Header/StoreBookPrice.h"
#include "Classes/Purchase/Header/StorePurchaseTask.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Store/Header/QVJavaScriptApi.h"
#include "Platform/UIKit/Header/UIApplication.h"

namespace QVStoreAlertAnswers {
namespace {

using NSDictionary_QvAnswer::textOf;

using Completion = std::function<void(bool)>;

// The completion, callable any number of times, running only the first.
Completion Once(Completion completion) {
  auto left = std::make_shared<Completion>(std::move(completion));
  return [left](bool yes) {
    if (!*left) return;
    auto run = std::move(*left);
    *left = nullptr;
    run(yes);
  };
}

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }

Ref<UIView> HostView(const Ref<QVAlertViewController>& alert) {
  return alert && alert->isViewLoaded() ? alert->view() : nullptr;
}

void Purchase(const Ref<NSString>& bookID, const Ref<NSDictionary>& book, double price, bool bought,
              const Completion& done) {
  const bool full = bought || price == 0;
  auto task = VelcoinPurchaseTask::alloc()->initWithBookID_revision_contentType_title_coverURL_bookURL(
      bookID, textOf(book, "revision"), full ? "full"_ns : "trial"_ns, textOf(book, "title"), textOf(book, "cover"),
      textOf(book, full ? "epub" : "trial"));
  task->setPrice(price);
  task->setCurrency("CNY"_ns);
  task->setChannel("review_timeline"_ns);
  task->setSupportedDistricts(book ? book->objectForKey("district"_ns) : nullptr);
  // The task holds only the completion.
  task->setCancelBlock([done] { done(false); });
  task->setCompletionBlock([done] { done(true); });
  as<VelcoinPurchaseTask>(task)->purchase();
}

}  // namespace

void install() {
  QVJavaScriptApi::installPageRuntime();
  QVAlertViewController::installWebAnswers({makeScriptBridge, getBook});
}

id makeScriptBridge(const Ref<QVAlertViewController>& alert, const Ref<NSURL>& url) {
  if (!alert || !QVServerURL::sharedInstance()->isServerURL(url)) return nullptr;
  auto api = QVJavaScriptApi::alloc()->init();
  api->setDelegate(Weak<QVJavaScriptApiDelegate>(std::static_pointer_cast<QVJavaScriptApiDelegate>(alert)));
  return api;
}

void getBook(const Ref<QVAlertViewController>& alert, const Ref<NSString>& bookID, Completion completion) {
  auto done = Once(std::move(completion));
  auto hub = AccountManager::sharedManager();
  auto lib = hub ? hub->bookManager() : nullptr;
  auto record = lib && bookID ? lib->getBookInfoByBookID(bookID) : nullptr;
  if (record) {
    const NSInteger status = record->downloadStatus();
    if (status == kDownloadFinished || status == kDownloadUpdatable || record->isTrialBook()) {
      if (status == 0 || status == 3 || status == 4) {
        if (auto queue = as<DownloadManager>(lib->downloadManager())) {
          queue->addDownloadTaskByBookInfo(record);
          return done(true);
        }
      }
      return done(false);
    }
  }
  if (!lib) return getBookWithStoreAnswer(alert, bookID, nullptr, done);
  if (auto view = HostView(alert)) UIView_QVExtend::qvShowHUD(view, L("STRING_PURCHASE_STATE_GET_PRODUCT"));
  // The blocks hold the alert until the store answers.
  lib->getBookByBookId_completionBlock_failedBlock(
      bookID, [alert, bookID, done](const Ref<NSDictionary>& answer) { getBookWithStoreAnswer(alert, bookID, answer, done); },
      [alert, bookID, done] { getBookWithStoreAnswer(alert, bookID, nullptr, done); });
}

void getBookWithStoreAnswer(const Ref<QVAlertViewController>& alert, const Ref<NSString>& bookID,
                            const Ref<NSDictionary>& answer, Completion completion) {
  auto done = Once(std::move(completion));
  auto view = HostView(alert);
  if (!answer) {
    if (view) {
      UIView_QVExtend::qvShowStaticHUD_duration(view, L("FEEDS_GENERAL_ERR"), 1);
      NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
          view, [weak = Weak<UIView>(view)] {
            if (auto v = weak.lock()) UIView_QVExtend::qvHideHUD(v);
          },
          1);
    }
    return done(false);
  }
  if (view) UIView_QVExtend::qvHideHUD(view);
  auto book = as<NSDictionary>(answer->objectForKey("book"_ns));
  const double price = StoreBookPrice::of(book);
  auto hub = AccountManager::sharedManager();
  auto lib = hub ? hub->bookManager() : nullptr;
  const bool bought = lib && bookID && lib->isPurchasedBook(bookID);
  auto kernel = textOf(book, "kernel");
  if (DocKernelAdapter::supportFileFormatVersion(kernel)) return Purchase(bookID, book, price, bought, done);
  QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
      L("STRING_BOOK_STORE_UNSUPPORTED_FORMAT_TITLE"), L("STRING_BOOK_STORE_UNSUPPORTED_FORMAT_MSG"),
      L("STRING_CANCEL"), NSArray::of({L("STRING_BOOK_STORE_UPGRADE_APP"), L("STRING_BOOK_STORE_CONTINUE_DOWNLOAD")}),
      [bookID, book, price, bought, done](int32_t index) {
        if (index == 1) return Purchase(bookID, book, price, bought, done);
        if (index == 0)
          if (auto url = NSURL::URLWithString(QVUtility::appITunesUrl()))
            UIApplication::sharedApplication()->openURL(url);
        done(false);
      },
      [done] { done(false); });
}

}  // namespace QVStoreAlertAnswers

#include "Classes/Personal/OwnedBooks/Header/QVViewController_UserOwnedBookViewCellDelegate.h"

#include <mutex>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Readable/Header/NSDictionary_Readable.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Cloud/Header/CloudShelfManager.h"
#include "Classes/Cloud/Header/LocalBookDownloadManager.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/DownloadNotifications.h"
#include "Classes/Purchase/Header/DownloadManager.h"
#include "Classes/Purchase/Header/StoreBookPrice.h"
#include "Classes/Purchase/Header/StorePurchaseTask.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Store/Header/QVViewController_NavigateToNewWebPage.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSCharacterSet.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/UIKit/Header/UIApplication.h"

namespace {

using NSDictionary_QvAnswer::textOf;

using Screen = QVViewController_UserOwnedBookViewCellDelegate;

std::mutex gChangerMutex;
Screen::ViewChanger gChanger;

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }

bool NonEmpty(const Ref<NSString>& s) { return s && s->length() > 0; }

// Only RFC 3986's unreserved characters stay as they are in a query value.
Ref<NSString> Escaped(const Ref<NSString>& s) {
  static const Ref<NSCharacterSet> unreserved = NSCharacterSet::characterSetWithCharactersInString(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"_ns);
  auto out = s ? s->stringByAddingPercentEncodingWithAllowedCharacters(unreserved) : nullptr;
  return out ? out : NSString::string();
}

Ref<BookManager> Library() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->bookManager() : nullptr;
}

void ShowHUD(const Ref<QVViewController>& screen, const char* key) {
  if (screen) UIView_QVExtend::qvShowHUD(screen->view(), L(key));
}

void HideHUD(const Weak<QVViewController>& screen) {
  if (auto s = screen.lock(); s && s->isViewLoaded()) UIView_QVExtend::qvHideHUD(s->view());
}

void Restore(const Weak<QVViewController>& screen, const Weak<UserOwnedBookViewCell>& cell) {
  HideHUD(screen);
  if (auto c = cell.lock()) c->updateStatus();
}

}  // namespace

void Screen::setViewChanger(ViewChanger changer) {
  std::lock_guard lock(gChangerMutex);
  gChanger = std::move(changer);
}

Screen::QVViewController_UserOwnedBookViewCellDelegate() {
  implements(&UserOwnedBookViewCellDelegate::userOwnedBookViewCellOnLongPressed);
}

Screen::~QVViewController_UserOwnedBookViewCellDelegate() { removeDownloadNotification(); }

Ref<QVViewController> Screen::ownedBooksScreen() {
  auto* vc = dynamic_cast<QVViewController*>(this);
  return vc ? vc->self() : nullptr;
}

// ------------------------------------------------------------- notices

void Screen::addDownloadNotification() {
  removeDownloadNotification();
  auto screen = ownedBooksScreen();
  if (!screen) return;
  Weak<QVViewController> weak = screen;
  auto center = NSNotificationCenter::defaultCenter();
  const std::pair<const NSConstantString*, void (Screen::*)(const Ref<NSNotification>&)> notices[] = {
      {&DownloadManagerDidStartDownloadNotification, &Screen::onDownloadTaskDidStart},
      {&DownloadManagerDidFinishDownloadNotification, &Screen::onDownloadTaskDidFinish},
      {&DownloadManagerDidFailedDownloadNotification, &Screen::onDownloadTaskDidFailed},
      {&DownloadManagerDidReceiveBytesNotification, &Screen::onDownloadTaskDidReceiveBytes},
      {&DownloadManagerWillAddDownloadToQueueNotification, &Screen::onAddDownloadTaskToQueue},
  };
  for (const auto& [name, handler] : notices) {
    auto run = [weak, handler = handler](const Ref<NSNotification>& note) {
      auto s = weak.lock();
      if (auto* me = dynamic_cast<Screen*>(s.get())) (me->*handler)(note);
    };
    observers_.push_back(center->addObserverForName_object_queue_usingBlock(
        *name, nullptr, nullptr, [run](const Ref<NSNotification>& note) {
          // Rows change on the main thread only; a queue may post from
          // another.
          if (NSThread::isMainThread()) return run(note);
          dispatch_async(dispatch_get_main_queue(), [run, note] { run(note); });
        }));
  }
}

void Screen::removeDownloadNotification() {
  if (observers_.empty()) return;
  auto center = NSNotificationCenter::defaultCenter();
  for (const id& o : observers_) center->removeObserver(o);
  observers_.clear();
}

Ref<UserOwnedBookViewCell> Screen::cellForNotification(const Ref<NSNotification>&) { return nullptr; }

void Screen::refreshRowOf(const Ref<NSNotification>& note) {
  if (auto cell = cellForNotification(note)) cell->updateStatus();
}

void Screen::onDownloadTaskDidStart(const Ref<NSNotification>& note) { refreshRowOf(note); }
void Screen::onDownloadTaskDidFinish(const Ref<NSNotification>& note) { refreshRowOf(note); }
void Screen::onDownloadTaskDidFailed(const Ref<NSNotification>& note) { refreshRowOf(note); }
void Screen::onDownloadTaskDidReceiveBytes(const Ref<NSNotification>& note) { refreshRowOf(note); }
void Screen::onAddDownloadTaskToQueue(const Ref<NSNotification>& note) { refreshRowOf(note); }

// ---------------------------------------------------------------- taps

void Screen::userOwnedBookViewCellOnCoverClick(const Ref<UserOwnedBookViewCell>& cell) {
  auto record = cell ? cell->data() : nullptr;
  auto screen = ownedBooksScreen();
  if (!record || !screen || record->objectForKey("cloud_id"_ns)) return;
  const bool pad = QVLayoutBase::isPadIdiom();
  auto root = QVServerURL::sharedInstance()->apiRoot();
  Ref<NSString> url;
  if (auto bookId = textOf(record, "book_id"); NonEmpty(bookId))
    url = NSString::stringWithFormat(pad ? "%@hd/book/0?source=1&source_id=%@" : "%@hs/book/0?source=1&source_id=%@", root,
                                     Escaped(bookId));
  else if (auto fictionId = textOf(record, "fiction_id"); NonEmpty(fictionId))
    url = NSString::stringWithFormat(pad ? "%@hd/book/0?source=2&source_id=%@" : "%@hs/book/0?source=2&source_id=%@", root,
                                     Escaped(fictionId));
  if (url) QVViewController_NavigateToNewWebPage::navigateToNewWebPage_withTitle(screen, url, NSString::string());
}

void Screen::userOwnedBookViewCellOnActionButtonClick(const Ref<UserOwnedBookViewCell>& cell) {
  if (!cell) return;
  auto record = cell->data();
  auto book = cell->bookInfo();
  auto bookId = NSDictionary_Readable::bookId(record);
  if (!NonEmpty(bookId) && book) bookId = book->bookID();
  const NSInteger state = book ? book->downloadStatus() : 0;
  auto lib = Library();
  auto queue = lib ? as<DownloadManager>(lib->downloadManager()) : nullptr;
  auto localQueue = lib ? as<LocalBookDownloadManager>(lib->localDownloadManager()) : nullptr;
  const bool local = book && book->isLocalBook();
  auto cloudId = textOf(record, "cloud_id");
  const bool cloud = NonEmpty(cloudId);
  const bool serial = (book && book->isFictionBook()) || (record && record->objectForKey("fiction_id"_ns));

  auto startDownload = [&] {
    if (cloud) {
      if (lib) lib->addLocalBookToDownloadQueue_storeID_cloudID(textOf(record, "name"), textOf(record, "id"), cloudId);
      if (!book) {
        auto hub = AccountManager::sharedManager();
        if (auto shelf = hub ? hub->cloudShelfManager() : nullptr) shelf->addCloudBookToShelf(cloudId);
        cell->updateStatus();
      }
      return;
    }
    if (queue && book) queue->addDownloadTaskByBookInfo(book);
    cell->updateStatus();
  };
  auto cancel = [&] {
    if (local) {
      if (localQueue) localQueue->cancelDownloadForBook(book->bookID());
    } else if (queue && book) {
      queue->cancelDownloadTaskByBookInfo(book);
    }
    cell->updateStatus();
  };
  auto resume = [&] {
    if (local) {
      if (localQueue) localQueue->resumeDownloadForBook(book->bookID());
    } else if (queue && book) {
      queue->addDownloadTaskByBookInfo(book);
    }
    cell->updateStatus();
  };

  switch (state) {
    case 1:
    case 2: return cancel();
    case 3: return resume();
    case 5: return openBook(bookId);
    default: break;
  }
  if (cloud) {
    if (state == 6 || state == 0 || state == 4) startDownload();
    return;  // 7 does nothing
  }
  if (serial) {
    if (state == 6) return getProductForCell(cell, bookId);
    if (state == 0 || state == 4 || state == 7) return addSerialForCell(cell, bookId);
    return;
  }
  if (state == 6) return getProductForCell(cell, bookId);
  if (state == 0 || state == 4 || state == 7) {
    auto type = book ? book->contentType() : nullptr;
    if (book && type && type->isEqualToString("full"_ns)) return startDownload();
    return getProductForCell(cell, bookId);
  }
}

void Screen::openBook(const Ref<NSString>& bookId) {
  ViewChanger changer;
  {
    std::lock_guard lock(gChangerMutex);
    changer = gChanger;
  }
  if (changer) changer(kViewChangeTagReading, NSDictionary::of({{"book_id"_ns, bookId ? bookId : NSString::string()}}));
}

// --------------------------------------------------------- get product

void Screen::getProductForCell(const Ref<UserOwnedBookViewCell>& cell, const Ref<NSString>& bookId) {
  auto screen = ownedBooksScreen();
  auto lib = Library();
  if (!screen || !lib) return;
  ShowHUD(screen, "STRING_PURCHASE_STATE_GET_PRODUCT");
  if (cell) cell->updateStatus(1);
  Weak<QVViewController> weak = screen;
  Weak<UserOwnedBookViewCell> weakCell = cell;
  lib->getBookByBookId_completionBlock_failedBlock(
      bookId,
      [weak, weakCell, bookId](const Ref<NSDictionary>& answer) {
        auto s = weak.lock();
        auto* me = dynamic_cast<Screen*>(s.get());
        HideHUD(weak);
        if (!me) return;
        me->startPurchase(weakCell, bookId, as<NSDictionary>(answer ? answer->objectForKey("book"_ns) : nullptr));
      },
      [weak, weakCell] {
        if (auto s = weak.lock(); s && s->isViewLoaded()) {
          UIView_QVExtend::qvShowStaticHUD_duration(s->view(), L("FEEDS_GENERAL_ERR"), 1);
        }
        Restore(weak, weakCell);
      });
}

void Screen::startPurchase(const Weak<UserOwnedBookViewCell>& cell, const Ref<NSString>& bookId,
                           const Ref<NSDictionary>& book) {
  auto screen = ownedBooksScreen();
  Weak<QVViewController> weak = screen;
  auto lib = Library();
  const double price = StoreBookPrice::of(book);
  const bool full = price == 0 || (lib && lib->isPurchasedBook(bookId));
  auto contentType = full ? "full"_ns : "trial"_ns;
  const bool trial = contentType->caseInsensitiveCompare("trial"_ns) == NSOrderedSame;
  auto task = as<VelcoinPurchaseTask>(VelcoinPurchaseTask::alloc()->initWithBookID_revision_contentType_title_coverURL_bookURL(
      bookId, textOf(book, "revision"), contentType, textOf(book, "title"), textOf(book, "cover"),
      textOf(book, trial ? "trial" : "epub")));
  if (!task) return Restore(weak, cell);
  task->setPrice(price);
  task->setCurrency("CNY"_ns);
  task->setChannel("review_timeline"_ns);
  task->setSupportedDistricts(book ? book->objectForKey("district"_ns) : nullptr);
  task->setCancelBlock([weak, cell] { Restore(weak, cell); });
  task->setCompletionBlock([weak, cell] { Restore(weak, cell); });
  if (DocKernelAdapter::supportFileFormatVersion(textOf(book, "kernel"))) return task->purchase();
  QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
      L("STRING_BOOK_STORE_UNSUPPORTED_FORMAT_TITLE"), L("STRING_BOOK_STORE_UNSUPPORTED_FORMAT_MSG"), L("STRING_CANCEL"),
      NSArray::of({L("STRING_BOOK_STORE_UPGRADE_APP"), L("STRING_BOOK_STORE_CONTINUE_DOWNLOAD")}),
      [task, weak, cell](int32_t index) {
        if (index == 1) return task->purchase();
        if (auto url = NSURL::URLWithString(QVUtility::appITunesUrl())) UIApplication::sharedApplication()->openURL(url);
        Restore(weak, cell);
      },
      [weak, cell] { Restore(weak, cell); });
}

// ---------------------------------------------------------- add serial

void Screen::addSerialForCell(const Ref<UserOwnedBookViewCell>& cell, const Ref<NSString>& bookId) {
  auto screen = ownedBooksScreen();
  auto lib = Library();
  if (!screen || !lib) return;
  ShowHUD(screen, "STRING_PURCHASE_STATE_GET_PRODUCT");
  Weak<QVViewController> weak = screen;
  Weak<UserOwnedBookViewCell> weakCell = cell;
  lib->addFiction_withCompletion(bookId ? bookId : NSString::string(), [weak, weakCell, bookId](bool ok) {
    HideHUD(weak);
    auto s = weak.lock();
    auto* me = dynamic_cast<Screen*>(s.get());
    if (ok) {
      if (me) me->openBook(bookId);
      return;
    }
    Restore(weak, weakCell);
    QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle(nullptr, L("STRING_BOOKSHELF_ADD_FICTION_FAILED"),
                                                                         L("STRING_OK"));
  });
}

// ---------------------------------------------------------------- hide

void Screen::userOwnedBookViewCellOnLongPressed(const Ref<UserOwnedBookViewCell>& cell) {
  auto record = cell ? cell->data() : nullptr;
  auto hub = AccountManager::sharedManager();
  auto screen = ownedBooksScreen();
  if (!record || !screen || !hub || !hub->isLoggedIn()) return;
  if (!record->objectForKey("book_id"_ns) && !record->objectForKey("fiction_id"_ns)) return;
  if (auto bar = ownedBooksSearchBar()) bar->endEditing(true);
  auto title = textOf(record, "title");
  Weak<QVViewController> weak = screen;
  QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
      L("WEB_DETAIL_HIDE_PURCHASE_CONFIRM_TITLE"),
      NSString::stringWithFormat(L("WEB_DETAIL_HIDE_ONE_PURCHASE_CONFIRM_MSG"), title ? title : NSString::string()),
      L("STRING_CANCEL"), NSArray::of({L("STRING_OK")}),
      [weak, record](int32_t) {
        auto s = weak.lock();
        if (!s) return;
        ShowHUD(s, "STRING_PROCESSING");
        const bool fiction = record->objectForKey("fiction_id"_ns) != nullptr;
        auto itemId = textOf(record, fiction ? "fiction_id" : "book_id");
        auto lib = Library();
        if (!NonEmpty(itemId) || !lib) return HideHUD(weak);
        lib->asyncHidePurchaseBooks_isFiction_withCompletion(NSArray::of({itemId}), fiction, [weak, fiction](bool ok) {
          HideHUD(weak);
          auto s = weak.lock();
          auto* me = dynamic_cast<Screen*>(s.get());
          if (!me) return;
          auto one = NSNumber::numberWithInt(1), done = NSNumber::numberWithInt(ok ? 1 : 0);
          me->hideBookFinish(fiction ? NSDictionary::of({{"fiction_all_count"_ns, one}, {"fiction_count"_ns, done}})
                                     : NSDictionary::of({{"publish_all_count"_ns, one}, {"publish_count"_ns, done}}));
        });
      },
      nullptr);
}

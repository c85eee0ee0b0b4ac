// The notifications the shelf follows.
#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Bookshelf/ShelfItems.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/Bookshelf/Header/BookCoverCellView.h"
#include "Classes/Bookshelf/Header/BookShelfGroupViewController.h"
#include "Classes/Bookshelf/Header/BookShelfViewController.h"
#include "Classes/Bookshelf/Header/ShelfCoverImageView.h"
#include "Classes/Cloud/Header/CloudShelfManager.h"
#include "Classes/Cloud/Header/LocalBookUploadManager.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Classes/Server/Header/VelkanPassport.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSThread.h"

namespace {
using Handler = void (BookShelfViewController::*)(const Ref<NSNotification>&);

// Handlers touch views, so a notice posted off main is handled on main.
bool HopToMain(const Ref<BookShelfViewController>& me, Handler handler, const Ref<NSNotification>& note) {
  if (NSThread::isMainThread()) return false;
  Weak<BookShelfViewController> weak = me;
  dispatch_async(dispatch_get_main_queue(), [weak, handler, note] {
    if (auto again = weak.lock()) ((*again).*handler)(note);
  });
  return true;
}
#define ON_MAIN(fn)                                                   \
  do {                                                                \
    if (HopToMain(self(), &BookShelfViewController::fn, note)) return; \
  } while (0)

Ref<BookInfo> NoteBook(const Ref<NSNotification>& note, const char* key) {
  auto info = note ? note->userInfo() : nullptr;
  return info ? info->objectForKeyAs<BookInfo>(NSString::fromUTF8(key)) : nullptr;
}
}  // namespace

void BookShelfViewController::registNotify() {
  auto center = NSNotificationCenter::defaultCenter();
  const std::pair<const char*, Ref<NSString>> names[] = {
      {"onNotifyBookCountChange:", BookCountChangeNotification},
      {"sorvelAccountLogoutFinish:", kSorvelAccountLogoutFinishNotification},
      {"sorvelAccountLoginFinish:", kSorvelAccountLoginFinishNotification},
      {"onRecentBookAdded:", kSorvelRecentBookAdded},
      {"onBookShelfModeChanged:", kBookShelfModeChanged},
      {"onBookShelfShowReadingProgressChanged:", kBookShelfShowReadingProgressChanged},
      {"onCoverImageDidSetImage:", QVImageViewDidSetImageNotification},
      {"onDownloadTaskDidStart:", DownloadManagerDidStartDownloadNotification},
      {"onDownloadTaskDidFinish:", DownloadManagerDidFinishDownloadNotification},
      {"onDownloadTaskDidFailed:", DownloadManagerDidFailedDownloadNotification},
      {"onDownloadTaskDidReceiveBytes:", DownloadManagerDidReceiveBytesNotification},
      {"onAddDownloadTaskToQueue:", DownloadManagerWillAddDownloadToQueueNotification},
      {"onFicitonAdded:", FictionBookAddedFinishNotification},
      {"onUploadingProgressUpdated:", kCloudShelfUploadingProgress},
      {"onUploadingStatusChanged:", kCloudShelfUploadedFile},
      {"onFictionBookDetailInfoUpdated:", kFictionBookDetailInfoUpdatedNotification},
      {"onBookShelfNeedReloadData:", kBookShelfNeedReloadData},
      {"onCloudBookShelfUpdated:", CloudBookShelfUpdatedNotification},
      {"onLocalBookShelfUpdated:", LocalBookShelfUpdatedNotification},
      {"onUploadCountChanged:", kCloudShelfUploadChange},
      {"onCCTRequestRemoveBook:", "kSorvelCCTRequestRemoveBook"_ns},
      {"onCCTRequestHideCell:", kSorvelCCTRequestHideCell},
      {"onCCTReloadForNonExistBook:", kSorvelCCTNoticeNonExistBook},
      {"onCCTHasClosedBook:", kSorvelCCTHasClosedBook},
      {"onApplicationWillResignActive:", kApplicationWillResignActive},
      {"onApplicationDidBecomeActive:", kApplicationDidBecomeActive},
      {"onBookShelfBooksCountChanged:", PurchasedBooksListChangeNotification},
      {"onCloudBooksRemoved:", kCloudSpaceBookHasBeenRemoved},
      {"bookShelfReload:", kSorvelBookOpenAnimationComplete},
  };
  for (const auto& [sel, name] : names) center->addObserver_selector_name_object(self(), sel, name, nullptr);
}

Ref<BookShelfCollectionViewCell> BookShelfViewController::cellForNotification(const Ref<NSNotification>& note) {
  auto book = NoteBook(note, "BookInfo");
  if (!book || !collectionView_) return nullptr;
  for (const id& c : ShelfItems(collectionView_->visibleCells())) {
    auto cell = as<BookShelfCollectionViewCell>(c);
    if (!cell) continue;
    // A group shows the progress of the books inside it.
    if (cell->cellType() == kShelfCellTypeGroup && cell->groupInfo() &&
        cell->groupInfo()->bookGroupID() == book->bookGroupId())
      return cell;
    if (cell->bookInfo() == book) return cell;
  }
  return nullptr;
}

Ref<BookShelfCollectionViewCell> BookShelfViewController::cellForFileName(const Ref<NSString>& name) {
  if (!name || !collectionView_) return nullptr;
  for (const id& c : ShelfItems(collectionView_->visibleCells())) {
    auto cell = as<BookShelfCollectionViewCell>(c);
    if (cell && cell->bookInfo() && cell->bookInfo()->bookURL() && cell->bookInfo()->bookURL()->isEqualToString(name))
      return cell;
  }
  return nullptr;
}

void BookShelfViewController::onNotifyBookCountChange(const Ref<NSNotification>&) {
  Weak<BookShelfViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (auto me = weak.lock()) me->delayReloadBooks();
  });
}

void BookShelfViewController::sorvelAccountLogoutFinish(const Ref<NSNotification>& note) {
  ON_MAIN(sorvelAccountLogoutFinish);
  QvAppURLProtocol::clearCloudBooksCache();
  if (auto passport = VelkanPassport::defaultPassport()) passport->clearCloudRootId();
  delayReloadBooks();
}

void BookShelfViewController::sorvelAccountLoginFinish(const Ref<NSNotification>& note) {
  ON_MAIN(sorvelAccountLoginFinish);
  // The sign-in bar goes with the next load.
  delayReloadBooks();
  const auto& shell = BookShelfViewController::shell();
  if (!shell.mainSelectedIndex || shell.mainSelectedIndex() != 2) return;
  auto cloud = AccountManager::sharedManager()->cloudShelfManager();
  if (cloud && !cloud->synchronizedAtLeastOnce()) syncWithCloudInBackground();
}

void BookShelfViewController::onRecentBookAdded(const Ref<NSNotification>& note) {
  ON_MAIN(onRecentBookAdded);
  lazyLoadOption_ = 4;
  reloadRecentBooks();
}

void BookShelfViewController::onBookShelfModeChanged(const Ref<NSNotification>& note) {
  ON_MAIN(onBookShelfModeChanged);
  if (!collectionView_) return;
  collectionView_->setContentOffset_animated(CGPointZero, false);
  setRecentBooksViewHidden(!needsShowRecentBooks());
  collectionView_->reloadData();
}

void BookShelfViewController::onBookShelfShowReadingProgressChanged(const Ref<NSNotification>& note) {
  ON_MAIN(onBookShelfShowReadingProgressChanged);
  bookShelfReload(note);
}

void BookShelfViewController::onCoverImageDidSetImage(const Ref<NSNotification>& note) {
  ON_MAIN(onCoverImageDidSetImage);
  auto image = note ? as<UIView>(note->object()) : nullptr;
  auto cover = image ? as<BookCoverCellView>(image->superview()) : nullptr;
  if (!cover) return;
  cover->resizeCover();
  if (recentBooksViewController_) recentBooksViewController_->resizeCoverWithBookInfo(cover->bookInfo());
}

void BookShelfViewController::onDownloadTaskDidStart(const Ref<NSNotification>& note) {
  ON_MAIN(onDownloadTaskDidStart);
  if (auto cell = cellForNotification(note)) cell->updateStatus();
}

void BookShelfViewController::onDownloadTaskDidFinish(const Ref<NSNotification>& note) {
  ON_MAIN(onDownloadTaskDidFinish);
  if (auto cell = cellForNotification(note)) {
    cell->reloadCover();
    cell->updateStatus();
  }
}

void BookShelfViewController::onDownloadTaskDidFailed(const Ref<NSNotification>& note) {
  ON_MAIN(onDownloadTaskDidFailed);
  if (auto cell = cellForNotification(note)) cell->updateStatus();
}

void BookShelfViewController::onDownloadTaskDidReceiveBytes(const Ref<NSNotification>& note) {
  ON_MAIN(onDownloadTaskDidReceiveBytes);
  if (auto cell = cellForNotification(note)) cell->updateStatus();
}

void BookShelfViewController::onAddDownloadTaskToQueue(const Ref<NSNotification>& note) {
  ON_MAIN(onAddDownloadTaskToQueue);
  if (auto cell = cellForNotification(note)) cell->updateStatus();
}

void BookShelfViewController::onFicitonAdded(const Ref<NSNotification>& note) {
  ON_MAIN(onFicitonAdded);
  lazyLoadOption_ = 4;
}

void BookShelfViewController::onUploadingStatusChanged(const Ref<NSNotification>& note) {
  ON_MAIN(onUploadingStatusChanged);
  auto info = note ? note->userInfo() : nullptr;
  auto name = info ? info->objectForKeyAs<NSString>("name"_ns) : nullptr;
  auto status = info ? info->objectForKeyAs<NSNumber>("status"_ns) : nullptr;
  auto lib = shelfDataSource_ ? shelfDataSource_->library() : nullptr;
  auto book = lib && name ? lib->getBookInfoByFileName(name) : nullptr;
  if (!book || !status) return;
  book->setUploadStatus(status->integerValue());
  if (auto cell = cellForFileName(name)) cell->updateStatus();
}

void BookShelfViewController::onFictionBookDetailInfoUpdated(const Ref<NSNotification>& note) {
  ON_MAIN(onFictionBookDetailInfoUpdated);
  if (auto cell = cellForNotification(note)) cell->updateStatus();
}

void BookShelfViewController::onBookShelfNeedReloadData(const Ref<NSNotification>& note) {
  ON_MAIN(onBookShelfNeedReloadData);
  lazyLoadOption_ = 4;
}

void BookShelfViewController::onCloudBookShelfUpdated(const Ref<NSNotification>& note) {
  ON_MAIN(onCloudBookShelfUpdated);
  if (shelfDataSource_) shelfDataSource_->loadBooksWithAnimation(true);
}

void BookShelfViewController::onLocalBookShelfUpdated(const Ref<NSNotification>& note) {
  ON_MAIN(onLocalBookShelfUpdated);
  delayReloadBooks();
}

void BookShelfViewController::onUploadCountChanged(const Ref<NSNotification>& note) {
  ON_MAIN(onUploadCountChanged);
  auto info = note ? note->userInfo() : nullptr;
  auto changed = info ? info->objectForKeyAs<NSNumber>("TotalCountChange"_ns) : nullptr;
  if (changed && changed->boolValue()) QvAppURLProtocol::asyncUpdateBooksOnCloudSpace([](const Ref<NSArray>&) {});
}

void BookShelfViewController::onCCTRequestRemoveBook(const Ref<NSNotification>& note) {
  ON_MAIN(onCCTRequestRemoveBook);
  closeOpenGroup(false, nullptr);
  delayReloadBooks();
}

void BookShelfViewController::onCCTReloadForNonExistBook(const Ref<NSNotification>& note) {
  ON_MAIN(onCCTReloadForNonExistBook);
  onCCTRequestRemoveBook(note);
}

void BookShelfViewController::onCCTRequestHideCell(const Ref<NSNotification>& note) {
  ON_MAIN(onCCTRequestHideCell);
  auto book = NoteBook(note, "bookInfo");
  auto info = note ? note->userInfo() : nullptr;
  auto hidden = info ? info->objectForKeyAs<NSNumber>("hidden"_ns) : nullptr;
  auto path = indexPathForBookInfo(book);
  auto grid = gridServingBooks();
  if (!path || !grid) return;
  auto cell = as<BookShelfCollectionViewCell>(grid->cellForItemAtIndexPath(path));
  if (cell && cell->coverCell()) cell->coverCell()->setHidden(hidden && hidden->boolValue());
}

void BookShelfViewController::onCCTHasClosedBook(const Ref<NSNotification>& note) {
  ON_MAIN(onCCTHasClosedBook);
  auto info = note ? note->userInfo() : nullptr;
  if (!info) return;
  auto lib = shelfDataSource_ ? shelfDataSource_->library() : nullptr;
  auto book = lib ? lib->getBookInfoByBookID(info->objectForKey("book_id"_ns)) : nullptr;
  auto fromStrip = info->objectForKeyAs<NSNumber>("opened_from_recent_books"_ns);
  if (fromStrip && fromStrip->boolValue() && recentBooksViewController_) {
    auto cells = recentBooksViewController_->cells();
    auto first = cells && cells->count() ? cells->objectAtIndexAs<UIView>(0) : nullptr;
    if (first && first->isHidden()) {
      first->setHidden(false);
      recentBooksViewController_->regenerateShadow();
    } else {
      recentBooksViewController_->loadData();
    }
  }
  auto path = indexPathForBookInfo(book);
  auto grid = gridServingBooks();
  if (!path || !grid) return;
  auto cell = as<BookShelfCollectionViewCell>(grid->cellForItemAtIndexPath(path));
  if (cell && cell->coverCell()) cell->coverCell()->setHidden(false);
}

void BookShelfViewController::onBookShelfBooksCountChanged(const Ref<NSNotification>& note) {
  ON_MAIN(onBookShelfBooksCountChanged);
  if (lazyLoadOption_ == 4) return;
  lazyLoadOption_ = 4;
  const auto& shell = BookShelfViewController::shell();
  if (shell.activeControllerType && shell.activeControllerType() == 1) delayReloadBooks();
}

void BookShelfViewController::onCloudBooksRemoved(const Ref<NSNotification>& note) {
  ON_MAIN(onCloudBooksRemoved);
  onBookShelfBooksCountChanged(note);
}

void BookShelfViewController::bookShelfReload(const Ref<NSNotification>& note) {
  ON_MAIN(bookShelfReload);
  if (collectionView_) collectionView_->reloadData();
  if (groupViewController_ && groupViewController_->collectionView()) groupViewController_->collectionView()->reloadData();
}

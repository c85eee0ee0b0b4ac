// Getting and opening books from the shelf and the strip, and the data the
// coordinator's zoom asks for.
#include "Classes/BaseModule/Categories/Header/NSBundle_QvLocalized.h"
#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/Bookshelf/Header/BookCoverCellView.h"
#include "Classes/Bookshelf/Header/BookShelfGroupViewController.h"
#include "Classes/Bookshelf/Header/BookShelfViewController.h"
#include "Classes/Cloud/Header/LocalBookDownloadManager.h"
#include "Classes/Purchase/Header/DownloadManager.h"

namespace {

using NSBundle_QvLocalized::Localized;
Ref<UIView> NavView() {
  const auto& shell = BookShelfViewController::shell();
  return shell.defaultNavView ? shell.defaultNavView() : nullptr;
}
}  // namespace

void BookShelfViewController::tapBookCell(const Ref<BookShelfCollectionViewCell>& cell, const Ref<NSIndexPath>&) {
  auto book = cell ? cell->bookInfo() : nullptr;
  if (!book) return;
  switch (book->downloadStatus()) {
    case 0:
    case 3:
    case 4:
      resumeDownloadingWithBookInfo_autoOpenBook(book, true);
      break;
    case 1:
    case 2:
      cancelDownloadingWithBookInfo(book);
      break;
    case 5:
    case 6:
      if (const auto& shell = BookShelfViewController::shell(); shell.requestViewChange)
        shell.requestViewChange(4, prepareForOpeningBook_andBookInfo(cell, book));
      break;
    default:
      break;
  }
}

void BookShelfViewController::recentBooksViewController_didClickCell_withBookInfo(const Ref<RecentBooksViewController>&,
                                                                                 const Ref<RecentBookCoverView>& cell,
                                                                                 const Ref<BookInfo>& book) {
  if (shelfState_ != kShelfStateNormal || !book) return;
  switch (book->downloadStatus()) {
    case 0:
    case 3:
    case 4:
      resumeDownloadingWithBookInfo(book);
      break;
    case 1:
    case 2:
      cancelDownloadingWithBookInfo(book);
      break;
    case 5:
    case 6:
      if (const auto& shell = BookShelfViewController::shell(); shell.requestViewChange)
        shell.requestViewChange(4, prepareForOpeningWithRecentBookCell_andBookInfo(cell, book));
      break;
    default:
      break;
  }
}

Ref<NSMutableDictionary> BookShelfViewController::prepareForOpeningBook_andBookInfo(
    const Ref<BookShelfCollectionViewCell>& cell, const Ref<BookInfo>& book) {
  auto context = NSMutableDictionary::dictionary();
  context->setObject_forKey(book->bookID(), "book_id"_ns);
  context->setObject_forKey(cell, "cell_view"_ns);
  context->setObject_forKey(NSNumber::numberWithBool(false), "opened_from_recent_books"_ns);
  auto content = as<BookCoverCellView>(cell->coverCell());
  auto cover = content ? content->coverView() : nullptr;
  if (cover) {
    const CGRect inCell = cover->convertRect_toView(cover->bounds(), cell);
    CGRect r = cell->convertRect_toView(inCell, view());
    if (auto nav = NavView()) r = view()->convertRect_toView(r, nav);
    context->setObject_forKey(NSStringFromCGRect(r), "coverRect"_ns);
    if (auto image = UIView_QVExtend::qvScreenShotWithRect(cell, inCell)) context->setObject_forKey(image, "imgCover"_ns);
  }
  context->setObject_forKey(createInvocation("prepareDataForClosingBook:"), "invoke_for_cover"_ns);
  context->setObject_forKey(NSNumber::numberWithInteger(shelfDataSource_->indexOfBookInfo(book)),
                            "invoke_for_cell_index"_ns);
  context->setObject_forKey(createInvocation("preOpeningBook:"), "invoke_for_pre_opening"_ns);
  context->setObject_forKey(createInvocation("hideCellAfterOpeningBook:"), "invoke_for_post_opening"_ns);
  context->setObject_forKey(createInvocation("restoreByOpeningContext:"), "invoke_for_restore_controller"_ns);
  return context;
}

Ref<NSMutableDictionary> BookShelfViewController::prepareForOpeningWithRecentBookCell_andBookInfo(
    const Ref<RecentBookCoverView>& cell, const Ref<BookInfo>& book) {
  auto context = NSMutableDictionary::dictionary();
  context->setObject_forKey(book->bookID(), "book_id"_ns);
  context->setObject_forKey(cell, "cell_view"_ns);
  context->setObject_forKey(NSNumber::numberWithBool(true), "opened_from_recent_books"_ns);
  auto coverCell = cell->coverCellView();
  auto cover = cell->coverView();
  if (coverCell && cover) {
    if (auto image = UIView_QVExtend::qvScreenShotWithRect(coverCell, cover->frame()))
      context->setObject_forKey(image, "imgCover"_ns);
    auto nav = NavView();
    context->setObject_forKey(NSStringFromCGRect(nav ? cover->convertRect_toView(cover->bounds(), nav) : cover->bounds()),
                              "coverRect"_ns);
  }
  context->setObject_forKey(createInvocation("prepareDataForClosingBook:"), "invoke_for_cover"_ns);
  context->setObject_forKey(createInvocation("restoreByOpeningContext:"), "invoke_for_restore_controller"_ns);
  context->setObject_forKey(createInvocation("cancelOpeningRecentBook:"), "invoke_for_cancel_opening"_ns);
  context->setObject_forKey(createInvocation("preOpeningRecentBook:"), "invoke_for_pre_opening"_ns);
  context->setObject_forKey(createInvocation("hideCellAfterOpeningBook:"), "invoke_for_post_opening"_ns);
  return context;
}

void BookShelfViewController::preOpeningBook(const Ref<NSDictionary>& context) {
  auto index = context ? context->objectForKeyAs<NSNumber>("invoke_for_cell_index"_ns) : nullptr;
  if (!index || index->integerValue() < 0 || !collectionView_) return;
  auto cell = as<BookShelfCollectionViewCell>(
      collectionView_->cellForItemAtIndexPath(NSIndexPath::indexPathForItem_inSection(index->integerValue(), 0)));
  if (cell && cell->coverCell()) cell->coverCell()->setHidden(true);
}

void BookShelfViewController::preOpeningRecentBook(const Ref<NSDictionary>& context) {
  if (auto cell = context ? context->objectForKeyAs<UIView>("cell_view"_ns) : nullptr) cell->setHidden(true);
  if (recentBooksViewController_) recentBooksViewController_->regenerateShadow();
}

void BookShelfViewController::hideCellAfterOpeningBook(const Ref<NSDictionary>& context) {
  if (!context) return;
  auto fromStrip = context->objectForKeyAs<NSNumber>("opened_from_recent_books"_ns);
  if (fromStrip && fromStrip->boolValue()) return;
  auto cell = context->objectForKeyAs<BookShelfCollectionViewCell>("cell_view"_ns);
  if (!cell) return;
  Weak<BookShelfCollectionViewCell> weakCell = cell;
  NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
      self(),
      [weakCell] {
        auto c = weakCell.lock();
        if (c && c->coverCell()) c->coverCell()->setHidden(false);
      },
      1.0);
}

void BookShelfViewController::restoreByOpeningContext(const Ref<NSOperation>& operation) {
  if (!operation) return;
  if (groupViewController_) {
    closeOpenGroup(true, [operation] { operation->start(); });
    return;
  }
  operation->start();
}

Ref<NSDictionary> BookShelfViewController::prepareDataForClosingBook(const Ref<NSDictionary>& request) {
  auto keep = self();
  // Measure the shelf as it will be: a pending reload runs now.
  if (reloadBookTimer_) {
    reloadBookTimer_->invalidate();
    reloadBookTimer_ = nullptr;
    onReloadBooksTimerFired(nullptr);
  }
  Ref<UIImage> image;
  CGRect rect = CGRectZero;
  auto fromStrip = request ? request->objectForKeyAs<NSNumber>("opened_from_recent_books"_ns) : nullptr;
  auto book = request ? request->objectForKeyAs<BookInfo>("book_info"_ns) : nullptr;
  auto main = shell().mainViewController ? shell().mainViewController() : nullptr;
  Ref<UIView> mainRoot = main ? main->view() : view();
  if (fromStrip && fromStrip->boolValue()) {
    if (recentBooksViewController_) {
      recentBooksViewController_->loadData();
      auto cells = recentBooksViewController_->cells();
      auto first = cells && cells->count() ? cells->objectAtIndexAs<RecentBookCoverView>(0) : nullptr;
      if (first && first->coverView() && first->coverCellView()) {
        auto cover = first->coverView();
        auto nav = NavView();
        rect = nav ? cover->convertRect_toView(cover->bounds(), nav) : cover->bounds();
        image = UIView_QVExtend::qvScreenShotWithRect(first->coverCellView(), cover->frame());
        first->setHidden(true);
        recentBooksViewController_->regenerateShadow();
      }
    }
  } else if (book) {
    auto path = indexPathForBookInfo(book);
    if (!path) path = NSIndexPath::indexPathForItem_inSection(0, 0);
    auto grid = gridServingBooks();
    if (grid && grid->numberOfSections() > 0 && path->item() < grid->numberOfItemsInSection(0)) {
      grid->scrollToItemAtIndexPath_atScrollPosition_animated(path, UICollectionViewScrollPositionCenteredVertically,
                                                              false);
      if (auto attrs = grid->layoutAttributesForItemAtIndexPath(path)) {
        const CGRect item = grid->convertRect_toView(attrs->frame(), mainRoot);
        auto content = as<BookCoverCellView>(
            bookContentForBookInfo_andFrame(book, CGRectMake(0, 0, item.size.width, item.size.height)));
        if (content && content->coverView()) {
          const CGRect coverFrame = content->coverView()->frame();
          image = UIView_QVExtend::qvScreenShotWithRect(content, coverFrame);
          rect = CGRectMake(item.origin.x + coverFrame.origin.x, item.origin.y + coverFrame.origin.y,
                            coverFrame.size.width, coverFrame.size.height);
        }
      }
    }
  }
  if (!image) {
    image = UIImage::imageNamed("bookcover_default"_ns);
    const CGSize s = image ? image->size() : CGSizeZero;
    const CGRect b = view()->bounds();
    rect = CGRectMake((b.size.width - s.width) / 2, (b.size.height - s.height) / 2, s.width, s.height);
  }
  auto answer = NSMutableDictionary::dictionary();
  if (image) answer->setObject_forKey(image, "imgCover"_ns);
  answer->setObject_forKey(NSStringFromCGRect(rect), "coverRect"_ns);
  return answer;
}

void BookShelfViewController::resumeDownloadingWithBookInfo_autoOpenBook(const Ref<BookInfo>& book, bool autoOpen) {
  if (!book) return;
  auto lib = shelfDataSource_ ? shelfDataSource_->library() : nullptr;
  if (book->isFictionBook()) {
    if (!lib) return;
    UIView_QVExtend::qvShowHUD(view(), Localized("STRING_PURCHASE_STATE_GET_PRODUCT"));
    Weak<BookShelfViewController> weak = self();
    lib->addFiction_withCompletion(book->bookID(), [weak, book, autoOpen](bool ok) {
      auto me = weak.lock();
      if (!me) return;
      UIView_QVExtend::qvHideHUD(me->view());
      if (!ok) return;
      auto path = me->indexPathForBookInfo(book);
      auto grid = me->gridServingBooks();
      auto cell = path && grid ? as<BookShelfCollectionViewCell>(grid->cellForItemAtIndexPath(path)) : nullptr;
      if (!cell) return;
      cell->reloadCover();
      cell->updateStatus();
      if (autoOpen && BookShelfViewController::shell().requestViewChange)
        BookShelfViewController::shell().requestViewChange(4, me->prepareForOpeningBook_andBookInfo(cell, book));
    });
    return;
  }
  if (book->isLocalBook()) {
    if (auto queue = lib ? as<LocalBookDownloadManager>(lib->localDownloadManager()) : nullptr)
      queue->resumeDownloadForBook(book->bookID());
    return;
  }
  if (auto queue = lib ? as<DownloadManager>(lib->downloadManager()) : nullptr) queue->addDownloadTaskByBookInfo(book);
}

void BookShelfViewController::cancelDownloadingWithBookInfo(const Ref<BookInfo>& book) {
  if (!book) return;
  auto lib = shelfDataSource_ ? shelfDataSource_->library() : nullptr;
  if (book->isLocalBook()) {
    if (auto queue = lib ? as<LocalBookDownloadManager>(lib->localDownloadManager()) : nullptr)
      queue->cancelDownloadForBook(book->bookID());
    return;
  }
  if (auto queue = lib ? as<DownloadManager>(lib->downloadManager()) : nullptr) queue->cancelDownloadTaskByBookInfo(book);
}

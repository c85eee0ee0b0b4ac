// Edit mode, its two bars and actions, and moving books into groups.
#include <cmath>
#include "Classes/BaseModule/Categories/Header/NSBundle_QvLocalized.h"
#include "Classes/Bookshelf/ShelfItems.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Bookshelf/Header/BookShelfGroupViewController.h"
#include "Classes/Bookshelf/Header/BookShelfViewController.h"
#include "Classes/Cloud/Header/LocalBookUploadManager.h"
#include "Platform/Graphics/Header/UIColor.h"

namespace {

using NSBundle_QvLocalized::Localized;
Ref<UIColor> RGB(double r, double g, double b) { return UIColor::colorWithRed_green_blue_alpha(r / 255, g / 255, b / 255, 1); }
bool IsBookCell(const Ref<BookShelfCollectionViewCell>& c) {
  return c && (c->cellType() == kShelfCellTypeBook || c->cellType() == kShelfCellTypeFictionBook) && c->bookInfo();
}
bool IsGroupCell(const Ref<BookShelfCollectionViewCell>& c) { return c && c->cellType() == kShelfCellTypeGroup; }
NSInteger AlertWidth() { return QVAlertViewController::defaultAlertWidth(); }
Ref<BookShelfCollectionViewCell> CellAt(const Ref<UICollectionView>& cv, const Ref<NSIndexPath>& p) {
  return cv ? as<BookShelfCollectionViewCell>(cv->cellForItemAtIndexPath(p)) : nullptr;
}
}  // namespace

// -------------------------------------------------------------- edit mode

void BookShelfViewController::beginEditableStatus() {
  if (shelfState_ != kShelfStateNormal) return;
  const auto& shell = BookShelfViewController::shell();
  if (shell.enableMainScroll) shell.enableMainScroll(false);
  if (shell.setMainStatusBarStyle) shell.setMainStatusBarStyle(1);
  shelfState_ = kShelfStateEditing;
  setActionBarHidden_withAnimation(false, true);
  setTopBarHidden(false);
  updateSelectBookCount();
  if (groupViewController_) groupViewController_->updateSelectBookCount();
  setRecentBooksViewHidden(!needsShowRecentBooks());
  if (shelfLayout_) shelfLayout_->invalidateLayout();
}

void BookShelfViewController::endEditableStatus() {
  if (shelfState_ != kShelfStateEditing) return;
  auto deselectAll = [](const Ref<UICollectionView>& cv) {
    if (!cv) return;
    for (const id& p : ShelfItems(cv->indexPathsForSelectedItems())) cv->deselectItemAtIndexPath_animated(as<NSIndexPath>(p), false);
  };
  deselectAll(collectionView_);
  if (shelfDataSource_) shelfDataSource_->clearSelectedBookInfo();
  deselectAll(collectionView_);
  if (groupViewController_) deselectAll(groupViewController_->collectionView());
  shelfState_ = kShelfStateNormal;
  const auto& shell = BookShelfViewController::shell();
  if (shell.enableMainScroll) shell.enableMainScroll(true);
  if (shell.setMainStatusBarStyle) shell.setMainStatusBarStyle(-1);
  setActionBarHidden_withAnimation(true, true);
  setTopBarHidden(true);
  setRecentBooksViewHidden(!needsShowRecentBooks());
  if (shelfLayout_) shelfLayout_->invalidateLayout();
  Weak<BookShelfViewController> weak = self();
  NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
      self(),
      [weak] {
        auto me = weak.lock();
        if (!me || !me->collectionView_) return;
        for (const id& c : ShelfItems(me->collectionView_->visibleCells()))
          if (auto cell = as<UICollectionViewCell>(c); cell && cell->isSelected()) cell->setSelected(false);
      },
      0);
}

void BookShelfViewController::setTopBarHidden(bool hidden) {
  auto host = mainView();
  if (!topBar_) {
    if (hidden) return;
    CGRect f = CGRectMake(0, 0, host->bounds().size.width, 64);
    const auto& shell = BookShelfViewController::shell();
    if (auto toolbar = shell.mainToolbarView ? shell.mainToolbarView() : nullptr) f = toolbar->frame();
    topBar_ = BookShelfEditTopBar::alloc();
    topBar_->initWithFrame(CGRectMake(f.origin.x, -f.size.height, f.size.width, f.size.height));
    topBar_->initialize();
    topBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    topBar_->setDelegate(Weak<BookShelfEditTopBarDelegate>(self()));
    topBar_->setHidden(true);
    host->addSubview(topBar_);
  }
  if (topBar_->isHidden() == hidden) return;
  topBar_->setHidden(false);
  auto bar = topBar_;
  const CGFloat h = bar->frame().size.height;
  UIView::animateWithDuration_animations_completion(
      0.3,
      [bar, hidden, h] {
        CGRect f = bar->frame();
        f.origin.y = hidden ? -h : 0;
        bar->setFrame(f);
      },
      [bar, hidden](bool) { bar->setHidden(hidden); });
}

void BookShelfViewController::setActionBarHidden_withAnimation(bool hidden, bool animated) {
  auto host = mainView();
  const CGFloat W = host->bounds().size.width, H = host->bounds().size.height;
  if (!actionBar_) {
    if (hidden) return;
    actionBar_ = UIView::alloc()->initWithFrame(CGRectMake(0, H, W, 58));
    actionBar_->setBackgroundColor(RGB(114, 173, 216));
    actionBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    UIView_QVExtend::setBorderWithColor_style(actionBar_, RGB(229, 229, 229), 1);
    const CGFloat w = std::round(W / 3);
    auto white = QVResourceObjects::shareObject()->borderImageForColor_type(UIColor::whiteColor(), 8);
    auto make = [&](CGFloat x, const char* key, SEL action, bool hide) {
      auto b = UIButton::buttonWithType(UIButtonTypeCustom);
      b->setFrame(CGRectMake(x, 0, w, 58));
      b->setTitle_forState(Localized(key), UIControlStateNormal);
      b->addTarget_action_forControlEvents(self(), action, UIControlEventTouchUpInside);
      b->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth |
                             UIViewAutoresizingFlexibleRightMargin);
      for (auto st : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateDisabled})
        b->setBackgroundImage_forState(white, st);
      b->titleLabel()->setFont(UIFont::systemFontOfSize(QVLayoutBase::getValuebyIPhone_iPad(14, 16)));
      UILabel_QVExtend::changeFontFzlth(b->titleLabel());
      b->setBackgroundColor(UIColor::clearColor());
      for (auto st : {UIControlStateNormal, UIControlStateSelected, UIControlStateSelected | UIControlStateHighlighted})
        b->setTitleColor_forState(UIColor::whiteColor(), st);
      for (auto st : {UIControlStateHighlighted, UIControlStateDisabled}) b->setTitleColor_forState(RGB(204, 204, 204), st);
      b->setHidden(hide);
      actionBar_->addSubview(b);
      return Ref<UIButton>(b);
    };
    downloadButton_ = make(0, "STRING_BOOKSHELF_ACTION_DOWNLOAD", "onDownloadButtonClick:", false);
    uploadButton_ = make(0, "STRING_BOOKSHELF_ACTION_UPLOAD", "onUploadButtonClick:", true);
    clearButton_ = make(0, "STRING_BOOKSHELF_ACTION_CLEAR", "onClearButtonClick:", true);
    groupButton_ = make(w, "STRING_BOOKSHELF_ACTION_MOVE", "onGroupButtonClick:", false);
    deleteButton_ = make(2 * w, "STRING_DELETE", "onDeleteButtonClick:", false);
    actionBar_->setHidden(true);
    host->addSubview(actionBar_);
  }
  if (actionBar_->isHidden() == hidden) return;
  addMoreButton_->setHidden(false);
  addMoreButton_->setAlpha(hidden ? 0 : 1);
  host->bringSubviewToFront(actionBar_);
  const CGFloat targetY = hidden ? H : H - 58;
  auto bar = actionBar_;
  auto more = addMoreButton_;
  auto finish = [bar, more, hidden] {
    bar->setHidden(hidden);
    more->setHidden(!hidden);
  };
  if (animated) {
    bar->setHidden(false);
    UIView::animateWithDuration_animations_completion(
        0.3,
        [bar, more, targetY, hidden] {
          CGRect f = bar->frame();
          f.origin.y = targetY;
          bar->setFrame(f);
          more->setAlpha(hidden ? 1 : 0);
        },
        [finish](bool) { finish(); });
  } else {
    CGRect f = bar->frame();
    f.origin.y = targetY;
    bar->setFrame(f);
    more->setAlpha(hidden ? 1 : 0);
    finish();
  }
}

void BookShelfViewController::updateSelectBookCount() {
  if (!topBar_ || !topBar_->superview() || !shelfDataSource_) return;
  const auto count = static_cast<int>(shelfDataSource_->selectedBookInfoCount());
  topBar_->titleLabel()->setText(NSString::stringWithFormat("%@%d%@", Localized("WEB_SELECTED_TOTAL_COUNT_PREFIX"), count,
                                                            Localized("WEB_SELECTED_TOTAL_COUNT_POSTFIX")));
  topBar_->selectAllButton()->setSelected(shelfDataSource_->hasSeletedAllBooksWithGroupId(currentGroupId()));
  if (!actionBar_) return;
  downloadButton_->setHidden(true);
  uploadButton_->setHidden(true);
  clearButton_->setHidden(true);
  if (shelfDataSource_->hasSelctedBooksCanDownload()) {
    downloadButton_->setHidden(false);
    downloadButton_->setEnabled(true);
  } else if (shelfDataSource_->hasSelectdBooksCanUpload()) {
    uploadButton_->setHidden(false);
    uploadButton_->setEnabled(true);
  } else if (shelfDataSource_->hasSelectdBooksCanClear()) {
    clearButton_->setHidden(false);
    clearButton_->setEnabled(true);
  } else {
    downloadButton_->setHidden(false);
    downloadButton_->setEnabled(false);
  }
  groupButton_->setEnabled(count > 0);
  deleteButton_->setEnabled(count > 0);
}

// ----------------------------------------------------------- grid taps

bool BookShelfViewController::collectionView_shouldSelectItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                                        const Ref<NSIndexPath>& p) {
  if (isDraggingItem()) return false;
  auto cell = CellAt(cv, p);
  if (!cell) return false;
  if (shelfState_ == kShelfStateEditing || shelfState_ == kShelfStateChoosingGroup) {
    if (IsBookCell(cell)) return true;
    if (IsGroupCell(cell)) {
      if (shelfState_ == kShelfStateChoosingGroup) moveSelectedItemsToGroupCell(cell);
      else openGroupWithCell(cell);
    }
    return false;
  }
  if (IsBookCell(cell)) tapBookCell(cell, p);
  else if (IsGroupCell(cell)) openGroupWithCell(cell);
  return false;
}

bool BookShelfViewController::collectionView_shouldDeselectItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                                          const Ref<NSIndexPath>& p) {
  if (isDraggingItem()) return false;
  auto cell = CellAt(cv, p);
  if (!cell) return false;
  if (shelfState_ == kShelfStateEditing) {
    if (IsBookCell(cell)) return true;
    if (IsGroupCell(cell)) openGroupWithCell(cell);
    return false;
  }
  if (shelfState_ == kShelfStateChoosingGroup && IsGroupCell(cell)) moveSelectedItemsToGroupCell(cell);
  return false;
}

void BookShelfViewController::collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                                     const Ref<NSIndexPath>& p) {
  if (shelfState_ != kShelfStateEditing) return;
  auto cell = CellAt(cv, p);
  if (!IsBookCell(cell)) return;
  shelfDataSource_->selectBookInfo(cell->bookInfo());
  updateSelectBookCount();
}

void BookShelfViewController::collectionView_didDeselectItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                                       const Ref<NSIndexPath>& p) {
  if (shelfState_ != kShelfStateEditing) return;
  auto cell = CellAt(cv, p);
  if (!cell || !cell->bookInfo()) return;
  shelfDataSource_->deselectBookInfo(cell->bookInfo());
  updateSelectBookCount();
}

// ------------------------------------------------------ drag callbacks

void BookShelfViewController::collectionView_layout_willBeginDraggingItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                                                    const Ref<BookShelfLayout>&,
                                                                                    const Ref<NSIndexPath>& p) {
  auto cell = CellAt(cv, p);
  if (cell && !IsGroupCell(cell) && cell->bookInfo()) {
    cv->selectItemAtIndexPath_animated_scrollPosition(p, false, UICollectionViewScrollPositionNone);
    shelfDataSource_->selectBookInfo(cell->bookInfo());
    updateSelectBookCount();
  }
  Weak<BookShelfViewController> weak = self();
  NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
      self(),
      [weak] {
        if (auto me = weak.lock()) me->beginEditableStatus();
      },
      0);
}

void BookShelfViewController::collectionView_layout_didEndDraggingItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                                                 const Ref<BookShelfLayout>&,
                                                                                 const Ref<NSIndexPath>& p) {
  // A load asked while the cover was lifted runs now.
  if (shelfDataSource_) shelfDataSource_->dragDidEnd();
  Weak<UICollectionView> weakGrid = cv;
  NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
      self(),
      [weakGrid, p] {
        auto grid = weakGrid.lock();
        auto cell = CellAt(grid, p);
        if (cell && !IsGroupCell(cell))
          grid->selectItemAtIndexPath_animated_scrollPosition(p, false, UICollectionViewScrollPositionNone);
      },
      0);
}

void BookShelfViewController::collectionView_layout_itemAtIndexPath_dragInsideToIndexPath(
    const Ref<UICollectionView>&, const Ref<BookShelfLayout>&, const Ref<NSIndexPath>&, const Ref<NSIndexPath>&) {
  if (shelfDataSource_) shelfDataSource_->dragDidEnd();
}

void BookShelfViewController::collectionView_layout_itemAtIndexPath_dragEnterToIndexPath(
    const Ref<UICollectionView>& cv, const Ref<BookShelfLayout>&, const Ref<NSIndexPath>&, const Ref<NSIndexPath>& to) {
  if (auto cell = CellAt(cv, to)) cell->allowCombineCells(true);
}

void BookShelfViewController::collectionView_layout_itemAtIndexPath_dragExitToIndexPath(
    const Ref<UICollectionView>& cv, const Ref<BookShelfLayout>&, const Ref<NSIndexPath>&, const Ref<NSIndexPath>& to) {
  if (auto cell = CellAt(cv, to)) cell->allowCombineCells(false);
}

// ------------------------------------------------------- action buttons

void BookShelfViewController::onDownloadButtonClick(const id&) {
  for (const id& item : ShelfItems(shelfDataSource_->getAllSelectedBookInfo())) {
    auto book = as<BookInfo>(item);
    if (book && book->downloadStatus() != 5 && book->downloadStatus() != 2) resumeDownloadingWithBookInfo(book);
  }
  if (groupViewController_) groupViewController_->endEditableStatus();
  endEditableStatus();
}

void BookShelfViewController::onUploadButtonClick(const id&) {
  auto lib = shelfDataSource_->library();
  auto queue = lib ? as<LocalBookUploadManager>(lib->localUploadManager()) : nullptr;
  for (const id& item : ShelfItems(shelfDataSource_->getAllSelectedBookInfo())) {
    auto book = as<BookInfo>(item);
    if (!book || !book->canUpload()) continue;
    if (book->notAutoUpload()) {
      book->setNotAutoUpload(false);
      if (lib) lib->updateBookInfo(book);
    }
    if (queue) queue->addBookToUploadQueue_paused(book->bookID(), false);
  }
  if (groupViewController_) groupViewController_->endEditableStatus();
  endEditableStatus();
}

void BookShelfViewController::onClearButtonClick(const id&) {
  if (!shelfDataSource_->selectedBookInfoCount()) {
    UIView_QVExtend::qvShowStaticHUD_duration(view(), Localized("STRING_BOOKSHELF_NEEDS_SELECT_BOOKS_FOR_CLEANNING"), 1.5);
    return;
  }
  auto message = NSString::stringWithFormat(Localized("STRING_BOOKSHELF_CLEAN_SELETED_BOOKS"),
                                            static_cast<int>(shelfDataSource_->selectedBookInfoCount()),
                                            shelfDataSource_->allSelectedBooksSize());
  Weak<BookShelfViewController> weak = self();
  QVAlertViewController::
      alertViewWithMessage_title_alertViewWidth_iconType_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_subViews_onDismiss_onCancel(
          message, nullptr, AlertWidth(), 1, Localized("STRING_BOOKSHELF_DELETE_NO"),
          NSArray::of({Localized("STRING_BOOKSHELF_ACTION_CLEAR")}), NSIndexSet::indexSetWithIndex(1), nullptr,
          [weak](int32_t) {
            auto me = weak.lock();
            if (!me) return;
            me->deleteSelectedItemsLocalOnley(true);
            me->reloadRecentBooks();
          },
          nullptr);
}

void BookShelfViewController::onDeleteButtonClick(const id&) {
  if (!shelfDataSource_->selectedBookInfoCount()) {
    UIView_QVExtend::qvShowStaticHUD_duration(view(), Localized("STRING_BOOKSHELF_NEEDS_SELECT_BOOKS_FOR_DELETING"), 1.5);
    return;
  }
  auto message = NSString::stringWithFormat(Localized("STRING_BOOKSHELF_DELETE_SELETED_BOOKS"),
                                            static_cast<int>(shelfDataSource_->selectedBookInfoCount()));
  Weak<BookShelfViewController> weak = self();
  QVAlertViewController::
      alertViewWithMessage_title_alertViewWidth_iconType_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_subViews_onDismiss_onCancel(
          message, nullptr, AlertWidth(), 1, Localized("STRING_BOOKSHELF_DELETE_NO"),
          NSArray::of({Localized("STRING_BOOKSHELF_DELELE_OK")}), NSIndexSet::indexSetWithIndex(1), nullptr,
          [weak](int32_t) {
            auto me = weak.lock();
            if (!me) return;
            me->deleteSelectedItemsLocalOnley(false);
            me->reloadRecentBooks();
          },
          nullptr);
}

void BookShelfViewController::deleteSelectedItemsLocalOnley(bool localOnly) {
  if (groupViewController_) {
    const long long g = groupViewController_->currentGroupId();
    auto settings = AccountManager::sharedManager()->userSetting();
    const bool closeFirst = localOnly ? (settings && settings->bookShelfStatusFilter() == 1 &&
                                         shelfDataSource_->hasSeletedAllBooksCanClearWithGroupId(g))
                                      : shelfDataSource_->hasSeletedAllBooksWithGroupId(g);
    if (closeFirst) {
      Weak<BookShelfViewController> weak = self();
      closeOpenGroup(true, [weak, localOnly] {
        if (auto me = weak.lock()) me->deleteSelectedItemsLocalOnley(localOnly);
      });
      return;
    }
  }
  if (localOnly) shelfDataSource_->deleteSelectedLocalOnly();
  else shelfDataSource_->deleteSelected();
  updateSelectBookCount();
  if (groupViewController_) groupViewController_->endEditableStatus();
  endEditableStatus();
}

void BookShelfViewController::recentBooksViewController_didLongPressCell_withBookInfo(
    const Ref<RecentBooksViewController>&, const Ref<RecentBookCoverView>&, const Ref<BookInfo>& book) {
  if (shelfState_ != kShelfStateNormal || !book) return;
  Weak<BookShelfViewController> weak = self();
  QVAlertViewController::
      alertViewWithMessage_title_alertViewWidth_iconType_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_subViews_onDismiss_onCancel(
          Localized("STRING_BOOKSHELF_DELETE_RECENT_MESSAGE"), nullptr, AlertWidth(), 1, Localized("STRING_CANCEL"),
          NSArray::of({Localized("STRING_BOOKSHELF_DELETE_BUTTON_DELETE")}), NSIndexSet::indexSetWithIndex(1), nullptr,
          [weak, book](int32_t) {
            if (auto settings = AccountManager::sharedManager()->userSetting()) {
              settings->removeRecentBook(book);
              settings->save();
            }
            if (auto me = weak.lock()) me->reloadRecentBooks();
          },
          nullptr);
}

// -------------------------------------------------------------- top bar

void BookShelfViewController::bookShelfEditTopBarDidClickDoneButton(const Ref<BookShelfEditTopBar>&) {
  if (groupViewController_) {
    auto field = groupViewController_->groupNameTextField();
    if (field && field->isFirstResponder()) groupViewController_->saveGroupName();
    groupViewController_->endEditableStatus();
  }
  endEditableStatus();
}

void BookShelfViewController::bookShelfEditTopBarDidClickSelectAllButton(const Ref<BookShelfEditTopBar>& bar) {
  if (groupViewController_) {
    groupViewController_->bookShelfEditTopBarDidClickSelectAllButton(bar);
    return;
  }
  const bool all = topBar_ && topBar_->selectAllButton()->isSelected();
  auto list = shelfDataSource_->cellsArrayWithGroupId(currentGroupId());
  NSInteger i = 0;
  for (const id& item : *list) {
    auto path = NSIndexPath::indexPathForItem_inSection(i++, 0);
    auto book = as<BookInfo>(item);
    if (!book) continue;
    if (all) {
      shelfDataSource_->deselectBookInfo(book);
      collectionView_->deselectItemAtIndexPath_animated(path, false);
    } else {
      shelfDataSource_->selectBookInfo(book);
      collectionView_->selectItemAtIndexPath_animated_scrollPosition(path, false, UICollectionViewScrollPositionNone);
    }
  }
  updateSelectBookCount();
}

void BookShelfViewController::bookShelfEditTopBarDidClickCancelButton(const Ref<BookShelfEditTopBar>&) {
  endSelectGroupStatusWithCompletion(nullptr);
}

// ------------------------------------------------------- group choosing

void BookShelfViewController::beginSelectGroupStatus() {
  if (shelfState_ != kShelfStateEditing) return;
  shelfState_ = kShelfStateChoosingGroup;
  setRecentBooksViewHidden(!needsShowRecentBooks());
  shelfDataSource_->beginSelecteMode();
  if (!topBar_) return;
  auto bar = topBar_;
  bar->cancelButton()->setHidden(false);
  bar->cancelButton()->setAlpha(0);
  UIView::animateWithDuration_animations_completion(
      0.3,
      [bar] {
        bar->cancelButton()->setAlpha(1);
        bar->doneButton()->setAlpha(0);
        bar->selectAllButton()->setAlpha(0);
      },
      [bar](bool) {
        bar->doneButton()->setHidden(true);
        bar->selectAllButton()->setHidden(true);
      });
  setActionBarHidden_withAnimation(true, false);
}

void BookShelfViewController::endSelectGroupStatusWithCompletion(std::function<void()> completion) {
  if (shelfState_ != kShelfStateChoosingGroup) return;
  shelfDataSource_->endSelectMode();
  shelfState_ = kShelfStateEditing;
  setRecentBooksViewHidden(!needsShowRecentBooks());
  auto bar = topBar_;
  if (!bar) {
    if (completion) completion();
    return;
  }
  bar->doneButton()->setHidden(false);
  bar->doneButton()->setAlpha(0);
  bar->selectAllButton()->setHidden(false);
  bar->selectAllButton()->setAlpha(0);
  UIView::animateWithDuration_animations_completion(
      0.3,
      [bar] {
        bar->cancelButton()->setAlpha(0);
        bar->doneButton()->setAlpha(1);
        bar->selectAllButton()->setAlpha(1);
      },
      [bar, completion](bool) {
        bar->cancelButton()->setHidden(true);
        if (completion) completion();
      });
  setActionBarHidden_withAnimation(false, false);
}

void BookShelfViewController::onGroupButtonClick(const id& sender) {
  if (groupViewController_) {
    Weak<BookShelfViewController> weak = self();
    closeOpenGroup(true, [weak, sender] {
      auto me = weak.lock();
      if (!me) return;
      NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
          me,
          [weak, sender] {
            if (auto again = weak.lock()) again->onGroupButtonClick(sender);
          },
          0.2);
    });
    return;
  }
  if (shelfDataSource_->selectedBookInfoCount()) beginSelectGroupStatus();
  else UIView_QVExtend::qvShowStaticHUD_duration(view(), Localized("STRING_BOOKSHELF_NEEDS_SELECT_BOOKS_FOR_REMOVING"), 1.5);
}

void BookShelfViewController::moveSelectedItemsToGroupCell(const Ref<BookShelfCollectionViewCell>& cell) {
  auto group = cell ? cell->groupInfo() : nullptr;
  if (!group) return;
  Weak<BookShelfViewController> weak = self();
  auto finish = [weak] {
    auto me = weak.lock();
    if (!me) return;
    me->endSelectGroupStatusWithCompletion([weak] {
      if (auto again = weak.lock()) again->endEditableStatus();
    });
    me->updateSelectBookCount();
  };
  if (group->bookGroupID() >= 0) {
    shelfDataSource_->moveSelectedToGroup(group->bookGroupID());
    finish();
    return;
  }
  auto field = QVTextField::alloc()->initWithFrame(CGRectMake(0, 0, 236, 31));
  field->setTextInsets(UIEdgeInsetsMake(6, 6, 6, 6));
  field->setReturnKeyType(UIReturnKeyDone);
  field->setBackgroundColor(UIColor::clearColor());
  field->setFont(QVResourceObjects::createFontNamedFzlthWithSize(14));
  field->setPlaceholder(Localized("STRING_BOOKSHELF_NEW_GROUP_TITLE_HINT"));
  field->setText(shelfDataSource_->suggestedNewGroupName());
  field->setClearButtonMode(UITextFieldViewModeAlways);
  field->setDelegate(Weak<UITextFieldDelegate>(self()));
  field->setBorderStyle(UITextBorderStyleNone);
  auto bg = UIImageView::alloc()->initWithFrame(field->bounds());
  bg->setImage(QVResourceObjects::shareObject()->textFieldImageWithFillColor_strokeColor_radius(
      UIColor::whiteColor(), RGB(194, 194, 194), 3));
  bg->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  field->insertSubview_atIndex(bg, 0);
  groupNameField_ = field;
  Ref<QVTextField> f = field;
  QVAlertViewController::alertViewWithMessage_alertViewWidth_iconType_cancelButtonTitle_otherButtonTitles_subViews_onDismiss_onCancel(
      Localized("STRING_BOOKSHELF_NEW_GROUP_TITLE"), 260, 0, Localized("STRING_CANCEL"), NSArray::of({Localized("STRING_OK")}),
      NSArray::of({f}),
      [weak, f, finish](int32_t) {
        f->resignFirstResponder();
        auto me = weak.lock();
        if (!me) return;
        me->groupNameField_ = nullptr;
        auto name = NSString_QvExtend::stringByTrimmingWhitespaces(f->text() ? f->text() : ""_ns);
        if (!name || !name->length()) return;
        auto lib = me->shelfDataSource_->library();
        if (lib && lib->hasGroupName(name)) {
          UIView_QVExtend::qvShowStaticHUD_duration(me->view(), Localized("STRING_BOOKSHELF_DEFAULT_DUPLICATED_FOLDER"), 3.0);
          return;
        }
        if (!me->shelfDataSource_->moveSelectedToGroupWithNewGroupName(name)) return;
        finish();
      },
      [weak, f] {
        f->resignFirstResponder();
        if (auto me = weak.lock()) me->groupNameField_ = nullptr;
      });
  field->becomeFirstResponder();
}

bool BookShelfViewController::textFieldShouldReturn(const Ref<UITextField>& field) {
  if (!field || !field->text() || !field->text()->length()) return false;
  QVAlertViewController::dismissWithClickedButtonIndex(1);
  return true;
}

// ---------------------------------------------------------------- groups

void BookShelfViewController::openGroupWithCell_completion(const Ref<BookShelfCollectionViewCell>& cell,
                                                          std::function<void()> completion) {
  if (!cell || !cell->groupInfo() || groupViewController_) return;
  auto group = BookShelfGroupViewController::alloc()->initWithParentController_andBookGroup(self(), cell->groupInfo());
  groupViewController_ = group;
  group->setDelegate(Weak<BookShelfGroupViewControllerDelegate>(self()));
  auto host = mainView();
  group->view()->setFrame(host->bounds());
  if (topBar_ && topBar_->superview() == host) host->insertSubview_belowSubview(group->view(), topBar_);
  else host->addSubview(group->view());
  group->openGroupWithAnimation_andCompletion(true, std::move(completion));
}

void BookShelfViewController::openGroupWithNewGroup(const Ref<BookGroup>& group) {
  if (!group || !shelfDataSource_) return;
  const NSInteger i = shelfDataSource_->indexOfBookGroup(group);
  if (i < 0 || i == NSNotFound) return;
  auto cell = CellAt(collectionView_, NSIndexPath::indexPathForItem_inSection(i, 0));
  if (!cell) return;
  Weak<BookShelfViewController> weak = self();
  openGroupWithCell_completion(cell, [weak] {
    auto me = weak.lock();
    if (me && me->groupViewController_) me->groupViewController_->setEditState(true);
  });
}

void BookShelfViewController::closeOpenGroup(bool animated, std::function<void()> then) {
  auto group = groupViewController_;
  if (!group) {
    if (then) then();
    return;
  }
  Weak<BookShelfViewController> weak = self();
  group->closeGroupWithAnimation_andCompletion(animated, [weak, group, then] {
    group->view()->removeFromSuperview();
    if (auto me = weak.lock(); me && me->groupViewController_ == group) me->groupViewController_ = nullptr;
    if (then) then();
  });
}

void BookShelfViewController::groupViewControllerDidTapOutside(const Ref<BookShelfGroupViewController>&) {
  closeOpenGroup(true, nullptr);
}

void BookShelfViewController::dragItemOutsideGroup() {
  auto group = groupViewController_;
  if (!group || !group->shelfLayout() || !group->shelfLayout()->currentView()) return;
  auto groupLayout = group->shelfLayout();
  auto dragged = groupLayout->currentView();
  auto book = group->selectedItemBookInfo();
  if (!book) return;
  auto host = mainView();
  auto groupGrid = group->collectionView();
  auto from = groupGrid->superview() ? groupGrid->superview() : Ref<UIView>(groupGrid);
  const CGPoint P = from->convertPoint_toView(dragged->center(), host);
  const CGPoint off = collectionView_->contentOffset();
  const auto& shell = BookShelfViewController::shell();
  auto toolbar = shell.mainToolbarView ? shell.mainToolbarView() : nullptr;
  const CGFloat x = P.x + off.x, y = P.y + off.y - (toolbar ? toolbar->frame().size.height : 0);
  const CGFloat w = dragged->frame().size.width;
  auto target = collectionView_->indexPathForItemAtPoint(CGPointMake(x, y));
  if (!target) target = collectionView_->indexPathForItemAtPoint(CGPointMake(x > w ? x - w : x + w, y));
  if (!target) target = NSIndexPath::indexPathForItem_inSection(0, 0);
  shelfDataSource_->moveBookInfo_toGroup_atIndex(book, 0, target->item());
  // The drag continues where the book now is: moving it out may have
  // removed an emptied group before it and shifted it.
  auto placed = NSIndexPath::indexPathForItem_inSection(shelfDataSource_->indexOfBookInfo(book), 0);
  if (placed->item() < 0 || placed->item() == NSNotFound) placed = target;
  shelfLayout_->setSelectedItemIndexPath(placed);
  shelfLayout_->setCurrentView(dragged);
  view()->addSubview(dragged);
  dragged->setCenter(CGPointMake(x - off.x, y - off.y));
  const CGPoint c = groupLayout->currentViewCenter(), b = groupLayout->beginPoint();
  shelfLayout_->setCurrentViewCenter(CGPointMake(x, y));
  shelfLayout_->setBeginPoint(CGPointMake(x - (c.x - b.x), y - (c.y - b.y)));
  groupViewController_ = nullptr;
  groupLayout->setCurrentView(nullptr);
  group->closeGroupWithAnimation_andCompletion(true, [group] { group->view()->removeFromSuperview(); });
}

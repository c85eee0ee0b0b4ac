// The panels shown over the page: the selection menu, footnote and note
// popups, the note editor, and the in-book search panel with its toolbar.
#include <algorithm>
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Header/QVPopoverStyle.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Reader/Bars/Header/ReadingViewTopView.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/Panels/Header/ReadingSelectionViewController.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Classes/ReadingData/Header/DigestModel.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Media/Header/Analytics.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UITextView.h"

namespace {

Ref<NSString> localized(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(NSString::stringWithUTF8String(key), ""_ns,
                                                                   nullptr);
}

bool isPad() { return UI_USER_INTERFACE_IDIOM() == UIUserInterfaceIdiomPad; }

Ref<QVPopoverStyle> plainStyle() {
  auto style = QVPopoverStyle::alloc()->init();
  style->radius = 6;
  style->mainColor = UIColor::clearColor();
  style->secondColor = UIColor::clearColor();
  style->splitPointer = false;
  style->useImagePointer = false;
  style->atPopverController = false;
  return style;
}

}  // namespace

// ---------------------------------------------------------------- selection menu

void ReadingViewController::showSelectionViewController_aRect_forceShowDict(const Ref<DigestModel>& digest,
                                                                           CGRect rect, bool forceDict) {
  oldPopRect_ = rect;
  lastSelectionMenu_ = {digest, rect, forceDict};
  auto menu = ReadingSelectionViewController::alloc()->initWithDigestModel_showRect(digest, rect);
  if (!menu || !readingViewPanel_) return;
  menu->setForceShowDict(forceDict);
  answerSelectionMenu(menu);
  CGSize size = menu->view()->bounds().size;
  popoverController_withSize_withMaxSize_toRect_inView_andStyle_borderType(menu, size, menu->maxSize(), rect,
                                                                           readingViewPanel_, plainStyle(), 0);
}

// ---------------------------------------------------------------- footnotes and notes

void ReadingViewController::showFootNote_atRect(const Ref<NSString>& text, CGRect rect) {
  hideAllPopController();
  auto popup = FootNoteViewController::alloc()->initWithString(text);
  if (!popup || !readingViewPanel_) return;
  popup->setDelegate(Weak<FootNoteViewControllerDelegate>(std::static_pointer_cast<ReadingViewController>(self())));
  popoverController_withSize_toRect_inView(popup, popup->view()->bounds().size, rect, readingViewPanel_);
}

void ReadingViewController::showRichFootNote_atRect(const Ref<QVEFlexPageWrapper>& page, CGRect rect) {
  hideAllPopController();
  if (!page) return;
  auto popup = FootNoteViewController::alloc()->initWithFlexPage(page);
  if (!popup || !readingViewPanel_) return;
  popup->setDelegate(Weak<FootNoteViewControllerDelegate>(std::static_pointer_cast<ReadingViewController>(self())));
  popoverController_withSize_toRect_inView(popup, popup->view()->bounds().size, rect, readingViewPanel_);
}

void ReadingViewController::popNotesWithDigestModel_andRect(const Ref<DigestModel>& digest, CGRect rect) {
  hideAllPopControllerWithAnimated(false);
  auto popup = FootNoteViewController::alloc()->initWithDigestModel(digest);
  if (!popup || !readingViewPanel_) return;
  popup->setDelegate(Weak<FootNoteViewControllerDelegate>(std::static_pointer_cast<ReadingViewController>(self())));
  popoverController_withSize_toRect_inView(popup, popup->view()->bounds().size, rect, readingViewPanel_);
}

void ReadingViewController::footNoteViewController_needToChangeFootNoteSize(const Ref<FootNoteViewController>&,
                                                                            CGSize size) {
  changeControllerSize_animated(size, false);
}

void ReadingViewController::footNoteViewControllerDidClick(const Ref<FootNoteViewController>& popup) {
  auto digest = popup ? popup->digestModel() : nullptr;
  if (!digest) return;
  presentNotesEditor(digest);
}

void ReadingViewController::presentNotesEditor(const Ref<DigestModel>& digest) {
  hideAllPopController();
  showMenus_ = false;
  auto editor = NotesViewController::alloc()->initWithDigestModel(digest);
  if (!editor) return;
  editor->setTitle(localized("STRING_NOTES_EDIT"));
  editor->setDelegate(Weak<NotesDelegate>(std::static_pointer_cast<ReadingViewController>(self())));
  auto info = AccountManager::sharedManager()->bookManager()
                  ? AccountManager::sharedManager()->bookManager()->getBookInfoByBookID(bookId_)
                  : nullptr;
  editor->setIsLocalBook(info && info->isLocalBook());
  editor->setIsFictionBook(info && info->isFictionBook());
  notesViewController_ = editor;
  if (isPad()) {
    CGSize size = editor->view()->bounds().size;
    CGSize host = view()->bounds().size;
    CGRect rect = CGRectMake((host.width - size.width) / 2, host.height / 2 - size.height - 35, size.width,
                             size.height);
    modalController_withRect_roundRect_inView_canTapDismissModal_customBackground(editor, rect, true, view(), false,
                                                                                  true);
  } else {
    hideAllPopController();
    presentViewController_animated_completion(editor, true, nullptr);
  }
}

void ReadingViewController::notesViewControllerDidFinishNotes(const Ref<NotesViewController>& editor) {
  Ref<NSString> text = editor && editor->textView() ? editor->textView()->text() : nullptr;
  storeNote_forDigest(text ? text : ""_ns, editor ? editor->digestModel() : nullptr);
  notesViewController_ = nullptr;
}

// ---------------------------------------------------------------- search

void ReadingViewController::onSearchButtonClick(const id&) {
  showSearchViewController_setKeyword(nullptr, false);
  Analytics::event_label("V3_READING_TOOLBAR_BUTTON_CLICKED"_ns, "Search"_ns);
}

void ReadingViewController::showSearchViewController_setKeyword(const Ref<NSString>& keyword, bool setKeyword) {
  if (as<SearchTextViewController>(popController())) {
    hideAllPopController();
    return;
  }
  hideAllPopControllerWithAnimated(false);
  if (!searchController_) {
    searchController_ = SearchTextViewController::alloc()->initWithDataSource(readingDataSource_);
    if (!searchController_) return;
    searchController_->setDelegate(
        Weak<SearchTextViewControllerDelegate>(std::static_pointer_cast<ReadingViewController>(self())));
  }
  if (setKeyword) searchController_->setCurKeyWord(keyword);
  if (isPad()) {
    CGRect anchor = CGRectMake(view()->bounds().size.width - 60, 20, 44, 44);
    if (topReadingToolBar_ && topReadingToolBar_->searchButton()) {
      auto button = topReadingToolBar_->searchButton();
      anchor = button->convertRect_toView(button->bounds(), readingViewPanel_);
    }
    anchor = CGRectMake(anchor.origin.x, anchor.origin.y + 3, anchor.size.width, anchor.size.height - 6);
    popoverController_withSize_toRect_inView_andStyle_borderType(
        searchController_, CGSizeMake(searchController_->view()->bounds().size.width, 100), anchor, readingViewPanel_,
        plainStyle(), 0);
    searchTextViewControllerRowCountChangeWithAnimated(false);
    setDoNotMoveWhenShowKeyborad(true);
  } else {
    clearAll();
    isSearching_ = true;
    presentViewController_animated_completion(searchController_, true, nullptr);
  }
}

void ReadingViewController::searchTextViewControllerDidSelectPage_beginPos_endPos(ReadingIndex index,
                                                                                QVFlowPosition begin,
                                                                                QVFlowPosition end) {
  const bool toolbarShown = static_cast<bool>(as<SearchTextToolbarViewController>(modalController()));
  if (!toolbarShown) clearAll();
  isSearching_ = true;
  if (!readingView_ || !readingDataSource_) return;
  if (!ReadingIndexEqual(index, readingView_->curLeftReadingIndex()) &&
      !ReadingIndexEqual(index, readingView_->curRightReadingIndex())) {
    readingDataSource_->saveReadingIndex(index);
    readingView_->setCanAnimation(false);
    readingView_->reloadDataAtPageNumber_isAsync(index, false);
    readingDataSource_->addSaveReadingIndexToArray();
  }
  readingView_->highLightWithBeginPos_endPos(begin, end);
  if (!toolbarShown) showSearchToolbar();
}

void ReadingViewController::showSearchToolbar() {
  auto toolbar = SearchTextToolbarViewController::alloc()->initWithNibName_bundle(nullptr, nullptr);
  if (!toolbar) return;
  toolbar->setDelegate(
      Weak<SearchTextToolbarViewControllerDelegate>(std::static_pointer_cast<ReadingViewController>(self())));
  CGSize size = toolbar->view()->bounds().size;
  CGSize host = view()->bounds().size;
  const double margin = QVLayoutBase::getValuebyIPhone_iPad(20, 54);
  CGRect rect = CGRectMake((host.width - size.width) / 2, host.height - margin - size.height, size.width, size.height);
  modalController_withRect_roundRect_inView_canTapDismissModal_customBackground(toolbar, rect, false, view(), true,
                                                                                true);
}

void ReadingViewController::searchTextViewControllerRowCountChangeWithAnimated(bool animated) {
  if (!isPad() || !searchController_ || popController() != searchController_) return;
  auto panel = popControllerPanel();
  const double width = panel ? panel->frame().size.width : searchController_->view()->bounds().size.width;
  const double top = panel ? panel->frame().origin.y : 0;
  const double height = std::min(searchController_->maxHeight(), view()->bounds().size.height - top - 20);
  changePopControllerSize_animated(CGSizeMake(width, height), animated);
  searchController_->relayoutViews();
}

void ReadingViewController::searchTextViewControllerRowCountChange() {
  searchTextViewControllerRowCountChangeWithAnimated(true);
  if (auto toolbar = as<SearchTextToolbarViewController>(modalController())) toolbar->updateButtonState();
}

void ReadingViewController::searchTextViewControllerClearResults() {
  if (readingView_) readingView_->highLightNothing();
}

void ReadingViewController::searchTextViewControllerCanceled() { clearAll(); }

void ReadingViewController::searchTextToolbarPreviousClicked() {
  if (!searchController_ || searchController_->selectedIndex() == 0) return;
  searchController_->setSelectedIndex(searchController_->selectedIndex() - 1);
}

void ReadingViewController::searchTextToolbarNextClicked() {
  if (!searchController_) return;
  const uint64_t next = searchController_->selectedIndex() + 1;
  if (next < searchController_->resultCount()) {
    searchController_->setSelectedIndex(next);
  } else if (!searchController_->searchingFinished()) {
    UIView_QVExtend::qvShowStaticHUD_duration_completion(view(), localized("STRING_SEARCH_SEARCHIING"), 1.5f, nullptr);
  }
}

void ReadingViewController::searchTextToolbarSearchClicked() {
  isSearching_ = true;
  if (isPad()) showMenus_ = true;
  showSearchViewController_setKeyword(nullptr, false);
}

bool ReadingViewController::searchTextToolbarHasPrevious() {
  return searchController_ && searchController_->selectedIndex() != 0;
}

bool ReadingViewController::searchTextToolbarHasNext() {
  return searchController_ && !searchController_->isLast(searchController_->selectedIndex());
}

bool ReadingViewController::searchTextToolbarIsRTL() {
  return readingDataSource_ && readingDataSource_->isVerticalWritingMode();
}

// Automatic paging on the reading screen (the overlay's data source and
// delegate, the speed bar's answers) and the chapter info bar's answers.
#include <algorithm>
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Reader/AutoPage/Header/AutoPageView.h"
#include "Classes/Reader/Bars/Header/ReadingAutoTypeBar.h"
#include "Classes/Reader/Bars/Header/ReadingChapterInfoBar.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/Bars/Header/ReadingViewTopView.h"
#include "Classes/Tts/Header/TtsController.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSRunLoop.h"

namespace {

Ref<UserSettings> userSettings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->userSetting() : nullptr;
}
Ref<NSString> localized(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}

}  // namespace

// ------------------------------------------------------------ chapter info bar

Ref<NSString> ReadingViewController::getItemTitleForIndex(const ReadingIndex& index) {
  auto source = readingDataSource_;
  if (!source) return ""_ns;
  if ((index.type == kReadingIndexFirstPage && source->firstPageIsCover()) ||
      (index.type == kReadingIndexBookEnd && source->customLastPage()))
    return source->getBookTitle() ? source->getBookTitle() : ""_ns;
  bool hidden = false;
  auto title = source->getChapterNameByPageNumber_hideOnChapterStart_isHidden(index, false, &hidden);
  if (!title || title->length() == 0) return source->getBookTitle() ? source->getBookTitle() : ""_ns;
  return title;
}

Ref<NSString> ReadingViewController::getItemTextForIndex_isNumber(const ReadingIndex& index, bool* isNumber) {
  bool number = true;
  Ref<NSString> out;
  auto source = readingDataSource_;
  if (source && index.type == kReadingIndexFirstPage && source->firstPageIsCover()) {
    number = false;
    out = localized("STRING_BOOK_COVER");
  } else if (source && index.type == kReadingIndexBookEnd && source->customLastPage()) {
    number = false;
    out = ""_ns;
  } else {
    out = source ? source->getPageNumberAndTotalPageStringByIndex(index) : nullptr;
  }
  if (isNumber) *isNumber = number;
  return out ? out : ""_ns;
}

Ref<NSString> ReadingViewController::getChapterNameByIndex(const ReadingIndex& index) {
  return getItemTitleForIndex(index);
}

Ref<NSString> ReadingViewController::getPageNumberStringByIndex_isNumber(const ReadingIndex& index, bool* isNumber) {
  int64_t current = 0, total = 0;
  if (comicFrameCounter_ && comicFrameCounter_(&current, &total)) {
    if (isNumber) *isNumber = true;
    return NSString::stringWithFormat("%d / %d"_ns, static_cast<int>(current + 1), static_cast<int>(total));
  }
  return getItemTextForIndex_isNumber(index, isNumber);
}

void ReadingViewController::readingChapterInfoBar_didSwitch(const Ref<ReadingChapterInfoBar>& bar, bool) {
  clearAll();
  auto source = readingDataSource_;
  if (!source) return;
  if (!source->copyTempReadingIndexToSaveAt((source->curIndexInArray() + 1) % 2)) return;
  ReadingIndex saved = source->getSaveReadingIndex();
  if (bar) bar->updateChapterInfoByIndex(saved);
  if (readingView_) readingView_->reloadDataAtPageNumber(saved);
}

// ------------------------------------------------------------ automatic paging

void ReadingViewController::readingAutoTypeBarDidSelectAutoPage(const Ref<ReadingAutoTypeBar>&) {
  clearAll();
  if (isAutoPage())
    stopAutoPage();
  else
    startAutoPage();
}

void ReadingViewController::startAutoPage() {
  if (autoPageView_ || !readingView_) return;
  if (readingView_->isLastPageNow()) {
    UIView_QVExtend::qvShowStaticHUD_duration(view(), localized("STRING_READING_TOOL_AT_LAST_PAGE"), 1.5);
    return;
  }
  readingView_->setCanAnimation(false);
  readingView_->gifPauseAnimating();
  readingView_->setIsAutoPage(true);
  Ref<ReadingViewController> me = std::static_pointer_cast<ReadingViewController>(self());
  autoPageView_ = AutoPageView::alloc()->initWithFrame_dataSource_delegate(
      view()->frame(), Weak<AutoPageViewDatasource>(me), Weak<AutoPageViewDelegate>(me));
  isAutoPage_ = true;
  if (topReadingToolBar_ && topReadingToolBar_->superview() == readingViewPanel_)
    readingViewPanel_->insertSubview_belowSubview(autoPageView_, topReadingToolBar_);
  else
    readingViewPanel_->addSubview(autoPageView_);
  autoPageView_->startAnimations();
}

void ReadingViewController::pauseAutoPage() {
  if (autoPageView_) autoPageView_->pauseAnimations();
}

void ReadingViewController::resumeAutoPage() {
  if (autoPageView_) autoPageView_->resumeAnimations();
}

void ReadingViewController::stopAutoPage() {
  if (!autoPageView_) return;
  if (readingView_) {
    readingView_->nextDisplayView()->removeFromSuperview();
    readingView_->clearNextDisplayView();
    readingView_->setCanAnimation(true);
    readingView_->gifResumeAnimating();
  }
  auto overlay = autoPageView_;
  overlay->resetAnimations();
  if (readingView_) readingView_->layer()->setMask(nullptr);
  overlay->removeFromSuperview();
  autoPageView_ = nullptr;
  isAutoPage_ = false;
  if (readingView_) readingView_->setIsAutoPage(false);
}

double ReadingViewController::autoPageDurationForSize(CGSize size) {
  if (readingView_ && readingView_->pageViewDoubleColumn())
    size.width = std::round(static_cast<float>(size.width) / 2.0f);
  bool vertical = readingDataSource_ && readingDataSource_->isVerticalWritingMode();
  return QVResourceObjects::shareObject()->currentAutoPageDownDurationWithSize_vertical(size, vertical);
}

Ref<UIView> ReadingViewController::animationViewInAutoPageView(const Ref<AutoPageView>&) { return readingView_; }

double ReadingViewController::animationDurationInAutoPageView(const Ref<AutoPageView>&) {
  if (autoPageDuration_ == 0 && readingView_) autoPageDuration_ = autoPageDurationForSize(readingView_->frame().size);
  return autoPageDuration_;
}

int32_t ReadingViewController::animationTypeInAutoPageView(const Ref<AutoPageView>&) {
  return readingDataSource_ && readingDataSource_->isVerticalWritingMode() ? 1 : 0;
}

bool ReadingViewController::isDoubleColumnInAutoPageView(const Ref<AutoPageView>&) {
  return readingView_ && readingView_->pageViewDoubleColumn();
}

UIEdgeInsets ReadingViewController::edgeInsetInAutoPageView(const Ref<AutoPageView>&) {
  auto user = userSettings();
  UIEdgeInsets in = user ? user->getReadingEdgeInsets() : UIEdgeInsets{0, 0, 0, 0};
  return UIEdgeInsets{std::max(0.0, static_cast<double>(in.top) - 10), std::max(0.0, static_cast<double>(in.left)),
                      std::max(0.0, static_cast<double>(in.bottom)),
                      std::max(0.0, static_cast<double>(in.right) - 20)};
}

void ReadingViewController::autoPageViewAnimationDidStart(const Ref<AutoPageView>&) {
  if (!readingView_ || !readingViewPanel_) return;
  auto next = readingView_->nextDisplayView();
  if (readingView_->superview() == readingViewPanel_)
    readingViewPanel_->insertSubview_belowSubview(next, readingView_);
}

// One page on after a sweep or a drag past the end. Answers whether paging
// goes on (false: the last page was reached and paging stopped).
bool ReadingViewController::autoPageTurnForward() {
  readingView_->layer()->setMask(nullptr);
  readingView_->clearNextDisplayView();
  autoPageTurnPage(true);
  if (readingView_->isLastPageNow()) {
    clearAll();
    stopAutoPage();
    return false;
  }
  readingView_->setNeedsDisplay();
  saveAutoPagePlace();
  readingView_->setCanAnimation(false);
  readingView_->gifPauseAnimating();
  return true;
}

void ReadingViewController::autoPageTurnPage(bool next) {
  if (readingView_->readingPageViewController())
    readingView_->flipReadPageWithNext_WithAnimation(next, false);
  else
    readingView_->turnPageToNext_withStyle_andTime_locked(next, kReadingTurnJump, 0, false);
}

void ReadingViewController::saveAutoPagePlace() {
  if (!readingDataSource_ || !readingView_) return;
  ReadingIndex cur = readingView_->curReadingIndex();
  if (cur.type != kReadingIndexNone) readingDataSource_->saveReadingIndex(cur);
}

void ReadingViewController::autoPageViewAnimationDidFinish(const Ref<AutoPageView>& overlay) {
  if (!readingView_ || !overlay) return;
  if (!autoPageTurnForward()) return;
  overlay->toNextAnimationView();
  overlay->startAnimations();
}

double ReadingViewController::autoPageView_panMoveFromPercent_toPercent(const Ref<AutoPageView>& overlay, double from,
                                                                         double to) {
  if (!readingView_ || !overlay) return from;
  if (to >= 0.99 && to > from) {
    if (autoPageTurnForward()) overlay->toNextAnimationView();
    return 0;
  }
  if (to <= 0.01 && to < from) {
    auto first = readingView_->panels().empty() ? Ref<UIView>(readingView_) : Ref<UIView>(readingView_->panels().front());
    overlay->setPrevAnimarionViewMaskLayer(first);
    readingView_->layer()->setMask(nullptr);
    autoPageTurnPage(false);
    if (first) first->layer()->setMask(nullptr);
    if (readingView_->isFirstPageNow()) {
      clearAll();
      stopAutoPage();
      return 1;
    }
    readingView_->setNeedsDisplay();
    saveAutoPagePlace();
    readingView_->setCanAnimation(false);
    readingView_->gifPauseAnimating();
    overlay->toPrevAnimationView();
    return 1;
  }
  overlay->moveToPercent(to);
  return from;
}

void ReadingViewController::autoPageView_didTapGesture(const Ref<AutoPageView>&, const Ref<UIGestureRecognizer>&) {
  if (modalController() && isKind<ReadingAutoPageSettingBar>(modalController())) {
    dismissOnlyQVModalControllerAnimated_withCompletion(true, nullptr);
    resumeAutoPage();
  } else {
    showAutoPageSettingViewController();
  }
}

void ReadingViewController::autoPageView_didPanGesture(const Ref<AutoPageView>& overlay,
                                                       const Ref<UIGestureRecognizer>& g) {
  if (overlay) overlay->autoPageViewOnPan(g);
}

void ReadingViewController::showAutoPageSettingViewController() {
  pauseAutoPage();
  setNightSwitchHidden_postNotification(true, false);
  auto bar = std::static_pointer_cast<ReadingAutoPageSettingBar>(ReadingAutoPageSettingBar::alloc()->init());
  Ref<ReadingViewController> me = std::static_pointer_cast<ReadingViewController>(self());
  bar->setDataSource(Weak<ReadingAutoPageSettingBarDataSource>(me));
  bar->setDelegate(Weak<ReadingAutoPageSettingBarDelegate>(me));
  CGSize host = readingViewPanel_ ? readingViewPanel_->bounds().size : view()->bounds().size;
  double h = bar->view()->frame().size.height;
  modalController_withRect_roundRect_inView_from_autoresizingMask_canTapDismissModal_customBackground_moveWhenShowKeyborad(
      bar, CGRectMake(0, host.height - h, host.width, h), false, readingViewPanel_ ? readingViewPanel_ : view(), 0,
      UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin, true, true, false);
}

NSInteger ReadingViewController::readingAutoPageSettingBarCurrentSpeed(const Ref<ReadingAutoPageSettingBar>&) {
  auto user = userSettings();
  return user ? user->autoPageSpeedIndex() : 5;
}
NSInteger ReadingViewController::readingAutoPageSettingBarMaxSpeed(const Ref<ReadingAutoPageSettingBar>&) {
  return QVResourceObjects::shareObject()->maxAutoPageDownSpeedIndex();
}
NSInteger ReadingViewController::readingAutoPageSettingBarMinSpeed(const Ref<ReadingAutoPageSettingBar>&) {
  return QVResourceObjects::shareObject()->minAutoPageDownSpeedIndex();
}

void ReadingViewController::readingAutoPageSettingBar_newSpeed(const Ref<ReadingAutoPageSettingBar>&, NSInteger speed) {
  auto user = userSettings();
  if (user && speed != user->autoPageSpeedIndex()) {
    user->setAutoPageSpeedIndex(speed);
    user->save();
    auto panel = readingView_ ? readingView_->curPanel() : nullptr;
    CGSize size = panel ? panel->frame().size : (readingView_ ? readingView_->frame().size : CGSizeZero);
    autoPageDuration_ = autoPageDurationForSize(size);
    if (autoPageView_) autoPageView_->durationChanged(autoPageDuration_);
  }
  resumeAutoPage();
}

void ReadingViewController::readingAutoPageSettingBarDidCloseClicked(const Ref<ReadingAutoPageSettingBar>&) {
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  dismissOnlyQVModalControllerAnimated_withCompletion_to(
      true,
      [weak] {
        if (auto me = weak.lock()) me->stopAutoPage();
      },
      modelViewSlideOrientation());
}

// ------------------------------------------------------------ other switches

void ReadingViewController::stopPageBraek() {
  if (readingDataSource_) readingDataSource_->setPageBreakStopFlag(true);
}

void ReadingViewController::startPageBraek() {
  if (readingDataSource_) readingDataSource_->setPageBreakStopFlag(false);
}

void ReadingViewController::stopTTS() {
  if (!ttsController_ || !ttsController_->isSpeaking() || !ttsAsyncLoadPageCompletionBlock_) return;
  auto block = std::move(ttsAsyncLoadPageCompletionBlock_);
  ttsAsyncLoadPageCompletionBlock_ = nullptr;
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(0.5 * NSEC_PER_SEC)), dispatch_get_main_queue(),
                 [block] { block(); });
}

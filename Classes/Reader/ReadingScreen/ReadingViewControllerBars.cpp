// The reading screen's answers to its bottom bar and to the panels the
// bar opens: the options, page-layout, brightness, automatic-reading and
// "more" panels, margin trimming, the progress slider, the chapter jumps,
// the day/night toggle and the error-report panel's callbacks.
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Classes/BaseModule/Controls/Header/QVNavViewController.h"
#include "Classes/BaseModule/Header/QVMenubar.h"
#include "Classes/BaseModule/Header/QVPopoverStyle.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/EngineBridge/Header/QVBookWrapper.h"
#include "Classes/Fiction/Header/FictionAutoPaySetting.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Reader/Bars/Header/ReadingAutoTypeBar.h"
#include "Classes/Reader/Bars/Header/ReadingBottomBar.h"
#include "Classes/Reader/Bars/Header/ReadingBottomLightToolBar.h"
#include "Classes/Reader/Bars/Header/ReadingBottomMoreToolBar.h"
#include "Classes/Reader/Bars/Header/ReadingChapterInfoBar.h"
#include "Classes/Reader/Correction/Header/BookBug.h"
#include "Classes/Reader/Correction/Header/ReportBugViewController.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/Menus/Header/ReadingHelpViews.h"
#include "Classes/Reader/Options/Header/ReadingOptionsViewController.h"
#include "Classes/Reader/Panels/Header/QVTrimMarginView.h"
#include "Classes/Reader/Panels/Header/ReadingCustomStyleViewController.h"
#include "Classes/Reader/Panels/Header/ReadingSettingViewController.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/SNS/Header/SNSShareManager.h"
#include "Classes/Reader/View/Header/ReadingPanel.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIDevice.h"

namespace {

Ref<NSString> localized(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}

Ref<UserSettings> userSettings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->userSetting() : nullptr;
}

Ref<QVPopoverStyle> barPopoverStyle() {
  auto style = QVPopoverStyle::alloc()->init();
  style->radius = QVLayoutBase::getValuebyIPhone_iPad(6, 6);
  style->mainColor = UIColor::clearColor();
  style->secondColor = UIColor::clearColor();
  style->splitPointer = false;
  style->useImagePointer = false;
  style->atPopverController = false;
  return style;
}

// Everything the bars and their panels ask of the screen; the panels hold
// their delegates weakly, so the screen keeps this object.
class BarAnswers : public NSObject,
                   public ReadingBottomBarDataSource,
                   public ReadingBottomBarDelegate,
                   public ReadingBottomMoreToolBarDelegate,
                   public ReadingBottomMoreToolBarDataSource,
                   public ReadingBottomViewModelToolBarDelegate,
                   public ReadingBottomViewModelToolBarDataSource,
                   public ReadingBottomLightToolBarDelegate,
                   public ReadingAutoTypeBarDelegate,
                   public QVTrimMarginViewDelegate,
                   public ReportBugViewControllerDelegate,
                   public ReadingSettingViewDelegate,
                   public ReadingCustomStyleViewControllerDelegate,
                   public ReadingCustomStyleViewControllerDataSource {
  NS_CLASS(BarAnswers, NSObject)
 public:
  Weak<ReadingViewController> screen;
  Ref<BookSetting> setting() {
    auto s = screen.lock();
    return s && s->readingDataSource() ? s->readingDataSource()->bookSetting() : nullptr;
  }

  // ---- bottom bar
  bool optionEnabled() override {
    auto s = setting();
    return !s || s->isReflow();
  }
  bool pdfLayoutEnabled() override {
    auto s = screen.lock();
    auto b = setting();
    return s && s->readingDataSource() && s->readingDataSource()->supportMultiReadingMode() && b && !b->isReflow();
  }
  NSInteger layoutMode() override {
    auto s = setting();
    return s ? s->userPageLayout() : 0;
  }
  bool pdfTrimEnabled() override { return pdfLayoutEnabled(); }
  bool pdfTrimSelected() override {
    auto s = setting();
    return s && !CGRectEqualToRect(s->pageCropRect(), CGRectMake(0, 0, 1, 1));
  }
  bool ttsEnabled() override {
    auto s = screen.lock();
    if (!s || !s->readingDataSource() || s->readingDataSource()->isComicBook()) return false;
    auto b = setting();
    return b && b->isReflow();
  }
  bool isVerticalWritingMode() override {
    auto s = screen.lock();
    return s && s->isVerticalWritingMode();
  }
  void readingBottomBar_didCatalogClicked(const Ref<ReadingBottomBar>&, const Ref<UIButton>&) override {
    if (auto s = screen.lock()) s->setShowCatalogList(!s->showCatalogList());
  }
  void readingBottomBar_didOptionClicked(const Ref<ReadingBottomBar>& bar, const Ref<UIButton>& b) override {
    if (auto s = screen.lock()) s->readingBottomBar_didOptionClicked(bar, b);
  }
  void readingBottomBar_didTrimClicked(const Ref<ReadingBottomBar>&, const Ref<UIButton>&) override {
    if (auto s = screen.lock()) s->onTrimMarginsClicked();
  }
  void readingBottomBar_didViewModelClicked(const Ref<ReadingBottomBar>& bar, const Ref<UIButton>& b) override {
    if (auto s = screen.lock()) s->readingBottomBar_didViewModelClicked(bar, b);
  }
  void readingBottomBar_didLightClicked(const Ref<ReadingBottomBar>& bar, const Ref<UIButton>& b) override {
    if (auto s = screen.lock()) s->readingBottomBar_didLightClicked(bar, b);
  }
  void readingBottomBar_didTTSClicked(const Ref<ReadingBottomBar>& bar, const Ref<UIButton>& b) override {
    if (auto s = screen.lock()) s->readingBottomBar_didTTSClicked(bar, b);
  }
  void readingBottomBar_didMoreClicked(const Ref<ReadingBottomBar>& bar, const Ref<UIButton>& b) override {
    if (auto s = screen.lock()) s->readingBottomBar_didMoreClicked(bar, b);
  }
  void readingBottomBar_didBeginSlidePercent(const Ref<ReadingBottomBar>& bar, double v) override {
    if (auto s = screen.lock()) s->readingBottomBar_didBeginSlidePercent(bar, v);
  }
  void readingBottomBar_didSlideToPercent(const Ref<ReadingBottomBar>& bar, double v) override {
    if (auto s = screen.lock()) s->readingBottomBar_didSlideToPercent(bar, v);
  }
  void readingBottomBar_didSelectPercent(const Ref<ReadingBottomBar>& bar, double v) override {
    if (auto s = screen.lock()) s->readingBottomBar_didSelectPercent(bar, v);
  }
  void readingBottomBar_didPrevChapterClicked(const Ref<ReadingBottomBar>& bar, const Ref<UIButton>& b) override {
    if (auto s = screen.lock()) s->readingBottomBar_didPrevChapterClicked(bar, b);
  }
  void readingBottomBar_didNextChapterClicked(const Ref<ReadingBottomBar>& bar, const Ref<UIButton>& b) override {
    if (auto s = screen.lock()) s->readingBottomBar_didNextChapterClicked(bar, b);
  }

  // ---- more bar
  void readingBottomMoreToolBar_autoPayStatus(const Ref<ReadingBottomMoreToolBar>&, bool on) override {
    if (auto s = screen.lock()) s->readingBottomMoreToolBar_autoPayStatus(on);
  }
  void didPronounceClicked(const Ref<ReadingBottomMoreToolBar>&) override {
    if (auto s = screen.lock()) s->didPronounceClicked();
  }
  void didBookmarkClickedIsLeft_Toolbar(bool, const Ref<ReadingBottomMoreToolBar>&) override {
    if (auto s = screen.lock()) s->didBookmarkClicked();
  }
  void didShareClicked(const Ref<ReadingBottomMoreToolBar>&) override {
    if (auto s = screen.lock()) s->didShareClicked();
  }
  void didSettingClicked(const Ref<ReadingBottomMoreToolBar>&) override {
    if (auto s = screen.lock()) s->didSettingClicked();
  }
  bool hasBookmarkedLeftPage(bool left) override {
    auto s = screen.lock();
    return s && s->hasBookmarkedLeftPage(left);
  }
  bool pronounceEnabled() override {
    auto s = screen.lock();
    return s && s->pronounceEnabled();
  }
  bool autoPayEnabled() override {
    auto s = screen.lock();
    return s && s->isFictionBook();
  }
  bool isAutoPay() override {
    auto s = screen.lock();
    return s && s->isAutoPay();
  }
  bool isDoublePage() override {
    auto s = screen.lock();
    return s && s->readingView() && s->readingView()->pageViewDoubleColumn();
  }

  // ---- page-layout bar
  void didLayoutModeClicked_newMode(const Ref<ReadingBottomViewModelToolBar>&, int64_t mode) override {
    if (auto s = screen.lock()) s->didLayoutModeClicked_newMode(mode);
  }

  // ---- automatic reading
  bool supportMediaOverlayForReadingAutoTypeBar(const Ref<ReadingAutoTypeBar>&) override {
    auto s = screen.lock();
    return s && s->readingDataSource() && s->readingDataSource()->supportMediaOverlay();
  }
  bool currentPageHasMediaOverlayForReadingAutoTypeBar(const Ref<ReadingAutoTypeBar>&) override {
    auto s = screen.lock();
    return s && s->readingView() && s->readingView()->currentPageHasMediaOverlay();
  }
  bool supportTtsForReadingAutoTypeBar(const Ref<ReadingAutoTypeBar>& bar) override {
    auto s = screen.lock();
    return s && s->supportTtsForReadingAutoTypeBar(bar);
  }
  void readingAutoTypeBarDidSelectTTS(const Ref<ReadingAutoTypeBar>& bar) override {
    if (auto s = screen.lock()) s->readingAutoTypeBarDidSelectTTS(bar);
  }
  void readingAutoTypeBarDidSelectAutoPage(const Ref<ReadingAutoTypeBar>& bar) override {
    if (auto s = screen.lock()) s->readingAutoTypeBarDidSelectAutoPage(bar);
  }

  // ---- margin trimming
  double getCurrentPageAspectRatioForIndex() override {
    auto s = screen.lock();
    return s ? s->getCurrentPageAspectRatioForIndex() : 0;
  }
  Ref<UIImage> trimMarginViewGetCurrentPageWithSize(CGSize size) override {
    auto s = screen.lock();
    return s ? s->trimMarginViewGetCurrentPageWithSize(size) : nullptr;
  }
  bool trimMarginViewNeedShowResotreMenuBarItem() override {
    auto s = screen.lock();
    return s && s->trimMarginViewNeedShowResotreMenuBarItem();
  }
  void trimMarginViewShowMenu_toArea_useImagePointer(const Ref<QVTrimMarginView>& view, CGRect area,
                                                     bool pointer) override {
    if (auto s = screen.lock()) s->trimMarginViewShowMenu_toArea_useImagePointer(view, area, pointer);
  }
  void trimMarginViewHideMenu() override {
    if (auto s = screen.lock()) s->trimMarginViewHideMenu();
  }
  void trimMarginViewDidClickCancelButton() override {
    if (auto s = screen.lock()) s->trimMarginViewDidClickCancelButton();
  }
  void trimMarginViewDidClickRestoreButton() override {
    if (auto s = screen.lock()) s->trimMarginViewDidClickRestoreButton();
  }
  void trimMarginViewDidClickCompleteButton_pageCropMirror(CGRect crop, bool mirror) override {
    if (auto s = screen.lock()) s->trimMarginViewDidClickCompleteButton_pageCropMirror(crop, mirror);
  }

  void readingSettingViewControllerCloseClick(const Ref<ReadingSettingViewController>& panel) override {
    if (auto s = screen.lock()) s->readingSettingViewControllerCloseClick(panel);
  }

  // ---- custom style panel
  void didChangeLineGap(double v) override {
    if (auto s = screen.lock()) s->didChangeLineGap(v);
  }
  void didChangeParaSpacing(double v) override {
    if (auto s = screen.lock()) s->didChangeParaSpacing(v);
  }
  void didChangeFirstLineIndent(double v) override {
    if (auto s = screen.lock()) s->didChangeFirstLineIndent(v);
  }
  void didChangeTopMargin_bottomMargin(double top, double bottom) override {
    if (auto s = screen.lock()) s->didChangeTopMargin_bottomMargin(top, bottom);
  }
  void didChangeLeftMargin_rightMargin(double left, double right) override {
    if (auto s = screen.lock()) s->didChangeLeftMargin_rightMargin(left, right);
  }
  bool enableFirstLineIndent() override {
    auto s = screen.lock();
    return s && s->enableFirstLineIndent();
  }

  // ---- error report
  void reportBugViewControllerDidClickCloseButton(const Ref<ReportBugViewController>& panel) override {
    if (auto s = screen.lock()) s->reportBugViewControllerDidClickCloseButton(panel);
  }
  void reportBUgViewController_reportBug(const Ref<ReportBugViewController>& panel, const Ref<BookBug>& bug) override {
    if (auto s = screen.lock()) s->reportBUgViewController_reportBug(panel, bug);
  }
};

Ref<BarAnswers> answersOf(const Ref<NSObject>& o) { return std::dynamic_pointer_cast<BarAnswers>(o); }

}  // namespace

// ------------------------------------------------------------ answers

const Ref<NSObject>& ReadingViewController::barAnswers() {
  if (!bottomBarAnswers_) {
    auto answers = BarAnswers::new_();
    answers->screen = std::static_pointer_cast<ReadingViewController>(self());
    bottomBarAnswers_ = answers;
  }
  return bottomBarAnswers_;
}

Weak<ReadingBottomBarDataSource> ReadingViewController::bottomBarDataSource() {
  return Weak<ReadingBottomBarDataSource>(std::static_pointer_cast<ReadingBottomBarDataSource>(answersOf(barAnswers())));
}

Weak<ReadingBottomBarDelegate> ReadingViewController::bottomBarDelegate() {
  return Weak<ReadingBottomBarDelegate>(std::static_pointer_cast<ReadingBottomBarDelegate>(answersOf(barAnswers())));
}

Weak<ReportBugViewControllerDelegate> ReadingViewController::reportBugDelegate() {
  return Weak<ReportBugViewControllerDelegate>(
      std::static_pointer_cast<ReportBugViewControllerDelegate>(answersOf(barAnswers())));
}

void ReadingViewController::answerCustomStylePanel(const Ref<ReadingCustomStyleViewController>& panel) {
  auto answers = answersOf(barAnswers());
  panel->setDelegate(Weak<ReadingCustomStyleViewControllerDelegate>(
      std::static_pointer_cast<ReadingCustomStyleViewControllerDelegate>(answers)));
  panel->setDatasource(Weak<ReadingCustomStyleViewControllerDataSource>(
      std::static_pointer_cast<ReadingCustomStyleViewControllerDataSource>(answers)));
}

Ref<QVViewController> ReadingViewController::shownBarPanel() const {
  if (popController()) return popController();
  return modalController();
}

// ------------------------------------------------------------ bar panels

void ReadingViewController::presentBarPanel(const Ref<QVViewController>& panel, const Ref<UIButton>& button,
                                            bool keepComicButton) {
  if (!panel) return;
  setNightSwitchHidden_postNotification(true, false);
  Ref<UIView> host = readingViewPanel_ ? readingViewPanel_ : view();
  if (QVLayoutBase::isPadIdiom()) {
    if (chapterInfoBar_) chapterInfoBar_->setHidden(true);
    CGRect anchor = button ? button->convertRect_toView(button->bounds(), host) : CGRectZero;
    anchor = CGRectInset(anchor, 0, 3);
    if (isKind<ReadingOptionsViewController>(panel)) {
      optionButtonFrame_ = anchor;
      anchor = optionButtonFrame_;
    }
    popoverController_withSize_toRect_inView_andStyle_borderType(panel, panel->view()->bounds().size, anchor, host,
                                                                 barPopoverStyle(), 0);
    return;
  }
  if (toggleReflowButton_) toggleReflowButton_->setHidden(true);
  if (toggleComicButton_ && !keepComicButton) toggleComicButton_->setHidden(true);
  panel->setQvModalPresentStyle(2);
  CGSize s = view()->bounds().size;
  const double h = panel->view()->frame().size.height;
  modalController_withRect_roundRect_inView_from_autoresizingMask_canTapDismissModal_customBackground_moveWhenShowKeyborad(
      panel, CGRectMake(0, s.height - h, s.width, h), false, host, 0,
      UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin, true, true, false);
  auto bottom = bottomReadingToolBar_;
  auto info = chapterInfoBar_;
  UIView::animateWithDuration_animations_completion(
      0.25,
      [bottom, info] {
        if (bottom) bottom->setAlpha(0);
        if (info) info->setAlpha(0);
      },
      [bottom, info](bool) {
        if (bottom) bottom->setHidden(true);
        if (info) info->setHidden(true);
      });
}

bool ReadingViewController::closeBarPanelOfClass(Class cls) {
  auto shown = shownBarPanel();
  if (shown && shown->objectClass() == cls) {
    hideAllPopController();
    return true;
  }
  return false;
}

void ReadingViewController::prepareBarPanel() {
  readingDataSource_->saveReadingIndex(readingView_ ? readingView_->curReadingIndex() : ReadingIndexNone());
  // At once: an animated exit ends by taking down whatever panel is on top
  // by then, which would be the new one.
  hideAllPopControllerWithAnimated(false);
}

void ReadingViewController::readingBottomBar_didOptionClicked(const Ref<ReadingBottomBar>&, const Ref<UIButton>& b) {
  if (closeBarPanelOfClass(ReadingOptionsViewController::class_()) || !readingDataSource_) return;
  prepareBarPanel();
  auto panel = std::static_pointer_cast<ReadingOptionsViewController>(ReadingOptionsViewController::alloc()->init());
  panel->setDelegate(Weak<FontSettingViewControllerDelegate>(std::static_pointer_cast<ReadingViewController>(self())));
  if (curComicView_) {
    panel->setEnableCustomFont(false);
    panel->setEnableSwitchCHT(false);
    panel->setEnableSwitchComicAnim(true);
    panel->setIsReflowMode(false);
    panel->setEnableOriginStyle(false);
  } else {
    auto setting = readingDataSource_->bookSetting();
    panel->setEnableCustomFont(readingDataSource_->supportCustomFont());
    panel->setEnableSwitchCHT(readingDataSource_->supportSwitchCHT());
    panel->setIsReflowMode(setting && setting->isReflow());
    panel->setEnableOriginStyle(!isStoreSorvelBook_);
  }
  presentBarPanel(panel, b, false);
}

void ReadingViewController::readingBottomBar_didViewModelClicked(const Ref<ReadingBottomBar>&, const Ref<UIButton>& b) {
  if (closeBarPanelOfClass(ReadingBottomViewModelToolBar::class_()) || !readingDataSource_) return;
  prepareBarPanel();
  auto panel = std::static_pointer_cast<ReadingBottomViewModelToolBar>(ReadingBottomViewModelToolBar::alloc()->init());
  auto answers = answersOf(barAnswers());
  panel->setDelegate(Weak<ReadingBottomViewModelToolBarDelegate>(
      std::static_pointer_cast<ReadingBottomViewModelToolBarDelegate>(answers)));
  panel->setDatasource(Weak<ReadingBottomViewModelToolBarDataSource>(
      std::static_pointer_cast<ReadingBottomViewModelToolBarDataSource>(answers)));
  presentBarPanel(panel, b, true);
}

void ReadingViewController::readingBottomBar_didLightClicked(const Ref<ReadingBottomBar>&, const Ref<UIButton>& b) {
  if (closeBarPanelOfClass(ReadingBottomLightToolBar::class_()) || !readingDataSource_) return;
  prepareBarPanel();
  auto panel = std::static_pointer_cast<ReadingBottomLightToolBar>(ReadingBottomLightToolBar::alloc()->init());
  panel->setDelegate(Weak<ReadingBottomLightToolBarDelegate>(
      std::static_pointer_cast<ReadingBottomLightToolBarDelegate>(answersOf(barAnswers()))));
  presentBarPanel(panel, b, false);
}

void ReadingViewController::readingBottomBar_didTTSClicked(const Ref<ReadingBottomBar>&, const Ref<UIButton>& b) {
  if (closeBarPanelOfClass(ReadingAutoTypeBar::class_()) || !readingDataSource_) return;
  auto books = AccountManager::sharedManager()->bookManager();
  auto info = books ? books->getBookInfoByBookID(bookId_) : nullptr;
  if (info && info->format() == 2) {
    // A PDF has no read-aloud: the button only toggles automatic paging.
    readingAutoTypeBarDidSelectAutoPage(nullptr);
    return;
  }
  prepareBarPanel();
  auto panel = std::static_pointer_cast<ReadingAutoTypeBar>(ReadingAutoTypeBar::alloc()->init());
  panel->setDelegate(
      Weak<ReadingAutoTypeBarDelegate>(std::static_pointer_cast<ReadingAutoTypeBarDelegate>(answersOf(barAnswers()))));
  presentBarPanel(panel, b, false);
}

void ReadingViewController::readingBottomBar_didMoreClicked(const Ref<ReadingBottomBar>&, const Ref<UIButton>& b) {
  if (closeBarPanelOfClass(ReadingBottomMoreToolBar::class_()) || !readingDataSource_) return;
  prepareBarPanel();
  auto panel = std::static_pointer_cast<ReadingBottomMoreToolBar>(ReadingBottomMoreToolBar::alloc()->init());
  auto answers = answersOf(barAnswers());
  panel->setDelegate(
      Weak<ReadingBottomMoreToolBarDelegate>(std::static_pointer_cast<ReadingBottomMoreToolBarDelegate>(answers)));
  panel->setDatasource(
      Weak<ReadingBottomMoreToolBarDataSource>(std::static_pointer_cast<ReadingBottomMoreToolBarDataSource>(answers)));
  presentBarPanel(panel, b, false);
}

// ------------------------------------------------------------ chapter info bar

const Ref<ReadingChapterInfoBar>& ReadingViewController::ensureChapterInfoBar() {
  Ref<UIView> host = readingViewPanel_ ? readingViewPanel_ : view();
  if (!chapterInfoBar_ && host) {
    CGSize s = host->bounds().size;
    const double w = std::min(s.width - 20, 400.0), h = 60;
    const double y = s.height - ReadingBottomBar::barHeight() - h - 10;
    Ref<ReadingViewController> me = std::static_pointer_cast<ReadingViewController>(self());
    chapterInfoBar_ = ReadingChapterInfoBar::alloc()->initWithFrame_datasource_delegate(
        CGRectMake(std::trunc((s.width - w) / 2), y, w, h), Weak<ReadingChapterInfoBarDatasource>(me),
        Weak<ReadingChapterInfoBarDelegate>(me));
    chapterInfoBar_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                         UIViewAutoresizingFlexibleTopMargin);
    chapterInfoBar_->setHidden(true);
    host->addSubview(chapterInfoBar_);
  }
  if (chapterInfoBar_ && host) host->bringSubviewToFront(chapterInfoBar_);
  return chapterInfoBar_;
}

void ReadingViewController::showChapterInfoOfReadingIndex(const ReadingIndex& index) {
  setNightSwitchHidden_postNotification(true, false);
  auto bar = ensureChapterInfoBar();
  if (!bar) return;
  bar->updateChapterInfoByIndex(index);
  bar->setSwitchHidden(false);
  bar->setAlpha(1);
  bar->setHidden(false);
}

// ------------------------------------------------------------ slider

void ReadingViewController::readingBottomBar_didBeginSlidePercent(const Ref<ReadingBottomBar>&, double value) {
  if (!readingDataSource_) return;
  setNightSwitchHidden_postNotification(true, false);
  if (toggleReflowButton_) toggleReflowButton_->setHidden(true);
  if (toggleComicButton_) toggleComicButton_->setHidden(true);
  auto bar = ensureChapterInfoBar();
  if (!bar) return;
  bar->updateChapterInfoByIndex(readingDataSource_->getIndexByPercent(value));
  bar->setSwitchHidden(true);
  bar->setAlpha(1);
  bar->setHidden(false);
}

void ReadingViewController::readingBottomBar_didSlideToPercent(const Ref<ReadingBottomBar>&, double value) {
  if (!readingDataSource_) return;
  if (auto bar = ensureChapterInfoBar()) bar->updateChapterInfoByIndex(readingDataSource_->getIndexByPercent(value));
}

void ReadingViewController::readingBottomBar_didSelectPercent(const Ref<ReadingBottomBar>&, double value) {
  hideAllPopController();
  if (!readingDataSource_) return;
  ReadingIndex index = readingDataSource_->getIndexByPercent(value);
  ReadingIndex saved = readingDataSource_->getSaveReadingIndex();
  auto bar = ensureChapterInfoBar();
  if (ReadingIndexEqual(index, saved)) {
    if (bar) bar->setHidden(true);
    return;
  }
  jumpToPage(index);
  if (bar) {
    bar->updateChapterInfoByIndex(index);
    bar->setSwitchHidden(false);
    bar->setAlpha(1);
    bar->setHidden(false);
  }
}

// ------------------------------------------------------------ chapter buttons

void ReadingViewController::jumpToChapter(bool next) {
  hideAllPopController();
  if (!readingDataSource_) return;
  ReadingIndex here = readingDataSource_->getReadingIndexWithFlowPos(currentFlowPosition());
  ReadingIndex target =
      next ? readingDataSource_->getNextChapterByIndex(here) : readingDataSource_->getPrveChapterByIndex(here);
  if (target.type == kReadingIndexNone) {
    UIView_QVExtend::qvShowStaticHUD_duration(
        view(), localized(next ? "STRING_READING_TOOL_AT_LAST_CHAPTER" : "STRING_READING_TOOL_AT_FIRST_CHATPER"), 1.5);
    return;
  }
  auto wrapper = readingDataSource_->bookWrapper();
  if (curComicView_ && wrapper && !wrapper->isComicChapter(target.chapterIndex)) {
    UIView_QVExtend::qvShowStaticHUD_duration(
        view(),
        localized(next ? "STRING_READING_TOOL_UNABLE_TO_NEXT_CHAPTER" : "STRING_READING_TOOL_UNABLE_TO_PRIVOIUS_CHAPTER"),
        1.5);
    return;
  }
  jumpToPage(target);
  showChapterInfoOfReadingIndex(target);
}

void ReadingViewController::readingBottomBar_didPrevChapterClicked(const Ref<ReadingBottomBar>&, const Ref<UIButton>&) {
  jumpToChapter(false);
}

void ReadingViewController::readingBottomBar_didNextChapterClicked(const Ref<ReadingBottomBar>&, const Ref<UIButton>&) {
  jumpToChapter(true);
}

// ------------------------------------------------------------ margin trimming

// onTrimMarginsClicked and the trimming menu are in ReadingViewControllerTrim.cpp.

// ------------------------------------------------------------ more bar

void ReadingViewController::readingBottomMoreToolBar_autoPayStatus(bool on) {
  auto autoPay = AccountManager::sharedManager()->fictionAutoPaySetting();
  if (autoPay && bookId_) {
    if (on)
      autoPay->addFiction_fictionTitle(bookId_, bookTitle());
    else
      autoPay->removeFiction(bookId_);
  }
  NSNotificationCenter::defaultCenter()->postNotificationName_object("kReadingAutoPayDownloadChapterSettingChanged"_ns,
                                                                     NSNumber::numberWithBool(on));
}

bool ReadingViewController::isAutoPay() {
  auto autoPay = AccountManager::sharedManager()->fictionAutoPaySetting();
  return autoPay && bookId_ && autoPay->fictionIsAutoPay(bookId_);
}

void ReadingViewController::didPronounceClicked() { mediaControlTogglePlay(); }

void ReadingViewController::didBookmarkClicked() {
  clearAll();
  if (!readingView_) return;
  readingView_->dragPanelEnd(view()->bounds().size.height / 2);
  auto panel = readingView_->curRightReadingPanel();
  auto setting = readingViewBookSetting();
  const bool reflow = setting && setting->isReflow();
  if (panel) {
    panel->setShowBookmarkView(panel->marked());
    if (reflow && panel->bookmarkView()) {
      auto ribbon = panel->bookmarkView();
      CGRect f = ribbon->frame();
      f.origin.y = panel->marked() ? 0 : -f.size.height;
      ribbon->setFrame(f);
      if (panel->marked()) ribbon->setHidden(false);
    }
  }
  auto user = userSettings();
  if (reflow && user && user->openedOneBook() && !curComicView_)
    HelpManager::showReadingGestureHelpWithType_forView(2, view());
  resumeGifAnimating();
}

bool ReadingViewController::hasBookmarkedLeftPage(bool isLeft) {
  if (!readingView_) return false;
  auto panel = isLeft ? readingView_->curLeftReadingPanel() : readingView_->curRightReadingPanel();
  if (panel && panel->bookmarkView() && panel->marked() && !panel->bookmarkView()->isHidden()) return true;
  auto setting = readingViewBookSetting();
  if (setting && setting->isReflow()) return false;
  return readingView_->currentPageIsMarkedIsLeftPage(isLeft);
}

bool ReadingViewController::pronounceEnabled() {
  if (!readingDataSource_ || !readingDataSource_->supportMediaOverlay()) return false;
  if (readingView_ && readingView_->currentPageHasMediaOverlay()) return true;
  auto setting = readingViewBookSetting();
  return setting && !setting->syncPlayAndPage() && setting->playingChapterIndex() >= 0;
}

void ReadingViewController::didShareClicked() {
  canAnimation_ = false;
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  auto share = [weak] {
    auto me = weak.lock();
    if (!me) return;
    auto sns = SNSShareManager::defaultManager();
    sns->setDatasource(Weak<SNSShareDatasource>(me));
    sns->snsShareBookWithBookId(me->bookId_);
  };
  if (QVLayoutBase::isPadIdiom()) {
    clearAll();
    share();
  } else if (modalController()) {
    dismissOnlyQVModalControllerAnimated_withCompletion(true, share);
  } else {
    share();
  }
}

CGSize ReadingViewController::settingPanelSize() {
  if (QVLayoutBase::isPadIdiom()) return CGSizeMake(500, 500);
  auto o = UIApplication::sharedApplication()->statusBarOrientation();
  const bool landscape = o == UIInterfaceOrientationLandscapeLeft || o == UIInterfaceOrientationLandscapeRight;
  const double w = QVLayoutBase::getViewWidthOfIPhone(), h = QVLayoutBase::getViewHeightOfIPhone();
  return landscape ? CGSizeMake(h, w) : CGSizeMake(w, h);
}

void ReadingViewController::presentCentredOrPushed(const Ref<QVViewController>& panel, CGSize size) {
  if (QVLayoutBase::isPadIdiom()) {
    auto nav = std::static_pointer_cast<QVNavViewController>(QVNavViewController::alloc()->initWithRootController(panel));
    nav->view()->setBackgroundColor(QVResourceObjects::shareObject()->generalMenuBackGroundColor());
    UIView_QVExtend::addRoundTopCorner(nav->view());
    nav->view()->setBounds(panel->view()->bounds());
    CGSize host = view()->bounds().size;
    modalController_withRect_roundRect_inView_canTapDismissModal(
        nav,
        CGRectMake(std::trunc((host.width - size.width) * 0.5), std::trunc((host.height - size.height) * 0.5),
                   size.width, size.height),
        true, view(), false);
  } else if (auto nav = navigationController()) {
    nav->pushViewController_animated(panel, true);
  }
}

void ReadingViewController::didSettingClicked() {
  clearAll();
  CGSize size = settingPanelSize();
  auto panel = std::static_pointer_cast<ReadingSettingViewController>(ReadingSettingViewController::alloc()->init());
  if (!panel) return;
  auto setting = readingViewBookSetting();
  panel->setShouldSettingFLipType(!setting || setting->readingMode() != 2);
  panel->setDelegate(
      Weak<ReadingSettingViewDelegate>(std::static_pointer_cast<ReadingSettingViewDelegate>(answersOf(barAnswers()))));
  panel->view()->setFrame(CGRectMake(0, 0, size.width, size.height));
  presentCentredOrPushed(panel, size);
}

void ReadingViewController::didLayoutModeClicked_newMode(int64_t mode) {
  if (mode < 0 || mode > 2 || !setUserPageLayout(static_cast<int32_t>(mode))) return;
  clearAll();
  showFixedLayoutIndicatorWithMode(static_cast<int32_t>(mode));
  if (readingDataSource_) readingDataSource_->clearCache();
  if (auto setting = readingViewBookSetting()) {
    setting->resetPageZoomAndOffset();
    setting->save();
  }
  const int64_t o = UIDevice::currentDevice()->orientation();
  doRotate({o, o, 1});
}

void ReadingViewController::didDayNightClicked(const id&) {
  hideAllPopController();
  auto user = userSettings();
  if (!user) return;
  if (user->isNightThemeInConfigFile())
    didChangeReadingTheme_fromTheme(static_cast<int32_t>(user->lastDayReadingTheme()), QVResourceObjects::kNightReadingTheme);
  else
    didChangeReadingTheme_fromTheme(QVResourceObjects::kNightReadingTheme, static_cast<int32_t>(user->readingTheme()));
}

// ------------------------------------------------------------ error report

void ReadingViewController::reportBugViewControllerDidClickCloseButton(const Ref<ReportBugViewController>&) {
  setDoNotMoveWhenShowKeyborad(true);
  clearAll();
}

void ReadingViewController::reportBUgViewController_reportBug(const Ref<ReportBugViewController>&,
                                                              const Ref<BookBug>& bug) {
  clearAll();
  UIView_QVExtend::qvShowStaticHUD_duration(view(), localized("STRING_READING_CORRECT_SENT"), 1.5);
  // Sending and retrying belong to the queue; the report waits there until sent.
  if (bug) CorrectionManager::sharedManager()->reportBug_completion_failed(bug, nullptr, nullptr);
}

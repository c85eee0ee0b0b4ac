// What the reading screen does with the options panel's choices (Chinese
// conversion, themes, fonts, styles, more themes), the reflow and comic
// switches, margin trimming and the page-layout indicator.
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Header/QVPopoverStyle.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/BaseModule/Views/Header/UIView_QVNightMode.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVBookWrapper.h"
#include "Classes/EngineBridge/Header/QVPBookWrapper.h"
#include "Classes/EngineBridge/Header/QVPPageWrapper.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/Menus/Header/ReadingMoreThemeViewController.h"
#include "Classes/Reader/Options/Header/ReadingOptionsViewController.h"
#include "Classes/Reader/Panels/Header/ReadingCustomStyleViewController.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIViewController.h"

namespace {

Ref<UserSettings> userSettings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->userSetting() : nullptr;
}
Ref<NSString> localized(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}
bool sideways(int64_t o) { return o == 3 || o == 4; }
ReadingViewController::ReflowToggle& reflowToggle() {
  static auto* t = new ReadingViewController::ReflowToggle;
  return *t;
}

}  // namespace

void ReadingViewController::setReflowToggle(ReflowToggle toggle) { reflowToggle() = std::move(toggle); }

// ------------------------------------------------------------ options panel

void ReadingViewController::didChangeCHTSetting(bool supported) {
  if (!supported) {
    UIView_QVExtend::qvShowStaticHUD_duration(view(), localized("STRING_READING_SETTING_CUSTOM_CHT_NOT_SUPPORTED"), 1.5);
    return;
  }
  auto user = userSettings();
  DocKernelAdapter::setGBToBig5(user && user->convertCHT());
  if (readingView_ && readingDataSource_) {
    readingDataSource_->clearCache();
    readingView_->reloadDataAtPageNumber(readingDataSource_->getSaveReadingIndex());
  }
  NSNotificationCenter::defaultCenter()->postNotificationName_object("GlobalCHSCHTChange"_ns, self());
}

void ReadingViewController::didChangeReadingTheme_fromTheme(int32_t theme, int32_t) {
  auto user = userSettings();
  if (!user) return;
  user->setReadingTheme(static_cast<uint32_t>(theme));
  if (theme != QVResourceObjects::kNightReadingTheme) user->setLastDayReadingTheme(static_cast<uint32_t>(theme));
  user->save();
  if (readingViewPanel_) UIView_QVNightMode::setSwitchButtonStatus(readingViewPanel_, user->isNightThemeInConfigFile());
  resetCurrentReadingTheme();
  if (readingView_ && readingDataSource_) {
    readingDataSource_->clearCache();
    readingView_->reloadDataAtPageNumber_isAsync_fadeStyle(readingDataSource_->getSaveReadingIndex(), false, 2);
  }
  NSNotificationCenter::defaultCenter()->postNotificationName_object("GlobalReadingThemeChange"_ns, self());
}

void ReadingViewController::readingMoreThemeViewController_didChangeReadingTheme_fromTheme(
    const Ref<ReadingMoreThemeViewController>&, int32_t theme, int32_t fromTheme) {
  didChangeReadingTheme_fromTheme(theme, fromTheme);
}

void ReadingViewController::resetCurrentReadingTheme() {
  auto res = QVResourceObjects::shareObject();
  auto setting = readingViewBookSetting();
  const bool reflow = !setting || setting->isReflow();
  view()->setBackgroundColor(reflow ? res->currentReadingBgColor() : res->fixedLayoutReadingBgColor());
  reloadPopoverBorderByTheme();
  auto user = userSettings();
  const bool night = user && user->isNightTheme();
  if (codeBackground_) codeBackground_->setBackgroundColor(UIColor::colorWithWhite_alpha((night ? 41 : 235) / 255.0, 0.9));
}

void ReadingViewController::didClickedCustomFont(bool enabled) {
  if (!enabled) {
    UIView_QVExtend::qvShowStaticHUD_duration(view(), localized("STRING_READING_SETTING_CUSTOM_FONT_NOT_SUPPORTED"), 1.5);
    return;
  }
  clearAll();
  Ref<ReadingViewController> me = std::static_pointer_cast<ReadingViewController>(self());
  auto chooser = FontSelectViewController::alloc()->initWithDelegate_datasource(
      Weak<FontSelectViewControllerDelegate>(me), Weak<FontSelectViewControllerDatasource>(me));
  if (!chooser) return;
  auto o = UIApplication::sharedApplication()->statusBarOrientation();
  const bool landscape = o == UIInterfaceOrientationLandscapeLeft || o == UIInterfaceOrientationLandscapeRight;
  CGSize host = view()->bounds().size;
  const double w = QVLayoutBase::getValuebyIPhone_iPad(landscape ? host.height : host.width, 500);
  const double h = QVLayoutBase::getValuebyIPhone_iPad(landscape ? host.width : host.height, 500);
  CGRect f = chooser->view()->frame();
  f.size = CGSizeMake(w, h);
  chooser->view()->setFrame(f);
  if (QVLayoutBase::isPadIdiom()) {
    CGRect at = CGRectMake(std::trunc((host.width - w) / 2), std::trunc((host.height - h) / 2), w, h);
    modalController_withRect_roundRect_inView_canTapDismissModal(chooser, at, true, view(), false);
  } else if (auto nav = navigationController()) {
    nav->pushViewController_animated(chooser, true);
  }
}

void ReadingViewController::didClickedCustomStyle() {
  if (isKind<ReadingCustomStyleViewController>(popController()) ||
      isKind<ReadingCustomStyleViewController>(modalController())) {
    hideAllPopController();
    return;
  }
  auto user = userSettings();
  if (!user) return;
  if (user->readingStyle() == 4) {
    if (readingView_ && readingDataSource_) readingDataSource_->saveReadingIndex(readingView_->curReadingIndex());
  } else {
    // Makes the style the custom one and lays the book out again.
    storeStyle([](const Ref<UserSettings>&) {});
  }
  auto panel =
      std::static_pointer_cast<ReadingCustomStyleViewController>(ReadingCustomStyleViewController::alloc()->init());
  answerCustomStylePanel(panel);
  readingOptionsViewControllerPopViewController(panel);
}

void ReadingViewController::didClickMoreTheme() {
  if (popController() && isKind<ReadingMoreThemeViewController>(popController())) {
    dismissQVPopoverControllerWithAnimated(true);
    return;
  }
  if (readingView_ && readingDataSource_) readingDataSource_->saveReadingIndex(readingView_->curReadingIndex());
  auto panel = std::static_pointer_cast<ReadingMoreThemeViewController>(ReadingMoreThemeViewController::alloc()->init());
  panel->setDelegate(Weak<ReadingMoreThemeViewControllerDelegate>(
      std::static_pointer_cast<ReadingViewController>(self())));
  readingOptionsViewControllerPopViewController(panel);
}

void ReadingViewController::readingOptionsViewControllerPopViewController(const Ref<QVViewController>& panel) {
  if (!panel) return;
  Ref<UIView> host = readingViewPanel_ ? readingViewPanel_ : view();
  if (QVLayoutBase::isPadIdiom()) {
    auto style = QVPopoverStyle::alloc()->init();
    style->radius = QVLayoutBase::getValuebyIPhone_iPad(6, 6);
    style->mainColor = UIColor::clearColor();
    style->secondColor = UIColor::clearColor();
    style->splitPointer = false;
    style->useImagePointer = false;
    style->atPopverController = false;
    popoverController_withSize_toRect_inView_andStyle_borderType(panel, panel->view()->bounds().size,
                                                                 optionButtonFrame_, host, style, 0);
    return;
  }
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  Weak<QVViewController> weakPanel = panel;
  auto show = [weak, weakPanel] {
    auto me = weak.lock();
    auto p = weakPanel.lock();
    if (!me || !p) return;
    Ref<UIView> in = me->readingViewPanel_ ? me->readingViewPanel_ : me->view();
    CGSize s = in->bounds().size;
    double h = p->view()->frame().size.height;
    p->setQvModalPresentStyle(2);
    me->modalController_withRect_roundRect_inView_from_autoresizingMask_canTapDismissModal_customBackground_moveWhenShowKeyborad(
        p, CGRectMake(0, s.height - h, s.width, h), false, in, 0,
        UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin, true, true, false);
  };
  // The sheet takes the place of the options panel; with no panel open the
  // dismissal has nothing to finish, so the sheet is shown at once.
  if (modalController()) {
    // The panel is held until the old sheet is gone.
    dismissOnlyQVModalControllerAnimated_withCompletion(false, [show, panel] { show(); });
  } else {
    show();
  }
}

void ReadingViewController::changeFontControllerSize_animations(CGSize size, std::function<void()> animations) {
  if (!popController() || !isKind<ReadingOptionsViewController>(popController())) return;
  changeControllerSize_animated_animations(size, true, std::move(animations));
}

Ref<UIView> ReadingViewController::settingInView() {
  auto nav = navigationController();
  if (!nav || nav->topViewController().get() == this) return readingViewPanel_ ? readingViewPanel_ : view();
  auto top = nav->topViewController();
  return top ? top->view() : view();
}

// ------------------------------------------------------------ mode switches

void ReadingViewController::onToggleReflowClicked() {
  auto setting = readingViewBookSetting();
  if (setting && !setting->isReflow() && !QVLayoutBase::isPadIdiom() && sideways(curDeviceOrientation_)) {
    // A phone shows reflowed text only upright.
    doRotate({curDeviceOrientation_, 1});
    curDeviceOrientation_ = 1;
  }
  if (!reflowToggle()) return;
  auto wrapper = readingDataSource_ ? readingDataSource_->bookWrapper() : nullptr;
  reflowToggle()(bookInfo(), wrapper ? wrapper->password() : nullptr);
}

void ReadingViewController::onToggleComicClicked() {
  if (!readingView_) return;
  int64_t frame = readingView_->firstComicFrame();
  if (frame < 0) return;
  CGRect boundary = CGRectZero;
  if (auto ds = readingView_->dataSourceDelegate())
    ds->readingView_hasComicFrame_forReadingIndex_boundaryOnPage(readingView_, frame, readingView_->curReadingIndex(),
                                                                 &boundary);
  if (comicToggle_) comicToggle_(CGPointMake(CGRectGetMidX(boundary), CGRectGetMidY(boundary)));
}

// ------------------------------------------------------------ margin trimming

Ref<UIImage> ReadingViewController::trimMarginViewGetCurrentPageWithSize(CGSize size) {
  if (!readingView_ || !readingDataSource_) return nullptr;
  auto pdf = std::dynamic_pointer_cast<QVPBookWrapper>(readingDataSource_->bookWrapper());
  if (!pdf) return nullptr;
  ReadingIndex at = readingView_->curReadingIndex();
  auto page = pdf->getPage_ofChapter_pageCropRect(at.pageNum, at.chapterIndex,
                                                  CGRectMake(0, 0, size.width, size.height));
  return page ? page->renderTotalPageWithColorMode_size(0, size) : nullptr;
}

CGRect ReadingViewController::trimMarginCropForCurrentPage(CGRect crop, bool mirror) {
  ReadingIndex at = readingView_ ? readingView_->curReadingIndex() : ReadingIndexNone();
  return BookSetting::cropForPage(crop, mirror, at.chapterIndex);
}

void ReadingViewController::trimMarginViewDidClickCompleteButton_pageCropMirror(CGRect rect, bool mirror) {
  clearAll();
  auto setting = readingViewBookSetting();
  if (setting) {
    setting->setPageCropRect(trimMarginCropForCurrentPage(rect, mirror));
    setting->setPageCropMirror(mirror);
    setting->save();
  }
  if (readingDataSource_) readingDataSource_->clearCache();
  reloadCurrentPageWithFadeStyle(0);
  if (curTrimMarginView_) curTrimMarginView_->endTrimMargins();
  curTrimMarginView_ = nullptr;
}

void ReadingViewController::trimMarginViewDidClickRestoreButton() {
  clearAll();
  auto setting = readingViewBookSetting();
  if (setting) {
    setting->setPageCropRect(CGRectMake(0, 0, 1, 1));
    setting->save();
  }
  if (readingDataSource_) readingDataSource_->clearCache();
  reloadCurrentPageWithFadeStyle(0);
  if (curTrimMarginView_) curTrimMarginView_->cancelTrimMargins();
  curTrimMarginView_ = nullptr;
}

void ReadingViewController::trimMarginViewDidClickCancelButton() {
  clearAll();
  if (curTrimMarginView_) curTrimMarginView_->cancelTrimMargins();
  curTrimMarginView_ = nullptr;
}

void ReadingViewController::trimMarginViewHideMenu() { dismissQVPopoverControllerWithAnimated(false); }

bool ReadingViewController::trimMarginViewNeedShowResotreMenuBarItem() {
  auto setting = readingViewBookSetting();
  return setting && !CGRectEqualToRect(setting->pageCropRect(), CGRectMake(0, 0, 1, 1));
}

double ReadingViewController::getCurrentPageAspectRatioForIndex() {
  if (!readingView_ || !readingDataSource_) return 0;
  return readingDataSource_->getPageAspectRatioForIndex(readingView_->curReadingIndex());
}

void ReadingViewController::reloadCurrentPageWithFadeStyle(int32_t fadeStyle) {
  if (!readingView_ || !readingDataSource_) return;
  ReadingIndex saved = readingDataSource_->getSaveReadingIndex();
  readingView_->reloadDataAtPageNumber_isAsync_fadeStyle(saved, true, fadeStyle);
  if (saved.type == kReadingIndexBookEnd) saveShownRealPage();
}

void ReadingViewController::showFixedLayoutIndicatorWithMode(int32_t mode) {
  auto indicator = layoutIndicatorView_;
  if (!indicator) return;
  if (layoutIndicatorMode_) layoutIndicatorMode_(mode);
  indicator->setAlpha(0);
  UIView::animateWithDuration_animations_completion(
      0.5, [indicator] { indicator->setAlpha(1); },
      [indicator](bool) {
        UIView::animateWithDuration_delay_options_animations_completion(
            0.5, 1.5, 0, [indicator] { indicator->setAlpha(0); }, nullptr);
      });
}

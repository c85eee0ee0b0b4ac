// The menus over the page (the top bar and the bottom bar) and the pause of
// the page's animated images while something covers it.
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Reader/Bars/Header/ReadingBottomBar.h"
#include "Classes/Reader/Bars/Header/ReadingViewTopView.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"


void ReadingViewController::setShowMenus_animated(bool show, bool animated) {
  if (show == showMenus_ && (!show || topReadingToolBar_)) return;
  showMenus_ = show;
  auto host = readingViewPanel_ ? readingViewPanel_ : view();
  CGRect b = host->bounds();
  if (show && !topReadingToolBar_) {
    topReadingToolBar_ = ReadingViewTopView::createReadingViewTopView();
    CGRect f = topReadingToolBar_->frame();
    topReadingToolBar_->setFrame(CGRectMake(0, 0, b.size.width, f.size.height));
    topReadingToolBar_->setupSubViews();
    Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
    topReadingToolBar_->topViewBackBtnBlock = [weak] {
      if (auto me = weak.lock()) me->onBackToShelfButtonClick(nullptr);
    };
    topReadingToolBar_->topViewBuyBtnBlock = [weak] {
      if (auto me = weak.lock()) me->onBuyButtonClick(nullptr);
    };
    topReadingToolBar_->topViewCommentBtnBlock = [weak] {
      if (auto me = weak.lock()) me->onCommentButtonClick(nullptr);
    };
    topReadingToolBar_->topViewDownLoadBtnBlock = [weak] {
      if (auto me = weak.lock()) me->onDownloadChaptersButtonClick(nullptr);
    };
    host->addSubview(topReadingToolBar_);
  }
  if (show && !bottomReadingToolBar_) {
    const double h = ReadingBottomBar::barHeight();
    bottomReadingToolBar_ = ReadingBottomBar::alloc()->initWithFrame_datasource_delegate(
        CGRectMake(0, b.size.height - h, b.size.width, h), bottomBarDataSource(), bottomBarDelegate());
    host->addSubview(bottomReadingToolBar_);
    if (readingDataSource_ && readingView_ && readingDataSource_->isTotalPageReady())
      bottomReadingToolBar_->setPercent(readingDataSource_->getPercentForReadingIndex(readingView_->curReadingIndex()));
  }
  auto top = topReadingToolBar_;
  auto bottom = bottomReadingToolBar_;
  if (show) {
    if (top) top->setHidden(false);
    if (bottom) bottom->setHidden(false);
    if (top) host->bringSubviewToFront(top);
    if (bottom) host->bringSubviewToFront(bottom);
  }
  const double alpha = show ? 1 : 0;
  auto apply = [top, bottom, alpha] {
    if (top) top->setAlpha(alpha);
    if (bottom) bottom->setAlpha(alpha);
  };
  auto done = [top, bottom, show](bool) {
    if (show) return;
    if (top) top->setHidden(true);
    if (bottom) bottom->setHidden(true);
  };
  if (animated) {
    UIView::animateWithDuration_animations_completion(0.2, apply, done);
  } else {
    apply();
    done(true);
  }
  setNeedsStatusBarAppearanceUpdate();
}

void ReadingViewController::pauseGifAnimating() {
  canAnimation_ = false;
  if (readingView_) readingView_->gifPauseAnimating();
}

void ReadingViewController::startGifAnimating() {
  if (showMenus_ || showCatalogList_ || isSearching_ || popController() || modalController()) return;
  canAnimation_ = true;
  if (readingView_) readingView_->gifStartAnimating();
}

void ReadingViewController::
    modalController_withRect_roundRect_inView_from_autoresizingMask_canTapDismissModal_customBackground_moveWhenShowKeyborad_showBlackPanel(
        const Ref<QVViewController>& child, CGRect rect, bool roundRect, const Ref<UIView>& host, int32_t side,
        UIViewAutoresizing mask, bool tap, bool customBackground, bool moveWithKeyboard, bool showBlackPanel) {
  QVViewController::
      modalController_withRect_roundRect_inView_from_autoresizingMask_canTapDismissModal_customBackground_moveWhenShowKeyborad_showBlackPanel(
          child, rect, roundRect, host, side, mask, tap, customBackground, moveWithKeyboard, showBlackPanel);
  pauseGifAnimating();
}

void ReadingViewController::popoverController_withSize_withMaxSize_toRect_inView_andStyle_borderType(
    const Ref<QVViewController>& controller, CGSize size, CGSize maxSize, CGRect rect, const Ref<UIView>& host,
    const Ref<QVPopoverStyle>& style, int32_t borderType) {
  QVViewController::popoverController_withSize_withMaxSize_toRect_inView_andStyle_borderType(controller, size, maxSize,
                                                                                            rect, host, style, borderType);
  pauseGifAnimating();
}

void ReadingViewController::presentViewController_animated_completion(const Ref<UIViewController>& controller,
                                                                      bool animated, std::function<void()> completion) {
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  QVViewController::presentViewController_animated_completion(controller, animated, [weak, completion] {
    if (completion) completion();
    auto me = weak.lock();
    if (me && me->readingView_) me->readingView_->gifStopAnimating();
  });
}

void ReadingViewController::dismissViewControllerAnimated_completion(bool animated, std::function<void()> completion) {
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  QVViewController::dismissViewControllerAnimated_completion(animated, [weak, completion] {
    if (completion) completion();
    auto me = weak.lock();
    if (!me) return;
    if (me->readingView_) me->readingView_->gifStopAnimating();
    me->startGifAnimating();
  });
}

void ReadingViewController::resumeGifAnimating() {
  // Covered pages keep their images still.
  if (showMenus_ || showCatalogList_ || isSearching_ || popController() || modalController()) return;
  canAnimation_ = true;
  if (readingView_) readingView_->gifResumeAnimating();
}

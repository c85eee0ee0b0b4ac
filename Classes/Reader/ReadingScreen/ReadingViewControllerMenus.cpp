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

void ReadingViewController::resumeGifAnimating() {
  // Covered pages keep their images still.
  if (showMenus_ || showCatalogList_ || isSearching_ || popController() || modalController()) return;
  canAnimation_ = true;
  if (readingView_) readingView_->gifResumeAnimating();
}

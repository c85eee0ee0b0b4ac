// The reading screen's view tree, built once when its view loads: the page
// view in its panel, the backdrops, the floating page buttons and the
// night switch, the pull-up close area, the brightness overlay, the bars and
// the catalog panel. Also the menus' show and hide, the night switch's
// notice, the first-use help, the bottom messages and the page's GIF pause.
#include <cmath>
#include <mutex>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/BaseModule/Views/Header/UIView_QVNightMode.h"
#include "Classes/Fonts/Header/FontManager.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Reader/Bars/Header/ReadingBottomBar.h"
#include "Classes/Reader/Bars/Header/ReadingChapterInfoBar.h"
#include "Classes/Reader/Bars/Header/ReadingViewTopView.h"
#include "Classes/Reader/CatalogPanel/Header/CatalogListViewController.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/Menus/Header/QVBottomMessageView.h"
#include "Classes/Reader/Menus/Header/ReadingHelpViews.h"
#include "Classes/Reader/Panels/Header/FixedLayoutIndicatorView.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/View/Header/ReaderWidgets.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSRunLoop.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"

namespace {

using app_fonts::FontManager;

Ref<AccountManager> hub() { return AccountManager::sharedManager(); }
Ref<UserSettings> settings() { return hub()->userSetting(); }

Ref<NSString> text(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}

// The width of a phone's screen in the current orientation.
double phoneLayoutWidth() {
  const int64_t o = UIApplication::sharedApplication()->statusBarOrientation();
  return (o == 3 || o == 4) ? QVLayoutBase::getViewHeightOfIPhone() : QVLayoutBase::getViewWidthOfIPhone();
}

double buttonSide() { return QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(49, 50, 68); }
double buttonMargin() { return QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(10, 15, 10); }

// The floating buttons sit in one row just above the bottom bar.
double buttonRowTop(double height) {
  return height - ReadingBottomBar::barHeight() - buttonMargin() - buttonSide();
}

constexpr UIViewAutoresizing kSize = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;

Ref<UIView> fullView(CGRect bounds, const Ref<UIColor>& color, double alpha, bool touches) {
  auto v = UIView::alloc()->initWithFrame(bounds);
  v->setAutoresizingMask(kSize);
  v->setBackgroundColor(color);
  v->setAlpha(alpha);
  v->setUserInteractionEnabled(touches);
  return v;
}

// The floating buttons' actions reach the screen by name.
void reflowTapped(const id& self, const id&) {
  if (auto me = as<ReadingViewController>(self)) me->onToggleReflowClicked();
}
void comicTapped(const id& self, const id&) {
  if (auto me = as<ReadingViewController>(self)) me->onToggleComicClicked();
}
void playMediaTapped(const id& self, const id&) {
  if (auto me = as<ReadingViewController>(self)) me->onPlayMediaClicked();
}
void mediaMenuTapped(const id& self, const id&) {
  if (auto me = as<ReadingViewController>(self)) me->onMediaShowMenuClicked();
}
void ttsTapped(const id& self, const id&) {
  if (auto me = as<ReadingViewController>(self)) me->onToggleTtsButtonClicked();
}
void bottomMessageTimerFired(const id& self, const id&) {
  if (auto me = as<ReadingViewController>(self)) me->hideBottomMessage();
}

void addButtonActions() {
  static std::once_flag once;
  std::call_once(once, [] {
    Class c = ReadingViewController::class_();
    class_addMethod(c, "onToggleReflowClicked:", &reflowTapped);
    class_addMethod(c, "onToggleComicClicked:", &comicTapped);
    class_addMethod(c, "onPlayMediaClicked:", &playMediaTapped);
    class_addMethod(c, "onMediaShowMenuClicked:", &mediaMenuTapped);
    class_addMethod(c, "onToggleTtsButtonClicked:", &ttsTapped);
    class_addMethod(c, "onBottomMessageTimer:", &bottomMessageTimerFired);
  });
}

Ref<UIButton> floatingButton(CGRect frame, UIViewAutoresizing mask, const id& target, SEL action) {
  auto b = UIButton::buttonWithType(UIButtonTypeCustom);
  b->setFrame(frame);
  b->setAutoresizingMask(mask);
  b->setAdjustsImageWhenHighlighted(false);
  b->addTarget_action_forControlEvents(target, action, UIControlEventTouchUpInside);
  return b;
}

CGSize imageSize(const char* name) {
  auto image = QVResourceObjects::imageForName(nsstr(name));
  return image ? image->size() : CGSizeMake(buttonSide(), buttonSide());
}

}  // namespace

// ------------------------------------------------------------ the tree

void ReadingViewController::setupSubViews() {
  addButtonActions();
  auto v = view();
  const CGRect b = v->bounds();
  auto setting = readingViewBookSetting();
  const bool reflow = setting && setting->isReflow();

  setupReadingViewIfNeeded();
  if (readingView_ && setting && setting->pageLayout() == 1) readingView_->setDoubleColumn(true);

  if (!imageBackground_) {
    imageBackground_ = fullView(b, UIColor::colorWithRed_green_blue_alpha(11 / 255.0, 11 / 255.0, 11 / 255.0, 1), 0, false);
    v->addSubview(imageBackground_);
  }
  if (!codeBackground_) {
    codeBackground_ =
        fullView(b, UIColor::colorWithRed_green_blue_alpha(235 / 255.0, 235 / 255.0, 235 / 255.0, 0.9), 0, false);
    v->addSubview(codeBackground_);
  }
  addReadingViewBtns();
  if (!blackViewOfCatalog_) {
    blackViewOfCatalog_ = fullView(b, UIColor::blackColor(), 0.7, true);
    blackViewOfCatalog_->setHidden(true);
    v->addSubview(blackViewOfCatalog_);
  }
  setupReadingViewBottomView();
  if (!blackView_) {
    blackView_ = fullView(b, UIColor::blackColor(), settings()->getCurBrightLevel(), false);
    v->addSubview(blackView_);
  }
  initTopReadingToolBar(reflow);
  initBottomReadingToolBar(reflow);

  ensureCatalogPanel();
  if (catalogController_) {
    const double w = QVLayoutBase::isPadIdiom() ? 499 : phoneLayoutWidth() - 36;
    catalogController_->view()->setFrame(CGRectMake(-w, 0, w, b.size.height));
    v->bringSubviewToFront(catalogController_->view());
  }
}

void ReadingViewController::addReadingViewBtns() {
  auto panel = readingViewPanel_;
  if (!panel || !readingDataSource_) return;
  const CGSize s = panel->bounds().size;
  const double S = buttonSide(), m = buttonMargin(), row = buttonRowTop(s.height);
  const bool pad = QVLayoutBase::isPadIdiom();
  auto setting = readingViewBookSetting();
  const UIViewAutoresizing topRight = UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin;
  const UIViewAutoresizing topLeft = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin;
  const id me = self();

  if (readingDataSource_->supportMultiReadingMode() && !toggleReflowButton_) {
    toggleReflowButton_ = floatingButton(CGRectMake(m, row, S, S), topRight, me, "onToggleReflowClicked:");
    const char* image = setting && setting->isReflow() ? "v3_yuedu_button_tuichuchongpai" : "v3_yuedu_button_chongpai";
    toggleReflowButton_->setImage_forState(UIImage::imageNamed(nsstr(image)), UIControlStateNormal);
    panel->addSubview(toggleReflowButton_);
  }
  if (readingDataSource_->isComicBook() && !toggleComicButton_) {
    // The shelf files a comic with its kind once it is known to be one.
    auto books = hub()->bookManager();
    auto book = books ? books->getBookInfoByBookID(bookId_) : nullptr;
    if (book && book->bookType() != 3) {
      book->setBookType(3);
      books->updateBookInfo(book);
      NSNotificationCenter::defaultCenter()->postNotificationName_object("BookShelfNeedReloadData"_ns, nullptr);
    }
    toggleComicButton_ = floatingButton(CGRectMake(m, row, S, S), topRight, me, "onToggleComicClicked:");
    toggleComicButton_->setImage_forState(UIImage::imageNamed("v3_yuedu_button_manhua"_ns), UIControlStateNormal);
    panel->addSubview(toggleComicButton_);
  }
  const CGSize menu = imageSize("v3_yuedu_button_tingshugengduobeijing");
  const CGRect menuFrame = CGRectMake(s.width - (pad ? 40 : 10) - menu.width, s.height - (pad ? 72 : 30) - menu.height,
                                      menu.width, menu.height);
  if (readingDataSource_->supportMediaOverlay() && !mediaPlayButton_) {
    const CGSize play = imageSize("v3_yuedu_button_tingshu");
    mediaPlayButton_ = floatingButton(CGRectMake(std::trunc((s.width - play.width) / 2),
                                                 std::trunc((s.height - play.height) / 2), play.width, play.height),
                                      UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                          UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin,
                                      me, "onPlayMediaClicked:");
    UIButton_QVExtend::setStretchableBackgroundImage_pressedImage_leftCapWidth_topCapWidth(
        mediaPlayButton_, "v3_yuedu_button_tingshu"_ns, "v3_yuedu_button_tingshu_pressed"_ns, 0, 0);
    mediaPlayButton_->setImage_forState(QVResourceObjects::imageForName("v3_yuedu_button_tingshukaishi"_ns),
                                        UIControlStateNormal);
    panel->addSubview(mediaPlayButton_);
    ensureMediaOverlayPlayer();

    mediaShowMenuButton_ = floatingButton(menuFrame, topLeft, me, "onMediaShowMenuClicked:");
    mediaShowMenuButton_->setHidden(true);
    UIButton_QVExtend::setStretchableBackgroundImage_pressedImage_leftCapWidth_topCapWidth(
        mediaShowMenuButton_, "v3_yuedu_button_tingshugengduobeijing"_ns,
        "v3_yuedu_button_tingshugengduobeijing_pressed"_ns, 0, 0);
    mediaShowMenuButton_->setImage_forState(QVResourceObjects::imageForName("v3_yuedu_button_tingshugengduo"_ns),
                                            UIControlStateNormal);
    panel->addSubview(mediaShowMenuButton_);
  }
  if (!toggleTtsButton_) {
    toggleTtsButton_ = floatingButton(menuFrame, topLeft, me, "onToggleTtsButtonClicked:");
    toggleTtsButton_->setHidden(true);
    UIButton_QVExtend::setStretchableBackgroundImage_pressedImage_leftCapWidth_topCapWidth(
        toggleTtsButton_, "v3_yuedu_button_tingshugengduobeijing"_ns,
        "v3_yuedu_button_tingshugengduobeijing_pressed"_ns, 0, 0);
    toggleTtsButton_->setImage_forState(QVResourceObjects::imageForName("v3_yuedu_button_tts"_ns),
                                        UIControlStateNormal);
    toggleTtsButton_->setImageEdgeInsets(UIEdgeInsetsMake(-5, 0, 0, 0));
    panel->addSubview(toggleTtsButton_);
  }
  UIView_QVNightMode::makeSwitchButton(panel, CGRectMake(s.width - m - S, row, S, S));
  UIView_QVNightMode::setSwitchButtonStatus(panel, settings()->isNightThemeInConfigFile());
}

void ReadingViewController::setupReadingViewBottomView() {
  if (readingBottomPullUpView_) return;
  auto v = view();
  const CGSize s = v->bounds().size;
  const bool pad = QVLayoutBase::isPadIdiom();
  const double rowHeight = pad ? 90 : 70, iconWidth = pad ? 40 : 30, iconHeight = pad ? 43 : 32;

  readingBottomPullUpView_ = UIView::alloc()->initWithFrame(CGRectMake(0, s.height, s.width, s.height));
  readingBottomPullUpView_->setBackgroundColor(QVResourceObjects::shareObject()->generalColorB());
  readingBottomPullUpView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  v->addSubview(readingBottomPullUpView_);

  readingBottomPullUpLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(0, 0, s.width, rowHeight));
  UILabel_QVExtend::changeFontFzlth(readingBottomPullUpLabel_);
  UILabel_QVExtend::changeFontSize(readingBottomPullUpLabel_, pad ? 20 : 16);
  readingBottomPullUpLabel_->setTextColor(UIColor::whiteColor());
  readingBottomPullUpLabel_->setTextAlignment(NSTextAlignmentLeft);
  readingBottomPullUpLabel_->setText(text("STRING_RELEASE_TO_CLOSE_BOOK"));
  readingBottomPullUpLabel_->sizeToFit();

  bookAnimationView_ = std::static_pointer_cast<BookAnimationView>(BookAnimationView::alloc()->initWithFrame(
      CGRectMake(0, (rowHeight - iconHeight) / 2 - (pad ? 7 : 5), iconWidth, iconHeight)));
  bookAnimationView_->setProgress(0);
  bookAnimationView_->setBackgroundColor(UIColor::clearColor());

  const CGSize label = readingBottomPullUpLabel_->bounds().size;
  const double width = iconWidth + label.width + 4;
  auto box = UIView::alloc()->initWithFrame(CGRectMake(std::round((s.width - width) / 2), 0, width, rowHeight));
  box->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
  readingBottomPullUpLabel_->setFrame(
      CGRectMake(iconWidth + 4, std::round((rowHeight - label.height) / 2), label.width, label.height));
  box->addSubview(readingBottomPullUpLabel_);
  box->addSubview(bookAnimationView_);
  readingBottomPullUpView_->addSubview(box);
}

void ReadingViewController::initTopReadingToolBar(bool) {
  if (topReadingToolBar_ || !readingViewPanel_) return;
  topReadingToolBar_ = ReadingViewTopView::createReadingViewTopView();
  const CGRect f = topReadingToolBar_->frame();
  topReadingToolBar_->setFrame(CGRectMake(0, 0, readingViewPanel_->bounds().size.width, f.size.height));
  readingViewPanel_->addSubview(topReadingToolBar_);
  topReadingToolBar_->needBuyBtn = isTrialBook_ || isRecommendedBook_;
  topReadingToolBar_->needCommentBtn = commentEnabled();
  topReadingToolBar_->needDownLoadBtn = isFictionBook_;
  topReadingToolBar_->setupSubViews();
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  topReadingToolBar_->topViewBackBtnBlock = [weak] {
    if (auto me = weak.lock()) me->onBackToShelfButtonClick(nullptr);
  };
  topReadingToolBar_->topViewSearchBtnBlock = [weak] {
    if (auto me = weak.lock()) me->onSearchButtonClick(nullptr);
  };
  topReadingToolBar_->topViewBuyBtnBlock = [weak] {
    if (auto me = weak.lock()) me->onBuyButtonClick(nullptr);
  };
  topReadingToolBar_->topViewDownLoadBtnBlock = [weak] {
    if (auto me = weak.lock()) me->onDownloadChaptersButtonClick(nullptr);
  };
  topReadingToolBar_->topViewCommentBtnBlock = [weak] {
    if (auto me = weak.lock()) me->onCommentButtonClick(nullptr);
  };
}

void ReadingViewController::initBottomReadingToolBar(bool reflow) {
  auto panel = readingViewPanel_;
  if (!panel) return;
  const CGSize s = panel->bounds().size;
  const double B = ReadingBottomBar::barHeight();
  const bool pad = QVLayoutBase::isPadIdiom();
  if (!bottomReadingToolBar_) {
    bottomReadingToolBar_ = ReadingBottomBar::alloc()->initWithFrame_datasource_delegate(
        CGRectMake(0, s.height - B, s.width, B), bottomBarDataSource(), bottomBarDelegate());
    panel->addSubview(bottomReadingToolBar_);
  }
  if (!chapterInfoBar_) {
    const double wc =
        pad ? 320 : phoneLayoutWidth() - 2 * QVLayoutBase::getValueByIphone_iPhone6_iPhone6Plus(23, 25, 17);
    const double hc = pad ? 80 : 65;
    Ref<ReadingViewController> me = std::static_pointer_cast<ReadingViewController>(self());
    chapterInfoBar_ = ReadingChapterInfoBar::alloc()->initWithFrame_datasource_delegate(
        CGRectMake(std::floor((s.width - wc) / 2), bottomReadingToolBar_->frame().origin.y - hc - 20, wc, hc),
        Weak<ReadingChapterInfoBarDatasource>(me), Weak<ReadingChapterInfoBarDelegate>(me));
    chapterInfoBar_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                         UIViewAutoresizingFlexibleTopMargin);
    chapterInfoBar_->setHidden(true);
    panel->addSubview(chapterInfoBar_);
  }
  if (reflow || !readingDataSource_ || !readingDataSource_->supportMultiReadingMode()) return;
  if (!fixedPageNumLabel_) {
    const double top = topReadingToolBar_ ? CGRectGetMaxY(topReadingToolBar_->frame()) : 0;
    fixedPageNumLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(2, top + 2, 28, 26));
    fixedPageNumLabel_->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.8));
    fixedPageNumLabel_->setTextColor(UIColor::whiteColor());
    fixedPageNumLabel_->setTextAlignment(NSTextAlignmentCenter);
    fixedPageNumLabel_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::isIPhone6Plus() ? 16 : 14));
    fixedPageNumLabel_->layer()->setCornerRadius(3);
    fixedPageNumLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin |
                                            UIViewAutoresizingFlexibleBottomMargin);
    // Empty until the first page change gives it a number.
    fixedPageNumLabel_->setHidden(true);
    panel->addSubview(fixedPageNumLabel_);
  }
  if (!fixedLayoutIndicator_) {
    fixedLayoutIndicator_ =
        FixedLayoutIndicatorView::alloc()->initWithFrame(CGRectMake((s.width - 190) / 2, (s.height - 110) / 2 - 20, 190, 110));
    fixedLayoutIndicator_->setAlpha(0);
    fixedLayoutIndicator_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin |
                                               UIViewAutoresizingFlexibleRightMargin |
                                               UIViewAutoresizingFlexibleTopMargin |
                                               UIViewAutoresizingFlexibleBottomMargin);
    panel->addSubview(fixedLayoutIndicator_);
  }
}

// ------------------------------------------------------------ menus

void ReadingViewController::setShowMenus_animated(bool show, bool animated) {
  if (show == showMenus_) return;
  showMenus_ = show;
  setNightSwitchHidden(!show);
  if (toggleReflowButton_) toggleReflowButton_->setHidden(!show);
  if (toggleComicButton_) toggleComicButton_->setHidden(!show);
  setNeedsStatusBarAppearanceUpdate();
  if (chapterInfoBar_) chapterInfoBar_->setHidden(true);
  auto host = readingViewPanel_;
  if (show && host) {
    if (topReadingToolBar_) host->bringSubviewToFront(topReadingToolBar_);
    if (bottomReadingToolBar_) host->bringSubviewToFront(bottomReadingToolBar_);
  }
  const double alpha = show ? 1 : 0;
  std::vector<Ref<UIView>> fading{toggleComicButton_, mediaPlayButton_, topReadingToolBar_, toggleReflowButton_,
                                  bottomReadingToolBar_, chapterInfoBar_, fixedPageNumLabel_};
  auto menu = mediaShowMenuButton_;
  auto apply = [fading, menu, alpha] {
    for (const auto& v : fading)
      if (v) v->setAlpha(alpha);
    if (menu) menu->setAlpha(1 - alpha);
  };
  if (animated) {
    UIView::beginAnimations_context(nullptr, nullptr);
    UIView::setAnimationDuration(0.2);
  }
  apply();
  if (bottomMessageView_) hideBottomMessage();
  if (animated) UIView::commitAnimations();
  // The bar stays in the tree either way; its alpha hides it.
  auto me = std::static_pointer_cast<ReadingViewController>(self());
  NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
      me,
      [me] {
        if (me->bottomReadingToolBar_) me->bottomReadingToolBar_->setHidden(false);
      },
      animated ? 0.2 : 0);
}

void ReadingViewController::setNightSwitchHidden_postNotification(bool hidden, bool post) {
  if (readingViewPanel_) UIView_QVNightMode::setSwitchButtonHidden(readingViewPanel_, hidden);
  if (post) postNightModeCloseButtonHidden(hidden);
}

void ReadingViewController::postNightModeCloseButtonHidden(bool hidden) {
  auto info = NSDictionary::dictionaryWithObject_forKey(NSNumber::numberWithBool(hidden), "hidden"_ns);
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo("kChangeNightModeCloseButton"_ns,
                                                                             self(), info);
}

// ------------------------------------------------------------ help and messages

void ReadingViewController::showReadingHelp() {
  auto setting = readingViewBookSetting();
  const bool reflow = setting && setting->isReflow();
  if (!QVLayoutBase::isPadIdiom() && !reflow) resetDeviceOrientation();
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  HelpManager::showReadingHelpForView_isReflow_onClose(view(), reflow, [weak] {
    if (auto me = weak.lock()) me->updateReadingData();
  });
}

void ReadingViewController::showDownloadFontMessage() {
  auto wrapper = readingDataSource_ ? readingDataSource_->bookWrapper() : nullptr;
  auto families = wrapper ? wrapper->resolveBookFontFamily() : nullptr;
  if (!families || !FontManager::hasUnsupportedFonts(families)) return;
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  // The key carries two zero-width spaces after "STRING_DO", as the string table does.
  showBottomMessage_buttonTitle_onButton(text("STRING_DO\u200b\u200bWNLOAD_FONT_BOTTOM_MESSAGE"), text("STRING_OK"),
                                         [weak] {
                                           auto me = weak.lock();
                                           if (!me) return;
                                           me->hideBottomMessage();
                                           FontManager::sharedManager()->downloadAllFonts();
                                         });
}

void ReadingViewController::showBottomMessage_buttonTitle_onButton(const Ref<NSString>& message,
                                                                   const Ref<NSString>& title,
                                                                   std::function<void()> onButton) {
  auto v = view();
  const CGRect b = v->bounds();
  ++bottomMessageSerial_;
  if (!bottomMessageView_) {
    bottomMessageView_ =
        QVBottomMessageView::alloc()->initWithFrame(CGRectMake(b.origin.x, b.size.height - 50, b.size.width, 50));
    bottomMessageView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    bottomMessageView_->setAlpha(0);
    v->addSubview(bottomMessageView_);
  }
  bottomMessageView_->setMessage_buttonTitle_onButton(message, title, std::move(onButton));
  // Each message gets its full time: the earlier one's timer goes.
  if (bottomMessageTimer_) bottomMessageTimer_->invalidate();
  bottomMessageTimer_ = NSTimer::scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(
      5, self(), "onBottomMessageTimer:", nullptr, false);
  auto shown = bottomMessageView_;
  UIView::animateWithDuration_animations(0.3, [shown] { shown->setAlpha(1); });
}

void ReadingViewController::hideBottomMessage() {
  if (bottomMessageTimer_) bottomMessageTimer_->invalidate();
  bottomMessageTimer_ = nullptr;
  auto shown = bottomMessageView_;
  if (!shown) return;
  const int64_t serial = bottomMessageSerial_;
  auto me = std::static_pointer_cast<ReadingViewController>(self());
  UIView::animateWithDuration_animations_completion(
      0.3, [shown] { shown->setAlpha(0); },
      [me, shown, serial](bool) {
        // A message shown during the fade keeps the view.
        if (me->bottomMessageSerial_ != serial) return;
        shown->removeFromSuperview();
        if (me->bottomMessageView_ == shown) me->bottomMessageView_ = nullptr;
      });
}

// ------------------------------------------------------------ GIFs

void ReadingViewController::pauseGifAnimating() {
  if (!readingView_) return;
  readingView_->setCanAnimation(false);
  readingView_->gifPauseAnimating();
}

void ReadingViewController::resumeGifAnimating() {
  // Covered pages keep their images still; the first call after opening only arms.
  if (readingView_ && canAnimation_ && !showCatalogList_ && !showMenus_ && !showSNSView() && !showBottomToolbar_ &&
      !isSearching_ && !modalController()) {
    readingView_->setCanAnimation(true);
    readingView_->gifResumeAnimating();
  }
  canAnimation_ = true;
}

void ReadingViewController::startGifAnimating() {
  if (readingView_ && canAnimation_ && !showCatalogList_ && !showMenus_ && !showSNSView() && !showBottomToolbar_ &&
      !isSearching_ && !modalController()) {
    readingView_->setCanAnimation(true);
    readingView_->gifStartAnimating();
  }
  canAnimation_ = true;
}

// Whatever covers the page stops its animated images; a presented screen
// gone starts them again.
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

#include "Classes/Reader/Viewer/Media/Header/MediaControlViewController.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/UIKit/Header/UIApplication.h"

namespace {

Ref<NSString> text(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}

double PanelWidth() {
  if (QVLayoutBase::isPadIdiom()) return 320;
  auto app = UIApplication::sharedApplication();
  const auto o = app ? app->statusBarOrientation() : UIInterfaceOrientationPortrait;
  const bool landscape = o == UIInterfaceOrientationLandscapeLeft || o == UIInterfaceOrientationLandscapeRight;
  return landscape ? QVLayoutBase::getViewHeightOfIPhone() : QVLayoutBase::getViewWidthOfIPhone();
}

}  // namespace

void MediaControlViewController::registerMethods(NSMethodTable& t) {
  t.add("onTogglePlayClicked", &MediaControlViewController::onTogglePlayClicked);
  t.add("onSyncCurrentPageClicked", &MediaControlViewController::onSyncCurrentPageClicked);
  t.add("onSwitchSyncPageChanged", &MediaControlViewController::onSwitchSyncPageChanged);
}

MediaControlViewController::~MediaControlViewController() {
  if (auto hub = AccountManager::sharedManager())
    if (auto settings = hub->userSetting()) settings->save();
}

void MediaControlViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  const double w = PanelWidth();
  auto d = delegate_.lock();
  view()->setBounds(CGRectMake(0, 0, w, 100));
  container_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, w, 100));
  view()->addSubview(container_);
  const double fontSize = QVLayoutBase::isIPhone6Plus() ? 16 : 14;
  auto font = QVResourceObjects::createFontNamedFzlthWithSize(fontSize);
  auto makeButton = [&](CGRect frame) {
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setFrame(frame);
    b->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    b->titleLabel()->setFont(font);
    b->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentCenter);
    container_->addSubview(b);
    return b;
  };
  btnTogglePlay_ = makeButton(CGRectMake(10, 10, w - 20, 40));
  UIButton_QVExtend::makeFlatButtonWithStyle(btnTogglePlay_, 6);
  btnTogglePlay_->setEnabled(d && d->mediaControlShouldEnablePlay());
  btnTogglePlay_->addTarget_action_forControlEvents(self(), SEL("onTogglePlayClicked"), UIControlEventTouchUpInside);

  btnSyncPage_ = makeButton(CGRectMake(10, 60, w - 20, 40));
  UIButton_QVExtend::makeFlatButtonWithStyle(btnSyncPage_, 6);
  btnSyncPage_->setTitle_forState(text("STRING_MEDIA_SETTING_SYNC_CURRENT_PAGE"), UIControlStateNormal);
  btnSyncPage_->addTarget_action_forControlEvents(self(), SEL("onSyncCurrentPageClicked"), UIControlEventTouchUpInside);

  btnToggleSync_ = makeButton(CGRectMake(10, 110, w - 20, 46));
  btnToggleSync_->setTitle_forState(text("STRING_MEDIA_SETTING_SYNC_PAGE_TO_MEDIA"), UIControlStateNormal);
  btnToggleSync_->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
  btnToggleSync_->setContentEdgeInsets(UIEdgeInsetsMake(0, 12, 0, 0));
  btnToggleSync_->setUserInteractionEnabled(false);

  const CGRect row = btnToggleSync_->bounds();
  const CGPoint at = btnToggleSync_->convertPoint_toView(
      CGPointMake(row.size.width - 51, std::trunc((row.size.height - 31) * 0.5)), container_);
  switchToggleSync_ = UISwitch::alloc()->initWithFrame(CGRectMake(at.x, at.y, 51, 31));
  switchToggleSync_->setOnTintColor(UIColor::colorWithRed_green_blue_alpha(255 / 255.0, 101 / 255.0, 24 / 255.0, 1));
  switchToggleSync_->setTintColor(UIColor::colorWithWhite_alpha(1, 0.33));
  switchToggleSync_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleBottomMargin);
  switchToggleSync_->addTarget_action_forControlEvents(self(), SEL("onSwitchSyncPageChanged"),
                                                       UIControlEventValueChanged);
  switchToggleSync_->setOn(d && d->mediaControlIsSyncPage());
  container_->addSubview(switchToggleSync_);

  view()->setBounds(CGRectMake(0, 0, w, 166));
  container_->setFrame(view()->bounds());
  onPlayStateChanged();
  updateSyncPageButton();
  reloadTheme();
}

void MediaControlViewController::reloadTheme() {
  if (isViewLoaded()) view()->setBackgroundColor(UIColor::colorWithWhite_alpha(68 / 255.0, 1));
}

void MediaControlViewController::onPlayStateChanged() {
  auto d = delegate_.lock();
  if (!d || !btnTogglePlay_) return;
  const char* key = nullptr;
  switch (d->mediaControlGetPlayState()) {
    case 0: key = "STRING_MEDIA_SETTING_BTN_PLAY"; break;
    case 1: key = "STRING_MEDIA_SETTING_BTN_PAUSE"; break;
    case 2: key = "STRING_MEDIA_SETTING_BTN_RESUME"; break;
    default: return;
  }
  btnTogglePlay_->setTitle_forState(text(key), UIControlStateNormal);
}

void MediaControlViewController::updateSyncPageButton() {
  auto d = delegate_.lock();
  if (!btnSyncPage_) return;
  // While the page follows playback there is nothing to show.
  btnSyncPage_->setEnabled(d && !d->mediaControlIsSyncPage() && d->mediaControlShouldEnablePlay());
}

void MediaControlViewController::onTogglePlayClicked(const id&) {
  if (auto d = delegate_.lock()) d->mediaControlTogglePlay();
}

void MediaControlViewController::onSyncCurrentPageClicked(const id&) {
  if (auto d = delegate_.lock()) d->mediaControlSyncPageToMedia();
}

void MediaControlViewController::onSwitchSyncPageChanged(const id&) {
  if (auto d = delegate_.lock()) d->mediaControlToggleSyncPage();
  updateSyncPageButton();
}

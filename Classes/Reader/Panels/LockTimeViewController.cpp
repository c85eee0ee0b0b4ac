#include "Classes/Reader/Panels/Header/LockTimeViewController.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"
#include "Classes/BaseModule/Controls/Header/QVListRows.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/UIKit/Header/UIViewController.h"

namespace {

Ref<NSString> text(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}

Ref<UserSettings> userSettings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->userSetting() : nullptr;
}

}  // namespace

void LockTimeViewController::registerMethods(NSMethodTable& t) {
  t.add("onTimeClick:", &LockTimeViewController::onTimeClick);
  t.add("didBackClicked:", &LockTimeViewController::didBackClicked);
}

Ref<NSString> LockTimeViewController::timeStringFromSeconds(NSInteger seconds) {
  if (seconds < 0) return text("STRING_SCREEN_LOCK_TIME_NEVER");
  if (seconds == 0) return text("STRING_SCREEN_LOCK_TIME_SYSTEM");
  return NSString::stringWithFormat(text("STRING_SCREEN_LOCK_TIME_MINUTE"), static_cast<int>(seconds / 60));
}

void LockTimeViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  double s = QVLayoutBase::isPadIdiom() ? 0 : 20;
  double b = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(44, 56, 58);
  double W = view()->bounds().size.width;
  auto bar = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, s + b));
  bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  backButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  backButton_->setFrame(CGRectMake(0, std::round((b - 32) * 0.5) + s, 70, 32));
  backButton_->addTarget_action_forControlEvents(self(), SEL("didBackClicked:"), UIControlEventTouchUpInside);
  auto title = UILabel::alloc()->initWithFrame(CGRectMake(70, s, W - 140, b));
  title->setText(text("STRING_SCREEN_LOCK_SETTING_TITLE"));
  UIView_QVExtend::makeSeperateToolbarWithTitle_leftBackButton(bar, title, backButton_);
  bar->addSubview(title);
  bar->addSubview(backButton_);
  view()->addSubview(bar);

  auto choices = UserSettings::allScreenLockTimes();
  NSUInteger n = choices ? choices->count() : 0;
  viewGroupTimes_ = UIView::alloc()->initWithFrame(CGRectMake(0, s + b, W, 50.0 * n));
  viewGroupTimes_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  view()->addSubview(viewGroupTimes_);
  auto settings = userSettings();
  NSInteger stored = settings ? static_cast<NSInteger>(settings->screenLockTime()) : 0;
  double font = QVLayoutBase::isIPhone6Plus() ? 16 : 14;
  auto box = UIImage::imageNamed("v3_check_box"_ns), checked = UIImage::imageNamed("v3_check_box_pressed"_ns);
  for (NSUInteger i = 0; i < n; ++i) {
    auto number = choices->objectAtIndexAs<NSNumber>(i);
    NSInteger seconds = number ? static_cast<NSInteger>(number->doubleValue()) : 0;
    auto row = QVCustomButton::alloc()->initWithFrame(CGRectMake(0, 50.0 * i, W, 50));
    row->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    row->setUnderLineType(1);
    row->setTag(seconds);
    row->setTitle_forState(timeStringFromSeconds(seconds), UIControlStateNormal);
    row->setSelected(seconds == stored);
    row->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(font));
    row->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    row->setTitleColor_forState(UIColor::blackColor(), UIControlStateNormal);
    row->setTitleShadowColor_forState(UIColor::whiteColor(), UIControlStateNormal);
    row->titleLabel()->setShadowOffset(CGSizeMake(0, -1));
    row->UIButton::setImage_forState(box, UIControlStateNormal);
    row->UIButton::setImage_forState(box, UIControlStateHighlighted);
    row->UIButton::setImage_forState(checked, UIControlStateSelected);
    row->UIButton::setImage_forState(checked, UIControlStateSelected | UIControlStateHighlighted);
    row->setAdjustsImageWhenHighlighted(false);
    row->setContentEdgeInsets(UIEdgeInsetsMake(0, 15, 0, 0));
    row->setTitleEdgeInsets(UIEdgeInsetsMake(0, 9, 0, 0));
    row->setImageEdgeInsets(UIEdgeInsetsMake(0, 0, 2, 0));
    row->addTarget_action_forControlEvents(self(), SEL("onTimeClick:"), UIControlEventTouchUpInside);
    viewGroupTimes_->addSubview(row);
  }
}

void LockTimeViewController::viewDidUnload() { viewGroupTimes_ = nullptr; }

void LockTimeViewController::onTimeClick(const id& sender) {
  auto tapped = std::dynamic_pointer_cast<UIButton>(sender);
  if (!tapped || !viewGroupTimes_) return;
  auto rows = viewGroupTimes_->subviews();
  for (NSUInteger i = 0; i < rows->count(); ++i)
    if (auto b = rows->objectAtIndexAs<UIButton>(i)) b->setSelected(false);
  tapped->setSelected(true);
  if (auto settings = userSettings()) {
    settings->setScreenLockTime(static_cast<double>(tapped->tag()));
    settings->save();
  }
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(kGlobalScreenLockTimeChange, self(),
                                                                              nullptr);
}

void LockTimeViewController::didBackClicked(const id&) {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

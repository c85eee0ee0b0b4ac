#include "Classes/Reader/Bars/Header/ReadingBottomLightToolBar.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/UISlider_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/UIKit/Header/UIApplication.h"

namespace {

Ref<UserSettings> Settings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->userSetting() : nullptr;
}

// The darkest level of the configured theme: 0.6 at night, 0.8 by day.
double MaxLevel() { return QVResourceObjects::shareObject()->getMaxBrightLevel(); }

}  // namespace

void ReadingBottomLightToolBar::registerMethods(NSMethodTable& t) {
  t.add("onSlideLightChanged:", &ReadingBottomLightToolBar::onSlideLightChanged);
  t.add("onNotifyBrightChange:", &ReadingBottomLightToolBar::onNotifyBrightChange);
  t.add("onSwitchNightModeClicked:", &ReadingBottomLightToolBar::onSwitchNightModeClicked);
}

// Observers are held weakly, so a freed panel is never called.
ReadingBottomLightToolBar::~ReadingBottomLightToolBar() = default;

void ReadingBottomLightToolBar::viewDidLoad() {
  QVViewController::viewDidLoad();
  backgroundView()->setBackgroundColor(QVResourceObjects::shareObject()->generalMenuBackGroundColor());
  CGRect f = view()->frame();
  CGFloat width = 300;
  if (!QVLayoutBase::isPadIdiom()) {
    bool landscape = UIInterfaceOrientationIsLandscape(UIApplication::sharedApplication()->statusBarOrientation());
    width = landscape ? QVLayoutBase::getViewHeightOfIPhone() : QVLayoutBase::getViewWidthOfIPhone();
  }
  f.size = CGSizeMake(width, QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(56, 76, 76));
  view()->setFrame(f);

  auto content = UIView::alloc()->initWithFrame(view()->bounds());
  content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  view()->addSubview(content);
  const CGFloat g = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(15, 20, 20);
  CGSize cs = content->bounds().size;
  slideLight_ = UISlider::alloc()->initWithFrame(CGRectMake(g, std::floor((cs.height - 32) / 2), cs.width - 2 * g, 32));
  UISlider_QVExtend::makeDefaultStyle(slideLight_);
  slideLight_->addTarget_action_forControlEvents(self(), "onSlideLightChanged:", UIControlEventValueChanged);
  content->addSubview(slideLight_);

  stopOB_ = false;
  auto center = NSNotificationCenter::defaultCenter();
  center->addObserver_selector_name_object(self(), "onNotifyBrightChange:", kDidChangeBrightnessNotification, nullptr);
  center->addObserver_selector_name_object(self(), "onSwitchNightModeClicked:", kSwitchNightModeClickedNotification,
                                           nullptr);
  loadLightValue();
}

void ReadingBottomLightToolBar::onSlideLightChanged(const id&) {
  stopOB_ = true;
  if (auto settings = Settings()) settings->setCurBrightLevel((1 - slideLight_->value()) * MaxLevel());
  NSNotificationCenter::defaultCenter()->postNotificationName_object(kDidChangeBrightnessNotification, self());
  stopOB_ = false;
}

void ReadingBottomLightToolBar::loadLightValue() {
  auto settings = Settings();
  const double level = settings ? settings->getCurBrightLevel() : 0;
  const double max = MaxLevel();
  slideLight_->setValue_animated(static_cast<float>(max > 0 ? 1 - level / max : 1), true);
}

void ReadingBottomLightToolBar::onNotifyBrightChange(const Ref<NSNotification>&) {
  if (!stopOB_) loadLightValue();
}

void ReadingBottomLightToolBar::onSwitchNightModeClicked(const Ref<NSNotification>&) {
  if (!stopOB_) loadLightValue();
}

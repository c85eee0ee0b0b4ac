#include "Classes/Reader/Panels/Header/ReadingSettingViewController.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Reader/Menus/Header/FlipTypeSelectViewController.h"
#include "Classes/Reader/Panels/Header/LockTimeViewController.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/UIKit/Header/UIViewController.h"

namespace {

constexpr double kHeadingHeight = 36;
constexpr double kRowHeight = 50;
constexpr double kInset = 15;

Ref<NSString> text(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}

Ref<UserSettings> userSettings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->userSetting() : nullptr;
}

double bySixPlus(double sixPlus, double other) { return QVLayoutBase::getValuebyIPhone6plus_other(sixPlus, other); }

// Writes and saves only a value that differs from the stored one.
template <class Get, class Set>
void storeSwitch(const Ref<UISwitch>& control, Get get, Set set) {
  auto settings = userSettings();
  if (!control || !settings) return;
  bool on = control->isOn();
  if (on == ((*settings).*get)()) return;
  ((*settings).*set)(on);
  settings->save();
}

}  // namespace

void ReadingSettingViewController::registerMethods(NSMethodTable& t) {
  t.add("onCloseClicked:", &ReadingSettingViewController::onCloseClicked);
  t.add("onSwitchTapLeftChanged:", &ReadingSettingViewController::onSwitchTapLeftChanged);
  t.add("onSwitchAutoMakeDigestChanged:", &ReadingSettingViewController::onSwitchAutoMakeDigestChanged);
  t.add("onSwitchAutoOpenChanged:", &ReadingSettingViewController::onSwitchAutoOpenChanged);
  t.add("onShowChapterValueChanged:", &ReadingSettingViewController::onShowChapterValueChanged);
  t.add("onShowBatteryValueChanged:", &ReadingSettingViewController::onShowBatteryValueChanged);
  t.add("onSelectFlipType:", &ReadingSettingViewController::onSelectFlipType);
  t.add("onScreenLockClick:", &ReadingSettingViewController::onScreenLockClick);
  t.add("onScreenLockTimeChange:", &ReadingSettingViewController::onScreenLockTimeChange);
}

Ref<ReadingSettingViewController> ReadingSettingViewController::initWithNibName_bundle(const Ref<NSString>& nibName,
                                                                                       const id& bundle) {
  if (!QVViewController::initWithNibName_bundle(nibName, bundle)) return nullptr;
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(self(), SEL("onScreenLockTimeChange:"),
                                                                          kGlobalScreenLockTimeChange, nullptr);
  observing_ = true;
  shouldSettingFLipType_ = true;
  return std::static_pointer_cast<ReadingSettingViewController>(self());
}

ReadingSettingViewController::~ReadingSettingViewController() {
  // The centre holds its observers weakly: a freed screen is never called.
  if (isViewLoaded()) UIView_QVExtend::endMakeContentScrollable(view());
}

void ReadingSettingViewController::makeDefaultLabelTitle(const Ref<UILabel>& label) {
  if (!label) return;
  label->setFont(QVResourceObjects::createFontNamedFzlthWithSize(bySixPlus(14, 12)));
  label->setTextColor(QVResourceObjects::shareObject()->generalColorB());
  label->setBackgroundColor(UIColor::clearColor());
}

void ReadingSettingViewController::makeDefaultSwitchLabel(const Ref<UILabel>& label) {
  if (!label) return;
  label->setFont(QVResourceObjects::createFontNamedFzlthWithSize(bySixPlus(16, 14)));
  label->setTextColor(QVResourceObjects::shareObject()->generalColorA());
  label->setBackgroundColor(UIColor::clearColor());
}

void ReadingSettingViewController::makeDefaultLabelInfo(const Ref<UILabel>& label) {
  if (!label) return;
  label->setFont(QVResourceObjects::createFontNamedFzlthWithSize(bySixPlus(14, 12)));
  label->setTextColor(QVResourceObjects::shareObject()->generalColorC());
  label->setBackgroundColor(UIColor::clearColor());
}

void ReadingSettingViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  bool pad = QVLayoutBase::isPadIdiom();
  double S = pad ? 0 : 20;
  double T = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(44, 56, 58);
  double W = view()->bounds().size.width, H = view()->bounds().size.height;

  toolbar_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, S + T));
  toolbar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  closeButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  closeButton_->setFrame(CGRectMake(0, std::round((T - 32) / 2) + S, 70, 32));
  closeButton_->addTarget_action_forControlEvents(self(), SEL("onCloseClicked:"), UIControlEventTouchUpInside);
  titleLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(70, S, W - 140, T));
  titleLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  titleLabel_->setText(text("STRING_READING_SETTING_LABLE_READING_SETTING"));
  if (pad)
    UIView_QVExtend::makeSeperateToolbarWithTitle_leftCloseButton(toolbar_, titleLabel_, closeButton_);
  else
    UIView_QVExtend::makeSeperateToolbarWithTitle_leftBackButton(toolbar_, titleLabel_, closeButton_);
  toolbar_->addSubview(titleLabel_);
  toolbar_->addSubview(closeButton_);
  view()->addSubview(toolbar_);

  viewContainer_ = UIView::alloc()->initWithFrame(CGRectMake(0, S + T, W, std::max(0.0, H - S - T)));
  viewContainer_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  viewContainer_->setBackgroundColor(UIColor::whiteColor());
  view()->addSubview(viewContainer_);
  buildRows();

  UIView_QVExtend::makeContentScrollableBelowView_bottomMargin(view(), toolbar_, 0);
  if (!shouldSettingFLipType_) {
    flipView_->setHidden(true);
    CGRect f = firstView_->frame();
    f.origin.y -= kFlipRowHeight;
    firstView_->setFrame(f);
    CGRect g = secondView_->frame();
    g.origin.y = f.origin.y + f.size.height;
    secondView_->setFrame(g);
  }
}

void ReadingSettingViewController::buildRows() {
  using namespace UIView_QVExtend;
  double W = viewContainer_->bounds().size.width;
  auto heading = [&](const Ref<UIView>& parent, double y, const char* key) {
    auto l = UILabel::alloc()->initWithFrame(CGRectMake(kInset, y, W - kInset, kHeadingHeight));
    l->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    makeDefaultLabelTitle(l);
    l->setText(text(key));
    parent->addSubview(l);
    return l;
  };
  // A row: its label over the whole width after the inset, the switch on
  // the right.
  auto switchRow = [&](const Ref<UIView>& parent, double y, const char* key, Ref<UILabel>& label,
                       Ref<UISwitch>& control, const char* action) {
    label = UILabel::alloc()->initWithFrame(CGRectMake(kInset, y, W - kInset, kRowHeight));
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    makeDefaultSwitchLabel(label);
    label->setText(text(key));
    parent->addSubview(label);
    control = UISwitch::alloc()->initWithFrame(CGRectZero);
    CGSize s = control->frame().size;
    control->setFrame(CGRectMake(W - kInset - s.width, y + std::round((kRowHeight - s.height) / 2), s.width, s.height));
    control->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    UISwitch_QVCustom::makeDefaultSwitchButton(control);
    control->addTarget_action_forControlEvents(self(), SEL(action), UIControlEventValueChanged);
    parent->addSubview(control);
  };
  auto arrowButton = [&](const Ref<UIView>& parent, double y, const char* key) {
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setFrame(CGRectMake(0, y, W, kRowHeight));
    b->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    b->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    b->setContentEdgeInsets(UIEdgeInsetsMake(0, kInset, 0, 0));
    b->setTitle_forState(text(key), UIControlStateNormal);
    b->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(bySixPlus(16, 14)));
    b->setTitleColor_forState(QVResourceObjects::shareObject()->generalColorA(), UIControlStateNormal);
    makeRightArrowImageWithEdgeInset(b, UIEdgeInsetsMake(0, 0, 0, 15));
    parent->addSubview(b);
    return b;
  };
  auto valueLabel = [&](const Ref<UIView>& parent, double y) {
    auto l = UILabel::alloc()->initWithFrame(CGRectMake(W / 2, y, W / 2 - 35, kRowHeight));
    l->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    l->setTextAlignment(NSTextAlignmentRight);
    l->setUserInteractionEnabled(false);
    makeDefaultLabelInfo(l);
    parent->addSubview(l);
    return l;
  };

  labelOperation_ = heading(viewContainer_, 0, "STRING_READING_SETTING_LABLE_OPERATION");
  if (shouldSettingFLipType_) makeDefaultUnderLine(labelOperation_, 0);

  flipView_ = UIView::alloc()->initWithFrame(CGRectMake(0, kHeadingHeight, W, kFlipRowHeight));
  flipView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  viewContainer_->addSubview(flipView_);
  btnFlipType_ = arrowButton(flipView_, 0, "STRING_READING_SETTING_FLIP_TYPE");
  btnFlipType_->addTarget_action_forControlEvents(self(), SEL("onSelectFlipType:"), UIControlEventTouchUpInside);
  labelFlipType_ = valueLabel(flipView_, 0);
  auto settings = userSettings();
  labelFlipType_->setText(FlipTypeSelectViewController::titleForType(settings ? settings->flipOverType() : 0));

  firstView_ = UIView::alloc()->initWithFrame(CGRectMake(0, kHeadingHeight + kFlipRowHeight, W, 3 * kRowHeight));
  firstView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  viewContainer_->addSubview(firstView_);
  switchRow(firstView_, 0, "STRING_READING_SETTING_LEFT_TAP_PAGE_DOWN", labelTapLeft_, switchTapLeft_,
            "onSwitchTapLeftChanged:");
  switchRow(firstView_, kRowHeight, "STRING_READING_SETTING_AUTO_MAKE_DIGEST", labelAutoMakeDigest_,
            switchAutoMakeDigest_, "onSwitchAutoMakeDigestChanged:");
  switchRow(firstView_, 2 * kRowHeight, "STRING_READING_SETTING_AUTO_OPEN_BOOK", labelAutoOpen_, switchAutoOpen_,
            "onSwitchAutoOpenChanged:");
  makeDefaultUpLine(labelTapLeft_, 0);
  for (const auto& l : {labelTapLeft_, labelAutoMakeDigest_, labelAutoOpen_}) makeDefaultUnderLine(l, 0);

  double top = firstView_->frame().origin.y + firstView_->frame().size.height;
  secondView_ = UIView::alloc()->initWithFrame(CGRectMake(0, top, W, kHeadingHeight + 3 * kRowHeight));
  secondView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  viewContainer_->addSubview(secondView_);
  labelReadingSetting_ = heading(secondView_, 0, "STRING_READING_SETTING_LABLE_READING_SETTING");
  makeDefaultUnderLine(labelReadingSetting_, 0);
  btnScreenLock_ = arrowButton(secondView_, kHeadingHeight, "STRING_READING_SETTING_SCREEN_LOCK_SETTING");
  btnScreenLock_->addTarget_action_forControlEvents(self(), SEL("onScreenLockClick:"), UIControlEventTouchUpInside);
  labelScreenLockTime_ = valueLabel(secondView_, kHeadingHeight);
  bool pad = QVLayoutBase::isPadIdiom();
  switchRow(secondView_, kHeadingHeight + kRowHeight,
            pad ? "STRING_READING_SETTING_LABLE_SHOWCHAPTERNAME_IPAD" : "STRING_READING_SETTING_LABLE_SHOWCHAPTERNAME_IPHONE",
            labelShowChapter_, switchShowChapter_, "onShowChapterValueChanged:");
  switchRow(secondView_, kHeadingHeight + 2 * kRowHeight, "STRING_READING_SETTING_LABLE_SHOWBATTERY",
            labelShowBattery_, switchShowBattery_, "onShowBatteryValueChanged:");
  makeDefaultUpLine(labelShowChapter_, 0);
  makeDefaultUnderLine(labelShowChapter_, 0);
  makeDefaultUnderLine(labelShowBattery_, 0);
  updateScreenLockTime();
}

void ReadingSettingViewController::viewWillAppear(bool animated) {
  QVViewController::viewWillAppear(animated);
  updateScreenLockTime();
  auto settings = userSettings();
  if (!settings || !switchTapLeft_) return;
  switchTapLeft_->setOn(settings->isLeftPageDown());
  switchAutoOpen_->setOn(settings->openLastBook());
  switchAutoMakeDigest_->setOn(settings->autoMakeDigest());
  switchShowChapter_->setOn(settings->showChapterName());
  switchShowBattery_->setOn(settings->showBatteryAndDate());
}

void ReadingSettingViewController::viewDidAppear(bool animated) {
  QVViewController::viewDidAppear(animated);
  Weak<UIView> weakView = view();
  dispatch_async(dispatch_get_main_queue(), [weakView] {
    if (auto v = weakView.lock()) UIView_QVExtend::flashAutoScrollIndicators(v);
  });
}

void ReadingSettingViewController::onCloseClicked(const id&) {
  if (auto d = delegate())
    d->readingSettingViewControllerCloseClick(std::static_pointer_cast<ReadingSettingViewController>(self()));
}

void ReadingSettingViewController::onSwitchTapLeftChanged(const id&) {
  storeSwitch(switchTapLeft_, &UserSettings::isLeftPageDown, &UserSettings::setIsLeftPageDown);
}
void ReadingSettingViewController::onSwitchAutoMakeDigestChanged(const id&) {
  storeSwitch(switchAutoMakeDigest_, &UserSettings::autoMakeDigest, &UserSettings::setAutoMakeDigest);
}
void ReadingSettingViewController::onSwitchAutoOpenChanged(const id&) {
  storeSwitch(switchAutoOpen_, &UserSettings::openLastBook, &UserSettings::setOpenLastBook);
}
void ReadingSettingViewController::onShowChapterValueChanged(const id&) {
  storeSwitch(switchShowChapter_, &UserSettings::showChapterName, &UserSettings::setShowChapterName);
}
void ReadingSettingViewController::onShowBatteryValueChanged(const id&) {
  storeSwitch(switchShowBattery_, &UserSettings::showBatteryAndDate, &UserSettings::setShowBatteryAndDate);
}

void ReadingSettingViewController::onSelectFlipType(const id&) {
  auto settings = userSettings();
  auto picker = std::static_pointer_cast<FlipTypeSelectViewController>(FlipTypeSelectViewController::alloc()->init());
  picker->setCurrentType(settings ? settings->flipOverType() : 0);
  Weak<ReadingSettingViewController> weakSelf = std::static_pointer_cast<ReadingSettingViewController>(self());
  picker->setCallBack([weakSelf, settings](NSUInteger type) {
    if (auto me = weakSelf.lock())
      if (me->labelFlipType_) me->labelFlipType_->setText(FlipTypeSelectViewController::titleForType(type));
    if (!settings) return;
    settings->setFlipOverType(type);
    settings->save();
  });
  if (auto nav = navigationController()) nav->pushViewController_animated(picker, true);
}

void ReadingSettingViewController::onScreenLockClick(const id&) {
  auto chooser = LockTimeViewController::alloc()->init();
  if (auto nav = navigationController()) nav->pushViewController_animated(chooser, true);
}

void ReadingSettingViewController::updateScreenLockTime() {
  if (!labelScreenLockTime_) return;
  auto settings = userSettings();
  double t = settings ? settings->screenLockTime() : 0;
  labelScreenLockTime_->setText(LockTimeViewController::timeStringFromSeconds(static_cast<NSInteger>(std::trunc(t))));
}

void ReadingSettingViewController::onScreenLockTimeChange(const Ref<NSNotification>&) { updateScreenLockTime(); }

// The reader's settings screen: switches for reading behaviours, the
// page-flip type and the screen-lock time. Every change is written to the
// user settings and saved at once; the screen keeps nothing of its own.
// Main thread.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UISwitch.h"

class ReadingSettingViewController;

class ReadingSettingViewDelegate : public virtual NSProtocol {
 public:
  virtual void readingSettingViewControllerCloseClick(const Ref<ReadingSettingViewController>& screen) = 0;
};

class ReadingSettingViewController : public QVViewController {
  NS_CLASS(ReadingSettingViewController, QVViewController)
 public:
  static constexpr double kFlipRowHeight = 50;
  static void registerMethods(NSMethodTable& t);
  Ref<ReadingSettingViewController> init() { return initWithNibName_bundle(nullptr, nullptr); }
  Ref<ReadingSettingViewController> initWithNibName_bundle(const Ref<NSString>& nibName, const id& bundle);
  ~ReadingSettingViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  void onCloseClicked(const id& sender);
  void onSwitchTapLeftChanged(const id& sender);
  void onSwitchAutoMakeDigestChanged(const id& sender);
  void onSwitchAutoOpenChanged(const id& sender);
  void onShowChapterValueChanged(const id& sender);
  void onShowBatteryValueChanged(const id& sender);
  void onSelectFlipType(const id& sender);
  void onScreenLockClick(const id& sender);
  void updateScreenLockTime();
  void onScreenLockTimeChange(const Ref<NSNotification>& note);
  static void makeDefaultLabelTitle(const Ref<UILabel>& label);
  static void makeDefaultSwitchLabel(const Ref<UILabel>& label);
  static void makeDefaultLabelInfo(const Ref<UILabel>& label);

  Ref<ReadingSettingViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<ReadingSettingViewDelegate>& d) { delegate_ = d; }
  bool shouldSettingFLipType() const { return shouldSettingFLipType_; }
  void setShouldSettingFLipType(bool b) { shouldSettingFLipType_ = b; }

  const Ref<UIView>& toolbar() const { return toolbar_; }
  const Ref<UIButton>& closeButton() const { return closeButton_; }
  const Ref<UILabel>& titleLabel() const { return titleLabel_; }
  const Ref<UIView>& viewContainer() const { return viewContainer_; }
  const Ref<UILabel>& labelOperation() const { return labelOperation_; }
  const Ref<UIView>& flipView() const { return flipView_; }
  const Ref<UIButton>& btnFlipType() const { return btnFlipType_; }
  const Ref<UILabel>& labelFlipType() const { return labelFlipType_; }
  const Ref<UIView>& firstView() const { return firstView_; }
  const Ref<UILabel>& labelTapLeft() const { return labelTapLeft_; }
  const Ref<UISwitch>& switchTapLeft() const { return switchTapLeft_; }
  const Ref<UILabel>& labelAutoMakeDigest() const { return labelAutoMakeDigest_; }
  const Ref<UISwitch>& switchAutoMakeDigest() const { return switchAutoMakeDigest_; }
  const Ref<UILabel>& labelAutoOpen() const { return labelAutoOpen_; }
  const Ref<UISwitch>& switchAutoOpen() const { return switchAutoOpen_; }
  const Ref<UILabel>& labelReadingSetting() const { return labelReadingSetting_; }
  const Ref<UIButton>& btnScreenLock() const { return btnScreenLock_; }
  const Ref<UILabel>& labelScreenLockTime() const { return labelScreenLockTime_; }
  const Ref<UIView>& secondView() const { return secondView_; }
  const Ref<UILabel>& labelShowChapter() const { return labelShowChapter_; }
  const Ref<UISwitch>& switchShowChapter() const { return switchShowChapter_; }
  const Ref<UILabel>& labelShowBattery() const { return labelShowBattery_; }
  const Ref<UISwitch>& switchShowBattery() const { return switchShowBattery_; }

 private:
  void buildRows();
  Weak<ReadingSettingViewDelegate> delegate_;
  bool shouldSettingFLipType_ = true;
  Ref<UIView> toolbar_;
  Ref<UIButton> closeButton_;
  Ref<UILabel> titleLabel_;
  Ref<UIView> viewContainer_;
  Ref<UILabel> labelOperation_;
  Ref<UIView> flipView_;
  Ref<UIButton> btnFlipType_;
  Ref<UILabel> labelFlipType_;
  Ref<UIView> firstView_;
  Ref<UILabel> labelTapLeft_;
  Ref<UISwitch> switchTapLeft_;
  Ref<UILabel> labelAutoMakeDigest_;
  Ref<UISwitch> switchAutoMakeDigest_;
  Ref<UILabel> labelAutoOpen_;
  Ref<UISwitch> switchAutoOpen_;
  Ref<UILabel> labelReadingSetting_;
  Ref<UIButton> btnScreenLock_;
  Ref<UILabel> labelScreenLockTime_;
  Ref<UIView> secondView_;
  Ref<UILabel> labelShowChapter_;
  Ref<UISwitch> switchShowChapter_;
  Ref<UILabel> labelShowBattery_;
  Ref<UISwitch> switchShowBattery_;
  bool observing_ = false;
};

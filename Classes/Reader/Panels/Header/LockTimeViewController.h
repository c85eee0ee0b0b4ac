// The screen-lock time chooser: one check row per choice of the user
// settings; a tap stores and saves the choice and posts
// "GlobalScreenLockTimeChange". Main thread.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Platform/UIKit/Header/UIButton.h"

inline constexpr NSConstantString kGlobalScreenLockTimeChange{"GlobalScreenLockTimeChange"};

class LockTimeViewController : public QVViewController {
  NS_CLASS(LockTimeViewController, QVViewController)
 public:
  static void registerMethods(NSMethodTable& t);
  void viewDidLoad() override;
  // Drops the rows (the view is going).
  void viewDidUnload();
  // Never below 0, the system's own at 0, else whole minutes.
  static Ref<NSString> timeStringFromSeconds(NSInteger seconds);
  void onTimeClick(const id& sender);
  void didBackClicked(const id& sender);
  const Ref<UIView>& viewGroupTimes() const { return viewGroupTimes_; }
  const Ref<UIButton>& backButton() const { return backButton_; }

 private:
  Ref<UIView> viewGroupTimes_;
  Ref<UIButton> backButton_;
};

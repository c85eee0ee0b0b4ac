// The settings screen on which the user picks how pages turn: slide, curl
// or none. It shows the choice and reports it; the opener stores it.
#pragma once

#include <functional>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Platform/UIKit/Header/UIButton.h"

class FlipTypeSelectViewController : public QVViewController {
  NS_CLASS(FlipTypeSelectViewController, QVViewController)
 public:
  static void registerMethods(NSMethodTable& t);
  ~FlipTypeSelectViewController() override;
  void viewDidLoad() override;
  void onTimeClick(const id& sender);
  void didBackClicked(const id& sender);

  NSUInteger currentType() const { return currentType_; }
  void setCurrentType(NSUInteger t) { currentType_ = t; }
  const std::function<void(NSUInteger)>& callBack() const { return callBack_; }
  void setCallBack(std::function<void(NSUInteger)> b) { callBack_ = std::move(b); }
  const Ref<UIView>& viewFlipTypes() const { return viewFlipTypes_; }
  const Ref<UIButton>& backButton() const { return backButton_; }
  // The row titles, by flip type.
  static Ref<NSString> titleForType(NSUInteger type);

 private:
  NSUInteger currentType_ = 0;
  std::function<void(NSUInteger)> callBack_;
  Ref<UIView> viewFlipTypes_;
  Ref<UIButton> backButton_;
};

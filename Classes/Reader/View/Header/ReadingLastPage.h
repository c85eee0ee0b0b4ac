// The end-of-book page offering the full book (a sample or a recommended
// book) or closing a full one. Only what the reading view uses: the full
// flag and the buy button's target.
#pragma once

#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIView.h"

class ReadingLastPage : public UIView {
  NS_CLASS(ReadingLastPage, UIView)
 public:
  Ref<ReadingLastPage> initWithFrame_isFullVersion(CGRect frame, bool full);
  bool isFullVersion() const { return full_; }
  // The buy-the-full-book button; hidden on a full book.
  const Ref<UIButton>& upgradeButton() const { return upgradeButton_; }
  void addUpgradeFullTarget_action(const id& target, SEL action);
  void layoutSubviews() override;

 private:
  bool full_ = false;
  Ref<UILabel> titleLabel_;
  Ref<UIButton> upgradeButton_;
};

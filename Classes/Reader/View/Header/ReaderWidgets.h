// Small views of the reading screen: the battery in the page corner, the
// frame animation of pulling the last page to close the book, and the
// prompt to get the whole book on a sample's last page. Main thread.
#pragma once

#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIView.h"

class QVBatteryView : public UIView {
  NS_CLASS(QVBatteryView, UIView)
 public:
  // Colour by the user's theme: the night text colour on deep themes.
  Ref<QVBatteryView> initWithFrame(CGRect frame);
  // An unknown state (0) leaves the indicator as it is.
  void updateBatteryWithLevel_state_color_alpha(double level, NSInteger state, const Ref<UIColor>& color, double alpha);
  void drawRect(CGRect rect) override;
  const Ref<UIColor>& viewColor() const { return viewColor_; }
  void setViewColor(const Ref<UIColor>& c) { viewColor_ = c; }
  double level() const { return level_; }
  NSInteger state() const { return state_; }
  NSInteger batteryState() const { return state_; }

 private:
  Ref<UIColor> viewColor_;
  double level_ = 0;
  NSInteger state_ = 0;
};

class BookAnimationView : public UIView {
  NS_CLASS(BookAnimationView, UIView)
 public:
  // The frames p0001..p0048 of the bundle, loaded once; missing ones are skipped.
  static const std::vector<Ref<UIImage>>& images();
  // The index of the frame drawn at a progress, -1 without frames.
  static int64_t frameIndexForProgress(int64_t progress);
  int64_t progress() const { return progress_; }
  // Clamped to 0..100; redrawn only when it changes.
  void setProgress(int64_t progress);
  void drawRect(CGRect rect) override;
  int64_t redraws() const { return redraws_; }

 private:
  int64_t progress_ = 0;
  int64_t redraws_ = 0;
};

class LastPageUpgradeView : public UIView {
  NS_CLASS(LastPageUpgradeView, UIView)
 public:
  // Built the way its interface file lays it out: two labels over a button.
  static Ref<LastPageUpgradeView> loadFromInterface();
  void awakeFromNib();
  void adjustColorSchemeByTheme();
  const Ref<UILabel>& labelContinue() const { return labelContinue_; }
  const Ref<UILabel>& labelDescription() const { return labelDescription_; }
  const Ref<UIButton>& btnUpgrade() const { return btnUpgrade_; }

 private:
  Ref<UILabel> labelContinue_, labelDescription_;
  Ref<UIButton> btnUpgrade_;
};

// The settings screens' rows and two small bases: a full-width row that is
// a button (title, optional icon, second line, arrow and separator lines),
// a row with a title, optional subtitle and a switch that sends its own
// value-changed events, a button that keeps its parts on whole points, and
// a collection view with a stored frame rate. Main thread. Rows are made
// with alloc()->initWithFrame (new_() would set them up twice).
#pragma once

#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UICollectionView.h"
#include "Platform/UIKit/Header/UISwitch.h"

// Separator line types: 0 none, 1 full width, 2 inset by 15.
class QVCustomButton : public UIButton {
  NS_CLASS(QVCustomButton, UIButton)
 public:
  Ref<QVCustomButton> init() { return initWithFrame(CGRectZero); }
  Ref<QVCustomButton> initWithFrame(CGRect frame);
  void initControls();

  // The left icon, (image width - 15) square; a second call swaps the image.
  void setImage(const Ref<UIImage>& image);
  // The icon (not the platform button's own image view).
  Ref<UIImageView> imageView() const { return icon_; }
  // A non-empty text shows a second line under the title, once: while one
  // is shown another text changes nothing. Empty or nil removes it.
  void setSubTitle(const Ref<NSString>& text);
  void setShowRightArraw(bool show);
  bool showRightArraw() const { return showArraw_; }
  bool showArraw() const { return showArraw_; }
  bool showSubTitle() const { return showSubTitle_; }
  // Adding a line replaces one added earlier on that edge; 0 later removes
  // nothing.
  void setUpLineType(int32_t type);
  void setUnderLineType(int32_t type);
  int32_t upLineType() const { return upLineType_; }
  int32_t underLineType() const { return underLineType_; }
  Ref<UILabel> titleSub() const { return titleSub_; }
  Ref<UIImageView> arrawImage() const { return arraw_; }

 private:
  bool showArraw_ = false;
  bool showSubTitle_ = false;
  int32_t upLineType_ = 0;
  int32_t underLineType_ = 0;
  Ref<UILabel> titleSub_;
  Ref<UIImageView> arraw_;
  Ref<UIImageView> icon_;
};

class QVSwitchCell : public UIControl {
  NS_CLASS(QVSwitchCell, UIControl)
 public:
  Ref<QVSwitchCell> init() { return initWithFrame(CGRectZero); }
  Ref<QVSwitchCell> initWithFrame(CGRect frame);
  void initControls();

  void setMainTitle(const Ref<NSString>& text);
  // Moves the title to the upper half.
  void setSubTitle(const Ref<NSString>& text);
  void setOn(bool on) { switch_->setOn(on); }
  void setOn_animated(bool on, bool animated) { switch_->setOn_animated(on, animated); }
  bool isOn() const { return switch_->isOn(); }
  // The switch's action: the row sends its own value-changed event.
  void onValueChanged(const id& sender);
  void setUpLineType(int32_t type);
  void setUnderLineType(int32_t type);
  int32_t upLineType() const { return upLineType_; }
  int32_t underLineType() const { return underLineType_; }
  Ref<UILabel> titleMain() const { return titleMain_; }
  Ref<UILabel> titleSub() const { return titleSub_; }
  Ref<UISwitch> btnSwitchNew() const { return switch_; }
  static void registerMethods(NSMethodTable& t);

 private:
  int32_t upLineType_ = 0;
  int32_t underLineType_ = 0;
  Ref<UILabel> titleMain_;
  Ref<UILabel> titleSub_;
  Ref<UISwitch> switch_;
};

// Image and title land on whole points after every layout.
class QVButton : public UIButton {
  NS_CLASS(QVButton, UIButton)
 public:
  void layoutSubviews() override;
};

class QVCollectionView : public UICollectionView {
  NS_CLASS(QVCollectionView, UICollectionView)
 public:
  double averageFPS() const { return averageFPS_; }
  void setAverageFPS(double fps) { averageFPS_ = fps; }

 private:
  double averageFPS_ = 0;
};

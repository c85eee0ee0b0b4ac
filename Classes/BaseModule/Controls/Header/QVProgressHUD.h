// The translucent message panel the screens' busy and text messages use: a
// view covering its host with a rounded dark panel in the middle holding a
// custom view (or nothing), a label and a details label. Main thread; its
// timers and fades run on the main run loop's clock.
#pragma once

#include "Platform/Foundation/Header/NSRunLoop.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIView.h"

enum QVProgressHUDMode : NSInteger { QVProgressHUDModeIndeterminate = 0, QVProgressHUDModeCustomView = 3 };

class QVProgressHUD : public UIView {
  NS_CLASS(QVProgressHUD, UIView)
 public:
  // Sized to the host; the caller adds it as the host's top subview.
  static Ref<QVProgressHUD> hudWithView(const Ref<UIView>& host);
  // The last indicator among the view's direct subviews, or none.
  static Ref<QVProgressHUD> HUDForView(const Ref<UIView>& view);

  NSInteger mode() const { return mode_; }
  // Another mode re-installs the content; the same non-zero mode does not.
  void setMode(NSInteger mode);
  const Ref<UIView>& customView() const { return customView_; }
  void setCustomView(const Ref<UIView>& view);
  NSInteger animationType() const { return animationType_; }
  void setAnimationType(NSInteger type) { animationType_ = type; }
  bool removeFromSuperViewOnHide() const { return removeOnHide_; }
  void setRemoveFromSuperViewOnHide(bool remove) { removeOnHide_ = remove; }
  float opacity() const { return opacity_; }
  void setOpacity(float opacity);
  float graceTime() const { return graceTime_; }
  void setGraceTime(float seconds) { graceTime_ = seconds; }
  float minShowTime() const { return minShowTime_; }
  void setMinShowTime(float seconds) { minShowTime_ = seconds; }
  Ref<UIFont> labelFont() const { return label_->font(); }
  void setLabelFont(const Ref<UIFont>& font);
  Ref<UIFont> detailsLabelFont() const { return detailsLabel_->font(); }
  void setDetailsLabelFont(const Ref<UIFont>& font);
  Ref<NSString> labelText() const { return label_->text(); }
  void setLabelText(const Ref<NSString>& text);
  Ref<NSString> detailsLabelText() const { return detailsLabel_->text(); }
  void setDetailsLabelText(const Ref<NSString>& text);
  float margin() const { return marginX_; }
  float marginX() const { return marginX_; }
  void setMarginX(float m);
  float marginY() const { return marginY_; }
  void setMarginY(float m);
  float xOffset() const { return xOffset_; }
  void setXOffset(float x);
  float yOffset() const { return yOffset_; }
  void setYOffset(float y);
  bool taskInProgress() const { return taskInProgress_; }
  void setTaskInProgress(bool busy) { taskInProgress_ = busy; }

  // Brings the panel up (after the grace time, if the task is still on).
  void show(bool animated);
  // Takes it down, no sooner than the minimum show time after it came up;
  // one that never came up goes without being seen.
  void hide(bool animated);
  // The panel has come up and is not yet going.
  bool isPanelUp() const { return shown_ && !hiding_; }
  const Ref<UIView>& panel() const { return panel_; }
  const Ref<UILabel>& label() const { return label_; }
  const Ref<UILabel>& detailsLabel() const { return detailsLabel_; }

  void layoutSubviews() override;

 private:
  void build();
  void installContent();
  void reveal();
  void conceal();
  void finish();
  void cancelTimers();

  NSInteger mode_ = QVProgressHUDModeIndeterminate;
  Ref<UIView> customView_;
  Ref<UIView> installed_;  // the panel's current content view
  Ref<UIView> panel_;
  Ref<UILabel> label_;
  Ref<UILabel> detailsLabel_;
  NSInteger animationType_ = 0;
  bool removeOnHide_ = false;
  float opacity_ = 0.8f;
  float graceTime_ = 0;
  float minShowTime_ = 0;
  float marginX_ = 20, marginY_ = 20;
  float xOffset_ = 0, yOffset_ = 0;
  bool taskInProgress_ = false;
  bool showing_ = false;  // asked to show and not yet hidden
  bool shown_ = false;
  bool hiding_ = false;
  bool useAnimation_ = true;
  CFTimeInterval shownAt_ = 0;
  Ref<NSTimer> graceTimer_;
  Ref<NSTimer> minShowTimer_;
};

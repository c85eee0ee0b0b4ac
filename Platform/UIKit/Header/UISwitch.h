// UISwitch: an on/off control of a fixed 51 x 31 points. A tap flips it, a
// drag of the thumb sets it by where the thumb is let go; either sends
// ValueChanged only when the value did change. setOn never sends.
#pragma once

#include "Platform/UIKit/Header/UIControl.h"

class UISwitch : public UIControl {
  NS_CLASS(UISwitch, UIControl)
 public:
  Ref<UISwitch> init() { return initWithFrame(CGRectZero); }
  Ref<UISwitch> initWithFrame(CGRect frame);

  bool isOn() const { return on_; }
  void setOn(bool on) { setOn_animated(on, false); }
  void setOn_animated(bool on, bool animated);
  Ref<UIColor> onTintColor() const { return onTint_; }
  void setOnTintColor(const Ref<UIColor>& c);
  Ref<UIColor> thumbTintColor() const { return thumbTint_; }
  void setThumbTintColor(const Ref<UIColor>& c);
  Ref<UIImage> onImage() const { return onImage_; }
  void setOnImage(const Ref<UIImage>& i) { onImage_ = i; }
  Ref<UIImage> offImage() const { return offImage_; }
  void setOffImage(const Ref<UIImage>& i) { offImage_ = i; }

  // The size is fixed.
  void setFrame(CGRect frame) override;
  CGSize sizeThatFits(CGSize size) override;
  CGSize intrinsicContentSize() override;
  void layoutSubviews() override;
  void tintColorDidChange() override;

  bool beginTrackingWithTouch_withEvent(const Ref<UITouch>& touch, const Ref<UIEvent>& event) override;
  bool continueTrackingWithTouch_withEvent(const Ref<UITouch>& touch, const Ref<UIEvent>& event) override;
  void endTrackingWithTouch_withEvent(const Ref<UITouch>& touch, const Ref<UIEvent>& event) override;
  static void registerMethods(NSMethodTable& t);

 private:
  void refresh(bool animated);
  Ref<UIView> track_, fill_, thumb_;
  Ref<UIColor> onTint_, thumbTint_;
  Ref<UIImage> onImage_, offImage_;
  CGFloat downX_ = 0;
  bool dragged_ = false;
  bool on_ = false;
};

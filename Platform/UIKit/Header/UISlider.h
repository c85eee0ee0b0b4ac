// UISlider: a value between a minimum and a maximum set by dragging the
// thumb along a track. Values are clamped to the range. A drag that starts
// on the thumb (within 10 points of it) moves it; ValueChanged goes out on
// every move that changes the value when continuous, else once at the end
// when the value changed. Setting the value sends nothing.
#pragma once

#include "Platform/UIKit/Header/UIControl.h"
#include "Platform/UIKit/Header/UIImageView.h"

class UISlider : public UIControl {
  NS_CLASS(UISlider, UIControl)
 public:
  Ref<UISlider> init() { return initWithFrame(CGRectZero); }
  Ref<UISlider> initWithFrame(CGRect frame);

  float value() const { return value_; }
  void setValue(float v) { setValue_animated(v, false); }
  void setValue_animated(float v, bool animated);
  float minimumValue() const { return min_; }
  void setMinimumValue(float v);
  float maximumValue() const { return max_; }
  void setMaximumValue(float v);
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool c) { continuous_ = c; }

  Ref<UIColor> minimumTrackTintColor() const { return minTint_; }
  void setMinimumTrackTintColor(const Ref<UIColor>& c);
  Ref<UIColor> maximumTrackTintColor() const { return maxTint_; }
  void setMaximumTrackTintColor(const Ref<UIColor>& c);
  Ref<UIColor> thumbTintColor() const { return thumbTint_; }
  void setThumbTintColor(const Ref<UIColor>& c);
  // Images by state, with the normal state's as the fallback.
  void setThumbImage_forState(const Ref<UIImage>& image, UIControlState state);
  void setMinimumTrackImage_forState(const Ref<UIImage>& image, UIControlState state);
  void setMaximumTrackImage_forState(const Ref<UIImage>& image, UIControlState state);
  Ref<UIImage> thumbImageForState(UIControlState state) const;
  Ref<UIImage> minimumTrackImageForState(UIControlState state) const;
  Ref<UIImage> maximumTrackImageForState(UIControlState state) const;
  Ref<UIImage> currentThumbImage() const { return thumbImageForState(state()); }
  Ref<UIImage> currentMinimumTrackImage() const { return minimumTrackImageForState(state()); }
  Ref<UIImage> currentMaximumTrackImage() const { return maximumTrackImageForState(state()); }
  Ref<UIImage> minimumValueImage() const { return minValueImage_; }
  void setMinimumValueImage(const Ref<UIImage>& i);
  Ref<UIImage> maximumValueImage() const { return maxValueImage_; }
  void setMaximumValueImage(const Ref<UIImage>& i);

  virtual CGRect minimumValueImageRectForBounds(CGRect bounds);
  virtual CGRect maximumValueImageRectForBounds(CGRect bounds);
  virtual CGRect trackRectForBounds(CGRect bounds);
  virtual CGRect thumbRectForBounds_trackRect_value(CGRect bounds, CGRect rect, float value);

  void layoutSubviews() override;
  CGSize sizeThatFits(CGSize size) override;
  void tintColorDidChange() override;
  bool beginTrackingWithTouch_withEvent(const Ref<UITouch>& touch, const Ref<UIEvent>& event) override;
  bool continueTrackingWithTouch_withEvent(const Ref<UITouch>& touch, const Ref<UIEvent>& event) override;
  void endTrackingWithTouch_withEvent(const Ref<UITouch>& touch, const Ref<UIEvent>& event) override;
  static void registerMethods(NSMethodTable& t);

 protected:
  void stateDidChange() override;

 private:
  struct Images {
    std::vector<std::pair<UIControlState, Ref<UIImage>>> v;
    Ref<UIImage> get(UIControlState s) const;
    void set(UIControlState s, const Ref<UIImage>& i);
  };
  CGSize thumbSize() const;
  float valueAt(CGFloat x) const;
  void refresh();
  float value_ = 0, min_ = 0, max_ = 1;
  float startValue_ = 0;
  CGFloat grab_ = 0;  // the touch's offset from the thumb's centre
  bool continuous_ = true;
  Ref<UIColor> minTint_, maxTint_, thumbTint_;
  Images thumbs_, minTracks_, maxTracks_;
  Ref<UIImage> minValueImage_, maxValueImage_;
  Ref<UIImageView> minTrackView_, maxTrackView_, thumbView_, minImageView_, maxImageView_;
};

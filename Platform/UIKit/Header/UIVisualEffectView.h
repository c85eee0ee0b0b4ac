// UIVisualEffectView: a view that shows what lies beneath it through an
// effect. The blur effect paints the layers under the view blurred under a
// light veil; content goes in contentView.
#pragma once

#include "Platform/UIKit/Header/UIView.h"

enum UIBlurEffectStyle : NSInteger {
  UIBlurEffectStyleExtraLight = 0,
  UIBlurEffectStyleLight = 1,
  UIBlurEffectStyleDark = 2,
};

class UIVisualEffect : public NSObject {
  NS_CLASS(UIVisualEffect, NSObject)
};

class UIBlurEffect : public UIVisualEffect {
  NS_CLASS(UIBlurEffect, UIVisualEffect)
 public:
  static Ref<UIBlurEffect> effectWithStyle(UIBlurEffectStyle style);
  UIBlurEffectStyle style() const { return style_; }

 private:
  UIBlurEffectStyle style_ = UIBlurEffectStyleExtraLight;
};

class UIVisualEffectView : public UIView {
  NS_CLASS(UIVisualEffectView, UIView)
 public:
  Ref<UIVisualEffectView> initWithEffect(const Ref<UIVisualEffect>& effect);
  Ref<UIVisualEffect> effect() const { return effect_; }
  void setEffect(const Ref<UIVisualEffect>& effect);
  const Ref<UIView>& contentView() const { return contentView_; }

 private:
  Ref<UIVisualEffect> effect_;
  Ref<UIView> contentView_;
};

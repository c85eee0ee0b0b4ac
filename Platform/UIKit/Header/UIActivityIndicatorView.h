// UIActivityIndicatorView: twelve spokes that turn while animating. Large
// white is 37 points square, the small styles 20. Stopped, it hides itself
// unless hidesWhenStopped is NO.
#pragma once

#include "Platform/UIKit/Header/UIView.h"

enum UIActivityIndicatorViewStyle : NSInteger {
  UIActivityIndicatorViewStyleWhiteLarge = 0,
  UIActivityIndicatorViewStyleWhite = 1,
  UIActivityIndicatorViewStyleGray = 2,
};

class UIActivityIndicatorView : public UIView {
  NS_CLASS(UIActivityIndicatorView, UIView)
 public:
  Ref<UIActivityIndicatorView> init() { return initWithActivityIndicatorStyle(UIActivityIndicatorViewStyleWhite); }
  Ref<UIActivityIndicatorView> initWithFrame(CGRect frame);
  Ref<UIActivityIndicatorView> initWithActivityIndicatorStyle(UIActivityIndicatorViewStyle style);

  UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
  void setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style);
  Ref<UIColor> color() const;
  void setColor(const Ref<UIColor>& c);
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool h);
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }

  void drawRect(CGRect rect) override;
  CGSize sizeThatFits(CGSize size) override;
  CGSize intrinsicContentSize() override;
  static void registerMethods(NSMethodTable& t);

 private:
  Ref<UIColor> color_;
  UIActivityIndicatorViewStyle style_ = UIActivityIndicatorViewStyleWhite;
  bool hidesWhenStopped_ = true;
  bool animating_ = false;
};

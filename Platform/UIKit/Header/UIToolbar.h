// UIToolbar: a bar of items, 44 points tall. Items stand from the left
// edge in order, 8 points apart and 12 in from the edges; flexible spaces
// share what is left, fixed spaces take their width.
#pragma once

#include "Platform/UIKit/Header/UIBarButtonItem.h"

enum UIToolbarPosition : NSInteger {
  UIToolbarPositionAny = 0,
  UIToolbarPositionBottom = 1,
  UIToolbarPositionTop = 2,
};

class UIToolbar : public UIView {
  NS_CLASS(UIToolbar, UIView)
 public:
  Ref<UIToolbar> init() { return initWithFrame(CGRectZero); }
  Ref<UIToolbar> initWithFrame(CGRect frame);

  Ref<NSArray> items() const { return items_; }
  void setItems(const Ref<NSArray>& items) { setItems_animated(items, false); }
  void setItems_animated(const Ref<NSArray>& items, bool animated);
  UIBarStyle barStyle() const { return barStyle_; }
  void setBarStyle(UIBarStyle s);
  Ref<UIColor> barTintColor() const { return barTint_; }
  void setBarTintColor(const Ref<UIColor>& c);
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool t);
  void setBackgroundImage_forToolbarPosition_barMetrics(const Ref<UIImage>& image, UIToolbarPosition position,
                                                       UIBarMetrics metrics);
  Ref<UIImage> backgroundImageForToolbarPosition_barMetrics(UIToolbarPosition position, UIBarMetrics metrics) const;
  void setShadowImage_forToolbarPosition(const Ref<UIImage>& image, UIToolbarPosition position);
  Ref<UIImage> shadowImageForToolbarPosition(UIToolbarPosition position) const;

  void layoutSubviews() override;
  CGSize sizeThatFits(CGSize size) override;
  static void registerMethods(NSMethodTable& t);

 private:
  void refreshBackground();
  Ref<NSArray> items_;
  std::vector<Ref<UIView>> shown_;
  Ref<UIImageView> background_;
  Ref<UIImageView> shadow_;
  Ref<UIImage> backgroundImage_, shadowImage_;
  Ref<UIColor> barTint_;
  UIBarStyle barStyle_ = UIBarStyleDefault;
  bool translucent_ = true;
};

// Lays bar items out along a row (toolbars and the sides of navigation
// bars): views placed from x in order, spaces per their rule. Answers the
// x after the last.
CGFloat UIKitLayoutBarItems(const std::vector<Ref<UIBarButtonItem>>& items, CGRect row, bool fromRight,
                            CGFloat gap);

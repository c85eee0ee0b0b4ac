// UINavigationBar: a stack of navigation items, the top one shown: its
// title (or title view) centred, its left items (or a back button naming
// the item below) on the left, its right items on the right. 44 points
// tall. The back button pops the top item once the delegate allows it.
#pragma once

#include "Platform/UIKit/Header/UIBarButtonItem.h"

class UINavigationBar;
class UINavigationItem;

class UINavigationBarDelegate : public virtual NSProtocol {
 public:
  virtual bool navigationBar_shouldPushItem(const Ref<UINavigationBar>&, const Ref<UINavigationItem>&) { return true; }
  virtual void navigationBar_didPushItem(const Ref<UINavigationBar>&, const Ref<UINavigationItem>&) {}
  virtual bool navigationBar_shouldPopItem(const Ref<UINavigationBar>&, const Ref<UINavigationItem>&) { return true; }
  virtual void navigationBar_didPopItem(const Ref<UINavigationBar>&, const Ref<UINavigationItem>&) {}
};

class UINavigationItem : public NSObject {
  NS_CLASS(UINavigationItem, NSObject)
 public:
  Ref<UINavigationItem> init() { return self(); }
  Ref<UINavigationItem> initWithTitle(const Ref<NSString>& title);

  Ref<NSString> title() const { return title_; }
  void setTitle(const Ref<NSString>& t);
  Ref<UIView> titleView() const { return titleView_; }
  void setTitleView(const Ref<UIView>& v);
  Ref<NSString> prompt() const { return prompt_; }
  void setPrompt(const Ref<NSString>& p) { prompt_ = p; }
  Ref<UIBarButtonItem> backBarButtonItem() const { return backItem_; }
  void setBackBarButtonItem(const Ref<UIBarButtonItem>& i);
  bool hidesBackButton() const { return hidesBack_; }
  void setHidesBackButton(bool h) { setHidesBackButton_animated(h, false); }
  void setHidesBackButton_animated(bool h, bool animated);
  bool leftItemsSupplementBackButton() const { return supplementBack_; }
  void setLeftItemsSupplementBackButton(bool s);
  Ref<UIBarButtonItem> leftBarButtonItem() const;
  void setLeftBarButtonItem(const Ref<UIBarButtonItem>& i) { setLeftBarButtonItem_animated(i, false); }
  void setLeftBarButtonItem_animated(const Ref<UIBarButtonItem>& i, bool animated);
  Ref<UIBarButtonItem> rightBarButtonItem() const;
  void setRightBarButtonItem(const Ref<UIBarButtonItem>& i) { setRightBarButtonItem_animated(i, false); }
  void setRightBarButtonItem_animated(const Ref<UIBarButtonItem>& i, bool animated);
  Ref<NSArray> leftBarButtonItems() const { return left_; }
  void setLeftBarButtonItems(const Ref<NSArray>& items) { setLeftBarButtonItems_animated(items, false); }
  void setLeftBarButtonItems_animated(const Ref<NSArray>& items, bool animated);
  Ref<NSArray> rightBarButtonItems() const { return right_; }
  void setRightBarButtonItems(const Ref<NSArray>& items) { setRightBarButtonItems_animated(items, false); }
  void setRightBarButtonItems_animated(const Ref<NSArray>& items, bool animated);

  // Kit-internal: the bar showing the item refreshes on a change.
  void setOwner(std::function<void()> changed) { changed_ = std::move(changed); }

 private:
  void changed();
  Ref<NSString> title_, prompt_;
  Ref<UIView> titleView_;
  Ref<UIBarButtonItem> backItem_;
  Ref<NSArray> left_, right_;
  bool hidesBack_ = false;
  bool supplementBack_ = false;
  std::function<void()> changed_;
};

class UINavigationBar : public UIView {
  NS_CLASS(UINavigationBar, UIView)
 public:
  Ref<UINavigationBar> init() { return initWithFrame(CGRectZero); }
  Ref<UINavigationBar> initWithFrame(CGRect frame);

  Weak<UINavigationBarDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<UINavigationBarDelegate>& d) { delegate_ = d; }
  Ref<NSArray> items() const;
  void setItems(const Ref<NSArray>& items) { setItems_animated(items, false); }
  void setItems_animated(const Ref<NSArray>& items, bool animated);
  void pushNavigationItem_animated(const Ref<UINavigationItem>& item, bool animated);
  Ref<UINavigationItem> popNavigationItemAnimated(bool animated);
  Ref<UINavigationItem> topItem() const;
  Ref<UINavigationItem> backItem() const;

  UIBarStyle barStyle() const { return barStyle_; }
  void setBarStyle(UIBarStyle s);
  Ref<UIColor> barTintColor() const { return barTint_; }
  void setBarTintColor(const Ref<UIColor>& c);
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool t);
  Ref<NSDictionary> titleTextAttributes() const { return titleAttributes_; }
  void setTitleTextAttributes(const Ref<NSDictionary>& a);
  void setBackgroundImage_forBarMetrics(const Ref<UIImage>& image, UIBarMetrics metrics);
  Ref<UIImage> backgroundImageForBarMetrics(UIBarMetrics metrics) const;
  Ref<UIImage> shadowImage() const { return shadowImage_; }
  void setShadowImage(const Ref<UIImage>& i);
  Ref<UIImage> backIndicatorImage() const { return backIndicator_; }
  void setBackIndicatorImage(const Ref<UIImage>& i);

  void layoutSubviews() override;
  CGSize sizeThatFits(CGSize size) override;
  void tintColorDidChange() override;
  static void registerMethods(NSMethodTable& t);

  // Kit-internal: the back button's tap (also what a navigation
  // controller's pop runs through).
  void backTapped();
  // The title label the bar shows for an item without a title view.
  Ref<UILabel> titleLabel() const { return titleLabel_; }

 private:
  void refresh();
  void refreshBackground();
  std::vector<Ref<UINavigationItem>> items_;
  std::vector<Ref<UIView>> shown_;
  Weak<UINavigationBarDelegate> delegate_;
  Ref<UILabel> titleLabel_;
  Ref<UIButton> backButton_;
  Ref<UIImageView> background_, shadow_;
  Ref<UIImage> backgroundImage_, shadowImage_, backIndicator_;
  Ref<UIColor> barTint_;
  Ref<NSDictionary> titleAttributes_;
  UIBarStyle barStyle_ = UIBarStyleDefault;
  bool translucent_ = true;
};

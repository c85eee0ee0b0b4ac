// Bar items: what toolbars and navigation bars show. A bar draws an item
// as a button (title, image or system item), its custom view, or space.
// A tap on an item sends its action to its target (nil: the responder
// chain) with the item as sender.
#pragma once

#include "Platform/UIKit/Header/UIButton.h"

enum UIBarButtonItemStyle : NSInteger {
  UIBarButtonItemStylePlain = 0,
  UIBarButtonItemStyleBordered = 1,
  UIBarButtonItemStyleDone = 2,
};

enum UIBarButtonSystemItem : NSInteger {
  UIBarButtonSystemItemDone = 0,
  UIBarButtonSystemItemCancel = 1,
  UIBarButtonSystemItemEdit = 2,
  UIBarButtonSystemItemSave = 3,
  UIBarButtonSystemItemAdd = 4,
  UIBarButtonSystemItemFlexibleSpace = 5,
  UIBarButtonSystemItemFixedSpace = 6,
  UIBarButtonSystemItemCompose = 7,
  UIBarButtonSystemItemReply = 8,
  UIBarButtonSystemItemAction = 9,
  UIBarButtonSystemItemOrganize = 10,
  UIBarButtonSystemItemBookmarks = 11,
  UIBarButtonSystemItemSearch = 12,
  UIBarButtonSystemItemRefresh = 13,
  UIBarButtonSystemItemStop = 14,
  UIBarButtonSystemItemCamera = 15,
  UIBarButtonSystemItemTrash = 16,
  UIBarButtonSystemItemPlay = 17,
  UIBarButtonSystemItemPause = 18,
  UIBarButtonSystemItemRewind = 19,
  UIBarButtonSystemItemFastForward = 20,
  UIBarButtonSystemItemUndo = 21,
  UIBarButtonSystemItemRedo = 22,
  UIBarButtonSystemItemPageCurl = 23,
};

enum UIBarMetrics : NSInteger {
  UIBarMetricsDefault = 0,
  UIBarMetricsCompact = 1,
  UIBarMetricsLandscapePhone = 1,
};

enum UIBarStyle : NSInteger {
  UIBarStyleDefault = 0,
  UIBarStyleBlack = 1,
  UIBarStyleBlackOpaque = 1,
  UIBarStyleBlackTranslucent = 2,
};

class UIBarItem : public NSObject {
  NS_CLASS(UIBarItem, NSObject)
 public:
  Ref<NSString> title() const { return title_; }
  virtual void setTitle(const Ref<NSString>& t);
  Ref<UIImage> image() const { return image_; }
  virtual void setImage(const Ref<UIImage>& i);
  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool e);
  NSInteger tag() const { return tag_; }
  void setTag(NSInteger t) { tag_ = t; }
  void setTitleTextAttributes_forState(const Ref<NSDictionary>& attributes, UIControlState state);
  Ref<NSDictionary> titleTextAttributesForState(UIControlState state) const;

 protected:
  // The item's look changed: the bar showing it refreshes.
  virtual void itemChanged() {}
  Ref<NSString> title_;
  Ref<UIImage> image_;
  bool enabled_ = true;
  NSInteger tag_ = 0;
  std::vector<std::pair<UIControlState, Ref<NSDictionary>>> attributes_;
};

class UIBarButtonItem : public UIBarItem {
  NS_CLASS(UIBarButtonItem, UIBarItem)
 public:
  Ref<UIBarButtonItem> init();
  Ref<UIBarButtonItem> initWithTitle_style_target_action(const Ref<NSString>& title, UIBarButtonItemStyle style,
                                                         const id& target, SEL action);
  Ref<UIBarButtonItem> initWithImage_style_target_action(const Ref<UIImage>& image, UIBarButtonItemStyle style,
                                                         const id& target, SEL action);
  Ref<UIBarButtonItem> initWithBarButtonSystemItem_target_action(UIBarButtonSystemItem item, const id& target,
                                                                 SEL action);
  Ref<UIBarButtonItem> initWithCustomView(const Ref<UIView>& view);

  UIBarButtonItemStyle style() const { return style_; }
  void setStyle(UIBarButtonItemStyle s);
  id target() const { return target_.lock(); }
  void setTarget(const id& t) { target_ = t; }
  SEL action() const { return action_; }
  void setAction(SEL a) { action_ = a; }
  Ref<UIView> customView() const { return customView_; }
  void setCustomView(const Ref<UIView>& v);
  // Fixed spaces (and items) of this width; 0 means as wide as needed.
  CGFloat width() const { return width_; }
  void setWidth(CGFloat w);
  Ref<UIColor> tintColor() const { return tint_; }
  void setTintColor(const Ref<UIColor>& c);
  void setBackgroundImage_forState_barMetrics(const Ref<UIImage>& image, UIControlState state, UIBarMetrics metrics);
  Ref<UIImage> backgroundImageForState_barMetrics(UIControlState state, UIBarMetrics metrics) const;

  // Kit-internal.
  bool isSystemItem() const { return system_ >= 0; }
  UIBarButtonSystemItem systemItem() const { return static_cast<UIBarButtonSystemItem>(system_); }
  bool isSpace() const {
    return system_ == UIBarButtonSystemItemFlexibleSpace || system_ == UIBarButtonSystemItemFixedSpace;
  }
  // The view a bar shows for the item (the custom view, else a button made
  // once), or nil for a space.
  Ref<UIView> barView();
  // Runs the item's action (the bar's button was tapped).
  void activate();
  // The bar that shows the item, told when the item changes.
  void setOwner(std::function<void()> changed) { ownerChanged_ = std::move(changed); }
  static void registerMethods(NSMethodTable& t);

 protected:
  void itemChanged() override;

 private:
  void configureButton();
  UIBarButtonItemStyle style_ = UIBarButtonItemStylePlain;
  NSInteger system_ = -1;
  Weak<NSObject> target_;
  SEL action_;
  Ref<UIView> customView_;
  Ref<UIButton> button_;
  Ref<UIColor> tint_;
  CGFloat width_ = 0;
  std::vector<std::pair<UIControlState, Ref<UIImage>>> backgrounds_;
  std::function<void()> ownerChanged_;
};

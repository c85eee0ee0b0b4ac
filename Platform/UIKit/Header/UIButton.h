// UIButton: a control showing a background image, an image and a title,
// each chosen for the current state. A value set for a state is used in
// exactly that state (Selected | Highlighted is a state of its own); a state
// without its own value shows the normal state's. Without a highlighted
// image the normal one is drawn darker while highlighted
// (adjustsImageWhenHighlighted) and lighter while disabled.
//
// Layout: the content rectangle is the bounds less contentEdgeInsets; the
// image and the title stand side by side in it as one group, placed by the
// content alignments; each part is placed within the content rectangle
// less its own edge insets, so insets shift or shrink a part. An image
// larger than its area is scaled down to fit.
#pragma once

#include "Platform/UIKit/Header/UIControl.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"

enum UIButtonType : NSInteger {
  UIButtonTypeCustom = 0,
  UIButtonTypeSystem = 1,
  UIButtonTypeDetailDisclosure = 2,
  UIButtonTypeInfoLight = 3,
  UIButtonTypeInfoDark = 4,
  UIButtonTypeContactAdd = 5,
  UIButtonTypeRoundedRect = UIButtonTypeSystem,
};

class UIButton : public UIControl {
  NS_CLASS(UIButton, UIControl)
 public:
  // A subclass names itself: QVRightImageButton::buttonWithType<QVRightImageButton>(...).
  template <class Self_ = UIButton>
  static Ref<Self_> buttonWithType(UIButtonType type) {
    auto b = Self_::alloc();
    b->setType(type);
    b->initWithFrame(CGRectZero);
    return b;
  }
  Ref<UIButton> init() { return initWithFrame(CGRectZero); }
  Ref<UIButton> initWithFrame(CGRect frame);
  UIButtonType buttonType() const { return type_; }

  void setTitle_forState(const Ref<NSString>& title, UIControlState state);
  void setTitleColor_forState(const Ref<UIColor>& color, UIControlState state);
  void setTitleShadowColor_forState(const Ref<UIColor>& color, UIControlState state);
  void setImage_forState(const Ref<UIImage>& image, UIControlState state);
  void setBackgroundImage_forState(const Ref<UIImage>& image, UIControlState state);
  void setAttributedTitle_forState(const Ref<NSAttributedString>& title, UIControlState state);
  // What a state shows (the normal state's value when it has none).
  Ref<NSString> titleForState(UIControlState state) const;
  Ref<UIColor> titleColorForState(UIControlState state) const;
  Ref<UIColor> titleShadowColorForState(UIControlState state) const;
  Ref<UIImage> imageForState(UIControlState state) const;
  Ref<UIImage> backgroundImageForState(UIControlState state) const;
  Ref<NSAttributedString> attributedTitleForState(UIControlState state) const;
  Ref<NSString> currentTitle() const { return titleForState(state()); }
  Ref<UIColor> currentTitleColor() const { return titleColorForState(state()); }
  Ref<UIColor> currentTitleShadowColor() const { return titleShadowColorForState(state()); }
  Ref<UIImage> currentImage() const { return imageForState(state()); }
  Ref<UIImage> currentBackgroundImage() const { return backgroundImageForState(state()); }
  Ref<NSAttributedString> currentAttributedTitle() const { return attributedTitleForState(state()); }

  // Made on first use; a button without a title or image hides them.
  Ref<UILabel> titleLabel();
  Ref<UIImageView> imageView();

  UIEdgeInsets contentEdgeInsets() const { return contentInsets_; }
  void setContentEdgeInsets(UIEdgeInsets i);
  UIEdgeInsets titleEdgeInsets() const { return titleInsets_; }
  void setTitleEdgeInsets(UIEdgeInsets i);
  UIEdgeInsets imageEdgeInsets() const { return imageInsets_; }
  void setImageEdgeInsets(UIEdgeInsets i);
  bool adjustsImageWhenHighlighted() const { return adjustsHighlighted_; }
  void setAdjustsImageWhenHighlighted(bool a);
  bool adjustsImageWhenDisabled() const { return adjustsDisabled_; }
  void setAdjustsImageWhenDisabled(bool a);
  bool reversesTitleShadowWhenHighlighted() const { return reversesShadow_; }
  void setReversesTitleShadowWhenHighlighted(bool r);
  bool showsTouchWhenHighlighted() const { return showsTouch_; }
  void setShowsTouchWhenHighlighted(bool s) { showsTouch_ = s; }

  // The rectangles layout uses, for subclasses to move things.
  virtual CGRect backgroundRectForBounds(CGRect bounds);
  virtual CGRect contentRectForBounds(CGRect bounds);
  virtual CGRect titleRectForContentRect(CGRect contentRect);
  virtual CGRect imageRectForContentRect(CGRect contentRect);

  void layoutSubviews() override;
  CGSize sizeThatFits(CGSize size) override;
  CGSize intrinsicContentSize() override;
  void tintColorDidChange() override;
  static void registerMethods(NSMethodTable& t);

  // Kit-internal: the type, set before init.
  void setType(UIButtonType t) { type_ = t; }

 protected:
  void stateDidChange() override;

 private:
  template <class T>
  struct PerState {
    std::vector<std::pair<UIControlState, Ref<T>>> values;
    void set(UIControlState s, const Ref<T>& v);
    Ref<T> get(UIControlState s) const;  // exactly s, else normal
    bool has(UIControlState s) const;
  };
  void refresh();
  CGSize titleSize(CGFloat maxWidth);
  CGSize imageSize() const;
  CGSize fittedImageSize(CGRect area) const;
  Ref<UIImage> shownImage(const PerState<UIImage>& images) const;

  UIButtonType type_ = UIButtonTypeCustom;
  PerState<NSString> titles_;
  PerState<UIColor> titleColors_;
  PerState<UIColor> shadowColors_;
  PerState<UIImage> images_;
  PerState<UIImage> backgrounds_;
  PerState<NSAttributedString> attributedTitles_;
  Ref<UILabel> titleLabel_;
  Ref<UIImageView> imageView_;
  Ref<UIImageView> backgroundView_;
  UIEdgeInsets contentInsets_{}, titleInsets_{}, imageInsets_{};
  bool adjustsHighlighted_ = true;
  bool adjustsDisabled_ = true;
  bool reversesShadow_ = false;
  bool showsTouch_ = false;
};

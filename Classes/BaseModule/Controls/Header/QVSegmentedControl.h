// The app's segmented control: a row of plain buttons, one per title (text
// or image), sharing the width, styled as left, middle and right menu
// buttons in the current reading theme's look. Restyles itself on
// "GlobalReadingThemeChange". Main thread.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/UIKit/Header/UIButton.h"

class QVSegmentedControl;

class QVSegmentedControlDelegate : public virtual NSProtocol {
 public:
  // The previous index is -1 right after creation.
  virtual void qvSegmentedControl_didSelectedIndex_fromIndex(const Ref<QVSegmentedControl>& control, int64_t index,
                                                             int64_t fromIndex) = 0;
};

class QVSegmentedControl : public UIView {
  NS_CLASS(QVSegmentedControl, UIView)
 public:
  ~QVSegmentedControl() override;
  // Lays the buttons side by side over the new width, at equal widths.
  void setFrame(CGRect frame) override;

  // Styles: 0 left to the caller; 1-3 (and others) menu look, night look on
  // the night theme; 4 night look always; 5 theme look, menu look on theme
  // 0, night look on the night theme.
  Ref<QVSegmentedControl> initWithFrame_andTitles_andSelectdIndex_andR_style_autoFitWidth_masked(
      CGRect frame, const Ref<NSArray>& titles, int64_t selectIndex, double cornerRadius, int32_t style,
      bool autoFitWidth, bool masked);
  Ref<QVSegmentedControl> initWithFrame_andTitles_andSelectdIndex_andR_style(CGRect frame, const Ref<NSArray>& titles,
                                                                            int64_t selectIndex, double cornerRadius,
                                                                            int32_t style);
  Ref<QVSegmentedControl> initWithFrame_andTitles_andSelectdIndex_andR(CGRect frame, const Ref<NSArray>& titles,
                                                                      int64_t selectIndex, double cornerRadius);

  // The animated flag has no effect.
  void setSelectIndex_animated_notNotify(int64_t index, bool animated, bool notNotify);
  void setSelectIndex(int64_t index) { setSelectIndex_animated_notNotify(index, false, false); }
  int64_t selectIndex() const { return selectIndex_; }
  bool indexIsValid(int64_t index) const;
  void setSelectStatus(bool selected);
  // Every button's touch-up-inside action.
  void select(const Ref<UIButton>& button);

  // Indexes must be valid.
  void setTitleFont_withIndex(const Ref<UIFont>& font, int64_t index);
  void setTitleFontSize_withIndex(CGFloat size, int64_t index);
  void setTitleText_withIndex(const Ref<NSString>& text, int64_t index);
  void setAllTitleFont(const Ref<UIFont>& font);
  void setAllTitleFontSize(CGFloat size);
  void setAllTitleColor_forState(const Ref<UIColor>& color, UIControlState state);
  void setAllBackgroundImage_forState(const Ref<UIImage>& image, UIControlState state);
  void setAllButtonEnabled(bool enabled);
  // Each button takes the size, centred on its old frame.
  void setAllButtonSize(CGSize size);
  // Equal gaps, the first at the left edge and the last at the right.
  void setAllButtonDispersed();
  void reloadTheme();

  Ref<NSMutableArray> buttons() const { return buttons_; }
  Weak<QVSegmentedControlDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<QVSegmentedControlDelegate>& d) { delegate_ = d; }
  bool masked() const { return masked_; }
  void setMasked(bool m) { masked_ = m; }
  Ref<NSMutableArray> maskImages() const { return maskImages_; }
  void setMaskImages(const Ref<NSMutableArray>& images) { maskImages_ = images; }
  double cornerRadius() const { return cornerRadius_; }
  int32_t segStyle() const { return segStyle_; }

  // Where a segment gets its menu-button look: position 0 single, 1 left,
  // 2 middle, 3 right; theme 0 menu, 1 night, 2 no images, 3 theme look.
  enum Position : int { kSingle = 0, kLeft = 1, kMiddle = 2, kRight = 3 };
  using MenuLook = std::function<void(const Ref<UIButton>&, Position, int32_t theme)>;
  // Replaces the look (nil restores the button categories' menu looks).
  static void setMenuLook(MenuLook look);
  // The theme argument the style gives under the current reading theme.
  static int32_t themeForStyle(int32_t style);

  static void registerMethods(NSMethodTable& t);

 private:
  int64_t selectIndex_ = -1;
  double cornerRadius_ = 0;
  int32_t segStyle_ = 0;
  bool masked_ = false;
  Ref<NSMutableArray> buttons_;
  Weak<QVSegmentedControlDelegate> delegate_;
  Ref<NSMutableArray> maskImages_;
};

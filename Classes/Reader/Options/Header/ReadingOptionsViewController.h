// The reading options panel: font size steps, the font chooser and the
// Chinese switch, the reading style, four backgrounds and a way to more,
// and the comic animation switch. Choices the panel can make alone are
// stored and announced at once; the rest go to the delegate (the reading
// screen). Main thread.
#pragma once

#include "Classes/BaseModule/Controls/Header/QVSegmentedControl.h"
#include "Classes/BaseModule/Header/QVViewController.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UISwitch.h"

inline constexpr NSConstantString kFontSizeChangeNotification{"sorvel_notify_did_change_font_size"};
inline constexpr NSConstantString kReadingStyleChangeNotification{"sorvel_notify_did_chagne_reading_style"};

class FontSettingViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void didClickedCustomFont(bool enabled) = 0;
  virtual void didChangeCHTSetting(bool supported) = 0;
  virtual void didChangeReadingTheme_fromTheme(int32_t theme, int32_t fromTheme) = 0;
  virtual void didClickedCustomStyle() = 0;
  virtual void didClickMoreTheme() = 0;
};

class ReadingOptionsViewController : public QVViewController, public QVSegmentedControlDelegate {
  NS_CLASS(ReadingOptionsViewController, QVViewController)
 public:
  static void registerMethods(NSMethodTable& t);
  ~ReadingOptionsViewController() override;

  // Font size levels 0..11: the level's size in device pixels on this
  // device, and the level of a size (sizes above the top level count as it).
  static double fontSizeForLevel(int32_t level);
  static int32_t levelOfFontSize(double size);
  // The style of a style-row segment (left to right: 2, 1, 3, then 0 when
  // the book's own style is offered); -1 outside.
  int32_t styleAtSegment(int64_t index) const;
  // The backgrounds of the background row: 0, 14, 11, 18.
  static int32_t themeAtSegment(int64_t index);

  void viewDidLoad() override;
  void viewDidDisappear(bool animated) override;
  bool supportsNightTheme() override { return true; }

  void qvSegmentedControl_didSelectedIndex_fromIndex(const Ref<QVSegmentedControl>& control, int64_t index,
                                                     int64_t fromIndex) override;
  void onDecreaseFontSizeButtonClicked(const id& sender);
  void onIncreaseFontSizeButtonClicked(const id& sender);
  void increaseFontSize(bool bigger);
  void didChangeReadingStyle(int32_t style);
  void onFontSettingClicked(const id& sender);
  void onSwitchCHTChanged(const id& sender);
  void didStyleCustomClick(const id& sender);
  void didClickMoreTheme(const id& sender);
  void onSwitchComicAnimationChanged(const id& sender);
  void onSwitchNightModeClicked(const id& notification);

  Ref<FontSettingViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<FontSettingViewControllerDelegate>& d) { delegate_ = d; }
  bool isReflowMode() const { return isReflowMode_; }
  void setIsReflowMode(bool v) { isReflowMode_ = v; }
  bool enableCustomFont() const { return enableCustomFont_; }
  void setEnableCustomFont(bool v) { enableCustomFont_ = v; }
  bool enableSwitchCHT() const { return enableSwitchCHT_; }
  void setEnableSwitchCHT(bool v) { enableSwitchCHT_ = v; }
  bool enableSwitchComicAnim() const { return enableSwitchComicAnim_; }
  void setEnableSwitchComicAnim(bool v) { enableSwitchComicAnim_ = v; }
  // The book's own style is offered on the style row (default YES).
  bool enableOriginStyle() const { return enableOriginStyle_; }
  void setEnableOriginStyle(bool v) { enableOriginStyle_ = v; }

  const Ref<UIView>& outerContainer() const { return outerContainer_; }
  const Ref<UIButton>& fontSizeZoomOutButton() const { return zoomOut_; }
  const Ref<UIButton>& fontSizeZoomInButton() const { return zoomIn_; }
  const Ref<UIButton>& fontButton() const { return fontButton_; }
  const Ref<UIButton>& chtButton() const { return chtButton_; }
  const Ref<QVSegmentedControl>& segSwitchStyle() const { return segStyle_; }
  const Ref<QVSegmentedControl>& segSwitchTheme() const { return segTheme_; }
  const Ref<UIButton>& btnCustomStyle() const { return btnCustomStyle_; }
  const Ref<UIButton>& btnMoreTheme() const { return btnMoreTheme_; }
  const Ref<UISwitch>& switchComicAnim() const { return switchComicAnim_; }

 private:
  void selectCurrentTheme(bool night);
  Ref<ReadingOptionsViewController> me() { return std::static_pointer_cast<ReadingOptionsViewController>(self()); }

  Weak<FontSettingViewControllerDelegate> delegate_;
  bool isReflowMode_ = false, enableCustomFont_ = false, enableSwitchCHT_ = false, enableSwitchComicAnim_ = false;
  bool enableOriginStyle_ = true;
  bool observing_ = false;
  Ref<UIView> outerContainer_;
  Ref<UIButton> zoomOut_, zoomIn_, fontButton_, chtButton_, btnCustomStyle_, btnMoreTheme_;
  Ref<QVSegmentedControl> segStyle_, segTheme_;
  Ref<UISwitch> switchComicAnim_;
};

// The brightness panel: one slider for how strongly the page is darkened in
// the current theme, kept in step with the night switch and with changes
// made elsewhere. Main thread.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Platform/UIKit/Header/UISlider.h"

// Posted with the new level stored, by this panel and the reader's gesture.
inline constexpr NSConstantString kDidChangeBrightnessNotification{"sorvel_notify_did_change_brightness"};
inline constexpr NSConstantString kSwitchNightModeClickedNotification{"kSwitchNightModeClicked"};

class ReadingBottomLightToolBarDelegate : public virtual NSProtocol {};

class ReadingBottomLightToolBar : public QVViewController {
  NS_CLASS(ReadingBottomLightToolBar, QVViewController)
 public:
  ~ReadingBottomLightToolBar() override;
  void viewDidLoad() override;

  void onSlideLightChanged(const id& sender);
  void loadLightValue();
  void onNotifyBrightChange(const Ref<NSNotification>& notification);
  void onSwitchNightModeClicked(const Ref<NSNotification>& notification);

  Weak<ReadingBottomLightToolBarDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<ReadingBottomLightToolBarDelegate>& d) { delegate_ = d; }
  const Ref<UISlider>& slideLight() const { return slideLight_; }

  static void registerMethods(NSMethodTable& t);

 private:
  Weak<ReadingBottomLightToolBarDelegate> delegate_;
  Ref<UISlider> slideLight_;
  bool stopOB_ = false;
};

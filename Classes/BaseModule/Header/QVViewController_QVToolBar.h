// The app's custom top bar for screens, and the action that closes what is
// in front. Main thread.
#pragma once

#include "Classes/BaseModule/Controls/Header/QVCustomToolBar.h"
#include "Classes/BaseModule/Header/QVViewController.h"

namespace QVViewController_QVToolBar {
// Title centred with back button on a phone; left-aligned with close
// button on a tablet.
Ref<QVCustomToolBar> makeDefaultToolBar(CGRect frame);
Ref<QVCustomToolBar> makeToolBar_WithAlign_toolbarStyle(CGRect frame, NSTextAlignment align, int32_t flags);
// The front screen (the shell's active controller when it is a screen,
// else the main one) and then the main screen each close their popover and
// top modal child, animated.
void closeViewController();
}  // namespace QVViewController_QVToolBar

// A screen with the custom top bar over a grey content area; the bar's
// style decides the status bar's.
class QVAdapterViewController : public QVViewController, public QVCustomToolBarDelegate {
  NS_CLASS(QVAdapterViewController, QVViewController)
 public:
  Ref<QVAdapterViewController> init() {
    QVViewController::init();
    return self();
  }
  void viewDidLoad() override;
  UIStatusBarStyle preferredStatusBarStyle() override;
  void setStatusBarAffect(bool affect);
  void setToolBarStyle_withStatusBarAffect_withColorStyle(int32_t style, bool affect, int32_t colorStyle);
  void setToolBarStyle_withStatusBarAffect(int32_t style, bool affect);
  void setToolBarStyle_withColorStyle(int32_t style, int32_t colorStyle);
  void setToolBarStyle(int32_t style);
  void onBackClick() override;
  void onCloseClick() override;

  const Ref<QVCustomToolBar>& toolBar() const { return toolBar_; }
  const Ref<UIView>& allViews() const { return allViews_; }

 private:
  Ref<QVCustomToolBar> toolBar_;
  Ref<UIView> allViews_;
};

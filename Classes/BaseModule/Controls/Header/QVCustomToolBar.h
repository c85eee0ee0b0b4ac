// The app's own top bar: a back button on the left, a centred title and a
// close button on the right, restyled by bar style (16..22) and colour
// style, with an optional 20-point band for the status bar. The owning
// screen is its delegate and hears the two taps. Main thread.
#pragma once

#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIView.h"

class QVCustomToolBarDelegate : public virtual NSProtocol {
 public:
  virtual void onBackClick() {}
  virtual void onCloseClick() {}
};

class QVCustomToolBar : public UIView {
  NS_CLASS(QVCustomToolBar, UIView)
 public:
  // Which controls makeDefaultToolBarShow shows.
  static constexpr int32_t kShowBackText = 1, kShowBackArrow = 2, kShowClose = 4, kShowTitle = 8;
  // Left-button styles: the low four bits pick the text, 16 makes it a
  // 60-point framed button.
  static constexpr int32_t kLeftClose = 2, kLeftCancel = 4, kLeftFramed = 16;

  Ref<QVCustomToolBar> initWithFrame(CGRect frame);
  void initControls();

  void setTitle(const Ref<NSString>& text);
  void setTitleAlign(NSTextAlignment alignment);
  void makeDefaultToolBarShow(int32_t flags);
  void makeDefaultToolBarShow_leftBtnStyle(int32_t flags, int32_t style);
  // Paints the bar by its bar style and restyles the controls to match.
  void makeToolbarWithStyle(int32_t style) { makeToolbarWithStyle_colorStyle(style, 0); }
  void makeToolbarWithStyle_colorStyle(int32_t style, int32_t colorStyle);
  // Colour styles: 0 white, 1 grey bar, 2 light bar.
  void updateChildStyle_colorStyle(int32_t style, int32_t colorStyle);
  void makeFontColorStyle(int32_t colorStyle);

  bool statusBarAffect() const { return statusBarAffect_; }
  // The height is always worked out from defaultHeight.
  void setStatusBarAffect(bool affect);
  int32_t toolBarStyle() const { return toolBarStyle_; }
  void setToolBarStyle(int32_t style) { toolBarStyle_ = style; }
  Weak<QVCustomToolBarDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<QVCustomToolBarDelegate>& d) { delegate_ = d; }
  const Ref<UILabel>& titleLabel() const { return titleLabel_; }
  const Ref<UIButton>& leftBtn() const { return leftBtn_; }
  const Ref<UIButton>& closeBtn() const { return closeBtn_; }
  const Ref<UIView>& containerView() const { return containerView_; }
  double defaultHeight() const { return defaultHeight_; }
  void setDefaultHeight(double h) { defaultHeight_ = h; }

  void onBackTouchUpInside(const id& sender);
  void onCloseTouchUpInside(const id& sender);
  static void registerMethods(NSMethodTable& t);

 private:
  struct Row;
  void applyRow(const Row& row);
  bool statusBarAffect_ = false;
  int32_t toolBarStyle_ = 0;
  Weak<QVCustomToolBarDelegate> delegate_;
  Ref<UILabel> titleLabel_;
  Ref<UIButton> leftBtn_, closeBtn_;
  Ref<UIView> containerView_;
  double defaultHeight_ = 0;
};

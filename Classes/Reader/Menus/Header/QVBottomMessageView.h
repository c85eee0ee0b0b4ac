// A dark bar with one line of white text at the bottom of the page, with
// either an arrow (the whole bar is tappable) or a small button on the
// right. Main thread.
#pragma once

#include <functional>

#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"

class QVBottomMessageView : public UIView {
  NS_CLASS(QVBottomMessageView, UIView)
 public:
  static void registerMethods(NSMethodTable& t);
  Ref<QVBottomMessageView> initWithFrame(CGRect frame);
  void setMessage_onTap(const Ref<NSString>& message, std::function<void()> onTap);
  void setMessage_buttonTitle_onButton(const Ref<NSString>& message, const Ref<NSString>& title,
                                       std::function<void()> onButton);
  void onTap(const id& sender);
  void onBtnOKClicked(const id& sender);
  const Ref<UILabel>& messageLabel() const { return messageLabel_; }
  const Ref<UIImageView>& arrowImageView() const { return arrowImageView_; }
  const Ref<UIButton>& btnOK() const { return btnOK_; }

 private:
  void setup();
  Ref<UILabel> messageLabel_;
  Ref<UIImageView> arrowImageView_;
  Ref<UIButton> btnOK_;
  std::function<void()> tapAction_, buttonAction_;
};

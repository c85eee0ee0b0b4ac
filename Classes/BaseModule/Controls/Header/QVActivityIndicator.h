// The app's animated loading picture: the bundle's "loading_background"
// filling the frame, with a turning spinner over it. Main thread.
#pragma once

#include "Platform/UIKit/Header/UIImageView.h"

class QVActivityIndicator : public UIView {
  NS_CLASS(QVActivityIndicator, UIView)
 public:
  static Ref<QVActivityIndicator> indicatorWithFrame(CGRect frame);
  const Ref<UIImageView>& backgroundView() const { return background_; }

 private:
  Ref<UIImageView> background_;
};

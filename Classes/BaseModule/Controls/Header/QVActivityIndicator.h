// The app's animated loading picture: the bundle's "loading_background"
// filling the frame, and over it, a little above the centre, the eleven
// loading frames turning twice a second for ever. Main thread.
#pragma once

#include "Platform/UIKit/Header/UIImageView.h"

class QVActivityIndicator : public UIView {
  NS_CLASS(QVActivityIndicator, UIView)
 public:
  Ref<QVActivityIndicator> initWithFrame(CGRect frame);
  static Ref<QVActivityIndicator> indicatorWithFrame(CGRect frame);
  const Ref<UIImageView>& backgroundView() const { return background_; }
  const Ref<UIImageView>& figureView() const { return figure_; }

 private:
  Ref<UIImageView> background_;
  Ref<UIImageView> figure_;
};

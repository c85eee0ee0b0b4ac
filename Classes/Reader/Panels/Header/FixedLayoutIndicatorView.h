// The short-lived badge naming the page layout just chosen for fixed
// pages: fit the page (0), fit the width (1) or two pages (2), with arrows
// pointing the way pages now turn. Main thread.
#pragma once

#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"

class FixedLayoutIndicatorView : public UIView {
  NS_CLASS(FixedLayoutIndicatorView, UIView)
 public:
  Ref<FixedLayoutIndicatorView> initWithFrame(CGRect frame);
  // Another mode changes nothing.
  void setPageLayoutMode(int32_t mode);
  const Ref<UIImageView>& imgviewUp() const { return up_; }
  const Ref<UIImageView>& imgviewDown() const { return down_; }
  const Ref<UIImageView>& imgviewLeft() const { return left_; }
  const Ref<UIImageView>& imgviewRight() const { return right_; }
  const Ref<UILabel>& labelTip() const { return labelTip_; }

 private:
  Ref<UIImageView> up_, down_, left_, right_;
  Ref<UILabel> labelTip_;
};

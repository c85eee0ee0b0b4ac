// The red count badge: white text centred on the red disc, hidden while it
// has no text, widening to the left (its right edge stays). Main thread.
#pragma once

#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIView.h"

class QVBadgeView : public UIView {
  NS_CLASS(QVBadgeView, UIView)
 public:
  Ref<QVBadgeView> initWithFrame(CGRect frame);

  Ref<NSString> badgeValue() const;
  void setBadgeValue(const Ref<NSString>& value);
  Ref<UIFont> labelFont() const;
  void setLabelFont(const Ref<UIFont>& font);

  const Ref<UIView>& container() const { return container_; }
  void setContainer(const Ref<UIView>& v) { container_ = v; }
  const Ref<UIImageView>& imgBackground() const { return imgBackground_; }
  void setImgBackground(const Ref<UIImageView>& v) { imgBackground_ = v; }
  const Ref<UILabel>& labelText() const { return labelText_; }
  void setLabelText(const Ref<UILabel>& v) { labelText_ = v; }

 private:
  Ref<UIView> container_;
  Ref<UIImageView> imgBackground_;
  Ref<UILabel> labelText_;
};

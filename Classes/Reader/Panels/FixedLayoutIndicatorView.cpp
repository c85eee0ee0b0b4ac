#include "Classes/Reader/Panels/Header/FixedLayoutIndicatorView.h"

#include <cmath>

#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/UIKit/Header/CALayer.h"

namespace {

Ref<UIImageView> arrow(const char* name) {
  auto image = QVResourceObjects::imageForName(nsstr(name));
  auto view = UIImageView::alloc()->initWithImage(image);
  return view;
}

}  // namespace

Ref<FixedLayoutIndicatorView> FixedLayoutIndicatorView::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  double W = frame.size.width, H = frame.size.height;
  setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.8));
  layer()->setMasksToBounds(true);
  layer()->setCornerRadius(10);

  up_ = arrow("pagearrow_up");
  CGSize s = up_->frame().size;
  up_->setFrame(CGRectMake(std::round((W - s.width) / 2), 15, s.width, s.height));
  up_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                           UIViewAutoresizingFlexibleBottomMargin);
  down_ = arrow("pagearrow_down");
  s = down_->frame().size;
  down_->setFrame(CGRectMake(std::round((W - s.width) / 2), H - 15 - s.height, s.width, s.height));
  down_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                             UIViewAutoresizingFlexibleTopMargin);
  left_ = arrow("pagearrow_left");
  s = left_->frame().size;
  left_->setFrame(CGRectMake(15, std::round((H - s.height) / 2), s.width, s.height));
  left_->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin |
                             UIViewAutoresizingFlexibleBottomMargin);
  right_ = arrow("pagearrow_right");
  s = right_->frame().size;
  right_->setFrame(CGRectMake(W - 15 - s.width, std::round((H - s.height) / 2), s.width, s.height));
  right_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin |
                              UIViewAutoresizingFlexibleBottomMargin);
  for (const auto& v : {up_, down_, left_, right_}) addSubview(v);

  labelTip_ = UILabel::alloc()->initWithFrame(CGRectMake(0, 0, W, H));
  labelTip_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  labelTip_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(16));
  labelTip_->setTextColor(UIColor::whiteColor());
  labelTip_->setBackgroundColor(UIColor::clearColor());
  labelTip_->setTextAlignment(NSTextAlignmentCenter);
  addSubview(labelTip_);
  return std::static_pointer_cast<FixedLayoutIndicatorView>(self());
}

void FixedLayoutIndicatorView::setPageLayoutMode(int32_t mode) {
  static const char* keys[] = {"STRING_READING_PAGE_LAYOUT_FITALL", "STRING_READING_PAGE_LAYOUT_FITWIDTH",
                               "STRING_READING_PAGE_LAYOUT_DOUBLE"};
  if (mode < 0 || mode > 2) return;
  labelTip_->setText(NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(keys[mode]), ""_ns, nullptr));
  bool vertical = mode == 1;
  up_->setHidden(!vertical);
  down_->setHidden(!vertical);
  left_->setHidden(vertical);
  right_->setHidden(vertical);
}

#include "Classes/BaseModule/Controls/Header/QVSegmentedControl.h"

void QVSegmentedControl::setFrame(CGRect frame) {
  UIView::setFrame(frame);
  const NSUInteger n = buttons_ ? buttons_->count() : 0;
  if (n == 0) return;
  const CGFloat w = frame.size.width;
  for (NSUInteger i = 0; i < n; ++i) {
    auto button = buttons_->objectAtIndexAs<UIButton>(i);
    if (!button) continue;
    CGRect f = button->frame();
    f.origin.x = static_cast<CGFloat>(i) * w / static_cast<CGFloat>(n);
    f.size.width = w / static_cast<CGFloat>(n);
    button->setFrame(f);
  }
}

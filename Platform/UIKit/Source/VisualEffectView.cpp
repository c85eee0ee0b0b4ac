#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/UIKit/Header/UIVisualEffectView.h"

Ref<UIBlurEffect> UIBlurEffect::effectWithStyle(UIBlurEffectStyle style) {
  auto e = UIBlurEffect::new_();
  e->style_ = style;
  return e;
}

Ref<UIVisualEffectView> UIVisualEffectView::initWithEffect(const Ref<UIVisualEffect>& effect) {
  if (!UIView::initWithFrame(CGRectZero)) return nullptr;
  contentView_ = UIView::alloc()->initWithFrame(CGRectZero);
  contentView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  addSubview(contentView_);
  setEffect(effect);
  return self();
}

void UIVisualEffectView::setEffect(const Ref<UIVisualEffect>& effect) {
  effect_ = effect;
  auto blur = as<UIBlurEffect>(effect);
  double radius = 0;
  Ref<UIColor> veil = UIColor::clearColor();
  if (blur) {
    // Values of our own: a soft blur under a veil that keeps text readable.
    switch (blur->style()) {
      case UIBlurEffectStyleExtraLight:
        radius = 12;
        veil = UIColor::colorWithWhite_alpha(0.97, 0.7);
        break;
      case UIBlurEffectStyleLight:
        radius = 12;
        veil = UIColor::colorWithWhite_alpha(0.97, 0.45);
        break;
      case UIBlurEffectStyleDark:
        radius = 12;
        veil = UIColor::colorWithWhite_alpha(0.11, 0.73);
        break;
    }
  }
  layer()->setBackdropBlurRadius(radius);
  setBackgroundColor(veil);
}

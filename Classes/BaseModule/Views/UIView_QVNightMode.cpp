#include "Classes/BaseModule/Views/Header/UIView_QVNightMode.h"

namespace UIView_QVNightMode {

namespace {

constexpr CGFloat kMaskAlpha = 0.4;
constexpr NSTimeInterval kFadeSeconds = 3.0;

}  // namespace

void makeNightMaskViews(const Ref<UIView>& view) {
  if (!view) return;
  if (Ref<UIView> mask = view->viewWithTag(kNightMaskTag)) {
    // Night again while the last mask fades out: keep that one, or the
    // fade's end would leave the night theme unmasked.
    if (mask->alpha() < kMaskAlpha) {
      mask->layer()->removeAnimationForKey("opacity"_ns);
      mask->setAlpha(kMaskAlpha);
    }
    return;
  }
  auto mask = UIView::new_()->initWithFrame(view->bounds());
  mask->setBackgroundColor(UIColor::blackColor());
  mask->setAlpha(kMaskAlpha);
  mask->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  mask->setTag(kNightMaskTag);
  mask->setUserInteractionEnabled(false);
  view->addSubview(mask);
}

void removeNightMaskViews(const Ref<UIView>& view, bool animated) {
  Ref<UIView> mask = view ? view->viewWithTag(kNightMaskTag) : nullptr;
  if (!mask) return;
  if (!animated) {
    mask->removeFromSuperview();
    return;
  }
  UIView::animateWithDuration_animations_completion(
      kFadeSeconds, [mask] { mask->setAlpha(0); }, [mask](bool finished) {
        if (finished) mask->removeFromSuperview();
      });
}

void bringSwitchButtonToFront(const Ref<UIView>& view) {
  Ref<UIView> button = view ? view->viewWithTag(kSwitchButtonTag) : nullptr;
  if (button && button->superview()) button->superview()->bringSubviewToFront(button);
}

void bringNightModeViewsToFront(const Ref<UIView>& view) {
  if (!view) return;
  bringSwitchButtonToFront(view);
  Ref<UIView> mask = view->viewWithTag(kNightMaskTag);
  if (mask && mask->superview()) mask->superview()->bringSubviewToFront(mask);
}

void removeSwitchModeButton(const Ref<UIView>& view, bool) {
  if (Ref<UIView> button = view ? view->viewWithTag(kSwitchButtonTag) : nullptr) button->removeFromSuperview();
}

void setSwitchButtonHidden(const Ref<UIView>& view, bool hidden) {
  if (Ref<UIView> button = view ? view->viewWithTag(kSwitchButtonTag) : nullptr) button->setHidden(hidden);
}

}  // namespace UIView_QVNightMode

#include "Classes/BaseModule/Views/Header/UIView_QVNightMode.h"

#include <cmath>
#include <mutex>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/UIKit/Header/UIButton.h"

namespace UIView_QVNightMode {

namespace {

constexpr CGFloat kMaskAlpha = 0.4;
constexpr NSTimeInterval kFadeSeconds = 3.0;
constexpr NSTimeInterval kSwitchAnimationSeconds = 0.2;

// "prefix1" .. "prefixN"; frames missing from the bundle are left out.
Ref<NSArray> Frames(const char* prefix, int count) {
  auto frames = NSMutableArray::array();
  for (int i = 1; i <= count; ++i)
    if (auto image = QVResourceObjects::imageForName(NSString::stringWithFormat("%s%d", prefix, i)))
      frames->addObject(image);
  return frames;
}

Ref<UIImageView> SwitchImageView(const Ref<UIView>& button) {
  return button ? as<UIImageView>(button->viewWithTag(kSwitchButtonImageTag)) : nullptr;
}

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

void makeSwitchButton(const Ref<UIView>& view, CGRect frame) {
  if (!view || view->viewWithTag(kSwitchButtonTag)) return;
  // The action is performed on the view by name.
  static std::once_flag once;
  std::call_once(once, [] { class_addMethod(UIView::class_(), "switchNightMode", &switchNightMode); });

  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setFrame(frame);
  button->setTag(kSwitchButtonTag);
  button->setHidden(true);
  button->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin);
  button->addTarget_action_forControlEvents(view, "switchNightMode", UIControlEventTouchUpInside);

  Ref<UIImage> night = QVResourceObjects::imageForName("v3_reading_button_night"_ns);
  Ref<UIImage> day = QVResourceObjects::imageForName("v3_reading_button_day"_ns);
  CGSize size = night ? night->size() : CGSizeZero;
  auto face = UIImageView::new_()->initWithImage_highlightedImage(night, day);
  face->setFrame(CGRectMake(std::round((frame.size.width - size.width) / 2),
                            std::round((frame.size.height - size.height) / 2), size.width, size.height));
  face->setTag(kSwitchButtonImageTag);
  face->setAnimationDuration(kSwitchAnimationSeconds);
  face->setAnimationRepeatCount(1);
  button->addSubview(face);
  view->addSubview(button);
}

void setSwitchButtonStatus(const Ref<UIView>& view, bool night) {
  if (!view) return;
  if (!view->viewWithTag(kSwitchButtonTag)) {
    const CGFloat width = view->bounds().size.width, height = view->bounds().size.height;
    const auto L = &QVLayoutBase::getValuebyIPhone_iphone6plus_iPad;
    const CGFloat side = L(49, 50, 68);
    const CGFloat x = width - L(10, 15, 10) - side;
    const CGFloat y = height -
                      (L(10, 15, 20) + 40 + L(50, 64, 70) + QVLayoutBase::getValuebyIPhone_iPad(5, 5) + L(10, 15, 10)) -
                      side;
    makeSwitchButton(view, CGRectMake(x, y, side, side));
  }
  auto button = as<UIControl>(view->viewWithTag(kSwitchButtonTag));
  if (!button) return;
  button->setSelected(night);
  if (auto face = SwitchImageView(button)) face->setHighlighted(night);
}

void switchNightMode(const id& receiver) {
  auto view = as<UIView>(receiver);
  auto button = view ? as<UIControl>(view->viewWithTag(kSwitchButtonTag)) : nullptr;
  if (!button) return;
  const bool night = !button->isSelected();
  button->setSelected(night);
  bool shown = night;
  if (auto face = SwitchImageView(button)) {
    face->stopAnimating();
    face->setHighlighted(night);
    face->setAnimationImages(night ? Frames("v3_reading_button_d2n_", 17) : Frames("v3_reading_button_n2d_", 24));
    if (face->animationImages()->count() > 0) face->startAnimating();
    shown = face->isHighlighted();
  }
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      kSwitchNightModeClicked, view, NSDictionary::of({{"nightmode"_ns, box(shown)}}));
}

}  // namespace UIView_QVNightMode

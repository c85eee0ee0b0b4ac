#include <algorithm>
#include <cmath>

#include "Platform/UIKit/Header/UISwitch.h"
#include "Platform/UIKit/Source/Internal.h"

namespace {
constexpr CGFloat kWidth = 51, kHeight = 31;
constexpr CGFloat kThumb = 27;  // the thumb's diameter, 2 points in from the edge
constexpr NSTimeInterval kSlide = 0.25;
// A drag of the thumb past this many points is a drag, not a tap.
constexpr CGFloat kDragThreshold = 4;

Ref<UIColor> DefaultOnTint() { return UIColor::colorWithRed_green_blue_alpha(0.30, 0.85, 0.39, 1); }
Ref<UIColor> TrackBorder() { return UIColor::colorWithWhite_alpha(0.9, 1); }
// Views without a tint of their own up the tree share one default object.
bool TintIsDefault(const Ref<UIColor>& tint) {
  static const Ref<UIColor> kDefault = UIView::new_()->tintColor();
  return tint == kDefault;
}
}  // namespace

Ref<UISwitch> UISwitch::initWithFrame(CGRect frame) {
  if (!UIControl::initWithFrame(CGRectMake(frame.origin.x, frame.origin.y, kWidth, kHeight))) return nullptr;
  track_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, kWidth, kHeight));
  track_->setUserInteractionEnabled(false);
  track_->layer()->setCornerRadius(kHeight / 2);
  track_->layer()->setBorderWidth(1.5);
  track_->layer()->setBorderColor(TrackBorder()->CGColor());
  track_->setBackgroundColor(UIColor::whiteColor());
  fill_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, kWidth, kHeight));
  fill_->setUserInteractionEnabled(false);
  fill_->layer()->setCornerRadius(kHeight / 2);
  thumb_ = UIView::alloc()->initWithFrame(CGRectMake(2, 2, kThumb, kThumb));
  thumb_->setUserInteractionEnabled(false);
  thumb_->setBackgroundColor(UIColor::whiteColor());
  thumb_->layer()->setCornerRadius(kThumb / 2);
  thumb_->layer()->setShadowOpacity(0.25f);
  thumb_->layer()->setShadowRadius(2);
  thumb_->layer()->setShadowOffset(CGSizeMake(0, 2));
  addSubview(track_);
  addSubview(fill_);
  addSubview(thumb_);
  refresh(false);
  return self();
}

void UISwitch::registerMethods(NSMethodTable& t) {
  t.add("isOn", &UISwitch::isOn);
  t.add("setOn:", &UISwitch::setOn);
}

void UISwitch::setFrame(CGRect frame) { UIControl::setFrame(CGRectMake(frame.origin.x, frame.origin.y, kWidth, kHeight)); }
CGSize UISwitch::sizeThatFits(CGSize) { return CGSizeMake(kWidth, kHeight); }
CGSize UISwitch::intrinsicContentSize() { return CGSizeMake(kWidth, kHeight); }

void UISwitch::setOn_animated(bool on, bool animated) {
  if (on == on_) return;
  on_ = on;
  refresh(animated);
}

void UISwitch::setOnTintColor(const Ref<UIColor>& c) {
  onTint_ = c;
  refresh(false);
}

void UISwitch::setThumbTintColor(const Ref<UIColor>& c) {
  thumbTint_ = c;
  refresh(false);
}

void UISwitch::tintColorDidChange() { refresh(false); }

void UISwitch::layoutSubviews() {}

void UISwitch::refresh(bool animated) {
  if (!thumb_) return;
  auto apply = [this] {
    fill_->setBackgroundColor(onTint_ ? onTint_ : DefaultOnTint());
    fill_->setAlpha(on_ ? 1 : 0);
    // The off-state border is the tint when one was set up the tree.
    track_->layer()->setBorderColor((TintIsDefault(tintColor()) ? TrackBorder() : tintColor())->CGColor());
    thumb_->setBackgroundColor(thumbTint_ ? thumbTint_ : UIColor::whiteColor());
    thumb_->setFrame(CGRectMake(on_ ? kWidth - 2 - kThumb : 2, 2, kThumb, kThumb));
  };
  if (animated)
    UIView::animateWithDuration_animations(kSlide, apply);
  else
    apply();
}

bool UISwitch::beginTrackingWithTouch_withEvent(const Ref<UITouch>& touch, const Ref<UIEvent>&) {
  downX_ = touch->locationInView(ref()).x;
  dragged_ = false;
  return true;
}

bool UISwitch::continueTrackingWithTouch_withEvent(const Ref<UITouch>& touch, const Ref<UIEvent>&) {
  const CGFloat x = touch->locationInView(ref()).x;
  if (std::fabs(x - downX_) > kDragThreshold) dragged_ = true;
  if (dragged_) {
    // The thumb follows the finger between its two ends.
    const CGFloat left = 2, right = kWidth - 2 - kThumb;
    const CGFloat start = on_ ? right : left;
    thumb_->setFrame(CGRectMake(std::clamp(start + x - downX_, left, right), 2, kThumb, kThumb));
  }
  return true;
}

void UISwitch::endTrackingWithTouch_withEvent(const Ref<UITouch>& touch, const Ref<UIEvent>&) {
  bool next = on_;
  if (dragged_) {
    next = CGRectGetMidX(thumb_->frame()) > kWidth / 2;
  } else if (CGRectContainsPoint(CGRectInset(bounds(), -70, -70), touch->locationInView(ref()))) {
    next = !on_;
  }
  const bool changed = next != on_;
  on_ = next;
  refresh(true);
  if (changed) sendActionsForControlEvents(UIControlEventValueChanged);
}

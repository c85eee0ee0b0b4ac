#include <algorithm>
#include <cmath>

#include "Platform/UIKit/Header/UISlider.h"
#include "Platform/UIKit/Source/Internal.h"

namespace {
constexpr CGFloat kThumb = 28;       // the drawn thumb's diameter
constexpr CGFloat kTrack = 2;        // the drawn track's thickness
constexpr CGFloat kThumbSlop = 10;   // a touch this near the thumb takes it
constexpr CGFloat kHeight = 34;      // what sizeThatFits asks for
constexpr CGFloat kValueImageGap = 6;
constexpr NSTimeInterval kAnimation = 0.2;

Ref<UIColor> MaxTrack() { return UIColor::colorWithWhite_alpha(0.71, 1); }
}  // namespace

Ref<UIImage> UISlider::Images::get(UIControlState s) const {
  for (auto& p : v)
    if (p.first == s) return p.second;
  for (auto& p : v)
    if (p.first == UIControlStateNormal) return p.second;
  return nullptr;
}

void UISlider::Images::set(UIControlState s, const Ref<UIImage>& i) {
  for (auto it = v.begin(); it != v.end(); ++it)
    if (it->first == s) {
      if (i)
        it->second = i;
      else
        v.erase(it);
      return;
    }
  if (i) v.emplace_back(s, i);
}

Ref<UISlider> UISlider::initWithFrame(CGRect frame) {
  if (!UIControl::initWithFrame(frame)) return nullptr;
  minTrackView_ = UIImageView::new_();
  maxTrackView_ = UIImageView::new_();
  thumbView_ = UIImageView::new_();
  for (auto& v : {minTrackView_, maxTrackView_}) v->layer()->setCornerRadius(kTrack / 2);
  thumbView_->layer()->setShadowOpacity(0.3f);
  thumbView_->layer()->setShadowRadius(2);
  thumbView_->layer()->setShadowOffset(CGSizeMake(0, 2));
  addSubview(minTrackView_);
  addSubview(maxTrackView_);
  addSubview(thumbView_);
  refresh();
  return self();
}

void UISlider::registerMethods(NSMethodTable& t) {
  t.add("value", &UISlider::value);
  t.add("setValue:", &UISlider::setValue);
}

void UISlider::setValue_animated(float v, bool animated) {
  if (!std::isfinite(v)) v = min_;
  v = std::clamp(v, min_, max_);
  if (v == value_) return;
  value_ = v;
  if (animated)
    UIView::animateWithDuration_animations(kAnimation, [this] { layoutSubviews(); });
  else
    setNeedsLayout();
}

void UISlider::setMinimumValue(float v) {
  min_ = v;
  if (max_ < min_) max_ = min_;
  value_ = std::clamp(value_, min_, max_);
  setNeedsLayout();
}

void UISlider::setMaximumValue(float v) {
  max_ = v;
  if (min_ > max_) min_ = max_;
  value_ = std::clamp(value_, min_, max_);
  setNeedsLayout();
}

void UISlider::setMinimumTrackTintColor(const Ref<UIColor>& c) {
  minTint_ = c;
  refresh();
}
void UISlider::setMaximumTrackTintColor(const Ref<UIColor>& c) {
  maxTint_ = c;
  refresh();
}
void UISlider::setThumbTintColor(const Ref<UIColor>& c) {
  thumbTint_ = c;
  refresh();
}
void UISlider::setThumbImage_forState(const Ref<UIImage>& image, UIControlState state) {
  thumbs_.set(state, image);
  refresh();
}
void UISlider::setMinimumTrackImage_forState(const Ref<UIImage>& image, UIControlState state) {
  minTracks_.set(state, image);
  refresh();
}
void UISlider::setMaximumTrackImage_forState(const Ref<UIImage>& image, UIControlState state) {
  maxTracks_.set(state, image);
  refresh();
}
Ref<UIImage> UISlider::thumbImageForState(UIControlState state) const { return thumbs_.get(state); }
Ref<UIImage> UISlider::minimumTrackImageForState(UIControlState state) const { return minTracks_.get(state); }
Ref<UIImage> UISlider::maximumTrackImageForState(UIControlState state) const { return maxTracks_.get(state); }

void UISlider::setMinimumValueImage(const Ref<UIImage>& i) {
  minValueImage_ = i;
  if (i && !minImageView_) {
    minImageView_ = UIImageView::new_();
    insertSubview_atIndex(minImageView_, 0);
  }
  if (minImageView_) minImageView_->setImage(i);
  setNeedsLayout();
}

void UISlider::setMaximumValueImage(const Ref<UIImage>& i) {
  maxValueImage_ = i;
  if (i && !maxImageView_) {
    maxImageView_ = UIImageView::new_();
    insertSubview_atIndex(maxImageView_, 0);
  }
  if (maxImageView_) maxImageView_->setImage(i);
  setNeedsLayout();
}

void UISlider::tintColorDidChange() { refresh(); }

void UISlider::stateDidChange() {
  UIControl::stateDidChange();
  refresh();
}

void UISlider::refresh() {
  if (!thumbView_) return;
  const UIControlState s = state();
  auto minImage = minTracks_.get(s), maxImage = maxTracks_.get(s), thumb = thumbs_.get(s);
  minTrackView_->setImage(minImage);
  minTrackView_->setBackgroundColor(minImage ? nullptr : (minTint_ ? minTint_ : tintColor()));
  maxTrackView_->setImage(maxImage);
  maxTrackView_->setBackgroundColor(maxImage ? nullptr : (maxTint_ ? maxTint_ : MaxTrack()));
  thumbView_->setImage(thumb);
  thumbView_->setBackgroundColor(thumb ? nullptr : (thumbTint_ ? thumbTint_ : UIColor::whiteColor()));
  thumbView_->layer()->setCornerRadius(thumb ? 0 : kThumb / 2);
  thumbView_->layer()->setShadowOpacity(thumb ? 0.0f : 0.3f);
  setNeedsLayout();
}

CGSize UISlider::thumbSize() const {
  if (auto t = thumbs_.get(state())) return t->size();
  return CGSizeMake(kThumb, kThumb);
}

CGRect UISlider::minimumValueImageRectForBounds(CGRect bounds) {
  if (!minValueImage_) return CGRectZero;
  const CGSize s = minValueImage_->size();
  return CGRectMake(bounds.origin.x, CGRectGetMidY(bounds) - s.height / 2, s.width, s.height);
}

CGRect UISlider::maximumValueImageRectForBounds(CGRect bounds) {
  if (!maxValueImage_) return CGRectZero;
  const CGSize s = maxValueImage_->size();
  return CGRectMake(CGRectGetMaxX(bounds) - s.width, CGRectGetMidY(bounds) - s.height / 2, s.width, s.height);
}

CGRect UISlider::trackRectForBounds(CGRect bounds) {
  CGFloat left = bounds.origin.x, right = CGRectGetMaxX(bounds);
  if (minValueImage_) left += minValueImage_->size().width + kValueImageGap;
  if (maxValueImage_) right -= maxValueImage_->size().width + kValueImageGap;
  CGFloat h = kTrack;
  if (auto i = minTracks_.get(state())) h = std::max(h, i->size().height);
  if (auto i = maxTracks_.get(state())) h = std::max(h, i->size().height);
  return CGRectMake(left, CGRectGetMidY(bounds) - h / 2, std::max(0.0, right - left), h);
}

CGRect UISlider::thumbRectForBounds_trackRect_value(CGRect bounds, CGRect rect, float value) {
  const CGSize t = thumbSize();
  const double span = max_ > min_ ? (value - min_) / (max_ - min_) : 0;
  // The thumb's centre runs over the track less half a thumb at each end.
  const double x = rect.origin.x + t.width / 2 + span * std::max(0.0, rect.size.width - t.width);
  return CGRectMake(std::round(x - t.width / 2), std::round(CGRectGetMidY(bounds) - t.height / 2), t.width, t.height);
}

void UISlider::layoutSubviews() {
  const CGRect b = bounds();
  const CGRect track = trackRectForBounds(b);
  const CGRect thumb = thumbRectForBounds_trackRect_value(b, track, value_);
  const CGFloat split = CGRectGetMidX(thumb);
  minTrackView_->setFrame(CGRectMake(track.origin.x, track.origin.y, std::max(0.0, split - track.origin.x), track.size.height));
  maxTrackView_->setFrame(CGRectMake(split, track.origin.y, std::max(0.0, CGRectGetMaxX(track) - split), track.size.height));
  thumbView_->setFrame(thumb);
  if (minImageView_) minImageView_->setFrame(minimumValueImageRectForBounds(b));
  if (maxImageView_) maxImageView_->setFrame(maximumValueImageRectForBounds(b));
}

CGSize UISlider::sizeThatFits(CGSize size) {
  return CGSizeMake(size.width > 0 ? size.width : bounds().size.width, std::max(kHeight, thumbSize().height));
}

float UISlider::valueAt(CGFloat x) const {
  auto* me = const_cast<UISlider*>(this);
  const CGRect track = me->trackRectForBounds(bounds());
  const CGFloat w = std::max(1.0, track.size.width - thumbSize().width);
  const double span = std::clamp((x - track.origin.x - thumbSize().width / 2) / w, 0.0, 1.0);
  return static_cast<float>(min_ + span * (max_ - min_));
}

bool UISlider::beginTrackingWithTouch_withEvent(const Ref<UITouch>& touch, const Ref<UIEvent>&) {
  const CGPoint p = touch->locationInView(ref());
  const CGRect thumb = thumbRectForBounds_trackRect_value(bounds(), trackRectForBounds(bounds()), value_);
  if (!CGRectContainsPoint(CGRectInset(thumb, -kThumbSlop, -kThumbSlop), p)) return false;
  grab_ = p.x - CGRectGetMidX(thumb);
  startValue_ = value_;
  return true;
}

bool UISlider::continueTrackingWithTouch_withEvent(const Ref<UITouch>& touch, const Ref<UIEvent>&) {
  const float v = valueAt(touch->locationInView(ref()).x - grab_);
  if (v != value_) {
    value_ = v;
    layoutSubviews();
    if (continuous_) sendActionsForControlEvents(UIControlEventValueChanged);
  }
  return true;
}

void UISlider::endTrackingWithTouch_withEvent(const Ref<UITouch>& touch, const Ref<UIEvent>& event) {
  continueTrackingWithTouch_withEvent(touch, event);
  if (!continuous_ && value_ != startValue_) sendActionsForControlEvents(UIControlEventValueChanged);
}

// The scroll view: dragging, deceleration and bounces on the clock, paging,
// zooming, indicators and the status bar's scroll to top.
#include <algorithm>
#include <cmath>

#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIControl.h"
#include "Platform/UIKit/Header/UIScrollView.h"
#include "Platform/UIKit/Header/UIWindow.h"
#include "Platform/UIKit/Source/Internal.h"
#include "Platform/UIKit/Source/Touches.h"

namespace {

constexpr double kFrame = 1.0 / 60;
// Motion ends once the offset is this close to where it comes to rest.
constexpr double kRestDistance = 0.5;
// Springs of the bounces: critically damped, this stiff (1/s).
constexpr double kSpring = 14;
// How far the content follows a drag past its edge: the phone's rubber
// band, (1 - 1 / (x * c / d + 1)) * d.
constexpr double kRubber = 0.55;
// Paging looks this far ahead along the release velocity (seconds), and
// settles at most one page from where the drag began.
constexpr double kPagingLookahead = 0.2;
constexpr double kAnimatedScroll = 0.3;
constexpr double kZoomBounce = 0.3;
// Directional lock: a drag this many times longer along one axis than the
// other moves along that axis only.
constexpr double kLockRatio = 2;
// Indicators: 2.5 points thick, 3 in from the edge, at least 36 long;
// they fade 0.25 s after the content comes to rest.
constexpr double kIndicatorThickness = 2.5;
constexpr double kIndicatorInset = 3;
constexpr double kIndicatorMinLength = 36;
constexpr double kIndicatorHideDelay = 0.25;
constexpr double kIndicatorFade = 0.2;

double Rubber(double overshoot, double dimension) {
  if (dimension <= 0) return 0;
  return (1 - 1 / (overshoot * kRubber / dimension + 1)) * dimension;
}

double EaseInOut(double p) {
  p = std::clamp(p, 0.0, 1.0);
  return p < 0.5 ? 4 * p * p * p : 1 - std::pow(-2 * p + 2, 3) / 2;
}

std::vector<Weak<UIScrollView>>& Registry() {
  static auto* all = new std::vector<Weak<UIScrollView>>();
  return *all;
}

bool Visible(const Ref<UIView>& v) {
  for (Ref<UIView> p = v; p; p = p->superview())
    if (p->isHidden() || p->alpha() < 0.01) return false;
  return true;
}

// The scroll view's own pan: a touch on moving content stops it first.
class UIScrollViewPanGestureRecognizer : public UIPanGestureRecognizer {
  NS_CLASS(UIScrollViewPanGestureRecognizer, UIPanGestureRecognizer)
 public:
  void touchesBegan_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override {
    if (auto sv = as<UIScrollView>(view()); sv && sv->touchDown())
      for (auto& t : uikit::TouchesOf(touches)) t->deliversToView = false;
    UIPanGestureRecognizer::touchesBegan_withEvent(touches, event);
  }
  // Every touch is up (the drag ended, failed or never began).
  void reset() override {
    UIPanGestureRecognizer::reset();
    if (auto sv = as<UIScrollView>(view())) sv->touchUp();
  }
};

class UIScrollViewPinchGestureRecognizer : public UIPinchGestureRecognizer {
  NS_CLASS(UIScrollViewPinchGestureRecognizer, UIPinchGestureRecognizer)
};

}  // namespace

// ------------------------------------------------------------------ axes

double UIScrollView::Axis::at(double t, bool* finished) const {
  *finished = false;
  const double ms = std::max(0.0, t) * 1000;
  switch (kind) {
    case Idle:
      *finished = true;
      return start;
    case Approach: {
      const double x = target - (target - start) * std::pow(rate, ms);
      if (std::fabs(target - x) < kRestDistance) {
        *finished = true;
        return target;
      }
      return x;
    }
    case Spring: {
      const double d0 = start - edge;
      const double x = edge + (d0 + (v0 + kSpring * d0) * t) * std::exp(-kSpring * t);
      if (t * kSpring > 1 && std::fabs(x - edge) < kRestDistance) {
        *finished = true;
        return edge;
      }
      return x;
    }
    case ApproachThenSpring: {
      if (t < crossAt) return raw - (raw - start) * std::pow(rate, ms);
      // Past the edge: the velocity it had there springs back.
      const double ve = (raw - edge) * -std::log(rate) * 1000;
      const double s = t - crossAt;
      const double x = edge + ve * s * std::exp(-kSpring * s);
      if (s * kSpring > 1 && std::fabs(x - edge) < kRestDistance) {
        *finished = true;
        return edge;
      }
      return x;
    }
  }
  *finished = true;
  return start;
}

void UIScrollView::setupAxis(Axis& a, double x, double target, double raw, double minV, double maxV, double velocity,
                             bool bounces, double rate) {
  a = Axis();
  a.start = x;
  a.target = target;
  a.raw = raw;
  a.rate = rate;
  a.done = false;
  if (x < minV - kRestDistance || x > maxV + kRestDistance) {
    a.kind = Axis::Spring;
    a.edge = x < minV ? minV : maxV;
    a.v0 = velocity;
    return;
  }
  const double clamped = std::clamp(raw, minV, maxV);
  if (bounces && std::fabs(target - clamped) < 1e-9 && (raw < minV || raw > maxV) && std::fabs(raw - x) > 1e-9) {
    a.kind = Axis::ApproachThenSpring;
    a.edge = raw < minV ? minV : maxV;
    a.crossAt = std::log((raw - a.edge) / (raw - x)) / std::log(rate) / 1000;
    if (!(a.crossAt >= 0) || !std::isfinite(a.crossAt)) a.crossAt = 0;
    return;
  }
  if (std::fabs(target - x) < kRestDistance) {
    a.kind = Axis::Idle;
    a.start = target;
    a.done = true;
    return;
  }
  a.kind = Axis::Approach;
}

// ------------------------------------------------------------------- life

UIScrollView::UIScrollView() = default;

UIScrollView::~UIScrollView() {
  if (motionToken_) RunLoop::main().cancel(motionToken_);
  if (hideToken_) RunLoop::main().cancel(hideToken_);
}

Ref<UIScrollView> UIScrollView::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  setClipsToBounds(true);
  pan_ = UIScrollViewPanGestureRecognizer::new_();
  pan_->addTarget_action(self(), "handlePan:");
  addGestureRecognizer(pan_);
  auto& reg = Registry();
  reg.erase(std::remove_if(reg.begin(), reg.end(), [](const Weak<UIScrollView>& w) { return w.expired(); }), reg.end());
  reg.push_back(self());
  return self();
}

void UIScrollView::registerMethods(NSMethodTable& t) {
  t.add("handlePan:", &UIScrollView::handlePan);
  t.add("handlePinch:", &UIScrollView::handlePinch);
  t.add("contentOffset", &UIScrollView::contentOffset);
  t.add("setContentOffset:", &UIScrollView::setContentOffset);
  t.add("contentSize", &UIScrollView::contentSize);
  t.add("setContentSize:", &UIScrollView::setContentSize);
  t.add("flashScrollIndicators", &UIScrollView::flashScrollIndicators);
}

void UIScrollView::didMoveToWindow() {
  // The status bar's tap comes to the scroll views (the kit's reset
  // clears the hook, so it is put back whenever one is shown).
  auto app = UIApplication::sharedApplication();
  if (window() && !app->statusBarTapped) app->statusBarTapped = [] { UIScrollView::scrollKeyWindowToTop(); };
}

// ---------------------------------------------------------------- offset

CGPoint UIScrollView::minimumContentOffset() const { return CGPointMake(-contentInset_.left, -contentInset_.top); }

CGPoint UIScrollView::maximumContentOffset() const {
  const CGSize b = bounds().size;
  const CGPoint lo = minimumContentOffset();
  return CGPointMake(std::max(lo.x, contentSize_.width + contentInset_.right - b.width),
                     std::max(lo.y, contentSize_.height + contentInset_.bottom - b.height));
}

bool UIScrollView::canScrollHorizontally() const {
  return alwaysBounceH_ || contentSize_.width + contentInset_.left + contentInset_.right > bounds().size.width + 0.01;
}

bool UIScrollView::canScrollVertically() const {
  return alwaysBounceV_ || contentSize_.height + contentInset_.top + contentInset_.bottom > bounds().size.height + 0.01;
}

// Observers of "contentOffset" hear of every move once it is made (the
// change holds no old value).
static void AnnounceOffset(UIScrollView* scroll) {
  static const Ref<NSString> key = NSString::fromUTF8("contentOffset");
  scroll->willChangeValueForKey(key);
  scroll->didChangeValueForKey(key);
}

void UIScrollView::setContentOffset(CGPoint offset) {
  UIKIT_MAIN_THREAD("UIScrollView::setContentOffset");
  if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) return;
  const CGRect b = bounds();
  if (b.origin == offset) return;
  inSetOffset_ = true;
  UIView::setBounds(CGRect{offset, b.size});
  inSetOffset_ = false;
  auto keep = self();
  placeIndicators();
  contentOffsetDidChange();
  setNeedsLayout();
  AnnounceOffset(this);
  sendOptional(delegate_, &UIScrollViewDelegate::scrollViewDidScroll, keep);
}

void UIScrollView::setBounds(CGRect b) {
  const CGPoint old = bounds().origin;
  UIView::setBounds(b);
  if (!inSetOffset_ && old != b.origin) {
    auto keep = self();
    placeIndicators();
    contentOffsetDidChange();
    setNeedsLayout();
    AnnounceOffset(this);
    sendOptional(delegate_, &UIScrollViewDelegate::scrollViewDidScroll, keep);
  }
}

void UIScrollView::setFrame(CGRect frame) {
  UIView::setFrame(frame);
  placeIndicators();
}

void UIScrollView::applyOffsetWithoutClamp(CGPoint p) { setContentOffset(p); }

void UIScrollView::setContentOffset_animated(CGPoint offset, bool animated) {
  stopMotion();
  if (!animated || !UIView::areAnimationsEnabled()) {
    setContentOffset(offset);
    return;
  }
  if (offset == contentOffset()) {
    // Nothing to move: the animation still ends, on the next turn.
    Weak<UIScrollView> weak = self();
    RunLoop::main().post([weak] {
      if (auto me = weak.lock()) sendOptional(me->delegate_, &UIScrollViewDelegate::scrollViewDidEndScrollingAnimation, me);
    });
    return;
  }
  animFrom_ = contentOffset();
  animTo_ = offset;
  animDuration_ = kAnimatedScroll;
  startMotion(Motion::Animate);
}

void UIScrollView::setContentSize(CGSize size) {
  if (size == contentSize_) return;
  static const Ref<NSString> key = NSString::fromUTF8("contentSize");
  willChangeValueForKey(key);
  contentSize_ = size;
  didChangeValueForKey(key);
  placeIndicators();
  setNeedsLayout();
}

void UIScrollView::setContentInset(UIEdgeInsets inset) {
  const UIEdgeInsets old = contentInset_;
  contentInset_ = inset;
  placeIndicators();
  setNeedsLayout();
  // An edge given back while nothing else moves the content pulls the
  // offset back inside, so what was shown in that inset (a refresh header)
  // goes with it.
  if (tracking_ || dragging_ || motion_ != Motion::None) return;
  CGPoint o = contentOffset();
  const CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
  if (inset.top < old.top && o.y < lo.y) o.y = lo.y;
  if (inset.bottom < old.bottom && o.y > hi.y) o.y = hi.y;
  if (inset.left < old.left && o.x < lo.x) o.x = lo.x;
  if (inset.right < old.right && o.x > hi.x) o.x = hi.x;
  if (o != contentOffset()) setContentOffset(o);
}

void UIScrollView::setScrollIndicatorInsets(UIEdgeInsets i) {
  indicatorInsets_ = i;
  placeIndicators();
}

void UIScrollView::scrollRectToVisible_animated(CGRect rect, bool animated) {
  const CGRect b = bounds();
  CGPoint o = b.origin;
  if (CGRectGetMaxX(rect) > CGRectGetMaxX(b)) o.x = CGRectGetMaxX(rect) - b.size.width;
  if (rect.origin.x < o.x) o.x = rect.origin.x;
  if (CGRectGetMaxY(rect) > CGRectGetMaxY(b)) o.y = CGRectGetMaxY(rect) - b.size.height;
  if (rect.origin.y < o.y) o.y = rect.origin.y;
  const CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
  o.x = std::clamp(o.x, lo.x, hi.x);
  o.y = std::clamp(o.y, lo.y, hi.y);
  if (o != b.origin) setContentOffset_animated(o, animated);
}

void UIScrollView::setScrollEnabled(bool e) {
  scrollEnabled_ = e;
  // Turning scrolling off mid-drag cancels the drag.
  if (!e && pan_ && (pan_->state() == UIGestureRecognizerStateBegan || pan_->state() == UIGestureRecognizerStateChanged)) {
    pan_->setEnabled(false);
    pan_->setEnabled(true);
  }
}

void UIScrollView::setDecelerationRate(CGFloat r) { rate_ = std::clamp(r, 0.5, 0.9999); }

// ---------------------------------------------------------------- motion

void UIScrollView::startMotion(Motion kind) {
  if (motionToken_) RunLoop::main().cancel(motionToken_);
  motion_ = kind;
  animStart_ = RunLoop::main().now();
  Weak<UIScrollView> weak = self();
  motionToken_ = RunLoop::main().schedule(kFrame, [weak] {
    if (auto me = weak.lock()) me->tick();
  });
}

void UIScrollView::stopMotion() {
  if (motionToken_) RunLoop::main().cancel(motionToken_);
  motionToken_ = 0;
  const bool zoomed = motion_ == Motion::ZoomBounce;
  motion_ = Motion::None;
  decelerating_ = false;
  if (zoomed) {
    zoomBouncing_ = false;
    zooming_ = false;
  }
}

bool UIScrollView::touchDown() {
  tracking_ = true;
  if (motion_ == Motion::None) return false;
  // Zoom bounces run out; scrolls stop under the finger.
  if (motion_ == Motion::ZoomBounce || motion_ == Motion::ZoomAnimate) return false;
  stopMotion();
  return true;
}

void UIScrollView::touchUp() {
  tracking_ = false;
  if (motion_ != Motion::None || dragging_) return;
  // Content stopped mid-bounce by a touch that did not drag goes back
  // within its edges.
  const CGPoint x = contentOffset(), lo = minimumContentOffset(), hi = maximumContentOffset();
  const CGPoint in = CGPointMake(std::clamp(x.x, lo.x, hi.x), std::clamp(x.y, lo.y, hi.y));
  if (std::fabs(in.x - x.x) < kRestDistance && std::fabs(in.y - x.y) < kRestDistance) return;
  setupAxis(ax_, x.x, in.x, in.x, lo.x, hi.x, 0, true, rate_);
  setupAxis(ay_, x.y, in.y, in.y, lo.y, hi.y, 0, true, rate_);
  decelerating_ = true;
  auto keep = self();
  sendOptional(delegate_, &UIScrollViewDelegate::scrollViewWillBeginDecelerating, keep);
  if (decelerating_) startMotion(Motion::Decelerate);
}

void UIScrollView::tick() {
  motionToken_ = 0;
  auto keep = self();
  const double t = RunLoop::main().now() - animStart_;
  bool finished = false;
  switch (motion_) {
    case Motion::None:
      return;
    case Motion::Decelerate: {
      bool fx = true, fy = true;
      const double x = ax_.at(t, &fx);
      const double y = ay_.at(t, &fy);
      setContentOffset(CGPointMake(x, y));
      finished = fx && fy;
      break;
    }
    case Motion::Animate:
    case Motion::ScrollToTop: {
      const double p = animDuration_ > 0 ? t / animDuration_ : 1;
      const double e = EaseInOut(p);
      setContentOffset(CGPointMake(animFrom_.x + (animTo_.x - animFrom_.x) * e, animFrom_.y + (animTo_.y - animFrom_.y) * e));
      finished = p >= 1;
      break;
    }
    case Motion::ZoomBounce:
    case Motion::ZoomAnimate: {
      const double p = animDuration_ > 0 ? t / animDuration_ : 1;
      const double e = EaseInOut(p);
      applyZoom(zoomFrom_ + (zoomTo_ - zoomFrom_) * e, zoomContentAnchor_, zoomViewAnchor_);
      finished = p >= 1;
      break;
    }
  }
  if (motion_ == Motion::None) return;  // a delegate stopped it
  if (finished) {
    endMotion(true);
    return;
  }
  Weak<UIScrollView> weak = keep;
  motionToken_ = RunLoop::main().schedule(kFrame, [weak] {
    if (auto me = weak.lock()) me->tick();
  });
}

void UIScrollView::endMotion(bool notify) {
  auto keep = self();
  const Motion m = motion_;
  motion_ = Motion::None;
  if (motionToken_) RunLoop::main().cancel(motionToken_);
  motionToken_ = 0;
  if (!notify) return;
  switch (m) {
    case Motion::Decelerate:
      decelerating_ = false;
      hideIndicatorsSoon();
      sendOptional(delegate_, &UIScrollViewDelegate::scrollViewDidEndDecelerating, keep);
      scrollingDidSettle();
      break;
    case Motion::Animate:
      sendOptional(delegate_, &UIScrollViewDelegate::scrollViewDidEndScrollingAnimation, keep);
      scrollingDidSettle();
      break;
    case Motion::ScrollToTop:
      hideIndicatorsSoon();
      sendOptional(delegate_, &UIScrollViewDelegate::scrollViewDidScrollToTop, keep);
      scrollingDidSettle();
      break;
    case Motion::ZoomBounce:
    case Motion::ZoomAnimate: {
      zoomBouncing_ = false;
      zooming_ = false;
      auto v = zoomView();
      sendOptional(delegate_, &UIScrollViewDelegate::scrollViewDidEndZooming_withView_atScale, keep, v, zoomScale_);
      break;
    }
    case Motion::None:
      break;
  }
}

// ------------------------------------------------------------------ drag

CGPoint UIScrollView::rubberBanded(CGPoint raw) const {
  const CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
  const CGSize b = bounds().size;
  auto axis = [&](double v, double mn, double mx, double dim, bool bounce) {
    if (v < mn) return bounce ? mn - Rubber(mn - v, dim) : mn;
    if (v > mx) return bounce ? mx + Rubber(v - mx, dim) : mx;
    return v;
  };
  return CGPointMake(axis(raw.x, lo.x, hi.x, b.width, bounces_ && canScrollHorizontally()),
                     axis(raw.y, lo.y, hi.y, b.height, bounces_ && canScrollVertically()));
}

bool UIScrollView::gestureRecognizerShouldBegin(const Ref<UIGestureRecognizer>& r) {
  if (r == pan_) {
    if (!scrollEnabled_) return false;
    const bool canX = canScrollHorizontally(), canY = canScrollVertically();
    if (!canX && !canY) return false;
    const CGPoint t = pan_->translationInView(ref());
    // A drag clearly along an axis this view cannot scroll is left to
    // the views around it.
    if (std::fabs(t.x) > kLockRatio * std::fabs(t.y) && !canX) return false;
    if (std::fabs(t.y) > kLockRatio * std::fabs(t.x) && !canY) return false;
    for (auto& touch : pan_->touches()) {
      auto v = touch->view();
      if (!v || v.get() == this) continue;
      if (!canCancelContentTouches_ && touch->viewSawBegan) return false;
      if (!delaysContentTouches_ && !touchesShouldCancelInContentView(v)) return false;
    }
    return true;
  }
  if (r == pinch_) return zoomView() != nullptr;
  return UIView::gestureRecognizerShouldBegin(r);
}

bool UIScrollView::touchesShouldBegin_withEvent_inContentView(const Ref<NSSet>&, const Ref<UIEvent>&, const Ref<UIView>&) {
  return true;
}

bool UIScrollView::touchesShouldCancelInContentView(const Ref<UIView>& view) { return !isKind<UIControl>(view); }

void UIScrollView::handlePan(const Ref<UIPanGestureRecognizer>& pan) {
  auto keep = self();
  const CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
  switch (pan->state()) {
    case UIGestureRecognizerStateBegan: {
      stopMotion();
      const CGPoint t = pan->translationInView(keep);
      lock_ = 0;
      if (directionalLock_ && canScrollHorizontally() && canScrollVertically()) {
        if (std::fabs(t.x) > kLockRatio * std::fabs(t.y)) lock_ = 1;
        else if (std::fabs(t.y) > kLockRatio * std::fabs(t.x)) lock_ = 2;
      }
      pan->setTranslation_inView(CGPointZero, keep);
      dragStart_ = contentOffset();
      dragging_ = true;
      if (keyboardDismiss_ != UIScrollViewKeyboardDismissModeNone) endEditing(true);
      sendOptional(delegate_, &UIScrollViewDelegate::scrollViewWillBeginDragging, keep);
      showIndicators();
      break;
    }
    case UIGestureRecognizerStateChanged: {
      CGPoint t = pan->translationInView(keep);
      // Locked horizontally (1) the drag keeps its x only; vertically (2) its y.
      if (lock_ == 2 || !canScrollHorizontally()) t.x = 0;
      if (lock_ == 1 || !canScrollVertically()) t.y = 0;
      setContentOffset(rubberBanded(CGPointMake(dragStart_.x - t.x, dragStart_.y - t.y)));
      break;
    }
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled: {
      if (!dragging_) break;
      CGPoint v = CGPointZero;
      if (pan->state() == UIGestureRecognizerStateEnded) {
        const CGPoint pv = pan->velocityInView(keep);
        v = CGPointMake(-pv.x, -pv.y);
      }
      if (lock_ == 2 || !canScrollHorizontally()) v.x = 0;
      if (lock_ == 1 || !canScrollVertically()) v.y = 0;
      const CGPoint x = contentOffset();
      const double rate = paging_ ? UIScrollViewDecelerationRateFast : rate_;
      CGPoint raw, target;
      if (paging_) {
        const CGSize page = bounds().size;
        auto settle = [&](double pos, double start, double vel, double size, double mn, double mx) {
          if (size <= 0) return pos;
          const double from = std::round(start / size);
          double idx = std::round((pos + vel * kPagingLookahead) / size);
          idx = std::clamp(idx, from - 1, from + 1);
          return std::clamp(idx * size, mn, mx);
        };
        target = CGPointMake(settle(x.x, dragStart_.x, v.x, page.width, lo.x, hi.x),
                             settle(x.y, dragStart_.y, v.y, page.height, lo.y, hi.y));
        raw = target;
      } else {
        // Where the velocity would carry the offset: v / (-ln rate) per ms.
        const double k = -std::log(rate) * 1000;
        raw = CGPointMake(x.x + v.x / k, x.y + v.y / k);
        target = CGPointMake(std::clamp(raw.x, lo.x, hi.x), std::clamp(raw.y, lo.y, hi.y));
        // Rest on whole device pixels.
        const double s = std::max(1.0, layer()->contentsScale());
        target = CGPointMake(std::round(target.x * s) / s, std::round(target.y * s) / s);
      }
      const CGPoint proposed = target;
      auto d = delegate_.lock();
      if (d && d->respondsTo(&UIScrollViewDelegate::scrollViewWillEndDragging_withVelocity_targetContentOffset))
        d->scrollViewWillEndDragging_withVelocity_targetContentOffset(keep, CGPointMake(v.x / 1000, v.y / 1000), &target);
      if (target != proposed) raw = target;  // the delegate's choice: go straight there
      setupAxis(ax_, x.x, target.x, raw.x, lo.x, hi.x, v.x, bounces_ && canScrollHorizontally(), rate);
      setupAxis(ay_, x.y, target.y, raw.y, lo.y, hi.y, v.y, bounces_ && canScrollVertically(), rate);
      const bool decelerate = !(ax_.done && ay_.done);
      dragging_ = false;
      tracking_ = false;
      sendOptional(delegate_, &UIScrollViewDelegate::scrollViewDidEndDragging_willDecelerate, keep, decelerate);
      if (decelerate) {
        decelerating_ = true;
        sendOptional(delegate_, &UIScrollViewDelegate::scrollViewWillBeginDecelerating, keep);
        if (decelerating_) startMotion(Motion::Decelerate);
      } else {
        hideIndicatorsSoon();
        scrollingDidSettle();
      }
      break;
    }
    default:
      break;
  }
}

// ---------------------------------------------------------------- zooming

Ref<UIView> UIScrollView::zoomView() {
  auto d = delegate_.lock();
  if (!d || !d->respondsTo(&UIScrollViewDelegate::viewForZoomingInScrollView)) return nullptr;
  return d->viewForZoomingInScrollView(self());
}

void UIScrollView::ensurePinch() {
  if (pinch_ || !(maxZoom_ > minZoom_)) return;
  pinch_ = UIScrollViewPinchGestureRecognizer::new_();
  pinch_->addTarget_action(self(), "handlePinch:");
  addGestureRecognizer(pinch_);
}

void UIScrollView::setMinimumZoomScale(CGFloat s) {
  if (!(s > 0)) return;
  minZoom_ = s;
  ensurePinch();
}

void UIScrollView::setMaximumZoomScale(CGFloat s) {
  if (!(s > 0)) return;
  maxZoom_ = s;
  ensurePinch();
}

void UIScrollView::applyZoom(CGFloat scale, CGPoint contentAnchor, CGPoint viewAnchor) {
  auto v = zoomView();
  if (!v || !(scale > 0)) return;
  auto keep = self();
  zoomScale_ = scale;
  v->setTransform(CGAffineTransformMakeScale(scale, scale));
  const CGSize s = CGSizeMake(v->bounds().size.width * scale, v->bounds().size.height * scale);
  v->setCenter(CGPointMake(s.width / 2, s.height / 2));
  setContentSize(s);
  CGPoint o = CGPointMake(contentAnchor.x * scale - viewAnchor.x, contentAnchor.y * scale - viewAnchor.y);
  const CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
  o.x = std::clamp(o.x, lo.x, hi.x);
  o.y = std::clamp(o.y, lo.y, hi.y);
  setContentOffset(o);
  sendOptional(delegate_, &UIScrollViewDelegate::scrollViewDidZoom, keep);
}

void UIScrollView::setZoomScale_animated(CGFloat s, bool animated) {
  if (!(s > 0)) return;
  s = std::clamp(s, minZoom_, std::max(minZoom_, maxZoom_));
  auto v = zoomView();
  if (!v) {
    zoomScale_ = s;
    return;
  }
  const CGRect b = bounds();
  zoomContentAnchor_ = v->convertPoint_fromView(CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b)), self());
  zoomViewAnchor_ = CGPointMake(b.size.width / 2, b.size.height / 2);
  if (!animated || !UIView::areAnimationsEnabled()) {
    applyZoom(s, zoomContentAnchor_, zoomViewAnchor_);
    return;
  }
  stopMotion();
  zoomFrom_ = zoomScale_;
  zoomTo_ = s;
  animDuration_ = kAnimatedScroll;
  startMotion(Motion::ZoomAnimate);
}

void UIScrollView::zoomToRect_animated(CGRect rect, bool animated) {
  auto v = zoomView();
  if (!v || rect.size.width <= 0 || rect.size.height <= 0) return;
  const CGSize b = bounds().size;
  const CGFloat s = std::clamp(std::min(b.width / rect.size.width, b.height / rect.size.height), minZoom_,
                               std::max(minZoom_, maxZoom_));
  zoomContentAnchor_ = CGPointMake(CGRectGetMidX(rect), CGRectGetMidY(rect));
  zoomViewAnchor_ = CGPointMake(b.width / 2, b.height / 2);
  if (!animated || !UIView::areAnimationsEnabled()) {
    applyZoom(s, zoomContentAnchor_, zoomViewAnchor_);
    return;
  }
  stopMotion();
  zoomFrom_ = zoomScale_;
  zoomTo_ = s;
  animDuration_ = kAnimatedScroll;
  startMotion(Motion::ZoomAnimate);
}

void UIScrollView::handlePinch(const Ref<UIPinchGestureRecognizer>& pinch) {
  auto keep = self();
  auto v = zoomView();
  if (!v) return;
  const CGPoint at = pinch->locationInView(keep);
  const CGPoint viewAnchor = CGPointMake(at.x - contentOffset().x, at.y - contentOffset().y);
  switch (pinch->state()) {
    case UIGestureRecognizerStateBegan:
      stopMotion();
      zooming_ = true;
      pinchStartScale_ = zoomScale_;
      pinchContentAnchor_ = v->convertPoint_fromView(at, keep);
      sendOptional(delegate_, &UIScrollViewDelegate::scrollViewWillBeginZooming_withView, keep, v);
      break;
    case UIGestureRecognizerStateChanged: {
      if (!zooming_) break;
      double s = pinchStartScale_ * pinch->scale();
      if (s > maxZoom_) s = bouncesZoom_ ? maxZoom_ * (1 + 0.5 * std::log(s / maxZoom_)) : maxZoom_;
      if (s < minZoom_) s = bouncesZoom_ ? std::max(minZoom_ * 0.5, minZoom_ * (1 - 0.5 * std::log(minZoom_ / s))) : minZoom_;
      applyZoom(s, pinchContentAnchor_, viewAnchor);
      break;
    }
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled: {
      if (!zooming_) break;
      const CGFloat to = std::clamp(zoomScale_, minZoom_, std::max(minZoom_, maxZoom_));
      if (std::fabs(to - zoomScale_) > 1e-6) {
        zoomBouncing_ = true;
        zoomFrom_ = zoomScale_;
        zoomTo_ = to;
        zoomContentAnchor_ = pinchContentAnchor_;
        zoomViewAnchor_ = viewAnchor;
        animDuration_ = kZoomBounce;
        startMotion(Motion::ZoomBounce);
      } else {
        zooming_ = false;
        sendOptional(delegate_, &UIScrollViewDelegate::scrollViewDidEndZooming_withView_atScale, keep, v, zoomScale_);
      }
      break;
    }
    default:
      break;
  }
}

// ------------------------------------------------------------ indicators

void UIScrollView::setShowsHorizontalScrollIndicator(bool s) {
  showsH_ = s;
  placeIndicators();
}

void UIScrollView::setShowsVerticalScrollIndicator(bool s) {
  showsV_ = s;
  placeIndicators();
}

void UIScrollView::setIndicatorStyle(UIScrollViewIndicatorStyle s) {
  indicatorStyle_ = s;
  for (auto& v : {hIndicator_, vIndicator_})
    if (v)
      v->setBackgroundColor(s == UIScrollViewIndicatorStyleWhite ? UIColor::colorWithWhite_alpha(1, 0.5)
                                                                 : UIColor::colorWithWhite_alpha(0, 0.35));
}

void UIScrollView::showIndicators() {
  if (!hIndicator_) {
    for (auto* slot : {&hIndicator_, &vIndicator_}) {
      *slot = UIView::new_();
      (*slot)->setUserInteractionEnabled(false);
      (*slot)->layer()->setCornerRadius(kIndicatorThickness / 2);
      (*slot)->setAlpha(0);
      addSubview(*slot);
    }
    setIndicatorStyle(indicatorStyle_);
  }
  if (hideToken_) RunLoop::main().cancel(hideToken_);
  hideToken_ = 0;
  for (auto& v : {hIndicator_, vIndicator_}) {
    v->layer()->removeAllAnimations();
    v->setAlpha(1);
    bringSubviewToFront(v);
  }
  placeIndicators();
}

void UIScrollView::hideIndicatorsSoon() {
  if (!hIndicator_) return;
  if (hideToken_) RunLoop::main().cancel(hideToken_);
  Weak<UIScrollView> weak = self();
  hideToken_ = RunLoop::main().schedule(kIndicatorHideDelay, [weak] {
    auto me = weak.lock();
    if (!me) return;
    me->hideToken_ = 0;
    UIView::animateWithDuration_animations(kIndicatorFade, [me] {
      me->hIndicator_->setAlpha(0);
      me->vIndicator_->setAlpha(0);
    });
  });
}

void UIScrollView::flashScrollIndicators() {
  showIndicators();
  hideIndicatorsSoon();
}

void UIScrollView::placeIndicators() {
  if (!hIndicator_) return;
  const CGRect b = bounds();
  const UIEdgeInsets in = indicatorInsets_;
  const CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
  {
    const double total = contentSize_.height + contentInset_.top + contentInset_.bottom;
    const double track = b.size.height - in.top - in.bottom - 2 * kIndicatorInset;
    const bool show = showsV_ && total > b.size.height + 0.01 && track > 0;
    vIndicator_->setHidden(!show);
    if (show) {
      double len = std::max(kIndicatorMinLength, track * b.size.height / total);
      const double over = b.origin.y < lo.y ? lo.y - b.origin.y : (b.origin.y > hi.y ? b.origin.y - hi.y : 0);
      len = std::max(kIndicatorThickness * 2, len - over);
      const double span = hi.y > lo.y ? std::clamp((b.origin.y - lo.y) / (hi.y - lo.y), 0.0, 1.0) : 0;
      vIndicator_->setFrame(CGRectMake(CGRectGetMaxX(b) - in.right - kIndicatorInset - kIndicatorThickness,
                                       b.origin.y + in.top + kIndicatorInset + span * (track - len), kIndicatorThickness, len));
    }
  }
  {
    const double total = contentSize_.width + contentInset_.left + contentInset_.right;
    const double track = b.size.width - in.left - in.right - 2 * kIndicatorInset;
    const bool show = showsH_ && total > b.size.width + 0.01 && track > 0;
    hIndicator_->setHidden(!show);
    if (show) {
      double len = std::max(kIndicatorMinLength, track * b.size.width / total);
      const double over = b.origin.x < lo.x ? lo.x - b.origin.x : (b.origin.x > hi.x ? b.origin.x - hi.x : 0);
      len = std::max(kIndicatorThickness * 2, len - over);
      const double span = hi.x > lo.x ? std::clamp((b.origin.x - lo.x) / (hi.x - lo.x), 0.0, 1.0) : 0;
      hIndicator_->setFrame(CGRectMake(b.origin.x + in.left + kIndicatorInset + span * (track - len),
                                       CGRectGetMaxY(b) - in.bottom - kIndicatorInset - kIndicatorThickness, len,
                                       kIndicatorThickness));
    }
  }
}

void UIScrollView::layoutSubviews() { placeIndicators(); }

// ----------------------------------------------------------- to the top

void UIScrollView::scrollKeyWindowToTop() {
  auto key = UIApplication::sharedApplication()->keyWindow();
  if (!key) return;
  std::vector<Ref<UIScrollView>> candidates;
  for (auto& w : Registry())
    if (auto sv = w.lock(); sv && sv->scrollsToTop_ && sv->window() == key && Visible(sv)) candidates.push_back(sv);
  // With more than one the phone cannot tell which is meant: none moves.
  if (candidates.size() != 1) return;
  auto sv = candidates.front();
  auto d = sv->delegate_.lock();
  if (d && d->respondsTo(&UIScrollViewDelegate::scrollViewShouldScrollToTop) && !d->scrollViewShouldScrollToTop(sv))
    return;
  const CGPoint top = CGPointMake(sv->contentOffset().x, -sv->contentInset_.top);
  if (sv->contentOffset() == top) return;
  sv->stopMotion();
  sv->animFrom_ = sv->contentOffset();
  sv->animTo_ = top;
  sv->animDuration_ = kAnimatedScroll;
  sv->showIndicators();
  sv->startMotion(Motion::ScrollToTop);
}

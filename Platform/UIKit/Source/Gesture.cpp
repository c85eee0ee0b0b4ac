// Gesture recognisers and the arena that settles which of them win.
#include <algorithm>
#include <cmath>

#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UIWindow.h"
#include "Platform/UIKit/Source/Internal.h"
#include "Platform/UIKit/Source/Touches.h"

namespace uikit {
namespace {

constexpr double kTapMovement = 10;       // a tap or a long press fails past this
constexpr double kTapInterval = 0.35;     // between the taps of a multiple tap
constexpr double kTapSpread = 45;         // how far the taps of one multiple tap may lie apart
constexpr double kPanHysteresis = 10;     // a pan begins past this
constexpr double kSwipeDistance = 50;     // along the direction
constexpr double kSwipeDuration = 0.5;    // to cover it
constexpr double kPinchHysteresis = 8;    // change of the fingers' distance
constexpr double kPanRestTime = 0.1;      // a pan's fingers still this long have no velocity

std::vector<Weak<UIGestureRecognizer>>& Arena() {
  // Never destroyed: windows and views may go at exit, after statics.
  static auto* arena = new std::vector<Weak<UIGestureRecognizer>>();
  return *arena;
}

std::vector<Ref<UIGestureRecognizer>> Participants() {
  std::vector<Ref<UIGestureRecognizer>> out;
  auto& a = Arena();
  for (size_t i = 0; i < a.size();) {
    if (auto r = a[i].lock()) {
      out.push_back(r);
      ++i;
    } else {
      a.erase(a.begin() + static_cast<ptrdiff_t>(i));
    }
  }
  return out;
}

bool Active(UIGestureRecognizerState s) {
  return s == UIGestureRecognizerStateBegan || s == UIGestureRecognizerStateChanged;
}

bool Succeeded(UIGestureRecognizerState s) {
  return Active(s) || s == UIGestureRecognizerStateEnded;
}

// Whether r may recognise only after o has failed.
bool RequiresFailure(const Ref<UIGestureRecognizer>& r, const Ref<UIGestureRecognizer>& o) {
  for (auto& w : r->failureRequirements())
    if (w.lock() == o) return true;
  if (r->shouldRequireFailureOfGestureRecognizer(o) || o->shouldBeRequiredToFailByGestureRecognizer(r)) return true;
  if (auto d = r->delegate().lock();
      d && d->respondsTo(&UIGestureRecognizerDelegate::gestureRecognizer_shouldRequireFailureOfGestureRecognizer) &&
      d->gestureRecognizer_shouldRequireFailureOfGestureRecognizer(r, o))
    return true;
  if (auto d = o->delegate().lock();
      d && d->respondsTo(&UIGestureRecognizerDelegate::gestureRecognizer_shouldBeRequiredToFailByGestureRecognizer) &&
      d->gestureRecognizer_shouldBeRequiredToFailByGestureRecognizer(o, r))
    return true;
  return false;
}

bool Simultaneous(const Ref<UIGestureRecognizer>& a, const Ref<UIGestureRecognizer>& b) {
  using D = UIGestureRecognizerDelegate;
  if (auto d = a->delegate().lock();
      d && d->respondsTo(&D::gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer) &&
      d->gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(a, b))
    return true;
  if (auto d = b->delegate().lock();
      d && d->respondsTo(&D::gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer) &&
      d->gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(b, a))
    return true;
  return false;
}

bool ShouldBegin(const Ref<UIGestureRecognizer>& r) {
  if (auto d = r->delegate().lock();
      d && d->respondsTo(&UIGestureRecognizerDelegate::gestureRecognizerShouldBegin) &&
      !d->gestureRecognizerShouldBegin(r))
    return false;
  if (auto v = r->view(); v && !v->gestureRecognizerShouldBegin(r)) return false;
  return true;
}

void Fail(const Ref<UIGestureRecognizer>& r);
void TryBegin(const Ref<UIGestureRecognizer>& r, UIGestureRecognizerState s);

// Those that waited for a recogniser that failed try again.
void Retry() {
  for (auto& w : Participants())
    if (w->state() == UIGestureRecognizerStatePossible && w->pendingState != UIGestureRecognizerStatePossible)
      TryBegin(w, w->pendingState);
}

void Fail(const Ref<UIGestureRecognizer>& r) {
  if (r->state() != UIGestureRecognizerStatePossible) return;
  r->setStateDirect(UIGestureRecognizerStateFailed);
  r->pendingState = UIGestureRecognizerStatePossible;
  Retry();
  ReleaseHeldTouches();
}

void CancelViewTouches(const Ref<UIGestureRecognizer>& r) {
  if (!r->cancelsTouchesInView()) return;
  for (auto& t : std::vector<Ref<UITouch>>(r->touches())) CancelTouchInView(t);
  // Touches that lifted before the recogniser decided are held: drop them.
  CancelHeldTouchesOf(r);
}

void TryBegin(const Ref<UIGestureRecognizer>& r, UIGestureRecognizerState s) {
  if (r->state() != UIGestureRecognizerStatePossible) return;
  auto others = Participants();
  for (auto& o : others) {
    if (o == r || !RequiresFailure(r, o)) continue;
    if (o->state() == UIGestureRecognizerStatePossible && o->participating) {
      r->pendingState = s;  // waits for o to fail
      return;
    }
    if (Succeeded(o->state())) {
      Fail(r);
      return;
    }
  }
  if (!ShouldBegin(r)) {
    Fail(r);
    return;
  }
  for (auto& o : others) {
    if (o == r || !Active(o->state()) || Simultaneous(r, o)) continue;
    if (o->canPreventGestureRecognizer(r) && r->canBePreventedByGestureRecognizer(o)) {
      Fail(r);
      return;
    }
  }
  r->setStateDirect(s);
  r->pendingState = UIGestureRecognizerStatePossible;
  for (auto& o : others) {
    if (o == r || o->state() != UIGestureRecognizerStatePossible) continue;
    if (RequiresFailure(o, r) ||
        (!Simultaneous(r, o) && r->canPreventGestureRecognizer(o) && o->canBePreventedByGestureRecognizer(r)))
      Fail(o);
  }
  CancelViewTouches(r);
  r->sendActions();
  ReleaseHeldTouches();
}

}  // namespace

void ResetGestures() {
  for (auto& r : Participants()) r->resetRecognizer();
  Arena().clear();
}

void Participate(const Ref<UIGestureRecognizer>& r) {
  if (r->participating) return;
  r->participating = true;
  Arena().push_back(r);
}

bool AnyParticipant() { return !Participants().empty(); }

void GestureCleanup() {
  for (auto& r : Participants()) {
    const auto s = r->state();
    const bool terminal = s == UIGestureRecognizerStateEnded || s == UIGestureRecognizerStateCancelled ||
                          s == UIGestureRecognizerStateFailed;
    bool down = false;
    for (auto& t : r->touches())
      if (t->phase() != UITouchPhaseEnded && t->phase() != UITouchPhaseCancelled) down = true;
    if (!terminal || down) continue;
    if (HasHeldTouches(r)) continue;
    r->resetRecognizer();
  }
}

}  // namespace uikit

// ------------------------------------------------------------- the base

UIGestureRecognizer::UIGestureRecognizer() = default;
UIGestureRecognizer::~UIGestureRecognizer() = default;

Ref<UIGestureRecognizer> UIGestureRecognizer::initWithTarget_action(const id& target, SEL action) {
  if (target && action) addTarget_action(target, action);
  return self();
}

void UIGestureRecognizer::addTarget_action(const id& target, SEL action) {
  if (!target || !action) return;
  for (auto& t : targets_)
    if (t.target.lock() == target && t.action == action) return;
  targets_.push_back(Target{target, action});
}

void UIGestureRecognizer::removeTarget_action(const id& target, SEL action) {
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                [&](const Target& t) {
                                  auto live = t.target.lock();
                                  return (!target || live == target) && (!action || t.action == action);
                                }),
                 targets_.end());
}

void UIGestureRecognizer::setEnabled(bool e) {
  if (e == enabled_) return;
  enabled_ = e;
  if (!e) {
    // Turning one off mid-gesture cancels it.
    auto keep = self();
    if (state_ == UIGestureRecognizerStateBegan || state_ == UIGestureRecognizerStateChanged) {
      state_ = UIGestureRecognizerStateCancelled;
      sendActions();
    } else if (state_ == UIGestureRecognizerStatePossible && participating) {
      setState(UIGestureRecognizerStateFailed);
    }
    uikit::GestureCleanup();
  }
}

void UIGestureRecognizer::requireGestureRecognizerToFail(const Ref<UIGestureRecognizer>& other) {
  if (!other || other.get() == this) return;
  mustFail_.push_back(other);
}

void UIGestureRecognizer::setView(const Ref<UIView>& v) { view_ = v; }

CGPoint UIGestureRecognizer::centroid() const {
  if (touches_.empty()) return lastWindowLocation;
  double x = 0, y = 0;
  for (auto& t : touches_) {
    x += t->windowLocation().x;
    y += t->windowLocation().y;
  }
  return CGPointMake(x / touches_.size(), y / touches_.size());
}

namespace {
CGPoint FromWindow(CGPoint p, const Ref<UIView>& view) {
  if (!view) return p;
  return view->convertPoint_fromView(p, nullptr);
}
}  // namespace

CGPoint UIGestureRecognizer::locationInView(const Ref<UIView>& view) const {
  return FromWindow(centroid(), view);
}

CGPoint UIGestureRecognizer::locationOfTouch_inView(NSUInteger index, const Ref<UIView>& view) const {
  if (index >= touches_.size()) {
    ProgrammingFaults::report("uikit", "locationOfTouch: an index past the recogniser's touches");
    return CGPointZero;
  }
  return FromWindow(touches_[index]->windowLocation(), view);
}

void UIGestureRecognizer::ignoreTouch_forEvent(const Ref<UITouch>& touch, const Ref<UIEvent>&) {
  touches_.erase(std::remove(touches_.begin(), touches_.end(), touch), touches_.end());
  auto& rs = touch->recognizers();
  rs.erase(std::remove_if(rs.begin(), rs.end(), [this](const Weak<UIGestureRecognizer>& w) {
             return w.lock().get() == this;
           }),
           rs.end());
}

void UIGestureRecognizer::touchesCancelled_withEvent(const Ref<NSSet>&, const Ref<UIEvent>&) {
  if (state_ == UIGestureRecognizerStateBegan || state_ == UIGestureRecognizerStateChanged)
    setState(UIGestureRecognizerStateCancelled);
  else
    setState(UIGestureRecognizerStateFailed);
}

void UIGestureRecognizer::setState(UIGestureRecognizerState s) {
  auto me = self();
  lastWindowLocation = centroid();
  switch (s) {
    case UIGestureRecognizerStateBegan:
      if (state_ == UIGestureRecognizerStatePossible) uikit::TryBegin(me, s);
      break;
    case UIGestureRecognizerStateChanged:
      if (state_ == UIGestureRecognizerStateBegan || state_ == UIGestureRecognizerStateChanged) {
        state_ = s;
        sendActions();
      }
      break;
    case UIGestureRecognizerStateEnded:
      if (state_ == UIGestureRecognizerStatePossible) {
        uikit::TryBegin(me, s);
      } else if (state_ == UIGestureRecognizerStateBegan || state_ == UIGestureRecognizerStateChanged) {
        state_ = s;
        sendActions();
        uikit::ReleaseHeldTouches();
      }
      break;
    case UIGestureRecognizerStateCancelled:
      if (state_ == UIGestureRecognizerStateBegan || state_ == UIGestureRecognizerStateChanged) {
        state_ = s;
        sendActions();
        uikit::ReleaseHeldTouches();
      } else {
        uikit::Fail(me);
      }
      break;
    case UIGestureRecognizerStateFailed:
      uikit::Fail(me);
      break;
    case UIGestureRecognizerStatePossible:
      state_ = s;
      break;
  }
}

void UIGestureRecognizer::sendActions() {
  auto me = self();
  auto targets = targets_;
  for (auto& t : targets) {
    auto target = t.target.lock();
    if (!target) continue;
    if (t.action.arity() == 0) {
      target->performSelector(t.action);
    } else {
      target->performSelector_withObject(t.action, me);
    }
  }
}

void UIGestureRecognizer::resetRecognizer() {
  auto me = self();
  for (auto& t : touches_) {
    auto& rs = t->recognizers();
    rs.erase(std::remove_if(rs.begin(), rs.end(),
                            [this](const Weak<UIGestureRecognizer>& w) { return w.lock().get() == this; }),
             rs.end());
  }
  touches_.clear();
  state_ = UIGestureRecognizerStatePossible;
  pendingState = UIGestureRecognizerStatePossible;
  participating = false;
  auto& a = uikit::Arena();
  a.erase(std::remove_if(a.begin(), a.end(), [this](const Weak<UIGestureRecognizer>& w) {
            auto r = w.lock();
            return !r || r.get() == this;
          }),
          a.end());
  reset();
}

void UIGestureRecognizer::simulate(UIGestureRecognizerState s, CGPoint windowLocation) {
  auto me = self();
  lastWindowLocation = windowLocation;
  state_ = s;
  sendActions();
  if (s == UIGestureRecognizerStateEnded || s == UIGestureRecognizerStateCancelled ||
      s == UIGestureRecognizerStateFailed) {
    state_ = UIGestureRecognizerStatePossible;
    reset();
  }
}

Ref<NSString> UIGestureRecognizer::description() const {
  return NSString::stringWithFormat("<%s: %p; state = %ld>", className()->UTF8String(),
                                    static_cast<const void*>(this), static_cast<long>(state_));
}

// --------------------------------------------------------------- taps

namespace {
double Dist(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

UITapGestureRecognizer::~UITapGestureRecognizer() { cancelTimer(); }

void UITapGestureRecognizer::cancelTimer() {
  if (timer_) RunLoop::main().cancel(timer_);
  timer_ = 0;
}

void UITapGestureRecognizer::touchesBegan_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>&) {
  cancelTimer();
  if (tapsDone_ >= taps_) {
    // Already a whole tap waiting on others: another touch makes it more.
    setState(UIGestureRecognizerStateFailed);
    return;
  }
  for (auto& t : uikit::TouchesOf(touches)) {
    if (tapsDone_ == 0 && down_ == 0 && most_ == 0) firstDown_ = t->windowLocation();
    if (tapsDone_ > 0 && Dist(t->windowLocation(), firstDown_) > uikit::kTapSpread) {
      setState(UIGestureRecognizerStateFailed);
      return;
    }
    ++down_;
  }
  most_ = std::max(most_, down_);
  if (down_ > touchesRequired_) setState(UIGestureRecognizerStateFailed);
}

void UITapGestureRecognizer::touchesMoved_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>&) {
  for (auto& t : uikit::TouchesOf(touches)) {
    if (Dist(t->windowLocation(), t->startLocation()) > uikit::kTapMovement) {
      setState(UIGestureRecognizerStateFailed);
      return;
    }
  }
}

void UITapGestureRecognizer::touchesEnded_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>&) {
  for (auto& t : uikit::TouchesOf(touches)) {
    if (Dist(t->windowLocation(), t->startLocation()) > uikit::kTapMovement) {
      setState(UIGestureRecognizerStateFailed);
      return;
    }
    if (down_ > 0) --down_;
  }
  if (down_ > 0) return;
  if (most_ != touchesRequired_) {
    setState(UIGestureRecognizerStateFailed);
    return;
  }
  most_ = 0;
  ++tapsDone_;
  if (tapsDone_ >= taps_) {
    setState(UIGestureRecognizerStateRecognized);
    return;
  }
  Weak<UITapGestureRecognizer> weak = self();
  timer_ = RunLoop::main().schedule(uikit::kTapInterval, [weak] {
    auto me = weak.lock();
    if (!me) return;
    me->timer_ = 0;
    if (me->state() == UIGestureRecognizerStatePossible) {
      me->setState(UIGestureRecognizerStateFailed);
      uikit::GestureCleanup();
    }
  });
}

void UITapGestureRecognizer::reset() {
  cancelTimer();
  tapsDone_ = down_ = most_ = 0;
}

// ---------------------------------------------------------- long press

UILongPressGestureRecognizer::~UILongPressGestureRecognizer() { cancelTimer(); }

void UILongPressGestureRecognizer::cancelTimer() {
  if (timer_) RunLoop::main().cancel(timer_);
  timer_ = 0;
}

void UILongPressGestureRecognizer::touchesBegan_withEvent(const Ref<NSSet>&, const Ref<UIEvent>&) {
  if (state() != UIGestureRecognizerStatePossible) return;
  if (touches().size() > touchesRequired_) {
    setState(UIGestureRecognizerStateFailed);
    return;
  }
  if (touches().size() < touchesRequired_ || timer_) return;
  Weak<UILongPressGestureRecognizer> weak = self();
  timer_ = RunLoop::main().schedule(duration_, [weak] {
    auto me = weak.lock();
    if (!me) return;
    me->timer_ = 0;
    if (me->state() == UIGestureRecognizerStatePossible) me->setState(UIGestureRecognizerStateBegan);
    uikit::GestureCleanup();
  });
}

void UILongPressGestureRecognizer::touchesMoved_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>&) {
  if (state() == UIGestureRecognizerStatePossible) {
    for (auto& t : uikit::TouchesOf(touches)) {
      if (Dist(t->windowLocation(), t->startLocation()) > movement_) {
        cancelTimer();
        setState(UIGestureRecognizerStateFailed);
        return;
      }
    }
    return;
  }
  setState(UIGestureRecognizerStateChanged);
}

void UILongPressGestureRecognizer::touchesEnded_withEvent(const Ref<NSSet>&, const Ref<UIEvent>&) {
  cancelTimer();
  if (state() == UIGestureRecognizerStatePossible)
    setState(UIGestureRecognizerStateFailed);
  else
    setState(UIGestureRecognizerStateEnded);
}

void UILongPressGestureRecognizer::reset() { cancelTimer(); }

// ----------------------------------------------------------------- pan

namespace {
CGPoint Centroid(const std::vector<Ref<UITouch>>& ts, bool skipEnded) {
  double x = 0, y = 0;
  int n = 0;
  for (auto& t : ts) {
    if (skipEnded && (t->phase() == UITouchPhaseEnded || t->phase() == UITouchPhaseCancelled)) continue;
    x += t->windowLocation().x;
    y += t->windowLocation().y;
    ++n;
  }
  return n ? CGPointMake(x / n, y / n) : CGPointZero;
}

// A vector of window space in a view's space.
CGPoint VectorInView(CGPoint v, const Ref<UIView>& view) {
  if (!view) return v;
  const CGPoint a = view->convertPoint_fromView(CGPointZero, nullptr);
  const CGPoint b = view->convertPoint_fromView(v, nullptr);
  return CGPointMake(b.x - a.x, b.y - a.y);
}

CGPoint VectorToWindow(CGPoint v, const Ref<UIView>& view) {
  if (!view) return v;
  const CGPoint a = view->convertPoint_toView(CGPointZero, nullptr);
  const CGPoint b = view->convertPoint_toView(v, nullptr);
  return CGPointMake(b.x - a.x, b.y - a.y);
}
}  // namespace

CGPoint UIPanGestureRecognizer::translationInView(const Ref<UIView>& view) const {
  auto* me = const_cast<UIPanGestureRecognizer*>(this);
  const CGPoint c = me->touches().empty() ? lastPoint_ : Centroid(me->touches(), false);
  return VectorInView(CGPointMake(c.x - origin_.x, c.y - origin_.y), view);
}

void UIPanGestureRecognizer::setTranslation_inView(CGPoint translation, const Ref<UIView>& view) {
  const CGPoint w = VectorToWindow(translation, view);
  const CGPoint c = touches().empty() ? lastPoint_ : Centroid(touches(), false);
  origin_ = CGPointMake(c.x - w.x, c.y - w.y);
}

CGPoint UIPanGestureRecognizer::velocityInView(const Ref<UIView>& view) const { return VectorInView(velocity_, view); }

void UIPanGestureRecognizer::touchesBegan_withEvent(const Ref<NSSet>&, const Ref<UIEvent>& event) {
  const CGPoint c = Centroid(touches(), true);
  if (!haveStart_) {
    start_ = origin_ = c;
    haveStart_ = true;
  } else {
    // A finger added: the translation keeps going from where it was.
    const CGPoint t = CGPointMake(lastPoint_.x - origin_.x, lastPoint_.y - origin_.y);
    origin_ = CGPointMake(c.x - t.x, c.y - t.y);
    start_ = CGPointMake(c.x - (lastPoint_.x - start_.x), c.y - (lastPoint_.y - start_.y));
  }
  lastPoint_ = c;
  lastTime_ = event ? event->timestamp() : RunLoop::main().now();
  if (touches().size() > max_ && state() == UIGestureRecognizerStatePossible) setState(UIGestureRecognizerStateFailed);
}

void UIPanGestureRecognizer::touchesMoved_withEvent(const Ref<NSSet>&, const Ref<UIEvent>& event) {
  const CGPoint c = Centroid(touches(), true);
  const double now = event ? event->timestamp() : RunLoop::main().now();
  const double dt = now - lastTime_;
  if (dt > 0) velocity_ = CGPointMake((c.x - lastPoint_.x) / dt, (c.y - lastPoint_.y) / dt);
  lastPoint_ = c;
  lastTime_ = now;
  if (state() == UIGestureRecognizerStatePossible) {
    if (touches().size() < min_) return;
    if (Dist(c, start_) > uikit::kPanHysteresis) setState(UIGestureRecognizerStateBegan);
    return;
  }
  setState(UIGestureRecognizerStateChanged);
}

void UIPanGestureRecognizer::touchesEnded_withEvent(const Ref<NSSet>& ended, const Ref<UIEvent>& event) {
  // Fingers that rested before lifting lift without speed.
  const double now = event ? event->timestamp() : RunLoop::main().now();
  if (now - lastTime_ >= uikit::kPanRestTime) velocity_ = CGPointZero;
  size_t still = 0;
  for (auto& t : touches())
    if (t->phase() != UITouchPhaseEnded && t->phase() != UITouchPhaseCancelled) ++still;
  if (still > 0 && still >= min_) {
    // Fingers left over: carry on from their centroid.
    const CGPoint t = CGPointMake(lastPoint_.x - origin_.x, lastPoint_.y - origin_.y);
    const CGPoint c = Centroid(touches(), true);
    origin_ = CGPointMake(c.x - t.x, c.y - t.y);
    lastPoint_ = c;
    return;
  }
  (void)ended;
  if (state() == UIGestureRecognizerStatePossible)
    setState(UIGestureRecognizerStateFailed);
  else
    setState(UIGestureRecognizerStateEnded);
}

void UIPanGestureRecognizer::reset() {
  haveStart_ = false;
  velocity_ = CGPointZero;
}

// ----------------------------------------------------------- edge pan

namespace {
constexpr CGFloat kEdgeBand = 20;
}  // namespace

void UIScreenEdgePanGestureRecognizer::touchesBegan_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) {
  const bool first = state() == UIGestureRecognizerStatePossible && from_ == UIRectEdgeNone;
  UIPanGestureRecognizer::touchesBegan_withEvent(touches, event);
  if (!first || state() != UIGestureRecognizerStatePossible) return;
  auto v = view();
  auto w = v ? v->window() : nullptr;
  if (!w || this->touches().empty()) {
    setState(UIGestureRecognizerStateFailed);
    return;
  }
  const CGPoint p = this->touches().front()->windowLocation();
  const CGRect b = w->bounds();
  if ((edges_ & UIRectEdgeLeft) && p.x - b.origin.x <= kEdgeBand) from_ = UIRectEdgeLeft;
  else if ((edges_ & UIRectEdgeRight) && CGRectGetMaxX(b) - p.x <= kEdgeBand) from_ = UIRectEdgeRight;
  else if ((edges_ & UIRectEdgeTop) && p.y - b.origin.y <= kEdgeBand) from_ = UIRectEdgeTop;
  else if ((edges_ & UIRectEdgeBottom) && CGRectGetMaxY(b) - p.y <= kEdgeBand) from_ = UIRectEdgeBottom;
  down_ = p;
  if (from_ == UIRectEdgeNone) setState(UIGestureRecognizerStateFailed);
}

void UIScreenEdgePanGestureRecognizer::touchesMoved_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) {
  if (state() == UIGestureRecognizerStatePossible && !this->touches().empty()) {
    const CGPoint p = Centroid(this->touches(), true);
    const CGFloat dx = p.x - down_.x, dy = p.y - down_.y;
    if (Dist(p, down_) > uikit::kPanHysteresis) {
      // Away from the edge, more than along it.
      const CGFloat away = from_ == UIRectEdgeLeft ? dx : from_ == UIRectEdgeRight ? -dx : from_ == UIRectEdgeTop ? dy : -dy;
      const CGFloat along = (from_ == UIRectEdgeLeft || from_ == UIRectEdgeRight) ? std::fabs(dy) : std::fabs(dx);
      if (away <= along) {
        setState(UIGestureRecognizerStateFailed);
        return;
      }
    }
  }
  UIPanGestureRecognizer::touchesMoved_withEvent(touches, event);
}

void UIScreenEdgePanGestureRecognizer::reset() {
  UIPanGestureRecognizer::reset();
  from_ = UIRectEdgeNone;
}

// --------------------------------------------------------------- swipe

UISwipeGestureRecognizer::~UISwipeGestureRecognizer() { cancelTimer(); }

void UISwipeGestureRecognizer::cancelTimer() {
  if (timer_) RunLoop::main().cancel(timer_);
  timer_ = 0;
}

void UISwipeGestureRecognizer::touchesBegan_withEvent(const Ref<NSSet>&, const Ref<UIEvent>&) {
  if (touches().size() > touchesRequired_) {
    setState(UIGestureRecognizerStateFailed);
    return;
  }
  if (started_) return;
  started_ = true;
  start_ = Centroid(touches(), true);
  Weak<UISwipeGestureRecognizer> weak = self();
  timer_ = RunLoop::main().schedule(uikit::kSwipeDuration, [weak] {
    auto me = weak.lock();
    if (!me) return;
    me->timer_ = 0;
    if (me->state() == UIGestureRecognizerStatePossible) {
      me->setState(UIGestureRecognizerStateFailed);
      uikit::GestureCleanup();
    }
  });
}

void UISwipeGestureRecognizer::touchesMoved_withEvent(const Ref<NSSet>&, const Ref<UIEvent>&) {
  if (state() != UIGestureRecognizerStatePossible || touches().size() != touchesRequired_) return;
  const CGPoint c = Centroid(touches(), true);
  const double dx = c.x - start_.x, dy = c.y - start_.y;
  struct Dir {
    UISwipeGestureRecognizerDirection bit;
    double along, across;
  };
  const Dir dirs[] = {{UISwipeGestureRecognizerDirectionRight, dx, dy},
                      {UISwipeGestureRecognizerDirectionLeft, -dx, dy},
                      {UISwipeGestureRecognizerDirectionDown, dy, dx},
                      {UISwipeGestureRecognizerDirectionUp, -dy, dx}};
  for (const auto& d : dirs) {
    if (!(direction_ & d.bit)) continue;
    if (d.along >= uikit::kSwipeDistance && std::fabs(d.across) < d.along / 2) {
      cancelTimer();
      setState(UIGestureRecognizerStateRecognized);
      return;
    }
  }
  // Moving well off every allowed direction gives up at once.
  bool hopeful = false;
  for (const auto& d : dirs)
    if ((direction_ & d.bit) && (d.along > -uikit::kTapMovement) &&
        std::fabs(d.across) < std::max(d.along, uikit::kSwipeDistance) / 2 + uikit::kTapMovement)
      hopeful = true;
  if (!hopeful) {
    cancelTimer();
    setState(UIGestureRecognizerStateFailed);
  }
}

void UISwipeGestureRecognizer::touchesEnded_withEvent(const Ref<NSSet>&, const Ref<UIEvent>&) {
  if (state() != UIGestureRecognizerStatePossible) return;
  cancelTimer();
  setState(UIGestureRecognizerStateFailed);
}

void UISwipeGestureRecognizer::reset() {
  cancelTimer();
  started_ = false;
}

// --------------------------------------------------------------- pinch

double UIPinchGestureRecognizer::distance() const {
  std::vector<CGPoint> pts;
  for (auto& t : const_cast<UIPinchGestureRecognizer*>(this)->touches())
    if (t->phase() != UITouchPhaseEnded && t->phase() != UITouchPhaseCancelled) pts.push_back(t->windowLocation());
  if (pts.size() < 2) return 0;
  return Dist(pts[0], pts[1]);
}

void UIPinchGestureRecognizer::setScale(CGFloat s) {
  scale_ = s;
  baseScale_ = s;
  baseDistance_ = distance();
}

void UIPinchGestureRecognizer::touchesBegan_withEvent(const Ref<NSSet>&, const Ref<UIEvent>& event) {
  if (touches().size() > 2) {
    if (state() == UIGestureRecognizerStatePossible) setState(UIGestureRecognizerStateFailed);
    return;
  }
  if (touches().size() == 2) {
    startDistance_ = baseDistance_ = distance();
    baseScale_ = scale_ = 1;
    lastTime_ = event ? event->timestamp() : RunLoop::main().now();
  }
}

void UIPinchGestureRecognizer::touchesMoved_withEvent(const Ref<NSSet>&, const Ref<UIEvent>& event) {
  const double d = distance();
  if (d <= 0 || baseDistance_ <= 0) return;
  const double now = event ? event->timestamp() : RunLoop::main().now();
  const double s = baseScale_ * d / baseDistance_;
  if (now > lastTime_) velocity_ = (s - scale_) / (now - lastTime_);
  lastTime_ = now;
  scale_ = s;
  if (state() == UIGestureRecognizerStatePossible) {
    if (std::fabs(d - startDistance_) > uikit::kPinchHysteresis) setState(UIGestureRecognizerStateBegan);
    return;
  }
  setState(UIGestureRecognizerStateChanged);
}

void UIPinchGestureRecognizer::touchesEnded_withEvent(const Ref<NSSet>&, const Ref<UIEvent>&) {
  if (state() == UIGestureRecognizerStatePossible)
    setState(UIGestureRecognizerStateFailed);
  else
    setState(UIGestureRecognizerStateEnded);
}

void UIPinchGestureRecognizer::reset() {
  scale_ = 1;
  velocity_ = 0;
  startDistance_ = baseDistance_ = 0;
  baseScale_ = 1;
}

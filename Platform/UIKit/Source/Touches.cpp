// Touches, events, responders, key commands and the delivery of touches.
#include <algorithm>
#include <cmath>

#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Source/Internal.h"
#include "Platform/UIKit/Source/Keyboard.h"
#include "Platform/UIKit/Source/Touches.h"

// ---------------------------------------------------------------- UITouch

CGPoint UITouch::locationInView(const Ref<UIView>& view) const {
  if (!view) return location_;
  return view->convertPoint_fromView(location_, nullptr);
}

CGPoint UITouch::previousLocationInView(const Ref<UIView>& view) const {
  if (!view) return previous_;
  return view->convertPoint_fromView(previous_, nullptr);
}

Ref<NSArray> UITouch::gestureRecognizers() const {
  std::vector<id> v;
  for (auto& w : recognizers_)
    if (auto r = w.lock()) v.push_back(r);
  return NSArray::arrayWithVector(std::move(v));
}

void UITouch::setWindowLocation(CGPoint p, NSTimeInterval time) {
  if (startTime_ < 0) {
    start_ = previous_ = location_ = p;
    startTime_ = time;
  } else {
    previous_ = location_;
    location_ = p;
  }
  timestamp_ = time;
}

// ---------------------------------------------------------------- UIEvent

Ref<UIEvent> UIEvent::eventWithType_subtype(UIEventType type, UIEventSubtype subtype) {
  auto e = new_();
  e->type_ = type;
  e->subtype_ = subtype;
  e->timestamp_ = RunLoop::main().now();
  return e;
}

Ref<NSSet> UIEvent::allTouches() const {
  auto s = NSMutableSet::set();
  for (auto& t : touches_) s->addObject(t);
  return s;
}

Ref<NSSet> UIEvent::touchesForView(const Ref<UIView>& view) const {
  auto s = NSMutableSet::set();
  for (auto& t : touches_)
    if (t->view() == view) s->addObject(t);
  return s;
}

Ref<NSSet> UIEvent::touchesForWindow(const Ref<UIWindow>& window) const {
  auto s = NSMutableSet::set();
  for (auto& t : touches_)
    if (t->window() == window) s->addObject(t);
  return s;
}

Ref<NSSet> UIEvent::touchesForGestureRecognizer(const Ref<UIGestureRecognizer>& r) const {
  auto s = NSMutableSet::set();
  if (!r) return s;
  for (auto& t : r->touches()) s->addObject(t);
  return s;
}

// ------------------------------------------------------------ UIKeyCommand

Ref<UIKeyCommand> UIKeyCommand::keyCommandWithInput_modifierFlags_action(const Ref<NSString>& input,
                                                                         UIKeyModifierFlags flags, SEL action) {
  auto k = new_();
  k->input_ = input;
  k->flags_ = flags;
  k->action_ = action;
  return k;
}

Ref<UIKeyCommand> UIKeyCommand::keyCommandWithInput_modifierFlags_action_discoverabilityTitle(
    const Ref<NSString>& input, UIKeyModifierFlags flags, SEL action, const Ref<NSString>& title) {
  auto k = keyCommandWithInput_modifierFlags_action(input, flags, action);
  k->title_ = title;
  return k;
}

// ------------------------------------------------------------- UIResponder

namespace uikit {
namespace {
Weak<UIResponder>& FirstResponder() {
  static auto* first = new Weak<UIResponder>();
  return *first;
}
}  // namespace
}  // namespace uikit
using uikit::FirstResponder;

Ref<UIResponder> UIResponder::currentFirstResponder() { return FirstResponder().lock(); }

bool UIResponder::isFirstResponder() const { return FirstResponder().lock().get() == this; }

bool UIResponder::becomeFirstResponder() {
  UIKIT_MAIN_THREAD("UIResponder::becomeFirstResponder");
  auto me = self();
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  if (auto v = as<UIView>(me); v && !v->window()) return false;
  if (auto cur = FirstResponder().lock()) {
    if (!cur->canResignFirstResponder()) return false;
    cur->resignFirstResponder();
    if (FirstResponder().lock()) return false;
  }
  FirstResponder() = me;
  uikit::KeyboardResponderChanged();
  return true;
}

bool UIResponder::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  FirstResponder().reset();
  uikit::KeyboardResponderChanged();
  return true;
}

void UIResponder::touchesBegan_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) {
  if (auto n = nextResponder()) n->touchesBegan_withEvent(touches, event);
}
void UIResponder::touchesMoved_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) {
  if (auto n = nextResponder()) n->touchesMoved_withEvent(touches, event);
}
void UIResponder::touchesEnded_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) {
  if (auto n = nextResponder()) n->touchesEnded_withEvent(touches, event);
}
void UIResponder::touchesCancelled_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) {
  if (auto n = nextResponder()) n->touchesCancelled_withEvent(touches, event);
}
void UIResponder::motionBegan_withEvent(UIEventSubtype m, const Ref<UIEvent>& e) {
  if (auto n = nextResponder()) n->motionBegan_withEvent(m, e);
}
void UIResponder::motionEnded_withEvent(UIEventSubtype m, const Ref<UIEvent>& e) {
  if (auto n = nextResponder()) n->motionEnded_withEvent(m, e);
}
void UIResponder::motionCancelled_withEvent(UIEventSubtype m, const Ref<UIEvent>& e) {
  if (auto n = nextResponder()) n->motionCancelled_withEvent(m, e);
}
void UIResponder::remoteControlReceivedWithEvent(const Ref<UIEvent>& e) {
  if (auto n = nextResponder()) n->remoteControlReceivedWithEvent(e);
}

bool UIResponder::canPerformAction_withSender(SEL action, const id&) { return respondsToSelector(action); }

id UIResponder::targetForAction_withSender(SEL action, const id& sender) {
  for (Ref<UIResponder> r = self(); r; r = r->nextResponder())
    if (r->canPerformAction_withSender(action, sender)) return r;
  return nullptr;
}

// ------------------------------------------------------------- delivery

namespace uikit {
namespace {

std::vector<Ref<UITouch>>& Held() {
  static auto* held = new std::vector<Ref<UITouch>>();
  return *held;
}

struct TapMemory {
  double time = -1;
  CGPoint where{};
  NSUInteger count = 0;
};
TapMemory& LastTap() {
  static auto* m = new TapMemory();
  return *m;
}

constexpr double kTapCountInterval = 0.35;
constexpr double kTapCountDistance = 45;

// Whether a recogniser of the touch still holds back the view's touch-up.
bool Undecided(const Ref<UITouch>& t) {
  for (auto& w : t->recognizers())
    if (auto r = w.lock())
      if (r->delaysTouchesEnded() && r->state() == UIGestureRecognizerStatePossible && r->isEnabled()) return true;
  return false;
}

// Whether a recogniser of the touch still holds back the view's touch-down.
bool BeganDelayed(const Ref<UITouch>& t) {
  for (auto& w : t->recognizers())
    if (auto r = w.lock())
      if (r->delaysTouchesBegan() && r->state() == UIGestureRecognizerStatePossible && r->isEnabled()) return true;
  return false;
}

void SendToView(const Ref<UITouch>& t, UITouchPhase phase, const Ref<UIEvent>& event) {
  auto view = t->view();
  if (!view) return;
  auto set = NSSet::setWithObject(t);
  switch (phase) {
    case UITouchPhaseBegan:
      view->touchesBegan_withEvent(set, event);
      break;
    case UITouchPhaseMoved:
      view->touchesMoved_withEvent(set, event);
      break;
    case UITouchPhaseEnded:
      view->touchesEnded_withEvent(set, event);
      break;
    case UITouchPhaseCancelled:
      view->touchesCancelled_withEvent(set, event);
      break;
    default:
      break;
  }
}

Ref<UIEvent> LooseEvent(const Ref<UITouch>& t) {
  auto e = UIEvent::eventWithType_subtype(UIEventTypeTouches, UIEventSubtypeNone);
  e->touchList().push_back(t);
  return e;
}

}  // namespace

void ResetTouches() {
  Held().clear();
  LastTap() = TapMemory{};
  FirstResponder().reset();
}

void ReleaseHeldTouches() {
  auto& held = Held();
  auto drop = [&held](const Ref<UITouch>& t) {
    auto it = std::find(held.begin(), held.end(), t);
    if (it != held.end()) held.erase(it);
  };
  // A view's handler may touch the list: walk a copy.
  for (auto& t : std::vector<Ref<UITouch>>(held)) {
    if (std::find(held.begin(), held.end(), t) == held.end()) continue;
    if (!t->deliversToView) {
      drop(t);
      continue;
    }
    if (t->beganHeld) {
      if (BeganDelayed(t)) continue;
      t->beganHeld = false;
      t->viewSawBegan = true;
      SendToView(t, UITouchPhaseBegan, LooseEvent(t));
      if (!t->endHeld) {
        drop(t);
        continue;
      }
    }
    if (!t->endHeld || Undecided(t)) continue;
    drop(t);
    t->endHeld = false;
    if (t->deliversToView) SendToView(t, UITouchPhaseEnded, LooseEvent(t));
  }
}

void CancelTouchInView(const Ref<UITouch>& t) {
  if (!t->deliversToView) return;
  t->deliversToView = false;
  if (t->viewSawBegan) SendToView(t, UITouchPhaseCancelled, LooseEvent(t));
}

void CancelHeldTouchesOf(const Ref<UIGestureRecognizer>& r) {
  for (auto& t : std::vector<Ref<UITouch>>(Held())) {
    bool mine = false;
    for (auto& w : t->recognizers()) mine = mine || w.lock() == r;
    if (mine) CancelTouchInView(t);
  }
}

bool HasHeldTouches(const Ref<UIGestureRecognizer>& r) {
  for (auto& t : Held())
    for (auto& w : t->recognizers())
      if (w.lock() == r) return true;
  return false;
}

void DispatchToApplication(const Ref<UIEvent>& event, const std::vector<Ref<UITouch>>& touches) {
  auto app = UIApplication::sharedApplication();
  auto set = NSMutableSet::set();
  for (auto& t : touches) set->addObject(t);
  if (set->count() == 0) return;
  const UITouchPhase phase = touches.front()->phase();
  if (phase == UITouchPhaseBegan)
    app->touchesBegan_withEvent(set, event);
  else if (phase == UITouchPhaseMoved)
    app->touchesMoved_withEvent(set, event);
  else if (phase == UITouchPhaseEnded)
    app->touchesEnded_withEvent(set, event);
  else if (phase == UITouchPhaseCancelled)
    app->touchesCancelled_withEvent(set, event);
}

void DispatchTouches(UIWindow* window, const Ref<UIEvent>& event) {
  auto win = std::static_pointer_cast<UIWindow>(window->self());
  std::vector<Ref<UITouch>> mine;
  for (auto& t : event->touchList())
    if (t->window() == win) mine.push_back(t);
  // New touches find their view and their recognisers.
  for (auto& t : mine) {
    if (t->phase() != UITouchPhaseBegan || t->view()) continue;
    // The keyboard covers the views beneath it: a touch on it reaches none.
    if (KeyboardVisible() && CGRectContainsPoint(KeyboardFrame(), win->convertPoint_toWindow(t->windowLocation(), nullptr)))
      continue;
    auto hit = win->hitTest_withEvent(t->windowLocation(), event);
    t->setView(hit);
    auto& tap = LastTap();
    if (tap.time >= 0 && event->timestamp() - tap.time <= kTapCountInterval &&
        std::hypot(t->windowLocation().x - tap.where.x, t->windowLocation().y - tap.where.y) <= kTapCountDistance)
      t->setTapCount(tap.count + 1);
    else
      t->setTapCount(1);
    for (Ref<UIView> v = hit; v; v = v->superview()) {
      for (auto& r : std::vector<Ref<UIGestureRecognizer>>(v->recognizerList())) {
        if (!r->isEnabled()) continue;
        if (r->state() == UIGestureRecognizerStateFailed || r->state() == UIGestureRecognizerStateEnded ||
            r->state() == UIGestureRecognizerStateCancelled)
          continue;
        if (auto d = r->delegate().lock();
            d && d->respondsTo(&UIGestureRecognizerDelegate::gestureRecognizer_shouldReceiveTouch) &&
            !d->gestureRecognizer_shouldReceiveTouch(r, t))
          continue;
        r->touches().push_back(t);
        t->recognizers().push_back(r);
        Participate(r);
      }
    }
  }
  // Recognisers see each phase first.
  const UITouchPhase phases[] = {UITouchPhaseBegan, UITouchPhaseMoved, UITouchPhaseEnded, UITouchPhaseCancelled};
  for (UITouchPhase phase : phases) {
    std::vector<Ref<UIGestureRecognizer>> order;
    for (auto& t : mine) {
      if (t->phase() != phase) continue;
      for (auto& w : t->recognizers())
        if (auto r = w.lock(); r && std::find(order.begin(), order.end(), r) == order.end()) order.push_back(r);
    }
    for (auto& r : order) {
      const auto s = r->state();
      if (!r->isEnabled() || !(s == UIGestureRecognizerStatePossible || s == UIGestureRecognizerStateBegan ||
                               s == UIGestureRecognizerStateChanged))
        continue;
      auto set = NSMutableSet::set();
      for (auto& t : mine)
        if (t->phase() == phase && std::find(r->touches().begin(), r->touches().end(), t) != r->touches().end())
          set->addObject(t);
      if (set->count() == 0) continue;
      switch (phase) {
        case UITouchPhaseBegan:
          r->touchesBegan_withEvent(set, event);
          break;
        case UITouchPhaseMoved:
          r->touchesMoved_withEvent(set, event);
          break;
        case UITouchPhaseEnded:
          r->touchesEnded_withEvent(set, event);
          break;
        default:
          r->touchesCancelled_withEvent(set, event);
          break;
      }
    }
  }
  // Then the views, grouped by view and phase.
  for (UITouchPhase phase : phases) {
    std::vector<std::pair<Ref<UIView>, Ref<NSMutableSet>>> groups;
    for (auto& t : mine) {
      if (t->phase() != phase || !t->deliversToView) continue;
      if (phase == UITouchPhaseBegan) {
        bool delayed = false;
        for (auto& w : t->recognizers())
          if (auto r = w.lock(); r && r->delaysTouchesBegan() && r->state() == UIGestureRecognizerStatePossible)
            delayed = true;
        if (delayed) {
          // Given to the view once the recognisers that delay it fail.
          t->beganHeld = true;
          Held().push_back(t);
          continue;
        }
        t->viewSawBegan = true;
      } else if (!t->viewSawBegan) {
        if (t->beganHeld && phase == UITouchPhaseEnded) t->endHeld = true;
        if (t->beganHeld && phase == UITouchPhaseCancelled) {
          t->beganHeld = false;
          auto& held = Held();
          held.erase(std::remove(held.begin(), held.end(), t), held.end());
        }
        continue;
      }
      if (phase == UITouchPhaseEnded && Undecided(t)) {
        t->endHeld = true;
        Held().push_back(t);
        continue;
      }
      auto v = t->view();
      if (!v) continue;
      auto it = std::find_if(groups.begin(), groups.end(), [&](auto& g) { return g.first == v; });
      if (it == groups.end()) {
        groups.emplace_back(v, NSMutableSet::set());
        it = groups.end() - 1;
      }
      it->second->addObject(t);
    }
    for (auto& [v, set] : groups) {
      switch (phase) {
        case UITouchPhaseBegan:
          v->touchesBegan_withEvent(set, event);
          break;
        case UITouchPhaseMoved:
          v->touchesMoved_withEvent(set, event);
          break;
        case UITouchPhaseEnded:
          v->touchesEnded_withEvent(set, event);
          break;
        default:
          v->touchesCancelled_withEvent(set, event);
          break;
      }
    }
  }
  for (auto& t : mine) {
    if (t->phase() == UITouchPhaseEnded) {
      auto& tap = LastTap();
      tap.time = event->timestamp();
      tap.where = t->windowLocation();
      tap.count = t->tapCount();
    }
  }
  ReleaseHeldTouches();
  GestureCleanup();
}

}  // namespace uikit

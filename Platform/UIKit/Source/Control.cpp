#include <algorithm>

#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIControl.h"
#include "Platform/UIKit/Source/Internal.h"
#include "Platform/UIKit/Source/Touches.h"

namespace {
// A finger that strays this far outside still counts as inside, so a
// slightly missed lift still presses the control.
constexpr double kTouchSlop = 70;
}  // namespace

Ref<UIControl> UIControl::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  return self();
}

void UIControl::registerMethods(NSMethodTable& t) {
  t.add("isEnabled", &UIControl::isEnabled);
  t.add("setEnabled:", &UIControl::setEnabled);
  t.add("isSelected", &UIControl::isSelected);
  t.add("setSelected:", &UIControl::setSelected);
  t.add("isHighlighted", &UIControl::isHighlighted);
  t.add("setHighlighted:", &UIControl::setHighlighted);
}

void UIControl::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (!enabled && tracking_) {
    tracking_ = false;
    setHighlighted(false);
  }
  stateDidChange();
}

void UIControl::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  stateDidChange();
}

void UIControl::setHighlighted(bool highlighted) {
  if (highlighted == highlighted_) return;
  highlighted_ = highlighted;
  stateDidChange();
}

UIControlState UIControl::state() const {
  UIControlState s = UIControlStateNormal;
  if (highlighted_) s |= UIControlStateHighlighted;
  if (!enabled_) s |= UIControlStateDisabled;
  if (selected_) s |= UIControlStateSelected;
  return s;
}

void UIControl::stateDidChange() {
  setNeedsLayout();
  setNeedsDisplay();
}

void UIControl::setContentHorizontalAlignment(UIControlContentHorizontalAlignment a) {
  hAlign_ = a;
  stateDidChange();
}

void UIControl::setContentVerticalAlignment(UIControlContentVerticalAlignment a) {
  vAlign_ = a;
  stateDidChange();
}

CGRect UIControl::alignedRect(CGSize content, CGRect area) const {
  CGRect r{area.origin, content};
  switch (hAlign_) {
    case UIControlContentHorizontalAlignmentLeft:
      break;
    case UIControlContentHorizontalAlignmentRight:
      r.origin.x = CGRectGetMaxX(area) - content.width;
      break;
    case UIControlContentHorizontalAlignmentFill:
      r.size.width = area.size.width;
      break;
    default:
      r.origin.x = area.origin.x + (area.size.width - content.width) / 2;
      break;
  }
  switch (vAlign_) {
    case UIControlContentVerticalAlignmentTop:
      break;
    case UIControlContentVerticalAlignmentBottom:
      r.origin.y = CGRectGetMaxY(area) - content.height;
      break;
    case UIControlContentVerticalAlignmentFill:
      r.size.height = area.size.height;
      break;
    default:
      r.origin.y = area.origin.y + (area.size.height - content.height) / 2;
      break;
  }
  return r;
}

// --------------------------------------------------------- target-action

void UIControl::addTarget_action_forControlEvents(const id& target, SEL action, UIControlEvents events) {
  if (!action || events == 0) return;
  for (auto& a : actions_) {
    const bool same = target ? (!a.nilTarget && a.target.lock() == target) : a.nilTarget;
    if (same && a.action == action) {
      a.events |= events;
      return;
    }
  }
  Action a;
  a.target = target;
  a.nilTarget = !target;
  a.action = action;
  a.events = events;
  actions_.push_back(a);
}

void UIControl::removeTarget_action_forControlEvents(const id& target, SEL action, UIControlEvents events) {
  for (auto& a : actions_) {
    if (target && (a.nilTarget || a.target.lock() != target)) continue;
    if (action && !(a.action == action)) continue;
    a.events &= ~events;
  }
  actions_.erase(std::remove_if(actions_.begin(), actions_.end(), [](const Action& a) { return a.events == 0; }),
                 actions_.end());
}

Ref<NSSet> UIControl::allTargets() const {
  auto s = NSMutableSet::set();
  for (auto& a : actions_) {
    if (a.nilTarget)
      s->addObject(NSNull::null());
    else if (auto t = a.target.lock())
      s->addObject(t);
  }
  return s;
}

UIControlEvents UIControl::allControlEvents() const {
  UIControlEvents e = 0;
  for (auto& a : actions_)
    if (a.nilTarget || !a.target.expired()) e |= a.events;
  return e;
}

Ref<NSArray> UIControl::actionsForTarget_forControlEvent(const id& target, UIControlEvents event) const {
  std::vector<id> out;
  for (auto& a : actions_) {
    const bool same = target ? (!a.nilTarget && a.target.lock() == target) : a.nilTarget;
    if (same && (a.events & event)) out.push_back(NSStringFromSelector(a.action));
  }
  if (out.empty()) return nullptr;
  return NSArray::arrayWithVector(std::move(out));
}

void UIControl::sendAction_to_forEvent(SEL action, const id& target, const Ref<UIEvent>& event) {
  if (target && !target->respondsToSelector(action)) {
    ProgrammingFaults::report("uikit", std::string("a control's target does not answer ") + action.name());
    return;
  }
  UIApplication::sharedApplication()->sendAction_to_from_forEvent(action, target, self(), event);
}

void UIControl::sendActionsForControlEvents(UIControlEvents events) {
  UIKIT_MAIN_THREAD("UIControl::sendActionsForControlEvents");
  auto keep = self();
  // Targets added or removed by an action take effect next time.
  auto list = actions_;
  for (auto& a : list) {
    if (!(a.events & events)) continue;
    if (a.nilTarget) {
      sendAction_to_forEvent(a.action, nullptr, nullptr);
    } else if (auto t = a.target.lock()) {
      sendAction_to_forEvent(a.action, t, nullptr);
    }
  }
}

// -------------------------------------------------------------- tracking

bool UIControl::beginTrackingWithTouch_withEvent(const Ref<UITouch>&, const Ref<UIEvent>&) { return true; }
bool UIControl::continueTrackingWithTouch_withEvent(const Ref<UITouch>&, const Ref<UIEvent>&) { return true; }
void UIControl::endTrackingWithTouch_withEvent(const Ref<UITouch>&, const Ref<UIEvent>&) {}
void UIControl::cancelTrackingWithEvent(const Ref<UIEvent>&) {}

bool UIControl::inside(const Ref<UITouch>& touch) const {
  const CGPoint p = touch->locationInView(ref());
  return CGRectContainsPoint(CGRectInset(bounds(), -kTouchSlop, -kTouchSlop), p);
}

void UIControl::touchesBegan_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) {
  auto list = uikit::TouchesOf(touches);
  if (list.empty() || !enabled_ || tracking_) return;
  auto keep = self();
  auto touch = list.front();
  trackedTouch_ = touch;
  touchInside_ = true;
  tracking_ = beginTrackingWithTouch_withEvent(touch, event);
  setHighlighted(true);
  UIControlEvents e = UIControlEventTouchDown;
  if (touch->tapCount() > 1) e |= UIControlEventTouchDownRepeat;
  sendActionsForControlEvents(e);
}

void UIControl::touchesMoved_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) {
  auto touch = trackedTouch_.lock();
  if (!touch || !touches || !touches->containsObject(touch)) return;
  auto keep = self();
  const bool was = touchInside_;
  touchInside_ = inside(touch);
  setHighlighted(touchInside_);
  if (tracking_) tracking_ = continueTrackingWithTouch_withEvent(touch, event);
  UIControlEvents e = touchInside_ ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside;
  if (was != touchInside_) e |= touchInside_ ? UIControlEventTouchDragEnter : UIControlEventTouchDragExit;
  sendActionsForControlEvents(e);
}

void UIControl::touchesEnded_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) {
  auto touch = trackedTouch_.lock();
  if (!touch || !touches || !touches->containsObject(touch)) return;
  auto keep = self();
  touchInside_ = inside(touch);
  if (tracking_) endTrackingWithTouch_withEvent(touch, event);
  tracking_ = false;
  trackedTouch_.reset();
  setHighlighted(false);
  if (enabled_) sendActionsForControlEvents(touchInside_ ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside);
  touchInside_ = false;
}

void UIControl::touchesCancelled_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) {
  auto touch = trackedTouch_.lock();
  if (!touch || !touches || !touches->containsObject(touch)) return;
  auto keep = self();
  if (tracking_) cancelTrackingWithEvent(event);
  tracking_ = false;
  trackedTouch_.reset();
  touchInside_ = false;
  setHighlighted(false);
  sendActionsForControlEvents(UIControlEventTouchCancel);
}

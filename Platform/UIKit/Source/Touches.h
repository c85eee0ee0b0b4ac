// Kit-internal: touch delivery between windows, recognisers and views.
#pragma once

#include "Platform/UIKit/Header/UIGestureRecognizer.h"

namespace uikit {

// The touches of a set, in its order.
inline std::vector<Ref<UITouch>> TouchesOf(const Ref<NSSet>& set) {
  std::vector<Ref<UITouch>> out;
  if (!set) return out;
  auto all = set->allObjects();
  for (const id& o : *all)
    if (auto t = as<UITouch>(o)) out.push_back(t);
  return out;
}

// A recogniser takes part in the current touches (the arena).
void Participate(const Ref<UIGestureRecognizer>& r);
bool AnyParticipant();
// Resets recognisers that have finished and whose touches are all up.
void GestureCleanup();
// The view's touch-ups held for recognisers that had not decided.
void ReleaseHeldTouches();
void CancelTouchInView(const Ref<UITouch>& t);
void CancelHeldTouchesOf(const Ref<UIGestureRecognizer>& r);
bool HasHeldTouches(const Ref<UIGestureRecognizer>& r);
// Delivers a touch event in a window: hit tests new touches, gives them to
// recognisers, then to views.
void DispatchTouches(UIWindow* window, const Ref<UIEvent>& event);
// The responder chain of touches that no view takes (the status bar).
void DispatchToApplication(const Ref<UIEvent>& event, const std::vector<Ref<UITouch>>& touches);

}  // namespace uikit

// Fits a view's height above the keyboard of a will-change-frame notice:
// at once to the keyboard's starting top, then, animated as the keyboard
// moves, to its final top; never below the host's bottom.
#pragma once

#include <algorithm>

#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/UIKit/Header/UIView.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace compose_keyboard {

inline void fitAboveKeyboard(const Ref<UIView>& host, const Ref<UIView>& view, const Ref<NSNotification>& n) {
  auto info = n ? n->userInfo() : nullptr;
  if (!host || !view || !info) return;
  auto begin = as<NSValue>(info->objectForKey(UIKeyboardFrameBeginUserInfoKey));
  auto end = as<NSValue>(info->objectForKey(UIKeyboardFrameEndUserInfoKey));
  if (!begin || !end) return;
  const CGRect from = host->convertRect_fromView(begin->CGRectValue(), nullptr);
  const CGRect to = host->convertRect_fromView(end->CGRectValue(), nullptr);
  auto duration = as<NSNumber>(info->objectForKey(UIKeyboardAnimationDurationUserInfoKey));
  auto curve = as<NSNumber>(info->objectForKey(UIKeyboardAnimationCurveUserInfoKey));
  const CGFloat H = host->bounds().size.height;
  const CGFloat y = view->frame().origin.y;
  auto heightFor = [H, y](const CGRect& k) { return std::max<CGFloat>(0, std::min(H - y, k.origin.y - y)); };
  CGRect f = view->frame();
  f.size.height = heightFor(from);
  view->setFrame(f);
  f.size.height = heightFor(to);
  // The view takes taps while it follows the keyboard: a reader moving to
  // it as the keyboard rises gets it, not the field they left.
  const UIViewAnimationOptions options =
      (curve ? static_cast<UIViewAnimationOptions>(curve->integerValue()) << 16 : 0) |
      UIViewAnimationOptionAllowUserInteraction;
  UIView::animateWithDuration_delay_options_animations_completion(
      duration ? duration->doubleValue() : 0.25, 0, options, [view, f] { view->setFrame(f); }, nullptr);
}

}  // namespace compose_keyboard

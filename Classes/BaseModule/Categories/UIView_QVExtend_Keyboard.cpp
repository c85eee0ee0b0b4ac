#include <algorithm>
#include <mutex>
#include <vector>

#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UIScrollView.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace UIView_QVExtend {

namespace {

constexpr NSTimeInterval kInsetSeconds = 0.3;
constexpr const char* kKeyboardSelector = "qvExtendKeyboardWasShown:";

void KeyboardChanged(const id& receiver, id note) {
  if (auto view = as<UIView>(receiver)) qvExtendKeyboardWasShown(view, as<NSNotification>(note));
}

void SetBottomInset(const Ref<UIScrollView>& scroll, CGFloat bottom) {
  UIView::animateWithDuration_animations(kInsetSeconds, [scroll, bottom] {
    const UIEdgeInsets insets{0, 0, bottom, 0};
    scroll->setContentInset(insets);
    scroll->setScrollIndicatorInsets(insets);
  });
}

}  // namespace

void makeContentScrollableBelowView_bottomMargin(const Ref<UIView>& view, const Ref<UIView>& header,
                                                 CGFloat bottomMargin) {
  if (!view || qvExtendGetAutoScrollView(view)) return;
  const CGFloat L = header ? header->frame().origin.y + header->frame().size.height : 0;
  const CGRect B = view->bounds();
  auto scroll = UIScrollView::alloc()->initWithFrame(
      CGRectMake(B.origin.x, B.origin.y + L, B.size.width, B.size.height - L));
  scroll->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  scroll->setTag(kAutoScrollViewTag);
  CGFloat M = 0;
  const std::vector<Ref<UIView>> subviews = view->subviewList();
  for (const auto& sub : subviews) {
    if (sub == header) continue;
    CGRect f = sub->frame();
    const CGFloat bottom = f.origin.y + f.size.height;
    if (bottom < L) continue;
    if (!sub->isHidden()) {
      if (M == 0) scroll->setBackgroundColor(sub->backgroundColor());
      M = std::max(M, bottom);
    }
    sub->removeFromSuperview();
    f.origin.y -= L;
    sub->setFrame(f);
    scroll->addSubview(sub);
  }
  scroll->setContentSize(CGSizeMake(B.size.width, M + bottomMargin - L));
  if (header && header->superview() == view)
    view->insertSubview_belowSubview(scroll, header);
  else
    view->addSubview(scroll);
  scroll->panGestureRecognizer()->setDelaysTouchesBegan(scroll->delaysContentTouches());

  static std::once_flag once;
  std::call_once(once, [] { class_addMethod(UIView::class_(), kKeyboardSelector, &KeyboardChanged); });
  // The centre holds the view weakly: a form released without ending is
  // simply not reached again.
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
      view, kKeyboardSelector, UIKeyboardWillChangeFrameNotification, nullptr);
}

void endMakeContentScrollable(const Ref<UIView>& view) {
  if (view)
    NSNotificationCenter::defaultCenter()->removeObserver_name_object(view, UIKeyboardWillChangeFrameNotification,
                                                                      nullptr);
}

void qvExtendKeyboardWasShown(const Ref<UIView>& view, const Ref<NSNotification>& note) {
  if (!view || !note || !qvExtendGetActiveView(view)) return;
  auto scroll = qvExtendGetAutoScrollView(view);
  auto window = UIApplication::sharedApplication()->keyWindow();
  if (!scroll || !window || window->subviewList().empty()) return;
  const Ref<UIView> top = window->subviewList().back();
  const CGRect R = top->frame();
  auto value = note->userInfo() ? as<NSValue>(note->userInfo()->objectForKey(UIKeyboardFrameEndUserInfoKey)) : nullptr;
  if (!value) return;
  const CGRect K = value->CGRectValue();
  CGFloat edge = 0;
  switch (UIApplication::sharedApplication()->statusBarOrientation()) {
    case 1: edge = K.origin.y; break;
    case 2: edge = R.size.height - K.origin.y - K.size.height; break;
    case 3: edge = R.origin.x + R.size.width - K.origin.x - K.size.width; break;
    case 4: edge = K.origin.x; break;
    default: edge = 0; break;
  }
  const CGRect mine = view->convertRect_toView(view->bounds(), top);
  const CGFloat covered = std::max<CGFloat>(0, mine.origin.y + mine.size.height - edge);
  SetBottomInset(scroll, covered);
}

void qvExtendKeyboardWillBeHidden(const Ref<UIView>& view, const Ref<NSNotification>&) {
  if (auto scroll = qvExtendGetAutoScrollView(view)) SetBottomInset(scroll, 0);
}

Ref<UIScrollView> qvExtendGetAutoScrollView(const Ref<UIView>& view) {
  return view ? as<UIScrollView>(view->viewWithTag(kAutoScrollViewTag)) : nullptr;
}

void flashAutoScrollIndicators(const Ref<UIView>& view) {
  if (auto scroll = qvExtendGetAutoScrollView(view)) scroll->flashScrollIndicators();
}

void updateScrollableSizeToSubView_bottomMargin(const Ref<UIView>& view, const Ref<UIView>& subview,
                                                CGFloat bottomMargin) {
  auto scroll = qvExtendGetAutoScrollView(view);
  if (!scroll || !subview || subview->superview() != scroll) return;
  const CGRect f = subview->frame();
  scroll->setContentSize(CGSizeMake(scroll->bounds().size.width, f.origin.y + f.size.height + bottomMargin));
}

void qvSrollSubviewToCenter_animated(const Ref<UIView>& view, const Ref<UIView>& subview, bool animated) {
  auto scroll = qvExtendGetAutoScrollView(view);
  if (!scroll || !subview || !subview->isDescendantOfView(view) || !subview->superview()) return;
  // The centre in content coordinates: the current offset is already in
  // it, so it is not added again (a scrolled form would overshoot).
  const CGPoint P = subview->superview()->convertPoint_toView(subview->center(), scroll);
  const CGSize S = scroll->bounds().size, C = scroll->contentSize();
  auto clamp = [](CGFloat v, CGFloat most) { return std::max<CGFloat>(0, std::min(v, most)); };
  const CGPoint target =
      CGPointMake(clamp(P.x - S.width / 2, C.width - S.width), clamp(P.y - S.height / 2, C.height - S.height));
  scroll->setContentOffset_animated(target, animated);
}

}  // namespace UIView_QVExtend

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/BaseModule/Views/Header/UIView_UIViewRoundRect.h"

namespace {
// The night reading theme's index.
constexpr uint32_t kNightTheme = 1;
}  // namespace

Ref<QVPopoverStyle> QVPopoverStyle::init() {
  NSObject::init();
  radius = QVLayoutBase::getValuebyIPhone_iPad(6, 6);
  mainColor = UIColor::clearColor();
  secondColor = UIColor::clearColor();
  return self();
}

Ref<NSInvocation> QVViewController::createInvocation(SEL selector) {
  auto signature = NSMethodSignatureForSelector(self(), selector);
  if (!signature) return nullptr;
  auto invocation = NSInvocation::invocationWithMethodSignature(signature);
  invocation->setTarget(self());
  invocation->setSelector(selector);
  invocation->retainArguments();
  return invocation;
}

void QVViewController::popoverController_withSize_toRect_inView(const Ref<QVViewController>& controller, CGSize size,
                                                                CGRect rect, const Ref<UIView>& host) {
  popoverController_withSize_toRect_inView_withDirection_withAnimationStyle_withDismissInvoke(controller, size, rect,
                                                                                             host, -1, 0, nullptr);
}

void QVViewController::popoverController_withSize_toRect_inView_withDirection_withAnimationStyle_withDismissInvoke(
    const Ref<QVViewController>& controller, CGSize size, CGRect rect, const Ref<UIView>& host, int32_t direction,
    int32_t animationStyle, const Ref<NSInvocation>& invocation) {
  doNotMoveWhenShowKeyborad_ = false;
  auto style = QVPopoverStyle::new_();
  style->mainColor = nullptr;
  style->secondColor = nullptr;
  style->splitPointer = false;
  style->useImagePointer = false;
  style->atPopverController = false;
  style->fixedDirection = direction;
  style->animationStyle = animationStyle;
  popoverController_withSize_toRect_inView_andStyle_borderType(controller, size, rect, host, style, 0);
  // Stored after presenting: presenting runs and clears the previous one.
  dismissInvoke_ = invocation;
}

void QVViewController::popoverController_withSize_toRect_inView_andStyle_borderType(
    const Ref<QVViewController>& controller, CGSize size, CGRect rect, const Ref<UIView>& host,
    const Ref<QVPopoverStyle>& style, int32_t borderType) {
  popoverController_withSize_withMaxSize_toRect_inView_andStyle_borderType(controller, size, size, rect, host, style,
                                                                           borderType);
}

void QVViewController::popoverController_withSize_withMaxSize_toRect_inView_andStyle_borderType(
    const Ref<QVViewController>& controller, CGSize size, CGSize maxSize, CGRect rect, const Ref<UIView>& host,
    const Ref<QVPopoverStyle>& givenStyle, int32_t borderType) {
  if (!controller || !host) return;
  Ref<QVPopoverStyle> style = givenStyle ? givenStyle : QVPopoverStyle::new_();
  dismissQVPopoverControllerWithAnimated(false);
  dismissQVModalControllerAnimated(false);
  moveHeight_ = 0;
  changePopPanelFrame_customBackground(CGRectMake(0, 0, size.width, size.height), false);

  PopoverPointerFrame placed;
  CGRect target = rect;
  auto enclosing = host->superview();
  auto outer = enclosing ? enclosing->superview() : nullptr;
  if (style->atPopverController && enclosing && outer) {
    target = host->convertRect_toView(rect, outer);
    placed = UIView_UIViewRoundRect::getPointerFrame_inView_withMaxSize_withMargin_withFixedDirection(
        popControllerPanel_, target, outer, maxSize, 5, style->fixedDirection);
    placed.frame.origin.x -= enclosing->frame().origin.x;
    placed.frame.origin.y -= enclosing->frame().origin.y;
  } else {
    placed = UIView_UIViewRoundRect::getPointerFrame_inView_withMaxSize_withMargin_withFixedDirection(
        popControllerPanel_, rect, host, maxSize, 5, style->fixedDirection);
  }
  changePopPanelFrame_customBackground(placed.frame, false);
  controller->view()->setFrame(popControllerPanel_->bounds());
  popController_ = controller;
  popControllerPanel_->addSubview(controller->view());
  host->addSubview(popControllerPanel_);
  host->bringSubviewToFront(popControllerPanel_);

  auto frameView = controller->backgroundView();
  popSplitPointer_ = style->splitPointer;
  popImagePointer_ = style->useImagePointer;
  frameView->setPointer({placed.pointer.location, placed.pointer.type, style->splitPointer, style->useImagePointer});
  frameView->setBorderType(borderType);
  frameView->setBorderMainColor(style->mainColor);
  frameView->setBorderSecondColor(style->secondColor);
  frameView->setBorderMainWidth(1);
  frameView->setBorderSecondWidth(1);
  frameView->setRoundRadius(style->radius);
  controller->onSetRoundRadius();
  reloadPopoverBorderByTheme();

  if (style->animationStyle == 0)
    popInView(popControllerPanel_);
  else if (style->animationStyle == 1)
    pullDownView(popControllerPanel_);
  oldPopRect_ = target;
}

void QVViewController::changePopPanelFrame_customBackground(CGRect frame, bool customBackground) {
  if (!popControllerPanel_) popControllerPanel_ = QVBackgroundView::new_()->initWithFrame(CGRectZero);
  popControllerPanel_->setFrame(frame);
  popControllerPanel_->setShadowColor(customBackground ? nullptr : UIColor::colorWithWhite_alpha(0, 0.5));
  popControllerPanel_->setRoundRadius(10);
  popControllerPanel_->setFrame(frame);
}

void QVViewController::reloadPopoverBorderByTheme() {
  if (!popController_ || !popController_->supportsNightTheme()) return;
  auto frameView = popController_->backgroundView();
  if (QVReadingSettingsHooks::readingTheme() == kNightTheme) {
    frameView->setBorderMainColor(UIColor::colorWithRed_green_blue_alpha(3 / 255.0, 3 / 255.0, 3 / 255.0, 1));
    frameView->setBorderSecondColor(UIColor::clearColor());
  } else {
    frameView->setBorderMainColor(QVResourceObjects::shareObject()->borderColor());
    frameView->setBorderSecondColor(UIColor::colorWithWhite_alpha(1, 0.4));
  }
}

void QVViewController::pullDownView(const Ref<UIView>& panel) {
  if (!panel) return;
  panel->setClipsToBounds(true);
  const CGRect full = panel->frame();
  CGRect closed = full;
  closed.size.height = 0;
  panel->setFrame(closed);
  UIView::animateWithDuration_animations_completion(
      0.2, [panel, full] { panel->setFrame(full); }, [panel](bool) { panel->setClipsToBounds(false); });
}

void QVViewController::changePopControllerSize_maxSize_animated_animations(CGSize size, CGSize maxSize, bool animated,
                                                                           std::function<void()> animations) {
  if (!popControllerPanel_) return;
  auto panel = popControllerPanel_;
  const CGRect remembered = panel->frame();
  panel->setFrame(CGRectMake(0, 0, size.width, size.height));
  PopoverPointerFrame placed = UIView_UIViewRoundRect::getPointerFrame_inView_withMaxSize_withMargin_withFixedDirection(
      panel, oldPopRect_, panel->superview(), maxSize, 5, -1);
  panel->setFrame(remembered);
  if (animated) {
    Weak<QVViewController> weakMe = self();
    const CGRect target = placed.frame;
    UIView::animateWithDuration_delay_options_animations_completion(
        0.3, 0, 0,
        [weakMe, target, animations] {
          if (auto me = weakMe.lock()) me->changePopPanelFrame_customBackground(target, false);
          if (animations) animations();
        },
        nullptr);
  } else {
    changePopPanelFrame_customBackground(placed.frame, false);
  }
  // The style's arrow flags stay: a resize moves the arrow, not its look.
  if (popController_)
    popController_->backgroundView()->setPointer(
        {placed.pointer.location, placed.pointer.type, popSplitPointer_, popImagePointer_});
}

void QVViewController::changePopControllerSize_animated_animations(CGSize size, bool animated,
                                                                   std::function<void()> animations) {
  changePopControllerSize_maxSize_animated_animations(size, size, animated, std::move(animations));
}

void QVViewController::changePopControllerSize_maxSize_animations(CGSize size, CGSize maxSize,
                                                                  std::function<void()> animations) {
  changePopControllerSize_maxSize_animated_animations(size, maxSize, true, std::move(animations));
}

void QVViewController::changePopControllerSize_animated(CGSize size, bool animated) {
  changePopControllerSize_maxSize_animated_animations(size, size, animated, nullptr);
}

void QVViewController::dismissQVPopoverControllerWithAnimated_withCompletion(bool animated,
                                                                             std::function<void()> completion) {
  if (!popController_) return;
  auto shown = popController_;
  auto runInvoke = [this] {
    if (auto invocation = dismissInvoke_) {
      dismissInvoke_ = nullptr;
      invocation->invoke();
    }
  };
  if (animated) {
    Weak<QVViewController> weakMe = self();
    auto panel = popControllerPanel_;
    popOutView_completion(panel, [weakMe, panel, shown, completion] {
      auto me = weakMe.lock();
      if (!me) return;
      panel->setAlpha(1);
      me->removePopController(shown);
      if (completion) completion();
    });
    runInvoke();
  } else {
    removePopController(shown);
    runInvoke();
    if (completion) completion();
  }
}

void QVViewController::dismissQVPopoverControllerWithAnimated(bool animated) {
  dismissQVPopoverControllerWithAnimated_withCompletion(animated, nullptr);
}

void QVViewController::dismissQVPopoverController() { dismissQVPopoverControllerWithAnimated(false); }

void QVViewController::removePopController(const Ref<QVViewController>& controller) {
  if (!popController_ || controller != popController_) return;
  auto closing = popController_;
  popController_ = nullptr;
  // The popover's own controller hears it close.
  closing->onCloseQVController();
  if (closing->isViewLoaded()) closing->view()->removeFromSuperview();
  if (popControllerPanel_) popControllerPanel_->removeFromSuperview();
}

#include <algorithm>
#include <cmath>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/BaseModule/Header/QVCustomMenuController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/BaseModule/Views/Header/NSMutableArray_StackAdditions.h"
#include "Classes/BaseModule/Views/Header/UIView_UIViewRoundRect.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/UIKit/Header/CATransform3D.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

std::function<void()>& WillAppearChecks() {
  static std::function<void()> checks;
  return checks;
}
bool TopIsCustomMenu(const QVViewController* presenter) {
  auto top = presenter->modalController();
  return top && as<QVCustomMenuController>(top) != nullptr;
}

std::function<bool()>& AlertShownCheck() {
  static std::function<bool()> check;
  return check;
}

constexpr UIViewAutoresizing kFlexibleSize = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
constexpr UIViewAutoresizing kFlexibleMargins = UIViewAutoresizingFlexibleLeftMargin |
                                                UIViewAutoresizingFlexibleRightMargin |
                                                UIViewAutoresizingFlexibleTopMargin |
                                                UIViewAutoresizingFlexibleBottomMargin;
constexpr UIViewAutoresizing kSidePanelMask = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth |
                                              UIViewAutoresizingFlexibleRightMargin |
                                              UIViewAutoresizingFlexibleHeight;

bool IsPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

// The slide time: 0.3 s on a phone, 0.4 s on a tablet.
double SlideDuration() { return IsPad() ? 0.4 : 0.3; }

// Larger than the screen either way up, so a panel starts off-screen.
double OffScreen() {
  const CGSize s = UIScreen::mainScreen()->bounds().size;
  return std::max(s.width, s.height);
}

// The panel's frame at the start of a slide in (or the end of a slide out).
bool SlidFrame(CGRect frame, int32_t side, CGRect* out) {
  switch (side) {
    case kQVSlideTop: frame.origin.y = -frame.size.height; break;
    case kQVSlideRight: frame.origin.x = OffScreen(); break;
    case kQVSlideBottom: frame.origin.y = OffScreen(); break;
    case kQVSlideLeft: frame.origin.x = -frame.size.width; break;
    default: return false;
  }
  *out = frame;
  return true;
}

Ref<CAKeyframeAnimation> ScaleKeyframes(std::initializer_list<double> scales, Ref<NSArray> times,
                                        NSTimeInterval duration) {
  auto animation = CAKeyframeAnimation::animationWithKeyPath("transform"_ns);
  auto values = NSMutableArray::array();
  for (double s : scales) values->addObject(NSValue_CATransform3DAdditions::valueWithCATransform3D(CATransform3DMakeScale(s, s, 1)));
  auto keyed = std::static_pointer_cast<CAKeyframeAnimation>(animation);
  keyed->setValues(values);
  keyed->setKeyTimes(times);
  keyed->setDuration(duration);
  keyed->setFillMode(kCAFillModeForwards.string());
  return keyed;
}

}  // namespace

// ---------------------------------------------------------------- entry

ModalControllerInfo::~ModalControllerInfo() {
  if (modalController && modalController->isViewLoaded()) modalController->view()->removeFromSuperview();
  if (controllerPanel && controllerPanel->superview()) controllerPanel->removeFromSuperview();
  if (blackPanel && blackPanel->superview()) blackPanel->removeFromSuperview();
}

Ref<ModalControllerInfo> ModalControllerInfo::initWithModalController_parentController_slideViewOrientation(
    const Ref<QVViewController>& child, const Ref<QVViewController>& parent, int32_t side) {
  modalController = child;
  parentViewController = parent;
  modalViewSlideOrientation = side;
  controllerPanel = QVBackgroundView::new_()->initWithFrame(CGRectZero);
  blackPanel = UIView::new_()->initWithFrame(CGRectZero);
  blackPanel->setAutoresizingMask(kFlexibleSize);
  blackPanel->setAlpha(0);
  blackPanel->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0, 0, 0, 0.6));
  tapBlackViewGesture = std::static_pointer_cast<UITapGestureRecognizer>(
      UITapGestureRecognizer::alloc()->initWithTarget_action(nullptr, SEL()));
  tapBlackViewGesture->setEnabled(false);
  blackPanel->addGestureRecognizer(tapBlackViewGesture);
  return self();
}

// ------------------------------------------------------------ appearance

void QVViewController::setWillAppearChecks(std::function<void()> checks) { WillAppearChecks() = std::move(checks); }

namespace {
QVViewController::ControllerAnswer& ShellActive() {
  static QVViewController::ControllerAnswer answer;
  return answer;
}
QVViewController::ControllerAnswer& ShellMain() {
  static QVViewController::ControllerAnswer answer;
  return answer;
}
}  // namespace

void QVViewController::setShellControllers(ControllerAnswer active, ControllerAnswer main) {
  ShellActive() = std::move(active);
  ShellMain() = std::move(main);
}
Ref<UIViewController> QVViewController::shellActiveViewController() {
  return ShellActive() ? ShellActive()() : nullptr;
}
Ref<UIViewController> QVViewController::shellMainViewController() { return ShellMain() ? ShellMain()() : nullptr; }
void QVViewController::setAlertShownCheck(std::function<bool()> check) { AlertShownCheck() = std::move(check); }
bool QVViewController::alertShown() {
  auto& check = AlertShownCheck();
  return check && check();
}

void QVViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  if (auto checks = WillAppearChecks()) checks();
}

bool QVViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) {
  if (auto check = AlertShownCheck(); check && check())
    return orientation == UIApplication::sharedApplication()->statusBarOrientation();
  if (IsPad()) return true;
  return orientation == UIInterfaceOrientationPortrait;
}

void QVViewController::willRotateToInterfaceOrientation_duration(UIInterfaceOrientation orientation,
                                                                 NSTimeInterval duration) {
  UIViewController::willRotateToInterfaceOrientation_duration(orientation, duration);
  if (auto child = modalController()) child->willRotateToInterfaceOrientation_duration(orientation, duration);
}

// ------------------------------------------------------------ the stack

Ref<ModalControllerInfo> QVViewController::topModalInfo() const {
  return modalStack_ ? std::static_pointer_cast<ModalControllerInfo>(NSMutableArray_StackAdditions::top(modalStack_))
                     : nullptr;
}
Ref<QVViewController> QVViewController::modalController() const {
  auto top = topModalInfo();
  return top ? top->modalController : nullptr;
}
Ref<QVBackgroundView> QVViewController::controllerPanel() const {
  auto top = topModalInfo();
  return top ? top->controllerPanel : nullptr;
}
Ref<UIView> QVViewController::blackPanel() const {
  auto top = topModalInfo();
  return top ? top->blackPanel : nullptr;
}
Ref<UITapGestureRecognizer> QVViewController::tapBlackViewGesture() const {
  auto top = topModalInfo();
  return top ? top->tapBlackViewGesture : nullptr;
}
int32_t QVViewController::modelViewSlideOrientation() const {
  auto top = topModalInfo();
  return top ? top->modalViewSlideOrientation : 0;
}
bool QVViewController::canTapDismissModal() const {
  auto top = topModalInfo();
  return top && top->canTapDismissModal;
}

// ------------------------------------------------------------ presenting

void QVViewController::modalController_withRect_roundRect_inView(const Ref<QVViewController>& child, CGRect rect,
                                                                 bool roundRect, const Ref<UIView>& host) {
  modalController_withRect_roundRect_inView_canTapDismissModal(child, rect, roundRect, host, true);
}

void QVViewController::modalController_withRect_roundRect_inView_canTapDismissModal(
    const Ref<QVViewController>& child, CGRect rect, bool roundRect, const Ref<UIView>& host, bool tap) {
  modalController_withRect_roundRect_inView_canTapDismissModal_customBackground(child, rect, roundRect, host, tap,
                                                                                false);
}

void QVViewController::modalController_withRect_roundRect_inView_canTapDismissModal_customBackground(
    const Ref<QVViewController>& child, CGRect rect, bool roundRect, const Ref<UIView>& host, bool tap,
    bool customBackground) {
  modalController_withRect_roundRect_inView_canTapDismissModal_customBackground_moveWhenShowKeyborad(
      child, rect, roundRect, host, tap, customBackground, false);
}

void QVViewController::modalController_withRect_roundRect_inView_canTapDismissModal_customBackground_moveWhenShowKeyborad(
    const Ref<QVViewController>& child, CGRect rect, bool roundRect, const Ref<UIView>& host, bool tap,
    bool customBackground, bool moveWithKeyboard) {
  modalController_withRect_roundRect_inView_from_autoresizingMask_canTapDismissModal_customBackground_moveWhenShowKeyborad_showBlackPanel(
      child, rect, roundRect, host, kQVSlideBottom, kFlexibleMargins, tap, customBackground, moveWithKeyboard, false);
}

void QVViewController::modalController_withRect_roundRect_inView_from_autoresizingMask_canTapDismissModal_customBackground_moveWhenShowKeyborad(
    const Ref<QVViewController>& child, CGRect rect, bool roundRect, const Ref<UIView>& host, int32_t side,
    UIViewAutoresizing mask, bool tap, bool customBackground, bool moveWithKeyboard) {
  modalController_withRect_roundRect_inView_from_autoresizingMask_canTapDismissModal_customBackground_moveWhenShowKeyborad_showBlackPanel(
      child, rect, roundRect, host, side, mask, tap, customBackground, moveWithKeyboard, false);
}

void QVViewController::modalController_withRect_roundRect_inView_from_autoresizingMask_canTapDismissModal_customBackground_moveWhenShowKeyborad_showBlackPanel(
    const Ref<QVViewController>& child, CGRect rect, bool roundRect, const Ref<UIView>& host, int32_t side,
    UIViewAutoresizing mask, bool tap, bool customBackground, bool moveWithKeyboard, bool showBlackPanel) {
  if (!child || !host) return;
  auto me = self();
  if (!modalStack_) modalStack_ = NSMutableArray::array();
  auto entry = ModalControllerInfo::alloc()->initWithModalController_parentController_slideViewOrientation(child, me,
                                                                                                           side);
  entry->tapBlackViewGesture->addTarget_action(me, SEL("onTappedBlackPanel:"));
  NSMutableArray_StackAdditions::push(modalStack_, entry);

  child->setModalingController(me);
  doNotMoveWhenShowKeyborad_ = !moveWithKeyboard;
  entry->canTapDismissModal = tap;
  lastInterfaceOrientation_ = -1;

  if (showBlackPanel || !tap) {
    entry->blackPanel->setFrame(host->bounds());
    host->addSubview(entry->blackPanel);
    entry->blackPanel->setAlpha(1);
  }
  changePanelFrame_customBackground(rect, customBackground);
  const auto& panel = entry->controllerPanel;
  child->view()->setFrame(panel->bounds());
  panel->addSubview(child->view());
  panel->setAutoresizingMask(mask);
  host->addSubview(panel);

  auto frameView = child->backgroundView();
  frameView->setRoundRadius(roundRect ? QVLayoutBase::getValuebyIPhone_iPad(6, 6) : 0);
  frameView->setBorderMainColor(QVResourceObjects::shareObject()->borderColor());
  frameView->setBorderMainWidth(1);
  frameView->setBorderType(customBackground ? 0 : 1);
  child->onSetRoundRadius();

  const int32_t style = child->qvModalPresentStyle();
  if (style == kQVModalPresentSlide || (!tap && style != kQVModalPresentAlert && style != kQVModalPresentPop))
    slideInView_from(panel, side);
  else if (!tap && style == kQVModalPresentAlert)
    alertInView(panel);
  else
    popInView(panel);

  if (tap && showBlackPanel) entry->tapBlackViewGesture->setEnabled(true);
}

void QVViewController::modalRightSideController(const Ref<QVViewController>& child) {
  if (!child) return;
  dismissQVModalControllerWithAnimated(false);
  child->setQvModalPresentStyle(kQVModalPresentSlide);
  const CGRect b = view()->bounds();
  const float w = static_cast<float>(b.size.width);
  const CGRect rect = CGRectMake(std::floor(0.45f * w), 0, std::floor(0.55f * w), b.size.height);
  modalController_withRect_roundRect_inView_from_autoresizingMask_canTapDismissModal_customBackground_moveWhenShowKeyborad(
      child, rect, false, view(), kQVSlideRight, kSidePanelMask, false, false, false);
}

void QVViewController::modalControllerWithFullScreen(const Ref<QVViewController>& child) {
  if (!child) return;
  dismissQVModalControllerWithAnimated(false);
  child->setQvModalPresentStyle(kQVModalPresentSlide);
  modalController_withRect_roundRect_inView_from_autoresizingMask_canTapDismissModal_customBackground_moveWhenShowKeyborad(
      child, view()->bounds(), false, view(), kQVSlideBottom, kSidePanelMask, false, false, false);
}

// ------------------------------------------------------------ dismissing

void QVViewController::dismissOnlyQVModalControllerAnimated_withCompletion_to(bool animated,
                                                                              std::function<void()> completion,
                                                                              int32_t side) {
  auto top = topModalInfo();
  if (!top) return;
  if (!animated) {
    removeModalController(top->modalController);
    if (completion) completion();
  } else {
    Weak<QVViewController> weakMe = self();
    auto finish = [weakMe, completion] {
      auto me = weakMe.lock();
      if (!me) return;
      // Whatever is on top when the exit ends.
      me->removeModalController(me->modalController());
      if (completion) completion();
    };
    const bool slides = top->modalController->qvModalPresentStyle() == kQVModalPresentSlide;
    if (slides)
      slideOutView_completion_to(top->controllerPanel, finish, side);
    else if (top->canTapDismissModal)
      popOutView_completion(top->controllerPanel, finish);
    else
      alertOutView_completion(top->controllerPanel, finish);
  }
  lastInterfaceOrientation_ = -1;
}

void QVViewController::dismissOnlyQVModalControllerAnimated_withCompletion(bool animated,
                                                                           std::function<void()> completion) {
  dismissOnlyQVModalControllerAnimated_withCompletion_to(animated, std::move(completion), modelViewSlideOrientation());
}

void QVViewController::dismissQVModalControllerAnimated(bool animated) {
  dismissOnlyQVModalControllerAnimated_withCompletion(animated, nullptr);
}

void QVViewController::dismissQVModalControllerWithAnimated_to(bool animated, int32_t side) {
  dismissOnlyQVModalControllerAnimated_withCompletion_to(animated, nullptr, side);
  dismissViewControllerAnimated_completion(animated, nullptr);
}

void QVViewController::dismissQVModalControllerWithAnimated(bool animated) {
  dismissQVModalControllerWithAnimated_to(animated, modelViewSlideOrientation());
}

void QVViewController::dismissQVModalController() { dismissQVModalControllerWithAnimated(true); }

void QVViewController::removeModalController(const Ref<QVViewController>& child) {
  auto top = topModalInfo();
  if (!top || !child || top->modalController != child) return;
  if (top->blackPanel) top->blackPanel->removeFromSuperview();
  child->onCloseQVController();
  NSMutableArray_StackAdditions::pop(modalStack_);
}

void QVViewController::onTappedBlackPanel(const Ref<UIGestureRecognizer>& recognizer) {
  // A custom menu answers a tap around it as its own cancel, so the alert
  // queue that shows it hears of the dismissal.
  if (TopIsCustomMenu(this)) {
    if (recognizer) recognizer->setEnabled(false);
    return modalController()->onTappedBlackPanel(recognizer);
  }
  if (recognizer) recognizer->setEnabled(false);
  dismissQVModalControllerWithAnimated(true);
}

void QVViewController::tapOnBlackPanel(const Ref<UIGestureRecognizer>& recognizer) {
  onTappedBlackPanel(recognizer);
}

// -------------------------------------------------------------- geometry

void QVViewController::changePanelFrame_customBackground(CGRect frame, bool customBackground) {
  auto panel = controllerPanel();
  if (!panel) return;
  panel->setFrame(frame);
  panel->setShadowColor(customBackground ? nullptr : UIColor::colorWithWhite_alpha(0, 0.5));
  panel->setRoundRadius(10);
  panel->setFrame(frame);
}

void QVViewController::changePanelFrame(CGRect frame) { changePanelFrame_customBackground(frame, false); }

void QVViewController::changeModalControllerFrame(CGRect frame) {
  if (auto panel = controllerPanel()) panel->setFrame(frame);
}

void QVViewController::changeControllerSize_animated_animations(CGSize size, bool animated,
                                                                std::function<void()> animations) {
  auto panel = controllerPanel();
  // No modal panel but a popover: the popover's panel is the one to resize
  // (it would otherwise keep its size and lose its arrow).
  if (!panel && popController_) {
    changePopControllerSize_animated_animations(size, animated, std::move(animations));
    return;
  }
  PopoverPointerFrame placed{};
  CGRect target = panel ? panel->frame() : CGRectZero;
  if (panel) {
    const CGRect remembered = panel->frame();
    panel->setFrame(CGRectMake(0, 0, size.width, size.height));
    placed = UIView_UIViewRoundRect::getPointerFrame_inView_withMargin_withFixedDirection(panel, oldPopRect_,
                                                                                          panel->superview(), 5, -1);
    panel->setFrame(remembered);
    target = placed.frame;
  }
  Weak<QVViewController> weakMe = self();
  if (animated) {
    UIView::animateWithDuration_delay_options_animations_completion(
        0.3, 0, 0,
        [weakMe, target, panel, animations] {
          if (auto me = weakMe.lock(); me && panel) me->changePanelFrame(target);
          if (animations) animations();
        },
        nullptr);
  } else if (panel) {
    changePanelFrame(target);
  }
  if (popController_) popController_->backgroundView()->setPointer(placed.pointer);
}

void QVViewController::changeControllerSize_animated(CGSize size, bool animated) {
  changeControllerSize_animated_animations(size, animated, nullptr);
}

// ------------------------------------------------------------ animations

void QVViewController::alertInView(const Ref<UIView>& panel) {
  if (!panel) return;
  if (auto tap = tapBlackViewGesture(); tap && TopIsCustomMenu(this)) tap->setEnabled(true);
  auto zoom = ScaleKeyframes({0.1, 1.1, 0.95, 1.0},
                             NSArray::of({NSNumber::numberWithDouble(0), NSNumber::numberWithDouble(0.5),
                                          NSNumber::numberWithDouble(0.8), NSNumber::numberWithDouble(1.0)}),
                             0.3);
  auto ease = CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut.string());
  zoom->setTimingFunctions(NSArray::of({id(ease), id(ease), id(ease)}));
  panel->layer()->addAnimation_forKey(zoom, "transform"_ns);
  auto dim = blackPanel();
  panel->setAlpha(0);
  if (dim) dim->setAlpha(0);
  UIView::animateWithDuration_animations(0.15, [panel, dim] {
    panel->setAlpha(1);
    if (dim) dim->setAlpha(1);
  });
}

void QVViewController::alertOutView_completion(const Ref<UIView>& panel, std::function<void()> completion) {
  auto dim = blackPanel();
  UIView::animateWithDuration_delay_options_animations_completion(
      0.2, 0, UIViewAnimationOptionCurveEaseOut,
      [panel, dim] {
        if (panel) panel->setAlpha(0);
        if (dim) dim->setAlpha(0);
      },
      [completion](bool) {
        if (completion) completion();
      });
}

void QVViewController::popInView(const Ref<UIView>& panel) {
  if (!panel) return;
  auto pop = ScaleKeyframes({0.99, 1.01, 0.99, 1.0},
                            NSArray::of({NSNumber::numberWithDouble(0), NSNumber::numberWithDouble(1.0 / 3),
                                         NSNumber::numberWithDouble(2.0 / 3), NSNumber::numberWithDouble(1.0)}),
                            0.2);
  pop->setRemovedOnCompletion(true);
  panel->layer()->addAnimation_forKey(pop, "transform"_ns);
  panel->setAlpha(0);
  UIView::animateWithDuration_animations(0.2, [panel] { panel->setAlpha(1); });
}

void QVViewController::popOutView_completion(const Ref<UIView>& panel, std::function<void()> completion) {
  UIView::animateWithDuration_delay_options_animations_completion(
      0.2, 0, UIViewAnimationOptionCurveEaseOut,
      [panel] {
        if (panel) panel->setAlpha(0);
      },
      [completion](bool) {
        if (completion) completion();
      });
}

void QVViewController::slideInView_from(const Ref<UIView>& panel, int32_t side) {
  if (!panel) return;
  if (auto tap = tapBlackViewGesture()) tap->setEnabled(side == kQVSlideRight || TopIsCustomMenu(this));
  const CGRect final = panel->frame();
  CGRect start;
  if (side == kQVSlideNone)
    panel->setAlpha(0);
  else if (SlidFrame(final, side, &start))
    panel->setFrame(start);
  auto dim = blackPanel();
  if (dim) dim->setAlpha(0);
  const double d = SlideDuration();
  UIView::animateWithDuration_delay_options_animations_completion(
      d, 0, UIViewAnimationOptionAllowUserInteraction,
      [panel, final, side] {
        panel->setFrame(final);
        if (side == kQVSlideNone) panel->setAlpha(1);
      },
      nullptr);
  UIView::animateWithDuration_animations(0.7 * d, [panel, dim] {
    if (dim) dim->setAlpha(1);
    panel->setAlpha(1);
  });
}

void QVViewController::slideOutView_completion_to(const Ref<UIView>& panel, std::function<void()> completion,
                                                  int32_t side) {
  const double d = SlideDuration();
  auto dim = blackPanel();
  if (panel) {
    CGRect end;
    if (SlidFrame(panel->frame(), side, &end))
      UIView::animateWithDuration_delay_options_animations_completion(
          d, 0, UIViewAnimationOptionLayoutSubviews, [panel, end] { panel->setFrame(end); }, nullptr);
  }
  const double fadeTo = IsPad() ? 0 : 0.6;
  UIView::animateWithDuration_delay_options_animations_completion(
      0.7 * d, 0.3 * d, UIViewAnimationOptionCurveLinear,
      [panel, dim, fadeTo] {
        if (dim) dim->setAlpha(0);
        if (panel) panel->setAlpha(fadeTo);
      },
      [completion](bool) {
        if (completion) completion();
      });
}

// -------------------------------------------------------------- keyboard

Ref<QVBackgroundView> QVViewController::keyboardPanel() const {
  if (popController_ && popControllerPanel_) return popControllerPanel_;
  return controllerPanel();
}

void QVViewController::keyboardWillChangeFrame(const Ref<NSNotification>& notification) {
  if (doNotMoveWhenShowKeyborad_) return;
  if (!popController_ && !modalController()) return;
  if (popController_ && popController_->doNotMoveWhenShowKeyborad()) return;
  if (auto child = modalController(); child && child->doNotMoveWhenShowKeyborad()) return;
  auto panel = keyboardPanel();
  auto info = notification ? notification->userInfo() : nullptr;
  if (!panel || !info) return;
  auto duration = std::dynamic_pointer_cast<NSNumber>(info->objectForKey(UIKeyboardAnimationDurationUserInfoKey));
  auto endValue = std::dynamic_pointer_cast<NSValue>(info->objectForKey(UIKeyboardFrameEndUserInfoKey));
  if (!duration || !endValue) return;
  const CGRect keyboard = endValue->CGRectValue();
  if (std::isinf(keyboard.origin.y)) return;
  CGRect frame = panel->frame();
  const double centred = std::round(static_cast<float>((keyboard.origin.y - frame.size.height) / 2));
  frame.origin.y = std::max({frame.origin.y - keyboard.size.height, centred, 0.0});
  const NSInteger orientation = UIApplication::sharedApplication()->statusBarOrientation();
  if (orientation == lastInterfaceOrientation_) {
    UIView::animateWithDuration_animations(0.25, [panel, frame] { panel->setFrame(frame); });
  } else {
    lastInterfaceOrientation_ = orientation;
    panel->setFrame(frame);
  }
}

void QVViewController::didKeyboardShow(const Ref<NSNotification>& notification) {
  if (doNotMoveWhenShowKeyborad_) return;
  if (!popController_ && !modalController()) return;
  auto panel = keyboardPanel();
  auto info = notification ? notification->userInfo() : nullptr;
  if (!panel || !info || !info->objectForKey(UIKeyboardAnimationDurationUserInfoKey)) return;
  auto endValue = std::dynamic_pointer_cast<NSValue>(info->objectForKey(UIKeyboardFrameEndUserInfoKey));
  if (!endValue) return;
  const CGSize k = endValue->CGRectValue().size;
  const double overlap = CGRectGetMaxY(panel->frame()) - (view()->bounds().size.height - std::min(k.width, k.height));
  if (overlap > 0) {
    moveHeight_ = overlap;
    CGRect f = panel->frame();
    f.origin.y -= overlap;
    panel->setFrame(f);
  } else {
    moveHeight_ = 0;
  }
}

void QVViewController::didKeyboardHide() {
  auto panel = keyboardPanel();
  if (!panel || moveHeight_ <= 0) return;
  CGRect f = panel->frame();
  f.origin.y += moveHeight_;
  panel->setFrame(f);
}

namespace UIViewController_QVExtend {
bool isModaling(const Ref<UIViewController>& controller) {
  if (!controller) return false;
  if (controller->presentedViewController()) return true;
  if (auto screen = std::dynamic_pointer_cast<QVViewController>(controller)) return screen->modalController() != nullptr;
  return false;
}
}  // namespace UIViewController_QVExtend

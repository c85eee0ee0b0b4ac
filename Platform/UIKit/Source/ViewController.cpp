// View controllers: the lazy view, appearance and rotation callbacks, the
// window's root, full-screen presentation, and the navigation stack.
#include <algorithm>

#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/UIKit/Header/UIViewController.h"
#include "Platform/UIKit/Source/Internal.h"

namespace {

constexpr double kPresentDuration = 0.3;
constexpr double kPushDuration = 0.35;
constexpr CGFloat kBarHeight = 44;
constexpr UIViewAutoresizing kFill = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;

// The view loadView makes (its layout reaches the controller as any
// controller's view's does).
class UIControllerView : public UIView {
  NS_CLASS(UIControllerView, UIView)
};

Ref<UIViewController> TopPresented(Ref<UIViewController> c) {
  while (c && c->presentedViewController()) c = c->presentedViewController();
  return c;
}

bool CoversPresenter(UIModalPresentationStyle s) {
  return s != UIModalPresentationOverFullScreen && s != UIModalPresentationOverCurrentContext &&
         s != UIModalPresentationCustom;
}

}  // namespace

// ------------------------------------------------------------ controller

UIViewController::UIViewController() { installWindowHooks(); }

UIViewController::~UIViewController() = default;

void UIViewController::registerMethods(NSMethodTable& t) {
  t.add("view", &UIViewController::view);
  t.add("setNeedsStatusBarAppearanceUpdate", &UIViewController::setNeedsStatusBarAppearanceUpdate);
}

Ref<UIViewController> UIViewController::initWithCoder(const id&) {
  NSLog("UIViewController: controllers are built in code; initWithCoder answers nil");
  return nullptr;
}

Ref<UIView> UIViewController::view() {
  if (!view_ && !loadingView_) {
    auto keep = self();
    loadingView_ = true;
    loadView();
    if (!view_) UIViewController::loadView();
    loadingView_ = false;
    viewDidLoad();
  }
  return view_;
}

void UIViewController::loadView() {
  auto v = UIControllerView::alloc();
  v->initWithFrame(UIScreen::mainScreen()->bounds());
  setView(v);
}

void UIViewController::setView(const Ref<UIView>& v) {
  if (view_ == v) return;
  if (view_ && view_->viewDelegate().lock().get() == this) view_->setViewDelegate(Weak<UIResponder>());
  view_ = v;
  if (v) v->setViewDelegate(self());
}

Ref<UIResponder> UIViewController::nextResponder() const {
  if (view_ && view_->superview()) return view_->superview();
  if (auto p = presenting_.lock()) return p;
  return nullptr;
}

void UIViewController::setTitle(const Ref<NSString>& t) {
  title_ = t;
  if (navigationItem_ && !navigationItem_->title()) navigationItem_->setTitle(t);
  else if (navigationItem_) navigationItem_->setTitle(t);
}

Ref<UINavigationItem> UIViewController::navigationItem() {
  if (!navigationItem_) navigationItem_ = UINavigationItem::alloc()->initWithTitle(title_);
  return navigationItem_;
}

UIInterfaceOrientationMask UIViewController::supportedInterfaceOrientations() {
  return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad
             ? UIInterfaceOrientationMaskAll
             : UIInterfaceOrientationMaskAllButUpsideDown;
}

UIInterfaceOrientation UIViewController::preferredInterfaceOrientationForPresentation() {
  return UIApplication::sharedApplication()->statusBarOrientation();
}

UIInterfaceOrientation UIViewController::interfaceOrientation() const {
  return UIApplication::sharedApplication()->statusBarOrientation();
}

void UIViewController::setNeedsStatusBarAppearanceUpdate() {
  auto app = UIApplication::sharedApplication();
  Ref<UIViewController> top = self();
  if (auto w = app->keyWindow(); w && w->rootViewController()) top = TopPresented(w->rootViewController());
  app->setStatusBarStyle(top->preferredStatusBarStyle());
  app->setStatusBarHidden(top->prefersStatusBarHidden());
}

// ----------------------------------------------------------- containment

Ref<NSArray> UIViewController::childViewControllers() const {
  std::vector<id> v(children_.begin(), children_.end());
  return NSArray::arrayWithVector(std::move(v));
}

void UIViewController::addChildViewController(const Ref<UIViewController>& child) {
  if (!child || child.get() == this) return;
  if (auto p = child->parent_.lock()) {
    if (p.get() == this) return;
    child->removeFromParentViewController();
  }
  child->willMoveToParentViewController(self());
  child->parent_ = self();
  children_.push_back(child);
}

void UIViewController::removeFromParentViewController() {
  auto p = parent_.lock();
  if (!p) return;
  auto keep = self();
  auto& v = p->children_;
  v.erase(std::remove(v.begin(), v.end(), keep), v.end());
  parent_.reset();
  didMoveToParentViewController(nullptr);
}

Ref<UINavigationController> UIViewController::navigationController() const {
  for (auto p = parent_.lock(); p; p = p->parent_.lock())
    if (auto n = as<UINavigationController>(p)) return n;
  if (auto pres = presenting_.lock()) {
    if (auto n = as<UINavigationController>(pres)) return n;
    return pres->navigationController();
  }
  return nullptr;
}

Ref<NSArray> UIViewController::shownChildren() const {
  auto out = NSMutableArray::array();
  for (auto& c : children_)
    if (c->isViewLoaded() && view_ && c->view_->isDescendantOfView(view_)) out->addObject(c);
  return out;
}

// ------------------------------------------------------------ appearance

void UIViewController::beginAppearance(bool appearing, bool animated) {
  auto keep = self();
  if (appearing) {
    if (appearState_ == 1 || appearState_ == 2) return;
    view();
    appearState_ = 1;
    appearAnimated_ = animated;
    viewWillAppear(animated);
  } else {
    if (appearState_ == 0 || appearState_ == 3) return;
    appearState_ = 3;
    appearAnimated_ = animated;
    viewWillDisappear(animated);
  }
  auto children = shownChildren();
  for (const id& o : *children) std::static_pointer_cast<UIViewController>(o)->beginAppearance(appearing, animated);
  appearanceDidBegin(appearing, animated);
}

void UIViewController::endAppearance() {
  auto keep = self();
  if (appearState_ == 1) {
    appearState_ = 2;
    viewDidAppear(appearAnimated_);
  } else if (appearState_ == 3) {
    appearState_ = 0;
    viewDidDisappear(appearAnimated_);
  } else {
    return;
  }
  auto children = shownChildren();
  for (const id& o : *children) std::static_pointer_cast<UIViewController>(o)->endAppearance();
  appearanceDidEnd(appearState_ == 2);
}

void UIViewController::forwardRotation(UIInterfaceOrientation o, NSTimeInterval duration, int phase) {
  auto keep = self();
  switch (phase) {
    case 0:
      willRotateToInterfaceOrientation_duration(o, duration);
      break;
    case 1:
      willAnimateRotationToInterfaceOrientation_duration(o, duration);
      break;
    default:
      didRotateFromInterfaceOrientation(o);
      break;
  }
  auto children = shownChildren();
  for (const id& c : *children) std::static_pointer_cast<UIViewController>(c)->forwardRotation(o, duration, phase);
  if (presented_) presented_->forwardRotation(o, duration, phase);
}

void UIViewController::installWindowHooks() {
  static bool done = false;
  if (done) return;
  done = true;
  auto& hooks = UIWindow::controllerHooks();
  hooks.rootChanged = [](const Ref<UIWindow>& window, const Ref<UIViewController>& old, const Ref<UIViewController>& now) {
    if (old) {
      old->beginAppearance(false, false);
      if (old->isViewLoaded()) old->view()->removeFromSuperview();
      old->endAppearance();
    }
    if (now) {
      auto v = now->view();
      v->setFrame(window->bounds());
      v->setAutoresizingMask(kFill);
      now->beginAppearance(true, false);
      window->insertSubview_atIndex(v, 0);
      now->endAppearance();
    }
  };
  hooks.supportedOrientations = [](const Ref<UIViewController>& root) -> NSUInteger {
    auto top = TopPresented(root);
    if (!top->shouldAutorotate()) return 1u << UIApplication::sharedApplication()->statusBarOrientation();
    return top->supportedInterfaceOrientations();
  };
  hooks.rotate = [](const Ref<UIViewController>& root, NSInteger o, double duration, bool did) {
    static UIInterfaceOrientation from = UIInterfaceOrientationPortrait;
    const auto to = static_cast<UIInterfaceOrientation>(o);
    if (!did) {
      from = UIApplication::sharedApplication()->statusBarOrientation();
      root->forwardRotation(to, duration, 0);
      return;
    }
    root->forwardRotation(to, duration, 1);
    Weak<UIViewController> weak = root;
    const UIInterfaceOrientation was = from;
    RunLoop::main().schedule(duration, [weak, was] {
      if (auto r = weak.lock()) r->forwardRotation(was, 0, 2);
    });
  };
}

// ---------------------------------------------------------- presentation

void UIViewController::presentViewController_animated_completion(const Ref<UIViewController>& controller, bool animated,
                                                                 std::function<void()> completion) {
  UIKIT_MAIN_THREAD("UIViewController::presentViewController");
  if (!controller) return;
  auto me = self();
  if (presented_) {
    ProgrammingFaults::report("uikit", "presenting a controller from one that already presents another");
    return;
  }
  if (controller->presenting_.lock() || controller->parent_.lock() || controller.get() == this) {
    ProgrammingFaults::report("uikit", "presenting a controller that is already shown");
    return;
  }
  auto window = isViewLoaded() ? view_->window() : nullptr;
  if (!window) {
    ProgrammingFaults::report("uikit", "presenting from a controller whose view is not in a window");
    return;
  }
  if (transitioning_) {
    ProgrammingFaults::report("uikit", "presenting while a presentation or dismissal runs");
    return;
  }
  presented_ = controller;
  controller->presenting_ = me;
  controller->beingPresented_ = true;
  transitioning_ = true;
  const bool covers = CoversPresenter(controller->presentationStyle_);
  auto v = controller->view();
  const CGRect full = window->bounds();
  v->setAutoresizingMask(kFill);
  if (covers) beginAppearance(false, animated);
  controller->beginAppearance(true, animated);
  window->addSubview(v);
  auto end = [me, controller, covers, completion] {
    me->transitioning_ = false;
    if (covers) me->endAppearance();
    controller->endAppearance();
    controller->beingPresented_ = false;
    if (completion) completion();
  };
  if (!animated || !UIView::areAnimationsEnabled()) {
    v->setFrame(full);
    end();
    return;
  }
  if (controller->transitionStyle_ == UIModalTransitionStyleCrossDissolve) {
    v->setFrame(full);
    v->setAlpha(0);
    UIView::animateWithDuration_animations_completion(kPresentDuration, [v] { v->setAlpha(1); }, [end](bool) { end(); });
  } else {
    v->setFrame(CGRectOffset(full, 0, full.size.height));
    UIView::animateWithDuration_animations_completion(kPresentDuration, [v, full] { v->setFrame(full); },
                                                      [end](bool) { end(); });
  }
}

void UIViewController::dismissViewControllerAnimated_completion(bool animated, std::function<void()> completion) {
  UIKIT_MAIN_THREAD("UIViewController::dismissViewController");
  auto me = self();
  if (!presented_) {
    // The presented controller asks its presenter.
    if (auto p = presenting_.lock()) p->dismissViewControllerAnimated_completion(animated, std::move(completion));
    return;
  }
  if (transitioning_) {
    ProgrammingFaults::report("uikit", "dismissing while a presentation or dismissal runs");
    return;
  }
  auto gone = presented_;
  // Controllers the presented one presents go with it, silently.
  for (auto c = gone->presented_; c; c = c->presented_) {
    if (c->isViewLoaded()) c->view()->removeFromSuperview();
  }
  transitioning_ = true;
  gone->beingDismissed_ = true;
  const bool covers = CoversPresenter(gone->presentationStyle_);
  gone->beginAppearance(false, animated);
  if (covers) beginAppearance(true, animated);
  auto v = gone->view();
  auto end = [me, gone, covers, completion, v] {
    v->removeFromSuperview();
    for (auto c = gone; c;) {
      auto next = c->presented_;
      c->presented_ = nullptr;
      if (next) next->presenting_.reset();
      c = next;
    }
    me->presented_ = nullptr;
    gone->presenting_.reset();
    me->transitioning_ = false;
    gone->endAppearance();
    if (covers) me->endAppearance();
    gone->beingDismissed_ = false;
    if (completion) completion();
  };
  if (!animated || !UIView::areAnimationsEnabled()) {
    end();
    return;
  }
  const CGRect f = v->frame();
  if (gone->transitionStyle_ == UIModalTransitionStyleCrossDissolve)
    UIView::animateWithDuration_animations_completion(kPresentDuration, [v] { v->setAlpha(0); }, [end](bool) { end(); });
  else
    UIView::animateWithDuration_animations_completion(
        kPresentDuration, [v, f] { v->setFrame(CGRectOffset(f, 0, f.size.height)); }, [end](bool) { end(); });
}

// ------------------------------------------------------------ navigation

UINavigationController::UINavigationController() { implements(&UINavigationBarDelegate::navigationBar_shouldPopItem); }

namespace {

// The edge swipe's default delegate: it begins only when a pop can.
class EdgePopGate : public NSObject, public UIGestureRecognizerDelegate {
  NS_CLASS(EdgePopGate, NSObject)
 public:
  Weak<UINavigationController> nav;
  EdgePopGate() { implements(&UIGestureRecognizerDelegate::gestureRecognizerShouldBegin); }
  bool gestureRecognizerShouldBegin(const Ref<UIGestureRecognizer>&) override {
    auto n = nav.lock();
    return n && n->canPopInteractively();
  }
};

constexpr CGFloat kSwipeFlick = 500;  // points a second

}  // namespace

void UINavigationController::registerMethods(NSMethodTable& t) {
  t.add("popViewControllerAnimated:", &UINavigationController::popViewControllerAnimated);
  t.add("edgeSwiped:", &UINavigationController::edgeSwiped);
}

Ref<UINavigationController> UINavigationController::initWithRootViewController(const Ref<UIViewController>& root) {
  if (root) {
    addChildViewController(root);
    stack_.push_back(root);
    navigationBar()->setItems(NSArray::of({root->navigationItem()}));
    root->didMoveToParentViewController(self());
  }
  return self();
}

Ref<UINavigationBar> UINavigationController::navigationBar() {
  if (!bar_) {
    bar_ = UINavigationBar::new_();
    bar_->setDelegate(std::static_pointer_cast<UINavigationController>(self()));
  }
  return bar_;
}

Ref<UIToolbar> UINavigationController::toolbar() {
  if (!toolbar_) {
    toolbar_ = UIToolbar::new_();
    toolbar_->setHidden(toolbarHidden_);
  }
  return toolbar_;
}

void UINavigationController::loadView() {
  auto v = UIView::alloc()->initWithFrame(UIScreen::mainScreen()->bounds());
  v->setBackgroundColor(UIColor::whiteColor());
  container_ = UIView::alloc()->initWithFrame(v->bounds());
  container_->setAutoresizingMask(kFill);
  v->addSubview(container_);
  auto bar = navigationBar();
  const CGFloat top = UIApplication::sharedApplication()->isStatusBarHidden() ? 0 : 20;
  bar->setFrame(CGRectMake(0, top, v->bounds().size.width, kBarHeight));
  bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  bar->setHidden(barHidden_);
  v->addSubview(bar);
  auto tb = toolbar();
  tb->setFrame(CGRectMake(0, v->bounds().size.height - kBarHeight, v->bounds().size.width, kBarHeight));
  tb->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  v->addSubview(tb);
  v->addGestureRecognizer(interactivePopGestureRecognizer());
  setView(v);
  layoutContent();
}

Ref<UIGestureRecognizer> UINavigationController::interactivePopGestureRecognizer() {
  if (!edgePan_) {
    edgePan_ = UIScreenEdgePanGestureRecognizer::new_();
    edgePan_->setEdges(UIRectEdgeLeft);
    edgePan_->setMaximumNumberOfTouches(1);
    edgePan_->addTarget_action(self(), "edgeSwiped:");
    auto gate = EdgePopGate::new_();
    gate->nav = std::static_pointer_cast<UINavigationController>(self());
    edgeGate_ = gate;
    edgePan_->setDelegate(gate);
  }
  return edgePan_;
}

bool UINavigationController::canPopInteractively() const {
  if (stack_.size() < 2 || pendingEnd_ || swipe_.active || !container_ || presentedViewController()) return false;
  auto item = stack_.back()->navigationItem();
  return !item->hidesBackButton() && !item->leftBarButtonItem();
}

void UINavigationController::placeSwipe(CGFloat progress) {
  const CGFloat w = container_->bounds().size.width;
  swipe_.from->view()->setFrame(CGRectOffset(swipe_.fromFrame, w * progress, 0));
  swipe_.to->view()->setFrame(CGRectOffset(swipe_.toFrame, -w * 0.3 * (1 - progress), 0));
}

void UINavigationController::edgeSwiped(const Ref<UIGestureRecognizer>& recognizer) {
  auto pan = as<UIPanGestureRecognizer>(recognizer);
  if (!pan) return;
  const CGFloat w = container_ ? container_->bounds().size.width : 0;
  const auto state = pan->state();
  if (state == UIGestureRecognizerStateBegan) {
    if (!canPopInteractively() || w <= 0) return;
    auto me = std::static_pointer_cast<UINavigationController>(self());
    swipe_.from = stack_.back();
    swipe_.to = stack_[stack_.size() - 2];
    swipe_.active = true;
    const bool shown = isAppearingOrShown();
    auto tv = swipe_.to->view();
    sendOptional(delegate_, &UINavigationControllerDelegate::navigationController_willShowViewController_animated, me,
                 swipe_.to, true);
    if (shown) {
      swipe_.from->beginAppearance(false, true);
      swipe_.to->beginAppearance(true, true);
    }
    tv->setAutoresizingMask(kFill);
    swipe_.toFrame = contentFrame(swipe_.to);
    swipe_.fromFrame = swipe_.from->view()->frame();
    container_->insertSubview_belowSubview(tv, swipe_.from->view());
    // Until the finger lifts, a push or pop from elsewhere settles the
    // swipe as cancelled first.
    Weak<UINavigationController> weak = me;
    pendingEnd_ = [weak] {
      if (auto n = weak.lock()) n->endSwipe(false, 0);
    };
  }
  if (!swipe_.active) return;
  const CGFloat progress = std::clamp<CGFloat>(pan->translationInView(container_).x / w, 0, 1);
  if (state == UIGestureRecognizerStateBegan || state == UIGestureRecognizerStateChanged) {
    placeSwipe(progress);
    return;
  }
  const CGFloat speed = pan->velocityInView(container_).x;
  const bool finish = state == UIGestureRecognizerStateEnded &&
                      (speed > kSwipeFlick || (progress > 0.5 && speed > -kSwipeFlick));
  pendingEnd_ = nullptr;
  endSwipe(finish, progress);
}

void UINavigationController::endSwipe(bool finish, CGFloat progress) {
  auto me = std::static_pointer_cast<UINavigationController>(self());
  auto from = swipe_.from, to = swipe_.to;
  const bool shown = isAppearingOrShown();
  if (finish) {
    stack_.pop_back();
    from->setMovingFromParent(true);
    popping_ = true;
    navigationBar()->popNavigationItemAnimated(true);
    popping_ = false;
    from->willMoveToParentViewController(nullptr);
  } else if (shown) {
    // The one below goes again and the top comes back.
    to->beginAppearance(false, true);
    from->beginAppearance(true, true);
  }
  auto end = [me, from, to, finish, shown] {
    me->swipe_ = Swipe{};
    if (finish) {
      if (from->isViewLoaded() && from->view()->superview() == me->container_) from->view()->removeFromSuperview();
      to->view()->setFrame(me->contentFrame(to));
      if (shown) {
        from->endAppearance();
        to->endAppearance();
      }
      from->removeFromParentViewController();
      from->setMovingFromParent(false);
      sendOptional(me->delegate_, &UINavigationControllerDelegate::navigationController_didShowViewController_animated, me,
                   to, true);
    } else {
      if (to->isViewLoaded() && to->view()->superview() == me->container_) to->view()->removeFromSuperview();
      to->view()->setFrame(me->contentFrame(to));
      from->view()->setFrame(me->contentFrame(from));
      if (shown) {
        to->endAppearance();
        from->endAppearance();
      }
    }
  };
  const double seconds = kPushDuration * (finish ? 1 - progress : progress);
  if (!UIView::areAnimationsEnabled() || seconds <= 0 || !swipe_.active) {
    end();
    return;
  }
  pendingEnd_ = end;
  auto fv = from->view(), tv = to->view();
  const CGRect ff = swipe_.fromFrame, tf = swipe_.toFrame;
  const CGFloat w = container_->bounds().size.width;
  Weak<UINavigationController> weak = me;
  UIView::animateWithDuration_delay_options_animations_completion(
      seconds, 0, 0,
      [fv, tv, ff, tf, w, finish] {
        fv->setFrame(finish ? CGRectOffset(ff, w, 0) : ff);
        tv->setFrame(finish ? tf : CGRectOffset(tf, -w * 0.3, 0));
      },
      [weak](bool) {
        if (auto n = weak.lock()) n->finishTransition();
      });
}

CGRect UINavigationController::contentFrame(const Ref<UIViewController>& c) const {
  CGRect f = container_ ? container_->bounds() : UIScreen::mainScreen()->bounds();
  if (!c) return f;
  // Under an opaque bar, or for a controller that does not extend under
  // it, the content starts below the bar.
  if (bar_ && !barHidden_ && (!(c->edgesForExtendedLayout() & UIRectEdgeTop) || !bar_->isTranslucent())) {
    const CGFloat bottom = CGRectGetMaxY(bar_->frame());
    f.origin.y += bottom;
    f.size.height -= bottom;
  }
  if (toolbar_ && !toolbarHidden_ && (!(c->edgesForExtendedLayout() & UIRectEdgeBottom) || !toolbar_->isTranslucent()))
    f.size.height -= kBarHeight;
  return f;
}

void UINavigationController::layoutContent() {
  auto top = topViewController();
  if (!container_ || !top) return;
  auto v = top->view();
  if (v->superview() != container_) {
    v->setAutoresizingMask(kFill);
    container_->addSubview(v);
  }
  v->setFrame(contentFrame(top));
}

Ref<NSArray> UINavigationController::shownChildren() const {
  // The top controller appears with the stack; the others wait.
  auto out = NSMutableArray::array();
  if (auto top = topViewController(); top && !pendingEnd_) out->addObject(top);
  return out;
}

void UINavigationController::appearanceDidBegin(bool appearing, bool) {
  if (appearing) layoutContent();
}

void UINavigationController::appearanceDidEnd(bool) {}

void UINavigationController::forwardRotation(UIInterfaceOrientation o, NSTimeInterval duration, int phase) {
  UIViewController::forwardRotation(o, duration, phase);
}

Ref<NSArray> UINavigationController::viewControllers() const {
  std::vector<id> v(stack_.begin(), stack_.end());
  return NSArray::arrayWithVector(std::move(v));
}

Ref<UIViewController> UINavigationController::visibleViewController() const {
  if (presentedViewController()) return TopPresented(presentedViewController());
  return topViewController();
}

void UINavigationController::finishTransition() {
  if (!pendingEnd_) return;
  auto end = std::move(pendingEnd_);
  pendingEnd_ = nullptr;
  end();
}

void UINavigationController::transition(const Ref<UIViewController>& from, const Ref<UIViewController>& to, bool push,
                                        bool animated, std::vector<Ref<UIViewController>> removed) {
  auto me = std::static_pointer_cast<UINavigationController>(self());
  animated = animated && UIView::areAnimationsEnabled();
  if (to) sendOptional(delegate_, &UINavigationControllerDelegate::navigationController_willShowViewController_animated, me, to, animated);
  const bool shown = isAppearingOrShown();
  // The coming view loads before anyone hears of the change.
  if (to && (shown || container_)) to->view();
  if (shown && from && from != to) from->beginAppearance(false, animated);
  if (shown && to && from != to) to->beginAppearance(true, animated);
  if (to && container_) {
    auto v = to->view();
    v->setAutoresizingMask(kFill);
    v->setFrame(contentFrame(to));
    if (push || !from || !from->isViewLoaded() || from->view()->superview() != container_) container_->addSubview(v);
    else container_->insertSubview_belowSubview(v, from->view());
  }
  auto end = [me, from, to, removed, animated, shown] {
    if (from && from != to && from->isViewLoaded() && from->view()->superview() == me->container_) {
      from->view()->removeFromSuperview();
      from->view()->setTransform(CGAffineTransformIdentity);
    }
    if (to && to->isViewLoaded()) to->view()->setFrame(me->contentFrame(to));
    if (shown && from && from != to) from->endAppearance();
    if (shown && to && from != to) to->endAppearance();
    for (auto& c : removed) {
      c->removeFromParentViewController();
      c->setMovingFromParent(false);
    }
    if (to) {
      to->setMovingToParent(false);
      to->didMoveToParentViewController(me);
      sendOptional(me->delegate_, &UINavigationControllerDelegate::navigationController_didShowViewController_animated, me, to,
                   animated);
    }
  };
  if (!animated || !shown || !to || !from || from == to || !container_) {
    end();
    return;
  }
  pendingEnd_ = end;
  const CGFloat w = container_->bounds().size.width;
  auto fv = from->view(), tv = to->view();
  const CGRect tf = tv->frame(), ff = fv->frame();
  tv->setFrame(CGRectOffset(tf, push ? w : -w * 0.3, 0));
  Weak<UINavigationController> weak = me;
  UIView::animateWithDuration_delay_options_animations_completion(
      kPushDuration, 0, 0,
      [tv, fv, tf, ff, w, push] {
        tv->setFrame(tf);
        fv->setFrame(CGRectOffset(ff, push ? -w * 0.3 : w, 0));
      },
      [weak](bool) {
        if (auto n = weak.lock()) n->finishTransition();
      });
}

void UINavigationController::pushViewController_animated(const Ref<UIViewController>& c, bool animated) {
  UIKIT_MAIN_THREAD("UINavigationController::pushViewController");
  if (!c) return;
  if (std::find(stack_.begin(), stack_.end(), c) != stack_.end() || c->parentViewController() ||
      c->presentingViewController() || as<UINavigationController>(c)) {
    ProgrammingFaults::report("uikit", "pushing a controller that is already shown");
    return;
  }
  finishTransition();
  auto from = topViewController();
  addChildViewController(c);
  c->setMovingToParent(true);
  stack_.push_back(c);
  navigationBar()->pushNavigationItem_animated(c->navigationItem(), animated);
  transition(from, c, true, animated, {});
}

Ref<UIViewController> UINavigationController::popViewControllerAnimated(bool animated) {
  UIKIT_MAIN_THREAD("UINavigationController::popViewController");
  finishTransition();
  if (stack_.size() < 2) return nullptr;
  auto popped = stack_.back();
  stack_.pop_back();
  popped->setMovingFromParent(true);
  popping_ = true;
  navigationBar()->popNavigationItemAnimated(animated);
  popping_ = false;
  popped->willMoveToParentViewController(nullptr);
  transition(popped, stack_.back(), false, animated, {popped});
  return popped;
}

Ref<NSArray> UINavigationController::popToViewController_animated(const Ref<UIViewController>& c, bool animated) {
  finishTransition();
  auto it = std::find(stack_.begin(), stack_.end(), c);
  if (it == stack_.end()) {
    ProgrammingFaults::report("uikit", "popping to a controller that is not on the stack");
    return nullptr;
  }
  std::vector<Ref<UIViewController>> removed(it + 1, stack_.end());
  if (removed.empty()) return NSArray::array();
  auto from = stack_.back();
  stack_.erase(it + 1, stack_.end());
  std::vector<id> items;
  for (auto& s : stack_) items.push_back(s->navigationItem());
  navigationBar()->setItems_animated(NSArray::arrayWithVector(items), animated);
  for (auto& r : removed) {
    r->setMovingFromParent(true);
    r->willMoveToParentViewController(nullptr);
  }
  transition(from, c, false, animated, removed);
  std::vector<id> out(removed.begin(), removed.end());
  return NSArray::arrayWithVector(std::move(out));
}

Ref<NSArray> UINavigationController::popToRootViewControllerAnimated(bool animated) {
  if (stack_.empty()) return nullptr;
  return popToViewController_animated(stack_.front(), animated);
}

void UINavigationController::setViewControllers_animated(const Ref<NSArray>& controllers, bool animated) {
  finishTransition();
  std::vector<Ref<UIViewController>> next;
  if (controllers)
    for (const id& o : *controllers)
      if (auto c = as<UIViewController>(o)) next.push_back(c);
  auto from = topViewController();
  std::vector<Ref<UIViewController>> removed;
  for (auto& c : stack_)
    if (std::find(next.begin(), next.end(), c) == next.end()) removed.push_back(c);
  for (auto& c : next)
    if (c->parentViewController().get() != this) addChildViewController(c);
  stack_ = next;
  std::vector<id> items;
  for (auto& s : stack_) items.push_back(s->navigationItem());
  navigationBar()->setItems_animated(NSArray::arrayWithVector(items), animated);
  for (auto& r : removed) r->willMoveToParentViewController(nullptr);
  transition(from, topViewController(), true, animated, removed);
}

bool UINavigationController::navigationBar_shouldPopItem(const Ref<UINavigationBar>&, const Ref<UINavigationItem>&) {
  if (popping_) return true;
  // The back button: the controller goes, and takes its item with it.
  popViewControllerAnimated(true);
  return false;
}

void UINavigationController::setNavigationBarHidden_animated(bool hidden, bool) {
  barHidden_ = hidden;
  if (bar_) bar_->setHidden(hidden);
  layoutContent();
}

void UINavigationController::setToolbarHidden_animated(bool hidden, bool) {
  toolbarHidden_ = hidden;
  if (toolbar_) {
    toolbar_->setHidden(hidden);
    if (auto top = topViewController(); top && top->toolbarItems()) toolbar_->setItems(top->toolbarItems());
  }
  layoutContent();
}

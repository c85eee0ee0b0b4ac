// UIViewController: a screen's controller. Its view is made on first use
// (loadView, then viewDidLoad); it hears when the view appears and goes, when
// its view lays out and when the interface turns; it presents and dismisses
// other controllers full screen over the clock, and holds child controllers.
//
// Appearance comes in the phone's order: the going controller's
// viewWillDisappear, the coming one's viewWillAppear, then (after the
// animation) viewDidDisappear and viewDidAppear, then the completion.
//
// Controllers are built in code: initWithCoder answers nil (logged).
#pragma once

#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UINavigationBar.h"
#include "Platform/UIKit/Header/UIToolbar.h"
#include "Platform/UIKit/Header/UIView.h"
#include "Platform/UIKit/Header/UIWindow.h"

class UINavigationController;
class UIPageViewController;

enum UIModalPresentationStyle : NSInteger {
  UIModalPresentationFullScreen = 0,
  UIModalPresentationPageSheet = 1,
  UIModalPresentationFormSheet = 2,
  UIModalPresentationCurrentContext = 3,
  UIModalPresentationCustom = 4,
  UIModalPresentationOverFullScreen = 5,
  UIModalPresentationOverCurrentContext = 6,
};

enum UIModalTransitionStyle : NSInteger {
  UIModalTransitionStyleCoverVertical = 0,
  UIModalTransitionStyleFlipHorizontal = 1,
  UIModalTransitionStyleCrossDissolve = 2,
  UIModalTransitionStylePartialCurl = 3,
};

class UIViewController : public UIResponder {
  NS_CLASS(UIViewController, UIResponder)
 public:
  UIViewController();
  ~UIViewController() override;
  Ref<UIViewController> init() { return self(); }
  Ref<UIViewController> initWithNibName_bundle(const Ref<NSString>&, const id&) { return self(); }
  // There are no archived interfaces: nil, and a log line.
  Ref<UIViewController> initWithCoder(const id& coder);

  // Made on first use.
  Ref<UIView> view();
  void setView(const Ref<UIView>& view);
  bool isViewLoaded() const { return view_ != nullptr; }
  // Makes the view; the default is a plain view the size of the screen.
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool /*animated*/) {}
  virtual void viewDidAppear(bool /*animated*/) {}
  virtual void viewWillDisappear(bool /*animated*/) {}
  virtual void viewDidDisappear(bool /*animated*/) {}
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}
  virtual void didReceiveMemoryWarning() {}

  // Turns: before the frames change, inside the turn's animation (frames
  // already new), and when it has ended.
  virtual void willRotateToInterfaceOrientation_duration(UIInterfaceOrientation, NSTimeInterval) {}
  virtual void willAnimateRotationToInterfaceOrientation_duration(UIInterfaceOrientation, NSTimeInterval) {}
  virtual void didRotateFromInterfaceOrientation(UIInterfaceOrientation) {}
  virtual bool shouldAutorotate() { return true; }
  // Phone: all but upside down; pad: all.
  virtual UIInterfaceOrientationMask supportedInterfaceOrientations();
  virtual UIInterfaceOrientation preferredInterfaceOrientationForPresentation();
  UIInterfaceOrientation interfaceOrientation() const;

  virtual UIStatusBarStyle preferredStatusBarStyle() { return UIStatusBarStyleDefault; }
  virtual bool prefersStatusBarHidden() { return false; }
  // Applies the top controller's status bar wishes.
  void setNeedsStatusBarAppearanceUpdate();

  Ref<NSString> title() const { return title_; }
  virtual void setTitle(const Ref<NSString>& t);
  Ref<UINavigationItem> navigationItem();
  Ref<NSArray> toolbarItems() const { return toolbarItems_; }
  void setToolbarItems(const Ref<NSArray>& items) { toolbarItems_ = items; }
  bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
  void setHidesBottomBarWhenPushed(bool h) { hidesBottomBar_ = h; }
  UIRectEdge edgesForExtendedLayout() const { return edges_; }
  void setEdgesForExtendedLayout(UIRectEdge e) { edges_ = e; }
  bool automaticallyAdjustsScrollViewInsets() const { return adjustsInsets_; }
  void setAutomaticallyAdjustsScrollViewInsets(bool a) { adjustsInsets_ = a; }
  bool wantsFullScreenLayout() const { return wantsFullScreen_; }
  void setWantsFullScreenLayout(bool w) { wantsFullScreen_ = w; }

  // Containment.
  Ref<UIViewController> parentViewController() const { return parent_.lock(); }
  Ref<NSArray> childViewControllers() const;
  void addChildViewController(const Ref<UIViewController>& child);
  void removeFromParentViewController();
  virtual void willMoveToParentViewController(const Ref<UIViewController>&) {}
  virtual void didMoveToParentViewController(const Ref<UIViewController>&) {}
  // The nearest navigation controller among the parents (or of the
  // presenter, for a presented controller without one).
  Ref<UINavigationController> navigationController() const;

  // Presentation: the presented view covers the window over 0.3 s.
  Ref<UIViewController> presentedViewController() const { return presented_; }
  Ref<UIViewController> presentingViewController() const { return presenting_.lock(); }
  virtual void presentViewController_animated_completion(const Ref<UIViewController>& controller, bool animated,
                                                         std::function<void()> completion = nullptr);
  virtual void dismissViewControllerAnimated_completion(bool animated, std::function<void()> completion = nullptr);
  UIModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
  void setModalPresentationStyle(UIModalPresentationStyle s) { presentationStyle_ = s; }
  UIModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
  void setModalTransitionStyle(UIModalTransitionStyle s) { transitionStyle_ = s; }
  bool isBeingPresented() const { return beingPresented_; }
  bool isBeingDismissed() const { return beingDismissed_; }
  bool isMovingToParentViewController() const { return movingTo_; }
  bool isMovingFromParentViewController() const { return movingFrom_; }

  // The view's superview, or the presenter.
  Ref<UIResponder> nextResponder() const override;
  static void registerMethods(NSMethodTable& t);

  // Kit-internal: appearance as containers forward it (each call once per
  // change: a controller already shown does not appear twice).
  void beginAppearance(bool appearing, bool animated);
  void endAppearance();
  bool isAppeared() const { return appearState_ == 2; }
  bool isAppearingOrShown() const { return appearState_ == 1 || appearState_ == 2; }
  // Containers forward turns to the children that show.
  virtual void forwardRotation(UIInterfaceOrientation o, NSTimeInterval duration, int phase);
  virtual Ref<NSArray> shownChildren() const;
  void setMovingToParent(bool m) { movingTo_ = m; }
  void setMovingFromParent(bool m) { movingFrom_ = m; }
  void viewLayoutWillRun() { viewWillLayoutSubviews(); }
  void viewLayoutDidRun() { viewDidLayoutSubviews(); }
  static void installWindowHooks();

 protected:
  // Containers: the child controllers that appear with this one.
  virtual void appearanceDidBegin(bool /*appearing*/, bool /*animated*/) {}
  virtual void appearanceDidEnd(bool /*appeared*/) {}

 private:
  Ref<UIView> view_;
  Ref<NSString> title_;
  Ref<UINavigationItem> navigationItem_;
  Ref<NSArray> toolbarItems_;
  Weak<UIViewController> parent_;
  std::vector<Ref<UIViewController>> children_;
  Ref<UIViewController> presented_;
  Weak<UIViewController> presenting_;
  UIModalPresentationStyle presentationStyle_ = UIModalPresentationFullScreen;
  UIModalTransitionStyle transitionStyle_ = UIModalTransitionStyleCoverVertical;
  UIRectEdge edges_ = UIRectEdgeAll;
  int appearState_ = 0;  // 0 gone, 1 appearing, 2 shown, 3 disappearing
  bool appearAnimated_ = false;
  bool hidesBottomBar_ = false, adjustsInsets_ = true, wantsFullScreen_ = false;
  bool beingPresented_ = false, beingDismissed_ = false, movingTo_ = false, movingFrom_ = false;
  bool transitioning_ = false;
  bool loadingView_ = false;
};

class UINavigationControllerDelegate : public virtual NSProtocol {
 public:
  virtual void navigationController_willShowViewController_animated(const Ref<UINavigationController>&,
                                                                    const Ref<UIViewController>&, bool) {}
  virtual void navigationController_didShowViewController_animated(const Ref<UINavigationController>&,
                                                                   const Ref<UIViewController>&, bool) {}
};

// A stack of controllers under a navigation bar. A push slides the new view
// in from the right over 0.35 s; a pop slides it back out. The bar shows the
// top controller's navigationItem; its back button pops.
//
// A finger that starts within 20 points of the left edge and moves right
// pops interactively (interactivePopGestureRecognizer): the top view
// follows the finger with the one below sliding in behind it. Released past
// half the width (or flicked right faster than 500 points a second) the
// pop finishes; otherwise the views slide back and the stack stays. At the
// start the top controller hears viewWillDisappear, the one below
// viewWillAppear; when the pop finishes, viewDidDisappear then
// viewDidAppear; when it is cancelled the roles swap (the one below hears
// viewWillDisappear, the top viewWillAppear, then viewDidDisappear and
// viewDidAppear). The recogniser's own delegate lets it begin only with a
// controller to go back to, no transition under way, and the back button
// not hidden or replaced by a left item; an app may set another delegate.
class UINavigationController : public UIViewController, public UINavigationBarDelegate {
  NS_CLASS(UINavigationController, UIViewController)
 public:
  Ref<UINavigationController> init() { return self(); }
  Ref<UINavigationController> initWithRootViewController(const Ref<UIViewController>& root);

  Ref<NSArray> viewControllers() const;
  void setViewControllers(const Ref<NSArray>& controllers) { setViewControllers_animated(controllers, false); }
  void setViewControllers_animated(const Ref<NSArray>& controllers, bool animated);
  Ref<UIViewController> topViewController() const { return stack_.empty() ? nullptr : stack_.back(); }
  // The top controller, or what it presents.
  Ref<UIViewController> visibleViewController() const;
  void pushViewController_animated(const Ref<UIViewController>& controller, bool animated);
  Ref<UIViewController> popViewControllerAnimated(bool animated);
  Ref<NSArray> popToRootViewControllerAnimated(bool animated);
  Ref<NSArray> popToViewController_animated(const Ref<UIViewController>& controller, bool animated);

  Ref<UINavigationBar> navigationBar();
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool h) { setNavigationBarHidden_animated(h, false); }
  void setNavigationBarHidden_animated(bool hidden, bool animated);
  Ref<UIToolbar> toolbar();
  bool isToolbarHidden() const { return toolbarHidden_; }
  void setToolbarHidden(bool h) { setToolbarHidden_animated(h, false); }
  void setToolbarHidden_animated(bool hidden, bool animated);

  Weak<UINavigationControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<UINavigationControllerDelegate>& d) { delegate_ = d; }
  Ref<UIGestureRecognizer> interactivePopGestureRecognizer();

  void loadView() override;
  bool navigationBar_shouldPopItem(const Ref<UINavigationBar>& bar, const Ref<UINavigationItem>& item) override;
  void forwardRotation(UIInterfaceOrientation o, NSTimeInterval duration, int phase) override;
  Ref<NSArray> shownChildren() const override;
  static void registerMethods(NSMethodTable& t);

  UINavigationController();
  // Kit-internal: the top controller's view in place.
  void layoutContent();
  // Kit-internal: the edge swipe's gate and action.
  bool canPopInteractively() const;
  void edgeSwiped(const Ref<UIGestureRecognizer>& recognizer);

 protected:
  void appearanceDidBegin(bool appearing, bool animated) override;
  void appearanceDidEnd(bool appeared) override;

 private:
  void transition(const Ref<UIViewController>& from, const Ref<UIViewController>& to, bool push, bool animated,
                  std::vector<Ref<UIViewController>> removed);
  void finishTransition();
  CGRect contentFrame(const Ref<UIViewController>& c) const;
  void placeSwipe(CGFloat progress);
  void endSwipe(bool finish, CGFloat progress);
  std::vector<Ref<UIViewController>> stack_;
  Ref<UIScreenEdgePanGestureRecognizer> edgePan_;
  id edgeGate_;
  // The interactive pop under way (from: the top controller).
  struct Swipe {
    Ref<UIViewController> from, to;
    CGRect fromFrame{}, toFrame{};
    bool active = false;
  } swipe_;
  Weak<UINavigationControllerDelegate> delegate_;
  Ref<UINavigationBar> bar_;
  Ref<UIToolbar> toolbar_;
  Ref<UIView> container_;
  bool barHidden_ = false, toolbarHidden_ = true;
  bool popping_ = false;
  // The transition under way: its end runs once, from the animation or
  // from a newer push or pop that cuts it short.
  std::function<void()> pendingEnd_;
};

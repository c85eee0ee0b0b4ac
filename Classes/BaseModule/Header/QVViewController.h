// The base of the app's screens: a frame view made on first use behind the
// content, the presenter that shows this screen as a modal child, and hooks
// subclasses override. Registered for keyboard frame changes for its whole
// life. Screens show children in framed panels of their own (a stack of
// modal children, each over an optional dimming panel), never through the
// platform's modal presentation, and keep the top panel clear of the
// keyboard. Main thread.
#pragma once

#include <functional>

#include "Classes/BaseModule/Header/QVPopoverStyle.h"
#include "Classes/BaseModule/Views/Header/QVBackgroundView.h"
#include "Platform/Foundation/Header/NSInvocation.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UIViewController.h"

class QVViewController;

// Sides a modal panel slides from and back to.
enum : int32_t {
  kQVSlideNone = 0,
  kQVSlideTop = 1,
  kQVSlideRight = 2,
  kQVSlideBottom = 3,
  kQVSlideLeft = 4,
};

// How a child wants to enter: an alert-style zoom, a pop, a slide.
enum : int32_t {
  kQVModalPresentAlert = 0,
  kQVModalPresentPop = 1,
  kQVModalPresentSlide = 2,
};

// One modal child of a presenter. Releasing the entry takes the child's
// view, its panel and the dimming panel off the screen.
class ModalControllerInfo : public NSObject {
  NS_CLASS(ModalControllerInfo, NSObject)
 public:
  ~ModalControllerInfo() override;
  Ref<ModalControllerInfo> initWithModalController_parentController_slideViewOrientation(
      const Ref<QVViewController>& child, const Ref<QVViewController>& parent, int32_t side);

  bool canTapDismissModal = false;
  int32_t modalViewSlideOrientation = 0;
  Weak<QVViewController> parentViewController;
  Ref<QVViewController> modalController;
  Ref<QVBackgroundView> controllerPanel;
  Ref<UIView> blackPanel;
  Ref<UITapGestureRecognizer> tapBlackViewGesture;
};

class QVViewController : public UIViewController {
  NS_CLASS(QVViewController, UIViewController)
 public:
  ~QVViewController() override;
  Ref<QVViewController> init() { return initWithNibName_bundle(nullptr, nullptr); }
  Ref<QVViewController> initWithNibName_bundle(const Ref<NSString>& nibName, const id& bundle);

  void viewDidLoad() override;

  // Made on first use: the view's bounds, bottom-most, resizing with it.
  Ref<QVBackgroundView> backgroundView();

  // Weak: the presenter owns its modal children, not the other way round.
  virtual Ref<QVViewController> modalingController() const { return modalingController_.lock(); }
  virtual void setModalingController(const Ref<QVViewController>& c) { modalingController_ = c; }

  // Hooks; the base does nothing.
  // Called after the presenter has set the corner radius of backgroundView.
  virtual void onSetRoundRadius() {}
  // Called on a modal child as its presenter takes it off the stack.
  virtual void onCloseQVController() {}
  virtual bool supportsNightTheme() { return false; }
  virtual bool isModaling() { return false; }

  void viewWillAppear(bool animated) override;
  UIStatusBarStyle preferredStatusBarStyle() override { return UIStatusBarStyleDefault; }
  // Phones: portrait only; tablets: every orientation; while the root
  // controller shows a queued alert, only the status bar's orientation.
  virtual bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation);
  // Also tells the top modal child.
  void willRotateToInterfaceOrientation_duration(UIInterfaceOrientation orientation,
                                                 NSTimeInterval duration) override;
  // What a screen checks each time it is about to show (new messages and
  // unread social messages); installed by the account side at start.
  static void setWillAppearChecks(std::function<void()> checks);
  // Whether the root controller shows a queued alert now; installed by the
  // shell at start (none: no alert).
  static void setAlertShownCheck(std::function<bool()> check);
  static bool alertShown();
  // The shell's active and main controllers (the coordinator's); installed
  // by the shell at start (none: no controller).
  using ControllerAnswer = std::function<Ref<UIViewController>()>;
  static void setShellControllers(ControllerAnswer active, ControllerAnswer main);
  static Ref<UIViewController> shellActiveViewController();
  static Ref<UIViewController> shellMainViewController();

  // How this controller wants to be presented as a modal child.
  int32_t qvModalPresentStyle() const { return qvModalPresentStyle_; }
  void setQvModalPresentStyle(int32_t style) { qvModalPresentStyle_ = style; }
  bool doNotMoveWhenShowKeyborad() const { return doNotMoveWhenShowKeyborad_; }
  void setDoNotMoveWhenShowKeyborad(bool flag) { doNotMoveWhenShowKeyborad_ = flag; }
  NSInteger lastInterfaceOrientation() const { return lastInterfaceOrientation_; }
  CGRect oldPopRect() const { return oldPopRect_; }
  void setOldPopRect(CGRect r) { oldPopRect_ = r; }
  // The controller shown in this controller's popover, if any.
  const Ref<QVViewController>& popController() const { return popController_; }
  const Ref<QVBackgroundView>& popControllerPanel() const { return popControllerPanel_; }

  // The modal stack; the accessors below read its top entry (nil, NO or 0
  // when it is empty).
  const Ref<NSMutableArray>& modalControllerInfoStack() const { return modalStack_; }
  Ref<ModalControllerInfo> topModalInfo() const;
  Ref<QVViewController> modalController() const;
  Ref<QVBackgroundView> controllerPanel() const;
  Ref<UIView> blackPanel() const;
  Ref<UITapGestureRecognizer> tapBlackViewGesture() const;
  int32_t modelViewSlideOrientation() const;
  bool canTapDismissModal() const;

  // Presenting: each shorter form fills what it leaves out (tap flag YES,
  // no custom background, no keyboard move, from the bottom, margins
  // flexible, no dimming panel asked for) and calls the full one. With the
  // tap flag NO the dimming panel is always shown.
  void modalController_withRect_roundRect_inView(const Ref<QVViewController>& child, CGRect rect, bool roundRect,
                                                 const Ref<UIView>& host);
  void modalController_withRect_roundRect_inView_canTapDismissModal(const Ref<QVViewController>& child, CGRect rect,
                                                                    bool roundRect, const Ref<UIView>& host, bool tap);
  void modalController_withRect_roundRect_inView_canTapDismissModal_customBackground(
      const Ref<QVViewController>& child, CGRect rect, bool roundRect, const Ref<UIView>& host, bool tap,
      bool customBackground);
  void modalController_withRect_roundRect_inView_canTapDismissModal_customBackground_moveWhenShowKeyborad(
      const Ref<QVViewController>& child, CGRect rect, bool roundRect, const Ref<UIView>& host, bool tap,
      bool customBackground, bool moveWithKeyboard);
  void modalController_withRect_roundRect_inView_from_autoresizingMask_canTapDismissModal_customBackground_moveWhenShowKeyborad(
      const Ref<QVViewController>& child, CGRect rect, bool roundRect, const Ref<UIView>& host, int32_t side,
      UIViewAutoresizing mask, bool tap, bool customBackground, bool moveWithKeyboard);
  virtual void modalController_withRect_roundRect_inView_from_autoresizingMask_canTapDismissModal_customBackground_moveWhenShowKeyborad_showBlackPanel(
      const Ref<QVViewController>& child, CGRect rect, bool roundRect, const Ref<UIView>& host, int32_t side,
      UIViewAutoresizing mask, bool tap, bool customBackground, bool moveWithKeyboard, bool showBlackPanel);
  // The right 55 % of the view, sliding in from the right, after taking
  // down the top child without animation.
  void modalRightSideController(const Ref<QVViewController>& child);
  // The whole view, sliding in from the bottom, the same way.
  void modalControllerWithFullScreen(const Ref<QVViewController>& child);

  // Dismissing takes the top child only; with none, nothing happens and
  // the completion does not run.
  void dismissOnlyQVModalControllerAnimated_withCompletion_to(bool animated, std::function<void()> completion,
                                                              int32_t side);
  void dismissOnlyQVModalControllerAnimated_withCompletion(bool animated, std::function<void()> completion);
  void dismissQVModalControllerAnimated(bool animated);
  // Also asks the platform to dismiss a controller it presented.
  void dismissQVModalControllerWithAnimated_to(bool animated, int32_t side);
  void dismissQVModalControllerWithAnimated(bool animated);
  void dismissQVModalController();
  // Only when child is the top one.
  void removeModalController(const Ref<QVViewController>& child);
  virtual void onTappedBlackPanel(const Ref<UIGestureRecognizer>& recognizer);
  void tapOnBlackPanel(const Ref<UIGestureRecognizer>& recognizer);

  // Panel geometry of the top child.
  void changePanelFrame_customBackground(CGRect frame, bool customBackground);
  void changePanelFrame(CGRect frame);
  void changeModalControllerFrame(CGRect frame);
  void changeControllerSize_animated_animations(CGSize size, bool animated, std::function<void()> animations);
  void changeControllerSize_animated(CGSize size, bool animated);

  // Entrances and exits of a panel; the dimming panel is the top entry's.
  void alertInView(const Ref<UIView>& panel);
  void alertOutView_completion(const Ref<UIView>& panel, std::function<void()> completion);
  void popInView(const Ref<UIView>& panel);
  void popOutView_completion(const Ref<UIView>& panel, std::function<void()> completion);
  void slideInView_from(const Ref<UIView>& panel, int32_t side);
  void slideInView(const Ref<UIView>& panel) { slideInView_from(panel, kQVSlideBottom); }
  void slideOutView_completion_to(const Ref<UIView>& panel, std::function<void()> completion, int32_t side);
  void slideOutView_completion(const Ref<UIView>& panel, std::function<void()> completion) {
    slideOutView_completion_to(panel, std::move(completion), kQVSlideBottom);
  }

  // Popovers: one at a time, in a framed panel reused for every popover,
  // its arrow pointing at a rectangle of the host view. Presenting closes
  // the current popover (running its dismissal action) and the top modal
  // child first.
  void popoverController_withSize_toRect_inView(const Ref<QVViewController>& controller, CGSize size, CGRect rect,
                                                const Ref<UIView>& host);
  void popoverController_withSize_toRect_inView_withDirection_withAnimationStyle_withDismissInvoke(
      const Ref<QVViewController>& controller, CGSize size, CGRect rect, const Ref<UIView>& host, int32_t direction,
      int32_t animationStyle, const Ref<NSInvocation>& dismissInvoke);
  void popoverController_withSize_toRect_inView_andStyle_borderType(const Ref<QVViewController>& controller,
                                                                    CGSize size, CGRect rect, const Ref<UIView>& host,
                                                                    const Ref<QVPopoverStyle>& style,
                                                                    int32_t borderType);
  virtual void popoverController_withSize_withMaxSize_toRect_inView_andStyle_borderType(
      const Ref<QVViewController>& controller, CGSize size, CGSize maxSize, CGRect rect, const Ref<UIView>& host,
      const Ref<QVPopoverStyle>& style, int32_t borderType);
  void changePopControllerSize_maxSize_animated_animations(CGSize size, CGSize maxSize, bool animated,
                                                           std::function<void()> animations);
  void changePopControllerSize_animated_animations(CGSize size, bool animated, std::function<void()> animations);
  void changePopControllerSize_maxSize_animations(CGSize size, CGSize maxSize, std::function<void()> animations);
  void changePopControllerSize_animated(CGSize size, bool animated);
  // With none shown, nothing happens and the completion does not run.
  void dismissQVPopoverControllerWithAnimated_withCompletion(bool animated, std::function<void()> completion);
  void dismissQVPopoverControllerWithAnimated(bool animated);
  void dismissQVPopoverController();
  // Only when controller is the current popover's.
  void removePopController(const Ref<QVViewController>& controller);
  void changePopPanelFrame_customBackground(CGRect frame, bool customBackground);
  // Night or day border for a popover whose controller supports it.
  void reloadPopoverBorderByTheme();
  void pullDownView(const Ref<UIView>& panel);
  const Ref<NSInvocation>& dismissInvoke() const { return dismissInvoke_; }
  void setDismissInvoke(const Ref<NSInvocation>& invocation) { dismissInvoke_ = invocation; }
  // An invocation of one of this controller's methods, for dismissInvoke;
  // nil when it has no method of that name.
  Ref<NSInvocation> createInvocation(SEL selector);

  // Utilities.
  // Queues the plain network alert (no title, one OK button).
  void showNetworkAlert();
  // Hears "kSorvelMainViewLongPressed" through selector, replacing an
  // earlier registration; deattach stops hearing it.
  void attachLongPressRecognizer(SEL selector);
  void deattachLongPressRecognizer();
  // The view's ancestor that sits right under the window's top view: the
  // first one whose superview's superview is its window, or that has no
  // superview or grand-superview.
  static Ref<UIView> getAbsoluteParent(const Ref<UIView>& view);

  // Store-page delegate answers (the store screens override them).
  virtual void bookStoreBeginSearch() {}
  virtual void bookStoreEndSearch() {}
  virtual Ref<NSString> currentStoreChannel();
  virtual Ref<NSString> currentStoreChannelName();

  // Web-page delegate answers; webPage is the web page screen asking. The
  // navigation used is this screen's own, else the main controller's.
  Ref<UINavigationController> currentNavationController();
  virtual bool webPageShouldLoad(const Ref<UIViewController>& webPage);
  virtual void webPage_pushViewController_animated(const Ref<UIViewController>& webPage,
                                                   const Ref<UIViewController>& controller, bool animated);
  virtual Ref<UIViewController> webPage_popViewControllerAnimated(const Ref<UIViewController>& webPage, bool animated);
  virtual Ref<UIViewController> topViewControllerWithWebPage(const Ref<UIViewController>& webPage);
  // Half: the right 55 % from the top screen; else a side panel of this view.
  virtual void webPage_modalViewController_half_animated(const Ref<UIViewController>& webPage,
                                                         const Ref<UIViewController>& controller, bool half,
                                                         bool animated);
  virtual void webPage_dismissViewControllerWithAnimated_half(const Ref<UIViewController>& webPage, bool animated,
                                                              bool half);
  virtual void webPage_onBackButtonClick(const Ref<UIViewController>& webPage, const id& sender);

  // For subclasses: move the panel up by its overlap with the keyboard,
  // and back down.
  void didKeyboardShow(const Ref<NSNotification>& notification);
  void didKeyboardHide();

  double moveHeight() const { return moveHeight_; }
  // Keeps the shown panel clear of the keyboard.
  void keyboardWillChangeFrame(const Ref<NSNotification>& notification);

  static void registerMethods(NSMethodTable& t);

 protected:
  void addObserverQVViewController();
  void removeObserverQVViewController();

 private:
  // The panel the keyboard moves: the popover's, else the top child's.
  Ref<QVBackgroundView> keyboardPanel() const;

  Ref<QVBackgroundView> backgroundView_;
  NSInteger lastInterfaceOrientation_ = -1;
  bool doNotMoveWhenShowKeyborad_ = false;
  int32_t qvModalPresentStyle_ = 0;
  Ref<QVViewController> popController_;
  double moveHeight_ = 0;
  Ref<QVBackgroundView> popControllerPanel_;
  Weak<QVViewController> modalingController_;
  Ref<NSInvocation> dismissInvoke_;
  // The current popover's arrow flags, kept through resizes.
  bool popSplitPointer_ = false;
  bool popImagePointer_ = false;
  Ref<NSMutableArray> modalStack_;
  CGRect oldPopRect_{};
  SEL longPressSelector_;
  bool hearsLongPress_ = false;
};

namespace UIViewController_QVExtend {
// Whether the controller shows another: one the platform presented, or for
// a screen, a modal child of its own.
bool isModaling(const Ref<UIViewController>& controller);
}  // namespace UIViewController_QVExtend

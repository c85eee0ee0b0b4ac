// UIWindow: the root of a view tree on the screen. Windows are ordered by
// level; one of them is the key window, which takes typed keys and whose
// first responder shows the keyboard. A window fills the screen's bounds,
// which follow the interface orientation.
#pragma once

#include "Platform/UIKit/Header/UIView.h"

class UIScreen;
class UIViewController;

using UIWindowLevel = CGFloat;
constexpr UIWindowLevel UIWindowLevelNormal = 0;
constexpr UIWindowLevel UIWindowLevelAlert = 2000;
constexpr UIWindowLevel UIWindowLevelStatusBar = 1000;

// Keyboard notifications: posted by the key window's keyboard when a text
// responder becomes or stops being first responder, and when the interface
// turns. Frames are NSValue CGRects in screen coordinates.
inline constexpr NSConstantString UIKeyboardWillShowNotification{"UIKeyboardWillShowNotification"};
inline constexpr NSConstantString UIKeyboardDidShowNotification{"UIKeyboardDidShowNotification"};
inline constexpr NSConstantString UIKeyboardWillHideNotification{"UIKeyboardWillHideNotification"};
inline constexpr NSConstantString UIKeyboardDidHideNotification{"UIKeyboardDidHideNotification"};
inline constexpr NSConstantString UIKeyboardWillChangeFrameNotification{"UIKeyboardWillChangeFrameNotification"};
inline constexpr NSConstantString UIKeyboardDidChangeFrameNotification{"UIKeyboardDidChangeFrameNotification"};
inline constexpr NSConstantString UIKeyboardFrameBeginUserInfoKey{"UIKeyboardFrameBeginUserInfoKey"};
inline constexpr NSConstantString UIKeyboardFrameEndUserInfoKey{"UIKeyboardFrameEndUserInfoKey"};
inline constexpr NSConstantString UIKeyboardAnimationDurationUserInfoKey{"UIKeyboardAnimationDurationUserInfoKey"};
inline constexpr NSConstantString UIKeyboardAnimationCurveUserInfoKey{"UIKeyboardAnimationCurveUserInfoKey"};
inline constexpr NSConstantString UIKeyboardIsLocalUserInfoKey{"UIKeyboardIsLocalUserInfoKey"};

inline constexpr NSConstantString UIWindowDidBecomeVisibleNotification{"UIWindowDidBecomeVisibleNotification"};
inline constexpr NSConstantString UIWindowDidBecomeHiddenNotification{"UIWindowDidBecomeHiddenNotification"};
inline constexpr NSConstantString UIWindowDidBecomeKeyNotification{"UIWindowDidBecomeKeyNotification"};
inline constexpr NSConstantString UIWindowDidResignKeyNotification{"UIWindowDidResignKeyNotification"};

class UIWindow : public UIView {
  NS_CLASS(UIWindow, UIView)
 public:
  UIWindow();
  ~UIWindow() override;
  // A new window is hidden; it fills the main screen when made with init.
  Ref<UIWindow> init();
  Ref<UIWindow> initWithFrame(CGRect frame);

  UIWindowLevel windowLevel() const { return level_; }
  void setWindowLevel(UIWindowLevel level);
  bool isKeyWindow() const;
  void makeKeyWindow();
  void makeKeyAndVisible();
  void resignKeyWindow();
  void becomeKeyWindow();
  Ref<UIScreen> screen() const;

  // The controller whose view fills the window. The controller kit installs
  // its view and tells it of turns through the hooks below.
  Ref<UIViewController> rootViewController() const { return root_; }
  void setRootViewController(const Ref<UIViewController>& controller);

  // Delivers an event: touches to their views and recognisers.
  virtual void sendEvent(const Ref<UIEvent>& event);

  CGPoint convertPoint_toWindow(CGPoint p, const Ref<UIWindow>& window) const;
  CGPoint convertPoint_fromWindow(CGPoint p, const Ref<UIWindow>& window) const;

  Ref<UIResponder> nextResponder() const override;
  void setHidden(bool hidden) override;
  static void registerMethods(NSMethodTable& t);

  // Kit-internal: what the controller kit does for a window's root
  // controller, set once by it.
  struct ControllerHooks {
    // The root changed: show the new controller's view, drop the old one's.
    std::function<void(const Ref<UIWindow>&, const Ref<UIViewController>& old,
                       const Ref<UIViewController>& now)>
        rootChanged;
    // The orientations the controller allows (a mask); nil hook: all.
    std::function<NSUInteger(const Ref<UIViewController>&)> supportedOrientations;
    // The interface turns to an orientation over a duration: before the
    // frames change (will) and after (did).
    std::function<void(const Ref<UIViewController>&, NSInteger orientation, double duration, bool did)> rotate;
  };
  static ControllerHooks& controllerHooks();

 private:
  UIWindowLevel level_ = UIWindowLevelNormal;
  Ref<UIViewController> root_;
};

// The windows that are shown, back to front (by level, then by order of
// showing).
Ref<NSArray> UIWindowVisibleWindows();

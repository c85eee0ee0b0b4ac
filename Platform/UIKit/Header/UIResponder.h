// Responders, touches, events, key commands and text input.
//
// Events travel up the responder chain: a view, its controller (when it is
// a controller's root view), its superview, ..., the window, the
// application, the application delegate (when it is a responder). The
// default touch, motion and remote-control handlers pass the event on to
// the next responder.
#pragma once

#include "Platform/Foundation/Header/Foundation.h"

class UIView;
class UIWindow;
class UIEvent;
class UIGestureRecognizer;

enum UITouchPhase : NSInteger {
  UITouchPhaseBegan = 0,
  UITouchPhaseMoved = 1,
  UITouchPhaseStationary = 2,
  UITouchPhaseEnded = 3,
  UITouchPhaseCancelled = 4,
};

// One finger on the screen, from touch down to lift (or cancel). It keeps
// the view it first landed on.
class UITouch : public NSObject {
  NS_CLASS(UITouch, NSObject)
 public:
  // In the view's coordinates; nil means the window's.
  CGPoint locationInView(const Ref<UIView>& view) const;
  CGPoint previousLocationInView(const Ref<UIView>& view) const;
  Ref<UIView> view() const { return view_.lock(); }
  Ref<UIWindow> window() const { return window_.lock(); }
  NSUInteger tapCount() const { return tapCount_; }
  NSTimeInterval timestamp() const { return timestamp_; }
  UITouchPhase phase() const { return phase_; }
  CGFloat majorRadius() const { return 20; }
  Ref<NSArray> gestureRecognizers() const;
  // Sets hold a touch itself: it is not copied.
  id copy() const override { return ref(); }

  // Kit-internal: the event machinery moves the touch.
  void setPhase(UITouchPhase p) { phase_ = p; }
  void setWindowLocation(CGPoint p, NSTimeInterval time);
  void setView(const Ref<UIView>& v) { view_ = v; }
  void setWindow(const Ref<UIWindow>& w) { window_ = w; }
  void setTapCount(NSUInteger c) { tapCount_ = c; }
  CGPoint windowLocation() const { return location_; }
  CGPoint windowPreviousLocation() const { return previous_; }
  std::vector<Weak<UIGestureRecognizer>>& recognizers() { return recognizers_; }
  // Where it went down, in window coordinates, and when.
  CGPoint startLocation() const { return start_; }
  NSTimeInterval startTime() const { return startTime_; }
  // Whether the view still gets touches methods (a recogniser cancelled them).
  bool deliversToView = true;
  bool viewSawBegan = false;
  // Ended but held back until recognisers decide (delaysTouchesEnded).
  bool endHeld = false;
  // Went down but held back from the view until recognisers decide
  // (delaysTouchesBegan); given to the view if they fail.
  bool beganHeld = false;
  // Went down on the status bar: it goes to the application, not a view.
  bool statusBarTouch = false;

 private:
  Weak<UIView> view_;
  Weak<UIWindow> window_;
  CGPoint location_{}, previous_{}, start_{};
  NSTimeInterval timestamp_ = 0, startTime_ = -1;
  NSUInteger tapCount_ = 1;
  UITouchPhase phase_ = UITouchPhaseBegan;
  std::vector<Weak<UIGestureRecognizer>> recognizers_;
};

enum UIEventType : NSInteger {
  UIEventTypeTouches = 0,
  UIEventTypeMotion = 1,
  UIEventTypeRemoteControl = 2,
  UIEventTypePresses = 3,
};

enum UIEventSubtype : NSInteger {
  UIEventSubtypeNone = 0,
  UIEventSubtypeMotionShake = 1,
  UIEventSubtypeRemoteControlPlay = 100,
  UIEventSubtypeRemoteControlPause = 101,
  UIEventSubtypeRemoteControlStop = 102,
  UIEventSubtypeRemoteControlTogglePlayPause = 103,
  UIEventSubtypeRemoteControlNextTrack = 104,
  UIEventSubtypeRemoteControlPreviousTrack = 105,
  UIEventSubtypeRemoteControlBeginSeekingBackward = 106,
  UIEventSubtypeRemoteControlEndSeekingBackward = 107,
  UIEventSubtypeRemoteControlBeginSeekingForward = 108,
  UIEventSubtypeRemoteControlEndSeekingForward = 109,
};

class UIEvent : public NSObject {
  NS_CLASS(UIEvent, NSObject)
 public:
  static Ref<UIEvent> eventWithType_subtype(UIEventType type, UIEventSubtype subtype);
  UIEventType type() const { return type_; }
  UIEventSubtype subtype() const { return subtype_; }
  NSTimeInterval timestamp() const { return timestamp_; }
  // Every touch of the event (touch events), in the order they went down.
  Ref<NSSet> allTouches() const;
  Ref<NSSet> touchesForView(const Ref<UIView>& view) const;
  Ref<NSSet> touchesForWindow(const Ref<UIWindow>& window) const;
  Ref<NSSet> touchesForGestureRecognizer(const Ref<UIGestureRecognizer>& recognizer) const;

  // Kit-internal.
  void setTimestamp(NSTimeInterval t) { timestamp_ = t; }
  std::vector<Ref<UITouch>>& touchList() { return touches_; }
  const std::vector<Ref<UITouch>>& touchList() const { return touches_; }

 private:
  UIEventType type_ = UIEventTypeTouches;
  UIEventSubtype subtype_ = UIEventSubtypeNone;
  NSTimeInterval timestamp_ = 0;
  std::vector<Ref<UITouch>> touches_;
};

// Modifier keys of a key command.
using UIKeyModifierFlags = NSInteger;
constexpr UIKeyModifierFlags UIKeyModifierAlphaShift = 1 << 16;
constexpr UIKeyModifierFlags UIKeyModifierShift = 1 << 17;
constexpr UIKeyModifierFlags UIKeyModifierControl = 1 << 18;
constexpr UIKeyModifierFlags UIKeyModifierAlternate = 1 << 19;
constexpr UIKeyModifierFlags UIKeyModifierCommand = 1 << 20;
constexpr UIKeyModifierFlags UIKeyModifierNumericPad = 1 << 21;

inline constexpr NSConstantString UIKeyInputUpArrow{"UIKeyInputUpArrow"};
inline constexpr NSConstantString UIKeyInputDownArrow{"UIKeyInputDownArrow"};
inline constexpr NSConstantString UIKeyInputLeftArrow{"UIKeyInputLeftArrow"};
inline constexpr NSConstantString UIKeyInputRightArrow{"UIKeyInputRightArrow"};
inline constexpr NSConstantString UIKeyInputEscape{"UIKeyInputEscape"};

// A hardware key (with modifiers) bound to an action of the responder that
// lists it in keyCommands.
class UIKeyCommand : public NSObject {
  NS_CLASS(UIKeyCommand, NSObject)
 public:
  static Ref<UIKeyCommand> keyCommandWithInput_modifierFlags_action(const Ref<NSString>& input,
                                                                    UIKeyModifierFlags flags, SEL action);
  static Ref<UIKeyCommand> keyCommandWithInput_modifierFlags_action_discoverabilityTitle(
      const Ref<NSString>& input, UIKeyModifierFlags flags, SEL action, const Ref<NSString>& title);
  Ref<NSString> input() const { return input_; }
  UIKeyModifierFlags modifierFlags() const { return flags_; }
  SEL action() const { return action_; }
  Ref<NSString> discoverabilityTitle() const { return title_; }
  id copy() const override { return ref(); }

 private:
  Ref<NSString> input_;
  UIKeyModifierFlags flags_ = 0;
  SEL action_;
  Ref<NSString> title_;
};

// What a responder that takes typed text implements; the keyboard shows
// while such a responder is first responder.
class UIKeyInput : public virtual NSProtocol {
 public:
  virtual bool hasText() = 0;
  virtual void insertText(const Ref<NSString>& text) = 0;
  virtual void deleteBackward() = 0;
};

class UIResponder : public NSObject {
  NS_CLASS(UIResponder, NSObject)
 public:
  virtual Ref<UIResponder> nextResponder() const { return nullptr; }

  // First responder: one at a time for the application. A view must be in a
  // window to become it. A responder that takes text shows the keyboard.
  virtual bool canBecomeFirstResponder() { return false; }
  virtual bool becomeFirstResponder();
  virtual bool canResignFirstResponder() { return true; }
  virtual bool resignFirstResponder();
  virtual bool isFirstResponder() const;
  static Ref<UIResponder> currentFirstResponder();

  virtual void touchesBegan_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event);
  virtual void touchesMoved_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event);
  virtual void touchesEnded_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event);
  virtual void touchesCancelled_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event);
  virtual void motionBegan_withEvent(UIEventSubtype motion, const Ref<UIEvent>& event);
  virtual void motionEnded_withEvent(UIEventSubtype motion, const Ref<UIEvent>& event);
  virtual void motionCancelled_withEvent(UIEventSubtype motion, const Ref<UIEvent>& event);
  virtual void remoteControlReceivedWithEvent(const Ref<UIEvent>& event);

  // The key commands this responder answers; nil for none.
  virtual Ref<NSArray> keyCommands() { return nullptr; }
  // Whether the responder can perform the action (by default: whether it has
  // the method by name).
  virtual bool canPerformAction_withSender(SEL action, const id& sender);
  // The responder on the chain from this one that can perform the action.
  virtual id targetForAction_withSender(SEL action, const id& sender);
  virtual Ref<UIView> inputView() const { return nullptr; }
  virtual Ref<UIView> inputAccessoryView() const { return nullptr; }
  virtual void reloadInputViews() {}
};

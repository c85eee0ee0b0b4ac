// Gesture recognisers. A touch reaches the recognisers of the view it hit
// and of that view's ancestors before the view's touches methods. A
// recogniser that begins (or, discrete, recognises) prevents the others on
// the same touches unless a delegate lets them recognise simultaneously,
// waits while a recogniser it must see fail is still possible, and fails
// when that one succeeds. With cancelsTouchesInView the view's touches are
// cancelled once it begins; with delaysTouchesEnded (the default) the
// view's touch-up waits until the recognisers have decided.
//
// Thresholds, in points and seconds: movement of 10 fails a tap or a long
// press that has not begun and starts a pan; taps follow each other within
// 0.35 s; a long press begins after 0.5 s; a swipe needs 50 along its
// direction, under half of that across, within 0.5 s; a pinch begins when
// the fingers' distance changes by 8.
#pragma once

#include "Platform/UIKit/Header/UIView.h"

class UIGestureRecognizer;

enum UIGestureRecognizerState : NSInteger {
  UIGestureRecognizerStatePossible = 0,
  UIGestureRecognizerStateBegan = 1,
  UIGestureRecognizerStateChanged = 2,
  UIGestureRecognizerStateEnded = 3,
  UIGestureRecognizerStateCancelled = 4,
  UIGestureRecognizerStateFailed = 5,
  UIGestureRecognizerStateRecognized = 3,
};

class UIGestureRecognizerDelegate : public virtual NSProtocol {
 public:
  // All optional.
  virtual bool gestureRecognizerShouldBegin(const Ref<UIGestureRecognizer>&) { return true; }
  virtual bool gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
      const Ref<UIGestureRecognizer>&, const Ref<UIGestureRecognizer>&) {
    return false;
  }
  virtual bool gestureRecognizer_shouldRequireFailureOfGestureRecognizer(const Ref<UIGestureRecognizer>&,
                                                                        const Ref<UIGestureRecognizer>&) {
    return false;
  }
  virtual bool gestureRecognizer_shouldBeRequiredToFailByGestureRecognizer(const Ref<UIGestureRecognizer>&,
                                                                          const Ref<UIGestureRecognizer>&) {
    return false;
  }
  virtual bool gestureRecognizer_shouldReceiveTouch(const Ref<UIGestureRecognizer>&, const Ref<UITouch>&) {
    return true;
  }
};

class UIGestureRecognizer : public NSObject {
  NS_CLASS(UIGestureRecognizer, NSObject)
 public:
  UIGestureRecognizer();
  ~UIGestureRecognizer() override;
  Ref<UIGestureRecognizer> init() { return initWithTarget_action(nullptr, SEL()); }
  // The action takes the recogniser or nothing; the target is held weakly.
  Ref<UIGestureRecognizer> initWithTarget_action(const id& target, SEL action);
  void addTarget_action(const id& target, SEL action);
  void removeTarget_action(const id& target, SEL action);

  UIGestureRecognizerState state() const { return state_; }
  Weak<UIGestureRecognizerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<UIGestureRecognizerDelegate>& d) { delegate_ = d; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e);
  Ref<UIView> view() const { return view_.lock(); }
  bool cancelsTouchesInView() const { return cancelsTouches_; }
  void setCancelsTouchesInView(bool c) { cancelsTouches_ = c; }
  bool delaysTouchesBegan() const { return delaysBegan_; }
  void setDelaysTouchesBegan(bool d) { delaysBegan_ = d; }
  bool delaysTouchesEnded() const { return delaysEnded_; }
  void setDelaysTouchesEnded(bool d) { delaysEnded_ = d; }
  // This recogniser recognises only after `other` has failed.
  void requireGestureRecognizerToFail(const Ref<UIGestureRecognizer>& other);

  // The centroid of its touches (their last place once lifted).
  CGPoint locationInView(const Ref<UIView>& view) const;
  CGPoint locationOfTouch_inView(NSUInteger index, const Ref<UIView>& view) const;
  NSUInteger numberOfTouches() const { return touches_.size(); }

  // For subclasses, as the phone's subclass header gives them.
  virtual bool canPreventGestureRecognizer(const Ref<UIGestureRecognizer>&) { return true; }
  virtual bool canBePreventedByGestureRecognizer(const Ref<UIGestureRecognizer>&) { return true; }
  virtual bool shouldRequireFailureOfGestureRecognizer(const Ref<UIGestureRecognizer>&) { return false; }
  virtual bool shouldBeRequiredToFailByGestureRecognizer(const Ref<UIGestureRecognizer>&) { return false; }
  virtual void reset() {}
  void ignoreTouch_forEvent(const Ref<UITouch>& touch, const Ref<UIEvent>& event);
  virtual void touchesBegan_withEvent(const Ref<NSSet>& /*touches*/, const Ref<UIEvent>& /*event*/) {}
  virtual void touchesMoved_withEvent(const Ref<NSSet>& /*touches*/, const Ref<UIEvent>& /*event*/) {}
  virtual void touchesEnded_withEvent(const Ref<NSSet>& /*touches*/, const Ref<UIEvent>& /*event*/) {}
  virtual void touchesCancelled_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event);
  // A subclass moves its state through this; the machinery decides whether a
  // beginning goes ahead, waits or fails, and sends the actions.
  void setState(UIGestureRecognizerState state);

  Ref<NSString> description() const override;

  // Kit-internal.
  void setView(const Ref<UIView>& v);
  std::vector<Ref<UITouch>>& touches() { return touches_; }
  const std::vector<Weak<UIGestureRecognizer>>& failureRequirements() const { return mustFail_; }
  // Sets the state and location as if touches had led there, and sends the
  // actions (TestKit's recogniser simulation).
  void simulate(UIGestureRecognizerState state, CGPoint windowLocation);
  // The state it wants once the recognisers it waits for have failed.
  UIGestureRecognizerState pendingState = UIGestureRecognizerStatePossible;
  bool participating = false;
  CGPoint lastWindowLocation{};
  void sendActions();
  void setStateDirect(UIGestureRecognizerState s) { state_ = s; }
  void resetRecognizer();

 protected:
  CGPoint centroid() const;

 private:
  struct Target {
    Weak<NSObject> target;
    SEL action;
  };
  std::vector<Target> targets_;
  Weak<UIGestureRecognizerDelegate> delegate_;
  Weak<UIView> view_;
  std::vector<Ref<UITouch>> touches_;
  std::vector<Weak<UIGestureRecognizer>> mustFail_;
  UIGestureRecognizerState state_ = UIGestureRecognizerStatePossible;
  bool enabled_ = true;
  bool cancelsTouches_ = true;
  bool delaysBegan_ = false;
  bool delaysEnded_ = true;
};

class UITapGestureRecognizer : public UIGestureRecognizer {
  NS_CLASS(UITapGestureRecognizer, UIGestureRecognizer)
 public:
  ~UITapGestureRecognizer() override;
  NSUInteger numberOfTapsRequired() const { return taps_; }
  void setNumberOfTapsRequired(NSUInteger n) { taps_ = n ? n : 1; }
  NSUInteger numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(NSUInteger n) { touchesRequired_ = n ? n : 1; }
  void touchesBegan_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void touchesMoved_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void touchesEnded_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void reset() override;

 private:
  void cancelTimer();
  NSUInteger taps_ = 1, touchesRequired_ = 1;
  NSUInteger tapsDone_ = 0, down_ = 0, most_ = 0;
  CGPoint firstDown_{};
  RunLoop::Token timer_ = 0;
};

class UILongPressGestureRecognizer : public UIGestureRecognizer {
  NS_CLASS(UILongPressGestureRecognizer, UIGestureRecognizer)
 public:
  ~UILongPressGestureRecognizer() override;
  NSTimeInterval minimumPressDuration() const { return duration_; }
  void setMinimumPressDuration(NSTimeInterval d) { duration_ = d; }
  CGFloat allowableMovement() const { return movement_; }
  void setAllowableMovement(CGFloat m) { movement_ = m; }
  NSUInteger numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(NSUInteger n) { touchesRequired_ = n ? n : 1; }
  NSUInteger numberOfTapsRequired() const { return 0; }
  void touchesBegan_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void touchesMoved_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void touchesEnded_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void reset() override;

 private:
  void cancelTimer();
  NSTimeInterval duration_ = 0.5;
  CGFloat movement_ = 10;
  NSUInteger touchesRequired_ = 1;
  RunLoop::Token timer_ = 0;
};

class UIPanGestureRecognizer : public UIGestureRecognizer {
  NS_CLASS(UIPanGestureRecognizer, UIGestureRecognizer)
 public:
  NSUInteger minimumNumberOfTouches() const { return min_; }
  void setMinimumNumberOfTouches(NSUInteger n) { min_ = n ? n : 1; }
  NSUInteger maximumNumberOfTouches() const { return max_; }
  void setMaximumNumberOfTouches(NSUInteger n) { max_ = n; }
  // Movement since the touches went down (or since setTranslation), in the
  // view's coordinates.
  CGPoint translationInView(const Ref<UIView>& view) const;
  void setTranslation_inView(CGPoint translation, const Ref<UIView>& view);
  // Points a second, from the last movements.
  CGPoint velocityInView(const Ref<UIView>& view) const;
  void touchesBegan_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void touchesMoved_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void touchesEnded_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void reset() override;

 private:
  NSUInteger min_ = 1, max_ = NSUIntegerMax;
  CGPoint origin_{}, start_{};
  bool haveStart_ = false;
  CGPoint lastPoint_{}, velocity_{};
  double lastTime_ = 0;
};

using UIRectEdge = NSUInteger;
constexpr UIRectEdge UIRectEdgeNone = 0;
constexpr UIRectEdge UIRectEdgeTop = 1;
constexpr UIRectEdge UIRectEdgeLeft = 2;
constexpr UIRectEdge UIRectEdgeBottom = 4;
constexpr UIRectEdge UIRectEdgeRight = 8;
constexpr UIRectEdge UIRectEdgeAll = 15;

// A pan that starts within 20 points of one of its edges of the window and
// moves away from it more than along it; anywhere else it fails at once.
class UIScreenEdgePanGestureRecognizer : public UIPanGestureRecognizer {
  NS_CLASS(UIScreenEdgePanGestureRecognizer, UIPanGestureRecognizer)
 public:
  UIRectEdge edges() const { return edges_; }
  void setEdges(UIRectEdge e) { edges_ = e; }
  void touchesBegan_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void touchesMoved_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void reset() override;

 private:
  UIRectEdge edges_ = UIRectEdgeNone, from_ = UIRectEdgeNone;
  CGPoint down_{};
};

using UISwipeGestureRecognizerDirection = NSUInteger;
constexpr UISwipeGestureRecognizerDirection UISwipeGestureRecognizerDirectionRight = 1 << 0;
constexpr UISwipeGestureRecognizerDirection UISwipeGestureRecognizerDirectionLeft = 1 << 1;
constexpr UISwipeGestureRecognizerDirection UISwipeGestureRecognizerDirectionUp = 1 << 2;
constexpr UISwipeGestureRecognizerDirection UISwipeGestureRecognizerDirectionDown = 1 << 3;

class UISwipeGestureRecognizer : public UIGestureRecognizer {
  NS_CLASS(UISwipeGestureRecognizer, UIGestureRecognizer)
 public:
  ~UISwipeGestureRecognizer() override;
  UISwipeGestureRecognizerDirection direction() const { return direction_; }
  void setDirection(UISwipeGestureRecognizerDirection d) { direction_ = d; }
  NSUInteger numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(NSUInteger n) { touchesRequired_ = n ? n : 1; }
  void touchesBegan_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void touchesMoved_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void touchesEnded_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void reset() override;

 private:
  void cancelTimer();
  UISwipeGestureRecognizerDirection direction_ = UISwipeGestureRecognizerDirectionRight;
  NSUInteger touchesRequired_ = 1;
  CGPoint start_{};
  bool started_ = false;
  RunLoop::Token timer_ = 0;
};

class UIPinchGestureRecognizer : public UIGestureRecognizer {
  NS_CLASS(UIPinchGestureRecognizer, UIGestureRecognizer)
 public:
  // The fingers' distance over their distance when it began (or when the
  // scale was last set).
  CGFloat scale() const { return scale_; }
  void setScale(CGFloat s);
  CGFloat velocity() const { return velocity_; }
  void touchesBegan_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void touchesMoved_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void touchesEnded_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void reset() override;

 private:
  double distance() const;
  CGFloat scale_ = 1, velocity_ = 0;
  double startDistance_ = 0, baseScale_ = 1, baseDistance_ = 0;
  double lastTime_ = 0;
};

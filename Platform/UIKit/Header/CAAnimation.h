// Animations of layer properties on the main clock: basic (from, to, by),
// key-frame (values or a path, key times, per-segment timing), groups and
// transitions. An added animation is a copy; it changes what the layer shows
// between its begin time and its end, then is removed (unless told
// otherwise) and its delegate hears animationDidStop_finished on the run
// loop: YES when it ran to its end, NO when it was removed or replaced first.
#pragma once

#include "Platform/UIKit/Header/CALayer.h"

class CAAnimation;

class CAAnimationDelegate : public virtual NSProtocol {
 public:
  // Optional.
  virtual void animationDidStart(const Ref<CAAnimation>& /*anim*/) {}
  // Optional.
  virtual void animationDidStop_finished(const Ref<CAAnimation>& /*anim*/, bool /*finished*/) {}
};

inline constexpr NSConstantString kCAAnimationLinear{"linear"};
inline constexpr NSConstantString kCAAnimationDiscrete{"discrete"};
inline constexpr NSConstantString kCAAnimationPaced{"paced"};
inline constexpr NSConstantString kCAAnimationCubic{"cubic"};
inline constexpr NSConstantString kCAAnimationCubicPaced{"cubicPaced"};

inline constexpr NSConstantString kCATransitionFade{"fade"};
inline constexpr NSConstantString kCATransitionMoveIn{"moveIn"};
inline constexpr NSConstantString kCATransitionPush{"push"};
inline constexpr NSConstantString kCATransitionReveal{"reveal"};
inline constexpr NSConstantString kCATransitionFromRight{"fromRight"};
inline constexpr NSConstantString kCATransitionFromLeft{"fromLeft"};
inline constexpr NSConstantString kCATransitionFromTop{"fromTop"};
inline constexpr NSConstantString kCATransitionFromBottom{"fromBottom"};

namespace uikit {
struct CompletionGroup;
}

class CAAnimation : public NSObject, public CAMediaTiming, public CAAction {
  NS_CLASS(CAAnimation, NSObject)
 public:
  static Ref<CAAnimation> animation() { return new_(); }
  // The delegate is held strongly, as the phone does, until the animation
  // has told it that it stopped.
  Ref<CAAnimationDelegate> delegate() const { return delegate_; }
  void setDelegate(const Ref<CAAnimationDelegate>& d) { delegate_ = d; }
  Ref<CAMediaTimingFunction> timingFunction() const { return timing_; }
  void setTimingFunction(const Ref<CAMediaTimingFunction>& f) { timing_ = f; }
  bool isRemovedOnCompletion() const { return removedOnCompletion_; }
  void setRemovedOnCompletion(bool r) { removedOnCompletion_ = r; }
  // A copy with every setting (the delegate shared, not copied).
  id copy() const override;
  void runActionForKey_object_arguments(const Ref<NSString>& key, const id& object,
                                        const Ref<NSDictionary>& arguments) override;
  // Key-value coding of arbitrary values, as the phone allows on animations.
  id valueForKey(const Ref<NSString>& key) override;
  void setValue_forKey(const id& value, const Ref<NSString>& key) override;

  // Kit-internal.
  // The duration one pass takes (0 means 0.25 s).
  CFTimeInterval effectiveDuration() const;
  // The whole active time (all repeats), infinite for HUGE_VALF.
  CFTimeInterval activeDuration() const;
  // The fraction 0..1 of one pass at active time t (t >= 0), timing applied.
  double progressAt(CFTimeInterval t) const;
  virtual void cloneInto(CAAnimation& copy) const;
  // State of an animation once added.
  bool started = false;
  bool stopped = false;
  bool finishedFlag = false;
  std::vector<std::shared_ptr<uikit::CompletionGroup>> groups;
  // A view animation without AllowUserInteraction: its view takes no
  // touches while it runs.
  bool blocksInteraction = false;
  // The layer's state before the animation (transitions keep a picture).
  CGImageRef snapshot;
  CGRect snapshotRect{};

 protected:
  Ref<CAAnimationDelegate> delegate_;
  Ref<CAMediaTimingFunction> timing_;
  bool removedOnCompletion_ = true;
  Ref<NSMutableDictionary> values_;
};

class CAPropertyAnimation : public CAAnimation {
  NS_CLASS(CAPropertyAnimation, CAAnimation)
 public:
  static Ref<CAPropertyAnimation> animationWithKeyPath(const Ref<NSString>& path);
  Ref<NSString> keyPath() const { return keyPath_; }
  void setKeyPath(const Ref<NSString>& p) { keyPath_ = p; }
  bool isAdditive() const { return additive_; }
  void setAdditive(bool a) { additive_ = a; }
  bool isCumulative() const { return cumulative_; }
  void setCumulative(bool c) { cumulative_ = c; }
  void cloneInto(CAAnimation& copy) const override;

 protected:
  Ref<NSString> keyPath_;
  bool additive_ = false;
  bool cumulative_ = false;
};

// From fromValue to toValue (or by byValue); a nil end is the layer's value
// there: implicit animations run from the old model value to the new one.
class CABasicAnimation : public CAPropertyAnimation {
  NS_CLASS(CABasicAnimation, CAPropertyAnimation)
 public:
  static Ref<CABasicAnimation> animationWithKeyPath(const Ref<NSString>& path);
  id fromValue() const { return from_; }
  void setFromValue(const id& v) { from_ = v; }
  id toValue() const { return to_; }
  void setToValue(const id& v) { to_ = v; }
  id byValue() const { return by_; }
  void setByValue(const id& v) { by_ = v; }
  void cloneInto(CAAnimation& copy) const override;

 private:
  id from_, to_, by_;
};

// Through values (or along a path, for points) at keyTimes (fractions of the
// duration, evenly spread when nil), each segment eased by its timing
// function. Values that do not interpolate (images, for "contents") change
// at their key times.
class CAKeyframeAnimation : public CAPropertyAnimation {
  NS_CLASS(CAKeyframeAnimation, CAPropertyAnimation)
 public:
  static Ref<CAKeyframeAnimation> animationWithKeyPath(const Ref<NSString>& path);
  Ref<NSArray> values() const { return values_list_; }
  void setValues(const Ref<NSArray>& v) { values_list_ = v; }
  CGPathRef path() const { return path_; }
  void setPath(const CGPathRef& p) { path_ = p; }
  Ref<NSArray> keyTimes() const { return keyTimes_; }
  void setKeyTimes(const Ref<NSArray>& k) { keyTimes_ = k; }
  Ref<NSArray> timingFunctions() const { return timingFunctions_; }
  void setTimingFunctions(const Ref<NSArray>& f) { timingFunctions_ = f; }
  Ref<NSString> calculationMode() const { return calculationMode_; }
  void setCalculationMode(const Ref<NSString>& m) { calculationMode_ = m; }
  // Turning along a path is not drawn; kept for callers that set it.
  Ref<NSString> rotationMode() const { return rotationMode_; }
  void setRotationMode(const Ref<NSString>& m) { rotationMode_ = m; }
  void cloneInto(CAAnimation& copy) const override;

 private:
  Ref<NSArray> values_list_;
  CGPathRef path_;
  Ref<NSArray> keyTimes_;
  Ref<NSArray> timingFunctions_;
  Ref<NSString> calculationMode_ = kCAAnimationLinear;
  Ref<NSString> rotationMode_;
};

// Several animations on one timeline (their times relative to the group's).
class CAAnimationGroup : public CAAnimation {
  NS_CLASS(CAAnimationGroup, CAAnimation)
 public:
  Ref<NSArray> animations() const { return animations_; }
  void setAnimations(const Ref<NSArray>& a) { animations_ = a; }
  void cloneInto(CAAnimation& copy) const override;

 private:
  Ref<NSArray> animations_;
};

// Shows the change made to a layer in the same turn as a transition from a
// picture of its state before: fade, move in, push or reveal from a side.
// UIView's transitions also flip and curl with their own types.
class CATransition : public CAAnimation {
  NS_CLASS(CATransition, CAAnimation)
 public:
  Ref<NSString> type() const { return type_; }
  void setType(const Ref<NSString>& t) { type_ = t; }
  Ref<NSString> subtype() const { return subtype_; }
  void setSubtype(const Ref<NSString>& s) { subtype_ = s; }
  float startProgress() const { return startProgress_; }
  void setStartProgress(float p) { startProgress_ = p; }
  float endProgress() const { return endProgress_; }
  void setEndProgress(float p) { endProgress_ = p; }
  void cloneInto(CAAnimation& copy) const override;

 private:
  Ref<NSString> type_ = kCATransitionFade;
  Ref<NSString> subtype_;
  float startProgress_ = 0;
  float endProgress_ = 1;
};

// Kit-internal transition types of UIView's transitions.
inline constexpr NSConstantString kUIKitTransitionFlipFromLeft{"uikit.flipFromLeft"};
inline constexpr NSConstantString kUIKitTransitionFlipFromRight{"uikit.flipFromRight"};
inline constexpr NSConstantString kUIKitTransitionFlipFromTop{"uikit.flipFromTop"};
inline constexpr NSConstantString kUIKitTransitionFlipFromBottom{"uikit.flipFromBottom"};
inline constexpr NSConstantString kUIKitTransitionCurlUp{"uikit.curlUp"};
inline constexpr NSConstantString kUIKitTransitionCurlDown{"uikit.curlDown"};

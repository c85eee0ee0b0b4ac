// Media timing shared by layers and animations: the clock, fill modes, the
// timing protocol and timing functions.
//
// Time is the main run loop's clock (virtual in tests): CACurrentMediaTime()
// is RunLoop::main().now(). A layer's local time is its parent's time mapped
// by (t - beginTime) * speed + timeOffset, from the root down; an
// animation's active time is its layer's local time mapped the same way.
#pragma once

#include "Platform/Foundation/Header/Foundation.h"

using CFTimeInterval = double;

// Seconds on the main run loop's clock.
CFTimeInterval CACurrentMediaTime();

inline constexpr NSConstantString kCAFillModeRemoved{"removed"};
inline constexpr NSConstantString kCAFillModeForwards{"forwards"};
inline constexpr NSConstantString kCAFillModeBackwards{"backwards"};
inline constexpr NSConstantString kCAFillModeBoth{"both"};

// The timing of a layer or an animation.
class CAMediaTiming : public virtual NSProtocol {
 public:
  CFTimeInterval beginTime() const { return beginTime_; }
  void setBeginTime(CFTimeInterval t) {
    beginTime_ = t;
    timingDidChange();
  }
  CFTimeInterval duration() const { return duration_; }
  void setDuration(CFTimeInterval d) {
    duration_ = d;
    timingDidChange();
  }
  float speed() const { return speed_; }
  void setSpeed(float s) {
    speed_ = s;
    timingDidChange();
  }
  CFTimeInterval timeOffset() const { return timeOffset_; }
  void setTimeOffset(CFTimeInterval t) {
    timeOffset_ = t;
    timingDidChange();
  }
  // HUGE_VALF repeats for ever; 0 plays once.
  float repeatCount() const { return repeatCount_; }
  void setRepeatCount(float c) {
    repeatCount_ = c;
    timingDidChange();
  }
  CFTimeInterval repeatDuration() const { return repeatDuration_; }
  void setRepeatDuration(CFTimeInterval d) {
    repeatDuration_ = d;
    timingDidChange();
  }
  bool autoreverses() const { return autoreverses_; }
  void setAutoreverses(bool a) {
    autoreverses_ = a;
    timingDidChange();
  }
  Ref<NSString> fillMode() const { return fillMode_; }
  void setFillMode(const Ref<NSString>& mode) { fillMode_ = mode ? mode : Ref<NSString>(kCAFillModeRemoved); }

 protected:
  virtual void timingDidChange() {}

 private:
  CFTimeInterval beginTime_ = 0;
  CFTimeInterval duration_ = 0;
  float speed_ = 1;
  CFTimeInterval timeOffset_ = 0;
  float repeatCount_ = 0;
  CFTimeInterval repeatDuration_ = 0;
  bool autoreverses_ = false;
  Ref<NSString> fillMode_ = kCAFillModeRemoved;
};

inline constexpr NSConstantString kCAMediaTimingFunctionLinear{"linear"};
inline constexpr NSConstantString kCAMediaTimingFunctionEaseIn{"easeIn"};
inline constexpr NSConstantString kCAMediaTimingFunctionEaseOut{"easeOut"};
inline constexpr NSConstantString kCAMediaTimingFunctionEaseInEaseOut{"easeInEaseOut"};
inline constexpr NSConstantString kCAMediaTimingFunctionDefault{"default"};

// A cubic Bezier from (0, 0) to (1, 1) through two control points.
class CAMediaTimingFunction : public NSObject {
  NS_CLASS(CAMediaTimingFunction, NSObject)
 public:
  // Nil for a name it does not know.
  static Ref<CAMediaTimingFunction> functionWithName(const Ref<NSString>& name);
  static Ref<CAMediaTimingFunction> functionWithControlPoints(float c1x, float c1y, float c2x,
                                                              float c2y);
  Ref<CAMediaTimingFunction> initWithControlPoints(float c1x, float c1y, float c2x, float c2y);
  // Point 0 is (0, 0), 1 and 2 the control points, 3 is (1, 1).
  void getControlPointAtIndex_values(size_t index, float values[2]) const;
  // The eased fraction of a linear one (0..1).
  double evaluate(double x) const;
  Ref<NSString> description() const override;

 private:
  double c1x_ = 0, c1y_ = 0, c2x_ = 1, c2y_ = 1;
};

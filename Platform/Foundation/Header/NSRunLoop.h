// NSRunLoop and NSTimer over the main run loop (RunLoop.h). There is one run
// loop: a timer scheduled from a queue thread (where the phone has no
// running loop) runs on the main loop, and the log says so. Timer targets
// are held weakly: a timer whose target is gone invalidates itself.
#pragma once

#include "Platform/Foundation/Header/NSDate.h"
#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/RunLoop.h"

inline constexpr NSConstantString NSDefaultRunLoopMode{"kCFRunLoopDefaultMode"};
inline constexpr NSConstantString NSRunLoopCommonModes{"kCFRunLoopCommonModes"};
inline constexpr NSConstantString UITrackingRunLoopMode{"UITrackingRunLoopMode"};

class NSTimer : public NSObject {
  NS_CLASS(NSTimer, NSObject)
 public:
  using Block = std::function<void(const Ref<NSTimer>& timer)>;

  // Scheduled on the main run loop at once. The selector is one of the
  // target's methods known by name, taking the timer or nothing.
  static Ref<NSTimer> scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(
      NSTimeInterval interval, const id& target, SEL sel, const id& userInfo, bool repeats);
  static Ref<NSTimer> scheduledTimerWithTimeInterval_repeats_block(NSTimeInterval interval,
                                                                   bool repeats, Block block);
  // Made but not scheduled: NSRunLoop::addTimer_forMode schedules it.
  static Ref<NSTimer> timerWithTimeInterval_target_selector_userInfo_repeats(
      NSTimeInterval interval, const id& target, SEL sel, const id& userInfo, bool repeats);
  static Ref<NSTimer> timerWithTimeInterval_repeats_block(NSTimeInterval interval, bool repeats,
                                                          Block block);

  // Fires now (a repeating timer keeps its schedule).
  void fire();
  void invalidate();
  bool isValid() const;
  NSTimeInterval timeInterval() const { return interval_; }
  id userInfo() const { return userInfo_; }
  Ref<NSDate> fireDate() const;
  void setFireDate(const Ref<NSDate>& date);
  NSTimeInterval tolerance() const { return tolerance_; }
  void setTolerance(NSTimeInterval t) { tolerance_ = t; }

  // Internal: put on the main loop.
  void schedule();
  void configure(NSTimeInterval interval, bool repeats) {
    interval_ = interval;
    repeats_ = repeats;
  }
  ~NSTimer() override;

 private:
  void arm(double due);
  void fired(double due);
  void callTarget();

  mutable std::mutex mutex_;
  NSTimeInterval interval_ = 0;
  NSTimeInterval tolerance_ = 0;
  bool repeats_ = false;
  bool valid_ = true;
  bool scheduled_ = false;
  double due_ = 0;
  RunLoop::Token token_ = 0;
  Weak<NSObject> target_;
  bool hasTarget_ = false;
  SEL sel_;
  id userInfo_;
  Block block_;
};

class NSRunLoop : public NSObject {
  NS_CLASS(NSRunLoop, NSObject)
 public:
  static Ref<NSRunLoop> mainRunLoop();
  // The main run loop; on a queue thread too (noted in the log).
  static Ref<NSRunLoop> currentRunLoop();
  void addTimer_forMode(const Ref<NSTimer>& timer, const Ref<NSString>& mode);
  // Runs the loop until the date (virtual clock: advances to it).
  void runUntilDate(const Ref<NSDate>& date);
  bool runMode_beforeDate(const Ref<NSString>& mode, const Ref<NSDate>& date);
  void run();  // runs until nothing is pending
  Ref<NSString> currentMode() const { return NSDefaultRunLoopMode; }
  RunLoop& loop() const { return RunLoop::main(); }
};

// CADisplayLink: calls its target once a screen frame (60 a second, or every
// frameInterval-th frame) on the main run loop's clock while it is not
// paused. The target is held strongly until the link is invalidated, as the
// phone does.
#pragma once

#include "Platform/UIKit/Header/CAMediaTiming.h"

class CADisplayLink : public NSObject {
  NS_CLASS(CADisplayLink, NSObject)
 public:
  ~CADisplayLink() override;
  // The selector takes the link or nothing.
  static Ref<CADisplayLink> displayLinkWithTarget_selector(const id& target, SEL selector);
  void addToRunLoop_forMode(const Ref<NSRunLoop>& loop, const Ref<NSString>& mode);
  void removeFromRunLoop_forMode(const Ref<NSRunLoop>& loop, const Ref<NSString>& mode);
  void invalidate();
  bool isPaused() const { return paused_; }
  void setPaused(bool p);
  NSInteger frameInterval() const { return interval_; }
  void setFrameInterval(NSInteger n);
  NSInteger preferredFramesPerSecond() const { return 60 / interval_; }
  void setPreferredFramesPerSecond(NSInteger fps);
  // The time of the frame being shown, and the time between frames.
  CFTimeInterval timestamp() const { return timestamp_; }
  CFTimeInterval duration() const { return 1.0 / 60; }
  CFTimeInterval targetTimestamp() const { return timestamp_ + duration() * interval_; }

 private:
  void arm();
  void tick(double due);
  id target_;
  SEL selector_;
  bool paused_ = false;
  bool scheduled_ = false;
  bool valid_ = true;
  NSInteger interval_ = 1;
  CFTimeInterval timestamp_ = 0;
  RunLoop::Token token_ = 0;
  double nextDue_ = 0;
  Ref<CADisplayLink> keepAlive_;
};

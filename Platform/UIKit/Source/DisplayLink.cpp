#include <cmath>

#include "Platform/UIKit/Header/CADisplayLink.h"
#include "Platform/UIKit/Source/Internal.h"

namespace {
constexpr double kFrame = 1.0 / 60;
}

CADisplayLink::~CADisplayLink() {
  if (token_) RunLoop::main().cancel(token_);
}

Ref<CADisplayLink> CADisplayLink::displayLinkWithTarget_selector(const id& target, SEL selector) {
  auto l = new_();
  l->target_ = target;
  l->selector_ = selector;
  return l;
}

void CADisplayLink::addToRunLoop_forMode(const Ref<NSRunLoop>&, const Ref<NSString>&) {
  UIKIT_MAIN_THREAD("CADisplayLink::addToRunLoop");
  if (!valid_ || scheduled_) return;
  scheduled_ = true;
  // The run loop holds the link (and through it the target) until invalidate.
  keepAlive_ = self();
  // Frames fall on whole multiples of 1/60 s of the clock.
  nextDue_ = (std::floor(RunLoop::main().now() / kFrame) + 1) * kFrame;
  arm();
}

void CADisplayLink::removeFromRunLoop_forMode(const Ref<NSRunLoop>&, const Ref<NSString>&) { invalidate(); }

void CADisplayLink::invalidate() {
  valid_ = false;
  scheduled_ = false;
  if (token_) RunLoop::main().cancel(token_);
  token_ = 0;
  target_ = nullptr;
  keepAlive_ = nullptr;
}

void CADisplayLink::setPaused(bool p) {
  if (p == paused_) return;
  paused_ = p;
  if (p) {
    if (token_) RunLoop::main().cancel(token_);
    token_ = 0;
  } else if (scheduled_) {
    nextDue_ = (std::floor(RunLoop::main().now() / kFrame) + 1) * kFrame;
    arm();
  }
}

void CADisplayLink::setFrameInterval(NSInteger n) { interval_ = n < 1 ? 1 : n; }

void CADisplayLink::setPreferredFramesPerSecond(NSInteger fps) {
  setFrameInterval(fps <= 0 ? 1 : static_cast<NSInteger>(std::lround(60.0 / static_cast<double>(fps))));
}

void CADisplayLink::arm() {
  if (!scheduled_ || paused_ || token_) return;
  Weak<CADisplayLink> weak = self();
  const double due = nextDue_;
  token_ = RunLoop::main().scheduleAt(due, [weak, due] {
    if (auto l = weak.lock()) l->tick(due);
  });
}

void CADisplayLink::tick(double due) {
  token_ = 0;
  if (!scheduled_ || paused_) return;
  auto keep = self();
  timestamp_ = due;
  nextDue_ = due + kFrame * static_cast<double>(interval_);
  arm();
  if (target_) {
    if (selector_.arity() == 0)
      target_->performSelector(selector_);
    else
      target_->performSelector_withObject(selector_, keep);
  }
}

#include <cmath>

#include "Platform/Foundation/Header/NSRunLoop.h"
#include "Platform/Foundation/Header/NSThread.h"

namespace {
// The shortest interval a timer keeps, as the phone does: a repeating timer
// of 0 would otherwise never let the clock move.
constexpr double kMinInterval = 0.0001;

Ref<NSTimer> makeTimer(NSTimeInterval interval, bool repeats) {
  auto t = NSTimer::alloc();
  t->configure(interval > kMinInterval ? interval : kMinInterval, repeats);
  return t;
}
}  // namespace

Ref<NSTimer> NSTimer::timerWithTimeInterval_target_selector_userInfo_repeats(
    NSTimeInterval interval, const id& target, SEL sel, const id& userInfo, bool repeats) {
  if (!target || !target->respondsToSelector(sel)) {
    ProgrammingFaults::report("NSTimer", std::string("target does not respond to ") +
                                             (sel ? sel.name() : "(null)"));
    return nullptr;
  }
  auto t = makeTimer(interval, repeats);
  t->target_ = target;
  t->hasTarget_ = true;
  t->sel_ = sel;
  t->userInfo_ = userInfo;
  return t;
}

Ref<NSTimer> NSTimer::timerWithTimeInterval_repeats_block(NSTimeInterval interval, bool repeats,
                                                          Block block) {
  auto t = makeTimer(interval, repeats);
  t->block_ = std::move(block);
  return t;
}

Ref<NSTimer> NSTimer::scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(
    NSTimeInterval interval, const id& target, SEL sel, const id& userInfo, bool repeats) {
  auto t = timerWithTimeInterval_target_selector_userInfo_repeats(interval, target, sel, userInfo,
                                                                  repeats);
  if (t) t->schedule();
  return t;
}

Ref<NSTimer> NSTimer::scheduledTimerWithTimeInterval_repeats_block(NSTimeInterval interval,
                                                                   bool repeats, Block block) {
  auto t = timerWithTimeInterval_repeats_block(interval, repeats, std::move(block));
  t->schedule();
  return t;
}

NSTimer::~NSTimer() = default;

void NSTimer::schedule() {
  double due;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (scheduled_ || !valid_) return;
    scheduled_ = true;
    due = RunLoop::main().now() + interval_;
  }
  if (!NSThread::isMainThread())
    NSLog("a timer made on a queue thread runs on the main run loop");
  arm(due);
}

void NSTimer::arm(double due) {
  // The loop holds the timer until it fires for the last time or is
  // invalidated, as the phone's run loop does.
  Ref<NSTimer> self = this->self();
  RunLoop::Token token =
      RunLoop::main().scheduleAt(due, [self, due] { self->fired(due); });
  std::lock_guard<std::mutex> lock(mutex_);
  due_ = due;
  token_ = token;
}

void NSTimer::fired(double due) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!valid_) return;
  }
  if (repeats_) {
    // The next fire keeps the schedule; fires missed while the loop was
    // busy (wall clock) are skipped.
    double now = RunLoop::main().now();
    double next = due + interval_;
    if (next <= now) next = due + std::ceil((now - due) / interval_ + 1e-9) * interval_;
    arm(next);
  }
  callTarget();
  if (!repeats_) {
    std::lock_guard<std::mutex> lock(mutex_);
    valid_ = false;
  }
}

void NSTimer::callTarget() {
  Ref<NSTimer> self = this->self();
  if (block_) {
    block_(self);
    return;
  }
  if (!hasTarget_) return;
  id target = target_.lock();
  if (!target) {
    // The target is gone: the timer ends with it.
    invalidate();
    return;
  }
  const NSMethod* m = target->objectClass()->findMethod(sel_);
  if (!m) return;
  if (m->arity == 0) {
    m->call(*target, {});
  } else {
    std::any args[] = {std::any(id(self))};
    m->call(*target, args);
  }
}

void NSTimer::fire() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!valid_) return;
  }
  callTarget();
  if (!repeats_) invalidate();
}

void NSTimer::invalidate() {
  Ref<NSTimer> keep = self();  // the loop may hold the last reference
  RunLoop::Token token;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    valid_ = false;
    token = token_;
    token_ = 0;
  }
  if (token) RunLoop::main().cancel(token);
}

bool NSTimer::isValid() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return valid_;
}

Ref<NSDate> NSTimer::fireDate() const {
  double due;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    due = due_;
  }
  RunLoop& loop = RunLoop::main();
  return NSDate::dateWithTimeIntervalSince1970(loop.wallTime() + (due - loop.now()));
}

void NSTimer::setFireDate(const Ref<NSDate>& date) {
  if (!date) return;
  RunLoop& loop = RunLoop::main();
  double due = loop.now() + (date->timeIntervalSince1970() - loop.wallTime());
  RunLoop::Token old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!valid_) return;
    old = token_;
    token_ = 0;
    if (!scheduled_) {
      due_ = due;
      return;
    }
  }
  Ref<NSTimer> keep = self();
  if (old) loop.cancel(old);
  arm(due);
}

// ---------------------------------------------------------------- run loop

Ref<NSRunLoop> NSRunLoop::mainRunLoop() {
  static const Ref<NSRunLoop> loop = NSRunLoop::alloc();
  return loop;
}

Ref<NSRunLoop> NSRunLoop::currentRunLoop() {
  if (!NSThread::isMainThread())
    NSLog("the run loop of a queue thread is the main run loop");
  return mainRunLoop();
}

void NSRunLoop::addTimer_forMode(const Ref<NSTimer>& timer, const Ref<NSString>&) {
  if (timer) timer->schedule();
}

void NSRunLoop::runUntilDate(const Ref<NSDate>& date) {
  double seconds = date ? date->timeIntervalSinceNow() : 0;
  RunLoop::main().run(seconds);
}

bool NSRunLoop::runMode_beforeDate(const Ref<NSString>&, const Ref<NSDate>& date) {
  RunLoop& loop = RunLoop::main();
  if (loop.runOnce()) return true;
  double seconds = date ? date->timeIntervalSinceNow() : 0;
  double next = loop.nextDueTime() - loop.now();
  loop.run(std::min(seconds, std::max(next, 0.0)));
  return true;
}

void NSRunLoop::run() { RunLoop::main().runUntilIdle(); }

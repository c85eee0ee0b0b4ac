// The main run loop and its clock.
//
// One loop runs main-queue blocks, timers, delayed performs and every
// completion handed to the main thread, in order of due time, then order of
// posting. Headless its clock is virtual: nothing sleeps, and the test moves
// time with runUntilIdle() and advance(seconds). In the window (the host)
// it follows the wall clock and run(seconds) waits for due work.
#pragma once

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <map>
#include <mutex>
#include <unordered_map>
#include <deque>
#include <vector>

#include "Platform/Foundation/Header/NSObject.h"

class RunLoop {
 public:
  using Token = uint64_t;

  // The one main run loop.
  static RunLoop& main();

  // Seconds on the loop's clock since it started (virtual headless).
  double now() const;
  // Seconds since 1970 that "now" stands for. The virtual clock starts at
  // a fixed date, which setVirtualWallTime moves.
  double wallTime() const;
  void setVirtualWallTime(double secondsSince1970);
  // The host switches to the wall clock before the first event.
  void useWallClock(bool wall);
  bool usesWallClock() const;

  // Driving, from the main thread. runUntilIdle runs all work that is due
  // now, waiting for queue work that may post to main, until nothing due is
  // left; time does not move. advance runs everything due up to now +
  // seconds, moving the clock to each due time in turn. run(seconds) does
  // the same on the wall clock, waiting between events; on the virtual
  // clock it is advance.
  void runUntilIdle();
  void advance(double seconds);
  void run(double seconds);
  // Runs at most one due event (waiting for none); answers whether it ran one.
  bool runOnce();
  // The due time of the next pending event, or infinity.
  double nextDueTime() const;
  size_t pendingCount() const;

  // Scheduling, from any thread. The work runs on the main thread.
  // post: next turn, after what is already due (a main-queue block).
  void post(std::function<void()> fn);
  // schedule: after delay seconds on the clock (0 or less: next turn).
  Token schedule(double delay, std::function<void()> fn);
  Token scheduleAt(double due, std::function<void()> fn);
  // A delayed perform: cancelPerforms finds it by its target and, when
  // given, by its selector and argument (compared with isEqual).
  Token schedulePerform(double delay, const NSObject* target, SEL sel, const id& argument,
                        std::function<void()> fn);
  bool cancel(Token token);
  size_t cancelPerforms(const NSObject* target, const SEL* sel, const id* argument);

  // Background work that may still post to the main loop: runUntilIdle
  // waits while the count is above zero. The queues count their blocks.
  void beginBackgroundWork();
  void endBackgroundWork();
  int backgroundWork() const;

  // Wakes a waiting run() or runUntilIdle() (new work arrived).
  void wake();
  // Called, from whichever thread posts, whenever work arrives or wake()
  // is called: a host that waits on its own events (a window's) wakes
  // through it. Null for none.
  void setWakeHook(void (*hook)()) { wakeHook_.store(hook); }

  // Timed waits of other threads (dispatch_group_wait, dispatch_semaphore_wait,
  // NSCondition) count this clock. waitOnClock waits on cv with lock held
  // until pred() holds or the clock reaches deadline (seconds on the clock,
  // infinity for none), and answers pred(). Headless, advance moves the clock
  // to the deadline like any due event and wakes the waiter; a queue thread
  // parked this way does not hold runUntilIdle, and nothing sleeps. Where the
  // clock cannot move while the wait lasts (on the main thread itself) and on
  // the wall clock, the wait is real.
  template <class CV, class Pred>
  bool waitOnClock(std::unique_lock<std::mutex>& lock, CV& cv, double deadline, Pred pred);

  // Marks the calling thread as running counted background work (a queue
  // block, an NSThread body) while it lives, so a timed wait there parks
  // that count.
  class CountedWorkScope {
   public:
    CountedWorkScope();
    ~CountedWorkScope();
    CountedWorkScope(const CountedWorkScope&) = delete;
    CountedWorkScope& operator=(const CountedWorkScope&) = delete;
  };

  struct ClockWaiter {
    double deadline = 0;
    std::mutex m;  // held while wake runs; the waiter takes it before it leaves
    std::function<void()> wake;
    std::atomic<bool> fired{false};
    int parked = 0;  // background work taken off the count while waiting
    // Set before adding: the wait keeps its thread's work counted until
    // parkClockWaiter says it is idle (a transfer waiting on a server).
    bool holdsWork = false;
  };
  // Registers w; false when the wait must be real (see waitOnClock).
  bool addClockWaiter(const std::shared_ptr<ClockWaiter>& w);
  // Unregisters w when it has not fired; answers whether it was still there.
  bool removeClockWaiter(const std::shared_ptr<ClockWaiter>& w);
  // From the waiting thread: parks (idle) or holds again its work's count.
  void parkClockWaiter(const std::shared_ptr<ClockWaiter>& w, bool idle);

 private:
  RunLoop();
  struct Event {
    std::function<void()> fn;
    const NSObject* target = nullptr;  // performs only
    SEL sel;
    id argument;
  };
  using Key = std::pair<double, uint64_t>;
  bool takeDue(std::unique_lock<std::mutex>& lock, Event* out);
  double clockNow() const;  // callers hold mutex_
  void forgetPerform(const Event& e, uint64_t seq);

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::pair<Key, std::function<void()>>> fifo_;
  std::map<Key, Event> timed_;
  std::unordered_map<uint64_t, double> dueOf_;
  std::unordered_multimap<const NSObject*, uint64_t> performs_;
  uint64_t seq_ = 0;
  double virtualNow_ = 0;
  double virtualWallBase_;
  bool wall_ = false;
  double wallStart_ = 0;  // steady seconds when the wall clock started
  int background_ = 0;
  std::atomic<void (*)()> wakeHook_{nullptr};
  void notify();
  double nextDueLocked() const;
  // Takes the waiters whose deadline has come (callers hold mutex_).
  std::vector<std::shared_ptr<ClockWaiter>> takeExpiredWaiters();
  static void fire(const std::vector<std::shared_ptr<ClockWaiter>>& ws);
  std::multimap<double, std::shared_ptr<ClockWaiter>> waiters_;
};

template <class CV, class Pred>
bool RunLoop::waitOnClock(std::unique_lock<std::mutex>& lock, CV& cv, double deadline,
                          Pred pred) {
  if (pred()) return true;
  if (!(deadline < std::numeric_limits<double>::infinity())) {
    while (!pred()) cv.wait(lock);
    return true;
  }
  auto w = std::make_shared<ClockWaiter>();
  w->deadline = deadline;
  std::mutex* m = lock.mutex();
  w->wake = [&cv, m] {
    std::lock_guard<std::mutex> g(*m);  // the waiter is in cv.wait or sees fired
    cv.notify_all();
  };
  if (!addClockWaiter(w)) {
    auto left = std::chrono::duration<double>(std::max(0.0, deadline - now()));
    return cv.wait_for(lock, left, pred);
  }
  while (!pred() && !w->fired.load()) cv.wait(lock);
  if (!w->fired.load() && removeClockWaiter(w)) return true;
  // Fired: its wake may be running and waits for this lock.
  lock.unlock();
  {
    std::lock_guard<std::mutex> g(w->m);
    w->wake = nullptr;
  }
  lock.lock();
  return pred();
}

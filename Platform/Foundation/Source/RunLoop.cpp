#include "Platform/Foundation/Header/RunLoop.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "Platform/Foundation/Header/NSLog.h"
#include "Platform/Foundation/Header/NSThread.h"

namespace {
// The virtual clock starts at 2015-06-01 00:00:00 UTC: a fixed date, so
// tests that print dates are repeatable.
constexpr double kVirtualEpoch = 1433116800.0;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

double steadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
double systemSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}
}  // namespace

RunLoop& RunLoop::main() {
  static RunLoop* loop = new RunLoop;  // lives to the end: queues post to it at exit
  return *loop;
}

RunLoop::RunLoop() : virtualWallBase_(kVirtualEpoch) {}

double RunLoop::clockNow() const { return wall_ ? steadySeconds() - wallStart_ : virtualNow_; }

double RunLoop::now() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clockNow();
}

double RunLoop::wallTime() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return wall_ ? systemSeconds() : virtualWallBase_ + virtualNow_;
}

void RunLoop::setVirtualWallTime(double secondsSince1970) {
  std::lock_guard<std::mutex> lock(mutex_);
  virtualWallBase_ = secondsSince1970 - virtualNow_;
}

void RunLoop::useWallClock(bool wall) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (wall == wall_) return;
  // Pending due times keep their distance from now.
  double before = clockNow();
  wall_ = wall;
  if (wall)
    wallStart_ = steadySeconds() - before;
  else
    virtualNow_ = before;
}

bool RunLoop::usesWallClock() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return wall_;
}

void RunLoop::post(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fifo_.emplace_back(Key{clockNow(), ++seq_}, std::move(fn));
  }
  notify();
}

RunLoop::Token RunLoop::schedule(double delay, std::function<void()> fn) {
  std::unique_lock<std::mutex> lock(mutex_);
  double due = clockNow() + (delay > 0 ? delay : 0);
  lock.unlock();
  return scheduleAt(due, std::move(fn));
}

RunLoop::Token RunLoop::scheduleAt(double due, std::function<void()> fn) {
  Token token;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    token = ++seq_;
    Event e;
    e.fn = std::move(fn);
    timed_.emplace(Key{due, token}, std::move(e));
    dueOf_.emplace(token, due);
  }
  notify();
  return token;
}

RunLoop::Token RunLoop::schedulePerform(double delay, const NSObject* target, SEL sel,
                                        const id& argument, std::function<void()> fn) {
  Token token;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    double due = clockNow() + (delay > 0 ? delay : 0);
    token = ++seq_;
    Event e;
    e.fn = std::move(fn);
    e.target = target;
    e.sel = sel;
    e.argument = argument;
    timed_.emplace(Key{due, token}, std::move(e));
    dueOf_.emplace(token, due);
    performs_.emplace(target, token);
  }
  notify();
  return token;
}

void RunLoop::forgetPerform(const Event& e, uint64_t seq) {
  if (!e.target) return;
  auto range = performs_.equal_range(e.target);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == seq) {
      performs_.erase(it);
      return;
    }
  }
}

bool RunLoop::cancel(Token token) {
  Event dropped;  // destroyed after the lock: its captures may call back in
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto d = dueOf_.find(token);
    if (d == dueOf_.end()) return false;
    auto it = timed_.find(Key{d->second, token});
    dueOf_.erase(d);
    if (it == timed_.end()) return false;
    forgetPerform(it->second, token);
    dropped = std::move(it->second);
    timed_.erase(it);
  }
  return true;
}

size_t RunLoop::cancelPerforms(const NSObject* target, const SEL* sel, const id* argument) {
  std::vector<Event> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto range = performs_.equal_range(target);
    for (auto it = range.first; it != range.second;) {
      uint64_t seq = it->second;
      auto d = dueOf_.find(seq);
      auto ev = d == dueOf_.end() ? timed_.end() : timed_.find(Key{d->second, seq});
      bool match = ev != timed_.end();
      if (match && sel) {
        const Event& e = ev->second;
        match = e.sel == *sel &&
                (e.argument == *argument ||
                 (e.argument && *argument && e.argument->isEqual(*argument)));
      }
      if (!match) {
        ++it;
        continue;
      }
      dropped.push_back(std::move(ev->second));
      timed_.erase(ev);
      dueOf_.erase(d);
      it = performs_.erase(it);
    }
  }
  return dropped.size();
}

bool RunLoop::takeDue(std::unique_lock<std::mutex>&, Event* out) {
  double now = clockNow();
  bool fifoDue = !fifo_.empty() && fifo_.front().first.first <= now;
  bool timedDue = !timed_.empty() && timed_.begin()->first.first <= now;
  if (fifoDue && (!timedDue || fifo_.front().first < timed_.begin()->first)) {
    out->fn = std::move(fifo_.front().second);
    fifo_.pop_front();
    return true;
  }
  if (timedDue) {
    auto it = timed_.begin();
    uint64_t seq = it->first.second;
    forgetPerform(it->second, seq);
    dueOf_.erase(seq);
    *out = std::move(it->second);
    timed_.erase(it);
    return true;
  }
  return false;
}

bool RunLoop::runOnce() {
  Event e;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!takeDue(lock, &e)) return false;
  }
  e.fn();
  return true;
}

void RunLoop::runUntilIdle() {
  if (!NSThread::isMainThread()) {
    ProgrammingFaults::report("run loop", "runUntilIdle called off the main thread");
    return;
  }
  for (;;) {
    Event e;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!takeDue(lock, &e)) {
        if (background_ == 0) return;
        // Queue work may still post to main: wait for a post or for it to end.
        cv_.wait(lock);
        continue;
      }
    }
    e.fn();
  }
}

double RunLoop::nextDueLocked() const {
  double next = kInfinity;
  if (!fifo_.empty()) next = fifo_.front().first.first;
  if (!timed_.empty()) next = std::min(next, timed_.begin()->first.first);
  return next;
}

double RunLoop::nextDueTime() const {
  std::lock_guard<std::mutex> lock(mutex_);
  double next = kInfinity;
  if (!fifo_.empty()) next = fifo_.front().first.first;
  if (!timed_.empty()) next = std::min(next, timed_.begin()->first.first);
  return next;
}

size_t RunLoop::pendingCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fifo_.size() + timed_.size();
}

void RunLoop::advance(double seconds) {
  if (usesWallClock()) {
    run(seconds);
    return;
  }
  double target;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    target = virtualNow_ + (seconds > 0 ? seconds : 0);
  }
  for (;;) {
    runUntilIdle();
    std::vector<std::shared_ptr<ClockWaiter>> expired;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      double next = nextDueLocked();
      if (!waiters_.empty()) next = std::min(next, waiters_.begin()->first);
      bool last = next > target;
      if (last)
        virtualNow_ = target;
      else if (next > virtualNow_)
        virtualNow_ = next;
      expired = takeExpiredWaiters();
      if (last && expired.empty()) break;
    }
    // A woken queue thread counts as work again: runUntilIdle waits for it.
    fire(expired);
  }
  runUntilIdle();
}

void RunLoop::run(double seconds) {
  if (!usesWallClock()) {
    advance(seconds);
    return;
  }
  if (!NSThread::isMainThread()) {
    ProgrammingFaults::report("run loop", "run called off the main thread");
    return;
  }
  double deadline = now() + (seconds > 0 ? seconds : 0);
  for (;;) {
    Event e;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!takeDue(lock, &e)) {
        double now = clockNow();
        if (now >= deadline) return;
        double next = deadline;
        if (!fifo_.empty()) next = std::min(next, fifo_.front().first.first);
        if (!timed_.empty()) next = std::min(next, timed_.begin()->first.first);
        cv_.wait_for(lock, std::chrono::duration<double>(std::max(next - now, 0.0)));
        continue;
      }
    }
    e.fn();
  }
}

void RunLoop::beginBackgroundWork() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++background_;
}

void RunLoop::endBackgroundWork() {
  bool idle;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    idle = --background_ == 0;
  }
  if (idle) notify();
}

int RunLoop::backgroundWork() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return background_;
}

void RunLoop::wake() { notify(); }

void RunLoop::notify() {
  cv_.notify_all();
  if (auto hook = wakeHook_.load()) hook();
}

// ------------------------------------------------------ waits on the clock

namespace {
thread_local int tCountedWork = 0;
}

RunLoop::CountedWorkScope::CountedWorkScope() { ++tCountedWork; }
RunLoop::CountedWorkScope::~CountedWorkScope() { --tCountedWork; }

bool RunLoop::addClockWaiter(const std::shared_ptr<ClockWaiter>& w) {
  if (NSThread::isMainThread()) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (wall_) return false;
    if (w->deadline <= clockNow()) {
      w->fired.store(true);  // already past: the caller holds its lock, so no wake
      return true;
    }
    w->parked = w->holdsWork ? 0 : tCountedWork;
    background_ -= w->parked;
    waiters_.emplace(w->deadline, w);
  }
  notify();  // a runUntilIdle waiting for this thread's work stops waiting
  return true;
}

bool RunLoop::removeClockWaiter(const std::shared_ptr<ClockWaiter>& w) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto range = waiters_.equal_range(w->deadline);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second != w) continue;
    waiters_.erase(it);
    background_ += w->parked;
    return true;
  }
  return false;
}

void RunLoop::parkClockWaiter(const std::shared_ptr<ClockWaiter>& w, bool idle) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto range = waiters_.equal_range(w->deadline);
    bool listed = false;
    for (auto it = range.first; it != range.second && !listed; ++it) listed = it->second == w;
    if (!listed) return;
    int want = idle ? tCountedWork : 0;
    background_ += w->parked - want;
    w->parked = want;
  }
  notify();
}

std::vector<std::shared_ptr<RunLoop::ClockWaiter>> RunLoop::takeExpiredWaiters() {
  std::vector<std::shared_ptr<ClockWaiter>> out;
  double now = clockNow();
  while (!waiters_.empty() && waiters_.begin()->first <= now) {
    auto w = std::move(waiters_.begin()->second);
    waiters_.erase(waiters_.begin());
    background_ += w->parked;
    w->fired.store(true);
    out.push_back(std::move(w));
  }
  return out;
}

void RunLoop::fire(const std::vector<std::shared_ptr<ClockWaiter>>& ws) {
  for (const auto& w : ws) {
    std::lock_guard<std::mutex> g(w->m);
    if (w->wake) w->wake();
  }
}

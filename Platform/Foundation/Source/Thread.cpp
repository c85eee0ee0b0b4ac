#include <execinfo.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <random>

#include "Platform/Foundation/Header/NSDate.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/Foundation/Header/RunLoop.h"

bool NSThread::isMainThread() {
  // The process's first thread has the process id as its thread id.
  thread_local const bool main = syscall(SYS_gettid) == getpid();
  return main;
}

bool NSCheckMainThread(const char* what) {
  if (NSThread::isMainThread()) return true;
  ProgrammingFaults::report("off the main thread", what ? what : "a main-thread object");
  return false;
}

Ref<NSThread> NSThread::mainThread() {
  static const Ref<NSThread> t = [] {
    auto m = NSThread::alloc();
    m->main_ = true;
    m->executing_ = true;
    m->name_ = "main"_ns;
    return m;
  }();
  return t;
}

namespace {
thread_local Ref<NSThread> tCurrent;
}

Ref<NSThread> NSThread::currentThread() {
  if (isMainThread()) return mainThread();
  if (!tCurrent) {
    tCurrent = NSThread::alloc();
    tCurrent->executing_ = true;
  }
  return tCurrent;
}

Ref<NSThread> NSThread::initWithBlock(std::function<void()> block) {
  body_ = std::move(block);
  return self();
}

Ref<NSThread> NSThread::initWithTarget_selector_object(const id& target, SEL sel,
                                                       const id& object) {
  if (!target || !target->respondsToSelector(sel)) {
    ProgrammingFaults::report("NSThread", "target does not respond to its selector");
    return nullptr;
  }
  body_ = [target, sel, object] { target->performSelector_withObject(sel, object); };
  return self();
}

void NSThread::start() {
  if (executing_ || finished_) {
    ProgrammingFaults::report("NSThread", "started twice");
    return;
  }
  executing_ = true;
  Ref<NSThread> self = this->self();
  // Counted as queue work: runUntilIdle waits for what it may post to main.
  RunLoop::main().beginBackgroundWork();
  std::thread([self] {
    tCurrent = self;
    {
      RunLoop::CountedWorkScope counted;
      if (self->body_) self->body_();
    }
    self->executing_ = false;
    self->finished_ = true;
    tCurrent = nullptr;
    RunLoop::main().endBackgroundWork();
  }).detach();
}

void NSThread::detachNewThreadSelector_toTarget_withObject(SEL sel, const id& target,
                                                           const id& object) {
  auto t = NSThread::alloc()->initWithTarget_selector_object(target, sel, object);
  if (t) t->start();
}

void NSThread::detachNewThreadWithBlock(std::function<void()> block) {
  NSThread::alloc()->initWithBlock(std::move(block))->start();
}

void NSThread::sleepForTimeInterval(NSTimeInterval seconds) {
  if (seconds <= 0 || !RunLoop::main().usesWallClock()) return;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

Ref<NSArray> NSThread::callStackSymbols() {
  void* frames[64];
  int n = backtrace(frames, 64);
  auto out = NSMutableArray::array();
  for (int i = 1; i < n; ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d 0x%" PRIxPTR, i - 1, reinterpret_cast<uintptr_t>(frames[i]));
    out->addObject(NSString::stringWithUTF8String(buf));
  }
  return out;
}

Ref<NSString> NSThread::name() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return name_;
}

void NSThread::setName(const Ref<NSString>& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  name_ = name;
}

Ref<NSMutableDictionary> NSThread::threadDictionary() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!dictionary_) dictionary_ = NSMutableDictionary::dictionary();
  return dictionary_;
}

// ------------------------------------------------------------------ locks

namespace {
std::chrono::steady_clock::time_point realDeadline(const Ref<NSDate>& limit) {
  double seconds = limit ? limit->timeIntervalSinceNow() : 0;
  if (seconds < 0) seconds = 0;
  return std::chrono::steady_clock::now() +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
             std::chrono::duration<double>(seconds));
}
}  // namespace

bool NSLock::lockBeforeDate(const Ref<NSDate>& limit) { return m_.try_lock_until(realDeadline(limit)); }

void NSCondition::wait() {
  std::unique_lock<std::mutex> lock(m_, std::adopt_lock);
  cv_.wait(lock);
  lock.release();
}

bool NSCondition::waitUntilDate(const Ref<NSDate>& limit) {
  std::unique_lock<std::mutex> lock(m_, std::adopt_lock);
  RunLoop& loop = RunLoop::main();
  double deadline = loop.now() + (limit ? limit->timeIntervalSinceNow() : 0);
  // Any signal or broadcast ends the wait, as a condition's wakeups do.
  uint64_t seen = wakeups_;
  bool signalled = loop.waitOnClock(lock, cv_, deadline, [&] { return wakeups_ != seen; });
  lock.release();
  return signalled;
}

// ----------------------------------------------------------------- random

namespace {
struct Generator {
  std::mutex mutex;
  std::mt19937_64 engine;
  bool seeded = false;
};
Generator& generator() {
  static auto* g = new Generator;
  return *g;
}
uint64_t nextLocked(Generator& g) {
  if (!g.seeded) {
    std::random_device rd;
    g.engine.seed((static_cast<uint64_t>(rd()) << 32) ^ rd());
    g.seeded = true;
  }
  return g.engine();
}
}  // namespace

void NSRandom::seed(uint64_t seed) {
  auto& g = generator();
  std::lock_guard<std::mutex> lock(g.mutex);
  g.engine.seed(seed);
  g.seeded = true;
}

void NSRandom::seedFromSystem() {
  auto& g = generator();
  std::lock_guard<std::mutex> lock(g.mutex);
  g.seeded = false;
  nextLocked(g);
}

uint64_t NSRandom::next64() {
  auto& g = generator();
  std::lock_guard<std::mutex> lock(g.mutex);
  return nextLocked(g);
}

uint64_t NSRandom::uniform(uint64_t bound) {
  if (bound == 0) return 0;
  // Rejects the top sliver that would bias a modulo.
  uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
  for (;;) {
    uint64_t v = next64();
    if (v < limit) return v % bound;
  }
}

double NSRandom::unitInterval() { return static_cast<double>(next64() >> 11) * 0x1.0p-53; }

void NSRandom::arc4random_buf(void* buffer, size_t length) {
  auto* p = static_cast<unsigned char*>(buffer);
  while (length > 0) {
    uint64_t v = NSRandom::next64();
    size_t n = length < 8 ? length : 8;
    std::memcpy(p, &v, n);
    p += n;
    length -= n;
  }
}

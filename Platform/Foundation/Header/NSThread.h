// Threads, locks and the seedable random numbers.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "Platform/Foundation/Header/NSDictionary.h"

class NSDate;

class NSThread : public NSObject {
  NS_CLASS(NSThread, NSObject)
 public:
  static bool isMainThread();
  static Ref<NSThread> currentThread();
  static Ref<NSThread> mainThread();
  static void detachNewThreadSelector_toTarget_withObject(SEL sel, const id& target,
                                                          const id& object);
  static void detachNewThreadWithBlock(std::function<void()> block);
  // On the virtual clock time passes at once: nothing sleeps in tests.
  static void sleepForTimeInterval(NSTimeInterval seconds);
  static Ref<NSArray> callStackSymbols();

  Ref<NSThread> initWithBlock(std::function<void()> block);
  Ref<NSThread> initWithTarget_selector_object(const id& target, SEL sel, const id& object);
  void start();
  bool isMainThreadInstance() const { return main_; }
  bool isExecuting() const { return executing_; }
  bool isFinished() const { return finished_; }
  bool isCancelled() const { return cancelled_; }
  void cancel() { cancelled_ = true; }
  Ref<NSString> name() const;
  void setName(const Ref<NSString>& name);
  Ref<NSMutableDictionary> threadDictionary();
  double threadPriority() const { return priority_; }
  void setThreadPriority(double p) { priority_ = p; }

 private:
  std::function<void()> body_;
  mutable std::mutex mutex_;
  Ref<NSString> name_;
  Ref<NSMutableDictionary> dictionary_;
  std::atomic<bool> executing_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> cancelled_{false};
  bool main_ = false;
  double priority_ = 0.5;
};

// A kit that may only be used on the main thread (UIKit) checks with this:
// off the main thread it counts a fault naming what was touched and answers
// false.
bool NSCheckMainThread(const char* what);

class NSLock : public NSObject {
  NS_CLASS(NSLock, NSObject)
 public:
  void lock() { m_.lock(); }
  void unlock() { m_.unlock(); }
  bool tryLock() { return m_.try_lock(); }
  bool lockBeforeDate(const Ref<NSDate>& limit);
  Ref<NSString> name() const { return name_; }
  void setName(const Ref<NSString>& n) { name_ = n; }

 private:
  std::timed_mutex m_;
  Ref<NSString> name_;
};

class NSRecursiveLock : public NSObject {
  NS_CLASS(NSRecursiveLock, NSObject)
 public:
  void lock() { m_.lock(); }
  void unlock() { m_.unlock(); }
  bool tryLock() { return m_.try_lock(); }

 private:
  std::recursive_mutex m_;
};

class NSCondition : public NSObject {
  NS_CLASS(NSCondition, NSObject)
 public:
  void lock() { m_.lock(); }
  void unlock() { m_.unlock(); }
  // Call with the lock held.
  void wait();
  // Waits for a signal until limit, on the main loop's clock (virtual
  // headless: advance ends it); answers NO at the limit.
  bool waitUntilDate(const Ref<NSDate>& limit);
  // Call with the lock held.
  void signal() {
    ++wakeups_;
    cv_.notify_one();
  }
  void broadcast() {
    ++wakeups_;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable_any cv_;
  uint64_t wakeups_ = 0;  // under m_
};

// Random numbers from one seedable generator, so tests are repeatable.
// Until seeded it starts from the system's entropy; tests seed it. The
// phone's arc4random calls are NSRandom::arc4random...: the C library's own
// functions of those names stay what they are for every other library.
class NSRandom {
 public:
  static void seed(uint64_t seed);
  static void seedFromSystem();
  static uint64_t next64();
  // Uniform in [0, bound) without modulo bias; 0 for bound 0.
  static uint64_t uniform(uint64_t bound);
  static double unitInterval();  // [0, 1)
  static uint32_t arc4random() { return static_cast<uint32_t>(next64() >> 32); }
  static uint32_t arc4random_uniform(uint32_t bound) { return static_cast<uint32_t>(uniform(bound)); }
  static void arc4random_buf(void* buffer, size_t length);
};

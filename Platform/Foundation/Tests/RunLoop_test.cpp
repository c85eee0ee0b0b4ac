#include <atomic>

#include "Platform/Foundation/Tests/FaultWatch.h"

namespace {

class Ticker : public NSObject {
  NS_CLASS(Ticker, NSObject)
 public:
  void tick(const Ref<NSTimer>& timer) {
    ++ticks;
    if (stopAfter && ticks == stopAfter) timer->invalidate();
  }
  void note(const Ref<NSString>& what) { order->push_back(what->utf8()); }
  void onNotification(const Ref<NSNotification>& n) {
    names.push_back(n->name()->utf8());
    onMain.push_back(NSThread::isMainThread());
  }
  static void registerMethods(NSMethodTable& t) {
    t.add("tick:", &Ticker::tick);
    t.add("note:", &Ticker::note);
    t.add("onNotification:", &Ticker::onNotification);
  }
  int ticks = 0;
  int stopAfter = 0;
  std::vector<std::string>* order = nullptr;
  std::vector<std::string> names;
  std::vector<bool> onMain;
};

class RunLoopTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    RunLoop::main().runUntilIdle();  // nothing left over from another test
  }
  RunLoop& loop = RunLoop::main();
};

TEST_F(RunLoopTest, RepeatingTimerFiresOnTheVirtualClock) {
  auto t = Ticker::new_();
  auto timer = NSTimer::scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(
      5, t, "tick:", nullptr, true);
  double start = loop.now();
  loop.advance(60);
  EXPECT_EQ(t->ticks, 12);  // at 5, 10, ..., 60
  EXPECT_DOUBLE_EQ(loop.now() - start, 60);
  timer->invalidate();
  loop.advance(60);
  EXPECT_EQ(t->ticks, 12);
}

TEST_F(RunLoopTest, TimerThatInvalidatesItselfNeverFiresAgain) {
  auto t = Ticker::new_();
  t->stopAfter = 3;
  auto timer = NSTimer::scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(
      5, t, "tick:", nullptr, true);
  loop.advance(60);
  EXPECT_EQ(t->ticks, 3);
  EXPECT_FALSE(timer->isValid());
}

TEST_F(RunLoopTest, TimerTargetIsWeak) {
  auto t = Ticker::new_();
  auto timer = NSTimer::scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(
      1, t, "tick:", nullptr, true);
  Weak<Ticker> weak = t;
  t.reset();
  EXPECT_TRUE(weak.expired());  // the timer does not keep its target
  loop.advance(3);
  EXPECT_FALSE(timer->isValid());  // it ended with its target
}

TEST_F(RunLoopTest, CancelledPerformNeverRuns) {
  std::vector<std::string> order;
  auto t = Ticker::new_();
  t->order = &order;
  t->performSelector_withObject_afterDelay("note:", "a"_ns, 1);
  t->performSelector_withObject_afterDelay("note:", "b"_ns, 1);
  t->performSelector_withObject_afterDelay("note:", "c"_ns, 2);
  NSObject::cancelPreviousPerformRequestsWithTarget_selector_object(t, "note:", "b"_ns);
  loop.advance(1.5);
  EXPECT_EQ(order, (std::vector<std::string>{"a"}));
  NSObject::cancelPreviousPerformRequestsWithTarget(t);
  loop.advance(5);
  EXPECT_EQ(order, (std::vector<std::string>{"a"}));
}

TEST_F(RunLoopTest, OrderIsDueTimeThenPosting) {
  std::vector<std::string> order;
  auto t = Ticker::new_();
  t->order = &order;
  auto note = [&](const char* s) { return [&order, s] { order.push_back(s); }; };
  // Posted in this order; due times 2, 1, 1, 0 (next turn), 1.
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 2 * NSEC_PER_SEC), dispatch_get_main_queue(), note("after2"));
  t->performSelector_withObject_afterDelay("note:", "perform1"_ns, 1);
  NSTimer::scheduledTimerWithTimeInterval_repeats_block(1, false, [&](const Ref<NSTimer>&) { order.push_back("timer1"); });
  t->performSelector_withObject_afterDelay("note:", "perform0"_ns, 0);
  dispatch_async(dispatch_get_main_queue(), note("async"));
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 1 * NSEC_PER_SEC), dispatch_get_main_queue(), note("after1"));
  EXPECT_TRUE(order.empty());  // nothing runs before the loop turns
  loop.advance(3);
  EXPECT_EQ(order, (std::vector<std::string>{"perform0", "async", "perform1", "timer1", "after1",
                                             "after2"}));
}

TEST_F(RunLoopTest, PerformTargetIsWeak) {
  std::vector<std::string> order;
  auto t = Ticker::new_();
  t->order = &order;
  t->performSelector_withObject_afterDelay("note:", "x"_ns, 1);
  t.reset();
  loop.advance(2);  // the freed target is never called
  EXPECT_TRUE(order.empty());
}

TEST_F(RunLoopTest, DispatchAfterOnAQueueWaitsForTheClock) {
  auto q = dispatch_queue_create("com.sorvel.test.after", DISPATCH_QUEUE_SERIAL);
  std::atomic<int> ran{0};
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 10 * NSEC_PER_SEC), q, [&] { ++ran; });
  loop.advance(9);
  EXPECT_EQ(ran.load(), 0);
  loop.advance(1);  // runUntilIdle waits for the queue's block
  EXPECT_EQ(ran.load(), 1);
}

TEST_F(RunLoopTest, RunUntilIdleWaitsForQueueWorkThatPostsToMain) {
  std::vector<int> seen;
  auto q = dispatch_queue_create("com.sorvel.test.work", DISPATCH_QUEUE_SERIAL);
  for (int i = 0; i < 20; ++i) {
    dispatch_async(q, [&seen, i] {
      dispatch_async(dispatch_get_main_queue(), [&seen, i] { seen.push_back(i); });
    });
  }
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0), [&seen] {
    dispatch_async(dispatch_get_main_queue(), [&seen] { seen.push_back(100); });
  });
  loop.runUntilIdle();
  ASSERT_EQ(seen.size(), 21u);
  std::vector<int> serial(seen.begin(), seen.end());
  std::erase(serial, 100);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(serial[static_cast<size_t>(i)], i);  // a serial queue keeps order
}

TEST_F(RunLoopTest, MainWaitingOnAnInitQueueThatSyncsToMainCompletes) {
  // The launch pattern: a block on the init queue syncs to main while the
  // main thread waits for the init queue with an empty sync block.
  auto init = dispatch_queue_create("com.sorvel.initqueue", DISPATCH_QUEUE_SERIAL);
  std::atomic<bool> started{false};
  std::vector<std::string> steps;
  std::mutex m;
  auto step = [&](const char* s) {
    std::lock_guard<std::mutex> lock(m);
    steps.push_back(s);
  };
  dispatch_async(init, [&] {
    started = true;
    dispatch_sync(dispatch_get_main_queue(), [&] {
      EXPECT_TRUE(NSThread::isMainThread());
      step("init synced to main");
    });
    step("init block done");
  });
  while (!started) std::this_thread::yield();
  dispatch_sync(init, [&] { step("main's sync block"); });
  step("main goes on");
  EXPECT_EQ(steps, (std::vector<std::string>{"init synced to main", "init block done",
                                             "main's sync block", "main goes on"}));
  // Both orders of arrival: main waits first, then the queue syncs back.
  steps.clear();
  std::atomic<bool> mainWaiting{false};
  dispatch_async(init, [&] {
    while (!mainWaiting) std::this_thread::yield();
    dispatch_sync(dispatch_get_main_queue(), [&] { step("back on main"); });
  });
  mainWaiting = true;
  dispatch_sync(init, [&] { step("drained"); });
  EXPECT_EQ(steps, (std::vector<std::string>{"back on main", "drained"}));
}

TEST_F(RunLoopTest, TwoQueueCycleReturnsWithOneFault) {
  auto a = dispatch_queue_create("com.sorvel.test.a", DISPATCH_QUEUE_SERIAL);
  auto b = dispatch_queue_create("com.sorvel.test.b", DISPATCH_QUEUE_SERIAL);
  std::atomic<int> inner{0};
  expectFaults(1, [&] {
    dispatch_sync(a, [&] {
      dispatch_sync(b, [&] {
        dispatch_sync(a, [&] { ++inner; });  // a is held by this thread: a cycle
      });
    });
  });
  EXPECT_EQ(inner.load(), 1);  // the block ran on the caller
  expectFaults(1, [&] { dispatch_sync(dispatch_get_main_queue(), [&] { ++inner; }); });
  EXPECT_EQ(inner.load(), 2);
}

TEST_F(RunLoopTest, SyncOntoASerialQueueRunsInItsOrderOnTheCaller) {
  auto q = dispatch_queue_create("com.sorvel.test.sync", DISPATCH_QUEUE_SERIAL);
  std::vector<int> order;
  std::mutex m;
  for (int i = 0; i < 5; ++i)
    dispatch_async(q, [&, i] {
      std::lock_guard<std::mutex> lock(m);
      order.push_back(i);
    });
  bool onMain = false;
  dispatch_sync(q, [&] {
    onMain = NSThread::isMainThread();
    std::lock_guard<std::mutex> lock(m);
    order.push_back(99);
  });
  EXPECT_TRUE(onMain);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 99}));
  static const char kKey = 0;
  int value = 7;
  dispatch_queue_set_specific(q, &kKey, &value, nullptr);
  void* seen = nullptr;
  dispatch_sync(q, [&] { seen = dispatch_get_specific(&kKey); });
  EXPECT_EQ(seen, &value);
  EXPECT_EQ(dispatch_get_specific(&kKey), nullptr);
  EXPECT_STREQ(dispatch_queue_get_label(q), "com.sorvel.test.sync");
}

TEST_F(RunLoopTest, TargetQueuesSerializeTheirBlocks) {
  auto target = dispatch_queue_create("com.sorvel.test.target", DISPATCH_QUEUE_SERIAL);
  auto q1 = dispatch_queue_create("com.sorvel.test.q1", DISPATCH_QUEUE_SERIAL);
  auto q2 = dispatch_queue_create("com.sorvel.test.q2", DISPATCH_QUEUE_SERIAL);
  dispatch_set_target_queue(q1, target);
  dispatch_set_target_queue(q2, target);
  std::atomic<int> inside{0}, maxInside{0}, done{0};
  for (int i = 0; i < 50; ++i) {
    for (auto& q : {q1, q2}) {
      dispatch_async(q, [&] {
        int now = ++inside;
        int m = maxInside.load();
        while (now > m && !maxInside.compare_exchange_weak(m, now)) {}
        --inside;
        ++done;
      });
    }
  }
  loop.runUntilIdle();
  EXPECT_EQ(done.load(), 100);
  EXPECT_EQ(maxInside.load(), 1);
  expectFaults(1, [&] { dispatch_set_target_queue(target, q1); });  // would be a cycle
}

TEST_F(RunLoopTest, OnceGroupsAndSemaphores) {
  dispatch_once_t once;
  int calls = 0;
  for (int i = 0; i < 3; ++i) dispatch_once(&once, [&] { ++calls; });
  EXPECT_EQ(calls, 1);
  auto group = dispatch_group_create();
  std::atomic<int> sum{0};
  for (int i = 1; i <= 10; ++i)
    dispatch_group_async(group, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                         [&sum, i] { sum += i; });
  bool notified = false;
  dispatch_group_notify(group, dispatch_get_main_queue(), [&] { notified = true; });
  EXPECT_EQ(dispatch_group_wait(group, DISPATCH_TIME_FOREVER), 0);
  EXPECT_EQ(sum.load(), 55);
  loop.runUntilIdle();
  EXPECT_TRUE(notified);
  auto sem = dispatch_semaphore_create(0);
  dispatch_async(dispatch_get_global_queue(0, 0), [&] { dispatch_semaphore_signal(sem); });
  EXPECT_EQ(dispatch_semaphore_wait(sem, DISPATCH_TIME_FOREVER), 0);
}

TEST_F(RunLoopTest, PerformOnMainAndWait) {
  std::vector<std::string> order;
  auto t = Ticker::new_();
  t->order = &order;
  std::atomic<bool> done{false};
  dispatch_async(dispatch_get_global_queue(0, 0), [&] {
    t->performSelectorOnMainThread_withObject_waitUntilDone("note:", "from queue"_ns, true);
    done = true;
  });
  loop.runUntilIdle();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(order, (std::vector<std::string>{"from queue"}));
  t->performSelectorOnMainThread_withObject_waitUntilDone("note:", "inline"_ns, true);
  EXPECT_EQ(order.back(), "inline");  // on main it runs at once
}

TEST_F(RunLoopTest, PerformMadeOnAQueueThreadRunsOnMainAndIsLogged) {
  LogCapture log;
  std::vector<std::string> order;
  auto t = Ticker::new_();
  t->order = &order;
  dispatch_async(dispatch_get_global_queue(0, 0),
                 [t] { t->performSelector_withObject_afterDelay("note:", "late"_ns, 1); });
  loop.runUntilIdle();
  EXPECT_TRUE(order.empty());
  loop.advance(1);
  EXPECT_EQ(order, (std::vector<std::string>{"late"}));
  EXPECT_TRUE(log.contains("made on a queue thread runs on the main run loop"));
}

TEST_F(RunLoopTest, NotificationsAreSynchronousOnThePostingThread) {
  auto center = NSNotificationCenter::defaultCenter();
  auto t = Ticker::new_();
  center->addObserver_selector_name_object(t, "onNotification:", "BookOpened"_ns, nullptr);
  int blockCalls = 0;
  id token = center->addObserverForName_object_queue_usingBlock(
      "BookOpened"_ns, nullptr, nullptr, [&](const Ref<NSNotification>&) { ++blockCalls; });
  center->postNotificationName_object("BookOpened"_ns, nullptr);
  center->postNotificationName_object("Other"_ns, nullptr);
  EXPECT_EQ(t->names, (std::vector<std::string>{"BookOpened"}));
  EXPECT_EQ(blockCalls, 1);
  std::thread([&] { center->postNotificationName_object("BookOpened"_ns, nullptr); }).join();
  EXPECT_EQ(t->names.size(), 2u);
  EXPECT_FALSE(t->onMain[1]);  // delivered on the posting thread
  // A main-queue block observer runs on main while the poster waits.
  int onMainCalls = 0;
  id mainToken = center->addObserverForName_object_queue_usingBlock(
      "Main"_ns, nullptr, NSOperationQueue::mainQueue(), [&](const Ref<NSNotification>&) {
        EXPECT_TRUE(NSThread::isMainThread());
        ++onMainCalls;
      });
  dispatch_async(dispatch_get_global_queue(0, 0),
                 [&] { center->postNotificationName_object("Main"_ns, nullptr); });
  loop.runUntilIdle();
  EXPECT_EQ(onMainCalls, 1);
  center->removeObserver(token);
  center->removeObserver(mainToken);
  Weak<Ticker> weak = t;
  t.reset();
  EXPECT_TRUE(weak.expired());  // the centre holds observers weakly
  center->postNotificationName_object("BookOpened"_ns, nullptr);
  EXPECT_EQ(blockCalls, 2);  // the removed block observer is not called
}

TEST_F(RunLoopTest, OperationQueueOfWidthOneRunsInOrder) {
  auto q = NSOperationQueue::new_();
  q->setMaxConcurrentOperationCount(1);
  std::vector<int> order;
  std::mutex m;
  for (int i = 0; i < 10; ++i)
    q->addOperationWithBlock([&, i] {
      std::lock_guard<std::mutex> lock(m);
      order.push_back(i);
    });
  auto cancelled = NSBlockOperation::blockOperationWithBlock([&] { order.push_back(-1); });
  q->setSuspended(true);
  q->addOperation(cancelled);
  cancelled->cancel();
  q->setSuspended(false);
  q->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_TRUE(cancelled->isFinished());
}

TEST_F(RunLoopTest, ThreadsAreWaitedForAndMainOnlyWorkIsChecked) {
  std::atomic<bool> offMain{false};
  int posted = 0;
  NSThread::detachNewThreadWithBlock([&] {
    offMain = !NSThread::isMainThread();
    dispatch_async(dispatch_get_main_queue(), [&] { ++posted; });
  });
  loop.runUntilIdle();  // waits for the thread, then runs what it posted
  EXPECT_TRUE(offMain.load());
  EXPECT_EQ(posted, 1);
  EXPECT_TRUE(NSCheckMainThread("a view"));
  expectFaults(1, [] { std::thread([] { NSCheckMainThread("a view"); }).join(); });
}

TEST_F(RunLoopTest, DatesFollowTheVirtualClock) {
  auto before = NSDate::date();
  loop.advance(90);
  auto after = NSDate::date();
  EXPECT_DOUBLE_EQ(after->timeIntervalSinceDate(before), 90);
  loop.setVirtualWallTime(0);
  EXPECT_EQ(NSDate::date()->description()->utf8(), "1970-01-01 00:00:00 +0000");
}

}  // namespace

// A worker's timed wait counts the loop's clock: advance ends it, nothing
// sleeps for real, and a signal before the deadline still wins.
TEST_F(RunLoopTest, TimedWaitsOfWorkersCountTheVirtualClock) {
  struct Waiter {
    const char* name;
    // Waits 30 s on the clock for something that signal() gives; answers
    // whether it was given.
    std::function<bool()> wait;
    std::function<void()> signal;
  };
  auto group = dispatch_group_create();
  auto sem = dispatch_semaphore_create(0);
  auto cond = NSCondition::new_();
  auto in30s = [] { return dispatch_time(DISPATCH_TIME_NOW, 30 * NSEC_PER_SEC); };
  std::vector<Waiter> waiters = {
      {"group",
       [&] {
         dispatch_group_enter(group);
         return dispatch_group_wait(group, in30s()) == 0;
       },
       [&] { dispatch_group_leave(group); }},
      {"semaphore", [&] { return dispatch_semaphore_wait(sem, in30s()) == 0; },
       [&] { dispatch_semaphore_signal(sem); }},
      {"condition",
       [&] {
         cond->lock();
         bool got = cond->waitUntilDate(NSDate::dateWithTimeIntervalSinceNow(30));
         cond->unlock();
         return got;
       },
       [&] {
         cond->lock();
         cond->signal();
         cond->unlock();
       }},
  };
  auto realStart = std::chrono::steady_clock::now();
  for (const auto& w : waiters) {
    for (bool signalled : {false, true}) {
      SCOPED_TRACE(std::string(w.name) + (signalled ? " signalled" : " timed out"));
      std::atomic<int> result{-1};
      std::atomic<double> endedAt{-1};
      double start = loop.now();
      if (std::string(w.name) == "group") dispatch_group_enter(group);  // held by the test
      dispatch_async(dispatch_get_global_queue(0, 0), [&] {
        bool got = w.wait();
        endedAt = RunLoop::main().now();
        result = got ? 1 : 0;
      });
      loop.runUntilIdle();  // the parked worker does not hold it
      loop.advance(10);
      EXPECT_EQ(result.load(), -1);
      if (signalled) {
        if (std::string(w.name) == "group") {
          dispatch_group_leave(group);  // the test's
          dispatch_group_leave(group);  // the worker's
        } else {
          w.signal();
        }
        loop.runUntilIdle();
        while (result.load() == -1) loop.runUntilIdle();
        EXPECT_EQ(result.load(), 1);
        EXPECT_DOUBLE_EQ(endedAt.load() - start, 10);
        continue;
      }
      loop.advance(19.5);
      EXPECT_EQ(result.load(), -1);
      loop.advance(0.5);  // the deadline: woken, and runUntilIdle waits for its block
      EXPECT_EQ(result.load(), 0);
      EXPECT_DOUBLE_EQ(endedAt.load() - start, 30);
      if (std::string(w.name) == "group") {
        dispatch_group_leave(group);
        dispatch_group_leave(group);
      }
    }
  }
  // Six waits of 30 s on the clock took no real half minute.
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(20));
}

// A deadline already past answers at once; on the main thread, whose loop
// cannot move while it waits, a short wait is real.
TEST_F(RunLoopTest, TimedWaitsAtTheirEdges) {
  auto sem = dispatch_semaphore_create(0);
  std::atomic<long> r{-1};
  dispatch_async(dispatch_get_global_queue(0, 0),
                 [&] { r = dispatch_semaphore_wait(sem, DISPATCH_TIME_NOW); });
  loop.runUntilIdle();
  EXPECT_EQ(r.load(), 1);
  double before = loop.now();
  EXPECT_EQ(dispatch_semaphore_wait(sem, dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_MSEC)), 1);
  EXPECT_EQ(loop.now(), before);
  dispatch_semaphore_signal(sem);
  EXPECT_EQ(dispatch_semaphore_wait(sem, dispatch_time(DISPATCH_TIME_NOW, 30 * NSEC_PER_SEC)), 0);
  // An NSThread worker parks its count too.
  std::atomic<int> got{-1};
  NSThread::detachNewThreadWithBlock(
      [&] { got = dispatch_semaphore_wait(sem, dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC)) == 0; });
  loop.runUntilIdle();
  EXPECT_EQ(got.load(), -1);
  loop.advance(5);
  EXPECT_EQ(got.load(), 0);
}

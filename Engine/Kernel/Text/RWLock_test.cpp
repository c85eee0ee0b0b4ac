#include "Engine/Kernel/Text/Header/RWLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Counters {
  int32_t holders;
  int32_t readers;
  int32_t writers;
};

Counters Read(RWLock& lock) {
  Counters c;
  lock.GetCounters(&c.holders, &c.readers, &c.writers);
  return c;
}

// Spins (yielding, no sleeping) until the lock's counters satisfy `done`;
// fails instead of hanging when they never do.
template <typename Pred>
bool WaitFor(RWLock& lock, Pred done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done(Read(lock))) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// A thread that takes one hold, records when it got it, and keeps the hold
// until released.
class Holder {
 public:
  Holder(RWLock& lock, bool write, std::string name, std::vector<std::string>& log,
         std::mutex& logMutex)
      : thread_([this, &lock, write, name, &log, &logMutex] {
          write ? lock.LockWrite() : lock.LockRead();
          {
            std::lock_guard<std::mutex> g(logMutex);
            log.push_back(name);
          }
          acquired_.release();
          release_.acquire();
          lock.Unlock();
        }) {}
  ~Holder() {
    if (thread_.joinable()) {
      release_.release();
      thread_.join();
    }
  }
  void WaitAcquired() { acquired_.acquire(); }
  void Release() {
    release_.release();
    thread_.join();
  }

 private:
  std::binary_semaphore acquired_{0};
  std::binary_semaphore release_{0};
  std::thread thread_;
};

class RWLockTest : public ::testing::Test {
 protected:
  std::unique_ptr<Holder> Start(bool write, const char* name) {
    return std::make_unique<Holder>(lock_, write, name, log_, logMutex_);
  }
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> g(logMutex_);
    return log_;
  }

  RWLock lock_;
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

TEST_F(RWLockTest, WaitingWriterHoldsBackNewReaders) {
  auto r1 = Start(false, "r1");
  r1->WaitAcquired();  // one after the other, so the log order is fixed
  auto r2 = Start(false, "r2");
  r2->WaitAcquired();
  EXPECT_EQ(Read(lock_).holders, 2);

  auto w = Start(true, "w");
  ASSERT_TRUE(WaitFor(lock_, [](Counters c) { return c.writers == 1; }));
  auto r3 = Start(false, "r3");
  ASSERT_TRUE(WaitFor(lock_, [](Counters c) { return c.readers == 1; }));
  EXPECT_EQ(Read(lock_).holders, 2);

  r1->Release();
  EXPECT_EQ(Read(lock_).holders, 1);
  r2->Release();
  w->WaitAcquired();
  const Counters during = Read(lock_);
  EXPECT_EQ(during.holders, -1);
  EXPECT_EQ(during.readers, 1);
  EXPECT_EQ(during.writers, 0);

  w->Release();
  r3->WaitAcquired();
  r3->Release();
  EXPECT_EQ(Log(), (std::vector<std::string>{"r1", "r2", "w", "r3"}));
  const Counters after = Read(lock_);
  EXPECT_EQ(after.holders, 0);
  EXPECT_EQ(after.readers, 0);
}

TEST_F(RWLockTest, WriterAdmitsAllWaitingReadersAtOnce) {
  auto w = Start(true, "w");
  w->WaitAcquired();
  std::vector<std::unique_ptr<Holder>> readers;
  for (const char* name : {"a", "b", "c"}) readers.push_back(Start(false, name));
  ASSERT_TRUE(WaitFor(lock_, [](Counters c) { return c.readers == 3; }));

  w->Release();
  for (auto& r : readers) r->WaitAcquired();  // all three hold together
  const Counters c = Read(lock_);
  EXPECT_EQ(c.holders, 3);
  EXPECT_EQ(c.readers, 0);
  for (auto& r : readers) r->Release();
  EXPECT_EQ(Read(lock_).holders, 0);
}

TEST_F(RWLockTest, ReleasedLockGoesToTheWaitingWriterFirst) {
  auto w1 = Start(true, "w1");
  w1->WaitAcquired();
  auto r1 = Start(false, "r1");
  auto r2 = Start(false, "r2");
  ASSERT_TRUE(WaitFor(lock_, [](Counters c) { return c.readers == 2; }));
  auto w2 = Start(true, "w2");
  ASSERT_TRUE(WaitFor(lock_, [](Counters c) { return c.writers == 1; }));

  w1->Release();
  w2->WaitAcquired();
  Counters c = Read(lock_);
  EXPECT_EQ(c.holders, -1);
  EXPECT_EQ(c.readers, 2);
  EXPECT_EQ(c.writers, 0);

  w2->Release();
  r1->WaitAcquired();
  r2->WaitAcquired();
  EXPECT_EQ(Read(lock_).holders, 2);
  r1->Release();
  r2->Release();
  const std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "w1");
  EXPECT_EQ(log[1], "w2");
}

TEST_F(RWLockTest, UncontendedUse) {
  lock_.LockRead();
  lock_.LockRead();  // readers share without a writer waiting
  EXPECT_EQ(Read(lock_).holders, 2);
  lock_.Unlock();
  lock_.Unlock();
  lock_.LockWrite();
  EXPECT_EQ(Read(lock_).holders, -1);
  lock_.Unlock();
  const Counters c = Read(lock_);
  EXPECT_EQ(c.holders, 0);
  EXPECT_EQ(c.readers, 0);
  EXPECT_EQ(c.writers, 0);
}

// Many threads mixing reads and writes: writers are alone, readers never see
// a half-done write.
TEST_F(RWLockTest, GuardsSharedDataUnderLoad) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  long a = 0;
  long b = 0;  // writers keep b == -a
  std::atomic<int> activeWriters{0};
  std::atomic<int> activeReaders{0};
  std::atomic<int> faults{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        if ((i + t) % 5 == 0) {
          lock_.LockWrite();
          if (activeWriters.fetch_add(1) != 0 || activeReaders.load() != 0) ++faults;
          ++a;
          --b;
          activeWriters.fetch_sub(1);
          lock_.Unlock();
        } else {
          lock_.LockRead();
          activeReaders.fetch_add(1);
          if (activeWriters.load() != 0 || a != -b) ++faults;
          activeReaders.fetch_sub(1);
          lock_.Unlock();
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(a, kThreads * kRounds / 5);
  EXPECT_EQ(b, -a);
  EXPECT_EQ(Read(lock_).holders, 0);
}

}  // namespace

// The engine's readers-writer lock. Writers are preferred: a new reader
// queues behind any waiting writer, and a released lock goes to a waiting
// writer before waiting readers, who are then admitted together. The
// releasing thread hands the hold over to the woken ones. Not recursive.
#pragma once

#include <pthread.h>

#include <cstdint>

class RWLock {
 public:
  RWLock();
  ~RWLock();  // the lock must be free
  RWLock(const RWLock&) = delete;
  RWLock& operator=(const RWLock&) = delete;

  void LockRead();
  void LockWrite();
  // Releases whichever hold the calling thread has.
  void Unlock();

  // A consistent snapshot of the counters, for diagnostics and tests:
  // holders (> 0 readers, -1 a writer, 0 free) and the sleeping waiters.
  void GetCounters(int32_t* holders, int32_t* waitingReaders, int32_t* waitingWriters);

 private:
  pthread_mutex_t mutex_;
  pthread_cond_t readersCond_;
  pthread_cond_t writersCond_;
  int32_t holders_ = 0;
  int32_t waitingReaders_ = 0;
  int32_t waitingWriters_ = 0;
  // Grants made by Unlock: each reader batch bumps the generation; each
  // writer hand-over adds one grant that exactly one woken writer takes.
  // A waiter leaves its wait only through a grant, never on a spurious wake.
  uint64_t readerGeneration_ = 0;
  int32_t writerGrants_ = 0;
};

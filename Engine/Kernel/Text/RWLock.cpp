#include "Engine/Kernel/Text/Header/RWLock.h"

RWLock::RWLock() {
  pthread_mutex_init(&mutex_, nullptr);
  pthread_cond_init(&readersCond_, nullptr);
  pthread_cond_init(&writersCond_, nullptr);
}

RWLock::~RWLock() {
  pthread_cond_destroy(&writersCond_);
  pthread_cond_destroy(&readersCond_);
  pthread_mutex_destroy(&mutex_);
}

void RWLock::LockRead() {
  pthread_mutex_lock(&mutex_);
  if (holders_ < 0 || waitingWriters_ > 0) {
    ++waitingReaders_;
    const uint64_t generation = readerGeneration_;
    // Unlock counted this reader among the holders before bumping it.
    while (readerGeneration_ == generation) pthread_cond_wait(&readersCond_, &mutex_);
  } else {
    ++holders_;
  }
  pthread_mutex_unlock(&mutex_);
}

void RWLock::LockWrite() {
  pthread_mutex_lock(&mutex_);
  if (holders_ != 0) {
    ++waitingWriters_;
    // Unlock already set holders to -1 for the writer taking this grant.
    while (writerGrants_ == 0) pthread_cond_wait(&writersCond_, &mutex_);
    --writerGrants_;
  } else {
    holders_ = -1;
  }
  pthread_mutex_unlock(&mutex_);
}

void RWLock::Unlock() {
  pthread_mutex_lock(&mutex_);
  if (holders_ > 0) {
    if (--holders_ != 0) {
      pthread_mutex_unlock(&mutex_);
      return;
    }
  } else if (holders_ < 0) {
    holders_ = 0;
  }
  if (waitingWriters_ > 0) {
    holders_ = -1;
    --waitingWriters_;
    ++writerGrants_;
    pthread_mutex_unlock(&mutex_);
    pthread_cond_signal(&writersCond_);
  } else if (waitingReaders_ > 0) {
    holders_ = waitingReaders_;
    waitingReaders_ = 0;
    ++readerGeneration_;
    pthread_mutex_unlock(&mutex_);
    pthread_cond_broadcast(&readersCond_);
  } else {
    pthread_mutex_unlock(&mutex_);
  }
}

void RWLock::GetCounters(int32_t* holders, int32_t* waitingReaders, int32_t* waitingWriters) {
  pthread_mutex_lock(&mutex_);
  if (holders != nullptr) *holders = holders_;
  if (waitingReaders != nullptr) *waitingReaders = waitingReaders_;
  if (waitingWriters != nullptr) *waitingWriters = waitingWriters_;
  pthread_mutex_unlock(&mutex_);
}

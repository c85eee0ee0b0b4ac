#include "Platform/Foundation/Header/NSOperation.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/Foundation/Header/RunLoop.h"

namespace {
thread_local NSOperationQueue* tCurrentQueue = nullptr;
// A queue of unbounded width still keeps the pool's threads for others.
constexpr NSInteger kDefaultWidth = 16;
}  // namespace

void NSOperation::start() {
  if (finished_ || executing_) return;
  if (!cancelled_) {
    executing_ = true;
    main();
    executing_ = false;
  }
  std::function<void()> completion;
  Ref<NSOperation> keep = self();  // a woken waiter may drop the last other reference
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    completion = std::move(completion_);
    cv_.notify_all();
  }
  if (completion) completion();
}

void NSOperation::setCompletionBlock(std::function<void()> block) {
  std::lock_guard<std::mutex> lock(mutex_);
  completion_ = std::move(block);
}

void NSOperation::waitUntilFinished() {
  if (NSThread::isMainThread() && !finished_) {
    // Main-queue operations need the loop to turn.
    RunLoop::main().runUntilIdle();
  }
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [this] { return finished_.load(); });
}

Ref<NSBlockOperation> NSBlockOperation::blockOperationWithBlock(std::function<void()> block) {
  auto op = alloc();
  op->addExecutionBlock(std::move(block));
  return op;
}

void NSBlockOperation::addExecutionBlock(std::function<void()> block) {
  if (block) blocks_.push_back(std::move(block));
}

void NSBlockOperation::main() {
  for (auto& b : blocks_) b();
}

Ref<NSOperationQueue> NSOperationQueue::mainQueue() {
  static const Ref<NSOperationQueue> q = [] {
    auto m = NSOperationQueue::alloc()->init();
    m->isMain_ = true;
    m->width_ = 1;
    m->name_ = "NSOperationQueue Main Queue"_ns;
    return m;
  }();
  return q;
}

Ref<NSOperationQueue> NSOperationQueue::currentQueue() {
  if (tCurrentQueue)
    return std::static_pointer_cast<NSOperationQueue>(tCurrentQueue->shared_from_this());
  if (NSThread::isMainThread()) return mainQueue();
  return nullptr;
}

Ref<NSOperationQueue> NSOperationQueue::init() { return self(); }

void NSOperationQueue::addOperation(const Ref<NSOperation>& op) {
  if (!op) {
    ProgrammingFaults::report("addOperation", "nil operation");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(op);
  }
  pump();
}

void NSOperationQueue::addOperationWithBlock(std::function<void()> block) {
  addOperation(NSBlockOperation::blockOperationWithBlock(std::move(block)));
}

void NSOperationQueue::addOperations_waitUntilFinished(const Ref<NSArray>& ops, bool wait) {
  if (!ops) return;
  std::vector<Ref<NSOperation>> added;
  for (const id& o : *ops) {
    if (auto op = std::dynamic_pointer_cast<NSOperation>(o)) {
      added.push_back(op);
      addOperation(op);
    }
  }
  if (wait)
    for (auto& op : added) op->waitUntilFinished();
}

void NSOperationQueue::pump() {
  auto self = this->self();
  for (;;) {
    Ref<NSOperation> op;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      NSInteger width = width_ > 0 ? width_ : kDefaultWidth;
      if (suspended_ || pending_.empty() || static_cast<NSInteger>(running_.size()) >= width)
        return;
      op = pending_.front();
      pending_.pop_front();
      running_.push_back(op);
    }
    auto run = [self, op] {
      NSOperationQueue* outer = tCurrentQueue;
      tCurrentQueue = self.get();
      op->start();
      tCurrentQueue = outer;
      self->finished(op);
    };
    if (isMain_)
      dispatch_async(dispatch_get_main_queue(), run);
    else
      dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), run);
  }
}

void NSOperationQueue::finished(const Ref<NSOperation>& op) {
  Ref<NSOperationQueue> keep = self();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase(running_, op);
    cv_.notify_all();
  }
  pump();
}

void NSOperationQueue::cancelAllOperations() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& op : pending_) op->cancel();
  for (auto& op : running_) op->cancel();
}

void NSOperationQueue::waitUntilAllOperationsAreFinished() {
  if (isMain_ && NSThread::isMainThread()) {
    RunLoop::main().runUntilIdle();
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [this] { return pending_.empty() && running_.empty(); });
}

NSUInteger NSOperationQueue::operationCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size() + running_.size();
}

void NSOperationQueue::setMaxConcurrentOperationCount(NSInteger n) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    width_ = n;
  }
  pump();
}

bool NSOperationQueue::isSuspended() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return suspended_;
}

void NSOperationQueue::setSuspended(bool s) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    suspended_ = s;
  }
  if (!s) pump();
}

// Operation queues over dispatch queues: the main queue runs on the main
// run loop; another queue of width 1 runs its operations one at a time in
// order, a wider one runs up to that many at once on global threads.
#pragma once

#include <condition_variable>
#include <deque>

#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSArray.h"

class NSOperation : public NSObject {
  NS_CLASS(NSOperation, NSObject)
 public:
  // What the operation does; a subclass overrides it.
  virtual void main() {}
  void start();
  void cancel() { cancelled_ = true; }
  bool isCancelled() const { return cancelled_; }
  bool isExecuting() const { return executing_; }
  bool isFinished() const { return finished_; }
  void setCompletionBlock(std::function<void()> block);
  void waitUntilFinished();

 private:
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> executing_{false};
  std::atomic<bool> finished_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
  std::function<void()> completion_;
};

class NSBlockOperation : public NSOperation {
  NS_CLASS(NSBlockOperation, NSOperation)
 public:
  static Ref<NSBlockOperation> blockOperationWithBlock(std::function<void()> block);
  void addExecutionBlock(std::function<void()> block);
  void main() override;

 private:
  std::vector<std::function<void()>> blocks_;
};

constexpr NSInteger NSOperationQueueDefaultMaxConcurrentOperationCount = -1;

class NSOperationQueue : public NSObject {
  NS_CLASS(NSOperationQueue, NSObject)
 public:
  static Ref<NSOperationQueue> mainQueue();
  // The queue running the calling operation, or nil.
  static Ref<NSOperationQueue> currentQueue();
  Ref<NSOperationQueue> init();

  void addOperation(const Ref<NSOperation>& op);
  void addOperationWithBlock(std::function<void()> block);
  void addOperations_waitUntilFinished(const Ref<NSArray>& ops, bool wait);
  void cancelAllOperations();
  void waitUntilAllOperationsAreFinished();
  NSUInteger operationCount() const;
  NSInteger maxConcurrentOperationCount() const { return width_; }
  void setMaxConcurrentOperationCount(NSInteger n);
  bool isSuspended() const;
  void setSuspended(bool s);
  Ref<NSString> name() const { return name_; }
  void setName(const Ref<NSString>& n) { name_ = n; }
  bool isMain() const { return isMain_; }

 private:
  void pump();
  void finished(const Ref<NSOperation>& op);
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Ref<NSOperation>> pending_;
  std::vector<Ref<NSOperation>> running_;
  NSInteger width_ = NSOperationQueueDefaultMaxConcurrentOperationCount;
  bool suspended_ = false;
  bool isMain_ = false;
  Ref<NSString> name_;
};

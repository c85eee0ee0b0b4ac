// Dispatch queues: the main queue (the main run loop), global concurrent
// queues and named serial or concurrent queues on real threads, with target
// queues, async, sync, after, once, groups and semaphores.
//
// dispatch_sync never hangs: a thread waiting in dispatch_sync runs the
// blocks that the queue it waits for syncs back to it (the main thread
// waiting on an init queue whose block syncs to main completes). Any other
// cycle, a sync onto the queue the caller already runs included, is a
// counted fault and its block runs on the caller.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Platform/Foundation/Header/NSObject.h"

using dispatch_block_t = std::function<void()>;
using dispatch_time_t = uint64_t;  // nanoseconds on the main loop's clock
constexpr dispatch_time_t DISPATCH_TIME_NOW = 0;
constexpr dispatch_time_t DISPATCH_TIME_FOREVER = ~0ULL;
constexpr int64_t NSEC_PER_SEC = 1000000000LL;
constexpr int64_t NSEC_PER_MSEC = 1000000LL;
constexpr int64_t NSEC_PER_USEC = 1000LL;
constexpr int64_t USEC_PER_SEC = 1000000LL;

constexpr long DISPATCH_QUEUE_PRIORITY_HIGH = 2;
constexpr long DISPATCH_QUEUE_PRIORITY_DEFAULT = 0;
constexpr long DISPATCH_QUEUE_PRIORITY_LOW = -2;
constexpr long DISPATCH_QUEUE_PRIORITY_BACKGROUND = -32768;
constexpr long QOS_CLASS_USER_INTERACTIVE = 0x21;
constexpr long QOS_CLASS_USER_INITIATED = 0x19;
constexpr long QOS_CLASS_DEFAULT = 0x15;
constexpr long QOS_CLASS_UTILITY = 0x11;
constexpr long QOS_CLASS_BACKGROUND = 0x09;

struct dispatch_queue_attr_s {
  bool concurrent;
};
using dispatch_queue_attr_t = const dispatch_queue_attr_s*;
extern const dispatch_queue_attr_s kDispatchQueueConcurrentAttr;
inline constexpr dispatch_queue_attr_t DISPATCH_QUEUE_SERIAL = nullptr;
inline constexpr dispatch_queue_attr_t DISPATCH_QUEUE_CONCURRENT = &kDispatchQueueConcurrentAttr;

namespace ns_dispatch {
struct ThreadState;
struct SyncRequest;
}  // namespace ns_dispatch

class DispatchQueue : public NSObject {
  NS_CLASS(DispatchQueue, NSObject)
 public:
  enum class Kind { Main, Global, Serial, Concurrent };
  DispatchQueue() = default;
  Kind kind() const { return kind_; }
  const std::string& label() const { return label_; }
  Ref<NSString> description() const override;

  // Internal to the kit.
  struct Item {
    std::function<void()> fn;
    std::shared_ptr<ns_dispatch::SyncRequest> sync;
    bool counted = false;  // counted as background work of the main loop
  };
  void configure(Kind kind, std::string label, int priority);
  void enqueue(Item item);
  void drain();
  void submitDrain();
  bool isMainBound() const;  // its blocks end up on the main thread
  int priority() const;
  Ref<DispatchQueue> target() const;
  void setTarget(Ref<DispatchQueue> target);
  void* specific(const void* key) const;
  void setSpecific(const void* key, void* value);

  std::mutex mutex_;
  std::deque<Item> items_;
  bool scheduled_ = false;
  ns_dispatch::ThreadState* owner_ = nullptr;  // guarded by the kit's graph lock

 private:
  Kind kind_ = Kind::Serial;
  std::string label_;
  int priority_ = 0;
  Ref<DispatchQueue> target_;
  mutable std::mutex specificMutex_;
  std::unordered_map<const void*, void*> specific_;
};
using dispatch_queue_t = Ref<DispatchQueue>;

dispatch_queue_t dispatch_get_main_queue();
dispatch_queue_t dispatch_get_global_queue(long identifier, unsigned long flags);
dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr);
const char* dispatch_queue_get_label(const dispatch_queue_t& queue);  // nil: the current queue
void dispatch_set_target_queue(const dispatch_queue_t& queue, const dispatch_queue_t& target);
void dispatch_async(const dispatch_queue_t& queue, dispatch_block_t block);
void dispatch_sync(const dispatch_queue_t& queue, const dispatch_block_t& block);
void dispatch_after(dispatch_time_t when, const dispatch_queue_t& queue, dispatch_block_t block);
dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta);
void dispatch_queue_set_specific(const dispatch_queue_t& queue, const void* key, void* context,
                                 void (*destructor)(void*));
void* dispatch_queue_get_specific(const dispatch_queue_t& queue, const void* key);
// The value for key of the current queue or the queues it targets.
void* dispatch_get_specific(const void* key);

// dispatch_once: a static std::once_flag as the token.
using dispatch_once_t = std::once_flag;
inline void dispatch_once(dispatch_once_t* token, const dispatch_block_t& block) {
  std::call_once(*token, block);
}

// Groups.
class DispatchGroup : public NSObject {
  NS_CLASS(DispatchGroup, NSObject)
 public:
  void enter();
  void leave();
  // Waits until the group is empty or the timeout passes on the main loop's clock;
  // answers 0 when empty, non-zero on timeout.
  long wait(dispatch_time_t timeout);
  void notify(const Ref<DispatchQueue>& queue, dispatch_block_t block);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  long count_ = 0;
  std::vector<std::pair<Ref<DispatchQueue>, dispatch_block_t>> notify_;
};
using dispatch_group_t = Ref<DispatchGroup>;
dispatch_group_t dispatch_group_create();
void dispatch_group_async(const dispatch_group_t& group, const dispatch_queue_t& queue,
                          dispatch_block_t block);
void dispatch_group_enter(const dispatch_group_t& group);
void dispatch_group_leave(const dispatch_group_t& group);
long dispatch_group_wait(const dispatch_group_t& group, dispatch_time_t timeout);
void dispatch_group_notify(const dispatch_group_t& group, const dispatch_queue_t& queue,
                           dispatch_block_t block);

// Counting semaphores. A timed wait counts the main loop's clock (RunLoop::waitOnClock).
class DispatchSemaphore : public NSObject {
  NS_CLASS(DispatchSemaphore, NSObject)
 public:
  void setValue(long v) { value_ = v; }
  long signal();
  long wait(dispatch_time_t timeout);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  long value_ = 0;
};
using dispatch_semaphore_t = Ref<DispatchSemaphore>;
dispatch_semaphore_t dispatch_semaphore_create(long value);
long dispatch_semaphore_signal(const dispatch_semaphore_t& s);
long dispatch_semaphore_wait(const dispatch_semaphore_t& s, dispatch_time_t timeout);

// The kit's view of the calling thread.
namespace ns_dispatch {
// Whether the calling thread runs a block of queue (or of a queue that
// targets it).
bool isCurrentQueue(const DispatchQueue* queue);
// Runs block on the main thread and waits (the machinery of dispatch_sync
// onto the main queue, with its hand-off rules); on the main thread it runs
// at once.
void syncToMain(const dispatch_block_t& block);
}  // namespace ns_dispatch

// Dispatch queues on a pool of real threads.
//
// A serial queue with work schedules one drain at a time onto its target
// (a global queue's pool, another serial queue, or the main run loop). A
// dispatch_sync onto a serial queue takes the queue in turn and runs the
// block on the calling thread.
//
// Deadlocks are kept out with a wait-for graph under one lock: each thread
// records the serial queues it holds and the queue it waits for. A thread U
// that waits for queue W while holding queue S runs, in its wait, any sync
// onto S requested by a thread that holds W (the hand-off): U is idle and
// has S, so the block runs with the exclusion it asked for. A request whose
// wait chain comes back to its own thread otherwise is a cycle: counted as
// a fault, and the block runs on the caller at once.
#include "Platform/Foundation/Header/Dispatch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <list>
#include <optional>
#include <thread>

#include "Platform/Foundation/Header/NSLog.h"
#include "Platform/Foundation/Header/NSString.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/Foundation/Header/RunLoop.h"

const dispatch_queue_attr_s kDispatchQueueConcurrentAttr{true};

namespace ns_dispatch {

struct SyncRequest {
  enum State { Pending, Granted, Running, Done };
  DispatchQueue* queue = nullptr;
  ThreadState* requester = nullptr;
  const dispatch_block_t* block = nullptr;
  State state = Pending;
  bool listed = false;  // in the pending list
};
using SyncRef = std::shared_ptr<SyncRequest>;

struct ThreadState {
  std::vector<DispatchQueue*> held;  // serial queues (and main) held exclusively
  DispatchQueue* waitingOn = nullptr;
  std::deque<SyncRef> mailbox;
  std::condition_variable cv;
  bool isMain = false;
};

namespace {
std::mutex& graph() {
  static auto* m = new std::mutex;
  return *m;
}
std::list<SyncRef>& pending() {
  static auto* l = new std::list<SyncRef>;
  return *l;
}
// The queues the thread runs blocks of, innermost last (any kind).
thread_local std::vector<DispatchQueue*> tContext;

DispatchQueue* mainQueuePtr();

ThreadState& mainState() {
  static ThreadState* s = [] {
    auto* t = new ThreadState;
    t->isMain = true;
    return t;
  }();
  return *s;
}

const dispatch_queue_t& mainQueue();

ThreadState& current() {
  if (NSThread::isMainThread()) {
    mainQueue();  // the main thread holds the main queue from its first use
    return mainState();
  }
  thread_local ThreadState state;
  return state;
}

struct ContextScope {
  explicit ContextScope(DispatchQueue* q) { tContext.push_back(q); }
  ~ContextScope() { tContext.pop_back(); }
};

// --- the pool of global threads

class Pool {
 public:
  static Pool& shared() {
    static Pool* p = new Pool;  // lives to the end: workers never exit
    return *p;
  }
  void submit(int band, std::function<void()> fn) {
    std::unique_lock<std::mutex> lock(mutex_);
    bands_[band].push_back(std::move(fn));
    ++queued_;
    if (queued_ > idle_ && threads_ < kMaxThreads) {
      ++threads_;
      std::thread([this] { work(); }).detach();
    }
    cv_.notify_one();
  }

 private:
  // Blocked waits are real, so the pool grows past the processor count up
  // to a bound rather than let queued blocks starve.
  static constexpr int kMaxThreads = 64;
  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      while (queued_ == 0) {
        ++idle_;
        cv_.wait(lock);
        --idle_;
      }
      std::function<void()> fn;
      for (auto& band : bands_) {
        if (!band.empty()) {
          fn = std::move(band.front());
          band.pop_front();
          break;
        }
      }
      --queued_;
      lock.unlock();
      fn();
      fn = nullptr;
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> bands_[4];  // high, default, low, background
  int queued_ = 0;
  int idle_ = 0;
  int threads_ = 0;
};

int bandOf(int priority) {
  if (priority >= DISPATCH_QUEUE_PRIORITY_HIGH) return 0;
  if (priority >= DISPATCH_QUEUE_PRIORITY_DEFAULT) return 1;
  if (priority >= DISPATCH_QUEUE_PRIORITY_LOW) return 2;
  return 3;
}

// --- the wait-for graph (callers hold graph())

ThreadState* holderOf(DispatchQueue* q) {
  if (q->kind() == DispatchQueue::Kind::Main) return &mainState();
  return q->owner_;
}

// Whether t holds q, itself or through a held queue that targets q.
Ref<DispatchQueue> refOf(DispatchQueue* q) {
  return std::static_pointer_cast<DispatchQueue>(q->shared_from_this());
}

bool holds(const ThreadState* t, const DispatchQueue* q) {
  for (DispatchQueue* h : t->held) {
    for (Ref<DispatchQueue> c = refOf(h); c; c = c->target()) {
      if (c.get() == q) return true;
      if (c->kind() == DispatchQueue::Kind::Main) break;
    }
  }
  return false;
}

bool leadsTo(ThreadState* from, const ThreadState* to) {
  ThreadState* t = from;
  for (int step = 0; t && step < 64; ++step) {
    if (t == to) return true;
    if (!t->waitingOn) return false;
    t = holderOf(t->waitingOn);
  }
  return false;
}

void unlist(const SyncRef& r) {
  if (!r->listed) return;
  r->listed = false;
  pending().remove(r);
}

// Moves into me's mailbox the pending syncs onto queues me holds from
// threads that hold the queue me now waits for.
void pullBackSyncs(ThreadState& me) {
  if (!me.waitingOn) return;
  for (auto it = pending().begin(); it != pending().end();) {
    SyncRef r = *it;
    bool mine = r->state == SyncRequest::Pending && r->requester != &me &&
                std::find(me.held.begin(), me.held.end(), r->queue) != me.held.end() &&
                holds(r->requester, me.waitingOn);
    if (!mine) {
      ++it;
      continue;
    }
    it = pending().erase(it);
    r->listed = false;
    me.mailbox.push_back(r);
  }
}

// Waits (holding graph() through lock) until r is granted or done,
// running the syncs handed to this thread meanwhile.
void waitFor(ThreadState& me, const SyncRef& r, std::unique_lock<std::mutex>& lock) {
  // Hand-offs still in the mailbox run before leaving: this thread holds
  // their queue until its own block is done.
  while (r->state == SyncRequest::Pending || r->state == SyncRequest::Running ||
         !me.mailbox.empty()) {
    if (!me.mailbox.empty()) {
      SyncRef x = me.mailbox.front();
      me.mailbox.pop_front();
      if (x->state != SyncRequest::Pending) continue;
      x->state = SyncRequest::Running;
      unlist(x);
      lock.unlock();
      {
        ContextScope scope(x->queue);
        (*x->block)();
      }
      lock.lock();
      x->state = SyncRequest::Done;
      x->requester->cv.notify_all();
      continue;
    }
    me.cv.wait(lock);
  }
}

void releaseHeld(ThreadState& t, DispatchQueue* q) {
  auto it = std::find(t.held.rbegin(), t.held.rend(), q);
  if (it != t.held.rend()) t.held.erase(std::next(it).base());
}

void runInline(DispatchQueue* q, const dispatch_block_t& block) {
  ContextScope scope(q);
  block();
}

dispatch_queue_t makeGlobal(const char* label, int priority) {
  auto q = DispatchQueue::alloc();
  q->configure(DispatchQueue::Kind::Global, label, priority);
  return q;
}

const dispatch_queue_t& globalQueue(int band) {
  static const dispatch_queue_t queues[4] = {
      makeGlobal("com.apple.root.high-priority", DISPATCH_QUEUE_PRIORITY_HIGH),
      makeGlobal("com.apple.root.default-priority", DISPATCH_QUEUE_PRIORITY_DEFAULT),
      makeGlobal("com.apple.root.low-priority", DISPATCH_QUEUE_PRIORITY_LOW),
      makeGlobal("com.apple.root.background-priority", DISPATCH_QUEUE_PRIORITY_BACKGROUND)};
  return queues[band];
}

const dispatch_queue_t& mainQueue() {
  static const dispatch_queue_t q = [] {
    auto m = DispatchQueue::alloc();
    m->configure(DispatchQueue::Kind::Main, "com.apple.main-thread", 0);
    mainState().held.push_back(m.get());
    return m;
  }();
  return q;
}

DispatchQueue* mainQueuePtr() { return mainQueue().get(); }

void resumeAfterSync(DispatchQueue* q, ThreadState& me) {
  bool more;
  {
    std::lock_guard<std::mutex> ql(q->mutex_);
    std::lock_guard<std::mutex> g(graph());
    q->owner_ = nullptr;
    releaseHeld(me, q);
    more = !q->items_.empty();
    if (!more) q->scheduled_ = false;
  }
  if (more) q->submitDrain();
}

void syncSerial(DispatchQueue* q, const dispatch_block_t& block) {
  ThreadState& me = current();
  std::unique_lock<std::mutex> ql(q->mutex_);
  std::unique_lock<std::mutex> g(graph());
  if (holds(&me, q)) {
    g.unlock();
    ql.unlock();
    ProgrammingFaults::report("dispatch_sync",
                              "onto the queue this thread runs (" + q->label() + ")");
    runInline(q, block);
    return;
  }
  if (!q->scheduled_ && q->items_.empty()) {
    q->scheduled_ = true;
    q->owner_ = &me;
    me.held.push_back(q);
    g.unlock();
    ql.unlock();
    runInline(q, block);
    resumeAfterSync(q, me);
    return;
  }
  auto r = std::make_shared<SyncRequest>();
  r->queue = q;
  r->requester = &me;
  r->block = &block;
  ThreadState* u = q->owner_;
  if (u && u->waitingOn && holds(&me, u->waitingOn)) {
    if (!me.isMain) {
      // The holder waits for a queue this thread holds: it is idle and runs
      // the block for us.
      ql.unlock();
      u->mailbox.push_back(r);
      u->cv.notify_all();
      me.waitingOn = q;
      waitFor(me, r, g);
      me.waitingOn = nullptr;
      return;
    }
    // The main thread waits for the queue in turn instead, running the
    // holder's pending sync onto main meanwhile (pullBackSyncs below): so
    // an empty sync block from main still waits for the queue's current
    // block to end.
  } else if (u && leadsTo(u, &me)) {
    g.unlock();
    ql.unlock();
    ProgrammingFaults::report("dispatch_sync", "wait cycle through " + q->label());
    runInline(q, block);
    return;
  }
  pending().push_back(r);
  r->listed = true;
  DispatchQueue::Item item;
  item.sync = r;
  q->items_.push_back(std::move(item));
  // The queue is busy (else the fast path above took it), so its drain
  // will reach the request.
  me.waitingOn = q;
  pullBackSyncs(me);
  ql.unlock();
  waitFor(me, r, g);
  me.waitingOn = nullptr;
  if (r->state == SyncRequest::Granted) {
    g.unlock();
    runInline(q, block);
    resumeAfterSync(q, me);
  }
}

}  // namespace

bool isCurrentQueue(const DispatchQueue* queue) {
  if (!queue) return false;
  if (queue->kind() == DispatchQueue::Kind::Main && NSThread::isMainThread()) return true;
  for (DispatchQueue* q : tContext) {
    for (Ref<DispatchQueue> c = refOf(q); c; c = c->target())
      if (c.get() == queue) return true;
  }
  return false;
}

void syncToMain(const dispatch_block_t& block) {
  ThreadState& me = current();
  if (me.isMain) {
    block();
    return;
  }
  DispatchQueue* mq = mainQueuePtr();
  ThreadState& m = mainState();
  std::unique_lock<std::mutex> g(graph());
  auto r = std::make_shared<SyncRequest>();
  r->queue = mq;
  r->requester = &me;
  r->block = &block;
  if (m.waitingOn && holds(&me, m.waitingOn)) {
    m.mailbox.push_back(r);
    m.cv.notify_all();
    me.waitingOn = mq;
    waitFor(me, r, g);
    me.waitingOn = nullptr;
    return;
  }
  if (leadsTo(&m, &me)) {
    g.unlock();
    ProgrammingFaults::report("dispatch_sync", "wait cycle through the main queue");
    block();
    return;
  }
  pending().push_back(r);
  r->listed = true;
  me.waitingOn = mq;
  pullBackSyncs(me);
  g.unlock();
  RunLoop::main().post([r] {
    {
      std::lock_guard<std::mutex> lock(graph());
      if (r->state != SyncRequest::Pending) return;  // a waiting main thread ran it
      r->state = SyncRequest::Running;
      unlist(r);
    }
    (*r->block)();
    std::lock_guard<std::mutex> lock(graph());
    r->state = SyncRequest::Done;
    r->requester->cv.notify_all();
  });
  g.lock();
  waitFor(me, r, g);
  me.waitingOn = nullptr;
}

}  // namespace ns_dispatch

using namespace ns_dispatch;

// ------------------------------------------------------------- the queue

void DispatchQueue::configure(Kind kind, std::string label, int priority) {
  kind_ = kind;
  label_ = std::move(label);
  priority_ = priority;
}

Ref<NSString> DispatchQueue::description() const {
  return NSString::stringWithFormat("<DispatchQueue: %s>", label_);
}

Ref<DispatchQueue> DispatchQueue::target() const {
  std::lock_guard<std::mutex> lock(specificMutex_);
  return target_;
}

void DispatchQueue::setTarget(Ref<DispatchQueue> target) {
  std::lock_guard<std::mutex> lock(specificMutex_);
  target_ = std::move(target);
}

int DispatchQueue::priority() const {
  if (kind_ == Kind::Global) return priority_;
  auto t = target();
  return t ? t->priority() : priority_;
}

bool DispatchQueue::isMainBound() const {
  if (kind_ == Kind::Main) return true;
  if (kind_ == Kind::Global) return false;
  auto t = target();
  return t && t->isMainBound();
}

void* DispatchQueue::specific(const void* key) const {
  std::lock_guard<std::mutex> lock(specificMutex_);
  auto it = specific_.find(key);
  return it == specific_.end() ? nullptr : it->second;
}

void DispatchQueue::setSpecific(const void* key, void* value) {
  std::lock_guard<std::mutex> lock(specificMutex_);
  if (value)
    specific_[key] = value;
  else
    specific_.erase(key);
}

void DispatchQueue::submitDrain() {
  auto self = std::static_pointer_cast<DispatchQueue>(shared_from_this());
  auto t = target();
  if (!t) t = globalQueue(1);
  switch (t->kind()) {
    case Kind::Main:
      RunLoop::main().post([self] { self->drain(); });
      break;
    case Kind::Serial: {
      Item item;
      item.fn = [self] { self->drain(); };
      t->enqueue(std::move(item));
      break;
    }
    default:
      Pool::shared().submit(bandOf(t->priority()), [self] { self->drain(); });
  }
}

void DispatchQueue::enqueue(Item item) {
  if (kind_ == Kind::Main) {
    RunLoop::main().post(std::move(item.fn));
    return;
  }
  if (kind_ == Kind::Global || kind_ == Kind::Concurrent) {
    auto self = std::static_pointer_cast<DispatchQueue>(shared_from_this());
    auto t = target();
    if (kind_ == Kind::Concurrent && t && t->kind() != Kind::Global) {
      // A concurrent queue aimed at a serial one runs in its order.
      auto fn = std::move(item.fn);
      item.fn = [self, fn] {
        ContextScope scope(self.get());
        fn();
      };
      t->enqueue(std::move(item));
      return;
    }
    auto fn = std::make_shared<Item>(std::move(item));
    Pool::shared().submit(bandOf(priority()), [self, fn] {
      {
        ContextScope scope(self.get());
        std::optional<RunLoop::CountedWorkScope> counted;
        if (fn->counted) counted.emplace();
        fn->fn();
      }
      if (fn->counted) RunLoop::main().endBackgroundWork();
    });
    return;
  }
  bool start;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(std::move(item));
    start = !scheduled_;
    scheduled_ = true;
  }
  if (start) submitDrain();
}

void DispatchQueue::drain() {
  // Blocks run in turns of a bounded batch, so a busy queue does not keep a
  // shared thread (or the main loop) to itself.
  constexpr int kBatch = 64;
  ThreadState& me = current();
  {
    std::lock_guard<std::mutex> ql(mutex_);
    std::lock_guard<std::mutex> g(graph());
    owner_ = &me;
    me.held.push_back(this);
  }
  ContextScope scope(this);
  int done = 0;
  for (;;) {
    std::unique_lock<std::mutex> ql(mutex_);
    if (items_.empty() || done == kBatch) {
      bool more = !items_.empty();
      {
        std::lock_guard<std::mutex> g(graph());
        owner_ = nullptr;
        releaseHeld(me, this);
      }
      if (!more) {
        scheduled_ = false;
        return;
      }
      ql.unlock();
      submitDrain();
      return;
    }
    Item item = std::move(items_.front());
    items_.pop_front();
    if (item.sync) {
      std::lock_guard<std::mutex> g(graph());
      const SyncRef& r = item.sync;
      if (r->state != SyncRequest::Pending) continue;  // ran by a hand-off
      unlist(r);
      r->state = SyncRequest::Granted;
      owner_ = r->requester;
      releaseHeld(me, this);
      r->requester->held.push_back(this);
      r->requester->cv.notify_all();
      return;  // the requester runs its block, then resumes the queue
    }
    ql.unlock();
    {
      std::optional<RunLoop::CountedWorkScope> counted;
      if (item.counted) counted.emplace();
      item.fn();
    }
    if (item.counted) RunLoop::main().endBackgroundWork();
    ++done;
  }
}

// ------------------------------------------------------------- the C API

dispatch_queue_t dispatch_get_main_queue() { return mainQueue(); }

dispatch_queue_t dispatch_get_global_queue(long identifier, unsigned long) {
  switch (identifier) {
    case DISPATCH_QUEUE_PRIORITY_HIGH:
    case QOS_CLASS_USER_INTERACTIVE:
    case QOS_CLASS_USER_INITIATED:
      return globalQueue(0);
    case DISPATCH_QUEUE_PRIORITY_LOW:
    case QOS_CLASS_UTILITY:
      return globalQueue(2);
    case DISPATCH_QUEUE_PRIORITY_BACKGROUND:
    case QOS_CLASS_BACKGROUND:
      return globalQueue(3);
    default:
      return globalQueue(1);
  }
}

dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr) {
  auto q = DispatchQueue::alloc();
  bool concurrent = attr && attr->concurrent;
  q->configure(concurrent ? DispatchQueue::Kind::Concurrent : DispatchQueue::Kind::Serial,
               label ? label : "", DISPATCH_QUEUE_PRIORITY_DEFAULT);
  q->setTarget(globalQueue(1));
  return q;
}

const char* dispatch_queue_get_label(const dispatch_queue_t& queue) {
  if (queue) return queue->label().c_str();
  if (!tContext.empty()) return tContext.back()->label().c_str();
  return NSThread::isMainThread() ? mainQueue()->label().c_str() : "";
}

void dispatch_set_target_queue(const dispatch_queue_t& queue, const dispatch_queue_t& target) {
  if (!queue || queue->kind() == DispatchQueue::Kind::Main ||
      queue->kind() == DispatchQueue::Kind::Global) {
    ProgrammingFaults::report("dispatch_set_target_queue", "not a queue made by the program");
    return;
  }
  for (auto t = target; t; t = t->target()) {
    if (t == queue) {
      ProgrammingFaults::report("dispatch_set_target_queue", "a target cycle");
      return;
    }
  }
  queue->setTarget(target ? target : globalQueue(1));
}

void dispatch_async(const dispatch_queue_t& queue, dispatch_block_t block) {
  if (!queue) {
    ProgrammingFaults::report("dispatch_async", "nil queue");
    return;
  }
  if (!block) return;
  DispatchQueue::Item item;
  item.fn = std::move(block);
  item.counted = !queue->isMainBound();
  if (item.counted) RunLoop::main().beginBackgroundWork();
  queue->enqueue(std::move(item));
}

void dispatch_sync(const dispatch_queue_t& queue, const dispatch_block_t& block) {
  if (!queue) {
    ProgrammingFaults::report("dispatch_sync", "nil queue");
    return;
  }
  if (!block) return;
  switch (queue->kind()) {
    case DispatchQueue::Kind::Main:
      if (NSThread::isMainThread()) {
        ProgrammingFaults::report("dispatch_sync", "onto the main queue from the main thread");
        block();
      } else {
        syncToMain(block);
      }
      return;
    case DispatchQueue::Kind::Global:
    case DispatchQueue::Kind::Concurrent:
      runInline(queue.get(), block);
      return;
    case DispatchQueue::Kind::Serial:
      syncSerial(queue.get(), block);
      return;
  }
}

dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta) {
  if (when == DISPATCH_TIME_FOREVER) return DISPATCH_TIME_FOREVER;
  double base = when == DISPATCH_TIME_NOW ? RunLoop::main().now() * 1e9
                                          : static_cast<double>(when);
  double t = base + static_cast<double>(delta);
  if (t < 1) return 1;  // never reads as "now" again
  return static_cast<dispatch_time_t>(std::llround(t));
}

void dispatch_after(dispatch_time_t when, const dispatch_queue_t& queue, dispatch_block_t block) {
  if (!queue || !block || when == DISPATCH_TIME_FOREVER) return;
  double delay = when == DISPATCH_TIME_NOW ? 0 : static_cast<double>(when) / 1e9 -
                                                     RunLoop::main().now();
  dispatch_queue_t q = queue;
  RunLoop::main().schedule(delay, [q, block = std::move(block)]() mutable {
    if (q->kind() == DispatchQueue::Kind::Main)
      block();
    else
      dispatch_async(q, std::move(block));
  });
}

void dispatch_queue_set_specific(const dispatch_queue_t& queue, const void* key, void* context,
                                 void (*)(void*)) {
  if (queue) queue->setSpecific(key, context);
}

void* dispatch_queue_get_specific(const dispatch_queue_t& queue, const void* key) {
  return queue ? queue->specific(key) : nullptr;
}

void* dispatch_get_specific(const void* key) {
  for (auto it = tContext.rbegin(); it != tContext.rend(); ++it) {
    for (Ref<DispatchQueue> c = refOf(*it); c; c = c->target())
      if (void* v = c->specific(key)) return v;
  }
  if (NSThread::isMainThread()) return mainQueue()->specific(key);
  return nullptr;
}

// ------------------------------------------------------------------ groups

// A dispatch time as seconds on the main loop's clock.
static double deadlineOf(dispatch_time_t timeout) {
  if (timeout == DISPATCH_TIME_FOREVER) return std::numeric_limits<double>::infinity();
  if (timeout == DISPATCH_TIME_NOW) return RunLoop::main().now();
  return static_cast<double>(timeout) / 1e9;
}

void DispatchGroup::enter() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++count_;
}

void DispatchGroup::leave() {
  std::vector<std::pair<Ref<DispatchQueue>, dispatch_block_t>> ready;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == 0) {
      ProgrammingFaults::report("dispatch_group_leave", "more leaves than enters");
      return;
    }
    if (--count_ == 0) ready.swap(notify_);
    cv_.notify_all();  // under the lock: a woken waiter may free the group
  }
  for (auto& [q, b] : ready) dispatch_async(q, std::move(b));
}

long DispatchGroup::wait(dispatch_time_t timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return RunLoop::main().waitOnClock(lock, cv_, deadlineOf(timeout),
                                     [this] { return count_ == 0; })
             ? 0
             : 1;
}

void DispatchGroup::notify(const Ref<DispatchQueue>& queue, dispatch_block_t block) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ > 0) {
      notify_.emplace_back(queue, std::move(block));
      return;
    }
  }
  dispatch_async(queue, std::move(block));
}

dispatch_group_t dispatch_group_create() { return DispatchGroup::alloc(); }

void dispatch_group_async(const dispatch_group_t& group, const dispatch_queue_t& queue,
                          dispatch_block_t block) {
  if (!group) return;
  group->enter();
  dispatch_group_t g = group;
  dispatch_async(queue, [g, block = std::move(block)] {
    if (block) block();
    g->leave();
  });
}

void dispatch_group_enter(const dispatch_group_t& group) {
  if (group) group->enter();
}
void dispatch_group_leave(const dispatch_group_t& group) {
  if (group) group->leave();
}
long dispatch_group_wait(const dispatch_group_t& group, dispatch_time_t timeout) {
  return group ? group->wait(timeout) : 0;
}
void dispatch_group_notify(const dispatch_group_t& group, const dispatch_queue_t& queue,
                           dispatch_block_t block) {
  if (group && queue) group->notify(queue, std::move(block));
}

// -------------------------------------------------------------- semaphores

long DispatchSemaphore::signal() {
  // Notified under the lock: the woken waiter may free the semaphore as
  // soon as it has it.
  std::lock_guard<std::mutex> lock(mutex_);
  ++value_;
  cv_.notify_one();
  return 0;
}

long DispatchSemaphore::wait(dispatch_time_t timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!RunLoop::main().waitOnClock(lock, cv_, deadlineOf(timeout), [this] { return value_ > 0; }))
    return 1;
  --value_;
  return 0;
}

dispatch_semaphore_t dispatch_semaphore_create(long value) {
  if (value < 0) return nullptr;
  auto s = DispatchSemaphore::alloc();
  s->setValue(value);
  return s;
}
long dispatch_semaphore_signal(const dispatch_semaphore_t& s) { return s ? s->signal() : 0; }
long dispatch_semaphore_wait(const dispatch_semaphore_t& s, dispatch_time_t timeout) {
  return s ? s->wait(timeout) : 0;
}

#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSOperation.h"
#include "Platform/Foundation/Header/NSThread.h"

namespace {
// What addObserverForName hands back: removeObserver takes it.
class NotificationObserverToken : public NSObject {
  NS_CLASS(NotificationObserverToken, NSObject)
};
}  // namespace

Ref<NSNotification> NSNotification::notificationWithName_object_userInfo(
    const Ref<NSString>& name, const id& object, const Ref<NSDictionary>& info) {
  auto n = alloc();
  n->name_ = name;
  n->object_ = object;
  n->userInfo_ = info;
  return n;
}

Ref<NSString> NSNotification::description() const {
  return NSString::stringWithFormat("NSConcreteNotification {name = %@; object = %@}", name_,
                                    object_);
}

Ref<NSNotificationCenter> NSNotificationCenter::defaultCenter() {
  static const Ref<NSNotificationCenter> center = alloc();
  return center;
}

void NSNotificationCenter::prune() {
  std::erase_if(observers_, [](const std::shared_ptr<Observer>& o) {
    return o->removed || (!o->block && o->observer.expired());
  });
}

void NSNotificationCenter::addObserver_selector_name_object(const id& observer, SEL sel,
                                                            const Ref<NSString>& name,
                                                            const id& object) {
  if (!observer) {
    ProgrammingFaults::report("addObserver:selector:name:object:", "nil observer");
    return;
  }
  if (!observer->respondsToSelector(sel)) {
    ProgrammingFaults::report("addObserver:selector:name:object:",
                              std::string("observer does not respond to ") +
                                  (sel ? sel.name() : "(null)"));
    return;
  }
  auto o = std::make_shared<Observer>();
  o->observer = observer;
  o->observerKey = observer.get();
  o->sel = sel;
  o->name = name ? std::static_pointer_cast<NSString>(name->copy()) : nullptr;
  o->object = object;
  o->objectKey = object.get();
  std::lock_guard<std::mutex> lock(mutex_);
  prune();
  o->serial = ++serial_;
  observers_.push_back(std::move(o));
}

id NSNotificationCenter::addObserverForName_object_queue_usingBlock(
    const Ref<NSString>& name, const id& object, const Ref<NSOperationQueue>& queue, Block block) {
  auto token = NotificationObserverToken::alloc();
  auto o = std::make_shared<Observer>();
  o->observerKey = token.get();
  o->name = name ? std::static_pointer_cast<NSString>(name->copy()) : nullptr;
  o->object = object;
  o->objectKey = object.get();
  o->block = std::move(block);
  o->queue = queue;
  std::lock_guard<std::mutex> lock(mutex_);
  prune();
  o->serial = ++serial_;
  // The centre keeps a block observer (and its token, whose address names
  // it) until it is removed.
  o->observer = token;
  o->keep = token;
  observers_.push_back(o);
  return token;
}

void NSNotificationCenter::removeObserver(const id& observer) {
  removeObserver_name_object(observer, nullptr, nullptr);
}

void NSNotificationCenter::removeObserver_name_object(const id& observer,
                                                      const Ref<NSString>& name,
                                                      const id& object) {
  if (!observer) return;
  std::vector<std::shared_ptr<Observer>> released;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& o : observers_) {
      if (o->observerKey != observer.get()) continue;
      if (name && !(o->name && o->name->isEqualToString(name))) continue;
      if (object && o->objectKey != object.get()) continue;
      o->removed = true;
      released.push_back(o);
    }
    prune();
  }
}

void NSNotificationCenter::postNotificationName_object(const Ref<NSString>& name,
                                                       const id& object) {
  postNotification(NSNotification::notificationWithName_object_userInfo(name, object, nullptr));
}

void NSNotificationCenter::postNotificationName_object_userInfo(
    const Ref<NSString>& name, const id& object, const Ref<NSDictionary>& userInfo) {
  postNotification(NSNotification::notificationWithName_object_userInfo(name, object, userInfo));
}

void NSNotificationCenter::postNotification(const Ref<NSNotification>& note) {
  if (!note || !note->name()) {
    ProgrammingFaults::report("postNotification", "a notification without a name");
    return;
  }
  std::vector<std::shared_ptr<Observer>> matching;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& o : observers_) {
      if (o->removed) continue;
      if (o->name && !o->name->isEqualToString(note->name())) continue;
      if (o->objectKey && o->objectKey != note->object().get()) continue;
      matching.push_back(o);
    }
  }
  for (const auto& o : matching) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (o->removed) continue;  // removed by an earlier observer of this post
    }
    if (o->objectKey && o->object.expired()) continue;
    if (o->block) {
      auto run = [o, note] { o->block(note); };
      const auto& q = o->queue;
      if (!q || q.get() == NSOperationQueue::currentQueue().get() ||
          (q->isMain() && NSThread::isMainThread())) {
        run();
      } else if (q->isMain()) {
        ns_dispatch::syncToMain(run);
      } else {
        auto op = NSBlockOperation::blockOperationWithBlock(run);
        q->addOperation(op);
        op->waitUntilFinished();
      }
      continue;
    }
    id observer = o->observer.lock();
    if (!observer) continue;
    const NSMethod* m = observer->objectClass()->findMethod(o->sel);
    if (!m) continue;
    if (m->arity == 0) {
      m->call(*observer, {});
    } else {
      std::any args[] = {std::any(id(note))};
      m->call(*observer, args);
    }
  }
}

size_t NSNotificationCenter::observerCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const auto& o : observers_)
    if (!o->removed && (o->block || !o->observer.expired())) ++n;
  return n;
}

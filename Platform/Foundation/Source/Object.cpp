#include <cxxabi.h>

#include <cinttypes>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <map>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>

#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Foundation/Header/RunLoop.h"

// ---------------------------------------------------------------- selectors

namespace {
struct SelectorTable {
  std::shared_mutex mutex;
  std::unordered_set<std::string> names;  // nodes never move
};
SelectorTable& selectors() {
  static auto* t = new SelectorTable;  // lives to the end: SELs may be used at exit
  return *t;
}
const std::string* intern(std::string_view name) {
  auto& t = selectors();
  std::string key(name);
  {
    std::shared_lock<std::shared_mutex> lock(t.mutex);
    auto it = t.names.find(key);
    if (it != t.names.end()) return &*it;
  }
  std::unique_lock<std::shared_mutex> lock(t.mutex);
  return &*t.names.insert(std::move(key)).first;
}
}  // namespace

SEL::SEL(const char* name) : name_(name ? intern(name) : nullptr) {}
SEL::SEL(std::string_view name) : name_(intern(name)) {}

int SEL::arity() const {
  if (!name_) return 0;
  int n = 0;
  for (char c : *name_) n += c == ':';
  return n;
}

SEL sel_registerName(const char* name) { return SEL(name); }
SEL NSSelectorFromString(const Ref<NSString>& name) {
  return name ? SEL(std::string_view(name->UTF8String())) : SEL();
}
Ref<NSString> NSStringFromSelector(SEL sel) {
  return sel ? NSString::stringWithUTF8String(sel.name()) : nullptr;
}

// ------------------------------------------------------- methods by name

namespace ns_detail {
void argumentFault(SEL sel, size_t index, const char* wanted) {
  int status = 0;
  char* readable = abi::__cxa_demangle(wanted, nullptr, nullptr, &status);
  std::string type = status == 0 && readable ? readable : wanted;
  std::free(readable);
  ProgrammingFaults::report("call by name", std::string("argument ") + std::to_string(index) +
                                                " of " + (sel.name() ? sel.name() : "?") +
                                                " is not a " + type);
}

template <class T>
static bool tryInt(const std::any& a, long long* out) {
  if (auto* p = std::any_cast<T>(&a)) {
    *out = static_cast<long long>(*p);
    return true;
  }
  return false;
}

bool anyToInteger(const std::any& a, long long* out) {
  if (!a.has_value()) return false;
  if (tryInt<long long>(a, out) || tryInt<long>(a, out) || tryInt<int>(a, out) ||
      tryInt<bool>(a, out) || tryInt<unsigned long>(a, out) ||
      tryInt<unsigned long long>(a, out) || tryInt<unsigned>(a, out) ||
      tryInt<short>(a, out) || tryInt<unsigned short>(a, out) || tryInt<char>(a, out) ||
      tryInt<signed char>(a, out) || tryInt<unsigned char>(a, out))
    return true;
  if (auto* d = std::any_cast<double>(&a)) {
    *out = static_cast<long long>(*d);
    return true;
  }
  if (auto* f = std::any_cast<float>(&a)) {
    *out = static_cast<long long>(*f);
    return true;
  }
  if (auto* o = std::any_cast<id>(&a)) {
    if (auto n = std::dynamic_pointer_cast<NSNumber>(*o)) {
      *out = n->longLongValue();
      return true;
    }
    if (!*o) {
      *out = 0;
      return true;
    }
  }
  return false;
}

bool anyToReal(const std::any& a, double* out) {
  if (auto* d = std::any_cast<double>(&a)) {
    *out = *d;
    return true;
  }
  if (auto* f = std::any_cast<float>(&a)) {
    *out = *f;
    return true;
  }
  if (auto* o = std::any_cast<id>(&a)) {
    if (auto n = std::dynamic_pointer_cast<NSNumber>(*o)) {
      *out = n->doubleValue();
      return true;
    }
  }
  long long v = 0;
  if (anyToInteger(a, &v)) {
    *out = static_cast<double>(v);
    return true;
  }
  return false;
}

bool anyToObject(const std::any& a, id* out) {
  if (!a.has_value()) {
    *out = nullptr;
    return true;
  }
  if (auto* o = std::any_cast<id>(&a)) {
    *out = *o;
    return true;
  }
  if (std::any_cast<std::nullptr_t>(&a)) {
    *out = nullptr;
    return true;
  }
  return false;
}

id boxInteger(long long v) { return NSNumber::numberWithInteger(v); }
id boxUnsigned(unsigned long long v) { return NSNumber::numberWithUnsignedInteger(v); }
id boxReal(double v) { return NSNumber::numberWithDouble(v); }
id boxBool(bool v) { return NSNumber::numberWithBool(v); }

// The result of a call by name as an object: objects as they are, numbers
// and bools boxed, the geometry structs as values.
id anyToBoxed(const std::any& a) {
  if (!a.has_value()) return nullptr;
  if (auto* o = std::any_cast<id>(&a)) return *o;
  if (auto* b = std::any_cast<bool>(&a)) return boxBool(*b);
  if (auto* d = std::any_cast<double>(&a)) return boxReal(*d);
  if (auto* f = std::any_cast<float>(&a)) return boxReal(*f);
  if (auto* u = std::any_cast<unsigned long>(&a)) return boxUnsigned(*u);
  if (auto* u = std::any_cast<unsigned long long>(&a)) return boxUnsigned(*u);
  long long v = 0;
  if (anyToInteger(a, &v)) return boxInteger(v);
  if (auto* r = std::any_cast<CGRect>(&a)) return NSValue::valueWithCGRect(*r);
  if (auto* p = std::any_cast<CGPoint>(&a)) return NSValue::valueWithCGPoint(*p);
  if (auto* s = std::any_cast<CGSize>(&a)) return NSValue::valueWithCGSize(*s);
  if (auto* r = std::any_cast<NSRange>(&a)) return NSValue::valueWithRange(*r);
  return nullptr;
}
}  // namespace ns_detail

void NSMethodTable::insert(NSMethod m) {
  for (auto& existing : methods_) {
    if (existing.sel == m.sel) {
      existing = std::move(m);
      return;
    }
  }
  methods_.push_back(std::move(m));
}

const NSMethod* NSMethodTable::find(SEL sel) const {
  for (const auto& m : methods_)
    if (m.sel == sel) return &m;
  return nullptr;
}

// ---------------------------------------------------------------- classes

namespace {
struct ClassRegistry {
  std::mutex mutex;
  std::unordered_map<std::string, Class> byName;
};
ClassRegistry& classRegistry() {
  static auto* r = new ClassRegistry;
  return *r;
}
}  // namespace

NSClassInfo::NSClassInfo(const char* name, const NSClassInfo* superclass,
                         void (*registerMethods)(NSMethodTable&))
    : name_(name), super_(superclass), register_(registerMethods) {
  auto& r = classRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.byName.emplace(name, this);
}

bool NSClassInfo::isSubclassOfClass(const NSClassInfo* other) const {
  for (const NSClassInfo* c = this; c; c = c->super_)
    if (c == other) return true;
  return false;
}

// Methods added at run time; a deque keeps their addresses while it grows.
struct NSClassInfo::Added {
  std::shared_mutex mutex;
  std::deque<NSMethod> methods;
};

void NSClassInfo::addMethod(NSMethod m) const {
  Added* a = added_.load(std::memory_order_acquire);
  if (!a) {
    auto* fresh = new Added;  // lives with the class, to the end
    if (added_.compare_exchange_strong(a, fresh, std::memory_order_acq_rel))
      a = fresh;
    else
      delete fresh;
  }
  std::unique_lock<std::shared_mutex> lock(a->mutex);
  for (auto& existing : a->methods) {
    if (existing.sel == m.sel) {
      // A method once handed out stays valid: the new one goes in front.
      a->methods.push_front(std::move(m));
      return;
    }
  }
  a->methods.push_back(std::move(m));
}

const NSMethod* NSClassInfo::findMethod(SEL sel) const {
  for (const NSClassInfo* c = this; c; c = c->super_) {
    if (Added* a = c->added_.load(std::memory_order_acquire)) {
      std::shared_lock<std::shared_mutex> lock(a->mutex);
      for (const auto& m : a->methods)
        if (m.sel == sel) return &m;
    }
    std::call_once(c->once_, [c] {
      if (c->register_) c->register_(c->table_);
    });
    if (const NSMethod* m = c->table_.find(sel)) return m;
  }
  return nullptr;
}

Ref<NSString> NSStringFromClass(Class cls) {
  return cls ? NSString::stringWithUTF8String(cls->name()) : nullptr;
}

Class NSClassFromString(const Ref<NSString>& name) {
  if (!name) return nullptr;
  auto& r = classRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.byName.find(name->utf8());
  return it == r.byName.end() ? nullptr : it->second;
}

// ----------------------------------------------------------------- object

struct NSObject::Extras {
  std::mutex mutex;
  std::recursive_mutex monitor;
  struct Associated {
    id strong;
    Weak<NSObject> weak;
  };
  std::unordered_map<const void*, Associated> associated;
  struct KVO {
    Weak<NSObject> observer;
    const void* observerKey;
    Ref<NSString> key;
    NSKeyValueObservingOptions options;
    void* context;
  };
  std::vector<KVO> observers;
  std::vector<std::pair<std::u16string, id>> oldValues;  // between will and did
};

NSObject::~NSObject() { delete extras_.load(std::memory_order_acquire); }

NSObject::Extras& NSObject::extras() const {
  Extras* e = extras_.load(std::memory_order_acquire);
  if (e) return *e;
  auto* fresh = new Extras;
  if (extras_.compare_exchange_strong(e, fresh, std::memory_order_acq_rel)) return *fresh;
  delete fresh;
  return *e;
}

Class NSObject::class_() {
  static const NSClassInfo info("NSObject", nullptr, nullptr);
  return &info;
}

Ref<NSString> NSObject::className() const { return NSStringFromClass(objectClass()); }

Ref<NSString> NSObject::description() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, ": %p>", static_cast<const void*>(this));
  return NSString::fromUTF8(std::string("<") + objectClass()->name() + buf);
}

NSUInteger NSObject::hash() const {
  return static_cast<NSUInteger>(reinterpret_cast<uintptr_t>(this) >> 4);
}

id NSObject::copy() const {
  ProgrammingFaults::report("copy", std::string(objectClass()->name()) + " cannot be copied");
  return nullptr;
}

id NSObject::mutableCopy() const {
  ProgrammingFaults::report("mutableCopy",
                            std::string(objectClass()->name()) + " has no mutable copy");
  return nullptr;
}

bool NSObject::isKindOfClass(Class cls) const {
  return cls && objectClass()->isSubclassOfClass(cls);
}

bool NSObject::respondsToSelector(SEL sel) const {
  return sel && objectClass()->findMethod(sel) != nullptr;
}

std::any NSObject::invokeSelector(SEL sel, std::span<const std::any> args, bool* found) {
  const NSMethod* m = sel ? objectClass()->findMethod(sel) : nullptr;
  if (found) *found = m != nullptr;
  if (!m) {
    if (!found)
      ProgrammingFaults::report("unrecognized selector",
                                std::string(sel ? sel.name() : "(null)") + " sent to " +
                                    objectClass()->name());
    return {};
  }
  return m->call(*this, args);
}

id NSObject::performSelector(SEL sel) { return ns_detail::anyToBoxed(invokeSelector(sel, {})); }

id NSObject::performSelector_withObject(SEL sel, const id& object) {
  std::any args[] = {std::any(object)};
  return ns_detail::anyToBoxed(invokeSelector(sel, args));
}

id NSObject::performSelector_withObject_withObject(SEL sel, const id& a, const id& b) {
  std::any args[] = {std::any(a), std::any(b)};
  return ns_detail::anyToBoxed(invokeSelector(sel, args));
}

// ------------------------------------------------------------- performs

static bool checkSelector(const NSObject* target, SEL sel) {
  if (target->respondsToSelector(sel)) return true;
  ProgrammingFaults::report("unrecognized selector", std::string(sel ? sel.name() : "(null)") +
                                                         " sent to " +
                                                         target->objectClass()->name());
  return false;
}

static void noteQueueThread(const char* what) {
  if (!NSThread::isMainThread())
    NSLog("%s made on a queue thread runs on the main run loop", what);
}

void NSObject::performSelector_withObject_afterDelay(SEL sel, const id& object,
                                                     NSTimeInterval delay) {
  if (!checkSelector(this, sel)) return;
  noteQueueThread("a delayed perform");
  Weak<NSObject> target = selfObject();
  RunLoop::main().schedulePerform(delay, this, sel, object, [target, sel, object] {
    if (auto t = target.lock()) t->performSelector_withObject(sel, object);
  });
}

void NSObject::cancelPreviousPerformRequestsWithTarget(const id& target) {
  if (target) RunLoop::main().cancelPerforms(target.get(), nullptr, nullptr);
}

void NSObject::cancelPreviousPerformRequestsWithTarget_selector_object(const id& target, SEL sel,
                                                                       const id& object) {
  if (target) RunLoop::main().cancelPerforms(target.get(), &sel, &object);
}

void NSObject::performSelectorOnMainThread_withObject_waitUntilDone(SEL sel, const id& object,
                                                                    bool wait) {
  if (!checkSelector(this, sel)) return;
  if (wait) {
    id target = selfObject();
    ns_dispatch::syncToMain([target, sel, object] { target->performSelector_withObject(sel, object); });
    return;
  }
  Weak<NSObject> target = selfObject();
  RunLoop::main().post([target, sel, object] {
    if (auto t = target.lock()) t->performSelector_withObject(sel, object);
  });
}

void NSObject::performSelectorInBackground_withObject(SEL sel, const id& object) {
  if (!checkSelector(this, sel)) return;
  id target = selfObject();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                 [target, sel, object] { target->performSelector_withObject(sel, object); });
}

// ------------------------------------------------------------------- KVC

static std::string capitalized(const std::string& key) {
  std::string s = key;
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

id NSObject::valueForKey(const Ref<NSString>& key) {
  if (!key) return nullptr;
  std::string k = key->utf8();
  for (const std::string& name : {k, "is" + capitalized(k), "get" + capitalized(k)}) {
    SEL sel(std::string_view{name});
    const NSMethod* m = objectClass()->findMethod(sel);
    if (m && m->arity == 0) return ns_detail::anyToBoxed(m->call(*this, {}));
  }
  ProgrammingFaults::report("valueForKey", std::string(objectClass()->name()) +
                                               " has no getter for key " + k);
  return nullptr;
}

void NSObject::setValue_forKey(const id& value, const Ref<NSString>& key) {
  if (!key) return;
  std::string k = key->utf8();
  SEL sel(std::string_view{"set" + capitalized(k) + ":"});
  const NSMethod* m = objectClass()->findMethod(sel);
  if (!m) {
    ProgrammingFaults::report("setValue:forKey:", std::string(objectClass()->name()) +
                                                      " has no setter for key " + k);
    return;
  }
  std::any args[] = {std::any(value)};
  m->call(*this, args);
}

id NSObject::valueForKeyPath(const Ref<NSString>& keyPath) {
  if (!keyPath) return nullptr;
  auto parts = keyPath->componentsSeparatedByString("."_ns);
  id current = selfObject();
  for (const id& part : *parts) {
    if (!current) return nullptr;
    current = current->valueForKey(std::static_pointer_cast<NSString>(part));
  }
  return current;
}

// ------------------------------------------------------------------- KVO

void NSObject::addObserver_forKeyPath_options_context(const id& observer,
                                                      const Ref<NSString>& keyPath,
                                                      NSKeyValueObservingOptions options,
                                                      void* context) {
  if (!observer || !keyPath) {
    ProgrammingFaults::report("addObserver:forKeyPath:", "nil observer or key path");
    return;
  }
  {
    Extras& e = extras();
    std::lock_guard<std::mutex> lock(e.mutex);
    e.observers.push_back({observer, observer.get(), keyPath, options, context});
  }
  if (options & NSKeyValueObservingOptionInitial) {
    auto change = NSMutableDictionary::dictionary();
    change->setObject_forKey(box(NSKeyValueChangeSetting), NSKeyValueChangeKindKey);
    if (options & NSKeyValueObservingOptionNew) {
      id v = valueForKey(keyPath);
      change->setObject_forKey(v ? v : id(NSNull::null()), NSKeyValueChangeNewKey);
    }
    observer->observeValueForKeyPath_ofObject_change_context(keyPath, selfObject(), change,
                                                             context);
  }
}

void NSObject::removeObserver_forKeyPath_context(const id& observer, const Ref<NSString>& keyPath,
                                                 void* context) {
  if (!observer || !keyPath) return;
  Extras& e = extras();
  std::lock_guard<std::mutex> lock(e.mutex);
  for (auto it = e.observers.begin(); it != e.observers.end(); ++it) {
    if (it->observerKey == observer.get() && it->key->isEqualToString(keyPath) &&
        (context == nullptr || it->context == context)) {
      e.observers.erase(it);
      return;
    }
  }
  ProgrammingFaults::report("removeObserver:forKeyPath:",
                            "not an observer of " + keyPath->utf8());
}

void NSObject::removeObserver_forKeyPath(const id& observer, const Ref<NSString>& keyPath) {
  removeObserver_forKeyPath_context(observer, keyPath, nullptr);
}

void NSObject::willChangeValueForKey(const Ref<NSString>& key) {
  if (!key) return;
  Extras* e = extras_.load(std::memory_order_acquire);
  if (!e) return;
  std::vector<Extras::KVO> prior;
  bool wantOld = false;
  {
    std::lock_guard<std::mutex> lock(e->mutex);
    for (const auto& o : e->observers) {
      if (!o.key->isEqualToString(key)) continue;
      wantOld |= (o.options & NSKeyValueObservingOptionOld) != 0;
      if (o.options & NSKeyValueObservingOptionPrior) prior.push_back(o);
    }
  }
  if (wantOld) {
    id old = valueForKey(key);
    std::lock_guard<std::mutex> lock(e->mutex);
    e->oldValues.emplace_back(key->utf16(), old);
  }
  for (const auto& o : prior) {
    auto observer = o.observer.lock();
    if (!observer) continue;
    auto change = NSMutableDictionary::dictionary();
    change->setObject_forKey(box(NSKeyValueChangeSetting), NSKeyValueChangeKindKey);
    change->setObject_forKey(box(true), NSKeyValueChangeNotificationIsPriorKey);
    observer->observeValueForKeyPath_ofObject_change_context(key, selfObject(), change,
                                                             o.context);
  }
}

void NSObject::didChangeValueForKey(const Ref<NSString>& key) {
  if (!key) return;
  Extras* e = extras_.load(std::memory_order_acquire);
  if (!e) return;
  std::vector<Extras::KVO> matching;
  id old;
  bool hadOld = false;
  {
    std::lock_guard<std::mutex> lock(e->mutex);
    for (const auto& o : e->observers)
      if (o.key->isEqualToString(key)) matching.push_back(o);
    for (auto it = e->oldValues.rbegin(); it != e->oldValues.rend(); ++it) {
      if (it->first == key->utf16()) {
        old = it->second;
        hadOld = true;
        e->oldValues.erase(std::next(it).base());
        break;
      }
    }
  }
  if (matching.empty()) return;
  id current;
  bool haveCurrent = false;
  for (const auto& o : matching) {
    auto observer = o.observer.lock();
    if (!observer) continue;
    auto change = NSMutableDictionary::dictionary();
    change->setObject_forKey(box(NSKeyValueChangeSetting), NSKeyValueChangeKindKey);
    if (o.options & NSKeyValueObservingOptionNew) {
      if (!haveCurrent) {
        current = valueForKey(key);
        haveCurrent = true;
      }
      change->setObject_forKey(current ? current : id(NSNull::null()), NSKeyValueChangeNewKey);
    }
    if ((o.options & NSKeyValueObservingOptionOld) && hadOld)
      change->setObject_forKey(old ? old : id(NSNull::null()), NSKeyValueChangeOldKey);
    observer->observeValueForKeyPath_ofObject_change_context(key, selfObject(), change,
                                                             o.context);
  }
}

void NSObject::observeValueForKeyPath_ofObject_change_context(const Ref<NSString>& keyPath,
                                                              const id&, const Ref<NSDictionary>&,
                                                              void*) {
  ProgrammingFaults::report("observeValueForKeyPath",
                            std::string(objectClass()->name()) +
                                " observes " + (keyPath ? keyPath->utf8() : "?") +
                                " but does not handle the change");
}

// -------------------------------------------------------- associated values

void NSObject::setAssociatedObject(const void* key, const id& value,
                                   objc_AssociationPolicy policy) {
  Extras& e = extras();
  Extras::Associated a;
  if (value) {
    if (policy == OBJC_ASSOCIATION_ASSIGN)
      a.weak = value;
    else if (policy == OBJC_ASSOCIATION_COPY || policy == OBJC_ASSOCIATION_COPY_NONATOMIC)
      a.strong = value->copy();
    else
      a.strong = value;
  }
  id released;  // freed outside the lock: its destructor may touch this object
  std::lock_guard<std::mutex> lock(e.mutex);
  auto it = e.associated.find(key);
  if (it != e.associated.end()) released = std::move(it->second.strong);
  if (!value)
    e.associated.erase(key);
  else
    e.associated[key] = std::move(a);
}

id NSObject::associatedObject(const void* key) const {
  Extras* e = extras_.load(std::memory_order_acquire);
  if (!e) return nullptr;
  std::lock_guard<std::mutex> lock(e->mutex);
  auto it = e->associated.find(key);
  if (it == e->associated.end()) return nullptr;
  return it->second.strong ? it->second.strong : it->second.weak.lock();
}

std::recursive_mutex& NSObject::monitor() const { return extras().monitor; }

void objc_setAssociatedObject(const id& object, const void* key, const id& value,
                              objc_AssociationPolicy policy) {
  if (object) object->setAssociatedObject(key, value, policy);
}

id objc_getAssociatedObject(const id& object, const void* key) {
  return object ? object->associatedObject(key) : nullptr;
}

NSSynchronized::NSSynchronized(const id& object)
    : mutex_(object ? &object->monitor() : nullptr) {
  if (mutex_) mutex_->lock();
}

NSSynchronized::~NSSynchronized() {
  if (mutex_) mutex_->unlock();
}

// --------------------------------------------------------------- protocols

bool NSProtocol::hasFlag(const Key& k) const {
  for (const auto& f : flags_)
    if (f == k) return true;
  return false;
}

void NSProtocol::addFlag(const Key& k) {
  if (!hasFlag(k)) flags_.push_back(k);
}

// ------------------------------------------------------------------ blocks

Ref<NSBlock> NSBlock::blockWithFunction(std::function<void()> fn) {
  auto b = alloc();
  b->fn_ = std::move(fn);
  return b;
}

void NSBlock::registerMethods(NSMethodTable& t) { t.add("invoke", &NSBlock::invoke); }

// The object model every platform and app class stands on: reference-counted
// objects made in two phases (alloc, then an init... member), interned
// selectors with calls by name, nil-safe sends, protocols whose optional
// members answer "does not respond" unless the implementer flags them,
// associated values, a recursive monitor per object and key-value observing
// of announced properties.
#pragma once

#include <any>
#include <array>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

template <class T>
using Ref = std::shared_ptr<T>;
template <class T>
using Weak = std::weak_ptr<T>;

class NSObject;
class NSString;
class NSDictionary;
class NSClassInfo;
class NSMethodTable;

using id = Ref<NSObject>;
using Class = const NSClassInfo*;
using NSInteger = long;
using NSUInteger = unsigned long;
using CGFloat = double;
using NSTimeInterval = double;
using unichar = char16_t;
static_assert(sizeof(long) == 8, "the platform is LP64");

constexpr NSInteger NSIntegerMax = LONG_MAX;
constexpr NSInteger NSIntegerMin = LONG_MIN;
constexpr NSUInteger NSUIntegerMax = ULONG_MAX;
constexpr NSInteger NSNotFound = NSIntegerMax;

enum NSComparisonResult : NSInteger {
  NSOrderedAscending = -1,
  NSOrderedSame = 0,
  NSOrderedDescending = 1,
};
using NSComparator = std::function<NSComparisonResult(const id&, const id&)>;

// ---------------------------------------------------------------- selectors

// An interned selector name ("reload", "setOrientation:"). Two SELs of the
// same name are the same pointer, so comparing them is cheap. A default SEL
// is the null selector.
class SEL {
 public:
  SEL() = default;
  SEL(const char* name);  // NOLINT: @selector(x) reads as SEL("x")
  SEL(std::string_view name);
  const char* name() const { return name_ ? name_->c_str() : nullptr; }
  // The number of arguments: the colons of the name.
  int arity() const;
  explicit operator bool() const { return name_ != nullptr; }
  bool operator==(const SEL& o) const { return name_ == o.name_; }
  size_t hashValue() const { return std::hash<const void*>()(name_); }

 private:
  const std::string* name_ = nullptr;
};
SEL sel_registerName(const char* name);
SEL NSSelectorFromString(const Ref<NSString>& name);
Ref<NSString> NSStringFromSelector(SEL sel);

template <>
struct std::hash<SEL> {
  size_t operator()(const SEL& s) const { return s.hashValue(); }
};

// ------------------------------------------------------- methods by name

namespace ns_detail {
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<std::shared_ptr<T>> : std::true_type {
  using element = T;
};

// Counted fault for an argument of a call by name that cannot become the
// parameter's type.
void argumentFault(SEL sel, size_t index, const char* wanted);
bool anyToInteger(const std::any& a, long long* out);
bool anyToReal(const std::any& a, double* out);
// The object an argument holds (an id, or nothing for nil); false when the
// argument is no object at all.
bool anyToObject(const std::any& a, id* out);
id boxInteger(long long v);
id boxUnsigned(unsigned long long v);
id boxReal(double v);
id boxBool(bool v);

template <class A>
std::remove_cvref_t<A> fromAny(const std::any& a, SEL sel, size_t index) {
  using D = std::remove_cvref_t<A>;
  if constexpr (IsRef<D>::value) {
    using E = typename IsRef<D>::element;
    if (!a.has_value()) return nullptr;
    if (auto* p = std::any_cast<D>(&a)) return *p;
    id o;
    if (anyToObject(a, &o)) {
      if (!o) return nullptr;
      if (auto c = std::dynamic_pointer_cast<E>(o)) return c;
    }
    argumentFault(sel, index, typeid(E).name());
    return nullptr;
  } else if constexpr (std::is_same_v<D, bool>) {
    long long v = 0;
    if (anyToInteger(a, &v)) return v != 0;
    if (!a.has_value()) return false;
    argumentFault(sel, index, "bool");
    return false;
  } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
    long long v = 0;
    if (anyToInteger(a, &v)) return static_cast<D>(v);
    if (!a.has_value()) return D{};
    argumentFault(sel, index, "integer");
    return D{};
  } else if constexpr (std::is_floating_point_v<D>) {
    double v = 0;
    if (anyToReal(a, &v)) return static_cast<D>(v);
    if (!a.has_value()) return D{};
    argumentFault(sel, index, "real");
    return D{};
  } else {
    if (auto* p = std::any_cast<D>(&a)) return *p;
    if (a.has_value()) argumentFault(sel, index, typeid(D).name());
    return D{};
  }
}

template <class R>
std::any toAny(R&& r) {
  using D = std::remove_cvref_t<R>;
  if constexpr (std::is_enum_v<D>) {
    return std::any(static_cast<long long>(r));  // enums travel as integers
  } else if constexpr (IsRef<D>::value) {
    using E = typename IsRef<D>::element;
    if constexpr (std::is_base_of_v<NSObject, E>) {
      return std::any(id(std::forward<R>(r)));
    } else if constexpr (std::is_polymorphic_v<E>) {
      if (auto o = std::dynamic_pointer_cast<NSObject>(r)) return std::any(o);
      return std::any(D(std::forward<R>(r)));
    } else {
      return std::any(D(std::forward<R>(r)));
    }
  } else {
    return std::any(D(std::forward<R>(r)));
  }
}
}  // namespace ns_detail

// One method reachable by its selector.
struct NSMethod {
  SEL sel;
  size_t arity = 0;
  std::function<std::any(NSObject& self, std::span<const std::any> args)> call;
  // True when the method answers nothing (void).
  bool returnsVoid = true;
};

// The methods a class exposes to calls by name (performSelector, timers,
// observers, target-action, KVC). A class fills it in its static
// registerMethods(NSMethodTable&).
class NSMethodTable {
 public:
  template <class C, class R, class... A>
  void add(SEL sel, R (C::*fn)(A...)) {
    addImpl<C, R, A...>(sel, fn);
  }
  template <class C, class R, class... A>
  void add(SEL sel, R (C::*fn)(A...) const) {
    addImpl<C, R, A...>(sel, fn);
  }
  const NSMethod* find(SEL sel) const;
  const std::vector<NSMethod>& methods() const { return methods_; }

 private:
  template <class C, class R, class... A, class F>
  void addImpl(SEL sel, F fn) {
    NSMethod m;
    m.sel = sel;
    m.arity = sizeof...(A);
    m.returnsVoid = std::is_void_v<R>;
    m.call = [fn, sel](NSObject& self, std::span<const std::any> args) -> std::any {
      return invoke<C, R, A...>(static_cast<C&>(self), fn, args, sel,
                                std::index_sequence_for<A...>{});
    };
    insert(std::move(m));
  }
  template <class C, class R, class... A, class F, size_t... I>
  static std::any invoke(C& self, F fn, std::span<const std::any> args, SEL sel,
                         std::index_sequence<I...>) {
    static const std::any kNone;
    if constexpr (std::is_void_v<R>) {
      (self.*fn)(ns_detail::fromAny<A>(I < args.size() ? args[I] : kNone, sel, I)...);
      return {};
    } else {
      return ns_detail::toAny(
          (self.*fn)(ns_detail::fromAny<A>(I < args.size() ? args[I] : kNone, sel, I)...));
    }
  }
  void insert(NSMethod m);
  std::vector<NSMethod> methods_;

  friend class NSClassInfo;
  template <class R, class... A, size_t... I>
  static NSMethod freeFunction(SEL sel, R (*fn)(const id&, A...), std::index_sequence<I...>);
  template <class R, class... A>
  friend void class_addMethod(Class cls, SEL sel, R (*fn)(const id& self, A...));
};

// ---------------------------------------------------------------- classes

// The run-time class: name, superclass and the methods reachable by name.
class NSClassInfo {
 public:
  NSClassInfo(const char* name, const NSClassInfo* superclass,
              void (*registerMethods)(NSMethodTable&));
  const char* name() const { return name_; }
  const NSClassInfo* superclass() const { return super_; }
  bool isSubclassOfClass(const NSClassInfo* other) const;
  // The method for sel in this class or the nearest superclass.
  const NSMethod* findMethod(SEL sel) const;
  bool instancesRespondToSelector(SEL sel) const { return findMethod(sel) != nullptr; }
  // A method added at run time (a category's); it wins over the table's.
  void addMethod(NSMethod m) const;

 private:
  const char* name_;
  const NSClassInfo* super_;
  void (*register_)(NSMethodTable&);
  mutable std::once_flag once_;
  mutable NSMethodTable table_;
  struct Added;
  mutable std::atomic<Added*> added_{nullptr};
};
Ref<NSString> NSStringFromClass(Class cls);
// A class by name, for classes whose class_() has been asked once.
Class NSClassFromString(const Ref<NSString>& name);

// Declares the class machinery inside a class body: Name::class_(),
// Name::alloc(), Name::new_(), self() typed as Name, and the class's own
// entry in the method table chain. Every class derived from NSObject starts
// its body with it.
#define NS_CLASS(Name, Super)                                                       \
 public:                                                                            \
  using super = Super;                                                              \
  static Class class_() {                                                           \
    static const NSClassInfo info(                                                  \
        #Name, Super::class_(),                                                     \
        &Name::registerMethods == &Super::registerMethods ? nullptr                 \
                                                          : &Name::registerMethods); \
    return &info;                                                                   \
  }                                                                                 \
  Class objectClass() const override { return Name::class_(); }                     \
  template <class Self_ = Name>                                                     \
  static Ref<Self_> alloc() {                                                       \
    return std::make_shared<Self_>();                                               \
  }                                                                                 \
  template <class Self_ = Name>                                                     \
  static Ref<Self_> new_() {                                                        \
    return std::static_pointer_cast<Self_>(Self_::alloc()->init());                 \
  }                                                                                 \
  Ref<Name> self() { return std::static_pointer_cast<Name>(NSObject::selfObject()); } \
  Ref<const Name> self() const {                                                    \
    return std::static_pointer_cast<const Name>(NSObject::selfObject());            \
  }                                                                                 \
  /* self as a plain reference, from a const member too */                         \
  Ref<Name> ref() const {                                                           \
    return std::const_pointer_cast<Name>(self());                                   \
  }                                                                                 \
                                                                                    \
 private:

// Storage policies of associated values.
enum objc_AssociationPolicy {
  OBJC_ASSOCIATION_ASSIGN = 0,  // held weakly: a freed value reads as nil
  OBJC_ASSOCIATION_RETAIN_NONATOMIC = 1,
  OBJC_ASSOCIATION_COPY_NONATOMIC = 3,
  OBJC_ASSOCIATION_RETAIN = 01401,
  OBJC_ASSOCIATION_COPY = 01403,
};

// Options of key-value observing.
using NSKeyValueObservingOptions = NSUInteger;
constexpr NSKeyValueObservingOptions NSKeyValueObservingOptionNew = 0x01;
constexpr NSKeyValueObservingOptions NSKeyValueObservingOptionOld = 0x02;
constexpr NSKeyValueObservingOptions NSKeyValueObservingOptionInitial = 0x04;
constexpr NSKeyValueObservingOptions NSKeyValueObservingOptionPrior = 0x08;

class NSObject : public std::enable_shared_from_this<NSObject> {
 public:
  NSObject() = default;
  virtual ~NSObject();
  NSObject(const NSObject&) = delete;
  NSObject& operator=(const NSObject&) = delete;

  static Class class_();
  virtual Class objectClass() const { return class_(); }
  template <class Self_ = NSObject>
  static Ref<Self_> alloc() {
    return std::make_shared<Self_>();
  }
  template <class Self_ = NSObject>
  static Ref<Self_> new_() {
    return Self_::alloc()->init();
  }
  Ref<NSObject> init() { return selfObject(); }
  id self() { return selfObject(); }
  Ref<const NSObject> self() const { return selfObject(); }
  id ref() const { return std::const_pointer_cast<NSObject>(selfObject()); }
  // The methods a class exposes by name; a class declares its own to add some.
  static void registerMethods(NSMethodTable&) {}

  Ref<NSString> className() const;
  virtual Ref<NSString> description() const;
  virtual Ref<NSString> debugDescription() const { return description(); }
  // Identity unless a class compares by value.
  virtual bool isEqual(const id& other) const { return other.get() == this; }
  virtual NSUInteger hash() const;
  // NSCopying. Immutable values answer themselves; a class that cannot be
  // copied answers nil and counts a fault.
  virtual id copy() const;
  virtual id mutableCopy() const;

  bool isKindOfClass(Class cls) const;
  bool isMemberOfClass(Class cls) const { return objectClass() == cls; }
  bool respondsToSelector(SEL sel) const;
  template <class P>
  bool conformsToProtocol() const {
    return dynamic_cast<const P*>(this) != nullptr;
  }

  // Calls by name. An unknown selector is a counted fault and answers nil;
  // a result that is a number or bool is boxed.
  id performSelector(SEL sel);
  id performSelector_withObject(SEL sel, const id& object);
  id performSelector_withObject_withObject(SEL sel, const id& a, const id& b);
  // The raw call: found says whether the selector was known.
  std::any invokeSelector(SEL sel, std::span<const std::any> args, bool* found = nullptr);

  // Delayed and cross-thread performs; the target is held weakly, so a freed
  // object is never called. A delay of 0 runs on the next turn of the main
  // run loop.
  void performSelector_withObject_afterDelay(SEL sel, const id& object, NSTimeInterval delay);
  static void cancelPreviousPerformRequestsWithTarget(const id& target);
  static void cancelPreviousPerformRequestsWithTarget_selector_object(const id& target, SEL sel,
                                                                      const id& object);
  void performSelectorOnMainThread_withObject_waitUntilDone(SEL sel, const id& object, bool wait);
  void performSelectorInBackground_withObject(SEL sel, const id& object);

  // Key-value coding over the methods exposed by name: valueForKey asks the
  // getter "key", setValue_forKey the setter "setKey:". A missing accessor
  // is a counted fault.
  virtual id valueForKey(const Ref<NSString>& key);
  virtual void setValue_forKey(const id& value, const Ref<NSString>& key);
  id valueForKeyPath(const Ref<NSString>& keyPath);

  // Key-value observing of announced properties: an observable setter
  // announces its change with willChangeValueForKey / didChangeValueForKey,
  // and every observer of the key hears of it synchronously on the thread
  // of the change. The values in the change come from valueForKey. Observers
  // are held weakly.
  void addObserver_forKeyPath_options_context(const id& observer, const Ref<NSString>& keyPath,
                                              NSKeyValueObservingOptions options, void* context);
  void removeObserver_forKeyPath(const id& observer, const Ref<NSString>& keyPath);
  void removeObserver_forKeyPath_context(const id& observer, const Ref<NSString>& keyPath,
                                         void* context);
  void willChangeValueForKey(const Ref<NSString>& key);
  void didChangeValueForKey(const Ref<NSString>& key);
  virtual void observeValueForKeyPath_ofObject_change_context(const Ref<NSString>& keyPath,
                                                              const id& object,
                                                              const Ref<NSDictionary>& change,
                                                              void* context);

  // Associated values keyed by the address of a static.
  void setAssociatedObject(const void* key, const id& value,
                           objc_AssociationPolicy policy = OBJC_ASSOCIATION_RETAIN_NONATOMIC);
  id associatedObject(const void* key) const;

  // The object's recursive monitor (what @synchronized locks).
  std::recursive_mutex& monitor() const;

 protected:
  id selfObject() { return shared_from_this(); }
  Ref<const NSObject> selfObject() const { return shared_from_this(); }

 private:
  struct Extras;
  Extras& extras() const;
  mutable std::atomic<Extras*> extras_{nullptr};
};

void objc_setAssociatedObject(const id& object, const void* key, const id& value,
                              objc_AssociationPolicy policy);
id objc_getAssociatedObject(const id& object, const void* key);

// @synchronized(object) { ... } reads as { NSSynchronized lock(object); ... }.
class NSSynchronized {
 public:
  explicit NSSynchronized(const id& object);
  ~NSSynchronized();
  NSSynchronized(const NSSynchronized&) = delete;
  NSSynchronized& operator=(const NSSynchronized&) = delete;

 private:
  std::recursive_mutex* mutex_;
};

// ---------------------------------------------------------------- casting

// The object as a T, or nullptr when it is nil or of another class.
template <class T, class U>
Ref<T> as(const Ref<U>& object) {
  return std::dynamic_pointer_cast<T>(object);
}
template <class T, class U>
Ref<T> as(const Weak<U>& object) {
  return std::dynamic_pointer_cast<T>(object.lock());
}
// Whether the object is a T (nil is not).
template <class T, class U>
bool isKind(const Ref<U>& object) {
  return dynamic_cast<const T*>(object.get()) != nullptr;
}

// --------------------------------------------------------------- protocols

// The base of every protocol: an abstract class whose required members are
// pure and whose optional members have a default body. respondsTo answers
// YES for a member only when the implementing class flagged it with
// implements(&Protocol::member); callers ask it of optional members (the
// required ones are always there). Protocols derive from it virtually, so a
// class may adopt several.
class NSProtocol {
 public:
  virtual ~NSProtocol() = default;
  template <class P, class F>
  bool respondsTo(F P::*member) const {
    return hasFlag(key(member));
  }

 protected:
  template <class... M>
  void implements(M... members) {
    (addFlag(key(members)), ...);
  }

 private:
  struct Key {
    std::type_index type = typeid(void);
    std::array<unsigned char, 2 * sizeof(void*)> bytes{};
    bool operator==(const Key& o) const { return type == o.type && bytes == o.bytes; }
  };
  template <class P, class F>
  static Key key(F P::*member) {
    static_assert(sizeof(member) <= 2 * sizeof(void*), "member pointer too large");
    Key k;
    k.type = typeid(member);
    std::memcpy(k.bytes.data(), &member, sizeof(member));
    return k;
  }
  bool hasFlag(const Key& k) const;
  void addFlag(const Key& k);
  std::vector<Key> flags_;
};

// ------------------------------------------------------------------- send

namespace ns_detail {
template <class T>
T* receiver(T* p) {
  return p;
}
template <class T>
const Ref<T>& receiver(const Ref<T>& p) {
  return p;
}
template <class T>
Ref<T> receiver(const Weak<T>& p) {
  return p.lock();
}
template <class P>
auto* rawPointer(const P& p) {
  if constexpr (std::is_pointer_v<P>)
    return p;
  else
    return p.get();
}
}  // namespace ns_detail

// A message that may go to nil: send(obj, &T::member, args...) calls the
// member when obj (a Ref, Weak or pointer) is there and answers the zero
// value of the result otherwise.
template <class P, class C, class R, class... A, class... Args>
R send(const P& object, R (C::*fn)(A...), Args&&... args) {
  auto&& r = ns_detail::receiver(object);
  auto* p = ns_detail::rawPointer(r);
  if (!p) return R();
  return (static_cast<C*>(p)->*fn)(std::forward<Args>(args)...);
}
template <class P, class C, class R, class... A, class... Args>
R send(const P& object, R (C::*fn)(A...) const, Args&&... args) {
  auto&& r = ns_detail::receiver(object);
  auto* p = ns_detail::rawPointer(r);
  if (!p) return R();
  return (static_cast<const C*>(p)->*fn)(std::forward<Args>(args)...);
}
// The same for an optional protocol member: nil, or a receiver that does
// not respond to it, answers the zero value.
template <class P, class C, class R, class... A, class... Args>
R sendOptional(const P& object, R (C::*fn)(A...), Args&&... args) {
  auto&& r = ns_detail::receiver(object);
  auto* p = ns_detail::rawPointer(r);
  if (!p || !p->respondsTo(fn)) return R();
  return (static_cast<C*>(p)->*fn)(std::forward<Args>(args)...);
}
template <class P, class C, class R, class... A, class... Args>
R sendOptional(const P& object, R (C::*fn)(A...) const, Args&&... args) {
  auto&& r = ns_detail::receiver(object);
  auto* p = ns_detail::rawPointer(r);
  if (!p || !p->respondsTo(fn)) return R();
  return (static_cast<const C*>(p)->*fn)(std::forward<Args>(args)...);
}

// Adds to a class a method reachable by name, made of a free function that
// takes the receiver first: what a category's method needs when it is
// performed by selector (a timer, a delayed perform, target-action).
//   class_addMethod(NSObject::class_(), "qvFireBlockAfterDelay:",
//                   &NSObject_PerformBlockAfterDelay::qvFireBlockAfterDelay);
template <class R, class... A, size_t... I>
NSMethod NSMethodTable::freeFunction(SEL sel, R (*fn)(const id&, A...), std::index_sequence<I...>) {
  NSMethod m;
  m.sel = sel;
  m.arity = sizeof...(A);
  m.returnsVoid = std::is_void_v<R>;
  m.call = [fn, sel](NSObject& self, std::span<const std::any> args) -> std::any {
    static const std::any kNone;
    id receiver = self.ref();
    if constexpr (std::is_void_v<R>) {
      fn(receiver, ns_detail::fromAny<A>(I < args.size() ? args[I] : kNone, sel, I)...);
      return {};
    } else {
      return ns_detail::toAny(fn(receiver, ns_detail::fromAny<A>(I < args.size() ? args[I] : kNone, sel, I)...));
    }
  };
  return m;
}

template <class R, class... A>
void class_addMethod(Class cls, SEL sel, R (*fn)(const id& self, A...)) {
  if (cls) cls->addMethod(NSMethodTable::freeFunction(sel, fn, std::index_sequence_for<A...>{}));
}

// A block kept as an object (for performs and associated values).
class NSBlock : public NSObject {
  NS_CLASS(NSBlock, NSObject)
 public:
  static Ref<NSBlock> blockWithFunction(std::function<void()> fn);
  void invoke() const {
    if (fn_) fn_();
  }
  const std::function<void()>& function() const { return fn_; }
  id copy() const override { return std::const_pointer_cast<NSBlock>(self()); }
  static void registerMethods(NSMethodTable& t);

 private:
  std::function<void()> fn_;
};

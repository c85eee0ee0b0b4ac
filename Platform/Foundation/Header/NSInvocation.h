// Invocations: a selector with its target and arguments, kept to be
// invoked later (the selector must be one of the target's methods known by
// name). Arguments and the result are held as values, so the invocation
// owns them.
#pragma once

#include "Platform/Foundation/Header/NSObject.h"

class NSMethodSignature : public NSObject {
  NS_CLASS(NSMethodSignature, NSObject)
 public:
  // nil when the class has no method of that name.
  static Ref<NSMethodSignature> signatureForSelector_ofClass(SEL sel, Class cls);
  // The receiver and the selector count as the first two, as on the phone.
  NSUInteger numberOfArguments() const { return arity_ + 2; }
  // "v" for a method without result, "@" otherwise.
  const char* methodReturnType() const { return returnsVoid_ ? "v" : "@"; }
  SEL selector() const { return sel_; }

 private:
  SEL sel_;
  size_t arity_ = 0;
  bool returnsVoid_ = true;
};

// The signature of one of the object's methods, or nil.
Ref<NSMethodSignature> NSMethodSignatureForSelector(const id& object, SEL sel);

class NSInvocation : public NSObject {
  NS_CLASS(NSInvocation, NSObject)
 public:
  static Ref<NSInvocation> invocationWithMethodSignature(const Ref<NSMethodSignature>& signature);

  Ref<NSMethodSignature> methodSignature() const { return signature_; }
  id target() const { return target_; }
  void setTarget(const id& target) { target_ = target; }
  SEL selector() const { return sel_; }
  void setSelector(SEL sel) { sel_ = sel; }
  // Index 2 is the first argument, as on the phone.
  template <class T>
  void setArgument_atIndex(const T& value, NSInteger index) {
    setArgumentValue(ns_detail::toAny(value), index);
  }
  void setArgumentValue(std::any value, NSInteger index);
  std::any argumentAtIndex(NSInteger index) const;
  // Arguments are always owned; kept for the phone's call.
  void retainArguments() {}
  bool argumentsRetained() const { return true; }

  void invoke();
  void invokeWithTarget(const id& target);
  const std::any& returnValue() const { return result_; }
  template <class T>
  T returnValueAs() const {
    return ns_detail::fromAny<T>(result_, sel_, 0);
  }

 private:
  Ref<NSMethodSignature> signature_;
  id target_;
  SEL sel_;
  std::vector<std::any> args_;
  std::any result_;
};

#include "Platform/Foundation/Header/NSInvocation.h"
#include "Platform/Foundation/Header/NSLog.h"

Ref<NSMethodSignature> NSMethodSignature::signatureForSelector_ofClass(SEL sel, Class cls) {
  const NSMethod* m = cls ? cls->findMethod(sel) : nullptr;
  if (!m) return nullptr;
  auto s = alloc();
  s->sel_ = sel;
  s->arity_ = m->arity;
  s->returnsVoid_ = m->returnsVoid;
  return s;
}

Ref<NSMethodSignature> NSMethodSignatureForSelector(const id& object, SEL sel) {
  return object ? NSMethodSignature::signatureForSelector_ofClass(sel, object->objectClass()) : nullptr;
}

Ref<NSInvocation> NSInvocation::invocationWithMethodSignature(const Ref<NSMethodSignature>& signature) {
  if (!signature) {
    ProgrammingFaults::report("NSInvocation", "nil method signature");
    return nullptr;
  }
  auto i = alloc();
  i->signature_ = signature;
  i->sel_ = signature->selector();
  i->args_.resize(signature->numberOfArguments() - 2);
  return i;
}

void NSInvocation::setArgumentValue(std::any value, NSInteger index) {
  if (index < 2 || static_cast<size_t>(index - 2) >= args_.size()) {
    ProgrammingFaults::report("NSInvocation setArgument:atIndex:", "index " + std::to_string(index) +
                                                                      " outside the signature");
    return;
  }
  args_[static_cast<size_t>(index - 2)] = std::move(value);
}

std::any NSInvocation::argumentAtIndex(NSInteger index) const {
  if (index < 2 || static_cast<size_t>(index - 2) >= args_.size()) return {};
  return args_[static_cast<size_t>(index - 2)];
}

void NSInvocation::invoke() { invokeWithTarget(target_); }

void NSInvocation::invokeWithTarget(const id& target) {
  result_.reset();
  if (!target) return;  // a message to nil
  result_ = target->invokeSelector(sel_, args_);
}

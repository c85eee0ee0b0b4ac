// Plain properties of the bridge's value objects: x() reads, setX(v) writes.
// QV_COPY_PROPERTY copies a string on set, as a copied property does.
#pragma once

#include "Platform/Foundation/Header/NSString.h"

inline Ref<NSString> QVCopyString(const Ref<NSString>& s) {
  return s ? std::static_pointer_cast<NSString>(s->copy()) : nullptr;
}

#define QV_PROPERTY(Type, name, Setter, ...)              \
 public:                                                  \
  const Type& name() const { return name##_; }            \
  void Setter(const Type& value) { name##_ = value; }     \
                                                          \
 private:                                                 \
  Type name##_ __VA_OPT__(= __VA_ARGS__);

#define QV_COPY_PROPERTY(name, Setter)                                          \
 public:                                                                        \
  const Ref<NSString>& name() const { return name##_; }                         \
  void Setter(const Ref<NSString>& value) { name##_ = QVCopyString(value); }    \
                                                                                \
 private:                                                                       \
  Ref<NSString> name##_;

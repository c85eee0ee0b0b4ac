// Boxed values: NSValue (bytes under a type encoding such as
// "{CGRect={CGPoint=dd}{CGSize=dd}}"), NSNumber (bool, integer and real kept
// apart) and the NSNull singleton.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/Header/CGGeometry.h"
#include "Platform/Foundation/Header/NSString.h"

class NSValue : public NSObject {
  NS_CLASS(NSValue, NSObject)
 public:
  // The bytes of one value of the given type encoding; an encoding whose
  // size cannot be worked out is a counted fault and answers nil.
  static Ref<NSValue> valueWithBytes_objCType(const void* bytes, const char* type);
  static Ref<NSValue> value_withObjCType(const void* bytes, const char* type) {
    return valueWithBytes_objCType(bytes, type);
  }
  static Ref<NSValue> valueWithNonretainedObject(const id& object);
  static Ref<NSValue> valueWithPointer(const void* pointer);
  static Ref<NSValue> valueWithRange(NSRange r);
  static Ref<NSValue> valueWithCGPoint(CGPoint p);
  static Ref<NSValue> valueWithCGSize(CGSize s);
  static Ref<NSValue> valueWithCGRect(CGRect r);
  static Ref<NSValue> valueWithCGVector(CGVector v);
  static Ref<NSValue> valueWithCGAffineTransform(CGAffineTransform t);
  // A struct of the program's own with its encoding.
  template <class T>
  static Ref<NSValue> valueWith(const T& v, const char* type) {
    static_assert(std::is_trivially_copyable_v<T>);
    auto value = valueWithBytes_objCType(&v, type);
    if (value && value->byteSize() != sizeof(T)) value->sizeFault(sizeof(T));
    return value;
  }

  virtual const char* objCType() const { return stored().type.c_str(); }
  // Copies the value's bytes; getValue_size copies at most size bytes.
  void getValue(void* out) const;
  void getValue_size(void* out, NSUInteger size) const;
  template <class T>
  T valueAs() const {
    T v{};
    getValue_size(&v, sizeof(T));
    return v;
  }
  NSUInteger byteSize() const { return stored().bytes.size(); }
  id nonretainedObjectValue() const;
  void* pointerValue() const;
  NSRange rangeValue() const;
  CGPoint CGPointValue() const;
  CGSize CGSizeValue() const;
  CGRect CGRectValue() const;
  CGVector CGVectorValue() const;
  CGAffineTransform CGAffineTransformValue() const;
  bool isEqualToValue(const Ref<NSValue>& other) const;

  Ref<NSString> description() const override;
  bool isEqual(const id& other) const override;
  NSUInteger hash() const override;
  id copy() const override;

  // The size of a value of a type encoding, or 0 when it cannot be told.
  static size_t sizeOfObjCType(const char* type);

 protected:
  void sizeFault(size_t expected) const;

 private:
  struct Stored {
    std::string type;
    std::vector<unsigned char> bytes;
    Weak<NSObject> nonretained;
  };
  const Stored& stored() const;
  Stored& storedForWrite();
  // Held apart: a number keeps none of it, and numbers are many.
  std::unique_ptr<Stored> stored_;
};

class NSNumber : public NSValue {
  NS_CLASS(NSNumber, NSValue)
 public:
  enum class Kind { Bool, Integer, Unsigned, Real };

  static Ref<NSNumber> numberWithBool(bool v);
  static Ref<NSNumber> numberWithChar(char v) { return numberWithInteger(v); }
  static Ref<NSNumber> numberWithInt(int v) { return numberWithInteger(v); }
  static Ref<NSNumber> numberWithUnsignedInt(unsigned v) { return numberWithInteger(v); }
  static Ref<NSNumber> numberWithInteger(NSInteger v);
  static Ref<NSNumber> numberWithLong(long v) { return numberWithInteger(v); }
  static Ref<NSNumber> numberWithLongLong(long long v) { return numberWithInteger(v); }
  static Ref<NSNumber> numberWithUnsignedInteger(NSUInteger v);
  static Ref<NSNumber> numberWithUnsignedLongLong(unsigned long long v) {
    return numberWithUnsignedInteger(v);
  }
  static Ref<NSNumber> numberWithFloat(float v) { return numberWithDouble(v); }
  static Ref<NSNumber> numberWithDouble(double v);

  Ref<NSNumber> initWithBool(bool v);
  Ref<NSNumber> initWithInteger(NSInteger v);
  Ref<NSNumber> initWithUnsignedInteger(NSUInteger v);
  Ref<NSNumber> initWithDouble(double v);
  Ref<NSNumber> initWithInt(int v) { return initWithInteger(v); }
  Ref<NSNumber> initWithLongLong(long long v) { return initWithInteger(v); }
  Ref<NSNumber> initWithFloat(float v) { return initWithDouble(v); }

  Kind kind() const { return kind_; }
  bool isBool() const { return kind_ == Kind::Bool; }
  bool isReal() const { return kind_ == Kind::Real; }
  bool isInteger() const { return kind_ == Kind::Integer || kind_ == Kind::Unsigned; }

  bool boolValue() const;
  char charValue() const { return static_cast<char>(longLongValue()); }
  int intValue() const { return static_cast<int>(longLongValue()); }
  unsigned unsignedIntValue() const { return static_cast<unsigned>(unsignedLongLongValue()); }
  NSInteger integerValue() const { return longLongValue(); }
  long longValue() const { return longLongValue(); }
  NSUInteger unsignedIntegerValue() const { return unsignedLongLongValue(); }
  long long longLongValue() const;
  unsigned long long unsignedLongLongValue() const;
  float floatValue() const { return static_cast<float>(doubleValue()); }
  double doubleValue() const;
  Ref<NSString> stringValue() const;
  NSComparisonResult compare(const Ref<NSNumber>& other) const;
  bool isEqualToNumber(const Ref<NSNumber>& other) const;

  // "B" bool, "q" integer, "Q" unsigned, "d" real.
  const char* objCType() const override;
  Ref<NSString> description() const override;
  bool isEqual(const id& other) const override;
  NSUInteger hash() const override;
  id copy() const override { return std::const_pointer_cast<NSNumber>(self()); }
  static void registerMethods(NSMethodTable& t);

 private:
  Kind kind_ = Kind::Integer;
  // Only the member of kind_ is ever read.
  union {
    long long i_ = 0;
    unsigned long long u_;
    double d_;
  };
};

class NSNull : public NSObject {
  NS_CLASS(NSNull, NSObject)
 public:
  static Ref<NSNull> null();
  Ref<NSString> description() const override;
  id copy() const override { return null(); }
};

// @YES, @42, @3.5, @"text": box(true), box(42), box(3.5), box("text").
inline Ref<NSNumber> box(bool v) { return NSNumber::numberWithBool(v); }
template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
Ref<NSNumber> box(T v) {
  if constexpr (std::is_signed_v<T>)
    return NSNumber::numberWithInteger(static_cast<NSInteger>(v));
  else
    return NSNumber::numberWithUnsignedInteger(static_cast<NSUInteger>(v));
}
inline Ref<NSNumber> box(double v) { return NSNumber::numberWithDouble(v); }
inline Ref<NSNumber> box(float v) { return NSNumber::numberWithDouble(v); }
inline Ref<NSString> box(const char* utf8) { return NSString::stringWithUTF8String(utf8); }
inline Ref<NSString> box(const std::string& utf8) { return NSString::fromUTF8(utf8); }
inline Ref<NSValue> box(NSRange r) { return NSValue::valueWithRange(r); }
inline Ref<NSValue> box(CGRect r) { return NSValue::valueWithCGRect(r); }
inline Ref<NSValue> box(CGPoint p) { return NSValue::valueWithCGPoint(p); }
inline Ref<NSValue> box(CGSize s) { return NSValue::valueWithCGSize(s); }

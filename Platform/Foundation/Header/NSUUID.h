// Version 4 UUIDs from the kit's seedable random numbers (NSRandom), so a
// seeded test makes the same ones every run.
#pragma once

#include <array>

#include "Platform/Foundation/Header/NSString.h"

class NSUUID : public NSObject {
  NS_CLASS(NSUUID, NSObject)
 public:
  static Ref<NSUUID> UUID();
  Ref<NSUUID> init();
  // nil unless the text is 8-4-4-4-12 hexadecimal digits.
  Ref<NSUUID> initWithUUIDString(const Ref<NSString>& s);
  Ref<NSUUID> initWithUUIDBytes(const uint8_t bytes[16]);
  // Upper-case, as the phone writes it.
  Ref<NSString> UUIDString() const;
  void getUUIDBytes(uint8_t out[16]) const;
  Ref<NSString> description() const override { return UUIDString(); }
  bool isEqual(const id& other) const override;
  NSUInteger hash() const override;
  id copy() const override { return ref(); }

 private:
  std::array<uint8_t, 16> bytes_{};
};

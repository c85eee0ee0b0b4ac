#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/Foundation/Header/NSUUID.h"

Ref<NSUUID> NSUUID::UUID() { return alloc()->init(); }

Ref<NSUUID> NSUUID::init() {
  NSRandom::arc4random_buf(bytes_.data(), bytes_.size());
  bytes_[6] = static_cast<uint8_t>((bytes_[6] & 0x0F) | 0x40);  // version 4
  bytes_[8] = static_cast<uint8_t>((bytes_[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return self();
}

Ref<NSUUID> NSUUID::initWithUUIDString(const Ref<NSString>& s) {
  if (!s || s->length() != 36) return nullptr;
  const auto& u = s->utf16();
  size_t b = 0;
  for (size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (u[i] != u'-') return nullptr;
      ++i;
      continue;
    }
    auto hex = [](char16_t c) {
      return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    int hi = hex(u[i]), lo = hex(u[i + 1]);
    if (hi < 0 || lo < 0) return nullptr;
    bytes_[b++] = static_cast<uint8_t>(hi * 16 + lo);
    i += 2;
  }
  return self();
}

Ref<NSUUID> NSUUID::initWithUUIDBytes(const uint8_t bytes[16]) {
  std::copy(bytes, bytes + 16, bytes_.begin());
  return self();
}

Ref<NSString> NSUUID::UUIDString() const {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(digits[bytes_[i] >> 4]);
    out.push_back(digits[bytes_[i] & 15]);
  }
  return NSString::fromUTF8(out);
}

void NSUUID::getUUIDBytes(uint8_t out[16]) const { std::copy(bytes_.begin(), bytes_.end(), out); }

bool NSUUID::isEqual(const id& other) const {
  auto* u = dynamic_cast<const NSUUID*>(other.get());
  return u && u->bytes_ == bytes_;
}

NSUInteger NSUUID::hash() const {
  NSUInteger h = 0;
  for (uint8_t b : bytes_) h = h * 131 + b;
  return h;
}

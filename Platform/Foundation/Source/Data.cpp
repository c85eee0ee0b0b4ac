#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "Platform/Foundation/Header/NSData.h"
#include "Platform/Foundation/Header/NSError.h"
#include "Platform/Foundation/Source/Internal.h"

// ------------------------------------------------------------------ Base64

namespace ns_base64 {

static const char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string encode(const uint8_t* bytes, size_t length, size_t lineLength, const char* lineEnd) {
  std::string out;
  out.reserve((length + 2) / 3 * 4 + (lineLength ? length / lineLength * 2 : 0));
  size_t column = 0;
  auto put = [&](char c) {
    if (lineLength && column == lineLength) {
      out += lineEnd;
      column = 0;
    }
    out.push_back(c);
    ++column;
  };
  size_t i = 0;
  for (; i + 2 < length; i += 3) {
    uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    put(kAlphabet[v >> 18]);
    put(kAlphabet[(v >> 12) & 63]);
    put(kAlphabet[(v >> 6) & 63]);
    put(kAlphabet[v & 63]);
  }
  if (i < length) {
    uint32_t v = bytes[i] << 16;
    if (i + 1 < length) v |= bytes[i + 1] << 8;
    put(kAlphabet[v >> 18]);
    put(kAlphabet[(v >> 12) & 63]);
    put(i + 1 < length ? kAlphabet[(v >> 6) & 63] : '=');
    put('=');
  }
  return out;
}

bool decode(std::string_view text, bool ignoreUnknown, std::vector<uint8_t>* out) {
  static const auto table = [] {
    std::array<int8_t, 256> t{};
    t.fill(-1);
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return t;
  }();
  out->clear();
  out->reserve(text.size() / 4 * 3);
  uint32_t acc = 0;
  int bits = 0, pads = 0, count = 0;
  for (unsigned char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '=') {
      ++pads;
      continue;
    }
    int v = table[c];
    if (v < 0) {
      if (ignoreUnknown) continue;
      return false;
    }
    if (pads) return false;  // data after padding
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    ++count;
    if (bits >= 8) {
      bits -= 8;
      out->push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
    }
  }
  if (count % 4 == 1) return false;
  if (pads > 2 || (pads && (count + pads) % 4 != 0)) return false;
  return true;
}

}  // namespace ns_base64

// -------------------------------------------------------------------- data

NSData::~NSData() {
  if (deallocator_) deallocator_(bytes_, length_);
}

void NSData::adoptVector(std::vector<uint8_t> v) {
  if (deallocator_) {
    deallocator_(bytes_, length_);
    deallocator_ = nullptr;
  }
  own_ = std::move(v);
  bytes_ = own_.data();
  length_ = own_.size();
}

void NSData::makeOwned() {
  if (!deallocator_) return;
  std::vector<uint8_t> copy(bytes_, bytes_ + length_);
  adoptVector(std::move(copy));
}

Ref<NSData> NSData::data() { return alloc(); }

Ref<NSData> NSData::dataWithBytes_length(const void* bytes, NSUInteger length) {
  return alloc()->initWithBytes_length(bytes, length);
}

Ref<NSData> NSData::dataWithBytesNoCopy_length(void* bytes, NSUInteger length) {
  return dataWithBytesNoCopy_length_freeWhenDone(bytes, length, true);
}

Ref<NSData> NSData::dataWithBytesNoCopy_length_freeWhenDone(void* bytes, NSUInteger length,
                                                            bool freeWhenDone) {
  Deallocator d = freeWhenDone ? Deallocator([](void* p, NSUInteger) { std::free(p); })
                               : Deallocator([](void*, NSUInteger) {});
  return alloc()->initWithBytesNoCopy_length_deallocator(bytes, length, std::move(d));
}

Ref<NSData> NSData::dataWithBytesNoCopy_length_deallocator(void* bytes, NSUInteger length,
                                                           Deallocator deallocator) {
  return alloc()->initWithBytesNoCopy_length_deallocator(bytes, length, std::move(deallocator));
}

Ref<NSData> NSData::dataWithData(const Ref<NSData>& other) {
  return other ? dataWithBytes_length(other->bytes(), other->length()) : data();
}

Ref<NSData> NSData::dataWithVector(std::vector<uint8_t> bytes) {
  auto d = alloc();
  d->adoptVector(std::move(bytes));
  return d;
}

Ref<NSData> NSData::dataWithContentsOfFile(const Ref<NSString>& path) {
  return dataWithContentsOfFile_options_error(path, 0, nullptr);
}

Ref<NSData> NSData::dataWithContentsOfFile_options_error(const Ref<NSString>& path,
                                                         NSDataReadingOptions,
                                                         Ref<NSError>* error) {
  if (!path) return nullptr;
  std::string bytes;
  int err = 0;
  if (!ns_files::readFile(path->utf8(), &bytes, &err)) {
    NSSetError(error, NSError::posixError(err, path));
    return nullptr;
  }
  return dataWithVector(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

Ref<NSData> NSData::init() { return self(); }

Ref<NSData> NSData::initWithBytes_length(const void* bytes, NSUInteger length) {
  if (!bytes && length) return nullptr;
  const auto* p = static_cast<const uint8_t*>(bytes);
  adoptVector(std::vector<uint8_t>(p, p + length));
  return self();
}

Ref<NSData> NSData::initWithBytesNoCopy_length_deallocator(void* bytes, NSUInteger length,
                                                           Deallocator deallocator) {
  if (!bytes && length) return nullptr;
  own_.clear();
  bytes_ = static_cast<uint8_t*>(bytes);
  length_ = length;
  deallocator_ = deallocator ? std::move(deallocator) : Deallocator([](void*, NSUInteger) {});
  return self();
}

Ref<NSData> NSData::initWithContentsOfFile(const Ref<NSString>& path) {
  auto d = dataWithContentsOfFile(path);
  if (!d) return nullptr;
  adoptVector(std::move(d->own_));
  return self();
}

Ref<NSData> NSData::initWithBase64EncodedString_options(const Ref<NSString>& text,
                                                        NSDataBase64DecodingOptions o) {
  if (!text) return nullptr;
  std::vector<uint8_t> out;
  if (!ns_base64::decode(text->utf8(), o & NSDataBase64DecodingIgnoreUnknownCharacters, &out))
    return nullptr;
  adoptVector(std::move(out));
  return self();
}

Ref<NSData> NSData::initWithBase64EncodedData_options(const Ref<NSData>& text,
                                                      NSDataBase64DecodingOptions o) {
  if (!text) return nullptr;
  std::vector<uint8_t> out;
  std::string_view v(static_cast<const char*>(text->bytes()), text->length());
  if (!ns_base64::decode(v, o & NSDataBase64DecodingIgnoreUnknownCharacters, &out)) return nullptr;
  adoptVector(std::move(out));
  return self();
}

void NSData::getBytes_length(void* out, NSUInteger length) const {
  if (out) std::memcpy(out, bytes_, std::min<NSUInteger>(length, length_));
}

static bool clip(const char* op, NSRange* r, NSUInteger length) {
  if (r->location <= length && r->length <= length - r->location) return true;
  ProgrammingFaults::report(op, "range past length " + std::to_string(length));
  r->location = std::min(r->location, length);
  r->length = std::min(r->length, length - r->location);
  return false;
}

void NSData::getBytes_range(void* out, NSRange range) const {
  clip("getBytes:range:", &range, length_);
  if (out && range.length) std::memcpy(out, bytes_ + range.location, range.length);
}

Ref<NSData> NSData::subdataWithRange(NSRange range) const {
  clip("subdataWithRange", &range, length_);
  return dataWithBytes_length(bytes_ + range.location, range.length);
}

NSRange NSData::rangeOfData_options_range(const Ref<NSData>& needle, NSUInteger,
                                          NSRange range) const {
  NSRange none{static_cast<NSUInteger>(NSNotFound), 0};
  if (!needle || needle->length_ == 0) return none;
  clip("rangeOfData:options:range:", &range, length_);
  std::string_view hay(reinterpret_cast<const char*>(bytes_) + range.location, range.length);
  std::string_view n(reinterpret_cast<const char*>(needle->bytes_), needle->length_);
  size_t at = hay.find(n);
  if (at == std::string_view::npos) return none;
  return NSMakeRange(range.location + at, n.size());
}

bool NSData::isEqualToData(const Ref<NSData>& other) const {
  return other && other->length_ == length_ &&
         (length_ == 0 || std::memcmp(other->bytes_, bytes_, length_) == 0);
}

Ref<NSString> NSData::base64EncodedStringWithOptions(NSDataBase64EncodingOptions o) const {
  size_t line = (o & NSDataBase64Encoding64CharacterLineLength)   ? 64
                : (o & NSDataBase64Encoding76CharacterLineLength) ? 76
                                                                  : 0;
  const char* end = (o & NSDataBase64EncodingEndLineWithCarriageReturn)
                        ? ((o & NSDataBase64EncodingEndLineWithLineFeed) ? "\r\n" : "\r")
                        : (o & NSDataBase64EncodingEndLineWithLineFeed) ? "\n" : "\r\n";
  return NSString::fromUTF8(ns_base64::encode(bytes_, length_, line, end));
}

Ref<NSData> NSData::base64EncodedDataWithOptions(NSDataBase64EncodingOptions o) const {
  auto s = base64EncodedStringWithOptions(o);
  std::string u = s->utf8();
  return dataWithBytes_length(u.data(), u.size());
}

bool NSData::writeToFile_atomically(const Ref<NSString>& path, bool) const {
  return writeToFile_options_error(path, NSDataWritingAtomic, nullptr);
}

bool NSData::writeToFile_options_error(const Ref<NSString>& path, NSDataWritingOptions o,
                                       Ref<NSError>* error) const {
  if (!path) return false;
  int err = 0;
  std::string p = path->utf8();
  if ((o & NSDataWritingWithoutOverwriting) && ::access(p.c_str(), F_OK) == 0) {
    NSSetError(error, NSError::errorWithDomain_code_description(
                          NSCocoaErrorDomain, NSFileWriteFileExistsError, "the file exists"_ns));
    return false;
  }
  if (!ns_files::writeAtomically(p, bytes_, length_, &err)) {
    NSSetError(error, NSError::posixError(err, path));
    return false;
  }
  return true;
}

Ref<NSString> NSData::description() const {
  static const char digits[] = "0123456789abcdef";
  std::string out = "<";
  for (NSUInteger i = 0; i < length_; ++i) {
    if (i && i % 4 == 0) out.push_back(' ');
    out.push_back(digits[bytes_[i] >> 4]);
    out.push_back(digits[bytes_[i] & 15]);
  }
  return NSString::fromUTF8(out + ">");
}

bool NSData::isEqual(const id& other) const {
  auto* d = dynamic_cast<const NSData*>(other.get());
  return d && d->length_ == length_ && (length_ == 0 || std::memcmp(d->bytes_, bytes_, length_) == 0);
}

NSUInteger NSData::hash() const {
  uint64_t h = 1469598103934665603ULL;
  for (NSUInteger i = 0; i < std::min<NSUInteger>(length_, 80); ++i) {
    h ^= bytes_[i];
    h *= 1099511628211ULL;
  }
  return h ^ length_;
}

id NSData::copy() const {
  if (objectClass() == NSData::class_()) return ref();
  return dataWithBytes_length(bytes_, length_);
}

id NSData::mutableCopy() const { return NSMutableData::dataWithBytes_length(bytes_, length_); }

Ref<NSMutableData> NSMutableData::data() { return alloc(); }
Ref<NSMutableData> NSMutableData::dataWithCapacity(NSUInteger capacity) {
  return alloc()->initWithCapacity(capacity);
}
Ref<NSMutableData> NSMutableData::dataWithLength(NSUInteger length) {
  return alloc()->initWithLength(length);
}
Ref<NSMutableData> NSMutableData::dataWithData(const Ref<NSData>& other) {
  auto d = alloc();
  d->setData(other);
  return d;
}
Ref<NSMutableData> NSMutableData::dataWithBytes_length(const void* bytes, NSUInteger length) {
  auto d = alloc();
  d->appendBytes_length(bytes, length);
  return d;
}
Ref<NSMutableData> NSMutableData::init() { return self(); }
Ref<NSMutableData> NSMutableData::initWithCapacity(NSUInteger capacity) {
  own_.reserve(std::min<NSUInteger>(capacity, 1 << 26));
  sync();
  return self();
}
Ref<NSMutableData> NSMutableData::initWithLength(NSUInteger length) {
  own_.assign(length, 0);
  sync();
  return self();
}

void* NSMutableData::mutableBytes() {
  makeOwned();
  return own_.data();
}

void NSMutableData::appendBytes_length(const void* bytes, NSUInteger length) {
  if (!length) return;
  if (!bytes) {
    ProgrammingFaults::report("appendBytes:length:", "null bytes");
    return;
  }
  makeOwned();
  const auto* p = static_cast<const uint8_t*>(bytes);
  // bytes may point into this data.
  if (p >= own_.data() && p < own_.data() + own_.size()) {
    std::vector<uint8_t> copy(p, p + length);
    own_.insert(own_.end(), copy.begin(), copy.end());
  } else {
    own_.insert(own_.end(), p, p + length);
  }
  sync();
}

void NSMutableData::appendData(const Ref<NSData>& other) {
  if (other) appendBytes_length(other->bytes(), other->length());
}

void NSMutableData::setLength(NSUInteger length) {
  makeOwned();
  own_.resize(length, 0);
  sync();
}

void NSMutableData::increaseLengthBy(NSUInteger extra) { setLength(length_ + extra); }

void NSMutableData::replaceBytesInRange_withBytes(NSRange range, const void* bytes) {
  replaceBytesInRange_withBytes_length(range, bytes, range.length);
}

void NSMutableData::replaceBytesInRange_withBytes_length(NSRange range, const void* bytes,
                                                         NSUInteger length) {
  makeOwned();
  if (range.location > own_.size()) {
    ProgrammingFaults::report("replaceBytesInRange", "range past length");
    return;
  }
  // Past the end the data grows, as the phone's does.
  if (NSMaxRange(range) > own_.size()) own_.resize(NSMaxRange(range), 0);
  const auto* p = static_cast<const uint8_t*>(bytes);
  std::vector<uint8_t> copy = p ? std::vector<uint8_t>(p, p + length) : std::vector<uint8_t>(length, 0);
  own_.erase(own_.begin() + static_cast<long>(range.location),
             own_.begin() + static_cast<long>(NSMaxRange(range)));
  own_.insert(own_.begin() + static_cast<long>(range.location), copy.begin(), copy.end());
  sync();
}

void NSMutableData::resetBytesInRange(NSRange range) {
  makeOwned();
  if (NSMaxRange(range) > own_.size()) own_.resize(NSMaxRange(range), 0);
  std::memset(own_.data() + range.location, 0, range.length);
  sync();
}

void NSMutableData::setData(const Ref<NSData>& other) {
  std::vector<uint8_t> copy;
  if (other) copy.assign(static_cast<const uint8_t*>(other->bytes()),
                         static_cast<const uint8_t*>(other->bytes()) + other->length());
  adoptVector(std::move(copy));
}

id NSMutableData::copy() const { return NSData::dataWithBytes_length(bytes_, length_); }

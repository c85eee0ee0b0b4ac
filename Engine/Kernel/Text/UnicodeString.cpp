#include "Engine/Kernel/Text/Header/UnicodeString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "Engine/Kernel/Text/Header/KernelEncoding.h"

namespace {

constexpr size_t kUnit = sizeof(wchar_t);
// Longest UTF-8 sequence iconv may write for one unit.
constexpr size_t kUtf8PerUnit = 6;
// Scratch room for the "%f" form of a double.
constexpr size_t kDoubleTextRoom = 100;

// Bytes for `units` code units plus `extra` terminating units, or 0 when the
// count does not fit a size_t.
size_t WideBytes(uint64_t units, size_t extra) {
  if (units > SIZE_MAX / kUnit - extra) return 0;
  return static_cast<size_t>(units + extra) * kUnit;
}

}  // namespace

void UnicodeString::Store::Init() {
  data = inlineBuf;
  capacity = kInline;
  std::memset(inlineBuf, 0, kInline);
}

bool UnicodeString::Store::Reserve(size_t need, bool keep) {
  if (need == 0) return false;  // the size computation overflowed
  if (need <= capacity && data != nullptr) return true;
  uint8_t* block;
  if (data == nullptr || !OnHeap()) {
    block = static_cast<uint8_t*>(std::malloc(need));
    if (block != nullptr && keep && data != nullptr) std::memcpy(block, data, capacity);
  } else {
    block = static_cast<uint8_t*>(std::realloc(data, need));
  }
  if (block == nullptr) return false;
  data = block;
  capacity = need;
  return true;
}

UnicodeString::UnicodeString() : length_(0), stale_(true) {
  wide_.Init();
  utf8_.Init();
}

UnicodeString::UnicodeString(const UnicodeString& other) : UnicodeString() {
  if (other.length_ == 0) return;
  // Exactly the source's units: embedded zero units stay part of the text.
  const size_t bytes = WideBytes(other.length_, 1);
  if (!wide_.Reserve(bytes, false)) return;
  std::memcpy(wide_.data, other.wide_.data, bytes);
  length_ = other.length_;
}

UnicodeString::UnicodeString(const wchar_t* text) : UnicodeString() {
  if (text != nullptr) AssignUnits(text, std::wcslen(text));
}

UnicodeString::UnicodeString(const wchar_t* text, size_t count) : UnicodeString() {
  if (text != nullptr && count != 0) AssignUnits(text, count);
}

UnicodeString::UnicodeString(const void* bytes, int encoding, size_t byteLength) : UnicodeString() {
  SetEncodedText(bytes, encoding, byteLength);
}

UnicodeString::~UnicodeString() {
  if (wide_.OnHeap()) std::free(wide_.data);
  if (utf8_.OnHeap()) std::free(utf8_.data);
}

void UnicodeString::MakeEmpty() {
  length_ = 0;
  if (wide_.data != nullptr) Wide()[0] = L'\0';
}

void UnicodeString::AssignUnits(const wchar_t* text, size_t count) {
  stale_ = true;
  const size_t bytes = WideBytes(count, 1);
  // A text inside this string's own buffer always fits, so no growth can
  // move it away before the copy.
  if (!wide_.Reserve(bytes, false)) {
    MakeEmpty();
    return;
  }
  // Null text means empty; memmove must not see a null pointer.
  if (count != 0) std::memmove(wide_.data, text, count * kUnit);
  Wide()[count] = L'\0';
  length_ = count;
}

UnicodeString& UnicodeString::operator=(const UnicodeString& other) {
  if (this == &other) return *this;
  const wchar_t* text = other.GetBuffer();
  AssignUnits(text, text != nullptr ? std::wcslen(text) : 0);
  return *this;
}

UnicodeString& UnicodeString::operator=(const wchar_t* text) {
  AssignUnits(text, text != nullptr ? std::wcslen(text) : 0);
  return *this;
}

void UnicodeString::Clear() {
  if (length_ == 0) return;
  stale_ = true;
  MakeEmpty();
}

bool UnicodeString::SetEncodedText(const void* bytes, int encoding, size_t byteLength) {
  stale_ = true;
  if (bytes == nullptr || static_cast<uint32_t>(encoding) > KE_UCS4BE) {
    MakeEmpty();
    return false;
  }
  if (byteLength == 0) byteLength = EncodedByteLength(bytes, encoding);
  const size_t need = WideBytes(EncodedCharCount(byteLength, encoding), 1);
  if (!wide_.Reserve(need, false)) {
    MakeEmpty();
    return false;
  }
  // Plain ASCII reads alike in UTF-8 and Latin-1: widened here rather than
  // through a converter taken from the shared pool.
  if (encoding == KE_UTF8 || encoding == KE_LATIN1) {
    const auto* in = static_cast<const uint8_t*>(bytes);
    size_t ascii = 0;
    while (ascii < byteLength && in[ascii] < 0x80) ++ascii;
    if (ascii == byteLength && WideBytes(byteLength, 1) <= wide_.capacity) {
      wchar_t* out = Wide();
      for (size_t i = 0; i < byteLength; ++i) out[i] = static_cast<wchar_t>(in[i]);
      length_ = byteLength;
      out[length_] = L'\0';
      return true;
    }
  }
  size_t inCount = byteLength;
  // The terminator's room stays free.
  size_t outCount = wide_.capacity - kUnit;
  const size_t room = outCount;
  const size_t result = IconvConvert(encoding, KE_UCS4LE, bytes, &inCount, wide_.data, &outCount);
  if (result == static_cast<size_t>(-1) && inCount == byteLength && outCount == room &&
      byteLength != 0) {
    MakeEmpty();  // no converter for this encoding
    return false;
  }
  length_ = outCount / kUnit;
  Wide()[length_] = L'\0';
  return inCount == byteLength;
}

bool UnicodeString::SetUtf8(const char* bytes, size_t byteLength) {
  return SetEncodedText(bytes, KE_UTF8, byteLength);
}

bool UnicodeString::SetDouble(double value) {
  char text[kDoubleTextRoom];
  std::snprintf(text, sizeof(text), "%f", value);
  return SetEncodedText(text, KE_UTF8, 0);
}

UnicodeString& UnicodeString::operator+=(const wchar_t* text) {
  if (text == nullptr) return *this;
  stale_ = true;
  const size_t added = std::wcslen(text);
  // The appended text may be this string's own; find it again after growth.
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(text);
  const bool inside = raw >= wide_.data && raw < wide_.data + wide_.capacity;
  const size_t offset = inside ? static_cast<size_t>(raw - wide_.data) : 0;
  const size_t need = WideBytes(length_ + added, 1);
  if (!wide_.Reserve(need, true)) {
    MakeEmpty();
    return *this;
  }
  if (inside) text = reinterpret_cast<const wchar_t*>(wide_.data + offset);
  std::memmove(Wide() + length_, text, added * kUnit);
  length_ += added;
  Wide()[length_] = L'\0';
  return *this;
}

UnicodeString& UnicodeString::operator+=(wchar_t unit) {
  if (unit == L'\0') return *this;
  stale_ = true;
  if (!wide_.Reserve(WideBytes(length_, 2), true)) {
    MakeEmpty();
    return *this;
  }
  Wide()[length_] = unit;
  ++length_;
  Wide()[length_] = L'\0';
  return *this;
}

UnicodeString UnicodeString::operator+(const wchar_t* text) const {
  UnicodeString result(*this);
  result += text;
  return result;
}

bool UnicodeString::operator==(const UnicodeString& other) const {
  if (this == &other) return true;
  return length_ == other.length_ && std::wcscmp(GetBuffer(), other.GetBuffer()) == 0;
}

bool UnicodeString::operator==(const wchar_t* text) const {
  return text != nullptr && std::wcscmp(GetBuffer(), text) == 0;
}

bool UnicodeString::operator<(const UnicodeString& other) const {
  if (this == &other) return false;
  return std::wcscmp(GetBuffer(), other.GetBuffer()) < 0;
}

// Built-in encoder rather than iconv: it needs no converter, and it refuses
// every unit that is no Unicode scalar value (surrogates, beyond U+10FFFF),
// where glibc's converter would still write sequences for values up to
// 0x7FFFFFFF.
bool UnicodeString::UpdateUtf8Cache() {
  if (length_ > (SIZE_MAX - 1) / kUtf8PerUnit) return false;
  const size_t budget = static_cast<size_t>(length_) * kUtf8PerUnit + 1;
  if (!utf8_.Reserve(budget, false)) {
    if (utf8_.OnHeap()) std::free(utf8_.data);
    utf8_.data = nullptr;
    utf8_.capacity = 0;
    return false;
  }
  const wchar_t* text = GetBuffer();
  uint8_t* out = utf8_.data;
  for (uint64_t i = 0; i < length_; ++i) {
    const uint32_t cp = static_cast<uint32_t>(text[i]);
    if (cp < 0x80) {
      *out++ = static_cast<uint8_t>(cp);
    } else if (cp < 0x800) {
      *out++ = static_cast<uint8_t>(0xC0 | (cp >> 6));
      *out++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      if (cp >= 0xD800 && cp <= 0xDFFF) {
        *out = '\0';
        return false;
      }
      *out++ = static_cast<uint8_t>(0xE0 | (cp >> 12));
      *out++ = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
      *out++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    } else if (cp <= 0x10FFFF) {
      *out++ = static_cast<uint8_t>(0xF0 | (cp >> 18));
      *out++ = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
      *out++ = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
      *out++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    } else {
      *out = '\0';
      return false;
    }
  }
  *out = '\0';
  return true;
}

const char* UnicodeString::GetUtf8() {
  if (stale_ && UpdateUtf8Cache()) stale_ = false;
  return reinterpret_cast<const char*>(utf8_.data);
}

const char* UnicodeString::GetSysString() { return GetUtf8(); }

const wchar_t* UnicodeString::GetBuffer() const {
  return reinterpret_cast<const wchar_t*>(wide_.data);
}

uint64_t UnicodeString::GetLength() const { return length_; }

#include "Engine/LayoutForge/Unicode/Header/IconvCodeConvert.h"

#include <errno.h>
#include <iconv.h>
#include <pthread.h>

#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <new>

namespace {

struct SlotNames {
  const char* from;
  const char* to;
};
// Slots 0/3 and 4/7 convert alike but are kept apart: the default and the
// explicit UTF-8 selector use different descriptors.
constexpr SlotNames kSlots[IconvCodeConvert::kSlotCount] = {
    {"UTF-8", "UCS-4LE"}, {"GBK", "UCS-4LE"},   {"BIG5", "UCS-4LE"}, {"UTF-8", "UCS-4LE"},
    {"UCS-4LE", "UTF-8"}, {"UCS-4LE", "GBK"},   {"UCS-4LE", "BIG5"}, {"UCS-4LE", "UTF-8"},
    {"UTF-8", "UTF-8"},   {"UTF-8", "UTF-16"},
};

const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);

class Cache {
 public:
  Cache() {
    for (int i = 0; i < IconvCodeConvert::kSlotCount; ++i) {
      cd_[i] = kInvalid;
      failed_[i] = false;
    }
    pthread_rwlock_init(&lock_, nullptr);
  }
  ~Cache() {
    for (iconv_t cd : cd_)
      if (cd != kInvalid) iconv_close(cd);
    pthread_rwlock_destroy(&lock_);
  }

  size_t Convert(int32_t slot, char** in, size_t* inLeft, char** out, size_t* outLeft) {
    if (slot < 0 || slot >= IconvCodeConvert::kSlotCount) return static_cast<size_t>(-1);
    // A descriptor carries shift state: one conversion at a time.
    pthread_rwlock_wrlock(&lock_);
    if (cd_[slot] == kInvalid && !failed_[slot]) {
      cd_[slot] = iconv_open(kSlots[slot].to, kSlots[slot].from);
      if (cd_[slot] == kInvalid) failed_[slot] = true;
    }
    size_t result = static_cast<size_t>(-1);
    if (cd_[slot] != kInvalid) {
      result = iconv(cd_[slot], in, inLeft, out, outLeft);
      const int error = errno;
      // A failed conversion must not leave its shift state to the next one.
      if (result == static_cast<size_t>(-1)) iconv(cd_[slot], nullptr, nullptr, nullptr, nullptr);
      errno = error;
    }
    pthread_rwlock_unlock(&lock_);
    return result;
  }

 private:
  iconv_t cd_[IconvCodeConvert::kSlotCount];
  bool failed_[IconvCodeConvert::kSlotCount];
  pthread_rwlock_t lock_;
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

int32_t ToWideSlot(int32_t type) {
  switch (type) {
    case LG_CODECONVERT_UTF8: return 3;
    case LG_CODECONVERT_GBK: return 1;
    case LG_CODECONVERT_BIG5: return 2;
    default: return 0;
  }
}

int32_t ToMultiByteSlot(int32_t type) {
  switch (type) {
    case LG_CODECONVERT_UTF8: return 7;
    case LG_CODECONVERT_GBK: return 5;
    case LG_CODECONVERT_BIG5: return 6;
    default: return 4;
  }
}

constexpr size_t kFailed = static_cast<size_t>(-1);

}  // namespace

size_t IconvCodeConvert::Convert(int32_t slot, char** input, size_t* inputLeft, char** output,
                                 size_t* outputLeft) {
  return TheCache().Convert(slot, input, inputLeft, output, outputLeft);
}

char* IconvCodeConvert::WideToMultiByte(const wchar_t* text, int32_t type) {
  if (text == nullptr) return nullptr;
  const size_t n = std::wcslen(text);
  if (n == 0) return new (std::nothrow) char[1]{};
  if (n > (static_cast<size_t>(-1) / 8) - 2) return nullptr;
  const int32_t slot = ToMultiByteSlot(type);
  // iconv writes code points past U+10FFFF as long UTF-8 sequences; they
  // are no characters, so they convert no more than into GBK or BIG5.
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = static_cast<uint32_t>(text[i]);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return nullptr;
  }
  // Three bytes per character hold most text; the rare longer one retries
  // once with room for six.
  for (size_t perChar : {size_t{3}, size_t{6}}) {
    const size_t room = perChar * (n + 1);
    char* buffer = new (std::nothrow) char[room + 1];
    if (buffer == nullptr) return nullptr;
    char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text));
    size_t inLeft = n * sizeof(wchar_t);
    char* out = buffer;
    size_t outLeft = room;
    const size_t r = Convert(slot, &in, &inLeft, &out, &outLeft);
    if (r != kFailed && inLeft == 0) {
      *out = '\0';
      return buffer;
    }
    const bool noRoom = (r == kFailed && errno == E2BIG) || (r != kFailed && inLeft != 0);
    delete[] buffer;
    if (!noRoom) return nullptr;
  }
  return nullptr;
}

wchar_t* IconvCodeConvert::MultiByteToWide(const char* text, int32_t type) {
  if (text == nullptr) return nullptr;
  const size_t n = std::strlen(text);
  if (n > (static_cast<size_t>(-1) / sizeof(wchar_t)) - 2) return nullptr;
  wchar_t* buffer = new (std::nothrow) wchar_t[n + 2];
  if (buffer == nullptr) return nullptr;
  if (n == 0) {
    buffer[0] = 0;
    return buffer;
  }
  char* in = const_cast<char*>(text);
  size_t inLeft = n;
  char* out = reinterpret_cast<char*>(buffer);
  size_t outLeft = (n + 1) * sizeof(wchar_t);
  const size_t r = Convert(ToWideSlot(type), &in, &inLeft, &out, &outLeft);
  if (r == kFailed || inLeft != 0) {
    delete[] buffer;
    return nullptr;
  }
  buffer[(reinterpret_cast<wchar_t*>(out) - buffer)] = 0;
  return buffer;
}

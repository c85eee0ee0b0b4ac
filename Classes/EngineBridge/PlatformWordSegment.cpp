// Word ends for the engines from ICU's word break iterator in the user's
// locale. The engines count in characters, so the iterator's UTF-16
// boundaries are turned into character offsets.
#include <unicode/ubrk.h>
#include <unicode/ustring.h>

#include <string>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Platform/Foundation/Header/SystemProfile.h"

namespace {

// One iterator per thread, opened again when the user's locale changes:
// the engines lay text out on several threads at once.
class ThreadIterator {
 public:
  ~ThreadIterator() {
    if (iterator_) ubrk_close(iterator_);
  }
  UBreakIterator* forLocale(const std::string& locale) {
    if (iterator_ && locale == locale_) return iterator_;
    if (iterator_) ubrk_close(iterator_);
    UErrorCode error = U_ZERO_ERROR;
    iterator_ = ubrk_open(UBRK_WORD, locale.c_str(), nullptr, 0, &error);
    if (U_FAILURE(error)) {
      if (iterator_) ubrk_close(iterator_);
      iterator_ = nullptr;
    }
    locale_ = locale;
    return iterator_;
  }

 private:
  UBreakIterator* iterator_ = nullptr;
  std::string locale_;
};

bool isLead(UChar u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isTrail(UChar u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

extern "C" int32_t PlatformWordSegmentCallback(const char* utf8, int32_t* ends, int32_t capacity,
                                               int32_t* count) {
  if (!utf8 || !ends || !count) return 0;
  // Text that is not UTF-8 is no text.
  UErrorCode error = U_ZERO_ERROR;
  int32_t units = 0;
  u_strFromUTF8(nullptr, 0, &units, utf8, -1, &error);
  if (error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(error)) return 0;
  std::u16string text(static_cast<size_t>(units), u'\0');
  error = U_ZERO_ERROR;
  u_strFromUTF8(reinterpret_cast<UChar*>(text.data()), units, nullptr, utf8, -1, &error);
  if (U_FAILURE(error)) return 0;

  *count = 0;
  if (units == 0 || capacity < 1) return 1;  // no token
  // Characters in the text, and in its first `upTo` units (advanced from
  // the last call, since boundaries only grow).
  int64_t chars = 0;
  for (int32_t i = 0; i < units; ++i)
    if (!(isTrail(text[i]) && i > 0 && isLead(text[i - 1]))) ++chars;
  int32_t walked = 0;
  int64_t walkedChars = 0;
  const auto charsUpTo = [&](int32_t upTo) {
    for (; walked < upTo; ++walked)
      if (!(isTrail(text[walked]) && walked > 0 && isLead(text[walked - 1]))) ++walkedChars;
    return walkedChars;
  };
  const auto put = [&](int64_t value) { ends[(*count)++] = static_cast<int32_t>(value); };

  if (capacity < 2) {
    put(chars);
    return 1;
  }
  thread_local ThreadIterator threadIterator;
  UBreakIterator* words = threadIterator.forLocale(SystemProfile::localeIdentifier());
  if (!words) {
    put(chars);
    return 1;
  }
  error = U_ZERO_ERROR;
  ubrk_setText(words, reinterpret_cast<const UChar*>(text.data()), units, &error);
  if (U_FAILURE(error)) {
    put(chars);
    return 1;
  }
  ubrk_first(words);
  // Each token's start ends the word before it; the text's length ends
  // the last one.
  for (;;) {
    const int32_t start = ubrk_next(words);
    if (start == UBRK_DONE || start >= units || *count == capacity - 1) {
      put(chars);
      break;
    }
    put(charsUpTo(start));
  }
  return 1;
}

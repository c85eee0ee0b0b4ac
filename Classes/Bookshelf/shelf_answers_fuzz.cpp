// Outside input of the shelf: the store's hot-word and hint answers, the
// first-run preference file and the recommendation cache. The first byte
// picks the reader; the rest is the input. Checks what the readers promise
// about their answers, not only that nothing crashes.
#include <cstddef>
#include <cstdint>
#include <cctype>
#include <cstdlib>

#include "Classes/Bookshelf/Header/BookShelfSearchViewController.h"
#include "Classes/Bookshelf/UserGuide/Header/UserGuide.h"
#include "Classes/Bookshelf/UserGuide/Header/UserGuideBooksViewController.h"

namespace {

constexpr size_t kMaxInput = 2 * 1024 * 1024;

void check(bool ok) {
  if (!ok) std::abort();
}

void answer(const Ref<NSData>& data) {
  auto words = BookShelfSearchViewController::wordsFromAnswer(data);
  if (!words) return;
  check(data->length() <= BookShelfSearchViewController::kMaxAnswerBytes);
  for (const id& w : *words) check(as<NSString>(w) != nullptr);
  // A word goes into an address encoded: only unreserved characters and escapes.
  for (const id& w : *words) {
    auto encoded = BookShelfSearchViewController::percentEncoded(as<NSString>(w))->utf8();
    for (char c : encoded)
      check(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~' || c == '%');
  }
}

void preference(const Ref<NSData>& data) {
  auto config = UserGuide::configFromData(data);
  if (!config) return;
  check(data->length() <= UserGuide::kMaxFileBytes);
  auto guide = UserGuide::alloc();
  guide->setUserGuideConfig(config);
  (void)guide->classifyType();
  (void)guide->fictionType();
  guide->setFictionType(2);
  check(guide->fictionType() == 2);
  guide->setClassifyType(1);
  check(guide->classifyType() == 1);
}

void cache(const Ref<NSData>& data) {
  auto categories = UserGuideBooksViewController::categoriesFromData(data);
  if (!categories) return;
  check(data->length() <= UserGuideBooksViewController::kMaxCacheBytes);
  for (const char* kind : {"publish", "fiction"}) {
    auto entries = as<NSDictionary>(categories->objectForKey(NSString::fromUTF8(kind)));
    if (!entries) continue;
    auto keys = entries->allKeys();
    for (const id& k : *keys) check(as<NSString>(k) != nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  auto data = NSData::dataWithBytes_length(bytes + 1, size - 1);
  switch (bytes[0] % 3) {
    case 0:
      answer(data);
      break;
    case 1:
      preference(data);
      break;
    default:
      cache(data);
      break;
  }
  return 0;
}

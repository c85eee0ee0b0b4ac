// The reading history, a statistics file, the user cards and the score
// answers are outside input: any bytes go into each reader. Nothing
// crashes, and what is kept reads back in the types the screens rely on.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Classes/BaseModule/UserCard/Header/UserCardManager.h"
#include "Classes/Personal/Header/SorvelCommentManager.h"
#include "Classes/Personal/Header/UserReadedBooksViewController.h"
#include "Classes/Personal/Header/UserReadingStats.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSPropertyList.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool Text(const id& o) { return static_cast<bool>(as<NSString>(o)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto body = NSData::dataWithBytes_length(data, size);
  // A history answer's "data", taken in by statistics without an account.
  static Ref<UserReadingStats> stats = UserReadingStats::alloc()->init();
  auto json = NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr);
  auto record = as<NSDictionary>(json);
  if (record) {
    stats->parseHistoryData(record);
    auto hours = stats->timeDistribution();
    check(hours->count() == 24);
    for (const id& v : *hours) check(std::isfinite(as<NSNumber>(v)->doubleValue()));
    check(stats->totalDays() >= 0);
    check(Text(stats->rankingRatioString()));
    (void)stats->totalReadingBooks();
    (void)stats->totalReadingSeconds();
  }
  // A statistics file: its local counters made fresh.
  id plist = NSPropertyListSerialization::propertyListWithData_options_format_error(body, 0, nullptr, nullptr);
  for (const id& file : {plist, json}) {
    auto dict = as<NSDictionary>(file);
    if (!dict) continue;
    auto local = stats->convertLocalData(as<NSDictionary>(dict->objectForKey("localData"_ns)));
    auto seconds = as<NSNumber>(local->objectForKey("new_read_seconds"_ns));
    check(seconds && std::isfinite(seconds->doubleValue()) && seconds->doubleValue() >= 0);
    auto dist = as<NSDictionary>(local->objectForKey("distribution"_ns));
    check(static_cast<bool>(dist));
    auto keys = dist->allKeys();
    for (const id& k : *keys) {
      auto v = as<NSNumber>(dist->objectForKey(k));
      check(Text(k) && v && v->doubleValue() >= 0 && std::isfinite(v->doubleValue()));
    }
    for (const char* key : {"new_books", "new_completed_books"}) {
      auto books = as<NSDictionary>(local->objectForKey(NSString::fromUTF8(key)));
      check(static_cast<bool>(books));
      auto ids = books->allKeys();
      for (const id& k : *ids) {
        auto entry = as<NSDictionary>(books->objectForKey(k));
        check(entry && Text(entry->objectForKey("title"_ns)) && Text(entry->objectForKey("type"_ns)));
      }
    }
  }
  // A read-books page: each item's month and contributors, a lookup's store page.
  if (record) {
    if (auto items = as<NSArray>(record->objectForKey("data"_ns)))
      for (const id& o : *items) {
        auto item = as<NSDictionary>(o);
        auto key = UserReadedBooksViewController::timeKey(item);
        check(key && key->length() == 7);
        check(Text(UserReadedBooksCell::rolesText(item)));
      }
    if (auto url = UserReadedBooksViewController::storePageURL(record, false)) {
      // Nothing of the answer adds a field or leaves the path.
      const std::string u = url->utf8();
      check(std::count(u.begin(), u.end(), '&') == 1 && std::count(u.begin(), u.end(), '?') == 1);
      check(u.find('#') == std::string::npos);
    }
  }
  // User cards and the score and comment answers.
  for (int status : {200, 500}) {
    if (auto cards = UserCardManager::cardsFromAnswer(status, body)) {
      check(status < 400);
      for (const id& o : *cards) {
        auto card = as<NSDictionary>(o);
        check(card && Text(card->objectForKey("user_id"_ns)) && Text(card->objectForKey("nick"_ns)) &&
              Text(card->objectForKey("icon"_ns)));
      }
    }
  }
  const NSInteger score = SorvelCommentManager::scoreFromAnswer(body);
  check(score >= 0 && score < 1000);
  for (const char* key : {"comments", "reply"}) {
    auto ids = SorvelCommentManager::authorIdsOf(record, key);
    for (const id& o : *ids) check(as<NSString>(o) && as<NSString>(o)->longLongValue() > 0);
  }
  return 0;
}

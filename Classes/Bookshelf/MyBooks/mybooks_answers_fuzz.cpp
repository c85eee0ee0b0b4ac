// Outside input of the my-books screens: the cloud file service's listing
// pages, quota and deletion answers, and the store's purchased lists. Every
// input goes through each reader; what the readers promise about their
// answers is checked, not only that nothing crashes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Classes/Bookshelf/MyBooks/Header/CloudSpaceViewController.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Server/Header/VelkanPassport.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

double Time(const id& o) {
  auto n = as<NSNumber>(as<NSDictionary>(o)->objectForKey("modify_time"_ns));
  const double v = n && !n->isBool() ? n->doubleValue() : 0;
  return std::isfinite(v) ? v : 0;
}

void listing(const Ref<NSData>& body) {
  bool more = true;
  auto files = VelkanPassport::drvListPage(body, &more);
  if (!files) {
    check(!more);
    return;
  }
  check(body->length() <= VelkanPassport::kMaxAnswerBytes);
  if (files->count() == 0) check(!more);
  NSUInteger dictionaries = 0;
  for (const id& o : *files) dictionaries += as<NSDictionary>(o) != nullptr;
  // The screen's order: every entry kept, newest first.
  auto sorted = CloudSpaceViewController::sortedByModifyTime(files);
  check(sorted->count() == dictionaries);
  for (NSUInteger i = 1; i < sorted->count(); ++i) check(Time(sorted->objectAtIndex(i - 1)) >= Time(sorted->objectAtIndex(i)));
  // The search keeps the order and only names that hold the text.
  for (auto text : {"e"_ns, "EPUB"_ns, ".."_ns}) {
    auto found = CloudSpaceViewController::entriesMatching(sorted, text);
    check(found && found->count() <= sorted->count());
    for (const id& o : *found) {
      auto name = as<NSString>(as<NSDictionary>(o)->objectForKey("name"_ns));
      if (name) check(name->rangeOfString_options(text, NSCaseInsensitiveSearch).location != NSNotFound);
    }
  }
  check(!CloudSpaceViewController::entriesMatching(sorted, NSString::string()));
}

void quota(const Ref<NSData>& body) {
  auto answer = VelkanPassport::drvCodeZeroAnswer(body);
  auto data = answer ? as<NSDictionary>(answer->objectForKey("data"_ns)) : nullptr;
  // Whatever the answer holds, the bar stays on its track.
  const double share = CloudSpaceViewController::usedShareOfQuota(data);
  check(share >= 0 && share <= 1);
  const int percent = CloudSpaceViewController::shownPercentOfShare(share);
  check(percent >= 0 && percent <= 100);
}

void purchases(const Ref<NSData>& body) {
  for (auto key : {"books"_ns, "fictions"_ns}) {
    auto list = BookManager::purchasedListAnswer(body, key);
    if (list) check(body->length() <= BookManager::kPurchaseListMaxBytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto body = NSData::dataWithBytes_length(data, size);
  listing(body);
  quota(body);
  // The deletion reads the same answers by the quota's rule.
  (void)VelkanPassport::drvCodeZeroAnswer(body);
  purchases(body);
  return 0;
}

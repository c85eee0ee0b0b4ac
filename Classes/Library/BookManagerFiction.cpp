// The library's serial side: the serial's detail from the store.
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/HTTPRequest.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
// A detail of thousands of chapters stays far below this.
constexpr NSUInteger kFictionAnswerMaxBytes = NSUInteger{16} << 20;
}  // namespace

Ref<NSDictionary> BookManager::getFictionInfo_start_end_count_freeOnly(const Ref<NSString>& fictionID, const id& start,
                                                                      const id& end, const id& count, bool freeOnly) {
  auto base = QVServerURL::sharedInstance()->ficationDetail(fictionID);
  if (!base) return nullptr;
  std::string query;
  auto add = [&](const char* key, const id& v) {
    auto n = as<NSNumber>(v);
    if (!n) return;
    query += (query.empty() ? "?" : "&") + std::string(key) + "=" + std::to_string(n->longLongValue());
  };
  add("start", start);
  add("end", end);
  add("count", count);
  if (freeOnly) query += query.empty() ? "?free=1" : "&free=1";
  auto url = NSURL::URLWithString(NSString::fromUTF8(base->utf8() + query));
  if (!url) return nullptr;
  auto request = HTTPRequest::requestWithURL(url);
  request->setNumberOfTimesToRetryOnTimeout(2);
  HTTPRequest_QVExtend::appendUserInfo(request);
  request->startSynchronous();
  auto body = request->responseData();
  if (request->error() || !body || body->length() > kFictionAnswerMaxBytes) return nullptr;
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, NSJSONReadingMutableContainers, nullptr));
}

// ------------------------------------------------------------ bought chapters

namespace {

// The chapter numbers of a paid text "a-b,c" (ends included); malformed
// items are skipped.
void readPaid(const Ref<NSString>& paid, std::vector<long long>* out) {
  if (!paid) return;
  auto items = paid->componentsSeparatedByString(","_ns);
  for (const id& o : *items) {
    const std::string t = as<NSString>(o)->utf8();
    const auto dash = t.find('-');
    auto number = [](const std::string& s, long long* v) {
      if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos) return false;
      *v = std::stoll(s);
      return true;
    };
    long long a = 0, b = 0;
    if (dash == std::string::npos) {
      if (number(t, &a)) out->push_back(a);
    } else if (number(t.substr(0, dash), &a) && number(t.substr(dash + 1), &b) && b >= a && b - a < 100000) {
      for (long long c = a; c <= b; ++c) out->push_back(c);
    }
  }
}

Ref<NSString> textID(const id& v) {
  if (auto s = as<NSString>(v)) return s;
  if (auto n = as<NSNumber>(v)) return n->stringValue();
  return nullptr;
}

}  // namespace

Ref<NSString> BookManager::paidRangesText(const std::vector<long long>& chapters) {
  std::vector<long long> c = chapters;
  std::sort(c.begin(), c.end());
  c.erase(std::unique(c.begin(), c.end()), c.end());
  std::string out;
  for (size_t i = 0; i < c.size();) {
    size_t j = i;
    while (j + 1 < c.size() && c[j + 1] == c[j] + 1) ++j;
    if (!out.empty()) out += ",";
    out += std::to_string(c[i]);
    if (j > i) out += "-" + std::to_string(c[j]);
    i = j + 1;
  }
  return NSString::fromUTF8(out);
}

void BookManager::storePurchasedFiction(const Ref<NSDictionary>& record) {
  auto key = textID(record->objectForKey("fiction_id"_ns));
  auto path = purchasedListPath();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto list = NSMutableArray::array();
  bool replaced = false;
  for (const id& o : *purchasedFictions_) {
    auto d = as<NSDictionary>(o);
    auto other = d ? textID(d->objectForKey("fiction_id"_ns)) : nullptr;
    if (!replaced && other && key && other->caseInsensitiveCompare(key) == NSOrderedSame) {
      list->addObject(record);
      replaced = true;
    } else {
      list->addObject(o);
    }
  }
  if (!replaced) list->addObject(record);
  purchasedFictions_ = list;
  if (!path) return;
  auto stored = as<NSDictionary>(NSPropertyListSerialization::propertyListWithContentsOfFile(path, nullptr));
  auto file = stored ? NSMutableDictionary::dictionaryWithDictionary(stored) : NSMutableDictionary::dictionary();
  file->setObject_forKey(list, "fictions"_ns);
  NSPropertyListSerialization::writePropertyList_toFile(file, path, nullptr);
}

void BookManager::addPurchasedChapters_withBookId(const Ref<NSArray>& chapterIDs, const Ref<NSString>& fictionID) {
  if (!fictionID || fictionID->length() == 0 || !chapterIDs) return;
  auto record = getPurchasedFictionInfoForFictionID(fictionID);
  auto copy = record ? NSMutableDictionary::dictionaryWithDictionary(record) : NSMutableDictionary::dictionary();
  if (!record) copy->setObject_forKey(fictionID, "fiction_id"_ns);
  std::vector<long long> chapters;
  readPaid(copy->objectForKeyAs<NSString>("paid"_ns), &chapters);
  for (const id& o : *chapterIDs) {
    // Chapter ids are whole numbers past 32 bits.
    auto t = textID(o);
    std::vector<long long> one;
    readPaid(t, &one);
    if (one.size() == 1) chapters.push_back(one[0]);
  }
  copy->setObject_forKey(paidRangesText(chapters), "paid"_ns);
  storePurchasedFiction(copy);
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      "FictionPurchasedFinishNotification"_ns, self(),
      NSDictionary::of({{"fictionId"_ns, fictionID}, {"chapterIds"_ns, chapterIDs}}));
}

void BookManager::addPurchasedEntireFictionBook(const Ref<NSString>& fictionID) {
  if (!fictionID || fictionID->length() == 0) return;
  auto record = getPurchasedFictionInfoForFictionID(fictionID);
  auto copy = record ? NSMutableDictionary::dictionaryWithDictionary(record) : NSMutableDictionary::dictionary();
  if (!record) copy->setObject_forKey(fictionID, "fiction_id"_ns);
  copy->setObject_forKey(NSNumber::numberWithBool(true), "entire"_ns);
  storePurchasedFiction(copy);
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      "FictionPurchasedFinishNotification"_ns, self(), NSDictionary::of({{"fictionId"_ns, fictionID}}));
}

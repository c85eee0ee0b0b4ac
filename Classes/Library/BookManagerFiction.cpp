// The library's serial side: the serial's detail from the store.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Net/Header/HTTPRequest.h"

namespace {
// A detail of thousands of chapters stays far below this.
constexpr NSUInteger kFictionAnswerMaxBytes = NSUInteger{16} << 20;
}  // namespace

namespace {
// The serial's detail answer, read synchronously; a time-out of 0 keeps the
// request's own.
Ref<NSDictionary> fictionAnswer(const Ref<NSString>& fictionID, const std::string& query, NSTimeInterval timeout,
                                int retries) {
  auto base = QVServerURL::sharedInstance()->ficationDetail(fictionID);
  if (!base) return nullptr;
  auto url = NSURL::URLWithString(NSString::fromUTF8(base->utf8() + query));
  if (!url) return nullptr;
  auto request = HTTPRequest::requestWithURL(url);
  if (timeout > 0) request->setTimeOutSeconds(timeout);
  request->setNumberOfTimesToRetryOnTimeout(retries);
  HTTPRequest_QVExtend::appendUserInfo(request);
  request->startSynchronous();
  auto body = request->responseData();
  if (request->error() || !body || body->length() > kFictionAnswerMaxBytes) return nullptr;
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, NSJSONReadingMutableContainers, nullptr));
}
}  // namespace

Ref<NSDictionary> BookManager::getFictionInfo_start_end_count_freeOnly(const Ref<NSString>& fictionID, const id& start,
                                                                      const id& end, const id& count, bool freeOnly) {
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
  return fictionAnswer(fictionID, query, 0, 2);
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

std::vector<long long> BookManager::paidChaptersOfText(const Ref<NSString>& paid) {
  std::vector<long long> out;
  readPaid(paid, &out);
  return out;
}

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
  savePurchases();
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

// ------------------------------------------------------------ serial hooks

namespace {
std::mutex gHooksMutex;
BookManager::FictionHooks gHooks;

Ref<NSDictionary> jsonObject(const Ref<NSData>& data) {
  if (!data || data->length() > kFictionAnswerMaxBytes) return nullptr;
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(data, 0, nullptr));
}
long long number(const id& v) {
  if (auto n = as<NSNumber>(v)) return n->longLongValue();
  if (auto s = as<NSString>(v)) return s->longLongValue();
  return 0;
}
bool same(const id& a, const id& b) {
  if (!a || !b) return !a && !b;
  return a->isEqual(b);
}
}  // namespace

void BookManager::setFictionHooks(FictionHooks hooks) {
  std::lock_guard<std::mutex> lock(gHooksMutex);
  gHooks = std::move(hooks);
}

BookManager::FictionHooks BookManager::fictionHooks() {
  std::lock_guard<std::mutex> lock(gHooksMutex);
  return gHooks;
}

void BookManager::updateFictionDetailInfoWithFictionId(const Ref<NSString>& fictionID) {
  updateFictionDetailInfoWithFictionId_updateTime_complection(fictionID, 0, nullptr);
}

void BookManager::updateFictionDetailInfoWithFictionId_updateTime_complection(const Ref<NSString>& fictionID,
                                                                              int64_t updateTime,
                                                                              std::function<void()> completion) {
  auto book = fictionID ? getBookInfoByBookID(fictionID) : nullptr;
  if (!book) {
    if (completion) completion();
    return;
  }
  Ref<BookManager> me = self();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [me, fictionID, updateTime, book, completion] {
    auto folder = AccountManager::fictionDataPath(fictionID);
    auto file = folder ? folder->stringByAppendingPathComponent("detail.json"_ns) : nullptr;
    auto stored = jsonObject(file ? NSData::dataWithContentsOfFile(file) : nullptr);
    auto old = stored ? stored->objectForKeyAs<NSDictionary>("item"_ns) : nullptr;
    auto answer = me->getFictionInfo_start_end_count_freeOnly(fictionID, nullptr, nullptr, nullptr, false);
    auto item = answer && number(answer->objectForKey("result"_ns)) == 0 ? answer->objectForKeyAs<NSDictionary>("item"_ns) : nullptr;
    // The time the table takes is handed to the main thread, which alone
    // writes the table.
    auto finish = [fictionID, completion](bool store, double time, bool changed, const Ref<BookInfo>& book) {
      dispatch_async(dispatch_get_main_queue(), [fictionID, completion, store, time, changed, book] {
        if (store)
          if (auto set = fictionHooks().setUpdateTime) set(fictionID, time);
        if (changed)
          NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
              FictionBookDetailInfoUpdatedNotification, nullptr,
              NSDictionary::of({{"fictionId"_ns, fictionID}, {"BookInfo"_ns, book}}));
        if (completion) completion();
      });
    };
    if (!item || item->count() == 0) return finish(false, 0, false, book);
    auto field = [](const Ref<NSDictionary>& d, const char* key) { return d ? d->objectForKey(NSString::fromUTF8(key)) : nullptr; };
    auto discountOf = [&](const Ref<NSDictionary>& d, const char* key) {
      auto disc = d ? d->objectForKeyAs<NSDictionary>("discount"_ns) : nullptr;
      return disc ? disc->objectForKey(NSString::fromUTF8(key)) : nullptr;
    };
    const long long newUpdated = number(field(item, "updated")), oldUpdated = number(field(old, "updated"));
    const bool differs = !old || newUpdated > oldUpdated || !same(field(item, "special"), field(old, "special")) ||
                         !same(field(item, "price"), field(old, "price")) ||
                         !same(field(item, "allow_discount"), field(old, "allow_discount")) ||
                         !same(discountOf(item, "end"), discountOf(old, "end")) ||
                         !same(discountOf(item, "strategy"), discountOf(old, "strategy"));
    if (!differs) return finish(true, static_cast<double>(std::max<long long>(updateTime, oldUpdated)), false, book);
    const long long growth = number(field(item, "chapter_count")) - number(field(old, "chapter_count"));
    if (old && growth > 0) {
      book->setNumberOfNewChapters(book->numberOfNewChapters() + static_cast<NSInteger>(growth));
      me->updateBookInfo(book);
    }
    auto bytes = NSJSONSerialization::dataWithJSONObject_options_error(answer, 0, nullptr);
    bool written = false;
    if (bytes && folder) {
      NSFileManager::defaultManager()->createDirectoryAtPath_withIntermediateDirectories_attributes_error(folder, true, nullptr, nullptr);
      written = bytes->writeToFile_atomically(file, true);
    }
    if (!written) return finish(false, 0, false, book);
    finish(true, static_cast<double>(std::max<long long>(updateTime, newUpdated)), true, book);
  });
}

// ------------------------------------------------------------ adding a serial

bool BookManager::storeFiction(const Ref<NSString>& fictionID, NSTimeInterval timeout, int retries) {
  auto folder = fictionID ? AccountManager::fictionDataPath(fictionID) : nullptr;
  if (!folder) return false;
  auto answer = fictionAnswer(fictionID, "", timeout, retries);
  auto item = answer && number(answer->objectForKey("result"_ns)) == 0 ? answer->objectForKeyAs<NSDictionary>("item"_ns) : nullptr;
  auto bytes = item ? NSJSONSerialization::dataWithJSONObject_options_error(answer, 0, nullptr) : nullptr;
  if (!bytes) return false;
  NSFileManager::defaultManager()->createDirectoryAtPath_withIntermediateDirectories_attributes_error(folder, true, nullptr, nullptr);
  if (!bytes->writeToFile_atomically(folder->stringByAppendingPathComponent("detail.json"_ns), true)) return false;
  auto text = [&item](const char* key) -> Ref<NSString> {
    auto v = item->objectForKey(NSString::fromUTF8(key));
    if (auto s = as<NSString>(v)) return s;
    if (auto n = as<NSNumber>(v)) return n->stringValue();
    return NSString::string();
  };
  auto book = getBookInfoByBookID(fictionID);
  const bool isNew = !book;
  if (isNew) {
    book = BookInfo::alloc()->init();
    book->setBookID(fictionID);
    book->setEditor(NSString::string());
    book->setBookURL(NSString::string());
    book->setUploadStatus(kUploadNoTask);
    book->setReadingProgress(-1);
  }
  book->setTitle(text("title"));
  book->setAuthor(text("authors"));
  book->setCoverURL(text("cover"));
  book->setOwner(owner_ ? owner_ : NSString::string());
  book->setContentType("fiction"_ns);
  book->setBookType(kBookTypeFiction);
  book->setDownloadStatus(5);
  return isNew ? addStoreBookInfo(book) : updateBookInfo(book);
}

void BookManager::addFiction_withCompletion(const Ref<NSString>& fictionID, std::function<void(bool)> completion) {
  Ref<BookManager> me = self();
  auto done = [completion](bool ok) {
    if (completion) dispatch_async(dispatch_get_main_queue(), [completion, ok] { completion(ok); });
  };
  if (!fictionID || !AccountManager::fictionDataPath(fictionID)) return done(false);
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                 [me, fictionID, done] { done(me->storeFiction(fictionID, 0, 2)); });
}

bool BookManager::syncAddFictionBookID(const Ref<NSString>& fictionID) {
  // The caller waits, often the main thread: one try, a short time-out.
  return storeFiction(fictionID, kSyncAddFictionTimeout, 0);
}

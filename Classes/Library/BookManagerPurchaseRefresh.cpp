// The purchased lists refreshed from the store, and purchases hidden there.
#include <mutex>

#include "Classes/Library/Header/BookManager.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Dispatch.h"

namespace {

constexpr double kWholeRefreshAge = 24 * 3600;

std::mutex gStarterLock;
std::function<void(const Ref<BookManager>&)> gStarter;

Ref<NSString> idOf(const id& value) {
  if (auto s = as<NSString>(value)) return s;
  if (auto n = as<NSNumber>(value)) return NSString::stringWithFormat("%lld", n->longLongValue());
  return nullptr;
}

long long timeOf(const id& value) {
  if (auto n = as<NSNumber>(value)) return n->longLongValue();
  if (auto s = as<NSString>(value)) return s->longLongValue();
  return 0;
}

// JSON nulls have no place in a property list: the keys holding them go.
id plistSafe(const id& o, int depth = 0) {
  if (!o || isKind<NSNull>(o) || depth > 32) return nullptr;
  if (auto d = as<NSDictionary>(o)) {
    auto out = NSMutableDictionary::dictionary();
    auto keys = d->allKeys();
    for (const id& k : *keys)
      if (auto key = as<NSString>(k))
        if (auto v = plistSafe(d->objectForKey(key), depth + 1)) out->setObject_forKey(v, key);
    return out;
  }
  if (auto a = as<NSArray>(o)) {
    auto out = NSMutableArray::array();
    for (const id& v : *a)
      if (auto safe = plistSafe(v, depth + 1)) out->addObject(safe);
    return out;
  }
  return o;
}

// The answer's records when it is a store answer with "result" 0.
Ref<NSArray> listAnswer(const Ref<HTTPRequest>& r, const Ref<NSString>& key) {
  if (!r || r->responseStatusCode() >= 400) return nullptr;
  auto body = r->responseData();
  if (!body || body->length() == 0 || body->length() > BookManager::kPurchaseListMaxBytes) return nullptr;
  auto answer = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
  auto result = answer ? as<NSNumber>(answer->objectForKey("result"_ns)) : nullptr;
  if (!result || result->doubleValue() != 0) return nullptr;
  auto list = answer->objectForKey(key);
  if (!list) return NSArray::array();
  return as<NSArray>(list);
}

bool storeAnswerOK(const Ref<HTTPRequest>& r) {
  if (!r || r->responseStatusCode() >= 400) return false;
  auto body = r->responseData();
  if (!body || body->length() == 0 || body->length() > BookManager::kStoreAnswerMaxBytes) return false;
  auto answer = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
  auto result = answer ? as<NSNumber>(answer->objectForKey("result"_ns)) : nullptr;
  return result && result->doubleValue() == 0;
}

void onMain(std::function<void(bool)> block, bool ok) {
  if (!block) return;
  dispatch_async(dispatch_get_main_queue(), [block, ok] { block(ok); });
}

}  // namespace

void BookManager::setFictionUpdateCheckStarter(std::function<void(const Ref<BookManager>&)> starter) {
  std::lock_guard<std::mutex> hold(gStarterLock);
  gStarter = std::move(starter);
}

bool BookManager::savePurchases() {
  auto path = purchasedListPath();
  if (!path) return false;
  Ref<NSDictionary> file;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    file = NSDictionary::of({
        {"books"_ns, purchasedBooks_},
        {"fictions"_ns, purchasedFictions_},
        {"hidden_books"_ns, hiddenBooks_->allObjects()},
        {"hidden_fictions"_ns, hiddenFictions_->allObjects()},
        {"books_refreshed"_ns, box(booksRefreshedAt_)},
        {"fictions_refreshed"_ns, box(fictionsRefreshedAt_)},
    });
  }
  NSFileManager::defaultManager()->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
      path->stringByDeletingLastPathComponent(), true, nullptr, nullptr);
  return NSPropertyListSerialization::writePropertyList_toFile(file, path, nullptr);
}

void BookManager::asynUpdatePurchaseList(std::function<void(bool)> block) {
  refreshPurchases(false, -1, false, false, std::move(block));
}

void BookManager::asynUpdatePurchaseFictionList(std::function<void(bool)> block) {
  refreshPurchases(true, -1, false, false, std::move(block));
}

void BookManager::updatePurchasedFictionBooksList() {
  Weak<BookManager> weak = std::static_pointer_cast<BookManager>(self());
  auto started = std::make_shared<bool>(false);
  asynUpdatePurchaseFictionList([weak, started](bool) {
    // Pages report one by one; the check starts once.
    if (*started) return;
    *started = true;
    std::function<void(const Ref<BookManager>&)> starter;
    {
      std::lock_guard<std::mutex> hold(gStarterLock);
      starter = gStarter;
    }
    if (auto me = weak.lock(); me && starter) starter(me);
  });
}

// since < 0: the first page of a refresh, which decides where it starts.
void BookManager::refreshPurchases(bool fiction, long long since, bool whole, bool reported,
                                   std::function<void(bool)> block) {
  bool& updating = fiction ? updatingFictions_ : updatingBooks_;
  auto root = QVServerURL::sharedInstance()->storeServer();
  if (since < 0) {
    auto user = host()->userEmailOrEmpty();
    if (updating || !user || user->length() == 0 || !purchasedListPath() || !root) return onMain(block, false);
    updating = true;
    double now = NSDate::date()->timeIntervalSince1970();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    double last = fiction ? fictionsRefreshedAt_ : booksRefreshedAt_;
    whole = now - last > kWholeRefreshAge || now < last;
    since = 0;
    if (!whole)
      for (const id& o : *(fiction ? purchasedFictions_ : purchasedBooks_))
        since = std::max(since, timeOf(as<NSDictionary>(o)->objectForKey("time"_ns)));
  }
  auto listKey = fiction ? "fictions"_ns : "books"_ns;
  auto url = NSURL::URLWithString(
      NSString::stringWithFormat("%@payment/%s/list?since=%lld", root, fiction ? "fiction" : "book", since));
  if (!url) {
    updating = false;
    return onMain(block, false);
  }
  auto request = HTTPRequest::requestWithURL(url);
  request->addRequestHeader_value("accept"_ns, "application/json"_ns);
  request->setNumberOfTimesToRetryOnTimeout(2);
  HTTPRequest_QVExtend::appendUserInfo(request);
  Weak<HTTPRequest> weakRequest = request;
  Weak<BookManager> weak = std::static_pointer_cast<BookManager>(self());
  auto done = std::make_shared<bool>(false);
  auto finish = [weak, fiction, block](bool ok) {
    if (auto me = weak.lock()) (fiction ? me->updatingFictions_ : me->updatingBooks_) = false;
    if (block) block(ok);
  };
  request->setCompletionBlock([=] {
    if (*done) return;
    *done = true;
    auto me = weak.lock();
    auto records = listAnswer(weakRequest.lock(), listKey);
    if (!me || !records) return finish(false);
    auto idKey = fiction ? "fiction_id"_ns : "book_id"_ns;
    long long newest = since;
    bool wholeDone = false;
    {
      std::lock_guard<std::recursive_mutex> lock(me->mutex_);
      auto& list = fiction ? me->purchasedFictions_ : me->purchasedBooks_;
      auto& hidden = fiction ? me->hiddenFictions_ : me->hiddenBooks_;
      // A whole refresh starts the list and the hidden set over.
      auto merged = whole && since == 0 ? NSMutableArray::array() : as<NSMutableArray>(list->mutableCopy());
      auto hiddenNow = whole && since == 0 ? NSMutableSet::set() : as<NSMutableSet>(hidden->mutableCopy());
      for (const id& o : *records) {
        auto record = as<NSDictionary>(plistSafe(o));
        auto itemID = record ? idOf(record->objectForKey(idKey)) : nullptr;
        if (!itemID || itemID->length() == 0) continue;
        newest = std::max(newest, timeOf(record->objectForKey("time"_ns)));
        for (NSUInteger i = merged->count(); i-- > 0;) {
          auto old = idOf(as<NSDictionary>(merged->objectAtIndex(i))->objectForKey(idKey));
          if (old && old->caseInsensitiveCompare(itemID) == NSOrderedSame) merged->removeObjectAtIndex(i);
        }
        merged->addObject(record);
        auto mark = record->objectForKey("hidden"_ns);
        if (auto n = as<NSNumber>(mark); n && n->boolValue()) hiddenNow->addObject(itemID->lowercaseString());
      }
      wholeDone = whole && since == 0;
      bool changed = records->count() > 0 || wholeDone;
      if (changed) {
        list = merged;
        hidden = hiddenNow;
        if (wholeDone) (fiction ? me->fictionsRefreshedAt_ : me->booksRefreshedAt_) = NSDate::date()->timeIntervalSince1970();
      }
    }
    auto stop = [&] { (fiction ? me->updatingFictions_ : me->updatingBooks_) = false; };
    if (records->count() == 0) {
      if (wholeDone) {
        me->savePurchases();
        me->notifyPurchasedBookListChangeWithCount(true);
      }
      stop();
      if (!reported && block) block(true);
      return;
    }
    me->savePurchases();
    me->notifyPurchasedBookListChangeWithCount(true);
    // A page that brings nothing newer would be asked for again forever.
    if (newest <= since) stop();
    if (block) block(true);
    if (newest <= since) return;
    me->refreshPurchases(fiction, newest, whole, true, block);
  });
  request->setFailedBlock([=] {
    if (*done) return;
    *done = true;
    finish(false);
  });
  request->startAsynchronous();
}

void BookManager::asyncHidePurchaseBooks_isFiction_withCompletion(const Ref<NSArray>& ids, bool isFiction,
                                                                  std::function<void(bool)> completion) {
  auto root = QVServerURL::sharedInstance()->storeServer();
  auto texts = NSMutableArray::array();
  if (ids)
    for (const id& o : *ids)
      if (auto s = idOf(o); s && s->length() > 0) texts->addObject(s);
  auto url = root && texts->count() > 0
                 ? NSURL::URLWithString(NSString::stringWithFormat("%@payment/%s/hide", root,
                                                                   isFiction ? "fiction" : "book"))
                 : nullptr;
  if (!url) return onMain(completion, false);
  auto request = HTTPFormRequest::requestWithURL(url);
  request->setRequestMethod("POST"_ns);
  request->addRequestHeader_value("accept"_ns, "application/json"_ns);
  request->setNumberOfTimesToRetryOnTimeout(2);
  auto field = isFiction ? "fiction_id"_ns : "book_id"_ns;
  for (const id& o : *texts) request->addPostValue_forKey(o, field);
  HTTPRequest_QVExtend::appendUserInfo(request);
  Weak<HTTPRequest> weakRequest = request;
  Weak<BookManager> weak = std::static_pointer_cast<BookManager>(self());
  auto done = std::make_shared<bool>(false);
  request->setCompletionBlock([=] {
    if (*done) return;
    *done = true;
    auto me = weak.lock();
    if (!me || !storeAnswerOK(weakRequest.lock())) {
      if (completion) completion(false);
      return;
    }
    {
      std::lock_guard<std::recursive_mutex> lock(me->mutex_);
      auto& hidden = isFiction ? me->hiddenFictions_ : me->hiddenBooks_;
      auto more = as<NSMutableSet>(hidden->mutableCopy());
      for (const id& o : *texts) more->addObject(as<NSString>(o)->lowercaseString());
      hidden = more;
    }
    me->savePurchases();
    if (completion) completion(true);
  });
  request->setFailedBlock([=] {
    if (*done) return;
    *done = true;
    if (completion) completion(false);
  });
  request->startAsynchronous();
}

void BookManager::hidePurchasedBooks(const Ref<NSArray>& ids) {
  asyncHidePurchaseBooks_isFiction_withCompletion(ids, false, nullptr);
}

void BookManager::hidePurchasedFicitoinBooks(const Ref<NSArray>& ids) {
  asyncHidePurchaseBooks_isFiction_withCompletion(ids, true, nullptr);
}

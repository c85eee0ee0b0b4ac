#include "Classes/Personal/Header/DiscoverManager.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/Personal/Header/UserReadingStats.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Net/Header/HTTPRequest.h"

namespace {

namespace Answer = NSDictionary_QvAnswer;

Ref<NSDictionary> Decoded(int status, const Ref<NSData>& body) {
  if (status >= 400 || status <= 0 || !body || body->length() > DiscoverManager::kMaxAnswerBytes) return nullptr;
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
}

// "result" is 0, or (unless required) missing or not a number.
// Its codes and counts are JSON numbers only (true and "0" are none).
bool ResultOK(const Ref<NSDictionary>& answer, bool required) {
  long long result = 0;
  const auto field = Answer::strictWholeNumberOf(answer, "result", &result);
  if (field == Answer::Field::Absent) return !required;
  return field == Answer::Field::Read && result == 0;
}

Ref<NSNumber> Boxed(long long v) { return NSNumber::numberWithLongLong(v); }

}  // namespace

void DiscoverManager::registerWithAccountManager() {
  AccountManager::registerMaker<AccountManagerSlot::discoverManager, DiscoverManager>(
      [](const Ref<AccountManager>& hub) { return DiscoverManager::alloc()->initWithAccountManager(hub); });
}

void DiscoverManager::registerMethods(NSMethodTable& t) {
  t.add("onNotifyReadingStatsChange:", &DiscoverManager::onNotifyReadingStatsChange);
}

Ref<DiscoverManager> DiscoverManager::initWithAccountManager(const Ref<AccountManager>& hub) {
  accountManager_ = hub;
  discoverWishCount_ = 0;
  discoverFavCount_ = 0;
  discountReadedCount_ = -1;
  discountRecommendCount_ = 0;
  forceAsyncDiscoverCount();
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(self(), "onNotifyReadingStatsChange:",
                                                                          kReadingStatsChangeNotification, nullptr);
  return self();
}

DiscoverManager::~DiscoverManager() {
  id me(id(), static_cast<NSObject*>(this));
  NSNotificationCenter::defaultCenter()->removeObserver(me);
  accountManager_.reset();
}

// ----------------------------------------------------------------- answers

NSInteger DiscoverManager::countFromAnswer(int status, const Ref<NSData>& body) {
  auto answer = Decoded(status, body);
  if (!answer || !ResultOK(answer, false)) return 0;
  // A total past 64 bits is refused, not clamped.
  long long total = 0;
  Answer::strictWholeNumberOf(answer, "total", &total);
  return static_cast<NSInteger>(total);
}

Ref<NSDictionary> DiscoverManager::objectFromAnswer(int status, const Ref<NSData>& body, bool resultRequired) {
  auto answer = Decoded(status, body);
  return answer && ResultOK(answer, resultRequired) ? answer : nullptr;
}

bool DiscoverManager::successFromAnswer(int status, const Ref<NSData>& body) {
  auto answer = Decoded(status, body);
  return answer && ResultOK(answer, false);
}

Ref<NSString> DiscoverManager::escapedComponent(const Ref<NSString>& text) {
  return NSString::fromUTF8(NSString_QvExtend::qvUnreservedEscaped(text));
}

// ---------------------------------------------------------------- requests

void DiscoverManager::post(const Ref<NSString>& path, const Ref<NSDictionary>& fields,
                           std::function<void(int, Ref<NSData>)> done) {
  auto root = QVServerURL::sharedInstance()->apiRoot();
  auto url = root ? NSURL::URLWithString(root->stringByAppendingString(path)) : nullptr;
  if (!url) {
    // No service address: the failure value, as after a transport failure.
    dispatch_async(dispatch_get_main_queue(), [done] { done(0, nullptr); });
    return;
  }
  auto r = HTTPFormRequest::requestWithURL(url);
  r->setRequestMethod("POST"_ns);
  r->addRequestHeader_value("accept"_ns, "application/json"_ns);
  r->setDefaultResponseEncoding(NSUTF8StringEncoding);
  // Held here: a range over *temporary would dangle.
  auto keys = fields->allKeys();
  for (const id& key : *keys) r->addPostValue_forKey(fields->objectForKey(key), as<NSString>(key));
  auto csrf = QVUtility::genCsrfCode();
  auto pair = csrf->allKeys();
  for (const id& key : *pair)
    r->addPostValue_forKey(as<NSNumber>(csrf->objectForKey(key))->stringValue(), as<NSString>(key));
  HTTPRequest_QVExtend::appendUserInfo(r);
  // The request holds its blocks; they hold it only weakly.
  Weak<HTTPRequest> weak = r;
  r->setCompletionBlock([weak, done] {
    auto req = weak.lock();
    done(req ? req->responseStatusCode() : 0, req ? req->responseData() : nullptr);
  });
  r->setFailedBlock([done] { done(0, nullptr); });
  r->startAsynchronous();
}

void DiscoverManager::asyncDiscoverCount_withComplete(NSUInteger type, CountBlock complete) {
  auto hub = accountManager_.lock();
  if (!hub || !hub->isLoggedIn()) {
    if (complete) complete(0);
    return;
  }
  auto fields = NSDictionary::of({{"type"_ns, NSString::stringWithFormat("%lu", static_cast<unsigned long>(type))},
                                  {"start"_ns, "0"_ns},
                                  {"count"_ns, "0"_ns}});
  post("discover/user/fav/list_favs"_ns, fields, [complete](int status, Ref<NSData> body) {
    if (complete) complete(countFromAnswer(status, body));
  });
}

void DiscoverManager::asyncRecommendCountWithComplete(CountBlock complete) {
  auto hub = accountManager_.lock();
  if (!hub || !hub->isLoggedIn()) {
    if (complete) complete(0);
    return;
  }
  auto fields = NSDictionary::of({{"start"_ns, "0"_ns}, {"count"_ns, "0"_ns}});
  post("discover/user/feed/list"_ns, fields, [complete](int status, Ref<NSData> body) {
    if (complete) complete(countFromAnswer(status, body));
  });
}

void DiscoverManager::asyncGetReadedBookWithTimeStamp_completion(double timestamp, ObjectBlock completion) {
  if (!std::isfinite(timestamp)) timestamp = 0;
  auto fields = NSDictionary::of({{"timestamp"_ns, NSString::stringWithFormat("%.15g", timestamp)}});
  post("sync/readstat/books"_ns, fields, [completion](int status, Ref<NSData> body) {
    if (completion) completion(objectFromAnswer(status, body, false));
  });
}

void DiscoverManager::asyncDeleteReadedBookWithId_completion(const Ref<NSString>& bookID, BoolBlock completion) {
  auto fields = NSDictionary::of({{"book_id"_ns, bookID ? bookID : NSString::string()}});
  post("sync/readstat/remove_book"_ns, fields, [completion](int status, Ref<NSData> body) {
    if (completion) completion(successFromAnswer(status, body));
  });
}

void DiscoverManager::asyncGetBookUrlWithId_completion(const Ref<NSString>& bookID, ObjectBlock completion) {
  auto root = QVServerURL::sharedInstance()->storeServer();
  auto url = root ? NSURL::URLWithString(NSString::stringWithFormat("%@lib/id/%@", root, escapedComponent(bookID)))
                  : nullptr;
  if (!url) {
    dispatch_async(dispatch_get_main_queue(), [completion] {
      if (completion) completion(nullptr);
    });
    return;
  }
  auto r = HTTPRequest::requestWithURL(url);
  r->setRequestMethod("GET"_ns);
  r->setDefaultResponseEncoding(NSUTF8StringEncoding);
  HTTPRequest_QVExtend::appendUserInfo(r);
  Weak<HTTPRequest> weak = r;
  r->setCompletionBlock([weak, completion] {
    auto req = weak.lock();
    if (completion) completion(req ? objectFromAnswer(req->responseStatusCode(), req->responseData(), true) : nullptr);
  });
  r->setFailedBlock([completion] {
    if (completion) completion(nullptr);
  });
  r->startAsynchronous();
}

// ---------------------------------------------------------------- counters

void DiscoverManager::forceAsyncDiscoverCount() {
  Weak<DiscoverManager> weak = self();
  auto post = [](const Ref<DiscoverManager>& me, const Ref<NSString>& name, const Ref<NSDictionary>& info) {
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(name, me, info);
  };
  asyncDiscoverCount_withComplete(0, [weak, post](NSInteger count) {
    dispatch_async(dispatch_get_main_queue(), [weak, post, count] {
      auto me = weak.lock();
      if (!me) return;
      me->discoverWishCount_ = count;
      post(me, DiscoverUserFavCountChangedNotification, NSDictionary::of({{"type"_ns, Boxed(0)}, {"count"_ns, Boxed(count)}}));
    });
  });
  asyncDiscoverCount_withComplete(1, [weak, post](NSInteger count) {
    dispatch_async(dispatch_get_main_queue(), [weak, post, count] {
      auto me = weak.lock();
      if (!me) return;
      me->discoverFavCount_ = count;
      post(me, DiscoverUserFavCountChangedNotification, NSDictionary::of({{"type"_ns, Boxed(1)}, {"count"_ns, Boxed(count)}}));
    });
  });
  asyncReadedCount();
  asyncRecommendCountWithComplete([weak, post](NSInteger count) {
    dispatch_async(dispatch_get_main_queue(), [weak, post, count] {
      auto me = weak.lock();
      if (!me) return;
      me->discountRecommendCount_ = count;
      post(me, DiscoverUserRecommendCountChangedNotification, NSDictionary::of({{"count"_ns, Boxed(count)}}));
    });
  });
}

void DiscoverManager::asyncReadedCount() {
  auto hub = accountManager_.lock();
  if (!hub || !hub->isLoggedIn()) return;
  if (auto stats = hub->readingStats()) stats->checkCommitDataIfNeeded();
}

void DiscoverManager::onNotifyReadingStatsChange(const Ref<NSNotification>&) {
  Weak<DiscoverManager> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto me = weak.lock();
    if (!me) return;
    auto stats = AccountManager::sharedManager()->readingStats();
    const long long books = stats ? stats->totalReadingBooks() : 0;
    if (books == me->discountReadedCount_) return;
    me->discountReadedCount_ = books;
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
        DiscoverUserReadedCountChangedNotification, me, NSDictionary::of({{"count"_ns, Boxed(books)}}));
  });
}

// The social client: its making and registration, the store pages' friend
// commands, its state file, the requests every section makes, and the
// look-ups. Friends, unread messages, summary, follows and feeds are in
// SocialManager<Section>.cpp.
#include "Classes/SNS/Header/SocialManager.h"

#include <atomic>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/SNS/SocialManagerSupport.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSDate.h"
#include "Platform/Foundation/Header/NSFileManager.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/Net/Header/HTTPRequest.h"

using namespace social_manager;

namespace {

// A state file past this is no state file of ours.
constexpr uint64_t kMaxStateFileBytes = 1u << 20;

std::atomic<double>& Interval() {
  static std::atomic<double> seconds{600};
  return seconds;
}

}  // namespace

double SocialManager::checkInterval() { return Interval().load(); }
void SocialManager::setCheckInterval(double seconds) {
  // Only a longer wait than a minute is taken from the service.
  if (seconds > 60) Interval() = seconds;
}

namespace {

QvAppURLProtocol::Answer JsonAnswer(const Ref<NSDictionary>& body) {
  QvAppURLProtocol::Answer a;
  a.data = NSJSONSerialization::dataWithJSONObject_options_error(body, NSJSONWritingSortedKeys, nullptr);
  a.text = false;
  return a;
}

// The store pages' friend commands: each takes "friend_id" (and the book
// commands "book_id") and answers {"result": ...} with the value asked.
void RegisterWebRoutes() {
  auto social = [] {
    auto hub = AccountManager::sharedManager();
    return hub ? hub->socialManager() : nullptr;
  };
  auto friendID = [](const Ref<NSDictionary>& q) { return q ? as<NSString>(q->objectForKey("friend_id"_ns)) : nullptr; };
  auto flag = [social, friendID](bool (SocialManager::*ask)(const Ref<NSString>&) const) {
    return [social, friendID, ask](const Ref<NSURLRequest>&, const Ref<NSDictionary>& q) {
      auto s = social();
      auto uid = friendID(q);
      if (!s || !uid || uid->length() == 0) return JsonAnswer(NSDictionary::of({{"result"_ns, box(1)}}));
      return JsonAnswer(NSDictionary::of({{"result"_ns, box(0)}, {"value"_ns, box(((*s).*ask)(uid))}}));
    };
  };
  QvAppURLProtocol::registerRoute("friend/ismine"_ns, flag(&SocialManager::isMyFriend));
  QvAppURLProtocol::registerRoute("friend/requestsent"_ns, flag(&SocialManager::isFriendRequestSent));
  QvAppURLProtocol::registerRoute("friend/requestreceived"_ns, flag(&SocialManager::isFrinedRequestReceived));
  QvAppURLProtocol::registerRoute("friend/add"_ns, [social, friendID](const Ref<NSURLRequest>&, const Ref<NSDictionary>& q) {
    auto s = social();
    auto uid = friendID(q);
    if (!s || !uid || uid->length() == 0) return JsonAnswer(NSDictionary::of({{"result"_ns, box(1)}}));
    return JsonAnswer(NSDictionary::of({{"result"_ns, box(static_cast<long long>(s->addFriendWithUserId(uid)))}}));
  });
  auto list = [social, friendID](std::function<id(SocialManager&, const Ref<NSString>&, const Ref<NSDictionary>&)> read) {
    return [social, friendID, read](const Ref<NSURLRequest>&, const Ref<NSDictionary>& q) {
      auto s = social();
      auto uid = friendID(q);
      id items = s && uid && uid->length() > 0 ? read(*s, uid, q) : nullptr;
      if (!items) return JsonAnswer(NSDictionary::of({{"result"_ns, box(-1)}}));
      return JsonAnswer(NSDictionary::of({{"result"_ns, box(0)}, {"items"_ns, items}}));
    };
  };
  QvAppURLProtocol::registerRoute("friend/favourites"_ns, list([](SocialManager& s, const Ref<NSString>& uid, const Ref<NSDictionary>&) -> id {
    return s.friendFavourites_withError(uid, nullptr);
  }));
  QvAppURLProtocol::registerRoute("friend/notes"_ns, list([](SocialManager& s, const Ref<NSString>& uid, const Ref<NSDictionary>&) -> id {
    return s.getFriendNotes(uid);
  }));
  QvAppURLProtocol::registerRoute("friend/booknotes"_ns, list([](SocialManager& s, const Ref<NSString>& uid, const Ref<NSDictionary>& q) -> id {
    auto note = s.getFriendNote_bookId(uid, as<NSString>(q->objectForKey("book_id"_ns)));
    return note ? NSArray::of({note}) : nullptr;
  }));
}

}  // namespace

void SocialManager::registerWithAccountManager() {
  AccountManager::registerMaker<AccountManagerSlot::socialManager, SocialManager>(
      [](const Ref<AccountManager>& hub) { return SocialManager::alloc()->initWithAccountManager(hub); });
  RegisterWebRoutes();
  // At a passport login the hub's new manager asks for the user's summary.
  static std::once_flag observed;
  std::call_once(observed, [] {
    NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
        Ref<NSString>(kSorvelAccountLoginFinishNotification), nullptr, nullptr, [](const Ref<NSNotification>& n) {
          auto hub = as<AccountManager>(n->object());
          auto settings = hub ? hub->accountSetting() : nullptr;
          auto social = hub ? hub->socialManager() : nullptr;
          if (social && settings && settings->isVkAccount())
            social->asyncFriendSummary_complete_failed(settings->userEmail(), nullptr, nullptr);
        });
  });
}

Ref<SocialManager> SocialManager::initWithAccountManager(const Ref<AccountManager>& hub) {
  hub_ = hub;
  load();
  asyncMySummary_failed(nullptr, nullptr);
  checkUnreadMessages();
  return std::static_pointer_cast<SocialManager>(self());
}

bool SocialManager::signedIn() const {
  auto hub = hub_.lock();
  return hub && hub->isLoggedIn();
}

Ref<NSString> SocialManager::myID() const {
  auto hub = hub_.lock();
  auto settings = hub ? hub->accountSetting() : nullptr;
  return settings ? settings->userEmail() : nullptr;
}

void SocialManager::onMain(std::function<void()> work) {
  if (NSThread::isMainThread())
    work();
  else
    dispatch_async(dispatch_get_main_queue(), std::move(work));
}

// ------------------------------------------------------------------ state

void SocialManager::load() {
  std::lock_guard lock(mutex_);
  friendData_ = NSMutableArray::array();
  friends_ = NSMutableArray::array();
  requestsSent_ = NSMutableArray::array();
  requestsReceived_ = NSMutableArray::array();
  dictNewFriends_ = NSMutableDictionary::dictionary();
  dictFriends_ = NSMutableDictionary::dictionary();
  mySummary_ = NSMutableDictionary::dictionary();
  timestamp_ = friendRequestMessageCount_ = friendResponseMessageCount_ = 0;
  latestFriendRequestMessageID_ = NSString::string();
  latestFriendResponseMessageID_ = NSString::string();
  lastUpdated_ = NSDate::date();
  auto hub = hub_.lock();
  auto path = hub ? hub->userFriendsFile() : nullptr;
  if (!path) return;
  auto attributes = NSFileManager::defaultManager()->attributesOfItemAtPath_error(path, nullptr);
  auto size = attributes ? as<NSNumber>(attributes->objectForKey(NSFileSize)) : nullptr;
  if (!size || size->unsignedLongLongValue() > kMaxStateFileBytes) return;
  applyState(as<NSDictionary>(NSPropertyListSerialization::propertyListWithContentsOfFile(path, nullptr)));
}

void SocialManager::applyState(const Ref<NSDictionary>& state) {
  if (!state) return;
  std::lock_guard lock(mutex_);
  timestamp_ = int64Or(state->objectForKey("timestamp"_ns));
  friendRequestMessageCount_ = int64Or(state->objectForKey("friendRequestMessageCount"_ns));
  if (auto id = textOf(state->objectForKey("latestFriendRequestMessageID"_ns))) latestFriendRequestMessageID_ = id;
  if (id t = state->objectForKey("lastUpdatTime"_ns); as<NSNumber>(t))
    lastUpdated_ = NSDate::dateWithTimeIntervalSince1970(static_cast<double>(WholeSeconds(t)));
  if (auto d = as<NSDictionary>(state->objectForKey("newFriends"_ns)))
    for (auto keys = d->allKeys(); const id& key : *keys)
      if (as<NSString>(key) && as<NSDictionary>(d->objectForKey(key))) dictNewFriends_->setObject_forKey(d->objectForKey(key), key);
  if (auto d = as<NSDictionary>(state->objectForKey("mySummary"_ns))) mySummary_ = as<NSMutableDictionary>(d->mutableCopy());
}

Ref<NSDictionary> SocialManager::stateDictionary() const {
  std::lock_guard lock(mutex_);
  return NSDictionary::of({{"friendRequestMessageCount"_ns, box(static_cast<long long>(friendRequestMessageCount_))},
                           {"latestFriendRequestMessageID"_ns, latestFriendRequestMessageID_ ? latestFriendRequestMessageID_ : NSString::string()},
                           {"timestamp"_ns, box(static_cast<long long>(timestamp_))},
                           {"newFriends"_ns, NSDictionary::dictionaryWithDictionary(dictNewFriends_)},
                           {"mySummary"_ns, NSDictionary::dictionaryWithDictionary(mySummary_)},
                           {"lastUpdatTime"_ns, box(lastUpdated_->timeIntervalSince1970())}});
}

void SocialManager::save() {
  auto hub = hub_.lock();
  auto path = hub ? hub->userFriendsFile() : nullptr;
  if (!path) return;
  NSFileManager::defaultManager()->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
      path->stringByDeletingLastPathComponent(), true, nullptr, nullptr);
  // Written to a temporary file and moved: a crash leaves the old file.
  NSPropertyListSerialization::writePropertyList_toFile(stateDictionary(), path, nullptr);
}

// ------------------------------------------------------------------ requests

int64_t SocialManager::Reply::result() const {
  if (!json) return -1;
  // No "result" is success; one that is there and no whole number is none.
  if (!json->objectForKey("result"_ns)) return 0;
  return NSDictionary_QvAnswer::resultOf(json);
}

SocialManager::Reply SocialManager::request(const Ref<NSString>& urlText, const Fields& fields, bool post,
                                            bool jsonAccept, int retries) const {
  Reply out;
  if (!urlText) {
    out.transport = true;
    return out;
  }
  Ref<HTTPRequest> r;
  if (post) {
    auto form = HTTPFormRequest::requestWithURL(NSURL::URLWithString(urlText));
    if (!form) {
      out.transport = true;
      return out;
    }
    form->setRequestMethod("POST"_ns);
    for (const auto& [k, v] : fields) form->addPostValue_forKey(NSString::fromUTF8(v), NSString::fromUTF8(k));
    r = form;
  } else {
    std::string query;
    for (const auto& [k, v] : fields)
      query += (query.empty() ? "?" : "&") + k + "=" + HTTPFormRequest::encodeField(v);
    auto url = NSURL::URLWithString(urlText->stringByAppendingString(NSString::fromUTF8(query)));
    if (!url) {
      out.transport = true;
      return out;
    }
    r = HTTPRequest::requestWithURL(url);
    r->setPersistentConnectionTimeoutSeconds(30);
  }
  if (jsonAccept) r->addRequestHeader_value("accept"_ns, "application/json"_ns);
  r->setNumberOfTimesToRetryOnTimeout(retries);
  HTTPRequest_QVExtend::appendUserInfo(r);
  r->startSynchronous();
  out.status = r->responseStatusCode();
  out.json = answerFromBody(r->responseData());
  out.transport = out.status == 0;
  return out;
}

Ref<NSDictionary> SocialManager::answerFromBody(const Ref<NSData>& body) {
  if (!body || body->length() > kMaxAnswerBytes) return nullptr;
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
}

void SocialManager::fill(const Reply& r, Ref<NSError>* error) {
  if (!error) return;
  if (r.status >= 400 || !r.json)
    *error = r.transport || !r.json ? NSError::errorWithDomain_code_userInfo("NSURLErrorDomain"_ns, -1, nullptr) : nullptr;
  else if (r.result() != 0)
    *error = SocialError(r.result());
}

Ref<NSDictionary> SocialManager::ask(const Ref<NSString>& url, const Fields& fields, bool jsonAccept,
                                     Ref<NSError>* error) const {
  Reply r = request(url, fields, true, jsonAccept, 2);
  if (r.status >= 400 || !r.json || r.result() != 0) {
    fill(r, error);
    return nullptr;
  }
  return r.json;
}

// ------------------------------------------------------------------ look-ups

int64_t SocialManager::timestamp() const {
  std::lock_guard lock(mutex_);
  return timestamp_;
}
double SocialManager::nextUpdateTime() const {
  std::lock_guard lock(mutex_);
  return nextUpdateTime_;
}
int64_t SocialManager::friendRequestMessageCount() const {
  std::lock_guard lock(mutex_);
  return friendRequestMessageCount_;
}
Ref<NSString> SocialManager::latestFriendRequestMessageID() const {
  std::lock_guard lock(mutex_);
  return latestFriendRequestMessageID_;
}
Ref<NSDictionary> SocialManager::mySummary() const {
  std::lock_guard lock(mutex_);
  return NSDictionary::dictionaryWithDictionary(mySummary_);
}
Ref<NSDate> SocialManager::lastUpdated() const {
  std::lock_guard lock(mutex_);
  return lastUpdated_;
}
Ref<NSDictionary> SocialManager::dictNewFriends() const {
  std::lock_guard lock(mutex_);
  return NSDictionary::dictionaryWithDictionary(dictNewFriends_);
}
Ref<NSArray> SocialManager::friendData() const {
  std::lock_guard lock(mutex_);
  return NSArray::arrayWithArray(friendData_);
}
int SocialManager::requestCount() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

#include "Classes/SNS/Header/SocialManager.h"

#include <atomic>
#include <cmath>
#include <set>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/BaseModule/UserCard/Header/UserCardManager.h"
#include "Classes/SNS/SNSValues.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSDate.h"
#include "Platform/Foundation/Header/NSFileManager.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/Net/Header/HTTPRequest.h"

namespace {

using namespace SNSValues;
using Fields = std::vector<std::pair<std::string, std::string>>;

// A state file past this is no state file of ours.
constexpr uint64_t kMaxStateFileBytes = 1u << 20;
constexpr int kCardBatch = 20;
constexpr int kMaxVoterBatches = 25;
constexpr int kVerifyBatch = 20;

double Now() { return NSDate::date()->timeIntervalSince1970(); }
std::atomic<double>& Interval() {
  static std::atomic<double> seconds{600};
  return seconds;
}
std::mutex& FetcherMutex() {
  static std::mutex m;
  return m;
}
SocialManager::CardFetcher& Fetcher() {
  static SocialManager::CardFetcher f;
  return f;
}
Ref<NSArray> FetchCards(const Ref<NSArray>& ids) {
  SocialManager::CardFetcher f;
  {
    std::lock_guard lock(FetcherMutex());
    f = Fetcher();
  }
  if (!ids || ids->count() == 0) return NSArray::array();
  auto cards = f ? f(ids) : UserCardManager::sharedManager()->fetchUserCards_error(ids, nullptr);
  return cards ? cards : NSArray::array();
}
Ref<NSMutableDictionary> CardsByID(const Ref<NSArray>& cards) {
  auto out = NSMutableDictionary::dictionary();
  for (const id& c : *cards)
    if (auto card = as<NSDictionary>(c))
      if (auto uid = textOf(card->objectForKey("userId"_ns))) out->setObject_forKey(card, uid);
  return out;
}

Ref<NSString> IDText(const id& v) { return textOf(v); }
std::string Text(const Ref<NSString>& s) { return s ? s->utf8() : std::string(); }
// Seconds as a whole number.
int64_t Whole(const id& v) {
  double d = doubleOr(v, 0);
  return d >= 9.2e18 || d <= -9.2e18 ? 0 : static_cast<int64_t>(std::floor(d));
}
Ref<NSError> Error(int64_t code) {
  return NSError::errorWithDomain_code_userInfo(Ref<NSString>(kSocialErrorDomain), static_cast<NSInteger>(code), nullptr);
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

void SocialManager::setCardFetcher(CardFetcher fetch) {
  std::lock_guard lock(FetcherMutex());
  Fetcher() = std::move(fetch);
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
    lastUpdated_ = NSDate::dateWithTimeIntervalSince1970(static_cast<double>(Whole(t)));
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

int64_t SocialManager::Reply::result() const { return json ? int64Or(json->objectForKey("result"_ns), 0) : -1; }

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
    *error = Error(r.result());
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

template <class R>
void SocialManager::async(std::function<R(SocialManager&, Ref<NSError>*)> work, std::function<void(const R&)> complete,
                          ErrorBlock failed) {
  auto me = std::static_pointer_cast<SocialManager>(self());
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [me, work, complete, failed] {
    Ref<NSError> error;
    R result = work(*me, &error);
    dispatch_async(dispatch_get_main_queue(), [result, error, complete, failed] {
      if (result) {
        if (complete) complete(result);
      } else if (failed) {
        failed(error);
      }
    });
  });
}

// ------------------------------------------------------------------ friends

void SocialManager::addFriend(const Ref<NSDictionary>& record) {
  auto uid = record ? IDText(record->objectForKey("user_id"_ns)) : nullptr;
  if (!uid || isMyFriend(uid)) return;
  {
    std::lock_guard lock(mutex_);
    Ref<NSDictionary> received;
    for (const id& e : *requestsReceived_)
      if (Text(IDText(as<NSDictionary>(e)->objectForKey("user_id"_ns))) == uid->utf8()) received = as<NSDictionary>(e);
    if (received) {
      friendData_->removeObjectIdenticalTo(received);
      requestsReceived_->removeObjectIdenticalTo(received);
    }
    auto copy = as<NSMutableDictionary>(record->mutableCopy());
    friendData_->addObject(copy);
    friends_->insertObject_atIndex(copy, 0);
    dictFriends_->setObject_forKey(copy, uid);
    dictNewFriends_->setObject_forKey(copy, uid);
  }
  save();
  NSNotificationCenter::defaultCenter()->postNotificationName_object(Ref<NSString>(kFriendsListRefreshed), nullptr);
}

NSInteger SocialManager::addFriendWithUserId(const Ref<NSString>& userID) {
  if (!userID) return -1;
  if (isMyFriend(userID)) return -2;
  auto server = QVServerURL::sharedInstance();
  auto me = std::static_pointer_cast<SocialManager>(self());
  if (isFrinedRequestReceived(userID)) {
    Reply r = request(server->socialAcceptFriend(), {{"friend_id", userID->utf8()}}, true, true, 0);
    if (!r.json) return -1;
    if (r.result() != 0) return static_cast<NSInteger>(r.result());
    onMain([me, userID] { me->addFriend(NSDictionary::of({{"user_id"_ns, userID}, {"type"_ns, box(0)}})); });
    return -2;
  }
  Reply r = request(server->socialAddFriend(), {{"friend_id", userID->utf8()}}, true, true, 0);
  if (!r.json) return -1;
  if (r.result() == 0) {
    const double now = Now();
    onMain([me, userID, now] {
      {
        std::lock_guard lock(me->mutex_);
        Ref<NSMutableDictionary> sent;
        for (const id& e : *me->requestsSent_)
          if (Text(IDText(as<NSDictionary>(e)->objectForKey("user_id"_ns))) == userID->utf8()) sent = as<NSMutableDictionary>(e);
        if (sent) {
          sent->setObject_forKey(box(now), "time_stamp"_ns);
        } else {
          auto record = NSMutableDictionary::of({{"user_id"_ns, userID}, {"type"_ns, box(2)}, {"time_stamp"_ns, box(now)}});
          me->friendData_->addObject(record);
          me->requestsSent_->addObject(record);
        }
      }
      me->save();
    });
  }
  return static_cast<NSInteger>(r.result());
}

void SocialManager::acceptFriendRequestWithUserId_complate_failed(const Ref<NSString>& userID, Block complete,
                                                                  CodeBlock failed) {
  auto me = std::static_pointer_cast<SocialManager>(self());
  auto url = QVServerURL::sharedInstance()->socialAcceptFriend();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [me, url, userID, complete, failed] {
    Reply r = me->request(url, {{"friend_id", Text(userID)}}, true, true, 0);
    dispatch_async(dispatch_get_main_queue(), [me, r, userID, complete, failed] {
      if (r.status >= 400 || !r.json) {
        if (failed) failed(-1);
      } else if (r.result() != 0) {
        if (failed) failed(static_cast<NSInteger>(r.result()));
      } else {
        // The hub's manager of now: a login change may have replaced this one.
        auto hub = me->hub_.lock();
        auto current = hub ? hub->socialManager() : nullptr;
        (current ? current : me)->addFriend(NSDictionary::of({{"user_id"_ns, userID}, {"type"_ns, box(0)}}));
        if (complete) complete();
      }
    });
  });
}

void SocialManager::removeFriendWithUserId_complete_failed(const Ref<NSString>& userID, Block complete, Block failed) {
  auto me = std::static_pointer_cast<SocialManager>(self());
  auto url = QVServerURL::sharedInstance()->socialRemoveFriend();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [me, url, userID, complete, failed] {
    Reply r = me->request(url, {{"friend_id", Text(userID)}}, true, true, 0);
    dispatch_async(dispatch_get_main_queue(), [me, r, complete, failed] {
      if (r.status >= 400 || !r.json || r.result() != 0) {
        if (failed) failed();
        return;
      }
      // The refresh that would report back sends nothing.
      me->forceRefreshFriendsWithComplate_failed([complete] { if (complete) complete(); },
                                                 [complete](NSInteger) { if (complete) complete(); });
    });
  });
}

void SocialManager::refuseAllFriendRequestWithComplete_failed(Block complete, CodeBlock failed) {
  std::string joined;
  {
    std::lock_guard lock(mutex_);
    for (const id& e : *requestsReceived_)
      joined += (joined.empty() ? "" : ",") + Text(IDText(as<NSDictionary>(e)->objectForKey("user_id"_ns)));
  }
  auto me = std::static_pointer_cast<SocialManager>(self());
  auto url = QVServerURL::sharedInstance()->socialRefuseFriend();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [me, url, joined, complete, failed] {
    Reply r = me->request(url, {{"friend_id", joined}}, true, true, 0);
    dispatch_async(dispatch_get_main_queue(), [me, r, complete, failed] {
      if (r.status >= 400 || !r.json) {
        if (failed) failed(-1);
        return;
      }
      if (r.result() != 0) {
        if (failed) failed(static_cast<NSInteger>(r.result()));
        return;
      }
      {
        std::lock_guard lock(me->mutex_);
        for (const id& e : *me->requestsReceived_) me->friendData_->removeObjectIdenticalTo(e);
        me->requestsReceived_->removeAllObjects();
      }
      me->save();
      if (complete) complete();
    });
  });
}

void SocialManager::getFriendsWithFriendId_complate_failed(const Ref<NSString>& userID, ListBlock complete,
                                                           CodeBlock failed) {
  if (!signedIn()) {
    if (failed) failed(-2);
    return;
  }
  auto me = std::static_pointer_cast<SocialManager>(self());
  auto url = QVServerURL::sharedInstance()->socialGetFriends();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [me, url, userID, complete, failed] {
    Reply r = me->request(url, {{"friend_id", Text(userID)}}, true, true, 0);
    dispatch_async(dispatch_get_main_queue(), [r, complete, failed] {
      if (r.status >= 400 || !r.json) {
        if (failed) failed(-1);
      } else if (r.result() != 0) {
        if (failed) failed(static_cast<NSInteger>(r.result()));
      } else if (complete) {
        auto list = as<NSArray>(r.json->objectForKey("friends"_ns));
        complete(list ? list : NSArray::array());
      }
    });
  });
}

void SocialManager::forceRefreshFriends() { forceRefreshFriendsWithComplate_failed(nullptr, nullptr); }
void SocialManager::forceRefreshFriendsWithComplate_failed(Block complete, CodeBlock failed) {
  forceRefreshFriendsWithTimeStamp_complate_failed(timestamp(), std::move(complete), std::move(failed));
}
void SocialManager::forceRefreshFriendsWithTimeStamp_complate_failed(int64_t, Block, CodeBlock) {}
void SocialManager::refreshFriendIfNeeds() {
  if (signedIn() && Now() > nextUpdateTime()) forceRefreshFriends();
}

void SocialManager::processFriendsData() {
  int64_t newFriends = 0;
  {
    std::lock_guard lock(mutex_);
    friends_ = NSMutableArray::array();
    requestsReceived_ = NSMutableArray::array();
    requestsSent_ = NSMutableArray::array();
    dictFriends_ = NSMutableDictionary::dictionary();
    dictNewFriends_ = NSMutableDictionary::dictionary();
    newFriendRequestReceivedCount_ = 0;
    for (const id& e : *friendData_) {
      auto record = as<NSDictionary>(e);
      auto uid = record ? IDText(record->objectForKey("user_id"_ns)) : nullptr;
      if (!uid) continue;
      const int64_t type = int64Or(record->objectForKey("type"_ns), 0);
      const int64_t stamp = Whole(record->objectForKey("time_stamp"_ns));
      const bool isNew = stamp && timestamp_ && timestamp_ < stamp;
      if (type == 2) {
        requestsSent_->addObject(record);
      } else if (type == 1) {
        requestsReceived_->addObject(record);
        if (isNew) ++newFriendRequestReceivedCount_;
      } else if (type == 0) {
        friends_->addObject(record);
        dictFriends_->setObject_forKey(record, uid);
        if (isNew) dictNewFriends_->setObject_forKey(record, uid);
      }
    }
    auto newest = [](const id& a, const id& b) {
      int64_t x = Whole(as<NSDictionary>(a)->objectForKey("time_stamp"_ns));
      int64_t y = Whole(as<NSDictionary>(b)->objectForKey("time_stamp"_ns));
      return x > y ? NSOrderedAscending : x < y ? NSOrderedDescending : NSOrderedSame;
    };
    friends_->sortUsingComparator(newest);
    requestsReceived_->sortUsingComparator(newest);
    newFriendRequestReceivedCount_ = std::min(newFriendRequestReceivedCount_, friendRequestMessageCount_);
    newFriends = static_cast<int64_t>(dictNewFriends_->count());
  }
  if (newFriends == 0) return;
  Weak<SocialManager> weak = std::static_pointer_cast<SocialManager>(self());
  fetchMessageWithMessageType_Start_count_complate_failed(
      12, 0, static_cast<NSInteger>(newFriends),
      [weak](const Ref<NSDictionary>& answer) {
        auto me = weak.lock();
        if (!me) return;
        std::set<std::string> accepted;
        if (auto messages = as<NSArray>(answer->objectForKey("messages"_ns)))
          for (const id& m : *messages) {
            auto params = as<NSDictionary>(as<NSDictionary>(m) ? as<NSDictionary>(m)->objectForKey("action_params"_ns) : nullptr);
            if (params && int64Or(params->objectForKey("accepted"_ns), 0) == 1)
              if (auto f = IDText(params->objectForKey("friend_id"_ns))) accepted.insert(f->utf8());
          }
        std::lock_guard lock(me->mutex_);
        for (auto keys = me->dictNewFriends_->allKeys(); const id& key : *keys)
          if (!accepted.count(Text(as<NSString>(key)))) me->dictNewFriends_->removeObjectForKey(key);
      },
      nullptr);
}

Ref<NSArray> SocialManager::needUserCardIds() {
  auto out = NSMutableArray::array();
  auto hub = hub_.lock();
  auto cards = hub ? hub->userCardManager() : nullptr;
  std::lock_guard lock(mutex_);
  for (const id& e : *friendData_)
    if (auto uid = IDText(as<NSDictionary>(e)->objectForKey("user_id"_ns)))
      if (!cards || !cards->getUserCardByUserId(uid)) out->addObject(uid);
  return out;
}

int64_t SocialManager::friendsCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int64_t>(friends_->count());
}
int64_t SocialManager::friendRequestReceivedCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int64_t>(requestsReceived_->count());
}
Ref<NSDictionary> SocialManager::getFriendByIndex(NSUInteger i) const {
  std::lock_guard lock(mutex_);
  return i < friends_->count() ? as<NSDictionary>(friends_->objectAtIndex(i)) : nullptr;
}
Ref<NSDictionary> SocialManager::getRequestSendByIndex(NSUInteger i) const {
  std::lock_guard lock(mutex_);
  return i < requestsSent_->count() ? as<NSDictionary>(requestsSent_->objectAtIndex(i)) : nullptr;
}
Ref<NSDictionary> SocialManager::getRequestReceivedByIndex(NSUInteger i) const {
  std::lock_guard lock(mutex_);
  return i < requestsReceived_->count() ? as<NSDictionary>(requestsReceived_->objectAtIndex(i)) : nullptr;
}

bool SocialManager::isFriendRequestSent(const Ref<NSString>& userID) const {
  if (!userID) return false;
  std::lock_guard lock(mutex_);
  for (const id& e : *requestsSent_) {
    auto record = as<NSDictionary>(e);
    if (Text(IDText(record->objectForKey("user_id"_ns))) != userID->utf8()) continue;
    id stamp = record->objectForKey("time_stamp"_ns);
    if (!stamp) return true;
    // A request may go again a day later.
    return Now() < static_cast<double>(Whole(stamp)) + 86400;
  }
  return false;
}

bool SocialManager::isFrinedRequestReceived(const Ref<NSString>& userID) const {
  if (!userID) return false;
  std::lock_guard lock(mutex_);
  for (const id& e : *requestsReceived_)
    if (Text(IDText(as<NSDictionary>(e)->objectForKey("user_id"_ns))) == userID->utf8()) return true;
  return false;
}

Ref<NSDictionary> SocialManager::getFriendByUserId(const Ref<NSString>& userID) const {
  if (!userID) return nullptr;
  std::lock_guard lock(mutex_);
  return as<NSDictionary>(dictFriends_->objectForKey(userID));
}
bool SocialManager::isMyFriend(const Ref<NSString>& userID) const { return getFriendByUserId(userID) != nullptr; }

// ------------------------------------------------------------------ unread

void SocialManager::checkUnreadMessagesIfNeed() {
  if (signedIn() && Now() > nextUpdateTime()) checkUnreadMessages();
}

void SocialManager::checkUnreadMessages() {
  if (!signedIn()) return;
  {
    std::lock_guard lock(mutex_);
    nextUpdateTime_ = Now() + checkInterval();
  }
  Weak<SocialManager> weak = std::static_pointer_cast<SocialManager>(self());
  checkUnreadMessages_withMessageId_complete(11, latestFriendRequestMessageID(), [weak](const Ref<NSString>& threshold, int64_t count) {
    auto me = weak.lock();
    if (!me) return;
    bool fetch = false;
    {
      std::lock_guard lock(me->mutex_);
      me->friendRequestMessageCount_ = count;
      const std::string t = Text(threshold);
      if (t != Text(me->latestFriendRequestMessageID_)) {
        me->latestFriendRequestMessageID_ = threshold ? threshold : NSString::string();
        fetch = count > 0 && !t.empty();
      }
    }
    if (fetch) me->fetchNewFans(count);
  });
}

void SocialManager::checkUnreadMessages_withMessageId_complete(NSInteger type, const Ref<NSString>& messageID,
                                                               std::function<void(const Ref<NSString>&, int64_t)> complete) {
  {
    std::lock_guard lock(mutex_);
    nextUpdateTime_ = Now() + checkInterval();
  }
  if (!signedIn()) return;
  {
    std::lock_guard lock(mutex_);
    ++requests_;
  }
  Fields query{{"message_type", std::to_string(static_cast<long>(type))}};
  if (messageID && messageID->length() > 0) query.push_back({"message_id", messageID->utf8()});
  auto me = std::static_pointer_cast<SocialManager>(self());
  auto url = QVServerURL::sharedInstance()->messageBoxCountAPI();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [me, url, query, complete] {
    Reply r = me->request(url, query, false, true, 0);
    dispatch_async(dispatch_get_main_queue(), [me, r, complete] {
      if (r.status >= 400 || !r.json || r.result() != 0) return;
      if (complete) complete(textOf(r.json->objectForKey("deletion_threshold"_ns)), int64Or(r.json->objectForKey("count"_ns)));
      const double interval = doubleOr(r.json->objectForKey("interval"_ns), 0);
      if (interval > 60) {
        setCheckInterval(interval);
        std::lock_guard lock(me->mutex_);
        me->nextUpdateTime_ = Now() + interval;
      }
    });
  });
}

void SocialManager::fetchNewFans(int64_t count) {
  Weak<SocialManager> weak = std::static_pointer_cast<SocialManager>(self());
  fetchMessageWithMessageType_Start_count_complate_failed(11, 0, static_cast<NSInteger>(count), [weak](const Ref<NSDictionary>& answer) {
    auto me = weak.lock();
    if (!me) return;
    me->applyNewFans(as<NSArray>(answer->objectForKey("messages"_ns)));
    NSNotificationCenter::defaultCenter()->postNotificationName_object(Ref<NSString>(FriendBoxUnreadCountChange), me);
  }, nullptr);
}

void SocialManager::applyNewFans(const Ref<NSArray>& messages) {
  std::lock_guard lock(mutex_);
  if (messages && messages->count() > 0)
    if (auto first = as<NSDictionary>(messages->objectAtIndex(0)))
      if (auto mid = textOf(first->objectForKey("message_id"_ns))) latestFriendRequestMessageID_ = mid;
  newFriendRequestReceivedCount_ = 0;
  if (!messages) return;
  for (const id& m : *messages) {
    auto params = as<NSDictionary>(m) ? as<NSDictionary>(as<NSDictionary>(m)->objectForKey("action_params"_ns)) : nullptr;
    auto uid = params ? IDText(params->objectForKey("user_id"_ns)) : nullptr;
    if (!uid) continue;
    dictNewFriends_->setObject_forKey(params, uid);
    ++newFriendRequestReceivedCount_;
  }
}

void SocialManager::fetchMessageWithMessageType_Start_count_complate_failed(NSInteger type, NSInteger start,
                                                                            NSInteger count, AnswerBlock complete,
                                                                            Block failed) {
  auto me = std::static_pointer_cast<SocialManager>(self());
  auto url = QVServerURL::sharedInstance()->messageBoxRemindAPI();
  Fields query{{"message_type", std::to_string(static_cast<long>(type))},
               {"start", std::to_string(static_cast<long>(start))},
               {"count", std::to_string(static_cast<long>(count))}};
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [me, url, query, complete, failed] {
    Reply r = me->request(url, query, false, true, 0);
    dispatch_async(dispatch_get_main_queue(), [r, complete, failed] {
      // A status of 400 or more is reported as the failure it is.
      if (r.status >= 400 || !r.json || r.result() != 0 || r.transport) {
        if (failed) failed();
      } else if (complete) {
        complete(r.json);
      }
    });
  });
}

void SocialManager::readAllForMessageType_andLatestMessageId_withComplete(NSInteger type, const Ref<NSString>& messageID,
                                                                          std::function<void(bool)> complete) {
  save();
  NSNotificationCenter::defaultCenter()->postNotificationName_object(Ref<NSString>(FriendBoxUnreadCountChange), self());
  if (!messageID || messageID->length() == 0) return;
  auto me = std::static_pointer_cast<SocialManager>(self());
  auto url = QVServerURL::sharedInstance()->messageBoxCountAPI();
  Fields fields{{"deletion_threshold", messageID->utf8()}, {"message_type", std::to_string(static_cast<long>(type))}};
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [me, url, fields, complete] {
    Reply r = me->request(url, fields, true, false, 2);
    const bool ok = r.json && r.result() == 0;
    dispatch_async(dispatch_get_main_queue(), [ok, complete] {
      if (complete) complete(ok);
    });
  });
}

void SocialManager::readAllForFriendRequest() {
  Ref<NSString> id;
  {
    std::lock_guard lock(mutex_);
    if (dictNewFriends_->count() == 0 || Text(latestFriendRequestMessageID_).empty()) return;
    id = latestFriendRequestMessageID_;
  }
  if (!signedIn()) return;
  {
    std::lock_guard lock(mutex_);
    newFriendRequestReceivedCount_ = 0;
  }
  readAllForMessageType_andLatestMessageId_withComplete(11, id, [](bool) {});
}

void SocialManager::readAllForFriendResponse() {
  if (!signedIn()) return;
  Ref<NSString> id;
  {
    std::lock_guard lock(mutex_);
    dictNewFriends_->removeAllObjects();
    id = latestFriendResponseMessageID_;
  }
  Weak<SocialManager> weak = std::static_pointer_cast<SocialManager>(self());
  readAllForMessageType_andLatestMessageId_withComplete(12, id, [weak](bool ok) {
    auto me = weak.lock();
    if (!me || !ok) return;
    std::lock_guard lock(me->mutex_);
    me->latestFriendResponseMessageID_ = NSString::string();
  });
}

void SocialManager::resetNewFriendCount() {
  {
    std::lock_guard lock(mutex_);
    dictNewFriends_->removeAllObjects();
  }
  readAllForFriendResponse();
}

void SocialManager::resetNewFriendRequestReceivedCount() {
  {
    std::lock_guard lock(mutex_);
    newFriendRequestReceivedCount_ = 0;
  }
  readAllForFriendRequest();
}

bool SocialManager::friendHasBeenViewed(const Ref<NSString>& userID) {
  {
    std::lock_guard lock(mutex_);
    if (!userID || !dictNewFriends_->objectForKey(userID)) return false;
    dictNewFriends_->removeObjectForKey(userID);
  }
  save();
  return true;
}

void SocialManager::clearAllNewFriends() {
  {
    std::lock_guard lock(mutex_);
    if (dictNewFriends_->count() == 0) return;
    dictNewFriends_->removeAllObjects();
  }
  save();
}

bool SocialManager::isNewFriend(const Ref<NSString>& userID) const {
  std::lock_guard lock(mutex_);
  return userID && dictNewFriends_->objectForKey(userID);
}
int64_t SocialManager::newFriendCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int64_t>(dictNewFriends_->count());
}
int64_t SocialManager::newFriendRequestReceivedCount() const {
  std::lock_guard lock(mutex_);
  return newFriendRequestReceivedCount_;
}

void SocialManager::filterCachedNewFriends(const Ref<NSArray>& followers) {
  std::set<std::string> still;
  if (followers)
    for (const id& f : *followers)
      if (auto d = as<NSDictionary>(f))
        if (auto uid = IDText(d->objectForKey("user_id"_ns))) still.insert(uid->utf8());
  auto me = std::static_pointer_cast<SocialManager>(self());
  onMain([me, still] {
    bool removed = false;
    {
      std::lock_guard lock(me->mutex_);
      for (auto keys = me->dictNewFriends_->allKeys(); const id& key : *keys)
        if (!still.count(Text(as<NSString>(key)))) {
          me->dictNewFriends_->removeObjectForKey(key);
          removed = true;
        }
    }
    if (removed) me->save();
  });
}

// ------------------------------------------------------------------ summary

Ref<NSDictionary> SocialManager::friendSummary_error(const Ref<NSString>& userID, Ref<NSError>* error) {
  auto mine = myID();
  auto who = userID ? userID : mine;
  auto answer = ask(QVServerURL::sharedInstance()->friendSummary(), {{"friend_id", Text(who)}}, false, error);
  if (!answer) return nullptr;
  if (signedIn() && mine && Text(mine) == Text(who)) {
    auto me = std::static_pointer_cast<SocialManager>(self());
    onMain([me, answer] { me->updateMySummary(answer); });
  }
  return answer;
}

void SocialManager::asyncFriendSummary_complete_failed(const Ref<NSString>& userID, AnswerBlock complete, ErrorBlock failed) {
  async<Ref<NSDictionary>>([userID](SocialManager& m, Ref<NSError>* e) { return m.friendSummary_error(userID, e); },
                           std::move(complete), std::move(failed));
}

void SocialManager::asyncMySummary_failed(AnswerBlock complete, ErrorBlock failed) {
  if (!signedIn()) return;
  asyncFriendSummary_complete_failed(myID(), std::move(complete), std::move(failed));
}

void SocialManager::updateMySummary(const Ref<NSDictionary>& summary) {
  if (!summary) return;
  bool changed = false;
  {
    std::lock_guard lock(mutex_);
    if (!mySummary_->isEqualToDictionary(summary)) {
      mySummary_ = as<NSMutableDictionary>(summary->mutableCopy());
      changed = true;
    }
  }
  if (changed) save();
  // An answer without an introduction reads as an empty one.
  auto intro = textOf(summary->objectForKey("intro"_ns));
  if (!intro) intro = NSString::string();
  auto hub = hub_.lock();
  if (auto settings = hub ? hub->accountSetting() : nullptr) {
    auto signature = settings->signatrue();
    if (!signature || !signature->isEqualToString(intro)) {
      settings->setSignatrue(intro);
      settings->saveAccountInfo();
    }
  }
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(Ref<NSString>(kMySummaryUpdatedNotification),
                                                                              nullptr, mySummary());
}

Ref<NSDictionary> SocialManager::getMySummary() {
  {
    std::lock_guard lock(mutex_);
    if (mySummary_->count() > 0) return NSDictionary::dictionaryWithDictionary(mySummary_);
  }
  auto hub = hub_.lock();
  if (signedIn() && hub && hub->accountSetting() && hub->accountSetting()->isVkAccount()) asyncMySummary_failed(nullptr, nullptr);
  return nullptr;
}

int64_t SocialManager::getMyFollowingCount() const {
  std::lock_guard lock(mutex_);
  return int64Or(mySummary_->objectForKey("following_count"_ns));
}
int64_t SocialManager::getMyFollowerCount() const {
  std::lock_guard lock(mutex_);
  return int64Or(mySummary_->objectForKey("follower_count"_ns));
}

bool SocialManager::amIVkAccount() {
  auto hub = AccountManager::sharedManager();
  return hub && hub->isLoggedIn() && hub->accountSetting() && hub->accountSetting()->isVkAccount();
}

Ref<NSDictionary> SocialManager::updatePrivilege_publishPrivilege_error(NSUInteger kind, NSUInteger value, Ref<NSError>* error) {
  if (!amIVkAccount()) return nullptr;
  auto server = QVServerURL::sharedInstance();
  Ref<NSString> url;
  const char* key = nullptr;
  switch (kind) {
    case 1: url = server->socialPublishNote(), key = "note_privilege"; break;
    case 2: url = server->socialPublishFavourites(), key = "favourite_privilege"; break;
    case 3: url = server->socialPublishReadStat(), key = "readstat_privilege"; break;
    default: return nullptr;
  }
  auto answer = ask(url, {{"type", std::to_string(static_cast<unsigned long long>(value))}}, false, error);
  if (!answer) return nullptr;
  auto copy = as<NSMutableDictionary>(mySummary()->mutableCopy());
  copy->setObject_forKey(NSNumber::numberWithUnsignedLongLong(value), nsstr(key));
  auto me = std::static_pointer_cast<SocialManager>(self());
  onMain([me, copy] { me->updateMySummary(copy); });
  return answer;
}

void SocialManager::asyncUpdatePublishPrivilege_publishPrivilege_complete_failed(NSUInteger kind, NSUInteger value,
                                                                                 AnswerBlock complete, ErrorBlock failed) {
  async<Ref<NSDictionary>>(
      [kind, value](SocialManager& m, Ref<NSError>* e) { return m.updatePrivilege_publishPrivilege_error(kind, value, e); },
      std::move(complete), std::move(failed));
}

void SocialManager::publishDigest_complete_failed(bool published, AnswerBlock complete, Block failed) {
  if (!amIVkAccount()) return;
  auto me = std::static_pointer_cast<SocialManager>(self());
  auto url = QVServerURL::sharedInstance()->socialPublishNote();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [me, url, published, complete, failed] {
    Reply r = me->request(url, {{"published", published ? "1" : "0"}}, true, false, 0);
    dispatch_async(dispatch_get_main_queue(), [me, r, published, complete, failed] {
      // A status of 400 or more fails as an unreadable answer does.
      if (r.status >= 400 || !r.json || r.result() != 0) {
        if (failed) failed();
        return;
      }
      if (me->digestsPublished_ != published) {
        me->digestsPublished_ = published;
        me->save();
      }
      if (complete) complete(r.json);
    });
  });
}

void SocialManager::publishFavourite_complete_failed(bool published, AnswerBlock complete, Block failed) {
  if (!amIVkAccount()) return;
  auto me = std::static_pointer_cast<SocialManager>(self());
  auto url = QVServerURL::sharedInstance()->socialPublishFavourites();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [me, url, published, complete, failed] {
    Reply r = me->request(url, {{"published", published ? "1" : "0"}}, true, false, 2);
    dispatch_async(dispatch_get_main_queue(), [me, r, published, complete, failed] {
      if (r.status >= 400 || !r.json || r.result() != 0) {
        if (failed) failed();
        return;
      }
      if (me->favouritePublished_ != published) {
        me->favouritePublished_ = published;
        me->save();
      }
      if (complete) complete(r.json);
    });
  });
}

void SocialManager::updatePublishSettingWithComplete_failed(AnswerBlock complete, Block failed) {
  auto me = std::static_pointer_cast<SocialManager>(self());
  auto url = QVServerURL::sharedInstance()->socialGetAuthority();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [me, url, complete, failed] {
    Reply r = me->request(url, {}, true, false, 2);
    dispatch_async(dispatch_get_main_queue(), [me, r, complete, failed] {
      if (r.status >= 400 || !r.json || r.result() != 0) {
        if (failed) failed();
        return;
      }
      const bool note = boolOr(r.json->objectForKey("publish_note"_ns)),
                 fav = boolOr(r.json->objectForKey("publish_favourite"_ns));
      const bool changed = note != me->digestsPublished_ || fav != me->favouritePublished_;
      me->digestsPublished_ = note;
      me->favouritePublished_ = fav;
      if (changed) me->save();
      if (complete) complete(r.json);
    });
  });
}

bool SocialManager::digestsPublished() const { return digestsPublished_; }
bool SocialManager::favouritePublished() const { return favouritePublished_; }

// ------------------------------------------------------------------ follows

bool SocialManager::followFriend_error(const Ref<NSString>& userID, Ref<NSError>* error) {
  return ask(QVServerURL::sharedInstance()->friendFollow(), {{"friend_id", Text(userID)}}, false, error) != nullptr;
}
bool SocialManager::unfollowFriend_error(const Ref<NSString>& userID, Ref<NSError>* error) {
  return ask(QVServerURL::sharedInstance()->friendUnfollow(), {{"friend_id", Text(userID)}}, false, error) != nullptr;
}

void SocialManager::asyncFollowFriend_complete_failed(const Ref<NSString>& userID, Block complete, ErrorBlock failed) {
  async<Ref<NSNumber>>([userID](SocialManager& m, Ref<NSError>* e) { return m.followFriend_error(userID, e) ? box(true) : nullptr; },
                       [complete](const Ref<NSNumber>&) { if (complete) complete(); }, std::move(failed));
}
void SocialManager::asyncUnfollowFriend_complete_failed(const Ref<NSString>& userID, Block complete, ErrorBlock failed) {
  async<Ref<NSNumber>>([userID](SocialManager& m, Ref<NSError>* e) { return m.unfollowFriend_error(userID, e) ? box(true) : nullptr; },
                       [complete](const Ref<NSNumber>&) { if (complete) complete(); }, std::move(failed));
}

void SocialManager::asyncFollowFriends_complete_failed(const Ref<NSArray>& userIDs, Block complete, ErrorBlock failed) {
  async<Ref<NSNumber>>(
      [userIDs](SocialManager& m, Ref<NSError>* e) -> Ref<NSNumber> {
        bool last = false;
        if (userIDs)
          for (const id& u : *userIDs) last = m.followFriend_error(IDText(u), e);
        return last ? box(true) : nullptr;
      },
      [complete](const Ref<NSNumber>&) { if (complete) complete(); }, std::move(failed));
}

Ref<NSDictionary> SocialManager::friendFollwing_maxId_count_error(const Ref<NSString>& userID, const Ref<NSString>& maxID,
                                                                  NSInteger count, Ref<NSError>* error) {
  Fields f{{"friend_id", Text(userID)}, {"count", std::to_string(static_cast<long>(count))}};
  if (maxID && maxID->length() > 0) f.push_back({"max_id", maxID->utf8()});
  return ask(QVServerURL::sharedInstance()->friendGetFollowings(), f, false, error);
}

Ref<NSDictionary> SocialManager::friendFollwer_maxId_count_error(const Ref<NSString>& userID, const Ref<NSString>& maxID,
                                                                 NSInteger count, Ref<NSError>* error) {
  Fields f{{"friend_id", Text(userID)}, {"count", std::to_string(static_cast<long>(count))}};
  if (maxID && maxID->length() > 0) f.push_back({"max_id", maxID->utf8()});
  auto answer = ask(QVServerURL::sharedInstance()->friendGetFollowers(), f, false, error);
  auto mine = myID();
  if (answer && signedIn() && mine && Text(mine) == Text(userID))
    filterCachedNewFriends(as<NSArray>(answer->objectForKey("follower"_ns)));
  return answer;
}

void SocialManager::asyncfriendFollwing_maxId_count_complete_failed(const Ref<NSString>& userID, const Ref<NSString>& maxID,
                                                                    NSInteger count, AnswerBlock complete, ErrorBlock failed) {
  async<Ref<NSDictionary>>(
      [userID, maxID, count](SocialManager& m, Ref<NSError>* e) { return m.friendFollwing_maxId_count_error(userID, maxID, count, e); },
      std::move(complete), std::move(failed));
}
void SocialManager::asyncfriendFollower_maxId_count_complete_failed(const Ref<NSString>& userID, const Ref<NSString>& maxID,
                                                                    NSInteger count, AnswerBlock complete, ErrorBlock failed) {
  async<Ref<NSDictionary>>(
      [userID, maxID, count](SocialManager& m, Ref<NSError>* e) { return m.friendFollwer_maxId_count_error(userID, maxID, count, e); },
      std::move(complete), std::move(failed));
}

Ref<NSDictionary> SocialManager::vipsWithError_count_error(const Ref<NSString>& maxID, NSInteger count, Ref<NSError>* error) {
  Fields f{{"count", std::to_string(static_cast<long>(count))}};
  if (maxID && maxID->length() > 0) f.push_back({"max_id", maxID->utf8()});
  return ask(QVServerURL::sharedInstance()->friendGetVips(), f, false, error);
}
Ref<NSDictionary> SocialManager::vipsRecommendationsWithError_count_error(const Ref<NSString>& maxID, NSInteger count,
                                                                          Ref<NSError>* error) {
  Fields f{{"count", std::to_string(static_cast<long>(count))}};
  if (maxID && maxID->length() > 0) f.push_back({"max_id", maxID->utf8()});
  return ask(QVServerURL::sharedInstance()->friendGetVipRecommendations(), f, false, error);
}
void SocialManager::asyncVipsWithComplete_count_complete_failed(const Ref<NSString>& maxID, NSInteger count,
                                                                AnswerBlock complete, ErrorBlock failed) {
  async<Ref<NSDictionary>>([maxID, count](SocialManager& m, Ref<NSError>* e) { return m.vipsWithError_count_error(maxID, count, e); },
                           std::move(complete), std::move(failed));
}
void SocialManager::asyncVipsRecommendationsComplete_count_complete_failed(const Ref<NSString>& maxID, NSInteger count,
                                                                           AnswerBlock complete, ErrorBlock failed) {
  async<Ref<NSDictionary>>(
      [maxID, count](SocialManager& m, Ref<NSError>* e) { return m.vipsRecommendationsWithError_count_error(maxID, count, e); },
      std::move(complete), std::move(failed));
}

// ------------------------------------------------------------------ feeds

Ref<NSDictionary> SocialManager::userIconsForList_userIdKey(const Ref<NSArray>& list, const Ref<NSString>& key) {
  return userIconsForList_userIdKey_toUserIdKey(list, key, nullptr);
}

Ref<NSDictionary> SocialManager::userIconsForList_userIdKey_toUserIdKey(const Ref<NSArray>& list, const Ref<NSString>& key,
                                                                        const Ref<NSString>& toKey) {
  auto ids = NSMutableArray::array();
  std::set<std::string> seen;
  auto take = [&](const id& v) {
    if (auto t = IDText(v); t && seen.insert(t->utf8()).second) ids->addObject(t);
  };
  if (list)
    for (const id& e : *list) {
      auto d = as<NSDictionary>(e);
      if (!d || !d->objectForKey(key)) continue;
      take(d->objectForKey(key));
      if (toKey && d->objectForKey(toKey)) take(d->objectForKey(toKey));
    }
  return CardsByID(FetchCards(ids));
}

Ref<NSDictionary> SocialManager::feedAnswer(const Ref<NSString>& url, const Fields& fields, const char* listKey,
                                            const char* key, const char* toKey, Ref<NSError>* error) const {
  auto answer = ask(url, fields, false, error);
  if (!answer) return nullptr;
  auto copy = as<NSMutableDictionary>(answer->mutableCopy());
  auto list = as<NSArray>(answer->objectForKey(nsstr(listKey)));
  copy->setObject_forKey(userIconsForList_userIdKey_toUserIdKey(list ? list : NSArray::array(), nsstr(key),
                                                                toKey ? nsstr(toKey) : nullptr),
                         "icons"_ns);
  return copy;
}

Ref<NSDictionary> SocialManager::feedsWithStartId_count_error(const Ref<NSString>& startID, NSInteger count, Ref<NSError>* error) {
  auto hub = hub_.lock();
  if (!signedIn() || !hub->accountSetting() || !hub->accountSetting()->isVkAccount()) {
    if (error) *error = Error(1);
    return nullptr;
  }
  Fields f{{"count", std::to_string(static_cast<long>(count))}};
  if (startID) f.push_back({"feed_id", startID->utf8()});
  return feedAnswer(QVServerURL::sharedInstance()->feedOwn(), f, "feeds", "user_id", nullptr, error);
}

Ref<NSDictionary> SocialManager::feedsWithFriendId_startId_count_error(const Ref<NSString>& userID, const Ref<NSString>& startID,
                                                                       NSInteger count, Ref<NSError>* error) {
  return feedsWithFriendId_startId_count_startFromNext_error(userID, startID, count, true, error);
}

Ref<NSDictionary> SocialManager::feedsWithFriendId_startId_count_startFromNext_error(const Ref<NSString>& userID,
                                                                                     const Ref<NSString>& startID,
                                                                                     NSInteger count, bool startFromNext,
                                                                                     Ref<NSError>* error) {
  Fields f{{"friend_id", Text(userID)}, {"count", std::to_string(static_cast<long>(count))}};
  if (startID) f.push_back({"feed_id", startID->utf8()});
  f.push_back({"start_from_next", startFromNext ? "1" : "0"});
  return feedAnswer(QVServerURL::sharedInstance()->feedGet(), f, "feeds", "user_id", nullptr, error);
}

Ref<NSDictionary> SocialManager::feedsWithBookId_feedType_orderType_startId_count_error(
    const Ref<NSString>& bookID, uint32_t feedType, uint32_t orderType, const Ref<NSString>& startID, NSInteger count,
    Ref<NSError>* error) {
  Fields f{{"book_id", Text(bookID)}, {"feed_type", std::to_string(feedType)}, {"order_type", std::to_string(orderType)},
           {"count", std::to_string(static_cast<long>(count))}};
  if (startID) f.push_back({"feed_id", startID->utf8()});
  return feedAnswer(QVServerURL::sharedInstance()->feedGetWithBook(), f, "feeds", "user_id", nullptr, error);
}

Ref<NSDictionary> SocialManager::topCommentsWithStartId_count_error(const Ref<NSString>& startID, NSInteger count,
                                                                    Ref<NSError>* error) {
  Fields f{{"count", std::to_string(static_cast<long>(count))}};
  if (startID) f.push_back({"feed_id", startID->utf8()});
  f.push_back({"order_type", "0"});
  return feedAnswer(QVServerURL::sharedInstance()->feedTopComments(), f, "feeds", "user_id", nullptr, error);
}

Ref<NSDictionary> SocialManager::feedReplyWithFeedId_startId_count_error(const Ref<NSString>& feedID,
                                                                         const Ref<NSString>& startID, NSInteger count,
                                                                         Ref<NSError>* error) {
  Fields f{{"feed_id", Text(feedID)}, {"count", std::to_string(static_cast<long>(count))}};
  if (startID) f.push_back({"reply_id", startID->utf8()});
  return feedAnswer(QVServerURL::sharedInstance()->feedReply(), f, "reply", "user_id", "to_user_id", error);
}

Ref<NSArray> SocialManager::feedVoterWithFeedId_hasIcon_error(const Ref<NSString>& feedID, bool hasIcon, Ref<NSError>* error) {
  auto answer = ask(QVServerURL::sharedInstance()->feedVoterGet(), {{"feed_id", Text(feedID)}, {"count", "500"}}, false, error);
  if (!answer) return nullptr;
  return votersFrom(as<NSArray>(answer->objectForKey("useful"_ns)), as<NSArray>(answer->objectForKey("vip"_ns)), hasIcon);
}

Ref<NSArray> SocialManager::votersFrom(const Ref<NSArray>& useful, const Ref<NSArray>& vip, bool hasIcon) {
  std::set<std::string> featured;
  if (vip)
    for (const id& v : *vip)
      if (auto t = IDText(v)) featured.insert(t->utf8());
  auto out = NSMutableArray::array();
  const NSUInteger n = useful ? useful->count() : 0;
  for (int batch = 0; batch < kMaxVoterBatches; ++batch) {
    const NSUInteger start = static_cast<NSUInteger>(batch) * kCardBatch;
    if (start >= n) break;
    auto ids = NSMutableArray::array();
    for (NSUInteger i = start; i < std::min<NSUInteger>(n, start + kCardBatch); ++i)
      if (auto t = IDText(useful->objectAtIndex(i))) ids->addObject(t);
    auto cards = hasIcon ? CardsByID(FetchCards(ids)) : NSMutableDictionary::dictionary();
    for (const id& u : *ids) {
      auto uid = as<NSString>(u);
      const bool isVip = featured.count(uid->utf8()) > 0;
      if (hasIcon) {
        auto card = as<NSDictionary>(cards->objectForKey(uid));
        auto icon = card ? as<NSString>(card->objectForKey("velchatIcon"_ns)) : nullptr;
        if (!icon || icon->length() == 0) continue;
        auto copy = as<NSMutableDictionary>(card->mutableCopy());
        copy->setObject_forKey(uid, "user_id"_ns);
        copy->setObject_forKey(box(isVip), "is_vip"_ns);
        out->addObject(copy);
      } else {
        out->addObject(NSDictionary::of({{"user_id"_ns, uid}, {"is_vip"_ns, box(isVip)}}));
      }
    }
  }
  return out;
}

#define SOCIAL_ASYNC_FEED(call) \
  async<Ref<NSDictionary>>([=](SocialManager& m, Ref<NSError>* e) { return m.call; }, \
                           [complete](const Ref<NSDictionary>& r) { if (complete) complete(r); }, std::move(failed))

void SocialManager::asyncFeedsWithStartId_count_complete_failed(const Ref<NSString>& startID, NSInteger count,
                                                                ObjectBlock complete, ErrorBlock failed) {
  SOCIAL_ASYNC_FEED(feedsWithStartId_count_error(startID, count, e));
}
void SocialManager::asyncFeedsWithFriendId_startId_count_complete_failed(const Ref<NSString>& userID,
                                                                         const Ref<NSString>& startID, NSInteger count,
                                                                         ObjectBlock complete, ErrorBlock failed) {
  SOCIAL_ASYNC_FEED(feedsWithFriendId_startId_count_error(userID, startID, count, e));
}
void SocialManager::asyncFeedsWithBookId_feedType_orderType_startId_count_complete_failed(
    const Ref<NSString>& bookID, uint32_t feedType, uint32_t orderType, const Ref<NSString>& startID, NSInteger count,
    ObjectBlock complete, ErrorBlock failed) {
  SOCIAL_ASYNC_FEED(feedsWithBookId_feedType_orderType_startId_count_error(bookID, feedType, orderType, startID, count, e));
}
void SocialManager::asyncFeedWithFeedId_userId_complete_failed(const Ref<NSString>& feedID, const Ref<NSString>& userID,
                                                               ObjectBlock complete, ErrorBlock failed) {
  SOCIAL_ASYNC_FEED(feedsWithFriendId_startId_count_startFromNext_error(userID, feedID, 1, false, e));
}
void SocialManager::asyncTopCommentsWithStartId_count_complete_failed(const Ref<NSString>& startID, NSInteger count,
                                                                      ObjectBlock complete, ErrorBlock failed) {
  SOCIAL_ASYNC_FEED(topCommentsWithStartId_count_error(startID, count, e));
}
void SocialManager::asyncFeedReplyWithFeedId_startId_count_complete_failed(const Ref<NSString>& feedID,
                                                                           const Ref<NSString>& startID, NSInteger count,
                                                                           ObjectBlock complete, ErrorBlock failed) {
  SOCIAL_ASYNC_FEED(feedReplyWithFeedId_startId_count_error(feedID, startID, count, e));
}
#undef SOCIAL_ASYNC_FEED

void SocialManager::asyncFeedVoterWithFeedId_hasIcon_complete_failed(const Ref<NSString>& feedID, bool hasIcon,
                                                                     ObjectBlock complete, ErrorBlock failed) {
  async<Ref<NSArray>>([=](SocialManager& m, Ref<NSError>* e) { return m.feedVoterWithFeedId_hasIcon_error(feedID, hasIcon, e); },
                      [complete](const Ref<NSArray>& r) { if (complete) complete(r); }, std::move(failed));
}

Ref<NSArray> SocialManager::getFriendNotes(const Ref<NSString>& userID) {
  auto answer = ask(QVServerURL::sharedInstance()->socialFriendNotes(), {{"friend_id", Text(userID)}}, false, nullptr);
  auto items = answer ? as<NSArray>(answer->objectForKey("items"_ns)) : nullptr;
  if (!answer) return nullptr;
  return friendNotesFromItems(items);
}

Ref<NSArray> SocialManager::friendNotesFromItems(const Ref<NSArray>& items) {
  auto out = NSMutableArray::array();
  if (!items) return out;
  for (const id& e : *items) {
    auto item = as<NSDictionary>(e);
    if (!item) continue;
    auto text = [&](const char* k) {
      auto t = textOf(item->objectForKey(nsstr(k)));
      return t ? t : NSString::string();
    };
    Ref<NSString> when = NSString::string();
    if (id t = item->objectForKey("last_update_time"_ns); as<NSNumber>(t) || as<NSString>(t)) {
      time_t whole = static_cast<time_t>(Whole(t));
      struct tm tm {};
      localtime_r(&whole, &tm);
      char buf[32];
      strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
      when = NSString::fromUTF8(buf);
    }
    out->addObject(NSDictionary::of({{"author"_ns, text("author")},
                                     {"editor"_ns, text("editor")},
                                     {"book_id"_ns, text("book_id")},
                                     {"book_title"_ns, text("book_name")},
                                     {"bookmark_count"_ns, box(0)},
                                     {"comment_count"_ns, item->objectForKey("count"_ns) ? item->objectForKey("count"_ns) : NSString::string()},
                                     {"cover_url"_ns, text("link_cover")},
                                     {"lastupdatetime"_ns, when},
                                     {"version"_ns, box(0)}}));
  }
  return out;
}

Ref<NSDictionary> SocialManager::getFriendNote_bookId(const Ref<NSString>& userID, const Ref<NSString>& bookID) {
  auto answer = ask(QVServerURL::sharedInstance()->socialFrinedBookNote(),
                    {{"friend_id", Text(userID)}, {"book_id", Text(bookID)}}, false, nullptr);
  auto items = answer ? as<NSArray>(answer->objectForKey("items"_ns)) : nullptr;
  return items && items->count() > 0 ? as<NSDictionary>(items->objectAtIndex(0)) : nullptr;
}

Ref<NSArray> SocialManager::friendReadStat_withError(const Ref<NSString>& userID, Ref<NSError>* error) {
  auto answer = ask(QVServerURL::sharedInstance()->socialFriendReadStat(), {{"friend_id", Text(userID)}}, false, error);
  return answer ? as<NSArray>(answer->objectForKey("items"_ns)) : nullptr;
}
Ref<NSArray> SocialManager::friendFavourites_withError(const Ref<NSString>& userID, Ref<NSError>* error) {
  auto answer = ask(QVServerURL::sharedInstance()->socialFriendFavourites(), {{"friend_id", Text(userID)}}, false, error);
  return answer ? as<NSArray>(answer->objectForKey("items"_ns)) : nullptr;
}

Ref<NSDictionary> SocialManager::friendFeedsSummary_withError(const Ref<NSString>& userID, Ref<NSError>* error) {
  Reply r = request(QVServerURL::sharedInstance()->feedSummary(), {{"friend_id", Text(userID)}}, false, true, 2);
  if (r.status >= 400 || !r.json || r.result() != 0) {
    // Reported as its sister operations report.
    fill(r, error);
    return nullptr;
  }
  return r.json;
}

Ref<NSArray> SocialManager::verifyVkIds_error(const Ref<NSArray>& ids, Ref<NSError>* error) {
  auto confirmed = NSMutableArray::array();
  const NSUInteger n = ids ? ids->count() : 0;
  for (NSUInteger start = 0;; start += kVerifyBatch) {
    std::string joined;
    for (NSUInteger i = start; i < std::min<NSUInteger>(n, start + kVerifyBatch); ++i)
      if (auto t = IDText(ids->objectAtIndex(i))) joined += (joined.empty() ? "" : ",") + t->utf8();
    if (joined.empty()) return confirmed;
    Reply r = request(QVServerURL::sharedInstance()->friendVerifyVkId(), {{"friend_id", joined}}, true, false, 2);
    if (r.status >= 400) {
      fill(r, error);
      return confirmed;
    }
    if (!r.json || r.result() != 0) {
      fill(r, error);
      return nullptr;
    }
    if (auto items = as<NSArray>(r.json->objectForKey("items"_ns))) confirmed->addObjectsFromArray(items);
  }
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

// The social client's friends: requests made, accepted, removed and
// refused, the friend lists the records make, and their look-ups.
#include "Classes/SNS/Header/SocialManager.h"

#include <set>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/UserCard/Header/UserCardManager.h"
#include "Classes/SNS/SocialManagerSupport.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"

using namespace social_manager;

void SocialManager::addFriend(const Ref<NSDictionary>& record) {
  auto uid = record ? idTextOf(record->objectForKey("user_id"_ns)) : nullptr;
  if (!uid || isMyFriend(uid)) return;
  {
    std::lock_guard lock(mutex_);
    Ref<NSDictionary> received;
    for (const id& e : *requestsReceived_)
      if (Utf8(idTextOf(as<NSDictionary>(e)->objectForKey("user_id"_ns))) == uid->utf8()) received = as<NSDictionary>(e);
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
    const double now = NowSeconds();
    onMain([me, userID, now] {
      {
        std::lock_guard lock(me->mutex_);
        Ref<NSMutableDictionary> sent;
        for (const id& e : *me->requestsSent_)
          if (Utf8(idTextOf(as<NSDictionary>(e)->objectForKey("user_id"_ns))) == userID->utf8()) sent = as<NSMutableDictionary>(e);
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
    Reply r = me->request(url, {{"friend_id", Utf8(userID)}}, true, true, 0);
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
    Reply r = me->request(url, {{"friend_id", Utf8(userID)}}, true, true, 0);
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
      joined += (joined.empty() ? "" : ",") + Utf8(idTextOf(as<NSDictionary>(e)->objectForKey("user_id"_ns)));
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
    Reply r = me->request(url, {{"friend_id", Utf8(userID)}}, true, true, 0);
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
  if (signedIn() && NowSeconds() > nextUpdateTime()) forceRefreshFriends();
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
      auto uid = record ? idTextOf(record->objectForKey("user_id"_ns)) : nullptr;
      if (!uid) continue;
      const int64_t type = int64Or(record->objectForKey("type"_ns), 0);
      const int64_t stamp = WholeSeconds(record->objectForKey("time_stamp"_ns));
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
      int64_t x = WholeSeconds(as<NSDictionary>(a)->objectForKey("time_stamp"_ns));
      int64_t y = WholeSeconds(as<NSDictionary>(b)->objectForKey("time_stamp"_ns));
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
              if (auto f = idTextOf(params->objectForKey("friend_id"_ns))) accepted.insert(f->utf8());
          }
        std::lock_guard lock(me->mutex_);
        for (auto keys = me->dictNewFriends_->allKeys(); const id& key : *keys)
          if (!accepted.count(Utf8(as<NSString>(key)))) me->dictNewFriends_->removeObjectForKey(key);
      },
      nullptr);
}

Ref<NSArray> SocialManager::needUserCardIds() {
  auto out = NSMutableArray::array();
  auto hub = hub_.lock();
  auto cards = hub ? hub->userCardManager() : nullptr;
  std::lock_guard lock(mutex_);
  for (const id& e : *friendData_)
    if (auto uid = idTextOf(as<NSDictionary>(e)->objectForKey("user_id"_ns)))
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
    if (Utf8(idTextOf(record->objectForKey("user_id"_ns))) != userID->utf8()) continue;
    id stamp = record->objectForKey("time_stamp"_ns);
    if (!stamp) return true;
    // A request may go again a day later.
    return NowSeconds() < static_cast<double>(WholeSeconds(stamp)) + 86400;
  }
  return false;
}

bool SocialManager::isFrinedRequestReceived(const Ref<NSString>& userID) const {
  if (!userID) return false;
  std::lock_guard lock(mutex_);
  for (const id& e : *requestsReceived_)
    if (Utf8(idTextOf(as<NSDictionary>(e)->objectForKey("user_id"_ns))) == userID->utf8()) return true;
  return false;
}

Ref<NSDictionary> SocialManager::getFriendByUserId(const Ref<NSString>& userID) const {
  if (!userID) return nullptr;
  std::lock_guard lock(mutex_);
  return as<NSDictionary>(dictFriends_->objectForKey(userID));
}
bool SocialManager::isMyFriend(const Ref<NSString>& userID) const { return getFriendByUserId(userID) != nullptr; }

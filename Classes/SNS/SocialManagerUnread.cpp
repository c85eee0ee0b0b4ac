// The social client's unread messages: the message box's counts, the new
// followers they bring, and marking them read.
#include "Classes/SNS/Header/SocialManager.h"

#include <set>

#include "Classes/SNS/SocialManagerSupport.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"

using namespace social_manager;

void SocialManager::checkUnreadMessagesIfNeed() {
  if (signedIn() && NowSeconds() > nextUpdateTime()) checkUnreadMessages();
}

void SocialManager::checkUnreadMessages() {
  if (!signedIn()) return;
  {
    std::lock_guard lock(mutex_);
    nextUpdateTime_ = NowSeconds() + checkInterval();
  }
  Weak<SocialManager> weak = std::static_pointer_cast<SocialManager>(self());
  checkUnreadMessages_withMessageId_complete(11, latestFriendRequestMessageID(), [weak](const Ref<NSString>& threshold, int64_t count) {
    auto me = weak.lock();
    if (!me) return;
    bool fetch = false;
    {
      std::lock_guard lock(me->mutex_);
      me->friendRequestMessageCount_ = count;
      const std::string t = Utf8(threshold);
      if (t != Utf8(me->latestFriendRequestMessageID_)) {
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
    nextUpdateTime_ = NowSeconds() + checkInterval();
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
        me->nextUpdateTime_ = NowSeconds() + interval;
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
    auto uid = params ? idTextOf(params->objectForKey("user_id"_ns)) : nullptr;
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
    if (dictNewFriends_->count() == 0 || Utf8(latestFriendRequestMessageID_).empty()) return;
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
        if (auto uid = idTextOf(d->objectForKey("user_id"_ns))) still.insert(uid->utf8());
  auto me = std::static_pointer_cast<SocialManager>(self());
  onMain([me, still] {
    bool removed = false;
    {
      std::lock_guard lock(me->mutex_);
      for (auto keys = me->dictNewFriends_->allKeys(); const id& key : *keys)
        if (!still.count(Utf8(as<NSString>(key)))) {
          me->dictNewFriends_->removeObjectForKey(key);
          removed = true;
        }
    }
    if (removed) me->save();
  });
}

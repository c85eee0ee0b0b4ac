// The social client's summaries (the signed-in user's kept in the state
// file), the privacy settings and what is published.
#include "Classes/SNS/Header/SocialManager.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/SNS/SocialManagerSupport.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"

using namespace social_manager;

Ref<NSDictionary> SocialManager::friendSummary_error(const Ref<NSString>& userID, Ref<NSError>* error) {
  auto mine = myID();
  auto who = userID ? userID : mine;
  auto answer = ask(QVServerURL::sharedInstance()->friendSummary(), {{"friend_id", Utf8(who)}}, false, error);
  if (!answer) return nullptr;
  if (signedIn() && mine && Utf8(mine) == Utf8(who)) {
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

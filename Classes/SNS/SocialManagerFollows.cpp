// The social client's follows: following and unfollowing, the lists of
// followings and followers, and the featured readers.
#include "Classes/SNS/Header/SocialManager.h"

#include "Classes/SNS/SocialManagerSupport.h"
#include "Classes/Server/Header/QVServerURL.h"

using namespace social_manager;

bool SocialManager::followFriend_error(const Ref<NSString>& userID, Ref<NSError>* error) {
  return ask(QVServerURL::sharedInstance()->friendFollow(), {{"friend_id", Utf8(userID)}}, false, error) != nullptr;
}
bool SocialManager::unfollowFriend_error(const Ref<NSString>& userID, Ref<NSError>* error) {
  return ask(QVServerURL::sharedInstance()->friendUnfollow(), {{"friend_id", Utf8(userID)}}, false, error) != nullptr;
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
          for (const id& u : *userIDs) last = m.followFriend_error(idTextOf(u), e);
        return last ? box(true) : nullptr;
      },
      [complete](const Ref<NSNumber>&) { if (complete) complete(); }, std::move(failed));
}

Ref<NSDictionary> SocialManager::friendFollwing_maxId_count_error(const Ref<NSString>& userID, const Ref<NSString>& maxID,
                                                                  NSInteger count, Ref<NSError>* error) {
  Fields f{{"friend_id", Utf8(userID)}, {"count", std::to_string(static_cast<long>(count))}};
  if (maxID && maxID->length() > 0) f.push_back({"max_id", maxID->utf8()});
  return ask(QVServerURL::sharedInstance()->friendGetFollowings(), f, false, error);
}

Ref<NSDictionary> SocialManager::friendFollwer_maxId_count_error(const Ref<NSString>& userID, const Ref<NSString>& maxID,
                                                                 NSInteger count, Ref<NSError>* error) {
  Fields f{{"friend_id", Utf8(userID)}, {"count", std::to_string(static_cast<long>(count))}};
  if (maxID && maxID->length() > 0) f.push_back({"max_id", maxID->utf8()});
  auto answer = ask(QVServerURL::sharedInstance()->friendGetFollowers(), f, false, error);
  auto mine = myID();
  if (answer && signedIn() && mine && Utf8(mine) == Utf8(userID))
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

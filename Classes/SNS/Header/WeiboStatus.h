// The microblog's posts and accounts as its answers give them, each kept in
// a process-wide table by id so that one id stands for one object: a post
// keeps what it was first read with (only a counts answer changes its two
// counts), an account takes every new answer. Ids are 64-bit, read from
// numbers or decimal texts; a member of the wrong type counts as missing.
#pragma once

#include <cstdint>

#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/Foundation/Header/NSDate.h"
#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSObject.h"

#define SNS_PROPERTY(T, name, Name)                 \
 public:                                            \
  const T& name() const { return name##_; }         \
  void set##Name(const T& v) { name##_ = v; }       \
                                                    \
 private:                                           \
  T name##_{};

class WeiboUser : public NSObject {
  NS_CLASS(WeiboUser, NSObject)
 public:
  // nil unless the value is an object with an "id".
  static Ref<WeiboUser> userFromJsonObject(const id& json);
  static Ref<WeiboUser> addOrUpdateUser(const Ref<WeiboUser>& user);
  static Ref<WeiboUser> cachedUserByID(int64_t userID);
  // Every field but the id.
  void assign(const Ref<WeiboUser>& other);

  // The account's self-description ("description").
  Ref<NSString> description() const override { return selfDescription_; }
  void setDescription(const Ref<NSString>& s) { selfDescription_ = s; }

  SNS_PROPERTY(int64_t, userID, UserID)
  SNS_PROPERTY(Ref<NSString>, screenName, ScreenName)
  SNS_PROPERTY(Ref<NSString>, name, Name)
  SNS_PROPERTY(Ref<NSString>, location, Location)
  SNS_PROPERTY(Ref<NSString>, profileImageURL, ProfileImageURL)
  SNS_PROPERTY(Ref<NSString>, avatarLarge, AvatarLarge)
  SNS_PROPERTY(Ref<NSString>, gender, Gender)
  SNS_PROPERTY(int32_t, followersCount, FollowersCount)
  SNS_PROPERTY(int32_t, friendsCount, FriendsCount)
  SNS_PROPERTY(int32_t, statusesCount, StatusesCount)
  SNS_PROPERTY(bool, following, Following)
  SNS_PROPERTY(bool, followMe, FollowMe)
  SNS_PROPERTY(bool, verified, Verified)
  SNS_PROPERTY(Ref<NSString>, verifiedReason, VerifiedReason)
 private:
  Ref<NSString> selfDescription_;
};

class WeiboStatus : public NSObject {
  NS_CLASS(WeiboStatus, NSObject)
 public:
  // nil unless the value is an object with an "id".
  static Ref<WeiboStatus> statusFromJsonObject(const id& json);
  static Ref<WeiboStatus> statusCountsFromJsonObject(const id& json);
  // Arrays only; elements that give nil are skipped. Never nil.
  static Ref<NSMutableArray> statusListFromJsonObject(const id& json);
  static Ref<NSMutableArray> statusCountsListFromJsonObject(const id& json);
  static Ref<NSMutableArray> statusListFromJsonObject_countsOnly(const id& json, bool countsOnly);
  static Ref<WeiboStatus> addOrUpdateStatus_updateCounts(const Ref<WeiboStatus>& status, bool updateCounts);
  // "EEE MMM dd HH:mm:ss z yyyy" in English; nil when it does not match.
  static Ref<NSDate> dateFromCreatedAt(const Ref<NSString>& text);

  SNS_PROPERTY(int64_t, statusID, StatusID)
  SNS_PROPERTY(Ref<NSDate>, createdAt, CreatedAt)
  SNS_PROPERTY(Ref<NSString>, text, Text)
  SNS_PROPERTY(Ref<NSString>, source, Source)
  SNS_PROPERTY(bool, favorited, Favorited)
  SNS_PROPERTY(bool, truncated, Truncated)
  SNS_PROPERTY(int64_t, inReplyToStatusID, InReplyToStatusID)
  SNS_PROPERTY(int64_t, inReplyToUserID, InReplyToUserID)
  SNS_PROPERTY(Ref<NSString>, inReplyToScreenName, InReplyToScreenName)
  SNS_PROPERTY(int32_t, repostCount, RepostCount)
  SNS_PROPERTY(int32_t, commentsCount, CommentsCount)
  SNS_PROPERTY(Ref<WeiboUser>, user, User)
  // "retweeted_status": the status this one reposts.
  SNS_PROPERTY(Ref<WeiboStatus>, repostedStatus, RepostedStatus)
  // "status": set when this is a comment, the status commented on.
  SNS_PROPERTY(Ref<WeiboStatus>, commentedStatus, CommentedStatus)
};

namespace NSMutableArray_WeiboStatus {
// Both lists hold statuses, largest id first. The receiver becomes the
// merged list; answers the statuses of the argument that were new to it.
Ref<NSMutableArray> mergeWithWeiboStatuses(const Ref<NSMutableArray>& receiver, const Ref<NSArray>& statuses);
}  // namespace NSMutableArray_WeiboStatus

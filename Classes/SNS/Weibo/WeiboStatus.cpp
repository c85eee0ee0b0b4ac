#include "Classes/SNS/Header/WeiboStatus.h"

#include <cstring>
#include <map>
#include <mutex>

#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/SNS/SNSValues.h"

namespace {

using NSDictionary_QvAnswer::textOf;

using namespace SNSValues;

// Nested statuses past this depth are not read: an answer is not a chain of
// a thousand reposts.
constexpr int kMaxNesting = 8;

std::mutex& TableMutex() {
  static std::mutex m;
  return m;
}
std::map<int64_t, Ref<WeiboStatus>>& Statuses() {
  static auto* t = new std::map<int64_t, Ref<WeiboStatus>>();
  return *t;
}
std::map<int64_t, Ref<WeiboUser>>& Users() {
  static auto* t = new std::map<int64_t, Ref<WeiboUser>>();
  return *t;
}

id Value(const Ref<NSDictionary>& d, const char* key) { return d->objectForKey(nsstr(key)); }

Ref<WeiboStatus> ReadStatus(const id& json, int depth);

}  // namespace

Ref<WeiboUser> WeiboUser::userFromJsonObject(const id& json) {
  auto d = as<NSDictionary>(json);
  int64_t uid = 0;
  if (!d || !int64Of(Value(d, "id"), &uid)) return nullptr;
  auto u = WeiboUser::alloc();
  u->setUserID(uid);
  u->setScreenName(textOf(d, "screen_name"));
  u->setName(textOf(d, "name"));
  u->setLocation(textOf(d, "location"));
  u->setDescription(textOf(d, "description"));
  u->setProfileImageURL(textOf(d, "profile_image_url"));
  auto large = textOf(d, "avatar_large");
  if (!large && u->profileImageURL())
    large = u->profileImageURL()->stringByReplacingOccurrencesOfString_withString("/50/"_ns, "/180/"_ns);
  u->setAvatarLarge(large);
  u->setGender(textOf(d, "gender"));
  u->setFollowersCount(int32Or(Value(d, "followers_count")));
  u->setFriendsCount(int32Or(Value(d, "friends_count")));
  u->setStatusesCount(int32Or(Value(d, "statuses_count")));
  u->setFollowing(boolOr(Value(d, "following")));
  u->setFollowMe(boolOr(Value(d, "follow_me")));
  u->setVerified(boolOr(Value(d, "verified")));
  u->setVerifiedReason(textOf(d, "verified_reason"));
  return addOrUpdateUser(u);
}

Ref<WeiboUser> WeiboUser::addOrUpdateUser(const Ref<WeiboUser>& user) {
  if (!user) return nullptr;
  std::lock_guard lock(TableMutex());
  auto& slot = Users()[user->userID()];
  if (slot && slot != user) {
    slot->assign(user);
    return slot;
  }
  slot = user;
  return user;
}

Ref<WeiboUser> WeiboUser::cachedUserByID(int64_t userID) {
  std::lock_guard lock(TableMutex());
  auto it = Users().find(userID);
  return it == Users().end() ? nullptr : it->second;
}

void WeiboUser::assign(const Ref<WeiboUser>& o) {
  if (!o) return;
  screenName_ = o->screenName_;
  name_ = o->name_;
  location_ = o->location_;
  selfDescription_ = o->selfDescription_;
  profileImageURL_ = o->profileImageURL_;
  avatarLarge_ = o->avatarLarge_;
  gender_ = o->gender_;
  followersCount_ = o->followersCount_;
  friendsCount_ = o->friendsCount_;
  statusesCount_ = o->statusesCount_;
  following_ = o->following_;
  followMe_ = o->followMe_;
  verified_ = o->verified_;
  verifiedReason_ = o->verifiedReason_;
}

namespace {

Ref<WeiboStatus> ReadStatus(const id& json, int depth) {
  auto d = as<NSDictionary>(json);
  int64_t sid = 0;
  if (!d || !int64Of(Value(d, "id"), &sid)) return nullptr;
  auto s = WeiboStatus::alloc();
  s->setStatusID(sid);
  s->setCreatedAt(WeiboStatus::dateFromCreatedAt(textOf(d, "created_at")));
  s->setText(textOf(d, "text"));
  s->setSource(textOf(d, "source"));
  s->setFavorited(boolOr(Value(d, "favorited")));
  s->setTruncated(boolOr(Value(d, "truncated")));
  s->setInReplyToStatusID(int64Or(Value(d, "in_reply_to_status_id")));
  s->setInReplyToUserID(int64Or(Value(d, "in_reply_to_user_id")));
  s->setInReplyToScreenName(textOf(d, "in_reply_to_screen_name"));
  s->setRepostCount(int32Or(Value(d, "reposts_count")));
  s->setCommentsCount(int32Or(Value(d, "comments_count")));
  s->setUser(WeiboUser::userFromJsonObject(Value(d, "user")));
  if (depth < kMaxNesting) {
    s->setRepostedStatus(ReadStatus(Value(d, "retweeted_status"), depth + 1));
    s->setCommentedStatus(ReadStatus(Value(d, "status"), depth + 1));
  }
  return WeiboStatus::addOrUpdateStatus_updateCounts(s, false);
}

}  // namespace

Ref<WeiboStatus> WeiboStatus::statusFromJsonObject(const id& json) { return ReadStatus(json, 0); }

Ref<WeiboStatus> WeiboStatus::statusCountsFromJsonObject(const id& json) {
  auto d = as<NSDictionary>(json);
  int64_t sid = 0;
  if (!d || !int64Of(Value(d, "id"), &sid)) return nullptr;
  auto s = WeiboStatus::alloc();
  s->setStatusID(sid);
  s->setRepostCount(int32Or(Value(d, "reposts")));
  s->setCommentsCount(int32Or(Value(d, "comments")));
  return addOrUpdateStatus_updateCounts(s, true);
}

Ref<NSMutableArray> WeiboStatus::statusListFromJsonObject(const id& json) {
  return statusListFromJsonObject_countsOnly(json, false);
}
Ref<NSMutableArray> WeiboStatus::statusCountsListFromJsonObject(const id& json) {
  return statusListFromJsonObject_countsOnly(json, true);
}

Ref<NSMutableArray> WeiboStatus::statusListFromJsonObject_countsOnly(const id& json, bool countsOnly) {
  auto out = NSMutableArray::array();
  auto list = as<NSArray>(json);
  if (!list) return out;
  for (const id& e : *list)
    if (auto s = countsOnly ? statusCountsFromJsonObject(e) : statusFromJsonObject(e)) out->addObject(s);
  return out;
}

Ref<WeiboStatus> WeiboStatus::addOrUpdateStatus_updateCounts(const Ref<WeiboStatus>& status, bool updateCounts) {
  if (!status) return nullptr;
  std::lock_guard lock(TableMutex());
  auto& slot = Statuses()[status->statusID()];
  if (slot) {
    if (updateCounts && slot != status) {
      slot->setRepostCount(status->repostCount());
      slot->setCommentsCount(status->commentsCount());
    }
    return slot;
  }
  slot = status;
  return status;
}

Ref<NSDate> WeiboStatus::dateFromCreatedAt(const Ref<NSString>& text) {
  if (!text) return nullptr;
  const std::string t = text->utf8();
  if (t.size() > 64) return nullptr;
  char day[4] = {}, month[4] = {}, zone[8] = {};
  int d = 0, h = 0, m = 0, s = 0, y = 0, used = 0;
  if (sscanf(t.c_str(), "%3s %3s %2d %2d:%2d:%2d %7s %4d%n", day, month, &d, &h, &m, &s, zone, &y, &used) != 8 ||
      static_cast<size_t>(used) != t.size())
    return nullptr;
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  bool dayOK = false;
  for (const char* name : days) dayOK |= strcmp(name, day) == 0;
  int mon = -1;
  for (int i = 0; i < 12; ++i)
    if (strcmp(months[i], month) == 0) mon = i;
  if (!dayOK || mon < 0 || d < 1 || d > 31 || h > 23 || m > 59 || s > 60 || y < 1970) return nullptr;
  int offset = 0;
  const std::string z = zone;
  if (z == "GMT" || z == "UTC" || z == "Z") {
    offset = 0;
  } else if (z.size() == 5 && (z[0] == '+' || z[0] == '-') && isdigit(z[1]) && isdigit(z[2]) && isdigit(z[3]) &&
             isdigit(z[4])) {
    offset = ((z[1] - '0') * 10 + (z[2] - '0')) * 3600 + ((z[3] - '0') * 10 + (z[4] - '0')) * 60;
    if (z[0] == '-') offset = -offset;
  } else {
    return nullptr;
  }
  // Days from the civil date (proleptic Gregorian).
  const int m1 = mon + 1;
  int yy = y - (m1 <= 2 ? 1 : 0);
  int era = yy / 400;
  int yoe = yy - era * 400;
  int mp = (m1 + 9) % 12;
  int doy = (153 * mp + 2) / 5 + d - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  long long days1970 = static_cast<long long>(era) * 146097 + doe - 719468;
  double seconds = static_cast<double>(days1970) * 86400 + h * 3600 + m * 60 + s - offset;
  return NSDate::dateWithTimeIntervalSince1970(seconds);
}

namespace NSMutableArray_WeiboStatus {

Ref<NSMutableArray> mergeWithWeiboStatuses(const Ref<NSMutableArray>& receiver, const Ref<NSArray>& statuses) {
  auto added = NSMutableArray::array();
  if (!receiver || !statuses || statuses->count() == 0) return added;
  auto merged = NSMutableArray::arrayWithCapacity(receiver->count() + statuses->count());
  NSUInteger j = 0, i = 0;
  auto idAt = [](const Ref<NSArray>& list, NSUInteger k) {
    auto s = as<WeiboStatus>(list->objectAtIndex(k));
    return s ? s->statusID() : INT64_MIN;
  };
  while (j < receiver->count() && i < statuses->count()) {
    int64_t r = idAt(receiver, j), n = idAt(statuses, i);
    if (r == n) {
      merged->addObject(receiver->objectAtIndex(j));
      ++j;
      ++i;
    } else if (r > n) {
      merged->addObject(receiver->objectAtIndex(j++));
    } else {
      merged->addObject(statuses->objectAtIndex(i));
      added->addObject(statuses->objectAtIndex(i++));
    }
  }
  for (; j < receiver->count(); ++j) merged->addObject(receiver->objectAtIndex(j));
  for (; i < statuses->count(); ++i) {
    merged->addObject(statuses->objectAtIndex(i));
    added->addObject(statuses->objectAtIndex(i));
  }
  receiver->setArray(merged);
  return added;
}

}  // namespace NSMutableArray_WeiboStatus

// The social client's feeds: a reader's, a friend's and a book's feeds,
// top comments, replies and voters with their users' cards, friends'
// notes and reading data, and the id check.
#include "Classes/SNS/Header/SocialManager.h"

#include <ctime>
#include <mutex>
#include <set>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/BaseModule/UserCard/Header/UserCardManager.h"
#include "Classes/SNS/SocialManagerSupport.h"
#include "Classes/Server/Header/QVServerURL.h"

using namespace social_manager;

namespace {

constexpr int kCardBatch = 20;
constexpr int kMaxVoterBatches = 25;
constexpr int kVerifyBatch = 20;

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
      if (auto uid = idTextOf(card->objectForKey("userId"_ns))) out->setObject_forKey(card, uid);
  return out;
}

}  // namespace

void SocialManager::setCardFetcher(CardFetcher fetch) {
  std::lock_guard lock(FetcherMutex());
  Fetcher() = std::move(fetch);
}

Ref<NSDictionary> SocialManager::userIconsForList_userIdKey(const Ref<NSArray>& list, const Ref<NSString>& key) {
  return userIconsForList_userIdKey_toUserIdKey(list, key, nullptr);
}

Ref<NSDictionary> SocialManager::userIconsForList_userIdKey_toUserIdKey(const Ref<NSArray>& list, const Ref<NSString>& key,
                                                                        const Ref<NSString>& toKey) {
  auto ids = NSMutableArray::array();
  std::set<std::string> seen;
  auto take = [&](const id& v) {
    if (auto t = idTextOf(v); t && seen.insert(t->utf8()).second) ids->addObject(t);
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
    if (error) *error = SocialError(1);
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
  Fields f{{"friend_id", Utf8(userID)}, {"count", std::to_string(static_cast<long>(count))}};
  if (startID) f.push_back({"feed_id", startID->utf8()});
  f.push_back({"start_from_next", startFromNext ? "1" : "0"});
  return feedAnswer(QVServerURL::sharedInstance()->feedGet(), f, "feeds", "user_id", nullptr, error);
}

Ref<NSDictionary> SocialManager::feedsWithBookId_feedType_orderType_startId_count_error(
    const Ref<NSString>& bookID, uint32_t feedType, uint32_t orderType, const Ref<NSString>& startID, NSInteger count,
    Ref<NSError>* error) {
  Fields f{{"book_id", Utf8(bookID)}, {"feed_type", std::to_string(feedType)}, {"order_type", std::to_string(orderType)},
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
  Fields f{{"feed_id", Utf8(feedID)}, {"count", std::to_string(static_cast<long>(count))}};
  if (startID) f.push_back({"reply_id", startID->utf8()});
  return feedAnswer(QVServerURL::sharedInstance()->feedReply(), f, "reply", "user_id", "to_user_id", error);
}

Ref<NSArray> SocialManager::feedVoterWithFeedId_hasIcon_error(const Ref<NSString>& feedID, bool hasIcon, Ref<NSError>* error) {
  auto answer = ask(QVServerURL::sharedInstance()->feedVoterGet(), {{"feed_id", Utf8(feedID)}, {"count", "500"}}, false, error);
  if (!answer) return nullptr;
  return votersFrom(as<NSArray>(answer->objectForKey("useful"_ns)), as<NSArray>(answer->objectForKey("vip"_ns)), hasIcon);
}

Ref<NSArray> SocialManager::votersFrom(const Ref<NSArray>& useful, const Ref<NSArray>& vip, bool hasIcon) {
  std::set<std::string> featured;
  if (vip)
    for (const id& v : *vip)
      if (auto t = idTextOf(v)) featured.insert(t->utf8());
  auto out = NSMutableArray::array();
  const NSUInteger n = useful ? useful->count() : 0;
  for (int batch = 0; batch < kMaxVoterBatches; ++batch) {
    const NSUInteger start = static_cast<NSUInteger>(batch) * kCardBatch;
    if (start >= n) break;
    auto ids = NSMutableArray::array();
    for (NSUInteger i = start; i < std::min<NSUInteger>(n, start + kCardBatch); ++i)
      if (auto t = idTextOf(useful->objectAtIndex(i))) ids->addObject(t);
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
  auto answer = ask(QVServerURL::sharedInstance()->socialFriendNotes(), {{"friend_id", Utf8(userID)}}, false, nullptr);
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
      time_t whole = static_cast<time_t>(WholeSeconds(t));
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
                    {{"friend_id", Utf8(userID)}, {"book_id", Utf8(bookID)}}, false, nullptr);
  auto items = answer ? as<NSArray>(answer->objectForKey("items"_ns)) : nullptr;
  return items && items->count() > 0 ? as<NSDictionary>(items->objectAtIndex(0)) : nullptr;
}

Ref<NSArray> SocialManager::friendReadStat_withError(const Ref<NSString>& userID, Ref<NSError>* error) {
  auto answer = ask(QVServerURL::sharedInstance()->socialFriendReadStat(), {{"friend_id", Utf8(userID)}}, false, error);
  return answer ? as<NSArray>(answer->objectForKey("items"_ns)) : nullptr;
}
Ref<NSArray> SocialManager::friendFavourites_withError(const Ref<NSString>& userID, Ref<NSError>* error) {
  auto answer = ask(QVServerURL::sharedInstance()->socialFriendFavourites(), {{"friend_id", Utf8(userID)}}, false, error);
  return answer ? as<NSArray>(answer->objectForKey("items"_ns)) : nullptr;
}

Ref<NSDictionary> SocialManager::friendFeedsSummary_withError(const Ref<NSString>& userID, Ref<NSError>* error) {
  Reply r = request(QVServerURL::sharedInstance()->feedSummary(), {{"friend_id", Utf8(userID)}}, false, true, 2);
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
      if (auto t = idTextOf(ids->objectAtIndex(i))) joined += (joined.empty() ? "" : ",") + t->utf8();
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

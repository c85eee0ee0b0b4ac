#include "Service/Core/Header/SocialRoutes.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/MessageRoutes.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Source/ResultAnswer.h"

namespace SocialRoutes {
namespace {

constexpr int kSignedOut = 3;
constexpr int kBad = 1;
constexpr int kNothing = 2;

struct Feed {
  long long id = 0;
  std::string user, bookID;
  int type = 0;
  Ref<NSDictionary> fields;
  double time = 0;
};
struct Summary {
  std::string intro, authInfo;
  unsigned long long note = 0, favourite = 0, readstat = 0;
  bool publishNote = false, publishFavourite = false;
};
struct State {
  std::mutex mutex;
  std::set<std::pair<std::string, std::string>> requests;  // from, to
  std::set<std::pair<std::string, std::string>> friends;   // both ways
  std::set<std::pair<std::string, std::string>> follows;   // follower, followed
  std::vector<Feed> feeds;
  std::map<std::string, Summary> summaries;
  std::map<std::string, std::string> readStats, favourites;  // JSON of items
  std::map<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>> voters;
  std::set<std::string> vips, known;
  long long nextFeed = 5000;
  ServiceCore* service = nullptr;
  // What readers made (feeds, requests, friends, follows, privacy, who
  // came) lives in the store; this state mirrors it once read, and changes
  // only after the store took the change.
  bool loaded = false;
};

using result_answer::Json;
using result_answer::Result;
using result_answer::T;
using route_guard::WholeNumber;
std::shared_ptr<State> StateOf(ServiceCore& s) { return result_answer::StateOf<State>(s); }

double EpochSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

void Answer(LocalHTTPResponse& out, const Ref<NSMutableDictionary>& d) {
  d->setObject_forKey(box(0), "result"_ns);
  Json(out, d);
}

bool GoodID(const std::string& s) {
  if (s.empty() || s.size() > kMaxIdBytes) return false;
  for (unsigned char c : s)
    if (c < 0x21 || c == 0x7f || c == ',') return false;
  return NSString::fromUTF8(s) != nullptr;
}
std::vector<std::string> IDs(const std::string& joined) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= joined.size() && out.size() < kMaxCount) {
    size_t end = joined.find(',', pos);
    if (end == std::string::npos) end = joined.size();
    std::string one = joined.substr(pos, end - pos);
    if (GoodID(one)) out.push_back(one);
    pos = end + 1;
  }
  return out;
}
int Count(const LocalHTTPRequest& r, int fallback) {
  long long c = 0;
  if (!WholeNumber(r.param("count"), &c) || c < 1) return fallback;
  return static_cast<int>(std::min<long long>(c, kMaxCount));
}

// Runs the change in one transaction; false (nothing changed) when the
// store refuses any of it.
bool Store(State& st, const std::function<bool(const Ref<SQLiteDatabase>&)>& change) {
  bool ok = false;
  st.service->store()->inTransaction([&](const Ref<SQLiteDatabase>& db, bool* rollback) {
    ok = change(db);
    *rollback = !ok;
  });
  return ok;
}

void StoreFailed(LocalHTTPResponse& out) { Result(out, kBad, 500); }

std::string ColumnText(const Ref<SQLiteResultSet>& rs, int column) {
  auto t = rs->stringForColumnIndex(column);
  return t ? t->utf8() : std::string();
}

// Reads what the store holds into the state, keeping the operator's seeds.
bool Load(State& st) {
  bool ok = true;
  std::vector<Feed> feeds;
  std::set<std::pair<std::string, std::string>> requests, friends, follows;
  std::set<std::string> known;
  std::map<std::string, Summary> privacy;
  st.service->store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    // Every row of the query to the block; false when the query or a step fails.
    auto each = [&](const char* sql, const std::function<void(const Ref<SQLiteResultSet>&)>& row) {
      if (!ok) return;
      auto rs = db->executeQuery(nsstr(sql));
      if (!rs) {
        ok = false;
        return;
      }
      while (rs->next()) row(rs);
      ok = !db->hadError();
      rs->close();
    };
    auto pairs = [&](std::set<std::pair<std::string, std::string>>& into) {
      return [&into](const Ref<SQLiteResultSet>& rs) {
        into.insert({ColumnText(rs, 0), ColumnText(rs, 1)});
      };
    };
    each("SELECT from_id, to_id FROM social_requests", pairs(requests));
    each("SELECT user_id, friend_id FROM social_friends", pairs(friends));
    each("SELECT follower_id, followed_id FROM social_follows", pairs(follows));
    each("SELECT user_id FROM social_users",
         [&](const Ref<SQLiteResultSet>& rs) { known.insert(ColumnText(rs, 0)); });
    each(
        "SELECT user_id, note, favourite, readstat, publish_note, publish_favourite FROM "
        "social_privacy",
        [&](const Ref<SQLiteResultSet>& rs) {
          Summary& sum = privacy[ColumnText(rs, 0)];
          sum.note = static_cast<unsigned long long>(rs->longLongIntForColumnIndex(1));
          sum.favourite = static_cast<unsigned long long>(rs->longLongIntForColumnIndex(2));
          sum.readstat = static_cast<unsigned long long>(rs->longLongIntForColumnIndex(3));
          sum.publishNote = rs->boolForColumnIndex(4);
          sum.publishFavourite = rs->boolForColumnIndex(5);
        });
    std::map<long long, Ref<NSMutableDictionary>> fields;
    each("SELECT feed_id, name, value FROM social_feed_fields",
         [&](const Ref<SQLiteResultSet>& rs) {
           auto& d = fields[rs->longLongIntForColumnIndex(0)];
           if (!d) d = NSMutableDictionary::dictionary();
           d->setObject_forKey(T(ColumnText(rs, 2)), T(ColumnText(rs, 1)));
         });
    each("SELECT id, user_id, book_id, type, time FROM social_feeds ORDER BY id",
         [&](const Ref<SQLiteResultSet>& rs) {
           Feed f{rs->longLongIntForColumnIndex(0), ColumnText(rs, 1), ColumnText(rs, 2),
                  rs->intForColumnIndex(3),         nullptr,           rs->doubleForColumnIndex(4)};
           auto it = fields.find(f.id);
           f.fields = it != fields.end() ? Ref<NSDictionary>(it->second)
                                         : Ref<NSDictionary>(NSDictionary::dictionary());
           feeds.push_back(f);
         });
  });
  if (!ok) return false;
  st.feeds = std::move(feeds);
  if (!st.feeds.empty()) st.nextFeed = std::max(st.nextFeed, st.feeds.back().id);
  st.requests = std::move(requests);
  st.friends = std::move(friends);
  st.follows = std::move(follows);
  st.known.insert(known.begin(), known.end());
  for (const auto& [user, p] : privacy) {
    Summary& sum = st.summaries[user];
    sum.note = p.note;
    sum.favourite = p.favourite;
    sum.readstat = p.readstat;
    sum.publishNote = p.publishNote;
    sum.publishFavourite = p.publishFavourite;
  }
  st.loaded = true;
  return true;
}

bool SavePrivacy(State& st, const std::string& user, const Summary& sum) {
  return Store(st, [&](const Ref<SQLiteDatabase>& db) {
    return db->executeUpdate(
        "INSERT OR REPLACE INTO social_privacy (user_id, note, favourite, readstat, publish_note, "
        "publish_favourite) "
        "VALUES (?, ?, ?, ?, ?, ?)"_ns,
        user, static_cast<long long>(sum.note), static_cast<long long>(sum.favourite),
        static_cast<long long>(sum.readstat), sum.publishNote, sum.publishFavourite);
  });
}

bool SavePair(State& st, const char* sql, const std::string& a, const std::string& b) {
  return Store(st,
               [&](const Ref<SQLiteDatabase>& db) { return db->executeUpdate(nsstr(sql), a, b); });
}

void Post(State& st, const std::string& to, int type, const Ref<NSDictionary>& params) {
  MessageRoutes::post(*st.service, to, type, params);
}

bool Friends(State& st, const std::string& a, const std::string& b) {
  return st.friends.count({a, b}) > 0;
}

Ref<NSDictionary> FeedJSON(const Feed& f) {
  auto d = as<NSMutableDictionary>(f.fields->mutableCopy());
  d->setObject_forKey(T(std::to_string(f.id)), "feed_id"_ns);
  d->setObject_forKey(T(f.user), "user_id"_ns);
  d->setObject_forKey(box(f.type), "feed_type"_ns);
  d->setObject_forKey(box(static_cast<long long>(f.time)), "time"_ns);
  return d;
}

// Feeds, newest first, that pass the filter, from after (or at) a start id.
Ref<NSMutableArray> Feeds(State& st, const LocalHTTPRequest& r, bool includeStart,
                          const std::function<bool(const Feed&)>& keep) {
  long long start = 0;
  bool hasStart = WholeNumber(r.param("feed_id"), &start);
  const int count = Count(r, 20);
  auto list = NSMutableArray::array();
  for (auto it = st.feeds.rbegin();
       it != st.feeds.rend() && static_cast<int>(list->count()) < count; ++it) {
    if (!keep(*it)) continue;
    if (hasStart && (includeStart ? it->id > start : it->id >= start)) continue;
    list->addObject(FeedJSON(*it));
  }
  return list;
}

Ref<NSArray> ItemsOf(const std::string& json) {
  if (json.empty()) return NSArray::array();
  auto v = as<NSArray>(NSJSONSerialization::JSONObjectWithData_options_error(
      NSData::dataWithBytes_length(json.data(), json.size()), 0, nullptr));
  return v ? v : NSArray::array();
}

using Handler =
    std::function<void(State&, const std::string& me, const LocalHTTPRequest&, LocalHTTPResponse&)>;

// The routes' handlers, each behind the sign-in, the lock and the load.

void OnFriendsAdd(State& st, const std::string& me, const LocalHTTPRequest& r,
                  LocalHTTPResponse& out) {
  const std::string to = r.param("friend_id");
  if (!GoodID(to) || to == me) return Result(out, kBad);
  if (Friends(st, me, to)) return Result(out, kNothing);
  // Asking again announces nothing new.
  if (!st.requests.count({me, to})) {
    if (!SavePair(st, "INSERT OR IGNORE INTO social_requests (from_id, to_id) VALUES (?, ?)", me,
                  to))
      return StoreFailed(out);
    st.requests.insert({me, to});
    Post(st, to, 11, NSDictionary::of({{"user_id"_ns, T(me)}, {"kind"_ns, "request"_ns}}));
  }
  Result(out, 0);
}

void OnFriendsAccept(State& st, const std::string& me, const LocalHTTPRequest& r,
                     LocalHTTPResponse& out) {
  const std::string from = r.param("friend_id");
  if (!GoodID(from)) return Result(out, kBad);
  if (!st.requests.count({from, me})) return Result(out, kNothing);
  if (!Store(st, [&](const Ref<SQLiteDatabase>& db) {
        return db->executeUpdate("DELETE FROM social_requests WHERE from_id = ? AND to_id = ?"_ns,
                                 from, me) &&
               db->executeUpdate(
                   "INSERT OR IGNORE INTO social_friends (user_id, friend_id) VALUES (?, ?), (?, ?)"_ns,
                   me, from, from, me);
      }))
    return StoreFailed(out);
  st.requests.erase({from, me});
  st.friends.insert({me, from});
  st.friends.insert({from, me});
  Post(st, from, 12, NSDictionary::of({{"friend_id"_ns, T(me)}, {"accepted"_ns, box(1)}}));
  Result(out, 0);
}

void OnFriendsRefuse(State& st, const std::string& me, const LocalHTTPRequest& r,
                     LocalHTTPResponse& out) {
  std::vector<std::string> refused;
  for (const auto& from : IDs(r.param("friend_id")))
    if (st.requests.count({from, me})) refused.push_back(from);
  if (!Store(st, [&](const Ref<SQLiteDatabase>& db) {
        for (const auto& from : refused)
          if (!db->executeUpdate("DELETE FROM social_requests WHERE from_id = ? AND to_id = ?"_ns,
                                 from, me))
            return false;
        return true;
      }))
    return StoreFailed(out);
  for (const auto& from : refused)
    if (st.requests.erase({from, me}))
      Post(st, from, 12, NSDictionary::of({{"friend_id"_ns, T(me)}, {"accepted"_ns, box(0)}}));
  Result(out, 0);
}

void OnFriendsRemove(State& st, const std::string& me, const LocalHTTPRequest& r,
                     LocalHTTPResponse& out) {
  const std::string other = r.param("friend_id");
  if (!GoodID(other)) return Result(out, kBad);
  if (!st.friends.count({me, other})) return Result(out, kNothing);
  if (!Store(st, [&](const Ref<SQLiteDatabase>& db) {
        return db->executeUpdate(
            "DELETE FROM social_friends WHERE (user_id = ? AND friend_id = ?) OR (user_id = ? AND friend_id = ?)"_ns,
            me, other, other, me);
      }))
    return StoreFailed(out);
  st.friends.erase({me, other});
  st.friends.erase({other, me});
  Result(out, 0);
}

void OnFriendsUnFollow(State& st, const std::string& me, const LocalHTTPRequest& r,
                       LocalHTTPResponse& out) {
  const std::string other = r.param("friend_id");
  if (!GoodID(other) || other == me) return Result(out, kBad);
  if (!r.matches.empty() && r.matches[0] == "un") {
    if (!st.follows.count({me, other})) return Result(out, kNothing);
    if (!SavePair(st, "DELETE FROM social_follows WHERE follower_id = ? AND followed_id = ?", me,
                  other))
      return StoreFailed(out);
    st.follows.erase({me, other});
  } else if (!st.follows.count({me, other})) {
    if (!SavePair(st,
                  "INSERT OR IGNORE INTO social_follows (follower_id, followed_id) VALUES (?, ?)",
                  me, other))
      return StoreFailed(out);
    st.follows.insert({me, other});
    Post(st, other, 11, NSDictionary::of({{"user_id"_ns, T(me)}, {"kind"_ns, "follow"_ns}}));
  }
  Result(out, 0);
}

void OnFriendsFollowerFollowingGet(State& st, const std::string&, const LocalHTTPRequest& r,
                                   LocalHTTPResponse& out) {
  const std::string who = r.param("friend_id");
  if (!GoodID(who)) return Result(out, kBad);
  const bool followers = !r.matches.empty() && r.matches[0] == "follower";
  const int count = Count(r, 20);
  const std::string max = r.param("max_id");
  auto list = NSMutableArray::array();
  for (const auto& [a, b] : st.follows) {
    const std::string& other = followers ? a : b;
    if ((followers ? b : a) != who) continue;
    if (!max.empty() && other <= max) continue;
    if (static_cast<int>(list->count()) >= count) break;
    list->addObject(NSDictionary::of({{"user_id"_ns, T(other)}}));
  }
  auto friends = NSMutableArray::array();
  for (const auto& [a, b] : st.friends)
    if (a == who) friends->addObject(NSDictionary::of({{"user_id"_ns, T(b)}, {"type"_ns, box(0)}}));
  auto d = NSMutableDictionary::dictionary();
  d->setObject_forKey(list, followers ? "follower"_ns : "following"_ns);
  if (followers) d->setObject_forKey(friends, "friends"_ns);
  Answer(out, d);
}

void OnFriendsSummaryGet(State& st, const std::string& me, const LocalHTTPRequest& r,
                         LocalHTTPResponse& out) {
  std::string who = r.param("friend_id");
  if (who.empty()) who = me;
  if (!GoodID(who)) return Result(out, kBad);
  long long following = 0, followers = 0;
  for (const auto& [a, b] : st.follows) {
    following += a == who;
    followers += b == who;
  }
  const Summary& sum = st.summaries[who];
  auto d = NSMutableDictionary::of({{"following_count"_ns, box(following)},
                                    {"follower_count"_ns, box(followers)},
                                    {"intro"_ns, T(sum.intro)},
                                    {"note_privilege"_ns, box(sum.note)},
                                    {"favourite_privilege"_ns, box(sum.favourite)},
                                    {"readstat_privilege"_ns, box(sum.readstat)}});
  // Only verified users carry a verification text.
  if (!sum.authInfo.empty()) d->setObject_forKey(T(sum.authInfo), "auth_info"_ns);
  Answer(out, d);
}

void OnFriendsNoteFavouriteReadstatPublish(State& st, const std::string& me,
                                           const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  Summary sum = st.summaries[me];
  const std::string kind = r.matches.empty() ? "" : r.matches[0];
  long long v = 0;
  if (WholeNumber(r.param("type"), &v)) {
    (kind == "note"        ? sum.note
     : kind == "favourite" ? sum.favourite
                           : sum.readstat) = static_cast<unsigned long long>(v);
  } else if (r.param("published") == "1" || r.param("published") == "0") {
    if (kind == "note") sum.publishNote = r.param("published") == "1";
    if (kind == "favourite") sum.publishFavourite = r.param("published") == "1";
  } else {
    return Result(out, kBad);
  }
  if (!SavePrivacy(st, me, sum)) return StoreFailed(out);
  st.summaries[me] = sum;
  Result(out, 0);
}

void OnFriendsAuthorityGet(State& st, const std::string& me, const LocalHTTPRequest&,
                           LocalHTTPResponse& out) {
  const Summary& sum = st.summaries[me];
  Answer(out, NSMutableDictionary::of({{"publish_note"_ns, box(sum.publishNote)},
                                       {"publish_favourite"_ns, box(sum.publishFavourite)}}));
}

void OnFriendsNoteListGet(State& st, const std::string&, const LocalHTTPRequest& r,
                          LocalHTTPResponse& out) {
  const std::string who = r.param("friend_id"), book = r.param("book_id");
  if (!GoodID(who)) return Result(out, kBad);
  const bool one = !r.matches.empty() && r.matches[0] == "get";
  std::map<std::string, Ref<NSMutableDictionary>> byBook;
  std::vector<std::string> order;
  for (auto it = st.feeds.rbegin(); it != st.feeds.rend(); ++it) {
    if (it->user != who || it->type != 1 || it->bookID.empty()) continue;
    if (one && it->bookID != book) continue;
    auto& item = byBook[it->bookID];
    if (!item) {
      order.push_back(it->bookID);
      item =
          NSMutableDictionary::of({{"book_id"_ns, T(it->bookID)},
                                   {"count"_ns, box(0)},
                                   {"last_update_time"_ns, box(static_cast<long long>(it->time))},
                                   {"notes"_ns, NSMutableArray::array()}});
      for (const char* k : {"book_name", "author", "editor", "link_cover"})
        if (id v = it->fields->objectForKey(nsstr(k))) item->setObject_forKey(v, nsstr(k));
    }
    item->setObject_forKey(box(as<NSNumber>(item->objectForKey("count"_ns))->longLongValue() + 1),
                           "count"_ns);
    as<NSMutableArray>(item->objectForKey("notes"_ns))->addObject(FeedJSON(*it));
  }
  auto items = NSMutableArray::array();
  for (const auto& b : order) items->addObject(byBook[b]);
  Answer(out, NSMutableDictionary::of({{"items"_ns, items}}));
}

void OnFriendsFavouriteReadstatGet(State& st, const std::string&, const LocalHTTPRequest& r,
                                   LocalHTTPResponse& out) {
  const std::string who = r.param("friend_id");
  if (!GoodID(who)) return Result(out, kBad);
  const bool fav = !r.matches.empty() && r.matches[0] == "favourite";
  Answer(out, NSMutableDictionary::of(
                  {{"items"_ns, ItemsOf(fav ? st.favourites[who] : st.readStats[who])}}));
}

void OnFriendsVipListRecommend(State& st, const std::string& me, const LocalHTTPRequest& r,
                               LocalHTTPResponse& out) {
  const bool recommend = !r.matches.empty() && r.matches[0] == "recommend";
  const int count = Count(r, 20);
  const std::string max = r.param("max_id");
  auto list = NSMutableArray::array();
  for (const auto& v : st.vips) {
    if (recommend && (v == me || st.follows.count({me, v}))) continue;
    if (!max.empty() && v <= max) continue;
    if (static_cast<int>(list->count()) >= count) break;
    list->addObject(NSDictionary::of({{"user_id"_ns, T(v)}}));
  }
  Answer(out, NSMutableDictionary::of({{"vip"_ns, list}}));
}

void OnFriendsVerify(State& st, const std::string& me, const LocalHTTPRequest& r,
                     LocalHTTPResponse& out) {
  auto items = NSMutableArray::array();
  for (const auto& other : IDs(r.param("friend_id"))) {
    if (!st.known.count(other)) continue;
    int relation = Friends(st, me, other) ? 1 : st.follows.count({me, other}) ? 2 : 0;
    items->addObject(
        NSDictionary::of({{"user_id"_ns, T(other)}, {"relation_type"_ns, box(relation)}}));
  }
  Answer(out, NSMutableDictionary::of({{"items"_ns, items}}));
}

void OnFeedsNoteBookAdd(State& st, const std::string& me, const LocalHTTPRequest& r,
                        LocalHTTPResponse& out) {
  auto fields = NSMutableDictionary::dictionary();
  size_t total = 0;
  for (const auto& [k, v] : r.params) {
    total += k.size() + v.size();
    auto key = NSString::fromUTF8(k), value = NSString::fromUTF8(v);
    if (!key || !value || total > kMaxFieldBytes) return Result(out, kBad);
    if (k == "feed_id" || k == "user_id" || k == "time" || k == "feed_type") continue;
    fields->setObject_forKey(value, key);
  }
  Feed f{st.nextFeed + 1,
         me,
         r.param("book_id"),
         !r.matches.empty() && r.matches[0] == "book" ? 2 : 1,
         fields,
         EpochSeconds()};
  if (!Store(st, [&](const Ref<SQLiteDatabase>& db) {
        if (!db->executeUpdate(
                "INSERT INTO social_feeds (id, user_id, book_id, type, time) VALUES (?, ?, ?, ?, ?)"_ns,
                f.id, f.user, f.bookID, f.type, f.time))
          return false;
        bool ok = true;
        fields->enumerateKeysAndObjectsUsingBlock([&](const id& k, const id& v, bool* stop) {
          ok = db->executeUpdate(
              "INSERT INTO social_feed_fields (feed_id, name, value) VALUES (?, ?, ?)"_ns, f.id, k,
              v);
          *stop = !ok;
        });
        return ok;
      }))
    return StoreFailed(out);
  st.nextFeed = f.id;
  st.feeds.push_back(f);
  Answer(out, NSMutableDictionary::of({{"feed_id"_ns, T(std::to_string(f.id))}}));
}

void OnFeedsOwn(State& st, const std::string& me, const LocalHTTPRequest& r,
                LocalHTTPResponse& out) {
  auto list = Feeds(st, r, false, [&](const Feed& f) {
    return f.user == me || Friends(st, me, f.user) || st.follows.count({me, f.user});
  });
  Answer(out, NSMutableDictionary::of({{"feeds"_ns, list}}));
}

void OnFeedsGet(State& st, const std::string&, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  const std::string who = r.param("friend_id");
  if (!GoodID(who)) return Result(out, kBad);
  auto list =
      Feeds(st, r, r.param("start_from_next") == "0", [&](const Feed& f) { return f.user == who; });
  Answer(out, NSMutableDictionary::of({{"feeds"_ns, list}}));
}

void OnFeedsTopCommentsGet(State& st, const std::string&, const LocalHTTPRequest& r,
                           LocalHTTPResponse& out) {
  Answer(out, NSMutableDictionary::of(
                  {{"feeds"_ns, Feeds(st, r, false, [](const Feed& f) { return f.type == 1; })}}));
}

void OnFeedsReplyGet(State&, const std::string&, const LocalHTTPRequest& r,
                     LocalHTTPResponse& out) {
  long long feed = 0;
  if (!WholeNumber(r.param("feed_id"), &feed)) return Result(out, kBad);
  Answer(out, NSMutableDictionary::of({{"reply"_ns, NSArray::array()}}));
}

void OnFeedsVoterGet(State& st, const std::string&, const LocalHTTPRequest& r,
                     LocalHTTPResponse& out) {
  const auto& v = st.voters[r.param("feed_id")];
  auto useful = NSMutableArray::array(), vip = NSMutableArray::array();
  for (const auto& u : v.first)
    if (static_cast<int>(useful->count()) < Count(r, kMaxCount)) useful->addObject(T(u));
  for (const auto& u : v.second) vip->addObject(T(u));
  Answer(out, NSMutableDictionary::of({{"useful"_ns, useful}, {"vip"_ns, vip}}));
}

void OnFeedsSummaryGet(State& st, const std::string&, const LocalHTTPRequest& r,
                       LocalHTTPResponse& out) {
  const std::string who = r.param("friend_id");
  if (!GoodID(who)) return Result(out, kBad);
  long long notes = 0, books = 0;
  for (const auto& f : st.feeds)
    if (f.user == who) (f.type == 1 ? notes : books) += 1;
  Answer(out,
         NSMutableDictionary::of({{"note_count"_ns, box(notes)}, {"book_count"_ns, box(books)}}));
}

void OnBookFeedsGet(State& st, const std::string&, const LocalHTTPRequest& r,
                    LocalHTTPResponse& out) {
  const std::string book = r.param("book_id");
  if (!GoodID(book)) return Result(out, kBad);
  Answer(out,
         NSMutableDictionary::of(
             {{"feeds"_ns, Feeds(st, r, false, [&](const Feed& f) { return f.bookID == book; })}}));
}

void Install(ServiceCore& s) {
  auto st = StateOf(s);
  ServiceCore* service = &s;
  st->service = service;
  auto route = [&](const char* method, const std::string& path, Handler h) {
    s.route(method, path, [service, st, h](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
      const std::string me = AccountRoutes::signedInUser(*service, r);
      if (me.empty()) return Result(out, kSignedOut);
      std::lock_guard lock(st->mutex);
      if (!st->loaded && !Load(*st)) return StoreFailed(out);
      // Who came is kept for the id check; a store that fails here only
      // leaves the visit to be written next time.
      if (!st->known.count(me) && Store(*st, [&](const Ref<SQLiteDatabase>& db) {
            return db->executeUpdate("INSERT OR IGNORE INTO social_users (user_id) VALUES (?)"_ns,
                                     me);
          }))
        st->known.insert(me);
      h(*st, me, r, out);
    });
  };
  const std::string F = "/sns/v0/friends/";
  const std::string D = "/sns/v0/feeds/";

  const struct {
    const char* method;
    std::string path;
    Handler handler;
  } routes[] = {
      {"POST", F + "add", OnFriendsAdd},
      {"POST", F + "accept", OnFriendsAccept},
      {"POST", F + "refuse", OnFriendsRefuse},
      {"POST", F + "remove", OnFriendsRemove},
      {"POST", F + "(un)?follow", OnFriendsUnFollow},
      {"POST", F + "(follower|following)/get", OnFriendsFollowerFollowingGet},
      {"POST", F + "summary/get", OnFriendsSummaryGet},
      {"POST", F + "(note|favourite|readstat)/publish", OnFriendsNoteFavouriteReadstatPublish},
      {"POST", F + "authority/get", OnFriendsAuthorityGet},
      {"POST", F + "note/(list|get)", OnFriendsNoteListGet},
      {"POST", F + "(favourite|readstat)/get", OnFriendsFavouriteReadstatGet},
      {"POST", F + "vip/(list|recommend)", OnFriendsVipListRecommend},
      {"POST", F + "verify", OnFriendsVerify},
      {"POST", D + "(note|book)/add", OnFeedsNoteBookAdd},
      {"POST", D + "own", OnFeedsOwn},
      {"POST", D + "get", OnFeedsGet},
      {"POST", D + "top_comments/get", OnFeedsTopCommentsGet},
      {"POST", D + "reply/get", OnFeedsReplyGet},
      {"POST", D + "voter/get", OnFeedsVoterGet},
      {"GET", D + "summary/get", OnFeedsSummaryGet},
      {"POST", "/sns/v0/book/feeds/get", OnBookFeedsGet},
  };
  for (const auto& r : routes) route(r.method, r.path, r.handler);
}

}  // namespace

void install(ServiceCore& service) {
  result_answer::StateOf<State>(service, true);
  Install(service);
}

void installStore(ServiceCore& service) {
  service.addMigration("social_feeds", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE social_feeds (id INTEGER PRIMARY KEY, user_id TEXT NOT NULL, book_id TEXT "
        "NOT NULL,"
        " type INTEGER NOT NULL, time REAL NOT NULL);"
        "CREATE TABLE social_feed_fields (feed_id INTEGER NOT NULL, name TEXT NOT NULL, value TEXT "
        "NOT NULL,"
        " PRIMARY KEY (feed_id, name));"
        "CREATE TABLE social_requests (from_id TEXT NOT NULL, to_id TEXT NOT NULL, PRIMARY KEY "
        "(from_id, to_id));"
        "CREATE TABLE social_friends (user_id TEXT NOT NULL, friend_id TEXT NOT NULL,"
        " PRIMARY KEY (user_id, friend_id));"
        "CREATE TABLE social_follows (follower_id TEXT NOT NULL, followed_id TEXT NOT NULL,"
        " PRIMARY KEY (follower_id, followed_id));"
        "CREATE TABLE social_privacy (user_id TEXT PRIMARY KEY, note INTEGER NOT NULL, favourite "
        "INTEGER NOT NULL,"
        " readstat INTEGER NOT NULL, publish_note INTEGER NOT NULL, publish_favourite INTEGER NOT "
        "NULL);"
        "CREATE TABLE social_users (user_id TEXT PRIMARY KEY);"_ns);
  });
}

void setIntro(ServiceCore& service, const std::string& userID, const std::string& intro) {
  auto st = StateOf(service);
  std::lock_guard lock(st->mutex);
  st->summaries[userID].intro = intro;
}
void setAuthInfo(ServiceCore& service, const std::string& userID, const std::string& authInfo) {
  auto st = StateOf(service);
  std::lock_guard lock(st->mutex);
  st->summaries[userID].authInfo = authInfo;
}
void setReadStat(ServiceCore& service, const std::string& userID, const std::string& itemsJSON) {
  auto st = StateOf(service);
  std::lock_guard lock(st->mutex);
  st->readStats[userID] = itemsJSON;
}
void setFavourites(ServiceCore& service, const std::string& userID, const std::string& itemsJSON) {
  auto st = StateOf(service);
  std::lock_guard lock(st->mutex);
  st->favourites[userID] = itemsJSON;
}
void setVoters(ServiceCore& service, const std::string& feedID,
               const std::vector<std::string>& useful, const std::vector<std::string>& vips) {
  auto st = StateOf(service);
  std::lock_guard lock(st->mutex);
  st->voters[feedID] = {useful, vips};
}
void addVip(ServiceCore& service, const std::string& userID) {
  auto st = StateOf(service);
  std::lock_guard lock(st->mutex);
  st->vips.insert(userID);
  st->known.insert(userID);
}

}  // namespace SocialRoutes

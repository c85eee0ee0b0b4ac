// The social area of the local book service: friends and friend requests,
// follows, summaries and privacy, and feeds. It leaves the message box's
// social reminders (MessageRoutes): type 11 for a friend request or a new
// follower, 12 for an answer to a friend request.
//
//   POST /sns/v0/friends/<op>  ops "add", "accept", "refuse", "remove"
//        ("friend_id"; refuse takes ids joined by ","), "follow",
//        "unfollow", "follower/get" and "following/get" ("friend_id",
//        "count", "max_id"), "summary/get", "note/publish",
//        "favourite/publish", "readstat/publish" ("type" or "published"),
//        "authority/get", "note/list", "note/get" ("book_id"),
//        "favourite/get", "readstat/get", "vip/list", "vip/recommend",
//        "verify" (ids joined by ",")
//   POST /sns/v0/feeds/<op>    "note/add", "book/add" (the feed's fields),
//        "own", "get" ("friend_id", "start_from_next"), "top_comments/get",
//        "reply/get", "voter/get" ("feed_id", "count")
//   GET  /sns/v0/feeds/summary/get?friend_id=
//   POST /sns/v0/book/feeds/get ("book_id")
//
// Every route is the signed-in user's ("user_id" and "token" cookies;
// signed out: {"result": 3}); answers are {"result": 0, ...}, 1 for a bad
// field, 2 for a request that finds nothing to act on. Ids are texts of at
// most kMaxIdBytes, feeds' fields at most kMaxFieldBytes; lists and pages
// are capped at kMaxCount. Feed ids are decimal texts that grow.
//
// Feeds, friend requests, friends, follows, the privacy values and
// publishing switches, and who used the area are kept in the service's
// store, so a restart keeps them; a change the store cannot take answers
// status 500 and changes nothing. The operator's seeds below are not kept.
#pragma once

#include <string>
#include <vector>

class ServiceCore;

namespace SocialRoutes {

constexpr size_t kMaxIdBytes = 256;
constexpr size_t kMaxFieldBytes = 16u << 10;
constexpr int kMaxCount = 500;

void install(ServiceCore& service);
// The store's tables, installed after every older area's migrations since
// stored data folders count them in order.
void installStore(ServiceCore& service);

// Seeds of the operator's side.
void setIntro(ServiceCore& service, const std::string& userID, const std::string& intro);
// A verified user's text ("auth_info" of the summary; none while empty).
void setAuthInfo(ServiceCore& service, const std::string& userID, const std::string& authInfo);
void setReadStat(ServiceCore& service, const std::string& userID, const std::string& itemsJSON);
void setFavourites(ServiceCore& service, const std::string& userID, const std::string& itemsJSON);
void setVoters(ServiceCore& service, const std::string& feedID,
               const std::vector<std::string>& useful, const std::vector<std::string>& vips);
void addVip(ServiceCore& service, const std::string& userID);

}  // namespace SocialRoutes

// The personal centre's counters and read-book lists, the store's book
// query and id lookup, and book reviews, of the local book service.
//
//   POST /discover/user/fav/list_favs  fields "type" (0 wish list, 1
//        favourites), "start", "count", "_t", "_c": {"result": 0, "total"}
//   POST /discover/user/feed/list      fields "start", "count", "_t", "_c":
//        {"result": 0, "total"}, the user's recommendations
//   POST /sync/readstat/books          fields "timestamp", "_t", "_c":
//        {"result": 0, "data": [{"id", "title", "read_time", and for a
//        catalog book "cover" and "role", for a rated one "rate"}], "more"}, the
//        newest first, kReadPage at a time, older than the timestamp
//        (all for 0)
//   POST /sync/readstat/remove_book    fields "book_id", "_t", "_c":
//        {"result": 0}
//   GET  /store/v0/lib/query           ?s=&start=&count= (at most
//        kMaxQueryItems): {"result": 0, "items": [catalog books whose title
//        or author holds s, ignoring case, spaces and punctuation, with
//        "title", "intro", "cover", "role"]}
//   GET  /store/v0/lib/id/<id>         {"result": 0, "source": "1", "id"}
//        for a catalog book, else {"result": 1}
//   GET  /store/v0/review/add          ?book_id=&score=&title=&content=&key=
//        {"result": 0} once stored; refused ({"result": 1}, status 403)
//        unless "key" is reviewFormKey of the caller's token; no score,
//        a blank or too long text: {"result": 1, "msg"}, the reason in
//        the page's language (the "is_western" cookie); the same fields
//        as a form POST too (a long text does not fit in an address)
//   GET  /store/v0/review/list         ?book_id=: {"result": 0, "items":
//        [{"user_id", "score", "title", "content"}]}, the newest first
//
// The POSTs and the reviews are the signed-in user's (the "user_id" and
// "token" cookies; signed out: {"result": 3}); the POSTs check the
// anti-forgery pair as the sync area does (SyncRoutes::kCsrfMultiplierSetting;
// a bad pair: {"result": 1}). Counters and read books are seeded by the
// operator's side (the tests), never through a route. A review's key is an
// HMAC of the session token under a secret of the service, so only a page
// the service rendered for that session can post a review as its user.
#pragma once

#include <string>
#include <vector>

class ServiceCore;

namespace DiscoverRoutes {

constexpr int kReadPage = 20;
constexpr int kMaxQueryItems = 50;
constexpr size_t kMaxReviewTitleBytes = 400;
constexpr size_t kMaxReviewBytes = 16u << 10;

// Set to "<status>|<body>", answers the route named instead of serving it
// (client tests of odd answers). Names: "list_favs", "feed", "books",
// "remove_book", "lookup", "query".
inline constexpr char kAnswerSettingPrefix[] = "discover.answer.";
// The reviews' secret; made at random when unset.
inline constexpr char kReviewSecretSetting[] = "review.form_secret";

void install(ServiceCore& service);

// Seeds: kind "fav0", "fav1" (list_favs by type) or "feed".
void setCount(ServiceCore& service, const std::string& userID, const std::string& kind,
              long long total);
void addReadBook(ServiceCore& service, const std::string& userID, const std::string& bookID,
                 const std::string& title, long long readTime);
int readBookCount(ServiceCore& service, const std::string& userID);

// The key a book page carries for the session of this token.
std::string reviewFormKey(ServiceCore& service, const std::string& token);
int reviewCount(ServiceCore& service, const std::string& bookID);
// A book's reviews, the newest first.
struct Review {
  int score = 0;
  std::string title, content;
};
std::vector<Review> reviews(ServiceCore& service, const std::string& bookID, size_t limit);

}  // namespace DiscoverRoutes

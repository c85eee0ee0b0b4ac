// The store's comment lookups a reading screen makes for a store book:
// GET /store/v0/lib/exchange_id?source_id=S answers {"id": I, "result": 0}, the id the
// book's comments are filed under, and GET /store/v0/comment/book/<I>
// (count=0) answers {"total": N}.
//
// A book's id is "c_" and the hexadecimal bytes of its source id, so any
// source id gives a plain token. The total is the setting
// "comment.total.<I>", 0 when unset. The setting kAnswerSetting makes both
// routes misbehave for client tests: "text" answers a body that is no JSON,
// "id:X" answers X (as given, quoted) for every exchange id.
//
// Scores and comments (the signed-in user's: "user_id" and "token" cookies;
// no live session answers {"result": 1003}):
//   POST /discover/user/comment/get_book     "book_id", "_t", "_c":
//        {"result": 0, "data": {"rate"}} (0 when not rated)
//   POST /discover/user/comment/book/create  "book_id", "rate" (1 to 5)
//        and, for a comment, "content" and "title"; "_t", "_c": {"result":
//        0}; a score alone that equals the stored one: {"result": 40001}
//   POST /comment/v0/get_useful_comments, get_user_involved_comments
//        "start_index", "count" (at most kMaxPage): {"result": 0,
//        "comments": [{"comment_id", "book_id", "user_id", "rate", "title",
//        "content", "useful"}]}
//   POST /comment/v0/vote_comment   "comment_id", "book_id", "useful" = 1
//   POST /comment/v0/add_comment_reply  "book_id", "comment_id", "content"
//        [, "reply_to"]
//   POST /comment/v0/get_reply      "book_id", "comment_id", "start_index",
//        "count": {"result": 0, "reply": [{"reply_id", "user_id",
//        "content", "reply_to"}]}
// Lists name their authors by the account's public number ("user_id").
// The discovery POSTs check the anti-forgery pair as the sync area does
// (a bad pair: {"result": 1}); a bad field answers {"result": 1}, a vote
// for no comment kNoSuchComment.
#pragma once

#include <string>

class ServiceCore;

namespace CommentRoutes {

inline constexpr char kAnswerSetting[] = "comment.answer";
inline constexpr char kTotalSettingPrefix[] = "comment.total.";
constexpr long long kUnchangedScore = 40001;
constexpr long long kNoSuchComment = 5;
constexpr long long kMaxPage = 100;
constexpr size_t kMaxIdBytes = 512;
constexpr size_t kMaxTitleBytes = 400;
constexpr size_t kMaxContentBytes = 16u << 10;

void install(ServiceCore& service);
// The id the exchange answers for a source id.
std::string exchangeIdFor(const std::string& sourceId);
// The number under which lists name an account's comments and replies
// ("user_id"; the user cards use it too), 0 for none.
long long publicUserId(ServiceCore& service, const std::string& userID);
// The operator's side (tests): stores the user's score of a book (by the
// exchanged id), as the score route does.
void setScore(ServiceCore& service, const std::string& userID, const std::string& bookID,
              long long rate);
// The user's stored score of a book (by the exchanged id), 0 when none.
long long scoreOf(ServiceCore& service, const std::string& userID, const std::string& bookID);

}  // namespace CommentRoutes

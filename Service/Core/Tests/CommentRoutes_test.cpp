// The comment lists name each author by the account's public number, for
// comments and replies alike, and a reader's own list holds what they
// replied to.
#include "Service/Core/Header/CommentRoutes.h"

#include <gtest/gtest.h>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Tests/RouteRequest.h"

namespace {

Ref<NSDictionary> Send(ServiceFixture& s, const std::string& path,
                       const std::vector<std::pair<std::string, std::string>>& fields,
                       const std::string& cookies) {
  auto r = RouteRequest(s, "POST", path, fields, cookies);
  r->startSynchronous();
  auto body = r->responseData();
  return body ? as<NSDictionary>(
                    NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr))
              : nullptr;
}

std::string SignUp(ServiceFixture& s, const std::string& email) {
  auto json =
      Send(s, "/account/v0/register", {{"email", email}, {"password", "a long password"}}, "");
  auto data = json ? json->objectForKeyAs<NSDictionary>("data"_ns) : nullptr;
  auto token = data ? as<NSString>(data->objectForKey("token"_ns)) : nullptr;
  return "user_id=" + email + "; token=" + (token ? token->utf8() : "") + "; device_id=D1";
}

long long Number(const id& dict, const char* key) {
  auto n = as<NSNumber>(as<NSDictionary>(dict)->objectForKey(NSString::fromUTF8(key)));
  return n ? n->longLongValue() : -1;
}

std::string Text(const id& dict, const char* key) {
  auto t = as<NSString>(as<NSDictionary>(dict)->objectForKey(NSString::fromUTF8(key)));
  return t ? t->utf8() : "(nil)";
}

TEST(CommentRoutes, ListsNameAuthorsByTheirAccountsPublicNumbers) {
  ServiceFixture s;
  const std::string ann = SignUp(s, "ann@example.com"), bob = SignUp(s, "bob@example.com");
  const long long annNo = AccountRoutes::publicNumber(s.service(), "ann@example.com");
  const long long bobNo = AccountRoutes::publicNumber(s.service(), "bob@example.com");
  ASSERT_GT(annNo, 0);
  ASSERT_GT(bobNo, 0);
  EXPECT_NE(annNo, bobNo);
  EXPECT_EQ(CommentRoutes::publicUserId(s.service(), "ann@example.com"), annNo);
  EXPECT_EQ(AccountRoutes::publicNumber(s.service(), "nobody@example.com"), 0);
  EXPECT_EQ(AccountRoutes::publicNumbers(s.service(), {"ANN@example.com", "nobody@example.com"}),
            (std::map<std::string, long long>{{"ANN@example.com", annNo}}))
      << "ids match as accounts do, whatever their case";

  for (const auto& [cookies, title] : {std::pair{ann, "First"}, std::pair{bob, "Second"}}) {
    auto made = Send(s, "/discover/user/comment/book/create",
                     {{"book_id", "c_31"},
                      {"rate", "4"},
                      {"title", title},
                      {"content", "Text"},
                      {"_t", "1"},
                      {"_c", "1"}},
                     cookies);
    ASSERT_EQ(Number(made, "result"), 0);
  }
  auto list = Send(s, "/comment/v0/get_useful_comments", {{"start_index", "0"}}, ann);
  ASSERT_EQ(Number(list, "result"), 0);
  auto comments = as<NSArray>(list->objectForKey("comments"_ns));
  ASSERT_EQ(comments->count(), 2u);
  EXPECT_EQ(Text(comments->objectAtIndex(0), "title"), "Second");
  EXPECT_EQ(Number(comments->objectAtIndex(0), "user_id"), bobNo);
  EXPECT_EQ(Number(comments->objectAtIndex(1), "user_id"), annNo);
  EXPECT_EQ(Text(comments->objectAtIndex(1), "book_id"), "c_31");
  EXPECT_EQ(Number(comments->objectAtIndex(1), "rate"), 4);

  // Bob replies to Ann's comment: the reply names him, and the comment is
  // in his own list beside his.
  const std::string annComment = Text(comments->objectAtIndex(1), "comment_id");
  auto replied = Send(s, "/comment/v0/add_comment_reply",
                      {{"comment_id", annComment}, {"content", "Agreed"}, {"reply_to", "7"}}, bob);
  ASSERT_EQ(Number(replied, "result"), 0);
  auto replies = as<NSArray>(Send(s, "/comment/v0/get_reply", {{"comment_id", annComment}}, ann)
                                 ->objectForKey("reply"_ns));
  ASSERT_EQ(replies->count(), 1u);
  EXPECT_EQ(Number(replies->objectAtIndex(0), "user_id"), bobNo);
  EXPECT_EQ(Text(replies->objectAtIndex(0), "content"), "Agreed");
  EXPECT_EQ(Text(replies->objectAtIndex(0), "reply_to"), "7");
  auto mine = as<NSArray>(Send(s, "/comment/v0/get_user_involved_comments", {{"count", "10"}}, bob)
                              ->objectForKey("comments"_ns));
  ASSERT_EQ(mine->count(), 2u);
  EXPECT_EQ(Number(mine->objectAtIndex(0), "user_id"), bobNo);
  EXPECT_EQ(Number(mine->objectAtIndex(1), "user_id"), annNo);
}

}  // namespace

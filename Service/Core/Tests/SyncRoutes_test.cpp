// The sync area's refusals and its keeping of accounts apart; the exchanges
// themselves are exercised by the app's sync tests.
#include "Service/Core/Header/SyncRoutes.h"

#include <gtest/gtest.h>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/DiscoverRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Tests/RouteRequest.h"

namespace {

std::string Send(ServiceFixture& s, const std::string& method, const std::string& path,
                 const std::vector<std::pair<std::string, std::string>>& fields,
                 const std::string& cookies) {
  auto r = RouteRequest(s, method, path, fields, cookies);
  r->startSynchronous();
  auto body = r->responseData();
  return body ? std::string(reinterpret_cast<const char*>(body->bytes()), body->length())
              : std::string();
}

// Signs a new user up; answers the cookie line of the session.
std::string Session(ServiceFixture& s, const std::string& email) {
  auto body = Send(s, "POST", "/account/v0/register",
                   {{"email", email}, {"password", "a long password"}}, "");
  auto json = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      NSData::dataWithBytes_length(body.data(), body.size()), 0, nullptr));
  auto data = json ? json->objectForKeyAs<NSDictionary>("data"_ns) : nullptr;
  auto token = data ? as<NSString>(data->objectForKey("token"_ns)) : nullptr;
  return "user_id=" + email + "; token=" + (token ? token->utf8() : std::string()) +
         "; device_id=D003-x";
}

const std::string kDoc =
    "<BookInfo><Version>2.0</Version><BookID>1</BookID><BookRevision>4</"
    "BookRevision><KernelVersion/>"
    "<ReadingData><ReadingDataItem><Type>COMMENT</Type><DataID>d1</DataID></ReadingDataItem></"
    "ReadingData></BookInfo>";

std::vector<std::pair<std::string, std::string>> Upload(const std::string& version,
                                                        const std::string& data,
                                                        const std::string& book = "1") {
  return {{"devicename", "bench"}, {"version", version}, {"bookid", book}, {"bookname", "B.epub"},
          {"comments", "1"},       {"bookmarks", "0"},   {"data", data}};
}

TEST(SyncRoutes, RefusalsAndAccounts) {
  ServiceFixture s;
  ASSERT_TRUE(s.running());
  s.service().setSetting(AccountRoutes::kIterationsSetting, "1000");
  const std::string ann = Session(s, "ann@example.com"), bob = Session(s, "bob@example.com");

  struct Case {
    const char* what;
    std::string method, path;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string cookies, expected;
  } cases[] = {
      {"no session",
       "GET",
       "/sync/sorvel/note?bookids=1&currentversions=0",
       {},
       "",
       "<result><code>3</code></result>"},
      {"a forged token", "POST", "/sync/local/note", Upload("0", kDoc),
       "user_id=ann@example.com; token=00", "<result><code>3</code></result>"},
      {"not a sync document", "POST", "/sync/sorvel/note", Upload("0", "<ReadingData/>"), ann,
       "<result><code>1</code></result>"},
      {"not XML", "POST", "/sync/sorvel/note", Upload("0", "<BookInfo"), ann,
       "<result><code>1</code></result>"},
      {"a version that is no number", "POST", "/sync/sorvel/note", Upload("1 OR 1", kDoc), ann,
       "<result><code>1</code></result>"},
      {"an entity declared", "POST", "/sync/sorvel/note",
       Upload("0", "<!DOCTYPE a [<!ENTITY e \"x\">]><BookInfo><ReadingData/></BookInfo>"), ann,
       "<result><code>1</code></result>"},
      {"accepted at revision 0", "POST", "/sync/sorvel/note", Upload("0", kDoc), ann,
       "<result><code>0</code><latestversion>1</latestversion></result>"},
      {"the same again", "POST", "/sync/sorvel/note", Upload("1", kDoc), ann,
       "<result><code>12</code><latestversion>1</latestversion></result>"},
      {"the other account has nothing",
       "GET",
       "/sync/sorvel/note?bookids=1&currentversions=0",
       {},
       bob,
       "<Reading><BookInfo><result><code>8</code><latestversion>0</latestversion></"
       "result><BookID>1</BookID></BookInfo></Reading>"},
      {"progress without the anti-forgery pair",
       "POST",
       "/sync/progress/upload",
       {{"book_id", "1"}, {"data", "{\"Item\":{}}"}},
       ann,
       "{\"result\":1}"},
      {"no progress stored", "GET", "/sync/sorvel/progress_j?book_id=1", {}, ann, "{\"code\":1}"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Send(s, c.method, c.path, c.fields, c.cookies), c.expected) << c.what;

  // A book's reading data is far more than the HTTP library's 8 KB form
  // default: 2,000 items, about 200 KB.
  std::string big = "<BookInfo><ReadingData>";
  for (int i = 0; i < 2000; ++i)
    big += "<ReadingDataItem><Type>BOOKMARK</Type><DataID>m" + std::to_string(i) +
           "</DataID></ReadingDataItem>";
  big += "</ReadingData></BookInfo>";
  EXPECT_EQ(Send(s, "POST", "/sync/sorvel/note", Upload("0", big, "2"), ann),
            "<result><code>0</code><latestversion>1</latestversion></result>");

  // A stale upload gets the stored data back, escaped as it was stored.
  auto stale = Send(s, "POST", "/sync/sorvel/note", Upload("0", kDoc), ann);
  EXPECT_NE(stale.find("<code>7</code><latestversion>1</latestversion>"), std::string::npos)
      << stale;
  EXPECT_NE(stale.find(
                "<BookRevision>4</BookRevision><ReadingData><ReadingDataItem><Type>COMMENT</Type>"),
            std::string::npos)
      << stale;

  // With the app's multiplier set, the pair must check.
  s.service().setSetting(SyncRoutes::kCsrfMultiplierSetting, "31");
  auto progress = [&](const std::string& check) {
    return Send(s, "POST", "/sync/progress/upload",
                {{"book_id", "1"},
                 {"sorvel", "1"},
                 {"_t", "100"},
                 {"_c", check},
                 {"data", "{\"Item\":{\"Type\":\"PROGRESS\"}}"}},
                ann);
  };
  uint32_t sum = 0;
  for (char ch : std::string("D003-x&100"))
    sum = (sum * 31 + static_cast<unsigned char>(ch)) & 0xFFFF;
  EXPECT_EQ(progress(std::to_string(sum + 1)), "{\"result\":1}");
  EXPECT_EQ(progress(std::to_string(sum)), "{\"result\":0}");
  auto stored = Send(s, "GET", "/sync/sorvel/progress_j?book_id=1", {}, ann);
  EXPECT_NE(stored.find("\"code\":0"), std::string::npos) << stored;
  EXPECT_NE(stored.find("\"Revision\":null"), std::string::npos) << stored;
  // The book whose place was stored is on the read-books list; a refused
  // upload put nothing there.
  EXPECT_EQ(DiscoverRoutes::readBookCount(s.service(), "ann@example.com"), 1);
}

}  // namespace

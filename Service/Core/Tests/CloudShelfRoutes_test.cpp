#include "Service/Core/Header/CloudShelfRoutes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/DrvRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"

namespace {

std::string Escape(const std::string& s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

class CloudShelfRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_.service().setSetting(AccountRoutes::kIterationsSetting, "1000");
    ASSERT_TRUE(AccountRoutes::addPassportUser(service_.service(), "reader", "a long password"));
    ASSERT_TRUE(AccountRoutes::addPassportUser(service_.service(), "other", "a long password"));
    ASSERT_FALSE(
        AccountRoutes::addPassportUser(service_.service(), "mail@example.com", "a long password"));
    cookie_ = login("reader");
    ASSERT_FALSE(cookie_.empty());
  }

  std::string login(const std::string& name) {
    auto r = call("POST", "/account/v0/passport/login",
                  {{"username", name}, {"password", "a long password"}}, "");
    auto json = as<NSDictionary>(
        NSJSONSerialization::JSONObjectWithData_options_error(r->responseData(), 0, nullptr));
    auto data = json ? json->objectForKeyAs<NSDictionary>("data"_ns) : nullptr;
    auto token = data ? as<NSString>(data->objectForKey("token"_ns)) : nullptr;
    return token ? "user_id=" + name + "; token=" + token->utf8() : "";
  }

  Ref<HTTPRequest> call(const std::string& method, const std::string& path,
                        const std::vector<std::pair<std::string, std::string>>& fields,
                        const std::string& cookie) {
    std::string url = service_.url(path);
    Ref<HTTPRequest> r;
    if (method == "POST") {
      auto f = HTTPFormRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(url)));
      for (const auto& [k, v] : fields)
        f->addPostValue_forKey(NSString::fromUTF8(v), NSString::fromUTF8(k));
      f->setRequestMethod("POST"_ns);
      r = f;
    } else {
      std::string q;
      for (const auto& [k, v] : fields) q += (q.empty() ? "?" : "&") + k + "=" + Escape(v);
      r = HTTPRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(url + q)));
    }
    r->setUseCookiePersistence(false);
    if (!cookie.empty()) r->addRequestHeader_value("Cookie"_ns, NSString::fromUTF8(cookie));
    r->startSynchronous();
    return r;
  }

  // {"code", "data"} of a call with "data" = json.
  Ref<NSDictionary> json(const std::string& method, const std::string& path,
                         const std::string& data, const std::string& cookie = "-") {
    auto r = call(method, path, {{"data", data}}, cookie == "-" ? cookie_ : cookie);
    EXPECT_EQ(r->responseStatusCode(), 200);
    return as<NSDictionary>(
        NSJSONSerialization::JSONObjectWithData_options_error(r->responseData(), 0, nullptr));
  }
  static long long code(const Ref<NSDictionary>& a) {
    auto n = a ? as<NSNumber>(a->objectForKey("code"_ns)) : nullptr;
    return n ? n->longLongValue() : -1;
  }
  static Ref<NSDictionary> member(const Ref<NSDictionary>& a, const char* type) {
    auto d = a ? a->objectForKeyAs<NSDictionary>("data"_ns) : nullptr;
    return d ? d->objectForKeyAs<NSDictionary>(NSString::fromUTF8(type)) : nullptr;
  }
  static long long num(const Ref<NSDictionary>& d, const char* key) {
    auto n = d ? as<NSNumber>(d->objectForKey(NSString::fromUTF8(key))) : nullptr;
    return n ? n->longLongValue() : -1;
  }
  std::vector<std::string> ids(const Ref<NSDictionary>& typeMember) {
    std::vector<std::string> out;
    auto books = typeMember ? typeMember->objectForKeyAs<NSArray>("books"_ns) : nullptr;
    for (NSUInteger i = 0; books && i < books->count(); ++i)
      out.push_back(
          as<NSString>(as<NSDictionary>(books->objectAtIndex(i))->objectForKey("book_id"_ns))
              ->utf8());
    return out;
  }

  ServiceFixture service_;
  std::string cookie_;
};

TEST_F(CloudShelfRoutesTest, PassportLoginTakesNamesWithoutAnAtSignOnly) {
  struct Case {
    std::string name, password;
    bool ok;
  } cases[] = {{"reader", "a long password", true},
               {"reader", "wrong password", false},
               {"nobody", "a long password", false},
               {"reader@example.com", "a long password", false}};
  for (const auto& c : cases) {
    auto r = call("POST", "/account/v0/passport/login",
                  {{"username", c.name}, {"password", c.password}}, "");
    auto a = as<NSDictionary>(
        NSJSONSerialization::JSONObjectWithData_options_error(r->responseData(), 0, nullptr));
    auto status = a ? a->objectForKeyAs<NSDictionary>("status"_ns) : nullptr;
    EXPECT_EQ(num(status, "code") == 0, c.ok) << c.name << " / " << c.password;
  }
}

TEST_F(CloudShelfRoutesTest, PushStampsVersionsAndPagesAfterTheTime) {
  // Three books of type 0, then one of them removed.
  auto a = json("POST", "/sync/shelf",
                R"({"update_group":{"0":[{"book_id":"p1","client_change_time":"1000","group":"Sea"},
                    {"book_id":"p2","client_change_time":1000},{"book_id":"p3","client_change_time":"1000"}]},
                    "base":{"0":"0","1":"0","3":"0"}})");
  ASSERT_EQ(code(a), 0);
  EXPECT_EQ(num(member(a, "0"), "version"), 1);
  long long first = num(member(a, "0"), "server_change_time");
  EXPECT_GT(first, 0);
  EXPECT_FALSE(member(a, "1")) << "a type not pushed has no answer";

  // A stale base changes nothing.
  a = json(
      "POST", "/sync/shelf",
      R"({"delete_from_shelf":{"0":[{"book_id":"p2","client_change_time":"2000"}]},"base":{"0":"0"}})");
  EXPECT_EQ(code(a), CloudShelfRoutes::kStaleBase);
  a = json(
      "POST", "/sync/shelf",
      R"({"delete_from_shelf":{"0":[{"book_id":"p2","client_change_time":"2000"}]},"base":{"0":"1"}})");
  ASSERT_EQ(code(a), 0);
  EXPECT_EQ(num(member(a, "0"), "version"), 2);

  // Paging: two by two from offset 0, all after "t" 0; then after the last time.
  a = json("GET", "/sync/shelf",
           R"({"0":{"offset":"0","count":"2","t":"0"},"1":{"offset":"0","count":"50","t":"0"}})");
  ASSERT_EQ(code(a), 0);
  EXPECT_EQ(ids(member(a, "0")).size(), 2u);
  EXPECT_TRUE(as<NSNumber>(member(a, "0")->objectForKey("more"_ns))->boolValue());
  EXPECT_EQ(num(member(a, "0"), "version"), 2);
  EXPECT_TRUE(ids(member(a, "1")).empty());
  a = json("GET", "/sync/shelf", R"({"0":{"offset":"2","count":"2","t":"0"}})");
  EXPECT_EQ(ids(member(a, "0")), std::vector<std::string>{"p2"}) << "the removal was stamped last";
  EXPECT_FALSE(as<NSNumber>(member(a, "0")->objectForKey("more"_ns))->boolValue());
  auto last =
      as<NSDictionary>(member(a, "0")->objectForKeyAs<NSArray>("books"_ns)->objectAtIndex(0));
  EXPECT_EQ(num(last, "status"), 1);
  a = json("GET", "/sync/shelf",
           "{\"0\":{\"offset\":\"0\",\"count\":\"50\",\"t\":\"" +
               std::to_string(num(last, "server_change_time")) + "\"}}");
  EXPECT_TRUE(ids(member(a, "0")).empty());
  EXPECT_GE(num(last, "server_change_time"), first);
}

TEST_F(CloudShelfRoutesTest, LaterClientTimeWinsAndTiesKeep) {
  auto pushAt = [&](const std::string& time, const std::string& group, long long base) {
    return json("POST", "/sync/shelf",
                "{\"update_group\":{\"1\":[{\"book_id\":\"s1\",\"client_change_time\":\"" + time +
                    "\",\"group\":\"" + group + "\"}]},\"base\":{\"1\":\"" + std::to_string(base) +
                    "\"}}");
  };
  ASSERT_EQ(code(pushAt("200", "A", 0)), 0);
  ASSERT_EQ(code(pushAt("100", "B", 1)), 0);  // earlier: kept out
  ASSERT_EQ(code(pushAt("200", "C", 2)), 0);  // a tie keeps
  auto a = json("GET", "/sync/group/history", R"({"1":["s1","unknown"]})");
  auto list = a->objectForKeyAs<NSDictionary>("data"_ns)->objectForKeyAs<NSArray>("1"_ns);
  ASSERT_EQ(list->count(), 1u);
  EXPECT_EQ(
      as<NSString>(as<NSDictionary>(list->objectAtIndex(0))->objectForKey("group"_ns))->utf8(),
      "A");
  ASSERT_EQ(code(pushAt("300", "D", 3)), 0);
  a = json("GET", "/sync/group/history", R"({"1":["s1"]})");
  list = a->objectForKeyAs<NSDictionary>("data"_ns)->objectForKeyAs<NSArray>("1"_ns);
  EXPECT_EQ(
      as<NSString>(as<NSDictionary>(list->objectAtIndex(0))->objectForKey("group"_ns))->utf8(),
      "D");
}

TEST_F(CloudShelfRoutesTest, HistoryKeepsTheNewest200AndDeletes) {
  std::string added = "{\"added\":{\"0\":[";
  for (int i = 0; i < 201; ++i)
    added += (i ? "," : "") + std::string("{\"book_id\":\"b") + std::to_string(i) +
             "\",\"client_read_time\":" + std::to_string(1000 + i) + "}";
  added += "]},\"deleted\":{\"3\":[\"gone\"]}}";
  ASSERT_EQ(code(json("POST", "/sync/history", added)), 0);
  auto a = json("GET", "/sync/history", R"({"0":500,"1":200})");
  auto list = a->objectForKeyAs<NSDictionary>("data"_ns)->objectForKeyAs<NSArray>("0"_ns);
  ASSERT_EQ(list->count(), 200u);
  EXPECT_EQ(
      as<NSString>(as<NSDictionary>(list->objectAtIndex(0))->objectForKey("book_id"_ns))->utf8(),
      "b200");
  ASSERT_EQ(code(json("POST", "/sync/history", R"({"deleted":{"0":["b200"]}})")), 0);
  a = json("GET", "/sync/history", R"({"0":1})");
  list = a->objectForKeyAs<NSDictionary>("data"_ns)->objectForKeyAs<NSArray>("0"_ns);
  EXPECT_EQ(
      as<NSString>(as<NSDictionary>(list->objectAtIndex(0))->objectForKey("book_id"_ns))->utf8(),
      "b199");
}

TEST_F(CloudShelfRoutesTest, EveryRouteIsPerAccount) {
  ASSERT_EQ(
      code(json(
          "POST", "/sync/shelf",
          R"({"update_group":{"0":[{"book_id":"mine","client_change_time":"1"}]},"base":{"0":"0"}})")),
      0);
  for (const char* path : {"/sync/shelf", "/sync/history", "/sync/group/history"})
    EXPECT_EQ(code(json("GET", path, R"({"0":{"offset":"0","count":"50","t":"0"}})",
                        "user_id=reader; token=forged")),
              CloudShelfRoutes::kNoSession)
        << path;
  auto other = login("other");
  auto a = json("GET", "/sync/shelf", R"({"0":{"offset":"0","count":"50","t":"0"}})", other);
  EXPECT_TRUE(ids(member(a, "0")).empty()) << "another account sees nothing of this one";
  // Junk and wrong types: a bad request, or the entry skipped.
  EXPECT_EQ(code(json("GET", "/sync/shelf", "not json")), CloudShelfRoutes::kBadRequest);
  a = json(
      "POST", "/sync/shelf",
      R"({"update_group":{"0":[{"book_id":7,"client_change_time":"1"},{"book_id":"x","client_change_time":[1]}]},
               "base":{"0":"1"}})");
  EXPECT_EQ(code(a), 0);
  a = json("GET", "/sync/shelf", R"({"0":{"offset":"0","count":"50","t":"0"}})");
  EXPECT_EQ(ids(member(a, "0")), std::vector<std::string>{"mine"});
}

TEST_F(CloudShelfRoutesTest, DrvListsTheSessionsOwnFoldersOnly) {
  std::string f1 = DrvRoutes::addBookFile(service_.service(), "reader", "f1.epub", "abc", 12);
  ASSERT_FALSE(f1.empty());
  std::vector<std::string> names;
  for (int i = 0; i < 1001; ++i) names.push_back("n" + std::to_string(i));
  ASSERT_EQ(DrvRoutes::addBookFiles(service_.service(), "reader", names, "x", 1).size(), 1001u);
  auto list = [&](const std::string& user, const std::string& parent, const std::string& offset,
                  const std::string& cookie) {
    auto r = call("GET", "/vkc/drv/v2/user/" + user + "/ns/sorvel/list",
                  {{"parent_id", parent}, {"offset", offset}}, cookie);
    return as<NSDictionary>(
        NSJSONSerialization::JSONObjectWithData_options_error(r->responseData(), 0, nullptr));
  };
  auto root = list("reader", "0", "0", cookie_);
  ASSERT_EQ(code(root), 0);
  auto files = root->objectForKeyAs<NSDictionary>("data"_ns)->objectForKeyAs<NSArray>("files"_ns);
  ASSERT_EQ(files->count(), 1u);
  auto books =
      as<NSString>(as<NSDictionary>(files->objectAtIndex(0))->objectForKey("id"_ns))->utf8();
  auto page = list("reader", books, "0", cookie_)->objectForKeyAs<NSDictionary>("data"_ns);
  EXPECT_EQ(page->objectForKeyAs<NSArray>("files"_ns)->count(), 1000u);
  EXPECT_TRUE(as<NSNumber>(page->objectForKey("more"_ns))->boolValue());
  page = list("reader", books, "1000", cookie_)->objectForKeyAs<NSDictionary>("data"_ns);
  EXPECT_EQ(page->objectForKeyAs<NSArray>("files"_ns)->count(), 2u);
  EXPECT_FALSE(as<NSNumber>(page->objectForKey("more"_ns))->boolValue());
  // An offset is plain digits: a sign or a blank (which a C number reader
  // would skip) is refused.
  for (const char* offset : {"+5", " 5", "-0", "5 ", "0x10"})
    EXPECT_EQ(code(list("reader", books, offset, cookie_)), DrvRoutes::kBadRequest) << offset;
  EXPECT_EQ(code(list("other", "0", "0", cookie_)), DrvRoutes::kNoSession) << "another user's path";
  EXPECT_EQ(code(list("reader", "0", "0", "")), DrvRoutes::kNoSession);
  auto made = call("POST", "/vkc/drv/v2/user/reader/ns/sorvel/folder",
                   {{"parent_id", "0"}, {"name", "Other"}}, cookie_);
  EXPECT_EQ(code(as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
                made->responseData(), 0, nullptr))),
            0);
  auto bad = call("POST", "/vkc/drv/v2/user/reader/ns/sorvel/folder",
                  {{"parent_id", "0"}, {"name", "a/b"}}, cookie_);
  EXPECT_EQ(code(as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
                bad->responseData(), 0, nullptr))),
            DrvRoutes::kBadRequest);
}

}  // namespace

namespace {

TEST_F(CloudShelfRoutesTest, DrvTellsTheQuotaAndDeletesInBatchesOfTheSessionsOwnFiles) {
  auto answer = [](const Ref<HTTPRequest>& r) {
    return as<NSDictionary>(
        NSJSONSerialization::JSONObjectWithData_options_error(r->responseData(), 0, nullptr));
  };
  auto quota = [&](const std::string& cookie) {
    return answer(call("GET", "/vkc/drv/v2/user/reader/ns/sorvel/quota", {}, cookie));
  };
  auto number = [](const Ref<NSDictionary>& a, const char* key) {
    auto d = a ? a->objectForKeyAs<NSDictionary>("data"_ns) : nullptr;
    auto n = d ? as<NSNumber>(d->objectForKey(NSString::fromUTF8(key))) : nullptr;
    return n ? n->longLongValue() : -1;
  };
  auto q = quota(cookie_);
  ASSERT_EQ(code(q), 0);
  EXPECT_EQ(number(q, "total"), DrvRoutes::kDefaultQuota);
  EXPECT_EQ(number(q, "available"), DrvRoutes::kDefaultQuota);
  EXPECT_EQ(code(quota("")), DrvRoutes::kNoSession);

  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) names.push_back("b" + std::to_string(i) + ".epub");
  auto ids = DrvRoutes::addBookFiles(service_.service(), "reader", names, "s", 100, {5000, 4000});
  ASSERT_EQ(ids.size(), 12u);
  std::string theirs = DrvRoutes::addBookFile(service_.service(), "other", "theirs.epub", "s", 7);
  ASSERT_TRUE(DrvRoutes::setQuota(service_.service(), "reader", 1000));
  q = quota(cookie_);
  EXPECT_EQ(number(q, "total"), 1000);
  EXPECT_EQ(number(q, "available"), 0)
      << "more stored than the quota: nothing available, never below 0";
  ASSERT_TRUE(DrvRoutes::setQuota(service_.service(), "reader", 100000));
  EXPECT_EQ(number(quota(cookie_), "available"), 100000 - 1200);

  // Times: given ones kept, the others stamped when added.
  auto books =
      answer(call("GET", "/vkc/drv/v2/user/reader/ns/sorvel/list", {{"parent_id", "0"}}, cookie_));
  auto folder = as<NSString>(as<NSDictionary>(books->objectForKeyAs<NSDictionary>("data"_ns)
                                                  ->objectForKeyAs<NSArray>("files"_ns)
                                                  ->objectAtIndex(0))
                                 ->objectForKey("id"_ns))
                    ->utf8();
  auto files = answer(call("GET", "/vkc/drv/v2/user/reader/ns/sorvel/list", {{"parent_id", folder}},
                           cookie_))
                   ->objectForKeyAs<NSDictionary>("data"_ns)
                   ->objectForKeyAs<NSArray>("files"_ns);
  ASSERT_EQ(files->count(), 12u);
  auto timeOf = [&](NSUInteger i) {
    return as<NSNumber>(as<NSDictionary>(files->objectAtIndex(i))->objectForKey("modify_time"_ns))
        ->longLongValue();
  };
  EXPECT_EQ(timeOf(0), 5000);
  EXPECT_EQ(timeOf(1), 4000);
  EXPECT_GT(timeOf(2), 1600000000000LL) << "stamped with the time it was added, in milliseconds";

  auto remove = [&](const std::string& idsJSON, const std::string& cookie) {
    return code(answer(
        call("POST", "/vkc/drv/v2/user/reader/ns/sorvel/delete", {{"ids", idsJSON}}, cookie)));
  };
  struct Case {
    const char* what;
    std::string ids;
    long long code;
    std::vector<std::string> gone, kept;
  } cases[] = {
      {"eleven ids are more than a batch",
       "[\"" + ids[0] + "\",\"" + ids[1] + "\",\"" + ids[2] + "\",\"" + ids[3] + "\",\"" + ids[4] +
           "\",\"" + ids[5] + "\",\"" + ids[6] + "\",\"" + ids[7] + "\",\"" + ids[8] + "\",\"" +
           ids[9] + "\",\"" + ids[10] + "\"]",
       DrvRoutes::kBadRequest,
       {},
       {ids[0], ids[10]}},
      {"another account's file deletes nothing of the batch",
       "[\"" + ids[0] + "\",\"" + theirs + "\"]",
       DrvRoutes::kNotFound,
       {},
       {ids[0]}},
      {"the folder is not a file", "[\"" + folder + "\"]", DrvRoutes::kNotFound, {}, {ids[0]}},
      {"not an array", "{\"a\":1}", DrvRoutes::kBadRequest, {}, {ids[0]}},
      {"a number is not an id", "[" + ids[0] + "]", DrvRoutes::kBadRequest, {}, {ids[0]}},
      {"an empty batch", "[]", DrvRoutes::kBadRequest, {}, {}},
      {"junk", "[\"1\",", DrvRoutes::kBadRequest, {}, {}},
      {"one", "[\"" + ids[0] + "\"]", 0, {ids[0]}, {ids[1]}},
      {"gone already", "[\"" + ids[0] + "\"]", DrvRoutes::kNotFound, {}, {}},
      {"ten at once",
       "[\"" + ids[1] + "\",\"" + ids[2] + "\",\"" + ids[3] + "\",\"" + ids[4] + "\",\"" + ids[5] +
           "\",\"" + ids[6] + "\",\"" + ids[7] + "\",\"" + ids[8] + "\",\"" + ids[9] + "\",\"" +
           ids[10] + "\"]",
       0,
       {ids[1], ids[10]},
       {ids[11]}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(remove(c.ids, cookie_), c.code) << c.what;
    for (const auto& g : c.gone)
      EXPECT_FALSE(DrvRoutes::hasFile(service_.service(), "reader", g)) << c.what;
    for (const auto& k : c.kept)
      EXPECT_TRUE(DrvRoutes::hasFile(service_.service(), "reader", k)) << c.what;
  }
  EXPECT_EQ(remove("[\"" + ids[11] + "\"]", ""), DrvRoutes::kNoSession);
  EXPECT_TRUE(DrvRoutes::hasFile(service_.service(), "other", theirs));
  EXPECT_EQ(number(quota(cookie_), "available"), 100000 - 100) << "deleted files free their space";
}

}  // namespace

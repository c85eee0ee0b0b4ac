#include "Service/Core/Header/StoreBookRoutes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Tests/RouteRequest.h"

namespace {

std::string Get(const std::string& url, int* status = nullptr) {
  auto r = HTTPRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(url)));
  r->startSynchronous();
  if (status) *status = r->responseStatusCode();
  auto d = r->responseData();
  return d ? std::string(static_cast<const char*>(d->bytes()), d->length()) : "";
}

Ref<NSDictionary> Book(const std::string& json) {
  auto answer = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      NSData::dataWithBytes_length(json.data(), json.size()), 0, nullptr));
  return answer ? as<NSDictionary>(answer->objectForKey("book"_ns)) : nullptr;
}

std::string S(const id& v) {
  auto s = as<NSString>(v);
  return s ? s->utf8() : "(nil)";
}

const std::filesystem::path kCorpus = std::filesystem::path(SORVEL_SOURCE_DIR) / "../shared/corpus";

TEST(StoreBookRoutes, TheServicesOwnBooksAndSetAnswers) {
  ServiceFixture service;
  ASSERT_TRUE(service.running());
  auto own = Book(Get(service.url("/store/v0/ios/book/sorvel-t2")));
  ASSERT_TRUE(own);
  EXPECT_EQ(S(own->objectForKey("title"_ns)), "Notes on Rain");
  EXPECT_EQ(as<NSNumber>(own->objectForKey("price"_ns))->doubleValue(), 1.2);
  // A set answer wins, broken ones too.
  StoreBookRoutes::setBookAnswer(service.service(), "sorvel-t2", "{broken");
  EXPECT_EQ(Get(service.url("/store/v0/ios/book/sorvel-t2")), "{broken");
  EXPECT_EQ(Get(service.url("/store/v0/ios/book/none")),
            "{\"message\":\"no such book\",\"result\":1}");
  int status = 0;
  Get(service.url("/store/v0/cover/sorvel-t1!m"), &status);
  EXPECT_EQ(status, 404);
  StoreBookRoutes::setList(service.service(), "new", "{\"result\":0,\"books\":[]}");
  EXPECT_EQ(Get(service.url("/store/v0/ios/list/new")), "{\"result\":0,\"books\":[]}");
  EXPECT_EQ(Get(service.url("/store/v0/ios/list/old")),
            "{\"message\":\"no such list\",\"result\":1}");
}

TEST(StoreBookRoutes, CorpusBooksCarryTheirMetadataAndCover) {
  if (!std::filesystem::exists(kCorpus / "epub/moby-dick.epub")) GTEST_SKIP() << "no corpus";
  ServiceFixture service;
  ASSERT_TRUE(service.running());
  StoreBookRoutes::setCatalogFolder(service.service(), (kCorpus / "epub").string());
  auto book = Book(Get(service.url("/store/v0/ios/book/moby-dick")));
  ASSERT_TRUE(book);
  EXPECT_EQ(S(book->objectForKey("title"_ns)), "Moby-Dick");
  EXPECT_EQ(S(book->objectForKey("authors"_ns)), "Herman Melville");
  const std::string cover = S(book->objectForKey("cover"_ns));
  EXPECT_EQ(cover, service.url("/store/v0/cover/moby-dick!m"));
  int status = 0;
  const std::string picture = Get(cover, &status);
  EXPECT_EQ(status, 200);
  EXPECT_GT(picture.size(), 1000u);
  const bool image = picture.rfind("\xFF\xD8", 0) == 0 || picture.rfind("\x89PNG", 0) == 0;
  EXPECT_TRUE(image);
  EXPECT_EQ(Get(service.url("/store/v0/cover/moby-dick!s")), picture);
  const std::string file = Get(S(book->objectForKey("epub"_ns)), &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(file.size(), std::filesystem::file_size(kCorpus / "epub/moby-dick.epub"));
  const std::string all = Get(service.url("/store/v0/ios/list/all"));
  EXPECT_NE(all.find("\"moby-dick\""), std::string::npos);
  EXPECT_NE(all.find("\"sorvel-t3\""), std::string::npos);
}

TEST(StoreBookRoutes, ACatalogFileAddsBooksOfOtherFormats) {
  ServiceFixture service;
  ASSERT_TRUE(service.running());
  const auto dir = service.dataDir() / "catalog";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "a.txt") << "plain text";
  std::ofstream(dir / "catalog.json")
      << R"([{"id": "txt-a", "title": "A", "file": "a.txt"}, {"id": "../bad", "title": "B"}, 5,
            {"id": "escape", "file": "../../etc/passwd"}])";
  StoreBookRoutes::setCatalogFile(service.service(), (dir / "catalog.json").string());
  auto book = Book(Get(service.url("/store/v0/ios/book/txt-a")));
  ASSERT_TRUE(book);
  EXPECT_EQ(S(book->objectForKey("title"_ns)), "A");
  EXPECT_EQ(Get(S(book->objectForKey("url"_ns))), "plain text");
  int status = 0;
  Get(service.url("/store/v0/file/escape"), &status);
  EXPECT_EQ(status, 404);
}

TEST(StoreBookRoutes, ACatalogFilesEPUBTakesWhatItsRecordLeavesOutFromThePackage) {
  if (!std::filesystem::exists(kCorpus / "epub/moby-dick.epub")) GTEST_SKIP() << "no corpus";
  ServiceFixture service;
  ASSERT_TRUE(service.running());
  const auto dir = service.dataDir() / "catalog";
  std::filesystem::create_directories(dir);
  // A path without "..": the catalog file refuses those.
  const std::string moby = std::filesystem::canonical(kCorpus / "epub/moby-dick.epub").string();
  std::ofstream(dir / "catalog.json")
      << R"([{"id": "moby", "price": 6, "file": ")" + moby +
             R"("}, {"id": "named", "title": "Own Title", "file": ")" + moby + R"("}])";
  StoreBookRoutes::setCatalogFile(service.service(), (dir / "catalog.json").string());
  auto book = Book(Get(service.url("/store/v0/ios/book/moby")));
  ASSERT_TRUE(book);
  EXPECT_EQ(S(book->objectForKey("title"_ns)), "Moby-Dick");
  EXPECT_EQ(S(book->objectForKey("authors"_ns)), "Herman Melville");
  EXPECT_EQ(as<NSNumber>(book->objectForKey("price"_ns))->doubleValue(), 6);
  EXPECT_EQ(S(book->objectForKey("cover"_ns)), service.url("/store/v0/cover/moby!m"));
  int status = 0;
  EXPECT_GT(Get(service.url("/store/v0/cover/moby!m"), &status).size(), 1000u);
  EXPECT_EQ(status, 200);
  // The record's own fields stay.
  auto named = Book(Get(service.url("/store/v0/ios/book/named")));
  ASSERT_TRUE(named);
  EXPECT_EQ(S(named->objectForKey("title"_ns)), "Own Title");
  EXPECT_EQ(S(named->objectForKey("authors"_ns)), "Herman Melville");
}

// A catalog file's EPUB shows its package's title, authors and cover with the
// file's price; what a buyer of it is recorded with names it too.
TEST(StoreBookRoutes, ACatalogFileEPUBBoughtIsRecordedWithItsMetadata) {
  if (!std::filesystem::exists(kCorpus / "epub/moby-dick.epub")) GTEST_SKIP() << "no corpus";
  ServiceFixture service;
  ASSERT_TRUE(service.running());
  const auto dir = service.dataDir() / "catalog";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "catalog.json")
      << R"([{"id": "md", "price": 0, "file": ")"
      << std::filesystem::canonical(kCorpus / "epub/moby-dick.epub").string() << R"("}])";
  StoreBookRoutes::setCatalogFile(service.service(), (dir / "catalog.json").string());
  auto book = Book(Get(service.url("/store/v0/ios/book/md")));
  ASSERT_TRUE(book);
  EXPECT_EQ(S(book->objectForKey("title"_ns)), "Moby-Dick");
  EXPECT_EQ(S(book->objectForKey("authors"_ns)), "Herman Melville");
  EXPECT_EQ(S(book->objectForKey("cover"_ns)), service.url("/store/v0/cover/md!m"));
  EXPECT_EQ(as<NSNumber>(book->objectForKey("price"_ns))->intValue(), 0);
  EXPECT_EQ(book->objectForKey("file"_ns), nullptr);

  ASSERT_TRUE(AccountRoutes::addPassportUser(service.service(), "buyer", "a long password"));
  auto login = RouteRequest(service, "POST", "/account/v0/passport/login",
                            {{"username", "buyer"}, {"password", "a long password"}});
  login->startSynchronous();
  auto answer = as<NSDictionary>(
      NSJSONSerialization::JSONObjectWithData_options_error(login->responseData(), 0, nullptr));
  auto data = answer ? as<NSDictionary>(answer->objectForKey("data"_ns)) : nullptr;
  ASSERT_TRUE(data);
  const std::string session = "user_id=buyer; token=" + S(data->objectForKey("token"_ns));
  // A free book is recorded as bought when ordered.
  auto order = RouteRequest(service, "POST", "/store/v0/order/create",
                            {{"book_uuid", "md"}, {"payment_name", "iap"}}, session);
  order->startSynchronous();
  ASSERT_EQ(order->responseStatusCode(), 200);
  auto list = RouteRequest(service, "GET", "/store/v0/payment/book/list?since=0", {}, session);
  list->startSynchronous();
  auto bought = as<NSDictionary>(
      NSJSONSerialization::JSONObjectWithData_options_error(list->responseData(), 0, nullptr));
  auto books = bought ? as<NSArray>(bought->objectForKey("books"_ns)) : nullptr;
  ASSERT_TRUE(books && books->count() == 1u)
      << S(NSString::alloc()->initWithData_encoding(list->responseData(), NSUTF8StringEncoding));
  auto record = books->objectAtIndexAs<NSDictionary>(0);
  EXPECT_EQ(S(record->objectForKey("title"_ns)), "Moby-Dick");
  EXPECT_EQ(S(record->objectForKey("author"_ns)), "Herman Melville");
  EXPECT_EQ(S(record->objectForKey("cover"_ns)), service.url("/store/v0/cover/md!m"));
}

}  // namespace

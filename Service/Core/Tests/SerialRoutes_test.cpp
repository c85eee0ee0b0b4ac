#include "Service/Core/Header/SerialRoutes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "Platform/Data/Header/LibZipArchive.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/CurrencyRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"

namespace {

struct Answer {
  int status = 0;
  std::string body;
};

Answer Send(const std::string& url, const std::string& form = "", const std::string& range = "",
            const std::string& cookies = "") {
  auto r = HTTPRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(url)));
  if (!cookies.empty()) {
    r->setUseCookiePersistence(false);
    r->addRequestHeader_value("Cookie"_ns, NSString::fromUTF8(cookies));
  }
  if (!form.empty()) {
    r->setRequestMethod("POST"_ns);
    r->addRequestHeader_value("Content-Type"_ns, "application/x-www-form-urlencoded"_ns);
    r->setPostBody(NSData::dataWithBytes_length(form.data(), form.size()));
  }
  if (!range.empty()) r->addRequestHeader_value("Range"_ns, NSString::fromUTF8(range));
  r->startSynchronous();
  auto d = r->responseData();
  return {r->responseStatusCode(),
          d ? std::string(static_cast<const char*>(d->bytes()), d->length()) : ""};
}

Ref<NSDictionary> Json(const std::string& body) {
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      NSData::dataWithBytes_length(body.data(), body.size()), 0, nullptr));
}

TEST(SerialRoutes, DetailLinksFilesAndTheUpdateCheck) {
  ServiceFixture service;
  ASSERT_TRUE(service.running());
  SerialRoutes::makeGeneratedSerial(service.service(), 12, 3);
  auto detail = Json(Send(service.url("/store/v0/fiction/detail/12")).body);
  ASSERT_TRUE(detail);
  auto toc = as<NSArray>(as<NSDictionary>(detail->objectForKey("item"_ns))->objectForKey("toc"_ns));
  ASSERT_EQ(toc->count(), 3u);
  EXPECT_TRUE(
      as<NSNumber>(as<NSDictionary>(toc->objectAtIndex(0))->objectForKey("free"_ns))->boolValue());
  EXPECT_EQ(
      as<NSString>(as<NSDictionary>(toc->objectAtIndex(2))->objectForKey("chapter_id"_ns))->utf8(),
      "12003");
  EXPECT_NE(Send(service.url("/store/v0/fiction/detail/13")).body.find("\"result\":1"),
            std::string::npos);

  // A paid chapter's link and file are its buyer's.
  service.service().setSetting(AccountRoutes::kDeviceKeySetting, "serial-test-key");
  CurrencyRoutes::addToWallet(service.service(), "device:d1", 2, 100);
  const std::string ts = std::to_string(static_cast<long long>(std::time(nullptr)));
  const std::string buyer = "device_id=d1; en_ts=" + ts + "; en_device_id=" +
                            AccountRoutes::deviceSignature("serial-test-key", "d1", ts);
  ASSERT_NE(Send(service.url("/store/v0/payment/fiction/create"),
                 "fiction_id=12&chapter_id=12002&payment_name=DC&price=15", "", buyer)
                .body.find("\"result\":0"),
            std::string::npos);
  auto link =
      Json(Send(service.url("/store/v0/fiction/link"), "fiction_id=12&chapter_id=12002", "", buyer)
               .body);
  ASSERT_TRUE(link);
  const std::string url = as<NSString>(link->objectForKey("url"_ns))->utf8();
  EXPECT_EQ(url, service.url("/store/v0/fiction/file/12/12002"));
  for (const char* form :
       {"fiction_id=12&chapter_id=99", "fiction_id=..&chapter_id=12002", "chapter_id=12002"})
    EXPECT_NE(
        Send(service.url("/store/v0/fiction/link"), form, "", buyer).body.find("\"result\":1"),
        std::string::npos)
        << form;

  const Answer whole = Send(url, "", "", buyer);
  EXPECT_EQ(whole.body.substr(0, 4), "QVZA");
  EXPECT_EQ(whole.body,
            SerialRoutes::chapterFile(
                "<html><body><h1>Chapter 12002</h1><p>Words of chapter 12002.</p></body></html>"));
  const Answer tail = Send(url, "", "bytes=10-", buyer);
  EXPECT_EQ(tail.status, 206);
  EXPECT_EQ(tail.body, whole.body.substr(10));
  EXPECT_EQ(Send(service.url("/store/v0/fiction/file/12/404")).status, 404);

  SerialRoutes::setTime(service.service(), 1000);
  SerialRoutes::addChapters(service.service(), 12, 2);
  auto check = Json(Send(service.url("/store/v0/fiction/check_update"), "id=12%2C77&t=1%2C0").body);
  ASSERT_TRUE(check);
  EXPECT_EQ(as<NSArray>(check->objectForKey("items"_ns))->componentsJoinedByString(","_ns)->utf8(),
            "12");
  EXPECT_EQ(as<NSNumber>(check->objectForKey("time"_ns))->longLongValue(), 1000);
  auto grown = Json(Send(service.url("/store/v0/fiction/detail/12")).body);
  EXPECT_EQ(as<NSNumber>(
                as<NSDictionary>(grown->objectForKey("item"_ns))->objectForKey("chapter_count"_ns))
                ->intValue(),
            5);
  EXPECT_NE(Send(service.url("/store/v0/fiction/check_update"), "id=12&t=1%2C2")
                .body.find("\"result\":1"),
            std::string::npos);
}

TEST(SerialRoutes, SerialsOfTheCorpus) {
  if (!std::filesystem::exists(std::string(SORVEL_CORPUS) + "/epub/moby-dick.epub"))
    GTEST_SKIP() << "no corpus";
  ServiceFixture service;
  ASSERT_TRUE(service.running());
  EXPECT_EQ(SerialRoutes::addCorpusSerials(service.service(), SORVEL_CORPUS), 3);
  const struct {
    const char* serial;
    size_t chapters;
    bool special;
  } serials[] = {{"9001", 30, false}, {"9002", 14, true}};
  for (const auto& s : serials) {
    auto item = as<NSDictionary>(
        Json(Send(service.url(std::string("/store/v0/fiction/detail/") + s.serial)).body)
            ->objectForKey("item"_ns));
    EXPECT_EQ(as<NSArray>(item->objectForKey("toc"_ns))->count(), s.chapters) << s.serial;
    EXPECT_EQ(item->objectForKey("special"_ns) != nullptr, s.special) << s.serial;
  }
  // Titles are the chapters' headings, markup inside them left out.
  auto moby = as<NSDictionary>(
      Json(Send(service.url("/store/v0/fiction/detail/9001")).body)->objectForKey("item"_ns));
  auto toc = as<NSArray>(moby->objectForKey("toc"_ns));
  ASSERT_GE(toc->count(), 2u);
  EXPECT_EQ(as<NSString>(as<NSDictionary>(toc->objectAtIndex(1))->objectForKey("title"_ns))->utf8(),
            "Chapter 2. The Carpet-Bag.");
  // Authors and cover from the books' packages (Kusamakura has no cover).
  EXPECT_EQ(as<NSString>(moby->objectForKey("authors"_ns))->utf8(), "Herman Melville");
  EXPECT_EQ(Send(as<NSString>(moby->objectForKey("cover"_ns))->utf8()).status, 200);
  auto kusamakura = as<NSDictionary>(
      Json(Send(service.url("/store/v0/fiction/detail/9002")).body)->objectForKey("item"_ns));
  EXPECT_EQ(as<NSString>(kusamakura->objectForKey("authors"_ns))->utf8(), "夏目 漱石");
  EXPECT_EQ(as<NSString>(kusamakura->objectForKey("cover"_ns))->utf8(), "");
  // The free first chapter goes to anyone.
  const std::string first = Send(service.url("/store/v0/fiction/file/9001/9001001")).body;
  EXPECT_NE(first.find("Loomings"), std::string::npos);
  EXPECT_EQ(Send(service.url("/store/v0/fiction/file/9001/9001003")).status, 403)
      << "a paid one to its buyer only";
}

// A book folder of its own (the sample library's form): each EPUB of its
// serials/ is a serial, its title and authors from the package, its chapters
// the spine's chapter_ documents with their headings; what is no EPUB is left
// out.
TEST(SerialRoutes, SerialsOfABookFolder) {
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::temp_directory_path() / ("sorvel-serials-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "serials");
  std::ofstream(folder / "serials" / "a-broken.epub") << "not a zip";
  auto zip = LibZipArchive::new_();
  ASSERT_TRUE(zip->CreateZipFile(NSString::fromUTF8((folder / "serials" / "b.epub").string())));
  auto add = [&](const char* name, const std::string& text) {
    EXPECT_TRUE(zip->addDataToZip_newname_password_encryption(
        NSData::dataWithBytes_length(text.data(), text.size()), NSString::fromUTF8(name), nullptr,
        ZipEncryption::None));
  };
  add("mimetype", "application/epub+zip");
  add("META-INF/container.xml",
      R"(<container xmlns="urn:oasis:names:tc:opendocument:xmlns:container" version="1.0"><rootfiles>)"
      R"(<rootfile full-path="OPS/package.opf" media-type="application/oebps-package+xml"/></rootfiles></container>)");
  add("OPS/package.opf",
      R"(<package xmlns="http://www.idpf.org/2007/opf" version="3.0"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/">)"
      R"(<dc:title>The Test Serial</dc:title><dc:creator>Ann Writer</dc:creator></metadata><manifest>)"
      R"(<item id="n" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>)"
      R"(<item id="c1" href="chapter_01.xhtml" media-type="application/xhtml+xml"/>)"
      R"(<item id="c2" href="chapter_02.xhtml" media-type="application/xhtml+xml"/></manifest>)"
      R"(<spine><itemref idref="n"/><itemref idref="c1"/><itemref idref="c2"/></spine></package>)");
  add("OPS/nav.xhtml", "<html><body><nav><ol><li>x</li></ol></nav></body></html>");
  add("OPS/chapter_01.xhtml", "<html><body><h1>Chapter 1. One</h1><p>First.</p></body></html>");
  add("OPS/chapter_02.xhtml",
      "<html><body><h1>Chapter 2. <i>Two</i></h1><p>Second.</p></body></html>");
  ASSERT_TRUE(zip->CloseZipFile());

  ServiceFixture service;
  ASSERT_TRUE(service.running());
  EXPECT_EQ(SerialRoutes::addCorpusSerials(service.service(), folder.string()), 1);
  auto answer = Json(Send(service.url("/store/v0/fiction/detail/9001")).body);
  ASSERT_TRUE(answer);
  auto item = as<NSDictionary>(answer->objectForKey("item"_ns));
  ASSERT_TRUE(item);
  EXPECT_EQ(as<NSString>(item->objectForKey("title"_ns))->utf8(), "The Test Serial");
  EXPECT_EQ(as<NSString>(item->objectForKey("authors"_ns))->utf8(), "Ann Writer");
  auto toc = as<NSArray>(item->objectForKey("toc"_ns));
  ASSERT_EQ(toc->count(), 2u);
  EXPECT_EQ(as<NSString>(as<NSDictionary>(toc->objectAtIndex(1))->objectForKey("title"_ns))->utf8(),
            "Chapter 2. Two");
  EXPECT_NE(Send(service.url("/store/v0/fiction/file/9001/9001001")).body.find("First."),
            std::string::npos);
  EXPECT_EQ(SerialRoutes::serialIDs(service.service()), std::vector<std::string>{"9001"});
  fs::remove_all(folder);
}

}  // namespace

namespace {

TEST(SerialRoutes, PreviewsAreTheChaptersOpenings) {
  ServiceFixture service;
  ASSERT_TRUE(service.running());
  SerialRoutes::makeSerial(
      service.service(), 31, "Two",
      {{"One", "<html><body><h1>One</h1><p>First <b>words</b>.</p><p>Second.</p></body></html>"},
       {"Two", "<html><body><p>Only this.</p></body></html>"}});
  struct Case {
    const char* query;
    const char* preview;  // nullptr: no entry
  };
  const Case cases[] = {
      {"fiction_id=31&chapter_id=31001", "First words.\nSecond."},
      {"fiction_id=31&chapter_id=31002", "Only this."},
      {"fiction_id=31&chapter_id=31003", nullptr},          // no such chapter
      {"fiction_id=31%26x%3D1&chapter_id=31001", nullptr},  // an escaped "&" stays in the id
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto answer = Json(Send(service.url(std::string("/store/v0/fiction/preview?") + c.query)).body);
    ASSERT_TRUE(answer);
    auto data = answer->objectForKeyAs<NSArray>("data"_ns);
    ASSERT_TRUE(data);
    if (!c.preview) {
      EXPECT_EQ(data->count(), 0u);
      continue;
    }
    ASSERT_EQ(data->count(), 1u);
    auto first = as<NSDictionary>(data->objectAtIndex(0));
    EXPECT_EQ(first->objectForKeyAs<NSString>("preview"_ns)->utf8(), c.preview);
  }
}

}  // namespace

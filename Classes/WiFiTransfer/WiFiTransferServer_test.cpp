#include "Classes/WiFiTransfer/Header/WiFiTransferServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Classes/TestSupport/WiFiTransfer/Header/WiFiUploadClient.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

namespace fs = std::filesystem;
using wifi_test::Part;
using wifi_test::Upload;

class WiFiTransferServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp = folder_.emplace("wifi-server").path();
    server.setTemporaryFolder(temp.string());
    server.setKeepsOnServerThread(true);
    server.setMaxUploadBytes(1000);
    server.setNextPIN("246810");
    server.setKeeper([this](const std::string& path, const std::string& name) {
      std::ifstream in(path, std::ios::binary);
      kept.push_back({name, std::string(std::istreambuf_iterator<char>(in), {})});
      bool book = WiFiTransferServer::looksLikeBook(path, name);
      fs::remove(path);
      return book ? std::string() : std::string("not a book");
    });
    ASSERT_TRUE(server.start("127.0.0.1", 0));
    host = "127.0.0.1:" + std::to_string(server.port());
  }
  void TearDown() override {
    server.stop();
    folder_.reset();
  }
  bool tempEmpty() const { return fs::is_empty(temp); }

  fs::path temp;
  std::optional<test_support::TestFolder> folder_;
  WiFiTransferServer server{WiFiTransferServer::kBooks};
  std::string host;
  std::vector<std::pair<std::string, std::string>> kept;
};

TEST_F(WiFiTransferServerTest, EveryUploadNeedsThePINAndTheBoundHost) {
  EXPECT_EQ(server.pin(), "246810");
  struct Case {
    const char* what;
    std::string host, query;
    std::vector<Part> parts;
  } cases[] = {
      {"no PIN", host, "", {{"file", "a.txt", "hello"}}},
      {"wrong PIN in the query", host, "?pin=000000", {{"file", "a.txt", "hello"}}},
      {"wrong PIN field", host, "", {{"pin", "", "000000"}, {"file", "a.txt", "hello"}}},
      {"PIN after the file", host, "", {{"file", "a.txt", "hello"}, {"pin", "", "246810"}}},
      {"another host", "evil.example:80", "?pin=246810", {{"file", "a.txt", "hello"}}},
      {"the address without the port", "127.0.0.1", "?pin=246810", {{"file", "a.txt", "hello"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto reply = Upload(server.port(), c.host, c.query, c.parts);
    EXPECT_EQ(reply.status, 403) << reply.body;
    EXPECT_TRUE(tempEmpty());
  }
  EXPECT_TRUE(kept.empty());
  EXPECT_EQ(wifi_test::Get(server.port(), "evil.example", "/").status, 403);
  auto page = wifi_test::Get(server.port(), host, "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("name=\"pin\""), std::string::npos);
  EXPECT_EQ(page.body.find("246810"), std::string::npos) << "the page never carries the PIN";
}

TEST_F(WiFiTransferServerTest, WithThePINAFileIsStreamedToTheKeeper) {
  auto reply = Upload(server.port(), host, "?pin=246810", {{"file", "a.txt", "hello"}});
  EXPECT_EQ(reply.status, 200) << reply.body;
  reply = Upload(server.port(), host, "", {{"pin", "", "246810"}, {"file", "b.txt", std::string(1000, 'x')}});
  EXPECT_EQ(reply.status, 200) << reply.body << " (exactly the cap)";
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].first, "a.txt");
  EXPECT_EQ(kept[0].second, "hello");
  EXPECT_EQ(kept[1].second.size(), 1000u);
  EXPECT_TRUE(tempEmpty());
}

// Guessing: five wrong PINs from an address, then that address waits, its
// tries refused unchecked (the right PIN too), for a pause that doubles
// with each wrong PIN after it; other computers are not held up.
TEST_F(WiFiTransferServerTest, WrongPINsMakeTheirAddressWaitLongerEachTime) {
  std::vector<WiFiTransferEvent> events;
  server.setObserver([&](const WiFiTransferEvent& e) {
    if (e.kind == WiFiTransferEvent::kTriesRefused) events.push_back(e);
  });
  const std::vector<Part> file = {{"file", "a.txt", "hello"}};
  auto wrongInQuery = [&] { return Upload(server.port(), host, "?pin=000000", file).status; };
  auto wrongInField = [&] {
    return Upload(server.port(), host, "", {{"pin", "", "111111"}, {"file", "a.txt", "hello"}}).status;
  };
  auto right = [&](const char* from = nullptr) { return Upload(server.port(), host, "?pin=246810", file, from); };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(wrongInQuery(), 403) << i;
  for (int i = 0; i < 2; ++i) EXPECT_EQ(wrongInField(), 403) << i;
  TestKit::runUntilIdle();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].address, "127.0.0.1");
  EXPECT_EQ(events[0].pauseSeconds, 30);

  // The sixth, right or wrong, in the query or a field: refused unchecked.
  auto refused = right();
  EXPECT_EQ(refused.status, 429) << refused.body;
  EXPECT_EQ(wrongInQuery(), 429);
  EXPECT_EQ(wrongInField(), 429);
  EXPECT_EQ(Upload(server.port(), host, "", {{"pin", "", "246810"}, {"file", "a.txt", "hello"}}).status, 429);
  EXPECT_TRUE(kept.empty());
  // Another computer is not held up.
  EXPECT_EQ(right("127.0.0.2").status, 200);

  // After the pause the right PIN works (the refused tries were not
  // counted, so the pause did not grow).
  TestKit::advance(29);
  EXPECT_EQ(right().status, 429);
  TestKit::advance(1.5);
  EXPECT_EQ(right().status, 200);
  EXPECT_EQ(kept.size(), 2u);

  // The right PIN clears the count; five more wrong ones wait 30 s again,
  // and each wrong one after a pause doubles it.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(wrongInQuery(), 403) << i;
  TestKit::advance(31);
  EXPECT_EQ(wrongInQuery(), 403);
  TestKit::runUntilIdle();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].pauseSeconds, 60);
  TestKit::advance(59);
  EXPECT_EQ(right().status, 429);
  TestKit::advance(1.5);
  EXPECT_EQ(right().status, 200);
  EXPECT_TRUE(tempEmpty());
}

// A head of a mebibyte (any host) is refused at its first 64 KiB: the
// server no longer reads it all to answer 403.
TEST_F(WiFiTransferServerTest, AHugeHeadIsRefusedBeforeItsHostIsLookedAt) {
  std::string head = "POST /upload?pin=000000 HTTP/1.1\r\nHost: evil.example\r\n";
  while (head.size() < (size_t{1} << 20)) head += "X-Pad: " + std::string(1000, 'p') + "\r\n";
  auto reply = wifi_test::Exchange(server.port(), head + "\r\n");
  EXPECT_EQ(reply.status, 431);
  // Not counted as a wrong PIN either.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Upload(server.port(), host, "?pin=000000", {{"file", "a.txt", "a"}}).status, 403);
  EXPECT_EQ(Upload(server.port(), host, "?pin=246810", {{"file", "a.txt", "a"}}).status, 200);
}

TEST_F(WiFiTransferServerTest, RefusedUploadsLeaveNothing) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
    int status;
  } cases[] = {
      {"a path out of the folder", {{"file", "../x.epub", "PK"}}, 400},
      {"a folder", {{"file", "dir/x.txt", "a"}}, 400},
      {"a hidden file", {{"file", ".x.txt", "a"}}, 400},
      {"not a book type", {{"file", "x.exe", "MZ"}}, 400},
      {"text named .pdf", {{"file", "x.pdf", "just some text"}}, 415},
      {"text named .epub", {{"file", "x.epub", "just some text"}}, 415},
      {"the cap and one byte", {{"file", "big.txt", std::string(1001, 'x')}}, 413},
      {"two files", {{"file", "a.txt", "a"}, {"file", "b.txt", "b"}}, 400},
      {"no file", {{"note", "", "a"}}, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto reply = Upload(server.port(), host, "?pin=246810", c.parts);
    EXPECT_EQ(reply.status, c.status) << reply.body;
    EXPECT_TRUE(tempEmpty());
  }
  // A body announced far past the cap is refused before it is read.
  auto reply = wifi_test::Exchange(server.port(), "POST /upload?pin=246810 HTTP/1.1\r\nHost: " + host +
                                                      "\r\nContent-Type: multipart/form-data; boundary=B\r\n"
                                                      "Content-Length: 3145728\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(reply.status, 413);
  EXPECT_TRUE(tempEmpty());
}

TEST_F(WiFiTransferServerTest, BindsOneInterfaceWithANewPINEachStart) {
  WiFiTransferServer other(WiFiTransferServer::kFonts);
  EXPECT_FALSE(other.start("0.0.0.0", 0)) << "never every interface";
  EXPECT_FALSE(other.start("not an address", 0));
  ASSERT_TRUE(other.start("127.0.0.1", 0));
  const std::string first = other.pin();
  EXPECT_EQ(first.size(), 6u);
  EXPECT_EQ(first.find_first_not_of("0123456789"), std::string::npos);
  other.stop();
  EXPECT_FALSE(other.isRunning());
  EXPECT_TRUE(other.pin().empty());
  ASSERT_TRUE(other.start("127.0.0.1", 0));
  EXPECT_EQ(other.pin().size(), 6u);
  EXPECT_EQ(wifi_test::Upload(other.port(), "127.0.0.1:" + std::to_string(other.port()), "?pin=" + other.pin(),
                              {{"file", "a.txt", "a"}})
                .status,
            400)
      << "the font transfer takes fonts only";
  bool loopback = false;
  for (const auto& i : WiFiTransferServer::interfaces()) loopback = loopback || i.address == "127.0.0.1";
  EXPECT_TRUE(loopback);
}

TEST(WiFiTransferContent, BooksAreKnownByTheirFirstBytes) {
  test_support::TestFolder folder("wifi-sniff");
  const fs::path dir = folder.path();
  struct Case {
    const char* name;
    std::string bytes;
    bool book;
  } cases[] = {
      {"a.epub", std::string("PK\x03\x04", 4) + std::string(26, '\0') + "mimetypeapplication/epub+zip", true},
      {"a.epub", std::string("PK\x03\x04", 4) + std::string(26, '\0') + "mimetypeapplication/zip.....", false},
      {"a.pdf", "%PDF-1.7\n", true},
      {"a.pdf", "hello", false},
      {"a.txt", "plain words", true},
      {"a.txt", std::string("\xff\xfeh\0i\0", 6), true},
      {"a.txt", std::string("bin\0ary", 7), false},
      {"a.txt", "", false},
      {"a.doc", "%PDF-1.7", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.bytes.size()));
    auto path = dir / "f";
    std::ofstream(path, std::ios::binary) << c.bytes;
    EXPECT_EQ(WiFiTransferServer::looksLikeBook(path.string(), c.name), c.book);
  }
}

}  // namespace

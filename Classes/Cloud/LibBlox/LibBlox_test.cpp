// The block-storage client against a host of the test's and a node on
// 127.0.0.1 that checks what it is sent and answers as each case asks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include "Classes/Cloud/Header/LibBlox.h"
#include "Classes/Cloud/LibBlox/BloxHttp.h"
#include "Classes/EngineBridge/Header/QVStreamCipher.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/CommonCrypto/Header/CommonDigest.h"
#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Net/Header/LocalHTTPServer.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kB = kBloxBlockSize;
const char* kKey = "00112233445566778899AABBCCDDEEFF";

std::string Sha1(const std::string& s) {
  unsigned char d[20];
  CC_SHA1(s.data(), static_cast<CC_LONG>(s.size()), d);
  static const char* x = "0123456789abcdef";
  std::string out;
  for (unsigned char c : d) out += {x[c >> 4], x[c & 15]};
  return out;
}

std::string Rc4(std::string data, const std::string& hex = kKey) {
  std::vector<uint8_t> key;
  EXPECT_TRUE(BloxDetail::KeyFromHex(hex, key));
  auto c = QVRc4Cipher::make(key.data(), key.size());
  if (!data.empty()) c->crypt(reinterpret_cast<uint8_t*>(data.data()), data.size());
  return data;
}

std::string Bytes(uint64_t n, int seed = 1) {
  std::string s(n, '\0');
  uint32_t x = static_cast<uint32_t>(seed) * 2654435761u;
  for (auto& c : s) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  return s;
}

std::string ReadFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteFile(const std::string& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// Runs f on a queue thread while the clock is moved on, so waits between
// attempts pass without sleeping.
template <class F>
auto OnWorker(F f) {
  using R = decltype(f());
  std::atomic<bool> done{false};
  R result{};
  dispatch_async(dispatch_get_global_queue(0, 0), [&] {
    result = f();
    done = true;
  });
  while (!done) TestKit::advance(1);
  TestKit::runUntilIdle();
  return result;
}

class OutString final : public BloxMaster::IOutputString {
 public:
  explicit OutString(std::string s, int* released) : s_(std::move(s)), released_(released) {}
  const char* GetData() override { return s_.c_str(); }
  void Release() override {
    ++*released_;
    delete this;
  }

 private:
  std::string s_;
  int* released_;
};

// A node: posts are checked (CRC, RC4 under the test key, SHA-1) and kept;
// blocks are served encrypted. `replies` and `statuses` script answers.
class Node {
 public:
  Node() {
    server.route("POST", "/n/upload_block_chunk", [this](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
      std::lock_guard<std::mutex> lock(m);
      posts.push_back(r);
      if (!statuses.empty()) {
        out.status = statuses.front();
        statuses.erase(statuses.begin());
        return;
      }
      std::string crc = BloxDetail::Crc32Text(static_cast<uint32_t>(Crc(r.body)));
      if (r.params.count("body_sum")) {
        EXPECT_EQ(r.param("body_sum"), crc);
      }
      std::string plain = Rc4(r.body);
      stored[r.param("block_meta")] = plain;
      out.contentType = "application/json";
      if (!replies.empty()) {
        out.body = replies.front();
        replies.erase(replies.begin());
      } else {
        out.body = R"({"stat":"BLOCK_COMPLETED","commit_meta":"cm-)" + r.param("block_meta") + "\"}";
      }
    });
    server.route("GET", "/n/block/([0-9]+)", [this](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
      std::lock_guard<std::mutex> lock(m);
      gets.push_back(r.path);
      if (!statuses.empty()) {
        out.status = statuses.front();
        statuses.erase(statuses.begin());
        return;
      }
      size_t i = std::stoul(r.matches[0]);
      out.contentType = "application/octet-stream";
      out.body = i < blocks.size() ? Rc4(blocks[i]) : "";
    });
    server.route("GET", "/n/moved/([0-9]+)", [this](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
      out.status = 302;
      out.setHeader("Location", base() + "/block/" + r.matches[0]);
    });
    server.route("POST", "/moved/upload_block_chunk", [this](const LocalHTTPRequest&, LocalHTTPResponse& out) {
      out.status = 302;
      out.setHeader("Location", base() + "/upload_block_chunk");
    });
    server.route("GET", "/n/huge", [](const LocalHTTPRequest&, LocalHTTPResponse& out) { out.body = Bytes(kB + 1); });
    port = server.start();
  }
  ~Node() { server.stop(); }
  static unsigned long Crc(const std::string& s);
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port) + "/n"; }
  LocalHTTPServer server;
  int port = 0;
  std::mutex m;
  std::vector<LocalHTTPRequest> posts;
  std::vector<std::string> gets;
  std::map<std::string, std::string> stored;  // by block meta
  std::vector<std::string> replies;
  std::vector<int> statuses;
  std::vector<std::string> blocks;  // plain blocks to serve
};

}  // namespace

#include <zlib.h>
unsigned long Node::Crc(const std::string& s) {
  return crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size()));
}

namespace {

// The host: answers as the case sets it, and records what it was asked.
class Host final : public BloxMaster::IBloxMaster {
 public:
  int32_t uploadResult = 0, commitResult = 0, downloadResult = 0;
  std::string heldStoreID;                 // RequestUpload answers the file is held
  std::vector<std::string> nodes;
  std::string key = kKey, fileMeta = "fm&x=1";
  int metaCountDelta = 0;                  // fewer or more metas than blocks
  std::set<size_t> existed;
  bool noNodesList = false;
  // download: per block {sha1, size, urls}
  struct DBlock {
    std::string sha1;
    uint32_t size;
    std::vector<std::string> urls;
  };
  std::vector<DBlock> dblocks;

  std::vector<BloxBlockInfo> askedBlocks;
  std::vector<std::string> committed;
  int uploads = 0, commits = 0, downloads = 0, released = 0;

  int32_t RequestUpload(const BloxCancelCallback&, const char*, const std::vector<BloxBlockInfo>& blocks, int32_t r,
                        BloxMaster::IOutputString** storeID, BloxMaster::IStringList** serverNodes,
                        BloxMaster::IOutputString** secureKey, BloxMaster::IOutputString** meta,
                        BloxMaster::IBlockMetaList** metas) override {
    EXPECT_EQ(r, 10);
    EXPECT_FALSE(*storeID || *serverNodes || *secureKey || *meta || *metas) << "outputs start null";
    ++uploads;
    askedBlocks = blocks;
    if (uploadResult) return uploadResult;
    if (!heldStoreID.empty()) {
      *storeID = new OutString(heldStoreID, &released);
      return 0;
    }
    if (!noNodesList) *serverNodes = new Strings(nodes, &released);
    *secureKey = new OutString(key, &released);
    *meta = new OutString(fileMeta, &released);
    *metas = new Metas(blocks.size() + metaCountDelta, existed, &released);
    return 0;
  }
  int32_t CommitUpload(const BloxCancelCallback&, const char* meta, const std::vector<std::string>& metas, int32_t r,
                       BloxMaster::IOutputString** storeID) override {
    EXPECT_EQ(r, 10);
    EXPECT_EQ(std::string(meta), fileMeta);
    ++commits;
    committed = metas;
    if (commitResult) return commitResult;
    *storeID = new OutString("store-1", &released);
    return 0;
  }
  int32_t RequestDownload(const BloxCancelCallback&, const char*, int32_t r, BloxMaster::IBlockDownloadInfoList** list,
                          BloxMaster::IOutputString** secureKey) override {
    EXPECT_EQ(r, 10);
    ++downloads;
    if (downloadResult) return downloadResult;
    *list = new DList(dblocks, &released);
    *secureKey = new OutString(key, &released);
    return 0;
  }

 private:
  struct Strings final : BloxMaster::IStringList {
    Strings(std::vector<std::string> v, int* r) : v(std::move(v)), r(r) {}
    uint32_t GetCount() override { return static_cast<uint32_t>(v.size()); }
    const char* GetAt(uint32_t i) override { return v[i].c_str(); }
    void Release() override {
      ++*r;
      delete this;
    }
    std::vector<std::string> v;
    int* r;
  };
  struct Metas final : BloxMaster::IBlockMetaList {
    Metas(size_t n, std::set<size_t> existed, int* r) : n(n), existed(std::move(existed)), r(r) {
      for (size_t i = 0; i < n; ++i) {
        bm.push_back("bm" + std::to_string(i));
        cm.push_back("held-" + std::to_string(i));
      }
    }
    uint32_t GetCount() override { return static_cast<uint32_t>(n); }
    const char* GetBlockMeta(uint32_t i) override { return bm[i].c_str(); }
    bool IsExisted(uint32_t i) override { return existed.count(i) > 0; }
    const char* GetCommitMeta(uint32_t i) override { return existed.count(i) ? cm[i].c_str() : ""; }
    void Release() override {
      ++*r;
      delete this;
    }
    size_t n;
    std::set<size_t> existed;
    std::vector<std::string> bm, cm;
    int* r;
  };
  struct DList final : BloxMaster::IBlockDownloadInfoList {
    DList(std::vector<DBlock> b, int* r) : b(std::move(b)), r(r) {}
    uint32_t GetCount() override { return static_cast<uint32_t>(b.size()); }
    const char* GetSHA1(uint32_t i) override { return b[i].sha1.c_str(); }
    uint32_t GetSize(uint32_t i) override { return b[i].size; }
    uint32_t GetURLCount(uint32_t i) override { return static_cast<uint32_t>(b[i].urls.size()); }
    const char* GetURL(uint32_t i, uint32_t u) override { return b[i].urls[u].c_str(); }
    void Release() override {
      ++*r;
      delete this;
    }
    std::vector<DBlock> b;
    int* r;
  };
};

class LibBloxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.emplace("libblox_test").path();
    fs::create_directories(dir_ / "work");
    lib_ = GetLibBlox();
    // The settings are the process's: the app's host (the queues' tests
    // share this binary) comes back afterwards.
    savedMaster_ = CBloxSettings::Instance().GetMaster();
    lib_->SetMaster(&host_);
    lib_->SetWorkDir((dir_ / "work").c_str());
    host_.nodes = {node_.base()};
  }
  void TearDown() override {
    CBloxSettings::Instance().Reset();
    if (savedMaster_) lib_->SetMaster(savedMaster_);
    NetEngine::setExtraCertificateAuthorities("");
    folder_.reset();
  }
  BloxMaster::IBloxMaster* savedMaster_ = nullptr;
  std::string path(const char* name) { return (dir_ / name).string(); }
  size_t tempFiles() { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_ / "work"), {})); }
  int32_t upload(const std::string& file, std::string* storeID = nullptr, BloxCancelCallback cancel = {},
                 BloxProgressCallback progress = {}) {
    std::string id = "untouched";
    int32_t r = OnWorker([&] { return lib_->UploadFile(cancel, progress, file.c_str(), id); });
    if (storeID) *storeID = id;
    return r;
  }
  int32_t download(const std::string& target, BloxCancelCallback cancel = {}, BloxProgressCallback progress = {}) {
    return OnWorker([&] { return lib_->DownloadFile(cancel, progress, target.c_str(), "store-1"); });
  }
  // The node serves these plain blocks at /n/block/<i>.
  void serve(const std::vector<std::string>& blocks) {
    node_.blocks = blocks;
    host_.dblocks.clear();
    for (size_t i = 0; i < blocks.size(); ++i)
      host_.dblocks.push_back({Sha1(blocks[i]), static_cast<uint32_t>(blocks[i].size()),
                               {node_.base() + "/block/" + std::to_string(i)}});
  }


 public:
  fs::path dir_;
  std::optional<test_support::TestFolder> folder_;
  Node node_;
  Host host_;
  ILibBlox* lib_ = nullptr;
};

TEST_F(LibBloxTest, FilesSplitIntoFourMiBBlocksAndComeBackWhole) {
  struct Case {
    uint64_t size;
    std::vector<uint32_t> blocks;
  } cases[] = {
      {0, {}},                                        // no blocks, an empty commit
      {1, {1}},
      {kB, {static_cast<uint32_t>(kB)}},             // exactly one block
      {kB + 1, {static_cast<uint32_t>(kB), 1}},      // one byte more: a second block
      {2 * kB + 77, {static_cast<uint32_t>(kB), static_cast<uint32_t>(kB), 77}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::string data = Bytes(c.size, static_cast<int>(c.size % 97));
    WriteFile(path("book.epub"), data);
    node_.posts.clear();
    node_.stored.clear();
    std::string id;
    ASSERT_EQ(upload(path("book.epub"), &id), BLOX_OK);
    EXPECT_EQ(id, "store-1");
    ASSERT_EQ(host_.askedBlocks.size(), c.blocks.size());
    std::vector<std::string> plain;
    for (size_t i = 0; i < c.blocks.size(); ++i) {
      EXPECT_EQ(host_.askedBlocks[i].size, c.blocks[i]);
      std::string block = data.substr(i * kB, c.blocks[i]);
      EXPECT_EQ(host_.askedBlocks[i].SHA1, Sha1(block));
      EXPECT_EQ(host_.askedBlocks[i].MD5.size(), 32u);
      EXPECT_EQ(node_.stored["bm" + std::to_string(i)], block) << "the node decrypts the plain block";
      EXPECT_EQ(host_.committed[i], "cm-bm" + std::to_string(i));
      plain.push_back(block);
    }
    EXPECT_EQ(node_.posts.size(), c.blocks.size());
    EXPECT_EQ(tempFiles(), 0u);
    serve(plain);
    ASSERT_EQ(download(path("back.epub")), BLOX_OK);
    EXPECT_EQ(ReadFile(path("back.epub")), data);
    EXPECT_EQ(tempFiles(), 0u);
  }
}

TEST_F(LibBloxTest, PostsCarryEscapedMetasTheCrcAndOneContentType) {
  WriteFile(path("a.txt"), "123456789");
  ASSERT_EQ(upload(path("a.txt")), BLOX_OK);
  ASSERT_EQ(node_.posts.size(), 1u);
  const auto& p = node_.posts[0];
  EXPECT_EQ(p.param("file_meta"), "fm&x=1") << "a raw & would have cut the value";
  EXPECT_EQ(p.param("chunk_pos"), "0");
  EXPECT_EQ(p.header("content-type"), "application/octet-stream");
  EXPECT_EQ(BloxDetail::Crc32Text(0xCBF43926u), "-873187034");
  EXPECT_EQ(BloxDetail::Crc32Text(0), "0");
  WriteFile(path("digits"), "123456789");
  std::string crc;
  ASSERT_EQ(BloxDetail::BloxFileCrc32(path("digits"), crc), BLOX_OK);
  EXPECT_EQ(crc, "-873187034");
}

TEST_F(LibBloxTest, NodeRepliesMapToResults) {
  struct Case {
    const char* reply;
    int32_t result;
    const char* commitMeta;  // what the commit carries for the block
  } cases[] = {
      {R"({"stat":"BLOCK_COMPLETED","commit_meta":"c1"})", BLOX_OK, "c1"},
      {R"({"stat":"ok"})", BLOX_OK, ""},                  // posted, no commit meta
      {R"({"stat":"OK"})", BLOX_OK, ""},
      {R"({"stat":"FILE_EXISTED"})", BLOX_FILE_EXISTED, nullptr},
      {R"({"stat":"block_completed"})", BLOX_BAD_REPLY, nullptr},  // case counts
      {R"({"commit_meta":"c1"})", BLOX_BAD_REPLY, nullptr},         // no stat
      {R"({"stat":7})", BLOX_BAD_REPLY, nullptr},
      {R"({"stat":"BLOCK_COMPLETED","commit_meta":5})", BLOX_BAD_REPLY, nullptr},
      {R"(["BLOCK_COMPLETED"])", BLOX_BAD_REPLY, nullptr},
      {"not json", BLOX_BAD_REPLY, nullptr},
      {R"({"stat":"ok"} // comment)", BLOX_BAD_REPLY, nullptr},    // strict: no comments
      {R"({"stat":[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]})", BLOX_BAD_REPLY, nullptr},  // past the depth limit
  };
  WriteFile(path("a.txt"), "abc");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    node_.replies = {c.reply};
    host_.commits = 0;
    std::string id;
    EXPECT_EQ(upload(path("a.txt"), &id), c.result);
    if (c.commitMeta) {
      ASSERT_EQ(host_.commits, 1);
      EXPECT_EQ(host_.committed, std::vector<std::string>{c.commitMeta});
      EXPECT_EQ(id, "store-1");
    } else {
      EXPECT_EQ(host_.commits, 0);
      EXPECT_EQ(id, "untouched") << "a failure leaves the caller's text";
    }
  }
  // A FILE_EXISTED to the second block: the third is not sent.
  WriteFile(path("three"), Bytes(2 * kB + 5));
  node_.posts.clear();
  node_.replies = {R"({"stat":"BLOCK_COMPLETED","commit_meta":"a"})", R"({"stat":"FILE_EXISTED"})"};
  host_.commits = 0;
  EXPECT_EQ(upload(path("three")), BLOX_FILE_EXISTED);
  EXPECT_EQ(node_.posts.size(), 2u);
  EXPECT_EQ(host_.commits, 0);
  EXPECT_EQ(tempFiles(), 0u) << "the block coded ahead is removed too";
}

TEST_F(LibBloxTest, HostAnswersEndOrShapeTheUpload) {
  WriteFile(path("two"), Bytes(kB + 10));
  struct Case {
    const char* what;
    std::function<void(Host&)> set;
    int32_t result;
    size_t posts;
    int commits;
  } cases[] = {
      {"held file: its id, nothing sent", [](Host& h) { h.heldStoreID = "held-9"; }, BLOX_OK, 0, 0},
      {"host failure passes through", [](Host& h) { h.uploadResult = 7; }, 7, 0, 0},
      {"fewer metas than blocks", [](Host& h) { h.metaCountDelta = -1; }, BLOX_FAILED, 0, 0},
      {"more metas than blocks", [](Host& h) { h.metaCountDelta = 1; }, BLOX_FAILED, 0, 0},
      {"no node list", [](Host& h) { h.noNodesList = true; }, BLOX_FAILED, 0, 0},
      {"no nodes", [](Host& h) { h.nodes.clear(); }, BLOX_FAILED, 0, 0},
      {"odd key", [](Host& h) { h.key = "abc"; }, BLOX_FAILED, 0, 0},
      {"key not hex", [](Host& h) { h.key = "zz"; }, BLOX_FAILED, 0, 0},
      {"key past 32 bytes", [](Host& h) { h.key = std::string(66, 'a'); }, BLOX_FAILED, 0, 0},
      {"every block held", [](Host& h) { h.existed = {0, 1}; }, BLOX_OK, 0, 1},
      {"first block held", [](Host& h) { h.existed = {0}; }, BLOX_OK, 1, 1},
      {"commit fails", [](Host& h) { h.commitResult = 1; }, BLOX_FAILED, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Host fresh;
    fresh.nodes = {node_.base()};
    c.set(fresh);
    lib_->SetMaster(&fresh);
    node_.posts.clear();
    std::string id;
    EXPECT_EQ(upload(path("two"), &id), c.result);
    EXPECT_EQ(node_.posts.size(), c.posts);
    EXPECT_EQ(fresh.commits, c.commits);
    EXPECT_EQ(tempFiles(), 0u);
    if (!fresh.heldStoreID.empty()) {
      EXPECT_EQ(id, "held-9");
    }
    if (!fresh.existed.empty() && c.result == BLOX_OK) {
      EXPECT_EQ(fresh.committed[0], "held-0") << "a held block commits the host's meta";
    }
    if (c.result == BLOX_OK || c.result == BLOX_FAILED) {
      EXPECT_GE(fresh.released, c.result == BLOX_OK ? 1 : 0);
    }
  }
}

TEST_F(LibBloxTest, FailedPostsAreTriedThreeTimesOnTheNextNode) {
  WriteFile(path("one"), "abc");
  LocalHTTPServer second;
  std::atomic<int> secondPosts{0};
  second.route("POST", "/n/upload_block_chunk", [&](const LocalHTTPRequest&, LocalHTTPResponse& out) {
    ++secondPosts;
    out.status = 503;
  });
  int port2 = second.start();
  struct Case {
    std::vector<int> statuses;
    int32_t result;
    size_t posts;
  } cases[] = {
      {{503}, BLOX_OK, 2},                                       // one drop, then done
      {{503, 502, 503}, BLOX_HTTP_STATUS_ERROR | 503, 3},        // three: the last status
      {{404}, BLOX_HTTP_STATUS_ERROR | 404, 1},                  // not worth another try
  };
  for (const auto& c : cases) {
    node_.posts.clear();
    node_.statuses = c.statuses;
    host_.commits = 0;
    EXPECT_EQ(upload(path("one")), c.result);
    EXPECT_EQ(node_.posts.size(), c.posts);
    EXPECT_EQ(host_.commits, c.result == BLOX_OK ? 1 : 0);
  }
  // Two nodes: after a failure the next one is asked.
  node_.statuses = {503, 503, 503};
  node_.posts.clear();
  host_.nodes = {node_.base(), "http://127.0.0.1:" + std::to_string(port2) + "/n"};
  int32_t r = upload(path("one"));
  EXPECT_NE(r, BLOX_OK);
  EXPECT_GE(secondPosts.load(), 1);
  EXPECT_EQ(node_.posts.size() + static_cast<size_t>(secondPosts.load()), 3u);
  second.stop();
}

TEST_F(LibBloxTest, DownloadFailuresLeaveNoFile) {
  std::vector<std::string> blocks = {Bytes(kB, 1), Bytes(kB, 2), Bytes(kB, 3), Bytes(kB, 4), Bytes(10, 5)};
  struct Case {
    const char* what;
    std::function<void(LibBloxTest&)> set;
    int32_t result;
    size_t gets;
  } cases[] = {
      {"404", [](LibBloxTest& t) { t.node_.statuses = {404}; }, BLOX_HTTP_STATUS_ERROR | 404, 1},
      {"503, 503, 200 completes", [](LibBloxTest& t) { t.node_.statuses = {503, 503}; }, BLOX_OK, 7},
      {"three 503s", [](LibBloxTest& t) { t.node_.statuses = {503, 503, 503}; }, BLOX_HTTP_STATUS_ERROR | 503, 3},
      {"upper-case SHA-1", [](LibBloxTest& t) {
         for (auto& c : t.host_.dblocks[1].sha1) c = static_cast<char>(std::toupper(c));
       }, BLOX_SHA1_MISMATCH, 5},
      {"block 3 of 5 fails", [](LibBloxTest& t) { t.host_.dblocks[2].urls = {t.node_.base() + "/none"}; },
       BLOX_HTTP_STATUS_ERROR | 404, 2},
      {"a block without URL", [](LibBloxTest& t) { t.host_.dblocks[3].urls.clear(); }, BLOX_FAILED, 0},
      {"a block past 4 MiB", [](LibBloxTest& t) { t.host_.dblocks[0].size = kB + 1; }, BLOX_FAILED, 0},
      {"a body past 4 MiB", [](LibBloxTest& t) { t.host_.dblocks[0].urls = {t.node_.base() + "/huge"}; },
       BLOX_CURL_ERROR | 23, 0},
      {"odd key", [](LibBloxTest& t) { t.host_.key = "123"; }, BLOX_FAILED, 0},
      {"host failure passes through", [](LibBloxTest& t) { t.host_.downloadResult = 7; }, 7, 0},
      {"a redirect is followed", [](LibBloxTest& t) { t.host_.dblocks[0].urls = {t.node_.base() + "/moved/0"}; },
       BLOX_OK, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    serve(blocks);
    host_.key = kKey;
    host_.downloadResult = 0;
    node_.gets.clear();
    c.set(*this);
    WriteFile(path("target"), "an older file");
    int32_t r = download(path("target"));
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(node_.gets.size(), c.gets);
    if (r == BLOX_OK) {
      std::string all;
      for (const auto& b : blocks) all += b;
      EXPECT_EQ(ReadFile(path("target")), all) << "replaced";
    } else {
      EXPECT_FALSE(fs::exists(path("target"))) << "removed, even the older file";
    }
    EXPECT_EQ(tempFiles(), 0u);
  }
  // No blocks: an empty file.
  serve({});
  ASSERT_EQ(download(path("empty")), BLOX_OK);
  EXPECT_EQ(fs::file_size(path("empty")), 0u);
}

TEST_F(LibBloxTest, ProgressAndCancel) {
  std::string data = Bytes(2 * kB + 100);
  WriteFile(path("f"), data);
  double lastDone = 0, lastTotal = 0;
  bool overTotal = false;
  BloxProgressCallback progress([&](double done, double total, double) {
    lastDone = done;
    lastTotal = total;
    if (done > total) overTotal = true;
  });
  ASSERT_EQ(upload(path("f"), nullptr, {}, progress), BLOX_OK);
  EXPECT_EQ(lastTotal, static_cast<double>(data.size()));
  EXPECT_EQ(lastDone, static_cast<double>(data.size()));
  EXPECT_FALSE(overTotal);
  serve({data.substr(0, kB), data.substr(kB, kB), data.substr(2 * kB)});
  ASSERT_EQ(download(path("g"), {}, progress), BLOX_OK);
  EXPECT_EQ(lastTotal, static_cast<double>(data.size()));
  EXPECT_FALSE(overTotal);

  // A cancel at the first report ends the transfer with libcurl's 42.
  BloxCancelCallback cancel([] { return true; });
  node_.posts.clear();
  EXPECT_EQ(upload(path("f"), nullptr, cancel), BLOX_CURL_ERROR | 42);
  EXPECT_EQ(host_.commits, 1) << "from the first upload only";
  EXPECT_EQ(download(path("g"), cancel), 0x1002A);
  EXPECT_FALSE(fs::exists(path("g")));
  // A cancel during the second fetch.
  int reports = 0;
  bool second = false;
  node_.gets.clear();
  BloxCancelCallback later([&] { return second; });
  BloxProgressCallback count([&](double done, double, double) {
    ++reports;
    second = done > static_cast<double>(kB);
  });
  EXPECT_EQ(download(path("g"), later, count), 0x1002A);
  EXPECT_EQ(node_.gets.size(), 2u);
  EXPECT_EQ(tempFiles(), 0u);
}

TEST_F(LibBloxTest, HttpRequestsStandAlone) {
  // The scheme in capitals is not https.
  struct Probe : LibcURL::CHttpGetDownload {
    bool https(const char* u) {
      SetURL(u);
      return IsHttps();
    }
  } probe;
  EXPECT_TRUE(probe.https("https://a/b"));
  EXPECT_FALSE(probe.https("HTTPS://a/b"));
  EXPECT_FALSE(probe.https("http://a/b"));
  // A POST does not follow redirects; an empty file posts an empty body.
  WriteFile(path("empty"), "");
  LibcURL::CHttpPostUpload post;
  std::string moved = "http://127.0.0.1:" + std::to_string(node_.port) + "/moved/upload_block_chunk";
  EXPECT_EQ(post.Upload(moved.c_str(), path("empty"), 300), BLOX_HTTP_STATUS_ERROR | 302);
  LibcURL::CHttpPostUpload post2;
  node_.posts.clear();
  node_.replies = {R"({"stat":"ok"})"};
  EXPECT_EQ(post2.Upload((node_.base() + "/upload_block_chunk").c_str(), path("empty"), 300), BLOX_OK);
  ASSERT_EQ(node_.posts.size(), 1u);
  EXPECT_EQ(node_.posts[0].body, "");
  // A missing local file makes no request.
  LibcURL::CHttpPostUpload post3;
  EXPECT_EQ(post3.Upload((node_.base() + "/upload_block_chunk").c_str(), path("missing"), 300), BLOX_FILE_ERROR);
  EXPECT_EQ(node_.posts.size(), 1u);
}

TEST_F(LibBloxTest, TemporaryFilesAreFreshPrivateAndShaped) {
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    std::string p = BloxDetail::BloxMakeTempFilePath();
    ASSERT_FALSE(p.empty());
    std::string name = fs::path(p).filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
        << name;
    EXPECT_EQ(p, (dir_ / "work").string() + "/" + name);
    struct stat st{};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 20u);
  lib_->SetWorkDir("");
  EXPECT_EQ(BloxDetail::BloxMakeTempFilePath(), "");
  lib_->SetWorkDir((dir_ / "work").c_str());
}

TEST_F(LibBloxTest, SettingsAndTheSharedClient) {
  ILibBlox* a = nullptr;
  ILibBlox* b = nullptr;
  std::thread t1([&] { a = GetLibBlox(); });
  std::thread t2([&] { b = GetLibBlox(); });
  t1.join();
  t2.join();
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, lib_);
  BloxProxySetting proxy;
  proxy.m_type = 2;
  proxy.m_ip = "127.0.0.1";
  proxy.m_port = 1;  // nothing listens: a transfer that used it would fail
  lib_->SetProxySetting(proxy);
  EXPECT_EQ(CBloxSettings::Instance().GetProxySetting().m_ip, "127.0.0.1");
  WriteFile(path("f"), "abc");
  EXPECT_EQ(upload(path("f")), BLOX_OK) << "the proxy changes no transfer";
  CBloxSettings::Instance().Reset();
  EXPECT_EQ(CBloxSettings::Instance().GetMaster(), nullptr);
  EXPECT_EQ(CBloxSettings::Instance().GetProxySetting().m_type, 0u);
  lib_->SetMaster(&host_);
  lib_->SetWorkDir((dir_ / "work").c_str());
}

TEST_F(LibBloxTest, SelfSignedNodeFailsUntilTrusted) {
  std::string d = dir_.string();
  std::string cmd =
      "cd '" + d + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout node.key -out node.pem -days 2 "
      "-subj /CN=localhost -addext subjectAltName=DNS:localhost";
  if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) GTEST_SKIP() << "no openssl";
  LocalHTTPServer tls(d + "/node.pem", d + "/node.key");
  ASSERT_TRUE(tls.valid());
  tls.route("POST", "/n/upload_block_chunk", [](const LocalHTTPRequest&, LocalHTTPResponse& out) {
    out.body = R"({"stat":"BLOCK_COMPLETED","commit_meta":"t"})";
  });
  int port = tls.start();
  host_.nodes = {"https://localhost:" + std::to_string(port) + "/n"};
  WriteFile(path("f"), "abc");
  EXPECT_EQ(upload(path("f")), BLOX_CURL_ERROR | 60) << "the peer is verified";
  NetEngine::setExtraCertificateAuthorities(d + "/node.pem");
  EXPECT_EQ(upload(path("f")), BLOX_OK);
  tls.stop();
}

// Opt-in (scripts/blox-large.sh): a sparse file of 5 GiB and one byte.
// Its digests alone take half a minute, so only the last block is posted.
TEST_F(LibBloxTest, FilesPastFourGiB) {
  if (!std::getenv("SORVEL_BLOX_LARGE")) GTEST_SKIP() << "opt-in: SORVEL_BLOX_LARGE=1";
  const uint64_t size = 5ull * (1ull << 30) + 1;
  const std::string big = path("big.bin");
  {
    std::ofstream out(big, std::ios::binary);
    out.seekp(static_cast<std::streamoff>(size - 1));
    out.put('\x5a');
  }
  ASSERT_EQ(fs::file_size(big), size);
  const size_t blocks = 1281;
  for (size_t i = 0; i + 1 < blocks; ++i) host_.existed.insert(i);
  double lastTotal = 0;
  BloxProgressCallback progress([&](double, double total, double) { lastTotal = total; });
  ASSERT_EQ(upload(big, nullptr, {}, progress), BLOX_OK);
  ASSERT_EQ(host_.askedBlocks.size(), blocks);
  uint64_t sum = 0;
  for (const auto& b : host_.askedBlocks) sum += b.size;
  EXPECT_EQ(sum, size) << "the host's list past 4 GiB";
  EXPECT_EQ(host_.askedBlocks.back().size, 1u);
  EXPECT_EQ(host_.askedBlocks.back().SHA1, Sha1("\x5a"));
  EXPECT_EQ(host_.askedBlocks[0].SHA1, Sha1(std::string(kB, '\0')));
  // The block at 5,368,709,120 is encrypted on its own: the node reads it back.
  ASSERT_EQ(node_.posts.size(), 1u);
  EXPECT_EQ(node_.stored["bm1280"], "\x5a");
  EXPECT_EQ(lastTotal, static_cast<double>(size));
  fs::remove(big);
}

}  // namespace

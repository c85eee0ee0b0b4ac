// The host bridge against the local service: a passport account's files go
// up in blocks to the service's node and come back, checked.
#include <atomic>
#include <filesystem>
#include <fstream>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Cloud/CloudShelfSupport_test.h"
#include "Classes/Cloud/Header/BloxWrapper.h"
#include "Classes/EngineBridge/Header/QVStreamCipher.h"
#include "Classes/Server/Header/VelkanPassport.h"
#include "Platform/CommonCrypto/Header/CommonDigest.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/BlockNode.h"
#include <zlib.h>

using namespace cloud_test;
namespace fs = std::filesystem;

namespace {

std::string Bytes(size_t n, int seed) {
  std::string s(n, '\0');
  uint32_t x = static_cast<uint32_t>(seed) * 2654435761u;
  for (auto& c : s) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  return s;
}
std::string Hex(const unsigned char* d, size_t n) {
  static const char* x = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) out += {x[d[i] >> 4], x[d[i] & 15]};
  return out;
}
std::string Sha1(const std::string& s) {
  unsigned char d[20];
  CC_SHA1(s.data(), static_cast<CC_LONG>(s.size()), d);
  return Hex(d, 20);
}
std::string Md5(const std::string& s) {
  unsigned char d[16];
  CC_MD5(s.data(), static_cast<CC_LONG>(s.size()), d);
  return Hex(d, 16);
}
std::string Rc4(std::string data, const std::string& hex) {
  std::vector<uint8_t> key;
  EXPECT_TRUE(BloxDetail::KeyFromHex(hex, key));
  auto c = QVRc4Cipher::make(key.data(), key.size());
  EXPECT_TRUE(c);
  if (c && !data.empty()) c->crypt(reinterpret_cast<uint8_t*>(data.data()), data.size());
  return data;
}
std::string BodySum(const std::string& body) {
  return BloxDetail::Crc32Text(static_cast<uint32_t>(
      crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}
std::string Escape(const std::string& s) {
  static const char* x = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += {'%', x[c >> 4], x[c & 15]};
    }
  }
  return out;
}
std::string Field(const Ref<NSDictionary>& d, const char* key) {
  auto v = d ? as<NSString>(d->objectForKey(NSString::fromUTF8(key))) : nullptr;
  return v ? S(v) : "";
}

std::string ReadFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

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

class BloxWrapperTest : public CloudShelfTestCase {
 protected:
  void SetUp() override {
    CloudShelfTestCase::SetUp();
    use("A");
    passportSignIn();
  }
  std::string write(const char* name, const std::string& data) {
    std::string p = Sandbox::documentsDirectory() + "/" + name;
    fs::create_directories(Sandbox::documentsDirectory());
    std::ofstream(p, std::ios::binary) << data;
    return p;
  }
  struct Up {
    bool ok = false;
    std::string id;
  };
  Up upload(const std::string& path, BloxCancelBlock cancel = nullptr, BloxProgressBlock progress = nullptr) {
    return OnWorker([&] {
      Ref<NSString> id;
      Up u;
      u.ok = BloxWrapper::sharedBlox()->uploadFileAtPath_progressBlock_cancelBlock_storeID(
          NSString::fromUTF8(path), progress, cancel, &id);
      u.id = id ? S(id) : "";
      return u;
    });
  }
  bool download(const std::string& id, const std::string& to) {
    return OnWorker([&] {
      return BloxWrapper::sharedBlox()->downloadFileWithID_toPath_progressBlock_cancelBlock(
          NSString::fromUTF8(id), NSString::fromUTF8(to), nullptr, nullptr);
    });
  }
  int posts() { return requests("POST", "/blox/upload_block_chunk"); }
  struct Reply {
    int status = 0;
    std::string stat, commitMeta;
  };
  // One block posted to the service's node as the client posts it.
  Reply post(const std::string& fileMeta, const std::string& blockMeta, const std::string& body,
             const std::string& bodySum, const char* chunkPos = "0") {
    std::string url = service_->url("/blox/upload_block_chunk?chunk_pos=" + std::string(chunkPos) +
                                    "&body_sum=" + Escape(bodySum) + "&file_meta=" + Escape(fileMeta) +
                                    "&block_meta=" + Escape(blockMeta));
    return OnWorker([&] {
      auto r = HTTPRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(url)));
      r->setRequestMethod("POST"_ns);
      r->setUseCookiePersistence(false);
      r->setPostBody(NSData::dataWithBytes_length(body.data(), body.size()));
      r->startSynchronous();
      Reply out;
      out.status = static_cast<int>(r->responseStatusCode());
      auto json = r->responseData()
                      ? as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(r->responseData(), 0, nullptr))
                      : nullptr;
      out.stat = Field(json, "stat");
      out.commitMeta = Field(json, "commit_meta");
      return out;
    });
  }
};

TEST_F(BloxWrapperTest, AFileGoesUpInBlocksAndComesBackWhole) {
  std::string data = Bytes(9 * 1000 * 1000, 3);
  std::string path = write("sea.epub", data);
  markLog();
  Up u = upload(path);
  ASSERT_TRUE(u.ok) << BloxWrapper::lastResult();
  EXPECT_FALSE(u.id.empty());
  EXPECT_EQ(posts(), 3);
  EXPECT_EQ(requests("POST", "/vkc/drv/v2/user/reader/ns/sorvel/file/storage"), 1) << "one commit";
  EXPECT_EQ(BlockNode::heldBlocks(service_->service(), kPassportUser), 3);
  // The same file again: the service holds it, nothing is posted.
  markLog();
  Up again = upload(path);
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.id, u.id);
  EXPECT_EQ(posts(), 0);
  EXPECT_EQ(requests("POST", "/vkc/drv/v2/user/reader/ns/sorvel/file/storage"), 0);

  std::string back = Sandbox::temporaryDirectory() + "/LocalDownloadTemp/sea.epub";
  ASSERT_TRUE(download(u.id, back));
  EXPECT_EQ(ReadFile(back), data);
  EXPECT_EQ(requests("GET", "/blox/download_block"), 3);
  // Nothing of the transfers is left in the work folder.
  EXPECT_TRUE(fs::is_empty(BloxWrapper::workDirectory()));
}

TEST_F(BloxWrapperTest, InterruptedTransfersRetryAndResume) {
  std::string data = Bytes(9 * 1000 * 1000, 4);
  std::string path = write("moby.epub", data);
  // A dropped post is tried again: one more post, one commit.
  service_->service().injectFailures("/blox/upload_block_chunk", 503, 1);
  markLog();
  Up u = upload(path);
  ASSERT_TRUE(u.ok) << BloxWrapper::lastResult();
  EXPECT_EQ(posts(), 4);
  EXPECT_EQ(requests("POST", "/vkc/drv/v2/user/reader/ns/sorvel/file/storage"), 1);

  // Stopped after its first block, another file posts only the rest next time.
  std::string other = Bytes(9 * 1000 * 1000, 5);
  std::string path2 = write("other.epub", other);
  std::atomic<bool> stop{false};
  markLog();
  Up first = upload(path2, [&] { return stop.load(); },
                    [&](double done, double, double) { stop = done > 4194304; });
  EXPECT_FALSE(first.ok);
  EXPECT_EQ(BloxWrapper::lastResult(), 0x1002A);
  EXPECT_EQ(posts(), 1) << "the second post was cancelled under way, unanswered";
  markLog();
  Up second = upload(path2);
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(posts(), 2) << "the first block was held already";

  // Fetches: 503, 503, 200 completes; three 503s fail and leave no file.
  std::string back = Sandbox::temporaryDirectory() + "/LocalDownloadTemp/moby.epub";
  service_->service().injectFailures("/blox/download_block", 503, 2);
  ASSERT_TRUE(download(u.id, back));
  EXPECT_EQ(ReadFile(back), data);
  service_->service().injectFailures("/blox/download_block", 503, 3);
  EXPECT_FALSE(download(u.id, back));
  EXPECT_EQ(BloxWrapper::lastResult(), 0x201F7);
  EXPECT_FALSE(fs::exists(back));
}

TEST_F(BloxWrapperTest, TheHostAnswersOneForWhatTheServiceDoesNotGive) {
  auto* master = BloxWrapper::sharedBlox()->master();
  markLog();
  BloxMaster::IOutputString* id = nullptr;
  EXPECT_EQ(master->CommitUpload({}, "never created", {}, 10, &id), 1);
  EXPECT_EQ(id, nullptr);
  EXPECT_EQ(requests("POST", "/vkc/drv"), 0) << "no pending upload: no call";
  // A file the service lists but never stored in blocks.
  EXPECT_FALSE(download(f1Store_, Sandbox::temporaryDirectory() + "/x.epub"));
  EXPECT_EQ(BloxWrapper::lastResult(), 1);
  // Another account's file is not this one's to fetch.
  EXPECT_FALSE(download("999999", Sandbox::temporaryDirectory() + "/x.epub"));
  // A missing local file: the client fails before asking the service.
  markLog();
  EXPECT_FALSE(upload(Sandbox::documentsDirectory() + "/missing.epub").ok);
  EXPECT_EQ(BloxWrapper::lastResult(), 0x40000);
  EXPECT_EQ(requests("POST", "/vkc/drv"), 0);
}

// The service's create, commit and describe are asked again on 5xx, three
// times at most, after the passport's wait; what is still refused fails the
// transfer with the host's 1.
TEST_F(BloxWrapperTest, ServiceCallsAreTriedAgainOnServerErrors) {
  const std::string root = "/vkc/drv/v2/user/reader/ns/sorvel/file";
  std::string data = Bytes(5000, 11);
  std::string stored = upload(write("stored.epub", data)).id;
  ASSERT_FALSE(stored.empty());
  struct Case {
    const char* what;
    std::string pattern, method, path;
    int failures;
    bool ok;
  } cases[] = {
      {"create, 3 failures", root, "POST", root, 3, true},
      {"create, 4 failures", root, "POST", root, 4, false},
      {"commit, 2 failures", root + "/storage", "POST", root + "/storage", 2, true},
      {"describe, 3 failures", root + "/[0-9]+/storage", "GET", root + "/" + stored + "/storage", 3, true},
      {"describe, 4 failures", root + "/[0-9]+/storage", "GET", root + "/" + stored + "/storage", 4, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    service_->service().injectFailures(c.pattern, 503, c.failures);
    markLog();
    bool ok = false;
    if (c.method == "POST") {
      ok = upload(write(("up" + std::to_string(n++) + ".epub").c_str(), Bytes(5000, 20 + n))).ok;
    } else {
      std::string to = Sandbox::temporaryDirectory() + "/back.epub";
      ok = download(stored, to);
      if (ok) {
        EXPECT_EQ(ReadFile(to), data);
      }
    }
    service_->service().clearInjections();
    EXPECT_EQ(ok, c.ok);
    if (!c.ok) {
      EXPECT_EQ(BloxWrapper::lastResult(), 1);
    }
    EXPECT_EQ(requests(c.method, c.path) - (c.path == root ? requests("POST", root + "/") : 0),
              std::min(c.failures + 1, 4));
  }
}

// The node keeps only what the service signed for this upload: a forged or
// foreign meta, a wrong sum, size or cipher key are refused, and a commit
// holds only the blocks of the file the create named.
TEST_F(BloxWrapperTest, TheNodeTakesOnlySignedWholeBlocksOfTheCreatedFile) {
  std::string plain = Bytes(3000, 9), other = Bytes(3000, 10);
  auto infos = NSArray::arrayWithObject(NSDictionary::of({{"sha1"_ns, NSString::fromUTF8(Sha1(plain))},
                                                          {"md5"_ns, NSString::fromUTF8(Md5(plain))},
                                                          {"size"_ns, box(3000LL)}}));
  auto passport = VelkanPassport::defaultPassport();
  // The create names the file's own SHA-1; the blocks are always plain's.
  auto create = [&](const std::string& content, const char* name) {
    std::string path = write(name, content);
    return OnWorker([&] {
      return passport->syncDrvCreateFileAtParent_name_filePath_blockInfos_maxRetryCount(
          passport->syncDrvBooksDirID(), NSString::fromUTF8(name), NSString::fromUTF8(path), infos, 1);
    });
  };
  auto answer = create(plain, "node.epub");
  ASSERT_TRUE(answer);
  auto blox = as<NSDictionary>(answer->objectForKey("blox"_ns));
  ASSERT_TRUE(blox);
  std::string key = Field(blox, "secure_key"), fileMeta = Field(blox, "file_meta");
  auto metas = as<NSArray>(blox->objectForKey("block_metas"_ns));
  ASSERT_TRUE(metas && metas->count() == 1u);
  std::string blockMeta = Field(as<NSDictionary>(metas->objectAtIndex(0)), "block_meta");
  std::string body = Rc4(plain, key);
  std::string forged = blockMeta;
  forged[forged.size() / 2] = forged[forged.size() / 2] == 'a' ? 'b' : 'a';
  // A second upload's file meta does not go with this upload's block meta.
  auto second = create(plain, "second.epub");
  ASSERT_TRUE(second);
  std::string secondMeta = Field(as<NSDictionary>(second->objectForKey("blox"_ns)), "file_meta");

  struct Case {
    const char* what;
    std::string fileMeta, blockMeta, body, sum;
    const char* chunkPos;
    int status;
    const char* stat;
  } cases[] = {
      {"forged block meta", fileMeta, forged, body, BodySum(body), "0", 403, "BAD_META"},
      {"another upload's file meta", secondMeta, blockMeta, body, BodySum(body), "0", 403, "BAD_META"},
      {"no metas", "", "", body, BodySum(body), "0", 403, "BAD_META"},
      {"a later chunk", fileMeta, blockMeta, body, BodySum(body), "1", 403, "BAD_META"},
      {"wrong body sum", fileMeta, blockMeta, body, BodySum(body + "x"), "0", 400, "BAD_BODY_SUM"},
      {"short body", fileMeta, blockMeta, body.substr(1), BodySum(body.substr(1)), "0", 400, "BAD_SIZE"},
      {"another key", fileMeta, blockMeta, Rc4(plain, "0102030405"), BodySum(Rc4(plain, "0102030405")), "0", 400,
       "BAD_SHA1"},
      {"another block", fileMeta, blockMeta, Rc4(other, key), BodySum(Rc4(other, key)), "0", 400, "BAD_SHA1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reply r = post(c.fileMeta, c.blockMeta, c.body, c.sum, c.chunkPos);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.stat, c.stat);
    EXPECT_TRUE(r.commitMeta.empty());
  }
  EXPECT_EQ(BlockNode::heldBlocks(service_->service(), kPassportUser), 0) << "nothing refused is kept";
  // Not even part of a body whose digest failed.
  size_t blobFiles = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(service_->service().setting("blox.blobs"), ec), end; !ec && it != end;
       it.increment(ec))
    if (it->is_regular_file()) ++blobFiles;
  EXPECT_EQ(blobFiles, 0u);

  Reply ok = post(fileMeta, blockMeta, body, BodySum(body));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.stat, "BLOCK_COMPLETED");
  ASSERT_FALSE(ok.commitMeta.empty());
  EXPECT_EQ(BlockNode::heldBlocks(service_->service(), kPassportUser), 1);

  auto commit = [&](const std::string& uploadID, const std::string& meta, const std::string& commitMeta) {
    return OnWorker([&] {
      return passport->syncDrvCommitFileForID_fileMeta_blockMetas_maxRetryCount(
          NSString::fromUTF8(uploadID), NSString::fromUTF8(meta),
          NSArray::arrayWithObject(NSString::fromUTF8(commitMeta)), 1);
    });
  };
  std::string uploadID = Field(answer, "upload_id");
  auto bad = commit(uploadID, fileMeta, ok.commitMeta.substr(1));
  EXPECT_FALSE(bad && bad->objectForKey("info"_ns)) << "a forged commit meta";
  bad = commit(Field(second, "upload_id"), fileMeta, ok.commitMeta);
  EXPECT_FALSE(bad && bad->objectForKey("info"_ns)) << "the file meta of another upload";
  auto done = commit(uploadID, fileMeta, ok.commitMeta);
  ASSERT_TRUE(done);
  auto info = as<NSDictionary>(done->objectForKey("info"_ns));
  ASSERT_TRUE(info);
  EXPECT_EQ(Field(info, "sha1"), Sha1(plain));
  // Committed once: the same commit again, or a late post, stores nothing new.
  bad = commit(uploadID, fileMeta, ok.commitMeta);
  EXPECT_FALSE(bad && bad->objectForKey("info"_ns));
  EXPECT_EQ(post(fileMeta, blockMeta, body, BodySum(body)).stat, "FILE_EXISTED");

  // A create whose "sha1" is not its blocks' file never commits.
  auto liar = create(plain + "more", "liar.epub");
  ASSERT_TRUE(liar);
  auto lblox = as<NSDictionary>(liar->objectForKey("blox"_ns));
  ASSERT_TRUE(lblox);
  auto lmetas = as<NSArray>(lblox->objectForKey("block_metas"_ns));
  ASSERT_TRUE(lmetas && lmetas->count() == 1u);
  auto held = as<NSDictionary>(lmetas->objectAtIndex(0));
  auto existed = as<NSNumber>(held->objectForKey("is_existed"_ns));
  EXPECT_TRUE(existed && existed->boolValue()) << "the account holds the block";
  auto lie = commit(Field(liar, "upload_id"), Field(lblox, "file_meta"), Field(held, "commit_meta"));
  EXPECT_FALSE(lie && lie->objectForKey("info"_ns));
}

}  // namespace

// The host bridge against the local service: a passport account's files go
// up in blocks to the service's node and come back, checked.
#include <atomic>
#include <filesystem>
#include <fstream>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Cloud/CloudShelfSupport_test.h"
#include "Classes/Cloud/Header/BloxWrapper.h"
#include "Service/Core/Header/BlockNode.h"

using namespace cloud_test;
namespace fs = std::filesystem;

namespace {

std::string Bytes(size_t n, int seed) {
  std::string s(n, '\0');
  uint32_t x = static_cast<uint32_t>(seed) * 2654435761u;
  for (auto& c : s) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  return s;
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

}  // namespace

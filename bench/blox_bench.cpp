// 64 MiB of an imported book uploaded by the block-storage client
// (BloxWrapper: digests, create, RC4 per 4 MiB block, post, commit) to the
// local service's block node running in this process, beside one curl
// process posting the same encrypted blocks to the same node. Blocks are
// new to the account on every pass (the node would skip blocks it holds).
// Wall time per pass, reported as MB/s (bytes_per_second); the target is
// at least 100 MB/s.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Cloud/Header/BloxWrapper.h"
#include "Classes/Cloud/Header/LibBlox.h"
#include "Classes/EngineBridge/Header/QVStreamCipher.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/CommonCrypto/Header/CommonDigest.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/Net/Header/Reachability.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceCore.h"
#include "bench/BenchSpawn.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kBytes = 64u << 20;
constexpr size_t kBlock = kBloxBlockSize;
const char* const kUser = "bench";
const char* const kPassword = "a long bench password";

fs::path Dir() {
  static const fs::path d = fs::temp_directory_path() / ("blox_bench_" + std::to_string(getpid()));
  return d;
}

ServiceCore& Service() {
  static ServiceCore* s = [] {
    fs::create_directories(Dir() / "service");
    auto* core = new ServiceCore((Dir() / "service").string());
    core->start(0);
    AccountRoutes::addPassportUser(*core, kUser, kPassword);
    return core;
  }();
  return *s;
}

void Settle() {
  for (int i = 0; i < 1000; ++i) {
    NetEngine::shared().waitUntilIdle();
    RunLoop::main().runUntilIdle();
    if (NetEngine::shared().activeCount() == 0 && RunLoop::main().pendingCount() == 0) return;
  }
}

// Runs f on a worker while this (the main) thread serves its run loop.
template <class F>
auto OnWorker(F f) {
  using R = decltype(f());
  std::atomic<bool> done{false};
  R result{};
  std::thread t([&] {
    result = f();
    done = true;
  });
  while (!done) {
    RunLoop::main().runUntilIdle();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  t.join();
  Settle();
  return result;
}

bool Ready() {
  static const bool ready = [] {
    if (Service().port() <= 0) return false;
    fs::create_directories(Dir() / "Bundle");
    auto info = NSDictionary::of({{"CFBundleIdentifier"_ns, "com.sorvel.reader"_ns},
                                  {"SorvelServerRoots"_ns, NSArray::of({"https://www.sorvel.test/"_ns})}});
    NSPropertyListSerialization::writePropertyList_toFile(
        info, NSString::fromUTF8((Dir() / "Bundle/Info.plist").string()), nullptr);
    NSBundle::setMainBundlePath(NSString::fromUTF8((Dir() / "Bundle").string()));
    Reachability::setSimulatedStatus(ReachableViaWiFi);
    BookManager::registerWithAccountManager();
    Sandbox::setRoot((Dir() / "Device").string());
    Sandbox::relaunch();
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(Service().baseURL() + "/"),
                                                             kServerCustomURLKey);
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    auto hub = AccountManager::sharedManager();
    hub->postInit();
    bool ok = false;
    hub->account()->loginWithPassport_password_block_failBlock(NSString::fromUTF8(kUser), NSString::fromUTF8(kPassword),
                                                               [&ok] { ok = true; }, [](const Ref<NSString>&) {});
    Settle();
    return ok && hub->accountSetting() && hub->accountSetting()->isVkAccount();
  }();
  return ready;
}

// A file of kBytes whose blocks no earlier pass made.
std::string MakeFile(int pass) {
  static int serial = 0;
  std::string p = (Dir() / ("book-" + std::to_string(serial++) + ".epub")).string();
  std::string data(kBytes, '\0');
  uint64_t x = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(serial + 1) + static_cast<uint64_t>(pass);
  for (size_t i = 0; i + 8 <= data.size(); i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(&data[i], &x, 8);
  }
  std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
  return p;
}

// Processor time of this process over all its threads (the node's too).
double SelfCpuMs() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}
long SelfPeakKiB() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

std::string Hex(const unsigned char* d, size_t n) {
  static const char* x = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) out += {x[d[i] >> 4], x[d[i] & 15]};
  return out;
}

void BM_OursUpload64MiB(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("the service did not start or the passport sign-in failed");
  int pass = 0;
  double cpu = 0;
  for (auto _ : state) {
    std::string file = MakeFile(pass++);
    const double c0 = SelfCpuMs();
    auto t0 = std::chrono::steady_clock::now();
    bool ok = OnWorker([&] {
      Ref<NSString> id;
      return BloxWrapper::sharedBlox()->uploadFileAtPath_progressBlock_cancelBlock_storeID(
          NSString::fromUTF8(file), nullptr, nullptr, &id);
    });
    auto t1 = std::chrono::steady_clock::now();
    cpu += SelfCpuMs() - c0;
    fs::remove(file);
    if (!ok) return state.SkipWithError(("upload failed: " + std::to_string(BloxWrapper::lastResult())).c_str());
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
  // Client and node together: both run in this process.
  state.counters["cpu_ms"] = benchmark::Counter(cpu / static_cast<double>(state.iterations()));
  state.counters["peak_kib"] = benchmark::Counter(static_cast<double>(SelfPeakKiB()));
}

// The same blocks, made ready as the client makes them (digests, an upload
// created by the same host, each block RC4-coded under its key with its
// CRC), then posted by one curl process over one connection.
void BM_CurlPostsTheSameBlocks(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("the service did not start or the passport sign-in failed");
  int pass = 1000;
  double cpu = 0;
  long peak = 0;
  for (auto _ : state) {
    std::string file = MakeFile(pass++);
    std::vector<BloxBlockInfo> infos;
    std::vector<std::string> blocks;
    {
      std::ifstream in(file, std::ios::binary);
      std::string all((std::istreambuf_iterator<char>(in)), {});
      for (size_t off = 0; off < all.size(); off += kBlock) {
        std::string b = all.substr(off, kBlock);
        unsigned char sha[CC_SHA1_DIGEST_LENGTH], md5[CC_MD5_DIGEST_LENGTH];
        CC_SHA1(b.data(), static_cast<CC_LONG>(b.size()), sha);
        CC_MD5(b.data(), static_cast<CC_LONG>(b.size()), md5);
        infos.push_back({Hex(sha, sizeof sha), Hex(md5, sizeof md5), static_cast<uint32_t>(b.size())});
        blocks.push_back(std::move(b));
      }
    }
    struct Created {
      int32_t result = 1;
      std::vector<std::string> nodes, metas;
      std::string key, fileMeta;
    };
    Created c = OnWorker([&] {
      Created out;
      BloxMaster::IOutputString *storeID = nullptr, *key = nullptr, *meta = nullptr;
      BloxMaster::IStringList* nodes = nullptr;
      BloxMaster::IBlockMetaList* metas = nullptr;
      out.result = BloxWrapper::sharedBlox()->master()->RequestUpload({}, file.c_str(), infos, 10, &storeID, &nodes,
                                                                      &key, &meta, &metas);
      if (storeID) storeID->Release();
      if (nodes) {
        for (uint32_t i = 0; i < nodes->GetCount(); ++i) out.nodes.push_back(nodes->GetAt(i));
        nodes->Release();
      }
      if (key) {
        out.key = key->GetData();
        key->Release();
      }
      if (meta) {
        out.fileMeta = meta->GetData();
        meta->Release();
      }
      if (metas) {
        for (uint32_t i = 0; i < metas->GetCount(); ++i) out.metas.push_back(metas->GetBlockMeta(i));
        metas->Release();
      }
      return out;
    });
    std::vector<uint8_t> key;
    if (c.result != 0 || c.nodes.empty() || c.metas.size() != blocks.size() || !BloxDetail::KeyFromHex(c.key, key))
      return state.SkipWithError("the upload could not be created");
    std::vector<std::string> args = {"curl"};
    for (size_t j = 0; j < blocks.size(); ++j) {
      auto cipher = QVRc4Cipher::make(key.data(), key.size());
      std::string& b = blocks[j];
      if (!cipher || !cipher->crypt(reinterpret_cast<uint8_t*>(b.data()), b.size()))
        return state.SkipWithError("the cipher failed");
      std::string coded = (Dir() / ("coded-" + std::to_string(j))).string();
      std::ofstream(coded, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
      std::string crc;
      BloxDetail::BloxFileCrc32(coded, crc);
      if (j) args.push_back("--next");
      args.insert(args.end(), {"-s", "-f", "-X", "POST", "-H", "Content-Type: application/octet-stream", "--data-binary", "@" + coded, "-o",
                               "/dev/null",
                               c.nodes[0] + "/upload_block_chunk?chunk_pos=0&body_sum=" +
                                   BloxDetail::EscapeQueryValue(crc) + "&file_meta=" +
                                   BloxDetail::EscapeQueryValue(c.fileMeta) + "&block_meta=" +
                                   BloxDetail::EscapeQueryValue(c.metas[j])});
    }
    const double c0 = SelfCpuMs();
    double curlCpu = 0;
    auto t0 = std::chrono::steady_clock::now();
    bool ran = bench_spawn::RunMeasured(args, &peak, &curlCpu);
    auto t1 = std::chrono::steady_clock::now();
    cpu += curlCpu + (SelfCpuMs() - c0);
    for (size_t j = 0; j < blocks.size(); ++j) fs::remove(Dir() / ("coded-" + std::to_string(j)));
    fs::remove(file);
    if (!ran) return state.SkipWithError("curl failed or is missing");
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
  // curl's own time plus the node's in this process; the peak is curl's.
  state.counters["cpu_ms"] = benchmark::Counter(cpu / static_cast<double>(state.iterations()));
  state.counters["peak_kib"] = benchmark::Counter(static_cast<double>(peak));
}

}  // namespace

int main(int argc, char** argv) {
  for (auto* bm : {benchmark::RegisterBenchmark("BM_OursUpload64MiB", BM_OursUpload64MiB),
                   benchmark::RegisterBenchmark("BM_CurlPostsTheSameBlocks", BM_CurlPostsTheSameBlocks)}) {
    bm->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Service().stop();
  std::error_code ec;
  fs::remove_all(Dir(), ec);
  return 0;
}

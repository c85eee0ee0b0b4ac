// The cloud shelf's pull and merge of 1,000 records (20 pages of 50)
// through the local book service run as its own process (sorvel-service),
// beside curl fetching the same 20 pages, with the same cookies, in one
// process. Wall time of each pass; processor time and peak memory of this
// client, of curl, and of the service.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Cloud/Header/CloudShelfManager.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/Net/Header/Reachability.h"
#include "bench/BenchSpawn.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 1000;
constexpr int kPage = 50;

fs::path Dir() {
  static const fs::path d = fs::temp_directory_path() / ("cloud_shelf_bench_" + std::to_string(getpid()));
  return d;
}

bench_spawn::Service& TheService() {
  static bench_spawn::Service s = [] {
    fs::create_directories(Dir() / "service");
    return bench_spawn::StartService(SORVEL_SERVICE_BIN, (Dir() / "service").string());
  }();
  return s;
}

using bench_spawn::ProcUsage;
using bench_spawn::SelfCpuMs;

void Settle() {
  for (int i = 0; i < 1000; ++i) {
    NetEngine::shared().waitUntilIdle();
    RunLoop::main().runUntilIdle();
    if (NetEngine::shared().activeCount() == 0 && RunLoop::main().pendingCount() == 0) return;
  }
}

std::string Base() { return "http://127.0.0.1:" + std::to_string(TheService().port); }

// The pull state of a whole pull of type 0 at the given offset, as JSON.
std::string PageQuery(int offset) {
  return "{\"0\":{\"offset\":\"" + std::to_string(offset) + "\",\"count\":\"50\",\"t\":\"0\"}}";
}

std::string Escaped(const std::string& s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

bool Ready() {
  static const bool ready = [] {
    if (TheService().port <= 0) return false;
    fs::create_directories(Dir() / "Bundle");
    auto info = NSDictionary::of({{"CFBundleIdentifier"_ns, "com.sorvel.reader"_ns},
                                  {"SorvelServerRoots"_ns, NSArray::of({"https://www.sorvel.test/"_ns})}});
    NSPropertyListSerialization::writePropertyList_toFile(
        info, NSString::fromUTF8((Dir() / "Bundle/Info.plist").string()), nullptr);
    NSBundle::setMainBundlePath(NSString::fromUTF8((Dir() / "Bundle").string()));
    RunLoop::main().setVirtualWallTime(static_cast<double>(time(nullptr)));
    Reachability::setSimulatedStatus(ReachableViaWiFi);
    BookManager::registerWithAccountManager();
    CloudShelfManager::registerWithAccountManager();
    Sandbox::setRoot((Dir() / "Device").string());
    Sandbox::relaunch();
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(Base() + "/"), kServerCustomURLKey);
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    auto hub = AccountManager::sharedManager();
    hub->postInit();
    bool ok = false;
    hub->account()->registerWithEmail_password_block_failBlock("bench@example.com"_ns, "bench password"_ns,
                                                               [&ok] { ok = true; }, [](const Ref<NSString>&) {});
    Settle();
    if (!ok) return false;
    // 1,000 books of type 0 on the service's shelf, in one push.
    std::string books;
    for (int i = 0; i < kRecords; ++i)
      books += (i ? "," : "") + std::string("{\"book_id\":\"book-") + std::to_string(100000 + i) +
               "\",\"client_change_time\":\"" + std::to_string(1700000000000LL + i) + "\",\"group\":\"Group " +
               std::to_string(i % 7) + "\"}";
    auto push = HTTPFormRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(Base() + "/sync/shelf")));
    push->setRequestMethod("POST"_ns);
    push->addPostValue_forKey(NSString::fromUTF8("{\"update_group\":{\"0\":[" + books + "]},\"base\":{\"0\":\"0\"}}"),
                              "data"_ns);
    HTTPRequest_QVExtend::appendUserInfo(push);
    push->startSynchronous();
    auto answer = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(push->responseData(), 0, nullptr));
    auto code = answer ? as<NSNumber>(answer->objectForKey("code"_ns)) : nullptr;
    return code && code->integerValue() == 0;
  }();
  return ready;
}

void BM_OursPullAndMerge(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("the service did not start or sign-in failed");
  auto shelf = AccountManager::sharedManager()->cloudShelfManager();
  double cpu = 0, serviceCpu = 0;
  long servicePeak = 0;
  for (auto _ : state) {
    // A whole pull of a new device: fresh pull state, an empty table.
    shelf->resetCloudManager();
    double s0 = 0, s1 = 0;
    ProcUsage(TheService().pid, &s0, &servicePeak);
    const double c0 = SelfCpuMs();
    auto t0 = std::chrono::steady_clock::now();
    Ref<NSDictionary> pulled;
    shelf->setTemporyPullTimeCache(NSMutableDictionary::dictionary());
    shelf->pullAllDataFromCloudShelf_withComplete(NSDictionary::dictionary(),
                                                  [&pulled](const Ref<NSDictionary>& r) { pulled = r; });
    Settle();
    bool merged = pulled && shelf->mergeCloudDataWithLocalCache(pulled);
    auto t1 = std::chrono::steady_clock::now();
    const double c1 = SelfCpuMs();
    ProcUsage(TheService().pid, &s1, &servicePeak);
    if (!merged || shelf->books()->count() != static_cast<NSUInteger>(kRecords))
      return state.SkipWithError("the records did not arrive whole");
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    cpu += c1 - c0;
    serviceCpu += s1 - s0;
  }
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
  state.counters["service_cpu_ms"] = serviceCpu / static_cast<double>(state.iterations());
  state.counters["service_peak_MiB"] = static_cast<double>(servicePeak) / 1024.0;
}

// The same 20 pages, as the pull asks for them, fetched by one curl
// process over one connection with the same cookies.
void BM_CurlFetchesTheSamePages(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("the service did not start or sign-in failed");
  auto url = NSURL::URLWithString(NSString::fromUTF8(Base() + "/sync/shelf"));
  std::string cookies;
  auto jar = HTTPRequest_QVExtend::userInfoCookiesForURL(url);
  for (NSUInteger i = 0; jar && i < jar->count(); ++i) {
    auto c = as<NSHTTPCookie>(jar->objectAtIndex(i));
    if (!cookies.empty()) cookies += "; ";
    cookies += c->name()->utf8() + "=" + c->value()->utf8();
  }
  std::vector<std::string> args = {"curl", "-s", "-f", "-H", "Cookie: " + cookies, "-H", "accept: application/json"};
  for (int offset = 0; offset < kRecords; offset += kPage) {
    args.push_back("-o");
    args.push_back("/dev/null");
    args.push_back(Base() + "/sync/shelf?data=" + Escaped(PageQuery(offset)));
  }
  double cpu = 0, serviceCpu = 0;
  long peak = 0, servicePeak = 0;
  for (auto _ : state) {
    double s0 = 0, s1 = 0, c = 0;
    ProcUsage(TheService().pid, &s0, &servicePeak);
    auto t0 = std::chrono::steady_clock::now();
    bool ok = bench_spawn::RunMeasured(args, &peak, &c);
    auto t1 = std::chrono::steady_clock::now();
    ProcUsage(TheService().pid, &s1, &servicePeak);
    if (!ok) return state.SkipWithError("curl failed or is missing");
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    cpu += c;
    serviceCpu += s1 - s0;
  }
  state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["service_cpu_ms"] = serviceCpu / static_cast<double>(state.iterations());
  state.counters["service_peak_MiB"] = static_cast<double>(servicePeak) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  for (auto* bm : {benchmark::RegisterBenchmark("BM_OursPullAndMerge", BM_OursPullAndMerge),
                   benchmark::RegisterBenchmark("BM_CurlFetchesTheSamePages", BM_CurlFetchesTheSamePages)}) {
    bm->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench_spawn::StopService(TheService());
  std::error_code ec;
  fs::remove_all(Dir(), ec);
  return 0;
}

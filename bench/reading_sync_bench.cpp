// 1,000 annotations (half digests with notes, half bookmarks) uploaded by
// device A and downloaded and merged by device B, through the local book
// service run as its own process (sorvel-service), beside curl posting the
// same form body to the same endpoint. Each pass uses a new book, so every
// upload is stored and every download brings the whole set. Wall time of
// each pass; processor time and peak memory of this client and of the
// service, and of each curl process.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/ReadingData/Header/NoteManager.h"
#include "Classes/ReadingData/Header/SyncManager.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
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

constexpr int kAnnotations = 1000;

fs::path Dir() {
  static const fs::path d = fs::temp_directory_path() / ("reading_sync_bench_" + std::to_string(getpid()));
  return d;
}

bench_spawn::Service& TheService() {
  static bench_spawn::Service s = [] {
    fs::create_directories(Dir() / "service");
    return bench_spawn::StartService(SORVEL_SERVICE_BIN, (Dir() / "service").string());
  }();
  return s;
}

// Processor milliseconds and peak KiB of a process, from /proc.
using bench_spawn::ProcUsage;
using bench_spawn::SelfCpuMs;

void Settle() {
  for (int i = 0; i < 1000; ++i) {
    NetEngine::shared().waitUntilIdle();
    RunLoop::main().runUntilIdle();
    if (NetEngine::shared().activeCount() == 0 && RunLoop::main().pendingCount() == 0) return;
  }
}

// Switches to a device's sandbox with the app started again there.
void Device(const std::string& name) {
  Settle();
  AccountManager::resetSharedManager();
  QVServerURL::resetSharedInstance();
  SorvelAccount::forgetCachedDeviceID();
  Sandbox::setRoot((Dir() / name).string());
  Sandbox::relaunch();
  NSUserDefaults::standardUserDefaults()->setObject_forKey(
      NSString::fromUTF8("http://127.0.0.1:" + std::to_string(TheService().port) + "/"), kServerCustomURLKey);
  QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
  auto hub = AccountManager::sharedManager();
  hub->postInit();
  hub->userSetting()->setIsSyncNotes(true);
}

bool SignIn(bool first) {
  bool ok = false;
  auto account = AccountManager::sharedManager()->account();
  auto done = [&ok] { ok = true; };
  auto fail = [](const Ref<NSString>&) {};
  if (first) {
    account->registerWithEmail_password_block_failBlock("bench@example.com"_ns, "bench password"_ns, done, fail);
  } else {
    account->loginWithEmail_password_block_failBlock("bench@example.com"_ns, "bench password"_ns, done, fail);
  }
  Settle();
  return ok;
}

bool Ready() {
  static const bool ready = [] {
    if (TheService().port <= 0) return false;
    fs::create_directories(Dir() / "Bundle");
    auto info = NSDictionary::of({{"CFBundleIdentifier"_ns, "com.sorvel.reader"_ns},
                                  {"SorvelServerRoots"_ns, NSArray::of({"https://www.sorvel.test/"_ns})}});
    NSPropertyListSerialization::writePropertyList_toFile(info, NSString::fromUTF8((Dir() / "Bundle/Info.plist").string()),
                                                          nullptr);
    NSBundle::setMainBundlePath(NSString::fromUTF8((Dir() / "Bundle").string()));
    RunLoop::main().setVirtualWallTime(static_cast<double>(time(nullptr)));
    Reachability::setSimulatedStatus(ReachableViaWiFi);
    SyncManager::registerWithAccountManager();
    Device("A");
    if (!SignIn(true)) return false;
    Device("B");
    return SignIn(false);
  }();
  return ready;
}

Ref<ReadingDataModel> Model(const std::string& book) {
  auto hub = AccountManager::sharedManager();
  auto m = ReadingDataModel::alloc()->initWithPath(hub->readingDataFileForBook(NSString::fromUTF8(book)));
  m->setBookID(NSString::fromUTF8(book));
  m->setIsSorvelBook(true);
  return m;
}

Ref<ReadingDataModel> Filled(const std::string& book) {
  auto m = Model(book);
  const auto text = "The whale, the sea and the ship; a line of sixty characters."_ns;
  ReadingDataModel::Digests digests;
  ReadingDataModel::Bookmarks marks;
  for (int i = 0; i < kAnnotations / 2; ++i) {
    auto d = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
        nullptr, {i / 50, i % 50, 0}, {i / 50, i % 50, 60}, text, "A note on this passage, by the reader."_ns);
    d->setLineColor(DigestModel::digestLineColorForIndex(i % 4));
    digests.push_back(d);
    marks.push_back(BookmarkModel::alloc()->initWithBookWrapper_content_refPos(nullptr, text, {i / 50, i % 50, 1}));
  }
  m->setDigests(std::move(digests));
  m->setBookMarks(std::move(marks));
  m->setModified(true);
  return m;
}

int gBook = 0;

void BM_OursUploadDownloadMerge(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("the service did not start or sign-in failed");
  double cpu = 0, serviceCpu = 0, up = 0, down = 0;
  long servicePeak = 0;
  for (auto _ : state) {
    const std::string book = "1" + std::to_string(100000 + ++gBook);
    Device("A");
    auto a = Filled(book);
    Device("B");
    auto b = Model(book);
    Device("A");
    double s0 = 0, s1 = 0;
    ProcUsage(TheService().pid, &s0, &servicePeak);
    const double c0 = SelfCpuMs();
    auto t0 = std::chrono::steady_clock::now();
    AccountManager::sharedManager()->syncManager()->commitReadingData_dataSource_digestItems(a, nullptr, nullptr);
    Settle();
    auto t1 = std::chrono::steady_clock::now();
    const double c1 = SelfCpuMs();
    Device("B");
    const double c2 = SelfCpuMs();
    auto t2 = std::chrono::steady_clock::now();
    AccountManager::sharedManager()->syncManager()->updateReadingData(b);
    Settle();
    auto t3 = std::chrono::steady_clock::now();
    const double c3 = SelfCpuMs();
    ProcUsage(TheService().pid, &s1, &servicePeak);
    if (a->modified() || b->digests().size() != static_cast<size_t>(kAnnotations / 2) ||
        b->bookMarks().size() != static_cast<size_t>(kAnnotations / 2))
      return state.SkipWithError("the annotations did not arrive whole");
    state.SetIterationTime(std::chrono::duration<double>((t1 - t0) + (t3 - t2)).count());
    cpu += (c1 - c0) + (c3 - c2);
    serviceCpu += s1 - s0;
    up += std::chrono::duration<double, std::milli>(t1 - t0).count();
    down += std::chrono::duration<double, std::milli>(t3 - t2).count();
  }
  state.counters["upload_ms"] = up / static_cast<double>(state.iterations());
  state.counters["download_merge_ms"] = down / static_cast<double>(state.iterations());
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
  state.counters["service_cpu_ms"] = serviceCpu / static_cast<double>(state.iterations());
  state.counters["service_peak_MiB"] = static_cast<double>(servicePeak) / 1024.0;
}

// The same form body, as A's upload sends it, posted by curl with A's
// session cookies; a new book each pass.
void BM_CurlPostsTheSameBody(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("the service did not start or sign-in failed");
  Device("A");
  auto m = Filled("curl");
  const std::string document = m->xmlStringForSyncReadingData()->utf8();
  auto url = NSURL::URLWithString(
      NSString::fromUTF8("http://127.0.0.1:" + std::to_string(TheService().port) + "/sync/sorvel/note"));
  std::string cookies;
  auto jar = HTTPRequest_QVExtend::userInfoCookiesForURL(url);
  for (NSUInteger i = 0; jar && i < jar->count(); ++i) {
    auto c = as<NSHTTPCookie>(jar->objectAtIndex(i));
    if (!cookies.empty()) cookies += "; ";
    cookies += c->name()->utf8() + "=" + c->value()->utf8();
  }
  double cpu = 0, serviceCpu = 0;
  long peak = 0, servicePeak = 0;
  const fs::path body = Dir() / "body.txt";
  for (auto _ : state) {
    const std::string book = "2" + std::to_string(100000 + ++gBook);
    {
      std::ofstream out(body, std::ios::binary);
      out << "devicename=" << HTTPFormRequest::encodeField(SorvelAccount::deviceName()->utf8()) << "&version=0&bookid="
          << book << "&comments=" << kAnnotations / 2 << "&bookmarks=" << kAnnotations / 2
          << "&data=" << HTTPFormRequest::encodeField(document);
    }
    double s0 = 0, s1 = 0, c = 0;
    ProcUsage(TheService().pid, &s0, &servicePeak);
    auto t0 = std::chrono::steady_clock::now();
    bool ok = bench_spawn::RunMeasured({"curl", "-s", "-o", "/dev/null", "-H", "Cookie: " + cookies,
                                        "--data-binary", "@" + body.string(), url->absoluteString()->utf8()},
                                       &peak, &c);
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
  for (auto* bm : {benchmark::RegisterBenchmark("BM_OursUploadDownloadMerge", BM_OursUploadDownloadMerge),
                   benchmark::RegisterBenchmark("BM_CurlPostsTheSameBody", BM_CurlPostsTheSameBody)}) {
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

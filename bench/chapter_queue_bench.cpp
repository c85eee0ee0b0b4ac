// 200 serial chapters fetched from the local service: each chapter's link
// asked for one after another, the files moved four at a time and placed
// in the serial's folder by the chapter queue; beside it, curl fetching the
// same 200 files four at a time (--parallel --parallel-max 4), a whole
// process. Counters: chapters per second, processor time, peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Fiction/Header/FictionDownloadManager.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Service/Core/Header/SerialRoutes.h"
#include "Service/Core/Header/ServiceCore.h"
#include "bench/BenchProcess.h"

namespace fs = std::filesystem;

namespace {

constexpr int kChapters = 200;
constexpr int64_t kSerial = 7200;

const fs::path& WorkDir() {
  static const fs::path dir = fs::temp_directory_path() / ("chapter-queue-bench-" + std::to_string(::getpid()));
  return dir;
}

ServiceCore& Service() {
  static ServiceCore* service = [] {
    auto* s = new ServiceCore((WorkDir() / "service").string());
    s->start(0);
    // Chapters of a few kilobytes, as a serial's are.
    std::vector<SerialRoutes::Chapter> chapters;
    for (int i = 1; i <= kChapters; ++i) {
      std::string body;
      for (int p = 0; p < 40; ++p) body += "<p>Paragraph " + std::to_string(p) + " of chapter " + std::to_string(i) + ".</p>";
      chapters.push_back({"Chapter " + std::to_string(i), "<html><body>" + body + "</body></html>"});
    }
    SerialRoutes::makeSerial(*s, kSerial, "Bench", chapters);
    return s;
  }();
  return *service;
}

std::string ChapterID(int i) { return std::to_string(kSerial * 1000 + i); }

double PeakRssMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_Chapters200_LinkTransferMove(benchmark::State& state) {
  Sandbox::setRoot((WorkDir() / "device").string());
  NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(Service().baseURL()), kServerCustomURLKey);
  QVServerURL::resetSharedInstance();
  QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
  const fs::path folder = AccountManager::fictionDataPath(NSString::fromUTF8(std::to_string(kSerial)))->utf8();
  double cpu = 0;
  for (auto _ : state) {
    fs::remove_all(folder);
    auto queue = FictionDownloadManager::alloc()->init();
    std::atomic<int> finished{0}, failed{0};
    auto centre = NSNotificationCenter::defaultCenter();
    auto a = centre->addObserverForName_object_queue_usingBlock(FictionChapterDidFinishDownloadNotification.string(), queue, nullptr,
                                                                [&](const Ref<NSNotification>&) { ++finished; });
    auto b = centre->addObserverForName_object_queue_usingBlock(FictionChapterDidFailedDownloadNotification.string(), queue, nullptr,
                                                                [&](const Ref<NSNotification>&) { ++failed; });
    const double c0 = CpuSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    // The links one after another off the main thread, as the pay-and-
    // download manager asks them; transfers start as links come in.
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [queue] {
      for (int i = 1; i <= kChapters; ++i) {
        auto fiction = NSString::fromUTF8(std::to_string(kSerial));
        auto chapter = NSString::fromUTF8(ChapterID(i));
        auto answer = queue->syncGetChapterUrlWithFictionId_chapterId(fiction, chapter);
        auto url = FictionDownloadManager::chapterURLOfAnswer(answer);
        queue->addDownloadTaskWithDownloadInfo(
            FictionChapterDownloadInfo::fictionChapterDownloadInfoWithFictionId_chapterId_url(fiction, chapter, url));
      }
    });
    while (finished + failed < kChapters) {
      RunLoop::main().runUntilIdle();
      NetEngine::shared().waitUntilIdle(0.002);
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count());
    cpu += CpuSeconds() - c0;
    centre->removeObserver(a);
    centre->removeObserver(b);
    if (failed > 0 || !fs::exists(folder / ChapterID(kChapters))) {
      state.SkipWithError("chapters failed");
      return;
    }
  }
  state.counters["chapters_per_s"] =
      benchmark::Counter(static_cast<double>(kChapters) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["cpu_ms"] = cpu * 1000.0 / static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_Chapters200_LinkTransferMove)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  const fs::path out = WorkDir() / "curl";
  std::vector<std::string> curl = {"curl", "-s", "--parallel", "--parallel-max", "4", "--output-dir", out.string()};
  for (int i = 1; i <= kChapters; ++i) {
    curl.push_back("-o");
    curl.push_back(ChapterID(i));
    curl.push_back(Service().baseURL() + "/store/v0/fiction/file/" + std::to_string(kSerial) + "/" + ChapterID(i));
  }
  bench_spawn::RegisterProcessBench("Chapters200_Files/curl_parallel_4", curl, out.string());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Service().stop();
  std::error_code ec;
  fs::remove_all(WorkDir(), ec);
  return 0;
}

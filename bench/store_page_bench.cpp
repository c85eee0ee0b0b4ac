// The store's home page in the store page screen: loadPage of "hs/market"
// from the local service (the account cookies set, the request, the page,
// its runtime and its covers) to did-finish, beside the same HTML, fetched
// once before, loaded from a string into the same screen's web view with
// the service as its base (the same runtime and covers). The service's
// catalog is the shared corpus's EPUBs when present. Time is wall time,
// CPU that of every thread (the service runs in the process);
// the page's own timers run on the virtual clock.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Classes/Store/Header/QVJavaScriptApi.h"
#include "Classes/Store/Header/WebPageViewController.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Net/Header/NSHTTPCookieStorage.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Header/StoreBookRoutes.h"

namespace {

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double PeakMiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

struct World {
  std::unique_ptr<ServiceFixture> service;
  Ref<WebPageViewController> page;
  Ref<NSString> html;
  Ref<NSURL> base;
  std::string problem;
};

void Pump() {
  NetEngine::shared().waitUntilIdle();
  RunLoop::main().runUntilIdle();
}

// Until the web view has finished what it was asked (at most 10 s of
// rounds, then a failure).
bool UntilFinished(const Ref<WebPageViewController>& page) {
  for (int i = 0; i < 100000; ++i) {
    Pump();
    if (!page->mainWebView()->isLoading()) return true;
  }
  return false;
}

World& TheWorld() {
  static World w = [] {
    World w;
    RunLoop::main().useWallClock(false);
    const auto root = std::filesystem::temp_directory_path() / ("store-page-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    Sandbox::setRoot(root.string());
    AccountManager::resetSharedManager();
    BookManager::registerWithAccountManager();
    AccountManager::sharedManager()->postInit();
    w.service = std::make_unique<ServiceFixture>();
    const std::filesystem::path corpus = std::filesystem::path(SORVEL_CORPUS) / "epub";
    if (std::filesystem::is_directory(corpus))
      StoreBookRoutes::setCatalogFolder(w.service->service(), std::filesystem::absolute(corpus).string());
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(w.service->baseURL()),
                                                             kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    QVJavaScriptApi::installPageRuntime();
    QvAppURLProtocol::registerGlobal();
    const std::string url = w.service->url("/hs/market");
    w.page = WebPageViewController::alloc()->initWithURL(NSString::fromUTF8(url));
    w.page->view();
    // The HTML the service serves, for the string load.
    w.page->loadPage();
    if (!UntilFinished(w.page) || !w.page->loaded() || w.page->isShowErrorPage()) {
      w.problem = "the store home did not load";
      return w;
    }
    w.html = w.page->mainWebView()->stringByEvaluatingJavaScriptFromString("document.documentElement.outerHTML"_ns);
    w.base = NSURL::URLWithString(NSString::fromUTF8(url));
    if (!w.html || w.html->length() < 1000) w.problem = "the store home is empty";
    return w;
  }();
  return w;
}

void BM_StoreHome_LoadPage(benchmark::State& state) {
  auto& w = TheWorld();
  if (!w.problem.empty()) return state.SkipWithError(w.problem.c_str());
  ResetPeak();
  for (auto _ : state) {
    w.page->forceRefresh();
    if (!UntilFinished(w.page) || !w.page->loaded() || w.page->isShowErrorPage())
      return state.SkipWithError("the load failed");
  }
  state.counters["peak_MiB"] = PeakMiB();
}
BENCHMARK(BM_StoreHome_LoadPage)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_StoreHome_FromString(benchmark::State& state) {
  auto& w = TheWorld();
  if (!w.problem.empty()) return state.SkipWithError(w.problem.c_str());
  ResetPeak();
  for (auto _ : state) {
    w.page->mainWebView()->loadHTMLString_baseURL(w.html, w.base);
    if (!UntilFinished(w.page)) return state.SkipWithError("the load failed");
  }
  state.counters["peak_MiB"] = PeakMiB();
}
BENCHMARK(BM_StoreHome_FromString)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

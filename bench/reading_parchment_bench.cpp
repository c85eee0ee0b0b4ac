// Theme 14's first background on the iPad (768 x 1024 points at scale 2):
// composed from the bundle's tiles and written as PNG the first time, read
// back from that file on every later launch. No peer: the app's own first
// and later launches are the comparison. One core, in process; each
// iteration is one launch (the sandbox relaunched, the cached parchment
// dropped).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double PeakRssMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

std::string Folder() { return Sandbox::temporaryDirectory() + "/parchment-bench"; }
std::string File() { return Folder() + "/reading_finalparchment.png"; }

void Setup() {
  NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  UIDevice::Profile ipad;
  ipad.name = ipad.model = "iPad";
  ipad.machine = "iPad3,4";
  ipad.idiom = UIUserInterfaceIdiomPad;
  UIDevice::currentDevice()->configure(ipad);
  UIScreen::mainScreen()->configure(CGSizeMake(768, 1024), 2);
  QVReadingSettingsHooks::install({.globalUserDataDir = [] { return NSString::fromUTF8(Folder()); }});
  NSRandom::seed(14);
}

// One launch's first theme-14 background; `fresh` removes the stored file
// first, so it is composed and written.
void Launch(benchmark::State& state, bool fresh) {
  Setup();
  auto o = QVResourceObjects::shareObject();
  // Warm the bundle's tiles and, for the read-back, store the file once.
  Sandbox::relaunch();
  o->readingParchmentImage();
  double cpu = 0;
  for (auto _ : state) {
    if (fresh) std::remove(File().c_str());
    Sandbox::relaunch();
    const double cpuStart = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    Ref<UIImage> image = o->readingParchmentImage();
    const auto end = std::chrono::steady_clock::now();
    cpu += ThreadCpuSeconds() - cpuStart;
    if (!image || image->size().width != 768) {
      state.SkipWithError("no parchment");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["cpu_ms"] = cpu * 1e3 / static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

void BM_FirstLaunch(benchmark::State& state) { Launch(state, true); }
void BM_Relaunch(benchmark::State& state) { Launch(state, false); }

}  // namespace

BENCHMARK(BM_FirstLaunch)->Name("parchment/compose_and_write/ipad")->UseManualTime()->Iterations(20)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_Relaunch)->Name("parchment/read_back/ipad")->UseManualTime()->Iterations(50)->Unit(
    benchmark::kMillisecond);

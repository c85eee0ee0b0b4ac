// A 500-chapter serial's "detail.json" to an open serial: the detail read,
// the engine's contents list built and the serial opened by the engine
// (closed outside the timing). Beside it, the parse and the contents list
// alone, next to python3's json and xml.etree doing the same on the same
// file, timed inside the interpreter.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/FictionDetailInfo.h"
#include "Platform/Foundation/Header/Sandbox.h"

namespace fs = std::filesystem;

namespace {

const fs::path& WorkDir() {
  static const fs::path dir = fs::temp_directory_path() / ("serial-toc-bench-" + std::to_string(::getpid()));
  return dir;
}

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

// The serial's folder, its detail and chapter 1's file, made once.
std::string Folder() {
  static const std::string folder = [] {
    Sandbox::setRoot((WorkDir() / "device").string());
    const std::string f = AccountManager::fictionDataPath("9500"_ns)->utf8();
    fs::create_directories(f);
    std::string toc;
    for (int i = 1; i <= 500; ++i)
      toc += std::string(i > 1 ? "," : "") + "{\"chapter_id\":\"" + std::to_string(9500000 + i) +
             "\",\"title\":\"Chapter " + std::to_string(i) + " of the serial\",\"price\":" + (i == 1 ? "0" : "15") +
             ",\"old_price\":15" + (i == 1 ? ",\"free\":true" : "") + "}";
    std::ofstream(f + "/detail.json") << "{\"result\":0,\"related\":[],\"item\":{\"title\":\"Serial\",\"authors\":\"A\","
                                         "\"price\":100,\"allow_discount\":true,\"discount\":{\"end\":4102444800,"
                                         "\"strategy\":[[10,5],[30,10],[20,20]]},\"updated\":1,\"chapter_count\":500,"
                                         "\"toc\":["
                                      << toc << "]}}";
    std::ofstream(f + "/9500001", std::ios::binary) << std::string("QVZA") + std::string(12, '\0');
    return f;
  }();
  return folder;
}

template <class F>
void Timed(benchmark::State& state, F&& work) {
  double cpu = 0;
  for (auto _ : state) {
    const double c0 = CpuSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    if (!work()) {
      state.SkipWithError("the serial did not open");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count());
    cpu += CpuSeconds() - c0;
  }
  state.counters["cpu_ms"] = cpu * 1000.0 / static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

void BM_Serial500_DetailTocAndOpen(benchmark::State& state) {
  const auto folder = NSString::fromUTF8(Folder());
  static const bool engine = DocKernelAdapter::initialize(NSString::fromUTF8(SORVEL_BINARY_DIR));
  if (!engine) {
    state.SkipWithError("the engine did not start");
    return;
  }
  Ref<QVBookWrapper> book;
  Timed(state, [&] {
    if (book) DocKernelAdapter::closeBook(book);
    auto detail = FictionDetailInfo::alloc()->initWithBookID("9500"_ns);
    book = DocKernelAdapter::openFictionBook_bookId_tocInfo_andWorkingDir(folder, "9500"_ns, detail->tocInfosForKernel(), nullptr);
    return book != nullptr && detail->chapterCount() == 500;
  });
  if (book) DocKernelAdapter::closeBook(book);
}

void BM_Serial500_DetailAndNavMap_Ours(benchmark::State& state) {
  Folder();
  Timed(state, [&] {
    auto detail = FictionDetailInfo::alloc()->initWithBookID("9500"_ns);
    auto toc = detail->tocInfosForKernel();
    benchmark::DoNotOptimize(toc);
    return detail->chapterCount() == 500;
  });
}

// json.load and an ElementTree navMap with the same points, as text.
void BM_Serial500_DetailAndNavMap_Python(benchmark::State& state) {
  const std::string file = Folder() + "/detail.json";
  const std::string command =
      "python3 -c \"import json,resource,sys,time,os\n"
      "import xml.etree.ElementTree as ET\n"
      "p=sys.argv[1];d=os.path.dirname(p)\n"
      "w=time.perf_counter();c=time.process_time()\n"
      "item=json.load(open(p,'rb'))['item']\n"
      "nav=ET.Element('navMap')\n"
      "for i,ch in enumerate(item['toc']):\n"
      "  cid=str(ch['chapter_id'])\n"
      "  pt=ET.SubElement(nav,'navPoint',{'id':'navPoint-%d'%i,'playOrder':'%d'%i})\n"
      "  ET.SubElement(ET.SubElement(pt,'navLabel'),'text').text=ch['title']\n"
      "  ET.SubElement(pt,'content',{'src':cid if os.path.exists(os.path.join(d,cid)) else 'blank'})\n"
      "s=ET.tostring(nav,encoding='unicode')\n"
      "print(time.perf_counter()-w,time.process_time()-c,"
      "resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)\" '" +
      file + "'";
  double cpu = 0, peak = 0;
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "r");
    double wall = 0, c = 0, kb = 0;
    if (!p || std::fscanf(p, "%lf %lf %lf", &wall, &c, &kb) != 3 || pclose(p) != 0) {
      state.SkipWithError("python3 failed");
      return;
    }
    state.SetIterationTime(wall);
    cpu += c;
    peak = std::max(peak, kb / 1024.0);
  }
  state.counters["cpu_ms"] = cpu * 1000.0 / static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = peak;
}

BENCHMARK(BM_Serial500_DetailTocAndOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20)->Repetitions(5);
BENCHMARK(BM_Serial500_DetailAndNavMap_Ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20)->Repetitions(5);
BENCHMARK(BM_Serial500_DetailAndNavMap_Python)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(WorkDir(), ec);
  return 0;
}

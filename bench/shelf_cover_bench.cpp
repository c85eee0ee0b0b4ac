// Shelf covers of books that carry none: page 1 of jlreq-in-japanese.epub,
// tracemonkey.pdf and zh_utf-8.txt through the book-file probe, drawn to
// the iPad's 270 x 360 pixel cover and written as PNG, as the library
// writes it. In process: the median per cover. As whole processes (this
// program run with --child, engines started, one cover written) beside
// `mutool draw -w 270 -h 360` of the same page (EPUB and PDF).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVBookFileProbe.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "bench/BenchProcess.h"

namespace {

constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
constexpr const char* kCjk = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";

struct Book {
  const char* name;
  const char* path;  // under the corpus
  bool peer;         // mutool reads it
};
constexpr Book kBooks[] = {{"jlreq", "epub/jlreq-in-japanese.epub", true},
                           {"tracemonkey", "pdf/tracemonkey.pdf", true},
                           {"zh_utf8_txt", "txt/zh_utf-8.txt", false}};

std::string Corpus(const char* path) { return std::string(SORVEL_CORPUS) + "/" + path; }
std::string OutDir() { return (std::filesystem::temp_directory_path() / "shelf_cover_bench").string(); }

bool Start() {
  static const bool started = [] {
    DocKernelAdapter::setScreenProvider([] { return QVEngineScreen{768, 1024, 2, true}; });
    UIGraphicsSetMainScreenScale(2);
    if (!DocKernelAdapter::initialize(NSString::fromUTF8(SORVEL_BINARY_DIR))) return false;
    for (const char* f : {kSans, kSerif, kCjk})
      if (!std::filesystem::exists(f)) return false;
    DocKernelAdapter::registerFont_withPath("DejaVu Serif"_ns, NSString::fromUTF8(kSerif));
    DocKernelAdapter::registerFont_withPath("DejaVu Sans"_ns, NSString::fromUTF8(kSans));
    DocKernelAdapter::registerFont_withPath("Noto Serif CJK JP"_ns, NSString::fromUTF8(kCjk));
    DocKernelAdapter::setDefaultFont_withCharset("DejaVu Serif"_ns, 0);
    DocKernelAdapter::setBackupFont("DejaVu Serif"_ns);
    for (int32_t charset : {128, 130, 134, 136})
      DocKernelAdapter::setDefaultFont_withCharset("Noto Serif CJK JP"_ns, charset);
    std::filesystem::create_directories(OutDir());
    return true;
  }();
  return started;
}

// The library's cover: the probe's picture filling 135 x 180 points at
// scale 2, written as PNG.
bool WriteCover(const std::string& book, const std::string& png) {
  static auto probe = QVBookFileProbe::new_();
  auto image = probe->coverImageForFile(NSString::fromUTF8(book), 0);
  if (!image) return false;
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(135, 180), true, 2);
  image->drawInRect(CGRectMake(0, 0, 135, 180));
  auto cover = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  auto bytes = cover ? UIImagePNGRepresentation(cover) : nullptr;
  return bytes && bytes->writeToFile_atomically(NSString::fromUTF8(png), true);
}

void BM_Cover(benchmark::State& state, const Book& book) {
  const std::string path = Corpus(book.path);
  if (!Start() || !std::filesystem::exists(path)) return state.SkipWithError("the corpus or the fonts are missing");
  const std::string png = OutDir() + "/" + book.name + ".png";
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!WriteCover(path, png)) return state.SkipWithError("no cover was written");
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
}

std::string Self() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--child") {
    for (const Book& b : kBooks)
      if (std::string(argv[2]) == b.name)
        return Start() && WriteCover(Corpus(b.path), OutDir() + "/child-" + b.name + ".png") ? 0 : 1;
    return 2;
  }
  for (const Book& b : kBooks) {
    benchmark::RegisterBenchmark((std::string("BM_Cover/") + b.name).c_str(), BM_Cover, b)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(21);
    bench_spawn::RegisterProcessBench((std::string("process/ours/") + b.name).c_str(), {Self(), "--child", b.name},
                                      OutDir() + "/p");
    if (b.peer)
      bench_spawn::RegisterProcessBench(
          (std::string("process/mutool/") + b.name).c_str(),
          {"mutool", "draw", "-q", "-w", "270", "-h", "360", "-o", OutDir() + "/p/mutool-" + b.name + ".png",
           Corpus(b.path), "1"},
          OutDir() + "/p");
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(OutDir());
  return 0;
}

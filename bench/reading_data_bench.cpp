// A book's reading-data file of 5,000 annotations (half of them digests of
// 60 characters, a third of those with notes; about 2 MB) loaded without a
// book and written back to bytes, beside libxml2 reading and dumping the
// same bytes (xmlReadMemory, xmlDocDumpMemory). The save with its fsync is
// timed apart. Timed in process, and as whole processes (this program run
// with --child) for their peak memory and processor time.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "bench/BenchProcess.h"

namespace {

constexpr int kAnnotations = 5000;
// Passes in one child process.
constexpr int kChildPasses = 20;

std::string Folder() {
  static const std::string dir =
      (std::filesystem::temp_directory_path() / ("reading_data_bench_" + std::to_string(getpid()))).string();
  return dir;
}

std::string FilePath() { return Folder() + "/ReadingData.xml"; }

// Made once per process, as the app would write it.
const std::string& FileBytes() {
  static const std::string bytes = [] {
    std::filesystem::create_directories(Folder());
    auto m = ReadingDataModel::alloc()->initWithPath(nsstr(FilePath()));
    m->loadDataWithoutDocument();
    const std::string text = "The whale, the sea and the ship; a line of sixty characters.";
    for (int i = 0; i < kAnnotations / 2; ++i) {
      auto d = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
          nullptr, {i / 50, i % 50, 0}, {i / 50, i % 50, 60}, nsstr(text),
          i % 3 == 0 ? nsstr("A note on this passage, written by the reader.") : nullptr);
      d->setLineColor(DigestModel::digestLineColorForIndex(i % 4));
      m->loadDigest(d);
      m->loadBookMark(BookmarkModel::alloc()->initWithBookWrapper_content_refPos(nullptr, nsstr(text),
                                                                                {i / 50, i % 50, 1}));
    }
    m->saveDocument();
    std::ifstream in(FilePath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  return bytes;
}

size_t OursPass() {
  auto m = ReadingDataModel::alloc()->initWithPath(nsstr(FilePath()));
  m->loadDataWithoutDocument();
  auto out = m->documentData();
  return out ? out->length() + m->digests().size() : 0;
}

size_t Libxml2Pass() {
  const std::string& bytes = FileBytes();
  // Read from the file as ours does.
  std::ifstream in(FilePath(), std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  xmlDocPtr doc = xmlReadMemory(data.data(), static_cast<int>(data.size()), nullptr, nullptr, XML_PARSE_NONET);
  if (!doc) return 0;
  xmlChar* mem = nullptr;
  int size = 0;
  xmlDocDumpMemory(doc, &mem, &size);
  xmlFree(mem);
  xmlFreeDoc(doc);
  return static_cast<size_t>(size) + (bytes.empty() ? 0 : 1);
}

void Run(benchmark::State& state, size_t (*pass)()) {
  if (FileBytes().empty()) {
    state.SkipWithError("the file was not written");
    return;
  }
  pass();  // warm the allocator
  for (auto _ : state) benchmark::DoNotOptimize(pass());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(FileBytes().size()));
  state.counters["file_MB"] = static_cast<double>(FileBytes().size()) / 1e6;
}

void BM_OursLoadAndWriteBytes(benchmark::State& state) { Run(state, &OursPass); }
void BM_Libxml2ReadAndDump(benchmark::State& state) { Run(state, &Libxml2Pass); }

// The whole save: bytes, temporary file, fsync, rename.
void BM_OursSaveWithFsync(benchmark::State& state) {
  FileBytes();
  auto m = ReadingDataModel::alloc()->initWithPath(nsstr(FilePath()));
  m->loadDataWithoutDocument();
  for (auto _ : state) benchmark::DoNotOptimize(m->saveDocument());
}

std::string Self() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
    const bool peer = std::strcmp(argv[2], "libxml2") == 0;
    if (FileBytes().empty()) return 1;
    size_t sum = 0;
    for (int i = 0; i < kChildPasses; ++i) sum += peer ? Libxml2Pass() : OursPass();
    std::filesystem::remove_all(Folder());
    return sum > 0 ? 0 : 1;
  }
  benchmark::RegisterBenchmark("BM_OursLoadAndWriteBytes", BM_OursLoadAndWriteBytes)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Libxml2ReadAndDump", BM_Libxml2ReadAndDump)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_OursSaveWithFsync", BM_OursSaveWithFsync)->Unit(benchmark::kMillisecond);
  const std::string dir = std::filesystem::temp_directory_path() / "reading_data_bench_out";
  bench_spawn::RegisterProcessBench("process/ours", {Self(), "--child", "ours"}, dir);
  bench_spawn::RegisterProcessBench("process/libxml2", {Self(), "--child", "libxml2"}, dir);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}

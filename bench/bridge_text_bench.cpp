// Moby-Dick's chapter texts converted to the engines' UCS-4 strings and back
// by the bridge, next to ICU's UTF-16/UTF-32 conversion doing the same:
// a new output buffer for every conversion, both directions, every chapter.
// Timed in process, and as whole processes (this program run with --child)
// for their peak memory and processor time.
#include <benchmark/benchmark.h>
#include <unicode/ustring.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Engine/Kernel/Archive/Header/IQvArchive.h"
#include "bench/BenchProcess.h"

namespace {

// Passes over the book in one child process.
constexpr int kChildPasses = 150;

// The chapters' text: markup dropped, entities left as they stand.
const std::vector<std::u16string>& Chapters() {
  static const std::vector<std::u16string> chapters = [] {
    std::vector<std::u16string> out;
    const std::string book = std::string(SORVEL_CORPUS) + "/epub/moby-dick.epub";
    std::unique_ptr<IQvArchive> archive(CreateArchiveFromPath(QV_ARCHIVE_ZIP, book.c_str()));
    if (!archive) return out;
    for (int32_t i = 0; i < archive->GetEntryCount(); ++i) {
      char* name = archive->GetEntryName(i);
      const bool chapter = name && std::strstr(name, "chapter_") && std::strstr(name, ".xhtml");
      std::free(name);
      if (!chapter) continue;
      uint8_t* bytes = archive->ReadEntry(i);
      if (!bytes) continue;
      std::string text;
      bool inTag = false;
      for (const uint8_t* p = bytes; *p; ++p) {
        if (*p == '<') inTag = true;
        if (!inTag) text.push_back(static_cast<char>(*p));
        if (*p == '>') inTag = false;
      }
      std::free(bytes);
      if (auto s = NSString::fromUTF8(text)) out.push_back(s->utf16());
    }
    return out;
  }();
  return chapters;
}

const std::vector<Ref<NSString>>& ChapterStrings() {
  static const std::vector<Ref<NSString>> strings = [] {
    std::vector<Ref<NSString>> out;
    for (const auto& c : Chapters()) out.push_back(NSString::fromUTF16(c));
    return out;
  }();
  return strings;
}

int64_t Units() {
  int64_t n = 0;
  for (const auto& c : Chapters()) n += static_cast<int64_t>(c.size());
  return n;
}

// One pass of the bridge: every chapter to the engine and back.
size_t BridgePass() {
  size_t units = 0;
  for (const auto& s : ChapterStrings()) {
    auto wide = DocUtil::convertNSStringToWideCharArray(s);
    auto back = DocUtil::convertWideCharArrayToNSString(wide->str());
    units += back->length();
  }
  return units;
}

// One pass of ICU doing the same: a new UTF-32 buffer per chapter, then a
// new UTF-16 string from it.
size_t IcuPass() {
  size_t units = 0;
  for (const auto& c : Chapters()) {
    const auto length = static_cast<int32_t>(c.size());
    std::unique_ptr<UChar32[]> wide(new UChar32[c.size() + 1]);
    UErrorCode error = U_ZERO_ERROR;
    int32_t chars = 0;
    u_strToUTF32(wide.get(), length + 1, &chars, reinterpret_cast<const UChar*>(c.data()), length,
                 &error);
    std::u16string back(2 * static_cast<size_t>(chars), u'\0');
    int32_t got = 0;
    error = U_ZERO_ERROR;
    u_strFromUTF32(reinterpret_cast<UChar*>(back.data()), static_cast<int32_t>(back.size()), &got,
                   wide.get(), chars, &error);
    back.resize(static_cast<size_t>(got));
    units += back.size();
  }
  return units;
}

void Run(benchmark::State& state, size_t (*pass)()) {
  if (Chapters().empty()) {
    state.SkipWithError("moby-dick.epub is missing");
    return;
  }
  pass();  // warm the allocator
  for (auto _ : state) benchmark::DoNotOptimize(pass());
  state.SetItemsProcessed(state.iterations() * Units());
}

void BM_BridgeBothWays(benchmark::State& state) { Run(state, &BridgePass); }
void BM_IcuBothWays(benchmark::State& state) { Run(state, &IcuPass); }

std::string Self() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
    const bool icu = std::strcmp(argv[2], "icu") == 0;
    if (Chapters().empty()) return 1;
    size_t sum = 0;
    for (int i = 0; i < kChildPasses; ++i) sum += icu ? IcuPass() : BridgePass();
    return sum > 0 ? 0 : 1;
  }
  benchmark::RegisterBenchmark("BM_BridgeBothWays", BM_BridgeBothWays);
  benchmark::RegisterBenchmark("BM_IcuBothWays", BM_IcuBothWays);
  const std::string dir = std::filesystem::temp_directory_path() / "bridge_text_bench";
  bench_spawn::RegisterProcessBench("process/bridge", {Self(), "--child", "bridge"}, dir);
  bench_spawn::RegisterProcessBench("process/icu", {Self(), "--child", "icu"}, dir);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

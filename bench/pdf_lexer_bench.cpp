// Tokenising the QDF form of tracemonkey.pdf (qpdf's uncompressed rewrite,
// so content streams are lexed too) with the PDF lexer, from memory and from
// the file, on one core. No Debian tool exposes a PDF lexer to compare with;
// the target is 100 MB/s.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/CommonStream.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFLexer.h"
#include "Engine/Pdf/Header/PDFNameTable.h"

extern char** environ;

namespace {

struct QdfFile {
  std::string path;
  std::string bytes;
};

// Writes the QDF form once per run; empty when qpdf or the sample is missing.
const QdfFile& Qdf() {
  static const QdfFile file = [] {
    QdfFile f;
    std::string source = std::string(SORVEL_CORPUS) + "/pdf/tracemonkey.pdf";
    if (!std::filesystem::exists(source)) return f;
    std::string out = (std::filesystem::temp_directory_path() /
                       ("pdf_lexer_bench_" + std::to_string(getpid()) + ".pdf"))
                          .string();
    const char* argv[] = {"qpdf", "--qdf", "--object-streams=disable", source.c_str(),
                          out.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "qpdf", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      return f;
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(out, std::ios::binary);
    f.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!f.bytes.empty()) f.path = out;
    std::atexit([] { std::remove(Qdf().path.c_str()); });
    return f;
  }();
  return file;
}

int64_t Tokenise(ICommonStream* source, PDFNameTable* names) {
  PDFLexer lexer(source, names, true);
  int64_t tokens = 0;
  for (;;) {
    OLObject* token = lexer.NextToken();
    bool end = token->GetType() == OL_EOF;
    SafeReleaseObject(&token);
    if (end) break;
    ++tokens;
  }
  return tokens;
}

void BM_LexQdfFromMemory(benchmark::State& state) {
  const QdfFile& qdf = Qdf();
  if (qdf.bytes.empty()) {
    state.SkipWithError("tracemonkey.pdf or qpdf is missing");
    return;
  }
  auto size = static_cast<int64_t>(qdf.bytes.size());
  auto* names = new PDFNameTable;
  int64_t tokens = 0;
  for (auto _ : state) {
    IQvStream* memory = CreateMemoryStream(qdf.bytes.data(), size, size);
    tokens = Tokenise(new CommonStream(memory, nullptr, false, 0), names);
    benchmark::DoNotOptimize(tokens);
  }
  names->ReleaseRef();
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_LexQdfFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LexQdfFromFile(benchmark::State& state) {
  const QdfFile& qdf = Qdf();
  if (qdf.bytes.empty()) {
    state.SkipWithError("tracemonkey.pdf or qpdf is missing");
    return;
  }
  auto* names = new PDFNameTable;
  for (auto _ : state) {
    IQvStream* file = CreateFileStream(qdf.path.c_str());
    benchmark::DoNotOptimize(Tokenise(new CommonStream(file, nullptr, false, 0), names));
  }
  names->ReleaseRef();
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(qdf.bytes.size()));
}
BENCHMARK(BM_LexQdfFromFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

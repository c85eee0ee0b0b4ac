// Encoding detection of 10 MB text books: the engine's detector, in process
// and as a whole process (detect_encoding), beside the `uchardet` command on
// the same files. The files are made from the test paragraphs: Russian in
// Windows-1251 (the CJK probers are not sure, the full pass decides), Chinese
// in GB18030 (decided by the first chunk) and Japanese in EUC-JP.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Lang/Header/CharsetDetect.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/KernelEncoding.h"
#include "bench/BenchProcess.h"

namespace {

constexpr size_t kBookBytes = 10 << 20;

std::string Paragraph(const std::string& language) {
  std::ifstream in(std::string(SORVEL_TESTDATA) + "/txt/paragraphs.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(language + "\t", 0) == 0) return line.substr(language.size() + 1) + "\n";
  }
  return {};
}

// The paragraph in the encoding, repeated to 10 MB, in a file of its own.
std::string MakeBook(const std::filesystem::path& dir, const std::string& language,
                     int32_t encoding) {
  const std::string utf8 = Paragraph(language);
  std::string encoded(utf8.size() * 4, '\0');
  size_t inCount = utf8.size(), outCount = encoded.size();
  if (utf8.empty() ||
      IconvConvert(KE_UTF8, encoding, utf8.data(), &inCount, encoded.data(), &outCount) != 0) {
    return {};
  }
  encoded.resize(outCount);
  const std::filesystem::path path = dir / (language + "_" + GetEncodingName(encoding) + ".txt");
  std::ofstream out(path, std::ios::binary);
  for (size_t written = 0; written < kBookBytes; written += encoded.size()) out << encoded;
  return path.string();
}

void BM_DetectInProcess(benchmark::State& state, std::string path) {
  for (auto _ : state) {
    std::unique_ptr<IQvStream> file(CreateFileStream(path.c_str()));
    file->Open(QV_STATE_READ);
    benchmark::DoNotOptimize(DetectStreamEncoding(file.get()));
  }
}

struct Book {
  const char* language;
  int32_t encoding;
};
constexpr Book kBooks[] = {
    {"ru", KE_WINDOWS_1251}, {"zh-Hans", KE_GB18030}, {"ja", KE_EUC_JP}};

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/charset_bench_XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) return 1;
  const std::filesystem::path dir(made);
  for (const Book& b : kBooks) {
    const std::string path = MakeBook(dir, b.language, b.encoding);
    if (path.empty()) continue;
    const std::string name = std::filesystem::path(path).stem().string();
    benchmark::RegisterBenchmark(("detect_in_process/" + name).c_str(), BM_DetectInProcess, path)
        ->Unit(benchmark::kMillisecond);
    bench_spawn::RegisterProcessBench(("detect_encoding/" + name).c_str(),
                                      {SORVEL_DETECT_ENCODING, path}, (dir / "out").string());
    bench_spawn::RegisterProcessBench(("uchardet/" + name).c_str(), {"uchardet", path},
                                      (dir / "out").string());
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(dir);
  return 0;
}

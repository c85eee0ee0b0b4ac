// Loading every object and decoding every stream of a PDF file, as whole
// processes: pdf_objects next to `qpdf --check` (which also parses every
// object and decodes every stream), on each sample PDF and on a 2,000-page
// file made by qpdf.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSpawn.h"

namespace {

namespace fs = std::filesystem;

bool Run(const std::vector<std::string>& args) {
  // qpdf answers 3 for warnings.
  const int code = bench_spawn::RunQuiet(args);
  return code == 0 || code == 3;
}

std::string PasswordOf(const std::string& stem) {
  if (stem == "qpdf-c-r2") return "user1";
  if (stem == "qpdf-c-r3" || stem == "qpdf-c-r4") return "user2";
  if (stem == "qpdf-c-r5-in") return "user3";
  if (stem == "qpdf-c-r6-in") return "user4";
  if (stem.find("U=view") != std::string::npos) return "view";
  return "";
}

void Process(benchmark::State& state, std::vector<std::string> command, const std::string& file) {
  command.push_back(file);
  for (auto _ : state) {
    if (!Run(command)) {
      state.SkipWithError((command[0] + " failed on " + file).c_str());
      break;
    }
  }
}

// qpdf --empty --pages with the sample's pages repeated to 2,000.
std::string MakeBigFile() {
  fs::path sample = fs::path(SORVEL_CORPUS) / "pdf" / "tracemonkey.pdf";
  fs::path out = fs::temp_directory_path() / "pdf_objects_bench_2000.pdf";
  if (!fs::exists(sample)) return "";
  if (fs::exists(out)) return out.string();
  std::vector<std::string> args = {"qpdf", "--empty", "--pages"};
  // tracemonkey has 14 pages.
  std::string ranges;
  for (int pages = 0; pages < 2000; pages += 14) {
    int take = std::min(14, 2000 - pages);
    if (!ranges.empty()) ranges += ",";
    ranges += "1-" + std::to_string(take);
  }
  args.push_back(sample.string());
  args.push_back(ranges);
  args.push_back("--");
  args.push_back(out.string());
  return Run(args) ? out.string() : "";
}

void Register() {
  fs::path corpus = fs::path(SORVEL_CORPUS) / "pdf";
  std::vector<fs::path> files;
  if (fs::is_directory(corpus))
    for (const auto& e : fs::directory_iterator(corpus))
      if (e.path().extension() == ".pdf" && e.path().stem() != "encrypted-attachment")
        files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::string big = MakeBigFile();
  if (!big.empty()) files.insert(files.begin(), big);
  for (const fs::path& f : files) {
    std::string stem = f.stem().string();
    std::string pw = PasswordOf(stem);
    std::vector<std::string> ours = {SORVEL_PDF_OBJECTS};
    std::vector<std::string> qpdf = {"qpdf", "--check"};
    if (!pw.empty()) qpdf.push_back("--password=" + pw);
    std::string file = f.string();
    if (!pw.empty()) {
      // pdf_objects takes the password after the file.
      benchmark::RegisterBenchmark(("pdf_objects/" + stem).c_str(), [file, pw](benchmark::State& s) {
        for (auto _ : s)
          if (!Run({SORVEL_PDF_OBJECTS, file, pw})) {
            s.SkipWithError("pdf_objects failed");
            break;
          }
      })->UseRealTime()->Unit(benchmark::kMillisecond);
    } else {
      benchmark::RegisterBenchmark(("pdf_objects/" + stem).c_str(), Process, ours, file)
          ->UseRealTime()->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(("qpdf_check/" + stem).c_str(), Process, qpdf, file)
        ->UseRealTime()->Unit(benchmark::kMillisecond);
  }
}

const bool kRegistered = (Register(), true);

}  // namespace

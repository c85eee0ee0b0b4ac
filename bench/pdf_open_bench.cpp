// Opening PDF files and reading every page's attributes, as whole
// processes in the same run: `sorvel-cli info FILE` next to
// `pdfinfo -box -f 1 -l N FILE` (the same work), with `qpdf --show-npages`
// and `mutool info` beside them. Each corpus file and a made 2,000-page file;
// wall-clock time from spawn to exit, medians of the repetitions.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool Run(const std::vector<std::string>& args, std::string* out = nullptr) {
  std::string capture = fs::temp_directory_path() / ("pdf_open_bench_" + std::to_string(::getpid()));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out != nullptr ? capture.c_str() : "/dev/null",
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  bool ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (out != nullptr) {
    std::ifstream in(capture);
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    fs::remove(capture);
  }
  return ok;
}

std::string PasswordOf(const std::string& stem) {
  if (stem == "qpdf-c-r2") return "user1";
  if (stem == "qpdf-c-r3" || stem == "qpdf-c-r4") return "user2";
  if (stem == "qpdf-c-r5-in") return "user3";
  if (stem == "qpdf-c-r6-in") return "user4";
  if (stem.find("U=view") != std::string::npos) return "view";
  return "";
}

// A file of `pages` pages under a two-level tree, written once.
std::string MadeFile(int pages) {
  std::string path = fs::temp_directory_path() / ("pdf_open_bench_" + std::to_string(pages) + ".pdf");
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  auto add = [&](const std::string& body) {
    offsets.push_back(out.size());
    out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  const int perNode = 100;
  int nodes = (pages + perNode - 1) / perNode;
  add("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < nodes; ++i) kids += std::to_string(3 + i) + " 0 R ";
  add("<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] /MediaBox [0 0 612 792] >>");
  int first = 3 + nodes;
  for (int i = 0; i < nodes; ++i) {
    int n = std::min(perNode, pages - i * perNode);
    std::string k;
    for (int p = 0; p < n; ++p) k += std::to_string(first + i * perNode + p) + " 0 R ";
    add("<< /Type /Pages /Parent 2 0 R /Count " + std::to_string(n) + " /Kids [" + k + "] >>");
  }
  for (int p = 0; p < pages; ++p)
    add("<< /Type /Page /Parent " + std::to_string(3 + p / perNode) + " 0 R /Rotate " +
        std::to_string((p % 4) * 90) + " /CropBox [10 10 600 780] >>");
  size_t xref = out.size();
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  char row[32];
  for (size_t o : offsets) {
    std::snprintf(row, sizeof row, "%010zu 00000 n \n", o);
    out += row;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  std::ofstream(path, std::ios::binary) << out;
  return path;
}

void Bench(benchmark::State& state, std::vector<std::string> command) {
  for (auto _ : state) {
    if (!Run(command)) {
      state.SkipWithError("the command failed or is missing");
      return;
    }
  }
}

int PageCount(const std::string& file, const std::string& password) {
  std::string out;
  std::vector<std::string> args = {"qpdf", "--show-npages", file};
  if (!password.empty()) args.insert(args.begin() + 1, "--password=" + password);
  if (!Run(args, &out)) return -1;
  return std::atoi(out.c_str());
}

void Register(const std::string& name, const std::string& file, const std::string& password) {
  int n = PageCount(file, password);
  if (n < 0) return;  // qpdf cannot open it either
  std::vector<std::string> cli = {SORVEL_CLI, "info", file};
  std::vector<std::string> pdfinfo = {"pdfinfo", "-box", "-f", "1", "-l", std::to_string(n), file};
  std::vector<std::string> qpdf = {"qpdf", "--show-npages", file};
  std::vector<std::string> mutool = {"mutool", "info", file};
  if (!password.empty()) {
    cli.insert(cli.end(), {"--password", password});
    pdfinfo.insert(pdfinfo.begin() + 1, {"-upw", password});
    qpdf.insert(qpdf.begin() + 1, "--password=" + password);
    mutool.insert(mutool.begin() + 2, {"-p", password});
  }
  auto add = [&](const char* tool, const std::vector<std::string>& command) {
    benchmark::RegisterBenchmark((name + "/" + tool).c_str(), Bench, command)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  };
  add("sorvel-cli", cli);
  add("pdfinfo", pdfinfo);
  add("qpdf", qpdf);
  add("mutool", mutool);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(std::string(SORVEL_CORPUS) + "/pdf", ec))
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) Register(f.stem().string(), f.string(), PasswordOf(f.stem().string()));
  Register("made-2000-pages", MadeFile(2000), "");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Every file entry of the largest corpus EPUB written to standard output by
// two whole processes in the same run: zip_cat (the engine's ZIP archive)
// and `unzip -p`. Both write the same bytes to /dev/null and are timed on
// wall-clock time from spawn to exit, reported as bytes per second of
// decoded entry data.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Archive/Header/IQvArchive.h"

namespace {

// The largest EPUB of the corpus, whatever the corpus holds.
std::string LargestBook() {
  std::string best;
  std::uintmax_t bestSize = 0;
  std::error_code ec;
  for (const auto& e :
       std::filesystem::directory_iterator(std::string(SORVEL_CORPUS) + "/epub", ec)) {
    if (e.path().extension() != ".epub") continue;
    const std::uintmax_t size = e.file_size(ec);
    if (!ec && size > bestSize) {
      bestSize = size;
      best = e.path().string();
    }
  }
  return best;
}

const std::string& BookPath() {
  static const std::string path = LargestBook();
  return path;
}

std::unique_ptr<IQvArchive> OpenBook() {
  return std::unique_ptr<IQvArchive>(CreateArchiveFromPath(QV_ARCHIVE_ZIP, BookPath().c_str()));
}

// Total decoded bytes of the file entries, or -1 when the book is missing.
int64_t BookBytes() {
  std::unique_ptr<IQvArchive> archive = OpenBook();
  if (archive == nullptr) return -1;
  int64_t total = 0;
  for (int32_t i = 0; i < archive->GetEntryCount(); ++i) {
    if (archive->IsFileEntry(i)) total += archive->GetEntrySize(i);
  }
  return total;
}

// `PROGRAM [ARGS] BOOK > /dev/null`, run without a shell so the file name
// is never parsed as a command; true when it exits with 0.
bool Run(const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void WholeProcess(benchmark::State& state, const std::vector<std::string>& command) {
  const int64_t bytes = BookBytes();
  if (bytes < 0) {
    state.SkipWithError("corpus EPUB missing");
    return;
  }
  std::vector<std::string> args = command;
  args.push_back(BookPath());
  for (auto _ : state) {
    if (!Run(args)) {
      state.SkipWithError((command[0] + " failed").c_str());
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_ZipCatProcess(benchmark::State& state) { WholeProcess(state, {SORVEL_ZIP_CAT}); }
void BM_UnzipProcess(benchmark::State& state) { WholeProcess(state, {"unzip", "-p"}); }

BENCHMARK(BM_ZipCatProcess)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnzipProcess)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// Reading every entry of the largest corpus EPUB through the ZIP archive,
// against `unzip -p` of the same file in the same run. Both report bytes
// per second of decoded entry data, on wall-clock time (unzip runs in a
// child process, so CPU time would not count it).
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

void BM_EngineReadEntry(benchmark::State& state) {
  const int64_t bytes = BookBytes();
  if (bytes < 0) {
    state.SkipWithError("corpus EPUB missing");
    return;
  }
  for (auto _ : state) {
    std::unique_ptr<IQvArchive> archive = OpenBook();
    for (int32_t i = 0; i < archive->GetEntryCount(); ++i) {
      if (!archive->IsFileEntry(i)) continue;
      uint8_t* data = archive->ReadEntry(i);
      if (data == nullptr) state.SkipWithError("ReadEntry failed");
      benchmark::DoNotOptimize(data);
      std::free(data);
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_EngineStreamRead(benchmark::State& state) {
  const int64_t bytes = BookBytes();
  if (bytes < 0) {
    state.SkipWithError("corpus EPUB missing");
    return;
  }
  std::vector<char> buffer(1 << 16);
  for (auto _ : state) {
    std::unique_ptr<IQvArchive> archive = OpenBook();
    for (int32_t i = 0; i < archive->GetEntryCount(); ++i) {
      if (!archive->IsFileEntry(i)) continue;
      std::unique_ptr<IQvStream> stream(archive->OpenEntry(i));
      if (stream == nullptr || stream->Open(QV_STATE_READ) != 0) {
        state.SkipWithError("OpenEntry failed");
        break;
      }
      const int64_t size = stream->GetSize();
      for (int64_t done = 0; done < size;) {
        int64_t got = 0;
        if (stream->Read(buffer.data(), static_cast<int64_t>(buffer.size()), &got) != 0 ||
            got == 0) {
          break;
        }
        done += got;
      }
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

// `unzip -p BOOK > /dev/null`, run without a shell so the file name is
// never parsed as a command.
bool RunUnzip(const std::string& book) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>("unzip"), const_cast<char*>("-p"),
                  const_cast<char*>(book.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "unzip", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_UnzipPipe(benchmark::State& state) {
  const int64_t bytes = BookBytes();
  if (bytes < 0) {
    state.SkipWithError("corpus EPUB missing");
    return;
  }
  for (auto _ : state) {
    if (!RunUnzip(BookPath())) {
      state.SkipWithError("unzip -p failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

BENCHMARK(BM_EngineReadEntry)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineStreamRead)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnzipPipe)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

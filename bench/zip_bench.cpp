// Reading every entry of the largest corpus EPUB through the ZIP archive,
// against `unzip -p` of the same file in the same run. Both report bytes
// per second of decoded entry data, on wall-clock time (unzip runs in a
// child process, so CPU time would not count it).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Archive/Header/IQvArchive.h"

namespace {

const std::string& BookPath() {
  static const std::string path = std::string(SORVEL_CORPUS) + "/epub/jlreq-in-japanese.epub";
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

void BM_UnzipPipe(benchmark::State& state) {
  const int64_t bytes = BookBytes();
  if (bytes < 0) {
    state.SkipWithError("corpus EPUB missing");
    return;
  }
  const std::string command = "unzip -p '" + BookPath() + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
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

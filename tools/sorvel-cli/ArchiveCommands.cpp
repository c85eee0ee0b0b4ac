// entries and extract: the book opened as an archive.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Archive/Header/IQvArchive.h"
#include "tools/sorvel-cli/Commands.h"

namespace sorvel_cli {
namespace {

// What the book code answers for an archive that does not open.
constexpr int32_t kArchiveFailure = 2002;
// Entry bytes are copied to standard output in pieces of this size.
constexpr int64_t kCopyChunk = 1 << 16;

// A packaged book opens as a ZIP, an unpacked one (a folder) as a folder.
std::unique_ptr<IQvArchive> OpenBook(const char* path) {
  struct stat st;
  const bool folder = stat(path, &st) == 0 && S_ISDIR(st.st_mode);
  return std::unique_ptr<IQvArchive>(
      CreateArchiveFromPath(folder ? QV_ARCHIVE_FOLDER : QV_ARCHIVE_ZIP, path));
}

}  // namespace

int RunEntries(int /*argc*/, char** argv) {
  const char* book = argv[0];
  std::unique_ptr<IQvArchive> archive = OpenBook(book);
  if (archive == nullptr) return ReportEngineError("cannot open", book, kArchiveFailure);
  const int32_t count = archive->GetEntryCount();
  for (int32_t i = 0; i < count; ++i) {
    char* name = archive->GetEntryName(i);
    // Folders have no size of their own; like unzip -l, they show 0.
    const long long size = archive->IsFileEntry(i) ? archive->GetEntrySize(i) : 0;
    std::printf("%lld\t%s\n", size, name != nullptr ? name : "");
    std::free(name);
  }
  if (std::fflush(stdout) != 0) return ReportEngineError("cannot write the entries of", book, 1);
  return 0;
}

int RunExtract(int /*argc*/, char** argv) {
  const char* book = argv[0];
  const char* entry = argv[1];
  std::unique_ptr<IQvArchive> archive = OpenBook(book);
  if (archive == nullptr) return ReportEngineError("cannot open", book, kArchiveFailure);
  const int32_t index = archive->FindEntry(entry, 0);
  if (index < 0 || !archive->IsFileEntry(index)) {
    const std::string what = std::string("cannot find ") + entry + " in";
    return ReportEngineError(what.c_str(), book, QV_ARCHIVE_FAIL, "no such entry");
  }
  std::unique_ptr<IQvStream> stream(archive->OpenEntry(index));
  if (stream == nullptr)
    return ReportEngineError("cannot open the entry in", book, QV_ARCHIVE_FAIL);
  int32_t rc = stream->Open(QV_STATE_READ);
  if (rc != 0) return ReportEngineError("cannot open the entry in", book, rc);
  const int64_t size = stream->GetSize();
  std::vector<char> buffer(kCopyChunk);
  int64_t done = 0;
  while (done < size) {
    int64_t got = 0;
    rc = stream->Read(buffer.data(), std::min(kCopyChunk, size - done), &got);
    if (rc != 0) return ReportEngineError("cannot read the entry in", book, rc);
    if (got == 0) break;
    if (std::fwrite(buffer.data(), 1, static_cast<size_t>(got), stdout) !=
        static_cast<size_t>(got)) {
      return ReportEngineError("cannot write the entry of", book, QV_ARCHIVE_FAIL);
    }
    done += got;
  }
  if (done != size) return ReportEngineError("entry ended early in", book, QV_STREAM_SHORTREAD);
  if (std::fflush(stdout) != 0) {
    return ReportEngineError("cannot write the entry of", book, QV_ARCHIVE_FAIL);
  }
  return 0;
}

}  // namespace sorvel_cli

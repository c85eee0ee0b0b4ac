// zip_cat BOOK: writes every file entry of the ZIP file BOOK to standard
// output in archive order, as `unzip -p BOOK` does; zip_bench times the two
// as whole processes.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Engine/Kernel/Archive/Header/IQvArchive.h"

namespace {

bool WriteAll(const uint8_t* data, int64_t length) {
  while (length > 0) {
    ssize_t n = write(STDOUT_FILENO, data, static_cast<size_t>(length));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= n;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zip_cat BOOK\n");
    return 2;
  }
  std::unique_ptr<IQvArchive> archive(CreateArchiveFromPath(QV_ARCHIVE_ZIP, argv[1]));
  if (archive == nullptr) {
    std::fprintf(stderr, "zip_cat: %s: cannot open\n", argv[1]);
    return 1;
  }
  for (int32_t i = 0; i < archive->GetEntryCount(); ++i) {
    if (!archive->IsFileEntry(i)) continue;
    uint8_t* data = archive->ReadEntry(i);
    bool ok = data != nullptr && WriteAll(data, archive->GetEntrySize(i));
    std::free(data);
    if (!ok) {
      std::fprintf(stderr, "zip_cat: %s: entry %d failed\n", argv[1], i);
      return 1;
    }
  }
  return 0;
}

// Opens arbitrary bytes as a ZIP archive and reads every entry, with and
// without a password.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Platform/Data/Header/LibZipArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char path[] = "/tmp/zip_read_fuzz_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return 0;
  if (write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    unlink(path);
    return 0;
  }
  close(fd);
  auto zip = LibZipArchive::new_();
  if (zip->UnzipOpenFile(NSString::stringWithUTF8String(path))) {
    auto infos = zip->entryInfos();
    int count = 0;
    if (zip->goToFirstFileInZip()) {
      do {
        zip->readCurrentFileData(count % 2 ? "secret"_ns : nullptr);
      } while (++count < 64 && zip->goToNextFileInZip());
    }
    if (!infos.empty()) zip->locateFileInZip(NSString::fromUTF8(infos[0].name));
    zip->UnzipCloseFile();
  }
  unlink(path);
  return 0;
}

// Packs are downloaded archives: any bytes, extracted, write nothing
// outside the destination folder, and every entry read alone comes back
// no larger than the cap.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/BaseModule/Utilities/Header/PackFileManager.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxInput = 1 << 20;

void check(bool ok) {
  if (!ok) std::abort();
}

const fs::path& Work() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("pack_fuzz." + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const fs::path pack = Work() / "in.zip";
  const fs::path out = Work() / "out";
  fs::remove_all(out);
  fs::create_directories(out);
  if (FILE* f = std::fopen(pack.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  // A manager of its own each time: it keeps archives open by path.
  auto manager = PackFileManager::new_();
  auto* m = manager.get();
  auto packPath = NSString::fromUTF8(pack.string());
  m->zipFileFromPackPath_toFilePath(packPath, NSString::fromUTF8(out.string()));
  // Whatever was written is inside out/.
  for (const auto& e : fs::directory_iterator(Work())) check(e.path() == out || e.path() == pack);
  if (auto zip = m->unzipFileWithPath(packPath)) {
    for (const LibZipEntryInfo& info : zip->entryInfos()) {
      auto bytes = m->dataWithPackPath_filePath(packPath, NSString::fromUTF8(info.name));
      if (bytes) check(bytes->length() <= kPackEntryMaxBytes);
    }
  }
  return 0;
}

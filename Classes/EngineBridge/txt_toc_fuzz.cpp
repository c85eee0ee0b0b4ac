// A plain-text book's contents file as it comes from disk.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Classes/EngineBridge/Header/QVTTocPointWrapper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    char name[] = "/tmp/txt-toc-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return std::string(name);
  }();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  const Ref<NSString> file = NSString::fromUTF8(path);
  for (uint64_t limit : {uint64_t{4096}, QVTTocPointWrapper::kNoLimit}) {
    auto root = QVTTocPointWrapper::alloc()->initWithFile(file, limit);
    int64_t last = -1;
    for (int64_t i = 0; i < root->getChildCount(); ++i) {
      auto child = root->getChildByIndex(i);
      const int64_t offset = child->getDestPosition().atomIndex;
      // Only ascending offsets inside the book are taken.
      if (offset <= last || static_cast<uint64_t>(offset) >= limit) __builtin_trap();
      last = offset;
      child->getTitle();
    }
    if (root->getChildCount() > 1) root->removeChildByIndex(0);
  }
  std::remove(path.c_str());
  return 0;
}

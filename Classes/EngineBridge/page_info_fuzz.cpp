// Page-info files as they come from disk: JSON and property lists.
#include <cstddef>
#include <cstdint>

#include "Classes/EngineBridge/Header/QVPageInfoFile.h"
#include "Classes/EngineBridge/Header/QVPageTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = NSData::dataWithBytes_length(data, size);
  QVPageInfoSettings now;
  now.kernelVersion = "1";
  now.bodyChFont = now.defaultChFont = now.defaultEnFont = "f";
  auto table = QVEPageTable::alloc()->initWithDelegate_chapterCount(nullptr, 8);
  table->setStop(true);
  auto apply = [&](const std::string&, const Ref<NSArray>& numbers) { table->setNumbers(numbers); };
  for (bool plist : {false, true}) QVPageInfoFile::check(bytes, plist, now, apply);
  return 0;
}

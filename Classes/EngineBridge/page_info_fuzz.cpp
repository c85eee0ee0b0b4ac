// Page-info files as they come from disk: JSON and property lists, their
// numbers applied to the EPUB and the plain-text table. The tables tell of
// their progress through the main loop, which each input drains: left,
// those blocks would pile up over a run.
#include <cstddef>
#include <cstdint>

#include "Classes/EngineBridge/Header/QVPageInfoFile.h"
#include "Classes/EngineBridge/Header/QVPageTable.h"
#include "Classes/EngineBridge/Header/QVTPageTable.h"
#include "Platform/Foundation/Header/RunLoop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = NSData::dataWithBytes_length(data, size);
  QVPageInfoSettings now;
  now.kernelVersion = "1";
  now.bodyChFont = now.defaultChFont = now.defaultEnFont = "f";
  auto epub = QVEPageTable::alloc()->initWithDelegate_chapterCount(nullptr, 8);
  epub->setStop(true);
  auto text = QVTPageTable::alloc()->init();
  auto sized = QVTPageTable::alloc()->init();
  sized->setBookFileSize(5000);
  auto apply = [&](const std::string&, const Ref<NSArray>& numbers) {
    epub->setNumbers(numbers);
    for (const auto& t : {text, sized}) {
      t->setNumbers(numbers);
      // What was taken must answer consistently.
      const int64_t pages = t->pageCount();
      if (pages > 0 && t->offsetForPage(pages - 1) >= t->currentParseProgress()) __builtin_trap();
      t->getReadingIndexByPosition_bookWrapper(QVFlowPositionMake(1, 0, 4999), nullptr);
      if (t->getNumbers()->count() != static_cast<NSUInteger>(pages + (t->parsed() ? 0 : 1)))
        __builtin_trap();
    }
  };
  for (bool plist : {false, true}) QVPageInfoFile::check(bytes, plist, now, apply);
  RunLoop::main().runUntilIdle();
  return 0;
}

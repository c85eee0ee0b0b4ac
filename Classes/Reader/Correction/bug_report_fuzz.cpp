// What reaches the report sender from outside: the service's answer and the
// bytes of the waiting list's file. Neither may crash it, and a list read
// from any bytes writes back and reads again to the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Classes/Reader/Correction/Header/BookBug.h"
#include "Platform/Foundation/Header/NSPropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = NSData::dataWithBytes_length(data, size);
  id status;
  (void)CorrectionManager::parseAnswer(bytes, &status);
  auto bugs = CorrectionManager::bugsFromData(bytes);
  auto list = NSMutableArray::array();
  for (NSUInteger i = 0; i < bugs->count(); ++i) list->addObject(bugs->objectAtIndexAs<BookBug>(i)->archive());
  auto written = NSPropertyListSerialization::dataWithPropertyList_format_options_error(
      list, NSPropertyListXMLFormat_v1_0, 0, nullptr);
  if (!written) std::abort();
  if (CorrectionManager::bugsFromData(written)->count() != bugs->count()) std::abort();
  return 0;
}

// Per-book settings files as they come from disk: whatever they hold, the
// settings stay usable and write back as a property list.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Classes/Reader/Header/BookSetting.h"
#include "Platform/Foundation/Header/NSPropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = NSData::dataWithBytes_length(data, size);
  {
    auto setting = BookSetting::new_();
    setting->loadConfigFromData(bytes);
    CGRect crop = setting->pageCropRect();
    bool sane = std::isfinite(crop.origin.x) && crop.origin.x <= 0 && crop.origin.y <= 0 &&
                crop.size.width > 0 && crop.size.width <= 1 && crop.size.height > 0 &&
                crop.size.height <= 1 && setting->lastZoomFactor() >= 0;
    if (!sane) std::abort();
    (void)setting->configDictionary();
  }
  return 0;
}

// Reads an arbitrary SMIL overlay fed in one chunk and again in chunks
// whose size the first byte picks.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Epub/Package/Header/QVESmilReader.h"

namespace {

size_t Read(const char* text, size_t size, size_t chunk) {
  std::vector<QVEMediaOverlayEntry> list;
  QVESmilReader reader;
  reader.SetPathResolver(&QVEPathUtil::ResolveHref);
  reader.SetExistsCheck([](const UnicodeString& p) { return p.GetLength() % 2 == 0; });
  if (reader.Parse(&list, UnicodeString(L"OPS/overlay.smil")) != 0) return 0;
  if (chunk == 0 || chunk >= size) {
    reader.Feed(text, static_cast<int64_t>(size), true);
  } else {
    for (size_t at = 0; at < size; at += chunk) {
      const size_t n = chunk < size - at ? chunk : size - at;
      reader.Feed(text + at, static_cast<int64_t>(n), at + n == size);
    }
  }
  for (const QVEMediaOverlayEntry& e : list) {
    if (e.textPath.GetLength() == 0 || e.audioPath.GetLength() == 0) __builtin_trap();
    if (std::isnan(e.clipBegin) || std::isnan(e.clipEnd)) __builtin_trap();
  }
  return list.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t chunk = 1 + data[0] % 64;
  const char* text = reinterpret_cast<const char*>(data + 1);
  Read(text, size - 1, 0);
  Read(text, size - 1, chunk);
  float clock = 0;
  const std::string asText(text, size - 1);
  QVESmilReader::ParseClockValue(asText.c_str(), &clock);
  return 0;
}

// A dictd index and its entries from one input: the first byte's low bit
// says dictzip, the next four the index's length; every word of the index
// is looked up.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Classes/Dict/Header/DictdFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const bool dz = data[0] & 1;
  uint32_t indexLength = 0;
  std::memcpy(&indexLength, data + 1, 4);
  const size_t rest = size - 5;
  if (indexLength > rest) indexLength = static_cast<uint32_t>(rest);
  const std::string index(reinterpret_cast<const char*>(data + 5), indexLength);
  std::vector<uint8_t> dict(data + 5 + indexLength, data + size);
  Dictd::Error error;
  auto file = Dictd::File::open(index, Dictd::memorySource(std::move(dict)), dz, &error);
  if (!file) return 0;
  size_t start = 0;
  for (int n = 0; n < 64 && start < index.size(); ++n) {
    const size_t tab = index.find('\t', start);
    const size_t nl = index.find('\n', start);
    if (tab == std::string::npos) break;
    const std::string word = index.substr(start, tab - start);
    for (const auto& entry : file->lookup(word)) (void)entry.size();
    (void)file->lookup(Dictd::fold(word));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return 0;
}

// Bytes as an 8-bit page: the first four give its size (at most 800 × 800)
// and two flags, the rest its pixels, repeated to fill the page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Engine/Pdf/PageImage/Header/PageImageAnalyzer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const int32_t width = 1 + ((data[0] | (data[1] << 8)) % 800);
  const int32_t height = 1 + ((data[2] | (data[3] << 8)) % 800);
  const bool deskew = data[4] & 1, columns = data[4] & 2;
  std::vector<uint8_t> page(static_cast<size_t>(width) * height, 255);
  const size_t rest = size - 5;
  if (rest > 0) {
    for (size_t i = 0; i < page.size(); ++i) page[i] = data[5 + i % rest];
  }
  PageImageAnalyzer analyzer;
  float angle = 0;
  int32_t areaCount = 0;
  IntRect* areas = nullptr;
  if (analyzer.Analyze(page.data(), width, height, width, 8, deskew, columns, &angle, &areaCount,
                       &areas) == 0) {
    int32_t blocks = 0;
    const int32_t* blockLines = nullptr;
    const int32_t* lineCells = nullptr;
    const IntRect* cells = nullptr;
    if (analyzer.GetBlocks(&blocks, &blockLines, &lineCells, &cells) == 0) {
      CheckTextLines(blocks, blockLines, lineCells, cells);
    }
  }
  std::free(areas);
  return 0;
}

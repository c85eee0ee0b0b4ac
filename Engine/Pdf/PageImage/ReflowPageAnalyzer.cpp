#include "Engine/Pdf/PageImage/Header/ReflowPageAnalyzer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Engine/Pdf/Header/ReflowPiece.h"
#include "Engine/Pdf/PageImage/Header/PageImageAnalyzer.h"

namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// The block rules measure in analysis pixels: at the reflow's analysis size
// anything taller than about 40 pixels is taken for a picture, so a page set
// in large type (a title page, a poster, a page scanned close up) comes back
// as one picture cell per glyph and is kept whole. Such a page is analysed
// again at a smaller scale, where its glyphs are text-sized, and the cells
// are scaled back to the page.
constexpr int32_t kReducedScales[] = {2, 3};

class ReflowAnalyzer : public IReflowPageAnalyzer {
 public:
  int32_t Analyze(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
                  int32_t bitsPerPixel, float* angle, int32_t* regionCount,
                  IntRect** regions) override {
    scaled_ = false;
    const int32_t rc = analyzer_.Analyze(pixels, width, height, rowBytes, bitsPerPixel, true,
                                         true, angle, regionCount, regions);
    if (rc != 0 || LooksLikeText(analyzer_) || !HasPictureBlocks(analyzer_)) return rc;
    std::unique_ptr<uint8_t, FreeDeleter> grey(PackedGrey(pixels, width, height, rowBytes,
                                                          bitsPerPixel));
    if (grey == nullptr) return rc;
    for (const int32_t k : kReducedScales) {
      const int32_t rw = width / k, rh = height / k;
      if (rw < PageImageAnalyzer::kMinWidth || rh < PageImageAnalyzer::kMinHeight) break;
      std::unique_ptr<uint8_t, FreeDeleter> reduced(
          static_cast<uint8_t*>(std::malloc(static_cast<size_t>(rw) * rh)));
      if (reduced == nullptr ||
          AreaAverageGray(grey.get(), width, height, reduced.get(), rw, rh) != 1) {
        break;
      }
      PageImageAnalyzer again;
      float reducedAngle = 0;
      int32_t reducedCount = 0;
      IntRect* reducedRaw = nullptr;
      if (again.Analyze(reduced.get(), rw, rh, rw, 8, true, true, &reducedAngle, &reducedCount,
                        &reducedRaw) != 0) {
        break;
      }
      std::unique_ptr<IntRect, FreeDeleter> reducedAreas(reducedRaw);
      if (!LooksLikeText(again)) continue;
      if (!TakeScaled(again, k, width, height)) break;
      IntRect* areas = nullptr;
      if (reducedCount > 0) {
        areas = static_cast<IntRect*>(std::malloc(sizeof(IntRect) * reducedCount));
        if (areas == nullptr) {
          scaled_ = false;
          break;
        }
        for (int32_t i = 0; i < reducedCount; ++i) {
          areas[i] = ScaleRect(reducedAreas.get()[i], k, width, height);
        }
      }
      std::free(*regions);
      *regions = areas;
      *regionCount = reducedCount;
      *angle = reducedAngle;
      break;
    }
    return rc;
  }
  int32_t GetBlocks(int32_t* blockCount, const int32_t** blockLineEnds,
                    const int32_t** lineSegmentEnds, const IntRect** segments) override {
    if (!scaled_) {
      return analyzer_.GetBlocks(blockCount, blockLineEnds, lineSegmentEnds, segments);
    }
    if (blockCount == nullptr || blockLineEnds == nullptr || lineSegmentEnds == nullptr ||
        segments == nullptr) {
      return 5;
    }
    *blockCount = static_cast<int32_t>(blockLineEnds_.size());
    *blockLineEnds = blockLineEnds_.data();
    *lineSegmentEnds = lineSegmentEnds_.data();
    *segments = segments_.data();
    return 0;
  }
  int32_t BuildLineRects(int32_t blockCount, const int32_t* blockLineEnds,
                         const int32_t* lineSegmentEnds, const IntRect* segments) override {
    return ::BuildLineRects(blockCount, blockLineEnds, lineSegmentEnds, segments);
  }
  bool ExtractGrayChannel(const uint8_t* source, int32_t width, int32_t height, uint8_t* grey,
                          int32_t greyWidth, int32_t greyHeight) override {
    return ::ExtractGrayChannel(source, width, height, grey, greyWidth, greyHeight) == 1;
  }

 private:
  static bool LooksLikeText(const PageImageAnalyzer& a) {
    int32_t n = 0;
    const int32_t* blocks = nullptr;
    const int32_t* lines = nullptr;
    const IntRect* cells = nullptr;
    return a.GetBlocks(&n, &blocks, &lines, &cells) == 0 &&
           CheckTextLines(n, blocks, lines, cells) == 0;
  }
  static bool HasPictureBlocks(const PageImageAnalyzer& a) {
    const int32_t n = std::min(a.blockCount, PageImageAnalyzer::kMaxBlocks);
    for (int32_t b = 0; b < n; ++b) {
      if (a.blockKinds[b] == PageImageAnalyzer::kWhole) return true;
    }
    return false;
  }
  // The analysis input as packed grey rows, as the analyser itself sees it.
  static uint8_t* PackedGrey(const uint8_t* pixels, int32_t width, int32_t height,
                             int32_t rowBytes, int32_t bitsPerPixel) {
    auto* grey = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * height));
    if (grey == nullptr) return nullptr;
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* row = pixels + static_cast<size_t>(y) * rowBytes;
      uint8_t* out = grey + static_cast<size_t>(y) * width;
      if (bitsPerPixel == 8) {
        std::memcpy(out, row, static_cast<size_t>(width));
        continue;
      }
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t* p = row + 4 * static_cast<size_t>(x);
        out[x] = static_cast<uint8_t>(((28 * p[0] + 151 * p[1] + 77 * p[2]) >> 8));
      }
    }
    return grey;
  }
  static IntRect ScaleRect(const IntRect& r, int32_t k, int32_t width, int32_t height) {
    return IntRect{std::min(r.x0 * k, width - 1), std::min(r.y0 * k, height - 1),
                   std::min(r.x1 * k + k - 1, width - 1), std::min(r.y1 * k + k - 1, height - 1)};
  }
  bool TakeScaled(const PageImageAnalyzer& a, int32_t k, int32_t width, int32_t height) {
    int32_t n = 0;
    const int32_t* blocks = nullptr;
    const int32_t* lines = nullptr;
    const IntRect* cells = nullptr;
    if (a.GetBlocks(&n, &blocks, &lines, &cells) != 0 || n < 1) return false;
    const int32_t lineCount = blocks[n - 1];
    const int32_t cellCount = lineCount > 0 ? lines[lineCount - 1] : 0;
    try {
      blockLineEnds_.assign(blocks, blocks + n);
      lineSegmentEnds_.assign(lines, lines + lineCount);
      segments_.resize(static_cast<size_t>(cellCount));
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (int32_t i = 0; i < cellCount; ++i) segments_[i] = ScaleRect(cells[i], k, width, height);
    scaled_ = true;
    return true;
  }

  PageImageAnalyzer analyzer_;
  bool scaled_ = false;  // the result below replaces the analyser's
  std::vector<int32_t> blockLineEnds_, lineSegmentEnds_;
  std::vector<IntRect> segments_;
};

std::unique_ptr<IReflowPageAnalyzer> MakeAnalyzer() { return std::make_unique<ReflowAnalyzer>(); }

}  // namespace

void InstallReflowPageAnalyzer() { SetReflowAnalyzerFactory(&MakeAnalyzer); }

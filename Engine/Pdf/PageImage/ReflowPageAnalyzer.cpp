#include "Engine/Pdf/PageImage/Header/ReflowPageAnalyzer.h"

#include <memory>

#include "Engine/Pdf/Header/ReflowPiece.h"
#include "Engine/Pdf/PageImage/Header/PageImageAnalyzer.h"

namespace {

class ReflowAnalyzer : public IReflowPageAnalyzer {
 public:
  int32_t Analyze(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
                  int32_t bitsPerPixel, float* angle, int32_t* regionCount,
                  IntRect** regions) override {
    return analyzer_.Analyze(pixels, width, height, rowBytes, bitsPerPixel, true, true, angle,
                             regionCount, regions);
  }
  int32_t GetBlocks(int32_t* blockCount, const int32_t** blockLineEnds,
                    const int32_t** lineSegmentEnds, const IntRect** segments) override {
    return analyzer_.GetBlocks(blockCount, blockLineEnds, lineSegmentEnds, segments);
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
  PageImageAnalyzer analyzer_;
};

std::unique_ptr<IReflowPageAnalyzer> MakeAnalyzer() { return std::make_unique<ReflowAnalyzer>(); }

}  // namespace

void InstallReflowPageAnalyzer() { SetReflowAnalyzerFactory(&MakeAnalyzer); }

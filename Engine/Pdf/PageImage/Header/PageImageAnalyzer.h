// Segmentation of a rendered page image for the reflow of scanned books:
// the page is straightened, cut into text blocks and column areas, and each
// block into text lines and character cells.
#pragma once

#include <cstdint>
#include <memory>

#include "Engine/Pdf/Header/SLMatrix.h"

// Row of SkewSlopeTable: k·tan(−5° + 0.5°·row) rounded, k = 0..999.
const int8_t* SkewSlopeTable(int32_t row);

// 0 when the cells look like lines of text, 1 otherwise.
int32_t CheckTextLines(int32_t blockCount, const int32_t* blockLineEnds,
                       const int32_t* lineCellEnds, const IntRect* cells);
// 32-bit (blue, green, red, alpha) source to a smaller grey image; 1 on
// success, 0 when memory is short or the destination is not smaller.
int32_t DownscaleToGray(const uint8_t* source, int32_t width, int32_t height, uint8_t* dest,
                        int32_t destWidth, int32_t destHeight);
// Area average of a grey image onto a smaller one; 1 on success, else 0.
int32_t AreaAverageGray(const uint8_t* source, int32_t width, int32_t height, uint8_t* dest,
                        int32_t destWidth, int32_t destHeight);
// Aliases kept for callers that use the older names.
inline int32_t ExtractGrayChannel(const uint8_t* s, int32_t w, int32_t h, uint8_t* d, int32_t dw,
                                  int32_t dh) {
  return DownscaleToGray(s, w, h, d, dw, dh);
}
inline int32_t BuildLineRects(int32_t n, const int32_t* b, const int32_t* l, const IntRect* c) {
  return CheckTextLines(n, b, l, c);
}

struct PageImageWork;

class PageImageAnalyzer {
 public:
  static constexpr int64_t kMaxPixels = 5000000;
  static constexpr int32_t kMinWidth = 201, kMinHeight = 51;  // the half-resolution layout
  static constexpr int32_t kMaxDeskewSide = 2000;
  static constexpr int32_t kMaxBlocks = 1000, kMaxLines = 1000, kMaxCells = 20000;
  static constexpr int32_t kBlockListSize = 5000, kPictureListSize = 100, kWideListSize = 100;
  static constexpr int32_t kBandListSize = 100, kCellListSize = 10000;
  static constexpr int32_t kMaxBlockSide = 4000;

  enum BlockKind : int32_t { kPlain = 0, kWhole = 1, kWide = 2, kHeading = 3 };

  struct Span {  // a band (y0, y1) or a cell (x0, x1) of a block
    int32_t a = 0;
    int32_t b = 0;
  };

  PageImageAnalyzer();
  ~PageImageAnalyzer();
  PageImageAnalyzer(const PageImageAnalyzer&) = delete;
  PageImageAnalyzer& operator=(const PageImageAnalyzer&) = delete;

  // 0, 5 missing source or output, 1 too large, too small or another depth,
  // 8 out of memory. *areas is malloc'ed, freed by the caller with free().
  int32_t Analyze(const uint8_t* source, int32_t width, int32_t height, int32_t rowBytes,
                  int32_t bitsPerPixel, bool deskew, bool columns, float* angle,
                  int32_t* areaCount, IntRect** areas);
  // 5 missing output, 1 no result, 0 with pointers into the analyser.
  int32_t GetBlocks(int32_t* blockCount, const int32_t** blockLineEnds,
                    const int32_t** lineCellEnds, const IntRect** cells) const;

  // Grey levels and masks.
  static int32_t ComputeThreshold(const uint8_t* grey, int32_t columns, int32_t rows,
                                  int32_t rowStep, int32_t columnStep, int32_t* threshold,
                                  bool wantMean, int32_t* mean);
  // Half-resolution masks are (width/4 + 2) × (height/2 + 2).
  static int32_t Binarize(uint8_t* dest, const uint8_t* grey, int32_t width, int32_t height,
                          int32_t rowStep, int32_t* inverted, bool brightnessRule,
                          bool halfResolution, int32_t minThreshold, int32_t* threshold);
  // 1 (skew untouched) for more than 2000 rows or a width above 1000.
  static int32_t EstimateSkew(const uint8_t* mask, int32_t width, int32_t rows, int32_t rowStep,
                              float* skew);
  static float CombineWindowSkews(float left, float right);
  static void Deskew(uint8_t* dest, const uint8_t* source, int32_t width, int32_t height,
                     int32_t rowStep, double xAxisDegrees, double yAxisDegrees);
  static void RotateGrayBilinear(uint8_t* dest, const uint8_t* source, int32_t width,
                                 int32_t height, int32_t rowStep, double degrees);

  // Blocks and column areas. FindBlocks leaves its lists in the analyser.
  int32_t FindBlocks(const uint8_t* grey, int32_t width, int32_t height, uint8_t* mask,
                     int32_t maskWidth, int32_t maskHeight, int32_t inverted, int32_t threshold,
                     uint8_t* scratch, const IntRect** blocks, int32_t* count,
                     const IntRect** pictures, int32_t* pictureCount);
  static int32_t LabelComponents(const uint8_t* mask, int32_t width, int32_t height,
                                 uint8_t* visited, IntRect* blocks, int32_t* count,
                                 uint8_t* solid);
  void MergeBlocks(const uint8_t* grey, int32_t width, int32_t height, uint8_t* mask,
                   int32_t maskWidth, int32_t maskHeight, int32_t inverted, int32_t threshold,
                   uint8_t* scratch);
  static bool HasStackedLines(const IntRect* blocks, const int32_t* order, int32_t count,
                              int32_t position, const uint8_t* removed);
  void RelabelPictureRegion(const IntRect& region, const uint8_t* mask, int32_t maskWidth,
                            int32_t maskHeight, uint8_t* labels);
  static void TightenBlocks(IntRect* blocks, int32_t count, const uint8_t* grey, int32_t width,
                            int32_t height, int32_t threshold);
  // 0 with 2 to 4 areas (malloc'ed), 1 with none, 5 missing arguments.
  static int32_t FindColumns(const uint8_t* grey, int32_t width, int32_t height,
                             const IntRect* blocks, int32_t count, IntRect** areas,
                             int32_t* areaCount);

  // Lines and cells of one block.
  int32_t SplitBlock(const IntRect* block, const uint8_t* grey, int32_t pageWidth,
                     int32_t threshold, bool brightnessRule, int32_t blockIndex,
                     uint8_t* maskScratch);
  static int32_t FindRowBands(const uint8_t* mask, int32_t width, int32_t height, Span* bands,
                              int32_t* count);
  static int32_t FindColumnRuns(const uint8_t* mask, int32_t width, const Span& band, Span* cells,
                                int32_t* count);
  static void SplitBandsIntoCells(const uint8_t* mask, int32_t width, const Span* bands,
                                  int32_t count, Span* cells, int32_t* ends, int32_t inverted,
                                  bool loose);
  static void NormalizeCells(const Span* bands, int32_t band, Span* cells, int32_t first,
                             int32_t* end, bool loose);
  static void SplitWideCell(Span* cells, int32_t k, int32_t first, int32_t* end, int32_t pitch,
                            bool loose);
  static void MergeNarrowCells(Span* cells, int32_t k, int32_t first, int32_t* end,
                               int32_t pitch, bool loose);
  static bool CellsAlignAcrossBands(const Span* bands, int32_t count, const Span* cells,
                                    const int32_t* ends);

  // The result.
  int32_t lineCellEnds[kMaxLines] = {};
  int32_t blockLineEnds[kMaxBlocks] = {};
  int32_t blockKinds[kMaxBlocks] = {};
  IntRect* cells = nullptr;
  int32_t blockCount = 0;

 private:
  bool EnsureWork();
  int32_t lineCount_ = 0;  // lines and cells written so far by SplitBlock
  int32_t cellCount_ = 0;
  // Block, picture and wide-block lists, cell scratch and skew marks: each
  // analyser has its own, so documents analysed at once do not meet.
  std::unique_ptr<PageImageWork> work_;
};

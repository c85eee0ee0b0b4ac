// The analyser object: grey conversion, thresholds and masks, the skew
// measurement and correction, and the assembly of blocks, lines and cells.
#include "Engine/Pdf/PageImage/Header/PageImageAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Engine/Pdf/Header/PDFUtil.h"
#include "Engine/Pdf/PageImage/PageImageWork.h"

namespace {

constexpr double kPi = 3.1415926;
constexpr double kDegree = 0.017453292;
constexpr int32_t kSlopeRows = 21;
constexpr int32_t kSlopeLength = 1000;
constexpr size_t kCellBytes = 320000;  // 20000 rectangles of 16 bytes

struct SlopeTable {
  int8_t rows[kSlopeRows][kSlopeLength];
  SlopeTable() {
    for (int32_t r = 0; r < kSlopeRows; ++r) {
      const double t = std::tan((-5.0 + 0.5 * r) * kPi / 180.0);
      for (int32_t k = 0; k < kSlopeLength; ++k) {
        const double v = k * t;
        rows[r][k] = static_cast<int8_t>(v >= 0 ? std::floor(v + 0.5) : -std::floor(-v + 0.5));
      }
    }
  }
};

}  // namespace

const int8_t* SkewSlopeTable(int32_t row) {
  static const SlopeTable table;  // built once; C++ makes the first use thread-safe
  if (row < 0 || row >= kSlopeRows) return nullptr;
  return table.rows[row];
}

int32_t CheckTextLines(int32_t blockCount, const int32_t* blockLineEnds,
                       const int32_t* lineCellEnds, const IntRect* cells) {
  if (blockLineEnds == nullptr || lineCellEnds == nullptr || cells == nullptr || blockCount < 1) {
    return 1;
  }
  const int32_t lines = std::min(blockLineEnds[std::min(blockCount, PageImageAnalyzer::kMaxBlocks) - 1],
                                 PageImageAnalyzer::kMaxLines);
  int64_t total = 0, wide = 0, full = 0;
  int32_t previous = 0;
  for (int32_t g = 0; g < lines; ++g) {
    const int32_t c = lineCellEnds[g] - previous;
    previous = lineCellEnds[g];
    total += c;
    if (c >= 5) {
      ++wide;
      full += c;
    }
  }
  return (2 * wide > lines || 10 * full > 9 * total) ? 0 : 1;
}

int32_t AreaAverageGray(const uint8_t* source, int32_t width, int32_t height, uint8_t* dest,
                        int32_t destWidth, int32_t destHeight) {
  if (source == nullptr || dest == nullptr || destWidth < 1 || destHeight < 1 ||
      destWidth >= width || destHeight >= height) {
    return 0;
  }
  std::vector<int32_t> xs, ys;
  auto build = [](std::vector<int32_t>* map, int32_t s, int32_t t) {
    map->resize(static_cast<size_t>(t));
    for (int32_t k = 0; k < t - 1; ++k) {
      (*map)[k] = static_cast<int32_t>((static_cast<int64_t>(k + 1) * s + t - 1) / t);
    }
    (*map)[t - 1] = s;
  };
  build(&xs, width, destWidth);
  build(&ys, height, destHeight);
  for (int32_t y = 0; y < destHeight; ++y) {
    const int32_t sy0 = y == 0 ? 0 : ys[y - 1], sy1 = ys[y];
    for (int32_t x = 0; x < destWidth; ++x) {
      const int32_t sx0 = x == 0 ? 0 : xs[x - 1], sx1 = xs[x];
      int64_t sum = 0, n = 0;
      for (int32_t sy = sy0; sy < sy1; ++sy) {
        const uint8_t* row = source + static_cast<size_t>(sy) * width;
        for (int32_t sx = sx0; sx < sx1; ++sx) sum += row[sx];
        n += sx1 - sx0;
      }
      dest[static_cast<size_t>(y) * destWidth + x] = static_cast<uint8_t>(n > 0 ? sum / n : 255);
    }
  }
  return 1;
}

int32_t DownscaleToGray(const uint8_t* source, int32_t width, int32_t height, uint8_t* dest,
                        int32_t destWidth, int32_t destHeight) {
  if (source == nullptr || dest == nullptr || width < 1 || height < 1 || destWidth < 1 ||
      destHeight < 1 || destWidth >= width || destHeight >= height) {
    return 0;
  }
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::unique_ptr<uint8_t[]> grey(new (std::nothrow) uint8_t[n]);
  if (!grey) return 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = source + 4 * i;
    grey[i] = static_cast<uint8_t>(RgbToGray16(p[0], p[1], p[2]));
  }
  return AreaAverageGray(grey.get(), width, height, dest, destWidth, destHeight);
}

PageImageAnalyzer::PageImageAnalyzer() = default;

PageImageAnalyzer::~PageImageAnalyzer() {
  std::free(cells);
  cells = nullptr;
}

bool PageImageAnalyzer::EnsureWork() {
  if (!work_) work_.reset(new (std::nothrow) PageImageWork());
  return work_ != nullptr;
}

int32_t PageImageAnalyzer::GetBlocks(int32_t* count, const int32_t** lineEndsOfBlocks,
                                     const int32_t** cellEndsOfLines,
                                     const IntRect** cellRects) const {
  if (count == nullptr || lineEndsOfBlocks == nullptr || cellEndsOfLines == nullptr ||
      cellRects == nullptr) {
    return 5;
  }
  if (cells == nullptr || blockCount == 0) return 1;
  *count = blockCount;
  *lineEndsOfBlocks = blockLineEnds;
  *cellEndsOfLines = lineCellEnds;
  *cellRects = cells;
  return 0;
}

int32_t PageImageAnalyzer::ComputeThreshold(const uint8_t* grey, int32_t columns, int32_t rows,
                                            int32_t rowStep, int32_t columnStep,
                                            int32_t* threshold, bool wantMean, int32_t* mean) {
  if (grey == nullptr || threshold == nullptr) return 5;
  int64_t hist[256] = {};
  int64_t n = 0, sum = 0;
  for (int32_t j = 0; j < rows; ++j) {
    const uint8_t* row = grey + static_cast<size_t>(j) * rowStep;
    for (int32_t i = 0; i < columns; ++i) {
      const uint8_t v = row[static_cast<size_t>(i) * columnStep];
      ++hist[v];
      sum += v;
    }
  }
  n = static_cast<int64_t>(columns) * std::max(rows, 0);
  if (columns <= 0) n = 0;
  int32_t level = 128;
  int64_t cumulative = 0;
  for (int32_t i = 0; i <= 254; ++i) {
    cumulative += hist[i];
    if (cumulative > n * 26 / 256) {
      level = i;
      break;
    }
  }
  for (int32_t guard = 0; guard < 256; ++guard) {
    if (level + 1 > 255) break;
    int64_t nl = 0, sl = 0, nu = 0, su = 0;
    for (int32_t i = 0; i <= level; ++i) nl += hist[i], sl += hist[i] * i;
    for (int32_t i = level + 1; i < 256; ++i) nu += hist[i], su += hist[i] * i;
    if (nl == 0 || nu == 0) break;
    const float ml = static_cast<float>(sl) / static_cast<float>(nl);
    const float mu = static_cast<float>(su) / static_cast<float>(nu);
    const int32_t next = static_cast<int32_t>(ml + mu) >> 1;
    if (next == level) break;
    level = next;
  }
  *threshold = level - 1;
  if (wantMean && mean != nullptr) *mean = n > 0 ? static_cast<int32_t>(sum / n) : 0;
  return 0;
}

int32_t PageImageAnalyzer::Binarize(uint8_t* dest, const uint8_t* grey, int32_t width,
                                    int32_t height, int32_t rowStep, int32_t* inverted,
                                    bool brightnessRule, bool halfResolution,
                                    int32_t minThreshold, int32_t* threshold) {
  if (dest == nullptr || grey == nullptr || width < 1 || height < 1) return 5;
  const bool half = halfResolution && width >= kMinWidth && height >= kMinHeight;
  int32_t cols, rows, colStep, rowsStep;
  if (half) {
    cols = width / 4, colStep = 4, rows = height / 2, rowsStep = 2;
  } else {
    if (width > 40) cols = width / 2, colStep = 2;
    else cols = width, colStep = 1;
    if (height >= 9) rows = height / 2, rowsStep = 2;
    else rows = height, rowsStep = 1;
  }
  int32_t t = 0, mean = 0;
  ComputeThreshold(grey, cols, rows, rowStep * rowsStep, colStep, &t, true, &mean);
  t = std::max(minThreshold, t);
  if (brightnessRule && mean >= 151) t = std::max(t, mean - 30);
  t = std::min(t, 255);
  if (threshold != nullptr) *threshold = t;
  int64_t dark = 0;
  for (int32_t j = 0; j < rows; ++j) {
    const uint8_t* row = grey + static_cast<size_t>(j) * rowsStep * rowStep;
    for (int32_t i = 0; i < cols; ++i) dark += row[static_cast<size_t>(i) * colStep] <= t;
  }
  const bool inv = 2 * dark > static_cast<int64_t>(cols) * rows;
  if (inverted != nullptr) *inverted = inv ? 2 : 1;
  // Foreground: at or below t, or above it on an inverted page.
  uint8_t ink[256];
  for (int32_t v = 0; v < 256; ++v) ink[v] = ((v <= t) != inv) ? 0xFF : 0;
  int32_t dw = width, dh = height;
  if (!half) {
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* s = grey + static_cast<size_t>(y) * rowStep;
      uint8_t* d = dest + static_cast<size_t>(y) * width;
      for (int32_t x = 0; x < width; ++x) d[x] = ink[s[x]];
    }
  } else {
    dw = width / 4 + 2, dh = height / 2 + 2;
    std::memset(dest, 0, static_cast<size_t>(dw) * dh);
    for (int32_t Y = 1; Y <= height / 2; ++Y) {
      const uint8_t* s0 = grey + static_cast<size_t>(2 * (Y - 1)) * rowStep;
      const uint8_t* s1 = s0 + rowStep;
      uint8_t* d = dest + static_cast<size_t>(Y) * dw;
      for (int32_t X = 1; X <= width / 4; ++X) {
        const int32_t c = 4 * (X - 1);
        d[X] = ink[s0[c]] | ink[s0[c + 1]] | ink[s0[c + 2]] | ink[s0[c + 3]] | ink[s1[c]] |
               ink[s1[c + 1]] | ink[s1[c + 2]] | ink[s1[c + 3]];
      }
    }
  }
  std::memset(dest, 0, static_cast<size_t>(dw));
  std::memset(dest + static_cast<size_t>(dh - 1) * dw, 0, static_cast<size_t>(dw));
  for (int32_t y = 0; y < dh; ++y) {
    dest[static_cast<size_t>(y) * dw] = 0;
    dest[static_cast<size_t>(y) * dw + dw - 1] = 0;
  }
  return 0;
}

namespace {

// Whether the line from (0, j) at slope row r is blocked by ink.
bool LineBlocked(const uint8_t* mask, int32_t width, int32_t rows, int32_t rowStep,
                 const int8_t* slope, int32_t j) {
  for (int32_t k = 0; k < width; ++k) {
    const int32_t y = j + slope[k];
    if (y < 0 || y >= rows) return false;
    if (mask[static_cast<size_t>(y) * rowStep + k]) return true;
  }
  return false;
}

}  // namespace

int32_t PageImageAnalyzer::EstimateSkew(const uint8_t* mask, int32_t width, int32_t rows,
                                        int32_t rowStep, float* skew) {
  if (mask == nullptr || skew == nullptr) return 5;
  if (rows > kMaxDeskewSide || width > kSlopeLength || width < 0 || rows < 0) return 1;
  int32_t clear[kSlopeRows] = {};
  for (int32_t r = 0; r < kSlopeRows; ++r) {
    const int8_t* slope = SkewSlopeTable(r);
    for (int32_t j = 0; j < rows; ++j) clear[r] += !LineBlocked(mask, width, rows, rowStep, slope, j);
  }
  int32_t best = 10;
  for (int32_t r : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}) {
    if (clear[r] > clear[best]) best = r;
  }
  const int8_t* slope = SkewSlopeTable(best);
  int32_t runs = 0, run = 0;
  for (int32_t j = 0; j < rows; ++j) {
    if (LineBlocked(mask, width, rows, rowStep, slope, j)) {
      ++run;
    } else {
      if (run >= 4) ++runs;
      run = 0;
    }
  }
  *skew = runs < std::min(rows >> 5, 10) ? 0.0f : static_cast<float>((best - 10) * 0.5);
  return 0;
}

float PageImageAnalyzer::CombineWindowSkews(float left, float right) {
  if (std::fabs(left - right) > 0.5f) return 0.0f;
  return (left + right) / 2;
}

void PageImageAnalyzer::RotateGrayBilinear(uint8_t* dest, const uint8_t* source, int32_t width,
                                           int32_t height, int32_t rowStep, double degrees) {
  std::memset(dest, 255, static_cast<size_t>(width) * height);
  const double rad = degrees * kDegree;
  const int64_t s = static_cast<int64_t>(std::sin(rad) * 1024);
  const int64_t c = static_cast<int64_t>(std::cos(rad) * 1024);
  const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
  // Source = (c·x + s·y + tx, −s·x + c·y + ty) in 1/1024, positions in 1/2^20.
  const int64_t tx = static_cast<int64_t>((cx - (c * cx + s * cy) / 1024.0) * 1024);
  const int64_t ty = static_cast<int64_t>((cy - (-s * cx + c * cy) / 1024.0) * 1024);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* d = dest + static_cast<size_t>(y) * width;
    int64_t px = (s * y + tx) * 1024;
    int64_t py = (c * y + ty) * 1024;
    for (int32_t x = 0; x < width; ++x, px += c * 1024, py -= s * 1024) {
      const int64_t col = px >> 20, row = py >> 20;
      if (row < 0 || row > height - 3 || col < 0 || col > width - 3) continue;
      const int64_t fx = (px >> 10) & 1023, fy = (py >> 10) & 1023;
      const uint8_t* p = source + static_cast<size_t>(row) * rowStep + col;
      const int64_t v = p[0] * (1024 - fx) * (1024 - fy) + p[1] * fx * (1024 - fy) +
                        p[rowStep] * (1024 - fx) * fy + p[rowStep + 1] * fx * fy;
      d[x] = static_cast<uint8_t>((v + (1 << 19)) >> 20);
    }
  }
}

void PageImageAnalyzer::Deskew(uint8_t* dest, const uint8_t* source, int32_t width,
                               int32_t height, int32_t rowStep, double a, double b) {
  const double det = std::cos(a * kDegree) * std::sin(b * kDegree) -
                     std::sin(a * kDegree) * std::cos(b * kDegree);
  if (a >= -10 && a <= 10 && b >= 80 && b <= 100 && !(a == 0 && b == 90) &&
      std::fabs(det) > 1e-9 && width >= 3 && height >= 3) {
    RotateGrayBilinear(dest, source, width, height, rowStep, a);
    return;
  }
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(dest + static_cast<size_t>(y) * width, source + static_cast<size_t>(y) * rowStep,
                static_cast<size_t>(width));
  }
}

int32_t PageImageAnalyzer::Analyze(const uint8_t* source, int32_t width, int32_t height,
                                   int32_t rowBytes, int32_t bitsPerPixel, bool deskew,
                                   bool columns, float* angle, int32_t* areaCount,
                                   IntRect** areas) {
  if (source == nullptr || angle == nullptr || areaCount == nullptr || areas == nullptr) return 5;
  *areaCount = 0;
  *areas = nullptr;
  // 64-bit product: two large sides must not wrap below the limit.
  const int64_t pixels = static_cast<int64_t>(width) * static_cast<int64_t>(height);
  if (width < 1 || height < 1 || pixels > kMaxPixels) return 1;
  if (bitsPerPixel != 32 && bitsPerPixel != 8) return 1;
  // The block search reads the half-resolution layout, which smaller
  // images do not get: the caller keeps such pages whole.
  if (width < kMinWidth || height < kMinHeight) return 1;
  const int64_t minRow = static_cast<int64_t>(width) * (bitsPerPixel / 8);
  if (rowBytes < minRow) return 5;

  const size_t n = static_cast<size_t>(pixels);
  std::unique_ptr<uint8_t[]> grey(new (std::nothrow) uint8_t[n]);
  std::unique_ptr<uint8_t[]> straight(new (std::nothrow) uint8_t[n]);
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[n]);
  auto* newCells = static_cast<IntRect*>(std::malloc(kCellBytes));
  if (!grey || !straight || !scratch || newCells == nullptr || !EnsureWork()) {
    std::free(newCells);
    return 8;
  }
  std::free(cells);
  cells = newCells;
  blockCount = 0;
  lineCount_ = 0;
  cellCount_ = 0;
  std::memset(lineCellEnds, 0, sizeof lineCellEnds);
  std::memset(blockLineEnds, 0, sizeof blockLineEnds);
  std::memset(blockKinds, 0, sizeof blockKinds);

  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = source + static_cast<size_t>(y) * rowBytes;
    uint8_t* d = grey.get() + static_cast<size_t>(y) * width;
    if (bitsPerPixel == 8) {
      std::memcpy(d, s, static_cast<size_t>(width));
    } else {
      for (int32_t x = 0; x < width; ++x, s += 4) {
        d[x] = static_cast<uint8_t>(((28 * s[0] + 151 * s[1] + 77 * s[2]) >> 12) * 17);
      }
    }
  }

  *angle = 0;
  const uint8_t* page = grey.get();
  if (deskew && width <= kMaxDeskewSide && height <= kMaxDeskewSide) {
    uint8_t* mask = scratch.get();
    Binarize(mask, grey.get(), width, height, width, nullptr, false, false, 0, nullptr);
    float d = 0;
    if (width < 101 || height < 101) {
      EstimateSkew(mask, std::min(width, kSlopeLength), height, width, &d);
    } else {
      float left = 0, right = 0;
      const int32_t ww = width / 4, wh = height / 2, top = height / 4;
      EstimateSkew(mask + static_cast<size_t>(top) * width + width / 8, ww, wh, width, &left);
      EstimateSkew(mask + static_cast<size_t>(top) * width + 5 * width / 8, ww, wh, width,
                   &right);
      d = CombineWindowSkews(left, right);
    }
    if (std::fabs(d) > 0.1f) {
      Deskew(straight.get(), grey.get(), width, height, width, -d, 90 - d);
      page = straight.get();
      *angle = -d;
    }
  }

  PageImageWork& w = *work_;
  w.blockCount = 0;
  w.pictureCount = 0;
  w.wideCount = 0;
  const int32_t mw = width / 4 + 2, mh = height / 2 + 2;
  std::unique_ptr<uint8_t[]> reduced(new (std::nothrow) uint8_t[static_cast<size_t>(mw) * mh]());
  if (!reduced) return 8;
  int32_t inverted = 1, t = 0;
  Binarize(reduced.get(), page, width, height, width, &inverted, false, true, 0, &t);

  const IntRect* blocks = nullptr;
  const IntRect* pictures = nullptr;
  int32_t count = 0, pictureCount = 0;
  FindBlocks(page, width, height, reduced.get(), mw, mh, inverted, t, scratch.get(), &blocks,
             &count, &pictures, &pictureCount);
  if (columns) FindColumns(page, width, height, blocks, count, areas, areaCount);
  count = std::min(count, kMaxBlocks);

  for (int32_t b = 0; b < count; ++b) {
    const IntRect& r = blocks[b];
    const bool big = r.x1 - r.x0 > width / 2 && r.y1 - r.y0 > 100;
    bool inPicture = false;
    for (int32_t p = 0; p < pictureCount && !inPicture; ++p) {
      inPicture = RectsIntersect(r, pictures[p]);
    }
    blockKinds[b] = inPicture ? kWhole : big ? kWide : kPlain;
    if (blockKinds[b] == kWide && w.wideCount < kWideListSize - 1) w.wide[w.wideCount++] = r;
  }
  std::vector<IntRect> rects(blocks, blocks + count);
  for (int32_t k = 0; k < w.wideCount; ++k) {
    const IntRect& R = w.wide[k];
    for (int32_t j = 0; j < count; ++j) {
      IntRect& b = rects[j];
      if (blockKinds[j] != kPlain) continue;
      if (!(R.y0 - 50 < b.y1 && b.y1 < R.y0 && b.x0 > R.x0 - 30 && b.x1 < R.x1 + 30 &&
            b.y1 - b.y0 <= 39)) {
        continue;
      }
      blockKinds[j] = kHeading;
      IntRect widened = b;
      widened.x0 = std::min(b.x0, R.x0);
      widened.x1 = std::max(b.x1, R.x1);
      bool clash = false;
      for (int32_t o = 0; o < count && !clash; ++o) {
        clash = o != j && RectsIntersect(widened, rects[o]);
      }
      if (!clash) b = widened;
    }
  }

  for (int32_t b = 0; b < count; ++b) {
    const int32_t prevLines = b > 0 ? blockLineEnds[b - 1] : 0;
    if (blockKinds[b] == kWhole) {
      // One line of one cell; past the caps the line is dropped.
      if (lineCount_ < kMaxLines && cellCount_ < kMaxCells) {
        cells[cellCount_++] = rects[b];
        lineCellEnds[lineCount_++] = cellCount_;
      }
      blockLineEnds[b] = lineCount_;
      (void)prevLines;
      continue;
    }
    SplitBlock(&rects[b], page, width, t, blockKinds[b] == kHeading, b, scratch.get());
  }
  blockCount = count;
  return 0;
}

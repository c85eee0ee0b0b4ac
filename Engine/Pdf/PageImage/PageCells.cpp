// Text lines of a block and the character cells of each line.
#include <algorithm>
#include <cstring>

#include "Engine/Pdf/PageImage/Header/PageImageAnalyzer.h"
#include "Engine/Pdf/PageImage/PageImageWork.h"

namespace {

using Span = PageImageAnalyzer::Span;
constexpr int32_t kCellSlots = PageImageAnalyzer::kCellListSize - 1;
constexpr int32_t kBandSlots = PageImageAnalyzer::kBandListSize - 1;

int32_t Width(const Span& c) { return c.b - c.a; }

void RemoveCells(Span* cells, int32_t from, int32_t n, int32_t* end) {
  std::memmove(cells + from, cells + from + n, sizeof(Span) * static_cast<size_t>(*end - from - n));
  *end -= n;
}

}  // namespace

int32_t PageImageAnalyzer::FindRowBands(const uint8_t* mask, int32_t width, int32_t height,
                                        Span* bands, int32_t* count) {
  if (mask == nullptr || bands == nullptr || count == nullptr) return 5;
  *count = 0;
  if (height > kMaxBlockSide) return 1;
  const int32_t reach = width > 300 ? width - 30 : width;
  int32_t n = 0, runStart = -1;
  auto marked = [&](int32_t y) {
    const uint8_t* row = mask + static_cast<size_t>(y) * width;
    for (int32_t x = 0; x < reach; ++x) {
      if (row[x]) return true;
    }
    return false;
  };
  for (int32_t y = 0; y <= height; ++y) {
    const bool m = y < height && marked(y);
    if (m && runStart < 0) runStart = y;
    if (!m && runStart >= 0) {
      if (n < kBandSlots) bands[n++] = Span{runStart - 1, y};
      runStart = -1;
    }
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (bands[i].b - bands[i].a > 4) bands[kept++] = bands[i];
  }
  *count = kept;
  return 0;
}

int32_t PageImageAnalyzer::FindColumnRuns(const uint8_t* mask, int32_t width, const Span& band,
                                          Span* cells, int32_t* count) {
  if (mask == nullptr || cells == nullptr || count == nullptr) return 5;
  if (width > kMaxBlockSide) return 1;
  const int32_t y0 = std::max(band.a, 0);
  int32_t runStart = -1;
  for (int32_t x = 0; x <= width; ++x) {
    bool m = false;
    for (int32_t y = y0; x < width && y <= band.b && !m; ++y) {
      m = mask[static_cast<size_t>(y) * width + x] != 0;
    }
    if (m && runStart < 0) runStart = x;
    if (!m && runStart >= 0) {
      if (*count < kCellSlots) cells[(*count)++] = Span{runStart - 1, x};
      runStart = -1;
    }
  }
  return 0;
}

void PageImageAnalyzer::SplitWideCell(Span* cells, int32_t k, int32_t first, int32_t* end,
                                      int32_t p, bool loose) {
  if (p <= 0) return;
  const int32_t w = Width(cells[k]);
  const int32_t n = (w + p / 2) / p;
  if (n <= 2 && (n == 2 || !loose)) {
    const int32_t lo = 1843 * p / 1024, hi = 2560 * p / 1024;
    if (k + 1 < *end && Width(cells[k + 1]) >= p / 2) {
      const int32_t span = cells[k + 1].b - cells[k].a;
      if (span > lo && span < hi) {
        cells[k].b = cells[k + 1].a = (cells[k].a + cells[k + 1].b) / 2;
        return;
      }
    }
    if (k - 1 >= first && cells[k].a >= cells[k - 1].b && Width(cells[k - 1]) >= p / 2) {
      const int32_t span = cells[k].b - cells[k - 1].a;
      if (span > lo && span < hi) {
        cells[k - 1].b = cells[k].a = (cells[k - 1].a + cells[k].b) / 2;
        return;
      }
    }
  }
  if (n < 2) return;
  // The cell list has a fixed size: a split that does not fit is refused.
  if (*end + n - 1 > kCellListSize) return;
  std::memmove(cells + k + n, cells + k + 1, sizeof(Span) * static_cast<size_t>(*end - k - 1));
  const int32_t x0 = cells[k].a, s = w / n;
  for (int32_t m = 0; m < n; ++m) cells[k + m] = Span{x0 + m * s, x0 + (m + 1) * s};
  *end += n - 1;
}

void PageImageAnalyzer::MergeNarrowCells(Span* cells, int32_t k, int32_t first, int32_t* end,
                                         int32_t p, bool loose) {
  const int32_t e = *end;
  int32_t c = k;
  const int32_t limit = std::min(k + 4, e - 1);
  if (!loose) {
    while (c < limit && cells[c + 1].b - cells[k].a <= 1229 * p / 1024) ++c;
  } else {
    while (c < limit && cells[c + 1].a - cells[c].b <= p / 8 &&
           cells[c + 1].b - cells[k].a <= 1536 * p / 1024) {
      ++c;
    }
  }
  if (c == k + 1) {
    if (cells[k + 1].a - cells[k].b >= p / 2) return;
    if (k - 1 >= first && cells[k].a >= cells[k - 1].b &&
        cells[k].b - cells[k - 1].a < cells[k + 1].b - cells[k].a &&
        cells[k + 1].a - cells[k].b >= cells[k].a - cells[k - 1].b) {
      cells[k - 1].b = cells[k].b;
      RemoveCells(cells, k, 1, end);
      return;
    }
    if (k + 2 < e && cells[k + 2].b - cells[k + 1].a < cells[k + 1].b - cells[k].a &&
        cells[k + 2].b - cells[k + 1].a > 819 * p / 1024 && Width(cells[k]) > 819 * p / 1024) {
      return;
    }
  }
  if (c == k) return;
  if (c + 1 < e && cells[c + 1].b - cells[c].a <= 1228 * p / 1024 && Width(cells[c]) > p / 4 &&
      cells[c + 1].a - cells[c].b < cells[c].a - cells[c - 1].b) {
    --c;
  }
  if (c == k) return;
  cells[k].b = cells[c].b;
  RemoveCells(cells, k + 1, c - k, end);
}

void PageImageAnalyzer::NormalizeCells(const Span* bands, int32_t band, Span* cells,
                                       int32_t first, int32_t* end, bool loose) {
  const int32_t h = bands[band].b - bands[band].a;
  const int32_t lo6 = 614 * h / 1024, lo8 = 819 * h / 1024, hi = 1536 * h / 1024;
  int64_t sum = 0, sum8 = 0;
  int32_t count = 0, count8 = 0;
  for (int32_t k = first; k < *end; ++k) {
    const int32_t w = Width(cells[k]);
    if (w >= lo6 && w <= hi) sum += w, ++count;
    if (w >= lo8 && w <= hi) sum8 += w, ++count8;
  }
  const int32_t o = count > 0 ? static_cast<int32_t>(sum / count) : 0;
  int32_t p = h;
  if (count > 0 && (count > 9 || o >= 921 * h / 1024)) {
    p = o;
  } else if (count >= 2) {
    p = count8 > 0 ? static_cast<int32_t>(sum8 / count8) : o;
  }
  if (p <= 0) return;
  for (int32_t k = first; k < *end; ++k) {
    const int32_t w = Width(cells[k]);
    if (w > 1229 * p / 1024 && w < 3 * p) {
      SplitWideCell(cells, k, first, end, p, loose);
    } else if (w <= p) {
      MergeNarrowCells(cells, k, first, end, p, loose);
    }
  }
}

void PageImageAnalyzer::SplitBandsIntoCells(const uint8_t* mask, int32_t width, const Span* bands,
                                            int32_t count, Span* cells, int32_t* ends,
                                            int32_t inverted, bool loose) {
  int32_t end = 0;
  if (count == 1 && inverted == 2) {
    FindColumnRuns(mask, width, bands[0], cells, &end);
    const int32_t h = bands[0].b - bands[0].a;
    int32_t c = 0, d = 0;
    for (int32_t k = 0; k < end; ++k) {
      c += Width(cells[k]) > h * 1228 / 1024;
      d += Width(cells[k]) < h / 2;
    }
    const int32_t n = end;
    if (2 * (c + d) >= n && (n < 8 * c || n <= 10 || 2 * d < n)) {
      // A bar of light text: one cell over the block.
      cells[0] = Span{0, width - 1};
      ends[0] = 1;
      return;
    }
    NormalizeCells(bands, 0, cells, 0, &end, loose);
    ends[0] = end;
    return;
  }
  for (int32_t b = 0; b < count; ++b) {
    const int32_t first = end;
    FindColumnRuns(mask, width, bands[b], cells, &end);
    NormalizeCells(bands, b, cells, first, &end, loose);
    ends[b] = end;
  }
}

bool PageImageAnalyzer::CellsAlignAcrossBands(const Span* bands, int32_t count, const Span* cells,
                                              const int32_t* ends) {
  (void)bands;
  if (count <= 1) return false;
  // 1: hit; 0: stopped on a larger centre; -1: ran past the band's end.
  auto search = [&](int32_t band, int32_t s) {
    const int32_t from = band > 0 ? ends[band - 1] : 0;
    for (int32_t k = from; k < ends[band]; ++k) {
      const int32_t t = cells[k].a + cells[k].b;
      if (std::abs(t - s) < 6) return 1;
      if (t > s) return 0;
    }
    return -1;
  };
  int64_t aligned = 0;
  for (int32_t b = 1; b < count; ++b) {
    for (int32_t k = ends[b - 1]; k < ends[b]; ++k) {
      const int32_t s = cells[k].a + cells[k].b;
      int32_t r = search(b - 1, s);
      if (r < 0 && b >= 2) r = search(b - 2, s);
      aligned += r == 1;
    }
  }
  const int64_t total = ends[count - 1];
  return aligned < total * 410 / 1024;
}

int32_t PageImageAnalyzer::SplitBlock(const IntRect* block, const uint8_t* grey,
                                      int32_t pageWidth, int32_t threshold, bool brightnessRule,
                                      int32_t blockIndex, uint8_t* maskScratch) {
  if (block == nullptr || grey == nullptr || maskScratch == nullptr || cells == nullptr ||
      blockIndex < 0 || blockIndex >= kMaxBlocks || !EnsureWork()) {
    return 5;
  }
  PageImageWork& w = *work_;
  const int32_t bw = block->x1 - block->x0 + 1, bh = block->y1 - block->y0 + 1;
  const int32_t prevLines = blockIndex > 0 ? blockLineEnds[blockIndex - 1] : 0;
  blockLineEnds[blockIndex] = prevLines;
  if (bw < 1 || bh < 1) return 0;
  const uint8_t* origin = grey + static_cast<size_t>(block->y0) * pageWidth + block->x0;
  int32_t inverted = 1;
  Binarize(maskScratch, origin, bw, bh, pageWidth, &inverted, brightnessRule, false, threshold,
           nullptr);
  int32_t bandCount = 0;
  FindRowBands(maskScratch, bw, bh, w.bands, &bandCount);
  SplitBandsIntoCells(maskScratch, bw, w.bands, bandCount, w.cellSpans, w.bandEnds, inverted,
                      false);
  if (CellsAlignAcrossBands(w.bands, bandCount, w.cellSpans, w.bandEnds)) {
    int32_t end = 0;
    for (int32_t b = 0; b < bandCount; ++b) {
      const int32_t first = end;
      FindColumnRuns(maskScratch, bw, w.bands[b], w.cellSpans, &end);
      NormalizeCells(w.bands, b, w.cellSpans, first, &end, true);
      w.bandEnds[b] = end;
    }
  }
  // Lines past the line table and cells past the cell array are dropped.
  int32_t from = 0;
  for (int32_t b = 0; b < bandCount; ++b) {
    const int32_t to = w.bandEnds[b];
    if (lineCount_ >= kMaxLines) break;
    for (int32_t k = from; k < to && cellCount_ < kMaxCells; ++k) {
      cells[cellCount_++] = IntRect{w.cellSpans[k].a + block->x0, w.bands[b].a + block->y0,
                                    w.cellSpans[k].b + block->x0, w.bands[b].b + block->y0};
    }
    lineCellEnds[lineCount_++] = cellCount_;
    from = to;
  }
  blockLineEnds[blockIndex] = lineCount_;
  return 0;
}

// The analyser's own work areas.
#pragma once

#include <cstdint>

#include "Engine/Pdf/PageImage/Header/PageImageAnalyzer.h"

struct PageImageWork {
  IntRect blocks[PageImageAnalyzer::kBlockListSize];
  uint8_t solid[PageImageAnalyzer::kBlockListSize];
  uint8_t removed[PageImageAnalyzer::kBlockListSize];
  int32_t order[PageImageAnalyzer::kBlockListSize];
  int32_t heights[PageImageAnalyzer::kBlockListSize];
  int32_t firstCandidate[PageImageAnalyzer::kBlockListSize];
  int32_t blockCount = 0;
  IntRect pictures[PageImageAnalyzer::kPictureListSize];
  uint8_t pictureMerged[PageImageAnalyzer::kPictureListSize];
  int32_t pictureCount = 0;
  IntRect wide[PageImageAnalyzer::kWideListSize];
  int32_t wideCount = 0;
  PageImageAnalyzer::Span bands[PageImageAnalyzer::kBandListSize];
  PageImageAnalyzer::Span cellSpans[PageImageAnalyzer::kCellListSize];
  int32_t bandEnds[PageImageAnalyzer::kBandListSize];
  int32_t marks[PageImageAnalyzer::kMaxDeskewSide];
};

inline bool RectsIntersect(const IntRect& a, const IntRect& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

inline IntRect RectUnion(const IntRect& a, const IntRect& b) {
  IntRect r;
  r.x0 = a.x0 < b.x0 ? a.x0 : b.x0;
  r.y0 = a.y0 < b.y0 ? a.y0 : b.y0;
  r.x1 = a.x1 > b.x1 ? a.x1 : b.x1;
  r.y1 = a.y1 > b.y1 ? a.y1 : b.y1;
  return r;
}

// Building and comparing the reader's page addresses.
#pragma once

#include "Classes/EngineBridge/Header/ReadingIndex.h"

enum ReadingIndexType : int32_t {
  kReadingIndexNone = 0,
  kReadingIndexFirstPage = 1,
  kReadingIndexPage = 2,
  kReadingIndexBookEnd = 3,
  kReadingIndexFictionDownload = 4,
  kReadingIndexFictionBuy = 5,
  kReadingIndexFictionRedownload = 6,
};

inline ReadingIndex ReadingIndexMake(int32_t type, int64_t chapter, int64_t page) {
  ReadingIndex r;
  r.type = type;
  r.chapterIndex = chapter;
  r.flowPos = QVFlowPosition{page, 0, 0};
  return r;
}
inline ReadingIndex ReadingIndexNone() { return ReadingIndexMake(0, 0, 0); }
// Type 2: the type rules decide whether it is the first page.
inline ReadingIndex ReadingIndexFirstPage() { return ReadingIndexMake(2, 0, 0); }
inline ReadingIndex ReadingIndexForPage(int64_t chapter) { return ReadingIndexMake(2, chapter, 0); }
// The page number is the position's first word; the rest is not compared.
inline bool ReadingIndexEqual(const ReadingIndex& a, const ReadingIndex& b) {
  return a.type == b.type && a.chapterIndex == b.chapterIndex &&
         a.flowPos.chapterIndex == b.flowPos.chapterIndex;
}
// The types whose page a view may have rendered and may release.
inline bool ReadingIndexTypeHasPageImage(int32_t t) { return t == 2 || t == 4 || t == 5 || t == 6; }

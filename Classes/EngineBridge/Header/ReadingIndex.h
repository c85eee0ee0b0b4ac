// The reader's page address: what kind of page it is and where it lies.
// Built and compared by the reader; the book wrappers keep the current one.
#pragma once

#include <cstdint>

#include "Classes/EngineBridge/Header/QVFlowPosition.h"

struct ReadingIndex {
  // 0 none, 1 first page, 2 page, 3 book end, 4 serial chapter to download,
  // 5 serial chapter to buy, 6 serial chapter to download again.
  int32_t type = 0;
  // Spine chapter, PDF page index, or a zone of a plain-text or reflowed
  // PDF book.
  int64_t chapterIndex = 0;
  // pageNum shares its storage with flowPos.chapterIndex.
  union {
    int64_t pageNum;
    QVFlowPosition flowPos = {0, 0, 0};
  };
};
static_assert(sizeof(ReadingIndex) == 40, "type, chapter and the three position fields");

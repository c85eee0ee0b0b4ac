// The page table of a plain-text book: the length and end offset of every
// page, paginated from the first byte on. Until it reaches the end the
// reader addresses pages by byte offset (chapter -1, pageNum the offset);
// once complete, by page number. Chapter 0 is the page before the text,
// chapter 1 the text, (2, 0) the end page after the last text page.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "Classes/EngineBridge/Header/QVPageTable.h"

class QVTPageTable : public QVPageTable {
  NS_CLASS(QVTPageTable, QVPageTable)
 public:
  // A step lays out pages until it has moved this many bytes on.
  static constexpr uint64_t kStepBytes = 10000;
  static constexpr uint64_t kNoPage = 9223372036854775807ULL;

  Ref<QVTPageTable> init() { return initWithDelegate(nullptr); }
  Ref<QVTPageTable> initWithDelegate(const std::shared_ptr<QVPageTableDelegate>& delegate);

  void initializeEmptyPageCounts();
  // The end of the last page counted; 0 before the first.
  uint64_t currentParseProgress() const;
  // Where page k starts; kNoPage outside the table.
  uint64_t offsetForPage(int64_t page) const;
  int64_t pageCount() const;
  Ref<NSMutableArray> arrPageSize() const;
  Ref<NSMutableArray> arrPageOffset() const;

  void reset() override { initializeEmptyPageCounts(); }
  int64_t pageCountOfChapter_ofBook(int64_t chapter, const Ref<QVBookWrapper>& book) override;
  int64_t totalPageBeforeChapter(int64_t chapter) override;
  int64_t totalPageCount() override;
  bool didParsedToFlowPosition(const QVFlowPosition& position) override;
  bool didParsedBeforeReadingIndex(const ReadingIndex&) override { return parsed(); }
  bool didParsedBeforeChapter(int64_t chapter) override { return chapter == 0 || parsed(); }
  // Of the delegate's book when none is given.
  float parsedProgressWithBookWrapper(const Ref<QVBookWrapper>& book) override;
  ReadingIndex getReadingIndexByPosition_bookWrapper(const QVFlowPosition& position,
                                                     const Ref<QVBookWrapper>& book) override;
  QVFlowPosition getPositionByReadingIndex_bookWrapper(const ReadingIndex& index,
                                                       const Ref<QVBookWrapper>& book) override;
  ReadingIndex getReadingIndexFromTotalPageNumber(int64_t number) override;
  bool getNextPageNumber_ofBook(ReadingIndex* index, const Ref<QVBookWrapper>& book) override;
  bool getPreviousPageNumber_ofBook(ReadingIndex* index, const Ref<QVBookWrapper>& book) override;
  void parseNextSection() override;
  std::function<void()> layOutNextSection(const Ref<QVBookWrapper>& book) override;
  // The page sizes, with -1 last while incomplete.
  Ref<NSArray> getNumbers() override;
  // Sizes that are not whole numbers above 0 inside the book (and inside
  // 32-bit offsets), or a complete list that does not end at the book's
  // end, are not taken: the table stays as it was.
  void setNumbers(const Ref<NSArray>& numbers) override;
  // The book's size in bytes that stored numbers are checked against; 0
  // (unknown) checks only the 32-bit limit.
  void setBookFileSize(uint64_t size) { fileSize_.store(size); }

 private:
  // Page k's start; the lock held.
  uint64_t startLocked(int64_t page) const;
  ReadingIndex indexOfOffsetLocked(uint64_t offset) const;

  std::atomic<uint64_t> fileSize_{0};
  mutable std::mutex lock_;
  std::vector<uint64_t> sizes_;
  std::vector<uint64_t> ends_;
};

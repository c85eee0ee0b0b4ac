// The page table of a serial fiction: pages counted chapter by chapter,
// chapters missing from the device taking one placeholder page, counts
// reset when the chapter list changes. The paginator fills it on its
// queue while the reader reads it, so its maps sit under its own lock.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "Classes/EngineBridge/Header/QVPageTable.h"

class QVEFictionPageTable : public QVPageTable {
  NS_CLASS(QVEFictionPageTable, QVPageTable)
 public:
  Ref<QVEFictionPageTable> initWithDelegate_chapterCount(
      const std::shared_ptr<QVPageTableDelegate>& delegate, int64_t chapterCount);

  void reset() override;
  void resetChapters(const Ref<NSArray>& chapters) override;
  // -1 for a chapter not counted when no book is given.
  int64_t pageCountOfChapter_ofBook(int64_t chapter, const Ref<QVBookWrapper>& book) override;
  int64_t totalPageBeforeChapter(int64_t chapter) override;
  // Every chapter's pages and the reader's own last page; -1 until all are
  // counted.
  int64_t totalPageCount() override;
  bool didParsedToFlowPosition(const QVFlowPosition& position) override;
  bool didParsedBeforeReadingIndex(const ReadingIndex& index) override;
  bool didParsedBeforeChapter(int64_t chapter) override;
  float parsedProgressWithBookWrapper(const Ref<QVBookWrapper>& book) override;
  ReadingIndex getReadingIndexFromTotalPageNumber(int64_t number) override;
  bool getNextPageNumber_ofBook(ReadingIndex* index, const Ref<QVBookWrapper>& book) override;
  bool getPreviousPageNumber_ofBook(ReadingIndex* index, const Ref<QVBookWrapper>& book) override;
  // Counts the first chapter not counted, on the paginator's copy.
  void parseNextSection() override;
  Ref<NSArray> getNumbers() override;
  void setNumbers(const Ref<NSArray>& numbers) override;

  void setPageCount_forChapter(int64_t count, int64_t chapter);
  void updateChapterPageIndex() { updateChapterPageIndexFromChapterIndex(0); }
  void updateChapterPageIndexFromChapterIndex(int64_t chapter);
  int64_t countedChapters() const;

 private:
  bool allCountedLocked() const;
  void updateFromLocked(int64_t chapter);
  int64_t countLocked(int64_t chapter, const Ref<QVBookWrapper>& book) const;

  mutable std::recursive_mutex lock_;
  std::map<int64_t, int64_t> parsedChaptersCount_;
  std::map<int64_t, int64_t> parsedChaptersPageIndex_;
};

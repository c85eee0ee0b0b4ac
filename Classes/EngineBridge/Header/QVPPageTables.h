// The page tables of PDF books, one per way of reading: fixed pages (one
// page per PDF page), text reflow (the start of every reflowed page,
// learnt by walking the book) and image-segment reflow (moved through by
// position, never numbered).
#pragma once

#include <cstdint>
#include <mutex>

#include "Classes/EngineBridge/Header/QVFlowPosWrapper.h"
#include "Classes/EngineBridge/Header/QVPageTable.h"

class QVPPageTable : public QVPageTable {
  NS_CLASS(QVPPageTable, QVPageTable)
 public:
  Ref<QVPPageTable> initWithDelegate_chapterCount(const std::shared_ptr<QVPageTableDelegate>& d,
                                                  int64_t pages);
  int64_t pageCountOfChapter_ofBook(int64_t chapter, const Ref<QVBookWrapper>&) override;
  int64_t totalPageBeforeChapter(int64_t chapter) override { return chapter; }
  int64_t totalPageCount() override { return chapterCount(); }
  bool didParsedToFlowPosition(const QVFlowPosition&) override { return true; }
  bool didParsedBeforeReadingIndex(const ReadingIndex&) override { return true; }
  bool didParsedBeforeChapter(int64_t) override { return true; }
  float parsedProgressWithBookWrapper(const Ref<QVBookWrapper>&) override { return 1.0f; }
  ReadingIndex getReadingIndexFromTotalPageNumber(int64_t number) override;
  bool getNextPageNumber_ofBook(ReadingIndex* index, const Ref<QVBookWrapper>&) override;
  bool getPreviousPageNumber_ofBook(ReadingIndex* index, const Ref<QVBookWrapper>&) override;
};

class QVPImageFlowPageTable : public QVPageTable {
  NS_CLASS(QVPImageFlowPageTable, QVPageTable)
 public:
  Ref<QVPImageFlowPageTable> initWithDelegate_chapterCount(
      const std::shared_ptr<QVPageTableDelegate>& d, int64_t pages);
  int64_t pageCountOfChapter_ofBook(int64_t chapter, const Ref<QVBookWrapper>&) override;
  int64_t totalPageBeforeChapter(int64_t) override { return 0; }
  int64_t totalPageCount() override { return chapterCount(); }
  bool didParsedToFlowPosition(const QVFlowPosition&) override { return true; }
  bool didParsedBeforeReadingIndex(const ReadingIndex&) override { return true; }
  bool didParsedBeforeChapter(int64_t) override { return true; }
  float parsedProgressWithBookWrapper(const Ref<QVBookWrapper>&) override { return 1.0f; }
  ReadingIndex getReadingIndexFromTotalPageNumber(int64_t number) override;
  ReadingIndex getReadingIndexByPosition_bookWrapper(const QVFlowPosition& p,
                                                     const Ref<QVBookWrapper>&) override;
  QVFlowPosition getPositionByReadingIndex_bookWrapper(const ReadingIndex& r,
                                                       const Ref<QVBookWrapper>&) override;
  bool getNextPageNumber_ofBook(ReadingIndex* index, const Ref<QVBookWrapper>& book) override;
  bool getPreviousPageNumber_ofBook(ReadingIndex* index, const Ref<QVBookWrapper>& book) override;
};

// Chapter 0 is one page in front of the text; chapter 1 holds the reflowed
// pages, page 0 at (1, 0, 0) and page k at arrPageFlowPos[k - 1]; page
// number = the count of starts is the end of the book.
class QVPFlowPageTable : public QVPageTable {
  NS_CLASS(QVPFlowPageTable, QVPageTable)
 public:
  // Page starts learnt per step.
  static constexpr int kStepsPerSection = 5;

  Ref<QVPFlowPageTable> init();
  Ref<QVPFlowPageTable> initWithDelegate(const std::shared_ptr<QVPageTableDelegate>& d);
  void initializeEmptyPageFlowPos();
  QVFlowPosition currentParseProgress() const;
  // A copy of the starts.
  std::vector<QVFlowPosition> pageStarts() const;

  void reset() override { initializeEmptyPageFlowPos(); }
  int64_t pageCountOfChapter_ofBook(int64_t chapter, const Ref<QVBookWrapper>&) override;
  int64_t totalPageBeforeChapter(int64_t chapter) override;
  int64_t totalPageCount() override;
  bool didParsedToFlowPosition(const QVFlowPosition& p) override;
  bool didParsedBeforeReadingIndex(const ReadingIndex&) override { return parsed(); }
  bool didParsedBeforeChapter(int64_t chapter) override { return chapter == 0 || parsed(); }
  float parsedProgressWithBookWrapper(const Ref<QVBookWrapper>& book) override;
  ReadingIndex getReadingIndexFromTotalPageNumber(int64_t number) override;
  ReadingIndex getReadingIndexByPosition_bookWrapper(const QVFlowPosition& p,
                                                     const Ref<QVBookWrapper>& book) override;
  QVFlowPosition getPositionByReadingIndex_bookWrapper(const ReadingIndex& r,
                                                       const Ref<QVBookWrapper>& book) override;
  bool getNextPageNumber_ofBook(ReadingIndex* index, const Ref<QVBookWrapper>& book) override;
  bool getPreviousPageNumber_ofBook(ReadingIndex* index, const Ref<QVBookWrapper>& book) override;
  void parseNextSection() override;
  Ref<NSArray> getNumbers() override;
  // Used only when the positions parse, increase and lie in the book (when
  // its page count is known); else the table starts afresh.
  void setNumbers(const Ref<NSArray>& numbers) override;

 private:
  int64_t countLocked() const { return static_cast<int64_t>(starts_.size()); }
  ReadingIndex pageFormOf(const QVFlowPosition& p, const Ref<QVBookWrapper>& book);

  mutable std::recursive_mutex lock_;
  std::vector<QVFlowPosition> starts_;
};

// The table a PDF book is paginated with: fixed pages in reading mode 2,
// else by the document's reflow.
Ref<QVPageTable> QVPMakePageTable(int64_t readingMode, bool imageSegments, int64_t pages);

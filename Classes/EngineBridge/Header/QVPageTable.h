// Page tables: how many pages each chapter of a book lays out into for one
// page-break environment, the running totals, and the conversions between
// the reader's page addresses and book-wide page numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "Classes/EngineBridge/Header/QVBookWrapper.h"
#include "Classes/EngineBridge/Header/ReadingIndex.h"
#include "Platform/Foundation/Header/Foundation.h"

// The notification names, posted on the main thread with the table as object.
Ref<NSString> QVPageTableProgressChangeNotification();
Ref<NSString> QVPageTableProgressFinishNotification();

// What pagination depends on: the content area in device pixels and the body
// font size. The string form is its identity.
class QVPageBreakEnv : public NSObject {
  NS_CLASS(QVPageBreakEnv, NSObject)
 public:
  Ref<QVPageBreakEnv> initWithWidth_andHeight_andFontSize(uint64_t width, uint64_t height,
                                                           double fontSize);
  // nil unless the string has one "@" and, before it, one "x".
  Ref<QVPageBreakEnv> initWithString(const Ref<NSString>& string);
  Ref<NSString> stringRepresentation() const;
  // 0 when the string has no single "@".
  static double fontSizeWithString(const Ref<NSString>& string);

  uint64_t pageWidth() const { return width_; }
  void setPageWidth(uint64_t v) { width_ = v; }
  uint64_t pageHeight() const { return height_; }
  void setPageHeight(uint64_t v) { height_ = v; }
  double bodyFontSize() const { return fontSize_; }
  void setBodyFontSize(double v) { fontSize_ = v; }

 private:
  uint64_t width_ = 0;
  uint64_t height_ = 0;
  double fontSize_ = 0;
};

class QVPageTable;

class QVPageTableDelegate {
 public:
  virtual ~QVPageTableDelegate() = default;
  virtual Ref<QVBookWrapper> pageTableGetBookWrapper() = 0;
};

// The base answers a table that knows nothing; each format overrides.
class QVPageTable : public NSObject {
  NS_CLASS(QVPageTable, NSObject)
 public:
  // Posts progress (or finish once parsed) on the main thread, unless muted.
  void notifyProgressChange();
  // The delegate's book, asked afresh each time.
  Ref<QVBookWrapper> bookWrapper() const;

  virtual void reset() {}
  virtual void resetChapters(const Ref<NSArray>&) {}
  void setStop(bool stop) { stopping_.store(stop); }
  bool stopping() const { return stopping_.load(); }
  int64_t chapterCount() const { return chapterCount_.load(); }

  virtual int64_t pageCountOfChapter_ofBook(int64_t, const Ref<QVBookWrapper>&) { return 0; }
  virtual int64_t totalPageBeforeChapter(int64_t) { return -1; }
  virtual int64_t totalPageCount() { return 0; }
  virtual Ref<NSArray> startFlowPostionOfPage(int64_t) { return nullptr; }
  virtual bool didParsedToFlowPosition(const QVFlowPosition&) { return false; }
  virtual bool didParsedBeforeReadingIndex(const ReadingIndex&) { return false; }
  virtual bool didParsedBeforeChapter(int64_t) { return false; }
  virtual float parsedProgressWithBookWrapper(const Ref<QVBookWrapper>&) { return 0; }
  virtual ReadingIndex getReadingIndexByPosition_bookWrapper(const QVFlowPosition&,
                                                             const Ref<QVBookWrapper>&) {
    return ReadingIndex{};
  }
  virtual QVFlowPosition getPositionByReadingIndex_bookWrapper(const ReadingIndex&,
                                                               const Ref<QVBookWrapper>&) {
    return QVFlowPositionNone();
  }
  virtual ReadingIndex getReadingIndexFromTotalPageNumber(int64_t) { return ReadingIndex{}; }
  virtual bool getNextPageNumber_ofBook(ReadingIndex*, const Ref<QVBookWrapper>&) { return false; }
  virtual bool getPreviousPageNumber_ofBook(ReadingIndex*, const Ref<QVBookWrapper>&) {
    return false;
  }
  virtual void parseNextSection() {}
  // A step in two halves: the layout, run without the paginator's lock on
  // the given book, answers what stores its result; the store keeps nothing
  // when the table moved on meanwhile. Here the store is a whole step.
  virtual std::function<void()> layOutNextSection(const Ref<QVBookWrapper>&) {
    return [this] { parseNextSection(); };
  }
  virtual Ref<NSArray> getNumbers() { return nullptr; }
  virtual void setNumbers(const Ref<NSArray>&) {}

  std::shared_ptr<QVPageTableDelegate> delegate() const;
  void setDelegate(const std::shared_ptr<QVPageTableDelegate>& delegate);
  bool parsed() const { return parsed_.load(); }
  void setParsed(bool v) { parsed_.store(v); }

 protected:
  std::atomic<int64_t> chapterCount_{0};

 private:
  mutable std::mutex delegateLock_;
  std::weak_ptr<QVPageTableDelegate> delegate_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> parsed_{false};
};

// The EPUB table: one count per spine chapter, filled in chapter order.
// Counts and totals are read from the main thread while the paginator
// writes them, so they sit under the table's own lock.
class QVEPageTable : public QVPageTable {
  NS_CLASS(QVEPageTable, QVPageTable)
 public:
  Ref<QVEPageTable> initWithDelegate_chapterCount(
      const std::shared_ptr<QVPageTableDelegate>& delegate, int64_t chapterCount);

  void setPageCount_forChapter(int64_t count, int64_t chapter);
  void updateTotalPageCounts();
  void updateTotalPageCountsOfChapter(int64_t chapter);
  void initializeEmptyPageCounts();
  void loadPageCountsFromBook();
  int64_t parsedChapterCount() const;

  void reset() override;
  int64_t pageCountOfChapter_ofBook(int64_t chapter, const Ref<QVBookWrapper>& book) override;
  int64_t totalPageBeforeChapter(int64_t chapter) override;
  int64_t totalPageCount() override;
  Ref<NSArray> startFlowPostionOfPage(int64_t chapter) override;
  bool didParsedToFlowPosition(const QVFlowPosition& position) override;
  bool didParsedBeforeReadingIndex(const ReadingIndex& index) override;
  bool didParsedBeforeChapter(int64_t chapter) override;
  float parsedProgressWithBookWrapper(const Ref<QVBookWrapper>& book) override;
  ReadingIndex getReadingIndexFromTotalPageNumber(int64_t number) override;
  bool getNextPageNumber_ofBook(ReadingIndex* index, const Ref<QVBookWrapper>& book) override;
  bool getPreviousPageNumber_ofBook(ReadingIndex* index, const Ref<QVBookWrapper>& book) override;
  void parseNextSection() override;
  Ref<NSArray> getNumbers() override;
  void setNumbers(const Ref<NSArray>& numbers) override;

 private:
  void updateTotalLocked(int64_t chapter);
  int64_t storedCount(int64_t chapter) const;

  mutable std::recursive_mutex lock_;
  std::vector<int64_t> pageCounts_;
  std::vector<int64_t> totals_;
  int64_t parsedChapterCount_ = 0;
};

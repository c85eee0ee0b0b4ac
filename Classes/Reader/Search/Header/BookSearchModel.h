// In-book search: the open book is searched chapter by chapter on a queue
// of its own, in steps of maxResultCount hits; each hit becomes a row
// (snippet, chapter title, page text) only when the panel asks for it.
// Keyword changes, stop, reset, the hit list and the delegate calls are
// main-thread; the steps run on the queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Classes/EngineBridge/Header/QVBookWrapper.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Platform/Foundation/Header/NSOperation.h"
#include "Platform/UIKit/Header/UIApplication.h"

// One row of the result list.
class BookSearchResultInfo : public NSObject {
  NS_CLASS(BookSearchResultInfo, NSObject)
  QV_PROPERTY(Ref<NSString>, contentText, setContentText)
  QV_PROPERTY(Ref<NSString>, chapterName, setChapterName)
  QV_PROPERTY(Ref<NSString>, pageNumber, setPageNumber)
  QV_PROPERTY(NSRange, highlightRange, setHighlightRange)
};

class BookSearchModelDelegate : public virtual NSProtocol {
 public:
  // A step reported hits or ended.
  virtual void searchFinish() {}
  // A new search began.
  virtual void countChanged() {}
};

// Where a chosen hit is shown.
struct BookSearchSelectInfo {
  ReadingIndex readingIndex{};
  QVFlowPosition beginPos{};
  QVFlowPosition endPos{};
};

enum BookSearchState : int32_t {
  kBookSearchIdle = 1,
  kBookSearchSearching = 2,
  kBookSearchStopped = 3,
  kBookSearchHasMore = 4,
  kBookSearchDone = 5,
};

class BookSearchModel : public NSObject {
  NS_CLASS(BookSearchModel, NSObject)
 public:
  Ref<BookSearchModel> initWithDataSource(const Ref<ReadingViewDataSource>& dataSource);
  ~BookSearchModel() override;

  Ref<BookSearchModelDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<BookSearchModelDelegate>& d) { delegate_ = d; }
  Ref<NSString> keyWords() const { return keyWords_; }
  void setKeyWords(const Ref<NSString>& keyword);
  int64_t maxResultCount() const { return maxResultCount_; }
  void setMaxResultCount(int64_t n) { maxResultCount_ = n > 0 ? n : 1; }
  const Ref<QVBookWrapper>& bookWrapper() const { return bookWrapper_; }
  const Ref<ReadingViewDataSource>& readingDataSource() const { return readingDataSource_; }
  const Ref<NSOperationQueue>& queue() const { return queue_; }
  QVFlowPosition startPos() const;
  // The step running or queued last, for tests that wait for it.
  void waitUntilStepsFinished() { queue_->waitUntilAllOperationsAreFinished(); }

  void startSearch();
  void searchMore();
  void stopSearching();
  void resetSearch();

  int64_t resultCount() const;
  bool hasMoreData() const { return searchState() == kBookSearchHasMore; }
  int32_t searchState() const { return shared_->state.load(); }
  Ref<BookSearchResultInfo> searchResultAtIndex(int64_t index);
  BookSearchSelectInfo searchSelectInfoAtIndex(int64_t index) const;
  UIInterfaceOrientationMask supportedInterfaceOrientations() const;

 private:
  void queueStep();
  // Drops what the running step would still do: its hits, state and calls.
  void retire();

  // What a step shares with the model; the step keeps it alive, not the model.
  struct Shared {
    mutable std::mutex mutex;
    QVFlowPosition startPos{0, 0, 0};
    std::atomic<int32_t> state{kBookSearchIdle};
    std::atomic<uint64_t> generation{0};
  };

  Weak<BookSearchModelDelegate> delegate_;
  Ref<NSString> keyWords_;
  int64_t maxResultCount_ = 20;
  Ref<QVBookWrapper> bookWrapper_;
  Ref<ReadingViewDataSource> readingDataSource_;
  Ref<NSMutableArray> resultArr_;
  Ref<NSOperationQueue> queue_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

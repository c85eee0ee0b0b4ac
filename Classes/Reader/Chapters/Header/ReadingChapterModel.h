// The table of contents of the open book as the catalog's lists see it:
// entries, titles, depths, purchase and download state, and the page on
// which each entry starts. Everything but the page numbers (and the level
// model's section table) is asked of the data source. Main thread; the page
// numbers are computed on the paginator's queue and stored on main.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Platform/Foundation/Header/NSIndexSet.h"

// Posted with the model as object when its page numbers become ready or stale.
extern const char* const kCatalogListModelPageNumberReady;     // "CatalogListModelPageNumberReady"
extern const char* const kCatalogListModelPageNumberNotReady;  // "CatalogListModelPageNumberNotReady"

class ReadingChapterModel : public NSObject {
  NS_CLASS(ReadingChapterModel, NSObject)
 public:
  enum PageNumberStatus : int32_t { kNotReady = 0, kComputing = 1, kReady = 2 };

  // The kind the book needs: text books that build their own catalog,
  // serials, flat contents, nested contents.
  static Ref<ReadingChapterModel> chapterModelWithDataSource(const Ref<ReadingViewDataSource>& dataSource);

  Ref<ReadingChapterModel> initWithDatasource(const Ref<ReadingViewDataSource>& dataSource);
  ~ReadingChapterModel() override;

  virtual bool supportCreateCatalog() const { return false; }
  virtual bool flatLevelCatalog() const { return true; }
  virtual uint64_t sectionCount() const { return 1; }
  virtual uint64_t chapterIndexBySection(int64_t section) const;
  virtual uint64_t chapterCountBySection(int64_t section) const;
  virtual uint64_t chapterIndexByIndexPath(const Ref<NSIndexPath>& path) const;
  virtual Ref<NSIndexPath> indexPathByChapterIndex(uint64_t chapter) const;
  virtual int64_t chapterDepthByChapterIndex(int64_t chapter) const;
  virtual bool chapterNeedBuyByChapterIndex(int64_t chapter) const;

  int64_t totalChapterCount() const;
  Ref<NSString> chapterNameByChapterIndex(int64_t chapter) const;
  bool chapterEnableByChapterIndex(int64_t chapter) const;
  bool chapterOnLocalByChapterIndex(int64_t chapter) const;
  QVFlowPosition startFlowPositionByChapterIndex(int64_t chapter) const;

  bool pageNumberReady() const { return pageNumberStatus_ == kReady; }
  Ref<NSString> pageNumberStringByChapterIndex(int64_t chapter) const;
  Ref<NSString> pageNumberStringByPosition(const QVFlowPosition& position) const;
  void resetPageNumber();
  void onNotifyPageTableFinished(const Ref<NSNotification>& note);
  void onNotifyPageTableChanged(const Ref<NSNotification>& note);

  int32_t pageNumberStatus() const { return pageNumberStatus_.load(); }
  void setPageNumberStatus(int32_t s) { pageNumberStatus_ = s; }
  const Ref<ReadingViewDataSource>& dataSource() const { return dataSource_; }
  void setDataSource(const Ref<ReadingViewDataSource>& d) { dataSource_ = d; }
  const Ref<NSArray>& arrPageNumber() const { return arrPageNumber_; }
  void setArrPageNumber(const Ref<NSArray>& a) { arrPageNumber_ = a; }

  static void registerMethods(NSMethodTable& t);

 private:
  // Read by the completion on the paginator's queue.
  std::atomic<int32_t> pageNumberStatus_{kNotReady};
  Ref<ReadingViewDataSource> dataSource_;
  Ref<NSArray> arrPageNumber_;
};

class FlatChapterModel : public ReadingChapterModel {
  NS_CLASS(FlatChapterModel, ReadingChapterModel)
 public:
  uint64_t chapterIndexBySection(int64_t section) const override;
  uint64_t chapterCountBySection(int64_t section) const override;
  uint64_t chapterIndexByIndexPath(const Ref<NSIndexPath>& path) const override;
  Ref<NSIndexPath> indexPathByChapterIndex(uint64_t chapter) const override;
  int64_t chapterDepthByChapterIndex(int64_t) const override { return 0; }
};

class TxtChapterModel : public FlatChapterModel {
  NS_CLASS(TxtChapterModel, FlatChapterModel)
 public:
  bool supportCreateCatalog() const override { return true; }
};

class FictionChapterModel : public FlatChapterModel {
  NS_CLASS(FictionChapterModel, FlatChapterModel)
 public:
  bool chapterNeedBuyByChapterIndex(int64_t chapter) const override;
};

class LevelChapterModel : public ReadingChapterModel {
  NS_CLASS(LevelChapterModel, ReadingChapterModel)
 public:
  // The top-level entries' chapter indexes, ascending. A list that is not
  // ascending or reaches past the contents (a broken book) gives no sections.
  Ref<LevelChapterModel> initWithDatasource_andTopLevelChapters(const Ref<ReadingViewDataSource>& dataSource,
                                                                const Ref<NSArray>& topLevelChapters);

  bool flatLevelCatalog() const override { return false; }
  uint64_t sectionCount() const override { return counts_.size(); }
  uint64_t chapterIndexBySection(int64_t section) const override;
  uint64_t chapterCountBySection(int64_t section) const override;
  uint64_t chapterIndexByIndexPath(const Ref<NSIndexPath>& path) const override;
  Ref<NSIndexPath> indexPathByChapterIndex(uint64_t chapter) const override;
  int64_t chapterDepthByChapterIndex(int64_t chapter) const override;

  const Ref<NSArray>& topLevelChapters() const { return topLevelChapters_; }
  // Empty when there are no sections.
  const std::vector<uint64_t>& chapterCountOfTopLevel() const { return counts_; }

 private:
  Ref<NSArray> topLevelChapters_;
  std::vector<uint64_t> tops_;
  std::vector<uint64_t> counts_;
};

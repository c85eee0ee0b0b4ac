// The open book's bookmarks grouped by table-of-contents entry, for the
// bookmark list. The caches hold from one reload to the next.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Classes/ReadingData/ListModels/Header/ReadingBookmarkModelDatasource.h"

// "Not found": the largest signed 64-bit value.
inline constexpr NSUInteger kReadingListNotFound = static_cast<NSUInteger>(INT64_MAX);

class ReadingBookmarkModel : public NSObject, public ReadingBookmarkModelDatasource {
  NS_CLASS(ReadingBookmarkModel, NSObject)
 public:
  using Chapters = std::vector<int64_t>;
  using Rows = std::map<int64_t, std::vector<Ref<BookmarkModel>>>;

  Ref<ReadingBookmarkModel> initWithDatasource_dataModel(const Ref<ReadingViewDataSource>& dataSource,
                                                         const Ref<ReadingDataModel>& dataModel);
  void reloadBookmarkCache();

  NSUInteger bookmarkCount() const override;
  NSUInteger sectionCount() const override;
  NSUInteger numberOfRowsInSection(int64_t section) const override;
  Ref<NSString> chapterNameOfSection(int64_t section) const override;
  int64_t chapterIndexByFlowPostion(const QVFlowPosition& position) const override;
  Ref<NSString> totalPageNumberByFlowPosition(const QVFlowPosition& position) const override;
  Ref<BookmarkModel> bookmarkModelByIndexPath(const Ref<NSIndexPath>& path) const override;
  NSUInteger bookmarkIndexByIndexPath(const Ref<NSIndexPath>& path) const override;
  bool isReflow() const override;
  bool isCurPageTable(const Ref<QVPageTable>& table) const override;

  const Ref<ReadingViewDataSource>& dataSource() const { return dataSource_; }
  void setDataSource(const Ref<ReadingViewDataSource>& v) { dataSource_ = v; }
  const Ref<ReadingDataModel>& dataModel() const { return dataModel_; }
  void setDataModel(const Ref<ReadingDataModel>& v) { dataModel_ = v; }
  // Absent (nullptr) until a reload finds bookmarks.
  const std::optional<Chapters>& arrChapters() const { return arrChapters_; }
  const std::optional<Rows>& dictBookmark() const { return dictBookmark_; }

 private:
  Ref<ReadingViewDataSource> dataSource_;
  Ref<ReadingDataModel> dataModel_;
  std::optional<Chapters> arrChapters_;
  std::optional<Rows> dictBookmark_;
};

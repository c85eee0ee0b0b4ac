// The open book's digests grouped by table-of-contents entry, for the
// digest list, and their export for mail and the note service.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "Classes/ReadingData/ListModels/Header/ReadingBookmarkModel.h"
#include "Classes/ReadingData/ListModels/Header/ReadingDigestModelDatasource.h"

class ReadingDigestModel : public NSObject, public ReadingDigestModelDatasource {
  NS_CLASS(ReadingDigestModel, NSObject)
 public:
  using Chapters = std::vector<int64_t>;
  using Rows = std::map<int64_t, std::vector<Ref<DigestModel>>>;

  Ref<ReadingDigestModel> initWithDatasource_dataModel(const Ref<ReadingViewDataSource>& dataSource,
                                                       const Ref<ReadingDataModel>& dataModel);
  void reloadDigestCache();

  NSUInteger digestCount() const override;
  NSUInteger sectionCount() const override;
  NSUInteger numberOfRowsInSection(int64_t section) const override;
  Ref<NSString> chapterNameOfSection(int64_t section) const override;
  int64_t chapterIndexByFlowPostion(const QVFlowPosition& position) const override;
  Ref<NSString> totalPageNumberByFlowPosition(const QVFlowPosition& position) const override;
  // Each chapter's title (when not empty), then its digests; from the
  // caches, so the caller reloads first.
  Ref<NSArray> digestItemsForExport() const override;
  Ref<NSString> digestMailSubject() const override;
  Ref<NSString> digestMailBody() const override;
  Ref<DigestModel> digestModelByIndexPath(const Ref<NSIndexPath>& path) const override;
  NSUInteger digestIndexByIndexPath(const Ref<NSIndexPath>& path) const override;
  bool isCurPageTable(const Ref<QVPageTable>& table) const override;

  const Ref<ReadingViewDataSource>& dataSource() const { return dataSource_; }
  void setDataSource(const Ref<ReadingViewDataSource>& v) { dataSource_ = v; }
  const Ref<ReadingDataModel>& dataModel() const { return dataModel_; }
  void setDataModel(const Ref<ReadingDataModel>& v) { dataModel_ = v; }
  const std::optional<Chapters>& arrChapters() const { return arrChapters_; }
  const std::optional<Rows>& dictDigest() const { return dictDigest_; }

 private:
  Ref<ReadingViewDataSource> dataSource_;
  Ref<ReadingDataModel> dataModel_;
  std::optional<Chapters> arrChapters_;
  std::optional<Rows> dictDigest_;
};

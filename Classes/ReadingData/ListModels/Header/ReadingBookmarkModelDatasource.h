// What the bookmark list view asks of its model.
#pragma once

#include <cstdint>

#include "Classes/EngineBridge/Header/QVFlowPosition.h"
#include "Classes/EngineBridge/Header/QVPageTable.h"
#include "Classes/ReadingData/Header/BookmarkModel.h"
#include "Platform/Foundation/Header/Foundation.h"

class ReadingBookmarkModelDatasource {
 public:
  virtual ~ReadingBookmarkModelDatasource() = default;
  virtual NSUInteger bookmarkCount() const = 0;
  virtual NSUInteger sectionCount() const = 0;
  virtual NSUInteger numberOfRowsInSection(int64_t section) const = 0;
  virtual Ref<NSString> chapterNameOfSection(int64_t section) const = 0;
  virtual int64_t chapterIndexByFlowPostion(const QVFlowPosition& position) const = 0;
  virtual Ref<NSString> totalPageNumberByFlowPosition(const QVFlowPosition& position) const = 0;
  virtual Ref<BookmarkModel> bookmarkModelByIndexPath(const Ref<NSIndexPath>& path) const = 0;
  virtual NSUInteger bookmarkIndexByIndexPath(const Ref<NSIndexPath>& path) const = 0;
  virtual bool isReflow() const = 0;
  virtual bool isCurPageTable(const Ref<QVPageTable>& table) const = 0;
};

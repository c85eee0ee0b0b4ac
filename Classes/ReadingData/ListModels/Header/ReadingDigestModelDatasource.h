// What the digest list view asks of its model.
#pragma once

#include <cstdint>

#include "Classes/EngineBridge/Header/QVFlowPosition.h"
#include "Classes/EngineBridge/Header/QVPageTable.h"
#include "Classes/ReadingData/Header/DigestModel.h"
#include "Platform/Foundation/Header/Foundation.h"

class ReadingDigestModelDatasource {
 public:
  virtual ~ReadingDigestModelDatasource() = default;
  virtual NSUInteger digestCount() const = 0;
  virtual NSUInteger sectionCount() const = 0;
  virtual NSUInteger numberOfRowsInSection(int64_t section) const = 0;
  virtual Ref<NSString> chapterNameOfSection(int64_t section) const = 0;
  virtual int64_t chapterIndexByFlowPostion(const QVFlowPosition& position) const = 0;
  virtual Ref<NSString> totalPageNumberByFlowPosition(const QVFlowPosition& position) const = 0;
  virtual Ref<NSArray> digestItemsForExport() const = 0;
  virtual Ref<NSString> digestMailSubject() const = 0;
  virtual Ref<NSString> digestMailBody() const = 0;
  virtual Ref<DigestModel> digestModelByIndexPath(const Ref<NSIndexPath>& path) const = 0;
  virtual NSUInteger digestIndexByIndexPath(const Ref<NSIndexPath>& path) const = 0;
  virtual bool isCurPageTable(const Ref<QVPageTable>& table) const = 0;
};

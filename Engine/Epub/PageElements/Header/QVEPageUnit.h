#pragma once
// A read-only, typed view of a laid-out page's element tree for the reader.
// Every unit points into the tree without owning it; a block unit owns the
// child units it has made. Release the root unit before the page frees its
// elements. Virtual operations are declared in slot order.
#include <cstdint>
#include <vector>

#include "Engine/Epub/Header/QVEPageQueryRecords.h"
#include "Engine/Epub/Header/QVEPageRecords.h"
#include "Engine/Epub/PageElements/Header/QVEBGImageEle.h"
#include "Engine/Epub/PageElements/Header/QVEPageElement.h"

// Unit types.
enum : int32_t {
  QVE_UNIT_PLAIN = 0,
  QVE_UNIT_TEXT = 1,
  QVE_UNIT_FOOTNOTE = 2,
  QVE_UNIT_IMAGE = 3,
  QVE_UNIT_PATH = 4,
  QVE_UNIT_BLOCK = 5,
  QVE_UNIT_GALLERY = 6,
  QVE_UNIT_MEDIA = 7,
  QVE_UNIT_BGIMAGE = 8,
};

class IQVEPageUnit {
 public:
  virtual ~IQVEPageUnit() = default;
  virtual int32_t GetUnitType() = 0;
  virtual QV_BOX GetBoundary() = 0;
  virtual QV_FLOWPOSITION GetPosition() = 0;
};

class IQVEPageText : public IQVEPageUnit {
 public:
  virtual void GetTextInfo(QVE_TEXT_INFO* info) = 0;
  virtual void FreeTextInfo(QVE_TEXT_INFO* info) = 0;
};

class IQVEPageFootnote : public IQVEPageUnit {
 public:
  // With the mark's picture.
  virtual int32_t GetFootnoteInfo(QVE_FOOTNOTE_INFO* info) = 0;
  virtual void FreeFootnoteInfo(QVE_FOOTNOTE_INFO* info) = 0;
};

class IQVEPageImage : public IQVEPageUnit {
 public:
  virtual int32_t GetImageInfo(QVE_HITTEST_OBJECT_INFO* info) = 0;
  virtual void FreeImageInfo(QVE_HITTEST_OBJECT_INFO* info) = 0;
  // The picture lies inside a link.
  virtual bool IsInLink() = 0;
};

class IQVEPagePath : public IQVEPageUnit {
 public:
  virtual int32_t GetPathData(QVEPathData* data) = 0;
  virtual void FreePathData(QVEPathData* data) = 0;
  virtual void GetBorderInfo(void* info) = 0;
};

class IQVEPageBlock : public IQVEPageUnit {
 public:
  virtual QV_FLOWPOSITION GetBeginPosition() = 0;
  virtual QV_FLOWPOSITION GetEndPosition() = 0;
  // Deletes the child units of an earlier walk.
  virtual int32_t BeginChildren() = 0;
  virtual bool NextChild() = 0;
  // Valid until the next BeginChildren, EndChildren or the block unit's
  // release; null when the walk is over.
  virtual IQVEPageUnit* CurrentChild() = 0;
  virtual int32_t EndChildren() = 0;
  // Galleries: the number of cells; -1 for other blocks.
  virtual int32_t GetCellCount() = 0;
  virtual void SetCurrentCell(int32_t index) = 0;
};

class IQVEPageMedia : public IQVEPageUnit {
 public:
  virtual int32_t GetMediaInfo(QVE_HITTEST_OBJECT_INFO* info) = 0;
  virtual void FreeMediaInfo(QVE_HITTEST_OBJECT_INFO* info) = 0;
};

class IQVEPageBGImage : public IQVEPageUnit {
 public:
  virtual int32_t GetBGImageInfo(QVE_BGIMAGE_INFO* info) = 0;
  virtual void FreeBGImageInfo(QVE_BGIMAGE_INFO* info) = 0;
};

// Kinds without a typed unit: type 0, zero box and position.
class QVEPageUnit : public IQVEPageUnit {
 public:
  explicit QVEPageUnit(QVEPageElement* element) : element_(element) {}
  int32_t GetUnitType() override { return QVE_UNIT_PLAIN; }
  QV_BOX GetBoundary() override { return {}; }
  QV_FLOWPOSITION GetPosition() override { return {}; }

 protected:
  QVEPageElement* element_;
};

// The unit over a container (kinds 7, 11, 12, 16, 17, 22).
class QVEBlockEleData : public IQVEPageBlock {
 public:
  explicit QVEBlockEleData(QVEPageXElement* element);
  ~QVEBlockEleData() override;
  QVEBlockEleData(const QVEBlockEleData&) = delete;
  QVEBlockEleData& operator=(const QVEBlockEleData&) = delete;

  int32_t GetUnitType() override { return type_; }
  QV_BOX GetBoundary() override;
  QV_FLOWPOSITION GetPosition() override;
  QV_FLOWPOSITION GetBeginPosition() override;
  QV_FLOWPOSITION GetEndPosition() override;
  int32_t BeginChildren() override;
  bool NextChild() override;
  IQVEPageUnit* CurrentChild() override;
  int32_t EndChildren() override;
  int32_t GetCellCount() override;
  void SetCurrentCell(int32_t index) override;

  // The unit of an element by its kind (the caller's); null for null.
  static IQVEPageUnit* MakeUnit(QVEPageElement* element);

 private:
  void DeleteChildren();

  int32_t type_;
  QVEPageXElement* element_;
  std::vector<IQVEPageUnit*> children_;
  IQVEPageUnit* current_ = nullptr;
};

#pragma once
// Typed iterators over a laid-out page's elements, handed to the reader by
// the page. An iterator points into the page's element tree without owning
// it: release it (and every record and interface it handed out) before the
// page frees its elements. Virtual operations are declared in slot order.
#include <cstdint>

#include "Engine/Epub/Header/QVEPageQueryRecords.h"
#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Kernel/Text/Header/QvBoxInfo.h"
#include "Engine/Kernel/Text/Header/QvFlowPosition.h"

class IQVETextIterator {
 public:
  virtual bool MoveToNext() = 0;
  virtual bool MoveToPrev() = 0;
  virtual bool MoveToPrevLine() = 0;
  virtual bool MoveToNextLine() = 0;
  // 0 filled; 1 zeroed (no text or no current element); 6 null record.
  virtual int32_t GetCurrentBoxInfo(QVE_BOX_INFO* info) = 0;
  virtual ~IQVETextIterator() = default;
};

class IQVEFootnoteIterator {
 public:
  virtual bool MoveToNext() = 0;
  virtual int32_t GetCurrentFootnoteInfo(QVE_FOOTNOTE_INFO* info) = 0;
  virtual void FreeFootnoteInfo(QVE_FOOTNOTE_INFO* info) = 0;
  virtual QV_FLOWPOSITION GetCurrentPosition() = 0;
  virtual ~IQVEFootnoteIterator() = default;
};

class IQVEImageIterator {
 public:
  virtual bool MoveToNext() = 0;
  virtual int32_t GetCurrentType() = 0;
  virtual int32_t GetCurrentImageInfo(QVE_HITTEST_OBJECT_INFO* info) = 0;
  virtual void FreeImageInfo(QVE_HITTEST_OBJECT_INFO* info) = 0;
  virtual QV_BOX GetCurrentBoundary() = 0;
  // The part of the image shown, in its own pixels.
  virtual int32_t GetCurrentImageBox(double* left, double* top, double* right,
                                     double* bottom) = 0;
  virtual int32_t GetCurrentImageSize(int32_t* width, int32_t* height) = 0;
  virtual wchar_t* GetCurrentImagePath() = 0;
  virtual void FreeString(wchar_t* text) = 0;
  virtual int32_t GetCurrentImageTitles(TextPieceList** mainTitle, TextPieceList** subtitle) = 0;
  virtual void FreeImageTitles(TextPieceList* mainTitle, TextPieceList* subtitle) = 0;
  virtual QV_FLOWPOSITION GetCurrentPosition() = 0;
  virtual int32_t GetCurrentImageFormat() = 0;
  virtual ~IQVEImageIterator() = default;
};

class IQVEMediaIterator {
 public:
  virtual bool MoveToNext() = 0;
  virtual int32_t GetCurrentMediaInfo(QVE_HITTEST_OBJECT_INFO* info) = 0;
  virtual void FreeMediaInfo(QVE_HITTEST_OBJECT_INFO* info) = 0;
  virtual QV_BOX GetCurrentBoundary() = 0;
  virtual QV_FLOWPOSITION GetCurrentPosition() = 0;
  virtual ~IQVEMediaIterator() = default;
};

class IQVEInputIterator {
 public:
  virtual bool MoveToNext() = 0;
  virtual int32_t GetCurrentInputInfo(QVE_INPUT_INFO* info) = 0;
  virtual void FreeInputInfo(QVE_INPUT_INFO* info) = 0;
  virtual QV_BOX GetCurrentBoundary() = 0;
  virtual const wchar_t* GetCurrentFontFile() = 0;
  virtual double GetCurrentFontSize() = 0;
  virtual QV_FLOWPOSITION GetCurrentPosition() = 0;
  virtual QVEFlexPage* CreateCurrentRenderer() = 0;
  virtual void ReleaseRenderer(QVEFlexPage* renderer) = 0;
  virtual ~IQVEInputIterator() = default;
};

class IQVEGalleryIterator {
 public:
  virtual ~IQVEGalleryIterator() = default;
  virtual bool MoveToNext() = 0;
  virtual int32_t GetCurrentGallery(IQVEGallery** gallery) = 0;
  virtual void ReleaseGallery(IQVEGallery* gallery) = 0;
};

class IQVEPreBlockIterator {
 public:
  virtual ~IQVEPreBlockIterator() = default;
  virtual bool MoveToNext() = 0;
  virtual int32_t GetCurrentPreBlockInfo(QVE_PREBLOCK_INFO* info) = 0;
  virtual void FreePreBlockInfo(QVE_PREBLOCK_INFO* info) = 0;
  virtual int32_t GetCurrentRange(QV_FLOWPOSITION* begin, QV_FLOWPOSITION* end) = 0;
};

class IQVEImgBlockIterator {
 public:
  virtual ~IQVEImgBlockIterator() = default;
  virtual bool MoveToNext() = 0;
  virtual int32_t GetCurImgBlockType() = 0;
  virtual int32_t GetCurImgBlockInfo(QVE_IMAGEBLOCK_INFO* info) = 0;
  virtual void FreeImgBlockInfo(QVE_IMAGEBLOCK_INFO* info) = 0;
};

class IQVETableIterator {
 public:
  virtual ~IQVETableIterator() = default;
  virtual bool MoveToNext() = 0;
  virtual int32_t GetCurrentTableType() = 0;
  virtual int32_t GetCurrentTableInfo(QVE_TABLE_INFO* info) = 0;
  virtual void FreeTableInfo(QVE_TABLE_INFO* info) = 0;
  virtual int32_t GetCurrentRange(QV_FLOWPOSITION* begin, QV_FLOWPOSITION* end) = 0;
};

class IQVEExerciseIterator {
 public:
  virtual ~IQVEExerciseIterator() = default;
  virtual bool MoveToNext() = 0;
  virtual IQVEExerciseEleImpl* CreateCurrentExerciseImpl() = 0;
  virtual void ReleaseExerciseImpl(IQVEExerciseEleImpl* impl) = 0;
};

class IQVEHitableObjIterator {
 public:
  virtual bool MoveToNext() = 0;
  virtual bool MoveToPrev() = 0;
  virtual bool MoveToPrevLine() = 0;
  virtual bool MoveToNextLine() = 0;
  virtual bool MoveToLast() = 0;
  virtual int32_t GetCurrentType() = 0;
  virtual QV_FLOWPOSITION GetCurrentPosition() = 0;
  virtual QV_BOX GetCurrentBoundary() = 0;
  virtual int32_t GetCurrentBoxInfo(QVE_BOX_INFO* info) = 0;
  virtual bool IsCurrentActive() = 0;
  virtual int32_t GetCurrentObjectInfo(QVE_HITTEST_OBJECT_INFO* info) = 0;
  virtual void FreeObjectInfo(QVE_HITTEST_OBJECT_INFO* info) = 0;
  virtual int32_t GetCurrentFootnoteInfo(QVE_FOOTNOTE_INFO* info) = 0;
  virtual void FreeFootnoteInfo(QVE_FOOTNOTE_INFO* info) = 0;
  virtual int32_t GetCurrentGallery(IQVEGallery** gallery) = 0;
  virtual void ReleaseGallery(IQVEGallery* gallery) = 0;
  virtual int32_t GetCurrentPreBlockInfo(QVE_PREBLOCK_INFO* info) = 0;
  virtual void FreePreBlockInfo(QVE_PREBLOCK_INFO* info) = 0;
  virtual int32_t GetCurrentTableInfo(QVE_TABLE_INFO* info) = 0;
  virtual void FreeTableInfo(QVE_TABLE_INFO* info) = 0;
  virtual int32_t GetCurrentImgBlockInfo(QVE_IMAGEBLOCK_INFO* info) = 0;
  virtual void FreeImgBlockInfo(QVE_IMAGEBLOCK_INFO* info) = 0;
  virtual ~IQVEHitableObjIterator() = default;
};

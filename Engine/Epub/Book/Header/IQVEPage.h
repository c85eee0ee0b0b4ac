#pragma once
// One laid-out page as the reader sees it: drawing into the caller's bitmap,
// its text, rectangles, selections and hit tests. Records, strings,
// iterators and interfaces a page hands out stay valid only while its
// element tree exists; give them back before the tree is rebuilt or freed.
#include <cstdint>

#include "Engine/Epub/Header/QVEPageEleImpls.h"
#include "Engine/Epub/Header/QVEPageIterators.h"
#include "Engine/Epub/Header/QVEPageQueryRecords.h"
#include "Engine/Epub/Header/QVEPageRecords.h"
#include "Engine/Epub/Html/Header/QVEHTMLTextContent.h"
#include "Engine/Epub/PageElements/Header/QVEPageUnit.h"
#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Kernel/Text/Header/QvFlowPosition.h"


// The frames of one comics page, in thread order.
class IQVEComicsFrameIterator {
 public:
  virtual bool MoveToNext() = 0;
  virtual bool MoveToPrevious() = 0;
  virtual bool MoveToLast() = 0;
  virtual QV_BOX GetCurrentFrameBoxOnImage() = 0;
  virtual QV_BOX GetCurrentFrameBoxOnPage() = 0;
  virtual int64_t GetCurrentFrameIndex() = 0;
  virtual ~IQVEComicsFrameIterator() = default;
};

class IQVEPage {
 public:
  virtual int32_t Render(const QVE_RENDER_OPTION* option, void* reserved) = 0;
  virtual int32_t RenderKeepingElements(const QVE_RENDER_OPTION* option, void* reserved) = 0;
  virtual int32_t BuildElements() = 0;
  virtual bool HasElements() = 0;
  virtual uint64_t GetRenderResult() = 0;
  virtual void FreeElements() = 0;
  virtual void AddInvisibleObjectType(int32_t kind) = 0;
  virtual QV_BOX GetPageBox() = 0;
  virtual double GetContentExtent0() = 0;
  virtual double GetContentExtent1() = 0;
  virtual double GetContentExtent2() = 0;
  virtual double GetContentExtent3() = 0;
  virtual QV_FLOWPOSITION GetBeginPosition() = 0;
  virtual QV_FLOWPOSITION GetEndPosition() = 0;
  virtual wchar_t* GetTextContent() = 0;
  virtual wchar_t* GetTextBetween(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end) = 0;
  virtual wchar_t* GetHTMLBetween(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end) = 0;
  virtual void FreeString(wchar_t* text) = 0;
  virtual int32_t GetTextContentInfo(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                                     QVETextContentInfo* info) = 0;
  virtual void FreeTextContentInfo(QVETextContentInfo* info) = 0;
  virtual int32_t GetTextRects(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                               QV_BOX** rects, int32_t* count) = 0;
  virtual int32_t GetTextRectsExtended(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                                       QV_BOX** rects, int32_t* count) = 0;
  virtual void FreeRects(QV_BOX* rects) = 0;
  virtual QV_BOX GetTextRangeBounds(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end) = 0;
  virtual int32_t RenderTextRange(const QVE_RENDER_OPTION* option, const QV_FLOWPOSITION* start,
                                  const QV_FLOWPOSITION* end, const QV_BOX* area) = 0;
  virtual int32_t GetSelectionByPointsStrict(double x1, double y1, double x2, double y2,
                                             QV_FLOWPOSITION* start, QV_FLOWPOSITION* end) = 0;
  virtual int32_t GetSelectionByPoints(double x1, double y1, double x2, double y2, int32_t mode,
                                       QV_FLOWPOSITION* start, QV_FLOWPOSITION* end) = 0;
  virtual int32_t HitTestObject(double x, double y, QVE_HITTEST_OBJECT_INFO* info) = 0;
  virtual void FreeHitTestObjectInfo(QVE_HITTEST_OBJECT_INFO* info) = 0;
  virtual int32_t HitTestTextDefault(double x, double y, QV_FLOWPOSITION* start,
                                     QV_FLOWPOSITION* end) = 0;
  virtual int32_t HitTestText(double x, double y, int32_t mode, QV_FLOWPOSITION* start,
                              QV_FLOWPOSITION* end) = 0;
  virtual int32_t HitTestLink(double x, double y, QVE_LINK_INFO* info) = 0;
  virtual void FreeLinkInfo(QVE_LINK_INFO* info) = 0;
  virtual int32_t GetLinks(QVE_LINK_INFO** links, int32_t* count) = 0;
  virtual void FreeLinks(QVE_LINK_INFO* links, int32_t count) = 0;
  virtual int32_t HitTestFootnote(double x, double y, QVE_FOOTNOTE_INFO* info) = 0;
  virtual void FreeFootnoteInfo(QVE_FOOTNOTE_INFO* info) = 0;
  virtual int32_t CreateNodePage(const wchar_t* id, int32_t kind, void** object) = 0;
  virtual void ReleaseNodePage(int32_t kind, void* object) = 0;
  virtual int32_t HitTestGallery(double x, double y, IQVEGallery** gallery) = 0;
  virtual void ReleaseGallery(IQVEGallery* gallery) = 0;
  virtual int32_t HitTestPreBlock(double x, double y, QVE_PREBLOCK_INFO* info) = 0;
  virtual void FreePreBlockInfo(QVE_PREBLOCK_INFO* info) = 0;
  virtual int32_t HitTestImageBlock(double x, double y, QVE_IMAGEBLOCK_INFO* info) = 0;
  virtual void FreeImageBlockInfo(QVE_IMAGEBLOCK_INFO* info) = 0;
  virtual int32_t HitTestTable(double x, double y, QVE_TABLE_INFO* info) = 0;
  virtual void FreeTableInfo(QVE_TABLE_INFO* info) = 0;
  virtual IQVEPageEleImpl* GetGifElement(int32_t kind, const QV_FLOWPOSITION* position) = 0;
  virtual IQVETextIterator* CreateTextIterator() = 0;
  virtual void ReleaseTextIterator(IQVETextIterator* iterator) = 0;
  virtual IQVEFootnoteIterator* CreateFootnoteIterator() = 0;
  virtual void ReleaseFootnoteIterator(IQVEFootnoteIterator* iterator) = 0;
  virtual IQVEImageIterator* CreateImageIterator() = 0;
  virtual void ReleaseImageIterator(IQVEImageIterator* iterator) = 0;
  virtual IQVEMediaIterator* CreateMediaIterator() = 0;
  virtual void ReleaseMediaIterator(IQVEMediaIterator* iterator) = 0;
  virtual IQVEInputIterator* CreateInputIterator() = 0;
  virtual void ReleaseInputIterator(IQVEInputIterator* iterator) = 0;
  virtual IQVEGalleryIterator* CreateGalleryIterator() = 0;
  virtual void ReleaseGalleryIterator(IQVEGalleryIterator* iterator) = 0;
  virtual IQVEHitableObjIterator* CreateHitableObjIterator() = 0;
  virtual void ReleaseHitableObjIterator(IQVEHitableObjIterator* iterator) = 0;
  virtual IQVEPreBlockIterator* CreatePreBlockIterator() = 0;
  virtual void ReleasePreBlockIterator(IQVEPreBlockIterator* iterator) = 0;
  virtual IQVEImgBlockIterator* CreateImgBlockIterator() = 0;
  virtual void ReleaseImgBlockIterator(IQVEImgBlockIterator* iterator) = 0;
  virtual IQVETableIterator* CreateTableIterator() = 0;
  virtual void ReleaseTableIterator(IQVETableIterator* iterator) = 0;
  virtual IQVEExerciseIterator* CreateExerciseIterator() = 0;
  virtual void ReleaseExerciseIterator(IQVEExerciseIterator* iterator) = 0;
  virtual int64_t GetFrameCount() = 0;
  virtual QV_BOX GetFrameBoxOnImage(int64_t index) = 0;
  virtual QV_BOX GetFrameBoxOnPage(int64_t index) = 0;
  virtual int64_t GetGlobalFrameIndex(int64_t index) = 0;
  virtual int32_t HitTestFrame(double x, double y, int64_t* index) = 0;
  virtual IQVEComicsFrameIterator* CreateFrameIterator() = 0;
  virtual void ReleaseFrameIterator(IQVEComicsFrameIterator* iterator) = 0;
  virtual IQVEPageUnit* CreatePageUnit() = 0;
  virtual void ReleasePageUnit(IQVEPageUnit* unit) = 0;
  virtual ~IQVEPage() = default;
  virtual int64_t Reserved81() = 0;
  virtual int64_t Reserved82() = 0;
};

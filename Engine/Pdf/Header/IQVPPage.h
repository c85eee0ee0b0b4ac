// A PDF page as the engine's callers see it.
#pragma once

#include <cstdint>

#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Output/Header/QvOutputTypes.h"

struct QV_FLOWPOSITION;
struct QVP_RECT;
struct QVP_FIND_RESULT;
struct SLImageInfo;
class IQVPPageDistiller;
class IQVPImageEnumerator;
class IQVPAnnotList;

// Page boxes of GetPageBox.
enum QVPPageBoxKind : int32_t {
  QVP_BOX_MEDIA = 0,  // the media box from the crop box's lower-left corner
  QVP_BOX_SIZE = 1,   // the crop box's size at the origin, turned by /Rotate
  QVP_BOX_CROP = 2,   // the crop box as stored
};

// Walks the images of a page's display list; the cursor lives in the list,
// so enumerators of one page share it. Each answers 0 where there is no
// image.
class IQVPImageEnumerator {
 public:
  virtual int32_t MoveFirst() = 0;
  virtual int32_t MoveNext() = 0;
  virtual int32_t GetCurrent(SLImageInfo* out) = 0;
  virtual ~IQVPImageEnumerator() = default;
};

class IQVPPage {
 public:
  virtual int32_t GetPageBox(int32_t kind, QV_BOX* out) = 0;
  virtual int32_t GetPageIndex() = 0;
  virtual int32_t GetRotation() = 0;
  virtual double GetResolutionScale() = 0;
  virtual void PageLengthToDevice(double* value) = 0;
  virtual void PagePointToDevice(QV_POS* point) = 0;
  virtual void PageRectToDevice(QV_BOX* box) = 0;
  virtual void PageLengthToView(double* value) = 0;
  virtual void PagePointToView(QV_POS* point) = 0;
  virtual void PageRectToView(QV_BOX* box) = 0;
  virtual void DeviceLengthToPage(double* value) = 0;
  virtual void DevicePointToPage(QV_POS* point) = 0;
  virtual void DeviceRectToPage(QV_BOX* box) = 0;
  virtual void ViewLengthToPage(double* value) = 0;
  virtual void ViewPointToPage(QV_POS* point) = 0;
  virtual void ViewRectToPage(QV_BOX* box) = 0;
  virtual int32_t GetBeginPosition(QV_FLOWPOSITION* out) = 0;
  virtual int32_t GetEndPosition(QV_FLOWPOSITION* out) = 0;
  virtual IQVPPageDistiller* GetTextDistiller() = 0;
  virtual int32_t GetText(wchar_t** text, int32_t* length, int32_t flag, int32_t kind) = 0;
  virtual int32_t SelectTextInRect(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int32_t kind,
                                   int32_t flags, int32_t granularity, QVP_RECT** rects,
                                   int32_t* count, wchar_t** text, int32_t* length,
                                   QV_FLOWPOSITION* start, QV_FLOWPOSITION* end) = 0;
  virtual int32_t GetTextRectsBetween(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                                      int32_t mode, int32_t flags, QVP_RECT** rects,
                                      int32_t* count) = 0;
  virtual int32_t HitTestTextAt(int64_t x, int64_t y, int32_t flags, QVP_RECT** rects,
                                int32_t* count, wchar_t** text, int32_t* length) = 0;
  virtual int32_t HitTestText(int64_t x, int64_t y, int32_t flags, int32_t granularity,
                              QVP_RECT** rects, int32_t* count, wchar_t** text, int32_t* length,
                              QV_FLOWPOSITION* start, QV_FLOWPOSITION* end) = 0;
  virtual int32_t GetContentTextStream(void** head, int32_t kind) = 0;
  virtual int32_t GetImageInfos(SLImageInfo** infos, int32_t* count) = 0;
  virtual IQVPImageEnumerator* CreateImageEnumerator() = 0;
  virtual void ReleaseImageEnumerator(IQVPImageEnumerator* enumerator) = 0;
  virtual int32_t FindText(const void* request, QVP_FIND_RESULT** results, int32_t* count) = 0;
  virtual int32_t UnloadContent() = 0;
  virtual int32_t Release() = 0;
  virtual IQVPAnnotList* GetAnnotations() = 0;
  virtual IQVPAnnotList* GetOrCreateAnnotations() = 0;
  virtual void ReleaseAnnotations() = 0;
  virtual ~IQVPPage() = default;
};

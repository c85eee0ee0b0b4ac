#pragma once
// Comics frames: panels of a chapter's page image, walked in thread order,
// drawn one at a time scaled to a box, and found on the page they lie on.
#include <cstdint>
#include <functional>
#include <vector>

#include "Engine/Codecs/Encoders/Header/QvBitmap.h"
#include "Engine/Epub/Book/Header/QVEPage.h"
#include "Engine/Epub/Package/Header/QVEOPFPackage.h"
#include "Engine/Epub/Package/Header/QVEPackageTypes.h"
#include "Engine/Kernel/Text/Header/KernelUtil.h"

class QVEPageElement;

class IQVEComicsFrame {
 public:
  virtual ~IQVEComicsFrame() = default;
  virtual int32_t RenderFrame(QV_BITMAP* target) = 0;
  virtual int32_t RenderRect(const QV_BOX* destination, QV_BITMAP* target) = 0;
  virtual QV_BOX GetFrameBoundaryOnImage() = 0;
  virtual QV_BOX GetImageSize() = 0;
  virtual int64_t GetFrameIndexInThread() = 0;
  virtual int64_t GetChapterIndex() = 0;
  virtual int32_t GetImage(QVE_COVERINFO* info) = 0;
  virtual void FreeImage(QVE_COVERINFO* info) = 0;
  virtual wchar_t* GetImagePath() = 0;
  virtual void FreeImagePath(wchar_t* path) = 0;
};

using QVEComicsThread = std::vector<QVEOPFComicsFrame>;

class QVEComicsFrame : public IQVEComicsFrame {
 public:
  using StructureGetter = std::function<const QVEHTMLStructureDoc*()>;

  QVEComicsFrame(StructureGetter structure, QVEResourceOpenFunction opener, int32_t frameIndex,
                 int32_t chapterIndex, const QVEComicsThread* thread, const QV_BOX& targetBox);

  int32_t RenderFrame(QV_BITMAP* target) override { return RenderRect(&targetBox_, target); }
  int32_t RenderRect(const QV_BOX* destination, QV_BITMAP* target) override;
  QV_BOX GetFrameBoundaryOnImage() override;
  QV_BOX GetImageSize() override;
  int64_t GetFrameIndexInThread() override { return frameIndex_; }
  int64_t GetChapterIndex() override { return chapterIndex_; }
  int32_t GetImage(QVE_COVERINFO* info) override;
  void FreeImage(QVE_COVERINFO* info) override;
  wchar_t* GetImagePath() override;
  void FreeImagePath(wchar_t* path) override;

  // Where the frame S lands in R: scaled to fit with its aspect kept,
  // centred on the other axis.
  static QV_BOX FitFrame(const QV_BOX& r, const QV_BOX& s);

 private:
  const QVEHTMLImageItem* ImageEntry();

  StructureGetter structure_;
  QVEResourceOpenFunction opener_;
  QV_BOX targetBox_;
  int32_t frameIndex_;
  int32_t chapterIndex_;
  const QVEComicsThread* thread_;
};

class QVEComicsFrameIterator : public IQVEComicsFrameIterator {
 public:
  QVEComicsFrameIterator(const QVEComicsThread* thread, const std::vector<int32_t>* indexes,
                         const QV_MATRIX& transform);
  bool MoveToNext() override;
  bool MoveToPrevious() override;
  bool MoveToLast() override;
  QV_BOX GetCurrentFrameBoxOnImage() override;
  QV_BOX GetCurrentFrameBoxOnPage() override;
  int64_t GetCurrentFrameIndex() override;

 private:
  const QVEComicsThread* thread_;
  const std::vector<int32_t>* indexes_;
  QV_MATRIX transform_;
  bool beforeFirst_ = true;
  size_t cursor_ = 0;
};

class QVEComicsPage : public QVEPage {
 public:
  QVEComicsPage(QVEPageOwner* owner, const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end,
                const QV_BOX& box, const QVEComicsThread* thread,
                const std::vector<int32_t>* frameIndexes);

  int64_t GetFrameCount() override;
  QV_BOX GetFrameBoxOnImage(int64_t index) override;
  QV_BOX GetFrameBoxOnPage(int64_t index) override;
  int64_t GetGlobalFrameIndex(int64_t index) override;
  int32_t HitTestFrame(double x, double y, int64_t* index) override;
  IQVEComicsFrameIterator* CreateFrameIterator() override;
  void ReleaseFrameIterator(IQVEComicsFrameIterator* iterator) override { delete iterator; }

 private:
  // The first leaf of the root when it is an image: it places the picture.
  const QVEPageElement* ImageElement();
  // Image pixels to page coordinates for the image element.
  static QV_MATRIX ImagePlacement(const QVEPageElement* element);

  const QVEComicsThread* thread_;
  const std::vector<int32_t>* indexes_;
};

// Galleries, animated pictures and comics frames.
#include <cmath>
#include <mutex>

#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/EngineBridge/Header/QVEBookWrapper.h"
#include "Classes/EngineBridge/Header/QVEPageObjectWrappers.h"
#include "Classes/EngineBridge/Header/QVPageBuffer.h"
#include "Classes/EngineBridge/QVEBookGuard.h"
#include "Classes/EngineBridge/QVEPageObjectUtil.h"
#include "Classes/EngineBridge/QVEBookWrapperState.h"
#include "Engine/Epub/Base/Header/QVEResourceOpener.h"
#include "Engine/Epub/Book/Header/IQVEBook.h"
#include "Engine/Epub/Book/Header/IQVEPage.h"
#include "Engine/Epub/Book/Header/QVEComics.h"
#include "Engine/Epub/Header/QVEPageEleImpls.h"
#include "Engine/Epub/Header/QVEPageIterators.h"
#include "Engine/Epub/PageElements/Header/QVEGalleryEle.h"
#include "Engine/Kernel/Lang/Header/TextPieceList.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIImageView.h"

namespace {

using page_object_util::screenScale;
using page_object_util::pointRect;
using page_object_util::clipRect;
using page_object_util::imageOf;
using page_object_util::textOf;

using Lock = std::unique_lock<std::recursive_mutex>;

Ref<NSMutableArray> roundedRects(const QV_BOX* boxes, int32_t count) {
  auto rects = NSMutableArray::arrayWithCapacity(static_cast<NSUInteger>(count));
  for (int32_t i = 0; i < count; ++i)
    rects->addObject(NSValue::valueWithCGRect(QVEPageWrapper::cgRectWithQVBox(boxes[i])));
  return rects;
}

constexpr int32_t kExtendedImageKind = 5;
constexpr int32_t kAnimatedImageKind = 20;

int32_t cellOf(int64_t cell) {
  return cell < INT32_MIN || cell > INT32_MAX ? -1 : static_cast<int32_t>(cell);
}

}  // namespace

// ------------------------------------------------------------ gallery walk

void QVEGalleryIteratorWrapper::registerMethods(NSMethodTable& t) {
  t.add("readignViewWillRelayout:", &QVEGalleryIteratorWrapper::readignViewWillRelayout);
}

QVEGalleryIteratorWrapper::~QVEGalleryIteratorWrapper() {
  auto l = lock();
  releaseEngineObject();
}

Ref<QVEGalleryIteratorWrapper> QVEGalleryIteratorWrapper::initWithHandle_pageHandle(
    IQVEGalleryIterator* iterator, const Ref<QVEPageWrapper>& page) {
  iterator_ = iterator;
  page_ = page;
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
      self(), "readignViewWillRelayout:",
      NSString::stringWithUTF8String(kSorvelNotifyWillRelayoutText), nullptr);
  return self();
}

void QVEGalleryIteratorWrapper::releaseEngineObject() {
  // Galleries go back through the iterator, so before it.
  auto galleries = std::move(galleries_);
  galleries_.clear();
  for (const auto& weak : galleries)
    if (auto g = weak.lock()) g->giveGalleryBack();
  auto page = page_.lock();
  IQVEPage* enginePage = page ? page->pageHandle() : nullptr;
  if (iterator_ && enginePage && bookOpen()) enginePage->ReleaseGalleryIterator(iterator_);
  iterator_ = nullptr;
  page_.reset();
}

void QVEGalleryIteratorWrapper::readignViewWillRelayout(const Ref<NSNotification>&) {
  auto l = lock();
  releaseEngineObject();
}

bool QVEGalleryIteratorWrapper::moveToNext() {
  auto l = lock();
  return iterator_ && bookOpen() && iterator_->MoveToNext();
}

Ref<QVEHitTestObjectInfo> QVEGalleryIteratorWrapper::getCurrentGalleryInfo() {
  auto result = QVEHitTestObjectInfo::new_();
  auto l = lock();
  auto page = page_.lock();
  if (!iterator_ || !page || !bookOpen()) return result;
  IQVEGallery* gallery = nullptr;
  if (iterator_->GetCurrentGallery(&gallery) != 0 || !gallery) return result;
  auto wrapper = QVEGalleryWrapper::alloc()->initWithGalleryHandle_iteratorHandle_andPageWrapper(
      gallery, self(), page);
  std::erase_if(galleries_, [](const Weak<QVEGalleryWrapper>& w) { return w.expired(); });
  galleries_.push_back(wrapper);
  result->setObjType(7);
  result->setOtherPoint(wrapper);
  result->setBoundingBox(wrapper->imageBoundary());
  return result;
}

// ------------------------------------------------------------ gallery

QVEGalleryWrapper::~QVEGalleryWrapper() {
  auto l = lock();
  releaseEngineObject();
}

Ref<QVEGalleryWrapper> QVEGalleryWrapper::initWithGalleryHandle_iteratorHandle_andPageWrapper(
    IQVEGallery* gallery, const Ref<QVEGalleryIteratorWrapper>& iterator,
    const Ref<QVEPageWrapper>& page) {
  gallery_ = gallery;
  iterator_ = iterator;
  page_ = page;
  attachLike(iterator.get());
  return self();
}

void QVEGalleryWrapper::giveGalleryBack() {
  auto l = lock();
  releaseEngineObject();
}

void QVEGalleryWrapper::releaseEngineObject() {
  if (gallery_ && iterator_ && iterator_->galleryIteratorHandle() && bookOpen())
    iterator_->galleryIteratorHandle()->ReleaseGallery(gallery_);
  gallery_ = nullptr;
}

#define GALLERY_OR(value)                   \
  auto l = lock();                          \
  if (!gallery_ || !bookOpen()) return value;

CGRect QVEGalleryWrapper::boundary() {
  GALLERY_OR(CGRectZero)
  return QVEPageWrapper::cgRectWithQVBox(gallery_->GetBoundary());
}

CGRect QVEGalleryWrapper::imageBoundary() {
  GALLERY_OR(CGRectZero)
  return QVEPageWrapper::cgRectWithQVBox(gallery_->GetImageBoundary());
}

CGRect QVEGalleryWrapper::firstTitleBoundaryInGallery() {
  GALLERY_OR(CGRectZero)
  return QVEPageWrapper::cgRectWithQVBox(gallery_->GetFirstTitleBoundaryInGallery());
}

CGRect QVEGalleryWrapper::secondTitleBoundaryInGallery() {
  GALLERY_OR(CGRectZero)
  return QVEPageWrapper::cgRectWithQVBox(gallery_->GetSecondTitleBoundaryInGallery());
}

int64_t QVEGalleryWrapper::cellCount() {
  GALLERY_OR(0)
  return gallery_->GetCellCount();
}

int64_t QVEGalleryWrapper::titleCount() {
  GALLERY_OR(0)
  return gallery_->GetTitleCount();
}

int64_t QVEGalleryWrapper::curActiveCell() {
  GALLERY_OR(0)
  return gallery_->GetCurActiveCell();
}

void QVEGalleryWrapper::setCurActiveCell(int64_t cell) {
  GALLERY_OR()
  gallery_->SetCurActiveCell(cellOf(cell));
}

Ref<QVEHitTestObjectInfo> QVEGalleryWrapper::getImageInfoByCellIndex(int64_t cell) {
  auto result = QVEHitTestObjectInfo::new_();
  GALLERY_OR(result)
  QVE_HITTEST_OBJECT_INFO info;
  gallery_->GetImageInfoByCellIndex(cellOf(cell), &info);
  result->setBoundingBox(pointRect(info.box));
  result->setClipBox(clipRect(info.shownPart));
  if (info.kind == kExtendedImageKind) {
    result->setObjType(2);
    auto image = ImageObjectInfo::new_();
    image->setSrcImageData(imageOf(static_cast<const QVEResourceData*>(info.data)));
    image->setExtImageData(imageOf(info.secondData));
    image->setMainTitle(textOf(info.mainTitle));
    image->setSubTitle(textOf(info.subtitle));
    result->setImageInfo(image);
  } else {
    result->setObjType(0);
  }
  gallery_->FreeImageInfo(&info);
  return result;
}

Ref<QVETextContentData> QVEGalleryWrapper::hitTestTextByPoint_mode(CGPoint point, int32_t mode) {
  GALLERY_OR(nullptr)
  auto page = page_.lock();
  if (!page) return nullptr;
  QV_FLOWPOSITION begin, end;
  const int32_t m = mode == 2 ? 2 : mode == 1 ? 1 : 0;
  if (gallery_->HitTestText(page->convertPoint(point), m, &begin, &end) != 0) return nullptr;
  return getTextContentDataFromFlowStart_toEnd(DocUtil::appFlowPosition(begin),
                                               DocUtil::appFlowPosition(end));
}

Ref<QVETextContentData> QVEGalleryWrapper::getTextContentDataFromFixedStart_toEnd_strictMode(
    CGPoint start, CGPoint end, bool strict) {
  GALLERY_OR(nullptr)
  auto page = page_.lock();
  if (!page) return nullptr;
  QV_FLOWPOSITION begin, finish;
  if (gallery_->GetTextRangeByPoints(page->convertPoint(start), page->convertPoint(end),
                                     strict ? 1 : 3, &begin, &finish) != 0)
    return nullptr;
  return getTextContentDataFromFlowStart_toEnd(DocUtil::appFlowPosition(begin),
                                               DocUtil::appFlowPosition(finish));
}

Ref<QVETextContentData> QVEGalleryWrapper::getTextContentDataFromFlowStart_toEnd(
    const QVFlowPosition& start, const QVFlowPosition& end) {
  auto data = QVETextContentData::new_();
  data->setStartPos(start);
  data->setEndPos(end);
  GALLERY_OR(data)
  const QV_FLOWPOSITION b = DocUtil::engineFlowPosition(start);
  const QV_FLOWPOSITION e = DocUtil::engineFlowPosition(end);
  QV_BOX* boxes = nullptr;
  int32_t count = 0;
  if (gallery_->GetTextRects(b, e, &boxes, &count) != 0) return data;
  if (count > 0 && boxes) {
    auto page = page_.lock();
    IQVEPage* enginePage = page ? page->pageHandle() : nullptr;
    if (enginePage) {
      wchar_t* text = enginePage->GetTextBetween(&b, &e);
      data->setContent(DocUtil::convertWideCharArrayToNSString(text));
      if (text) enginePage->FreeString(text);
    }
    data->setTextRects(roundedRects(boxes, count));
  }
  if (boxes) gallery_->FreeTextRects(boxes);
  return data;
}

Ref<NSMutableArray> QVEGalleryWrapper::getTitlesByCellIndex_pageColorMode(int64_t cell,
                                                                         uint64_t mode) {
  auto views = NSMutableArray::array();
  const int64_t titles = titleCount();
  if (titles > 0) views->addObject(renderFirstTitleByCellIndex_pageColorMode(cell, mode));
  if (titles > 1) views->addObject(renderSecondTitleByCellIndex_pageColorMode(cell, mode));
  return views;
}

Ref<UIImageView> QVEGalleryWrapper::renderFirstTitleByCellIndex_pageColorMode(int64_t cell,
                                                                             uint64_t mode) {
  return renderTitle(cell, mode, true);
}

Ref<UIImageView> QVEGalleryWrapper::renderSecondTitleByCellIndex_pageColorMode(int64_t cell,
                                                                              uint64_t mode) {
  return renderTitle(cell, mode, false);
}

Ref<UIImageView> QVEGalleryWrapper::renderTitle(int64_t cell, uint64_t mode, bool first) {
  auto l = lock();
  const CGRect box = first ? firstTitleBoundaryInGallery() : secondTitleBoundaryInGallery();
  Ref<UIImage> image;
  if (gallery_ && bookOpen()) {
    const double s = screenScale();
    auto buffer = QVPageBuffer::make(static_cast<int64_t>(std::trunc(s * box.size.width)),
                                     static_cast<int64_t>(std::trunc(s * box.size.height)));
    if (buffer) {
      QV_BITMAP bitmap = buffer->bitmap(96);
      QVE_RENDER_OPTION option;
      option.paintKind = 1;
      option.bitmap = &bitmap;
      option.gamma = 1.0;
      option.glyphMode = 0;
      option.colorMode = mode == 1 ? 1 : mode == 3 ? 3 : 0;
      // Night titles take the page text's night colour: black would vanish on the dark page.
      option.nightColor = mode == 1 ? QVARGB{255, 239, 237, 237} : QVARGB{255, 0, 0, 0};
      option.firstOpacity = mode == 1 || mode == 3 ? 0.5 : 1.0;
      option.secondOpacity = 0.75;
      option.fixedColor = QVARGB{255, 0, 0, 0};
      const int32_t rc = first ? gallery_->RenderFirstTitleByCellIndex(cellOf(cell), &option)
                               : gallery_->RenderSecondTitleByCellIndex(cellOf(cell), &option);
      if (rc == 0) image = QVPageBuffer::imageFrom(std::move(buffer), true);
    }
  }
  auto view = UIImageView::alloc()->initWithImage(image);
  view->setFrame(box);
  return view;
}

CGRect QVEGalleryWrapper::zoomInBoundingBox(CGRect box) {
  return CGRectMake(box.origin.x - 10, box.origin.y - 10, box.size.width + 20,
                    box.size.height + 20);
}

Ref<QVEHitTestObjectInfo> QVEGalleryWrapper::hitTestFootNoteInfoByPoint(CGPoint point) {
  auto result = QVEHitTestObjectInfo::new_();
  GALLERY_OR(result)
  IQVEFootnoteIterator* notes = gallery_->CreateFootnoteIterator();
  if (!notes) return result;
  Ref<NSString> nodeId;
  while (notes->MoveToNext()) {
    QVE_FOOTNOTE_INFO info;
    notes->GetCurrentFootnoteInfo(&info);
    const CGRect grown = zoomInBoundingBox(pointRect(info.box));
    const bool hit = CGRectContainsPoint(grown, point);
    if (hit) {
      result->setBoundingBox(grown);
      if (info.noteType == 0) {
        result->setObjType(8);
        result->setAltText(DocUtil::convertWideCharArrayToNSString(info.note));
      } else if (info.noteType == 1) {
        result->setObjType(9);
        nodeId = DocUtil::convertWideCharArrayToNSString(info.note);
      }
    }
    notes->FreeFootnoteInfo(&info);
    if (hit) break;
  }
  gallery_->DestroyFootnoteIterator(notes);
  if (nodeId)
    if (auto page = page_.lock()) result->setOtherPoint(page->getFlexPageWrapperByNodeId(nodeId));
  return result;
}

Ref<QVELinkInfo> QVEGalleryWrapper::hitTestLink(CGPoint point) {
  auto link = QVELinkInfo::new_();
  GALLERY_OR(link)
  auto page = page_.lock();
  if (!page) return link;
  QVE_LINK_INFO info;
  if (gallery_->HitTestLink(page->convertPoint(point), &info) == 0 && info.linkKind == 1) {
    link->setLinkType(1);
    link->setLinkTarget(DocUtil::convertWideCharArrayToNSString(info.href));
    link->setLinkAnchor(DocUtil::convertWideCharArrayToNSString(info.anchor));
  }
  if (link->linkType() != 0) {
    QV_BOX* boxes = nullptr;
    int32_t count = 0;
    if (gallery_->GetTextRects(info.start, info.end, &boxes, &count) == 0) {
      if (count > 0 && boxes) link->setRects(roundedRects(boxes, count));
      if (boxes) gallery_->FreeTextRects(boxes);
    }
  }
  gallery_->FreeLinkInfo(&info);
  return link;
}

#undef GALLERY_OR

// ------------------------------------------------------------ animated pictures

Ref<QVEGifElementWrapper> QVEGifElementWrapper::initWithHandle(IQVEGIFEleImpl* element) {
  element_ = element;
  return self();
}

uint64_t QVEGifElementWrapper::getWidth() {
  auto l = lock();
  return element_ && bookOpen() ? element_->GetWidth() : 0;
}

uint64_t QVEGifElementWrapper::getHeight() {
  auto l = lock();
  return element_ && bookOpen() ? element_->GetHeight() : 0;
}

uint64_t QVEGifElementWrapper::getFrameCount() {
  auto l = lock();
  return element_ && bookOpen() ? element_->GetFrameCount() : 0;
}

Ref<UIImage> QVEGifElementWrapper::getImageByIndex_withScale(uint64_t index, double scale) {
  auto l = lock();
  if (!element_ || !bookOpen() || index > UINT32_MAX) return nullptr;
  const float fw = static_cast<float>(element_->GetWidth() * scale);
  const float fh = static_cast<float>(element_->GetHeight() * scale);
  if (!(fw >= 0.5f && fh >= 0.5f)) return nullptr;
  // The capped buffer turns a huge size into nil, not a failed allocation;
  // opaque white under the frame.
  auto buffer = QVPageBuffer::make(static_cast<int64_t>(std::min(std::round(fw), 1e12f)),
                                   static_cast<int64_t>(std::min(std::round(fh), 1e12f)), 0xFF);
  if (!buffer) return nullptr;
  QV_BITMAP bitmap = buffer->bitmap(96);
  QVE_RENDER_TARGET target;
  target.paintKind = 1;
  target.bitmap = &bitmap;
  target.scale = scale;
  if (!element_->GetImageByIndex(static_cast<uint32_t>(index), &target)) return nullptr;
  return QVPageBuffer::imageFrom(std::move(buffer), false);
}

Ref<QVEGifElementFrameInfo> QVEGifElementWrapper::getFrameInfoByIndex(uint64_t index) {
  auto l = lock();
  if (!element_ || !bookOpen() || index > UINT32_MAX) return nullptr;
  int32_t delay = 0;
  if (!element_->GetFrameInfoByIndex(static_cast<uint32_t>(index), &delay)) return nullptr;
  auto info = QVEGifElementFrameInfo::new_();
  info->setDuration(static_cast<uint64_t>(std::max(delay, 0)));
  return info;
}

Ref<QVEGalleryIteratorWrapper> QVEPageWrapper::getGalleryIteratorWrapper() {
  Lock l(bookGuard()->mutex);
  IQVEPage* page = bookHandle() ? pageHandle() : nullptr;
  if (page && !page->HasElements() && page->BuildElements() != 0) page = nullptr;
  IQVEGalleryIterator* it = page ? page->CreateGalleryIterator() : nullptr;
  if (!it) return nullptr;
  auto self = std::static_pointer_cast<QVEPageWrapper>(selfObject());
  auto wrapper = QVEGalleryIteratorWrapper::alloc()->initWithHandle_pageHandle(it, self);
  wrapper->attachToPage(self);
  return wrapper;
}

Ref<QVEGifElementWrapper> QVEPageWrapper::getGifElementWrapper(const QVFlowPosition& position) {
  Lock l(bookGuard()->mutex);
  IQVEPage* page = bookHandle() ? pageHandle() : nullptr;
  if (page && !page->HasElements() && page->BuildElements() != 0) page = nullptr;
  if (!page) return nullptr;
  const QV_FLOWPOSITION at = DocUtil::engineFlowPosition(position);
  IQVEPageEleImpl* element = page->GetGifElement(kAnimatedImageKind, &at);
  if (!element || element->GetElementType() != kAnimatedImageKind) return nullptr;
  auto wrapper =
      QVEGifElementWrapper::alloc()->initWithHandle(static_cast<IQVEGIFEleImpl*>(element));
  wrapper->attachToPage(std::static_pointer_cast<QVEPageWrapper>(selfObject()));
  return wrapper;
}

// ------------------------------------------------------------ comics frames

Ref<QVEComicFrameWrapper> QVEComicFrameWrapper::initWithHandle(IQVEComicsFrame* frame) {
  if (!frame) return nullptr;
  frame_ = frame;
  return self();
}

Ref<QVEComicFrameWrapper> QVEComicFrameWrapper::initWithBook_index(
    std::shared_ptr<QVEBookGuard> guard, int64_t index) {
  if (!guard) return nullptr;
  Lock l(guard->mutex);
  IQVEComicsFrame* frame = guard->book ? guard->book->GetComicFrame(index) : nullptr;
  if (!frame) return nullptr;
  frame_ = frame;
  guard_ = std::move(guard);
  index_ = index;
  return self();
}

IQVEComicsFrame* QVEComicFrameWrapper::liveFrame() const {
  if (!guard_) return frame_;
  // The book frees a chapter's frames with the chapter; the pointer kept is
  // only compared, never used once the book holds another.
  IQVEComicsFrame* now = guard_->book ? guard_->book->GetComicFrame(index_) : nullptr;
  return now == frame_ ? frame_ : nullptr;
}

IQVEComicsFrame* QVEComicFrameWrapper::frameHandle() const {
  if (!guard_) return frame_;
  Lock l(guard_->mutex);
  return liveFrame();
}

#define FRAME_OR(value)                                                         \
  std::unique_lock<std::recursive_mutex> l;                                     \
  if (guard_) l = Lock(guard_->mutex);                                          \
  IQVEComicsFrame* frame = liveFrame();                                         \
  if (!frame) return value;

int64_t QVEComicFrameWrapper::getFrameIndexInThread() {
  FRAME_OR(-1)
  return frame->GetFrameIndexInThread();
}

int64_t QVEComicFrameWrapper::getChapterIndexOfFrame() {
  FRAME_OR(-1)
  return frame->GetChapterIndex();
}

CGRect QVEComicFrameWrapper::getFrameBoundaryOnImage() {
  FRAME_OR(CGRectZero)
  const QV_BOX b = frame->GetFrameBoundaryOnImage();
  return CGRectMake(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
}

Ref<UIImage> QVEComicFrameWrapper::getImage() {
  FRAME_OR(nullptr)
  QVE_COVERINFO info{};
  if (frame->GetImage(&info) != 0) return nullptr;
  Ref<UIImage> image;
  if (info.data && info.length > 0)
    image = UIImage::imageWithData(
        NSData::dataWithBytes_length(info.data, static_cast<NSUInteger>(info.length)));
  frame->FreeImage(&info);
  return image;
}

Ref<NSString> QVEComicFrameWrapper::getImagePath() {
  FRAME_OR(nullptr)
  wchar_t* path = frame->GetImagePath();
  auto result = DocUtil::convertWideCharArrayToNSString(path);
  if (path) frame->FreeImagePath(path);
  return result;
}

#undef FRAME_OR

id QVEBookWrapper::getComicFrame(int64_t index) {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = state_->guard->book;
  if (!b || index < 0 || index >= b->GetComicFrameCount()) return nullptr;
  const int32_t chapter = b->GetComicFrameChapterIndex(index);
  if (chapter < 0 || !parseChapter(chapter)) return nullptr;
  return QVEComicFrameWrapper::alloc()->initWithBook_index(state_->guard, index);
}

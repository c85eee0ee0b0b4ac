#include "Classes/EngineBridge/Header/QVEPageIteratorWrappers.h"

#include <cmath>
#include <mutex>

#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/EngineBridge/Header/QVStreamWrapper.h"
#include "Classes/EngineBridge/QVEBookGuard.h"
#include "Classes/EngineBridge/QVEPageObjectUtil.h"
#include "Engine/Epub/Base/Header/QVEResourceOpener.h"
#include "Engine/Epub/Book/Header/IQVEPage.h"
#include "Engine/Epub/Header/QVEPageIterators.h"
#include "Engine/Kernel/Lang/Header/TextPieceList.h"
#include "Platform/Graphics/Header/UIImage.h"

namespace {

using page_object_util::clipRect;
using page_object_util::imageOf;
using page_object_util::textOf;

using Lock = std::unique_lock<std::recursive_mutex>;

// Engine element kinds of pictures.
constexpr int32_t kImageKind = 2;
constexpr int32_t kTitledImageKind = 3;
constexpr int32_t kExtendedImageKind = 5;
constexpr int32_t kAnimatedImageKind = 20;

bool shownKind(int32_t kind) {
  return kind == kImageKind || kind == kTitledImageKind || kind == kExtendedImageKind ||
         kind == kAnimatedImageKind;
}

// A wrapper made without a page wrapper guards itself.
std::shared_ptr<QVEBookGuard> ownGuard() { return std::make_shared<QVEBookGuard>(); }

Lock lockOf(const std::shared_ptr<QVEBookGuard>& guard) { return Lock(guard->mutex); }

}  // namespace

// ------------------------------------------------------------ footnotes

QVEFootnoteIteratorWrapper::~QVEFootnoteIteratorWrapper() {
  if (!guard_) return;
  auto lock = lockOf(guard_);
  giveBack();
}

Ref<QVEFootnoteIteratorWrapper> QVEFootnoteIteratorWrapper::initWithHandle_pageHandle(
    IQVEFootnoteIterator* iterator, IQVEPage* page) {
  guard_ = ownGuard();
  iterator_ = iterator;
  page_ = page;
  return self();
}

Ref<QVEFootnoteIteratorWrapper> QVEFootnoteIteratorWrapper::init() {
  return initWithHandle_pageHandle(nullptr, nullptr);
}

void QVEFootnoteIteratorWrapper::attachToPage(const Ref<QVEPageWrapper>& page) {
  if (!page || !page->bookGuard()) return;
  guard_ = page->bookGuard();
  attached_ = true;
  pageWrapper_ = page;
  page->addObjectHolder(std::static_pointer_cast<QVEFootnoteIteratorWrapper>(selfObject()));
}

void QVEFootnoteIteratorWrapper::giveBack() {
  // A closed book took its pages with it.
  if (iterator_ && page_ && (!attached_ || guard_->book)) page_->ReleaseFootnoteIterator(iterator_);
  iterator_ = nullptr;
}

void QVEFootnoteIteratorWrapper::pageObjectsWillGo() {
  auto lock = lockOf(guard_);
  giveBack();
  page_ = nullptr;
}

bool QVEFootnoteIteratorWrapper::moveToNext() {
  auto lock = lockOf(guard_);
  if (iterator_ && iterator_->MoveToNext()) return true;
  giveBack();
  return false;
}

Ref<QVEFootnoteInfo> QVEFootnoteIteratorWrapper::getCurrentFootnoteInfo() {
  auto note = QVEFootnoteInfo::new_();
  auto lock = lockOf(guard_);
  if (!iterator_) return note;
  QVE_FOOTNOTE_INFO info;
  iterator_->GetCurrentFootnoteInfo(&info);
  note->setBoundingBox(QVEPageWrapper::cgRectWithQVBox(info.box));
  if (info.noteType == 0) {
    note->setFootnotetype(1);
    note->setNoteText(DocUtil::convertWideCharArrayToNSString(info.note));
  } else if (info.noteType == 1) {
    note->setFootnotetype(2);
    note->setNoteId(DocUtil::convertWideCharArrayToNSString(info.note));
  }
  iterator_->FreeFootnoteInfo(&info);
  return note;
}

// -------------------------------------------------------------- pictures

QVEImageIteratorWrapper::~QVEImageIteratorWrapper() {
  if (!guard_) return;
  auto lock = lockOf(guard_);
  giveBack();
}

Ref<QVEImageIteratorWrapper> QVEImageIteratorWrapper::initWithHandle_pageHandle_chapterType(
    IQVEImageIterator* iterator, IQVEPage* page, int64_t chapterType) {
  guard_ = ownGuard();
  iterator_ = iterator;
  page_ = page;
  chapterType_ = chapterType;
  return self();
}

Ref<QVEImageIteratorWrapper> QVEImageIteratorWrapper::init() {
  return initWithHandle_pageHandle_chapterType(nullptr, nullptr, 0);
}

void QVEImageIteratorWrapper::attachToPage(const Ref<QVEPageWrapper>& page) {
  if (!page || !page->bookGuard()) return;
  guard_ = page->bookGuard();
  attached_ = true;
  pageWrapper_ = page;
  page->addObjectHolder(std::static_pointer_cast<QVEImageIteratorWrapper>(selfObject()));
}

void QVEImageIteratorWrapper::giveBack() {
  // A closed book took its pages with it.
  if (iterator_ && page_ && (!attached_ || guard_->book)) page_->ReleaseImageIterator(iterator_);
  iterator_ = nullptr;
}

void QVEImageIteratorWrapper::pageObjectsWillGo() {
  auto lock = lockOf(guard_);
  giveBack();
  page_ = nullptr;
}

bool QVEImageIteratorWrapper::moveToNext() {
  auto lock = lockOf(guard_);
  while (iterator_ && iterator_->MoveToNext())
    if (shownKind(iterator_->GetCurrentType())) return true;
  giveBack();
  return false;
}

Ref<QVEHitTestObjectInfo> QVEImageIteratorWrapper::getCurrentImageInfo() {
  auto result = QVEHitTestObjectInfo::new_();
  auto lock = lockOf(guard_);
  if (!iterator_) return result;
  QVE_HITTEST_OBJECT_INFO info;
  iterator_->GetCurrentImageInfo(&info);
  result->setBoundingBox(QVEPageWrapper::cgRectWithQVBox(info.box));
  result->setClipBox(clipRect(info.shownPart));
  switch (info.kind) {
    case kImageKind:
      result->setObjType(chapterType_ == 5 || chapterType_ == 6 ? 21 : 2);
      break;
    case kTitledImageKind:
      result->setObjType(3);
      break;
    case kExtendedImageKind:
      result->setObjType(4);
      break;
    case kAnimatedImageKind:
      result->setObjType(22);
      break;
    default:
      result->setObjType(0);
      iterator_->FreeImageInfo(&info);
      return result;
  }
  result->setStartPos(DocUtil::appFlowPosition(info.begin));
  result->setEndPos(DocUtil::appFlowPosition(info.end));
  auto image = ImageObjectInfo::new_();
  image->setSrcImageData(imageOf(static_cast<const QVEResourceData*>(info.data)));
  image->setExtImageData(imageOf(info.secondData));
  image->setMainTitle(textOf(info.mainTitle));
  image->setSubTitle(textOf(info.subtitle));
  result->setImageInfo(image);
  const QVEPlacement& m = info.placement;
  result->setMatrix(QVEMatrix{m.a, m.b, m.c, m.d, m.x, m.y});
  iterator_->FreeImageInfo(&info);
  return result;
}

// ----------------------------------------------------------------- media

QVEMediaIteratorWrapper::~QVEMediaIteratorWrapper() {
  if (!guard_) return;
  auto lock = lockOf(guard_);
  giveBack();
}

Ref<QVEMediaIteratorWrapper> QVEMediaIteratorWrapper::initWithHandle_pageHandle(
    IQVEMediaIterator* iterator, IQVEPage* page) {
  guard_ = ownGuard();
  iterator_ = iterator;
  page_ = page;
  return self();
}

Ref<QVEMediaIteratorWrapper> QVEMediaIteratorWrapper::init() {
  return initWithHandle_pageHandle(nullptr, nullptr);
}

void QVEMediaIteratorWrapper::attachToPage(const Ref<QVEPageWrapper>& page) {
  if (!page || !page->bookGuard()) return;
  guard_ = page->bookGuard();
  attached_ = true;
  pageWrapper_ = page;
  page->addObjectHolder(std::static_pointer_cast<QVEMediaIteratorWrapper>(selfObject()));
}

void QVEMediaIteratorWrapper::giveBack() {
  if (iterator_ && page_ && (!attached_ || guard_->book)) page_->ReleaseMediaIterator(iterator_);
  iterator_ = nullptr;
}

void QVEMediaIteratorWrapper::pageObjectsWillGo() {
  auto lock = lockOf(guard_);
  giveBack();
  page_ = nullptr;
}

bool QVEMediaIteratorWrapper::moveToNext() {
  auto lock = lockOf(guard_);
  if (iterator_ && iterator_->MoveToNext()) return true;
  giveBack();
  return false;
}

Ref<NSString> QVEMediaIteratorWrapper::mimeTypeOfFormat(int32_t format) {
  static const char* const kTypes[] = {"application/octet-stream", "video/ogg", "video/mp4",
                                       "video/webm", "audio/ogg", "audio/x-mpeg"};
  const bool known = format >= 0 && format < static_cast<int32_t>(std::size(kTypes));
  return NSString::stringWithUTF8String(known ? kTypes[format] : "");
}

Ref<QVEHitTestObjectInfo> QVEMediaIteratorWrapper::getCurrentMediaInfo() {
  constexpr int32_t kAudioKind = 13, kVideoKind = 14;
  auto result = QVEHitTestObjectInfo::new_();
  auto lock = lockOf(guard_);
  if (!iterator_) return result;
  QVE_HITTEST_OBJECT_INFO info;
  iterator_->GetCurrentMediaInfo(&info);
  result->setBoundingBox(QVEPageWrapper::cgRectWithQVBox(info.box));
  if (info.kind != kAudioKind && info.kind != kVideoKind) {
    result->setObjType(0);
    iterator_->FreeMediaInfo(&info);
    return result;
  }
  result->setObjType(info.kind == kAudioKind ? 5 : 6);
  auto media = MediaObjectInfo::new_();
  if (const auto* details = static_cast<const QVE_MEDIA_DETAILS*>(info.data)) {
    media->setTitle(DocUtil::convertWideCharArrayToNSString(details->title));
    media->setAutoplay(details->autoplay != 0);
    media->setControls(details->controls != 0);
    media->setLoop(details->loop != 0);
    media->setMuted(details->muted != 0);
    media->setPoster(imageOf(details->poster));
    media->setActiveStatePoster(imageOf(details->activePoster));
    if (details->sources && details->sourceCount > 0) {
      const QVE_MEDIA_SOURCE& first = details->sources[0];
      media->setSrcUrl(DocUtil::convertWideCharArrayToNSString(first.path));
      media->setMimeType(mimeTypeOfFormat(first.format));
      if (first.resource && first.resource->stream && first.path)
        media->setStream(
            QVStreamWrapper::alloc()->initWithStream_andMimeType(first.resource->stream,
                                                                 media->mimeType()));
    }
  }
  result->setMediaInfo(media);
  iterator_->FreeMediaInfo(&info);
  return result;
}

// ------------------------------------------------- made by the page wrapper

namespace {

// Iterators walk the element tree, which a page builds only when drawn.
IQVEPage* pageWithElements(IQVEPage* page) {
  if (page && !page->HasElements() && page->BuildElements() != 0) return nullptr;
  return page;
}

}  // namespace

Ref<QVEFootnoteIteratorWrapper> QVEPageWrapper::getFootnoteIteratorWrapper() {
  Lock lock(bookGuard()->mutex);
  IQVEPage* page = bookHandle() ? pageWithElements(pageHandle()) : nullptr;
  IQVEFootnoteIterator* it = page ? page->CreateFootnoteIterator() : nullptr;
  if (!it) return nullptr;
  auto wrapper = QVEFootnoteIteratorWrapper::alloc()->initWithHandle_pageHandle(it, page);
  wrapper->attachToPage(std::static_pointer_cast<QVEPageWrapper>(selfObject()));
  return wrapper;
}

Ref<QVEImageIteratorWrapper> QVEPageWrapper::getImageIteratorWrapper() {
  Lock lock(bookGuard()->mutex);
  IQVEPage* page = bookHandle() ? pageWithElements(pageHandle()) : nullptr;
  IQVEImageIterator* it = page ? page->CreateImageIterator() : nullptr;
  if (!it) return nullptr;
  auto wrapper =
      QVEImageIteratorWrapper::alloc()->initWithHandle_pageHandle_chapterType(it, page, chapterType());
  wrapper->attachToPage(std::static_pointer_cast<QVEPageWrapper>(selfObject()));
  return wrapper;
}

Ref<QVEMediaIteratorWrapper> QVEPageWrapper::getMediaIteratorWrapper() {
  Lock lock(bookGuard()->mutex);
  IQVEPage* page = bookHandle() ? pageWithElements(pageHandle()) : nullptr;
  IQVEMediaIterator* it = page ? page->CreateMediaIterator() : nullptr;
  if (!it) return nullptr;
  auto wrapper = QVEMediaIteratorWrapper::alloc()->initWithHandle_pageHandle(it, page);
  wrapper->attachToPage(std::static_pointer_cast<QVEPageWrapper>(selfObject()));
  return wrapper;
}

// Free pages, image blocks with their callouts, and code blocks.
#include <cmath>
#include <mutex>

#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/EngineBridge/Header/QVEPageObjectWrappers.h"
#include "Classes/EngineBridge/Header/QVPageBuffer.h"
#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"
#include "Classes/EngineBridge/QVEBookGuard.h"
#include "Classes/EngineBridge/QVEPageObjectUtil.h"
#include "Engine/Epub/Base/Header/QVEResourceOpener.h"
#include "Engine/Epub/Book/Header/IQVEPage.h"
#include "Engine/Epub/Book/Header/QVEFlexPage.h"
#include "Engine/Epub/Header/QVEPageIterators.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureItems.h"
#include "Engine/Epub/PageElements/Header/QVEImgBlockEle.h"
#include "Engine/Kernel/Lang/Header/TextPieceList.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Graphics/Header/UIGraphics.h"

namespace {

using page_object_util::screenScale;
using page_object_util::pointRect;
using page_object_util::clipRect;
using page_object_util::imageOf;
using page_object_util::textOf;

using Lock = std::unique_lock<std::recursive_mutex>;

constexpr QVE_TYPESET_OPTION kFlexTypeset{1, 1, 0.6, -1.0, 1, 1};
constexpr int32_t kMultiCalloutBlock = 5;
constexpr int32_t kExtendedImageKind = 5;

}  // namespace

// ------------------------------------------------------------ shared

void QVEPageObject::attachToPage(const Ref<QVEPageWrapper>& page) {
  if (!page || !page->bookGuard()) return;
  guard_ = page->bookGuard();
  attached_ = true;
  owner_ = page;
  page->addObjectHolder(std::static_pointer_cast<QVEPageObject>(selfObject()));
}

void QVEPageObject::attachLike(const QVEPageObject* maker) {
  if (!maker) return;
  if (maker->owner_) return attachToPage(maker->owner_);
  (void)maker->lock();
  guard_ = maker->guard_;
  attached_ = maker->attached_;
}

std::unique_lock<std::recursive_mutex> QVEPageObject::lock() const {
  if (!guard_) const_cast<QVEPageObject*>(this)->guard_ = std::make_shared<QVEBookGuard>();
  return Lock(guard_->mutex);
}

bool QVEPageObject::bookOpen() const { return !attached_ || (guard_ && guard_->book); }

void QVEPageObject::pageObjectsWillGo() {
  auto l = lock();
  releaseEngineObject();
}

// ------------------------------------------------------------ free pages

void QVEFlexPageWrapper::registerMethods(NSMethodTable& t) {
  t.add("readingViewWillRelayout:", &QVEFlexPageWrapper::readingViewWillRelayout);
}

QVEFlexPageWrapper::~QVEFlexPageWrapper() {
  // The centre forgets freed observers itself.
  observing_ = false;
  auto l = lock();
  releaseEngineObject();
}

Ref<QVEFlexPageWrapper> QVEFlexPageWrapper::initWithFlexPageHandle(IQVEFlexPage* page) {
  flexPage_ = page;
  return self();
}

Ref<QVEFlexPageWrapper> QVEFlexPageWrapper::initWithCalloutHandle_calloutIndex_isTitle(
    IQVEMultiCallout* callout, int64_t index, bool isTitle) {
  callout_ = callout;
  if (callout && index >= 0 && index <= INT32_MAX) {
    QVEFlexPage* block = nullptr;
    if (isTitle)
      callout->GetCalloutTitle(static_cast<int32_t>(index), &block);
    else
      callout->GetCalloutCaption(static_cast<int32_t>(index), &block);
    calloutBlock_ = block;
    flexPage_ = block;
  }
  return self();
}

Ref<QVEFlexPageWrapper> QVEFlexPageWrapper::initWithNodeId_andPageHandle(const Ref<NSString>& nodeId,
                                                                         IQVEPage* page) {
  if (!page) return nullptr;
  void* made = nullptr;
  auto id = DocUtil::convertNSStringToWideCharArray(nodeId);
  if (page->CreateNodePage(id->str(), 1, &made) != 0 || !made) return nullptr;
  page_ = page;
  nodePage_ = made;
  flexPage_ = static_cast<IQVEFlexPage*>(made);
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
      self(), "readingViewWillRelayout:",
      NSString::stringWithUTF8String(kSorvelNotifyWillRelayoutText), nullptr);
  observing_ = true;
  return self();
}

void QVEFlexPageWrapper::stopObserving() {
  if (!observing_) return;
  observing_ = false;
  NSNotificationCenter::defaultCenter()->removeObserver_name_object(
      selfObject(), NSString::stringWithUTF8String(kSorvelNotifyWillRelayoutText), nullptr);
}

void QVEFlexPageWrapper::releaseEngineObject() {
  if (nodePage_) {
    if (page_ && bookOpen()) page_->ReleaseNodePage(1, nodePage_);
    nodePage_ = nullptr;
    page_ = nullptr;
    flexPage_ = nullptr;
  } else if (callout_) {
    if (calloutBlock_ && bookOpen()) callout_->ReleaseCalloutBlock(calloutBlock_);
    callout_ = nullptr;
    calloutBlock_ = nullptr;
    flexPage_ = nullptr;
  } else {
    // Someone else's page: only forgotten.
    flexPage_ = nullptr;
  }
  keeper_ = nullptr;
}

void QVEFlexPageWrapper::freePages() {
  stopObserving();
  auto l = lock();
  if (nodePage_ || callout_) releaseEngineObject();
}

Ref<UIImage> QVEFlexPageWrapper::renderPageWithScale(int64_t scale) {
  auto l = lock();
  IQVEFlexPage* page = bookOpen() ? flexPage_ : nullptr;
  if (!page) return nullptr;
  const double k = static_cast<double>(scale);
  const UIEdgeInsets m = margins();
  const double width = k * (pageWidth() - m.left - m.right);
  // Margins wider than the page leave nothing to lay out.
  if (!(width > 0)) return nullptr;
  page->SetBodyFontSize(k * fontSize());
  page->SetLineGap(lineGap());
  page->SetParaSpacing(paraSpacing());
  page->SetTabStop(tabStop());
  page->SetFirstLineIndent(firstLineIndent());
  page->SetOrigin(k * m.left, k * m.top);
  page->SetPageWidth(width);
  page->SetTypesetOption(&kFlexTypeset);
  page->Layout();
  // Once more at the width the content needs.
  page->SetPageWidth(page->GetLayoutWidth());
  page->LayoutWithFlag();
  const double w = std::ceil(page->GetLayoutWidth() + k * (m.left + m.right));
  const double h = std::ceil(page->GetLayoutHeight() + k * (m.bottom + m.top));
  if (!(w >= 1 && h >= 1 && w < 1e9 && h < 1e9)) return nullptr;
  auto buffer = QVPageBuffer::make(static_cast<int64_t>(w), static_cast<int64_t>(h));
  if (!buffer) return nullptr;
  QV_BITMAP bitmap = buffer->bitmap(96);
  QVE_RENDER_OPTION option;
  option.paintKind = 1;
  option.bitmap = &bitmap;
  option.gamma = 1.0;
  option.glyphMode = 0;
  option.colorMode = isNightTheme() ? 1 : 0;
  option.nightColor = QVARGB{255, 0, 0, 0};
  option.firstOpacity = isNightTheme() ? 0.5 : 1.0;
  option.secondOpacity = 0.75;
  option.fixedColor = QVARGB{255, 0, 0, 0};
  // A failed render still gives the page, blank where nothing drew.
  page->Render(&option);
  return QVPageBuffer::imageFrom(std::move(buffer), true);
}

Ref<NSString> QVEFlexPageWrapper::textContent() {
  auto l = lock();
  IQVEFlexPage* page = bookOpen() ? flexPage_ : nullptr;
  if (!page) return nullptr;
  wchar_t* text = page->GetTextContent();
  auto result = DocUtil::convertWideCharArrayToNSString(text);
  if (text) page->FreeString(text);
  return result;
}

Ref<QVELinkInfo> QVEFlexPageWrapper::hitTestLink_withScale(CGPoint point, int64_t scale) {
  auto link = QVELinkInfo::new_();
  auto l = lock();
  IQVEFlexPage* page = bookOpen() ? flexPage_ : nullptr;
  if (!page) return link;
  const double k = static_cast<double>(scale);
  QVE_LINK_INFO info;
  if (page->HitTestLink(point.x * k, point.y * k, &info) == 0 && info.linkKind == 1) {
    link->setLinkType(1);
    link->setLinkTarget(DocUtil::convertWideCharArrayToNSString(info.href));
    link->setLinkAnchor(DocUtil::convertWideCharArrayToNSString(info.anchor));
  }
  if (link->linkType() != 0) {
    QV_BOX* boxes = nullptr;
    int32_t count = 0;
    if (page->GetTextRects(&info.start, &info.end, &boxes, &count) == 0) {
      if (count > 0 && boxes) {
        auto rects = NSMutableArray::arrayWithCapacity(static_cast<NSUInteger>(count));
        for (int32_t i = 0; i < count; ++i)
          rects->addObject(NSValue::valueWithCGRect(QVEPageWrapper::cgRectWithQVBox(boxes[i])));
        link->setRects(rects);
      }
      if (boxes) page->FreeRects(boxes);
    }
  }
  page->FreeLinkInfo(&info);
  return link;
}

// ------------------------------------------------------------ image blocks

struct QVEImageBlockInfo::Record {
  Ref<QVEImgBlockIteratorWrapper> iterator;
  QVE_IMAGEBLOCK_INFO info;
  bool held = false;
  std::shared_ptr<QVEBookGuard> guard;
  bool attached = false;

  // Under the lock.
  void giveBack() {
    if (held && iterator && iterator->imgBlockIteratorHandle() && (!attached || guard->book))
      iterator->imgBlockIteratorHandle()->FreeImgBlockInfo(&info);
    held = false;
    info = QVE_IMAGEBLOCK_INFO();
  }
  ~Record() {
    if (!guard) return;
    Lock l(guard->mutex);
    giveBack();
  }
};

QVEImgBlockIteratorWrapper::~QVEImgBlockIteratorWrapper() {
  auto l = lock();
  releaseEngineObject();
}

Ref<QVEImgBlockIteratorWrapper> QVEImgBlockIteratorWrapper::initWithHandle_pageHandle(
    IQVEImgBlockIterator* iterator, IQVEPage* page) {
  iterator_ = iterator;
  page_ = page;
  return self();
}

void QVEImgBlockIteratorWrapper::releaseEngineObject() {
  if (iterator_ && page_ && bookOpen()) page_->ReleaseImgBlockIterator(iterator_);
  iterator_ = nullptr;
  page_ = nullptr;
}

bool QVEImgBlockIteratorWrapper::moveToNext() {
  auto l = lock();
  return iterator_ && iterator_->MoveToNext();
}

int32_t QVEImgBlockIteratorWrapper::getCurImgBlockType() {
  auto l = lock();
  if (!iterator_) return 0;
  return QVEImageBlockInfo::toKernalImgBlockType(iterator_->GetCurImgBlockType());
}

Ref<QVEHitTestObjectInfo> QVEImgBlockIteratorWrapper::getCurImgBlockInfo() {
  auto result = QVEHitTestObjectInfo::new_();
  auto l = lock();
  if (!iterator_ || getCurImgBlockType() != kMultiCalloutBlock) return result;
  auto info = QVEImageBlockInfo::alloc()->initWithInteratorHandle_pageHandle(self(), page_);
  if (!info) return result;
  result->setObjType(20);
  result->setOtherPoint(info);
  return result;
}

QVEImageBlockInfo::~QVEImageBlockInfo() = default;

Ref<QVEImageBlockInfo> QVEImageBlockInfo::initWithInteratorHandle_pageHandle(
    const Ref<QVEImgBlockIteratorWrapper>& iterator, IQVEPage* page) {
  record_ = std::make_shared<Record>();
  record_->iterator = iterator;
  if (!iterator) return self();
  // The info shares the walk's lock and page.
  attachLike(iterator.get());
  auto l = lock();
  record_->guard = guard_;
  record_->attached = attached_;
  IQVEImgBlockIterator* it = iterator->imgBlockIteratorHandle();
  if (!it) return self();
  it->GetCurImgBlockInfo(&record_->info);
  record_->held = true;
  if (record_->info.imgBlockType == kMultiCalloutBlock && record_->info.pMultiCallout) {
    callouts_ = QVEMultiCalloutWrapper::alloc()->initWithHandle_pageHandle(
        record_->info.pMultiCallout, page);
    callouts_->setRecord(record_);
    callouts_->attachLike(this);
  }
  return self();
}

IQVEImgBlockIterator* QVEImageBlockInfo::imgBlockIteratorHandle() const {
  return record_ && record_->iterator ? record_->iterator->imgBlockIteratorHandle() : nullptr;
}

const QVE_IMAGEBLOCK_INFO* QVEImageBlockInfo::imgBlockInfo() const {
  return record_ && record_->held ? &record_->info : nullptr;
}

int32_t QVEImageBlockInfo::getImageBlockType() const {
  auto l = lock();
  return record_ && record_->held ? toKernalImgBlockType(record_->info.imgBlockType) : 0;
}

void QVEImageBlockInfo::releaseEngineObject() {
  if (callouts_) callouts_->pageObjectsWillGo();
  if (record_) record_->giveBack();
}

// ------------------------------------------------------------ callouts

QVEMultiCalloutWrapper::~QVEMultiCalloutWrapper() {
  {
    auto l = lock();
    releaseEngineObject();
  }
  record_.reset();
}

Ref<QVEMultiCalloutWrapper> QVEMultiCalloutWrapper::initWithHandle_pageHandle(
    IQVEMultiCallout* callout, IQVEPage* page) {
  callout_ = callout;
  page_ = page;
  if (callout) imageIterator_ = callout->CreateImageIterator();
  return self();
}

void QVEMultiCalloutWrapper::releaseEngineObject() {
  if (callout_ && imageIterator_ && bookOpen()) callout_->DestroyImageIterator(imageIterator_);
  imageIterator_ = nullptr;
  callout_ = nullptr;
  page_ = nullptr;
}

void QVEMultiCalloutWrapper::pageObjectsWillGo() {
  auto l = lock();
  releaseEngineObject();
  // The record holds the callout: it goes now too, before its walk does.
  if (record_) record_->giveBack();
}

Ref<QVEHitTestObjectInfo> QVEMultiCalloutWrapper::getBaseImageInfo() {
  auto result = QVEHitTestObjectInfo::new_();
  auto l = lock();
  if (!callout_ || !bookOpen()) return result;
  QVE_HITTEST_OBJECT_INFO info;
  if (callout_->GetBaseImageInfo(&info) == 0) {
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
  }
  callout_->FreeBaseImageInfo(&info);
  return result;
}

Ref<QVEImageIteratorWrapper> QVEMultiCalloutWrapper::getBaseImageIteratorWrapper() {
  auto l = lock();
  if (!callout_ || !page_ || !imageIterator_) return nullptr;
  // No page: the walk never gives the iterator back, this wrapper does.
  auto walk =
      QVEImageIteratorWrapper::alloc()->initWithHandle_pageHandle_chapterType(imageIterator_, nullptr, 0);
  walk->keepAlive(self());
  if (owner_) walk->attachToPage(owner_);
  return walk;
}

int64_t QVEMultiCalloutWrapper::getCalloutCount() {
  auto l = lock();
  return callout_ && bookOpen() ? callout_->GetCalloutCount() : 0;
}

CGRect QVEMultiCalloutWrapper::getNavigationRect() {
  auto l = lock();
  if (!callout_ || !bookOpen()) return CGRectZero;
  return QVEPageWrapper::cgRectWithQVBox(callout_->GetNavigationRect());
}

Ref<QVECalloutInfo> QVEMultiCalloutWrapper::getCalloutBasicInfo(int64_t index) {
  auto result = QVECalloutInfo::new_();
  auto l = lock();
  if (!callout_ || !bookOpen() || index < 0 || index > INT32_MAX) return result;
  QVE_CALLOUT_INFO info;
  if (callout_->GetCalloutBasicInfo(static_cast<int32_t>(index), &info) != 0) return result;
  result->setImageScale(info.imageScale);
  result->setPosition(CGPointMake(info.positionX, info.positionY));
  result->setTarget(CGPointMake(info.targetX, info.targetY));
  result->setWidth(info.width);
  result->setMaxHeight(info.maxHeight);
  return result;
}

Ref<QVEFlexPageWrapper> QVEMultiCalloutWrapper::calloutPage(int64_t index, bool title) {
  auto l = lock();
  if (!callout_ || !bookOpen()) return nullptr;
  auto page = QVEFlexPageWrapper::alloc()->initWithCalloutHandle_calloutIndex_isTitle(callout_, index,
                                                                                     title);
  // The block goes back through the callout, which must outlive it.
  page->setKeeper(self());
  page->attachLike(this);
  return page;
}

Ref<QVEFlexPageWrapper> QVEMultiCalloutWrapper::getCalloutTitle(int64_t index) {
  return calloutPage(index, true);
}

Ref<QVEFlexPageWrapper> QVEMultiCalloutWrapper::getCalloutCaption(int64_t index) {
  return calloutPage(index, false);
}

// ------------------------------------------------------------ code blocks

QVEPreBlockIteratorWrapper::~QVEPreBlockIteratorWrapper() {
  auto l = lock();
  releaseEngineObject();
}

Ref<QVEPreBlockIteratorWrapper> QVEPreBlockIteratorWrapper::initWithHandle_pageHandle(
    IQVEPreBlockIterator* iterator, IQVEPage* page) {
  iterator_ = iterator;
  page_ = page;
  return self();
}

void QVEPreBlockIteratorWrapper::releaseEngineObject() {
  if (iterator_ && page_ && bookOpen()) page_->ReleasePreBlockIterator(iterator_);
  iterator_ = nullptr;
}

bool QVEPreBlockIteratorWrapper::moveToNext() {
  auto l = lock();
  if (iterator_ && iterator_->MoveToNext()) return true;
  releaseEngineObject();
  return false;
}

Ref<QVEHitTestObjectInfo> QVEPreBlockIteratorWrapper::getCurrentPreBlockInfo() {
  auto result = QVEHitTestObjectInfo::new_();
  auto l = lock();
  if (!iterator_) return result;
  result->setObjType(19);
  QVE_PREBLOCK_INFO info;
  iterator_->GetCurrentPreBlockInfo(&info);
  result->setBoundingBox(pointRect(info.box));
  iterator_->FreePreBlockInfo(&info);
  return result;
}

Ref<UIImage> QVEPreBlockIteratorWrapper::renderAsImageForNight(bool night) {
  auto l = lock();
  if (!iterator_) return nullptr;
  QVE_PREBLOCK_INFO info;
  iterator_->GetCurrentPreBlockInfo(&info);
  auto image = renderCodeImage_maxWidth_isNight(info.renderer, info.contentWidth, night);
  iterator_->FreePreBlockInfo(&info);
  return image;
}

Ref<UIImage> QVEPreBlockIteratorWrapper::renderCodeImage_maxWidth_isNight(IQVEFlexPage* content,
                                                                         double width, bool night) {
  if (!content) return nullptr;
  auto page = QVEFlexPageWrapper::alloc()->initWithFlexPageHandle(content);
  const double fontSize = QVReadingSettingsHooks::fontSize();
  page->setFontSize(fontSize > 0 ? fontSize : 16.0);
  page->setLineGap(1.2);
  page->setParaSpacing(0.5);
  page->setTabStop(0);
  page->setFirstLineIndent(0);
  page->setMargins(UIEdgeInsetsZero);
  page->setPageWidth(width);
  page->setIsNightTheme(night);
  return page->renderPageWithScale(1);
}

// ------------------------------------------------- made by the page wrapper

namespace {

IQVEPage* pageWithElements(IQVEPage* page) {
  if (page && !page->HasElements() && page->BuildElements() != 0) return nullptr;
  return page;
}

}  // namespace

Ref<QVEPreBlockIteratorWrapper> QVEPageWrapper::getPreBlockIteratorWrapper() {
  Lock l(bookGuard()->mutex);
  IQVEPage* page = bookHandle() ? pageWithElements(pageHandle()) : nullptr;
  IQVEPreBlockIterator* it = page ? page->CreatePreBlockIterator() : nullptr;
  if (!it) return nullptr;
  auto wrapper = QVEPreBlockIteratorWrapper::alloc()->initWithHandle_pageHandle(it, page);
  wrapper->attachToPage(std::static_pointer_cast<QVEPageWrapper>(selfObject()));
  return wrapper;
}

Ref<QVEImgBlockIteratorWrapper> QVEPageWrapper::getImgBlockIteratorWrapper() {
  Lock l(bookGuard()->mutex);
  IQVEPage* page = bookHandle() ? pageWithElements(pageHandle()) : nullptr;
  IQVEImgBlockIterator* it = page ? page->CreateImgBlockIterator() : nullptr;
  if (!it) return nullptr;
  auto wrapper = QVEImgBlockIteratorWrapper::alloc()->initWithHandle_pageHandle(it, page);
  wrapper->attachToPage(std::static_pointer_cast<QVEPageWrapper>(selfObject()));
  return wrapper;
}

Ref<QVEFlexPageWrapper> QVEPageWrapper::getFlexPageWrapperByNodeId(const Ref<NSString>& nodeId) {
  Lock l(bookGuard()->mutex);
  IQVEPage* page = bookHandle() ? pageHandle() : nullptr;
  if (!page) return nullptr;
  auto wrapper = QVEFlexPageWrapper::alloc()->initWithNodeId_andPageHandle(nodeId, page);
  if (wrapper) wrapper->attachToPage(std::static_pointer_cast<QVEPageWrapper>(selfObject()));
  return wrapper;
}

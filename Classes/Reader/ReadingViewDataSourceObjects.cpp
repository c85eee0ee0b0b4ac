// The live objects of a page: text under points, footnotes and other hit
// objects, the interactive elements of EPUB pages, code-block pictures and
// resources the book unpacks.
#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/EngineBridge/Header/QVEBookWrapper.h"
#include "Classes/EngineBridge/Header/QVEPageIteratorWrappers.h"
#include "Classes/EngineBridge/Header/QVEPageObjectWrappers.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Platform/Foundation/Header/NSFileManager.h"
#include "Platform/Graphics/Header/UIGraphics.h"

namespace {

bool nightTheme() {
  auto hub = AccountManager::sharedManager();
  auto settings = hub ? hub->userSetting() : nullptr;
  return settings && settings->isNightTheme();
}

uint64_t themeColorMode() {
  auto hub = AccountManager::sharedManager();
  auto settings = hub ? hub->userSetting() : nullptr;
  if (!settings) return 0;
  return settings->isNightTheme() ? 1 : settings->isDeepColorTheme() ? 3 : 0;
}

Ref<NSArray> orNil(const Ref<NSMutableArray>& a) { return a && a->count() ? Ref<NSArray>(a) : nullptr; }

}  // namespace

void ReadingViewDataSource::prepareElementsOfPage(const Ref<QVPageWrapper>& page, const ReadingIndex& index) {
  // A chapter's first page gets its elements only when drawn once.
  if (page && isEPUB() && index.pageNum == 0)
    page->renderPageWithColorMode_scale_bounds(themeColorMode(), UIGraphicsGetMainScreenScale(), CGRectZero);
}

Ref<QVETextContentData> ReadingViewDataSource::getContentDataByPageIndex_point(const ReadingIndex& index,
                                                                              CGPoint point) {
  Ref<QVETextContentData> data;
  if (!indexHasNoPage(index)) {
    NSSynchronized lock(renderLock_);
    if (auto page = getPage(index)) data = page->hitTestTextByPoint_mode(point, 2);
  }
  return data ? data : QVETextContentData::new_();
}

Ref<QVETextContentData> ReadingViewDataSource::getContentDataByPageIndex_startPoint_endPoint_strictMode(
    const ReadingIndex& index, CGPoint start, CGPoint end, bool strict) {
  Ref<QVETextContentData> data;
  if (!indexHasNoPage(index)) {
    NSSynchronized lock(renderLock_);
    if (auto page = getPage(index)) data = page->getTextContentDataFromFixedStart_toEnd_strictMode(start, end, strict);
  }
  return data ? data : QVETextContentData::new_();
}

Ref<QVEHitTestObjectInfo> ReadingViewDataSource::hitTestForIndex_atPoint(const ReadingIndex& index, CGPoint point) {
  if (indexHasNoPage(index)) return nullptr;
  NSSynchronized lock(renderLock_);
  auto page = getPage(index);
  auto r = QVEHitTestObjectInfo::new_();
  r->setObjType(static_cast<uint64_t>(-1));
  if (!page) return r;
  if (auto notes = page->getFootnoteIteratorWrapper()) {
    while (notes->moveToNext()) {
      auto note = notes->getCurrentFootnoteInfo();
      if (!note) continue;
      CGRect z = zoomInBoundingBox(note->boundingBox());
      if (!CGRectContainsPoint(z, point)) continue;
      // A later note under the finger wins over an earlier one.
      if (note->footnotetype() == 1) {
        r->setObjType(8);
        r->setBoundingBox(zoomOutBoundingBox(z));
        r->setAltText(note->noteText());
      } else if (note->footnotetype() == 2) {
        r->setObjType(9);
        r->setBoundingBox(zoomOutBoundingBox(z));
        r->setOtherPoint(page->getFlexPageWrapperByNodeId(note->noteId()));
      }
    }
  }
  if (r->objType() != static_cast<uint64_t>(-1)) return r;
  auto hit = page->hitTestObjectByPoint(point);
  return hit ? hit : r;
}

id ReadingViewDataSource::getGifWrapperForIndex_startPos(const ReadingIndex& index, const QVFlowPosition& position) {
  if (indexHasNoPage(index)) return nullptr;
  NSSynchronized lock(renderLock_);
  auto page = getPage(index);
  return page ? id(page->getGifElementWrapper(position)) : nullptr;
}

Ref<NSArray> ReadingViewDataSource::getInteractiveImageForIndex(const ReadingIndex& index) {
  if (indexHasNoPage(index)) return nullptr;
  NSSynchronized lock(renderLock_);
  auto page = getPage(index);
  auto walk = page ? page->getImageIteratorWrapper() : nullptr;
  if (!walk) return nullptr;
  auto out = NSMutableArray::array();
  while (walk->moveToNext())
    if (auto info = walk->getCurrentImageInfo()) out->addObject(info);
  return orNil(out);
}

Ref<NSArray> ReadingViewDataSource::getMediaForIndex(const ReadingIndex& index) {
  if (indexHasNoPage(index)) return nullptr;
  NSSynchronized lock(renderLock_);
  auto page = getPage(index);
  auto walk = page ? page->getMediaIteratorWrapper() : nullptr;
  if (!walk) return nullptr;
  auto out = NSMutableArray::array();
  while (walk->moveToNext()) {
    auto info = walk->getCurrentMediaInfo();
    if (!info) continue;
    // The bridge numbers audio 5 and video 6; the reader's viewers and hit
    // tests take 5 for video and 6 for audio.
    if (info->objType() == 5)
      info->setObjType(6);
    else if (info->objType() == 6)
      info->setObjType(5);
    out->addObject(info);
  }
  return orNil(out);
}

Ref<NSArray> ReadingViewDataSource::getGalleryForIndex(const ReadingIndex& index) {
  if (indexHasNoPage(index)) return nullptr;
  NSSynchronized lock(renderLock_);
  auto page = getPage(index);
  auto walk = page ? page->getGalleryIteratorWrapper() : nullptr;
  if (!walk) return nullptr;
  auto out = NSMutableArray::array();
  while (walk->moveToNext())
    if (auto info = walk->getCurrentGalleryInfo()) out->addObject(info);
  // Nothing holds the walk's engine handle then: give it back now.
  if (out->count() == 0) walk->freeFandle();
  return orNil(out);
}

Ref<NSArray> ReadingViewDataSource::getImgBlockForIndex(const ReadingIndex& index) {
  if (indexHasNoPage(index)) return nullptr;
  NSSynchronized lock(renderLock_);
  auto page = getPage(index);
  auto walk = page ? page->getImgBlockIteratorWrapper() : nullptr;
  if (!walk) return nullptr;
  auto out = NSMutableArray::array();
  while (walk->moveToNext())
    if (auto info = walk->getCurImgBlockInfo()) out->addObject(info);
  return orNil(out);
}

Ref<NSArray> ReadingViewDataSource::getPreBlockForIndex(const ReadingIndex& index) {
  if (indexHasNoPage(index)) return nullptr;
  NSSynchronized lock(renderLock_);
  auto page = getPage(index);
  auto walk = page ? page->getPreBlockIteratorWrapper() : nullptr;
  if (!walk) return nullptr;
  auto out = NSMutableArray::array();
  while (walk->moveToNext())
    if (auto info = walk->getCurrentPreBlockInfo()) out->addObject(info);
  return orNil(out);
}

id ReadingViewDataSource::getGalleryForIndex_andElementIndex(const ReadingIndex& index, int64_t n) {
  if (indexHasNoPage(index) || n < 0) return nullptr;
  NSSynchronized lock(renderLock_);
  auto page = getPage(index);
  auto walk = page ? page->getGalleryIteratorWrapper() : nullptr;
  if (!walk) return nullptr;
  for (int64_t i = 0; walk->moveToNext(); ++i)
    if (i == n) {
      auto info = walk->getCurrentGalleryInfo();
      return info ? info->otherPoint() : nullptr;
    }
  walk->freeFandle();
  return nullptr;
}

id ReadingViewDataSource::getImageBlockForIndex_andElementIndex(const ReadingIndex& index, int64_t n) {
  if (indexHasNoPage(index) || n < 0) return nullptr;
  NSSynchronized lock(renderLock_);
  auto page = getPage(index);
  auto walk = page ? page->getImgBlockIteratorWrapper() : nullptr;
  if (!walk) return nullptr;
  for (int64_t i = 0; walk->moveToNext(); ++i)
    if (i == n) {
      auto info = walk->getCurImgBlockInfo();
      return info ? info->otherPoint() : nullptr;
    }
  return nullptr;
}

id ReadingViewDataSource::getMultiCalloutForIndex_andElementIndex(const ReadingIndex& index, int64_t n) {
  auto block = std::dynamic_pointer_cast<QVEImageBlockInfo>(getImageBlockForIndex_andElementIndex(index, n));
  return block && block->getImageBlockType() == 5 ? id(block->multiCalloutWrapper()) : nullptr;
}

Ref<UIImage> ReadingViewDataSource::getPreBlockImageForPage_index(const ReadingIndex& index, int64_t n) {
  if (indexHasNoPage(index) || n < 0) return nullptr;
  const bool night = nightTheme();
  NSSynchronized lock(renderLock_);
  auto page = getPage(index);
  auto walk = page ? page->getPreBlockIteratorWrapper() : nullptr;
  if (!walk) return nullptr;
  for (int64_t i = 0; walk->moveToNext(); ++i)
    if (i == n) return walk->renderAsImageForNight(night);
  return nullptr;
}

Ref<NSString> ReadingViewDataSource::extractFilesWithUrl_to_unzip(const Ref<NSString>& url, const Ref<NSString>&,
                                                                  bool) {
  auto book = std::dynamic_pointer_cast<QVEBookWrapper>(bookWrapper_);
  if (!book || !url) return nullptr;
  // The archive is named after the book, as its data folders are: an id
  // that is no plain file name never reaches the path.
  auto name = NSString_QvExtend::qvSanitizeFileName(bookID_);
  if (!name || name->length() == 0 || name->isEqualToString("."_ns) || name->isEqualToString(".."_ns))
    return nullptr;
  auto file = NSTemporaryDirectory()->stringByAppendingPathComponent(NSString::stringWithFormat("%@.zip", name));
  return book->extractFilesWithUrl_to_unzip(url, file, true);
}

// The image viewers' questions about a page's gallery or multi-callout
// image, answered from the element the data source finds again by the
// model's reading index and element index.
#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/Reader/View/Header/ReadingPageElements.h"
#include "Classes/Reader/View/Header/ReadingView.h"

Ref<QVEMultiCalloutWrapper> ReadingView::calloutOf(const Ref<QVReadingImageModel>& model) {
  auto d = dataSourceDelegate();
  if (!d || !model) return nullptr;
  return std::dynamic_pointer_cast<QVEMultiCalloutWrapper>(d->readingView_getMultiCalloutForIndex_andElementIndex(
      std::static_pointer_cast<ReadingView>(self()), model->readingIndex(), model->elementIndex()));
}

Ref<QVEGalleryWrapper> ReadingView::galleryOf(const Ref<QVReadingImageModel>& model) {
  auto d = dataSourceDelegate();
  if (!d || !model) return nullptr;
  return std::dynamic_pointer_cast<QVEGalleryWrapper>(d->readingView_galleryForIndex_andElementIndex(
      std::static_pointer_cast<ReadingView>(self()), model->readingIndex(), model->elementIndex()));
}

Ref<QVEHitTestObjectInfo> ReadingView::getBaseImageInfo(M model) {
  auto c = calloutOf(model);
  return c ? c->getBaseImageInfo() : nullptr;
}

Ref<QVEImageIteratorWrapper> ReadingView::getBaseImageIteratorWrapper(M model) {
  auto c = calloutOf(model);
  return c ? c->getBaseImageIteratorWrapper() : nullptr;
}

Ref<QVECalloutInfo> ReadingView::readingImageModel_getCalloutBasicInfo(M model, int64_t index) {
  auto c = calloutOf(model);
  // No element: a record of zeros, as the viewers expect one.
  return c ? c->getCalloutBasicInfo(index) : QVECalloutInfo::new_();
}

Ref<QVEFlexPageWrapper> ReadingView::readingImageModel_getCalloutTitle(M model, int64_t index) {
  auto c = calloutOf(model);
  return c ? c->getCalloutTitle(index) : nullptr;
}

Ref<QVEFlexPageWrapper> ReadingView::readingImageModel_getCalloutCaption(M model, int64_t index) {
  auto c = calloutOf(model);
  return c ? c->getCalloutCaption(index) : nullptr;
}

Ref<QVEHitTestObjectInfo> ReadingView::readingImageModel_getImageInfoByIndex(M model, int64_t cell) {
  auto g = galleryOf(model);
  return g ? g->getImageInfoByCellIndex(cell) : nullptr;
}

Ref<NSArray> ReadingView::readingImageModel_getImageTitlesByIndex(M model, int64_t cell) {
  auto g = galleryOf(model);
  if (!g) return nullptr;
  auto hub = AccountManager::sharedManager();
  auto settings = hub ? hub->userSetting() : nullptr;
  const uint64_t mode = settings && settings->isNightTheme() ? 1 : settings && settings->isDeepColorTheme() ? 3 : 0;
  auto titles = g->getTitlesByCellIndex_pageColorMode(cell, mode);
  // The titles come placed in the gallery; the strip starts below its pictures.
  const CGPoint o = galleryTitleStripOffset(g);
  for (NSUInteger i = 0; titles && i < titles->count(); ++i)
    if (auto v = as<UIView>(titles->objectAtIndex(i))) {
      CGRect f = v->frame();
      f.origin.x -= o.x;
      f.origin.y -= o.y;
      v->setFrame(f);
    }
  return titles;
}

void ReadingView::readingImageModel_setCurrentCellIndex(M model, int64_t cell) {
  if (auto g = galleryOf(model)) g->setCurActiveCell(cell);
}

int64_t ReadingView::getCurrentCellIndex(M model) {
  auto g = galleryOf(model);
  return g ? g->curActiveCell() : 0;
}

Ref<QVETextContentData> ReadingView::readingImageModel_hitTestTextByPoint(M model, CGPoint point) {
  auto g = galleryOf(model);
  return g ? g->hitTestTextByPoint_mode(point, 2) : nullptr;
}

Ref<QVETextContentData> ReadingView::readingImageModel_hitTestTextByBeginPoint_endPoint(M model, CGPoint begin,
                                                                                       CGPoint end) {
  auto g = galleryOf(model);
  return g ? g->getTextContentDataFromFixedStart_toEnd_strictMode(begin, end, false) : nullptr;
}

Ref<QVEHitTestObjectInfo> ReadingView::readingImageModel_hitTestFootnoteWithPoint(M model, CGPoint point) {
  auto g = galleryOf(model);
  return g ? g->hitTestFootNoteInfoByPoint(point) : nullptr;
}

Ref<QVELinkInfo> ReadingView::readingImageModel_hitTestLinkWithPoint(M model, CGPoint point) {
  auto g = galleryOf(model);
  return g ? g->hitTestLink(point) : nullptr;
}

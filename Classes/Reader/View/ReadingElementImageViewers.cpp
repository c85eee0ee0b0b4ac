// The image viewers the page loader places over a page's pictures, made
// from what the loader hands over.
#include "Classes/EngineBridge/Header/QVEPageObjectWrappers.h"
#include "Classes/Reader/ImageBrowser/Header/QVGifBrowser.h"
#include "Classes/Reader/ImageBrowser/Header/QVImageBrowser.h"
#include "Classes/Reader/View/Header/ReadingPageElements.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Classes/Reader/Viewer/Browsers/Header/QVImageBlockBrowser.h"
#include "Classes/Reader/Viewer/Browsers/Header/QVImageGalleryBrowser.h"
#include "Classes/Reader/Viewer/Browsers/Header/QVImageSpreadBrowser.h"
#include "Classes/Reader/Viewer/Header/QVGalleryTitleView.h"

CGRect galleryTitleStripFrame(const Ref<QVEGalleryWrapper>& gallery) {
  if (!gallery) return CGRectZero;
  const CGRect all = gallery->boundary(), pictures = gallery->imageBoundary();
  const double top = CGRectGetMaxY(pictures);
  return CGRectMake(all.origin.x, top, all.size.width, std::max(0.0, CGRectGetMaxY(all) - top));
}

CGPoint galleryTitleStripOffset(const Ref<QVEGalleryWrapper>& gallery) {
  if (!gallery) return CGPointZero;
  const CGRect all = gallery->boundary(), strip = galleryTitleStripFrame(gallery);
  return CGPointMake(strip.origin.x - all.origin.x, strip.origin.y - all.origin.y);
}

namespace {

// The model the viewer asks; the reading view answers for elements it
// finds again by reading index and element index.
Ref<QVReadingImageModel> modelFor(const ReadingElementPlacement& p) {
  Weak<QVReadingImageDataSource> source;
  if (p.modelHasDataSource)
    if (auto view = p.view.lock()) source = Weak<QVReadingImageDataSource>(std::static_pointer_cast<QVReadingImageDataSource>(view));
  auto model = QVReadingImageModel::alloc()->initWithDatasource_objInfo(source, p.record);
  model->setReadingIndex(p.readingIndex);
  model->setElementIndex(p.elementIndex);
  return model;
}

template <class B>
Ref<B> onPage(const Ref<B>& b, const ReadingElementPlacement& p, const Ref<QVReadingImageModel>& model) {
  b->setImageModel(model);
  if (auto page = p.page.lock()) b->setOldView(page);
  return b;
}

Ref<UIView> makeImage(const ReadingElementPlacement& p) {
  auto model = modelFor(p);
  auto b = onPage(QVImageBrowser::alloc()->initWithFrame(p.frame), p, model);
  b->setClipBox(p.clipBox);
  b->initialize();
  b->prepareToShow();
  return b;
}

Ref<UIView> makeGif(const ReadingElementPlacement& p) {
  auto wrapper = std::dynamic_pointer_cast<QVEGifElementWrapper>(p.gifWrapper);
  // Without its frames the picture shows as a still image.
  if (!wrapper) return makeImage(p);
  auto b = QVGifBrowser::alloc()->initWithFrame_andQVEObjectInfo_gifWrapper(p.frame, p.record, wrapper);
  onPage(b, p, modelFor(p));
  b->initialize();
  return b;
}

Ref<UIView> makeImageBlock(const ReadingElementPlacement& p) {
  auto b = onPage(QVImageBlockBrowser::alloc()->initWithFrame(p.frame), p, modelFor(p));
  b->setNavigationRect(p.navigationRect);
  b->setImageBlockRect(p.imageBlockRect);
  b->initialize();
  return b;
}

Ref<UIView> makeSpread(const ReadingElementPlacement& p) {
  auto model = modelFor(p);
  auto b = onPage(QVImageSpreadBrowser::alloc()->initWithFrame(p.frame), p, model);
  b->setClipBox(model->getClipBoxByIndex(0));
  b->setMatrix(p.matrix);
  b->setPageFrame(p.pageFrame);
  b->setPanelBounds(p.panelBounds);
  b->prepareToShow();
  b->initialize();
  return b;
}

Ref<UIView> makeGallery(const ReadingElementPlacement& p) {
  auto model = modelFor(p);
  auto b = onPage(QVImageGalleryBrowser::alloc()->initWithFrame(p.frame), p, model);
  b->setClipBox(model->getClipBoxByIndex(0));
  b->initialize();
  b->prepareToShow();
  return b;
}

Ref<UIView> makeGalleryStrip(const ReadingElementPlacement& p) {
  auto gallery = p.record ? std::dynamic_pointer_cast<QVEGalleryWrapper>(p.record->otherPoint()) : nullptr;
  if (!gallery) return nullptr;
  auto strip = QVGalleryTitleView::alloc()->initWithFrame(galleryTitleStripFrame(gallery));
  strip->setCellCount(p.cellCount);
  strip->setIsNightTheme(p.nightTitles);
  strip->initialize();
  const CGPoint o = galleryTitleStripOffset(gallery);
  for (NSUInteger i = 0; p.titles && i < p.titles->count(); ++i)
    if (auto v = as<UIView>(p.titles->objectAtIndex(i))) {
      CGRect f = v->frame();
      f.origin.x -= o.x;
      f.origin.y -= o.y;
      v->setFrame(f);
    }
  strip->setTitles_forIndex(p.titles, 0);
  return strip;
}

}  // namespace

namespace ReadingElementViewers {
void installImageViewers() {
  setMaker(kReadingElementInteractiveImage, makeImage);
  setMaker(kReadingElementGif, makeGif);
  setMaker(kReadingElementImageBlock, makeImageBlock);
  setMaker(kReadingElementSpreadImage, makeSpread);
  setMaker(kReadingElementGallery, makeGallery);
  setGalleryTitleMaker(makeGalleryStrip);
}
}  // namespace ReadingElementViewers

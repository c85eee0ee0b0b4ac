#include "Classes/Reader/Viewer/Header/QVGalleryTitleView.h"

Ref<QVGalleryTitleView> QVGalleryTitleView::initWithFrame(CGRect frame) {
  UIView::initWithFrame(frame);
  return self();
}

void QVGalleryTitleView::initialize() {
  const CGRect b = bounds();
  auto dots = QVPageControl::alloc()->initWithFrame(CGRectMake(b.origin.x, b.size.height - 20, b.size.width, 20));
  dots->setNumberOfPages(cellCount());
  dots->setCurrentPage(0);
  setPageControl(dots);
  applyDotColours();
  addSubview(dots);
}

void QVGalleryTitleView::setIsNightTheme(bool night) {
  isNightTheme_ = night;
  if (pageControl()) applyDotColours();
}

void QVGalleryTitleView::applyDotColours() {
  auto dots = pageControl();
  if (isNightTheme_) {
    dots->setDotColorCurrentPage(UIColor::lightGrayColor());
    dots->setDotColorOtherPage(UIColor::whiteColor());
  } else {
    dots->setDotColorCurrentPage(UIColor::blackColor());
    dots->setDotColorOtherPage(UIColor::grayColor());
  }
  dots->setNeedsDisplay();
}

void QVGalleryTitleView::setTitles_forIndex(const Ref<NSArray>& newTitles, int64_t index) {
  if (auto old = titles()) {
    for (NSUInteger i = 0; i < old->count(); ++i)
      if (auto v = as<UIView>(old->objectAtIndex(i))) v->removeFromSuperview();
  }
  setTitles(newTitles);
  if (newTitles) {
    for (NSUInteger i = 0; i < newTitles->count(); ++i)
      if (auto v = as<UIView>(newTitles->objectAtIndex(i))) addSubview(v);
  }
  if (auto dots = pageControl()) {
    dots->setCurrentPage(index);
    bringSubviewToFront(dots);
  }
}

#include "Classes/Reader/View/Header/ReadingPanelPage.h"

bool ReadingPanelPage::getNeededPageScale_bounds(double* scale, CGRect* out) const {
  if (scale) *scale = fitScale_ * userScale_;
  CGRect r = CGRectIntersection(visibleFrame_, bounds());
  if (CGRectIsNull(r) || CGRectIsEmpty(r)) return false;
  if (out) *out = CGRectIntegral(r);
  return true;
}

void ReadingPanelPage::setPageImage_scale_offset(const Ref<UIImage>& image, double, CGPoint) {
  if (image) setState(kReadingPanelPageLoaded);
}

void ReadingPanelPage::clearPageImage(bool failed) {
  if (failed) setState(kReadingPanelPageFailed);
}

namespace {
Ref<NSMutableArray> made(Ref<NSMutableArray>& list) {
  if (!list) list = NSMutableArray::array();
  return list;
}
void removeAll(const Ref<NSMutableArray>& list) {
  if (!list) return;
  for (NSUInteger i = 0; i < list->count(); ++i)
    if (auto v = list->objectAtIndexAs<UIView>(i)) v->removeFromSuperview();
  list->removeAllObjects();
}
}  // namespace

Ref<NSMutableArray> ReadingPanelPage::imageBrowsers() { return made(imageBrowsers_); }
Ref<NSMutableArray> ReadingPanelPage::videoBrowsers() { return made(videoBrowsers_); }
Ref<NSMutableArray> ReadingPanelPage::audioBrowsers() { return made(audioBrowsers_); }
Ref<NSMutableArray> ReadingPanelPage::codeBrowsers() { return made(codeBrowsers_); }
void ReadingPanelPage::removeAllImageBrowsers() { removeAll(imageBrowsers_); }
void ReadingPanelPage::removeAllCodeBrowsers() { removeAll(codeBrowsers_); }
void ReadingPanelPage::removeAllMediaBrowsers() {
  removeAll(videoBrowsers_);
  removeAll(audioBrowsers_);
}

#include "Classes/Reader/View/Header/ReadingView.h"

// Page texts, bookmark marks and the bookmark tip.

void ReadingView::showPanelText(const Ref<ReadingPanel>& panel) {
  if (panel) panel->makeTextViews();
}
void ReadingView::refreshPageNumber() {}
void ReadingView::refreshDigests() {}
void ReadingView::didBookMarkChange() {}
void ReadingView::setIsSyncing(bool syncing) {
  isSyncing_ = syncing;
  for (auto& p : panels_) {
    if (syncing)
      p->startSyncAnimation();
    else
      p->stopSyncAnimation();
  }
}
void ReadingView::setShowTitles(bool show) {
  if (auto c = curPanel())
    if (c->textView()) c->textView()->setHidden(!show);
}
Ref<UIView> ReadingView::bookmarkTipView() { return bookmarkTipView_; }
void ReadingView::setBookMarkTipState_animated(int32_t, bool) {}

bool ReadingView::isFullscreenSpread(const Ref<ReadingPanelPage>& page) {
  auto d = dataSourceDelegate();
  return d && d->isFullscreenSpread(page);
}
bool ReadingView::isFullscreenPage(const Ref<ReadingPanelPage>& page) {
  auto d = dataSourceDelegate();
  return d && d->readingView_isFullSrceen(std::static_pointer_cast<ReadingView>(self()),
                                          page ? page->pageNumber() : ReadingIndexNone());
}
bool ReadingView::isCustomLastPage(const Ref<ReadingPanelPage>& page) {
  auto d = dataSourceDelegate();
  return page && page->pageNumber().type == kReadingIndexBookEnd && d && d->readingViewCustomLastPage();
}
bool ReadingView::isShowBatteryAndDate(const Ref<ReadingPanelPage>& page) {
  auto d = dataSourceDelegate();
  if (!d || !d->showBatteryAndDate() || !page) return false;
  if (isFullscreenPage(page) || isCustomLastPage(page)) return false;
  return ReadingIndexTypeHasPageImage(page->pageNumber().type);
}

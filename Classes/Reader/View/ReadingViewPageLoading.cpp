// Page loading: which page renders next, the special pages (book end,
// serial chapters that cannot be shown yet) and the live element viewers
// laid over a rendered page.
#include <atomic>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/EngineBridge/Header/QVEPageObjectWrappers.h"
#include "Classes/Fiction/Header/ReadingFictionPage.h"
#include "Classes/Personal/Header/ReadingCommentPage.h"
#include "Classes/Reader/View/Header/ReadingLastPage.h"
#include "Classes/Reader/View/Header/ReadingPageElements.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Platform/Foundation/Header/Dispatch.h"

namespace {

// The end page's buy button reaches the view through this target: the
// view itself is not reachable by selector.
class ReadingViewUpgradeTarget : public NSObject {
  NS_CLASS(ReadingViewUpgradeTarget, NSObject)
 public:
  static void registerMethods(NSMethodTable& t) { t.add("onSelectUpgradeFull:", &ReadingViewUpgradeTarget::onTap); }
  Weak<ReadingView> view;
  void onTap(const id& sender) {
    if (auto v = view.lock()) v->onSelectUpgradeFull(sender);
  }
};

const void* kUpgradeTargetKey = &kUpgradeTargetKey;

Ref<UIImage> pictureOf(const Ref<QVEHitTestObjectInfo>& r) {
  auto info = r ? r->imageInfo() : nullptr;
  if (!info) return nullptr;
  return info->extImageData() ? info->extImageData() : info->srcImageData();
}

// A clip box without a positive size shows the whole picture.
CGRect clipOf(const Ref<QVEHitTestObjectInfo>& r, const Ref<UIImage>& picture) {
  CGRect c = r->clipBox();
  if (c.size.width > 0 && c.size.height > 0) return c;
  CGSize s = picture ? picture->size() : CGSizeZero;
  return CGRectMake(0, 0, s.width, s.height);
}

Ref<QVEHitTestObjectInfo> recordAt(const Ref<NSArray>& list, NSUInteger i) {
  return list ? list->objectAtIndexAs<QVEHitTestObjectInfo>(i) : nullptr;
}

}  // namespace

Ref<ReadingView> ReadingView::selfView() { return std::static_pointer_cast<ReadingView>(self()); }

bool ReadingView::isCurrentPanelPage(const Ref<ReadingPanelPage>& page) const {
  for (auto& p : curPanels())
    for (auto& pg : p->readingPages())
      if (pg == page) return true;
  return false;
}

void ReadingView::tryLoadAllImageWithAsync(bool isAsync) {
  if (curLoadingPage_) return;
  static const size_t kSpread[] = {2, 3, 4, 5, 0, 1};
  static const size_t kSingle[] = {1, 2, 0};
  bool spreadOrder = pageViewDoubleColumn_ && shouldPageViewController();
  const size_t* order = spreadOrder ? kSpread : kSingle;
  size_t n = spreadOrder ? 6 : 3;
  for (size_t k = 0; k < n; ++k) {
    auto panel = slot(order[k]);
    if (!panel) continue;
    // A copy: a special page or a load may change the panel's list.
    auto pages = panel->readingPages();
    auto last = panel->lastPage();
    for (auto& page : pages) {
      bool isLast = page == last;
      if (loadSpecialReadingPage_isLastPage(page, isLast)) {
        if (k == 1 && isAutoPage_) {
          Weak<ReadingView> weak = selfView();
          dispatch_async(dispatch_get_main_queue(), [weak] {
            if (auto v = weak.lock()) v->setNeedsDisplay();
          });
        }
        continue;
      }
      if (page->state() != kReadingPanelPageIdle) continue;
      if (k == 0 && !isAsync)
        loadImageForReadingPageSync_isLastPage(page, isLast);
      else
        loadImageForReadingPageAsync_isLastPage(page, isLast);
      return;
    }
  }
}

bool ReadingView::loadSpecialReadingPage_isLastPage(const Ref<ReadingPanelPage>& page, bool isLast) {
  if (!page || page->pageNumber().type == kReadingIndexNone) {
    if (page) page->clearPageImage(true);
    if (isLast) fadeOutTempView();
    return true;
  }
  auto ds = dataSourceDelegate();
  int32_t type = page->pageNumber().type;
  bool customEnd = type == kReadingIndexBookEnd && page->state() == kReadingPanelPageIdle && ds &&
                   ds->readingViewCustomLastPage();
  if (!customEnd) {
    if (type < 4 || type > 6) return false;
    if (page->state() == kReadingPanelPageIdle) {
      auto fp = ReadingFictionPage::alloc()->initWithFrame_chapterIndex(page->bounds(), page->pageNumber().chapterIndex);
      fp->setDelegate(std::static_pointer_cast<ReadingFictionPageDelegate>(selfView()));
      fp->setDatasource(std::static_pointer_cast<ReadingFictionPageDatasource>(selfView()));
      fp->updateStatus();
      page->addSubview(fp);
      page->setState(kReadingPanelPageLoaded);
      if (isLast) fadeOutTempView();
    }
    return true;
  }
  // A store book or a serial, bought in full, closes with its comments;
  // anything else with the page that offers (or marks) the full book.
  bool trial = ds->isTrialBook(), recommended = ds->isRecommendedBook();
  bool comments = (ds->isStoreSorvelBook() || ds->isFictionBook()) && !trial && !recommended;
  CGRect pb = page->bounds();
  if (comments) {
    auto cp = std::dynamic_pointer_cast<ReadingCommentPage>(lastCustomPage_);
    bool fresh = !cp;
    if (fresh) {
      cp = ReadingCommentPage::commentPageFromInterfaceFile();
      cp->setFictionDatasource(fiction_);
    }
    if (!QVLayoutBase::isPadIdiom()) {
      cp->setSinglePageInIPad(false);
      cp->setFrame(pb);
    } else {
      CGSize vs = bounds().size;
      bool landscape = vs.width > vs.height;
      cp->setSinglePageInIPad(!landscape);
      double w = landscape ? 400 : 600, h = landscape ? 600 : 760, f = landscape ? 0.3 : 0.5;
      cp->setFrame(CGRectMake(std::trunc((pb.size.width - w) / 2), std::trunc(f * (pb.size.height - h)), w, h));
    }
    if (fresh) {
      cp->setup();
      lastCustomPage_ = cp;
    } else {
      cp->resetRelatedBooksView();
    }
  } else {
    auto lp = std::dynamic_pointer_cast<ReadingLastPage>(lastCustomPage_);
    if (lp) {
      lp->setFrame(pb);
    } else {
      lp = ReadingLastPage::alloc()->initWithFrame_isFullVersion(pb, !trial && !recommended);
      auto target = ReadingViewUpgradeTarget::new_();
      target->view = selfView();
      objc_setAssociatedObject(lp, kUpgradeTargetKey, target, OBJC_ASSOCIATION_RETAIN_NONATOMIC);
      lp->addUpgradeFullTarget_action(target, SEL("onSelectUpgradeFull:"));
      lastCustomPage_ = lp;
    }
  }
  lastCustomPage_->removeFromSuperview();
  page->addSubview(lastCustomPage_);
  page->setState(kReadingPanelPageLoaded);
  if (isLast) fadeOutTempView();
  return true;
}

void ReadingView::onSelectUpgradeFull(const id&) {
  if (auto d = delegate()) d->readingViewDidSelectUpgradeFull();
}

void ReadingView::loadImageForReadingPageSync_isLastPage(const Ref<ReadingPanelPage>& page, bool isLast) {
  curLoadingPage_ = page;
  page->setState(kReadingPanelPageLoading);
  double scale = 1;
  CGRect rb = CGRectZero;
  bool error = false;
  Ref<UIImage> image;
  auto ds = dataSourceDelegate();
  if (ds && page->getNeededPageScale_bounds(&scale, &rb))
    image = ds->readingView_imageForIndex_scale_bounds_isError(selfView(), page->pageNumber(), scale, rb, &error);
  finishLoad(page, isLast, image, scale, rb, error, false);
}

void ReadingView::loadImageForReadingPageAsync_isLastPage(const Ref<ReadingPanelPage>& page, bool isLast) {
  curLoadingPage_ = page;
  page->setState(kReadingPanelPageLoading);
  // Everything of the page the render needs is read here, on the main
  // thread; the block only checks the atomic discarded flag.
  ReadingIndex index = page->pageNumber();
  double scale = 1;
  CGRect rb = CGRectZero;
  bool wanted = page->getNeededPageScale_bounds(&scale, &rb);
  auto ds = dataSourceDelegate();
  auto view = selfView();
  auto keep = std::make_shared<Ref<ReadingPanelPage>>(page);
  auto* discarded = &page->discardedFlag();
  // The block holds the view and the page only to hand them back: they
  // are released on the main queue, never off it.
  dispatch_async(dispatch_get_global_queue(0, 0), [ds, view, keep, discarded, index, scale, rb, wanted, isLast]() mutable {
    Ref<UIImage> image;
    bool error = false;
    bool gone = discarded->load();
    {
      // The engines are stopping (the app ends): nothing more is loaded,
      // and the references are let go on main.
      QVEngineWork work;
      if (!work) {
        dispatch_async(dispatch_get_main_queue(), [ds = std::move(ds), view = std::move(view), keep = std::move(keep)] {});
        return;
      }
      if (ds) ds->readingView_cacheAdjacentPage(view, index);
      if (!gone && ds && wanted) image = ds->readingView_imageForIndex_scale_bounds_isError(view, index, scale, rb, &error);
    }
    gone = gone || discarded->load();
    // Every reference moves into the main block, so none is dropped here.
    dispatch_async(dispatch_get_main_queue(), [ds = std::move(ds), view = std::move(view), keep = std::move(keep),
                                               image = std::move(image), scale, rb, error, gone, isLast]() mutable {
      Ref<ReadingPanelPage> p = *keep;
      if (gone || p->discarded()) {
        if (view->curLoadingPage_ == p) view->curLoadingPage_ = nullptr;
        view->tryLoadAllImageWithAsync(true);
        return;
      }
      view->finishLoad(p, isLast, image, scale, rb, error, true);
      if (image && view->isAutoPage_ && !view->panels_.empty()) {
        for (auto& pg : view->panels_.back()->readingPages())
          if (pg == p) view->setNeedsDisplay();
      }
    });
  });
}

void ReadingView::finishLoad(const Ref<ReadingPanelPage>& page, bool isLast, const Ref<UIImage>& image, double scale,
                             CGRect rb, bool error, bool isAsync) {
  if (image) {
    loadImagesForReadingPage(page);
    loadMediasForReadingPage(page);
    loadPreBlocksForReadingPage(page);
    loadDigestAndNotes(page);
    page->setPageImage_scale_offset(image, scale, rb.origin);
  } else {
    page->clearPageImage(error);
  }
  if (curLoadingPage_ == page) curLoadingPage_ = nullptr;
  if (isLast) fadeOutTempView();
  // A page whose image came back short of what is shown goes dirty again;
  // it waits for the next move instead of rendering in a loop.
  if (image && page->state() == kReadingPanelPageIdle) page->setState(kReadingPanelPageLoading);
  tryLoadAllImageWithAsync(isAsync);
}

void ReadingView::loadImagesForReadingPage(const Ref<ReadingPanelPage>& page) {
  page->removeAllImageBrowsers();
  loadGalleryForReadingPage(page);
  loadImgBlocksForReadingPage(page);
  auto ds = dataSourceDelegate();
  Ref<NSArray> images = ds ? ds->readingView_interactiveImageForIndex(selfView(), page->pageNumber()) : nullptr;
  loadGifsForReadingPage_withImages(page, images);
  loadSpreadImageForReadingPage_withImages(page, images);
  loadInterativeImageForReadingPage_withImages(page, images);
}

namespace {
ReadingElementPlacement placementFor(const Ref<ReadingView>& view, const Ref<ReadingPanelPage>& page,
                                     const Ref<QVEHitTestObjectInfo>& r, int32_t type) {
  ReadingElementPlacement p;
  p.type = type;
  p.record = r;
  p.page = page;
  p.view = view;
  p.readingIndex = page->pageNumber();
  p.frame = r->boundingBox();
  p.clipBox = r->clipBox();
  return p;
}
void place(const Ref<ReadingPanelPage>& page, const Ref<UIView>& viewer, const Ref<NSMutableArray>& list) {
  if (!viewer) return;
  page->addSubview(viewer);
  list->addObject(viewer);
}
}  // namespace

void ReadingView::loadGifsForReadingPage_withImages(const Ref<ReadingPanelPage>& page, const Ref<NSArray>& images) {
  auto ds = dataSourceDelegate();
  for (NSUInteger i = 0; images && i < images->count(); ++i) {
    auto r = recordAt(images, i);
    if (!r || r->objType() != kReadingElementGif) continue;
    auto p = placementFor(selfView(), page, r, kReadingElementGif);
    p.gifWrapper = ds ? ds->readingView_gifWrapperForIndex_startPos(selfView(), page->pageNumber(), r->startPos()) : nullptr;
    place(page, ReadingElementViewers::make(p), page->imageBrowsers());
  }
  if (canAnimation_ && !isPaused_ && isCurrentPanelPage(page)) {
    static const SEL start("startAnimating");
    auto list = page->imageBrowsers();
    for (NSUInteger i = 0; i < list->count(); ++i) {
      auto v = list->objectAtIndex(i);
      if (v && v->respondsToSelector(start)) v->performSelector(start);
    }
  }
}

void ReadingView::loadSpreadImageForReadingPage_withImages(const Ref<ReadingPanelPage>& page, const Ref<NSArray>& images) {
  int64_t n = 0;
  for (NSUInteger i = 0; images && i < images->count(); ++i) {
    auto r = recordAt(images, i);
    if (!r || r->objType() != kReadingElementSpreadImage) continue;
    auto p = placementFor(selfView(), page, r, kReadingElementSpreadImage);
    p.modelHasDataSource = true;
    p.elementIndex = n++;
    p.picture = pictureOf(r);
    p.clipBox = clipOf(r, p.picture);
    p.matrix = r->matrix();
    p.pageFrame = page->frame();
    p.panelBounds = bounds();
    place(page, ReadingElementViewers::make(p), page->imageBrowsers());
  }
}

void ReadingView::loadInterativeImageForReadingPage_withImages(const Ref<ReadingPanelPage>& page,
                                                               const Ref<NSArray>& images) {
  int64_t n = 0;
  for (NSUInteger i = 0; images && i < images->count(); ++i) {
    auto r = recordAt(images, i);
    if (!r || r->objType() != kReadingElementInteractiveImage) continue;
    auto p = placementFor(selfView(), page, r, kReadingElementInteractiveImage);
    p.elementIndex = n++;
    p.picture = pictureOf(r);
    p.clipBox = clipOf(r, p.picture);
    place(page, ReadingElementViewers::make(p), page->imageBrowsers());
  }
}

void ReadingView::loadGalleryForReadingPage(const Ref<ReadingPanelPage>& page) {
  auto ds = dataSourceDelegate();
  Ref<NSArray> list = ds ? ds->readingView_galleryForIndex(selfView(), page->pageNumber()) : nullptr;
  auto settings = AccountManager::sharedManager() ? AccountManager::sharedManager()->userSetting() : nullptr;
  bool night = settings && settings->isNightTheme();
  bool deep = settings && settings->isDeepColorTheme();
  uint64_t mode = night ? 1 : deep ? 3 : 0;
  int64_t n = 0;
  for (NSUInteger i = 0; list && i < list->count(); ++i) {
    auto r = recordAt(list, i);
    if (!r || r->objType() != kReadingElementGallery) continue;
    auto gallery = std::dynamic_pointer_cast<QVEGalleryWrapper>(r->otherPoint());
    auto p = placementFor(selfView(), page, r, kReadingElementGallery);
    p.modelHasDataSource = true;
    p.elementIndex = n++;
    p.titles = gallery ? gallery->getTitlesByCellIndex_pageColorMode(0, mode) : nullptr;
    p.titleFrame = gallery ? gallery->boundary() : CGRectZero;
    p.cellCount = gallery ? gallery->cellCount() : 0;
    p.nightTitles = night || deep;
    auto viewer = ReadingElementViewers::make(p);
    // The strip goes in the list too, so a reload takes it away with
    // its viewer.
    auto title = ReadingElementViewers::makeGalleryTitle(p);
    place(page, title, page->imageBrowsers());
    static const SEL link("setTitleView:");
    if (title && viewer->respondsToSelector(link)) viewer->performSelector_withObject(link, title);
    place(page, viewer, page->imageBrowsers());
  }
}

void ReadingView::loadImgBlocksForReadingPage(const Ref<ReadingPanelPage>& page) {
  auto ds = dataSourceDelegate();
  Ref<NSArray> list = ds ? ds->readingView_imgBlockForIndex(selfView(), page->pageNumber()) : nullptr;
  for (NSUInteger i = 0; list && i < list->count(); ++i) {
    auto r = recordAt(list, i);
    if (!r || r->objType() != kReadingElementImageBlock) continue;
    auto block = std::dynamic_pointer_cast<QVEImageBlockInfo>(r->otherPoint());
    auto callouts = block ? block->multiCalloutWrapper() : nullptr;
    auto baseInfo = callouts ? callouts->getBaseImageInfo() : nullptr;
    CGRect base = baseInfo ? baseInfo->boundingBox() : CGRectZero;
    CGRect nav = callouts ? callouts->getNavigationRect() : CGRectZero;
    auto p = placementFor(selfView(), page, r, kReadingElementImageBlock);
    p.modelHasDataSource = true;
    // Its place in the whole list: the hit test counts every entry.
    p.elementIndex = static_cast<int64_t>(i);
    p.frame = CGRectMake(base.origin.x, base.origin.y, base.size.width,
                         nav.origin.y + nav.size.height - base.origin.y);
    p.navigationRect = CGRectMake(0, nav.origin.y - base.origin.y, nav.size.width, nav.size.height);
    p.imageBlockRect = CGRectMake(0, 0, std::round(base.size.width), std::round(base.size.height));
    place(page, ReadingElementViewers::make(p), page->imageBrowsers());
  }
}

void ReadingView::loadMediasForReadingPage(const Ref<ReadingPanelPage>& page) {
  page->removeAllMediaBrowsers();
  auto ds = dataSourceDelegate();
  Ref<NSArray> list = ds ? ds->readingView_mediaForIndex(selfView(), page->pageNumber()) : nullptr;
  for (NSUInteger i = 0; list && i < list->count(); ++i) {
    auto r = recordAt(list, i);
    if (!r) continue;
    auto t = r->objType();
    if (t != kReadingElementVideo && t != kReadingElementAudio) continue;
    auto p = placementFor(selfView(), page, r, static_cast<int32_t>(t));
    place(page, ReadingElementViewers::make(p), t == kReadingElementVideo ? page->videoBrowsers() : page->audioBrowsers());
  }
}

void ReadingView::loadPreBlocksForReadingPage(const Ref<ReadingPanelPage>& page) {
  page->removeAllCodeBrowsers();
  auto ds = dataSourceDelegate();
  Ref<NSArray> list = ds ? ds->readingView_preBlockForIndex(selfView(), page->pageNumber()) : nullptr;
  for (NSUInteger i = 0; list && i < list->count(); ++i) {
    auto r = recordAt(list, i);
    if (!r) continue;
    auto p = placementFor(selfView(), page, r, kReadingElementCodeBlock);
    p.elementIndex = static_cast<int64_t>(i);
    p.maxSize = bounds().size;
    place(page, ReadingElementViewers::make(p), page->codeBrowsers());
  }
}

// The serial page's questions go to the serial's data source.
Ref<NSString> ReadingView::fictionBookID(const Ref<ReadingFictionPage>&) {
  auto f = fictionDatasource();
  return f ? f->fictionBookID() : nullptr;
}
Ref<NSString> ReadingView::fictionBooName(const Ref<ReadingFictionPage>&) {
  auto f = fictionDatasource();
  return f ? f->fictionTitle() : nullptr;
}
Ref<NSString> ReadingView::readingFictionPage_fictionChapterIDByIndex(const Ref<ReadingFictionPage>&, int64_t i) {
  auto f = fictionDatasource();
  return f ? f->fictionChapterIDByIndex(i) : nullptr;
}
Ref<NSString> ReadingView::readingFictionPage_fictionChapterNameByIndex(const Ref<ReadingFictionPage>&, int64_t i) {
  auto f = fictionDatasource();
  return f ? f->fictionChapterNameByIndex(i) : nullptr;
}
int64_t ReadingView::readingFictionPage_fictionPriceByIndex(const Ref<ReadingFictionPage>&, int64_t i) {
  auto f = fictionDatasource();
  return f ? f->fictionChapterPriceByIndex(i) : 0;
}
int64_t ReadingView::balanceInReadingFictionPage(const Ref<ReadingFictionPage>&) {
  auto f = fictionDatasource();
  if (!f) return -1;
  f->fictionRefreshUserBalance();
  return f->fictionUserBalance();
}
int64_t ReadingView::specialPriceInReadingFictionPage(const Ref<ReadingFictionPage>&) {
  auto f = fictionDatasource();
  return f ? f->fictionSpecialPrice() : 0;
}
int32_t ReadingView::readingFictionPage_fictionStatusByIndex(const Ref<ReadingFictionPage>&, int64_t i) {
  auto f = fictionDatasource();
  if (!f) return 0;
  if (f->fictionChapterOnLocal(i)) return kReadingFictionPageOnLocal;
  if (f->fictionChapterIsDirty(i)) return kReadingFictionPageOutdated;
  if (f->fictionChapterNeedBuy(i)) return kReadingFictionPageNeedBuy;
  return kReadingFictionPageDownloading;
}
// The chapter automatic payment pays for now: the one shown, or in a
// two-page panel whose first chapter is readable, the second page's.
bool ReadingView::readingFictionPage_fictionChapterNeedAutoPay(const Ref<ReadingFictionPage>&, int64_t i) {
  const ReadingIndex cur = curReadingIndex();
  if (i == cur.chapterIndex) return true;
  auto panel = curPanel();
  if (!panel || panel->readingPages().size() < 2) return false;
  auto last = panel->lastPage();
  auto f = fictionDatasource();
  if (!last || !f) return false;
  if (!f->fictionChapterOnLocal(cur.chapterIndex) && !f->fictionChapterIsDirty(cur.chapterIndex)) return false;
  return i == last->pageNumber().chapterIndex;
}

void ReadingView::readingFictionPage_buyChapterWithPrice_autoPayNextStatus_defaultUserConform(
    const Ref<ReadingFictionPage>& page, int64_t price, int32_t status, bool conform) {
  if (auto d = delegate(); d && page)
    d->readingView_buyFictionChapter_chapterPrice_autoPayNextStatus_defaultUserConform(selfView(), page->chapterIndex(),
                                                                                      price, status, conform);
}
void ReadingView::readingFictionPage_autoPayChapterWithPrice(const Ref<ReadingFictionPage>& page, int64_t price) {
  if (auto d = delegate(); d && page) d->readingView_autoPayFictionChapter_chapterPrice(selfView(), page->chapterIndex(), price);
}
void ReadingView::readingFictionPage_rechargeChapterPrice(const Ref<ReadingFictionPage>& page, int64_t price) {
  if (auto d = delegate(); d && page) d->readingView_rechargeChapter_chapterPrice(selfView(), page->chapterIndex(), price);
}
void ReadingView::readingFictionPage_gotoBuyFullFiction(const Ref<ReadingFictionPage>&, int64_t price) {
  if (auto d = delegate()) d->readingView_gotoBuyFullFiction(selfView(), price);
}
void ReadingView::readingFictionPage_rechargeFullFiction(const Ref<ReadingFictionPage>&, int64_t price) {
  if (auto d = delegate()) d->readingView_rechargeFullWithPrice(selfView(), price);
}
// The panel page under the serial page is what the controller acts on.
void ReadingView::fictionGotoBuy(const Ref<ReadingFictionPage>& page) {
  if (auto d = delegate(); d && page)
    d->readingView_didFictionGotoBuy(selfView(), std::dynamic_pointer_cast<ReadingPanelPage>(page->superview()));
}
void ReadingView::fictionGotoDownload(const Ref<ReadingFictionPage>& page) {
  if (auto d = delegate(); d && page)
    d->readingView_didFictionGotoDownload(selfView(), std::dynamic_pointer_cast<ReadingPanelPage>(page->superview()));
}
void ReadingView::fictionRetryDownload(const Ref<ReadingFictionPage>& page) { fictionGotoDownload(page); }

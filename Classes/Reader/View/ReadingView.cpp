#include "Classes/Reader/View/Header/ReadingView.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Fiction/Header/FictionAutoPaySetting.h"
#include "Classes/Fiction/Header/ReadingFictionDatasource.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/UIKit/Header/UIViewController.h"

Ref<ReadingView> ReadingView::initWithFrame_delegate_dataSourceDelegate_fictionDatasource(
    CGRect frame, const Weak<ReadingViewDelegate>& delegate, const Weak<ReadingViewDataSourceDelegate>& dataSource,
    const Weak<ReadingFictionDatasource>& fiction) {
  UIView::initWithFrame(frame);
  setBackgroundColor(UIColor::clearColor());
  isAutoPage_ = false;
  isPaused_ = false;
  delegate_ = delegate;
  dataSource_ = dataSource;
  fiction_ = fiction;
  doInit();
  return std::static_pointer_cast<ReadingView>(self());
}

void ReadingView::doInit() {
  if (auto s = setting()) {
    CGPoint o = s->lastContinousOffset();
    continousPageOffset_ = (std::isfinite(o.x) && std::isfinite(o.y)) ? o : CGPointZero;
  }
  canAnimation_ = true;
  pageZoomScale_ = 1;
  setClipsToBounds(true);
  panelContainer_ = UIView::new_()->initWithFrame(bounds());
  panelContainer_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  panelContainer_->setAutoresizesSubviews(false);
  addSubview(panelContainer_);
  panels_.reserve(3);
  onUpdateUserPageLayout();
  if (!beginSign_) {
    auto colour = UIColor::colorWithRed_green_blue_alpha(158 / 255.0, 124 / 255.0, 97 / 255.0, 1);
    bool v = false;
    if (auto d = dataSourceDelegate()) v = d->isVerticalWritingMode();
    auto makeSign = [&](CGPoint at, UIViewAutoresizing mask) {
      auto sign = UIView::new_()->initWithFrame(CGRect{{0, 0}, {12, 12}});
      sign->setBackgroundColor(colour);
      auto image = UIImageView::new_()->initWithFrame(CGRect{at, {12, 12}});
      image->setImage(UIImage::imageNamed(NSString::stringWithUTF8String("reading_select_roll")));
      image->setAutoresizingMask(mask);
      sign->addSubview(image);
      return sign;
    };
    using A = UIViewAutoresizing;
    A fl = UIViewAutoresizingFlexibleLeftMargin, fr = UIViewAutoresizingFlexibleRightMargin,
      ft = UIViewAutoresizingFlexibleTopMargin, fb = UIViewAutoresizingFlexibleBottomMargin;
    beginSign_ = v ? makeSign({6, 0}, fl | ft | fb) : makeSign({0, -6}, fl | fr | fb);
    endSign_ = v ? makeSign({-6, 0}, ft | fr | fb) : makeSign({0, 6}, fl | fr | ft);
  }
  addNotify();
  // A fiction sold whole at a special price pays no chapter by itself.
  if (auto f = fictionDatasource(); f && f->fictionSpecialPrice() > 0) {
    auto m = AccountManager::sharedManager();
    if (auto autoPay = m ? m->fictionAutoPaySetting() : nullptr)
      autoPay->removeFiction(f->fictionBookID());
  }
}

ReadingView::~ReadingView() {
  // The block observers hold the view weakly; drop their entries.
  auto centre = NSNotificationCenter::defaultCenter();
  for (auto& t : notifyTokens_) centre->removeObserver(t);
  for (auto& p : panels_) p->setDelegate({});
  nextPanelView_ = nullptr;
  preSelectRectViews_.clear();
  selectRectViews_.clear();
  nextSelectRectViews_.clear();
  bookmarkTipView_ = nullptr;
  bookmarkTipViewPointer_ = nullptr;
}

Ref<BookSetting> ReadingView::setting() const {
  auto d = dataSourceDelegate();
  return d ? d->readingViewBookSetting() : nullptr;
}
bool ReadingView::reflow() const {
  auto s = setting();
  return s && s->isReflow();
}
bool ReadingView::horizontal() const {
  auto s = setting();
  return !s || s->horizontalFlip();
}
bool ReadingView::vertical() const {
  auto d = dataSourceDelegate();
  return d && d->isRightToLeftPageProgression();
}
bool ReadingView::continuous() const {
  auto s = setting();
  return s && s->continousPage();
}

size_t ReadingView::expectedPanelCount() const { return spread() ? 6 : 3; }
bool ReadingView::shouldPageViewController() const { return reflow(); }

Ref<ReadingPanel> ReadingView::curPanel() const {
  if (!full()) return nullptr;
  return slot(spread() ? 2 : 1);
}
std::vector<Ref<ReadingPanel>> ReadingView::curPanels() const {
  std::vector<Ref<ReadingPanel>> out;
  if (auto c = curPanel()) out.push_back(c);
  if (full() && spread()) out.push_back(slot(3));
  return out;
}
Ref<ReadingPanel> ReadingView::curLeftReadingPanel() const {
  if (full() && spread() && vertical()) return slot(3);
  return curPanel();
}
Ref<ReadingPanel> ReadingView::curRightReadingPanel() const {
  if (full() && spread() && !vertical()) return slot(3);
  return curPanel();
}

namespace {
ReadingIndex indexOf(const Ref<ReadingPanelPage>& p) { return p ? p->pageNumber() : ReadingIndexNone(); }
void removeAllSubviews(const Ref<UIView>& v) {
  auto subs = v->subviews();
  for (NSUInteger i = 0; subs && i < subs->count(); ++i) subs->objectAtIndexAs<UIView>(i)->removeFromSuperview();
}
bool hasType(const Ref<ReadingPanel>& panel, int32_t type) {
  if (!panel) return false;
  for (auto& p : panel->readingPages())
    if (p->pageNumber().type == type) return true;
  return false;
}
}  // namespace

ReadingIndex ReadingView::curReadingIndex() const {
  auto c = curPanel();
  return c ? indexOf(c->firstPage()) : ReadingIndexNone();
}
ReadingIndex ReadingView::nextReadingIndex() const {
  if (!full()) return ReadingIndexNone();
  auto n = slot(spread() ? 4 : 2);
  return n ? indexOf(n->firstPage()) : ReadingIndexNone();
}
ReadingIndex ReadingView::curLeftReadingIndex() const {
  if (!full()) return ReadingIndexNone();
  if (spread() && vertical()) return indexOf(slot(3)->leftPage());
  return indexOf(curPanel()->leftPage());
}
ReadingIndex ReadingView::curRightReadingIndex() const {
  if (!full()) return ReadingIndexNone();
  if (spread() && !vertical()) return indexOf(slot(3)->rightPage());
  return indexOf(curPanel()->rightPage());
}

ReadingIndex ReadingView::prevOf(const ReadingIndex& i) {
  auto d = dataSourceDelegate();
  return d ? d->readingView_getPrevPageNumber(std::static_pointer_cast<ReadingView>(self()), i) : ReadingIndexNone();
}
ReadingIndex ReadingView::nextOf(const ReadingIndex& i) {
  auto d = dataSourceDelegate();
  return d ? d->readingView_getNextPageNumber(std::static_pointer_cast<ReadingView>(self()), i) : ReadingIndexNone();
}

bool ReadingView::currentPageContainsReadingIndex(const ReadingIndex& index) {
  return pageContainsReadingIndex_firstIndex(index, curReadingIndex());
}
bool ReadingView::nextPageContainsReadingIndex(const ReadingIndex& index) {
  return pageContainsReadingIndex_firstIndex(index, nextReadingIndex());
}
bool ReadingView::pageContainsReadingIndex_firstIndex(const ReadingIndex& index, const ReadingIndex& first) {
  if (ReadingIndexEqual(index, first)) return true;
  if (doubleColumn_) return ReadingIndexEqual(index, nextOf(first));
  return false;
}

bool ReadingView::currentPageIsMarkedIsLeftPage(bool isLeft) {
  auto d = dataSourceDelegate();
  if (!d) return false;
  auto panel = (!isLeft && full() && spread()) ? slot(3) : curPanel();
  ReadingIndex i = panel ? indexOf(panel->firstPage()) : ReadingIndexNone();
  return d->readingView_indexIsMarked_doublePage(std::static_pointer_cast<ReadingView>(self()), i, doubleColumn_);
}

int64_t ReadingView::getFirstMediaOverlayAndChapter(int64_t* chapter) {
  auto d = dataSourceDelegate();
  if (!d) return -1;
  auto me = std::static_pointer_cast<ReadingView>(self());
  ReadingIndex i = curLeftReadingIndex();
  int64_t clip = d->readingView_firstMediaOverlaysForIndex(me, i);
  if (clip < 0 && doubleColumn_) {
    i = curRightReadingIndex();
    clip = d->readingView_firstMediaOverlaysForIndex(me, i);
  }
  if (clip >= 0 && chapter) *chapter = i.chapterIndex;
  return clip;
}
bool ReadingView::currentPageHasMediaOverlay() { return getFirstMediaOverlayAndChapter(nullptr) >= 0; }
bool ReadingView::currentPageContainsMediaOverlay_forChapter(int64_t clip, int64_t chapter) {
  auto d = dataSourceDelegate();
  if (!d) return false;
  auto me = std::static_pointer_cast<ReadingView>(self());
  ReadingIndex l = curLeftReadingIndex();
  if (chapter == l.chapterIndex && d->readingView_page_containsMediaOverlay(me, l, clip)) return true;
  if (doubleColumn_) {
    ReadingIndex r = curRightReadingIndex();
    return chapter == r.chapterIndex && d->readingView_page_containsMediaOverlay(me, r, clip);
  }
  return false;
}
bool ReadingView::currentPageHasComicFrame() { return firstComicFrame() >= 0; }

bool ReadingView::isFirstPageNow() const {
  if (hasType(curPanel(), kReadingIndexFirstPage)) return true;
  return full() && slot(0)->isErrorPanel();
}
bool ReadingView::isLastPageNow() const {
  return hasType(curLeftReadingPanel(), kReadingIndexBookEnd) || hasType(curRightReadingPanel(), kReadingIndexBookEnd);
}

// Sideways strokes shrinking from maxDistance to nothing, one after the
// other, ending where the view started.
void ReadingView::shakeView(const Ref<UIView>& view, double duration, double maxDistance, int times) {
  if (!view || times <= 0) return;
  CGPoint start = view->frame().origin;
  double step = duration / times;
  auto run = std::make_shared<std::function<void(int)>>();
  Weak<UIView> weak = view;
  *run = [weak, start, step, maxDistance, times, run](int i) {
    auto v = weak.lock();
    if (!v) return;
    double dx = i >= times - 1 ? 0 : maxDistance * (times - 1 - i) / (times - 1) * (i % 2 == 0 ? 1 : -1);
    UIView::animateWithDuration_animations_completion(
        step, [v, start, dx]() { UIView_QVExtend::qvSetLocation(v, CGPoint{start.x + dx, start.y}); },
        [run, i, times](bool) {
          if (i + 1 < times) (*run)(i + 1);
          else *run = nullptr;
        });
  };
  (*run)(0);
}

Ref<ReadingPanel> ReadingView::newPanel() {
  return ReadingPanel::new_()->initWithFrame_bookSetting(bounds(), setting());
}

void ReadingView::postChangeIndex() {
  NSNotificationCenter::defaultCenter()->postNotificationName_object(
      NSString::stringWithUTF8String(kReadingViewChangeIndexNotification), self());
}

bool ReadingView::turnPageToNext_locked(bool toNext, bool locked) {
  if (toNext ? isLastPageNow() : isFirstPageNow()) return false;
  gifStopAnimating();
  if (reflow()) {
    flipReadPageWithNext_WithAnimation(toNext, true);
    return true;
  }
  if (panels_.empty()) return false;
  removeReadingPanel(toNext ? panels_.front() : panels_.back());
  auto panel = newPanel();
  auto d = dataSourceDelegate();
  if (locked && d) d->readingViewAquireRenderLock();
  auto becomeCurrent = [&](const Ref<ReadingPanel>& p) {
    p->updateBatteryLevel();
    p->updateDate();
    if (d) d->setCachedPageIndex(indexOf(p->firstPage()));
  };
  if (toNext) {
    panel->setPageSequence(2);
    auto last = panels_.back();
    becomeCurrent(last);
    ReadingIndex next = nextOf(indexOf(last->lastPage()));
    panels_.push_back(panel);
    addReadingPanel_byReadingIndex_prve(panel, next, false);
  } else {
    panel->setPageSequence(0);
    auto first = panels_.front();
    becomeCurrent(first);
    panels_.insert(panels_.begin(), panel);
    addReadingPanel_byReadingIndex_prve(panel, indexOf(first->firstPage()), true);
  }
  auto cur = curPanel();
  double gap = scaledGap();
  if (cur) {
    CGSize cs = cur->actualLayoutSize(), ns = panel->actualLayoutSize();
    CGPoint at;
    if (horizontal()) {
      bool towardsRight = toNext != vertical();
      at = towardsRight ? CGPoint{cs.width + gap, 0} : CGPoint{-ns.width - gap, 0};
    } else {
      at = toNext ? CGPoint{0, cs.height + gap} : CGPoint{0, -cs.height - gap};
    }
    UIView_QVExtend::qvSetLocation(panel, at);
  }
  updateAllPanelSize();
  tryLoadAllImageWithAsync(false);
  postChangeIndex();
  return true;
}

bool ReadingView::turnPageToNext_withStyle_andTime_locked(bool toNext, int32_t style, double time, bool locked) {
  mediaRestoreDefault();
  bool turned = turnPageToNext_locked(toNext, locked);
  if (reflow()) return turned;
  switch (style) {
    case kReadingTurnSlide:
      if (turned) {
        reLayoutWithAnimateTime_withLength_reLayoutPanel_withCompletion(time, 0, true, nullptr);
      } else {
        gifStartAnimating();
        reLayoutWithAnimated(true);
      }
      break;
    case kReadingTurnFade:
      if (turned) {
        reLayoutWithAnimated(false);
        hiddenLayoutToNext(toNext);
      } else {
        gifStartAnimating();
        reLayoutWithAnimated(false);
        shakeMainPanel();
      }
      break;
    default:
      if (!turned) gifStartAnimating();
      reLayoutWithAnimated(false);
      break;
  }
  return turned;
}

void ReadingView::reloadDataAtPageNumber_isAsync(const ReadingIndex& index, bool isAsync) {
  if (continuous()) {
    if (horizontal())
      continousPageOffset_.x = 0;
    else
      continousPageOffset_.y = 0;
  }
  reloadDataAtPageNumber_isAsync_fadeStyle_scale_offset(index, isAsync, 1, nullptr, nullptr);
}

void ReadingView::reloadDataAtPageNumber_isAsync_scale_offset(const ReadingIndex& index, bool isAsync, double scale,
                                                              CGPoint offset) {
  CGPoint c = setting() ? setting()->lastContinousOffset() : CGPointZero;
  continousPageOffset_ = (std::isfinite(c.x) && std::isfinite(c.y)) ? c : CGPointZero;
  // Stored values are outside data: keep the zoom inside its range.
  if (!std::isfinite(scale)) scale = 1;
  scale = std::min(ReadingPanel::kMaxZoom, std::max(ReadingPanel::kMinZoom, scale));
  if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) offset = CGPointZero;
  pageZoomScale_ = scale;
  reloadDataAtPageNumber_isAsync_fadeStyle_scale_offset(index, isAsync, 1, &scale, &offset);
}

void ReadingView::reloadDataAtPageNumber_isAsync_fadeStyle_scale_offset(const ReadingIndex& index, bool isAsync,
                                                                        int32_t fadeStyle, const double* scalePtr,
                                                                        const CGPoint* offsetPtr) {
  auto d = dataSourceDelegate();
  if (d) d->setCachedPageIndex(index);
  if (tempPanel_) {
    tempPanel_->removeFromSuperview();
    tempPanel_ = nullptr;
  }
  if (isAsync && readViewPageController_) {
    if (auto vc = std::dynamic_pointer_cast<UIPageViewController>(readViewPageController_)) {
      if (vc->isViewLoaded()) vc->view()->removeFromSuperview();
      vc->setDelegate({});
      vc->setDataSource({});
    }
    readViewPageController_ = nullptr;
  }
  if (fadeStyle != 0) {
    tempPanel_ = panels_.size() == 3 ? curPanel() : nullptr;
    if (tempPanel_) tempPanel_->setFadeStyle(fadeStyle);
    // It only shows while the new page comes in; touches go to the new one.
    if (tempPanel_) tempPanel_->setUserInteractionEnabled(false);
  }
  double scale = 1;
  CGPoint offset{};
  if (scalePtr && offsetPtr) {
    scale = *scalePtr;
    offset = *offsetPtr;
  } else if (auto cur = curPanel()) {
    // curPanel is none when the arrangement changed since the panels were made.
    scale = cur->currentPageScale();
    offset = cur->currentPageOffsetRatio();
  }
  gifStopAnimating();
  while (!panels_.empty()) removeReadingPanel(panels_.back());
  if (bookmarkTipView_) {
    bookmarkTipView_->removeFromSuperview();
    bookmarkTipView_ = nullptr;
  }
  if (reflow()) {
    initPanelsWithIndex(index);
    addReadPageViewController();
  } else {
    auto cur = newPanel();
    cur->setPageSequence(1);
    panels_.push_back(cur);
    if (!continuous()) cur->layoutPagesWithScale_offsetRatio_redraw(scale, offset, false);
    addReadingPanel_byReadingIndex_prve(cur, index, false);
    auto prev = newPanel();
    prev->setPageSequence(0);
    panels_.insert(panels_.begin(), prev);
    addReadingPanel_byReadingIndex_prve(prev, indexOf(cur->firstPage()), true);
    auto next = newPanel();
    next->setPageSequence(2);
    panels_.push_back(next);
    addReadingPanel_byReadingIndex_prve(next, nextOf(indexOf(cur->lastPage())), false);
    reloadPagesAsNormalAtPageNumber(index);
  }
  tryLoadAllImageWithAsync(isAsync);
  postChangeIndex();
  if (tempPanel_) addSubview(tempPanel_);
}

void ReadingView::reloadPagesAsNormalAtPageNumber(const ReadingIndex&) {
  if (panels_.size() <= 2) return;
  reLayoutWithAnimated(false);
  if (continuous()) normalizeContinousLayout();
  updateAllPanelSize();
}

void ReadingView::addReadingPanel_byReadingIndex_prve(const Ref<ReadingPanel>& panel, const ReadingIndex& index,
                                                      bool prve) {
  if (!panel) return;
  auto me = std::static_pointer_cast<ReadingView>(self());
  panel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  panel->setDelegate(std::static_pointer_cast<ReadingPanelDelegate>(me));
  bool fixed = !reflow();
  if (fixed) panelContainer_->addSubview(panel);
  auto d = dataSourceDelegate();
  if (!doubleColumn_ || !fixed) {
    ReadingIndex i = prve ? prevOf(index) : index;
    panel->addPageByReadingIndex(i);
    if (i.type != kReadingIndexFirstPage) showPanelText(panel);
  } else {
    bool odd = d && d->readingView_allPagedBefore(me, index) && d->readingView_isOddPageNumber(me, index);
    ReadingIndex left, right;
    if (!prve) {
      if (odd) {
        left = prevOf(index);
        right = index;
      } else {
        left = index;
        right = nextOf(index);
      }
    } else if (odd) {
      left = index.type == kReadingIndexFirstPage ? ReadingIndexNone() : prevOf(index);
      right = index;
    } else {
      right = prevOf(index);
      left = prevOf(right);
    }
    panel->addPageByReadingIndex(left);
    panel->addPageByReadingIndex(right);
  }
  panel->layoutPagesWithScale_offsetRatio_redraw(pageZoomScale_, CGPointZero, false);
  ReadingIndex first = indexOf(panel->firstPage());
  bool marked = d && d->readingView_indexIsMarked_doublePage(me, first, doubleColumn_);
  panel->setMarked(marked);
  panel->setShowBookmarkView(marked);
  if (panel->isErrorPanel() && panel->textView()) panel->textView()->removeFromSuperview();
}

void ReadingView::removeReadingPanel(const Ref<ReadingPanel>& panel) {
  if (!panel) return;
  auto me = std::static_pointer_cast<ReadingView>(self());
  auto del = delegate();
  for (auto& page : panel->readingPages()) {
    page->setDiscarded(true);
    page->removeFromSuperview();
    if (del) del->readingView_didFreePageAtReadingIndex(me, page->pageNumber());
  }
  panel->removeFromSuperview();
  panel->setDelegate({});
  auto it = std::find(panels_.begin(), panels_.end(), panel);
  if (it != panels_.end()) panels_.erase(it);
}

namespace {
// Runs a selector on the image browsers of the given panels' pages.
void runOnImageBrowsers(const std::vector<Ref<ReadingPanel>>& panels, const SEL& sel) {
  for (const auto& panel : panels)
    for (const auto& page : panel ? panel->readingPages() : std::vector<Ref<ReadingPanelPage>>{}) {
      auto list = page ? page->imageBrowsers() : nullptr;
      for (NSUInteger i = 0; list && i < list->count(); ++i) {
        auto v = list->objectAtIndex(i);
        if (v && v->respondsToSelector(sel)) v->performSelector(sel);
      }
    }
}
}  // namespace

void ReadingView::gifStopAnimating() {
  isPaused_ = false;
  runOnImageBrowsers(panels_, SEL("resetToInitStatus"));
}
void ReadingView::gifStartAnimating() {
  if (!canAnimation_) return;
  isPaused_ = false;
  runOnImageBrowsers(curPanels(), SEL("startAnimating"));
}
void ReadingView::gifPauseAnimating() {
  isPaused_ = true;
  runOnImageBrowsers(curPanels(), SEL("pauseAnimating"));
}
void ReadingView::gifResumeAnimating() {
  if (!canAnimation_) return;
  isPaused_ = false;
  runOnImageBrowsers(curPanels(), SEL("resumeAnimating"));
}
void ReadingView::mediaRestoreDefault() {}

void ReadingView::shakeMainPanel() {
  auto p = curPanel();
  if (!p) return;
  shakeView(p, 0.3, 30, 6);
}

Ref<UIView> ReadingView::nextDisplayView() {
  if (!nextPanelView_) nextPanelView_ = UIView::new_()->initWithFrame(bounds());
  removeAllSubviews(nextPanelView_);
  nextPanelView_->setFrame(bounds());
  if (spread() && panels_.size() > 5) {
    auto left = slot(vertical() ? 5 : 4), other = slot(vertical() ? 4 : 5);
    nextPanelView_->addSubview(left);
    UIView_QVExtend::qvSetLocation(left, CGPointZero);
    nextPanelView_->addSubview(other);
    UIView_QVExtend::qvSetLocation(other, CGPoint{nextPanelView_->bounds().size.width - other->frame().size.width, 0});
  } else if (!panels_.empty()) {
    nextPanelView_->addSubview(panels_.back());
  }
  return nextPanelView_;
}

void ReadingView::releaseUnshownPageImages() {
  const CGRect visible = bounds();
  for (const auto& panel : panels_) {
    if (!panel) continue;
    // Out of the view, hidden, or beside the screen (the sliding turn keeps
    // its neighbours there): not in the close's pictures.
    if (panel->superview() && !panel->isHidden() &&
        CGRectIntersectsRect(panel->convertRect_toView(panel->bounds(), selfView()), visible))
      continue;
    for (const auto& page : panel->readingPages()) {
      // A render under way finishes as before.
      if (!page || page->state() == kReadingPanelPageLoading) continue;
      page->clearPageImage(false);
      page->setState(kReadingPanelPageIdle);
    }
  }
}

void ReadingView::clearNextDisplayView() {
  if (!nextPanelView_) return;
  removeAllSubviews(nextPanelView_);
}

void ReadingView::setIsAutoPage(bool a) {
  if (a == isAutoPage_) return;
  isAutoPage_ = a;
  if (a) setNeedsDisplay();
}


// Panel delegate: forwarding.
bool ReadingView::readingPanelIsVerticalWritingMode() { return vertical(); }
double ReadingView::readingPanelCurrentLineGap() {
  auto d = dataSourceDelegate();
  return d ? d->readingViewCurrentLineGap() : 0;
}
void ReadingView::readingPanelPanPageAtState_point(int64_t state, CGPoint point) {
  if (auto d = delegate()) d->readingViewPanPageAtState_point(state, point);
}
void ReadingView::readingPanelMoved(const Ref<ReadingPanel>&) { tryLoadAllImageWithAsync(true); }

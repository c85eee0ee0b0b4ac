// Reflowed books turn on a page view controller: the panels around the
// reading index, the controller's configuration, its data source and
// delegate, requested turns, drag tracking in the slide style and the tap
// gate of the curl.
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/Reader/View/Header/QVPageViewController.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Classes/Reader/View/Header/ReadingViewGallery.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"

namespace {

// The view's protocol answers; the view itself stays a plain view.
class ReadingViewPageTurnAgent : public NSObject,
                                 public UIPageViewControllerDataSource,
                                 public UIPageViewControllerDelegate,
                                 public UIScrollViewDelegate,
                                 public UIGestureRecognizerDelegate,
                                 public QVPageViewControllerGestureDelegate {
  NS_CLASS(ReadingViewPageTurnAgent, NSObject)
 public:
  Weak<ReadingView> view;
  ReadingViewPageTurnAgent() {
    implements(&UIPageViewControllerDelegate::pageViewController_willTransitionToViewControllers,
               &UIPageViewControllerDelegate::pageViewController_didFinishAnimating_previousViewControllers_transitionCompleted,
               &UIScrollViewDelegate::scrollViewDidEndDragging_willDecelerate,
               &UIGestureRecognizerDelegate::gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer,
               &QVPageViewControllerGestureDelegate::QVPageViewControllerTapGesture_shouldReceiveTouch,
               &QVPageViewControllerGestureDelegate::QVPageViewControllerPanGesture_shouldReceiveTouch);
  }
  Ref<UIViewController> pageViewController_viewControllerBeforeViewController(const Ref<UIPageViewController>& p,
                                                                              const Ref<UIViewController>& c) override {
    auto v = view.lock();
    return v ? v->pageViewController_viewControllerBeforeViewController(p, c) : nullptr;
  }
  Ref<UIViewController> pageViewController_viewControllerAfterViewController(const Ref<UIPageViewController>& p,
                                                                             const Ref<UIViewController>& c) override {
    auto v = view.lock();
    return v ? v->pageViewController_viewControllerAfterViewController(p, c) : nullptr;
  }
  void pageViewController_willTransitionToViewControllers(const Ref<UIPageViewController>& p,
                                                          const Ref<NSArray>& c) override {
    if (auto v = view.lock()) v->pageViewController_willTransitionToViewControllers(p, c);
  }
  void pageViewController_didFinishAnimating_previousViewControllers_transitionCompleted(const Ref<UIPageViewController>& p,
                                                                                        bool finished,
                                                                                        const Ref<NSArray>& previous,
                                                                                        bool completed) override {
    if (auto v = view.lock())
      v->pageViewController_didFinishAnimating_previousViewControllers_transitionCompleted(p, finished, previous, completed);
  }
  void scrollViewDidEndDragging_willDecelerate(const Ref<UIScrollView>& s, bool d) override {
    if (auto v = view.lock()) v->scrollViewDidEndDragging_willDecelerate(s, d);
  }
  bool gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(const Ref<UIGestureRecognizer>&,
                                                                          const Ref<UIGestureRecognizer>&) override {
    return true;
  }
  bool QVPageViewControllerTapGesture_shouldReceiveTouch(const Ref<UIGestureRecognizer>& r,
                                                         const Ref<UITouch>& t) override {
    auto v = view.lock();
    return !v || v->QVPageViewControllerTapGesture_shouldReceiveTouch(r, t);
  }
  bool QVPageViewControllerPanGesture_shouldReceiveTouch(const Ref<UIGestureRecognizer>& r,
                                                         const Ref<UITouch>& t) override {
    auto v = view.lock();
    return !v || v->QVPageViewControllerPanGesture_shouldReceiveTouch(r, t);
  }
};

Ref<UserSettings> userSettings() {
  auto m = AccountManager::sharedManager();
  return m ? m->userSetting() : nullptr;
}
NSUInteger flipType() {
  auto s = userSettings();
  return s ? s->flipOverType() : 0;
}
ReadingIndex indexOfPage(const Ref<ReadingPanelPage>& p) { return p ? p->pageNumber() : ReadingIndexNone(); }

Ref<UIViewController> makeController(CGRect bounds) {
  auto c = UIViewController::new_();
  c->view()->setFrame(CGRect{{0, 0}, bounds.size});
  c->view()->setBackgroundColor(UIColor::clearColor());
  return c;
}
void place(const Ref<UIView>& holder, const Ref<ReadingPanel>& panel, CGFloat x) {
  if (!panel) return;
  holder->addSubview(panel);
  UIView_QVExtend::qvSetLocation(panel, CGPoint{x, 0});
}
Ref<UIViewController> lastOf(const Ref<NSArray>& a) {
  return a && a->count() ? a->objectAtIndexAs<UIViewController>(a->count() - 1) : nullptr;
}
Ref<UIView> lastSubview(const Ref<UIView>& v) {
  auto s = v ? v->subviews() : nullptr;
  return s && s->count() ? s->objectAtIndexAs<UIView>(s->count() - 1) : nullptr;
}
Ref<UIView> firstSubview(const Ref<UIView>& v) {
  auto s = v ? v->subviews() : nullptr;
  return s && s->count() ? s->objectAtIndexAs<UIView>(0) : nullptr;
}

}  // namespace

Ref<QVReadingPageViewController> ReadingView::readingPageViewController() const {
  return std::dynamic_pointer_cast<QVReadingPageViewController>(readViewPageController_);
}

Ref<BackViewController> ReadingView::getBackController() {
  if (!backController_) backController_ = BackViewController::new_();
  return backController_;
}

// Selection rectangles are on show exactly while text is selected.
bool ReadingView::textIsSelected() const { return isSelectString(); }

void ReadingView::stopCurVideo() {
  // Every page held, shown or not: a video left playing on a page turned
  // away would go on being heard.
  const SEL pause("pause");
  for (const auto& panel : panels_)
    for (const auto& page : panel ? panel->readingPages() : std::vector<Ref<ReadingPanelPage>>{}) {
      auto list = page ? page->videoBrowsers() : nullptr;
      for (NSUInteger i = 0; list && i < list->count(); ++i) {
        auto v = list->objectAtIndex(i);
        if (v && v->respondsToSelector(pause)) v->performSelector(pause);
      }
    }
}

// ------------------------------------------------------------------ panels

Ref<ReadingPanel> ReadingView::createPanelWithIndex_withSequence(const ReadingIndex& index, int32_t sequence) {
  CGRect frame = bounds();
  if (spread()) frame.size.width = std::floor(frame.size.width / 2);
  auto panel = ReadingPanel::alloc()->initWithFrame_bookSetting(frame, setting());
  panel->setDelegate(std::static_pointer_cast<ReadingPanelDelegate>(std::static_pointer_cast<ReadingView>(self())));
  panel->setPageSequence(sequence);
  panel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  panel->addPageByReadingIndex(index);
  panel->layoutPagesWithScale_offsetRatio_redraw(pageZoomScale_, CGPointZero, false);
  if (index.type != kReadingIndexFirstPage) showPanelText(panel);
  return panel;
}

void ReadingView::initPanelsWithIndex(const ReadingIndex& index) {
  auto me = std::static_pointer_cast<ReadingView>(self());
  auto d = dataSourceDelegate();
  while (!panels_.empty()) removeReadingPanel(panels_.back());
  const bool two = spread();
  ReadingIndex first = prevOf(index);
  if (two) {
    first = prevOf(first);
    if (d && d->readingView_allPagedBefore(me, index) && d->readingView_isOddPageNumber(me, index)) first = prevOf(first);
  }
  ReadingIndex r = first;
  for (int32_t slot = 0; slot < 3; ++slot) {
    if (slot == 1 && r.type == kReadingIndexNone) {
      ReadingIndex before = prevOf(index);
      bool cover = before.type == kReadingIndexFirstPage && before.chapterIndex == 0 && before.pageNum == 0;
      r = cover ? before : index;
    }
    auto panel = createPanelWithIndex_withSequence(r, slot);
    panels_.push_back(panel);
    if (two) {
      panel->upDatePanelIsLeft(!vertical());
      r = nextOf(r);
      auto other = createPanelWithIndex_withSequence(r, slot);
      other->upDatePanelIsLeft(vertical());
      panels_.push_back(other);
    }
    r = nextOf(r);
  }
}

void ReadingView::setupMark() {
  auto d = dataSourceDelegate();
  auto me = std::static_pointer_cast<ReadingView>(self());
  auto marked = [&](const Ref<ReadingPanel>& p) {
    return d && p && d->readingView_indexIsMarked_doublePage(me, indexOfPage(p->firstPage()), doubleColumn_);
  };
  if (!spread()) {
    for (auto& p : panels_) {
      bool m = marked(p);
      p->setMarked(m);
      p->setShowBookmarkView(m);
    }
    return;
  }
  for (size_t i = 0; i + 1 < panels_.size(); i += 2) {
    auto a = panels_[i], b = panels_[i + 1];
    bool m = marked(a) || marked(b);
    auto right = vertical() ? a : b, left = vertical() ? b : a;
    right->setMarked(m);
    right->setShowBookmarkView(m);
    left->setMarked(false);
    left->setShowBookmarkView(false);
  }
}

void ReadingView::setupPanelsLeftOrRight() {
  if (!spread()) return;
  for (size_t i = 0; i < panels_.size(); ++i) panels_[i]->upDatePanelIsLeft((i % 2 == 0) != vertical());
}

void ReadingView::resetPlansSequenceType() {
  const size_t per = spread() ? 2 : 1;
  for (size_t i = 0; i < panels_.size(); ++i) panels_[i]->setPageSequence(static_cast<int32_t>(i / per));
}

void ReadingView::createAndInsertPanelWithIndex_isPre(const ReadingIndex& index, bool isPre) {
  if (panels_.empty()) return;
  if (isPre) {
    auto panel = createPanelWithIndex_withSequence(index, 0);
    removeReadingPanel(panels_.back());
    panels_.insert(panels_.begin(), panel);
  } else {
    auto panel = createPanelWithIndex_withSequence(index, 2);
    removeReadingPanel(panels_.front());
    panels_.push_back(panel);
  }
}

void ReadingView::flipReadingPageWith_isPre(const ReadingIndex& index, bool isPre) {
  ReadingIndex i = isPre ? prevOf(index) : nextOf(index);
  createAndInsertPanelWithIndex_isPre(i, isPre);
  if (spread()) createAndInsertPanelWithIndex_isPre(isPre ? prevOf(i) : nextOf(i), isPre);
  setupMark();
  setupPanelsLeftOrRight();
  resetPlansSequenceType();
  tryLoadAllImageWithAsync(false);
}

void ReadingView::rebuildPanelsAt(const ReadingIndex& index, bool isPre) {
  if (auto d = dataSourceDelegate()) d->setCachedPageIndex(index);
  flipReadingPageWith_isPre(index, isPre);
  postChangeIndex();
}

void ReadingView::scrollerFlipReloadData() {
  if (panels_.empty()) return;
  if (flipDirectionType_ == 1)
    rebuildPanelsAt(indexOfPage(panels_.front()->firstPage()), true);
  else
    rebuildPanelsAt(indexOfPage(panels_.back()->lastPage()), false);
}

void ReadingView::reloadPlandsDataWithCurentPland(const Ref<ReadingPanel>& panel) {
  if (!panel) return;
  if (panel->pageSequence() == 0)
    rebuildPanelsAt(indexOfPage(panel->firstPage()), true);
  else if (panel->pageSequence() == 2)
    rebuildPanelsAt(indexOfPage(panel->lastPage()), false);
}

// -------------------------------------------------------------- controller

std::vector<Ref<UIViewController>> ReadingView::initializerPageViewControllers() {
  std::vector<Ref<UIViewController>> out;
  auto pvc = readingPageViewController();
  const bool curl = pvc && pvc->transitionStyle() == UIPageViewControllerTransitionStylePageCurl && flipType() == 1;
  if (spread() && panels_.size() >= 6) {
    auto left = curLeftReadingPanel(), right = curRightReadingPanel();
    if (!curl) {
      auto c = makeController(bounds());
      place(c->view(), left, 0);
      place(c->view(), right, left->frame().size.width);
      out.push_back(c);
      return out;
    }
    auto cur = curPanel();
    auto c = makeController(cur->bounds());
    place(c->view(), cur, 0);
    auto second = makeController(slot(3)->bounds());
    place(second->view(), slot(3), 0);
    if (vertical()) out = {second, c};
    else out = {c, second};
    return out;
  }
  if (auto cur = curPanel()) {
    auto c = makeController(cur->bounds());
    place(c->view(), cur, 0);
    out.push_back(c);
  }
  return out;
}

void ReadingView::addReadPageViewController() {
  auto pvc = readingPageViewController();
  if (!pvc) {
    const NSUInteger type = flipType();
    const bool two = spread();
    UIPageViewControllerSpineLocation spine = two && type == 1 ? UIPageViewControllerSpineLocationMid
                                              : vertical()     ? UIPageViewControllerSpineLocationMax
                                                               : UIPageViewControllerSpineLocationMin;
    auto style = type == 0 ? UIPageViewControllerTransitionStyleScroll : UIPageViewControllerTransitionStylePageCurl;
    auto options = NSDictionary::of({{UIPageViewControllerOptionSpineLocationKey, box(static_cast<NSInteger>(spine))}});
    pvc = QVReadingPageViewController::alloc();
    pvc->initWithTransitionStyle_navigationOrientation_options(style, UIPageViewControllerNavigationOrientationHorizontal,
                                                               options);
    pvc->setDoubleSided(QVLayoutBase::isPadIdiom() ? (type == 1 && two) : type == 1);
    auto agent = ReadingViewPageTurnAgent::new_();
    agent->view = std::static_pointer_cast<ReadingView>(self());
    pageTurnAgent_ = agent;
    pvc->setDataSource(std::static_pointer_cast<UIPageViewControllerDataSource>(agent));
    pvc->setDelegate(std::static_pointer_cast<UIPageViewControllerDelegate>(agent));
    pvc->setGestureDelegate(std::static_pointer_cast<QVPageViewControllerGestureDelegate>(agent));
    pvc->view()->setFrame(bounds());
    pvc->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    readViewPageController_ = pvc;
    if (style == UIPageViewControllerTransitionStyleScroll) pageViewScrollerTypeAddGuesture();
  }
  addSubview(pvc->view());
  auto initial = initializerPageViewControllers();
  std::vector<id> ids(initial.begin(), initial.end());
  pvc->setViewControllers_direction_animated_completion(NSArray::arrayWithVector(std::move(ids)),
                                                        UIPageViewControllerNavigationDirectionForward, false, nullptr);
  getBackController();
  pageDataLoading_ = false;
  backPageHasLoad_ = false;
  setupMark();
  setupPanelsLeftOrRight();
  resetPlansSequenceType();
  tryLoadAllImageWithAsync(false);
}

Ref<UIViewController> ReadingView::createDisplayControllerIsNext(bool next) {
  auto pvc = readingPageViewController();
  const bool curl = pvc && pvc->transitionStyle() == UIPageViewControllerTransitionStylePageCurl && flipType() == 1;
  if (spread() && !curl && panels_.size() >= 6) {
    auto c = makeController(bounds());
    auto a = next ? panels_[4] : panels_[0], b = next ? panels_[5] : panels_[1];
    if (vertical()) std::swap(a, b);
    place(c->view(), a, 0);
    place(c->view(), b, a->frame().size.width);
    return c;
  }
  if (panels_.empty()) return nullptr;
  auto p = next ? panels_.back() : panels_.front();
  auto c = makeController(p->bounds());
  place(c->view(), p, 0);
  return c;
}

Ref<UIViewController> ReadingView::pageViewController_viewControllerBeforeViewController(
    const Ref<UIPageViewController>& pvc, const Ref<UIViewController>& vc) {
  if (pageDataLoading_ || pageViewISCalleryGuestrueWithSwipLeft(false)) return nullptr;
  return pageViewController_viewControllerController_isNextPage(pvc, vc, vertical());
}

Ref<UIViewController> ReadingView::pageViewController_viewControllerAfterViewController(
    const Ref<UIPageViewController>& pvc, const Ref<UIViewController>& vc) {
  if (pageDataLoading_ || pageViewISCalleryGuestrueWithSwipLeft(true)) return nullptr;
  return pageViewController_viewControllerController_isNextPage(pvc, vc, !vertical());
}

Ref<UIViewController> ReadingView::pageViewController_viewControllerController_isNextPage(
    const Ref<UIPageViewController>& pvc, const Ref<UIViewController>& vc, bool next) {
  auto cur = curPanel();
  if (!cur || textIsSelected()) return nullptr;
  // A page pulled down for a bookmark stays where it is.
  if (frame().origin.y != 0 || cur->frame().origin.y != 0) return nullptr;
  if (auto del = delegate()) del->readingViewClearAll();
  if (next ? isLastPageNow() : isFirstPageNow()) return nullptr;
  if (flipType() == 2) return nullptr;
  mediaRestoreDefault();
  // Every page handed out says which way it goes, so a curl that ends on
  // the same back controller knows its direction.
  flipDirectionType_ = next ? 2 : 1;
  if (backPageHasLoad_) {
    backPageHasLoad_ = false;
    return createDisplayControllerIsNext(next);
  }
  if (pvc && pvc->isDoubleSided()) {
    backPageHasLoad_ = true;
    const bool two = spread() && panels_.size() >= 6;
    if (next) {
      if (!two) {
        auto back = getBackController();
        back->updateWithViewController(vc);
        return back;
      }
      auto c = makeController(panels_[4]->bounds());
      place(c->view(), panels_[4], 0);
      return c;
    }
    auto p = two ? panels_[1] : panels_[0];
    auto c = makeController(p->bounds());
    place(c->view(), p, 0);
    if (two) return c;
    auto back = getBackController();
    back->updateWithViewController(c);
    return back;
  }
  backPageHasLoad_ = false;
  return createDisplayControllerIsNext(next);
}

void ReadingView::pageViewController_willTransitionToViewControllers(const Ref<UIPageViewController>&,
                                                                     const Ref<NSArray>&) {
  pageDataLoading_ = true;
}

void ReadingView::pageViewController_didFinishAnimating_previousViewControllers_transitionCompleted(
    const Ref<UIPageViewController>& pvc, bool, const Ref<NSArray>& previous, bool completed) {
  auto keep = self();
  if (completed && pvc) {
    auto shown = pvc->viewControllers();
    Ref<UIView> anchorView;
    for (NSUInteger i = shown ? shown->count() : 0; i-- > 0;) {
      auto v = shown->objectAtIndexAs<UIViewController>(i)->view();
      if (auto s = lastSubview(v); s && !std::dynamic_pointer_cast<BackViewController>(shown->objectAtIndex(i))) {
        anchorView = s;
        break;
      }
    }
    auto anchor = std::dynamic_pointer_cast<ReadingPanel>(anchorView);
    if (anchor && spread() && anchor->pageSequence() == (vertical() ? 2 : 0)) {
      auto first = shown && shown->count() ? shown->objectAtIndexAs<UIViewController>(0) : nullptr;
      if (auto f = std::dynamic_pointer_cast<ReadingPanel>(first ? firstSubview(first->view()) : nullptr)) anchor = f;
    }
    stopCurVideo();
    if (lastOf(shown) == lastOf(previous))
      scrollerFlipReloadData();
    else
      reloadPlandsDataWithCurentPland(anchor);
  }
  pageDataLoading_ = false;
  backPageHasLoad_ = false;
}

std::vector<Ref<UIViewController>> ReadingView::getFlipReadingControllersIsNext_NeedAnimation(bool next, bool animated) {
  std::vector<Ref<UIViewController>> out;
  auto pvc = readingPageViewController();
  if (!pvc || !curPanel()) return out;
  CGRect b = bounds();
  if (spread() && panels_.size() >= 6) {
    auto left = curLeftReadingPanel(), right = curRightReadingPanel();
    if (pvc->transitionStyle() == UIPageViewControllerTransitionStylePageCurl && flipType() != 2 &&
        pvc->spineLocation() == UIPageViewControllerSpineLocationMid) {
      CGRect half = CGRect{{0, 0}, {b.size.width / 2, b.size.height}};
      auto l = makeController(half), r = makeController(half);
      place(l->view(), left, 0);
      place(r->view(), right, 0);
      return {l, r};
    }
    auto c = makeController(b);
    place(c->view(), left, 0);
    place(c->view(), right, left->frame().size.width);
    return {c};
  }
  if (!pvc->isDoubleSided()) {
    auto c = makeController(b);
    place(c->view(), curPanel(), 0);
    return {c};
  }
  // Double-sided: the set is the leaf's back, then the page that shows,
  // and the page that shows is the new current one either way.
  auto front = makeController(b);
  if (!animated) {
    place(front->view(), curPanel(), 0);
    auto back = getBackController();
    back->updateWithViewController(front);
    return {back, front};
  }
  auto backPanel = next ? slot(2) : slot(0);
  auto back = makeController(b);
  place(back->view(), backPanel, 0);
  place(front->view(), curPanel(), 0);
  return {back, front};
}

void ReadingView::flipReadPageWithNext_WithAnimation(bool next, bool animated) {
  auto pvc = readingPageViewController();
  if (!pvc || panels_.empty()) return;
  stopCurVideo();
  ReadingIndex x = indexOfPage(next ? panels_.back()->firstPage() : panels_.front()->firstPage());
  flipDirectionType_ = next ? 2 : 1;
  flipReadingPageWith_isPre(x, !next);
  auto set = getFlipReadingControllersIsNext_NeedAnimation(next, animated);
  std::vector<id> ids(set.begin(), set.end());
  const bool forward = next != vertical();
  pvc->setViewControllers_direction_animated_completion(
      NSArray::arrayWithVector(std::move(ids)),
      forward ? UIPageViewControllerNavigationDirectionForward : UIPageViewControllerNavigationDirectionReverse,
      animated && flipType() == 1, nullptr);
  postChangeIndex();
}

// ------------------------------------------------------------ drag, taps

id ReadingView::hitTestAt(CGPoint point) { return hitTestObject(point); }

bool ReadingView::testCalleryGuestureWtihInfo_WithLocalPoint_WithSwipLeft(const id& info, CGPoint point, bool left) {
  auto hit = std::dynamic_pointer_cast<QVEHitTestObjectInfo>(info);
  if (!hit || hit->objType() != 7) return false;
  auto gallery = std::dynamic_pointer_cast<UIView>(hit->otherPoint());
  auto side = std::dynamic_pointer_cast<ReadingViewGallerySide>(hit->otherPoint());
  if (!gallery || !side) return false;
  CGRect r = gallery->convertRect_toView(gallery->bounds(), self());
  return CGRectContainsPoint(r, point) && !side->isReachSideSwipLeft(left);
}

bool ReadingView::pageViewISCalleryGuestrueWithSwipLeft(bool left) {
  auto pvc = readingPageViewController();
  if (!pvc || !currentHitTestInfo_) return false;
  bool takes = false;
  auto test = [&](const Ref<UIGestureRecognizer>& r) {
    if (isKind<UIPanGestureRecognizer>(r))
      takes = testCalleryGuestureWtihInfo_WithLocalPoint_WithSwipLeft(currentHitTestInfo_, r->locationInView(self()), left);
  };
  auto own = pvc->gestureRecognizers();
  for (NSUInteger i = 0; own && i < own->count(); ++i) test(own->objectAtIndexAs<UIGestureRecognizer>(i));
  auto subs = pvc->view()->subviews();
  for (NSUInteger i = 0; subs && i < subs->count(); ++i)
    if (auto s = std::dynamic_pointer_cast<UIScrollView>(subs->objectAtIndex(i)))
      for (auto& r : s->recognizerList())
        if (isKind<QVPanDirectorGuestureRecongnizer>(r)) test(r);
  return takes;
}

void ReadingView::pageViewScrollerTypeAddGuesture() {
  auto pvc = readingPageViewController();
  if (!pvc) return;
  Weak<ReadingView> weak = std::static_pointer_cast<ReadingView>(self());
  auto subs = pvc->view()->subviews();
  for (NSUInteger i = 0; subs && i < subs->count(); ++i) {
    auto scroll = std::dynamic_pointer_cast<UIScrollView>(subs->objectAtIndex(i));
    if (!scroll) continue;
    scroll->setDelegate(std::static_pointer_cast<UIScrollViewDelegate>(
        std::static_pointer_cast<ReadingViewPageTurnAgent>(pageTurnAgent_)));
    auto pan = QVPanDirectorGuestureRecongnizer::alloc()->initWithCurrentView(self());
    pan->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(
        std::static_pointer_cast<ReadingViewPageTurnAgent>(pageTurnAgent_)));
    Weak<UIScrollView> weakScroll = scroll;
    pan->setStateCallBack([weak, weakScroll](UIGestureRecognizerState state, CGPoint point) {
      auto me = weak.lock();
      auto s = weakScroll.lock();
      if (!me || !s) return;
      if (state == UIGestureRecognizerStateBegan) {
        s->setScrollEnabled(true);
        me->setCurrentHitTestObjectInfo(me->hitTestAt(point));
        if (me->textIsSelected()) s->setScrollEnabled(false);
      } else if (state == UIGestureRecognizerStateEnded) {
        s->setScrollEnabled(true);
        me->setCurrentHitTestObjectInfo(nullptr);
      }
    });
    pan->setCallBack([weak, weakScroll](int64_t direction, CGPoint begin) {
      auto me = weak.lock();
      auto s = weakScroll.lock();
      if (!me || !s) return;
      if (direction == 1 || direction == 2) {
        // Vertical drags do not slide pages.
        s->setScrollEnabled(false);
        return;
      }
      const bool left = direction == 4;
      s->setScrollEnabled(!me->testCalleryGuestureWtihInfo_WithLocalPoint_WithSwipLeft(me->currentHitTestInfo(), begin, left));
      me->setFlipDirectionType(left ? 2 : 1);
    });
    scroll->addGestureRecognizer(pan);
  }
}

void ReadingView::scrollViewDidEndDragging_willDecelerate(const Ref<UIScrollView>& scroll, bool) {
  if (!scroll) return;
  const CGFloat x = scroll->contentOffset().x, w = bounds().size.width;
  uint64_t type = flipDirectionType_;
  if (x < w) type = 1;
  else if (x > w) type = 2;
  else return;
  if (vertical()) type = type == 1 ? 2 : 1;
  flipDirectionType_ = type;
}

bool ReadingView::QVPageViewControllerTapGesture_shouldReceiveTouch(const Ref<UIGestureRecognizer>&,
                                                                    const Ref<UITouch>& touch) {
  // Without a page animation the controller hands out no pages: the
  // screen's own tap turns them, at the edges too.
  if (flipType() == 2) return false;
  if (auto s = userSettings(); s && s->isLeftPageDown()) return false;
  if (auto del = delegate(); del && del->readingViewMediaPlaying()) return false;
  if (!touch) return true;
  auto me = std::static_pointer_cast<ReadingView>(self());
  CGPoint point = touch->locationInView(me);
  auto hit = std::dynamic_pointer_cast<QVEHitTestObjectInfo>(hitTestAt(point));
  if (!hit) return true;
  switch (hit->objType()) {
    case 5: case 6: case 8: case 9: case 10: case 11: case 19:
      return false;
    case 4: case 7: case 20: case 21: case 22: {
      // The viewer sits over the object's box on its page.
      if (auto viewer = std::dynamic_pointer_cast<UIView>(hit->otherPoint()))
        return !CGRectContainsPoint(viewer->convertRect_toView(viewer->bounds(), me), point);
      return true;
    }
    case 0: {
      auto d = dataSourceDelegate();
      for (auto& panel : curPanels())
        for (auto& page : panel->readingPages()) {
          CGPoint p = page->convertPoint_fromView(point, me);
          if (!CGRectContainsPoint(page->bounds(), p) || !d) continue;
          auto link = std::dynamic_pointer_cast<QVELinkInfo>(d->readingView_atPageIndex_hitLinkPoint(me, page->pageNumber(), p));
          if (link && link->linkType() != 0) return false;
        }
      return true;
    }
    default:
      return true;
  }
}

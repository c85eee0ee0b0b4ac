// What lies under a finger on the pages (viewers, media, the engine's
// objects, digests and their notes, code blocks, links, comic frames), the
// code-block markers, and the bookmark pull.
#include <cmath>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/ReadingData/Header/DigestModel.h"
#include "Classes/Reader/View/Header/ReadingPageHitTargets.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Platform/Foundation/Header/NSValue.h"

namespace {

// The pull past which releasing toggles the bookmark.
double pullThreshold() { return QVLayoutBase::getValuebyIPhone_iPad(36, 36); }

template <class T>
std::vector<Ref<T>> listOf(const Ref<NSMutableArray>& a) {
  std::vector<Ref<T>> out;
  if (!a) return out;
  for (NSUInteger i = 0; i < a->count(); ++i)
    if (auto v = a->objectAtIndexAs<T>(i)) out.push_back(v);
  return out;
}

Ref<QVEHitTestObjectInfo> emptyResult() {
  auto r = QVEHitTestObjectInfo::new_();
  r->setObjType(QVEHitTestObjectInfo::kNoObject);
  return r;
}

bool isNothing(const Ref<QVEHitTestObjectInfo>& r) { return !r || r->objType() == QVEHitTestObjectInfo::kNoObject; }

// An audio frame widened to at least 30 x 30 about its centre.
CGRect widened(CGRect f) {
  if (f.size.width < 30) {
    f.origin.x -= std::floor((30 - f.size.width) / 2);
    f.size.width = 30;
  }
  if (f.size.height < 30) {
    f.origin.y -= std::floor((30 - f.size.height) / 2);
    f.size.height = 30;
  }
  return f;
}

}  // namespace

bool ReadingView::sideIsRight(CGPoint point) const {
  return pageViewDoubleColumn_ && shouldPageViewController() && point.x > bounds().size.width / 2;
}

Ref<QVEHitTestObjectInfo> ReadingView::hitTest_readingIndex(CGPoint point, ReadingIndex* index) {
  if (!full()) return nullptr;
  auto me = std::static_pointer_cast<ReadingView>(self());
  const bool right = sideIsRight(point);
  const double half = bounds().size.width / 2;
  auto leftPanel = curLeftReadingPanel(), rightPanel = curRightReadingPanel();
  auto page = right ? (rightPanel ? rightPanel->rightPage() : nullptr) : (leftPanel ? leftPanel->leftPage() : nullptr);
  const CGPoint pagePoint = right ? CGPointMake(point.x - half, point.y) : point;
  if (index && page) *index = page->pageNumber();

  auto images = page ? listOf<UIView>(page->imageBrowsers()) : std::vector<Ref<UIView>>{};
  for (auto& view : images) {
    if (!CGRectContainsPoint(view->frame(), pagePoint)) continue;
    auto browser = std::dynamic_pointer_cast<ReadingPageImageBrowser>(view);
    // A viewer hides what lies below it, even off its active part.
    if (!browser) return emptyResult();
    const CGRect active = page->convertRect_fromView(browser->getInteractiveRect(), view);
    if (!CGRectContainsPoint(active, pagePoint)) return emptyResult();
    auto r = emptyResult();
    r->setBoundingBox(view->frame());
    r->setClipBox(browser->browserClipBox());
    r->setObjType(browser->imageModelObjType());
    r->setOtherPoint(view);
    return r;
  }
  if (page)
    for (auto& view : listOf<UIView>(page->videoBrowsers()))
      if (CGRectContainsPoint(view->frame(), pagePoint)) {
        auto r = emptyResult();
        r->setObjType(5);
        r->setBoundingBox(view->frame());
        r->setOtherPoint(view);
        return r;
      }
  if (page)
    for (auto& view : listOf<UIView>(page->audioBrowsers()))
      if (CGRectContainsPoint(widened(view->frame()), pagePoint)) {
        auto r = emptyResult();
        r->setObjType(6);
        r->setBoundingBox(view->frame());
        r->setOtherPoint(view);
        return r;
      }

  Ref<QVEHitTestObjectInfo> engine;
  if (auto d = dataSourceDelegate()) {
    engine = std::dynamic_pointer_cast<QVEHitTestObjectInfo>(d->readingView_atPageIndex_hitTestPoint(
        me, right ? curRightReadingIndex() : curLeftReadingIndex(), convertPoint_toPageAtLeft(point, !right)));
    if (engine) engine->setBoundingBox(convertRect_fromPageAtLeft(engine->boundingBox(), !right));
    if (!isNothing(engine)) return engine;
  }

  std::vector<Ref<ReadingPanel>> digestPanels;
  if (leftPanel) digestPanels.push_back(leftPanel);
  if (right && rightPanel && rightPanel != leftPanel) digestPanels.push_back(rightPanel);
  for (auto& panel : digestPanels)
    for (auto& p : panel->readingPages()) {
      auto views = p ? listOf<UIView>(p->digestViews()) : std::vector<Ref<UIView>>{};
      if (views.empty()) continue;
      const CGPoint q = convertPoint_toView(point, p);
      for (auto& view : views) {
        if (!CGRectContainsPoint(view->frame(), q)) continue;
        auto mark = std::dynamic_pointer_cast<ReadingDigestMark>(view);
        if (!mark) continue;
        auto r = emptyResult();
        r->setOtherPoint(mark->digestModel());
        auto digest = mark->digestModel();
        auto icon = QVResourceObjects::imageForName("v3_yuedu_pizhu"_ns);
        if (mark->isLastLine() && digest && digest->notes() && digest->notes()->length() > 0 && icon) {
          const CGSize is = icon->size();
          const CGSize vs = view->bounds().size;
          const CGPoint c = CGPointMake(vs.width - is.width / 2, vs.height - is.height / 2);
          const CGPoint inView = convertPoint_toView(point, view);
          if (std::fabs(inView.x - c.x) <= 30 && std::fabs(inView.y - c.y) <= 30) {
            r->setObjType(11);
            r->setBoundingBox(
                convertRect_fromView(CGRectMake(c.x - is.width / 2, c.y - is.height / 2, is.width, is.height), view));
            return r;
          }
        }
        r->setObjType(10);
        return r;
      }
    }

  if (page)
    for (auto& view : listOf<UIView>(page->codeBrowsers())) {
      auto code = std::dynamic_pointer_cast<ReadingPageCodeBrowser>(view);
      if (!code || !CGRectContainsPoint(page->convertRect_fromView(code->triggerRect(), view), pagePoint)) continue;
      auto r = emptyResult();
      r->setObjType(19);
      r->setBoundingBox(view->frame());
      r->setOtherPoint(view);
      return r;
    }

  if (images.empty()) return engine ? engine : emptyResult();
  Ref<QVEHitTestObjectInfo> last;
  for (auto& view : images) {
    auto browser = std::dynamic_pointer_cast<ReadingPageImageBrowser>(view);
    if (!browser) continue;
    last = browser->hitTestWithPoint(convertPoint_toPageAtLeft(point, !right));
    if (last) last->setBoundingBox(convertRect_fromPageAtLeft(last->boundingBox(), !right));
    if (!isNothing(last)) return last;
    last = browser->hitTestWithPoint(point);
    if (!isNothing(last)) return last;
  }
  return last ? last : emptyResult();
}

Ref<QVELinkInfo> ReadingView::hitTestLink(CGPoint point) {
  const bool right = sideIsRight(point);
  auto d = dataSourceDelegate();
  if (!d) return nullptr;
  const CGPoint pagePoint = convertPoint_toPageAtLeft(point, !right);
  auto link = std::dynamic_pointer_cast<QVELinkInfo>(d->readingView_atPageIndex_hitLinkPoint(
      std::static_pointer_cast<ReadingView>(self()), right ? curRightReadingIndex() : curLeftReadingIndex(), pagePoint));
  auto noRects = [](const Ref<QVELinkInfo>& l) { return !l || !l->rects() || l->rects()->count() == 0; };
  if (!link || link->linkType() == 0 || noRects(link)) {
    auto panel = right ? curRightReadingPanel() : curPanel();
    auto page = panel ? (right ? panel->rightPage() : panel->leftPage()) : nullptr;
    for (auto& view : page ? listOf<UIView>(page->imageBrowsers()) : std::vector<Ref<UIView>>{}) {
      auto browser = std::dynamic_pointer_cast<ReadingPageImageBrowser>(view);
      if (!browser) continue;
      link = browser->hitTestLinkWithPoint(pagePoint);
      if (link && link->linkType() != 0) break;
    }
  }
  if (link && link->linkType() != 0 && !noRects(link)) {
    auto rects = NSMutableArray::array();
    for (NSUInteger i = 0; i < link->rects()->count(); ++i)
      if (auto v = link->rects()->objectAtIndexAs<NSValue>(i))
        rects->addObject(NSValue::valueWithCGRect(convertRect_fromPageAtLeft(v->CGRectValue(), !right)));
    link->setRects(rects);
  }
  return link;
}

int64_t ReadingView::hitTestComicFrame_boundaryOnPage(CGPoint point, CGRect* boundary) {
  const bool right = pageViewDoubleColumn_ && point.x > bounds().size.width / 2;
  auto d = dataSourceDelegate();
  if (!d) return -1;
  CGRect box = CGRectZero;
  const int64_t frame = d->readingView_atPageIndex_hitComicFrame_boundaryOnPage(
      std::static_pointer_cast<ReadingView>(self()), right ? curRightReadingIndex() : curLeftReadingIndex(),
      convertPoint_toPageAtLeft(point, !right), boundary ? &box : nullptr);
  if (boundary) *boundary = convertRect_fromPageAtLeft(box, !right);
  return frame;
}

bool ReadingView::hasComicFrame_boundaryOnPage(int64_t frame, CGRect* boundary) {
  auto d = dataSourceDelegate();
  if (!d) return false;
  auto me = std::static_pointer_cast<ReadingView>(self());
  const bool vertical = d->isVerticalWritingMode();
  CGRect box = CGRectZero;
  if (d->readingView_hasComicFrame_forReadingIndex_boundaryOnPage(me, frame, curLeftReadingIndex(), &box)) {
    if (boundary) *boundary = convertRect_fromPageAtLeft(box, !vertical);
    return true;
  }
  if (ReadingIndexEqual(curLeftReadingIndex(), curRightReadingIndex())) return false;
  if (!d->readingView_hasComicFrame_forReadingIndex_boundaryOnPage(me, frame, curRightReadingIndex(), &box)) return false;
  if (boundary) *boundary = convertRect_fromPageAtLeft(box, vertical);
  return true;
}

int64_t ReadingView::firstComicFrame() {
  auto d = dataSourceDelegate();
  return d ? d->readingView_firstComicFrameForIndex_doublePage(std::static_pointer_cast<ReadingView>(self()),
                                                               curLeftReadingIndex(), doubleColumn_)
           : -1;
}

void ReadingView::setShowCurrentCodeMarkers(bool show) {
  auto cur = curPanel();
  if (!cur) return;
  for (auto& page : cur->readingPages())
    for (auto& view : page ? listOf<UIView>(page->codeBrowsers()) : std::vector<Ref<UIView>>{})
      if (auto code = std::dynamic_pointer_cast<ReadingPageCodeBrowser>(view)) show ? code->showMarker() : code->hideMarker();
}

// ----------------------------------------------------------- bookmark pull

bool ReadingView::shouldAddBookmarkIsLeft(bool left) {
  const ReadingIndex index = left ? curLeftReadingIndex() : curRightReadingIndex();
  auto d = dataSourceDelegate();
  return !(index.type == kReadingIndexBookEnd && d && d->readingViewCustomLastPage());
}

void ReadingView::dragPanelBegin() {
  auto panel = curRightReadingPanel();
  if (!panel) return;
  if (shouldShowBookmark() || shouldAddBookmarkIsLeft(false)) {
    dragPanel_relayout_animated(panel, 0, false);
    setBookMarkTipState_animated(panel->marked() ? 3 : 2, false);
  }
}

void ReadingView::dragPanelMove(double distance) {
  auto panel = curRightReadingPanel();
  if (!panel || !shouldShowBookmark() || !shouldAddBookmarkIsLeft(false)) return;
  dragPanel_relayout_animated(panel, distance, false);
  const bool past = distance > pullThreshold();
  setBookMarkTipState_animated(past ? (panel->marked() ? 1 : 0) : (panel->marked() ? 3 : 2), true);
}

void ReadingView::dragPanelEnd(double distance) {
  auto panel = curRightReadingPanel();
  if (!panel || !shouldAddBookmarkIsLeft(false)) return;
  if (distance > pullThreshold()) {
    panel->setMarked(!panel->marked());
    if (shouldShowBookmark()) {
      UIView::animateWithDuration_animations(0.3, [panel] {
        panel->setShowBookmarkView(panel->marked());
        if (!panel->marked() && panel->bookmarkView()) panel->bookmarkView()->setHidden(true);
      });
    }
    auto d = dataSourceDelegate();
    if (auto del = delegate()) del->readingViewDidEndBookmarkEdit_isFirstPage(panel->marked(), d && d->isVerticalWritingMode());
  }
  dragPanel_relayout_animated(panel, 0, true);
}

void ReadingView::dragPanel_relayout_animated(const Ref<ReadingPanel>& panel, double distance, bool animated) {
  if (!shouldShowBookmark() || !panel) return;
  const double T = pullThreshold();
  auto tip = bookmarkTipView();
  if (frame().origin.y != 0) tip->setHidden(true);
  const double d = distance < 0 ? 0 : distance;
  if (d != 0) {
    tip->setHidden(false);
    if (panel->bookmarkView()) panel->bookmarkView()->setHidden(false);
  }
  if (panel->frame().origin.y == d) return;
  if (panel->bookmarkView()) panel->bookmarkView()->setAlpha(1);
  if (d > T && panel->showBookmarkView() == panel->marked()) {
    UIView::animateWithDuration_animations(0.3, [panel] { panel->setShowBookmarkView(!panel->marked()); });
  } else if (d <= T && panel->showBookmarkView() != panel->marked()) {
    UIView::animateWithDuration_animations(0.3, [panel] { panel->setShowBookmarkView(panel->marked()); });
  }
  Weak<ReadingView> weak = std::static_pointer_cast<ReadingView>(self());
  auto cur = curPanel();
  auto partner = pageViewDoubleColumn_ ? slot(3) : nullptr;
  auto apply = [tip, cur, partner, panel, d, T] {
    CGRect t = tip->frame();
    t.origin.y = d < T ? d - T : 0;
    tip->setFrame(t);
    for (auto& p : {cur, partner}) {
      if (!p) continue;
      CGRect f = p->frame();
      f.origin.y = d;
      p->setFrame(f);
    }
    if (auto mark = panel->bookmarkView()) {
      CGRect f = mark->frame();
      f.origin.y = panel->marked() ? -d : (d < T ? -T : -d);
      mark->setFrame(f);
    }
  };
  if (!animated) {
    apply();
    return;
  }
  UIView::animateWithDuration_delay_options_animations_completion(0.3, 0, UIViewAnimationOptionCurveEaseOut, apply,
                                                                  [weak](bool) {
                                                                    if (auto v = weak.lock()) v->drawAnimationStop();
                                                                  });
}

void ReadingView::drawAnimationStop() {
  if (bookmarkTipView_) bookmarkTipView_->setHidden(true);
}

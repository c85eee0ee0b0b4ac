// Text selection on the reading view: a word by long press, a drag that
// grows it, handles, and a drag held at a page edge that carries the
// selection onto the next or previous page.
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Reader/View/Header/ReadingPageHitTargets.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Platform/Foundation/Header/NSCharacterSet.h"
#include "Platform/Foundation/Header/NSValue.h"

namespace {

enum EdgeTransition { kToNext, kToPrev, kBackFromNext, kBackFromPrev };

std::vector<CGRect> rectsOf(const Ref<QVETextContentData>& d) {
  std::vector<CGRect> out;
  if (!d || !d->textRects()) return out;
  for (NSUInteger i = 0; i < d->textRects()->count(); ++i)
    if (auto v = d->textRects()->objectAtIndexAs<NSValue>(i)) out.push_back(v->CGRectValue());
  return out;
}

Ref<NSMutableArray> boxed(const std::vector<CGRect>& rects) {
  auto a = NSMutableArray::array();
  for (const CGRect& r : rects) a->addObject(NSValue::valueWithCGRect(r));
  return a;
}

bool hasRects(const Ref<QVETextContentData>& d) { return d && d->textRects() && d->textRects()->count() > 0; }

bool inClosed(double v, double lo, double hi) { return v >= lo && v <= hi; }

}  // namespace

bool& ReadingView::selectEdgeLatch() {
  static bool latch = false;
  return latch;
}

// ------------------------------------------------------ page coordinates

CGPoint ReadingView::convertPoint_toPageAtLeft(CGPoint point, bool left) const {
  auto panel = left ? curLeftReadingPanel() : curRightReadingPanel();
  auto page = panel ? (left ? panel->leftPage() : panel->rightPage()) : nullptr;
  return page ? convertPoint_toView(point, page) : point;
}

CGPoint ReadingView::convertPoint_fromPageAtLeft(CGPoint point, bool left) const {
  auto panel = left ? curLeftReadingPanel() : curRightReadingPanel();
  auto page = panel ? (left ? panel->leftPage() : panel->rightPage()) : nullptr;
  return page ? convertPoint_fromView(point, page) : point;
}

CGRect ReadingView::convertRect_toPageAtLeft(CGRect rect, bool left) const {
  auto panel = left ? curLeftReadingPanel() : curRightReadingPanel();
  auto page = panel ? (left ? panel->leftPage() : panel->rightPage()) : nullptr;
  return page ? convertRect_toView(rect, page) : rect;
}

CGRect ReadingView::convertRect_fromPageAtLeft(CGRect rect, bool left) const {
  auto panel = left ? curLeftReadingPanel() : curRightReadingPanel();
  auto page = panel ? (left ? panel->leftPage() : panel->rightPage()) : nullptr;
  CGRect r = page ? convertRect_fromView(rect, page) : rect;
  if (pageViewDoubleColumn_ && shouldPageViewController()) {
    const double half = bounds().size.width / 2;
    if (left && r.origin.x > half) r.origin.x -= half;
    if (!left && r.origin.x < half) r.origin.x += half;
  }
  return r;
}

// ------------------------------------------------------------ text lookups

Ref<QVETextContentData> ReadingView::askText(const ReadingIndex& index, CGPoint begin, CGPoint end, bool strict) {
  auto d = dataSourceDelegate();
  if (!d) return nullptr;
  return std::dynamic_pointer_cast<QVETextContentData>(d->readingView_getSelectRectByIndex_beginPoint_endPoint_strictMode(
      std::static_pointer_cast<ReadingView>(self()), index, begin, end, strict));
}

Ref<QVETextContentData> ReadingView::getSelectRectArrWithPoint(CGPoint point) {
  const bool right = (pageViewDoubleColumn_ || doubleColumn_) && point.x > bounds().size.width / 2;
  auto d = dataSourceDelegate();
  if (!d) return nullptr;
  auto data = std::dynamic_pointer_cast<QVETextContentData>(d->readingView_getSelectRectByIndex_point(
      std::static_pointer_cast<ReadingView>(self()), right ? curRightReadingIndex() : curLeftReadingIndex(),
      convertPoint_toPageAtLeft(point, !right)));
  if (!data) return nullptr;
  std::vector<CGRect> rects;
  for (const CGRect& r : rectsOf(data)) rects.push_back(convertRect_fromPageAtLeft(r, !right));
  if (data->textRects()) data->setTextRects(boxed(rects));
  return data;
}

Ref<QVETextContentData> ReadingView::getSelectRectArrWithPoint_accurateMatch(CGPoint point, bool accurate) {
  auto data = getSelectRectArrWithPoint(point);
  if (!data || !accurate) return data;
  for (const CGRect& r : rectsOf(data))
    if (CGRectContainsPoint(CGRectInset(r, -10, -10), point)) return data;
  data->setContent(nullptr);
  data->setTextRects(nullptr);
  return data;
}

Ref<QVETextContentData> ReadingView::getSelectRectArrWithBeginPoint_andEndPoint_strictMode(CGPoint begin, CGPoint end,
                                                                                         bool strict) {
  auto rewrite = [this](const Ref<QVETextContentData>& data, bool left) {
    if (!data || !data->textRects()) return;
    std::vector<CGRect> rects;
    for (const CGRect& r : rectsOf(data)) rects.push_back(convertRect_fromPageAtLeft(r, left));
    data->setTextRects(boxed(rects));
  };
  if (!(pageViewDoubleColumn_ || doubleColumn_) || curReadingIndex().type == kReadingIndexBookEnd) {
    auto data = askText(curReadingIndex(), convertPoint_toPageAtLeft(begin, true), convertPoint_toPageAtLeft(end, true),
                        strict);
    rewrite(data, true);
    return data;
  }
  const double half = bounds().size.width / 2;
  const bool beginLeft = begin.x < half, endLeft = end.x < half;
  if (beginLeft == endLeft) {
    auto data = askText(beginLeft ? curLeftReadingIndex() : curRightReadingIndex(),
                        convertPoint_toPageAtLeft(begin, beginLeft), convertPoint_toPageAtLeft(end, beginLeft), strict);
    rewrite(data, beginLeft);
    return data;
  }
  // Across the two pages of a spread.
  auto d = dataSourceDelegate();
  const bool vertical = d && d->isVerticalWritingMode();
  auto cur = curPanel();
  auto partner = pageViewDoubleColumn_ ? slot(3) : cur;
  auto firstPage = cur ? cur->firstPage() : nullptr;
  auto secondPage = partner ? partner->lastPage() : nullptr;
  const bool firstLeft = !vertical;  // the first page's side
  const CGPoint onFirst = (beginLeft == firstLeft) ? begin : end;
  const CGPoint onSecond = (beginLeft == firstLeft) ? end : begin;
  const CGPoint p1 = convertPoint_toPageAtLeft(onFirst, firstLeft);
  const CGPoint p2 = convertPoint_toPageAtLeft(onSecond, !firstLeft);
  const double hv = bounds().size.height;
  Ref<QVETextContentData> a, b;
  if (firstPage)
    a = askText(firstPage->pageNumber(), p1, vertical ? CGPointMake(1, hv - 1) : CGPointMake(half - 1, hv - 1), strict);
  if (secondPage)
    b = askText(secondPage->pageNumber(), vertical ? CGPointMake(half - 1, 1) : CGPointMake(1, 1), p2, strict);
  if (hasRects(a) && hasRects(b)) {
    auto out = QVETextContentData::new_();
    out->setStartPos(a->startPos());
    out->setEndPos(b->endPos());
    std::vector<CGRect> rects;
    for (const CGRect& r : rectsOf(a)) rects.push_back(convertRect_fromPageAtLeft(r, firstLeft));
    for (const CGRect& r : rectsOf(b)) rects.push_back(convertRect_fromPageAtLeft(r, !firstLeft));
    out->setTextRects(boxed(rects));
    const bool joined = a->endPos().paraIndex == b->startPos().paraIndex && a->endPos().atomIndex == b->startPos().atomIndex;
    auto ta = a->content() ? a->content() : ""_ns, tb = b->content() ? b->content() : ""_ns;
    out->setContent(joined ? NSString::stringWithFormat("%@%@", ta, tb) : NSString::stringWithFormat("%@\n%@", ta, tb));
    return out;
  }
  if (hasRects(a)) {
    rewrite(a, firstLeft);
    return a;
  }
  if (hasRects(b)) {
    rewrite(b, !firstLeft);
    return b;
  }
  return QVETextContentData::new_();
}

void ReadingView::getFirstRect_lastRect(CGRect* first, CGRect* last) {
  CGRect f = CGRectZero, l = CGRectZero;
  auto whole = [this](const Ref<ReadingPanelPage>& page) -> std::vector<CGRect> {
    if (!page) return {};
    const CGRect b = page->bounds();
    return rectsOf(askText(page->pageNumber(), b.origin,
                           CGPointMake(b.origin.x + b.size.width, b.origin.y + b.size.height), true));
  };
  auto cur = curPanel();
  if (pageViewDoubleColumn_ && cur && slot(3)) {
    auto a = cur->firstPage(), b = slot(3)->firstPage();
    auto ra = whole(a), rb = whole(b);
    if (!ra.empty())
      f = convertRect_fromView(ra.front(), a);
    else if (!rb.empty())
      f = convertRect_fromView(rb.front(), b);
    if (!rb.empty())
      l = convertRect_fromView(rb.back(), b);
    else if (!ra.empty())
      l = convertRect_fromView(ra.back(), a);
  } else if (cur && cur->firstPage()) {
    const CGRect b = cur->firstPage()->bounds();
    auto rects = rectsOf(askText(curReadingIndex(), b.origin,
                                 CGPointMake(b.origin.x + b.size.width, b.origin.y + b.size.height), true));
    if (!rects.empty()) {
      f = convertRect_fromPageAtLeft(rects.front(), true);
      l = convertRect_fromPageAtLeft(rects.back(), true);
    }
  }
  if (first) *first = f;
  if (last) *last = l;
}

// ----------------------------------------------------------------- drawing

std::vector<Ref<UIView>>& ReadingView::stateViews() {
  if (selectPageState_ == kSelectNext) return nextSelectRectViews_;
  if (selectPageState_ == kSelectPrev) return preSelectRectViews_;
  return selectRectViews_;
}

namespace {
ReadingView::DigestLineMaker& digestLineMaker() {
  static auto* maker = new ReadingView::DigestLineMaker;
  return *maker;
}
}  // namespace

void ReadingView::setDigestLineMaker(DigestLineMaker maker) { digestLineMaker() = std::move(maker); }

void ReadingView::selectRects_isDigestStyle(const std::vector<CGRect>& rects, bool digestStyle) {
  auto& views = stateViews();
  while (views.size() > rects.size()) {
    views.back()->removeFromSuperview();
    views.pop_back();
  }
  auto d = dataSourceDelegate();
  const bool vertical = d && d->isVerticalWritingMode();
  while (views.size() < rects.size()) {
    Ref<UIView> v = digestStyle && digestLineMaker() ? digestLineMaker()(vertical, readingPanelCurrentLineGap()) : nullptr;
    if (!v && digestStyle) {
      v = UIView::alloc()->initWithFrame(CGRectZero);
      // The digest look of a drag: the user's digest colour as a band.
      auto hub = AccountManager::sharedManager();
      auto settings = hub ? hub->userSetting() : nullptr;
      auto color = settings ? settings->defaultDigestLineColor() : nullptr;
      v->setBackgroundColor(color ? color->colorWithAlphaComponent(0.35)
                                  : UIColor::colorWithRed_green_blue_alpha(0.93, 0.42, 0, 0.35));
    } else if (!v) {
      v = UIView::alloc()->initWithFrame(CGRectZero);
      v->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(154 / 255.0, 89 / 255.0, 10 / 255.0, 0.25));
    }
    addSubview(v);
    views.push_back(v);
  }
  for (size_t i = 0; i < rects.size(); ++i) views[i]->setFrame(rects[i]);
  if (views.empty()) return;
  if (beginSign_) {
    beginSign_->removeFromSuperview();
    if (selectPageState_ != kSelectNext) {
      const CGRect r = views.front()->frame();
      if (vertical) {
        beginSign_->setFrame(CGRectMake(r.origin.x, r.origin.y - 2, r.size.width, 4));
        selectBeginPoint_ = CGPointMake(r.origin.x + r.size.width - 1, r.origin.y + 1);
      } else {
        beginSign_->setFrame(CGRectMake(r.origin.x - 2, r.origin.y, 4, r.size.height));
        selectBeginPoint_ = CGPointMake(r.origin.x + 1, r.origin.y + r.size.height / 2);
      }
      addSubview(beginSign_);
    }
  }
  if (endSign_) {
    endSign_->removeFromSuperview();
    if (selectPageState_ != kSelectPrev) {
      const CGRect r = views.back()->frame();
      if (vertical) {
        endSign_->setFrame(CGRectMake(r.origin.x, r.origin.y + r.size.height - 2, r.size.width, 4));
        selectEndPoint_ = CGPointMake(r.origin.x + r.size.width - 1, r.origin.y + r.size.height);
      } else {
        endSign_->setFrame(CGRectMake(r.origin.x + r.size.width - 2, r.origin.y, 4, r.size.height));
        selectEndPoint_ = CGPointMake(r.origin.x + r.size.width, r.origin.y + r.size.height / 2);
      }
      addSubview(endSign_);
    }
  }
}

// --------------------------------------------------------------- selecting

void ReadingView::setSelectPageState(int32_t state) {
  if (state == selectPageState_) return;
  selectPageState_ = state;
  // The panel's own gestures stay quiet while text is selected.
  if (panels_.size() == 3)
    if (auto cur = curPanel()) cur->setUserInteractionEnabled(state == kSelectNone);
}

void ReadingView::selectNoRect() {
  setSelectPageState(kSelectNone);
  if (beginSign_) beginSign_->removeFromSuperview();
  if (endSign_) endSign_->removeFromSuperview();
  for (auto* list : {&preSelectRectViews_, &selectRectViews_, &nextSelectRectViews_}) {
    for (auto& v : *list) v->removeFromSuperview();
    list->clear();
  }
}

void ReadingView::selectByPoint(CGPoint point) {
  if (beginSign_) beginSign_->setHidden(false);
  if (endSign_) endSign_->setHidden(false);
  auto data = getSelectRectArrWithPoint(point);
  selectNoRect();
  if (!hasRects(data)) return;
  setSelectPageState(kSelectMain);
  selectRects_isDigestStyle(rectsOf(data), false);
  selectMainString_ = data->content();
  selectBeginPos_ = data->startPos();
  selectEndPos_ = data->endPos();
}

void ReadingView::selectByPoint_forImageBrowser(CGPoint point, const id& browser) {
  if (beginSign_) beginSign_->setHidden(false);
  if (endSign_) endSign_->setHidden(false);
  auto b = std::dynamic_pointer_cast<ReadingPageImageBrowser>(browser);
  const bool right = pageViewDoubleColumn_ && shouldPageViewController() && point.x > bounds().size.width / 2;
  auto data = b ? b->getSelectRectArrWithPoint(convertPoint_toPageAtLeft(point, !right)) : nullptr;
  std::vector<CGRect> rects;
  for (const CGRect& r : rectsOf(data)) rects.push_back(convertRect_fromPageAtLeft(r, !right));
  selectNoRect();
  if (rects.empty()) return;
  setSelectPageState(kSelectMain);
  selectRects_isDigestStyle(rects, false);
  selectMainString_ = data->content();
  selectBeginPos_ = data->startPos();
  selectEndPos_ = data->endPos();
}

void ReadingView::changeSelectString_endPoint_beginPoint_aIsDigestStyle(bool strict, CGPoint end, CGPoint begin,
                                                                       bool digestStyle) {
  auto data = getSelectRectArrWithBeginPoint_andEndPoint_strictMode(begin, end, strict);
  if (!hasRects(data)) return;
  if (selectPageState_ == kSelectNone) setSelectPageState(kSelectMain);
  selectRects_isDigestStyle(rectsOf(data), digestStyle);
  if (selectPageState_ == kSelectNext)
    selectNextString_ = data->content();
  else if (selectPageState_ == kSelectPrev)
    selectPrveString_ = data->content();
  else
    selectMainString_ = data->content();
  if (selectPageState_ != kSelectNext) selectBeginPos_ = data->startPos();
  if (selectPageState_ != kSelectPrev) selectEndPos_ = data->endPos();
}

void ReadingView::selectByHoldPoint_movePoint_forImageBrowser(CGPoint hold, CGPoint move, const id& browser) {
  auto b = std::dynamic_pointer_cast<ReadingPageImageBrowser>(browser);
  if (!b) return;
  const bool right = doubleColumn_ && hold.x > bounds().size.width / 2;
  auto data = b->getSelectRectArrWithBeginPoint_andEndPoint(convertPoint_toPageAtLeft(hold, !right),
                                                            convertPoint_toPageAtLeft(move, !right));
  std::vector<CGRect> rects;
  for (const CGRect& r : rectsOf(data)) rects.push_back(convertRect_fromPageAtLeft(r, !right));
  if (rects.empty()) return;
  if (selectPageState_ == kSelectNone) setSelectPageState(kSelectMain);
  selectRects_isDigestStyle(rects, false);
  selectMainString_ = data->content();
  if (selectPageState_ != kSelectNext) selectBeginPos_ = data->startPos();
  if (selectPageState_ != kSelectPrev) selectEndPos_ = data->endPos();
}

bool ReadingView::allowMultiPageSelection() const { return reflow(); }

void ReadingView::invalidateSelectHoldPointTimer() {
  if (timer_) timer_->invalidate();
  timer_ = nullptr;
}

void ReadingView::startEdgeTimer(int transition, CGPoint hold, CGPoint move, bool digestStyle) {
  if (timer_ || !allowMultiPageSelection()) return;
  Weak<ReadingView> weak = std::static_pointer_cast<ReadingView>(self());
  timer_ = NSTimer::scheduledTimerWithTimeInterval_repeats_block(1.0, false, [weak, transition, hold, move, digestStyle](
                                                                               const Ref<NSTimer>&) {
    if (auto v = weak.lock()) v->runEdgeTransition(transition, hold, move, digestStyle);
  });
}

void ReadingView::turnWithoutAnimation(bool next) {
  if (reflow()) flipReadPageWithNext_WithAnimation(next, false);
}

void ReadingView::runEdgeTransition(int transition, CGPoint hold, CGPoint move, bool digestStyle) {
  timer_ = nullptr;
  auto d = dataSourceDelegate();
  const bool vertical = d && d->isVerticalWritingMode();
  const double w = bounds().size.width, hv = bounds().size.height;
  const CGPoint S = vertical ? CGPointMake(w - 1, 1) : CGPointMake(1, 1);
  const CGPoint E = vertical ? CGPointMake(1, hv - 1) : CGPointMake(w - 1, hv - 1);
  const bool strict = !digestStyle;
  switch (transition) {
    case kToNext: {
      auto main = getSelectRectArrWithBeginPoint_andEndPoint_strictMode(hold, E, strict);
      selectMainString_ = main ? main->content() : nullptr;
      for (auto& v : selectRectViews_) v->removeFromSuperview();
      selectEdgeLatch() = true;
      turnWithoutAnimation(true);
      setSelectPageState(kSelectNext);
      changeSelectString_endPoint_beginPoint_aIsDigestStyle(strict, move, S, digestStyle);
      break;
    }
    case kToPrev: {
      auto main = getSelectRectArrWithBeginPoint_andEndPoint_strictMode(S, hold, strict);
      selectMainString_ = main ? main->content() : nullptr;
      for (auto& v : selectRectViews_) v->removeFromSuperview();
      selectEdgeLatch() = true;
      turnWithoutAnimation(false);
      setSelectPageState(kSelectPrev);
      changeSelectString_endPoint_beginPoint_aIsDigestStyle(strict, E, move, digestStyle);
      break;
    }
    case kBackFromNext:
    case kBackFromPrev: {
      setSelectPageState(kSelectMain);
      auto& other = transition == kBackFromNext ? nextSelectRectViews_ : preSelectRectViews_;
      for (auto& v : other) v->removeFromSuperview();
      other.clear();
      for (auto& v : selectRectViews_) v->removeFromSuperview();
      selectRectViews_.clear();
      turnWithoutAnimation(transition == kBackFromPrev);
      changeSelectString_endPoint_beginPoint_aIsDigestStyle(strict, move, hold, digestStyle);
      break;
    }
  }
}

void ReadingView::selectByHoldPoint_movePoint_withDigestStyle(CGPoint hold, CGPoint move, bool digestStyle) {
  if (beginSign_) beginSign_->setHidden(digestStyle);
  if (endSign_) endSign_->setHidden(digestStyle);
  auto d = dataSourceDelegate();
  const bool vertical = d && d->isVerticalWritingMode();
  const double w = bounds().size.width, hv = bounds().size.height;
  const CGPoint S = vertical ? CGPointMake(w - 1, 1) : CGPointMake(1, 1);
  const CGPoint E = vertical ? CGPointMake(1, hv - 1) : CGPointMake(w - 1, hv - 1);
  auto first = slot(0);
  auto prevPage = first ? first->firstPage() : nullptr;
  auto lastPanel = spread() ? slot(3) : curPanel();
  auto curLast = lastPanel ? lastPanel->lastPage() : nullptr;

  auto s = setting();
  const bool sideways = !s || s->horizontalFlip();
  const double B = sideways ? QVLayoutBase::getValuebyIPhone_iPad(50, 80) : QVLayoutBase::getValuebyIPhone_iPad(80, 100);
  const double u = sideways ? move.x : move.y;
  const double L = sideways ? w : hv;
  const bool forward = vertical ? u < B : u + B > L;
  const bool backward = vertical ? u + B > L : u < B;

  bool beforeFirst = false, afterLast = false;
  if (forward || backward) {
    CGRect f, l;
    getFirstRect_lastRect(&f, &l);
    if (backward)
      beforeFirst = vertical ? (move.y < f.origin.y && move.x > f.origin.x + f.size.width)
                             : (move.y < f.origin.y + f.size.height && move.x < f.origin.x);
    if (forward)
      afterLast = vertical ? (move.y > l.origin.y + l.size.height && move.x < l.origin.x)
                           : (move.y > l.origin.y && move.x > l.origin.x + l.size.width);
  }

  CGPoint begin = hold, end = move;
  if (selectPageState_ == kSelectNext) {
    if (beforeFirst) return startEdgeTimer(kBackFromNext, hold, move, digestStyle);
    begin = S;
  } else if (selectPageState_ == kSelectPrev) {
    if (afterLast) return startEdgeTimer(kBackFromPrev, hold, move, digestStyle);
    begin = move;
    end = E;
  } else if (selectEdgeLatch()) {
    if (u > B + 10 && u + B + 10 < L) selectEdgeLatch() = false;
  } else if (afterLast && curLast && curLast->pageNumber().type == kReadingIndexPage && isSelectString()) {
    return startEdgeTimer(kToNext, hold, move, digestStyle);
  } else if (beforeFirst && prevPage && prevPage->pageNumber().type != kReadingIndexNone &&
             prevPage->pageNumber().type != kReadingIndexFirstPage && isSelectString()) {
    return startEdgeTimer(kToPrev, hold, move, digestStyle);
  }
  invalidateSelectHoldPointTimer();
  changeSelectString_endPoint_beginPoint_aIsDigestStyle(!digestStyle, end, begin, digestStyle);
}

void ReadingView::selectEnd() {
  if (!selectRectViews_.empty() || selectPageState_ == kSelectNone || selectPageState_ == kSelectMain) return;
  if (selectPageState_ == kSelectPrev)
    pageDown_locked(kReadingTurnSlide, true);
  else
    pageUp_locked(kReadingTurnSlide, true);
  setSelectPageState(kSelectMain);
}

// ---------------------------------------------------------------- queries

Ref<NSString> ReadingView::joinParts(const Ref<NSString>& a, const Ref<NSString>& b,
                                     const Ref<ReadingPanelPage>& first, const Ref<ReadingPanelPage>& second) {
  if (!a) return b;
  if (!b) return a;
  auto whole = [this](const Ref<ReadingPanelPage>& page) -> Ref<QVETextContentData> {
    if (!page) return nullptr;
    const CGRect r = page->bounds();
    return askText(page->pageNumber(), r.origin, CGPointMake(r.origin.x + r.size.width, r.origin.y + r.size.height),
                   true);
  };
  auto x = whole(first), y = whole(second);
  const bool joined = x && y && x->endPos().paraIndex == y->startPos().paraIndex &&
                      x->endPos().atomIndex == y->startPos().atomIndex;
  return joined ? NSString::stringWithFormat("%@%@", a, b) : NSString::stringWithFormat("%@\n%@", a, b);
}

Ref<NSString> ReadingView::selectString() {
  Ref<NSString> out;
  if (selectPageState_ == kSelectMain) {
    out = selectMainString_;
  } else if (selectPageState_ == kSelectNext) {
    auto first = slot(0);
    auto cur = curPanel();
    out = joinParts(selectMainString_, selectNextString_, first ? first->lastPage() : nullptr,
                    cur ? cur->firstPage() : nullptr);
  } else if (selectPageState_ == kSelectPrev) {
    auto cur = curPanel();
    auto last = panels_.empty() ? nullptr : panels_.back();
    out = joinParts(selectPrveString_, selectMainString_, cur ? cur->lastPage() : nullptr,
                    last ? last->firstPage() : nullptr);
  }
  return out ? out->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceAndNewlineCharacterSet()) : nullptr;
}

CGRect ReadingView::selectRect() const {
  if (selectRectViews_.empty()) {
    const CGPoint c = center();
    return CGRectMake(std::trunc(c.x), std::trunc(c.y), 1, 1);
  }
  double minX = bounds().size.width, minY = bounds().size.height, maxX = 0, maxY = 0;
  for (const auto& v : selectRectViews_) {
    const CGRect r = v->frame();
    minX = std::min(minX, r.origin.x);
    minY = std::min(minY, r.origin.y);
    maxX = std::max(maxX, r.origin.x + r.size.width);
    maxY = std::max(maxY, r.origin.y + r.size.height);
  }
  return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

bool ReadingView::selectTextContainsPoint(CGPoint point) const {
  auto cur = curPanel();
  const CGPoint q = cur ? convertPoint_toView(point, cur) : point;
  for (const auto& v : selectRectViews_)
    if (CGRectContainsPoint(CGRectInset(v->frame(), -20, -20), q)) return true;
  return false;
}

bool ReadingView::pointIsInBeginSelectView(CGPoint point) const {
  if (selectPageState_ == kSelectNext || !beginSign_) return false;
  auto d = dataSourceDelegate();
  const bool vertical = d && d->isVerticalWritingMode();
  auto cur = curPanel();
  const CGPoint q = cur ? convertPoint_toView(point, cur) : point;
  const CGRect f = beginSign_->frame();
  return inClosed(q.x, f.origin.x - 20, f.origin.x + f.size.width + 20 + (vertical ? 20 : 0)) &&
         inClosed(q.y, f.origin.y - 20 - (vertical ? 0 : 20), f.origin.y + f.size.height + 20);
}

bool ReadingView::pointIsInEndSelectView(CGPoint point) const {
  if (selectPageState_ == kSelectPrev || !endSign_) return false;
  auto d = dataSourceDelegate();
  const bool vertical = d && d->isVerticalWritingMode();
  auto cur = curPanel();
  const CGPoint q = cur ? convertPoint_toView(point, cur) : point;
  const CGRect f = endSign_->frame();
  return inClosed(q.x, f.origin.x - 20 - (vertical ? 20 : 0), f.origin.x + f.size.width + 20) &&
         inClosed(q.y, f.origin.y - 20, f.origin.y + f.size.height + 20 + (vertical ? 0 : 20));
}

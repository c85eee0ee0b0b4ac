#include "Classes/Reader/View/Header/ReadingPanel.h"

#include <cmath>

namespace {
ReadingPanel::PageFactory& pageFactory() {
  static ReadingPanel::PageFactory f;
  return f;
}
double clampZoom(double s) {
  if (!std::isfinite(s)) return ReadingPanel::kMinZoom;
  return std::min(ReadingPanel::kMaxZoom, std::max(ReadingPanel::kMinZoom, s));
}
double roundHalfAway(double v) { return std::round(v); }
}  // namespace

void ReadingPanel::setPageFactory(PageFactory factory) { pageFactory() = std::move(factory); }

Ref<ReadingPanel> ReadingPanel::initWithFrame_bookSetting(CGRect frame, const Ref<BookSetting>& setting) {
  UIView::initWithFrame(frame);
  bookSetting_ = setting;
  doInit();
  return std::static_pointer_cast<ReadingPanel>(self());
}


bool ReadingPanel::reflow() const { return bookSetting_ && bookSetting_->isReflow(); }
bool ReadingPanel::horizontal() const { return !bookSetting_ || bookSetting_->horizontalFlip(); }
bool ReadingPanel::continuous() const { return bookSetting_ && bookSetting_->continousPage(); }

void ReadingPanel::doInit() {
  setBackgroundColor(UIColor::clearColor());
  zoomScale_ = 1;
  pageSequence_ = 2;
  pageScroll_ = UIScrollView::alloc()->initWithFrame(bounds());
  if (!reflow()) pageScroll_->setDelegate(std::dynamic_pointer_cast<ReadingPanel>(self()));
  pageScroll_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  pageScroll_->setDecelerationRate(UIScrollViewDecelerationRateFast);
  pageScroll_->setScrollsToTop(false);
  pageScroll_->setDirectionalLockEnabled(true);
  bool cont = continuous();
  if (horizontal()) {
    pageScroll_->setShowsHorizontalScrollIndicator(!cont);
  } else {
    pageScroll_->setShowsVerticalScrollIndicator(!cont);
  }
  if (cont) pageScroll_->setClipsToBounds(false);
  addSubview(pageScroll_);
  scrollContent_ = UIView::new_()->initWithFrame(pageScroll_->bounds());
  scrollContent_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  scrollContent_->setBackgroundColor(UIColor::clearColor());
  pageScroll_->addSubview(scrollContent_);
  createMiddleView();
}

void ReadingPanel::setPageSequence(int32_t sequence) {
  pageSequence_ = sequence;
  setUserInteractionEnabled(sequence == 1);
}

void ReadingPanel::addPageByReadingIndex(const ReadingIndex& index) {
  auto self_ = std::static_pointer_cast<ReadingPanel>(self());
  Ref<ReadingPanelPage> page = pageFactory() ? pageFactory()(self_) : nullptr;
  if (!page) page = std::static_pointer_cast<ReadingPanelPage>(ReadingPanelPage::new_()->init());
  if (!page) return;
  scrollContent_->addSubview(page);
  pages_.push_back(page);
  page->setPageNumber(index);
}

void ReadingPanel::addReadingPage(const Ref<ReadingPanelPage>& page) {
  if (!page) return;
  scrollContent_->addSubview(page);
  pages_.push_back(page);
}

Ref<ReadingPanelPage> ReadingPanel::firstPage() const { return pages_.empty() ? nullptr : pages_.front(); }
Ref<ReadingPanelPage> ReadingPanel::lastPage() const {
  if (pages_.empty()) return nullptr;
  return pages_.size() >= 2 ? pages_[1] : pages_[0];
}
Ref<ReadingPanelPage> ReadingPanel::leftPage() const {
  return readingPageIsVerticalWritingMode() ? lastPage() : firstPage();
}
Ref<ReadingPanelPage> ReadingPanel::rightPage() const {
  return readingPageIsVerticalWritingMode() ? firstPage() : lastPage();
}
bool ReadingPanel::isErrorPanel() const {
  for (auto& p : pages_)
    if (p->pageNumber().type != 0) return false;
  return true;
}

CGPoint ReadingPanel::currentPageOffsetRatio() const {
  if (CGRectIsNull(pageBounds_) || pageBounds_.size.width <= 0 || pageBounds_.size.height <= 0) return CGPointZero;
  CGPoint o = pageBoundsOffset_;
  auto ratio = [&](double off, double len) {
    double r = -std::min(off, 0.0) / zoomScale_ / len;
    return std::min(1.0, std::max(0.0, r));
  };
  return CGPoint{ratio(o.x, pageBounds_.size.width), ratio(o.y, pageBounds_.size.height)};
}

CGSize ReadingPanel::actualLayoutSize() const {
  return continuous() ? scrollContent_->bounds().size : bounds().size;
}

CGSize ReadingPanel::actualLayoutSizeForScale(double scale) const {
  if (CGRectIsNull(pageBounds_)) return CGSizeZero;
  return CGSize{pageBounds_.size.width * scale, pageBounds_.size.height * scale};
}

void ReadingPanel::layoutPagesWithRedraw_scale_offsetRatio(bool redraw, const double* scale, const CGPoint* ratio) {
  CGSize size = bounds().size;
  double W = size.width, H = size.height;
  size_t n = pages_.size();
  bool v = readingPageIsVerticalWritingMode();
  pageBounds_ = CGRectNull;
  std::vector<CGRect> rects;
  if (n > 0) {
    double S = W / n;
    double x = v ? W - S : 0;
    if (reflow()) {
      for (auto& page : pages_) {
        CGRect r{{x, 0}, {S, H}};
        page->setFrame(CGRectIntegral(r));
        rects.push_back(r);
        pageBounds_ = CGRectUnion(pageBounds_, r);
        x += v ? -S : S;
      }
    } else {
      auto d = delegate();
      auto self_ = std::static_pointer_cast<ReadingPanel>(self());
      double R = H > 0 ? S / H : 0;
      for (size_t i = 0; i < n; ++i) {
        auto& page = pages_[i];
        double a = d ? d->readingPanel_pageAspectRatioForIndex(self_, page->pageNumber()) : 0;
        if (!(a > 0) || !std::isfinite(a)) a = H > 0 ? S / H : 1;
        double pw, ph;
        bool narrow = a < R;
        if (bookSetting_ && bookSetting_->pageScale() == 1) {
          pw = S;
          ph = S / a;
        } else if (narrow) {
          pw = H * a;
          ph = H;
        } else {
          pw = S;
          ph = S / a;
        }
        page->setFitScale(narrow ? (H > 0 ? ph / H : 1) : (S > 0 ? pw / S : 1));
        // Two pages meet at the middle; in vertical writing the first page
        // is the right one.
        bool leftOfMiddle = (i == 0) != v;
        double ox = n == 1 ? std::floor((S - pw) / 2) : (leftOfMiddle ? std::floor(S - pw) : 0);
        double oy = std::floor((H - ph) / 2);
        CGRect r{{x + ox, oy}, {pw, ph}};
        rects.push_back(r);
        pageBounds_ = CGRectUnion(pageBounds_, r);
        x += v ? -S : S;
      }
      // A page longer than the panel: the next panel shows its start, the
      // previous one its end.
      double shift = 0;
      if (horizontal() && pageBounds_.size.width > W) {
        if (pageSequence_ == 2) shift = -pageBounds_.origin.x;
        if (pageSequence_ == 0) shift = W - pageBounds_.size.width - pageBounds_.origin.x;
        for (auto& r : rects) r.origin.x += shift;
        pageBounds_.origin.x += shift;
      } else if (!horizontal() && pageBounds_.size.height > H) {
        if (pageSequence_ == 2) shift = -pageBounds_.origin.y;
        if (pageSequence_ == 0) shift = H - pageBounds_.size.height - pageBounds_.origin.y;
        for (auto& r : rects) r.origin.y += shift;
        pageBounds_.origin.y += shift;
      }
      for (size_t i = 0; i < n; ++i) pages_[i]->setFrame(CGRectIntegral(rects[i]));
      pageBounds_ = CGRectIntegral(pageBounds_);
    }
  }
  pageOrigBounds_ = rects;
  zoomScale_ = 1;
  pageBoundsOffset_ = CGRectIsNull(pageBounds_) ? CGPointZero : pageBounds_.origin;
  if (!reflow()) {
    CGRect pb = CGRectIsNull(pageBounds_) ? CGRectZero : pageBounds_;
    double s;
    CGPoint raw{};
    if (scale && ratio) {
      s = clampZoom(*scale);
      raw = CGPoint{-ratio->x * s * pb.size.width, -ratio->y * s * pb.size.height};
    } else {
      // The stored zoom is outside data: keep it inside the range.
      s = clampZoom(bookSetting_ ? bookSetting_->lastZoomFactor() : 1);
      if (pageSequence_ == 0) {
        raw = horizontal() ? CGPoint{-s * pb.size.width, 0} : CGPoint{0, -s * pb.size.height};
      }
    }
    CGPoint o = normalizeOffset_byScale(raw, s);
    zoomPageWithScale_offset_redraw(s, o, redraw);
    zoomScale_ = s;
    pageBoundsOffset_ = o;
  }
  layoutMiddleView();
}

CGPoint ReadingPanel::normalizeOffset_byScale(CGPoint o, double s) const {
  CGRect pb = CGRectIsNull(pageBounds_) ? CGRectZero : pageBounds_;
  CGSize size = bounds().size;
  auto axis = [](double x, double b, double W) {
    if (b < W) return (W - b) / 2;
    if (x > 0) return 0.0;
    if (W - x - b > 0) return W - b;
    return x;
  };
  double bw = pb.size.width * s, bh = pb.size.height * s;
  double x = bw < size.width ? (size.width - bw) / 2 : axis(o.x, bw, size.width);
  double y = bh <= size.height ? (size.height - bh) / 2 : axis(o.y, bh, size.height);
  return CGPoint{roundHalfAway(x), roundHalfAway(y)};
}

void ReadingPanel::zoomPageWithScale_offset_redraw(double s, CGPoint o, bool redraw) {
  CGRect pb = CGRectIsNull(pageBounds_) ? CGRectZero : pageBounds_;
  CGSize sv = pageScroll_->bounds().size;
  double cw = std::trunc(s * pb.size.width), ch = std::trunc(s * pb.size.height);
  double padX = 0, padY = 0;
  if (cw < sv.width) {
    padX = (sv.width - cw) / 2;
    cw = sv.width;
  }
  if (ch < sv.height) {
    padY = (sv.height - ch) / 2;
    ch = sv.height;
  }
  isChangingOffset_ = true;
  pageScroll_->setContentSize(continuous() ? sv : CGSize{cw, ch});
  scrollContent_->setFrame(CGRect{{0, 0}, {cw, ch}});
  pageScroll_->setContentOffset(CGPoint{std::trunc(padX - o.x), std::trunc(padY - o.y)});
  isChangingOffset_ = false;
  for (size_t i = 0; i < pages_.size() && i < pageOrigBounds_.size(); ++i) {
    const CGRect& r = pageOrigBounds_[i];
    pages_[i]->setFrame(CGRectIntegral(CGRect{{padX + (r.origin.x - pb.origin.x) * s, padY + (r.origin.y - pb.origin.y) * s},
                                              {r.size.width * s, r.size.height * s}}));
    pages_[i]->setUserScale(s);
  }
  if (!reflow()) refreshPageShadows();
  refreshPageVisibleFrame();
  if (redraw) {
    if (auto d = delegate()) d->readingPanelMoved(std::static_pointer_cast<ReadingPanel>(self()));
  }
}

CGAffineTransform ReadingPanel::transformForScale_offset(double s, CGPoint o2) const {
  CGRect pb = CGRectIsNull(pageBounds_) ? CGRectZero : pageBounds_;
  double z = zoomScale_;
  CGPoint o = pageBoundsOffset_;
  CGAffineTransform t = CGAffineTransformMakeTranslation(o2.x - o.x - (z - s) * pb.size.width / 2,
                                                         o2.y - o.y - (z - s) * pb.size.height / 2);
  return CGAffineTransformScale(t, s / z, s / z);
}

void ReadingPanel::animateZoomPageToScale_beginPoint_endPoint(double s, CGPoint b, CGPoint e) {
  double z = zoomScale_;
  CGPoint o = pageBoundsOffset_;
  CGPoint o2 = normalizeOffset_byScale(CGPoint{e.x - (s / z) * (b.x - o.x), e.y - (s / z) * (b.y - o.y)}, s);
  CGAffineTransform T = transformForScale_offset(s, o2);
  Weak<ReadingPanel> weak = std::static_pointer_cast<ReadingPanel>(self());
  auto settle = [weak, s, o2]() {
    auto p = weak.lock();
    if (!p) return;
    p->scrollContent_->setTransform(CGAffineTransformIdentity);
    p->zoomScale_ = s;
    p->pageBoundsOffset_ = o2;
    p->zoomPageWithScale_offset_redraw(s, o2, true);
    if (auto d = p->delegate()) d->readingPanel_didZoomPageToScale(p, s);
  };
  if (scrollContent_->transform() == T) {
    settle();
    return;
  }
  auto content = scrollContent_;
  UIView::animateWithDuration_delay_options_animations_completion(
      0.3, 0, UIViewAnimationOptionCurveEaseOut, [content, T]() { content->setTransform(T); },
      [settle](bool) { settle(); });
}

void ReadingPanel::makePageVisible_rect(const Ref<ReadingPanelPage>& page, CGRect rect) {
  if (!page || std::find(pages_.begin(), pages_.end(), page) == pages_.end()) return;
  CGRect r = page->convertRect_toView(rect, std::static_pointer_cast<UIView>(self()));
  if (CGRectContainsRect(bounds(), r)) return;
  CGPoint c{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
  CGPoint mid{bounds().size.width / 2, bounds().size.height / 2};
  animateZoomPageToScale_beginPoint_endPoint(zoomScale_, c, mid);
}

void ReadingPanel::onTwoFingerGesture(const Ref<UIGestureRecognizer>& g) {
  if (!g) return;
  auto me = std::static_pointer_cast<UIView>(self());
  auto state = g->state();
  bool live = state == UIGestureRecognizerStateBegan || state == UIGestureRecognizerStateChanged;
  double d = 0;
  CGPoint loc = g->locationInView(me);
  if (live) {
    if (g->numberOfTouches() != 2) {
      g->setEnabled(false);
      g->setEnabled(true);
      return;
    }
    CGPoint a = g->locationOfTouch_inView(0, me), b = g->locationOfTouch_inView(1, me);
    d = std::hypot(a.x - b.x, a.y - b.y);
  }
  auto step = PinchStep(pinch_, state, loc, d, zoomScale_);
  if (!step) return;
  const double a = *step;
  if (state == UIGestureRecognizerStateChanged) {
    CGRect pb = CGRectIsNull(pageBounds_) ? CGRectZero : pageBounds_;
    CGSize size = bounds().size;
    CGPoint o = pageBoundsOffset_;
    double x0 = loc.x - (pinch_.startCenter.x - o.x) * pinch_.scale;
    double y0 = loc.y - (pinch_.startCenter.y - o.y) * pinch_.scale;
    auto axis = [](double p0, double len, double W) {
      double gap = W - p0 - len;
      if (len > W) return p0 + (gap > 0 ? 1 : -1) * (2.0 / 3) * std::max({gap, p0, 0.0});
      return p0 + (gap - p0) / 3;
    };
    double x = axis(x0, a * pb.size.width, size.width);
    double y = axis(y0, a * pb.size.height, size.height);
    scrollContent_->setTransform(transformForScale_offset(a, CGPoint{x, y}));
  } else if (state == UIGestureRecognizerStateBegan) {
    updatePageBoundsOffset();
  } else {
    animateZoomPageToScale_beginPoint_endPoint(clampZoom(a), pinch_.startCenter, loc);
  }
}

void ReadingPanel::onDoubleTapGesture(const Ref<UIGestureRecognizer>& g) {
  if (!g) return;
  CGPoint loc = g->locationInView(std::static_pointer_cast<UIView>(self()));
  updatePageBoundsOffset();
  animateZoomPageToScale_beginPoint_endPoint(zoomScale_ > 1 ? 1 : 2, loc, loc);
}

void ReadingPanel::scrollPanelToOffset(CGPoint o) {
  CGPoint cur = pageScroll_->contentOffset();
  CGSize cs = pageScroll_->contentSize(), sv = pageScroll_->bounds().size;
  if (horizontal()) {
    if (cs.height > sv.height) cur.y = std::min(cs.height - sv.height, std::max(0.0, o.y));
  } else {
    if (cs.width > sv.width) cur.x = std::min(cs.width - sv.width, std::max(0.0, o.x));
  }
  isChangingOffset_ = true;
  pageScroll_->setContentOffset(cur);
  isChangingOffset_ = false;
  refreshPageVisibleFrame();
}

void ReadingPanel::updatePageBoundsOffset() {
  CGPoint c = pageScroll_->contentOffset();
  CGPoint o{-c.x, -c.y};
  if (!pages_.empty()) {
    double mx = INFINITY, my = INFINITY;
    for (auto& p : pages_) {
      mx = std::min(mx, p->frame().origin.x);
      my = std::min(my, p->frame().origin.y);
    }
    o.x += mx;
    o.y += my;
  }
  pageBoundsOffset_ = o;
}

void ReadingPanel::refreshPageVisibleFrame() {
  Ref<UIView> container = continuous() && superview() ? superview() : std::static_pointer_cast<UIView>(self());
  for (auto& p : pages_) p->setVisibleFrame(container->convertRect_toView(container->bounds(), p));
}

void ReadingPanel::refreshPageShadows() {
  for (auto& v : shadowImageViews_) v->removeFromSuperview();
  shadowImageViews_.clear();
  std::vector<CGRect> frames;
  for (auto& p : pages_)
    if (p->state() != kReadingPanelPageFailed) frames.push_back(p->frame());
  if (frames.empty()) return;
  auto img = [](const char* name) { return UIImage::imageNamed(NSString::stringWithUTF8String(name)); };
  Ref<UIImage> l = img("page_shadow_l"), t = img("page_shadow_t"), r = img("page_shadow_r"), b = img("page_shadow_b"),
               tl = img("page_shadow_tl"), tr = img("page_shadow_tr"), br = img("page_shadow_br"),
               bl = img("page_shadow_bl");
  double s = std::trunc((l ? l->size().width : 0) * zoomScale_);
  auto piece = [&](const Ref<UIImage>& image, CGRect f) {
    auto v = UIImageView::new_()->initWithFrame(f);
    v->setContentMode(UIViewContentModeScaleToFill);
    v->setImage(image);
    scrollContent_->addSubview(v);
    shadowImageViews_.push_back(v);
  };
  auto TL = [&](CGRect f) { piece(tl, {{f.origin.x - s, f.origin.y - s}, {s, s}}); };
  auto TOP = [&](CGRect f) { piece(t, {{f.origin.x, f.origin.y - s}, {f.size.width, s}}); };
  auto TR = [&](CGRect f) { piece(tr, {{f.origin.x + f.size.width, f.origin.y - s}, {s, s}}); };
  auto RIGHT = [&](CGRect f) { piece(r, {{f.origin.x + f.size.width, f.origin.y}, {s, f.size.height}}); };
  auto BR = [&](CGRect f) { piece(br, {{f.origin.x + f.size.width, f.origin.y + f.size.height}, {s, s}}); };
  auto BOTTOM = [&](CGRect f) { piece(b, {{f.origin.x, f.origin.y + f.size.height}, {f.size.width, s}}); };
  auto BL = [&](CGRect f) { piece(bl, {{f.origin.x - s, f.origin.y + f.size.height}, {s, s}}); };
  auto LEFT = [&](CGRect f) { piece(l, {{f.origin.x - s, f.origin.y}, {s, f.size.height}}); };
  if (frames.size() == 1 || (frames[0].origin.y == frames[1].origin.y && frames[0].size.height == frames[1].size.height)) {
    CGRect u = frames[0];
    for (auto& f : frames) u = CGRectUnion(u, f);
    TL(u), TOP(u), TR(u), RIGHT(u), BR(u), BOTTOM(u), BL(u), LEFT(u);
    return;
  }
  CGRect p1 = frames[0], p2 = frames[1];
  TL(p1), TOP(p1), BOTTOM(p1), BL(p1), LEFT(p1);
  TOP(p2), TR(p2), RIGHT(p2), BR(p2), BOTTOM(p2);
  double dTop = std::fabs(p1.origin.y - p2.origin.y);
  double dBottom = std::fabs((p1.origin.y + p1.size.height) - (p2.origin.y + p2.size.height));
  if (p1.size.height > p2.size.height) {
    TR(p1);
    piece(r, {{p1.origin.x + p1.size.width, p1.origin.y}, {s, dTop}});
    piece(r, {{p1.origin.x + p1.size.width, p1.origin.y + p1.size.height - dBottom}, {s, dBottom}});
    BR(p1);
  } else {
    TL(p2);
    piece(l, {{p2.origin.x - s, p2.origin.y}, {s, dTop}});
    piece(l, {{p2.origin.x - s, p2.origin.y + p2.size.height - dBottom}, {s, dBottom}});
    BL(p2);
  }
}

CGPoint ReadingPanel::normalizeScrollOffset(CGPoint o) const {
  CGSize cs = pageScroll_->contentSize(), sv = pageScroll_->bounds().size;
  if (cs.width > sv.width) o.x = std::min(cs.width - sv.width, std::max(0.0, o.x));
  if (cs.height > sv.height) o.y = std::min(cs.height - sv.height, std::max(0.0, o.y));
  return o;
}

void ReadingPanel::panPageAtState_force(int64_t state, bool force) {
  bool h = horizontal();
  CGPoint before = pageScroll_->contentOffset();
  CGSize cs = pageScroll_->contentSize(), sv = pageScroll_->bounds().size;
  double mx = cs.width - sv.width, my = cs.height - sv.height;
  CGPoint t = before;
  if (mx <= 0) t.x = std::trunc(mx / 2);
  if (my <= 0) t.y = std::trunc(my / 2);
  double c = h ? before.x : before.y;
  double m = h ? mx : my;
  auto d = delegate();
  CGPoint po = d ? d->readingPanelPanOffset() : CGPointZero;
  double p = h ? po.x : po.y;
  bool cont = continuous();
  bool atStart = c < 0 && (cont || dragFromPrev_);
  bool atEnd = c > m && (cont || dragFromNext_);
  double& ta = h ? t.x : t.y;
  bool changed = true;
  if (atStart) {
    ta = 0;
  } else if (atEnd) {
    ta = m;
  } else if (p == 0) {
    changed = force;
  } else if (p > 0) {
    ta = ta - std::min(p, c);
  } else {
    ta = ta + std::min(-p, m - c);
  }
  isChangingOffset_ = true;
  pageScroll_->setContentOffset(t);
  isChangingOffset_ = false;
  if (!changed) return;
  panOffset_.x += t.x - before.x;
  panOffset_.y += t.y - before.y;
  double q = h ? panOffset_.x : panOffset_.y;
  if (!cont && ((q < 0 && dragFromPrev_) || (q > 0 && dragFromNext_))) q = 0;
  CGPoint pt = dragBeginPoint_;
  if (h)
    pt.x += q;
  else
    pt.y += q;
  if (d) d->readingPanelPanPageAtState_point(state, pt);
}

bool ReadingPanel::readingPageIsReflow() const { return reflow(); }
bool ReadingPanel::readingPageIsVerticalWritingMode() const {
  auto d = delegate();
  return d && d->readingPanelIsVerticalWritingMode();
}
double ReadingPanel::readingPageCurrentLineGap() const {
  auto d = delegate();
  return d ? d->readingPanelCurrentLineGap() : 0;
}
bool ReadingPanel::isFullscreenSpread(const Ref<ReadingPanelPage>& page) const {
  auto d = delegate();
  return d && d->isFullscreenSpread(page);
}
void ReadingPanel::readingPageLoadFail(const Ref<ReadingPanelPage>&) {
  if (!reflow()) refreshPageShadows();
}

void ReadingPanel::scrollViewWillBeginDragging(const Ref<UIScrollView>& sv) {
  isDragging_ = true;
  panOffset_ = CGPointZero;
  CGPoint c = sv->contentOffset();
  double off = horizontal() ? c.x : c.y;
  double vis = horizontal() ? sv->bounds().size.width : sv->bounds().size.height;
  double len = horizontal() ? sv->contentSize().width : sv->contentSize().height;
  dragFromPrev_ = off <= 0;
  dragFromNext_ = off + vis >= len;
  auto recognizers = sv->gestureRecognizers();
  if (recognizers && recognizers->count() > 0) {
    auto g = std::dynamic_pointer_cast<UIGestureRecognizer>(recognizers->lastObject());
    if (g) dragBeginPoint_ = g->locationInView(superview());
  }
  if (auto d = delegate()) d->readingPanelPanPageAtState_point(1, dragBeginPoint_);
}

void ReadingPanel::scrollViewDidScroll(const Ref<UIScrollView>& sv) {
  if (!isDragging_ || isChangingOffset_) return;
  panPageAtState_force(2, false);
  if (auto d = delegate()) d->readingPanel_didScrollToOffset(std::static_pointer_cast<ReadingPanel>(self()), sv->contentOffset());
}

void ReadingPanel::scrollViewWillEndDragging_withVelocity_targetContentOffset(const Ref<UIScrollView>& sv, CGPoint,
                                                                             CGPoint* target) {
  auto d = delegate();
  CGPoint p = d ? d->readingPanelPanOffset() : CGPointZero;
  if (target && (continuous() || p.x != 0 || p.y != 0)) *target = normalizeScrollOffset(sv->contentOffset());
}

void ReadingPanel::scrollViewDidEndDragging_willDecelerate(const Ref<UIScrollView>&, bool decelerate) {
  panPageAtState_force(3, true);
  isDragging_ = false;
  if (!decelerate) {
    updatePageBoundsOffset();
    refreshPageVisibleFrame();
    if (auto d = delegate()) d->readingPanelMoved(std::static_pointer_cast<ReadingPanel>(self()));
  }
}

void ReadingPanel::scrollViewWillBeginDecelerating(const Ref<UIScrollView>& sv) {
  auto d = delegate();
  CGPoint p = d ? d->readingPanelPanOffset() : CGPointZero;
  if (continuous() || p.x != 0 || p.y != 0) sv->setContentOffset_animated(normalizeScrollOffset(sv->contentOffset()), true);
}

void ReadingPanel::scrollViewDidEndDecelerating(const Ref<UIScrollView>&) {
  updatePageBoundsOffset();
  refreshPageVisibleFrame();
  if (auto d = delegate()) d->readingPanelMoved(std::static_pointer_cast<ReadingPanel>(self()));
}

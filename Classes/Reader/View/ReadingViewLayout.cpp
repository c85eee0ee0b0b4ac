#include <cmath>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Reader/View/Header/ReadingView.h"

void ReadingView::onUpdateUserPageLayout() {
  if (reflow()) {
    panelGap_ = 0;
  } else if (continuous()) {
    panelGap_ = QVLayoutBase::getValuebyIPhone_iPad(10, 20);
  } else {
    panelGap_ = QVLayoutBase::getValuebyIPhone_iPad(20, 40);
  }
}

std::vector<CGRect> ReadingView::relayoutFrames(CGPoint offset) const {
  std::vector<CGRect> frames(panels_.size());
  if (panels_.empty()) return frames;
  CGSize b = bounds().size;
  double g = scaledGap();
  CGPoint add = continuous() ? continousPageOffset_ : CGPointZero;
  auto size = [&](size_t i) { return panels_[i]->actualLayoutSize(); };
  CGPoint p;
  if (horizontal() && !vertical()) {
    p = {offset.x - (size(0).width + g), offset.y};
    for (size_t i = 0; i < panels_.size(); ++i) {
      if (i > 0) p.x += size(i - 1).width + g;
      frames[i] = {{p.x + add.x, p.y + add.y}, b};
    }
  } else if (horizontal()) {
    p = {offset.x + (panels_.size() > 1 ? size(1).width : 0) + g, offset.y};
    for (size_t i = 0; i < panels_.size(); ++i) {
      if (i > 0) p.x -= size(i).width + g;
      frames[i] = {{p.x + add.x, p.y + add.y}, b};
    }
  } else {
    p = {offset.x, offset.y - (size(0).height + g)};
    for (size_t i = 0; i < panels_.size(); ++i) {
      if (i > 0) p.y += size(i - 1).height + g;
      frames[i] = {{p.x + add.x, p.y + add.y}, b};
    }
  }
  return frames;
}

void ReadingView::reLayoutWithAnimateTime_withLength_reLayoutPanel_withCompletion(double time, double length,
                                                                                  bool relayoutPanels,
                                                                                  std::function<void()> completion) {
  CGPoint o = horizontal() ? CGPoint{length, 0} : CGPoint{0, length};
  reLayoutWithAnimateTime_withOffset_reLayoutPanel_withCompletion(time, o, relayoutPanels, std::move(completion));
}

void ReadingView::reLayoutWithAnimateTime_withOffset_reLayoutPanel_withCompletion(double time, CGPoint offset,
                                                                                  bool relayoutPanels,
                                                                                  std::function<void()> completion) {
  if (reflow() || panels_.size() < 3) return;
  bool cont = continuous();
  if (cont) relayoutPanels = false;
  offset = CGPoint{std::trunc(offset.x), std::trunc(offset.y)};
  auto me = std::static_pointer_cast<ReadingView>(self());
  auto relaySides = [](const std::vector<Ref<ReadingPanel>>& ps) {
    for (size_t i = 0; i < ps.size(); ++i) {
      ps[i]->setPageSequence(int32_t(i));
      if (i == 0 || i == 2) ps[i]->layoutPagesWithDefaultScale();
    }
  };
  if (time <= 0) {
    auto frames = relayoutFrames(offset);
    for (size_t i = 0; i < panels_.size(); ++i) {
      panels_[i]->setFrame(frames[i]);
      panels_[i]->setPageSequence(int32_t(i));
    }
    if (relayoutPanels) relaySides(panels_);
    updateAllPanelSize();
    if (completion) completion();
    return;
  }
  Weak<ReadingView> weak = me;
  UIView::animateWithDuration_delay_options_animations_completion(
      time, 0,
      UIViewAnimationOptionCurveEaseOut | UIViewAnimationOptionAllowUserInteraction |
          UIViewAnimationOptionAllowAnimatedContent,
      [weak, offset, cont]() {
        auto v = weak.lock();
        if (!v) return;
        auto frames = v->relayoutFrames(offset);
        if (cont && v->normalizeContinousLayoutWithFrames(frames)) return;
        for (size_t i = 0; i < v->panels_.size(); ++i) v->panels_[i]->setFrame(frames[i]);
      },
      [weak, relayoutPanels, cont, relaySides, completion](bool) {
        auto v = weak.lock();
        if (!v) return;
        if (relayoutPanels) relaySides(v->panels_);
        if (cont && v->panels_.size() > 1) {
          v->continousPageOffset_ = v->panels_[1]->frame().origin;
          for (auto& p : v->panels_) p->onContinousPositionChanged();
          v->tryLoadAllImageWithAsync(true);
        }
        if (completion) completion();
      });
}

void ReadingView::hiddenLayoutToNext(bool toNext) {
  if (panels_.size() != 3) return;
  CGSize b = bounds().size;
  auto old = toNext ? panels_[0] : panels_[2];
  auto fresh = toNext ? panels_[2] : panels_[0];
  if (auto sup = old->superview()) sup->bringSubviewToFront(old);
  old->setFrame(CGRect{{0, 0}, b});
  curPanel()->setFrame(CGRect{{0, 0}, b});
  fresh->setFrame(CGRect{{b.width + panelGap_, 0}, b});
  Weak<ReadingView> weak = std::static_pointer_cast<ReadingView>(self());
  UIView::animateWithDuration_animations_completion(
      0.2, [old]() { old->setAlpha(0); },
      [weak, old](bool) {
        if (auto v = weak.lock()) v->reLayoutWithAnimateTime_withLength_reLayoutPanel_withCompletion(0, 0, true, nullptr);
        old->setAlpha(1);
      });
}

CGRect ReadingView::currentPanelBoundsWithOffset(CGPoint point) {
  CGPoint o{std::trunc(point.x), std::trunc(point.y)};
  auto d = dataSourceDelegate();
  if (d && d->isContinousPage()) o = CGPoint{o.x + continousPageOffset_.x, o.y + continousPageOffset_.y};
  auto c = curPanel();
  return CGRect{o, c ? c->actualLayoutSize() : CGSizeZero};
}

void ReadingView::updateAllPanelSize() {
  if (panels_.empty()) {
    allPanelSize_ = CGSizeZero;
    return;
  }
  CGRect u = panels_[0]->frame();
  for (auto& p : panels_) u = CGRectUnion(u, CGRect{p->frame().origin, p->actualLayoutSize()});
  allPanelSize_ = u.size;
}

CGSize ReadingView::allPanelSizeForScale(double scale) const {
  double g = panelGap_ * scale;
  double sum = 0, most = 0;
  for (auto& p : panels_) {
    CGSize s = p->actualLayoutSizeForScale(scale);
    sum += horizontal() ? s.width : s.height;
    most = std::max(most, horizontal() ? s.height : s.width);
  }
  sum += 2 * g;
  return horizontal() ? CGSize{sum, most} : CGSize{most, sum};
}

void ReadingView::makePanelAtPointAsCurrent(CGPoint point) {
  auto cur = curPanel();
  if (!cur || panels_.size() < 3) return;
  CGPoint o = cur->frame().origin;
  continousPageOffset_ = o;
  CGSize s = cur->actualLayoutSize();
  double g = scaledGap();
  int dir = 0;  // 1 forwards, -1 backwards
  if (horizontal()) {
    if (point.x < o.x) {
      continousPageOffset_.x -= panels_[0]->actualLayoutSize().width + g;
      dir = vertical() ? 1 : -1;
    } else if (point.x > o.x + s.width) {
      continousPageOffset_.x += panels_[1]->actualLayoutSize().width + g;
      dir = vertical() ? -1 : 1;
    }
  } else {
    if (point.y < o.y) {
      continousPageOffset_.y -= panels_[0]->actualLayoutSize().height + g;
      dir = -1;
    } else if (point.y > o.y + s.height) {
      continousPageOffset_.y += panels_[1]->actualLayoutSize().height + g;
      dir = 1;
    }
  }
  if (dir != 0) turnPageToNext_withStyle_andTime_locked(dir > 0, kReadingTurnJump, 0, false);
}

void ReadingView::normalizeContinousLayout() {
  std::vector<CGRect> frames;
  for (auto& p : panels_) frames.push_back(p->frame());
  normalizeContinousLayoutWithFrames(frames);
}

bool ReadingView::normalizeContinousLayoutWithFrames(const std::vector<CGRect>& frames) {
  if (horizontal()) return false;
  double shift = 0;
  double h = bounds().size.height;
  for (size_t i = 0; i < panels_.size() && i < frames.size(); ++i) {
    bool first = false, end = false;
    for (auto& page : panels_[i]->readingPages()) {
      first |= page->pageNumber().type == kReadingIndexFirstPage;
      end |= page->pageNumber().type == kReadingIndexBookEnd;
    }
    double y = frames[i].origin.y;
    if (first && y > 0) {
      shift = -y;
      break;
    }
    double ph = panels_[i]->actualLayoutSize().height;
    if (end && y + ph < h) {
      shift = h - y - ph;
      break;
    }
  }
  if (shift == 0) return false;
  for (size_t i = 0; i < panels_.size() && i < frames.size(); ++i)
    panels_[i]->setFrame(CGRectOffset(frames[i], 0, shift));
  return true;
}

void ReadingView::onTwoFingerGesture(const Ref<UIGestureRecognizer>& g) {
  if (panels_.size() != 3) return;
  if (continuous())
    selfOnTwoFingerGesture(g);
  else
    curPanel()->onTwoFingerGesture(g);
}

void ReadingView::onDoubleTapGesture(const Ref<UIGestureRecognizer>& g) {
  if (panels_.size() != 3) return;
  if (continuous())
    selfOnDoubleTapGesture(g);
  else
    curPanel()->onDoubleTapGesture(g);
}

CGAffineTransform ReadingView::transformForScale_offset(double s, CGPoint o) const {
  double r = s / pageZoomScale_;
  CGSize b = bounds().size;
  CGPoint P = pageBoundsOffset_;
  CGAffineTransform t = CGAffineTransformMakeTranslation(o.x - r * (P.x - b.width / 2) - b.width / 2,
                                                         o.y - r * (P.y - b.height / 2) - b.height / 2);
  return CGAffineTransformScale(t, r, r);
}

CGPoint ReadingView::normalizeOffset_byScale(CGPoint o, double s) const {
  CGSize b = bounds().size;
  double W = allPanelSize_.width * s / pageZoomScale_, H = allPanelSize_.height * s / pageZoomScale_;
  auto axis = [](double x, double len, double vis, bool centreEqual) {
    if (len < vis || (centreEqual && len <= vis)) return (vis - len) / 2;
    if (x > 0) return 0.0;
    if (vis - x - len > 0) return vis - len;
    return x;
  };
  return CGPoint{std::round(axis(o.x, W, b.width, false)), std::round(axis(o.y, H, b.height, true))};
}

CGPoint ReadingView::normalizeScrollOffset(CGPoint o) const {
  CGSize b = bounds().size;
  if (allPanelSize_.width > b.width) o.x = std::min(allPanelSize_.width - b.width, std::max(0.0, o.x));
  if (allPanelSize_.height > b.height) o.y = std::min(allPanelSize_.height - b.height, std::max(0.0, o.y));
  return o;
}

void ReadingView::updatePageBoundsOffset() {
  if (panels_.empty()) return;
  auto p = (horizontal() && vertical()) ? panels_.back() : panels_.front();
  pageBoundsOffset_ = p->frame().origin;
}

void ReadingView::selfOnTwoFingerGesture(const Ref<UIGestureRecognizer>& g) {
  if (!g) return;
  auto me = std::static_pointer_cast<UIView>(self());
  auto state = g->state();
  bool live = state == UIGestureRecognizerStateBegan || state == UIGestureRecognizerStateChanged;
  CGPoint loc = g->locationInView(me);
  double d = 0;
  if (live) {
    if (g->numberOfTouches() != 2) {
      g->setEnabled(false);
      g->setEnabled(true);
      return;
    }
    CGPoint a = g->locationOfTouch_inView(0, me), b = g->locationOfTouch_inView(1, me);
    d = std::hypot(a.x - b.x, a.y - b.y);
  }
  const double z = pageZoomScale_;
  auto step = PinchStep(pinch_, state, loc, d, z);
  if (!step) return;
  const double s = *step;
  CGSize b = bounds().size;
  if (state == UIGestureRecognizerStateChanged) {
    CGPoint P = pageBoundsOffset_, C = pinch_.startCenter;
    double gs = pinch_.scale;
    CGPoint o{loc.x - (C.x - P.x) * gs, loc.y - (C.y - P.y) * gs};
    auto axis = [](double p0, double len, double vis) {
      double R = vis - p0 - len;
      if (len > vis) return (R > 0 ? 1 : -1) * std::max({R, p0, 0.0}) * 2 / 3;
      return (R - p0) / 3;
    };
    double dx = axis(o.x, s * allPanelSize_.width / z, b.width);
    double dy = axis(o.y, s * allPanelSize_.height / z, b.height);
    panelContainer_->setTransform(transformForScale_offset(s, CGPoint{o.x + dx, o.y + dy}));
  } else if (state == UIGestureRecognizerStateBegan) {
    makePanelAtPointAsCurrent(loc);
    updatePageBoundsOffset();
  } else {
    animateZoomPageToScale_beginPoint_endPoint(std::min(16.0, std::max(1.0, s)), pinch_.startCenter, loc);
  }
}

void ReadingView::selfOnDoubleTapGesture(const Ref<UIGestureRecognizer>& g) {
  if (!g) return;
  CGPoint loc = g->locationInView(std::static_pointer_cast<UIView>(self()));
  makePanelAtPointAsCurrent(loc);
  updatePageBoundsOffset();
  animateZoomPageToScale_beginPoint_endPoint(pageZoomScale_ > 1 ? 1 : 2, loc, loc);
}

void ReadingView::animateZoomPageToScale_beginPoint_endPoint(double s, CGPoint b, CGPoint e) {
  double z = pageZoomScale_;
  CGPoint P = pageBoundsOffset_;
  CGPoint o = normalizeOffset_byScale(CGPoint{e.x - s / z * (b.x - P.x), e.y - s / z * (b.y - P.y)}, s);
  CGAffineTransform T = transformForScale_offset(s, o);
  Weak<ReadingView> weak = std::static_pointer_cast<ReadingView>(self());
  auto finish = [weak, s, o, e]() {
    auto v = weak.lock();
    if (!v) return;
    v->panelContainer_->setTransform(CGAffineTransformIdentity);
    v->zoomPageWithScale_offset_redraw(s, o, true);
    v->makePanelAtPointAsCurrent(e);
  };
  if (panelContainer_->transform() == T) {
    finish();
    return;
  }
  auto c = panelContainer_;
  UIView::animateWithDuration_delay_options_animations_completion(
      0.3, 0, UIViewAnimationOptionCurveEaseOut, [c, T]() { c->setTransform(T); }, [finish](bool) { finish(); });
}

void ReadingView::zoomPageWithScale_offset_redraw(double s, CGPoint o, bool) {
  for (auto& p : panels_) p->layoutPagesWithScale_offsetRatio_redraw(s, CGPointZero, false);
  double r = s / pageZoomScale_;
  CGPoint C = continousPageOffset_, P = pageBoundsOffset_;
  pageZoomScale_ = s;
  reLayoutWithAnimateTime_withOffset(0, CGPoint{o.x - r * (P.x - C.x) - C.x, o.y - r * (P.y - C.y) - C.y});
  updatePageBoundsOffset();
  for (auto& p : panels_) p->refreshPageVisibleFrame();
  tryLoadAllImageWithAsync(true);
}

void ReadingView::makePageVisible_rect(const Ref<UIView>& view, CGRect rect) {
  if (!view) return;
  CGRect r = view->convertRect_toView(rect, std::static_pointer_cast<UIView>(self()));
  if (CGRectContainsRect(bounds(), r)) return;
  CGPoint c{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
  animateZoomPageToScale_beginPoint_endPoint(pageZoomScale_, c, CGPoint{bounds().size.width / 2, bounds().size.height / 2});
}

CGPoint ReadingView::readingPanelPanOffset() {
  if (panels_.size() > 2) return curPanel() ? curPanel()->frame().origin : CGPointZero;
  return CGPointZero;
}

double ReadingView::readingPanel_pageAspectRatioForIndex(const Ref<ReadingPanel>&, const ReadingIndex& index) {
  if (!reflow()) {
    if (auto d = dataSourceDelegate()) {
      double a = d->readingView_pageAspectRatioForIndex(std::static_pointer_cast<ReadingView>(self()), index);
      if (a > 0 && std::isfinite(a)) return a;
    }
  }
  CGSize b = bounds().size;
  if (b.height <= 0) return 1;
  return doubleColumn_ ? b.width / b.height / 2 : b.width / b.height;
}

void ReadingView::readingPanel_didZoomPageToScale(const Ref<ReadingPanel>& panel, double s) {
  if (panel != curPanel()) return;
  if (auto st = setting()) st->setLastZoomFactor(s);
  pageZoomScale_ = s;
  reHighLightString();
  for (auto& p : panels_)
    if (p != panel) p->layoutPagesWithDefaultScale();
}

void ReadingView::readingPanel_didScrollToOffset(const Ref<ReadingPanel>& panel, CGPoint o) {
  if (panel != curPanel()) return;
  for (auto& p : panels_)
    if (p != panel) p->scrollPanelToOffset(o);
}

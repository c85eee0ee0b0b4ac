// The page view controller: sets of page controllers, the curl's straight
// fold on the clock, its pan and tap, and the paging scroll view of the
// scroll style.
#include <algorithm>
#include <cmath>

#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIPageViewController.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/UIKit/Source/Internal.h"

namespace {

constexpr double kFrame = 1.0 / 60;
constexpr double kTurnDuration = 0.4;
constexpr double kFlingSpeed = 300;  // points a second along the turn
constexpr CGFloat kEdgeZone = 0.2;   // of the width, each side, for taps

// The controller's view: its tap only takes the outer zones, so taps in
// the middle stay with the views around it.
class PageContainerView : public UIView {
  NS_CLASS(PageContainerView, UIView)
 public:
  Weak<UIGestureRecognizer> tap;
  bool gestureRecognizerShouldBegin(const Ref<UIGestureRecognizer>& r) override {
    if (r == tap.lock()) {
      const CGFloat x = r->locationInView(ref()).x, w = bounds().size.width;
      return x < w * kEdgeZone || x > w * (1 - kEdgeZone);
    }
    return UIView::gestureRecognizerShouldBegin(r);
  }
  void layoutSubviews() override {
    if (auto c = std::dynamic_pointer_cast<UIPageViewController>(viewDelegate().lock())) c->layoutPages();
  }
};

// The scroll style's pager: it tells its controller of moves and rests
// itself, because the app may take its delegate.
class PageScrollView : public UIScrollView {
  NS_CLASS(PageScrollView, UIScrollView)
 public:
  Weak<UIPageViewController> owner;

 protected:
  void contentOffsetDidChange() override {
    if (auto o = owner.lock()) o->scrollMoved();
  }
  void scrollingDidSettle() override {
    if (auto o = owner.lock()) o->scrollSettled();
  }
};

Ref<NSArray> ArrayOf(const std::vector<Ref<UIViewController>>& v) {
  std::vector<id> out(v.begin(), v.end());
  return NSArray::arrayWithVector(std::move(out));
}

}  // namespace

Ref<UIPageViewController> UIPageViewController::initWithTransitionStyle_navigationOrientation_options(
    UIPageViewControllerTransitionStyle style, UIPageViewControllerNavigationOrientation orientation,
    const Ref<NSDictionary>& options) {
  style_ = style;
  orientation_ = orientation;
  if (options) {
    if (auto n = as<NSNumber>(options->objectForKey(UIPageViewControllerOptionSpineLocationKey))) {
      const NSInteger s = n->integerValue();
      if (s >= UIPageViewControllerSpineLocationMin && s <= UIPageViewControllerSpineLocationMax)
        spine_ = static_cast<UIPageViewControllerSpineLocation>(s);
    }
    if (auto n = as<NSNumber>(options->objectForKey(UIPageViewControllerOptionInterPageSpacingKey)))
      spacing_ = std::max<CGFloat>(0, n->doubleValue());
  }
  if (style_ == UIPageViewControllerTransitionStyleScroll) spine_ = UIPageViewControllerSpineLocationNone;
  return self();
}

void UIPageViewController::registerMethods(NSMethodTable& t) {
  t.add("handlePan:", &UIPageViewController::handlePan);
  t.add("handleTap:", &UIPageViewController::handleTap);
}

void UIPageViewController::loadView() {
  auto v = PageContainerView::alloc();
  v->initWithFrame(UIScreen::mainScreen()->bounds());
  v->setClipsToBounds(true);
  setView(v);
  if (style_ == UIPageViewControllerTransitionStylePageCurl) {
    pan_ = UIPanGestureRecognizer::new_();
    pan_->addTarget_action(self(), "handlePan:");
    pan_->setMaximumNumberOfTouches(1);
    v->addGestureRecognizer(pan_);
    tap_ = UITapGestureRecognizer::new_();
    tap_->addTarget_action(self(), "handleTap:");
    v->addGestureRecognizer(tap_);
    v->tap = tap_;
  } else {
    auto s = PageScrollView::alloc();
    s->initWithFrame(v->bounds());
    s->owner = std::static_pointer_cast<UIPageViewController>(self());
    s->setPagingEnabled(true);
    s->setShowsHorizontalScrollIndicator(false);
    s->setShowsVerticalScrollIndicator(false);
    s->setScrollsToTop(false);
    s->setDirectionalLockEnabled(true);
    scroll_ = s;
    v->addSubview(s);
  }
  // A set given before the view existed shows now.
  auto set = shown_;
  install(set);
  layoutPages();
}

Ref<NSArray> UIPageViewController::gestureRecognizers() {
  view();
  if (style_ != UIPageViewControllerTransitionStylePageCurl) return NSArray::array();
  return NSArray::of({pan_, tap_});
}

Ref<NSArray> UIPageViewController::viewControllers() const { return ArrayOf(shown_); }

Ref<NSArray> UIPageViewController::shownChildren() const {
  auto out = NSMutableArray::array();
  for (auto& c : shown_)
    if (c->isViewLoaded() && c->view()->superview()) out->addObject(c);
  return out;
}

CGFloat UIPageViewController::foldFraction() const {
  if (!turn_.active || turn_.width <= 0) return 1;
  return turn_.d / turn_.width;
}

bool UIPageViewController::checkCount(size_t n, bool animated) const {
  size_t want = 1;
  if (style_ == UIPageViewControllerTransitionStylePageCurl) {
    if (spine_ == UIPageViewControllerSpineLocationMid) want = 2;
    else if (doubleSided_ && animated) want = 2;
    else if (doubleSided_ && n == 2) want = 2;
  }
  if (n == want) return true;
  ProgrammingFaults::report("uikit", "the page view controller takes " + std::to_string(want) + " controllers for this set, not " +
                                         std::to_string(n));
  return false;
}

CGRect UIPageViewController::pageFrame(size_t index, size_t count) const {
  const CGRect b = isViewLoaded() ? const_cast<UIPageViewController*>(this)->view()->bounds() : UIScreen::mainScreen()->bounds();
  if (style_ == UIPageViewControllerTransitionStylePageCurl && spine_ == UIPageViewControllerSpineLocationMid && count == 2) {
    const CGFloat w = b.size.width / 2;
    return CGRectMake(index == 0 ? 0 : w, 0, w, b.size.height);
  }
  return b;
}

Ref<UIViewController> UIPageViewController::ask(bool after, const Ref<UIViewController>& from) {
  auto ds = dataSource_.lock();
  if (!ds || !from) return nullptr;
  auto me = std::static_pointer_cast<UIPageViewController>(self());
  return after ? ds->pageViewController_viewControllerAfterViewController(me, from)
               : ds->pageViewController_viewControllerBeforeViewController(me, from);
}

void UIPageViewController::install(const std::vector<Ref<UIViewController>>& set) {
  auto keep = self();
  const bool shown = isAppearingOrShown();
  for (auto& old : shown_) {
    if (std::find(set.begin(), set.end(), old) != set.end()) continue;
    if (shown) old->beginAppearance(false, false);
    if (old->isViewLoaded()) old->view()->removeFromSuperview();
    if (shown) old->endAppearance();
    old->removeFromParentViewController();
  }
  for (auto& c : set)
    if (c->parentViewController().get() != this) {
      addChildViewController(c);
      c->didMoveToParentViewController(self());
    }
  shown_ = set;
  if (isViewLoaded()) {
    // Which controllers of the set show: both for the mid spine, else the last.
    for (size_t i = 0; i < shown_.size(); ++i) {
      const bool visible = spine_ == UIPageViewControllerSpineLocationMid || i + 1 == shown_.size();
      auto& c = shown_[i];
      if (!visible) {
        if (c->isViewLoaded() && c->view()->superview()) c->view()->removeFromSuperview();
        continue;
      }
      const bool arriving = !c->isViewLoaded() || !c->view()->superview();
      if (arriving && shown) c->beginAppearance(true, false);
      auto v = c->view();
      if (style_ == UIPageViewControllerTransitionStyleScroll) {
        if (v->superview() != scroll_) scroll_->addSubview(v);
      } else if (v->superview() != view()) {
        view()->addSubview(v);
      }
      if (arriving && shown) c->endAppearance();
    }
    layoutPages();
  }
}

void UIPageViewController::layoutPages() {
  if (!isViewLoaded() || turn_.active) return;
  const CGRect b = view()->bounds();
  if (style_ == UIPageViewControllerTransitionStyleScroll) {
    const CGFloat page = b.size.width + spacing_;
    recentring_ = true;
    scroll_->setFrame(CGRectMake(-spacing_ / 2, 0, page, b.size.height));
    scroll_->setContentSize(CGSizeMake(page * 3, b.size.height));
    if (!scroll_->isDragging() && !scroll_->isDecelerating() && !scrollAnimating_)
      scroll_->setContentOffset(CGPointMake(page, 0));
    recentring_ = false;
    if (!shown_.empty()) shown_.back()->view()->setFrame(CGRectMake(page + spacing_ / 2, 0, b.size.width, b.size.height));
    return;
  }
  for (size_t i = 0; i < shown_.size(); ++i)
    if (shown_[i]->isViewLoaded() && shown_[i]->view()->superview() == view())
      shown_[i]->view()->setFrame(pageFrame(i, shown_.size()));
}

// ------------------------------------------------------------------ sets

void UIPageViewController::setViewControllers_direction_animated_completion(
    const Ref<NSArray>& controllers, UIPageViewControllerNavigationDirection direction, bool animated,
    std::function<void(bool)> completion) {
  UIKIT_MAIN_THREAD("UIPageViewController::setViewControllers");
  std::vector<Ref<UIViewController>> set;
  if (controllers)
    for (const id& o : *controllers)
      if (auto c = as<UIViewController>(o)) set.push_back(c);
  animated = animated && UIView::areAnimationsEnabled() && isViewLoaded() && !shown_.empty();
  if (!checkCount(set.size(), animated)) return;
  if (turn_.active) endTurn(false);
  if (!animated) {
    install(set);
    if (completion) completion(true);
    return;
  }
  const bool forward = direction == UIPageViewControllerNavigationDirectionForward;
  if (style_ == UIPageViewControllerTransitionStyleScroll) {
    const CGRect b = view()->bounds();
    const CGFloat page = b.size.width + spacing_;
    auto c = set.back();
    addChildViewController(c);
    scroll_->addSubview(c->view());
    c->view()->setFrame(CGRectMake((forward ? 2 * page : 0) + spacing_ / 2, 0, b.size.width, b.size.height));
    scrollPending_ = c;
    scrollSide_ = forward ? 1 : -1;
    scrollAnimating_ = true;
    scrollCompletion_ = std::move(completion);
    scroll_->setContentOffset_animated(CGPointMake(forward ? 2 * page : 0, 0), true);
    return;
  }
  Ref<UIViewController> back = set.size() == 2 && spine_ != UIPageViewControllerSpineLocationMid ? set[0] : nullptr;
  if (!prepareTurn(forward, set, back)) {
    install(set);
    if (completion) completion(true);
    return;
  }
  turn_.completion = std::move(completion);
  turn_.notifyDelegate = false;
  animateFold(turn_.folding ? 0 : turn_.width, true);
}

// ------------------------------------------------------------------ curl

bool UIPageViewController::prepareTurn(bool forward, std::vector<Ref<UIViewController>> next, Ref<UIViewController> back) {
  if (shown_.empty() || next.empty()) return false;
  auto keep = self();
  const CGRect b = view()->bounds();
  Turn t;
  t.active = true;
  t.forward = forward;
  t.previous = shown_;
  t.next = next;
  if (spine_ == UIPageViewControllerSpineLocationMid) {
    if (shown_.size() != 2 || next.size() != 2) return false;
    t.width = b.size.width / 2;
    t.spineX = t.width;
    t.folding = true;
    t.sign = forward ? 1 : -1;
    t.leaf = forward ? shown_[1] : shown_[0];
    t.back = forward ? next[0] : next[1];
    t.under = forward ? next[1] : next[0];
  } else {
    const bool atMax = spine_ == UIPageViewControllerSpineLocationMax;
    t.width = b.size.width;
    t.sign = atMax ? -1 : 1;
    t.spineX = atMax ? b.size.width : 0;
    // At the min spine the page after lies under the shown leaf, and the
    // page before comes in over it; the max spine turns the other way.
    t.folding = atMax ? !forward : forward;
    auto current = shown_.back();
    if (t.folding) {
      t.leaf = current;
      t.under = next.back();
    } else {
      t.leaf = next.back();
      t.under = current;
    }
    t.back = back;
  }
  t.d = t.folding ? t.width : 0;
  turn_ = t;

  // Pages in place: the one revealed at the bottom, the leaf in its clip,
  // its back in the flap.
  auto v = view();
  for (auto& c : {turn_.under, turn_.leaf}) {
    if (c->parentViewController().get() != this) addChildViewController(c);
  }
  auto under = turn_.under->view();
  const size_t count = spine_ == UIPageViewControllerSpineLocationMid ? 2 : 1;
  const size_t underIndex = spine_ == UIPageViewControllerSpineLocationMid ? (turn_.sign > 0 ? 1 : 0) : 0;
  under->setFrame(pageFrame(underIndex, count));
  if (under->superview() != v) v->addSubview(under);
  v->bringSubviewToFront(under);
  flatClip_ = UIView::new_();
  flatClip_->setClipsToBounds(true);
  flatClip_->setUserInteractionEnabled(false);
  v->addSubview(flatClip_);
  flatClip_->addSubview(turn_.leaf->view());
  backClip_ = UIView::new_();
  backClip_->setClipsToBounds(true);
  backClip_->setUserInteractionEnabled(false);
  v->addSubview(backClip_);
  if (turn_.back) {
    addChildViewController(turn_.back);
    backClip_->addSubview(turn_.back->view());
    turn_.back->view()->setTransform(CGAffineTransformIdentity);
    veil_ = nullptr;
    backMirror_ = nullptr;
  } else {
    // Single-sided: the leaf seen through from behind.
    auto leafView = turn_.leaf->view();
    leafView->setFrame(CGRectMake(0, 0, turn_.width, b.size.height));
    auto image = renderView(leafView, UIScreen::mainScreen()->scale());
    auto mirror = UIImageView::alloc()->initWithImage(image);
    mirror->setFrame(CGRectMake(0, 0, turn_.width, b.size.height));
    mirror->setTransform(CGAffineTransformMakeScale(-1, 1));
    backMirror_ = mirror;
    backClip_->addSubview(mirror);
    veil_ = UIView::new_();
    veil_->setBackgroundColor(UIColor::colorWithWhite_alpha(1, 0.6));
    backClip_->addSubview(veil_);
  }
  applyFold();
  return true;
}

void UIPageViewController::applyFold() {
  if (!turn_.active) return;
  const CGFloat W = turn_.width, d = std::clamp<CGFloat>(turn_.d, 0, W), s = turn_.sign, x0 = turn_.spineX;
  const CGFloat h = view()->bounds().size.height;
  UIView::performWithoutAnimation([&] {
    // The flat part of the leaf: from the spine to the fold.
    const CGRect flat = s > 0 ? CGRectMake(x0, 0, d, h) : CGRectMake(x0 - d, 0, d, h);
    flatClip_->setFrame(flat);
    const CGFloat leafX = s > 0 ? x0 : x0 - W;
    turn_.leaf->view()->setFrame(CGRectMake(leafX - flat.origin.x, 0, W, h));
    // The flap: what lay beyond the fold, turned over onto this side.
    const CGFloat near = 2 * d - W;
    const CGRect flap = s > 0 ? CGRectMake(x0 + near, 0, d - near, h) : CGRectMake(x0 - d, 0, d - near, h);
    backClip_->setFrame(flap);
    const CGFloat contentX = s > 0 ? x0 + 2 * d - W : x0 - 2 * d;
    const CGRect content = CGRectMake(contentX - flap.origin.x, 0, W, h);
    if (turn_.back) turn_.back->view()->setFrame(content);
    if (backMirror_) backMirror_->setFrame(content);
    if (veil_) veil_->setFrame(backClip_->bounds());
  });
}

bool UIPageViewController::beginTurn(bool forward, bool interactive) {
  if (turn_.active || shown_.empty() || !isViewLoaded()) return false;
  std::vector<Ref<UIViewController>> next;
  Ref<UIViewController> back;
  const bool mid = spine_ == UIPageViewControllerSpineLocationMid;
  if (mid || doubleSided_) {
    auto from = mid ? (forward ? shown_.back() : shown_.front()) : shown_.back();
    auto first = ask(forward, from);
    if (!first) return false;
    auto second = ask(forward, first);
    if (!second) return false;
    if (mid) next = forward ? std::vector<Ref<UIViewController>>{first, second} : std::vector<Ref<UIViewController>>{second, first};
    else next = {first, second};
    if (!mid) back = first;
  } else {
    auto c = ask(forward, shown_.back());
    if (!c) return false;
    next = {c};
  }
  auto me = std::static_pointer_cast<UIPageViewController>(self());
  sendOptional(delegate_, &UIPageViewControllerDelegate::pageViewController_willTransitionToViewControllers, me, ArrayOf(next));
  if (!prepareTurn(forward, next, back)) return false;
  turn_.interactive = interactive;
  turn_.notifyDelegate = true;
  return true;
}

void UIPageViewController::animateFold(CGFloat to, bool complete) {
  if (foldToken_) RunLoop::main().cancel(foldToken_);
  foldFrom_ = turn_.d;
  foldTo_ = to;
  foldComplete_ = complete;
  foldDuration_ = std::max(0.05, kTurnDuration * std::fabs(to - foldFrom_) / std::max<CGFloat>(1, turn_.width));
  foldStart_ = RunLoop::main().now();
  Weak<UIPageViewController> weak = std::static_pointer_cast<UIPageViewController>(self());
  foldToken_ = RunLoop::main().schedule(kFrame, [weak] {
    if (auto me = weak.lock()) me->foldTick();
  });
}

void UIPageViewController::foldTick() {
  foldToken_ = 0;
  if (!turn_.active) return;
  auto keep = self();
  const double p = std::min(1.0, (RunLoop::main().now() - foldStart_) / foldDuration_);
  const double e = 1 - (1 - p) * (1 - p);
  turn_.d = foldFrom_ + (foldTo_ - foldFrom_) * e;
  applyFold();
  if (p >= 1) {
    endTurn(foldComplete_);
    return;
  }
  Weak<UIPageViewController> weak = std::static_pointer_cast<UIPageViewController>(keep);
  foldToken_ = RunLoop::main().schedule(kFrame, [weak] {
    if (auto me = weak.lock()) me->foldTick();
  });
}

void UIPageViewController::endTurn(bool completed) {
  if (!turn_.active) return;
  auto keep = self();
  if (foldToken_) RunLoop::main().cancel(foldToken_);
  foldToken_ = 0;
  Turn t = std::move(turn_);
  turn_ = Turn();
  // Views back out of the clips.
  for (auto& c : {t.leaf, t.back, t.under})
    if (c && c->isViewLoaded()) {
      c->view()->removeFromSuperview();
      c->view()->setTransform(CGAffineTransformIdentity);
    }
  if (flatClip_) flatClip_->removeFromSuperview();
  if (backClip_) backClip_->removeFromSuperview();
  flatClip_ = backClip_ = veil_ = backMirror_ = nullptr;
  if (completed) {
    install(t.next);
  } else {
    // Dropped: the old set shows again; what came for the turn goes.
    for (auto& c : t.next)
      if (std::find(t.previous.begin(), t.previous.end(), c) == t.previous.end()) c->removeFromParentViewController();
    auto set = t.previous;
    shown_.clear();
    install(set);
  }
  if (t.notifyDelegate) {
    auto me = std::static_pointer_cast<UIPageViewController>(self());
    sendOptional(delegate_, &UIPageViewControllerDelegate::pageViewController_didFinishAnimating_previousViewControllers_transitionCompleted,
                 me, true, ArrayOf(t.previous), completed);
  }
  if (t.completion) t.completion(true);
}

void UIPageViewController::handlePan(const Ref<UIPanGestureRecognizer>& pan) {
  auto v = view();
  const CGFloat tx = pan->translationInView(v).x;
  switch (pan->state()) {
    case UIGestureRecognizerStateBegan:
      if (turn_.active) return;
      if (std::fabs(tx) < 1e-6) return;
      beginTurn(tx < 0, true);
      break;
    case UIGestureRecognizerStateChanged: {
      if (!turn_.active || !turn_.interactive) return;
      const CGFloat W = turn_.width, s = turn_.sign;
      turn_.d = std::clamp<CGFloat>(turn_.folding ? W + s * tx / 2 : s * tx / 2, 0, W);
      applyFold();
      break;
    }
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled:
    case UIGestureRecognizerStateFailed: {
      if (!turn_.active || !turn_.interactive) return;
      turn_.interactive = false;
      const CGFloat W = turn_.width;
      const CGFloat progress = turn_.folding ? (W - turn_.d) / W : turn_.d / W;
      const CGFloat vx = pan->state() == UIGestureRecognizerStateEnded ? pan->velocityInView(v).x : 0;
      const CGFloat along = (turn_.folding ? -turn_.sign : turn_.sign) * vx;
      // The leaf's free edge follows the finger at twice the fold's pace:
      // past a quarter of the fold's way it has crossed half the page.
      const bool complete =
          pan->state() == UIGestureRecognizerStateEnded && along > -kFlingSpeed && (progress > 0.25 || along > kFlingSpeed);
      const CGFloat end = turn_.folding ? 0 : W, start = turn_.folding ? W : 0;
      animateFold(complete ? end : start, complete);
      break;
    }
    default:
      break;
  }
}

void UIPageViewController::handleTap(const Ref<UITapGestureRecognizer>& tap) {
  if (tap->state() != UIGestureRecognizerStateEnded || turn_.active) return;
  const CGFloat x = tap->locationInView(view()).x, w = view()->bounds().size.width;
  bool forward;
  if (x > w * (1 - kEdgeZone)) forward = true;
  else if (x < w * kEdgeZone) forward = false;
  else return;
  if (!beginTurn(forward, false)) return;
  animateFold(turn_.folding ? 0 : turn_.width, true);
}

// ---------------------------------------------------------------- scroll

void UIPageViewController::scrollMoved() {
  if (recentring_ || scrollAnimating_ || shown_.empty()) return;
  const CGRect b = view()->bounds();
  const CGFloat page = b.size.width + spacing_;
  const CGFloat x = scroll_->contentOffset().x - page;
  if (std::fabs(x) < 0.01) return;
  const int side = x > 0 ? 1 : -1;
  if (scrollSide_ != side) {
    if (scrollSide_ != 0 && scrollPending_) {
      // The drag turned back past the page: the other side is asked.
      scrollPending_->view()->removeFromSuperview();
      scrollPending_->removeFromParentViewController();
    }
    scrollSide_ = side;
    scrollPending_ = ask(side > 0, shown_.back());
    if (scrollPending_) {
      auto me = std::static_pointer_cast<UIPageViewController>(self());
      sendOptional(delegate_, &UIPageViewControllerDelegate::pageViewController_willTransitionToViewControllers, me,
                   NSArray::of({scrollPending_}));
      addChildViewController(scrollPending_);
      auto v = scrollPending_->view();
      v->setFrame(CGRectMake((side > 0 ? 2 * page : 0) + spacing_ / 2, 0, b.size.width, b.size.height));
      scroll_->addSubview(v);
    }
  }
  if (!scrollPending_) {
    // Nothing that way: the page stays put.
    recentring_ = true;
    scroll_->setContentOffset(CGPointMake(page, 0));
    recentring_ = false;
  }
}

void UIPageViewController::scrollSettled() {
  if (recentring_ || scrollSide_ == 0) return;
  if (scroll_->isDragging() || scroll_->isDecelerating() || scroll_->isTracking()) return;
  auto keep = self();
  const CGRect b = view()->bounds();
  const CGFloat page = b.size.width + spacing_;
  const CGFloat x = scroll_->contentOffset().x - page;
  const bool programmatic = scrollAnimating_;
  scrollAnimating_ = false;
  auto previous = shown_;
  auto pending = scrollPending_;
  const bool completed = pending && std::fabs(std::fabs(x) - page) < 1;
  scrollPending_ = nullptr;
  scrollSide_ = 0;
  if (completed) {
    install({pending});
  } else if (pending) {
    pending->view()->removeFromSuperview();
    pending->removeFromParentViewController();
  }
  layoutPages();
  if (programmatic) {
    auto done = std::move(scrollCompletion_);
    scrollCompletion_ = nullptr;
    if (done) done(true);
    return;
  }
  auto me = std::static_pointer_cast<UIPageViewController>(self());
  sendOptional(delegate_, &UIPageViewControllerDelegate::pageViewController_didFinishAnimating_previousViewControllers_transitionCompleted,
               me, true, ArrayOf(previous), completed);
}

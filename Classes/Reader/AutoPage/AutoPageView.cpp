#include "Classes/Reader/AutoPage/Header/AutoPageView.h"

#include <algorithm>
#include <cmath>

#include "Platform/Foundation/Header/NSRunLoop.h"
#include "Platform/Graphics/Header/CGPath.h"

namespace {

// One drag at a time in the whole process, as there is one finger on it.
struct DragRecord {
  bool wasPaused = false;
  double applied = 0;
  double lastRequested = 0;
  CGPoint start{};
};
DragRecord& drag() {
  static DragRecord r;
  return r;
}

constexpr double kAskStep = 0.005;
constexpr double kTurned = 0.0001;

}  // namespace

void AutoPageView::registerMethods(NSMethodTable& t) {
  t.add("freshTopView:", &AutoPageView::freshTopView);
  t.add("onTap:", &AutoPageView::onTap);
  t.add("onPan:", &AutoPageView::onPan);
}

Ref<AutoPageView> AutoPageView::initWithFrame_dataSource_delegate(CGRect frame,
                                                                  const Weak<AutoPageViewDatasource>& dataSource,
                                                                  const Weak<AutoPageViewDelegate>& delegate) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  setBackgroundColor(UIColor::clearColor());
  isAnimating_ = false;
  dataSource_ = dataSource;
  delegate_ = delegate;
  auto me = this->me();
  if (auto ds = dataSource_.lock()) {
    type_ = ds->animationTypeInAutoPageView(me);
    animationTime_ = remainingTime_ = std::max(0.0, ds->animationDurationInAutoPageView(me));
    doubleColumn_ = ds->isDoubleColumnInAutoPageView(me);
    animationView_ = ds->animationViewInAutoPageView(me);
    UIEdgeInsets in = ds->edgeInsetInAutoPageView(me);
    CGSize s = bounds().size;
    if (type_ == 0) {
      startMargin_ = in.top, endMargin_ = in.bottom;
      allLength_ = s.height - in.top - in.bottom;
    } else if (type_ == 1) {
      startMargin_ = in.left, endMargin_ = in.right;
      allLength_ = s.width - in.left - in.right;
    }
  }
  lastDrawTime_ = 0;
  percent_ = -1;

  CGSize s = bounds().size;
  Ref<UIImage> shadow;
  if (type_ == 1) shadow = UIImage::imageNamed("page_shadow_l"_ns);
  if (type_ == 0) shadow = UIImage::imageNamed("page_shadow_b"_ns);
  shadowView_ = UIImageView::alloc()->initWithImage(shadow);
  if (shadow) {
    CGSize is = shadow->size();
    shadowView_->setFrame(type_ == 1 ? CGRectMake(s.width - is.width, 0, is.width, s.height)
                                     : CGRectMake(0, 0, s.width, is.height));
  }
  shadowView_->setHidden(true);
  addSubview(shadowView_);

  shapeLayer_ = CAShapeLayer::layer();
  shapeLayer_->setFillRule(kCAFillRuleNonZero);
  maskView(animationView_);
  changedShapeLayerPathWithPercent(0);

  tap_ = std::static_pointer_cast<UITapGestureRecognizer>(
      UITapGestureRecognizer::alloc()->initWithTarget_action(me, SEL("onTap:")));
  tap_->setNumberOfTapsRequired(1);
  tap_->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(me));
  addGestureRecognizer(tap_);
  pan_ = std::static_pointer_cast<UIPanGestureRecognizer>(
      UIPanGestureRecognizer::alloc()->initWithTarget_action(me, SEL("onPan:")));
  pan_->setMinimumNumberOfTouches(1);
  pan_->setMaximumNumberOfTouches(1);
  pan_->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(me));
  addGestureRecognizer(pan_);
  return me;
}

AutoPageView::~AutoPageView() {
  invalideDisplayLink();
  if (animationView_ && animationView_->layer()->mask() == shapeLayer_) animationView_->layer()->setMask(nullptr);
}

void AutoPageView::maskView(const Ref<UIView>& view) {
  if (!view) return;
  view->layer()->setMask(shapeLayer_);
}

void AutoPageView::invalideDisplayLink() {
  if (!displayLink_) return;
  auto link = std::move(displayLink_);
  displayLink_ = nullptr;
  link->invalidate();
}

void AutoPageView::startAnimations() {
  invalideDisplayLink();
  displayLink_ = CADisplayLink::displayLinkWithTarget_selector(self(), SEL("freshTopView:"));
  displayLink_->addToRunLoop_forMode(NSRunLoop::currentRunLoop(), NSDefaultRunLoopMode);
  displayLink_->setPaused(false);
  isAnimating_ = true;
  if (auto d = delegate_.lock()) d->autoPageViewAnimationDidStart(me());
}

void AutoPageView::pauseAnimations() {
  if (displayLink_) displayLink_->setPaused(true);
}

void AutoPageView::resumeAnimations() {
  if (displayLink_) displayLink_->setPaused(false);
}

void AutoPageView::stopAnimations(bool notify) {
  isAnimating_ = false;
  invalideDisplayLink();
  if (notify)
    if (auto d = delegate_.lock()) d->autoPageViewAnimationDidFinish(me());
}

void AutoPageView::resetAnimations() {
  stopAnimations(false);
  if (animationView_) {
    auto path = CGPathCreateMutable();
    CGPathAddRect(path, nullptr, animationView_->frame());
    shapeLayer_->setPath(path);
    visible_ = {animationView_->frame()};
  }
  lastDrawTime_ = 0;
  remainingTime_ = animationTime_;
}

void AutoPageView::durationChanged(double seconds) {
  seconds = std::max(0.0, seconds);
  if (isAnimating_) {
    animationTime_ = seconds;
    remainingTime_ = (1 - std::clamp(percent_, 0.0, 1.0)) * seconds;
  } else {
    animationTime_ = remainingTime_ = seconds;
  }
}

void AutoPageView::toNextAnimationView() {
  if (auto ds = dataSource_.lock()) animationView_ = ds->animationViewInAutoPageView(me());
  maskView(animationView_);
  invalideDisplayLink();
  changedShapeLayerPathWithPercent(0);
  lastDrawTime_ = 0;
  remainingTime_ = animationTime_;
  if (auto d = delegate_.lock()) d->autoPageViewAnimationDidStart(me());
}

void AutoPageView::toPrevAnimationView() {
  if (auto ds = dataSource_.lock()) animationView_ = ds->animationViewInAutoPageView(me());
  maskView(animationView_);
  invalideDisplayLink();
  lastDrawTime_ = 0;
  remainingTime_ = animationTime_;
  if (auto d = delegate_.lock()) d->autoPageViewAnimationDidStart(me());
}

void AutoPageView::setPrevAnimarionViewMaskLayer(const Ref<UIView>& view) {
  if (!view) return;
  animationView_ = view;
  maskView(view);
  changedShapeLayerPathWithPercent(1);
}

void AutoPageView::freshTopView(const Ref<CADisplayLink>& link) {
  if (!link) return;
  // The link holds its target; dropping the link at the end of the page
  // must not free this view in the middle of its frame.
  auto keep = self();
  advanceFrame_timestamp(link->duration(), link->timestamp());
}

void AutoPageView::advanceFrame_timestamp(double d, double timestamp) {
  if (lastDrawTime_ == 0) lastDrawTime_ = timestamp;
  remainingTime_ = std::max(remainingTime_ - d, 0.0);
  if (remainingTime_ > 0 && animationTime_ > 0) {
    changedShapeLayerPathWithPercent((animationTime_ - remainingTime_) / animationTime_);
  } else {
    changedShapeLayerPathWithPercent(1);
    stopAnimations(true);
  }
  lastDrawTime_ += d;
}

void AutoPageView::changedShapeLayerPathWithPercent(double value) {
  double p = std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 1.0);
  if (p == percent_) return;
  shadowView_->setHidden(false);
  percent_ = p;
  if (!animationView_) return;
  CGRect a = animationView_->frame();
  CGSize ss = shadowView_->frame().size;
  CGRect sf = shadowView_->frame();
  std::vector<CGRect> rects;
  if (type_ == 1) {
    double b = startMargin_ + (1 - p) * allLength_;
    rects.push_back(CGRectMake(a.origin.x, a.origin.y, b, a.size.height));
    sf = CGRectMake(b - ss.width, sf.origin.y, ss.width, ss.height);
  } else if (type_ == 0 && !doubleColumn_) {
    double b = startMargin_ + p * allLength_;
    rects.push_back(CGRectMake(a.origin.x, b, a.size.width, a.size.height - b));
    sf = CGRectMake(a.origin.x, b, a.size.width, ss.height);
  } else if (type_ == 0) {
    double half = std::floor(static_cast<float>(a.size.width) / 2.0f);
    double t = 2 * p * allLength_;
    double right = a.size.width - half;
    if (p <= 0.5) {
      double b = startMargin_ + t;
      rects.push_back(CGRectMake(right, 0, half, a.size.height));
      rects.push_back(CGRectMake(0, b, half, a.size.height - b));
      sf = CGRectMake(0, b, half, ss.height);
    } else {
      double b = startMargin_ + t - allLength_;
      rects.push_back(CGRectMake(right, b, half, a.size.height - b));
      sf = CGRectMake(right, b, half, ss.height);
    }
  } else {
    rects.push_back(a);
  }
  for (auto& r : rects) r.size.height = std::max(0.0, static_cast<double>(r.size.height));
  for (auto& r : rects) r.size.width = std::max(0.0, static_cast<double>(r.size.width));
  auto path = CGPathCreateMutable();
  CGPathAddRects(path, nullptr, rects.data(), rects.size());
  shapeLayer_->setPath(path);
  visible_ = std::move(rects);
  if (type_ == 0 || type_ == 1) shadowView_->setFrame(sf);
}

void AutoPageView::onTap(const Ref<UIGestureRecognizer>& g) {
  if (auto d = delegate_.lock()) d->autoPageView_didTapGesture(me(), g);
}

void AutoPageView::onPan(const Ref<UIGestureRecognizer>& g) {
  if (auto d = delegate_.lock()) d->autoPageView_didPanGesture(me(), g);
}

void AutoPageView::autoPageViewOnPan(const Ref<UIGestureRecognizer>& pan) {
  if (!pan) return;
  panWithState_location(pan->state(), pan->locationInView(self()));
}

void AutoPageView::panWithState_location(UIGestureRecognizerState state, CGPoint location) {
  auto& r = drag();
  switch (state) {
    case UIGestureRecognizerStateBegan:
      r.wasPaused = isPaused();
      r.applied = r.lastRequested = std::clamp(percent_, 0.0, 1.0);
      r.start = location;
      stopAnimations(false);
      break;
    case UIGestureRecognizerStateChanged: {
      CGSize s = bounds().size;
      double amount = 0;
      if (type_ == 1 && s.width > 0) amount = (r.start.x - location.x) / s.width;
      if (type_ == 0 && s.height > 0) amount = (location.y - r.start.y) / s.height / (doubleColumn_ ? 2 : 1);
      double target = r.applied + amount;
      if (std::fabs(target - r.lastRequested) > kAskStep) {
        if (auto d = delegate_.lock()) {
          double answer = d->autoPageView_panMoveFromPercent_toPercent(me(), r.applied, target);
          if (std::fabs(answer - r.applied) > kTurned) {
            r.applied = answer;
            r.start = location;
          }
        }
        r.lastRequested = target;
      }
      break;
    }
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled:
    case UIGestureRecognizerStateFailed: {
      lastDrawTime_ = 0;
      remainingTime_ = animationTime_ * (1 - std::clamp(percent_, 0.0, 1.0));
      bool paused = r.wasPaused;
      startAnimations();
      if (displayLink_) displayLink_->setPaused(paused);
      break;
    }
    default:
      break;
  }
}

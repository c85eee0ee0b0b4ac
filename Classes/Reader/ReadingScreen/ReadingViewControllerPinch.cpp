// Pinching an image out of the page and back, the view moves it uses, and
// the screen's answers as the image viewer's delegate.
#include <algorithm>
#include <cmath>

#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/Reader/ImageBrowser/Header/QVImageBrowser.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/SNS/Header/SNSShareManager.h"
#include "Platform/UIKit/Header/CAMediaTiming.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// A turn of the fingers below this stays a zoom.
constexpr double kTurnThreshold = 0.4363;

// One pinch runs at a time in the process.
struct PinchState {
  double baseDistance = 0;
  double scale = 1;
  int mode = 0;
  double startTime = 0;
  bool rotating = false;
  double referenceAngle = 0;
  double centerAngle = 0;
  double centerDistance = 0;
  double lastTurn = 0;
};

PinchState& pinch() {
  static PinchState s;
  return s;
}

double angleOf(CGPoint from, CGPoint to) { return std::atan2(to.x - from.x, to.y - from.y); }

double distanceOf(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

void cancel(const Ref<UIGestureRecognizer>& g) {
  g->setEnabled(false);
  g->setEnabled(true);
}

}  // namespace

void ReadingViewController::setImageView_andBlackBGAlpha(const Ref<QVImageBrowser>& browser, double alpha) {
  alpha = std::clamp(alpha, 0.0, 1.0);
  if (imageBackground_) imageBackground_->setAlpha(alpha);
  if (browser) browser->setShadowAlpha(1 - alpha);
}

void ReadingViewController::moveViewToReadingView(const Ref<UIView>& v) {
  if (!v || !readingView_) return;
  auto from = v->superview();
  CGRect frame = from ? readingView_->convertRect_fromView(v->frame(), from) : v->frame();
  v->removeFromSuperview();
  v->setFrame(frame);
  readingView_->addSubview(v);
}

void ReadingViewController::moveReadingViewSubview_toOldView(const Ref<UIView>& v, const Ref<UIView>& old) {
  if (!v || !old) return;
  auto from = v->superview();
  CGRect frame = from ? old->convertRect_fromView(v->frame(), from) : v->frame();
  v->removeFromSuperview();
  v->setFrame(frame);
  old->addSubview(v);
}

CGRect ReadingViewController::oldFrameInReadingView(const Ref<QVImageBrowser>& b) {
  auto old = b ? b->oldView() : nullptr;
  if (!old || !readingView_) return b ? b->oldFrame() : CGRectZero;
  return readingView_->convertRect_fromView(b->oldFrame(), old);
}

void ReadingViewController::moveView_withAngel_toFrame_andThumb_showBlackBg_completion(
    const Ref<QVImageBrowser>& b, double angle, CGRect frame, bool thumb, bool showBlackBg,
    std::function<void()> completion) {
  if (!b) return;
  while (angle > kPi) angle -= 2 * kPi;
  while (angle < -kPi) angle += 2 * kPi;
  const bool hideShadow = thumb && !b->isThumb();
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  UIView::animateWithDuration_delay_options_animations_completion(
      0.4, 0, UIViewAnimationOptionAllowUserInteraction,
      [weak, b, angle, frame, thumb, showBlackBg, hideShadow] {
        b->setTransform(CGAffineTransformMakeRotation(-0.2 * angle));
        b->setTransform(CGAffineTransformIdentity);
        if (hideShadow && b->shadowView()) b->shadowView()->setHidden(true);
        b->setFrame_forThumb(frame, thumb);
        if (auto me = weak.lock()) me->setImageView_andBlackBGAlpha(b, showBlackBg ? 1 : 0);
      },
      [b, hideShadow, completion](bool) {
        if (hideShadow && b->shadowView()) b->shadowView()->setHidden(false);
        if (completion) completion();
      });
}

void ReadingViewController::imageOnPinch(const Ref<UIGestureRecognizer>& g) {
  if (!g || !readingView_) return;
  auto& s = pinch();
  const auto state = g->state();
  const bool moving = state == UIGestureRecognizerStateBegan || state == UIGestureRecognizerStateChanged;
  if (moving) {
    if (g->numberOfTouches() != 2) {
      cancel(g);
      return;
    }
    auto window = view()->window();
    const double d = distanceOf(g->locationOfTouch_inView(0, window), g->locationOfTouch_inView(1, window));
    if (state == UIGestureRecognizerStateBegan) {
      s.baseDistance = d;
      s.scale = 1;
    } else if (s.baseDistance > 0) {
      s.scale = d / s.baseDistance;
    }
  }
  auto pinchRecognizer = std::dynamic_pointer_cast<UIPinchGestureRecognizer>(g);
  auto panel = readingViewPanel_;
  const CGPoint t0 = moving ? g->locationOfTouch_inView(0, view()) : CGPointZero;
  const CGPoint t1 = moving ? g->locationOfTouch_inView(1, view()) : CGPointZero;
  const CGPoint center = CGPointMake((t0.x + t1.x) / 2, (t0.y + t1.y) / 2);

  if (state == UIGestureRecognizerStateBegan) {
    isPinchingImage_ = true;
    clearAll();
    s.mode = 0;
    s.startTime = CACurrentMediaTime();
    s.rotating = false;
    s.lastTurn = 0;
    Ref<QVImageBrowser> browser = curImageBrowser_;
    if (!browser) {
      auto a = readingView_->hitTestObject(g->locationOfTouch_inView(0, readingView_));
      auto b = readingView_->hitTestObject(g->locationOfTouch_inView(1, readingView_));
      const uint64_t type = a ? a->objType() : 0;
      auto first = a ? as<UIView>(a->otherPoint()) : nullptr;
      bool both = a && b && type == b->objType() && (type == 4 || type == 7 || type == 20 || type == 22);
      if (both && first) {
        CGRect inside = first->bounds();
        both = CGRectContainsPoint(inside, g->locationOfTouch_inView(0, first)) &&
               CGRectContainsPoint(inside, g->locationOfTouch_inView(1, first));
      }
      browser = both ? as<QVImageBrowser>(first) : nullptr;
      if (!browser) {
        isPinchingImage_ = false;
        cancel(g);
        return;
      }
      browser->resetView();
      curImageBrowser_ = browser;
      moveViewToReadingView(browser);
    }
    browser->setContentMode(UIViewContentModeScaleAspectFit);
    browser->setIsBigShadow(true);
    const CGPoint bc = view()->convertPoint_fromView(browser->center(), browser->superview());
    s.centerDistance = distanceOf(center, bc);
    s.centerAngle = angleOf(center, bc);
    s.referenceAngle = angleOf(center, t0);
    raiseImageBackground();
    readingView_->bringSubviewToFront(browser);
    if (pinchRecognizer) browser->zoom(pinchRecognizer);
    return;
  }

  Ref<QVImageBrowser> b = curImageBrowser_;
  if (state == UIGestureRecognizerStateChanged) {
    if (!b) return;
    if (s.mode == 0) {
      if (b->isThumb()) {
        s.mode = 2;
      } else if (b->zoomScale() > 1 || s.scale > 1) {
        s.mode = 1;
      } else if (s.scale < 1) {
        s.mode = 2;
      } else {
        return;
      }
    }
    if (s.mode == 1) {
      if (pinchRecognizer) b->zoom(pinchRecognizer);
      return;
    }
    const CGSize ps = panel ? panel->bounds().size : view()->bounds().size;
    const CGSize ts = b->oldFrame().size;
    double lower = 1, upper = 2;
    if (!b->isThumb() && ts.width > 0 && ts.height > 0) {
      lower = std::min(ts.width / ps.width, ts.height / ps.height);
      upper = 2 * std::min(ps.width / ts.width, ps.height / ts.height);
    }
    double scale = s.scale;
    if (scale < lower) scale = lower - (lower - scale) / 3;
    if (scale > upper) scale = upper + std::pow(scale - upper, 0.6);
    const double current = angleOf(center, t0);
    if (!s.rotating && std::fabs(current - s.referenceAngle) > kTurnThreshold) {
      s.rotating = true;
      s.referenceAngle = current;
    }
    const double turn = s.rotating ? s.referenceAngle - current : 0;
    b->setTransform(CGAffineTransformScale(CGAffineTransformMakeRotation(turn + curImageBrowserAngle_), scale, scale));
    const double a = s.centerAngle - turn;
    const CGPoint c = CGPointMake(center.x + scale * s.centerDistance * std::sin(a),
                                  center.y + scale * s.centerDistance * std::cos(a));
    b->setCenter(b->superview() ? b->superview()->convertPoint_fromView(c, view()) : c);
    s.lastTurn = turn;
    double alpha;
    if (b->isThumb()) {
      const CGSize bs = b->bounds().size;
      const double m = bs.width > 0 && bs.height > 0 ? std::min(ps.width / bs.width, ps.height / bs.height) : 1;
      alpha = scale <= 1 ? 0 : (m > 1 ? std::min((scale - 1) / (m - 1), 1.0) : 1);
    } else {
      b->hideTitleNoAnimation();
      const double n = ts.width > 0 ? std::max(ts.width / ps.width, ts.height / ps.height) : 0;
      alpha = scale >= 1 ? 1 : std::max(n < 1 ? (scale - n) / (1 - n) : 0, 0.0);
    }
    setImageView_andBlackBGAlpha(b, alpha);
    return;
  }

  // The fingers lifted or the pinch was cancelled.
  if (!b) return;
  isPinchingImage_ = false;
  b->setIsBigShadow(false);
  if (s.mode == 1) {
    if (pinchRecognizer) b->zoom(pinchRecognizer);
    return;
  }
  isAnimation_ = true;
  const double lasted = CACurrentMediaTime() - s.startTime;
  const bool quick = lasted < 0.4;
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  const CGRect full = panel ? readingView_->convertRect_fromView(panel->bounds(), panel) : readingView_->bounds();
  if (b->isThumb() && s.scale > 1 && (quick || s.scale > 1.2)) {
    b->setDelegate(Weak<QVImageBrowserDelegate>(std::static_pointer_cast<ReadingViewController>(self())));
    b->prepareToFullScreen();
    moveView_withAngel_toFrame_andThumb_showBlackBg_completion(b, s.lastTurn, full, false, true, [weak, b] {
      auto me = weak.lock();
      if (!me) return;
      if (me->needRotateImage_) {
        me->myRotate(me->curDeviceOrientation_);
        me->needRotateImage_ = false;
      }
      b->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
      b->startFullScreen();
      me->isAnimation_ = false;
    });
  } else if (!b->isThumb() && s.scale < 1 && (s.scale < 0.8 || quick)) {
    b->setAutoresizingMask(UIViewAutoresizingNone);
    curImageBrowser_ = nullptr;
    b->stopFullScreen();
    b->hideTitle();
    moveView_withAngel_toFrame_andThumb_showBlackBg_completion(b, s.lastTurn, oldFrameInReadingView(b), true, false,
                                                               [weak, b] {
                                                                 auto me = weak.lock();
                                                                 b->finishFromFullScreen();
                                                                 if (!me) return;
                                                                 me->curImageBrowserAngle_ = 0;
                                                                 me->moveReadingViewSubview_toOldView(b, b->oldView());
                                                                 me->isAnimation_ = false;
                                                               });
  } else {
    if (s.mode == 0) s.lastTurn = 0;
    const bool thumb = b->isThumb();
    if (thumb) b->stopFullScreen();
    b->hideTitle();
    moveView_withAngel_toFrame_andThumb_showBlackBg_completion(
        b, s.lastTurn, thumb ? oldFrameInReadingView(b) : full, thumb, !thumb, [weak, b, thumb] {
          auto me = weak.lock();
          if (thumb) {
            if (me) me->moveReadingViewSubview_toOldView(b, b->oldView());
            b->finishFromFullScreen();
            if (me) me->curImageBrowser_ = nullptr;
          } else {
            b->startFullScreen();
          }
          if (me) me->isAnimation_ = false;
        });
  }
}

void ReadingViewController::imageBrowserShouldClose() {
  Ref<QVImageBrowser> b = curImageBrowser_;
  if (!b) return;
  CGRect target = oldFrameInReadingView(b);
  curImageBrowser_ = nullptr;
  if (imageBackground_ && imageBackground_->superview() == readingView_)
    readingView_->bringSubviewToFront(imageBackground_);
  if (readingView_) readingView_->bringSubviewToFront(b);
  isAnimation_ = true;
  b->stopFullScreen();
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  moveView_withAngel_toFrame_andThumb_showBlackBg_completion(b, 0, target, b->zoomScale() <= 1, false, [weak, b] {
    b->finishFromFullScreen();
    auto me = weak.lock();
    if (!me) return;
    me->moveReadingViewSubview_toOldView(b, b->oldView());
    me->curImageBrowserAngle_ = 0;
    b->setIsThumb(true);
    b->setDelegate(Weak<QVImageBrowserDelegate>());
    me->isAnimation_ = false;
  });
}

Ref<NSString> ReadingViewController::imageShareText(const Ref<QVImageBrowser>& b) {
  if (!b) return nullptr;
  auto main = b->getCurrentMainTitle();
  auto sub = b->getCurrentSubTitle();
  if (main && sub && sub->length() > 0) return NSString::stringWithFormat("%@\r\n%@", main, sub);
  return main;
}

void ReadingViewController::imageBrowserShouldShare() {
  if (!curImageBrowser_) return;
  auto sns = SNSShareManager::defaultManager();
  sns->setDatasource(Weak<SNSShareDatasource>(std::static_pointer_cast<ReadingViewController>(self())));
  sns->snsShareImageInBook_withBookId_withBookTitle_withContent(
      curImageBrowser_->getCurrentImage(), bookId_, readingDataSource_ ? readingDataSource_->getBookTitle() : nullptr,
      imageShareText(curImageBrowser_));
}

void ReadingViewController::imageBrowserDidEnterFullscreen() {
  if (doubleTapGestureRecognizer_) doubleTapGestureRecognizer_->setEnabled(true);
}

void ReadingViewController::imageBrowserDidExitFullscreen() {
  if (doubleTapGestureRecognizer_) doubleTapGestureRecognizer_->setEnabled(false);
}

// The black ground a lifted image or comic darkens the page with, made on
// first use and put on top of the page.
void ReadingViewController::raiseImageBackground() {
  if (!imageBackground_) {
    imageBackground_ = UIView::alloc()->initWithFrame(readingView_->bounds());
    imageBackground_->setBackgroundColor(UIColor::blackColor());
    imageBackground_->setAlpha(0);
    imageBackground_->setUserInteractionEnabled(false);
    imageBackground_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  }
  if (imageBackground_->superview() != readingView_) readingView_->addSubview(imageBackground_);
  readingView_->bringSubviewToFront(imageBackground_);
}

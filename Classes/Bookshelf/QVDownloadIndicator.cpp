#include "Classes/Bookshelf/Header/QVDownloadIndicator.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/UIFont_QvExtend.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIWindow.h"

// --------------------------------------------------------------------- ring

Ref<QVCircleProgressView> QVCircleProgressView::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  setBackgroundColor(UIColor::clearColor());
  setOpaque(false);
  pauseView_ = UIImageView::alloc()->initWithFrame(bounds());
  pauseView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  pauseView_->setContentMode(UIViewContentModeCenter);
  pauseView_->setBackgroundColor(UIColor::clearColor());
  pauseView_->setHidden(true);
  addSubview(pauseView_);
  return self();
}

void QVCircleProgressView::setProgress(float p) {
  progress_ = p;
  setNeedsDisplay();
}

void QVCircleProgressView::setPaused(bool paused) {
  if (paused) pauseView_->setImage(UIImage::imageNamed("v3_shelf_resume_download"_ns));
  isPaused_ = paused;
  pauseView_->setHidden(!paused);
}

void QVCircleProgressView::setFailed(bool failed) {
  if (failed) pauseView_->setImage(UIImage::imageNamed("v3_shelf_retry_list_pressed"_ns));
  isPaused_ = failed;
  pauseView_->setHidden(!failed);
}

void QVCircleProgressView::drawRect(CGRect) {
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  const CGRect b = bounds();
  const CGFloat start = -M_PI / 2, end = start + 2 * M_PI * progress_;
  const CGPoint centre = CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b));
  if (isAnnular_) {
    const CGFloat lw = lineWidth_;
    const CGFloat r = (b.size.width - lw) / 2;
    CGContextSetLineWidth(c, lw);
    CGContextSetLineCap(c, kCGLineCapRound);
    CGContextSetStrokeColorWithColor(c, UIColor::colorWithRed_green_blue_alpha(1, 0.5, 0, 1)->CGColor());
    if (showBoundary_) {
      CGContextBeginPath(c);
      CGContextAddArc(c, centre.x, centre.y, r, start, 3 * M_PI / 2, 0);
      CGContextStrokePath(c);
    }
    if (!isPaused_) {
      CGContextBeginPath(c);
      CGContextAddArc(c, centre.x, centre.y, showBoundary_ ? r - 6 : r - 4, start, end, 0);
      CGContextStrokePath(c);
    }
    return;
  }
  const CGRect ring = CGRectInset(b, 2, 2);
  CGContextSetStrokeColorWithColor(c, UIColor::whiteColor()->CGColor());
  CGContextSetFillColorWithColor(c, UIColor::colorWithWhite_alpha(1, 0.1)->CGColor());
  CGContextSetLineWidth(c, 2);
  CGContextFillEllipseInRect(c, ring);
  CGContextStrokeEllipseInRect(c, ring);
  if (!isPaused_) {
    CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, centre.x, centre.y);
    CGContextAddArc(c, centre.x, centre.y, (b.size.width - 4) / 2, start, end, 0);
    CGContextClosePath(c);
    CGContextFillPath(c);
  }
}

// ---------------------------------------------------------------- indicator

void QVDownloadIndicator::registerMethods(NSMethodTable& t) {
  t.add("deviceOrientationDidChange:", &QVDownloadIndicator::deviceOrientationDidChange);
}

Ref<QVDownloadIndicator> QVDownloadIndicator::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  labelText_ = "0%"_ns;
  setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                      UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
  setOpaque(false);
  setBackgroundColor(UIColor::clearColor());
  progressLabel_ = UILabel::alloc()->initWithFrame(bounds());
  progressLabel_->setBackgroundColor(UIColor::clearColor());
  progressLabel_->setTextColor(UIColor::whiteColor());
  rotationTransform_ = CGAffineTransformIdentity;
  indicator_ = QVCircleProgressView::alloc()->initWithFrame(bounds());
  indicator_->setIsAnnular(true);
  showBoundary_ = false;
  observe();
  return self();
}

Ref<QVDownloadIndicator> QVDownloadIndicator::initWithView(const Ref<UIView>& view) {
  if (!view || !initWithFrame(view->bounds())) return nullptr;
  if (as<UIWindow>(view)) setTransformForCurrentOrientation(false);
  return self();
}

void QVDownloadIndicator::observe() {
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
      self(), "deviceOrientationDidChange:", UIDeviceOrientationDidChangeNotification, nullptr);
}

QVDownloadIndicator::~QVDownloadIndicator() = default;  // observers are held weakly

void QVDownloadIndicator::show(float percent) {
  if (percent >= 0) progress_ = percent;
  updateProgress();
  setNeedsLayout();
  setNeedsDisplay();
}

void QVDownloadIndicator::updateProgress() {
  setPaused(false);
  labelText_ = NSString::stringWithFormat("%.0f%%", static_cast<double>(progress_));
  progressLabel_->setText(labelText_);
  indicator_->setProgress(progress_ / 100);
}

void QVDownloadIndicator::setPaused(bool paused) {
  indicator_->setPaused(paused);
  progressLabel_->setHidden(paused);
}

void QVDownloadIndicator::setFailed(bool failed) {
  indicator_->setFailed(failed);
  progressLabel_->setHidden(failed);
}

void QVDownloadIndicator::setShowBoundary(bool b) {
  showBoundary_ = b;
  indicator_->setShowBoundary(b);
}

void QVDownloadIndicator::setLineWidth(float w) {
  lineWidth_ = w;
  indicator_->setLineWidth(w);
}

void QVDownloadIndicator::layoutSubviews() {
  UIView::layoutSubviews();
  const CGRect b = bounds();
  CGRect f = indicator_->frame();
  f.origin = CGPointMake(std::floor((b.size.width - f.size.width) / 2), std::floor((b.size.height - f.size.height) / 2));
  indicator_->setFrame(f);
  if (labelText_) {
    const CGSize s = NSString_NSStringDrawing::sizeWithAttributes(
        "100%"_ns, UIFont_QvExtend::stringAttributesForFont(progressLabel_->font()));
    progressLabel_->setFrame(CGRectMake(std::floor((b.size.width - s.width) / 2), std::floor((b.size.height - s.height) / 2),
                                        s.width, s.height));
    progressLabel_->setAdjustsFontSizeToFitWidth(false);
    progressLabel_->setTextAlignment(NSTextAlignmentCenter);
    progressLabel_->setOpaque(false);
    progressLabel_->setText(labelText_);
  }
  // Added once: adding again would ask for another layout pass.
  if (indicator_->superview().get() != this) addSubview(indicator_);
  if (progressLabel_->superview().get() != this) addSubview(progressLabel_);
}

void QVDownloadIndicator::drawRect(CGRect) {
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  const CGRect b = bounds();
  const CGFloat r = b.size.width / 2;
  const CGFloat minX = CGRectGetMinX(b), maxX = CGRectGetMaxX(b), minY = CGRectGetMinY(b), maxY = CGRectGetMaxY(b);
  CGContextBeginPath(c);
  CGContextMoveToPoint(c, minX + r, minY);
  CGContextAddArc(c, maxX - r, minY + r, r, 3 * M_PI / 2, 0, 0);
  CGContextAddArc(c, maxX - r, maxY - r, r, 0, M_PI / 2, 0);
  CGContextAddArc(c, minX + r, maxY - r, r, M_PI / 2, M_PI, 0);
  CGContextAddArc(c, minX + r, minY + r, r, M_PI, 3 * M_PI / 2, 0);
  CGContextClosePath(c);
  CGContextSetFillColorWithColor(
      c, UIColor::colorWithRed_green_blue_alpha(backgroundRed_, backgroundGreen_, backgroundBlue_, backgroundAlpha_)->CGColor());
  CGContextFillPath(c);
}

void QVDownloadIndicator::setTransformForCurrentOrientation(bool animated) {
  if (auto parent = superview()) {
    setBounds(parent->bounds());
    setNeedsDisplay();
  }
  const auto o = static_cast<NSInteger>(UIApplication::sharedApplication()->statusBarOrientation());
  double angle = 0;
  if (o == 3 || o == 4) {
    CGRect b = bounds();
    setBounds(CGRectMake(b.origin.x, b.origin.y, b.size.height, b.size.width));
    angle = o == 3 ? 90 : -90;
  } else if (o == 2) {
    angle = 180;
  }
  rotationTransform_ = CGAffineTransformMakeRotation(angle * M_PI / 180);
  const auto t = rotationTransform_;
  auto me = self();
  if (animated) UIView::animateWithDuration_animations(0.3, [me, t] { me->setTransform(t); });
  else setTransform(t);
}

void QVDownloadIndicator::deviceOrientationDidChange(const Ref<NSNotification>&) {
  auto parent = superview();
  if (!parent) return;
  if (as<UIWindow>(parent)) {
    setTransformForCurrentOrientation(true);
  } else {
    setBounds(parent->bounds());
    setNeedsDisplay();
  }
}

#include "Classes/BaseModule/Controls/Header/QVProgressHUD.h"

#include <algorithm>
#include <cmath>

#include "Platform/UIKit/Header/CAMediaTiming.h"
#include "Platform/UIKit/Header/UIActivityIndicatorView.h"

namespace {
constexpr NSTimeInterval kFadeSeconds = 0.3;
constexpr CGFloat kCornerRadius = 10;
constexpr CGFloat kLabelGap = 4;
constexpr CGFloat kUnbounded = 1e6;
}  // namespace

Ref<QVProgressHUD> QVProgressHUD::hudWithView(const Ref<UIView>& host) {
  auto hud = QVProgressHUD::new_();
  hud->initWithFrame(host ? host->bounds() : CGRectZero);
  hud->build();
  return hud;
}

Ref<QVProgressHUD> QVProgressHUD::HUDForView(const Ref<UIView>& view) {
  if (!view) return nullptr;
  const auto& subviews = view->subviewList();
  for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
    if (auto hud = as<QVProgressHUD>(*it)) return hud;
  return nullptr;
}

void QVProgressHUD::build() {
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setBackgroundColor(UIColor::clearColor());
  setAlpha(0);
  panel_ = UIView::new_()->initWithFrame(CGRectZero);
  panel_->setBackgroundColor(UIColor::colorWithWhite_alpha(0, opacity_));
  panel_->layer()->setCornerRadius(kCornerRadius);
  addSubview(panel_);
  label_ = UILabel::new_()->initWithFrame(CGRectZero);
  detailsLabel_ = UILabel::new_()->initWithFrame(CGRectZero);
  for (const auto& l : {label_, detailsLabel_}) {
    l->setTextColor(UIColor::whiteColor());
    l->setTextAlignment(NSTextAlignmentCenter);
    l->setBackgroundColor(UIColor::clearColor());
    panel_->addSubview(l);
  }
  label_->setFont(UIFont::boldSystemFontOfSize(16));
  detailsLabel_->setFont(UIFont::boldSystemFontOfSize(12));
  detailsLabel_->setNumberOfLines(0);
  installContent();
}

void QVProgressHUD::setMode(NSInteger mode) {
  if (mode == mode_ && mode != QVProgressHUDModeIndeterminate) return;
  mode_ = mode;
  installContent();
}

void QVProgressHUD::setCustomView(const Ref<UIView>& view) {
  customView_ = view;
  if (mode_ == QVProgressHUDModeCustomView) installContent();
}

void QVProgressHUD::installContent() {
  if (installed_) installed_->removeFromSuperview();
  installed_ = nullptr;
  if (mode_ == QVProgressHUDModeIndeterminate) {
    auto spinner = UIActivityIndicatorView::new_()->initWithActivityIndicatorStyle(
        UIActivityIndicatorViewStyleWhiteLarge);
    spinner->startAnimating();
    installed_ = spinner;
  } else if (mode_ == QVProgressHUDModeCustomView) {
    installed_ = customView_;
  }
  if (installed_) panel_->addSubview(installed_);
  setNeedsLayout();
}

void QVProgressHUD::setOpacity(float opacity) {
  opacity_ = opacity;
  panel_->setBackgroundColor(UIColor::colorWithWhite_alpha(0, opacity));
}
void QVProgressHUD::setLabelFont(const Ref<UIFont>& font) {
  label_->setFont(font);
  setNeedsLayout();
}
void QVProgressHUD::setDetailsLabelFont(const Ref<UIFont>& font) {
  detailsLabel_->setFont(font);
  setNeedsLayout();
}
void QVProgressHUD::setLabelText(const Ref<NSString>& text) {
  label_->setText(text);
  setNeedsLayout();
}
void QVProgressHUD::setDetailsLabelText(const Ref<NSString>& text) {
  detailsLabel_->setText(text);
  setNeedsLayout();
}
void QVProgressHUD::setMarginX(float m) {
  marginX_ = m;
  setNeedsLayout();
}
void QVProgressHUD::setMarginY(float m) {
  marginY_ = m;
  setNeedsLayout();
}
void QVProgressHUD::setXOffset(float x) {
  xOffset_ = x;
  setNeedsLayout();
}
void QVProgressHUD::setYOffset(float y) {
  yOffset_ = y;
  setNeedsLayout();
}

void QVProgressHUD::layoutSubviews() {
  const CGRect b = bounds();
  const CGFloat maxWidth = std::max<CGFloat>(0, b.size.width - 4 * marginX_);
  CGSize content = installed_ ? installed_->bounds().size : CGSizeZero;
  const bool hasLabel = label_->text() && label_->text()->length() > 0;
  const bool hasDetails = detailsLabel_->text() && detailsLabel_->text()->length() > 0;
  CGSize labelSize = hasLabel ? label_->sizeThatFits(CGSizeMake(maxWidth, kUnbounded)) : CGSizeZero;
  CGSize detailsSize = hasDetails ? detailsLabel_->sizeThatFits(CGSizeMake(maxWidth, kUnbounded)) : CGSizeZero;
  labelSize.width = std::min(labelSize.width, maxWidth);
  detailsSize.width = std::min(detailsSize.width, maxWidth);
  CGFloat width = std::max({content.width, labelSize.width, detailsSize.width});
  CGFloat height = content.height;
  for (CGFloat h : {labelSize.height, detailsSize.height})
    if (h > 0) height += (height > 0 ? kLabelGap : 0) + h;
  const CGFloat pw = std::round(width + 2 * marginX_), ph = std::round(height + 2 * marginY_);
  const CGFloat px = std::round((b.size.width - pw) / 2 + xOffset_);
  const CGFloat py = std::round((b.size.height - ph) / 2 + yOffset_);
  panel_->setFrame(CGRectMake(px, py, pw, ph));
  CGFloat y = marginY_;
  auto place = [&](const Ref<UIView>& v, CGSize s) {
    if (!v || s.height <= 0) return;
    v->setFrame(CGRectMake(std::round((pw - s.width) / 2), std::round(y), s.width, s.height));
    y += s.height + kLabelGap;
  };
  place(installed_, content);
  place(label_, labelSize);
  place(detailsLabel_, detailsSize);
  label_->setHidden(!hasLabel);
  detailsLabel_->setHidden(!hasDetails);
}

void QVProgressHUD::cancelTimers() {
  if (graceTimer_) graceTimer_->invalidate();
  if (minShowTimer_) minShowTimer_->invalidate();
  graceTimer_ = minShowTimer_ = nullptr;
}

void QVProgressHUD::show(bool animated) {
  useAnimation_ = animated;
  showing_ = true;
  hiding_ = false;
  if (shown_) return;
  if (graceTime_ > 0) {
    if (graceTimer_) return;
    Weak<QVProgressHUD> weak = self();
    graceTimer_ = NSTimer::scheduledTimerWithTimeInterval_repeats_block(graceTime_, false, [weak](const Ref<NSTimer>&) {
      auto hud = weak.lock();
      if (!hud) return;
      hud->graceTimer_ = nullptr;
      // The task may have ended during the grace time: then nothing shows.
      if (hud->taskInProgress_ && hud->showing_) hud->reveal();
    });
    return;
  }
  reveal();
}

void QVProgressHUD::reveal() {
  shown_ = true;
  shownAt_ = CACurrentMediaTime();
  setNeedsLayout();
  layoutIfNeeded();
  if (useAnimation_ && animationType_ == 0)
    UIView::animateWithDuration_animations(kFadeSeconds, [hud = self()] { hud->setAlpha(1); });
  else
    setAlpha(1);
}

void QVProgressHUD::hide(bool animated) {
  useAnimation_ = animated;
  showing_ = false;
  if (graceTimer_) {
    graceTimer_->invalidate();
    graceTimer_ = nullptr;
  }
  if (!shown_) {
    finish();
    return;
  }
  if (hiding_ || minShowTimer_) return;
  const CFTimeInterval up = CACurrentMediaTime() - shownAt_;
  if (minShowTime_ > 0 && up < minShowTime_) {
    Weak<QVProgressHUD> weak = self();
    minShowTimer_ = NSTimer::scheduledTimerWithTimeInterval_repeats_block(
        minShowTime_ - up, false, [weak](const Ref<NSTimer>&) {
          auto hud = weak.lock();
          if (!hud) return;
          hud->minShowTimer_ = nullptr;
          hud->conceal();
        });
    return;
  }
  conceal();
}

void QVProgressHUD::conceal() {
  hiding_ = true;
  if (useAnimation_ && animationType_ == 0) {
    Weak<QVProgressHUD> weak = self();
    UIView::animateWithDuration_animations_completion(
        kFadeSeconds, [hud = self()] { hud->setAlpha(0); }, [weak](bool) {
          if (auto hud = weak.lock()) hud->finish();
        });
  } else {
    setAlpha(0);
    finish();
  }
}

void QVProgressHUD::finish() {
  cancelTimers();
  shown_ = hiding_ = showing_ = false;
  setAlpha(0);
  if (removeOnHide_) removeFromSuperview();
}

#include "Classes/Reader/Viewer/Media/Header/QVCodeBrowser.h"

#include <algorithm>
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Graphics/Header/CGPath.h"

namespace {

bool NightTheme() {
  auto hub = AccountManager::sharedManager();
  auto settings = hub ? hub->userSetting() : nullptr;
  return settings && settings->isNightTheme();
}

}  // namespace

double QVCodeBrowser::horizontalMargin() { return QVLayoutBase::getValuebyIPhone_iPad(20, 40); }
double QVCodeBrowser::verticalMargin() { return QVLayoutBase::getValuebyIPhone_iPad(30, 60); }

Ref<QVCodeBrowser> QVCodeBrowser::initWithFrame(CGRect frame) {
  UIView::initWithFrame(frame);
  const CGRect b = bounds();
  const double W = b.size.width, H = b.size.height;
  setBackgroundColor(UIColor::clearColor());
  scrollView_ = UIScrollView::alloc()->initWithFrame(b);
  scrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  scrollView_->setDecelerationRate(UIScrollViewDecelerationRateFast);
  scrollView_->setAlpha(0);
  addSubview(scrollView_);
  scrollContent_ = UIView::alloc()->initWithFrame(b);
  scrollView_->addSubview(scrollContent_);

  codeImageView_ = UIImageView::alloc()->initWithFrame(b);
  const double grey = NightTheme() ? 41 / 255.0 : 235 / 255.0;
  auto panel = UIColor::colorWithWhite_alpha(grey, 1);
  codeImageView_->setBackgroundColor(panel);
  codeImageView_->setContentMode(UIViewContentModeCenter);
  auto l = codeImageView_->layer();
  l->setCornerRadius(5);
  l->setShadowColor(panel->CGColor());
  l->setShadowOpacity(1);
  l->setShadowRadius(10);
  l->setShadowOffset(CGSizeZero);
  scrollContent_->addSubview(codeImageView_);

  const double m = QVLayoutBase::getValuebyIPhone_iPad(20, 40);
  rightMask_ = UIView::alloc()->initWithFrame(CGRectMake(W - m, 0, m, H));
  rightMask_->setBackgroundColor(QVResourceObjects::shareObject()->currentReadingBgColor());
  rightMask_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleHeight);
  UIView_QVExtend::gradientHorizontalMaskWithLeftAlpha_rightAlpha(rightMask_, 0, 1);
  rightMask_->layer()->setShouldRasterize(true);
  addSubview(rightMask_);

  auto icon = UIImage::imageNamed("reading_code_button_normal"_ns);
  const CGSize is = icon ? icon->size() : CGSizeZero;
  iconView_ = UIImageView::alloc()->initWithImage(icon);
  iconView_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin);
  // It overhangs the block's box a little to the right and below.
  iconView_->setFrame(CGRectMake(W - is.width + 5, H - is.height + 7, is.width, is.height));
  addSubview(iconView_);
  built_ = true;
  return std::static_pointer_cast<QVCodeBrowser>(self());
}

void QVCodeBrowser::setCodeImage(const Ref<UIImage>& image) {
  codeImageView_->setImage(image);
  relayoutImageView();
}

void QVCodeBrowser::relayoutImageView() {
  auto image = codeImageView_ ? codeImageView_->image() : nullptr;
  if (!image) return;
  const double hp = horizontalMargin(), vp = verticalMargin();
  const CGSize is = image->size();
  const CGRect mapped = CGRectApplyAffineTransform(CGRectMake(0, 0, maxSize_.width, maxSize_.height), transform());
  const double tw = std::fabs(mapped.size.width), th = std::fabs(mapped.size.height);
  const double cw = std::max(is.width + 2 * hp, tw), ch = std::max(is.height + 2 * vp, th);
  scrollView_->setContentSize(CGSizeMake(cw, ch));
  scrollView_->setContentOffset(CGPointZero);
  scrollContent_->setFrame(CGRectMake(0, 0, cw, ch));
  codeImageView_->setFrame(CGRectMake(std::trunc((cw - is.width) * 0.5) - hp, std::trunc((ch - is.height) * 0.5) - vp,
                                      is.width + 2 * hp, is.height + 2 * vp));
  codeImageView_->layer()->setShadowPath(CGPathCreateWithRect(codeImageView_->bounds(), nullptr));
}

void QVCodeBrowser::setFrame(CGRect frame) {
  UIView::setFrame(frame);
  if (!built_) return;
  const CGSize s = frame.size;
  if (s.width != maxSize_.width || s.height != maxSize_.height) {
    // Small: the code's own corner sits where the page drew it.
    const CGRect f = codeImageView_->frame();
    UIView_QVExtend::qvSetLocation(scrollContent_,
                                   CGPointMake(-f.origin.x - horizontalMargin(), -f.origin.y - verticalMargin()));
  } else {
    UIView_QVExtend::qvSetLocation(scrollContent_, CGPointZero);
  }
}

void QVCodeBrowser::showCode() {
  scrollView_->setShowsHorizontalScrollIndicator(true);
  scrollView_->setShowsVerticalScrollIndicator(true);
  scrollView_->setAlpha(1);
}

void QVCodeBrowser::hideCode() {
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->setAlpha(0);
}

void QVCodeBrowser::showMarker() {
  for (const Ref<UIView>& v : {rightMask_, Ref<UIView>(iconView_)}) {
    v->setAlpha(0);
    v->setHidden(false);
  }
  auto mask = rightMask_;
  auto icon = iconView_;
  UIView::animateWithDuration_animations(0.1, [mask, icon] {
    mask->setAlpha(1);
    icon->setAlpha(1);
  });
}

void QVCodeBrowser::hideMarker() {
  rightMask_->setHidden(true);
  iconView_->setHidden(true);
}

void QVCodeBrowser::flashScrollIndicators() { scrollView_->flashScrollIndicators(); }

CGRect QVCodeBrowser::triggerRect() const { return CGRectInset(iconView_->frame(), -10, -10); }

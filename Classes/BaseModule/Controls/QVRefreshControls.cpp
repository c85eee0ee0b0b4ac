#include "Classes/BaseModule/Controls/Header/QVRefreshControls.h"

#include <cmath>
#include <numbers>

#include "Classes/BaseModule/Categories/Header/NSBundle_QvLocalized.h"
#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"

namespace {

using NSBundle_QvLocalized::Localized;

const char* const kOffsetKey = "contentOffset";
constexpr CGFloat kDefaultHeight = 54;
constexpr NSTimeInterval kOpenSeconds = 0.25;
constexpr NSTimeInterval kCloseSeconds = 0.4;

CGFloat Round(CGFloat v) { return static_cast<CGFloat>(std::lroundf(static_cast<float>(v))); }

Ref<UIFont> TitleFont() {
  return UIFont::fontWithName_size("FZLTHK--GBK1-0"_ns, QVLayoutBase::getValuebyIPhone_iPad(14, 16));
}

}  // namespace

// ---------------------------------------------------- QVPullRefreshComponent

QVPullRefreshComponent::~QVPullRefreshComponent() = default;

void QVPullRefreshComponent::stopObserving() {
  if (auto old = scroll_.lock()) old->removeObserver_forKeyPath(self(), NSString::fromUTF8(kOffsetKey));
  scroll_.reset();
}

void QVPullRefreshComponent::willMoveToSuperview(const Ref<UIView>& newSuperview) {
  UIView::willMoveToSuperview(newSuperview);
  stopObserving();
  auto scroll = as<UIScrollView>(newSuperview);
  if (!scroll) return;
  scroll_ = scroll;
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  placeInScrollView(scroll);
  // Observers are held weakly: a released view is not reached.
  scroll->addObserver_forKeyPath_options_context(self(), NSString::fromUTF8(kOffsetKey), 0, nullptr);
}

void QVPullRefreshComponent::observeValueForKeyPath_ofObject_change_context(const Ref<NSString>& keyPath,
                                                                            const id& object,
                                                                            const Ref<NSDictionary>&, void*) {
  auto scroll = scroll_.lock();
  if (!scroll || object != scroll || !keyPath || !keyPath->isEqualToString(NSString::fromUTF8(kOffsetKey))) return;
  if (isHidden()) return;
  offsetChanged(scroll);
}

void QVPullRefreshComponent::layoutSubviews() {
  UIView::layoutSubviews();
  placeSubviews();
}

void QVPullRefreshComponent::setState(NSInteger state) {
  if (state == state_) return;
  const NSInteger old = state_;
  state_ = state;
  if (auto scroll = scroll_.lock()) insetsForState(scroll, old);
  else if (state == kRefreshing && block_)
    block_();
  stateChanged(old);
}

// ------------------------------------------------------- QVPullRefreshHeader

void QVPullRefreshHeader::placeInScrollView(const Ref<UIScrollView>& scroll) {
  const CGFloat h = bounds().size.height > 0 ? bounds().size.height : kDefaultHeight;
  setFrame(CGRectMake(0, -h - ignoredInsetTop_, scroll->bounds().size.width, h));
  originalInset_ = scroll->contentInset().top;
}

void QVPullRefreshHeader::offsetChanged(const Ref<UIScrollView>& scroll) {
  if (isRefreshing()) return;
  originalInset_ = scroll->contentInset().top;
  const CGFloat y = scroll->contentOffset().y;
  const CGFloat threshold = -originalInset_ - bounds().size.height;
  if (scroll->isDragging()) {
    if (state() == kIdle && y < threshold)
      setState(kPulling);
    else if (state() == kPulling && y >= threshold)
      setState(kIdle);
  } else if (state() == kPulling) {
    beginRefreshing();
  }
}

void QVPullRefreshHeader::insetsForState(const Ref<UIScrollView>& scroll, NSInteger old) {
  Weak<UIScrollView> weakScroll = scroll;
  if (state() == kRefreshing) {
    const CGFloat top = originalInset_ + bounds().size.height;
    auto me = self();
    UIView::animateWithDuration_animations_completion(
        kOpenSeconds,
        [weakScroll, top] {
          if (auto s = weakScroll.lock()) {
            UIEdgeInsets i = s->contentInset();
            i.top = top;
            s->setContentInset(i);
            s->setContentOffset(CGPointMake(s->contentOffset().x, -top));
          }
        },
        [me](bool) {
          if (me->isRefreshing() && me->refreshingBlock()) me->refreshingBlock()();
        });
  } else if (old == kRefreshing) {
    const CGFloat top = originalInset_;
    UIView::animateWithDuration_animations(kCloseSeconds, [weakScroll, top] {
      if (auto s = weakScroll.lock()) {
        UIEdgeInsets i = s->contentInset();
        i.top = top;
        s->setContentInset(i);
      }
    });
  }
}

// --------------------------------------------------- QVPullRefreshBackFooter

void QVPullRefreshBackFooter::placeInScrollView(const Ref<UIScrollView>& scroll) {
  const CGFloat h = bounds().size.height > 0 ? bounds().size.height : kDefaultHeight;
  setFrame(CGRectMake(0, scroll->contentSize().height, scroll->bounds().size.width, h));
  originalInset_ = scroll->contentInset().bottom;
}

// The offset at which the footer starts to show.
CGFloat QVPullRefreshBackFooter::happenOffsetY(const Ref<UIScrollView>& scroll) const {
  const UIEdgeInsets inset = scroll->contentInset();
  const CGFloat visible = scroll->bounds().size.height - inset.top - originalInset_;
  const CGFloat extra = scroll->contentSize().height - visible;
  return extra > 0 ? extra - inset.top : -inset.top;
}

void QVPullRefreshBackFooter::offsetChanged(const Ref<UIScrollView>& scroll) {
  CGRect f = frame();
  if (f.origin.y != scroll->contentSize().height) {
    f.origin.y = scroll->contentSize().height;
    setFrame(f);
  }
  if (isRefreshing() || state() == kNoMoreData) return;
  originalInset_ = scroll->contentInset().bottom;
  const CGFloat y = scroll->contentOffset().y;
  const CGFloat threshold = happenOffsetY(scroll) + bounds().size.height;
  if (scroll->isDragging()) {
    if (state() == kIdle && y > threshold)
      setState(kPulling);
    else if (state() == kPulling && y <= threshold)
      setState(kIdle);
  } else if (state() == kPulling) {
    beginRefreshing();
  }
}

void QVPullRefreshBackFooter::insetsForState(const Ref<UIScrollView>& scroll, NSInteger old) {
  Weak<UIScrollView> weakScroll = scroll;
  if (state() == kRefreshing) {
    const CGFloat bottom = originalInset_ + bounds().size.height;
    auto me = self();
    UIView::animateWithDuration_animations_completion(
        kOpenSeconds,
        [weakScroll, bottom] {
          if (auto s = weakScroll.lock()) {
            UIEdgeInsets i = s->contentInset();
            i.bottom = bottom;
            s->setContentInset(i);
          }
        },
        [me](bool) {
          if (me->isRefreshing() && me->refreshingBlock()) me->refreshingBlock()();
        });
  } else if (old == kRefreshing) {
    const CGFloat bottom = originalInset_;
    UIView::animateWithDuration_animations(kCloseSeconds, [weakScroll, bottom] {
      if (auto s = weakScroll.lock()) {
        UIEdgeInsets i = s->contentInset();
        i.bottom = bottom;
        s->setContentInset(i);
      }
    });
  }
}

// ----------------------------------------------------------- QVRefreshHeader

Ref<QVRefreshHeader> QVRefreshHeader::refreshHeaderWithRefreshBlock(std::function<void()> block) {
  auto header = QVRefreshHeader::alloc();
  header->initWithFrame(CGRectMake(0, 0, 0, kDefaultHeight));
  header->setRefreshingBlock(std::move(block));
  return header;
}

Ref<UILabel> QVRefreshHeader::labelTitle() {
  if (!label_) {
    label_ = UILabel::new_()->init();
    label_->setFont(TitleFont());
    label_->setTextColor(UIColor::colorWithWhite_alpha(0.6, 1));
    label_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    label_->setTextAlignment(NSTextAlignmentCenter);
    addSubview(label_);
    placeSubviews();
  }
  return label_;
}

Ref<UIImageView> QVRefreshHeader::viewRefresh() {
  if (!spinner_) {
    spinner_ = UIImageView::new_()->initWithImage(UIImage::imageNamed("v4_common_refresh_dark"_ns));
    spinner_->setContentMode(UIViewContentModeScaleToFill);
    spinner_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                  UIViewAutoresizingFlexibleBottomMargin);
    addSubview(spinner_);
    placeSubviews();
  }
  return spinner_;
}

void QVRefreshHeader::placeSubviews() {
  const CGFloat W = bounds().size.width, H = bounds().size.height;
  const CGFloat half = Round(H / 2);
  if (spinner_) {
    // The frame of a turned view is its bounding box: place it untransformed.
    const CGAffineTransform t = spinner_->transform();
    spinner_->setTransform(CGAffineTransformIdentity);
    spinner_->setFrame(CGRectMake(Round((W - 20) / 2), half - 20, 20, 20));
    spinner_->setTransform(t);
  }
  if (label_) label_->setFrame(CGRectMake(0, half, W, H - half));
}

void QVRefreshHeader::stateChanged(NSInteger) {
  switch (state()) {
    case kIdle:
      viewRefresh()->layer()->removeAllAnimations();
      labelTitle()->setText(Localized("STRING_PULL_DWON_TO_REFRESH"));
      break;
    case kPulling:
      viewRefresh()->layer()->removeAllAnimations();
      labelTitle()->setText(Localized("STRING_RELEASE_TO_REFRESH"));
      break;
    case kRefreshing:
      labelTitle()->setText(Localized("STRING_LOADING"));
      didAnimation();
      break;
    default: break;
  }
}

void QVRefreshHeader::didAnimation() {
  if (!isRefreshing()) return;
  auto spinner = viewRefresh();
  Weak<QVRefreshHeader> weak = self();
  UIView::animateWithDuration_animations_completion(
      0.1, [spinner] { spinner->setTransform(CGAffineTransformRotate(spinner->transform(), std::numbers::pi / 2)); },
      [weak](bool) {
        if (auto me = weak.lock()) me->didAnimation();
      });
}

// ----------------------------------------------------------- QVRefreshFooter

Ref<QVRefreshFooter> QVRefreshFooter::refreshFooterWithRefreshBlock(std::function<void()> block) {
  auto footer = QVRefreshFooter::alloc();
  footer->initWithFrame(CGRectMake(0, 0, 0, kDefaultHeight));
  footer->setRefreshingBlock(std::move(block));
  return footer;
}

Ref<UILabel> QVRefreshFooter::labelTitle() {
  if (!label_) {
    label_ = UILabel::new_()->initWithFrame(bounds());
    label_->setFont(TitleFont());
    label_->setTextColor(UIColor::colorWithWhite_alpha(0.6, 1));
    label_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    label_->setTextAlignment(NSTextAlignmentCenter);
    addSubview(label_);
  }
  return label_;
}

void QVRefreshFooter::stateChanged(NSInteger) {
  switch (state()) {
    case kIdle: labelTitle()->setText(Localized("STRING_PUSH_UP_TO_LOADMORE")); break;
    case kPulling: labelTitle()->setText(Localized("STRING_RELEASE_TO_REFRESH")); break;
    case kRefreshing: labelTitle()->setText(Localized("STRING_LOADING")); break;
    case kNoMoreData: labelTitle()->setText(NSString::string()); break;
    default: break;
  }
}

// ------------------------------------------------- RYNRefreshTableHeaderView

Ref<RYNRefreshTableHeaderView> RYNRefreshTableHeaderView::initWithFrame_style(CGRect frame, int32_t style) {
  UIView::initWithFrame(frame);
  style_ = style;
  const CGFloat W = frame.size.width, H = frame.size.height;
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  setBackgroundColor(UIColor::clearColor());

  statusLabel_ = UILabel::new_()->initWithFrame(CGRectMake(0, H - 20, W, 20));
  statusLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  statusLabel_->setFont(UIFont::boldSystemFontOfSize(10));
  UILabel_QVExtend::changeFontFzlth(statusLabel_);
  statusLabel_->setBackgroundColor(UIColor::clearColor());
  statusLabel_->setTextAlignment(NSTextAlignmentCenter);
  addSubview(statusLabel_);

  indicator_ = UIImageView::new_()->initWithFrame(CGRectMake(0, 0, 20, 20));
  indicator_->setContentMode(UIViewContentModeScaleAspectFill);
  indicator_->setAlpha(1);
  if (style == 0 || style == 1) {
    statusLabel_->setTextColor(style == 0 ? UIColor::colorWithWhite_alpha(1, 0.8)
                                          : UIColor::colorWithWhite_alpha(0.6, 0.8));
    indicator_->setImage(UIImage::imageNamed("v4_common_refresh_dark"_ns));
  } else {
    statusLabel_->setTextColor(nullptr);
  }
  activity_ = UIView::new_()->initWithFrame(CGRectMake(Round((W - 20) / 2), H - 20 - 24, 20, 20));
  activity_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
  activity_->addSubview(indicator_);
  addSubview(activity_);

  animating_ = false;
  state_ = -1;
  setState(1);
  return self();
}

bool RYNRefreshTableHeaderView::loading() {
  auto d = delegate_.lock();
  return d && d->rynRefreshTableHeaderDataSourceIsLoading(self());
}

void RYNRefreshTableHeaderView::setState(int32_t state) {
  switch (state) {
    case 0: statusLabel_->setText(Localized("STRING_RELEASE_TO_REFRESH")); break;
    case 1:
      statusLabel_->setText(Localized("STRING_PULL_DWON_TO_REFRESH"));
      stopSpin();
      break;
    case 2:
      statusLabel_->setText(Localized("STRING_LOADING"));
      startSpin();
      break;
    default: break;
  }
  state_ = state;
}

void RYNRefreshTableHeaderView::rynRefreshScrollViewDidScroll(const Ref<UIScrollView>& scroll) {
  if (!scroll) return;
  const CGFloat y = scroll->contentOffset().y;
  if (state_ == 2) {
    const CGFloat top = std::min(std::max(-y, CGFloat(0)), kLoadingInset);
    scroll->setContentInset(UIEdgeInsetsMake(top, 0, 0, 0));
    return;
  }
  if (!scroll->isDragging()) return;
  const bool busy = loading();
  if (state_ == 0 && y > -kTriggerOffset && y < 0 && !busy)
    setState(1);
  else if (state_ == 1 && y < -kTriggerOffset && !busy)
    setState(0);
  if (scroll->contentInset().top != 0) scroll->setContentInset(UIEdgeInsetsMake(0, 0, 0, 0));
}

void RYNRefreshTableHeaderView::rynRefreshScrollViewDidEndDragging(const Ref<UIScrollView>& scroll) {
  if (!scroll || loading() || scroll->contentOffset().y > -kTriggerOffset) return;
  if (auto d = delegate_.lock()) d->rynRefreshTableHeaderDidTriggerRefresh(self());
  setState(2);
  UIView::beginAnimations_context(nullptr, nullptr);
  UIView::setAnimationDuration(0.2);
  scroll->setContentInset(UIEdgeInsetsMake(kLoadingInset, 0, 0, 0));
  UIView::commitAnimations();
}

void RYNRefreshTableHeaderView::rynRefreshScrollViewDataSourceDidFinishedLoading_completion(
    const Ref<UIScrollView>& scroll, std::function<void()> completion) {
  Weak<RYNRefreshTableHeaderView> weak = self();
  Weak<UIScrollView> weakScroll = scroll;
  NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
      self(),
      [weak, weakScroll, completion] {
        auto me = weak.lock();
        if (!me) return;
        me->setState(1);
        UIView::animateWithDuration_animations(0.3, [weakScroll] {
          if (auto s = weakScroll.lock()) s->setContentInset(UIEdgeInsetsMake(0, 0, 0, 0));
        });
        // Insets take no animation here; the block still waits out its 0.3 s.
        if (completion) NSObject_PerformBlockAfterDelay::performBlock_afterDelay(me, completion, 0.3);
      },
      0.3);
}

void RYNRefreshTableHeaderView::startSpin() {
  if (animating_) return;
  animating_ = true;
  spinWithOptions(UIViewAnimationOptionCurveEaseIn);
}

void RYNRefreshTableHeaderView::spinWithOptions(UIViewAnimationOptions options) {
  auto spinner = indicator_;
  Weak<RYNRefreshTableHeaderView> weak = self();
  UIView::animateWithDuration_delay_options_animations_completion(
      0.1, 0, options,
      [spinner] { spinner->setTransform(CGAffineTransformRotate(spinner->transform(), std::numbers::pi / 2)); },
      [weak, options](bool finished) {
        auto me = weak.lock();
        if (!me || !finished) return;
        if (me->animating_)
          me->spinWithOptions(UIViewAnimationOptionCurveLinear);
        else if (options != UIViewAnimationOptionCurveEaseOut)
          me->spinWithOptions(UIViewAnimationOptionCurveEaseOut);
      });
}

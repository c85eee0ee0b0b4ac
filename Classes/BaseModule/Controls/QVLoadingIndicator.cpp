#include "Classes/BaseModule/Controls/Header/QVLoadingIndicator.h"

#include <cmath>
#include <mutex>

#include "Classes/BaseModule/Categories/Localized.h"

namespace {

// The interface file: a 120 x 100 backdrop, the spinner above the caption.
Ref<NSArray> BuildIndicator(const Ref<NSCoder>& coder, const id&, const Ref<NSDictionary>&) {
  auto indicator = QVLoadingIndicator::alloc()->initWithFrame(CGRectMake(0, 0, 120, 100));
  indicator->setBackgroundColor(UIColor::clearColor());
  auto backdrop = UIView::alloc()->initWithFrame(indicator->bounds());
  backdrop->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.7));
  backdrop->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  indicator->addSubview(backdrop);
  auto spinner = UIActivityIndicatorView::alloc()->initWithActivityIndicatorStyle(
      UIActivityIndicatorViewStyleWhiteLarge);
  spinner->setCenter(CGPointMake(60, 40));
  spinner->setHidesWhenStopped(false);
  indicator->addSubview(spinner);
  auto caption = UILabel::alloc()->initWithFrame(CGRectMake(5, 68, 110, 22));
  caption->setTextAlignment(NSTextAlignmentCenter);
  caption->setTextColor(UIColor::whiteColor());
  caption->setBackgroundColor(UIColor::clearColor());
  caption->setFont(UIFont::systemFontOfSize(14));
  indicator->addSubview(caption);
  indicator->setBgView(backdrop);
  indicator->setActivityIndicator(spinner);
  indicator->setLabelLoading(caption);
  return NSArray::of({UINibLoading::decodeView(indicator, coder)});
}

[[maybe_unused]] const bool kRegistered = (QVLoadingIndicator::registerInterfaceFile(), true);

}  // namespace

void QVLoadingIndicator::registerInterfaceFile() {
  static std::once_flag once;
  std::call_once(once, [] { UINibLoading::registerBuilder(NSString::fromUTF8(kInterfaceFile), BuildIndicator); });
}

Ref<QVLoadingIndicator> QVLoadingIndicator::loadFromInterfaceFile() {
  registerInterfaceFile();
  auto objects = UINibLoading::loadNibNamed_owner_options(NSBundle::mainBundle(), NSString::fromUTF8(kInterfaceFile),
                                                          nullptr, nullptr);
  return objects && objects->count() ? as<QVLoadingIndicator>(objects->objectAtIndex(0)) : nullptr;
}

Ref<QVLoadingIndicator> QVLoadingIndicator::initWithFrame(CGRect frame) {
  return UIView::initWithFrame(frame) ? self() : nullptr;
}

Ref<UIView> QVLoadingIndicator::awakeAfterUsingCoder(const Ref<NSCoder>&) {
  // A real indicator has its controls already.
  if (!subviewList().empty()) return self();
  auto real = loadFromInterfaceFile();
  if (!real) return self();
  real->setFrame(frame());
  real->setAutoresizingMask(autoresizingMask());
  real->setAlpha(alpha());
  real->setHidden(isHidden());
  real->setBackgroundColor(backgroundColor());
  return real;
}

void QVLoadingIndicator::awakeFromNib() {
  UIView::awakeFromNib();
  if (labelLoading_) labelLoading_->setText(qv_detail::Localized("STRING_LOADING"_ns));
  if (bgView_) {
    bgView_->layer()->setMasksToBounds(true);
    bgView_->layer()->setCornerRadius(8);
  }
}

void QVLoadingIndicator::startAnimatingCenterInView(const Ref<UIView>& view) {
  if (!view) return;
  if (superview() != view) {
    removeFromSuperview();
    view->addSubview(self());
  }
  view->bringSubviewToFront(self());
  const CGRect b = view->bounds();
  setCenter(CGPointMake(std::trunc(b.size.width * 0.5), std::trunc(b.size.height * 0.5)));
  setHidden(false);
  if (activityIndicator_) activityIndicator_->startAnimating();
}

void QVLoadingIndicator::stopAnimating() {
  if (activityIndicator_) activityIndicator_->stopAnimating();
  setHidden(true);
}

#include "Classes/BaseModule/Controls/Header/QVActivityIndicator.h"

#include <cmath>

#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"

Ref<QVActivityIndicator> QVActivityIndicator::initWithFrame(CGRect frame) {
  UIView::initWithFrame(frame);
  const CGFloat w = frame.size.width, h = frame.size.height;
  background_ = UIImageView::new_()->initWithFrame(CGRectMake(0, 0, w, h));
  background_->setImage(QVResourceObjects::imageForName("loading_background"_ns));
  background_->setContentMode(UIViewContentModeScaleAspectFill);
  addSubview(background_);

  const CGFloat side = std::round(0.4 * w);
  figure_ = UIImageView::new_()->initWithFrame(
      CGRectMake(std::round((w - side) * 0.5), std::round((h - side) * 0.5 - 0.08 * w), side, side));
  figure_->setContentMode(UIViewContentModeScaleAspectFill);
  auto frames = NSMutableArray::arrayWithCapacity(11);
  for (int i = 1; i <= 11; ++i) {
    Ref<UIImage> image = QVResourceObjects::imageForName(
        NSString::stringWithFormat("general__shared__loading_frame%@", NSString::stringWithFormat("%d", i)));
    if (image) frames->addObject(image);
  }
  figure_->setAnimationImages(frames);
  figure_->setAnimationDuration(0.5);
  figure_->setAnimationRepeatCount(0);
  addSubview(figure_);
  figure_->startAnimating();
  return self();
}

Ref<QVActivityIndicator> QVActivityIndicator::indicatorWithFrame(CGRect frame) {
  auto view = QVActivityIndicator::new_()->initWithFrame(frame);
  view->setBackgroundColor(UIColor::clearColor());
  return view;
}

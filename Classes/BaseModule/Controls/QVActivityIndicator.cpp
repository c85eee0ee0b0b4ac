#include "Classes/BaseModule/Controls/Header/QVActivityIndicator.h"

#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/UIKit/Header/UIActivityIndicatorView.h"

Ref<QVActivityIndicator> QVActivityIndicator::indicatorWithFrame(CGRect frame) {
  auto view = QVActivityIndicator::new_();
  view->initWithFrame(frame);
  view->setBackgroundColor(UIColor::clearColor());
  const CGRect inside = CGRectMake(0, 0, frame.size.width, frame.size.height);
  view->background_ = UIImageView::new_()->initWithImage(QVResourceObjects::imageForName("loading_background"_ns));
  view->background_->setFrame(inside);
  view->addSubview(view->background_);
  auto spinner = UIActivityIndicatorView::new_()->initWithActivityIndicatorStyle(UIActivityIndicatorViewStyleWhite);
  spinner->setCenter(CGPointMake(inside.size.width / 2, inside.size.height / 2));
  spinner->startAnimating();
  view->addSubview(spinner);
  return view;
}

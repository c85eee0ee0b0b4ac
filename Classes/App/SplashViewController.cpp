#include "Classes/App/Header/SplashViewController.h"

#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIImage.h"

void SplashViewController::setSplashView(const Ref<UIImageView>& view) {
  if (splashView_ && splashView_ != view) splashView_->removeFromSuperview();
  splashView_ = view;
}

void SplashViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(242 / 255.0, 243 / 255.0, 245 / 255.0, 1));
  auto image = std::static_pointer_cast<UIImageView>(UIImageView::alloc()->initWithFrame(view()->bounds()));
  image->setImage(UIImage::imageNamed("AppLaunchImage"_ns));
  image->setContentMode(UIViewContentModeScaleAspectFill);
  image->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view()->addSubview(image);
  splashView_ = image;
}

void SplashViewController::viewWillAppear(bool animated) {
  QVViewController::viewWillAppear(animated);
  if (scheduled_) return;
  scheduled_ = true;
  Weak<SplashViewController> weak = self();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(welcomeDelay() * NSEC_PER_SEC)),
                 dispatch_get_main_queue(), [weak] {
                   auto me = weak.lock();
                   if (!me) return;
                   // Copied first: the block may replace itself.
                   auto block = me->complateBlock_;
                   if (block) block();
                 });
}

// A screen that wraps a navigation stack without its bar, for screens shown
// with their own navigation. The presenter it is shown by lives in the root
// when the root is an app screen. Main thread.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"

class QVNavViewController : public QVViewController, public UINavigationControllerDelegate {
  NS_CLASS(QVNavViewController, QVViewController)
 public:
  Ref<QVNavViewController> init() { return initWithRootController(nullptr); }
  Ref<QVNavViewController> initWithRootController(const Ref<UIViewController>& root);

  void viewDidLoad() override;
  void willRotateToInterfaceOrientation_duration(UIInterfaceOrientation o, NSTimeInterval duration) override;
  UIInterfaceOrientationMask supportedInterfaceOrientations() override;
  bool shouldAutorotate() override { return true; }

  Ref<QVViewController> modalingController() const override;
  void setModalingController(const Ref<QVViewController>& controller) override;
  // Rounds the view's corners as the frame view's.
  void onSetRoundRadius() override;

  const Ref<UINavigationController>& navViewController() const { return nav_; }
  Ref<UIViewController> topViewController() const { return nav_ ? nav_->topViewController() : nullptr; }
  Ref<UIViewController> rootViewController() const { return root_.lock(); }

  void navigationController_willShowViewController_animated(const Ref<UINavigationController>&,
                                                            const Ref<UIViewController>&, bool) override {}
  void navigationController_didShowViewController_animated(const Ref<UINavigationController>&,
                                                           const Ref<UIViewController>&, bool) override {}

 private:
  Ref<UINavigationController> nav_;
  Weak<QVViewController> modaling_;
  Weak<UIViewController> root_;
};

#include "Classes/BaseModule/Controls/Header/QVNavViewController.h"

#include "Platform/UIKit/Header/UIDevice.h"

Ref<QVNavViewController> QVNavViewController::initWithRootController(const Ref<UIViewController>& root) {
  if (!QVViewController::initWithNibName_bundle(nullptr, nullptr)) return nullptr;
  root_ = root;
  nav_ = root ? UINavigationController::alloc()->initWithRootViewController(root)
              : UINavigationController::alloc()->init();
  if (nav_) nav_->setDelegate(std::static_pointer_cast<UINavigationControllerDelegate>(self()));
  return self();
}

void QVNavViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  if (!nav_) return;
  auto stack = nav_->view();
  stack->setFrame(view()->bounds());
  stack->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  nav_->setNavigationBarHidden(true);
  view()->addSubview(stack);
}

void QVNavViewController::willRotateToInterfaceOrientation_duration(UIInterfaceOrientation o,
                                                                    NSTimeInterval duration) {
  if (nav_) nav_->willRotateToInterfaceOrientation_duration(o, duration);
}

UIInterfaceOrientationMask QVNavViewController::supportedInterfaceOrientations() {
  return UI_USER_INTERFACE_IDIOM() == UIUserInterfaceIdiomPad ? UIInterfaceOrientationMaskAll
                                                               : UIInterfaceOrientationMaskPortrait;
}

Ref<QVViewController> QVNavViewController::modalingController() const {
  if (auto root = as<QVViewController>(root_.lock())) return root->modalingController();
  return modaling_.lock();
}

void QVNavViewController::setModalingController(const Ref<QVViewController>& controller) {
  if (auto root = as<QVViewController>(root_.lock())) {
    root->setModalingController(controller);
    return;
  }
  modaling_ = controller;
}

void QVNavViewController::onSetRoundRadius() {
  const double r = backgroundView()->roundRadius();
  if (r > 0) {
    view()->layer()->setMasksToBounds(true);
    view()->layer()->setCornerRadius(r);
  }
}

// The application's root navigation controller: the splash first, then the
// main screen; the reading screen is pushed over it.
#pragma once

#include "Platform/UIKit/Header/UIViewController.h"

class CoordinatingMediator;

class QvReaderAppRootController : public UINavigationController {
  NS_CLASS(QvReaderAppRootController, UINavigationController)
 public:
  Weak<CoordinatingMediator> coordinatingMediator() const { return coordinatingMediator_; }
  void setCoordinatingMediator(const Weak<CoordinatingMediator>& m) { coordinatingMediator_ = m; }

  // The queued alert shown now, or none.
  virtual Ref<UIViewController> currentAlertViewController() const { return nullptr; }

  // iPad: every orientation. Phone: portrait, and all but upside down on
  // the reading screen. No turning while an alert is up.
  UIInterfaceOrientationMask supportedInterfaceOrientations() override;
  bool shouldAutorotate() override;

  void viewDidLoad() override;

 private:
  Weak<CoordinatingMediator> coordinatingMediator_;
};

#include "Classes/App/Header/QvReaderAppRootController.h"

#include "Classes/App/Header/CoordinatingMediator.h"
#include "Platform/UIKit/Header/UIDevice.h"

void QvReaderAppRootController::viewDidLoad() {
  UINavigationController::viewDidLoad();
  view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  // Screens draw their own bars.
  setNavigationBarHidden(true);
}

UIInterfaceOrientationMask QvReaderAppRootController::supportedInterfaceOrientations() {
  if (UI_USER_INTERFACE_IDIOM() == UIUserInterfaceIdiomPad) return 30;
  auto m = coordinatingMediator_.lock();
  return m && m->activeControllerType() == 4 ? 26 : 2;
}

bool QvReaderAppRootController::shouldAutorotate() { return !currentAlertViewController(); }

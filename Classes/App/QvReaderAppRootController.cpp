#include "Classes/App/Header/QvReaderAppRootController.h"

#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/Menus/Header/ReadingHelpViews.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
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
  if (!m || m->activeControllerType() != 4) return 2;
  // The reading screen turns flowing text only inside the comic frame view,
  // and never under a help overlay: the window must stay upright with it.
  auto reading = m->readingScreen();
  if (!reading) return 26;
  if (reading->isViewLoaded() && HelpManager::isHelpViewInView(reading->view())) return 2;
  auto setting = reading->readingViewBookSetting();
  if (setting && setting->isReflow() && !reading->curComicView()) return 2;
  return 26;
}

bool QvReaderAppRootController::shouldAutorotate() { return !currentAlertViewController(); }

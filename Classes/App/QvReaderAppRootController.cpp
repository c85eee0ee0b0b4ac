#include "Classes/App/Header/QvReaderAppRootController.h"

void QvReaderAppRootController::viewDidLoad() {
  UINavigationController::viewDidLoad();
  // Screens draw their own bars.
  setNavigationBarHidden(true);
}

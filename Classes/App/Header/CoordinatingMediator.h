// The coordinator of the app's top-level screens. For now it knows of no
// screen: every answer is none or 0.
#pragma once

#include "Classes/App/Header/QvReaderAppRootController.h"

class CoordinatingMediator : public NSObject {
  NS_CLASS(CoordinatingMediator, NSObject)
 public:
  static Ref<CoordinatingMediator> sharedInstance();

  virtual NSInteger activeControllerType() const { return 0; }
  virtual Ref<UIViewController> activeViewController() const { return nullptr; }
  virtual Ref<QvReaderAppRootController> appRootViewController() const { return nullptr; }
  virtual Ref<UIViewController> mainViewController() const { return nullptr; }
  // Closes every popover and modal panel of the active and the main screen.
  virtual void hideAllPopControllerWithAnimated(bool /*animated*/) {}
};

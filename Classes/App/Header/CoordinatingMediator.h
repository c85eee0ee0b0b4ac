// The coordinator of the app's top-level screens. For now it knows of no
// screen but the root controller: the other answers are none or 0.
#pragma once

#include "Classes/App/Header/QvReaderAppRootController.h"

class CoordinatingMediator : public NSObject {
  NS_CLASS(CoordinatingMediator, NSObject)
 public:
  static Ref<CoordinatingMediator> sharedInstance();

  virtual NSInteger activeControllerType() const { return 0; }
  virtual Ref<UIViewController> activeViewController() const { return nullptr; }
  // One root controller, made on first use; it is the alerts' queue.
  virtual Ref<QvReaderAppRootController> appRootViewController() const;
  virtual Ref<UIViewController> mainViewController() const { return nullptr; }
};

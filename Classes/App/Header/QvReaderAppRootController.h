// The application's root controller. For now it answers only whether a
// queued alert is up, and none is.
#pragma once

#include "Platform/UIKit/Header/UIViewController.h"

class QvReaderAppRootController : public UIViewController {
  NS_CLASS(QvReaderAppRootController, UIViewController)
 public:
  // The queued alert shown now, or none.
  virtual Ref<UIViewController> currentAlertViewController() const { return nullptr; }
};

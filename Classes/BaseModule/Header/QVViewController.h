// The base of the app's screens: a frame view made on first use behind the
// content, the presenter that shows this screen as a modal child, and hooks
// subclasses override. Registered for keyboard frame changes for its whole
// life. Main thread.
#pragma once

#include "Classes/BaseModule/Views/Header/QVBackgroundView.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/UIKit/Header/UIViewController.h"

class QVViewController : public UIViewController {
  NS_CLASS(QVViewController, UIViewController)
 public:
  ~QVViewController() override;
  Ref<QVViewController> init() { return initWithNibName_bundle(nullptr, nullptr); }
  Ref<QVViewController> initWithNibName_bundle(const Ref<NSString>& nibName, const id& bundle);

  void viewDidLoad() override;

  // Made on first use: the view's bounds, bottom-most, resizing with it.
  Ref<QVBackgroundView> backgroundView();

  // Weak: the presenter owns its modal children, not the other way round.
  virtual Ref<QVViewController> modalingController() const { return modalingController_.lock(); }
  virtual void setModalingController(const Ref<QVViewController>& c) { modalingController_ = c; }

  // Hooks; the base does nothing.
  // Called after the presenter has set the corner radius of backgroundView.
  virtual void onSetRoundRadius() {}

  double moveHeight() const { return moveHeight_; }
  void keyboardWillChangeFrame(const Ref<NSNotification>& notification);

  static void registerMethods(NSMethodTable& t);

 protected:
  void addObserverQVViewController();
  void removeObserverQVViewController();

 private:
  Ref<QVBackgroundView> backgroundView_;
  double moveHeight_ = 0;
  Weak<QVViewController> modalingController_;
};

// The application's root navigation controller: the splash first, then the
// main screen; the reading screen is pushed over it. It also keeps the queue
// of alerts and shows them one at a time, each in a window of its own above
// the status bar.
#pragma once

#include "Platform/UIKit/Header/UIViewController.h"
// Alert queue.
#include <functional>

#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Platform/UIKit/Header/UIWindow.h"

class CoordinatingMediator;

class QvReaderAppRootController : public UINavigationController, public QVAlertViewControllerDelegate {
  NS_CLASS(QvReaderAppRootController, UINavigationController)
 public:
  Weak<CoordinatingMediator> coordinatingMediator() const { return coordinatingMediator_; }
  void setCoordinatingMediator(const Weak<CoordinatingMediator>& m) { coordinatingMediator_ = m; }

  // iPad: every orientation. Phone: portrait, and all but upside down on
  // the reading screen for fixed pages or the comic frame view (flowing
  // text and help overlays stay upright). No turning while an alert is up.
  UIInterfaceOrientationMask supportedInterfaceOrientations() override;
  bool shouldAutorotate() override;

  void viewDidLoad() override;

  // ---- alert queue
  // The queued alert shown now (the top modal child of the alert
  // container), or nil.
  virtual Ref<QVAlertViewController> currentAlertViewController() const;
  // Queues the alert (nil is ignored); shown at once when none is waiting.
  // From another thread it is queued there and shown on the main queue
  // later, never by waiting for main: the caller may be what main waits on.
  void showAlert(const Ref<QVAlertViewController>& alert);
  // Whether the alert may be shown now: font-download prompts (view type 1)
  // are dropped while fonts download by themselves or within 900 s of the
  // last one let through.
  bool alertEnable(const Ref<QVAlertViewController>& alert);
  void showNextAlert();
  void alertViewController_didDismissWithButtonIndex(const Ref<QVAlertViewController>& alert,
                                                     NSInteger index) override;
  // Installs this controller as the alerts' queue.
  void installAsAlertQueue();
  // What the queue asks of the user settings; the shell installs them.
  static void setAlertSettings(std::function<bool()> fontsDownloadAutomatically, std::function<bool()> nightTheme);
  double lastCancelDownloadFonts() const { return lastCancelDownloadFonts_; }
  void setLastCancelDownloadFonts(double t) { lastCancelDownloadFonts_ = t; }
  const Ref<NSMutableArray>& alertQueue() const { return alertQueue_; }
  const Ref<UIWindow>& alertWindow() const { return alertWindow_; }

 private:
  Weak<CoordinatingMediator> coordinatingMediator_;
  void showNextAlertOnMain();
  Ref<NSMutableArray> alertQueue_ = NSMutableArray::array();
  Ref<QVViewController> alertContainer_;
  Ref<UIWindow> alertWindow_;
  Weak<UIWindow> formerKeyWindow_;
  double lastCancelDownloadFonts_ = 0;
  // ---- end of alert queue
};

// The root controller's alert queue: first in, first out, one alert on
// screen at a time, each in a transparent container in a window one level
// above the status bar.
#include <cmath>
#include <mutex>

#include "Classes/App/Header/QvReaderAppRootController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Views/Header/UIView_QVNightMode.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSDate.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

struct AlertSettings {
  std::function<bool()> fontsDownloadAutomatically;
  std::function<bool()> nightTheme;
};
std::mutex& SettingsLock() {
  static std::mutex m;
  return m;
}
AlertSettings& Settings() {
  static AlertSettings s;
  return s;
}
bool Ask(std::function<bool()> AlertSettings::*which) {
  std::function<bool()> f;
  {
    std::lock_guard<std::mutex> hold(SettingsLock());
    f = Settings().*which;
  }
  return f && f();
}

// A prompt let through within this many seconds of the last one is dropped.
constexpr double kFontPromptInterval = 900;

}  // namespace

void QvReaderAppRootController::setAlertSettings(std::function<bool()> fontsDownloadAutomatically,
                                                 std::function<bool()> nightTheme) {
  std::lock_guard<std::mutex> hold(SettingsLock());
  Settings() = {std::move(fontsDownloadAutomatically), std::move(nightTheme)};
}

void QvReaderAppRootController::installAsAlertQueue() {
  Weak<QvReaderAppRootController> weak = self();
  QVAlertViewController::installQueue({
      [weak](const Ref<QVAlertViewController>& alert) {
        if (auto root = weak.lock()) root->showAlert(alert);
      },
      [weak]() -> Ref<QVAlertViewController> {
        auto root = weak.lock();
        return root ? root->currentAlertViewController() : nullptr;
      },
  });
  QVViewController::setAlertShownCheck([weak] {
    auto root = weak.lock();
    return root && root->currentAlertViewController() != nullptr;
  });
}

Ref<QVAlertViewController> QvReaderAppRootController::currentAlertViewController() const {
  if (!alertContainer_) return nullptr;
  return as<QVAlertViewController>(alertContainer_->modalController());
}

void QvReaderAppRootController::showAlert(const Ref<QVAlertViewController>& alert) {
  if (!alert) return;
  if (!NSThread::isMainThread()) {
    // Queued on main later: a synchronous hop would deadlock a caller that
    // main itself is waiting for.
    auto me = self();
    dispatch_async(dispatch_get_main_queue(), [me, alert] { me->showAlert(alert); });
    return;
  }
  if (Ask(&AlertSettings::nightTheme)) UIView_QVNightMode::makeNightMaskViews(alert->view());
  const bool wasEmpty = alertQueue_->count() == 0;
  alertQueue_->addObject(alert);
  if (wasEmpty) showNextAlert();
}

bool QvReaderAppRootController::alertEnable(const Ref<QVAlertViewController>& alert) {
  if (!alert || alert->viewType() != 1) return true;
  if (Ask(&AlertSettings::fontsDownloadAutomatically)) return false;
  const double now = NSDate::date()->timeIntervalSince1970();
  if (now - lastCancelDownloadFonts_ < kFontPromptInterval) return false;
  lastCancelDownloadFonts_ = now;
  return true;
}

void QvReaderAppRootController::showNextAlert() {
  Ref<QVAlertViewController> alert;
  while (alertQueue_->count() > 0) {
    alert = as<QVAlertViewController>(alertQueue_->firstObject());
    if (alert && alertEnable(alert)) break;
    alertQueue_->removeObjectAtIndex(0);
    alert = nullptr;
  }
  if (!alert) return;

  alertContainer_ = QVViewController::alloc()->init();
  alertContainer_->setDoNotMoveWhenShowKeyborad(false);
  formerKeyWindow_ = UIApplication::sharedApplication()->keyWindow();
  const CGRect screen = UIScreen::mainScreen()->bounds();
  alertWindow_ = UIWindow::alloc()->initWithFrame(screen);
  alertWindow_->setWindowLevel(UIWindowLevelStatusBar + 1);
  alertWindow_->setBackgroundColor(UIColor::clearColor());
  alertContainer_->view()->setFrame(alertWindow_->bounds());
  alertContainer_->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  alertContainer_->view()->setBackgroundColor(UIColor::clearColor());
  alertWindow_->setRootViewController(alertContainer_);
  alertWindow_->makeKeyAndVisible();
  alert->setDelegate(self());

  const CGSize size = alert->view()->bounds().size;
  const CGSize box = alertContainer_->view()->bounds().size;
  const CGFloat x = std::trunc((box.width - size.width) * 0.5);
  const CGFloat free = box.height - size.height;
  CGFloat y = std::trunc(std::round(0.4 * free));
  const bool landscape = UIInterfaceOrientationIsLandscape(UIApplication::sharedApplication()->statusBarOrientation());
  if (!QVLayoutBase::isPadIdiom() && !landscape &&
      static_cast<NSInteger>(size.width) == QVAlertViewController::defaultAlertWidth()) {
    alert->setQvModalPresentStyle(kQVModalPresentSlide);
    y = std::trunc(free);
  }
  alertContainer_->modalController_withRect_roundRect_inView_canTapDismissModal_customBackground_moveWhenShowKeyborad(
      alert, CGRectMake(x, y, size.width, size.height), false, alertContainer_->view(), false, true, true);
}

void QvReaderAppRootController::alertViewController_didDismissWithButtonIndex(const Ref<QVAlertViewController>& alert,
                                                                             NSInteger index) {
  // Only the alert on screen, and only once: a second click while it fades
  // out would run its blocks again.
  if (!alert || alert != currentAlertViewController() || alert->delegate() == nullptr) return;
  alert->setDelegate(Weak<QVAlertViewControllerDelegate>());
  if (index == 0) {
    if (alert->cancelBlock()) alert->cancelBlock()();
  } else if (alert->dismissBlock()) {
    alert->dismissBlock()(static_cast<int32_t>(index - 1));
  }
  auto me = self();
  auto container = alertContainer_;
  container->dismissOnlyQVModalControllerAnimated_withCompletion(true, [me, container] {
    if (auto former = me->formerKeyWindow_.lock()) former->makeKeyAndVisible();
    me->formerKeyWindow_.reset();
    if (me->alertContainer_ == container) {
      me->alertContainer_ = nullptr;
      if (me->alertWindow_) me->alertWindow_->setHidden(true);
      me->alertWindow_ = nullptr;
    }
    if (auto front = QVViewController::shellActiveViewController()) front->setNeedsStatusBarAppearanceUpdate();
    if (me->alertQueue_->count() > 0) me->alertQueue_->removeObjectAtIndex(0);
    me->showNextAlert();
  });
}

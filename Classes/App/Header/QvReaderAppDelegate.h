// The application delegate: the launch handler on the main thread, the
// launch block and the post-launch tasks on the coordinator's init queue,
// the first screen, the home-screen quick actions and the gift-code check.
//
// Every step is written to the launch log in the order it ran. A few are
// the log only: the patch engine (a downloaded script would run unchecked),
// the outside services, resending kept error reports, the purchased-list
// refresh on return, and the reading data around the background.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIWindow.h"

class UserSettings;

inline constexpr NSConstantString kLastRedeemCodeKey{"kLastRedeemCode"};

class QvReaderAppDelegate : public UIResponder, public UIApplicationDelegate {
  NS_CLASS(QvReaderAppDelegate, UIResponder)
 public:
  QvReaderAppDelegate();
  Ref<UIWindow> window() override { return window_; }

  bool application_didFinishLaunchingWithOptions(const Ref<UIApplication>& app,
                                                 const Ref<NSDictionary>& options) override;
  // Waits for the launch block, takes in the books dropped into Documents
  // (and forgets removed ones), then tells the app it is active.
  void applicationDidBecomeActive(const Ref<UIApplication>& app) override;

  // Life cycle and outside entries after launch.
  void applicationWillResignActive(const Ref<UIApplication>& app) override;
  void applicationDidEnterBackground(const Ref<UIApplication>& app) override;
  void applicationWillEnterForeground(const Ref<UIApplication>& app) override;
  void applicationWillTerminate(const Ref<UIApplication>& app) override;
  void applicationDidReceiveMemoryWarning(const Ref<UIApplication>& app) override;
  bool application_openURL_options(const Ref<UIApplication>& app, const Ref<NSURL>& url,
                                   const Ref<NSDictionary>& options) override;
  bool application_openURL_sourceApplication_annotation(const Ref<UIApplication>& app, const Ref<NSURL>& url,
                                                        const Ref<NSString>& source, const id& annotation) override;
  void application_performActionForShortcutItem_completionHandler(const Ref<UIApplication>& app,
                                                                  const Ref<UIApplicationShortcutItem>& item,
                                                                  std::function<void(bool)> done) override;
  void application_didRegisterForRemoteNotificationsWithDeviceToken(const Ref<UIApplication>& app,
                                                                   const Ref<NSData>& token) override;
  void application_didReceiveRemoteNotification(const Ref<UIApplication>& app,
                                                 const Ref<NSDictionary>& payload) override;
  void application_didReceiveRemoteNotification_applicationState(const Ref<UIApplication>& app,
                                                                 const Ref<NSDictionary>& payload, NSInteger state);
  bool application_continueUserActivity_restorationHandler(
      const Ref<UIApplication>& app, const Ref<NSUserActivity>& activity,
      std::function<void(const Ref<NSArray>&)> restoration) override;
  NSUInteger application_supportedInterfaceOrientationsForWindow(const Ref<UIApplication>& app,
                                                                 const Ref<UIWindow>& window) override;
  void remoteControlReceivedWithEvent(const Ref<UIEvent>& event) override;
  void touchesBegan_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void statusBarTouchedAction();
  // The reading screen's progress and reading data, up and down.
  void commitReadingData();
  void updateReadingData();
  UIBackgroundTaskIdentifier backgroundTask() const { return backgroundTask_; }

  void postLaunchTasks();
  void prepareForThirdpartyOperations();
  void addShortcurItemsWithApplication_andUserSetting(const Ref<UIApplication>& app, const Ref<UserSettings>& s);
  bool doVersionSpecificUpdates();
  void loadCacheUserGuide();
  void checkRedeem();
  void removeLastReadBook();
  void loadBookShelf();
  void loadBookStore();
  void loadDiscovery();
  void openBookWithBookId(const Ref<NSString>& bookId);
  void getCanRestoredVelcoin();
  // The alert that offers to send the pending top-ups again (main thread).
  static void offerRestoreOfFailedTopUps(const Ref<NSArray>& pending);

  // The open reading screen of the process.
  static Ref<UIViewController> getReadingViewController();
  static void setReadingViewController(const Ref<UIViewController>& controller);

  // Every launch step, in order, with where it ran ("main", "init").
  static std::vector<std::string> launchLog();
  static void clearLaunchLog();
  static void log(std::string step);

 private:
  // The reading screen's hand-offs: the open reader, the way back, the
  // question whether a book stays on the shelf.
  void connectReadingScreen();
  void chooseFirstScreen(const Ref<NSDictionary>& options, const Ref<UserSettings>& settings);
  void launchBlock(const Ref<NSDictionary>& options);
  Ref<UIWindow> window_;
  NSUInteger backgroundTask_ = 0;
  Ref<NSString> lastPushId_;
};

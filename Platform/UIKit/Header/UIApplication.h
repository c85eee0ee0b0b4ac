// UIApplication and its delegate: launch, the life cycle (active, inactive,
// background) with its delegate calls and notifications, URLs, home-screen
// quick actions, remote notifications, user activities, remote-control
// events, the status bar, supported orientations, background tasks, the
// idle timer and the badge.
//
// Nothing here reaches outside the process: openURL starts no program (it
// records the URL and answers what the test or host set), and the badge, the
// idle timer and notification registrations are recorded state. Background
// tasks expire 180 s (on the clock) after the app entered the background.
#pragma once

#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIWindow.h"

class UIApplication;

enum UIApplicationState : NSInteger {
  UIApplicationStateActive = 0,
  UIApplicationStateInactive = 1,
  UIApplicationStateBackground = 2,
};

enum UIInterfaceOrientation : NSInteger {
  UIInterfaceOrientationUnknown = 0,
  UIInterfaceOrientationPortrait = 1,
  UIInterfaceOrientationPortraitUpsideDown = 2,
  UIInterfaceOrientationLandscapeLeft = 4,   // UIDeviceOrientationLandscapeRight
  UIInterfaceOrientationLandscapeRight = 3,  // UIDeviceOrientationLandscapeLeft
};
inline bool UIInterfaceOrientationIsLandscape(NSInteger o) { return o == 3 || o == 4; }
inline bool UIInterfaceOrientationIsPortrait(NSInteger o) { return o == 1 || o == 2; }

using UIInterfaceOrientationMask = NSUInteger;
constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskPortrait = 1 << 1;
constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskPortraitUpsideDown = 1 << 2;
constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscapeRight = 1 << 3;
constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscapeLeft = 1 << 4;
constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscape = (1 << 3) | (1 << 4);
constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskAll = 30;
constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskAllButUpsideDown = 26;

enum UIStatusBarStyle : NSInteger {
  UIStatusBarStyleDefault = 0,       // dark content
  UIStatusBarStyleLightContent = 1,  // light content
  UIStatusBarStyleBlackTranslucent = 1,
  UIStatusBarStyleBlackOpaque = 2,
};

enum UIStatusBarAnimation : NSInteger {
  UIStatusBarAnimationNone = 0,
  UIStatusBarAnimationFade = 1,
  UIStatusBarAnimationSlide = 2,
};

using UIBackgroundTaskIdentifier = NSUInteger;
constexpr UIBackgroundTaskIdentifier UIBackgroundTaskInvalid = 0;

using UIRemoteNotificationType = NSUInteger;
constexpr UIRemoteNotificationType UIRemoteNotificationTypeNone = 0;
constexpr UIRemoteNotificationType UIRemoteNotificationTypeBadge = 1 << 0;
constexpr UIRemoteNotificationType UIRemoteNotificationTypeSound = 1 << 1;
constexpr UIRemoteNotificationType UIRemoteNotificationTypeAlert = 1 << 2;
using UIUserNotificationType = NSUInteger;
constexpr UIUserNotificationType UIUserNotificationTypeNone = 0;
constexpr UIUserNotificationType UIUserNotificationTypeBadge = 1 << 0;
constexpr UIUserNotificationType UIUserNotificationTypeSound = 1 << 1;
constexpr UIUserNotificationType UIUserNotificationTypeAlert = 1 << 2;

inline constexpr NSConstantString UIApplicationDidFinishLaunchingNotification{"UIApplicationDidFinishLaunchingNotification"};
inline constexpr NSConstantString UIApplicationWillResignActiveNotification{"UIApplicationWillResignActiveNotification"};
inline constexpr NSConstantString UIApplicationDidEnterBackgroundNotification{"UIApplicationDidEnterBackgroundNotification"};
inline constexpr NSConstantString UIApplicationWillEnterForegroundNotification{"UIApplicationWillEnterForegroundNotification"};
inline constexpr NSConstantString UIApplicationDidBecomeActiveNotification{"UIApplicationDidBecomeActiveNotification"};
inline constexpr NSConstantString UIApplicationWillTerminateNotification{"UIApplicationWillTerminateNotification"};
inline constexpr NSConstantString UIApplicationDidReceiveMemoryWarningNotification{"UIApplicationDidReceiveMemoryWarningNotification"};
inline constexpr NSConstantString UIApplicationWillChangeStatusBarOrientationNotification{"UIApplicationWillChangeStatusBarOrientationNotification"};
inline constexpr NSConstantString UIApplicationDidChangeStatusBarOrientationNotification{"UIApplicationDidChangeStatusBarOrientationNotification"};
inline constexpr NSConstantString UIApplicationWillChangeStatusBarFrameNotification{"UIApplicationWillChangeStatusBarFrameNotification"};
inline constexpr NSConstantString UIApplicationDidChangeStatusBarFrameNotification{"UIApplicationDidChangeStatusBarFrameNotification"};
inline constexpr NSConstantString UIApplicationStatusBarOrientationUserInfoKey{"UIApplicationStatusBarOrientationUserInfoKey"};
inline constexpr NSConstantString UIApplicationStatusBarFrameUserInfoKey{"UIApplicationStatusBarFrameUserInfoKey"};

inline constexpr NSConstantString UIApplicationLaunchOptionsURLKey{"UIApplicationLaunchOptionsURLKey"};
inline constexpr NSConstantString UIApplicationLaunchOptionsSourceApplicationKey{"UIApplicationLaunchOptionsSourceApplicationKey"};
inline constexpr NSConstantString UIApplicationLaunchOptionsRemoteNotificationKey{"UIApplicationLaunchOptionsRemoteNotificationKey"};
inline constexpr NSConstantString UIApplicationLaunchOptionsShortcutItemKey{"UIApplicationLaunchOptionsShortcutItemKey"};
inline constexpr NSConstantString UIApplicationLaunchOptionsUserActivityDictionaryKey{"UIApplicationLaunchOptionsUserActivityDictionaryKey"};
inline constexpr NSConstantString UIApplicationOpenURLOptionsSourceApplicationKey{"UIApplicationOpenURLOptionsSourceApplicationKey"};
inline constexpr NSConstantString UIApplicationOpenURLOptionsAnnotationKey{"UIApplicationOpenURLOptionsAnnotationKey"};

// The activity type of a web page handed over to the app.
inline constexpr NSConstantString NSUserActivityTypeBrowsingWeb{"NSUserActivityTypeBrowsingWeb"};

// A user activity handed to the app (a search result, a web link).
class NSUserActivity : public NSObject {
  NS_CLASS(NSUserActivity, NSObject)
 public:
  Ref<NSUserActivity> initWithActivityType(const Ref<NSString>& type) {
    type_ = type;
    return self();
  }
  Ref<NSString> activityType() const { return type_; }
  Ref<NSDictionary> userInfo() const { return userInfo_; }
  void setUserInfo(const Ref<NSDictionary>& info) { userInfo_ = info; }
  Ref<NSURL> webpageURL() const { return webpageURL_; }
  void setWebpageURL(const Ref<NSURL>& url) { webpageURL_ = url; }
  Ref<NSString> title() const { return title_; }
  void setTitle(const Ref<NSString>& t) { title_ = t; }

 private:
  Ref<NSString> type_, title_;
  Ref<NSDictionary> userInfo_;
  Ref<NSURL> webpageURL_;
};

class UIApplicationShortcutIcon : public NSObject {
  NS_CLASS(UIApplicationShortcutIcon, NSObject)
 public:
  static Ref<UIApplicationShortcutIcon> iconWithTemplateImageName(const Ref<NSString>& name);
  Ref<NSString> templateImageName() const { return name_; }

 private:
  Ref<NSString> name_;
};

// A home-screen quick action.
class UIApplicationShortcutItem : public NSObject {
  NS_CLASS(UIApplicationShortcutItem, NSObject)
 public:
  Ref<UIApplicationShortcutItem> initWithType_localizedTitle(const Ref<NSString>& type, const Ref<NSString>& title);
  Ref<UIApplicationShortcutItem> initWithType_localizedTitle_localizedSubtitle_icon_userInfo(
      const Ref<NSString>& type, const Ref<NSString>& title, const Ref<NSString>& subtitle,
      const Ref<UIApplicationShortcutIcon>& icon, const Ref<NSDictionary>& userInfo);
  Ref<NSString> type() const { return type_; }
  Ref<NSString> localizedTitle() const { return title_; }
  Ref<NSString> localizedSubtitle() const { return subtitle_; }
  Ref<UIApplicationShortcutIcon> icon() const { return icon_; }
  Ref<NSDictionary> userInfo() const { return userInfo_; }

 private:
  Ref<NSString> type_, title_, subtitle_;
  Ref<UIApplicationShortcutIcon> icon_;
  Ref<NSDictionary> userInfo_;
};
using UIMutableApplicationShortcutItem = UIApplicationShortcutItem;

class UIUserNotificationSettings : public NSObject {
  NS_CLASS(UIUserNotificationSettings, NSObject)
 public:
  static Ref<UIUserNotificationSettings> settingsForTypes_categories(UIUserNotificationType types,
                                                                     const Ref<NSSet>& categories);
  UIUserNotificationType types() const { return types_; }
  Ref<NSSet> categories() const { return categories_; }

 private:
  UIUserNotificationType types_ = 0;
  Ref<NSSet> categories_;
};

// The delegate: every member is optional (the delegate flags what it
// implements), except that an app without didFinishLaunching still starts.
class UIApplicationDelegate : public virtual NSProtocol {
 public:
  virtual Ref<UIWindow> window() { return nullptr; }
  virtual bool application_willFinishLaunchingWithOptions(const Ref<UIApplication>&, const Ref<NSDictionary>&) {
    return true;
  }
  virtual bool application_didFinishLaunchingWithOptions(const Ref<UIApplication>&, const Ref<NSDictionary>&) {
    return true;
  }
  virtual void applicationWillResignActive(const Ref<UIApplication>&) {}
  virtual void applicationDidEnterBackground(const Ref<UIApplication>&) {}
  virtual void applicationWillEnterForeground(const Ref<UIApplication>&) {}
  virtual void applicationDidBecomeActive(const Ref<UIApplication>&) {}
  virtual void applicationWillTerminate(const Ref<UIApplication>&) {}
  virtual void applicationDidReceiveMemoryWarning(const Ref<UIApplication>&) {}
  virtual bool application_openURL_options(const Ref<UIApplication>&, const Ref<NSURL>&, const Ref<NSDictionary>&) {
    return false;
  }
  virtual bool application_openURL_sourceApplication_annotation(const Ref<UIApplication>&, const Ref<NSURL>&,
                                                               const Ref<NSString>&, const id&) {
    return false;
  }
  virtual bool application_handleOpenURL(const Ref<UIApplication>&, const Ref<NSURL>&) { return false; }
  virtual void application_performActionForShortcutItem_completionHandler(const Ref<UIApplication>&,
                                                                          const Ref<UIApplicationShortcutItem>&,
                                                                          std::function<void(bool)>) {}
  virtual void application_didRegisterForRemoteNotificationsWithDeviceToken(const Ref<UIApplication>&,
                                                                           const Ref<NSData>&) {}
  virtual void application_didFailToRegisterForRemoteNotificationsWithError(const Ref<UIApplication>&,
                                                                           const Ref<NSError>&) {}
  virtual void application_didRegisterUserNotificationSettings(const Ref<UIApplication>&,
                                                               const Ref<UIUserNotificationSettings>&) {}
  virtual void application_didReceiveRemoteNotification(const Ref<UIApplication>&, const Ref<NSDictionary>&) {}
  virtual bool application_continueUserActivity_restorationHandler(
      const Ref<UIApplication>&, const Ref<NSUserActivity>&, std::function<void(const Ref<NSArray>&)>) {
    return false;
  }
  virtual NSUInteger application_supportedInterfaceOrientationsForWindow(const Ref<UIApplication>&,
                                                                         const Ref<UIWindow>&) {
    return UIInterfaceOrientationMaskAll;
  }
};

class UIApplication : public UIResponder {
  NS_CLASS(UIApplication, UIResponder)
 public:
  static Ref<UIApplication> sharedApplication();

  // The delegate is held strongly once launched with it, as the phone's
  // UIApplicationMain does.
  Ref<UIApplicationDelegate> delegate() const { return delegate_; }
  void setDelegate(const Ref<UIApplicationDelegate>& d) { delegate_ = d; }
  UIApplicationState applicationState() const { return state_; }
  Ref<NSArray> windows() const;
  Ref<UIWindow> keyWindow() const;

  // Delivers an event to its windows (touches) or to the first responder
  // chain (remote control, motion).
  virtual void sendEvent(const Ref<UIEvent>& event);
  // Target-action: a nil target means the first responder's chain. Answers
  // whether some target performed the action.
  bool sendAction_to_from_forEvent(SEL action, const id& target, const id& sender, const Ref<UIEvent>& event);

  // URLs: nothing is opened. openURL records the URL and answers what the
  // test or host set for it (by scheme, NO by default).
  bool openURL(const Ref<NSURL>& url);
  void openURL_options_completionHandler(const Ref<NSURL>& url, const Ref<NSDictionary>& options,
                                         std::function<void(bool)> completion);
  bool canOpenURL(const Ref<NSURL>& url);

  bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
  void setIdleTimerDisabled(bool d) { idleTimerDisabled_ = d; }
  NSInteger applicationIconBadgeNumber() const { return badge_; }
  void setApplicationIconBadgeNumber(NSInteger n) { badge_ = n; }
  bool isNetworkActivityIndicatorVisible() const { return networkIndicator_; }
  void setNetworkActivityIndicatorVisible(bool v) { networkIndicator_ = v; }
  bool isIgnoringInteractionEvents() const { return ignoring_ > 0; }
  void beginIgnoringInteractionEvents() { ++ignoring_; }
  void endIgnoringInteractionEvents() {
    if (ignoring_ > 0) --ignoring_;
  }

  // Background tasks: identifiers from 1; the expiration handler runs when
  // the app has been in the background for 180 s, and the task ends after
  // it. Ending an unknown identifier is a counted fault.
  UIBackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
  UIBackgroundTaskIdentifier beginBackgroundTaskWithName_expirationHandler(const Ref<NSString>& name,
                                                                          std::function<void()> handler);
  void endBackgroundTask(UIBackgroundTaskIdentifier identifier);
  // Seconds left before tasks expire; very large while active.
  NSTimeInterval backgroundTimeRemaining() const;

  // Quick actions, shown on the home screen (recorded).
  Ref<NSArray> shortcutItems() const { return shortcutItems_; }
  void setShortcutItems(const Ref<NSArray>& items) { shortcutItems_ = items; }

  // Remote notifications: registration is recorded; the device token
  // arrives on the next turn when the host or test provides one.
  void registerForRemoteNotifications();
  void registerForRemoteNotificationTypes(UIRemoteNotificationType types);
  void registerUserNotificationSettings(const Ref<UIUserNotificationSettings>& settings);
  void unregisterForRemoteNotifications();
  bool isRegisteredForRemoteNotifications() const { return remoteRegistered_; }
  UIRemoteNotificationType enabledRemoteNotificationTypes() const { return remoteTypes_; }
  Ref<UIUserNotificationSettings> currentUserNotificationSettings() const { return notificationSettings_; }
  void beginReceivingRemoteControlEvents() { remoteControl_ = true; }
  void endReceivingRemoteControlEvents() { remoteControl_ = false; }
  bool isReceivingRemoteControlEvents() const { return remoteControl_; }

  // The status bar: a panel 20 points high along the top of the interface,
  // drawn over the key window unless hidden.
  UIStatusBarStyle statusBarStyle() const { return statusBarStyle_; }
  void setStatusBarStyle(UIStatusBarStyle style) { statusBarStyle_ = style; }
  void setStatusBarStyle_animated(UIStatusBarStyle style, bool) { setStatusBarStyle(style); }
  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool hidden);
  void setStatusBarHidden_withAnimation(bool hidden, UIStatusBarAnimation) { setStatusBarHidden(hidden); }
  void setStatusBarHidden_animated(bool hidden, bool) { setStatusBarHidden(hidden); }
  UIInterfaceOrientation statusBarOrientation() const { return orientation_; }
  // Turns the interface at once (screen bounds, windows, status bar).
  void setStatusBarOrientation(UIInterfaceOrientation o);
  void setStatusBarOrientation_animated(UIInterfaceOrientation o, bool) { setStatusBarOrientation(o); }
  // In screen coordinates; zero when hidden.
  CGRect statusBarFrame() const;
  NSTimeInterval statusBarOrientationAnimationDuration() const;
  // The orientations the delegate allows for the window (all when it says
  // nothing).
  UIInterfaceOrientationMask supportedInterfaceOrientationsForWindow(const Ref<UIWindow>& window);

  Ref<UIResponder> nextResponder() const override;
  static void registerMethods(NSMethodTable& t);

  // Kit-internal (TestKit and the window host drive these).
  // Launch: the delegate's will/did finish launching, then active.
  bool launchWithDelegate(const Ref<UIApplicationDelegate>& delegate, const Ref<NSDictionary>& options);
  void enterBackground();
  void enterForeground();
  void resignActive();
  void becomeActive();
  void terminate();
  void receiveMemoryWarning();
  bool handleOpenURL(const Ref<NSURL>& url, const Ref<NSDictionary>& options);
  void handleShortcutItem(const Ref<UIApplicationShortcutItem>& item, std::function<void(bool)> done);
  void handleRemoteNotification(const Ref<NSDictionary>& payload);
  void handleDeviceToken(const Ref<NSData>& token);
  bool handleUserActivity(const Ref<NSUserActivity>& activity);
  // Keys: a key command of the first responder's chain, else typed text for
  // a text responder. Answers whether someone took it.
  bool handleKeyInput(const Ref<NSString>& input, UIKeyModifierFlags flags);
  // The answer openURL and canOpenURL give for a scheme.
  void setOpenURLAnswer(const Ref<NSString>& scheme, bool answer);
  Ref<NSArray> openedURLs() const { return opened_; }
  // Turns the interface to follow the device, when allowed.
  void deviceOrientationDidChange();
  size_t runningBackgroundTasks() const;
  // Back to a freshly started process (TestKit, between tests).
  void resetForTesting();
  // Runs when the status bar is touched (scroll views that scroll to top).
  std::function<void()> statusBarTapped;
  // Windows register themselves.
  void addWindow(UIWindow* window);
  void removeWindow(UIWindow* window);
  void windowBecameKey(UIWindow* window);
  const std::vector<UIWindow*>& windowList() const { return windows_; }

 private:
  void post(const NSConstantString& name);
  void expireBackgroundTasks();

  Ref<UIApplicationDelegate> delegate_;
  UIApplicationState state_ = UIApplicationStateInactive;
  std::vector<UIWindow*> windows_;
  UIWindow* keyWindow_ = nullptr;
  bool idleTimerDisabled_ = false;
  bool networkIndicator_ = false;
  NSInteger badge_ = 0;
  int ignoring_ = 0;
  bool launched_ = false;
  struct Task {
    UIBackgroundTaskIdentifier id;
    std::function<void()> handler;
    Ref<NSString> name;
  };
  std::vector<Task> tasks_;
  UIBackgroundTaskIdentifier nextTask_ = 1;
  double backgroundSince_ = -1;
  RunLoop::Token expiryToken_ = 0;
  Ref<NSArray> shortcutItems_;
  bool remoteRegistered_ = false;
  UIRemoteNotificationType remoteTypes_ = 0;
  Ref<UIUserNotificationSettings> notificationSettings_;
  bool remoteControl_ = false;
  UIStatusBarStyle statusBarStyle_ = UIStatusBarStyleDefault;
  bool statusBarHidden_ = false;
  UIInterfaceOrientation orientation_ = UIInterfaceOrientationPortrait;
  Ref<NSMutableDictionary> urlAnswers_;
  Ref<NSMutableArray> opened_;
};

// Kit-internal: the whole kit back to a freshly started process (TestKit,
// between tests): application state, first responder, keyboard,
// pasteboards, transactions, animation blocks, recogniser arena, device
// orientation and battery, screen brightness.
void UIKitResetForTesting();
// Kit-internal: the keyboard's heights in points (the device profile's).
void UIKitSetKeyboardHeights(double portrait, double landscape);

// The background time apps get before their tasks expire.
constexpr NSTimeInterval UIApplicationBackgroundTaskLimit = 180;

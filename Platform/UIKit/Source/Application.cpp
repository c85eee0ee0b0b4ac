#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UITextEditing.h"
#include "Platform/UIKit/Header/UIPasteboard.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/UIKit/Source/Internal.h"
#include "Platform/UIKit/Source/Keyboard.h"
#include "Platform/UIKit/Source/Touches.h"

// The status bar's height in points.
static constexpr double kStatusBarHeight = 20;

Ref<UIApplicationShortcutIcon> UIApplicationShortcutIcon::iconWithTemplateImageName(const Ref<NSString>& name) {
  auto i = new_();
  i->name_ = name;
  return i;
}

Ref<UIApplicationShortcutItem> UIApplicationShortcutItem::initWithType_localizedTitle(const Ref<NSString>& type,
                                                                                     const Ref<NSString>& title) {
  return initWithType_localizedTitle_localizedSubtitle_icon_userInfo(type, title, nullptr, nullptr, nullptr);
}

Ref<UIApplicationShortcutItem> UIApplicationShortcutItem::initWithType_localizedTitle_localizedSubtitle_icon_userInfo(
    const Ref<NSString>& type, const Ref<NSString>& title, const Ref<NSString>& subtitle,
    const Ref<UIApplicationShortcutIcon>& icon, const Ref<NSDictionary>& userInfo) {
  if (!type || !title) return nullptr;
  type_ = type;
  title_ = title;
  subtitle_ = subtitle;
  icon_ = icon;
  userInfo_ = userInfo;
  return self();
}

Ref<UIUserNotificationSettings> UIUserNotificationSettings::settingsForTypes_categories(
    UIUserNotificationType types, const Ref<NSSet>& categories) {
  auto s = new_();
  s->types_ = types;
  s->categories_ = categories;
  return s;
}

// ------------------------------------------------------------ UIApplication

Ref<UIApplication> UIApplication::sharedApplication() {
  static Ref<UIApplication>* app = new Ref<UIApplication>(UIApplication::new_());
  return *app;
}

void UIApplication::registerMethods(NSMethodTable& t) {
  t.add("applicationState", &UIApplication::applicationState);
  t.add("statusBarOrientation", &UIApplication::statusBarOrientation);
}

Ref<NSArray> UIApplication::windows() const {
  std::vector<id> v;
  for (UIWindow* w : windows_) v.push_back(w->self());
  return NSArray::arrayWithVector(std::move(v));
}

Ref<UIWindow> UIApplication::keyWindow() const {
  return keyWindow_ ? std::static_pointer_cast<UIWindow>(keyWindow_->self()) : nullptr;
}

void UIApplication::addWindow(UIWindow* window) {
  if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) windows_.push_back(window);
}

void UIApplication::removeWindow(UIWindow* window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
  if (keyWindow_ == window) keyWindow_ = nullptr;
}

void UIApplication::windowBecameKey(UIWindow* window) {
  if (keyWindow_ == window) return;
  UIWindow* old = keyWindow_;
  keyWindow_ = window;
  if (old) old->resignKeyWindow();
  if (window) window->becomeKeyWindow();
}

Ref<UIResponder> UIApplication::nextResponder() const { return std::dynamic_pointer_cast<UIResponder>(delegate_); }

void UIApplication::post(const NSConstantString& name) {
  NSNotificationCenter::defaultCenter()->postNotificationName_object(name, self());
}

// ----------------------------------------------------------------- events

void UIApplication::sendEvent(const Ref<UIEvent>& event) {
  UIKIT_MAIN_THREAD("UIApplication::sendEvent");
  if (!event) return;
  auto keep = self();
  switch (event->type()) {
    case UIEventTypeTouches: {
      if (ignoring_ > 0) return;
      const CGRect bar = statusBarFrame();
      std::vector<Ref<UITouch>> toApp;
      for (auto& t : event->touchList()) {
        if (t->phase() == UITouchPhaseBegan && !t->view() && !t->statusBarTouch && !CGRectIsEmpty(bar) &&
            CGRectContainsPoint(bar, t->windowLocation())) {
          t->statusBarTouch = true;
          t->deliversToView = false;
        }
        if (t->statusBarTouch) toApp.push_back(t);
      }
      std::vector<UIWindow*> seen;
      for (auto& t : event->touchList()) {
        if (t->statusBarTouch) continue;
        auto w = t->window();
        if (!w || std::find(seen.begin(), seen.end(), w.get()) != seen.end()) continue;
        seen.push_back(w.get());
        w->sendEvent(event);
      }
      if (!toApp.empty()) {
        // Touches of one phase at a time, as views get them.
        const UITouchPhase phases[] = {UITouchPhaseBegan, UITouchPhaseMoved, UITouchPhaseEnded, UITouchPhaseCancelled};
        for (UITouchPhase p : phases) {
          std::vector<Ref<UITouch>> part;
          for (auto& t : toApp)
            if (t->phase() == p) part.push_back(t);
          if (!part.empty()) uikit::DispatchToApplication(event, part);
          if (p == UITouchPhaseEnded && !part.empty() && statusBarTapped) statusBarTapped();
        }
      }
      break;
    }
    case UIEventTypeRemoteControl: {
      if (!remoteControl_) return;
      Ref<UIResponder> r = UIResponder::currentFirstResponder();
      if (!r) r = keyWindow();
      if (!r) r = self();
      r->remoteControlReceivedWithEvent(event);
      break;
    }
    case UIEventTypeMotion: {
      Ref<UIResponder> r = UIResponder::currentFirstResponder();
      if (!r) r = keyWindow();
      if (!r) r = self();
      r->motionBegan_withEvent(event->subtype(), event);
      r->motionEnded_withEvent(event->subtype(), event);
      break;
    }
    default:
      break;
  }
}

namespace {
bool Perform(const id& target, SEL action, const id& sender, const Ref<UIEvent>& event) {
  std::vector<std::any> args;
  if (action.arity() >= 1) args.emplace_back(sender);
  if (action.arity() >= 2) args.emplace_back(id(event));
  bool found = false;
  target->invokeSelector(action, args, &found);
  return found;
}
}  // namespace

bool UIApplication::sendAction_to_from_forEvent(SEL action, const id& target, const id& sender,
                                                const Ref<UIEvent>& event) {
  if (!action) return false;
  if (target) {
    if (!target->respondsToSelector(action)) return false;
    return Perform(target, action, sender, event);
  }
  Ref<UIResponder> start = UIResponder::currentFirstResponder();
  if (!start) start = keyWindow();
  if (!start) start = self();
  if (auto t = start->targetForAction_withSender(action, sender)) return Perform(t, action, sender, event);
  return false;
}

bool UIApplication::handleKeyInput(const Ref<NSString>& input, UIKeyModifierFlags flags) {
  UIKIT_MAIN_THREAD("UIApplication::handleKeyInput");
  if (!input) return false;
  auto first = UIResponder::currentFirstResponder();
  Ref<UIResponder> start = first ? first : Ref<UIResponder>(keyWindow());
  for (Ref<UIResponder> r = start; r; r = r->nextResponder()) {
    auto commands = r->keyCommands();
    if (!commands) continue;
    for (const id& o : *commands) {
      auto k = as<UIKeyCommand>(o);
      if (!k || !k->input() || !k->input()->isEqualToString(input) || k->modifierFlags() != flags) continue;
      id target = r->canPerformAction_withSender(k->action(), k) ? id(r) : r->targetForAction_withSender(k->action(), k);
      if (!target) continue;
      Perform(target, k->action(), k, nullptr);
      return true;
    }
  }
  // Arrows and the edit shortcuts of the text views.
  if (auto editing = dynamic_cast<UITextEditing*>(first.get()); editing && editing->editingKey(input, flags)) return true;
  auto text = dynamic_cast<UIKeyInput*>(first.get());
  if (!text || (flags & (UIKeyModifierCommand | UIKeyModifierControl))) return false;
  const std::string s = input->utf8();
  if (s == "\b" || s == "\x7f") {
    text->deleteBackward();
  } else if (s == "\r") {
    text->insertText("\n"_ns);
  } else if (s.rfind("UIKeyInput", 0) == 0) {
    return false;
  } else {
    text->insertText(input);
  }
  return true;
}

// ------------------------------------------------------------------- URLs

void UIApplication::setOpenURLAnswer(const Ref<NSString>& scheme, bool answer) {
  if (!scheme) return;
  if (!urlAnswers_) urlAnswers_ = NSMutableDictionary::dictionary();
  urlAnswers_->setObject_forKey(box(answer), scheme->lowercaseString());
}

bool UIApplication::canOpenURL(const Ref<NSURL>& url) {
  if (!url || !url->scheme() || !urlAnswers_) return false;
  auto a = as<NSNumber>(urlAnswers_->objectForKey(url->scheme()->lowercaseString()));
  return a && a->boolValue();
}

bool UIApplication::openURL(const Ref<NSURL>& url) {
  UIKIT_MAIN_THREAD("UIApplication::openURL");
  if (!url) return false;
  if (!opened_) opened_ = NSMutableArray::array();
  opened_->addObject(url);
  return canOpenURL(url);
}

void UIApplication::openURL_options_completionHandler(const Ref<NSURL>& url, const Ref<NSDictionary>&,
                                                      std::function<void(bool)> completion) {
  const bool ok = openURL(url);
  if (completion) RunLoop::main().post([completion, ok] { completion(ok); });
}

// ------------------------------------------------------- background tasks

UIBackgroundTaskIdentifier UIApplication::beginBackgroundTaskWithExpirationHandler(std::function<void()> handler) {
  return beginBackgroundTaskWithName_expirationHandler(nullptr, std::move(handler));
}

UIBackgroundTaskIdentifier UIApplication::beginBackgroundTaskWithName_expirationHandler(
    const Ref<NSString>& name, std::function<void()> handler) {
  if (state_ == UIApplicationStateBackground && backgroundTimeRemaining() <= 0) return UIBackgroundTaskInvalid;
  const UIBackgroundTaskIdentifier id = nextTask_++;
  tasks_.push_back(Task{id, std::move(handler), name});
  return id;
}

void UIApplication::endBackgroundTask(UIBackgroundTaskIdentifier identifier) {
  if (identifier == UIBackgroundTaskInvalid) return;
  auto it = std::find_if(tasks_.begin(), tasks_.end(), [identifier](const Task& t) { return t.id == identifier; });
  if (it == tasks_.end()) {
    ProgrammingFaults::report("uikit", "endBackgroundTask: no such background task");
    return;
  }
  tasks_.erase(it);
}

NSTimeInterval UIApplication::backgroundTimeRemaining() const {
  if (state_ != UIApplicationStateBackground || backgroundSince_ < 0) return DBL_MAX;
  return std::max(0.0, backgroundSince_ + UIApplicationBackgroundTaskLimit - RunLoop::main().now());
}

size_t UIApplication::runningBackgroundTasks() const { return tasks_.size(); }

void UIApplication::expireBackgroundTasks() {
  expiryToken_ = 0;
  auto keep = self();
  auto tasks = tasks_;
  for (auto& t : tasks)
    if (t.handler) t.handler();
  // A task its handler did not end is ended for it, as the system would
  // end the app.
  for (auto& t : tasks) {
    auto it = std::find_if(tasks_.begin(), tasks_.end(), [&t](const Task& x) { return x.id == t.id; });
    if (it != tasks_.end()) {
      NSLog("background task %lu expired without being ended", static_cast<unsigned long>(t.id));
      tasks_.erase(it);
    }
  }
}

// ------------------------------------------------------------- life cycle

bool UIApplication::launchWithDelegate(const Ref<UIApplicationDelegate>& delegate, const Ref<NSDictionary>& options) {
  UIKIT_MAIN_THREAD("UIApplication::launch");
  auto keep = self();
  delegate_ = delegate;
  launched_ = true;
  state_ = UIApplicationStateInactive;
  bool ok = true;
  if (delegate && delegate->respondsTo(&UIApplicationDelegate::application_willFinishLaunchingWithOptions))
    ok = delegate->application_willFinishLaunchingWithOptions(keep, options) && ok;
  if (delegate && delegate->respondsTo(&UIApplicationDelegate::application_didFinishLaunchingWithOptions))
    ok = delegate->application_didFinishLaunchingWithOptions(keep, options) && ok;
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      UIApplicationDidFinishLaunchingNotification, keep, options);
  if (ok && options) {
    // What the launch carried is handed on, as the system does when the
    // launch handlers answer YES.
    if (auto url = as<NSURL>(options->objectForKey(UIApplicationLaunchOptionsURLKey))) {
      auto info = NSMutableDictionary::dictionary();
      if (auto src = options->objectForKey(UIApplicationLaunchOptionsSourceApplicationKey))
        info->setObject_forKey(src, UIApplicationOpenURLOptionsSourceApplicationKey);
      handleOpenURL(url, info);
    }
    if (auto item = as<UIApplicationShortcutItem>(options->objectForKey(UIApplicationLaunchOptionsShortcutItemKey)))
      handleShortcutItem(item, nullptr);
  }
  becomeActive();
  return ok;
}

void UIApplication::resignActive() {
  if (state_ != UIApplicationStateActive) return;
  auto keep = self();
  state_ = UIApplicationStateInactive;
  sendOptional(delegate_, &UIApplicationDelegate::applicationWillResignActive, keep);
  post(UIApplicationWillResignActiveNotification);
}

void UIApplication::becomeActive() {
  if (state_ == UIApplicationStateActive) return;
  auto keep = self();
  state_ = UIApplicationStateActive;
  sendOptional(delegate_, &UIApplicationDelegate::applicationDidBecomeActive, keep);
  post(UIApplicationDidBecomeActiveNotification);
}

void UIApplication::enterBackground() {
  if (state_ == UIApplicationStateBackground) return;
  auto keep = self();
  resignActive();
  state_ = UIApplicationStateBackground;
  backgroundSince_ = RunLoop::main().now();
  sendOptional(delegate_, &UIApplicationDelegate::applicationDidEnterBackground, keep);
  post(UIApplicationDidEnterBackgroundNotification);
  if (expiryToken_) RunLoop::main().cancel(expiryToken_);
  Weak<UIApplication> weak = keep;
  expiryToken_ = RunLoop::main().schedule(UIApplicationBackgroundTaskLimit, [weak] {
    if (auto app = weak.lock()) app->expireBackgroundTasks();
  });
}

void UIApplication::enterForeground() {
  if (state_ != UIApplicationStateBackground) return;
  auto keep = self();
  if (expiryToken_) RunLoop::main().cancel(expiryToken_);
  expiryToken_ = 0;
  state_ = UIApplicationStateInactive;
  backgroundSince_ = -1;
  sendOptional(delegate_, &UIApplicationDelegate::applicationWillEnterForeground, keep);
  post(UIApplicationWillEnterForegroundNotification);
  becomeActive();
}

void UIApplication::terminate() {
  auto keep = self();
  sendOptional(delegate_, &UIApplicationDelegate::applicationWillTerminate, keep);
  post(UIApplicationWillTerminateNotification);
}

void UIApplication::receiveMemoryWarning() {
  auto keep = self();
  sendOptional(delegate_, &UIApplicationDelegate::applicationDidReceiveMemoryWarning, keep);
  post(UIApplicationDidReceiveMemoryWarningNotification);
}

bool UIApplication::handleOpenURL(const Ref<NSURL>& url, const Ref<NSDictionary>& options) {
  auto keep = self();
  auto d = delegate_;
  if (!d || !url) return false;
  if (d->respondsTo(&UIApplicationDelegate::application_openURL_options))
    return d->application_openURL_options(keep, url, options ? options : NSDictionary::dictionary());
  if (d->respondsTo(&UIApplicationDelegate::application_openURL_sourceApplication_annotation)) {
    auto src = options ? as<NSString>(options->objectForKey(UIApplicationOpenURLOptionsSourceApplicationKey)) : nullptr;
    auto ann = options ? options->objectForKey(UIApplicationOpenURLOptionsAnnotationKey) : nullptr;
    return d->application_openURL_sourceApplication_annotation(keep, url, src, ann);
  }
  if (d->respondsTo(&UIApplicationDelegate::application_handleOpenURL)) return d->application_handleOpenURL(keep, url);
  return false;
}

void UIApplication::handleShortcutItem(const Ref<UIApplicationShortcutItem>& item, std::function<void(bool)> done) {
  auto keep = self();
  if (delegate_ &&
      delegate_->respondsTo(&UIApplicationDelegate::application_performActionForShortcutItem_completionHandler)) {
    delegate_->application_performActionForShortcutItem_completionHandler(keep, item,
                                                                          done ? done : [](bool) {});
    return;
  }
  if (done) done(false);
}

void UIApplication::handleRemoteNotification(const Ref<NSDictionary>& payload) {
  sendOptional(delegate_, &UIApplicationDelegate::application_didReceiveRemoteNotification, self(), payload);
}

void UIApplication::handleDeviceToken(const Ref<NSData>& token) {
  sendOptional(delegate_, &UIApplicationDelegate::application_didRegisterForRemoteNotificationsWithDeviceToken,
               self(), token);
}

bool UIApplication::handleUserActivity(const Ref<NSUserActivity>& activity) {
  auto keep = self();
  if (!delegate_ ||
      !delegate_->respondsTo(&UIApplicationDelegate::application_continueUserActivity_restorationHandler))
    return false;
  return delegate_->application_continueUserActivity_restorationHandler(keep, activity,
                                                                        [](const Ref<NSArray>&) {});
}

// ------------------------------------------------------ notifications

void UIApplication::registerForRemoteNotifications() { remoteRegistered_ = true; }

void UIApplication::registerForRemoteNotificationTypes(UIRemoteNotificationType types) {
  remoteRegistered_ = true;
  remoteTypes_ = types;
}

void UIApplication::unregisterForRemoteNotifications() {
  remoteRegistered_ = false;
  remoteTypes_ = 0;
}

void UIApplication::registerUserNotificationSettings(const Ref<UIUserNotificationSettings>& settings) {
  notificationSettings_ = settings;
  Weak<UIApplication> weak = self();
  RunLoop::main().post([weak, settings] {
    auto app = weak.lock();
    if (!app) return;
    sendOptional(app->delegate_, &UIApplicationDelegate::application_didRegisterUserNotificationSettings, app,
                 settings);
  });
}

// ------------------------------------------------------------- status bar

void UIApplication::setStatusBarHidden(bool hidden) {
  if (hidden == statusBarHidden_) return;
  statusBarHidden_ = hidden;
  post(UIApplicationDidChangeStatusBarFrameNotification);
}

CGRect UIApplication::statusBarFrame() const {
  if (statusBarHidden_) return CGRectZero;
  return CGRectMake(0, 0, UIScreen::mainScreen()->bounds().size.width, kStatusBarHeight);
}

NSTimeInterval UIApplication::statusBarOrientationAnimationDuration() const {
  return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad ? 0.4 : 0.3;
}

UIInterfaceOrientationMask UIApplication::supportedInterfaceOrientationsForWindow(const Ref<UIWindow>& window) {
  if (delegate_ &&
      delegate_->respondsTo(&UIApplicationDelegate::application_supportedInterfaceOrientationsForWindow))
    return delegate_->application_supportedInterfaceOrientationsForWindow(self(), window);
  return UIInterfaceOrientationMaskAll;
}

void UIApplication::setStatusBarOrientation(UIInterfaceOrientation o) {
  UIKIT_MAIN_THREAD("UIApplication::setStatusBarOrientation");
  if (o < UIInterfaceOrientationPortrait || o > UIInterfaceOrientationLandscapeLeft) return;
  if (o == orientation_) return;
  auto keep = self();
  const CGRect oldBounds = UIScreen::mainScreen()->bounds();
  const double duration = statusBarOrientationAnimationDuration();
  auto center = NSNotificationCenter::defaultCenter();
  center->postNotificationName_object_userInfo(UIApplicationWillChangeStatusBarOrientationNotification, keep,
                                               NSDictionary::of({{UIApplicationStatusBarOrientationUserInfoKey, box(static_cast<NSInteger>(o))}}));
  auto& hooks = UIWindow::controllerHooks();
  std::vector<Ref<UIWindow>> windows;
  for (UIWindow* w : windows_) windows.push_back(std::static_pointer_cast<UIWindow>(w->self()));
  if (hooks.rotate)
    for (auto& w : windows)
      if (auto root = w->rootViewController()) hooks.rotate(root, o, duration, false);
  orientation_ = o;
  const CGRect newBounds = UIScreen::mainScreen()->bounds();
  // Windows that fill the screen keep filling it, their contents
  // following their masks, inside the turn's animation.
  UIView::animateWithDuration_animations(duration, [&] {
    for (auto& w : windows)
      if (CGRectEqualToRect(w->frame(), oldBounds)) w->setFrame(newBounds);
  });
  uikit::KeyboardOrientationChanged();
  if (hooks.rotate)
    for (auto& w : windows)
      if (auto root = w->rootViewController()) hooks.rotate(root, o, duration, true);
  center->postNotificationName_object(UIApplicationDidChangeStatusBarFrameNotification, keep);
  center->postNotificationName_object_userInfo(UIApplicationDidChangeStatusBarOrientationNotification, keep,
                                               NSDictionary::of({{UIApplicationStatusBarOrientationUserInfoKey, box(static_cast<NSInteger>(o))}}));
}

void UIApplication::deviceOrientationDidChange() {
  UIInterfaceOrientation o;
  switch (UIDevice::currentDevice()->orientation()) {
    case UIDeviceOrientationPortrait:
      o = UIInterfaceOrientationPortrait;
      break;
    case UIDeviceOrientationPortraitUpsideDown:
      o = UIInterfaceOrientationPortraitUpsideDown;
      break;
    case UIDeviceOrientationLandscapeLeft:
      o = UIInterfaceOrientationLandscapeRight;
      break;
    case UIDeviceOrientationLandscapeRight:
      o = UIInterfaceOrientationLandscapeLeft;
      break;
    default:
      return;
  }
  auto window = keyWindow();
  UIInterfaceOrientationMask mask = supportedInterfaceOrientationsForWindow(window);
  auto& hooks = UIWindow::controllerHooks();
  if (window && hooks.supportedOrientations)
    if (auto root = window->rootViewController()) mask &= hooks.supportedOrientations(root);
  if (!(mask & (1u << o))) return;
  setStatusBarOrientation(o);
}

void UIApplication::resetForTesting() {
  if (expiryToken_) RunLoop::main().cancel(expiryToken_);
  expiryToken_ = 0;
  delegate_ = nullptr;
  state_ = UIApplicationStateInactive;
  launched_ = false;
  tasks_.clear();
  backgroundSince_ = -1;
  idleTimerDisabled_ = false;
  networkIndicator_ = false;
  badge_ = 0;
  ignoring_ = 0;
  shortcutItems_ = nullptr;
  remoteRegistered_ = false;
  remoteTypes_ = 0;
  notificationSettings_ = nullptr;
  remoteControl_ = false;
  statusBarStyle_ = UIStatusBarStyleDefault;
  statusBarHidden_ = false;
  orientation_ = UIInterfaceOrientationPortrait;
  urlAnswers_ = nullptr;
  opened_ = nullptr;
  statusBarTapped = nullptr;
  if (keyWindow_) keyWindow_ = nullptr;
}

void UIKitResetForTesting() {
  auto app = UIApplication::sharedApplication();
  uikit::ResetTouches();
  uikit::ResetGestures();
  uikit::ResetKeyboard();
  uikit::ResetViewAnimations();
  uikit::Transactions().clear();
  app->resetForTesting();
  UIPasteboard::resetAll();
  auto device = UIDevice::currentDevice();
  device->setBatteryMonitoringEnabled(false);
  device->setHardwareBattery(1.0f, UIDeviceBatteryStateFull);
  device->resetOrientation();
  UIScreen::mainScreen()->setBrightness(0.5);
}

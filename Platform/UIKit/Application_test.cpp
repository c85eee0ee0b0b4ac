// The application's life cycle and outside entries, the keyboard, the
// device (orientation, battery, machine name), windows, background tasks,
// URLs and the pasteboard.
#include <sys/utsname.h>

#include <thread>

#include "Platform/TestKit/Header/TestKit.h"

using TestKit::advance;
using TestKit::UITestCase;

namespace {

class Delegate : public UIResponder, public UIApplicationDelegate {
  NS_CLASS(Delegate, UIResponder)
 public:
  std::vector<std::string>* log = nullptr;
  bool answer = true;
  UIInterfaceOrientationMask mask = UIInterfaceOrientationMaskAll;
  Delegate() {
    using D = UIApplicationDelegate;
    implements(&D::application_willFinishLaunchingWithOptions, &D::application_didFinishLaunchingWithOptions,
               &D::applicationWillResignActive, &D::applicationDidEnterBackground,
               &D::applicationWillEnterForeground, &D::applicationDidBecomeActive, &D::applicationWillTerminate,
               &D::applicationDidReceiveMemoryWarning, &D::application_openURL_options,
               &D::application_performActionForShortcutItem_completionHandler,
               &D::application_supportedInterfaceOrientationsForWindow,
               &D::application_continueUserActivity_restorationHandler);
  }
  void note(const std::string& s) {
    if (log) log->push_back(s);
  }
  bool application_willFinishLaunchingWithOptions(const Ref<UIApplication>&, const Ref<NSDictionary>&) override {
    note("willFinish");
    return true;
  }
  bool application_didFinishLaunchingWithOptions(const Ref<UIApplication>& app, const Ref<NSDictionary>&) override {
    note(std::string("didFinish ") + (app->applicationState() == UIApplicationStateInactive ? "inactive" : "?"));
    return answer;
  }
  void applicationWillResignActive(const Ref<UIApplication>&) override { note("willResign"); }
  void applicationDidEnterBackground(const Ref<UIApplication>&) override { note("didEnterBackground"); }
  void applicationWillEnterForeground(const Ref<UIApplication>&) override { note("willEnterForeground"); }
  void applicationDidBecomeActive(const Ref<UIApplication>&) override { note("didBecomeActive"); }
  void applicationWillTerminate(const Ref<UIApplication>&) override { note("willTerminate"); }
  void applicationDidReceiveMemoryWarning(const Ref<UIApplication>&) override { note("memoryWarning"); }
  bool application_openURL_options(const Ref<UIApplication>&, const Ref<NSURL>& url,
                                   const Ref<NSDictionary>& options) override {
    auto src = as<NSString>(options->objectForKey(UIApplicationOpenURLOptionsSourceApplicationKey));
    note("openURL " + url->absoluteString()->utf8() + (src ? " from " + src->utf8() : ""));
    return true;
  }
  void application_performActionForShortcutItem_completionHandler(const Ref<UIApplication>&,
                                                                  const Ref<UIApplicationShortcutItem>& item,
                                                                  std::function<void(bool)> done) override {
    note("shortcut " + item->type()->utf8());
    done(true);
  }
  NSUInteger application_supportedInterfaceOrientationsForWindow(const Ref<UIApplication>&,
                                                                 const Ref<UIWindow>&) override {
    return mask;
  }
  bool application_continueUserActivity_restorationHandler(const Ref<UIApplication>&,
                                                           const Ref<NSUserActivity>& a,
                                                           std::function<void(const Ref<NSArray>&)>) override {
    note("activity " + a->activityType()->utf8());
    return true;
  }
  void remoteControlReceivedWithEvent(const Ref<UIEvent>& e) override { note("remote " + std::to_string(e->subtype())); }
};

// Observes named notifications into a log.
class Watcher : public NSObject {
  NS_CLASS(Watcher, NSObject)
 public:
  std::vector<std::string>* log = nullptr;
  std::vector<Ref<NSNotification>> notes;
  void seen(const Ref<NSNotification>& n) {
    notes.push_back(n);
    if (log) log->push_back("note " + n->name()->utf8());
  }
  static void registerMethods(NSMethodTable& t) { t.add("seen:", &Watcher::seen); }
  void watch(std::initializer_list<NSConstantString> names) {
    for (const auto& n : names)
      NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(self(), "seen:", n, nullptr);
  }
  ~Watcher() override {}
};

Ref<Watcher> Watch(std::vector<std::string>* log, std::initializer_list<NSConstantString> names) {
  auto w = Watcher::new_();
  w->log = log;
  w->watch(names);
  return w;
}

class TextField : public UIView, public UIKeyInput {
  NS_CLASS(TextField, UIView)
 public:
  bool canBecomeFirstResponder() override { return true; }
  bool hasText() override { return false; }
  void insertText(const Ref<NSString>&) override {}
  void deleteBackward() override {}
};

CGRect EndFrame(const Ref<NSNotification>& n) {
  return as<NSValue>(n->userInfo()->objectForKey(UIKeyboardFrameEndUserInfoKey))->CGRectValue();
}

}  // namespace

class ApplicationTest : public UITestCase {
 protected:
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(watcher);
    UITestCase::TearDown();
  }
  Ref<Watcher> watcher;
};

TEST_F(ApplicationTest, LifeCycleCallsTheDelegateThenPostsInOrder) {
  std::vector<std::string> log;
  auto d = Delegate::new_();
  d->log = &log;
  watcher = Watch(&log, {UIApplicationDidFinishLaunchingNotification, UIApplicationWillResignActiveNotification,
                         UIApplicationDidEnterBackgroundNotification, UIApplicationWillEnterForegroundNotification,
                         UIApplicationDidBecomeActiveNotification, UIApplicationWillTerminateNotification,
                         UIApplicationDidReceiveMemoryWarningNotification});
  TestKit::launch(d);
  auto app = UIApplication::sharedApplication();
  EXPECT_EQ(app->applicationState(), UIApplicationStateActive);
  TestKit::enterBackground();
  EXPECT_EQ(app->applicationState(), UIApplicationStateBackground);
  TestKit::enterBackground();  // already there: nothing
  TestKit::enterForeground();
  TestKit::memoryWarning();
  TestKit::terminate();
  const std::vector<std::string> want = {
      "willFinish", "didFinish inactive", "note UIApplicationDidFinishLaunchingNotification", "didBecomeActive",
      "note UIApplicationDidBecomeActiveNotification", "willResign", "note UIApplicationWillResignActiveNotification",
      "didEnterBackground", "note UIApplicationDidEnterBackgroundNotification", "willEnterForeground",
      "note UIApplicationWillEnterForegroundNotification", "didBecomeActive",
      "note UIApplicationDidBecomeActiveNotification", "memoryWarning",
      "note UIApplicationDidReceiveMemoryWarningNotification", "willTerminate",
      "note UIApplicationWillTerminateNotification"};
  EXPECT_EQ(log, want);
  // The application passes what no responder took on to its delegate.
  EXPECT_EQ(app->nextResponder(), d);
}

TEST_F(ApplicationTest, LaunchOptionsReachTheDelegateWhenItSaysYes) {
  std::vector<std::string> log;
  auto d = Delegate::new_();
  d->log = &log;
  auto item = UIApplicationShortcutItem::alloc()->initWithType_localizedTitle("Shelf"_ns, "Shelf"_ns);
  auto options = NSDictionary::of({{UIApplicationLaunchOptionsURLKey, NSURL::URLWithString("sorvel-reader://store"_ns)},
                                   {UIApplicationLaunchOptionsSourceApplicationKey, "com.example.mail"_ns},
                                   {UIApplicationLaunchOptionsShortcutItemKey, item}});
  TestKit::launch(d, options);
  EXPECT_EQ(log, (std::vector<std::string>{"willFinish", "didFinish inactive",
                                           "openURL sorvel-reader://store from com.example.mail", "shortcut Shelf",
                                           "didBecomeActive"}));
  UIKitResetForTesting();
  log.clear();
  d->answer = false;
  TestKit::launch(d, options);
  EXPECT_EQ(log, (std::vector<std::string>{"willFinish", "didFinish inactive", "didBecomeActive"}));
  // At run time: URLs, quick actions, activities.
  log.clear();
  EXPECT_TRUE(TestKit::openURL(NSURL::URLWithString("sorvel-reader://book"_ns)));
  bool completed = false;
  TestKit::shortcut(item, [&](bool ok) { completed = ok; });
  EXPECT_TRUE(completed);
  EXPECT_TRUE(TestKit::userActivity(NSUserActivity::alloc()->initWithActivityType(NSUserActivityTypeBrowsingWeb)));
  EXPECT_EQ(log, (std::vector<std::string>{"openURL sorvel-reader://book", "shortcut Shelf",
                                           "activity NSUserActivityTypeBrowsingWeb"}));
}

TEST_F(ApplicationTest, KeyboardFramesFollowTheProfileAndTheOrientation) {
  struct Case {
    const char* profile;
    CGRect shown;
  };
  const Case cases[] = {
      {"iphone4", CGRectMake(0, 480 - 216, 320, 216)},
      {"iphone6", CGRectMake(0, 667 - 216, 375, 216)},
      {"iphone6plus", CGRectMake(0, 736 - 226, 414, 226)},
      {"ipad", CGRectMake(0, 1024 - 264, 768, 264)},
  };
  std::vector<std::string> log;
  watcher = Watch(&log, {UIKeyboardWillShowNotification, UIKeyboardDidShowNotification,
                         UIKeyboardWillHideNotification, UIKeyboardDidHideNotification,
                         UIKeyboardWillChangeFrameNotification, UIKeyboardDidChangeFrameNotification});
  for (const auto& c : cases) {
    TestKit::useProfile(c.profile);
    auto window = TestKit::makeKeyWindow();
    auto field = TextField::alloc();
    field->initWithFrame(CGRectMake(0, 0, 100, 30));
    window->addSubview(field);
    log.clear();
    watcher->notes.clear();
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(log, (std::vector<std::string>{"note UIKeyboardWillChangeFrameNotification",
                                             "note UIKeyboardWillShowNotification"}))
        << c.profile;
    EXPECT_EQ(EndFrame(watcher->notes.back()), c.shown) << c.profile;
    auto info = watcher->notes.back()->userInfo();
    EXPECT_EQ(as<NSNumber>(info->objectForKey(UIKeyboardAnimationDurationUserInfoKey))->doubleValue(), 0.25);
    advance(0.25);
    EXPECT_EQ(log.back(), "note UIKeyboardDidShowNotification") << c.profile;
    field->resignFirstResponder();
    EXPECT_EQ(log[log.size() - 1], "note UIKeyboardWillHideNotification");
    advance(0.3);
    EXPECT_EQ(log.back(), "note UIKeyboardDidHideNotification");
  }
  // Turned while shown: the keyboard takes its landscape frame.
  TestKit::useProfile("iphone6");
  auto window = TestKit::makeKeyWindow();
  auto field = TextField::alloc();
  field->initWithFrame(CGRectMake(0, 0, 100, 30));
  window->addSubview(field);
  field->becomeFirstResponder();
  advance(0.3);
  watcher->notes.clear();
  TestKit::rotate(UIDeviceOrientationLandscapeLeft);
  ASSERT_FALSE(watcher->notes.empty());
  EXPECT_EQ(EndFrame(watcher->notes.back()), CGRectMake(0, 375 - 162, 667, 162));
  // A responder that takes no text shows no keyboard.
  auto plain = UIView::alloc()->initWithFrame(CGRectZero);
  window->addSubview(plain);
  field->resignFirstResponder();
  advance(0.3);
  log.clear();
  EXPECT_FALSE(plain->becomeFirstResponder());
  EXPECT_TRUE(log.empty());
}

TEST_F(ApplicationTest, TheOrientationSetterTurnsTheInterfaceWhenAllowed) {
  auto d = Delegate::new_();
  TestKit::launch(d);
  auto window = TestKit::makeKeyWindow();
  auto content = UIView::alloc()->initWithFrame(window->bounds());
  content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  window->addSubview(content);
  std::vector<std::string> log;
  watcher = Watch(&log, {UIDeviceOrientationDidChangeNotification, UIApplicationWillChangeStatusBarOrientationNotification,
                         UIApplicationDidChangeStatusBarOrientationNotification});
  auto device = UIDevice::currentDevice();
  auto app = UIApplication::sharedApplication();
  // By name, as apps call it.
  device->setValue_forKey(box(static_cast<NSInteger>(UIDeviceOrientationLandscapeLeft)), "orientation"_ns);
  advance(0.5);
  EXPECT_EQ(device->orientation(), UIDeviceOrientationLandscapeLeft);
  EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientationLandscapeRight);
  EXPECT_EQ(UIScreen::mainScreen()->bounds(), CGRectMake(0, 0, 667, 375));
  EXPECT_EQ(window->frame(), CGRectMake(0, 0, 667, 375));
  EXPECT_EQ(content->frame(), CGRectMake(0, 0, 667, 375));
  EXPECT_EQ(app->statusBarFrame(), CGRectMake(0, 0, 667, 20));
  EXPECT_EQ(log, (std::vector<std::string>{"note UIDeviceOrientationDidChangeNotification",
                                           "note UIApplicationWillChangeStatusBarOrientationNotification",
                                           "note UIApplicationDidChangeStatusBarOrientationNotification"}));
  // Back upright through performSelector.
  device->performSelector_withObject("setOrientation:", box(static_cast<NSInteger>(UIDeviceOrientationPortrait)));
  advance(0.5);
  EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientationPortrait);
  EXPECT_EQ(window->frame(), CGRectMake(0, 0, 375, 667));
  // The delegate allows portrait only: the device turns, the interface does not.
  d->mask = UIInterfaceOrientationMaskPortrait;
  log.clear();
  TestKit::rotate(UIDeviceOrientationLandscapeRight);
  EXPECT_EQ(device->orientation(), UIDeviceOrientationLandscapeRight);
  EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientationPortrait);
  EXPECT_EQ(log, std::vector<std::string>{"note UIDeviceOrientationDidChangeNotification"});
  // Allowed again: upside down too.
  d->mask = UIInterfaceOrientationMaskAll;
  TestKit::rotate(UIDeviceOrientationPortraitUpsideDown);
  EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientationPortraitUpsideDown);
  // Face up is no interface orientation.
  TestKit::rotate(UIDeviceOrientationFaceUp);
  EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientationPortraitUpsideDown);
}

TEST_F(ApplicationTest, BatteryValuesAreObservableOnceMonitored) {
  auto device = UIDevice::currentDevice();
  EXPECT_EQ(device->batteryLevel(), -1.0f);
  EXPECT_EQ(device->batteryState(), UIDeviceBatteryStateUnknown);
  struct KVO : NSObject {
    std::vector<std::string> seen;
    void observeValueForKeyPath_ofObject_change_context(const Ref<NSString>& key, const id&,
                                                        const Ref<NSDictionary>& change, void*) override {
      seen.push_back(key->utf8() + "=" + change->objectForKey(NSKeyValueChangeNewKey)->description()->utf8());
    }
  };
  auto kvo = std::make_shared<KVO>();
  device->addObserver_forKeyPath_options_context(kvo, "batteryLevel"_ns, NSKeyValueObservingOptionNew, nullptr);
  device->addObserver_forKeyPath_options_context(kvo, "batteryState"_ns, NSKeyValueObservingOptionNew, nullptr);
  std::vector<std::string> log;
  watcher = Watch(&log, {UIDeviceBatteryLevelDidChangeNotification, UIDeviceBatteryStateDidChangeNotification});
  TestKit::setBattery(0.5f, UIDeviceBatteryStateUnplugged);
  EXPECT_TRUE(log.empty()) << "no notifications while not monitored";
  device->setBatteryMonitoringEnabled(true);
  EXPECT_EQ(device->batteryLevel(), 0.5f);
  TestKit::setBattery(0.25f, UIDeviceBatteryStateCharging);
  EXPECT_EQ(log, (std::vector<std::string>{"note UIDeviceBatteryStateDidChangeNotification",
                                           "note UIDeviceBatteryLevelDidChangeNotification"}));
  ASSERT_GE(kvo->seen.size(), 2u);
  EXPECT_EQ(kvo->seen[kvo->seen.size() - 2], "batteryState=2");
  EXPECT_EQ(kvo->seen.back(), "batteryLevel=0.25");
  device->removeObserver_forKeyPath(kvo, "batteryLevel"_ns);
  device->removeObserver_forKeyPath(kvo, "batteryState"_ns);
}

TEST_F(ApplicationTest, TheMachineNameAndIdiomComeFromTheProfile) {
  struct Case {
    const char* profile;
    const char* machine;
    UIUserInterfaceIdiom idiom;
    double scale;
  };
  const Case cases[] = {{"iphone5", "iPhone5,2", UIUserInterfaceIdiomPhone, 2},
                        {"iphone6plus", "iPhone7,1", UIUserInterfaceIdiomPhone, 3},
                        {"ipad", "iPad4,1", UIUserInterfaceIdiomPad, 2},
                        {"ipadmini", "iPad4,4", UIUserInterfaceIdiomPad, 2}};
  for (const auto& c : cases) {
    TestKit::useProfile(c.profile);
    struct utsname u {};
    ASSERT_EQ(UIDeviceUname(&u), 0);
    EXPECT_STREQ(u.machine, c.machine);
    EXPECT_EQ(UI_USER_INTERFACE_IDIOM(), c.idiom);
    EXPECT_EQ(UIScreen::mainScreen()->scale(), c.scale);
    EXPECT_EQ(UIGraphicsGetMainScreenScale(), c.scale);
  }
  EXPECT_EQ(UIDevice::currentDevice()->model()->utf8(), "iPad");
  EXPECT_EQ(SystemProfile::preferredLanguages().front(), "zh-Hans");
}

TEST_F(ApplicationTest, BackgroundTasksExpireAfterThreeMinutesInTheBackground) {
  auto app = UIApplication::sharedApplication();
  TestKit::launch(Delegate::new_());
  std::vector<std::string> log;
  UIBackgroundTaskIdentifier task = UIBackgroundTaskInvalid;
  task = app->beginBackgroundTaskWithExpirationHandler([&] {
    log.push_back("expired at " + std::to_string(static_cast<int>(180 - app->backgroundTimeRemaining())));
    app->endBackgroundTask(task);
  });
  auto idle = app->beginBackgroundTaskWithExpirationHandler([&] { log.push_back("idle expired"); });
  EXPECT_NE(task, UIBackgroundTaskInvalid);
  EXPECT_NE(idle, task);
  EXPECT_GT(app->backgroundTimeRemaining(), 1e9) << "no limit while active";
  TestKit::enterBackground();
  advance(179);
  EXPECT_TRUE(log.empty());
  EXPECT_NEAR(app->backgroundTimeRemaining(), 1, 1e-6);
  advance(1);
  EXPECT_EQ(log, (std::vector<std::string>{"expired at 180", "idle expired"}));
  EXPECT_EQ(app->runningBackgroundTasks(), 0u) << "the one its handler did not end is ended";
  EXPECT_EQ(app->beginBackgroundTaskWithExpirationHandler(nullptr), UIBackgroundTaskInvalid) << "no time left";
  // Back in the foreground nothing expires.
  TestKit::enterForeground();
  app->beginBackgroundTaskWithExpirationHandler([&] { log.push_back("late"); });
  TestKit::enterBackground();
  TestKit::enterForeground();
  advance(300);
  EXPECT_EQ(log.size(), 2u);
  expectFaults(1, [&] { app->endBackgroundTask(999); });
}

TEST_F(ApplicationTest, OpenURLRecordsAndAnswersWhatWasSet) {
  auto app = UIApplication::sharedApplication();
  auto weixin = NSURL::URLWithString("weixin://app/x"_ns);
  auto web = NSURL::URLWithString("https://example.com/"_ns);
  EXPECT_FALSE(app->canOpenURL(weixin));
  app->setOpenURLAnswer("WEIXIN"_ns, true);
  EXPECT_TRUE(app->canOpenURL(weixin));
  EXPECT_TRUE(app->openURL(weixin));
  EXPECT_FALSE(app->openURL(web));
  ASSERT_EQ(app->openedURLs()->count(), 2u);
  EXPECT_EQ(as<NSURL>(app->openedURLs()->objectAtIndex(1)), web);
  bool answered = true;
  app->openURL_options_completionHandler(web, nullptr, [&](bool ok) { answered = ok; });
  TestKit::runUntilIdle();
  EXPECT_FALSE(answered);
  // Recorded state.
  app->setApplicationIconBadgeNumber(3);
  app->setIdleTimerDisabled(true);
  app->setStatusBarStyle(UIStatusBarStyleLightContent);
  EXPECT_EQ(app->applicationIconBadgeNumber(), 3);
  EXPECT_TRUE(app->isIdleTimerDisabled());
  EXPECT_EQ(app->statusBarFrame(), CGRectMake(0, 0, 375, 20));
  app->setStatusBarHidden(true);
  EXPECT_TRUE(CGRectIsEmpty(app->statusBarFrame()));
  UIScreen::mainScreen()->setBrightness(1.5);
  EXPECT_EQ(UIScreen::mainScreen()->brightness(), 1.0);
}

TEST_F(ApplicationTest, PasteboardsHoldStringsURLsAndImages) {
  auto board = UIPasteboard::generalPasteboard();
  std::vector<std::string> log;
  watcher = Watch(&log, {UIPasteboardChangedNotification});
  EXPECT_EQ(board->string(), nullptr);
  board->setString("A23456789 and more"_ns);
  EXPECT_EQ(board->string()->utf8(), "A23456789 and more");
  EXPECT_EQ(board->changeCount(), 1);
  board->setString(""_ns);
  EXPECT_EQ(board->string()->utf8(), "") << "an empty string is a string";
  board->setURL(NSURL::URLWithString("https://example.com"_ns));
  EXPECT_EQ(board->string(), nullptr);
  EXPECT_TRUE(board->hasURLs());
  EXPECT_EQ(log.size(), 3u);
  EXPECT_EQ(UIPasteboard::pasteboardWithName_create("named"_ns, false), nullptr);
  auto named = UIPasteboard::pasteboardWithName_create("named"_ns, true);
  EXPECT_EQ(UIPasteboard::pasteboardWithName_create("named"_ns, false), named);
  EXPECT_NE(named, board);
}

TEST_F(ApplicationTest, WindowsKeyAndLevels) {
  std::vector<std::string> log;
  watcher = Watch(&log, {UIWindowDidBecomeKeyNotification, UIWindowDidResignKeyNotification});
  auto main = TestKit::makeKeyWindow();
  auto alert = UIWindow::new_();
  alert->setWindowLevel(UIWindowLevelAlert);
  auto below = UIWindow::new_();
  below->setWindowLevel(-1);
  EXPECT_TRUE(alert->isHidden()) << "a new window is hidden";
  alert->makeKeyAndVisible();
  below->setHidden(false);
  EXPECT_TRUE(alert->isKeyWindow());
  EXPECT_FALSE(main->isKeyWindow());
  EXPECT_EQ(log, (std::vector<std::string>{"note UIWindowDidBecomeKeyNotification", "note UIWindowDidResignKeyNotification",
                                           "note UIWindowDidBecomeKeyNotification"}));
  auto shown = UIWindowVisibleWindows();
  ASSERT_EQ(shown->count(), 3u);
  EXPECT_EQ(shown->objectAtIndex(0), below);
  EXPECT_EQ(shown->objectAtIndex(2), alert);
  // A freed key window leaves no key window behind.
  shown = nullptr;
  watcher->notes.clear();
  alert = nullptr;
  EXPECT_EQ(UIApplication::sharedApplication()->keyWindow(), nullptr);
  // Remote-control events go up the first responder's chain when received.
  auto d = Delegate::new_();
  d->log = &log;
  TestKit::launch(d);
  log.clear();
  TestKit::remoteControl(UIEventSubtypeRemoteControlTogglePlayPause);
  EXPECT_TRUE(log.empty());
  UIApplication::sharedApplication()->beginReceivingRemoteControlEvents();
  TestKit::remoteControl(UIEventSubtypeRemoteControlTogglePlayPause);
  EXPECT_EQ(log, std::vector<std::string>{"remote 103"});
}

TEST_F(ApplicationTest, CallsOffTheMainThreadAreCountedFaults) {
  auto v = UIView::alloc()->initWithFrame(CGRectZero);
  const uint64_t n = countFaults([&] {
    std::thread t([&] {
      v->setFrame(CGRectMake(0, 0, 10, 10));
      v->setAlpha(0.5);
    });
    t.join();
  });
  EXPECT_GE(n, 2u);
  EXPECT_NE(ProgrammingFaults::last().find("off the main thread"), std::string::npos);
  EXPECT_EQ(countFaults([&] { v->setAlpha(1); }), 0u) << "on the main thread all is well";
}

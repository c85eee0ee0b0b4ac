// TestKit: what headless tests of screens use. Device profiles, the virtual
// clock, touches and gestures in time, typing and keys, rotation, life-cycle,
// battery and route events, recogniser simulation, a dump of the view tree,
// snapshots compared with PNG goldens, and a fixture that fails a test on a
// programming fault it did not expect.
//
// Everything runs on the main thread and on the main run loop's virtual
// clock: a gesture moves the clock as a finger would take, so the timers of
// recognisers, animations and delayed work run in between as they would.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Platform/UIKit/Header/UIKit.h"

namespace TestKit {

// ------------------------------------------------------------- profiles

struct DeviceProfile {
  std::string name;           // "iphone6"
  CGSize screen;              // points, portrait
  double scale;               // pixels per point
  UIUserInterfaceIdiom idiom;
  std::string model;          // "iPhone", "iPad"
  std::string machine;        // uname's machine: "iPhone7,2"
  std::string systemVersion;  // "9.3"
  std::string language;       // first preferred language: "zh-Hans"
  std::string locale;         // "zh_CN"
  std::string timeZone;       // "Asia/Shanghai"
  double keyboardPortrait;    // keyboard heights in points
  double keyboardLandscape;

  // iphone4, iphone5, iphone6, iphone6plus, ipad, ipadmini.
  static const DeviceProfile& named(std::string_view name);
  static const std::vector<DeviceProfile>& all();
};

// The device, screen, scale, locale, time zone, languages and keyboard of
// the profile; the interface upright. The fixture starts every test on
// iphone6.
void useProfile(const DeviceProfile& profile);
void useProfile(std::string_view name);
const DeviceProfile& currentProfile();

// ---------------------------------------------------------------- clock

double now();
// Runs what is due now (time does not move).
void runUntilIdle();
// Moves the clock, running everything that falls due on the way.
void advance(double seconds);

// -------------------------------------------------------------- windows

// A window filling the screen, shown and key, with a white background.
Ref<UIWindow> makeKeyWindow();
// A point of a view in window coordinates.
CGPoint pointIn(const Ref<UIView>& view, CGPoint local);
// The centre of a view in window coordinates.
CGPoint centerOf(const Ref<UIView>& view);

// -------------------------------------------------------------- touches

// Fingers on a window (the key window unless given), moved in time. Every
// call sends one event with all fingers down, after moving the clock.
class Hand {
 public:
  explicit Hand(const Ref<UIWindow>& window = nullptr);
  ~Hand();
  // New fingers touch down together.
  void down(const std::vector<CGPoint>& points, double after = 0);
  // Every finger down moves to its new point (in the order they went down).
  void moveTo(const std::vector<CGPoint>& points, double after = 1.0 / 60);
  // Every finger lifts.
  void up(double after = 1.0 / 60);
  // Some fingers lift (indexes in the order they went down).
  void lift(const std::vector<size_t>& fingers, double after = 1.0 / 60);
  // The system takes the touches away.
  void cancel(double after = 0);
  size_t fingers() const { return touches_.size(); }
  const std::vector<Ref<UITouch>>& touches() const { return touches_; }

 private:
  void send(const std::vector<Ref<UITouch>>& ending);
  Ref<UIWindow> window_;
  std::vector<Ref<UITouch>> touches_;
};

// Gestures, in window points, each done with the finger leaving at the
// end; run the clock on (advance) to let recognisers that wait decide.
// A tap holds 0.05 s; the taps of a multiple tap are 0.1 s apart.
void tap(CGPoint point, int taps = 1, const Ref<UIWindow>& window = nullptr);
void tap(const Ref<UIView>& view, int taps = 1);
void twoFingerTap(CGPoint center, const Ref<UIWindow>& window = nullptr);
void longPress(CGPoint point, double seconds = 0.8, const Ref<UIWindow>& window = nullptr);
// A press that moves after `hold` seconds: along to `to` over `seconds`.
void longPressAndDrag(CGPoint from, CGPoint to, double hold = 0.8, double seconds = 0.3,
                      const Ref<UIWindow>& window = nullptr);
// From one point to another over a time, in even steps (60 a second).
void drag(CGPoint from, CGPoint to, double seconds = 0.3, const Ref<UIWindow>& window = nullptr);
void twoFingerDrag(CGPoint from, CGPoint to, double seconds = 0.3, const Ref<UIWindow>& window = nullptr);
// A quick drag of `distance` points in a direction.
void swipe(CGPoint from, UISwipeGestureRecognizerDirection direction, double distance = 120,
           double seconds = 0.12, const Ref<UIWindow>& window = nullptr);
// Two fingers level with the centre, from one distance apart to another.
void pinch(CGPoint center, double fromDistance, double toDistance, double seconds = 0.3,
           const Ref<UIWindow>& window = nullptr);
// A touch on the status bar.
void tapStatusBar();

// Puts a recogniser in a state at a window point and sends its actions, as
// if touches had taken it there.
void simulate(const Ref<UIGestureRecognizer>& recognizer, UIGestureRecognizerState state, CGPoint point);

// ------------------------------------------------------------ keyboard

// Each character typed on the keyboard (to the first responder).
void typeText(std::string_view utf8);
// A hardware key with modifiers: a key command of the responder chain, or
// text for a text responder. Answers whether someone took it.
bool pressKey(const Ref<NSString>& input, UIKeyModifierFlags flags = 0);

// -------------------------------------------------------------- device

// Turns the device; the interface follows when allowed, over the turn's
// animation (the clock is run past it).
void rotate(UIDeviceOrientation orientation);
void setBattery(float level, UIDeviceBatteryState state);
// An audio route change (headphones out is reason 2), as AVAudioSession posts it.
void routeChange(NSUInteger reason);
void shake();

// ------------------------------------------------------------ life cycle

// Launches the application with the delegate (the clock then runs what is
// due).
bool launch(const Ref<UIApplicationDelegate>& delegate, const Ref<NSDictionary>& options = nullptr);
void resignActive();
void becomeActive();
void enterBackground();
void enterForeground();
void terminate();
void memoryWarning();
bool openURL(const Ref<NSURL>& url, const Ref<NSString>& sourceApplication = nullptr);
void shortcut(const Ref<UIApplicationShortcutItem>& item, std::function<void(bool)> done = nullptr);
void remoteNotification(const Ref<NSDictionary>& payload);
// The device token of a remote-notification registration arrives.
void deviceToken(const Ref<NSData>& token);
bool userActivity(const Ref<NSUserActivity>& activity);
void remoteControl(UIEventSubtype subtype);

// ------------------------------------------------------------ inspection

// The tree under a view, one line a view: class, frame, and what differs
// from a plain view (tag, alpha, hidden, clips, background, corner radius,
// border, transform, interaction, recognisers).
std::string dumpTree(const Ref<UIView>& view);

// Renders the view (as shown now) at the profile's scale and compares it
// with testdata/snapshots/<profile>/<name>.png. With SORVEL_UPDATE_SNAPSHOTS=1
// in the environment the golden is written instead. A missing or different
// golden fails, with the picture written to <build>/snapshots-out/.
::testing::AssertionResult snapshot(const Ref<UIView>& view, const std::string& name);
#define EXPECT_SNAPSHOT(view, name) EXPECT_TRUE(::TestKit::snapshot((view), (name)))

// The pixel at a point of a rendered image (BGRA premultiplied), in pixels.
struct Pixel {
  uint8_t b = 0, g = 0, r = 0, a = 0;
  bool near(uint8_t r2, uint8_t g2, uint8_t b2, uint8_t a2 = 255, int tolerance = 8) const;
};
Pixel pixelAt(const Ref<UIImage>& image, int x, int y);

// Back to a fresh process: no windows key, application inactive without a
// delegate, keyboard down, pasteboards empty, animations on.
void reset();

// ---------------------------------------------------------------- fixture

// Resets the kit and takes the iphone6 profile before each test, and
// fails the test on a programming fault it did not expect.
class UITestCase : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs body and checks that it raised exactly n faults.
  template <class F>
  void expectFaults(uint64_t n, F&& body) {
    const uint64_t before = ProgrammingFaults::count();
    body();
    EXPECT_EQ(ProgrammingFaults::count() - before, n) << "last: " << ProgrammingFaults::last();
    expected_ += ProgrammingFaults::count() - before;
  }
  // Runs body and answers how many faults it raised (all of them expected).
  template <class F>
  uint64_t countFaults(F&& body) {
    const uint64_t before = ProgrammingFaults::count();
    body();
    const uint64_t n = ProgrammingFaults::count() - before;
    expected_ += n;
    return n;
  }

 private:
  uint64_t start_ = 0;
  uint64_t expected_ = 0;
};

}  // namespace TestKit

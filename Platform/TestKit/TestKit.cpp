#include "Platform/TestKit/Header/TestKit.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace TestKit {

// ------------------------------------------------------------- profiles

namespace {

const DeviceProfile* gCurrent = nullptr;

}  // namespace

const std::vector<DeviceProfile>& DeviceProfile::all() {
  static const std::vector<DeviceProfile> profiles = {
      {"iphone4", {320, 480}, 2, UIUserInterfaceIdiomPhone, "iPhone", "iPhone3,1", "7.1.2", "zh-Hans", "zh_CN",
       "Asia/Shanghai", 216, 162},
      {"iphone5", {320, 568}, 2, UIUserInterfaceIdiomPhone, "iPhone", "iPhone5,2", "8.4", "zh-Hans", "zh_CN",
       "Asia/Shanghai", 216, 162},
      {"iphone6", {375, 667}, 2, UIUserInterfaceIdiomPhone, "iPhone", "iPhone7,2", "9.3", "zh-Hans", "zh_CN",
       "Asia/Shanghai", 216, 162},
      {"iphone6plus", {414, 736}, 3, UIUserInterfaceIdiomPhone, "iPhone", "iPhone7,1", "9.3", "zh-Hans", "zh_CN",
       "Asia/Shanghai", 226, 162},
      {"ipad", {768, 1024}, 2, UIUserInterfaceIdiomPad, "iPad", "iPad4,1", "9.3", "zh-Hans", "zh_CN",
       "Asia/Shanghai", 264, 352},
      {"ipadmini", {768, 1024}, 2, UIUserInterfaceIdiomPad, "iPad", "iPad4,4", "9.3", "zh-Hans", "zh_CN",
       "Asia/Shanghai", 264, 352},
  };
  return profiles;
}

const DeviceProfile& DeviceProfile::named(std::string_view name) {
  for (const auto& p : all())
    if (p.name == name) return p;
  ADD_FAILURE() << "no device profile named " << name;
  return all()[2];
}

void useProfile(const DeviceProfile& p) {
  gCurrent = &p;
  UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientationPortrait);
  UIDevice::Profile d;
  d.name = p.model;
  d.model = p.model;
  d.systemVersion = p.systemVersion;
  d.machine = p.machine;
  d.idiom = p.idiom;
  UIDevice::currentDevice()->configure(d);
  UIScreen::mainScreen()->configure(p.screen, p.scale);
  SystemProfile::setLocaleIdentifier(p.locale);
  SystemProfile::setTimeZoneName(p.timeZone);
  SystemProfile::setPreferredLanguages({p.language, "en"});
  UIKitSetKeyboardHeights(p.keyboardPortrait, p.keyboardLandscape);
}

void useProfile(std::string_view name) { useProfile(DeviceProfile::named(name)); }

const DeviceProfile& currentProfile() { return gCurrent ? *gCurrent : DeviceProfile::named("iphone6"); }

// ---------------------------------------------------------------- clock

double now() { return RunLoop::main().now(); }
void runUntilIdle() { RunLoop::main().runUntilIdle(); }
void advance(double seconds) {
  RunLoop::main().runUntilIdle();
  if (seconds > 0) RunLoop::main().advance(seconds);
}

// -------------------------------------------------------------- windows

Ref<UIWindow> makeKeyWindow() {
  auto w = UIWindow::new_();
  w->setBackgroundColor(UIColor::whiteColor());
  w->makeKeyAndVisible();
  return w;
}

CGPoint pointIn(const Ref<UIView>& view, CGPoint local) { return view->convertPoint_toView(local, nullptr); }

CGPoint centerOf(const Ref<UIView>& view) {
  const CGRect b = view->bounds();
  return pointIn(view, CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b)));
}

// -------------------------------------------------------------- touches

Hand::Hand(const Ref<UIWindow>& window) : window_(window ? window : UIApplication::sharedApplication()->keyWindow()) {
  if (!window_) ADD_FAILURE() << "touches need a window (no key window)";
}

Hand::~Hand() {
  if (!touches_.empty()) cancel();
}

void Hand::send(const std::vector<Ref<UITouch>>& ending) {
  auto e = UIEvent::eventWithType_subtype(UIEventTypeTouches, UIEventSubtypeNone);
  e->setTimestamp(now());
  for (auto& t : touches_) e->touchList().push_back(t);
  for (auto& t : ending)
    if (std::find(touches_.begin(), touches_.end(), t) == touches_.end()) e->touchList().push_back(t);
  UIApplication::sharedApplication()->sendEvent(e);
  runUntilIdle();
}

void Hand::down(const std::vector<CGPoint>& points, double after) {
  if (!window_) return;
  advance(after);
  for (auto& t : touches_) t->setPhase(UITouchPhaseStationary);
  for (const CGPoint& p : points) {
    auto t = UITouch::new_();
    t->setWindow(window_);
    t->setWindowLocation(p, now());
    t->setPhase(UITouchPhaseBegan);
    touches_.push_back(t);
  }
  send({});
}

void Hand::moveTo(const std::vector<CGPoint>& points, double after) {
  if (!window_ || touches_.empty()) return;
  advance(after);
  for (size_t i = 0; i < touches_.size(); ++i) {
    auto& t = touches_[i];
    if (i < points.size() && points[i] != t->windowLocation()) {
      t->setWindowLocation(points[i], now());
      t->setPhase(UITouchPhaseMoved);
    } else {
      t->setPhase(UITouchPhaseStationary);
    }
  }
  send({});
}

void Hand::lift(const std::vector<size_t>& fingers, double after) {
  if (!window_ || touches_.empty()) return;
  advance(after);
  std::vector<Ref<UITouch>> ending;
  for (size_t i = 0; i < touches_.size(); ++i) {
    auto& t = touches_[i];
    const bool lifts = std::find(fingers.begin(), fingers.end(), i) != fingers.end();
    t->setPhase(lifts ? UITouchPhaseEnded : UITouchPhaseStationary);
    t->setWindowLocation(t->windowLocation(), now());
    if (lifts) ending.push_back(t);
  }
  send(ending);
  std::vector<Ref<UITouch>> left;
  for (auto& t : touches_)
    if (t->phase() != UITouchPhaseEnded) left.push_back(t);
  touches_ = left;
}

void Hand::up(double after) {
  std::vector<size_t> all;
  for (size_t i = 0; i < touches_.size(); ++i) all.push_back(i);
  lift(all, after);
}

void Hand::cancel(double after) {
  if (!window_ || touches_.empty()) return;
  advance(after);
  for (auto& t : touches_) t->setPhase(UITouchPhaseCancelled);
  auto ending = touches_;
  send(ending);
  touches_.clear();
}

namespace {

constexpr double kTapHold = 0.05;
constexpr double kBetweenTaps = 0.1;
constexpr double kFrame = 1.0 / 60;

CGPoint Lerp(CGPoint a, CGPoint b, double t) { return CGPointMake(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t); }

int Steps(double seconds) { return std::max(1, static_cast<int>(std::lround(seconds / kFrame))); }

}  // namespace

void tap(CGPoint point, int taps, const Ref<UIWindow>& window) {
  for (int i = 0; i < taps; ++i) {
    Hand h(window);
    h.down({point}, i == 0 ? 0 : kBetweenTaps);
    h.up(kTapHold);
  }
}

void tap(const Ref<UIView>& view, int taps) { tap(centerOf(view), taps, view->window()); }

void twoFingerTap(CGPoint center, const Ref<UIWindow>& window) {
  Hand h(window);
  h.down({CGPointMake(center.x - 20, center.y), CGPointMake(center.x + 20, center.y)});
  h.up(kTapHold);
}

void longPress(CGPoint point, double seconds, const Ref<UIWindow>& window) {
  Hand h(window);
  h.down({point});
  h.up(seconds);
}

void longPressAndDrag(CGPoint from, CGPoint to, double hold, double seconds, const Ref<UIWindow>& window) {
  Hand h(window);
  h.down({from});
  advance(hold);
  const int n = Steps(seconds);
  for (int i = 1; i <= n; ++i) h.moveTo({Lerp(from, to, static_cast<double>(i) / n)}, seconds / n);
  h.up();
}

void drag(CGPoint from, CGPoint to, double seconds, const Ref<UIWindow>& window) {
  Hand h(window);
  h.down({from});
  const int n = Steps(seconds);
  for (int i = 1; i <= n; ++i) h.moveTo({Lerp(from, to, static_cast<double>(i) / n)}, seconds / n);
  h.up();
}

void twoFingerDrag(CGPoint from, CGPoint to, double seconds, const Ref<UIWindow>& window) {
  Hand h(window);
  const CGPoint d{20, 0};
  h.down({CGPointMake(from.x - d.x, from.y), CGPointMake(from.x + d.x, from.y)});
  const int n = Steps(seconds);
  for (int i = 1; i <= n; ++i) {
    const CGPoint c = Lerp(from, to, static_cast<double>(i) / n);
    h.moveTo({CGPointMake(c.x - d.x, c.y), CGPointMake(c.x + d.x, c.y)}, seconds / n);
  }
  h.up();
}

void swipe(CGPoint from, UISwipeGestureRecognizerDirection direction, double distance, double seconds,
           const Ref<UIWindow>& window) {
  CGPoint to = from;
  if (direction & UISwipeGestureRecognizerDirectionRight) to.x += distance;
  if (direction & UISwipeGestureRecognizerDirectionLeft) to.x -= distance;
  if (direction & UISwipeGestureRecognizerDirectionDown) to.y += distance;
  if (direction & UISwipeGestureRecognizerDirectionUp) to.y -= distance;
  drag(from, to, seconds, window);
}

void pinch(CGPoint center, double fromDistance, double toDistance, double seconds, const Ref<UIWindow>& window) {
  Hand h(window);
  auto at = [&](double d) {
    return std::vector<CGPoint>{CGPointMake(center.x - d / 2, center.y), CGPointMake(center.x + d / 2, center.y)};
  };
  h.down(at(fromDistance));
  const int n = Steps(seconds);
  for (int i = 1; i <= n; ++i) h.moveTo(at(fromDistance + (toDistance - fromDistance) * i / n), seconds / n);
  h.up();
}

void tapStatusBar() {
  const CGRect bar = UIApplication::sharedApplication()->statusBarFrame();
  if (CGRectIsEmpty(bar)) {
    ADD_FAILURE() << "the status bar is hidden";
    return;
  }
  tap(CGPointMake(CGRectGetMidX(bar), CGRectGetMidY(bar)));
}

void simulate(const Ref<UIGestureRecognizer>& recognizer, UIGestureRecognizerState state, CGPoint point) {
  if (recognizer) recognizer->simulate(state, point);
  runUntilIdle();
}

// ------------------------------------------------------------ keyboard

void typeText(std::string_view utf8) {
  size_t i = 0;
  while (i < utf8.size()) {
    // One character: a lead byte and its continuation bytes.
    size_t n = 1;
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0xF0)
      n = 4;
    else if (c >= 0xE0)
      n = 3;
    else if (c >= 0xC0)
      n = 2;
    UIApplication::sharedApplication()->handleKeyInput(nsstr(utf8.substr(i, n)), 0);
    i += n;
  }
  runUntilIdle();
}

bool pressKey(const Ref<NSString>& input, UIKeyModifierFlags flags) {
  const bool taken = UIApplication::sharedApplication()->handleKeyInput(input, flags);
  runUntilIdle();
  return taken;
}

// -------------------------------------------------------------- device

void rotate(UIDeviceOrientation orientation) {
  UIDevice::currentDevice()->setOrientation(orientation);
  advance(UIApplication::sharedApplication()->statusBarOrientationAnimationDuration() + 0.01);
}

void setBattery(float level, UIDeviceBatteryState state) {
  UIDevice::currentDevice()->setHardwareBattery(level, state);
  runUntilIdle();
}

void routeChange(NSUInteger reason) {
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      "AVAudioSessionRouteChangeNotification"_ns, nullptr,
      NSDictionary::of({{"AVAudioSessionRouteChangeReasonKey"_ns, box(reason)}}));
  runUntilIdle();
}

void shake() {
  UIApplication::sharedApplication()->sendEvent(
      UIEvent::eventWithType_subtype(UIEventTypeMotion, UIEventSubtypeMotionShake));
  runUntilIdle();
}

// ------------------------------------------------------------ life cycle

bool launch(const Ref<UIApplicationDelegate>& delegate, const Ref<NSDictionary>& options) {
  const bool ok = UIApplication::sharedApplication()->launchWithDelegate(delegate, options);
  runUntilIdle();
  return ok;
}

void resignActive() {
  UIApplication::sharedApplication()->resignActive();
  runUntilIdle();
}

void becomeActive() {
  UIApplication::sharedApplication()->becomeActive();
  runUntilIdle();
}

void enterBackground() {
  UIApplication::sharedApplication()->enterBackground();
  runUntilIdle();
}

void enterForeground() {
  UIApplication::sharedApplication()->enterForeground();
  runUntilIdle();
}

void terminate() {
  UIApplication::sharedApplication()->terminate();
  runUntilIdle();
}

void memoryWarning() {
  UIApplication::sharedApplication()->receiveMemoryWarning();
  runUntilIdle();
}

bool openURL(const Ref<NSURL>& url, const Ref<NSString>& sourceApplication) {
  auto options = NSMutableDictionary::dictionary();
  if (sourceApplication) options->setObject_forKey(sourceApplication, UIApplicationOpenURLOptionsSourceApplicationKey);
  const bool ok = UIApplication::sharedApplication()->handleOpenURL(url, options);
  runUntilIdle();
  return ok;
}

void shortcut(const Ref<UIApplicationShortcutItem>& item, std::function<void(bool)> done) {
  UIApplication::sharedApplication()->handleShortcutItem(item, std::move(done));
  runUntilIdle();
}

void remoteNotification(const Ref<NSDictionary>& payload) {
  UIApplication::sharedApplication()->handleRemoteNotification(payload);
  runUntilIdle();
}

void deviceToken(const Ref<NSData>& token) {
  UIApplication::sharedApplication()->handleDeviceToken(token);
  runUntilIdle();
}

bool userActivity(const Ref<NSUserActivity>& activity) {
  const bool ok = UIApplication::sharedApplication()->handleUserActivity(activity);
  runUntilIdle();
  return ok;
}

void remoteControl(UIEventSubtype subtype) {
  UIApplication::sharedApplication()->sendEvent(UIEvent::eventWithType_subtype(UIEventTypeRemoteControl, subtype));
  runUntilIdle();
}

// ------------------------------------------------------------ inspection

namespace {

std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", std::fabs(v) < 1e-9 ? 0.0 : v);
  return buf;
}

std::string Hex(const Ref<UIColor>& c) {
  CGFloat r = 0, g = 0, b = 0, a = 0;
  if (!c || !c->getRed_green_blue_alpha(&r, &g, &b, &a)) return "pattern";
  char buf[16];
  auto q = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", q(r), q(g), q(b), q(a));
  return buf;
}

void Dump(const Ref<UIView>& v, int depth, std::ostringstream& out) {
  const CGRect f = v->frame();
  out << std::string(static_cast<size_t>(depth) * 2, ' ') << v->className()->utf8() << " (" << Num(f.origin.x) << " "
      << Num(f.origin.y) << "; " << Num(f.size.width) << " " << Num(f.size.height) << ")";
  if (v->tag()) out << " tag=" << v->tag();
  if (v->alpha() < 1) out << " alpha=" << Num(v->alpha());
  if (v->isHidden()) out << " hidden";
  if (v->clipsToBounds()) out << " clips";
  if (v->backgroundColor()) out << " bg=" << Hex(v->backgroundColor());
  const auto& l = v->layer();
  if (l->cornerRadius() > 0) out << " radius=" << Num(l->cornerRadius());
  if (l->borderWidth() > 0) out << " border=" << Num(l->borderWidth());
  if (l->shadowOpacity() > 0) out << " shadow=" << Num(l->shadowOpacity());
  if (!CATransform3DIsIdentity(l->transform())) out << " transform";
  if (!v->isUserInteractionEnabled()) out << " noninteractive";
  for (auto& r : v->recognizerList()) out << " +" << r->className()->utf8();
  out << "\n";
  for (auto& s : v->subviewList()) Dump(s, depth + 1, out);
}

std::string SnapshotDir() {
  if (const char* env = std::getenv("SORVEL_SNAPSHOT_DIR")) return env;
  return SORVEL_TESTKIT_SNAPSHOTS;
}

std::string OutDir() { return std::string(SORVEL_TESTKIT_OUTPUT) + "/snapshots-out"; }

// Pixels may differ this much a channel (antialiasing, PNG's straight
// alpha) ...
constexpr int kChannelTolerance = 24;
// ... and this share of them may differ more.
constexpr double kPixelShare = 0.002;

bool Pixels(const Ref<UIImage>& img, const uint8_t** data, size_t* stride, size_t* w, size_t* h) {
  if (!img || !img->CGImage()) return false;
  auto cg = img->CGImage();
  if (cg->bitsPerPixel() != 32) return false;
  auto provider = CGImageGetDataProvider(cg);
  if (!provider) return false;
  *data = provider->bytes();
  *stride = cg->bytesPerRow();
  *w = cg->width();
  *h = cg->height();
  return *data != nullptr;
}

}  // namespace

std::string dumpTree(const Ref<UIView>& view) {
  std::ostringstream out;
  if (view) Dump(view, 0, out);
  return out.str();
}

bool Pixel::near(uint8_t r2, uint8_t g2, uint8_t b2, uint8_t a2, int tolerance) const {
  return std::abs(r - r2) <= tolerance && std::abs(g - g2) <= tolerance && std::abs(b - b2) <= tolerance &&
         std::abs(a - a2) <= tolerance;
}

Pixel pixelAt(const Ref<UIImage>& image, int x, int y) {
  const uint8_t* d;
  size_t stride, w, h;
  Pixel p;
  if (!Pixels(image, &d, &stride, &w, &h) || x < 0 || y < 0 || static_cast<size_t>(x) >= w ||
      static_cast<size_t>(y) >= h) {
    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is outside the image";
    return p;
  }
  const uint8_t* px = d + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
  p.b = px[0];
  p.g = px[1];
  p.r = px[2];
  p.a = px[3];
  return p;
}

::testing::AssertionResult snapshot(const Ref<UIView>& view, const std::string& name) {
  const auto& profile = currentProfile();
  auto actual = renderView(view, profile.scale);
  if (!actual) return ::testing::AssertionFailure() << "the view " << name << " rendered nothing";
  namespace fs = std::filesystem;
  const fs::path golden = fs::path(SnapshotDir()) / profile.name / (name + ".png");
  auto png = UIImagePNGRepresentation(actual);
  const char* update = std::getenv("SORVEL_UPDATE_SNAPSHOTS");
  if (update && std::string(update) == "1") {
    std::error_code ec;
    fs::create_directories(golden.parent_path(), ec);
    if (!png || !png->writeToFile_atomically(nsstr(golden.string()), true))
      return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess() << "wrote " << golden;
  }
  const fs::path out = fs::path(OutDir()) / profile.name / (name + ".png");
  auto keep = [&] {
    std::error_code ec;
    fs::create_directories(out.parent_path(), ec);
    if (png) png->writeToFile_atomically(nsstr(out.string()), true);
  };
  auto expected = UIImage::imageWithContentsOfFile(nsstr(golden.string()));
  if (!expected) {
    keep();
    return ::testing::AssertionFailure() << "no golden " << golden << "; the picture is in " << out
                                         << " (SORVEL_UPDATE_SNAPSHOTS=1 writes goldens)";
  }
  // Compared through the same PNG trip the golden took.
  auto trip = UIImage::imageWithData(png);
  const uint8_t *a, *b;
  size_t sa, sb, wa, ha, wb, hb;
  if (!Pixels(trip, &a, &sa, &wa, &ha) || !Pixels(expected, &b, &sb, &wb, &hb))
    return ::testing::AssertionFailure() << "cannot read the pixels of " << name;
  if (wa != wb || ha != hb) {
    keep();
    return ::testing::AssertionFailure() << name << " is " << wa << " x " << ha << " pixels, the golden " << wb
                                         << " x " << hb << "; the picture is in " << out;
  }
  size_t off = 0;
  int worst = 0;
  for (size_t y = 0; y < ha; ++y)
    for (size_t x = 0; x < wa; ++x) {
      int d = 0;
      for (int c = 0; c < 4; ++c)
        d = std::max(d, std::abs(a[y * sa + x * 4 + c] - b[y * sb + x * 4 + c]));
      worst = std::max(worst, d);
      if (d > kChannelTolerance) ++off;
    }
  if (static_cast<double>(off) > kPixelShare * static_cast<double>(wa * ha)) {
    keep();
    return ::testing::AssertionFailure() << name << ": " << off << " of " << wa * ha
                                         << " pixels differ from the golden (worst by " << worst
                                         << "); the picture is in " << out;
  }
  return ::testing::AssertionSuccess();
}

void reset() {
  // Whatever the last test left on the clock runs out first.
  runUntilIdle();
  UIKitResetForTesting();
  useProfile("iphone6");
  runUntilIdle();
}

// ---------------------------------------------------------------- fixture

void UITestCase::SetUp() {
  reset();
  start_ = ProgrammingFaults::count();
  expected_ = 0;
}

void UITestCase::TearDown() {
  runUntilIdle();
  EXPECT_EQ(ProgrammingFaults::count() - start_, expected_)
      << "unexpected programming faults; last: " << ProgrammingFaults::last();
  UIKitResetForTesting();
}

}  // namespace TestKit

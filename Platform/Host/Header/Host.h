// The window host: runs the app's key window as a person uses it (an SDL2
// window on the wall clock, mouse and keys turned into touches and key
// commands) or headless (a script of events on the virtual clock).
//
// Everything here runs on the main thread. The pieces that decide (device
// profiles, the input mapping, the loop's wait times, scripts) are plain
// functions and classes so they are tested without a window.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/UIKit/Header/UIKit.h"

namespace Host {

// ------------------------------------------------------------- profiles

struct Profile {
  std::string name;           // "iphone6"
  CGSize points;              // portrait
  double scale;               // pixels per point
  UIUserInterfaceIdiom idiom;
  std::string model;          // "iPhone", "iPad"
  std::string machine;        // "iPhone7,2"
  std::string systemVersion;  // "9.3"
  double keyboardPortrait;    // points
  double keyboardLandscape;
};

// iphone4, iphone5, iphone6, iphone6plus, ipad, ipadmini.
const std::vector<Profile>& profiles();
// Null when there is no such profile.
const Profile* profileNamed(std::string_view name);
// The device, screen, locale ("zh_CN", "Asia/Shanghai", "zh-Hans") and
// keyboard of the profile; the interface upright.
void applyProfile(const Profile& profile);

struct PixelSize {
  int width = 0, height = 0;
  bool operator==(const PixelSize&) const = default;
};
// The key window's render in pixels (landscape swaps the sides).
PixelSize renderPixels(const Profile& profile, bool landscape);
// The window on the desktop: the render times the zoom, at least 1 x 1.
PixelSize windowPixels(const Profile& profile, bool landscape, double zoom);

// ---------------------------------------------------------------- input

enum class Key { Other, Up, Down, Left, Right, Escape, Space, Return, Backspace, F5, F6, F7, F8, F9, F12, Character };
enum Modifier : unsigned { ModShift = 1, ModCtrl = 2, ModAlt = 4, ModGui = 8 };
// What the host itself does for a key.
enum class Command { None, RotateLeft, RotateRight, Home, MemoryWarning, StatusBarTap, Screenshot };

// One finger of a touch event, in window points.
struct Finger {
  CGPoint point;
  UITouchPhase phase;
};
// Where touch events go: the key window by default, a recorder in tests.
class TouchSink {
 public:
  virtual ~TouchSink() = default;
  // Every finger of the event, in the order they went down, at a time on
  // the main clock.
  virtual void deliver(const std::vector<Finger>& fingers, double time) = 0;
};

// Turns the pointer and the keyboard into touches and keys:
// a left drag is one finger; with ctrl it is a pinch about the press point
// (the second finger mirrors the first, which starts kPinchArm points to the
// right, so the scale is the distance from the press point over kPinchArm);
// with shift two fingers kTwoFingerGap points apart move together. The wheel
// scrolls the scroll view under the pointer. Arrows, space and Escape are key
// commands; text goes to the first responder; F5..F12 are host commands.
class InputMapper {
 public:
  static constexpr double kPinchArm = 40;
  static constexpr double kTwoFingerGap = 20;
  static constexpr double kWheelStep = 40;  // points a wheel notch scrolls

  // A null sink sends events to the key window.
  explicit InputMapper(TouchSink* sink = nullptr);
  ~InputMapper();
  InputMapper(const InputMapper&) = delete;
  InputMapper& operator=(const InputMapper&) = delete;

  // Left button down at a window point with the modifiers held then.
  void pointerDown(CGPoint point, unsigned modifiers, double time);
  void pointerMove(CGPoint point, double time);
  void pointerUp(CGPoint point, double time);
  // The system takes the touches away (the window lost focus mid-drag).
  void cancel(double time);
  bool isDown() const { return mode_ != Mode::None; }
  // Wheel notches (y up is positive, as SDL reports); answers whether a
  // scroll view under the point moved.
  bool wheel(CGPoint point, double dx, double dy);
  // A key press. Host commands come back; other keys go to the app as key
  // commands (arrows, Escape, Return, Backspace; a character with ctrl, alt
  // or gui held). Space and plain characters arrive as text().
  Command key(Key key, unsigned modifiers, std::string_view character = {});
  // Typed text: each character to the key commands, then the first responder.
  void text(std::string_view utf8);

 private:
  enum class Mode { None, One, Pinch, Two };
  std::vector<CGPoint> fingersFor(CGPoint pointer) const;
  void send(const std::vector<CGPoint>& points, UITouchPhase phase, double time);
  TouchSink* sink_;
  std::unique_ptr<TouchSink> own_;
  Mode mode_ = Mode::None;
  CGPoint press_{};
  std::vector<CGPoint> last_;
};

UIKeyModifierFlags keyModifierFlags(unsigned modifiers);

// ----------------------------------------------------------------- loop

constexpr double kFrameInterval = 1.0 / 60;
// Work due further off than this does not keep the loop from idling.
constexpr double kIdleHorizon = 1.0;

// How long the loop may wait for window events, in seconds: until the next
// due item, or the next frame while something animates; negative means
// until an event comes.
double waitSeconds(double now, double nextDue, bool animating, double lastFrame);
// The wait for SDL: milliseconds rounded up (so a due item is never woken
// for early), -1 for no limit.
int waitMilliseconds(double seconds);
// Nothing animates and nothing is due within the idle horizon.
bool isIdle(double now, double nextDue, bool animating);
// Whether an animation of the window's tree is running at the clock's time.
bool isAnimating(const Ref<UIWindow>& window);

// ---------------------------------------------------------------- roots

// What the host launches: an application delegate that makes its window.
using RootFactory = std::function<Ref<UIApplicationDelegate>()>;
void registerRoot(const std::string& name, RootFactory factory);
// Null for a name nobody registered. "sample" is always there.
Ref<UIApplicationDelegate> makeRoot(const std::string& name);
std::vector<std::string> rootNames();

// ----------------------------------------------------------- pictures

// What the screen shows at full size (the screen's scale): the key window,
// over the windows it leaves in sight (an alert's window over the app's);
// null without a key window.
Ref<UIImage> renderKeyWindow();
// The same into the caller's pixels (BGRA, stride bytes a row); false when
// they do not fit the screen.
bool renderShownInto(const Ref<UIWindow>& key, CGFloat scale, uint8_t* pixels, int width, int height, int stride);
// A number that changes whenever a shown window's tree does, or a window is
// shown or hidden; and whether any shown window animates.
uint64_t shownGeneration(const Ref<UIWindow>& key);
bool anyShownAnimating(const Ref<UIWindow>& key);
// PNG of an image to a file; false (with a reason) when it cannot be written.
bool writePNG(const Ref<UIImage>& image, const std::filesystem::path& path, std::string* error);
// The key window's tree, one line a view: class, frame, and its state that
// a person sees (texts, scroll offsets, zoom, hidden, alpha).
std::string dumpWindow(const Ref<UIWindow>& window);

// --------------------------------------------------------------- scripts

struct ScriptStep {
  enum Kind { Tap, Drag, Pinch, KeyPress, Type, Rotate, Wait, Snapshot, Dump } kind;
  std::vector<double> numbers;  // points, seconds, scale
  std::string text;             // key name, typed text, orientation, file
  unsigned modifiers = 0;
  int line = 0;
};
struct Script {
  std::vector<ScriptStep> steps;
  std::string error;  // "line N: ..." when the text is not a script
};
constexpr size_t kMaxScriptBytes = 1 << 20;
constexpr size_t kMaxScriptLine = 4096;
constexpr double kMaxScriptWait = 3600;

// One event a line, '#' starts a comment:
//   tap X Y | drag X1 Y1 X2 Y2 [SECONDS] | pinch X Y SCALE [SECONDS]
//   key NAME [shift] [ctrl] [alt] [gui]   (up, down, left, right, escape,
//       space, return, backspace, f5..f9, f12, or one character)
//   type TEXT | rotate left|right|portrait|upsidedown | wait SECONDS
//   snapshot FILE | dump FILE
Script parseScript(std::string_view text);

// Host commands shared by the window and scripts (a status-bar tap goes
// through the mapper). Screenshots are numbered from *count + 1 in dir.
void runCommand(Command command, InputMapper& mapper, const std::filesystem::path& screenshotDir, int* count);
// Turns the device a quarter left or right of the interface's orientation.
void rotateInterface(bool left);

// Plays a script against the key window on the virtual clock; files are
// written relative to `base`. Answers an empty string or what failed.
std::string playScript(const Script& script, const std::filesystem::path& base, InputMapper& mapper);

// ------------------------------------------------------------- running

struct Options {
  std::string profile = "iphone6";
  double zoom = 1;
  std::string root = "sample";
  std::string openURL;
  std::string headless;  // script path; empty: a window
  std::filesystem::path screenshots = ".";
  bool trace = false;  // frame timings on stderr
};
// Parses the program's arguments; false with a message for bad ones.
bool parseOptions(const std::vector<std::string>& args, Options* options, std::string* message);

// Launches the root and runs it headless or in a window. Answers the exit
// status. Lines the host prints: "idle N", "screenshot PATH",
// "window XID", "snapshot PATH", "dump PATH".
int run(const Options& options);

// Windowed loop timings, for the benchmark: the time from an input event's
// arrival to the present that shows it, and the present's own time.
struct FrameStats {
  double lastInputToPresent = -1;  // seconds
  double lastPresent = -1;         // seconds spent presenting the last frame
  double lastRender = -1;          // of which painting the key window
  double lastSend = -1;            // and handing the changed rows to the server
  int lastRows = 0;
  uint64_t frames = 0;
  uint64_t idles = 0;
};
const FrameStats& frameStats();

// The rows where two frames differ (first > last when none).
struct RowSpan {
  int first, last;
  bool operator==(const RowSpan&) const = default;
};
RowSpan changedRows(const uint8_t* before, const uint8_t* after, int rowBytes, int stride, int rows);

// The desktop window the loop draws into (SDL's window surface), for the
// benchmark; SDL's video must be started.
class Screen {
 public:
  virtual ~Screen() = default;
  // Null with a reason when no window can be opened.
  static std::unique_ptr<Screen> open(const Profile& profile, double zoom, std::string* error);
  // Paints the window (presentation values now) into the streamed texture
  // and shows it.
  virtual bool present(const Ref<UIWindow>& window, double scale) = 0;
  // The next present sends the whole frame (the server lost what it showed).
  virtual void invalidate() = 0;
};

// The entry's guard: an exception object (NSException) escaping body is
// logged on stderr in three lines (reason, debug description, call stack)
// and answers 1; anything else thrown passes through.
int runGuarded(const std::function<int()>& body);

}  // namespace Host

// The program entry: parses the arguments, takes the delegate by class name
// (or --root) and runs until the window closes or the script ends.
int UIApplicationMain(int argc, char* argv[], const Ref<NSString>& principalClassName,
                      const Ref<NSString>& delegateClassName);

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "Platform/Host/Header/Host.h"
#include "Platform/Host/Header/HostSample.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

using Host::Finger;
using Host::InputMapper;

class HostTest : public TestKit::UITestCase {};

// Records what the mapper sends, one line an event: "B 10,10 | B 20,10".
class Recorder : public Host::TouchSink {
 public:
  std::vector<std::vector<Finger>> events;
  void deliver(const std::vector<Finger>& fingers, double) override { events.push_back(fingers); }
  std::string line(size_t i) const {
    static const char* phase = "BMSEC";
    std::string out;
    for (const auto& f : events.at(i)) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%s%c %g,%g", out.empty() ? "" : " | ", phase[f.phase], f.point.x, f.point.y);
      out += buf;
    }
    return out;
  }
};

Ref<HostSampleDelegate> LaunchSample() {
  auto sample = HostSampleDelegate::new_();
  TestKit::launch(sample);
  return sample;
}

// ------------------------------------------------------------- profiles

TEST_F(HostTest, ProfilesAgreeWithTheTestKitsAndGiveTheWindowSizes) {
  for (const auto& t : TestKit::DeviceProfile::all()) {
    const Host::Profile* p = Host::profileNamed(t.name);
    ASSERT_NE(p, nullptr) << t.name;
    EXPECT_EQ(p->points, t.screen) << t.name;
    EXPECT_EQ(p->scale, t.scale) << t.name;
    EXPECT_EQ(p->idiom, t.idiom) << t.name;
    EXPECT_EQ(p->machine, t.machine) << t.name;
    EXPECT_EQ(p->keyboardPortrait, t.keyboardPortrait) << t.name;
  }
  EXPECT_EQ(Host::profileNamed("iphone7"), nullptr);

  struct Case {
    const char* profile;
    bool landscape;
    double zoom;
    Host::PixelSize want;
  };
  const Case cases[] = {
      {"iphone4", false, 1, {640, 960}},     {"iphone6", false, 1, {750, 1334}},
      {"iphone6", true, 1, {1334, 750}},     {"iphone6plus", false, 1, {1242, 2208}},
      {"ipad", false, 1, {1536, 2048}},      {"ipad", true, 0.5, {1024, 768}},
      {"iphone6", false, 0.5, {375, 667}},   {"iphone6", false, 0, {750, 1334}},  // no zoom: full size
      {"iphone6", false, NAN, {750, 1334}},
  };
  for (const auto& c : cases) {
    const auto got = Host::windowPixels(*Host::profileNamed(c.profile), c.landscape, c.zoom);
    EXPECT_EQ(got, c.want) << c.profile << " landscape " << c.landscape << " zoom " << c.zoom << ": " << got.width
                           << "x" << got.height;
  }
}

TEST_F(HostTest, ApplyingAProfileSetsScreenAndDevice) {
  Host::applyProfile(*Host::profileNamed("iphone6plus"));
  EXPECT_EQ(UIScreen::mainScreen()->bounds().size, CGSizeMake(414, 736));
  EXPECT_EQ(UIScreen::mainScreen()->scale(), 3);
  Host::applyProfile(*Host::profileNamed("ipad"));
  EXPECT_EQ(UIDevice::currentDevice()->userInterfaceIdiom(), UIUserInterfaceIdiomPad);
  EXPECT_EQ(UIDevice::currentDevice()->profile().machine, "iPad4,1");
}

// ---------------------------------------------------------------- input

TEST_F(HostTest, PointerSequencesBecomeTouchPhases) {
  struct Step {
    char what;  // d down, m move, u up, c cancel
    double x, y;
    unsigned mods;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"one finger",
       {{'d', 10, 10, 0}, {'m', 20, 10, 0}, {'m', 20, 10, 0}, {'u', 25, 10, 0}},
       {"B 10,10", "M 20,10", "E 25,10"}},
      {"pinch mirrors about the press point",
       {{'d', 100, 100, Host::ModCtrl}, {'m', 120, 100, 0}, {'u', 120, 100, 0}},
       {"B 140,100 | B 60,100", "M 160,100 | M 40,100", "E 160,100 | E 40,100"}},
      {"two fingers together",
       {{'d', 100, 100, Host::ModShift}, {'m', 100, 150, 0}, {'u', 100, 150, 0}},
       {"B 90,100 | B 110,100", "M 90,150 | M 110,150", "E 90,150 | E 110,150"}},
      {"ctrl wins over shift",
       {{'d', 0, 0, Host::ModCtrl | Host::ModShift}, {'c', 0, 0, 0}},
       {"B 40,0 | B -40,0", "C 40,0 | C -40,0"}},
      {"cancel keeps the last points", {{'d', 5, 5, 0}, {'m', 6, 7, 0}, {'c', 0, 0, 0}, {'u', 9, 9, 0}},
       {"B 5,5", "M 6,7", "C 6,7"}},
      {"a second press cancels the first",
       {{'d', 1, 1, 0}, {'d', 2, 2, 0}, {'u', 2, 2, 0}},
       {"B 1,1", "C 1,1", "B 2,2", "E 2,2"}},
      {"moves and lifts without a press send nothing", {{'m', 3, 3, 0}, {'u', 3, 3, 0}, {'c', 0, 0, 0}}, {}},
  };
  for (const auto& c : cases) {
    Recorder rec;
    InputMapper mapper(&rec);
    double t = 0;
    for (const auto& s : c.steps) {
      t += 0.01;
      switch (s.what) {
        case 'd': mapper.pointerDown(CGPointMake(s.x, s.y), s.mods, t); break;
        case 'm': mapper.pointerMove(CGPointMake(s.x, s.y), t); break;
        case 'u': mapper.pointerUp(CGPointMake(s.x, s.y), t); break;
        case 'c': mapper.cancel(t); break;
      }
    }
    ASSERT_EQ(rec.events.size(), c.want.size()) << c.name;
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(rec.line(i), c.want[i]) << c.name << " event " << i;
    EXPECT_FALSE(mapper.isDown()) << c.name;
  }
}

TEST_F(HostTest, PinchCentreAndScaleFollowThePointer) {
  // The scale is the pointer's distance from the arm's start over the arm.
  struct Case {
    double dx, dy, scale;
  };
  const Case cases[] = {{0, 0, 1}, {40, 0, 2}, {-20, 0, 0.5}, {80, 0, 3}, {-40, 30, 0.75}};
  for (const auto& c : cases) {
    Recorder rec;
    InputMapper mapper(&rec);
    const CGPoint p{150, 200};
    mapper.pointerDown(p, Host::ModCtrl, 0);
    mapper.pointerMove(CGPointMake(p.x + c.dx, p.y + c.dy), 0.1);
    const auto& f = rec.events.back();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_NEAR((f[0].point.x + f[1].point.x) / 2, p.x, 1e-9);
    EXPECT_NEAR((f[0].point.y + f[1].point.y) / 2, p.y, 1e-9);
    const double d = std::hypot(f[0].point.x - f[1].point.x, f[0].point.y - f[1].point.y);
    EXPECT_NEAR(d / (2 * InputMapper::kPinchArm), c.scale, 1e-9) << c.dx << "," << c.dy;
  }
}

TEST_F(HostTest, MouseDrivesTheSampleButtonZoomAndTable) {
  auto sample = LaunchSample();
  InputMapper mapper;
  auto t = [] { return RunLoop::main().now(); };
  const CGPoint button = TestKit::centerOf(sample->button());
  mapper.pointerDown(button, 0, t());
  TestKit::advance(0.05);
  mapper.pointerUp(button, t());
  TestKit::runUntilIdle();
  EXPECT_EQ(sample->taps(), 1);
  EXPECT_EQ(sample->label()->text()->utf8(), "Taps: 1");

  // ctrl + drag 40 points right of the press doubles the zoom.
  const CGPoint c = TestKit::centerOf(sample->zoomer());
  mapper.pointerDown(c, Host::ModCtrl, t());
  for (int i = 1; i <= 10; ++i) {
    TestKit::advance(1.0 / 60);
    mapper.pointerMove(CGPointMake(c.x + 4 * i, c.y), t());
  }
  TestKit::advance(1.0 / 60);
  mapper.pointerUp(CGPointMake(c.x + 40, c.y), t());
  TestKit::advance(0.5);
  EXPECT_NEAR(sample->zoomer()->zoomScale(), 2, 0.02);

  // The wheel scrolls the table under the pointer, clamped to its content.
  const CGPoint row = TestKit::centerOf(sample->table());
  EXPECT_FALSE(mapper.wheel(row, 0, 1)) << "already at the top";
  EXPECT_TRUE(mapper.wheel(row, 0, -2));
  EXPECT_EQ(sample->table()->contentOffset().y, 2 * InputMapper::kWheelStep);
  EXPECT_TRUE(mapper.wheel(row, 0, -1000));
  const auto table = sample->table();
  EXPECT_EQ(table->contentOffset().y, table->contentSize().height - table->bounds().size.height);
  EXPECT_FALSE(mapper.wheel(TestKit::centerOf(sample->label()), 0, -1)) << "no scroll view under a label";

  // A click on a row selects it.
  table->setContentOffset(CGPointZero);
  TestKit::runUntilIdle();
  const CGPoint third = TestKit::pointIn(table, CGPointMake(100, 2.5 * 44));
  mapper.pointerDown(third, 0, t());
  TestKit::advance(0.05);
  mapper.pointerUp(third, t());
  TestKit::advance(0.5);
  EXPECT_EQ(sample->notes().back(), "select row 3");
}

// A responder that takes the key commands and text the host sends.
class KeyTaker : public UIView, public UIKeyInput {
  NS_CLASS(KeyTaker, UIView)
 public:
  std::vector<std::string> got;
  bool canBecomeFirstResponder() override { return true; }
  Ref<NSArray> keyCommands() override {
    auto list = NSMutableArray::array();
    auto add = [&](const NSConstantString& input, UIKeyModifierFlags flags) {
      list->addObject(UIKeyCommand::keyCommandWithInput_modifierFlags_action(input, flags, "command:"));
    };
    add(UIKeyInputUpArrow, 0);
    add(UIKeyInputDownArrow, 0);
    add(UIKeyInputLeftArrow, 0);
    add(UIKeyInputRightArrow, UIKeyModifierShift);
    add(UIKeyInputEscape, 0);
    list->addObject(UIKeyCommand::keyCommandWithInput_modifierFlags_action(" "_ns, 0, "command:"));
    list->addObject(UIKeyCommand::keyCommandWithInput_modifierFlags_action("f"_ns, UIKeyModifierCommand, "command:"));
    return list;
  }
  void command(const Ref<UIKeyCommand>& k) {
    got.push_back("cmd " + k->input()->utf8() + (k->modifierFlags() ? "+" : ""));
  }
  bool hasText() override { return false; }
  void insertText(const Ref<NSString>& text) override { got.push_back("text " + text->utf8()); }
  void deleteBackward() override { got.push_back("delete"); }
  static void registerMethods(NSMethodTable& t) { t.add("command:", &KeyTaker::command); }
};

TEST_F(HostTest, KeysBecomeKeyCommandsTextAndHostCommands) {
  auto window = TestKit::makeKeyWindow();
  auto taker = KeyTaker::new_();
  window->addSubview(taker);
  ASSERT_TRUE(taker->becomeFirstResponder());
  InputMapper mapper;
  struct Case {
    Host::Key key;
    unsigned mods;
    std::string ch;
    Host::Command command;
    std::string got;  // what the responder heard, "" for nothing
  };
  const Case cases[] = {
      {Host::Key::Up, 0, "", Host::Command::None, "cmd UIKeyInputUpArrow"},
      {Host::Key::Down, 0, "", Host::Command::None, "cmd UIKeyInputDownArrow"},
      {Host::Key::Left, 0, "", Host::Command::None, "cmd UIKeyInputLeftArrow"},
      {Host::Key::Right, Host::ModShift, "", Host::Command::None, "cmd UIKeyInputRightArrow+"},
      {Host::Key::Escape, 0, "", Host::Command::None, "cmd UIKeyInputEscape"},
      {Host::Key::Return, 0, "", Host::Command::None, "text \n"},
      {Host::Key::Backspace, 0, "", Host::Command::None, "delete"},
      {Host::Key::Character, Host::ModGui, "f", Host::Command::None, "cmd f+"},
      // Plain space and characters come as text, not as key presses.
      {Host::Key::Space, 0, "", Host::Command::None, ""},
      {Host::Key::Character, 0, "a", Host::Command::None, ""},
      {Host::Key::F5, 0, "", Host::Command::RotateLeft, ""},
      {Host::Key::F6, 0, "", Host::Command::RotateRight, ""},
      {Host::Key::F7, 0, "", Host::Command::Home, ""},
      {Host::Key::F8, 0, "", Host::Command::MemoryWarning, ""},
      {Host::Key::F9, 0, "", Host::Command::StatusBarTap, ""},
      {Host::Key::F12, 0, "", Host::Command::Screenshot, ""},
      {Host::Key::Other, 0, "", Host::Command::None, ""},
  };
  for (const auto& c : cases) {
    taker->got.clear();
    EXPECT_EQ(mapper.key(c.key, c.mods, c.ch), c.command) << c.got;
    EXPECT_EQ(taker->got.empty() ? "" : taker->got[0], c.got);
    EXPECT_LE(taker->got.size(), 1u);
  }
  taker->got.clear();
  mapper.text(" a\xe4\xb8\xad");  // space is a key command here; then 'a' and one CJK character
  EXPECT_EQ(taker->got, (std::vector<std::string>{"cmd  ", "text a", "text \xe4\xb8\xad"}));
}

// The window's keys edit a text field: arrows move the caret, shift
// extends, ctrl + A / C / X / V go through the general pasteboard.
TEST_F(HostTest, KeysMoveTheCaretAndEditThroughThePasteboard) {
  auto window = TestKit::makeKeyWindow();
  auto field = UITextField::alloc()->initWithFrame(CGRectMake(10, 100, 300, 40));
  window->addSubview(field);
  field->setText("hello"_ns);
  ASSERT_TRUE(field->becomeFirstResponder());
  InputMapper mapper;
  auto range = [&] {
    const NSRange r = field->selectedRange();
    return std::to_string(r.location) + "+" + std::to_string(r.length);
  };
  mapper.key(Host::Key::Left, 0);
  mapper.key(Host::Key::Left, Host::ModShift);
  mapper.key(Host::Key::Left, Host::ModShift);
  EXPECT_EQ(range(), "2+2");
  mapper.key(Host::Key::Character, Host::ModCtrl, "c");
  EXPECT_EQ(UIPasteboard::generalPasteboard()->string()->utf8(), "ll");
  mapper.key(Host::Key::Right, 0);
  EXPECT_EQ(range(), "4+0");
  mapper.key(Host::Key::Character, Host::ModCtrl, "v");
  mapper.text("!");
  EXPECT_EQ(field->text()->utf8(), "hellll!o");
  mapper.key(Host::Key::Character, Host::ModGui, "a");
  mapper.key(Host::Key::Character, Host::ModCtrl, "x");
  EXPECT_EQ(field->text()->utf8(), "");
  EXPECT_EQ(UIPasteboard::generalPasteboard()->string()->utf8(), "hellll!o");
  mapper.key(Host::Key::Backspace, 0);
  EXPECT_EQ(range(), "0+0");
}

TEST_F(HostTest, HostCommandsRunTheLifeCycleRotationAndScreenshots) {
  auto sample = LaunchSample();
  InputMapper mapper;
  const auto dir = std::filesystem::path(SORVEL_BINARY_DIR) / "host-test-out";
  std::filesystem::create_directories(dir);
  int shots = 0;
  auto notesAfter = [&](Host::Command c) {
    const size_t from = sample->notes().size();
    Host::runCommand(c, mapper, dir, &shots);
    TestKit::advance(0.5);
    return std::vector<std::string>(sample->notes().begin() + from, sample->notes().end());
  };
  EXPECT_EQ(notesAfter(Host::Command::Home),
            (std::vector<std::string>{"willResignActive", "didEnterBackground", "willEnterForeground",
                                      "didBecomeActive"}));
  EXPECT_EQ(notesAfter(Host::Command::MemoryWarning), std::vector<std::string>{"memoryWarning"});

  notesAfter(Host::Command::RotateLeft);
  auto app = UIApplication::sharedApplication();
  EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientationLandscapeRight);
  EXPECT_EQ(sample->window()->bounds().size, CGSizeMake(667, 375));
  notesAfter(Host::Command::RotateRight);
  EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientationPortrait);

  sample->table()->setContentOffset(CGPointMake(0, 200));
  notesAfter(Host::Command::StatusBarTap);
  EXPECT_EQ(sample->table()->contentOffset().y, 0) << "the status bar tap scrolls the table to the top";

  std::filesystem::remove(dir / "sorvel-reader-1.png");
  notesAfter(Host::Command::Screenshot);
  EXPECT_EQ(shots, 1);
  auto png = UIImage::imageWithContentsOfFile(nsstr((dir / "sorvel-reader-1.png").string()));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->size().width * png->scale(), 750);
  EXPECT_EQ(png->size().height * png->scale(), 1334);
}

// ----------------------------------------------------------------- loop

TEST_F(HostTest, LoopWaitsUntilTheNextDueItemOrFrame) {
  const double inf = std::numeric_limits<double>::infinity();
  const double frame = Host::kFrameInterval;
  struct Case {
    double now, next;
    bool animating;
    double lastFrame, wait;
    int ms;
    bool idle;
  };
  const Case cases[] = {
      {10, inf, false, 0, -1, -1, true},                 // nothing at all: wait for events
      {10, 10.5, false, 0, 0.5, 500, false},             // a timer soon
      {10, 12, false, 0, 2, 2000, true},                 // a timer beyond the idle horizon
      {10, 9, false, 0, 0, 0, false},                    // overdue: no wait
      {10, inf, true, 10, frame, 17, false},             // animating: the next frame
      {10, 10.005, true, 10, 0.005, 5, false},           // a timer before the frame
      {10, inf, true, 9, 0, 0, false},                   // a frame is late: draw now
      {10, 10 + 1e-4, false, 0, 1e-4, 1, false},         // rounds up, never early
  };
  for (const auto& c : cases) {
    const double w = Host::waitSeconds(c.now, c.next, c.animating, c.lastFrame);
    EXPECT_NEAR(w, c.wait, 1e-9) << c.next << " " << c.animating;
    EXPECT_EQ(Host::waitMilliseconds(w), c.ms) << c.next << " " << c.animating;
    EXPECT_EQ(Host::isIdle(c.now, c.next, c.animating), c.idle) << c.next << " " << c.animating;
  }
  EXPECT_EQ(Host::waitMilliseconds(1e12), std::numeric_limits<int>::max());
}

TEST_F(HostTest, AnimatingWhileABlockAnimationRuns) {
  auto window = TestKit::makeKeyWindow();
  auto v = UIView::new_();
  v->setFrame(CGRectMake(0, 0, 10, 10));
  window->addSubview(v);
  TestKit::runUntilIdle();
  EXPECT_FALSE(Host::isAnimating(window));
  UIView::animateWithDuration_animations(0.3, [&] { v->setAlpha(0.2); });
  TestKit::advance(0.1);
  EXPECT_TRUE(Host::isAnimating(window));
  TestKit::advance(0.3);
  EXPECT_FALSE(Host::isAnimating(window));
  EXPECT_FALSE(Host::isAnimating(nullptr));
}

// An alert's own window over the app's: the screenshot and the window show
// the app beneath, not black, and a change beneath redraws.
TEST_F(HostTest, AWindowOverTheAppsShowsItBeneath) {
  auto main = TestKit::makeKeyWindow();
  main->setBackgroundColor(UIColor::redColor());
  const CGRect screen = UIScreen::mainScreen()->bounds();
  auto alert = std::static_pointer_cast<UIWindow>(UIWindow::alloc()->initWithFrame(screen));
  alert->setBackgroundColor(UIColor::clearColor());
  auto sheet = UIView::alloc()->initWithFrame(CGRectMake(0, screen.size.height - 100, screen.size.width, 100));
  sheet->setBackgroundColor(UIColor::whiteColor());
  alert->addSubview(sheet);
  alert->setWindowLevel(UIWindowLevelAlert);
  alert->makeKeyAndVisible();
  TestKit::runUntilIdle();
  ASSERT_EQ(UIApplication::sharedApplication()->keyWindow(), alert);

  const double scale = UIScreen::mainScreen()->scale();
  const int w = static_cast<int>(screen.size.width * scale), h = static_cast<int>(screen.size.height * scale);
  const int above = static_cast<int>(100 * scale), onSheet = h - static_cast<int>(50 * scale);
  auto shot = Host::renderKeyWindow();
  ASSERT_TRUE(shot);
  EXPECT_TRUE(TestKit::pixelAt(shot, w / 2, above).near(255, 0, 0)) << "the app's window beneath";
  EXPECT_TRUE(TestKit::pixelAt(shot, w / 2, onSheet).near(255, 255, 255)) << "the alert's sheet";

  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  ASSERT_TRUE(Host::renderShownInto(alert, scale, px.data(), w, h, w * 4));
  const uint8_t* p = px.data() + (static_cast<size_t>(above) * w + w / 2) * 4;
  EXPECT_EQ(std::vector<int>({p[2], p[1], p[0]}), std::vector<int>({255, 0, 0}));
  EXPECT_FALSE(Host::renderShownInto(alert, scale, px.data(), w / 2, h, w * 4)) << "pixels that do not fit";

  const uint64_t before = Host::shownGeneration(alert);
  main->setBackgroundColor(UIColor::blueColor());
  TestKit::runUntilIdle();
  EXPECT_NE(Host::shownGeneration(alert), before) << "a change beneath redraws";
  EXPECT_FALSE(Host::anyShownAnimating(alert));
  UIView::animateWithDuration_animations(0.3, [&] { main->setAlpha(0.5); });
  TestKit::advance(0.1);
  EXPECT_TRUE(Host::anyShownAnimating(alert)) << "an animation beneath";
  TestKit::advance(0.3);
  alert->setHidden(true);
}

TEST_F(HostTest, OnlyTheRowsThatChangedAreSent) {
  // Frames of 4 rows of 3 bytes in a stride of 4 (the padding never counts).
  struct Case {
    std::string before, after;
    Host::RowSpan want;
  };
  const Case cases[] = {
      {"aaa.bbb.ccc.ddd.", "aaa.bbb.ccc.ddd.", {0, -1}},
      {"aaa.bbb.ccc.ddd.", "aaa.bXb.ccc.ddd.", {1, 1}},
      {"aaa.bbb.ccc.ddd.", "Xaa.bbb.ccc.ddX.", {0, 3}},
      {"aaa.bbb.ccc.ddd.", "aaa.bbX.cXc.ddd.", {1, 2}},
      {"aaa.bbb.ccc.ddd.", "aaaXbbbXcccXdddX", {0, -1}},
  };
  for (const auto& c : cases) {
    const auto got = Host::changedRows(reinterpret_cast<const uint8_t*>(c.before.data()),
                                       reinterpret_cast<const uint8_t*>(c.after.data()), 3, 4, 4);
    EXPECT_EQ(got, c.want) << c.after << ": " << got.first << ".." << got.last;
  }
}

std::atomic<int> gWakes{0};
void CountWake() { ++gWakes; }

TEST_F(HostTest, WorkPostedFromAnotherThreadCallsTheWakeHook) {
  gWakes = 0;
  RunLoop::main().setWakeHook(CountWake);
  std::atomic<bool> ran{false};
  std::thread([&] { RunLoop::main().post([&] { ran = true; }); }).join();
  EXPECT_GE(gWakes.load(), 1);
  RunLoop::main().setWakeHook(nullptr);
  TestKit::runUntilIdle();
  EXPECT_TRUE(ran);
  const int before = gWakes;
  RunLoop::main().post([] {});
  TestKit::runUntilIdle();
  EXPECT_EQ(gWakes.load(), before) << "no hook once it is taken away";
}

// ---------------------------------------------------------------- options

TEST_F(HostTest, OptionsAreCheckedUpFront) {
  Host::Options o;
  std::string why;
  ASSERT_TRUE(Host::parseOptions({"--profile", "ipad", "--zoom", "0.5", "--root", "sample", "--open-url",
                                  "sorvel://open", "--headless", "s.txt", "--screenshots", "/tmp", "--trace"},
                                 &o, &why))
      << why;
  EXPECT_EQ(o.profile, "ipad");
  EXPECT_EQ(o.zoom, 0.5);
  EXPECT_EQ(o.openURL, "sorvel://open");
  EXPECT_EQ(o.headless, "s.txt");
  EXPECT_TRUE(o.trace);
  const std::vector<std::vector<std::string>> bad = {
      {"--profile", "nokia"}, {"--zoom", "0"}, {"--zoom", "x"}, {"--zoom", "9"}, {"--root"}, {"--frobnicate"},
  };
  for (const auto& args : bad) {
    Host::Options o2;
    why.clear();
    EXPECT_FALSE(Host::parseOptions(args, &o2, &why)) << args[0];
    EXPECT_FALSE(why.empty()) << args[0];
  }
  EXPECT_TRUE(Host::makeRoot("sample"));
  EXPECT_FALSE(Host::makeRoot("nothing"));
}

TEST_F(HostTest, TheEntryGuardLogsAnExceptionObjectAndLetsOthersThrough) {
  testing::internal::CaptureStderr();
  const int rc = Host::runGuarded([]() -> int {
    NSException::raise_format("Automatic Exit"_ns, "Automatic exit after calling /config/serverurl"_ns);
  });
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(rc, 1);
  const auto reason = log.find("exception reason: Automatic exit after calling /config/serverurl\n");
  const auto debug = log.find("exception debugDescription: ");
  const auto stack = log.find("exception callStackSymbols: ");
  ASSERT_NE(reason, std::string::npos) << log;
  ASSERT_NE(debug, std::string::npos) << log;
  ASSERT_NE(stack, std::string::npos) << log;
  EXPECT_LT(reason, debug);
  EXPECT_LT(debug, stack);
  EXPECT_EQ(Host::runGuarded([] { return 7; }), 7);
  EXPECT_THROW(Host::runGuarded([]() -> int { throw std::runtime_error("not an exception object"); }),
               std::runtime_error);
}

}  // namespace

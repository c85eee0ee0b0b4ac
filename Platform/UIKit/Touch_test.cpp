// Touches against sets of recognisers: what is recognised, in order;
// touches methods of views; keys; the status bar.
#include <cmath>

#include "Platform/TestKit/Header/TestKit.h"

using TestKit::advance;
using TestKit::UITestCase;

namespace {

// Logs "name:state" for every action it gets.
class Log : public NSObject, public UIGestureRecognizerDelegate {
  NS_CLASS(Log, NSObject)
 public:
  std::vector<std::string> entries;
  std::function<bool(const Ref<UIGestureRecognizer>&)> shouldBegin;
  std::function<bool(const Ref<UIGestureRecognizer>&, const Ref<UITouch>&)> shouldReceive;
  bool simultaneous = false;
  Log() {
    implements(&UIGestureRecognizerDelegate::gestureRecognizerShouldBegin,
               &UIGestureRecognizerDelegate::gestureRecognizer_shouldReceiveTouch,
               &UIGestureRecognizerDelegate::gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer);
  }
  void record(const char* name, const Ref<UIGestureRecognizer>& r) {
    entries.push_back(std::string(name) + ":" + std::to_string(r->state()));
  }
  void tap(const Ref<UIGestureRecognizer>& r) { record("tap", r); }
  void dbl(const Ref<UIGestureRecognizer>& r) { record("double", r); }
  void pan(const Ref<UIGestureRecognizer>& r) { record("pan", r); }
  void swipe(const Ref<UIGestureRecognizer>& r) { record("swipe", r); }
  void press(const Ref<UIGestureRecognizer>& r) { record("press", r); }
  void pinch(const Ref<UIGestureRecognizer>& r) { record("pinch", r); }
  void outer(const Ref<UIGestureRecognizer>& r) { record("outer", r); }
  bool gestureRecognizerShouldBegin(const Ref<UIGestureRecognizer>& r) override {
    return !shouldBegin || shouldBegin(r);
  }
  bool gestureRecognizer_shouldReceiveTouch(const Ref<UIGestureRecognizer>& r, const Ref<UITouch>& t) override {
    return !shouldReceive || shouldReceive(r, t);
  }
  bool gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(const Ref<UIGestureRecognizer>&,
                                                                           const Ref<UIGestureRecognizer>&) override {
    return simultaneous;
  }
  static void registerMethods(NSMethodTable& t) {
    t.add("tap:", &Log::tap);
    t.add("double:", &Log::dbl);
    t.add("pan:", &Log::pan);
    t.add("swipe:", &Log::swipe);
    t.add("press:", &Log::press);
    t.add("pinch:", &Log::pinch);
    t.add("outer:", &Log::outer);
  }
  // The entries with runs of the same entry folded ("pan:2" x 9 -> "pan:2").
  std::vector<std::string> folded() const {
    std::vector<std::string> out;
    for (const auto& e : entries)
      if (out.empty() || out.back() != e) out.push_back(e);
    return out;
  }
};

// Logs its touches methods with where they were, in its own points.
class TouchView : public UIView {
  NS_CLASS(TouchView, UIView)
 public:
  std::vector<std::string> events;
  bool forward = false;
  void note(const char* what, const Ref<NSSet>& touches) {
    auto t = as<UITouch>(touches->anyObject());
    const CGPoint p = t->locationInView(self());
    events.push_back(std::string(what) + (pointInside_withEvent(p, nullptr) ? " inside" : " outside"));
  }
  void touchesBegan_withEvent(const Ref<NSSet>& t, const Ref<UIEvent>& e) override {
    note("began", t);
    if (forward) UIView::touchesBegan_withEvent(t, e);
  }
  void touchesMoved_withEvent(const Ref<NSSet>& t, const Ref<UIEvent>&) override { note("moved", t); }
  void touchesEnded_withEvent(const Ref<NSSet>& t, const Ref<UIEvent>&) override { note("ended", t); }
  void touchesCancelled_withEvent(const Ref<NSSet>& t, const Ref<UIEvent>&) override { note("cancelled", t); }
  std::vector<std::string> folded() const {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (out.empty() || out.back() != e) out.push_back(e);
    return out;
  }
};

template <class R>
Ref<R> Make(const Ref<Log>& log, const char* action) {
  auto r = R::new_();
  r->addTarget_action(log, action);
  return r;
}

struct Scene {
  Ref<UIWindow> window;
  Ref<TouchView> view;
  Ref<Log> log;
};

Scene MakeScene() {
  Scene s;
  s.window = TestKit::makeKeyWindow();
  s.view = TouchView::alloc();
  s.view->initWithFrame(CGRectMake(20, 100, 300, 300));
  s.window->addSubview(s.view);
  s.log = Log::new_();
  return s;
}

}  // namespace

class TouchTest : public UITestCase {};

TEST_F(TouchTest, ASingleTapWaitsForTheDoubleTapToFail) {
  auto s = MakeScene();
  auto single = Make<UITapGestureRecognizer>(s.log, "tap:");
  auto dbl = Make<UITapGestureRecognizer>(s.log, "double:");
  dbl->setNumberOfTapsRequired(2);
  single->requireGestureRecognizerToFail(dbl);
  s.view->addGestureRecognizer(single);
  s.view->addGestureRecognizer(dbl);
  const CGPoint p{170, 250};
  TestKit::tap(p);
  EXPECT_TRUE(s.log->entries.empty()) << "still waiting for a second tap";
  advance(0.3);
  EXPECT_TRUE(s.log->entries.empty());
  advance(0.1);
  EXPECT_EQ(s.log->entries, std::vector<std::string>{"tap:3"});
  // The view's touch ends when the recognisers have decided: cancelled,
  // since the tap took it.
  EXPECT_EQ(s.view->events, (std::vector<std::string>{"began inside", "cancelled inside"}));
  s.log->entries.clear();
  TestKit::tap(p, 2);
  advance(0.5);
  EXPECT_EQ(s.log->entries, std::vector<std::string>{"double:3"});
  // Two taps too far apart in time are two single taps.
  s.log->entries.clear();
  TestKit::tap(p);
  advance(0.5);
  TestKit::tap(p);
  advance(0.5);
  EXPECT_EQ(s.log->entries, (std::vector<std::string>{"tap:3", "tap:3"}));
  // A finger that moves is no tap.
  s.log->entries.clear();
  TestKit::drag(p, CGPointMake(p.x + 30, p.y), 0.1);
  advance(0.5);
  EXPECT_TRUE(s.log->entries.empty());
}

TEST_F(TouchTest, APanThatRequiresASwipeToFailGetsTheSlowDrags) {
  auto s = MakeScene();
  auto pan = Make<UIPanGestureRecognizer>(s.log, "pan:");
  auto swipe = Make<UISwipeGestureRecognizer>(s.log, "swipe:");
  swipe->setDirection(UISwipeGestureRecognizerDirectionRight | UISwipeGestureRecognizerDirectionLeft);
  pan->requireGestureRecognizerToFail(swipe);
  s.view->addGestureRecognizer(pan);
  s.view->addGestureRecognizer(swipe);
  TestKit::swipe(CGPointMake(60, 250), UISwipeGestureRecognizerDirectionRight);
  advance(0.5);
  EXPECT_EQ(s.log->folded(), std::vector<std::string>{"swipe:3"});
  s.log->entries.clear();
  // Slow: the swipe gives up after 0.5 s, then the pan begins where it is.
  TestKit::drag(CGPointMake(60, 250), CGPointMake(180, 250), 2.0);
  EXPECT_EQ(s.log->folded(), (std::vector<std::string>{"pan:1", "pan:2", "pan:3"}));
  EXPECT_NEAR(pan->translationInView(s.view).x, 120, 1e-6);
  EXPECT_NEAR(pan->translationInView(s.view).y, 0, 1e-6);
  // Vertical swipe on a horizontal-only swipe: the pan, at once.
  s.log->entries.clear();
  TestKit::drag(CGPointMake(170, 150), CGPointMake(170, 300), 0.15);
  EXPECT_EQ(s.log->folded(), (std::vector<std::string>{"pan:1", "pan:2", "pan:3"}));
}

TEST_F(TouchTest, WithoutARequirementThePanWinsBeforeTheSwipeCan) {
  auto s = MakeScene();
  s.view->addGestureRecognizer(Make<UIPanGestureRecognizer>(s.log, "pan:"));
  s.view->addGestureRecognizer(Make<UISwipeGestureRecognizer>(s.log, "swipe:"));
  TestKit::swipe(CGPointMake(60, 250), UISwipeGestureRecognizerDirectionRight);
  EXPECT_EQ(s.log->folded(), (std::vector<std::string>{"pan:1", "pan:2", "pan:3"}));
  // Unless a delegate lets them both recognise.
  s.log->entries.clear();
  s.log->simultaneous = true;
  for (auto& r : s.view->recognizerList()) r->setDelegate(s.log);
  TestKit::swipe(CGPointMake(60, 250), UISwipeGestureRecognizerDirectionRight);
  auto f = s.log->folded();
  EXPECT_NE(std::find(f.begin(), f.end(), "swipe:3"), f.end());
  EXPECT_EQ(f.front(), "pan:1");
  EXPECT_EQ(f.back(), "pan:3");
}

TEST_F(TouchTest, LongPressesThatMove) {
  auto s = MakeScene();
  auto press = Make<UILongPressGestureRecognizer>(s.log, "press:");
  auto tap = Make<UITapGestureRecognizer>(s.log, "tap:");
  auto pan = Make<UIPanGestureRecognizer>(s.log, "pan:");
  s.view->addGestureRecognizer(press);
  s.view->addGestureRecognizer(tap);
  s.view->addGestureRecognizer(pan);
  // Held, then moved: the press began and follows the finger; the tap and
  // the pan lost.
  TestKit::longPressAndDrag(CGPointMake(100, 200), CGPointMake(200, 260));
  EXPECT_EQ(s.log->folded(), (std::vector<std::string>{"press:1", "press:2", "press:3"}));
  const CGPoint at = press->locationInView(s.view);
  EXPECT_NEAR(at.x, 180, 1e-6);
  EXPECT_NEAR(at.y, 160, 1e-6);
  // Moved before 0.5 s: the press fails, the pan has it.
  s.log->entries.clear();
  TestKit::drag(CGPointMake(100, 200), CGPointMake(100, 300), 0.3);
  EXPECT_EQ(s.log->folded(), (std::vector<std::string>{"pan:1", "pan:2", "pan:3"}));
  // Held still and lifted: only the press.
  s.log->entries.clear();
  TestKit::longPress(CGPointMake(100, 200), 0.7);
  EXPECT_EQ(s.log->folded(), (std::vector<std::string>{"press:1", "press:3"}));
  // Lifted at 0.3 s: a tap.
  s.log->entries.clear();
  TestKit::longPress(CGPointMake(100, 200), 0.3);
  EXPECT_EQ(s.log->folded(), std::vector<std::string>{"tap:3"});
}

TEST_F(TouchTest, PinchesScaleWithTheFingersDistance) {
  auto s = MakeScene();
  auto pinch = Make<UIPinchGestureRecognizer>(s.log, "pinch:");
  auto pan = Make<UIPanGestureRecognizer>(s.log, "pan:");
  s.view->addGestureRecognizer(pinch);
  s.view->addGestureRecognizer(pan);
  double lastScale = 0;
  TestKit::Hand h;
  h.down({CGPointMake(120, 250), CGPointMake(220, 250)});
  for (int i = 1; i <= 10; ++i) h.moveTo({CGPointMake(120 - 5 * i, 250), CGPointMake(220 + 5 * i, 250)});
  lastScale = pinch->scale();
  h.up();
  EXPECT_NEAR(lastScale, 2.0, 1e-6);
  EXPECT_EQ(s.log->folded(), (std::vector<std::string>{"pinch:1", "pinch:2", "pinch:3"}))
      << "the fingers' centre stayed put: no pan";
  // Two fingers dragged together: a pan, no pinch.
  s.log->entries.clear();
  TestKit::twoFingerDrag(CGPointMake(100, 250), CGPointMake(200, 250));
  EXPECT_EQ(s.log->folded(), (std::vector<std::string>{"pan:1", "pan:2", "pan:3"}));
}

TEST_F(TouchTest, DelegatesGateWhatRecognisersSee) {
  auto s = MakeScene();
  auto inner = Make<UIPanGestureRecognizer>(s.log, "pan:");
  auto outer = Make<UIPanGestureRecognizer>(s.log, "outer:");
  inner->setDelegate(s.log);
  s.view->addGestureRecognizer(inner);
  s.window->addGestureRecognizer(outer);
  // The inner pan is nearer the touch: it wins.
  TestKit::drag(CGPointMake(100, 200), CGPointMake(200, 200));
  EXPECT_EQ(s.log->folded(), (std::vector<std::string>{"pan:1", "pan:2", "pan:3"}));
  // It refuses to begin: the outer one has the drag.
  s.log->entries.clear();
  s.log->shouldBegin = [&](const Ref<UIGestureRecognizer>& r) { return r != inner; };
  TestKit::drag(CGPointMake(100, 200), CGPointMake(200, 200));
  EXPECT_EQ(s.log->folded(), (std::vector<std::string>{"outer:1", "outer:2", "outer:3"}));
  // It does not take the touch: the view still gets its touches methods
  // until the outer pan begins and cancels them.
  s.log->entries.clear();
  s.log->shouldBegin = nullptr;
  s.log->shouldReceive = [&](const Ref<UIGestureRecognizer>& r, const Ref<UITouch>&) { return r != inner; };
  s.view->events.clear();
  TestKit::drag(CGPointMake(100, 200), CGPointMake(200, 200));
  EXPECT_EQ(s.log->folded(), (std::vector<std::string>{"outer:1", "outer:2", "outer:3"}));
  EXPECT_EQ(s.view->folded(), (std::vector<std::string>{"began inside", "moved inside", "cancelled inside"}));
  // A disabled recogniser sees nothing.
  s.log->entries.clear();
  s.log->shouldReceive = nullptr;
  outer->setEnabled(false);
  TestKit::drag(CGPointMake(100, 200), CGPointMake(200, 200));
  EXPECT_EQ(s.log->folded(), (std::vector<std::string>{"pan:1", "pan:2", "pan:3"}));
}

TEST_F(TouchTest, TouchesStayWithTheViewTheyHitInsideOrOutside) {
  auto s = MakeScene();
  TestKit::tap(s.view);
  EXPECT_EQ(s.view->events, (std::vector<std::string>{"began inside", "ended inside"}));
  s.view->events.clear();
  // Dragged off the view: it still gets the moves and the end, outside.
  TestKit::drag(CGPointMake(100, 200), CGPointMake(100, 450), 0.2);
  EXPECT_EQ(s.view->folded(),
            (std::vector<std::string>{"began inside", "moved inside", "moved outside", "ended outside"}));
  // A recogniser that does not cancel touches leaves them to the view.
  s.view->events.clear();
  auto tap = Make<UITapGestureRecognizer>(s.log, "tap:");
  tap->setCancelsTouchesInView(false);
  s.view->addGestureRecognizer(tap);
  TestKit::tap(s.view);
  EXPECT_EQ(s.log->entries, std::vector<std::string>{"tap:3"});
  EXPECT_EQ(s.view->events, (std::vector<std::string>{"began inside", "ended inside"}));
  // Touch counts of quick taps in one place.
  std::vector<NSUInteger> counts;
  advance(1);
  TestKit::Hand h;
  for (int i = 0; i < 3; ++i) {
    h.down({CGPointMake(150, 250)}, i ? 0.1 : 0);
    counts.push_back(h.touches().front()->tapCount());
    h.up(0.05);
  }
  EXPECT_EQ(counts, (std::vector<NSUInteger>{1, 2, 3}));
}

TEST_F(TouchTest, ADelayedTouchDownReachesTheViewWhenItsRecogniserFails) {
  auto s = MakeScene();
  auto pan = Make<UIPanGestureRecognizer>(s.log, "pan:");
  pan->setDelaysTouchesBegan(true);
  s.view->addGestureRecognizer(pan);
  // A tap: the pan fails as the finger lifts, and the view gets the
  // held touch-down before the touch-up.
  TestKit::tap(s.view);
  EXPECT_TRUE(s.log->entries.empty());
  EXPECT_EQ(s.view->events, (std::vector<std::string>{"began inside", "ended inside"}));
  // A drag: the pan takes the touch, and the view hears nothing of it.
  s.view->events.clear();
  advance(1);
  TestKit::drag(CGPointMake(100, 200), CGPointMake(100, 350), 0.2);
  EXPECT_FALSE(s.log->entries.empty());
  EXPECT_TRUE(s.view->events.empty());
  // A pan that does not cancel touches lets the held touch-down through once it begins.
  s.view->events.clear();
  pan->setCancelsTouchesInView(false);
  advance(1);
  TestKit::drag(CGPointMake(100, 200), CGPointMake(100, 350), 0.2);
  ASSERT_FALSE(s.view->events.empty());
  EXPECT_EQ(s.view->events.front(), "began inside");
  EXPECT_EQ(s.view->events.back(), "ended inside");
}

namespace {

class Editor : public UIView, public UIKeyInput {
  NS_CLASS(Editor, UIView)
 public:
  std::string text;
  std::vector<std::string> commands;
  bool canBecomeFirstResponder() override { return true; }
  bool hasText() override { return !text.empty(); }
  void insertText(const Ref<NSString>& t) override { text += t->utf8(); }
  void deleteBackward() override {
    // One character: its continuation bytes, then its lead byte.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty()) text.pop_back();
  }
  Ref<NSArray> keyCommands() override {
    return NSArray::of({UIKeyCommand::keyCommandWithInput_modifierFlags_action("s"_ns, UIKeyModifierCommand, "save:"),
                        UIKeyCommand::keyCommandWithInput_modifierFlags_action(UIKeyInputRightArrow, 0, "next:")});
  }
  void save(const Ref<UIKeyCommand>&) { commands.push_back("save"); }
  void next(const Ref<UIKeyCommand>&) { commands.push_back("next"); }
  static void registerMethods(NSMethodTable& t) {
    t.add("save:", &Editor::save);
    t.add("next:", &Editor::next);
  }
};

}  // namespace

TEST_F(TouchTest, KeysReachTheFirstResponder) {
  auto window = TestKit::makeKeyWindow();
  auto editor = Editor::alloc();
  editor->initWithFrame(CGRectMake(0, 0, 100, 40));
  EXPECT_FALSE(editor->becomeFirstResponder()) << "not in a window";
  window->addSubview(editor);
  ASSERT_TRUE(editor->becomeFirstResponder());
  TestKit::typeText("ab中");
  EXPECT_EQ(editor->text, "ab中");
  TestKit::pressKey("\b"_ns);
  EXPECT_EQ(editor->text, "ab");
  EXPECT_TRUE(TestKit::pressKey("s"_ns, UIKeyModifierCommand));
  EXPECT_TRUE(TestKit::pressKey(UIKeyInputRightArrow));
  EXPECT_EQ(editor->commands, (std::vector<std::string>{"save", "next"}));
  EXPECT_FALSE(TestKit::pressKey("q"_ns, UIKeyModifierCommand)) << "nobody takes it";
  EXPECT_EQ(editor->text, "ab");
  // Leaving the window gives up first responder.
  editor->removeFromSuperview();
  EXPECT_FALSE(editor->isFirstResponder());
  EXPECT_FALSE(TestKit::pressKey("x"_ns));
}

namespace {

class AppDelegate : public UIResponder, public UIApplicationDelegate {
  NS_CLASS(AppDelegate, UIResponder)
 public:
  std::vector<CGPoint> touches;
  void touchesBegan_withEvent(const Ref<NSSet>& t, const Ref<UIEvent>& e) override {
    UIResponder::touchesBegan_withEvent(t, e);
    touches.push_back(as<UITouch>(t->anyObject())->locationInView(nullptr));
  }
};

}  // namespace

TEST_F(TouchTest, TheStatusBarTouchGoesToTheApplication) {
  auto delegate = AppDelegate::new_();
  TestKit::launch(delegate);
  auto s = MakeScene();
  auto cover = TouchView::alloc();
  cover->initWithFrame(s.window->bounds());
  s.window->addSubview(cover);
  int scrolled = 0;
  UIApplication::sharedApplication()->statusBarTapped = [&] { ++scrolled; };
  TestKit::tapStatusBar();
  ASSERT_EQ(delegate->touches.size(), 1u);
  EXPECT_LT(delegate->touches[0].y, 20);
  EXPECT_TRUE(cover->events.empty()) << "no view below the bar is touched";
  EXPECT_EQ(scrolled, 1);
  // Touches no view takes travel up to the delegate too.
  cover->forward = true;
  TestKit::tap(CGPointMake(100, 300));
  ASSERT_EQ(delegate->touches.size(), 2u);
  EXPECT_EQ(delegate->touches[1].y, 300);
  // Hidden, the bar takes nothing.
  UIApplication::sharedApplication()->setStatusBarHidden(true);
  TestKit::tap(CGPointMake(100, 10));
  EXPECT_EQ(scrolled, 1);
  EXPECT_EQ(cover->events.back(), "ended inside");
}

TEST_F(TouchTest, SimulatedRecognisersSendTheirActions) {
  auto s = MakeScene();
  auto pan = Make<UIPanGestureRecognizer>(s.log, "pan:");
  s.view->addGestureRecognizer(pan);
  TestKit::simulate(pan, UIGestureRecognizerStateBegan, CGPointMake(50, 150));
  TestKit::simulate(pan, UIGestureRecognizerStateEnded, CGPointMake(60, 150));
  EXPECT_EQ(s.log->entries, (std::vector<std::string>{"pan:1", "pan:3"}));
  EXPECT_EQ(pan->state(), UIGestureRecognizerStatePossible);
  EXPECT_NEAR(pan->locationInView(s.view).x, 40, 1e-6);
}

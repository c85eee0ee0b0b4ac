// Animations on the clock: block and begin/commit forms, key frames,
// transitions, transactions, layer timing, display links.
#include <cmath>

#include "Platform/TestKit/Header/TestKit.h"

using TestKit::advance;
using TestKit::pixelAt;
using TestKit::UITestCase;

namespace {

Ref<UIView> Box(CGRect frame, const Ref<UIColor>& color) {
  auto v = UIView::alloc()->initWithFrame(frame);
  v->setBackgroundColor(color);
  return v;
}

class Recorder : public NSObject, public CAAnimationDelegate {
  NS_CLASS(Recorder, NSObject)
 public:
  Recorder() { implements(&CAAnimationDelegate::animationDidStart, &CAAnimationDelegate::animationDidStop_finished); }
  std::vector<std::string> log;
  void animationDidStart(const Ref<CAAnimation>&) override { log.push_back("start@" + Time()); }
  void animationDidStop_finished(const Ref<CAAnimation>&, bool finished) override {
    log.push_back(std::string(finished ? "done@" : "cut@") + Time());
  }
  // The old-style stop selector.
  void stopped(const Ref<NSString>& animationID, const Ref<NSNumber>& finished, void* context) {
    log.push_back(animationID->utf8() + (finished->boolValue() ? " finished " : " cut ") +
                  static_cast<const char*>(context) + "@" + Time());
  }
  void started(const Ref<NSString>& animationID, void*) { log.push_back(animationID->utf8() + " started@" + Time()); }
  void tick(const Ref<CADisplayLink>& link) { stamps.push_back(link->timestamp()); }
  std::vector<double> stamps;
  static void registerMethods(NSMethodTable& t) {
    t.add("animationDidStop:finished:context:", &Recorder::stopped);
    t.add("animationWillStart:context:", &Recorder::started);
    t.add("tick:", &Recorder::tick);
  }
  double origin = 0;
  std::string Time() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", TestKit::now() - origin);
    return buf;
  }
};

Ref<Recorder> NewRecorder() {
  auto r = Recorder::new_();
  r->origin = TestKit::now();
  return r;
}

double ScaleOf(const CATransform3D& t) { return std::hypot(t.m11, t.m12); }

Ref<CGImage> Solid(double r, double g, double b) {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(4, 4), true, 1);
  UIColor::colorWithRed_green_blue_alpha(r, g, b, 1)->setFill();
  UIRectFill(CGRectMake(0, 0, 4, 4));
  auto img = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return img->CGImage();
}

}  // namespace

class AnimationTest : public UITestCase {};

TEST_F(AnimationTest, BlockAnimationsSetTheModelAndCompleteAfterDelayAndDuration) {
  auto window = TestKit::makeKeyWindow();
  auto v = Box(CGRectMake(0, 0, 100, 100), UIColor::blackColor());
  window->addSubview(v);
  TestKit::runUntilIdle();
  const double t0 = TestKit::now();
  double doneAt = -1;
  bool flag = false;
  UIView::animateWithDuration_delay_options_animations_completion(
      0.4, 0.2, UIViewAnimationOptionCurveLinear, [&] { v->setCenter(CGPointMake(150, 50)); v->setAlpha(0); },
      [&](bool finished) {
        doneAt = TestKit::now() - t0;
        flag = finished;
      });
  EXPECT_EQ(v->center(), CGPointMake(150, 50)) << "the model changes at once";
  EXPECT_EQ(v->alpha(), 0);
  // During the delay the old values show; halfway through they are halfway.
  advance(0.1);
  EXPECT_NEAR(v->layer()->presentation().position.x, 50, 1e-6);
  advance(0.2);  // 0.1 into the 0.4 s
  EXPECT_NEAR(v->layer()->presentation().position.x, 75, 1e-6);
  EXPECT_NEAR(v->layer()->presentationLayer()->opacity(), 0.75, 1e-6);
  EXPECT_NEAR(CGRectGetMidX(v->layer()->presentationLayer()->frame()), 75, 1e-6);
  EXPECT_LT(doneAt, 0);
  // A render now shows the box three quarters opaque over white.
  auto img = render(window, 2);
  EXPECT_TRUE(pixelAt(img, 2 * 75, 2 * 50).near(64, 64, 64, 255, 3));
  advance(0.31);
  EXPECT_NEAR(doneAt, 0.6, 1e-6);
  EXPECT_TRUE(flag);
  EXPECT_FALSE(v->layer()->hasAnimations()) << "removed once done";
  // Nothing animatable changed: the completion comes on the next turn.
  bool quick = false;
  UIView::animateWithDuration_animations_completion(1.0, [] {}, [&](bool f) { quick = f; });
  EXPECT_FALSE(quick);
  TestKit::runUntilIdle();
  EXPECT_TRUE(quick);
}

TEST_F(AnimationTest, ANewerAnimationOfAPropertyEndsTheOlderUnfinished) {
  auto window = TestKit::makeKeyWindow();
  auto v = Box(CGRectMake(0, 0, 100, 100), UIColor::blackColor());
  window->addSubview(v);
  std::vector<std::string> log;
  UIView::animateWithDuration_delay_options_animations_completion(
      1.0, 0, UIViewAnimationOptionCurveLinear, [&] { v->setCenter(CGPointMake(250, 50)); },
      [&](bool f) { log.push_back(f ? "first finished" : "first cut"); });
  advance(0.5);
  EXPECT_NEAR(v->layer()->presentation().position.x, 150, 1e-6);
  // From the shown value, as BeginFromCurrentState asks.
  UIView::animateWithDuration_delay_options_animations_completion(
      1.0, 0, UIViewAnimationOptionCurveLinear | UIViewAnimationOptionBeginFromCurrentState,
      [&] { v->setCenter(CGPointMake(50, 50)); },
      [&](bool f) { log.push_back(f ? "second finished" : "second cut"); });
  EXPECT_NEAR(v->layer()->presentation().position.x, 150, 1e-6) << "no jump";
  TestKit::runUntilIdle();
  EXPECT_EQ(log, std::vector<std::string>{"first cut"});
  advance(0.5);
  EXPECT_NEAR(v->layer()->presentation().position.x, 100, 1e-6);
  advance(0.6);
  EXPECT_EQ(log, (std::vector<std::string>{"first cut", "second finished"}));
  // Removing animations tells their delegates they did not finish.
  auto rec = NewRecorder();
  auto a = CABasicAnimation::animationWithKeyPath("opacity"_ns);
  a->setFromValue(box(0.0));
  a->setDuration(1);
  a->setDelegate(rec);
  v->layer()->addAnimation_forKey(a, "fade"_ns);
  advance(0.5);
  v->layer()->removeAllAnimations();
  TestKit::runUntilIdle();
  EXPECT_EQ(rec->log, (std::vector<std::string>{"start@0.00", "cut@0.50"}));
}

TEST_F(AnimationTest, KeyFramesOfAPopScaleHitTheirValuesAtTheirKeyTimes) {
  // The alert's zoom: 0.1, 1.1, 0.95, 1.0 at 0, 0.5, 0.8, 1 of 0.3 s, each
  // segment eased in and out, filled forwards.
  auto window = TestKit::makeKeyWindow();
  auto panel = Box(CGRectMake(50, 50, 200, 100), UIColor::grayColor());
  window->addSubview(panel);
  auto a = CAKeyframeAnimation::animationWithKeyPath("transform"_ns);
  std::vector<id> values;
  for (double s : {0.1, 1.1, 0.95, 1.0})
    values.push_back(NSValue_CATransform3DAdditions::valueWithCATransform3D(CATransform3DMakeScale(s, s, 1)));
  a->setValues(NSArray::arrayWithVector(values));
  a->setKeyTimes(NSArray::of({box(0.0), box(0.5), box(0.8), box(1.0)}));
  auto ease = CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut);
  a->setTimingFunctions(NSArray::of({ease, ease, ease}));
  a->setDuration(0.3);
  a->setFillMode(kCAFillModeForwards);
  auto rec = NewRecorder();
  a->setDelegate(rec);
  panel->layer()->addAnimation_forKey(a, nullptr);
  struct Probe {
    double at, want;
  };
  // Between key times the ease makes the value lag: a quarter of the way
  // from 0.1 to 1.1 in time is 0.1 + 1 * ease(0.5) = 0.6 exactly.
  const Probe probes[] = {{0, 0.1}, {0.075, 0.6}, {0.15, 1.1}, {0.24, 0.95}, {0.2999, 1.0}};
  double t = 0;
  for (const auto& p : probes) {
    advance(p.at - t);
    t = p.at;
    EXPECT_NEAR(ScaleOf(panel->layer()->presentation().transform), p.want, 2e-3) << "at " << p.at;
  }
  advance(0.01);
  EXPECT_EQ(rec->log, (std::vector<std::string>{"start@0.00", "done@0.30"}));
  EXPECT_NEAR(ScaleOf(panel->layer()->presentation().transform), 1.0, 1e-9);
  // A shake along a path: six equal steps of -25, +20, -15, +10, -5, 0.
  auto path = CGPathCreateMutable();
  CGPathMoveToPoint(path, nullptr, 150, 100);
  const int shakes = 6;
  const double step = 30.0 / shakes;
  for (int n = shakes - 1; n >= 0; --n) CGPathAddLineToPoint(path, nullptr, 150 + (n % 2 ? -step * n : step * n), 100);
  auto shake = CAKeyframeAnimation::animationWithKeyPath("position"_ns);
  shake->setPath(path);
  shake->setDuration(0.3);
  panel->layer()->addAnimation_forKey(shake, nullptr);
  const double visits[] = {-25, 20, -15, 10, -5, 0};
  for (double want : visits) {
    advance(0.05);
    EXPECT_NEAR(panel->layer()->presentation().position.x - 150, want, 1e-6);
  }
}

TEST_F(AnimationTest, GifFramesChangeAtTheirKeyTimesAndPauseWithTheLayer) {
  auto window = TestKit::makeKeyWindow();
  auto gif = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 40, 40));
  window->addSubview(gif);
  const CGImageRef frames[] = {Solid(1, 0, 0), Solid(0, 1, 0), Solid(0, 0, 1)};
  // Durations 0.1, 0.15, 0.25: key times 0, 0.2, 0.5 of 0.5 s; twice.
  auto a = CAKeyframeAnimation::animationWithKeyPath("contents"_ns);
  a->setValues(NSArray::of({frames[0], frames[1], frames[2]}));
  a->setKeyTimes(NSArray::of({box(0.0), box(0.2), box(0.5)}));
  a->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear));
  a->setDuration(0.5);
  a->setRepeatCount(2);
  a->setFillMode(kCAFillModeForwards);
  a->setRemovedOnCompletion(false);
  auto rec = NewRecorder();
  a->setDelegate(rec);
  auto layer = gif->layer();
  layer->addAnimation_forKey(a, "gifAnimation"_ns);
  auto shown = [&] {
    auto img = render(window, 1);
    const auto p = pixelAt(img, 20, 20);
    return p.r > 200 ? 0 : p.g > 200 ? 1 : p.b > 200 ? 2 : -1;
  };
  advance(0.05);
  EXPECT_EQ(shown(), 0);
  advance(0.07);  // 0.12
  EXPECT_EQ(shown(), 1);
  // Paused: the layer's timeline stands at its local time.
  const double pausedAt = layer->convertTime_fromLayer(CACurrentMediaTime(), nullptr);
  layer->setSpeed(0);
  layer->setTimeOffset(pausedAt);
  advance(5);
  EXPECT_EQ(shown(), 1);
  EXPECT_EQ(rec->log, std::vector<std::string>{"start@0.00"}) << "no end while paused";
  // Resumed: it goes on from the frame it showed.
  layer->setSpeed(1);
  layer->setTimeOffset(0);
  layer->setBeginTime(0);
  layer->setBeginTime(layer->convertTime_fromLayer(CACurrentMediaTime(), nullptr) - pausedAt);
  EXPECT_EQ(shown(), 1);
  advance(0.2);  // 0.32 into the pass
  EXPECT_EQ(shown(), 2);
  advance(0.2);  // 0.02 into the second pass
  EXPECT_EQ(shown(), 0);
  advance(0.5);
  EXPECT_EQ(rec->log, (std::vector<std::string>{"start@0.00", "done@6.00"}));
  EXPECT_EQ(shown(), 2) << "filled forwards with its last frame";
  ASSERT_TRUE(layer->animationForKey("gifAnimation"_ns)) << "kept: not removed on completion";
}

TEST_F(AnimationTest, DisplayLinksTickSixtyTimesASecondWhileRunning) {
  auto rec = NewRecorder();
  auto link = CADisplayLink::displayLinkWithTarget_selector(rec, "tick:");
  link->addToRunLoop_forMode(NSRunLoop::mainRunLoop(), NSDefaultRunLoopMode);
  advance(1.0);
  ASSERT_GE(rec->stamps.size(), 59u);
  EXPECT_LE(rec->stamps.size(), 61u);
  for (size_t i = 1; i < rec->stamps.size(); ++i) EXPECT_NEAR(rec->stamps[i] - rec->stamps[i - 1], 1.0 / 60, 1e-9);
  link->setPaused(true);
  const size_t before = rec->stamps.size();
  advance(1.0);
  EXPECT_EQ(rec->stamps.size(), before);
  link->setPaused(false);
  link->setFrameInterval(2);
  advance(1.0);
  EXPECT_NEAR(static_cast<double>(rec->stamps.size() - before), 30, 1);
  // Invalidated: no more ticks, and the target is let go.
  Weak<Recorder> weak = rec;
  link->invalidate();
  link = nullptr;
  const size_t after = rec->stamps.size();
  advance(0.5);
  EXPECT_EQ(rec->stamps.size(), after);
  rec = nullptr;
  EXPECT_TRUE(weak.expired());
}

TEST_F(AnimationTest, BeginCommitAnimationsCallTheirSelectors) {
  auto window = TestKit::makeKeyWindow();
  auto v = Box(CGRectMake(0, 0, 50, 50), UIColor::redColor());
  window->addSubview(v);
  auto rec = NewRecorder();
  static char context[] = "ctx";
  UIView::beginAnimations_context("slide"_ns, context);
  UIView::setAnimationDelegate(rec);
  UIView::setAnimationWillStartSelector("animationWillStart:context:");
  UIView::setAnimationDidStopSelector("animationDidStop:finished:context:");
  v->setCenter(CGPointMake(200, 25));
  // Settings made after the change still apply to it.
  UIView::setAnimationDuration(0.5);
  UIView::setAnimationDelay(0.1);
  UIView::setAnimationCurve(UIViewAnimationCurveLinear);
  UIView::commitAnimations();
  advance(0.35);  // 0.25 of 0.5
  EXPECT_NEAR(v->layer()->presentation().position.x, 25 + 175 * 0.5, 1e-6);
  advance(0.3);
  EXPECT_EQ(rec->log, (std::vector<std::string>{"slide started@0.10", "slide finished ctx@0.60"}));
  // Settings without a begin are faults.
  expectFaults(1, [] { UIView::setAnimationDuration(1); });
}

TEST_F(AnimationTest, TransitionsShowTheOldPictureGivingWay) {
  auto window = TestKit::makeKeyWindow();
  auto container = Box(CGRectMake(0, 0, 100, 100), UIColor::redColor());
  window->addSubview(container);
  TestKit::runUntilIdle();
  bool done = false;
  UIView::transitionWithView_duration_options_animations_completion(
      container, 1.0, UIViewAnimationOptionTransitionCrossDissolve | UIViewAnimationOptionCurveLinear,
      [&] { container->setBackgroundColor(UIColor::blueColor()); }, [&](bool f) { done = f; });
  EXPECT_FALSE(container->layer()->animationForKey("backgroundColor"_ns)) << "the block's change is not animated";
  advance(0.5);
  auto mid = pixelAt(render(window, 1), 50, 50);
  EXPECT_GT(mid.r, 60);
  EXPECT_GT(mid.b, 60) << "half red, half blue";
  advance(0.6);
  EXPECT_TRUE(done);
  EXPECT_TRUE(pixelAt(render(window, 1), 50, 50).near(0, 0, 255));
  // A flip: a quarter through, the old side is seen turned and narrower.
  UIView::transitionWithView_duration_options_animations_completion(
      container, 1.0, UIViewAnimationOptionTransitionFlipFromLeft | UIViewAnimationOptionCurveLinear,
      [&] { container->setBackgroundColor(UIColor::greenColor()); }, nullptr);
  advance(0.25);
  auto img = render(window, 1);
  EXPECT_TRUE(pixelAt(img, 50, 50).near(0, 0, 255));
  EXPECT_TRUE(pixelAt(img, 5, 50).near(255, 255, 255)) << "the turned side leaves its edges";
  advance(0.5);  // three quarters: the new side comes round
  EXPECT_TRUE(pixelAt(render(window, 1), 50, 50).near(0, 255, 0));
  advance(0.3);
  // A CATransition fade added before the change, as a navigation pop does.
  auto fade = CATransition::new_();
  fade->setDuration(0.4);
  fade->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear));
  container->layer()->addAnimation_forKey(fade, nullptr);
  container->setBackgroundColor(UIColor::redColor());
  EXPECT_TRUE(container->layer()->animationForKey(kCATransition));
  advance(0.2);
  const auto half = pixelAt(render(window, 1), 50, 50);
  EXPECT_GT(half.g, 60);
  EXPECT_GT(half.r, 60);
}

TEST_F(AnimationTest, TransactionsAndImplicitAnimationsOfPlainLayers) {
  auto window = TestKit::makeKeyWindow();
  auto layer = CALayer::layer();
  layer->setFrame(CGRectMake(0, 0, 10, 10));
  window->layer()->addSublayer(layer);
  layer->setOpacity(0.5);
  EXPECT_FALSE(layer->hasAnimations()) << "not shown yet: no animation";
  TestKit::runUntilIdle();
  bool done = false;
  CATransaction::begin();
  CATransaction::setAnimationDuration(0.5);
  CATransaction::setCompletionBlock([&] { done = true; });
  layer->setOpacity(1);
  CATransaction::commit();
  ASSERT_TRUE(layer->animationForKey("opacity"_ns));
  advance(0.25);
  EXPECT_NEAR(layer->presentation().opacity, 0.75, 1e-6);
  EXPECT_FALSE(done);
  advance(0.26);
  EXPECT_TRUE(done);
  // Actions off: the change is immediate.
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  layer->setPosition(CGPointMake(40, 40));
  CATransaction::commit();
  EXPECT_FALSE(layer->hasAnimations());
  // A view's own layer does not animate outside a block.
  auto v = Box(CGRectMake(0, 0, 10, 10), UIColor::redColor());
  window->addSubview(v);
  TestKit::runUntilIdle();
  v->setAlpha(0.2);
  EXPECT_FALSE(v->layer()->hasAnimations());
  // An unknown key path is a fault and animates nothing.
  auto bad = CABasicAnimation::animationWithKeyPath("frobnication"_ns);
  expectFaults(1, [&] { layer->addAnimation_forKey(bad, nullptr); });
}

TEST_F(AnimationTest, RepeatingAndReversingAnimations) {
  auto layer = CALayer::layer();
  auto a = CABasicAnimation::animationWithKeyPath("position.x"_ns);
  a->setFromValue(box(0.0));
  a->setToValue(box(100.0));
  a->setDuration(1);
  a->setAutoreverses(true);
  a->setRepeatCount(1.5);
  auto rec = NewRecorder();
  a->setDelegate(rec);
  layer->addAnimation_forKey(a, "x"_ns);
  const double expect[][2] = {{0.5, 50}, {1.5, 50}, {2.25, 25}, {2.75, 75}};
  double t = 0;
  for (const auto& e : expect) {
    advance(e[0] - t);
    t = e[0];
    EXPECT_NEAR(layer->presentation().position.x, e[1], 1e-6) << "at " << e[0];
  }
  advance(0.3);
  EXPECT_EQ(rec->log, (std::vector<std::string>{"start@0.00", "done@3.00"}));
}

namespace {
class Stretchy : public UIView {
  NS_CLASS(Stretchy, UIView)
 public:
  Ref<UIView> child;
  void layoutSubviews() override {
    if (child) child->setFrame(CGRectMake(0, 0, bounds().size.width / 2, bounds().size.height));
  }
};
}  // namespace

TEST_F(AnimationTest, AnimatingViewsTakeNoTouchesUnlessAllowed) {
  auto window = TestKit::makeKeyWindow();
  auto v = Box(CGRectMake(0, 100, 100, 100), UIColor::redColor());
  window->addSubview(v);
  for (bool allow : {false, true}) {
    UIView::animateWithDuration_delay_options_animations_completion(
        1, 0, allow ? UIViewAnimationOptionAllowUserInteraction : 0, [&] { v->setAlpha(0.5); }, nullptr);
    advance(0.5);
    EXPECT_EQ(window->hitTest_withEvent(CGPointMake(50, 150), nullptr), allow ? v : Ref<UIView>(window)) << allow;
    advance(0.6);
    EXPECT_EQ(window->hitTest_withEvent(CGPointMake(50, 150), nullptr), v) << "once it ended";
    v->setAlpha(1);
  }
  // Laid out in the block: the subviews' new frames animate with it.
  auto s = Stretchy::alloc();
  s->initWithFrame(CGRectMake(0, 0, 100, 100));
  s->child = Box(CGRectZero, UIColor::blueColor());
  s->addSubview(s->child);
  window->addSubview(s);
  s->layoutIfNeeded();
  UIView::animateWithDuration_delay_options_animations_completion(
      1, 0, UIViewAnimationOptionLayoutSubviews | UIViewAnimationOptionCurveLinear,
      [&] { s->setFrame(CGRectMake(0, 0, 200, 100)); }, nullptr);
  EXPECT_EQ(s->child->frame(), CGRectMake(0, 0, 100, 100));
  advance(0.5);
  EXPECT_NEAR(s->child->layer()->presentation().bounds.size.width, 75, 1e-6);
}

TEST_F(AnimationTest, GroupsAdditiveAndPacedAnimations) {
  auto layer = CALayer::layer();
  layer->setPosition(CGPointMake(100, 100));
  // A group: its children run on its timeline, the second starting late.
  auto move = CABasicAnimation::animationWithKeyPath("position.x"_ns);
  move->setFromValue(box(0.0));
  move->setToValue(box(100.0));
  move->setDuration(1);
  auto fade = CABasicAnimation::animationWithKeyPath("opacity"_ns);
  fade->setFromValue(box(1.0));
  fade->setToValue(box(0.0));
  fade->setBeginTime(1);
  fade->setDuration(1);
  auto group = CAAnimationGroup::new_();
  group->setAnimations(NSArray::of({move, fade}));
  group->setDuration(2);
  layer->addAnimation_forKey(group, "group"_ns);
  advance(0.5);
  EXPECT_NEAR(layer->presentation().position.x, 50, 1e-6);
  EXPECT_NEAR(layer->presentation().opacity, 1, 1e-6) << "the fade has not begun";
  advance(1.0);
  EXPECT_NEAR(layer->presentation().position.x, 100, 1e-6) << "the model once the move is over";
  EXPECT_NEAR(layer->presentation().opacity, 0.5, 1e-6);
  advance(0.6);
  EXPECT_FALSE(layer->hasAnimations());
  // Additive: added to the model value.
  auto nudge = CABasicAnimation::animationWithKeyPath("position"_ns);
  nudge->setFromValue(NSValue::valueWithCGPoint(CGPointMake(0, 0)));
  nudge->setToValue(NSValue::valueWithCGPoint(CGPointMake(10, -10)));
  nudge->setAdditive(true);
  nudge->setDuration(1);
  layer->addAnimation_forKey(nudge, nullptr);
  advance(0.5);
  EXPECT_EQ(layer->presentation().position, CGPointMake(105, 95));
  advance(0.6);
  // Paced: even speed over unequal steps, whatever the key times.
  auto paced = CAKeyframeAnimation::animationWithKeyPath("position.x"_ns);
  paced->setValues(NSArray::of({box(0.0), box(10.0), box(100.0)}));
  paced->setCalculationMode(kCAAnimationPaced);
  paced->setDuration(1);
  layer->addAnimation_forKey(paced, nullptr);
  advance(0.5);
  EXPECT_NEAR(layer->presentation().position.x, 50, 1e-6);
  advance(0.6);
  // By value alone: from the model, by the amount.
  auto by = CABasicAnimation::animationWithKeyPath("opacity"_ns);
  by->setByValue(box(-0.5));
  by->setDuration(1);
  layer->setOpacity(1);
  layer->addAnimation_forKey(by, nullptr);
  advance(0.5);
  EXPECT_NEAR(layer->presentation().opacity, 0.75, 1e-6);
  advance(0.6);
}

TEST_F(AnimationTest, PushMoveInRevealAndViewSwaps) {
  auto window = TestKit::makeKeyWindow();
  auto container = Box(CGRectMake(0, 100, 100, 100), UIColor::redColor());
  container->setClipsToBounds(true);
  window->addSubview(container);
  TestKit::runUntilIdle();
  struct Case {
    NSConstantString type;
    CGPoint red, blue;  // where the old and the new show halfway, from the right
  };
  const Case cases[] = {
      {kCATransitionPush, {25, 150}, {75, 150}},
      {kCATransitionMoveIn, {25, 150}, {75, 150}},
      {kCATransitionReveal, {25, 150}, {75, 150}},
  };
  for (const auto& c : cases) {
    container->setBackgroundColor(UIColor::redColor());
    auto t = CATransition::new_();
    t->setType(c.type);
    t->setSubtype(kCATransitionFromRight);
    t->setDuration(1);
    t->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear));
    container->layer()->addAnimation_forKey(t, nullptr);
    container->setBackgroundColor(UIColor::blueColor());
    advance(0.5);
    auto img = render(window, 1);
    EXPECT_TRUE(pixelAt(img, static_cast<int>(c.red.x), static_cast<int>(c.red.y)).near(255, 0, 0))
        << c.type.utf8;
    EXPECT_TRUE(pixelAt(img, static_cast<int>(c.blue.x), static_cast<int>(c.blue.y)).near(0, 0, 255))
        << c.type.utf8;
    advance(0.6);
  }
  // One view gives way to another in its superview's transition.
  auto from = Box(CGRectMake(0, 0, 100, 100), UIColor::greenColor());
  auto to = Box(CGRectMake(0, 0, 100, 100), UIColor::yellowColor());
  container->addSubview(from);
  bool done = false;
  UIView::transitionFromView_toView_duration_options_completion(
      from, to, 0.5, UIViewAnimationOptionTransitionCrossDissolve, [&](bool f) { done = f; });
  EXPECT_EQ(from->superview(), nullptr);
  EXPECT_EQ(to->superview(), container);
  advance(0.6);
  EXPECT_TRUE(done);
}

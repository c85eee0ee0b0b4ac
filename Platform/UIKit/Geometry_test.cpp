// Geometry, autoresizing, coordinate conversion, hit testing, layout and
// display of views.
#include <cmath>

#include "Platform/TestKit/Header/TestKit.h"

using TestKit::UITestCase;

namespace {

constexpr double kEps = 1e-6;

void ExpectRect(CGRect got, CGRect want, const char* what) {
  EXPECT_NEAR(got.origin.x, want.origin.x, 1e-4) << what;
  EXPECT_NEAR(got.origin.y, want.origin.y, 1e-4) << what;
  EXPECT_NEAR(got.size.width, want.size.width, 1e-4) << what;
  EXPECT_NEAR(got.size.height, want.size.height, 1e-4) << what;
}

class CountingView : public UIView {
  NS_CLASS(CountingView, UIView)
 public:
  int layouts = 0;
  int draws = 0;
  std::vector<std::string>* order = nullptr;
  std::string name;
  void layoutSubviews() override {
    ++layouts;
    if (order) order->push_back(name);
  }
  void drawRect(CGRect) override {
    ++draws;
    UIColor::redColor()->setFill();
    UIRectFill(bounds());
  }
};

class Tracker : public UIView {
  NS_CLASS(Tracker, UIView)
 public:
  std::vector<std::string> events;
  void willMoveToWindow(const Ref<UIWindow>& w) override { events.push_back(w ? "will+" : "will-"); }
  void didMoveToWindow() override { events.push_back(window() ? "did+" : "did-"); }
};

Ref<UIView> MakeView(CGRect frame) { return UIView::alloc()->initWithFrame(frame); }

}  // namespace

class GeometryTest : public UITestCase {};

TEST_F(GeometryTest, FrameBoundsCenterAndTransformAgree) {
  struct Case {
    const char* what;
    CGRect frame;
    CGAffineTransform transform;
    CGRect wantFrame;  // after the transform is set
    CGPoint wantCenter;
  };
  const Case cases[] = {
      {"plain", CGRectMake(10, 20, 100, 50), CGAffineTransformIdentity, CGRectMake(10, 20, 100, 50), {60, 45}},
      // A scale about the centre grows the frame around it.
      {"scale 2", CGRectMake(10, 20, 100, 50), CGAffineTransformMakeScale(2, 2), CGRectMake(-40, -5, 200, 100), {60, 45}},
      // A quarter turn swaps the frame's sides.
      {"rotate 90", CGRectMake(0, 0, 100, 50), CGAffineTransformMakeRotation(M_PI / 2), CGRectMake(25, -25, 50, 100),
       {50, 25}},
      {"translate", CGRectMake(0, 0, 10, 10), CGAffineTransformMakeTranslation(5, -5), CGRectMake(5, -5, 10, 10), {5, 5}},
  };
  for (const auto& c : cases) {
    auto v = MakeView(c.frame);
    v->setTransform(c.transform);
    ExpectRect(v->frame(), c.wantFrame, c.what);
    ExpectRect(v->bounds(), CGRectMake(0, 0, c.frame.size.width, c.frame.size.height), c.what);
    EXPECT_NEAR(v->center().x, c.wantCenter.x, kEps) << c.what;
    EXPECT_NEAR(v->center().y, c.wantCenter.y, kEps) << c.what;
  }
  // Bounds with an origin move what the subviews show, not the view.
  auto container = MakeView(CGRectMake(0, 0, 200, 200));
  auto parent = MakeView(CGRectMake(0, 0, 100, 100));
  auto child = MakeView(CGRectMake(10, 10, 10, 10));
  container->addSubview(parent);
  parent->addSubview(child);
  parent->setBounds(CGRectMake(5, 5, 100, 100));
  ExpectRect(parent->frame(), CGRectMake(0, 0, 100, 100), "bounds origin");
  const CGPoint p = child->convertPoint_toView(CGPointZero, parent->superview());
  EXPECT_NEAR(p.x, 5, kEps);
  // A negative size is made positive.
  auto flipped = MakeView(CGRectMake(50, 50, -20, -10));
  ExpectRect(flipped->frame(), CGRectMake(30, 40, 20, 10), "standardized");
}

TEST_F(GeometryTest, AutoresizingMasksSpreadTheChangeOverTheirFlexibleParts) {
  // A 100 x 50 view at (20, 40) in a 320 x 480 superview that becomes
  // 480 x 560: +160 across (margins 20 and 200), +80 down (40 and 390).
  struct Case {
    UIViewAutoresizing mask;
    CGRect want;
  };
  const Case cases[] = {
      {0, CGRectMake(20, 40, 100, 50)},
      {2, CGRectMake(20, 40, 260, 50)},                         // width
      {10, CGRectMake(20, 120, 260, 50)},                       // width, top margin
      {13, CGRectMake(20 + 160.0 * 20 / 220, 120, 100, 50)},    // side margins by size, top margin
      {18, CGRectMake(20, 40, 260, 130)},                       // width and height
      {23, CGRectMake(30, 40, 150, 130)},                       // all across by size, height
      {33, CGRectMake(180, 40, 100, 50)},                       // left margin, bottom margin
      {45, CGRectMake(20 + 160.0 * 20 / 220, 40 + 80.0 * 40 / 430, 100, 50)},  // all four margins
  };
  for (const auto& c : cases) {
    auto parent = MakeView(CGRectMake(0, 0, 320, 480));
    auto child = MakeView(CGRectMake(20, 40, 100, 50));
    child->setAutoresizingMask(c.mask);
    parent->addSubview(child);
    parent->setFrame(CGRectMake(0, 0, 480, 560));
    ExpectRect(child->frame(), c.want, ("mask " + std::to_string(c.mask)).c_str());
  }
  // Margins of zero share the change evenly; autoresizesSubviews off keeps them.
  auto parent = MakeView(CGRectMake(0, 0, 100, 100));
  auto child = MakeView(CGRectMake(0, 0, 100, 100));
  child->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
  parent->addSubview(child);
  parent->setFrame(CGRectMake(0, 0, 140, 100));
  ExpectRect(child->frame(), CGRectMake(20, 0, 100, 100), "even");
  parent->setAutoresizesSubviews(false);
  parent->setFrame(CGRectMake(0, 0, 300, 100));
  ExpectRect(child->frame(), CGRectMake(20, 0, 100, 100), "off");
}

TEST_F(GeometryTest, ConvertsPassThroughEveryTransform) {
  auto window = TestKit::makeKeyWindow();
  auto parent = MakeView(CGRectMake(100, 100, 200, 200));
  auto child = MakeView(CGRectMake(10, 10, 50, 50));
  window->addSubview(parent);
  parent->addSubview(child);
  struct Case {
    const char* what;
    CGAffineTransform t;
    CGPoint local;  // in the child
    CGPoint want;   // in the window
  };
  const Case cases[] = {
      {"identity", CGAffineTransformIdentity, {5, 5}, {115, 115}},
      {"scale 2 about the centre", CGAffineTransformMakeScale(2, 2), {5, 5}, {30, 30}},
      // (15, 15) is (-85, -85) from the centre (200, 200); a quarter turn
      // takes it to (85, -85).
      {"quarter turn", CGAffineTransformMakeRotation(M_PI / 2), {5, 5}, {285, 115}},
  };
  for (const auto& c : cases) {
    parent->setTransform(c.t);
    const CGPoint got = child->convertPoint_toView(c.local, nullptr);
    EXPECT_NEAR(got.x, c.want.x, 1e-6) << c.what;
    EXPECT_NEAR(got.y, c.want.y, 1e-6) << c.what;
    const CGPoint back = child->convertPoint_fromView(got, window);
    EXPECT_NEAR(back.x, c.local.x, 1e-6) << c.what;
    EXPECT_NEAR(back.y, c.local.y, 1e-6) << c.what;
  }
  // A rectangle becomes the box around its turned corners.
  parent->setTransform(CGAffineTransformMakeRotation(M_PI / 4));
  const CGRect box = child->convertRect_toView(child->bounds(), nullptr);
  EXPECT_NEAR(box.size.width, 50 * std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(box.size.height, 50 * std::sqrt(2.0), 1e-6);
  // Through a 3-D turn about y: the plane is seen foreshortened, and the
  // way back lands on the same point.
  parent->setTransform(CGAffineTransformIdentity);
  CATransform3D t = CATransform3DIdentity;
  t.m34 = -1.0 / 500;
  t = CATransform3DRotate(t, M_PI / 3, 0, 1, 0);
  parent->layer()->setTransform(t);
  const CGPoint centre = parent->convertPoint_toView(CGPointMake(100, 100), nullptr);
  EXPECT_NEAR(centre.x, 200, 1e-6);
  EXPECT_NEAR(centre.y, 200, 1e-6);
  const CGPoint edge = parent->convertPoint_toView(CGPointMake(200, 100), nullptr);
  EXPECT_LT(edge.x - 200, 100 * 0.5 + 1e-6);  // at most cos 60 of the half width
  EXPECT_GT(edge.x - 200, 30);
  const CGPoint p = parent->convertPoint_toView(CGPointMake(150, 20), nullptr);
  const CGPoint q = parent->convertPoint_fromView(p, nullptr);
  EXPECT_NEAR(q.x, 150, 1e-6);
  EXPECT_NEAR(q.y, 20, 1e-6);
}

TEST_F(GeometryTest, HitTestsSkipHiddenFadedAndNonInteractiveViews) {
  auto window = TestKit::makeKeyWindow();
  auto back = MakeView(CGRectMake(0, 0, 200, 200));
  auto front = MakeView(CGRectMake(50, 50, 100, 100));
  auto outside = MakeView(CGRectMake(180, 180, 100, 100));  // half outside back
  window->addSubview(back);
  back->addSubview(front);
  back->addSubview(outside);
  struct Case {
    const char* what;
    std::function<void()> setup;
    CGPoint point;
    Ref<UIView> want;
  };
  const Case cases[] = {
      {"front wins", [] {}, {100, 100}, front},
      {"hidden front", [&] { front->setHidden(true); }, {100, 100}, back},
      {"front at alpha 0.009", [&] { front->setAlpha(0.009); }, {100, 100}, back},
      {"front at alpha 0.01", [&] { front->setAlpha(0.01); }, {100, 100}, front},
      {"front takes no interaction", [&] { front->setUserInteractionEnabled(false); }, {100, 100}, back},
      {"back takes none: nothing below it is hit", [&] { back->setUserInteractionEnabled(false); }, {100, 100}, window},
      {"a subview outside its superview's bounds", [] {}, {250, 250}, window},
      {"inside both", [] {}, {190, 190}, outside},
      {"front turned away from the point", [&] { front->setTransform(CGAffineTransformMakeScale(0.1, 0.1)); },
       {60, 60}, back},
  };
  for (const auto& c : cases) {
    front->setHidden(false);
    front->setAlpha(1);
    front->setUserInteractionEnabled(true);
    front->setTransform(CGAffineTransformIdentity);
    back->setUserInteractionEnabled(true);
    c.setup();
    EXPECT_EQ(window->hitTest_withEvent(c.point, nullptr), c.want) << c.what;
  }
}

TEST_F(GeometryTest, LayoutRunsOncePerTurnParentsFirst) {
  auto window = TestKit::makeKeyWindow();
  std::vector<std::string> order;
  auto parent = CountingView::alloc();
  parent->initWithFrame(CGRectMake(0, 0, 100, 100));
  auto child = CountingView::alloc();
  child->initWithFrame(CGRectMake(0, 0, 50, 50));
  parent->name = "parent";
  child->name = "child";
  window->addSubview(parent);
  parent->addSubview(child);
  TestKit::runUntilIdle();
  parent->layouts = child->layouts = 0;
  parent->order = child->order = &order;

  child->setNeedsLayout();
  parent->setNeedsLayout();
  parent->setNeedsLayout();
  child->setNeedsLayout();
  EXPECT_EQ(parent->layouts, 0) << "layout waits for the end of the turn";
  TestKit::runUntilIdle();
  EXPECT_EQ(parent->layouts, 1);
  EXPECT_EQ(child->layouts, 1);
  EXPECT_EQ(order, (std::vector<std::string>{"parent", "child"}));

  // Moving does not ask for layout; a new size does; layoutIfNeeded runs it now.
  parent->setCenter(CGPointMake(80, 80));
  TestKit::runUntilIdle();
  EXPECT_EQ(parent->layouts, 1);
  parent->setFrame(CGRectMake(0, 0, 120, 100));
  parent->layoutIfNeeded();
  EXPECT_EQ(parent->layouts, 2);
  TestKit::runUntilIdle();
  EXPECT_EQ(parent->layouts, 2);
  parent->layoutIfNeeded();
  EXPECT_EQ(parent->layouts, 2) << "nothing needed layout";
  // Adding a subview lays out the superview.
  parent->addSubview(MakeView(CGRectMake(0, 0, 5, 5)));
  TestKit::runUntilIdle();
  EXPECT_EQ(parent->layouts, 3);
}

TEST_F(GeometryTest, DrawRectRunsOnlyWhenNeeded) {
  auto window = TestKit::makeKeyWindow();
  auto v = CountingView::alloc();
  v->initWithFrame(CGRectMake(0, 0, 40, 40));
  EXPECT_TRUE(v->drawsRect());
  EXPECT_FALSE(MakeView(CGRectZero)->drawsRect()) << "a plain view draws nothing";
  window->addSubview(v);
  TestKit::runUntilIdle();
  EXPECT_EQ(v->draws, 1) << "drawn once shown";
  v->setCenter(CGPointMake(100, 100));
  v->setAlpha(0.5);
  v->setBackgroundColor(UIColor::blueColor());
  TestKit::runUntilIdle();
  EXPECT_EQ(v->draws, 1) << "moving and fading reuse the drawing";
  v->setNeedsDisplay();
  v->setNeedsDisplay();
  TestKit::runUntilIdle();
  EXPECT_EQ(v->draws, 2) << "once for both requests";
  v->setFrame(CGRectMake(0, 0, 80, 80));
  TestKit::runUntilIdle();
  EXPECT_EQ(v->draws, 2) << "scale to fill stretches the old drawing";
  v->setContentMode(UIViewContentModeRedraw);
  v->setFrame(CGRectMake(0, 0, 60, 60));
  TestKit::runUntilIdle();
  EXPECT_EQ(v->draws, 3) << "redraw mode draws at the new size";
  // The drawing is in the layer at the screen's scale.
  ASSERT_TRUE(v->layer()->backing());
  EXPECT_EQ(CGImageGetWidth(v->layer()->backing()), 120u);
}

TEST_F(GeometryTest, SubviewOrderTagsAndMoves) {
  auto root = MakeView(CGRectMake(0, 0, 100, 100));
  std::vector<Ref<UIView>> v;
  for (int i = 0; i < 4; ++i) {
    v.push_back(MakeView(CGRectMake(0, 0, 10, 10)));
    v.back()->setTag(i + 1);
  }
  root->addSubview(v[0]);
  root->addSubview(v[1]);
  root->insertSubview_atIndex(v[2], 0);
  root->insertSubview_aboveSubview(v[3], v[2]);
  auto tags = [&] {
    std::vector<NSInteger> t;
    for (auto& s : root->subviewList()) t.push_back(s->tag());
    // The layers keep the same order.
    std::vector<NSInteger> l;
    for (auto& s : root->layer()->sublayerList())
      for (auto& x : root->subviewList())
        if (x->layer() == s) l.push_back(x->tag());
    EXPECT_EQ(t, l);
    return t;
  };
  EXPECT_EQ(tags(), (std::vector<NSInteger>{3, 4, 1, 2}));
  root->bringSubviewToFront(v[2]);
  EXPECT_EQ(tags(), (std::vector<NSInteger>{4, 1, 2, 3}));
  root->sendSubviewToBack(v[1]);
  EXPECT_EQ(tags(), (std::vector<NSInteger>{2, 4, 1, 3}));
  root->exchangeSubviewAtIndex_withSubviewAtIndex(0, 3);
  EXPECT_EQ(tags(), (std::vector<NSInteger>{3, 4, 1, 2}));
  // viewWithTag looks at the view first, then depth first.
  auto deep = MakeView(CGRectZero);
  deep->setTag(9);
  v[0]->addSubview(deep);
  EXPECT_EQ(root->viewWithTag(9), deep);
  EXPECT_EQ(root->viewWithTag(0), root);
  EXPECT_EQ(root->viewWithTag(42), nullptr);
  // Moving a view to another superview takes it from the first.
  auto other = MakeView(CGRectZero);
  other->addSubview(v[3]);
  EXPECT_EQ(tags(), (std::vector<NSInteger>{3, 1, 2}));
  EXPECT_EQ(v[3]->superview(), other);
  // A view cannot go into its own subtree.
  expectFaults(1, [&] { deep->addSubview(root); });
  EXPECT_EQ(root->superview(), nullptr);
}

TEST_F(GeometryTest, WindowMovesReachTheWholeSubtree) {
  auto window = TestKit::makeKeyWindow();
  auto parent = MakeView(CGRectZero);
  auto child = Tracker::alloc();
  child->initWithFrame(CGRectZero);
  ASSERT_TRUE(child);
  parent->addSubview(child);
  window->addSubview(parent);
  EXPECT_EQ(child->window(), window);
  parent->removeFromSuperview();
  EXPECT_EQ(child->window(), nullptr);
  EXPECT_EQ(child->events, (std::vector<std::string>{"will+", "did+", "will-", "did-"}));
}

TEST(Transform3DTest, DecomposedInterpolationKeepsItsEnds) {
  CATransform3D p = CATransform3DIdentity;
  p.m34 = -0.0004;
  const CATransform3D cases[] = {
      CATransform3DIdentity,
      CATransform3DScale(CATransform3DRotate(p, 0.01, 0, 1, 0), 0.3, 0.4, 1),
      CATransform3DRotate(p, M_PI, 0, 1, 0),
      CATransform3DTranslate(CATransform3DMakeScale(2, 3, 1), 10, -4, 0),
      CATransform3DMakeRotation(M_PI / 5, 1, 1, 0),
  };
  for (const auto& t : cases) {
    const CATransform3D back = uikit::InterpolateTransform(CATransform3DIdentity, t, 1 - 1e-12);
    const double* a = &t.m11;
    const double* b = &back.m11;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], 1e-6) << "entry " << i;
  }
  // Halfway from a turn of 0.01 to pi about y is a quarter turn or so.
  const CATransform3D mid =
      uikit::InterpolateTransform(CATransform3DMakeRotation(0.01, 0, 1, 0), CATransform3DMakeRotation(M_PI, 0, 1, 0), 0.5);
  EXPECT_NEAR(std::atan2(-mid.m13, mid.m11), (M_PI + 0.01) / 2, 1e-6);
  // Rotations about z agree with the affine ones.
  const CATransform3D z = CATransform3DMakeRotation(0.7, 0, 0, 1);
  const CGAffineTransform a = CGAffineTransformMakeRotation(0.7);
  EXPECT_NEAR(z.m11, a.a, 1e-12);
  EXPECT_NEAR(z.m12, a.b, 1e-12);
  EXPECT_NEAR(z.m21, a.c, 1e-12);
  EXPECT_NEAR(z.m22, a.d, 1e-12);
  // An inverse undoes, a singular matrix comes back as it was.
  const CATransform3D m = cases[1];
  const CATransform3D id = CATransform3DConcat(m, CATransform3DInvert(m));
  EXPECT_TRUE(CATransform3DEqualToTransform(id, CATransform3DIdentity));
  const CATransform3D flat = CATransform3DMakeScale(1, 0, 1);
  EXPECT_EQ(CATransform3DInvert(flat), flat);
}

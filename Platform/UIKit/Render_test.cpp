// Rendering: what the pixels show for backgrounds, corners, masks, borders,
// shadows, contents, shape and gradient layers, 3-D turns, back faces and
// group opacity, checked by pixels and against PNG goldens.
#include <cmath>
#include <vector>

#include "Platform/TestKit/Header/TestKit.h"

using TestKit::pixelAt;
using TestKit::UITestCase;

namespace {

Ref<UIView> Box(CGRect frame, const Ref<UIColor>& color) {
  auto v = UIView::alloc()->initWithFrame(frame);
  v->setBackgroundColor(color);
  return v;
}

Ref<UIColor> RGB(double r, double g, double b, double a = 1) {
  return UIColor::colorWithRed_green_blue_alpha(r, g, b, a);
}

// A solid image of w x h pixels at scale 1.
Ref<UIImage> SolidImage(int w, int h, double r, double g, double b) {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(w, h), false, 1);
  RGB(r, g, b)->setFill();
  UIRectFill(CGRectMake(0, 0, w, h));
  auto img = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return img;
}

// The scene of the goldens: one 160 x 160 panel of each feature.
Ref<UIView> Scene() {
  auto root = Box(CGRectMake(0, 0, 340, 520), UIColor::whiteColor());
  // Rounded corners, clipping a child that overhangs.
  auto rounded = Box(CGRectMake(10, 10, 150, 100), RGB(0.2, 0.4, 0.9));
  rounded->layer()->setCornerRadius(24);
  rounded->setClipsToBounds(true);
  rounded->addSubview(Box(CGRectMake(100, 60, 80, 80), RGB(1, 0.8, 0)));
  root->addSubview(rounded);
  // Borders, square and rounded.
  auto bordered = Box(CGRectMake(180, 10, 150, 100), RGB(0.95, 0.95, 0.95));
  bordered->layer()->setBorderWidth(6);
  bordered->layer()->setBorderColor(RGB(0.8, 0.1, 0.1)->CGColor());
  bordered->layer()->setCornerRadius(16);
  root->addSubview(bordered);
  // A shadow from a path, and one from the layer's own alpha.
  auto pathShadow = Box(CGRectMake(20, 140, 120, 80), RGB(0.3, 0.8, 0.4));
  pathShadow->layer()->setShadowOpacity(0.8f);
  pathShadow->layer()->setShadowRadius(6);
  pathShadow->layer()->setShadowOffset(CGSizeMake(6, 8));
  pathShadow->layer()->setShadowPath(CGPathCreateWithRect(pathShadow->bounds(), nullptr));
  root->addSubview(pathShadow);
  auto alphaShadow = UIView::alloc()->initWithFrame(CGRectMake(190, 140, 120, 80));
  auto dot = CAShapeLayer::layer();
  dot->setPath(CGPathCreateWithEllipseInRect(CGRectMake(20, 0, 80, 80), nullptr));
  dot->setFillColor(RGB(0.6, 0.2, 0.7)->CGColor());
  alphaShadow->layer()->addSublayer(dot);
  alphaShadow->layer()->setShadowOpacity(1);
  alphaShadow->layer()->setShadowRadius(4);
  alphaShadow->layer()->setShadowOffset(CGSizeMake(0, 6));
  root->addSubview(alphaShadow);
  // A mask: only the circle of the mask layer shows.
  auto masked = Box(CGRectMake(10, 250, 150, 110), RGB(0.9, 0.3, 0.1));
  auto mask = CAShapeLayer::layer();
  mask->setPath(CGPathCreateWithEllipseInRect(CGRectMake(20, 0, 110, 110), nullptr));
  masked->layer()->setMask(mask);
  root->addSubview(masked);
  // A gradient and a stroked shape.
  auto gradient = CAGradientLayer::layer();
  gradient->setFrame(CGRectMake(180, 250, 150, 110));
  gradient->setColors(NSArray::of({RGB(1, 1, 0)->CGColor(), RGB(0, 0.5, 1)->CGColor()}));
  root->layer()->addSublayer(gradient);
  auto ring = CAShapeLayer::layer();
  ring->setFrame(CGRectMake(180, 250, 150, 110));
  ring->setPath(CGPathCreateWithEllipseInRect(CGRectMake(45, 25, 60, 60), nullptr));
  ring->setFillColor(nullptr);
  ring->setStrokeColor(UIColor::blackColor()->CGColor());
  ring->setLineWidth(5);
  ring->setStrokeEnd(0.75);
  root->layer()->addSublayer(ring);
  // Group opacity: the overlap of two children is not darker.
  auto group = UIView::alloc()->initWithFrame(CGRectMake(10, 380, 150, 120));
  group->addSubview(Box(CGRectMake(0, 0, 100, 100), RGB(0, 0, 0)));
  group->addSubview(Box(CGRectMake(50, 20, 100, 100), RGB(0, 0, 0)));
  group->setAlpha(0.5);
  root->addSubview(group);
  // Contents with gravity: a 40 x 20 image centred.
  auto image = Box(CGRectMake(180, 380, 150, 120), RGB(0.85, 0.85, 0.85));
  image->layer()->setContents(SolidImage(40, 20, 0.1, 0.6, 0.3)->CGImage());
  image->layer()->setContentsGravity(kCAGravityCenter);
  image->layer()->setContentsScale(1);
  root->addSubview(image);
  return root;
}

// Three pages turned about their left edge as the book flips do:
// perspective m34 -0.0004, y-rotations of 0, 45 and 135 degrees, the last
// one's back face either shown or not.
Ref<UIView> FlipScene(bool doubleSided) {
  auto root = Box(CGRectMake(0, 0, 330, 160), UIColor::whiteColor());
  const double angles[] = {0, 45, 135};
  for (int i = 0; i < 3; ++i) {
    auto page = Box(CGRectMake(10 + i * 110, 20, 90, 120), RGB(0.2 + 0.3 * i, 0.3, 0.8 - 0.2 * i));
    page->addSubview(Box(CGRectMake(10, 10, 30, 30), RGB(1, 1, 1)));
    CATransform3D p = CATransform3DIdentity;
    p.m34 = -0.0004;
    page->layer()->setAnchorPoint(CGPointMake(0, 0.5));
    page->layer()->setPosition(CGPointMake(10 + i * 110 + (i == 2 ? 90 : 0), 80));
    page->layer()->setTransform(CATransform3DRotate(p, angles[i] * M_PI / 180, 0, 1, 0));
    page->layer()->setDoubleSided(doubleSided);
    root->addSubview(page);
  }
  return root;
}

}  // namespace

class RenderTest : public UITestCase {};

TEST_F(RenderTest, PixelsShowCornersBordersMasksAndGroups) {
  TestKit::useProfile("iphone6");
  auto scene = Scene();
  auto img = renderView(scene, 2);
  ASSERT_TRUE(img);
  EXPECT_EQ(CGImageGetWidth(img->CGImage()), 680u);
  // Rounded: the very corner is the white behind it, the inside blue; the
  // clipped child shows inside the corner radius only.
  EXPECT_TRUE(pixelAt(img, 22, 22).near(255, 255, 255));
  EXPECT_TRUE(pixelAt(img, 60, 60).near(51, 102, 230));
  EXPECT_TRUE(pixelAt(img, 260, 160).near(255, 204, 0));
  EXPECT_TRUE(pixelAt(img, 316, 216).near(255, 255, 255)) << "the child is clipped at the rounded corner";
  EXPECT_TRUE(pixelAt(img, 330, 250).near(255, 255, 255)) << "and at the bounds";
  // Border: 6 points of red inside the edge.
  EXPECT_TRUE(pixelAt(img, 360 + 40, 20 + 6).near(204, 26, 26));
  EXPECT_TRUE(pixelAt(img, 360 + 40, 20 + 20).near(242, 242, 242));
  // Path shadow: offset (6, 8), below and right of the box, darker than white.
  EXPECT_LT(pixelAt(img, 2 * 145, 2 * 225).r, 200);
  EXPECT_TRUE(pixelAt(img, 2 * 80, 2 * 180).near(77, 204, 102));
  // Mask: the corner of the masked box is gone, its middle stays.
  EXPECT_TRUE(pixelAt(img, 2 * 12, 2 * 252).near(255, 255, 255));
  EXPECT_TRUE(pixelAt(img, 2 * 85, 2 * 305).near(230, 77, 26));
  // Group opacity: the overlap is the same grey as each alone.
  const auto alone = pixelAt(img, 2 * 20, 2 * 390), overlap = pixelAt(img, 2 * 80, 2 * 440);
  EXPECT_TRUE(alone.near(128, 128, 128, 255, 3));
  EXPECT_TRUE(overlap.near(alone.r, alone.g, alone.b, 255, 3));
  // Gravity centre: the 40 x 20 point image in the middle of its box.
  EXPECT_TRUE(pixelAt(img, 2 * 255, 2 * 440).near(26, 153, 77));
  EXPECT_TRUE(pixelAt(img, 2 * 200, 2 * 440).near(217, 217, 217));
  // The stroke runs clockwise from the right and ends at three quarters:
  // the ring's left is drawn, its top right open.
  EXPECT_TRUE(pixelAt(img, 2 * 225, 2 * 305).near(0, 0, 0, 255, 40));
  EXPECT_GT(pixelAt(img, 2 * 276, 2 * 284).g, 100);
  // The shadow of the layer's own drawing: under the circle, not beside it.
  EXPECT_LT(pixelAt(img, 2 * 250, 2 * 224).r, 220);
  EXPECT_TRUE(pixelAt(img, 2 * 195, 2 * 145).near(255, 255, 255));
}

// A pattern colour as a view's ground repeats its picture from the view's
// corner, the picture's pixels at its scale, faded by the colour's alpha.
TEST_F(RenderTest, PatternGroundsRepeatTheirPicture) {
  TestKit::useProfile("iphone6");
  // A 2 x 2 point picture at scale 2: red left half, blue right half.
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(2, 2), false, 2);
  RGB(1, 0, 0)->setFill();
  UIRectFill(CGRectMake(0, 0, 1, 2));
  RGB(0, 0, 1)->setFill();
  UIRectFill(CGRectMake(1, 0, 1, 2));
  auto tile = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  ASSERT_TRUE(tile);
  auto root = Box(CGRectMake(0, 0, 40, 20), UIColor::whiteColor());
  root->addSubview(Box(CGRectMake(5, 0, 10, 10), UIColor::colorWithPatternImage(tile)));
  root->addSubview(Box(CGRectMake(25, 0, 10, 10), UIColor::colorWithPatternImage(tile)->colorWithAlphaComponent(0.5)));
  auto img = renderView(root, 2);
  ASSERT_TRUE(img);
  struct Probe {
    int x, y;
    uint8_t r, g, b;
  };
  const Probe probes[] = {
      {10, 1, 255, 0, 0},   {12, 1, 0, 0, 255},     {14, 17, 255, 0, 0},  {16, 17, 0, 0, 255},
      {28, 19, 0, 0, 255},  {8, 1, 255, 255, 255},  {12, 25, 255, 255, 255},
      {50, 1, 255, 128, 128}, {52, 1, 128, 128, 255},
  };
  for (const auto& p : probes)
    EXPECT_TRUE(pixelAt(img, p.x, p.y).near(p.r, p.g, p.b)) << p.x << "," << p.y;
}

// A ground under an opaque view shows nowhere when the view covers it on
// whole pixels, and still tints the pixels a clip, a corner or an edge cuts:
// the same scene on two grounds gives the same pixels exactly when covered.
TEST_F(RenderTest, GroundsUnderOpaqueViewsShowOnlyWhereTheirPixelsAreCut) {
  TestKit::useProfile("iphone6");
  enum class Over { kWhole, kThroughClearWrapper, kUnderRoundedClip, kAntialiasedEdge, kRounded, kTranslucent };
  struct Case {
    const char* name;
    Over over;
    bool hidden;
  };
  const Case cases[] = {
      {"whole", Over::kWhole, true},
      {"through a clear wrapper", Over::kThroughClearWrapper, true},
      {"under a rounded clip", Over::kUnderRoundedClip, false},
      {"antialiased edge", Over::kAntialiasedEdge, false},
      {"rounded cover", Over::kRounded, false},
      {"translucent cover", Over::kTranslucent, false},
  };
  const auto draw = [](Over over, const Ref<UIColor>& ground) {
    auto root = Box(CGRectMake(0, 0, 120, 120), UIColor::whiteColor());
    auto holder = Box(CGRectMake(10, 10, 100, 100), nullptr);
    if (over == Over::kUnderRoundedClip) {
      holder->layer()->setCornerRadius(20);
      holder->setClipsToBounds(true);
    }
    root->addSubview(holder);
    auto g = Box(holder->bounds(), ground);
    holder->addSubview(g);
    auto parent = g;
    if (over == Over::kThroughClearWrapper) {
      auto wrapper = Box(g->bounds(), nullptr);
      g->addSubview(wrapper);
      parent = wrapper;
    }
    auto cover = Box(g->bounds(), over == Over::kTranslucent ? RGB(0.1, 0.7, 0.2, 0.99) : RGB(0.1, 0.7, 0.2));
    if (over == Over::kAntialiasedEdge) {
      // Edges 0.4 pixels in: rounded, the box would hold the ground's.
      cover->setFrame(CGRectMake(0.2, 0.2, 99.6, 99.6));
      cover->layer()->setAllowsEdgeAntialiasing(true);
    }
    if (over == Over::kRounded) cover->layer()->setCornerRadius(12);
    parent->addSubview(cover);
    // A sibling over the cover, as a screen's content over its ground.
    parent->addSubview(Box(CGRectMake(30, 30, 20, 20), RGB(0.9, 0.1, 0.1)));
    return renderView(root, 2);
  };
  const auto bytes = [](const Ref<UIImage>& img) {
    auto cg = img->CGImage();
    const auto* p = static_cast<const uint8_t*>(CGImageGetDataProvider(cg)->bytes());
    return std::vector<uint8_t>(p, p + cg->bytesPerRow() * cg->height());
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto red = draw(k.over, RGB(1, 0, 0)), blue = draw(k.over, RGB(0, 0, 1));
    ASSERT_TRUE(red && blue);
    EXPECT_EQ(bytes(red) == bytes(blue), k.hidden);
    // The cover's middle is its colour either way.
    EXPECT_TRUE(pixelAt(red, 2 * 90, 2 * 90).near(26, 179, 51, 255, 3));
  }
}

// Opaque views over part of a ground, in any order: the ground shows only
// around them, and the pixels under them are theirs whatever the ground.
TEST_F(RenderTest, GroundsShowOnlyAroundTheOpaqueViewsOverThem) {
  TestKit::useProfile("iphone6");
  const auto draw = [](const Ref<UIColor>& ground) {
    auto root = Box(CGRectMake(0, 0, 120, 120), UIColor::whiteColor());
    auto g = Box(CGRectMake(10, 10, 100, 100), ground);
    root->addSubview(g);
    // A translucent one first, then the left half, then the lower right
    // quarter from a quarter point in (half a pixel at scale 2).
    g->addSubview(Box(CGRectMake(50, 0, 25, 25), RGB(0.1, 0.7, 0.2, 0.5)));
    g->addSubview(Box(CGRectMake(0, 0, 50, 100), RGB(0.1, 0.7, 0.2)));
    g->addSubview(Box(CGRectMake(50.25, 50.25, 49.75, 49.75), RGB(0.2, 0.2, 0.6)));
    return renderView(root, 2);
  };
  auto red = draw(RGB(1, 0, 0)), blue = draw(RGB(0, 0, 1));
  ASSERT_TRUE(red && blue);
  const int w = static_cast<int>(red->CGImage()->width()), h = static_cast<int>(red->CGImage()->height());
  int differ = 0, differUnder = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto a = pixelAt(red, x, y), b = pixelAt(blue, x, y);
      if (a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) continue;
      ++differ;
      // Device pixels of the two opaque views (the second from 121, rounded).
      const bool left = x >= 20 && x < 120 && y >= 20 && y < 220;
      const bool quarter = x >= 121 && x < 220 && y >= 121 && y < 220;
      if (left || quarter) ++differUnder;
    }
  EXPECT_GT(differ, 0);
  EXPECT_EQ(differUnder, 0);
  EXPECT_TRUE(pixelAt(red, 2 * 100, 2 * 40).near(255, 0, 0));    // uncovered
  EXPECT_TRUE(pixelAt(blue, 2 * 100, 2 * 40).near(0, 0, 255));
  EXPECT_FALSE(pixelAt(red, 2 * 72, 2 * 20).near(26, 179, 51, 255, 3));  // the translucent one's blend
  EXPECT_TRUE(pixelAt(red, 2 * 30, 2 * 60).near(26, 179, 51, 255, 3));
  EXPECT_TRUE(pixelAt(blue, 2 * 90, 2 * 90).near(51, 51, 153, 255, 3));
  // The half pixel the quarter view leaves at its top and left edges is
  // rounded into it, as its own ground is: no seam of the ground between.
  EXPECT_TRUE(pixelAt(red, 121, 2 * 80).near(51, 51, 153, 255, 3));
  EXPECT_TRUE(pixelAt(red, 120, 2 * 80).near(255, 0, 0));
  EXPECT_TRUE(pixelAt(blue, 2 * 80, 120).near(0, 0, 255));
}

TEST_F(RenderTest, TurnedPagesShowPerspectiveAndBackFaces) {
  auto front = renderView(FlipScene(false), 2);
  auto both = renderView(FlipScene(true), 2);
  ASSERT_TRUE(front && both);
  // Unturned: the page fills its box.
  EXPECT_TRUE(pixelAt(front, 2 * 95, 2 * 80).near(51, 77, 204));
  // Turned 45 degrees about its left edge: about 90 cos 45 = 64 points
  // wide, and the far edge shorter than the near one.
  auto page = [&](int x, int y) {
    const auto p = pixelAt(front, x, y);
    return p.near(128, 77, 153, 255, 20);
  };
  int right = 0;
  for (int x = 2 * 120; x < 2 * 220; ++x)
    if (page(x, 2 * 80)) right = x;
  EXPECT_GT(right, 2 * (120 + 58));
  EXPECT_LT(right, 2 * (120 + 66));
  auto top = [&](int x) {
    for (int y = 0; y < 2 * 80; ++y)
      if (page(x, y)) return y;
    return -1;
  };
  EXPECT_GT(top(right - 4), top(2 * 122) + 2) << "the far edge recedes";
  // At 135 degrees the page shows its back: hidden when single sided.
  EXPECT_TRUE(pixelAt(front, 2 * 270, 2 * 80).near(255, 255, 255));
  EXPECT_FALSE(pixelAt(both, 2 * 270, 2 * 80).near(255, 255, 255));
}

TEST_F(RenderTest, GoldensAtTheLargestPhoneAndTheTablet) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    EXPECT_SNAPSHOT(Scene(), "layers");
    EXPECT_SNAPSHOT(FlipScene(false), "flip-single-sided");
    EXPECT_SNAPSHOT(FlipScene(true), "flip-double-sided");
  }
}

namespace {
class Field : public UIView, public UIKeyInput {
  NS_CLASS(Field, UIView)
 public:
  bool canBecomeFirstResponder() override { return true; }
  bool hasText() override { return false; }
  void insertText(const Ref<NSString>&) override {}
  void deleteBackward() override {}
};
}  // namespace

TEST_F(RenderTest, TheScreenShowsWindowsByLevelWithTheirPanels) {
  auto below = TestKit::makeKeyWindow();
  below->setBackgroundColor(UIColor::redColor());
  auto above = UIWindow::new_();
  above->setWindowLevel(UIWindowLevelAlert);
  above->setBackgroundColor(UIColor::clearColor());
  above->addSubview(Box(CGRectMake(100, 100, 50, 50), UIColor::blueColor()));
  above->setHidden(false);
  auto screen = renderScreen(2);
  ASSERT_TRUE(screen);
  EXPECT_EQ(CGImageGetWidth(screen->CGImage()), 750u);
  EXPECT_TRUE(pixelAt(screen, 250, 250).near(0, 0, 255));
  EXPECT_TRUE(pixelAt(screen, 50, 400).near(255, 0, 0));
  // The status bar's dark content over the top of the key window.
  const auto dot = pixelAt(render(below, 2), 18, 20);
  EXPECT_LT(dot.r, 80);
  // The keyboard's panel along the bottom while a text responder is first.
  auto field = Field::alloc();
  field->initWithFrame(CGRectMake(0, 0, 10, 10));
  below->addSubview(field);
  field->becomeFirstResponder();
  auto withKeyboard = render(below, 2);
  EXPECT_TRUE(pixelAt(withKeyboard, 4, 2 * 667 - 4).near(209, 214, 219, 255, 4));
  field->resignFirstResponder();
  EXPECT_TRUE(pixelAt(render(below, 2), 4, 2 * 667 - 4).near(255, 0, 0));
}

// Image views, layer contents, drawing into contexts, presentation layers
// and the test kit's own inspection tools.
#include <cstdlib>
#include <filesystem>

#include "Platform/TestKit/Header/TestKit.h"

using TestKit::advance;
using TestKit::pixelAt;
using TestKit::UITestCase;

namespace {

Ref<UIImage> Solid(double w, double h, double scale, const Ref<UIColor>& color) {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(w, h), false, scale);
  color->setFill();
  UIRectFill(CGRectMake(0, 0, w, h));
  auto img = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return img;
}

}  // namespace

class ContentsTest : public UITestCase {};

TEST_F(ContentsTest, ImageViewsPlaceTheirImageByContentMode) {
  auto image = Solid(40, 20, 2, UIColor::redColor());
  auto iv = UIImageView::alloc()->initWithImage(image);
  EXPECT_EQ(iv->frame(), CGRectMake(0, 0, 40, 20)) << "sized to the image's points";
  EXPECT_FALSE(iv->isUserInteractionEnabled());
  auto root = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 100, 100));
  root->setBackgroundColor(UIColor::whiteColor());
  root->addSubview(iv);
  iv->setFrame(CGRectMake(0, 0, 100, 100));
  struct Case {
    UIViewContentMode mode;
    CGPoint red, white;  // points that show the image and that do not
  };
  const Case cases[] = {
      {UIViewContentModeScaleToFill, {2, 2}, {-1, -1}},
      {UIViewContentModeScaleAspectFit, {50, 50}, {50, 10}},  // 100 x 50 in the middle
      {UIViewContentModeScaleAspectFill, {2, 2}, {-1, -1}},
      {UIViewContentModeCenter, {50, 50}, {25, 50}},            // 40 x 20 in the middle
      {UIViewContentModeTopLeft, {5, 5}, {50, 50}},
      {UIViewContentModeBottomRight, {95, 95}, {50, 50}},
  };
  for (const auto& c : cases) {
    iv->setContentMode(c.mode);
    auto img = renderView(root, 1);
    EXPECT_TRUE(pixelAt(img, static_cast<int>(c.red.x), static_cast<int>(c.red.y)).near(255, 0, 0)) << c.mode;
    if (c.white.x >= 0) {
      EXPECT_TRUE(pixelAt(img, static_cast<int>(c.white.x), static_cast<int>(c.white.y)).near(255, 255, 255))
          << c.mode;
    }
  }
  // Highlighted images, template tinting.
  iv->setContentMode(UIViewContentModeScaleToFill);
  iv->setHighlightedImage(Solid(4, 4, 1, UIColor::greenColor()));
  iv->setHighlighted(true);
  EXPECT_TRUE(pixelAt(renderView(root, 1), 50, 50).near(0, 255, 0));
  iv->setHighlighted(false);
  iv->setImage(Solid(4, 4, 1, UIColor::blackColor())->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate));
  iv->setTintColor(UIColor::blueColor());
  EXPECT_TRUE(pixelAt(renderView(root, 1), 50, 50).near(0, 0, 255));
}

TEST_F(ContentsTest, ImageViewsPlayTheirImagesInTurn) {
  auto window = TestKit::makeKeyWindow();
  auto iv = UIImageView::alloc()->initWithFrame(CGRectMake(0, 40, 20, 20));
  iv->setAnimationImages(NSArray::of({Solid(2, 2, 1, UIColor::redColor()), Solid(2, 2, 1, UIColor::greenColor())}));
  iv->setAnimationDuration(1);
  iv->setAnimationRepeatCount(1);
  window->addSubview(iv);
  iv->startAnimating();
  EXPECT_TRUE(iv->isAnimating());
  advance(0.25);
  EXPECT_TRUE(pixelAt(render(window, 1), 10, 50).near(255, 0, 0));
  advance(0.5);
  EXPECT_TRUE(pixelAt(render(window, 1), 10, 50).near(0, 255, 0));
  advance(0.5);
  EXPECT_FALSE(iv->isAnimating()) << "one pass, then done";
  iv->startAnimating();
  iv->stopAnimating();
  EXPECT_FALSE(iv->isAnimating());
}

TEST_F(ContentsTest, LayersDrawIntoContexts) {
  auto root = UIView::alloc()->initWithFrame(CGRectMake(30, 30, 50, 50));
  root->setBackgroundColor(UIColor::blueColor());
  auto inner = UIView::alloc()->initWithFrame(CGRectMake(10, 10, 10, 10));
  inner->setBackgroundColor(UIColor::redColor());
  root->addSubview(inner);
  // renderInContext paints in the layer's own space, at the context's origin.
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(50, 50), false, 2);
  root->layer()->renderInContext(UIGraphicsGetCurrentContext());
  auto img = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  ASSERT_TRUE(img);
  EXPECT_TRUE(pixelAt(img, 4, 4).near(0, 0, 255));
  EXPECT_TRUE(pixelAt(img, 30, 30).near(255, 0, 0));
  // drawViewHierarchyInRect scales the view into the rectangle.
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(100, 100), false, 1);
  EXPECT_TRUE(root->drawViewHierarchyInRect_afterScreenUpdates(CGRectMake(0, 0, 100, 100), true));
  img = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  EXPECT_TRUE(pixelAt(img, 30, 30).near(255, 0, 0));
  EXPECT_TRUE(pixelAt(img, 90, 90).near(0, 0, 255));
  // Presentation layers are copies of the shown values.
  auto window = TestKit::makeKeyWindow();
  window->addSubview(root);
  EXPECT_EQ(root->layer()->presentationLayer(), root->layer()) << "nothing animates";
  UIView::animateWithDuration_delay_options_animations_completion(1, 0, UIViewAnimationOptionCurveLinear,
                                                                  [&] { root->setAlpha(0); }, nullptr);
  advance(0.5);
  auto shown = root->layer()->presentationLayer();
  EXPECT_NE(shown, root->layer());
  EXPECT_NEAR(shown->opacity(), 0.5, 1e-6);
  EXPECT_EQ(shown->modelLayer(), root->layer());
  shown->setOpacity(0.9f);  // changes nothing of the model
  EXPECT_EQ(root->alpha(), 0);
  // Layer hit tests find the deepest layer under a point.
  EXPECT_EQ(root->layer()->hitTest(CGPointMake(45, 45)), inner->layer());
  EXPECT_EQ(root->layer()->hitTest(CGPointMake(35, 35)), root->layer());
  EXPECT_EQ(root->layer()->hitTest(CGPointMake(5, 5)), nullptr);
}

TEST_F(ContentsTest, TreeDumpsShowWhatDiffersFromAPlainView) {
  auto root = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 100, 50));
  auto child = UIView::alloc()->initWithFrame(CGRectMake(10, 5, 20, 20));
  child->setTag(7);
  child->setAlpha(0.5);
  child->setHidden(true);
  child->setBackgroundColor(UIColor::redColor());
  child->layer()->setCornerRadius(4);
  child->addGestureRecognizer(UITapGestureRecognizer::new_());
  root->addSubview(child);
  root->addSubview(UIImageView::alloc()->initWithFrame(CGRectMake(0, 30, 10, 10)));
  EXPECT_EQ(TestKit::dumpTree(root),
            "UIView (0 0; 100 50)\n"
            "  UIView (10 5; 20 20) tag=7 alpha=0.5 hidden bg=#ff0000ff radius=4 +UITapGestureRecognizer\n"
            "  UIImageView (0 30; 10 10) noninteractive\n");
}

TEST_F(ContentsTest, SnapshotsFailWithoutOrUnlikeTheirGolden) {
  auto view = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 20, 20));
  view->setBackgroundColor(UIColor::redColor());
  const auto dir = std::filesystem::temp_directory_path() / ("sorvel-snapshots-" + std::to_string(getpid()));
  setenv("SORVEL_SNAPSHOT_DIR", dir.c_str(), 1);
  EXPECT_FALSE(TestKit::snapshot(view, "square")) << "no golden yet";
  setenv("SORVEL_UPDATE_SNAPSHOTS", "1", 1);
  EXPECT_TRUE(TestKit::snapshot(view, "square"));
  unsetenv("SORVEL_UPDATE_SNAPSHOTS");
  EXPECT_TRUE(TestKit::snapshot(view, "square"));
  view->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(1, 0.05, 0, 1));
  EXPECT_TRUE(TestKit::snapshot(view, "square")) << "within the tolerance";
  view->setBackgroundColor(UIColor::blueColor());
  EXPECT_FALSE(TestKit::snapshot(view, "square"));
  view->setFrame(CGRectMake(0, 0, 21, 20));
  EXPECT_FALSE(TestKit::snapshot(view, "square")) << "another size";
  unsetenv("SORVEL_SNAPSHOT_DIR");
  std::filesystem::remove_all(dir);
}

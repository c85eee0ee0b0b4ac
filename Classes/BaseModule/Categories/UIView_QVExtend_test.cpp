#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/CALayer.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/UIKit/Header/UIScrollView.h"
#include "Platform/UIKit/Header/UITextField.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

namespace ext = UIView_QVExtend;

Ref<UIView> View(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return UIView::new_()->initWithFrame(CGRectMake(x, y, w, h)); }

int CountTag(const Ref<UIView>& view, NSInteger tag) {
  int n = 0;
  for (const auto& v : view->subviewList()) n += v->tag() == tag;
  return n;
}

bool SameRect(CGRect a, CGRect b) { return CGRectEqualToRect(a, b); }
std::string Str(CGRect r) {
  return "(" + std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + ", " + std::to_string(r.size.width) +
         ", " + std::to_string(r.size.height) + ")";
}

std::vector<float> Locations(const Ref<UIView>& view) {
  std::vector<float> out;
  auto mask = as<CAGradientLayer>(view->layer()->mask());
  if (!mask) return out;
  for (NSUInteger i = 0; i < mask->locations()->count(); ++i)
    out.push_back(as<NSNumber>(mask->locations()->objectAtIndex(i))->floatValue());
  return out;
}

// A view that counts its frame changes.
class CountingView : public UIView {
  NS_CLASS(CountingView, UIView)
 public:
  int sets = 0;
  void setFrame(CGRect frame) override {
    ++sets;
    UIView::setFrame(frame);
  }
};

class ViewDecorationsTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
};

struct Case {
  const char* name;
  std::function<void()> run;
};

TEST_F(ViewDecorationsTest, BordersLinesAndBackgrounds) {
  const std::vector<Case> cases = {
      {"border 4 twice keeps one view, 0 takes it away",
       [] {
         auto v = View(0, 0, 100, 40);
         v->addSubview(View(0, 0, 10, 10));
         ext::setBorderWithColor_style(v, UIColor::redColor(), 4);
         auto border = as<UIImageView>(ext::viewWithTag_recursively(v, ext::kBorderImageTag, false));
         ASSERT_TRUE(border);
         EXPECT_EQ(v->subviewList().front().get(), border.get()) << "behind the others";
         EXPECT_EQ(border->autoresizingMask(), 18u);
         EXPECT_TRUE(border->image());
         ext::setBorderWithColor_style(v, UIColor::blueColor(), 4);
         EXPECT_EQ(CountTag(v, ext::kBorderImageTag), 1);
         ext::setBorderWithColor_style(v, UIColor::blueColor(), 1);
         EXPECT_EQ(CountTag(v, ext::kBorderImageTag), 1);
         ext::setBorderWithColor_style(v, UIColor::blueColor(), 0);
         EXPECT_EQ(CountTag(v, ext::kBorderImageTag), 0);
         EXPECT_EQ(v->subviewList().size(), 1u);
       }},
      {"a second bottom line replaces the first and stays at the bottom",
       [] {
         auto v = View(0, 0, 100, 40);
         ext::makeDefaultUnderLine(v, 10);
         ext::makeDefaultUnderLine(v, 15);
         ASSERT_EQ(CountTag(v, ext::kBottomLineTag), 1);
         auto line = v->viewWithTag(ext::kBottomLineTag);
         EXPECT_TRUE(SameRect(line->frame(), CGRectMake(15, 39, 85, 1))) << Str(line->frame());
         EXPECT_EQ(line->autoresizingMask(), 10u);
         v->setFrame(CGRectMake(0, 0, 200, 60));
         EXPECT_TRUE(SameRect(line->frame(), CGRectMake(15, 59, 185, 1))) << Str(line->frame());
       }},
      {"top line 1 point; with a colour one device pixel",
       [] {
         auto v = View(0, 0, 100, 40);
         ext::makeDefaultUpLine(v, 5);
         auto line = v->viewWithTag(ext::kTopLineTag);
         EXPECT_TRUE(SameRect(line->frame(), CGRectMake(5, 0, 95, 1))) << Str(line->frame());
         EXPECT_EQ(line->autoresizingMask(), 34u);
         TestKit::useProfile("iphone6");  // scale 2
         ext::makeDefaultUpLineWithColor(v, UIColor::blackColor());
         EXPECT_EQ(CountTag(v, ext::kTopLineTag), 1);
         EXPECT_DOUBLE_EQ(v->viewWithTag(ext::kTopLineTag)->frame().size.height, 0.5);
         ext::makeDefaultUnderLineWithColor(v, UIColor::blackColor());
         EXPECT_TRUE(SameRect(v->viewWithTag(ext::kBottomLineTag)->frame(), CGRectMake(0, 39.5, 100, 0.5)));
       }},
      {"vertical line and stretched backgrounds",
       [] {
         auto v = View(0, 0, 100, 40);
         v->setBackgroundColor(UIColor::redColor());
         ext::makeDefaultVerticalLine_lineColor(v, CGRectMake(50, 5, 1, 30), UIColor::grayColor());
         ext::makeDefaultVerticalLine_lineColor(v, CGRectMake(60, 5, 1, 30), UIColor::grayColor());
         ASSERT_EQ(CountTag(v, ext::kVerticalLineTag), 1);
         EXPECT_EQ(v->viewWithTag(ext::kVerticalLineTag)->autoresizingMask(), 21u);
         ext::makeUpperGrayBackgroundView(v);
         auto back = as<UIImageView>(v->subviewList().front());
         ASSERT_TRUE(back);
         EXPECT_TRUE(back->image()) << "the bundle's picture";
         EXPECT_TRUE(SameRect(back->frame(), v->bounds()));
         EXPECT_EQ(back->autoresizingMask(), 18u);
         CGFloat r = 0, g = 0, b = 0, a = 1;
         v->backgroundColor()->getRed_green_blue_alpha(&r, &g, &b, &a);
         EXPECT_EQ(a, 0) << "clear behind the picture";
         ext::addStretchableBackgroundImage_leftCapWidth_topCapWidth(v, "no_such_picture"_ns, 1, 1);
         EXPECT_FALSE(as<UIImageView>(v->subviewList().front())->image()) << "a missing picture: no image";
       }},
      {"removeAllSubviews",
       [] {
         auto v = View(0, 0, 10, 10);
         for (int i = 0; i < 3; ++i) v->addSubview(View(0, 0, 1, 1));
         ext::removeAllSubviews(v);
         EXPECT_TRUE(v->subviewList().empty());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
  }
}

// Corners and arrows keep to their edges as the view is resized.
TEST_F(ViewDecorationsTest, AutoresizingAfterAResize) {
  auto v = View(0, 0, 200, 50);
  ext::addRoundTopCorner(v);
  ext::makeRightArrowImageWithEdgeInset(v, UIEdgeInsets{10, 0, 0, 12});
  ext::makeDefaultUpLine(v, 0);
  ext::makeDefaultUnderLine(v, 0);
  ext::makeDefaultVerticalLine_lineColor(v, CGRectMake(100, 0, 1, 50), UIColor::grayColor());
  ext::makeNormalGrayBackgroundView(v);
  ext::setBorderWithColor_style(v, UIColor::grayColor(), 15);
  const auto& subs = v->subviewList();
  Ref<UIView> left, right, arrow;
  for (const auto& s : subs) {
    if (s->autoresizingMask() == 36) left = s;
    if (s->autoresizingMask() == 33) right = s;
    if (s->autoresizingMask() == 41) arrow = s;
  }
  ASSERT_TRUE(left && right && arrow);
  EXPECT_TRUE(SameRect(left->frame(), CGRectMake(0, 0, 8, 8))) << Str(left->frame());
  EXPECT_TRUE(SameRect(right->frame(), CGRectMake(192, 0, 8, 8))) << Str(right->frame());
  // y = top + (height - top - bottom - image height) / 2
  EXPECT_TRUE(SameRect(arrow->frame(), CGRectMake(200 - 12 - 8, 10 + (50 - 10 - 13) / 2.0, 8, 13))) << Str(arrow->frame());

  v->setFrame(CGRectMake(0, 0, 300, 80));
  struct {
    const char* what;
    Ref<UIView> view;
    CGRect expected;
  } const after[] = {
      {"left corner (36)", left, CGRectMake(0, 0, 8, 8)},
      {"right corner (33)", right, CGRectMake(292, 0, 8, 8)},
      // Flexible margins share the growth by their sizes (23.5 : 13.5).
      {"arrow (41)", arrow, CGRectMake(280, 23.5 + 30 * 23.5 / 37, 8, 13)},
      {"top line (34)", v->viewWithTag(ext::kTopLineTag), CGRectMake(0, 0, 300, 1)},
      {"bottom line (10)", v->viewWithTag(ext::kBottomLineTag), CGRectMake(0, 79, 300, 1)},
      {"vertical line (21)", v->viewWithTag(ext::kVerticalLineTag), CGRectMake(100 + 100 * 100.0 / 199, 0, 1, 80)},
      {"border (18)", v->viewWithTag(ext::kBorderImageTag), CGRectMake(0, 0, 300, 80)},
  };
  for (const auto& a : after) {
    const CGRect f = a.view->frame(), e = a.expected;
    EXPECT_TRUE(std::abs(f.origin.x - e.origin.x) < 1e-6 && std::abs(f.origin.y - e.origin.y) < 1e-6 &&
                std::abs(f.size.width - e.size.width) < 1e-6 && std::abs(f.size.height - e.size.height) < 1e-6)
        << a.what << " " << Str(f);
  }
}

TEST_F(ViewDecorationsTest, GradientMasks) {
  auto v = View(0, 0, 100, 40);
  ext::gradientMaskTopBottom(v, 20);
  EXPECT_EQ(Locations(v), (std::vector<float>{0, 0.5f, 0.5f, 1})) << "half the height: no opaque band";
  auto mask = as<CAGradientLayer>(v->layer()->mask());
  ext::gradientMaskLeftRight(v, 10);
  EXPECT_EQ(v->layer()->mask().get(), mask.get()) << "a gradient mask is reused";
  EXPECT_EQ(Locations(v), (std::vector<float>{0, 0.1f, 0.9f, 1}));
  EXPECT_EQ(mask->startPoint().x, 0);
  EXPECT_EQ(mask->endPoint().x, 1);
  v->setFrame(CGRectMake(0, 0, 200, 80));
  ext::realignGradientMask(v);
  EXPECT_TRUE(SameRect(mask->frame(), CGRectMake(0, 0, 200, 80)));
  EXPECT_FALSE(mask->animationForKey("bounds"_ns)) << "no animation";

  auto unsized = View(0, 0, 0, 0);
  ext::gradientMaskTopBottom(unsized, 10);
  EXPECT_EQ(Locations(unsized), (std::vector<float>{0, 0, 1, 1})) << "no NaN before layout";

  auto plain = View(0, 0, 10, 10);
  plain->layer()->setMask(CALayer::layer());
  ext::gradientVerticalMaskWithTopAlpha_bottomAlpha(plain, 0.2, 1);
  ASSERT_TRUE(as<CAGradientLayer>(plain->layer()->mask())) << "another mask is replaced";
  EXPECT_EQ(Locations(plain), (std::vector<float>{0, 1}));
}

TEST_F(ViewDecorationsTest, GeometryAndSearch) {
  auto v = View(0, 0, 5, 5);
  ext::qvAlignedSetCenter(v, CGPointMake(10, 10));
  EXPECT_TRUE(SameRect(v->frame(), CGRectMake(8, 8, 5, 5))) << "7.5 rounds away from zero";
  ext::qvMoveToHorizontalX(v, 3.4);
  EXPECT_TRUE(SameRect(v->frame(), CGRectMake(3, 8, 5, 5)));
  ext::qvMoveView(v, CGSizeMake(2, -1));
  EXPECT_TRUE(SameRect(v->frame(), CGRectMake(5, 7, 5, 5)));
  EXPECT_EQ(ext::qvBottomRightPoint(v).x, 10);
  EXPECT_EQ(ext::qvBottomRightPoint(v).y, 12);
  EXPECT_EQ(UIView_QVPosition::qvX1(v), 10);

  auto counting = CountingView::new_();
  counting->initWithFrame(CGRectMake(4, 4, 10, 10));
  const int before = counting->sets;
  ext::qvSetLocation(counting, CGPointMake(4, 4));
  EXPECT_EQ(counting->sets, before) << "an unchanged location sets nothing";
  ext::qvSetLocation(counting, CGPointMake(5, 4));
  EXPECT_EQ(counting->sets, before + 1);

  // Tag depth.
  auto root = View(0, 0, 100, 100);
  auto child = View(0, 0, 50, 50), grandchild = View(0, 0, 10, 10);
  root->addSubview(child);
  child->addSubview(grandchild);
  grandchild->setTag(7);
  EXPECT_FALSE(ext::viewWithTag_recursively(root, 7, false));
  EXPECT_EQ(ext::viewWithTag_recursively(root, 7, true).get(), grandchild.get());
  root->setTag(7);
  EXPECT_EQ(ext::viewWithTag_recursively(root, 7, true).get(), root.get()) << "the receiver itself";

  // Scroll-to-top stops at a scroll view.
  auto outer = UIScrollView::new_()->initWithFrame(CGRectMake(0, 0, 50, 50));
  auto inner = UIScrollView::new_()->initWithFrame(CGRectMake(0, 0, 10, 10));
  outer->addSubview(inner);
  auto holder = View(0, 0, 100, 100);
  holder->addSubview(outer);
  ext::enableAllScrollsToTop(holder, false);
  EXPECT_FALSE(outer->scrollsToTop());
  EXPECT_TRUE(inner->scrollsToTop()) << "not into a scroll view's own subviews";

  // The focused field.
  auto window = TestKit::makeKeyWindow();
  auto form = View(0, 0, 300, 300);
  window->addSubview(form);
  EXPECT_FALSE(ext::qvExtendGetActiveView(form));
  auto field = UITextField::new_()->initWithFrame(CGRectMake(10, 100, 200, 30));
  auto box = View(0, 50, 300, 200);
  box->addSubview(field);
  form->addSubview(box);
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_EQ(ext::qvExtendGetActiveView(form).get(), field.get());
}

TEST_F(ViewDecorationsTest, SnapshotOfARectangle) {
  TestKit::useProfile("iphone6");
  auto v = View(0, 0, 40, 40);
  v->setBackgroundColor(UIColor::whiteColor());
  auto red = View(20, 10, 20, 10);
  red->setBackgroundColor(UIColor::redColor());
  v->addSubview(red);
  auto shot = ext::qvScreenShotWithRect(v, CGRectMake(20, 10, 20, 10));
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->size().width, 20);
  EXPECT_EQ(shot->size().height, 10);
  EXPECT_EQ(shot->scale(), 2);
  EXPECT_TRUE(TestKit::pixelAt(shot, 1, 1).near(255, 0, 0));
  EXPECT_TRUE(TestKit::pixelAt(shot, 38, 18).near(255, 0, 0));
  auto whole = ext::qvScreenShot(v);
  EXPECT_TRUE(TestKit::pixelAt(whole, 2, 2).near(255, 255, 255));
  // The rectangle's content lands at the offset, at scale 1.
  auto offset = ext::qvScreenShotWithRect_offset_useDefaultScale(v, CGRectMake(0, 0, 40, 20), CGPointMake(5, 5), false);
  EXPECT_EQ(offset->scale(), 1);
  EXPECT_EQ(offset->size().width, 45);
  EXPECT_EQ(offset->size().height, 25);
  EXPECT_EQ(TestKit::pixelAt(offset, 2, 2).a, 0) << "the offset band stays transparent";
  EXPECT_TRUE(TestKit::pixelAt(offset, 6, 6).near(255, 255, 255));
  EXPECT_TRUE(TestKit::pixelAt(offset, 26, 16).near(255, 0, 0));
}

// A panel dressed with every decoration, per profile.
TEST_F(ViewDecorationsTest, DressedPanelPicture) {
  const std::string dir = std::string(SORVEL_BINARY_DIR) + "/snapshots/base";
  std::filesystem::create_directories(dir);
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    auto screen = View(0, 0, 320, 260);
    screen->setBackgroundColor(UIColor::whiteColor());
    auto panel = View(20, 20, 280, 220);
    panel->setBackgroundColor(UIColor::colorWithWhite_alpha(0.97, 1));
    screen->addSubview(panel);
    ext::setBorderWithColor_style(panel, UIColor::grayColor(), 15);
    ext::addRoundTopCorner(panel);
    ext::makeDefaultShadow(panel);
    const char* rows[] = {"upper", "middle", "lower"};
    for (int i = 0; i < 3; ++i) {
      auto cell = View(10, 40 + 44.0 * i, 260, 44);
      panel->addSubview(cell);
      if (i == 0) ext::makeUpperGrayBackgroundView(cell);
      if (i == 1) ext::makeMiddleGrayBackgroundView(cell);
      if (i == 2) ext::makeLowerGrayBackgroundView(cell);
      ext::makeRightArrowImageWithEdgeInset(cell, UIEdgeInsets{0, 0, 0, 10});
      (void)rows[i];
    }
    ext::makeDefaultUpLine(panel, 10);
    ext::makeDefaultUnderLineWithColor(panel, UIColor::darkGrayColor());
    ext::createLineWithRect_borderColor_andStorkeColor(panel, CGRectMake(10, 190, 260, 2), UIColor::blackColor(),
                                                       UIColor::whiteColor());
    auto image = renderView(screen, UIScreen::mainScreen()->scale());
    ASSERT_TRUE(image);
    UIImagePNGRepresentation(image)->writeToFile_atomically(
        NSString::fromUTF8((dir + "/panel-" + profile + ".png").c_str()), true);
    const CGFloat s = image->scale();
    // Inside the rounded corner the screen's white shows.
    EXPECT_TRUE(TestKit::pixelAt(image, int(20.5 * s), int(20.5 * s)).near(255, 255, 255));
  }
}

}  // namespace

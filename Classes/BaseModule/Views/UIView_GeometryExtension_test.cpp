#include "Classes/BaseModule/Views/Header/UIView_GeometryExtension.h"

#include <gtest/gtest.h>

#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UILabel.h"

namespace {

namespace ge = UIView_GeometryExtension;

class GeometryExtensionTest : public TestKit::UITestCase {};

Ref<UIView> ViewAt(CGRect r) { return UIView::new_()->initWithFrame(r); }

TEST_F(GeometryExtensionTest, FrameSettersChangeOneComponent) {
  struct Case {
    const char* name;
    void (*set)(const Ref<UIView>&);
    CGRect expected;
  } cases[] = {
      {"right", [](const Ref<UIView>& v) { ge::setRight(v, 300); }, {200, 20, 100, 40}},
      {"bottom", [](const Ref<UIView>& v) { ge::setBottom(v, 300); }, {10, 260, 100, 40}},
      {"left", [](const Ref<UIView>& v) { ge::setLeft(v, 5); }, {5, 20, 100, 40}},
      {"top", [](const Ref<UIView>& v) { ge::setTop(v, 7); }, {10, 7, 100, 40}},
      {"width", [](const Ref<UIView>& v) { ge::setWidth(v, 50); }, {10, 20, 50, 40}},
      {"height", [](const Ref<UIView>& v) { ge::setHeight(v, 90); }, {10, 20, 100, 90}},
      {"origin", [](const Ref<UIView>& v) { ge::setOrigin(v, {1, 2}); }, {1, 2, 100, 40}},
      {"size", [](const Ref<UIView>& v) { ge::setSize(v, {3, 4}); }, {10, 20, 3, 4}},
      {"x is the centre", [](const Ref<UIView>& v) { ge::setX(v, 100); }, {50, 20, 100, 40}},
      {"y is the centre", [](const Ref<UIView>& v) { ge::setY(v, 100); }, {10, 80, 100, 40}},
  };
  for (const auto& c : cases) {
    auto v = ViewAt(CGRectMake(10, 20, 100, 40));
    c.set(v);
    EXPECT_TRUE(CGRectEqualToRect(v->frame(), c.expected)) << c.name;
  }
}

TEST_F(GeometryExtensionTest, ReadersAndBounds) {
  auto v = ViewAt(CGRectMake(10, 20, 100, 40));
  EXPECT_EQ(ge::x(v), 60);
  EXPECT_EQ(ge::y(v), 40);
  EXPECT_EQ(ge::left(v), 10);
  EXPECT_EQ(ge::top(v), 20);
  EXPECT_EQ(ge::right(v), 110);
  EXPECT_EQ(ge::bottom(v), 60);
  v->setBounds(CGRectMake(5, 6, 100, 40));
  ge::setBoundsWidth(v, 80);
  EXPECT_TRUE(CGRectEqualToRect(v->bounds(), CGRectMake(5, 6, 80, 40)));
  ge::setBoundsHeight(v, 30);
  EXPECT_TRUE(CGRectEqualToRect(v->bounds(), CGRectMake(5, 6, 80, 30)));
  EXPECT_TRUE(CGRectEqualToRect(ge::contentBounds(v), CGRectMake(0, 0, 80, 30)));
  EXPECT_EQ(ge::contentCenter(v).x, 40);
  EXPECT_EQ(ge::contentCenter(v).y, 15);
}

TEST_F(GeometryExtensionTest, SearchesVisitTheReceiverFirstThenDepthFirst) {
  auto root = ViewAt(CGRectZero);
  Ref<UIView> a = ViewAt(CGRectZero);
  Ref<UIView> a1 = UILabel::new_()->initWithFrame(CGRectZero);
  Ref<UIView> b = UILabel::new_()->initWithFrame(CGRectZero);
  root->addSubview(a);
  a->addSubview(a1);
  root->addSubview(b);
  a1->setTag(7);
  b->setTag(7);
  root->setTag(7);
  EXPECT_EQ(ge::viewMatchingPredicate(root, [](const Ref<UIView>& v) { return v->tag() == 7; }).get(), root.get());
  EXPECT_EQ(ge::viewMatchingPredicate(root, [](const Ref<UIView>& v) { return v->tag() == 9; }), nullptr);
  EXPECT_EQ(ge::viewWithTag_type(root, 7, UILabel::class_()).get(), a1.get());
  EXPECT_EQ(ge::viewOfType(root, UILabel::class_()).get(), a1.get());
  auto tagged = ge::viewsWithTag(root, 7);
  ASSERT_EQ(tagged->count(), 3u);
  EXPECT_EQ(tagged->objectAtIndex(1).get(), a1.get());
  EXPECT_EQ(ge::viewsWithTag_type(root, 7, UILabel::class_())->count(), 2u);
  EXPECT_EQ(ge::viewsOfType(a1, UIView::class_())->count(), 1u);  // the receiver alone
  EXPECT_EQ(ge::viewsOfType(a1, UIScrollView::class_())->count(), 0u);
  EXPECT_EQ(ge::firstResponder(root), nullptr);
}

TEST_F(GeometryExtensionTest, CurveOptions) {
  struct Case {
    NSInteger curve;
    UIViewAnimationOptions options;
  } cases[] = {{0, UIViewAnimationOptionCurveEaseInOut}, {1, UIViewAnimationOptionCurveEaseIn},
               {2, UIViewAnimationOptionCurveEaseOut},   {3, UIViewAnimationOptionCurveLinear},
               {4, 0},                                   {-1, 0}};
  for (const auto& c : cases) EXPECT_EQ(ge::animationOptionsForCurve(c.curve), c.options) << c.curve;
}

TEST_F(GeometryExtensionTest, LayerShortcuts) {
  auto v = ViewAt(CGRectMake(0, 0, 50, 30));
  ge::setCornerRadius_borderWidth_borderColor(v, 4, 2, UIColor::redColor());
  EXPECT_TRUE(v->layer()->masksToBounds());
  EXPECT_EQ(v->layer()->cornerRadius(), 4);
  EXPECT_EQ(v->layer()->borderWidth(), 2);
  ge::setShadowOffset_radius_opacity(v, CGSizeMake(0, 2), 3, 0.5);
  EXPECT_FALSE(v->layer()->masksToBounds());
  EXPECT_EQ(v->layer()->shadowOpacity(), 0.5f);
  auto other = CALayer::layer();
  v->layer()->addSublayer(other);
  ge::setGradientBackgroundWithStartColor_endColor(v, UIColor::whiteColor(), UIColor::blackColor());
  ASSERT_EQ(v->layer()->sublayerList().size(), 2u);
  EXPECT_TRUE(isKind<CAGradientLayer>(v->layer()->sublayerList()[0]));
  auto image = ge::getViewScreenImage(v);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->scale(), 1);
  EXPECT_EQ(image->size().width, 50);
}

// Records the fly-out's reports.
class FlyOutListener : public NSObject {
  NS_CLASS(FlyOutListener, NSObject)
 public:
  int starts = 0;
  std::vector<bool> stops;
  void began() { ++starts; }
  void ended(const id& finished) { stops.push_back(std::static_pointer_cast<NSNumber>(finished)->boolValue()); }
  static void registerMethods(NSMethodTable& t) {
    t.add("began", &FlyOutListener::began);
    t.add("ended:", &FlyOutListener::ended);
  }
};

TEST_F(GeometryExtensionTest, FlyOutReports) {
  auto window = TestKit::makeKeyWindow();
  std::vector<std::string> heard;
  std::vector<bool> stopFlags;
  auto center = NSNotificationCenter::defaultCenter();
  auto o1 = center->addObserverForName_object_queue_usingBlock(
      NSString::fromUTF8(ge::kAnimationDidStartNotification), nullptr, nullptr,
      [&](const Ref<NSNotification>&) { heard.push_back("start"); });
  auto o2 = center->addObserverForName_object_queue_usingBlock(
      NSString::fromUTF8(ge::kAnimationDidStopNotification), nullptr, nullptr, [&](const Ref<NSNotification>& n) {
        heard.push_back("stop");
        stopFlags.push_back(std::static_pointer_cast<NSNumber>(n->object())->boolValue());
      });

  // Without a delegate: the start at once, the stop when the fade ends.
  auto v = ViewAt(CGRectMake(0, 0, 50, 50));
  window->addSubview(v);
  ge::flyOut_delegate_startSelector_stopSelector(v, 0.5, nullptr, SEL(), SEL());
  EXPECT_EQ(heard, std::vector<std::string>{"start"});
  TestKit::advance(0.4);
  EXPECT_EQ(heard.size(), 1u);
  TestKit::advance(0.2);
  EXPECT_EQ(heard, (std::vector<std::string>{"start", "stop"}));
  EXPECT_EQ(stopFlags, std::vector<bool>{true});
  EXPECT_EQ(v->alpha(), 0);
  EXPECT_EQ(v->superview().get(), window.get());

  // A delegate with the selectors hears them instead; one with neither
  // hears nothing, and the view fades all the same.
  heard.clear();
  auto listener = FlyOutListener::new_();
  auto w = ViewAt(CGRectMake(0, 0, 50, 50));
  window->addSubview(w);
  ge::flyOut_delegate_startSelector_stopSelector(w, 0.3, listener, SEL("began"), SEL("ended:"));
  EXPECT_EQ(listener->starts, 1);
  TestKit::advance(0.4);
  EXPECT_EQ(listener->stops, std::vector<bool>{true});
  auto deaf = NSObject::new_();
  auto u = ViewAt(CGRectMake(0, 0, 50, 50));
  window->addSubview(u);
  ge::flyOut_delegate_startSelector_stopSelector(u, 0.3, deaf, SEL(), SEL());
  TestKit::advance(0.4);
  EXPECT_EQ(u->alpha(), 0);
  EXPECT_TRUE(heard.empty());
  center->removeObserver(o1);
  center->removeObserver(o2);
}

}  // namespace

#include <gtest/gtest.h>

#include <vector>

#include "Classes/Reader/Viewer/Media/Header/QVCodeBrowser.h"
#include "Classes/Reader/Viewer/Media/Header/QVGifView.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Classes/Reader/Viewer/Media/MediaFixtures_test.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

Ref<UIImage> Picture(double w, double h) {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(w, h), true, 1);
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

::testing::AssertionResult Frame(const Ref<UIView>& v, double x, double y, double w, double h) {
  const CGRect f = v->frame();
  if (f.origin.x == x && f.origin.y == y && f.size.width == w && f.size.height == h)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "frame (" << f.origin.x << ", " << f.origin.y << ", " << f.size.width << ", "
                                       << f.size.height << ") not (" << x << ", " << y << ", " << w << ", " << h << ")";
}

class Owner : public NSObject, public QVGifViewDelegate {
  NS_CLASS(Owner, NSObject)
 public:
  int finished = 0;
  bool animatingThen = false;
  Weak<QVGifView> view;
  void animationDidFinish() override {
    ++finished;
    if (auto v = view.lock()) animatingThen = v->isAnimating();
  }
};

class GifViewTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    TestKit::UITestCase::SetUp();
    media_test::UseAppBundle();
    window = TestKit::makeKeyWindow();
    gif = QVGifView::alloc()->initWithFrame(CGRectMake(0, 0, 50, 50));
    window->addSubview(gif);
    owner = Owner::new_();
    owner->view = gif;
    gif->setDelegate(Weak<QVGifViewDelegate>(owner));
    for (int i = 0; i < 3; ++i) frames.push_back(Picture(10 + i, 10));
    gif->setAnimationImages(NSArray::of({frames[0], frames[1], frames[2]}));
    gif->setAnimationDuration(NSArray::of({box(0.1), box(0.3), box(0.2)}));
    gif->setTotalTime(0.6);
  }
  // The frame index on show, -1 for none.
  int shown() const {
    id c = gif->layer()->presentation().contents;
    for (size_t i = 0; i < frames.size(); ++i)
      if (c == id(frames[i]->CGImage())) return static_cast<int>(i);
    return -1;
  }
  Ref<UIWindow> window;
  Ref<QVGifView> gif;
  Ref<Owner> owner;
  std::vector<Ref<UIImage>> frames;
};

TEST_F(GifViewTest, FramesChangeAtTheirKeyTimes) {
  EXPECT_EQ(gif->animationRepeatCount(), QVGifView::kEndlessRepeats);
  for (NSInteger n : {0, -3}) {
    gif->setAnimationRepeatCount(n);
    EXPECT_EQ(gif->animationRepeatCount(), 100000);
  }
  gif->setAnimationRepeatCount(2);
  gif->startAnimating();
  EXPECT_TRUE(gif->isAnimating());
  auto anim = as<CAKeyframeAnimation>(gif->layer()->animationForKey("gifAnimation"_ns));
  ASSERT_TRUE(anim);
  ASSERT_EQ(anim->keyTimes()->count(), 3u);
  EXPECT_FLOAT_EQ(anim->keyTimes()->objectAtIndexAs<NSNumber>(1)->floatValue(), 0.1f / 0.6f);
  EXPECT_FLOAT_EQ(anim->keyTimes()->objectAtIndexAs<NSNumber>(2)->floatValue(), 0.4f / 0.6f);
  struct Step {
    double after;
    int frame;
  } steps[] = {{0.05, 0}, {0.1, 1}, {0.25, 1}, {0.1, 2}, {0.15, 0}, {0.1, 1}};
  for (const auto& s : steps) {
    TestKit::advance(s.after);
    EXPECT_EQ(shown(), s.frame) << TestKit::now();
  }
  // Two passes: the second ends at 1.2 s, clears and tells, still animating.
  TestKit::advance(0.5);
  EXPECT_EQ(owner->finished, 1);
  EXPECT_TRUE(owner->animatingThen);
  EXPECT_EQ(shown(), -1);
}

TEST_F(GifViewTest, PauseAndResumeContinueInPlace) {
  gif->startAnimating();
  TestKit::advance(0.15);  // frame 1, 0.05 s in
  for (int round = 0; round < 2; ++round) {
    gif->pauseAnimating();
    EXPECT_TRUE(gif->isPaused());
    EXPECT_FALSE(gif->isAnimating());
    gif->pauseAnimating();  // a second pause changes nothing
    TestKit::advance(5);
    EXPECT_EQ(shown(), 1) << round;
    gif->resumeAnimating();
    EXPECT_TRUE(gif->isAnimating());
    EXPECT_EQ(shown(), 1) << round;
  }
  gif->resumeAnimating();  // not paused: nothing
  TestKit::advance(0.24);
  EXPECT_EQ(shown(), 1);
  TestKit::advance(0.02);
  EXPECT_EQ(shown(), 2);
  // Stopped early: no finish.
  gif->stopAnimating();
  TestKit::advance(1);
  EXPECT_EQ(owner->finished, 0);
  EXPECT_FALSE(gif->isAnimating());
  EXPECT_FALSE(gif->isPaused());
  EXPECT_EQ(gif->layer()->contents(), nullptr);
  EXPECT_FALSE(gif->layer()->hasAnimations());
}

class CodeBrowserTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    TestKit::UITestCase::SetUp();
    media_test::UseAppBundle();
    media_test::UseAppBundle();
  }
  Ref<QVCodeBrowser> onPage(CGRect box, CGSize max) {
    auto b = QVCodeBrowser::alloc()->initWithFrame(box);
    b->setOldFrame(box);
    b->setMaxSize(max);
    return b;
  }
};

TEST_F(CodeBrowserTest, OpensToTheViewsSizeWithMargins) {
  struct Case {
    const char* profile;
    double hp, vp, strip;
  } cases[] = {{"iphone6plus", 20, 30, 20}, {"ipad", 40, 60, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    TestKit::useProfile(c.profile);
    const CGSize max = CGSizeMake(414, 736);
    auto b = onPage(CGRectMake(20, 100, 374, 120), max);
    EXPECT_EQ(b->scrollView()->alpha(), 0);
    EXPECT_TRUE(Frame(b->rightMask(), 374 - c.strip, 0, c.strip, 120));
    const CGRect icon = b->iconView()->frame();
    EXPECT_EQ(icon.origin.x + icon.size.width, 379);
    EXPECT_EQ(icon.origin.y + icon.size.height, 127);
    EXPECT_TRUE(CGRectEqualToRect(b->triggerRect(), CGRectInset(icon, -10, -10)));

    // nil leaves the layout as it was.
    const CGRect before = b->codeImageView()->frame();
    b->setCodeImage(nullptr);
    EXPECT_TRUE(CGRectEqualToRect(b->codeImageView()->frame(), before));

    // A wide block: scrolls across with a margin each side.
    b->setCodeImage(Picture(900, 120));
    EXPECT_EQ(b->scrollView()->contentSize().width, 900 + 2 * c.hp);
    EXPECT_EQ(b->scrollView()->contentSize().height, 736);
    EXPECT_TRUE(Frame(b->codeImageView(), 0, std::trunc((736 - 120) * 0.5) - c.vp, 900 + 2 * c.hp, 120 + 2 * c.vp));
    // On the page the code's corner sits at the browser's corner.
    b->setFrame(CGRectMake(20, 100, 374, 120));
    EXPECT_EQ(b->scrollContent()->frame().origin.x, -c.hp);
    EXPECT_EQ(b->scrollContent()->frame().origin.y, -(std::trunc((736 - 120) * 0.5) - c.vp) - c.vp);
    b->setFrame(CGRectMake(0, 0, 414, 736));
    EXPECT_EQ(b->scrollContent()->frame().origin.x, 0);
    EXPECT_EQ(b->scrollContent()->frame().origin.y, 0);
    b->showCode();
    EXPECT_EQ(b->scrollView()->alpha(), 1);
    EXPECT_TRUE(b->scrollView()->showsHorizontalScrollIndicator());

    // A small one is centred in content of exactly the view's size.
    b->setCodeImage(Picture(200, 100));
    EXPECT_EQ(b->scrollView()->contentSize().width, 414);
    EXPECT_EQ(b->scrollView()->contentSize().height, 736);
    EXPECT_TRUE(Frame(b->codeImageView(), 107 - c.hp, 318 - c.vp, 200 + 2 * c.hp, 100 + 2 * c.vp));
    b->hideCode();
    EXPECT_EQ(b->scrollView()->alpha(), 0);
  }
}

TEST_F(CodeBrowserTest, MarkersAndTurnedView) {
  TestKit::useProfile("iphone6plus");
  auto b = onPage(CGRectMake(0, 0, 300, 80), CGSizeMake(414, 736));
  b->hideMarker();
  EXPECT_TRUE(b->rightMask()->isHidden());
  EXPECT_TRUE(b->iconView()->isHidden());
  b->showMarker();
  EXPECT_FALSE(b->iconView()->isHidden());
  EXPECT_EQ(b->iconView()->alpha(), 1);
  // A quarter turn swaps the view's sides.
  b->setTransform(CGAffineTransformMakeRotation(M_PI / 2));
  b->setCodeImage(Picture(200, 100));
  EXPECT_NEAR(b->scrollView()->contentSize().width, 736, 1e-6);
  EXPECT_NEAR(b->scrollView()->contentSize().height, 414, 1e-6);
}

}  // namespace

#include "Classes/BaseModule/Controls/Header/QVHelpView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Classes/BaseModule/Categories/Localized.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

class HelpViewTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
  // The paged help over a window, set up with the bundle's reading pages.
  Ref<QVHelpView> Show(int* closes = nullptr) {
    window_ = TestKit::makeKeyWindow();
    auto help = QVHelpView::loadFromInterfaceFile();
    EXPECT_TRUE(help);
    if (!help) return nullptr;
    help->setImageNamePrefix("intro_reading"_ns);
    if (closes) help->setCloseBlock([closes] { ++*closes; });
    window_->addSubview(help);
    help->setup();
    return help;
  }
  static void ScrollTo(const Ref<QVHelpView>& help, double pages) {
    help->scrollView()->setContentOffset(CGPointMake(help->frame().size.width * pages, 0));
  }
  Ref<UIWindow> window_;
};

TEST_F(HelpViewTest, PagesAreOneMoreThanTheDots) {
  auto help = Show();
  ASSERT_TRUE(help);
  const CGFloat w = help->bounds().size.width, h = help->bounds().size.height;
  const auto& pages = help->scrollView()->subviewList();
  ASSERT_EQ(pages.size(), 4u);
  for (size_t k = 0; k < pages.size(); ++k) {
    auto page = as<UIImageView>(pages[k]);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->frame(), CGRectMake(w * k, 0, w, h));
    EXPECT_TRUE(page->image()) << "intro_reading_iPhone_0" << k + 1;
    EXPECT_EQ(page->contentMode(), UIViewContentModeScaleAspectFill);
  }
  EXPECT_EQ(help->scrollView()->contentSize(), CGSizeMake(4 * w, h));
  EXPECT_EQ(help->fixedPage(), -1) << "made from its file";
  EXPECT_FALSE(help->bgView()->isHidden());
}

TEST_F(HelpViewTest, PageNamesByDevice) {
  struct Case {
    const char* profile;
    bool landscape;
    NSInteger page;
    const char* name;
  };
  const Case cases[] = {
      {"iphone6", false, 1, "p_iPhone_01"}, {"iphone6", true, 2, "p_iPhone_02"},
      {"ipad", false, 3, "p_iPadA_03"},     {"ipad", true, 1, "p_iPadB_01"},
      {"iphone6", false, 10, "p_iPhone_010"},
  };
  for (const Case& c : cases) {
    TestKit::useProfile(c.profile);
    auto help = QVHelpView::alloc()->initWithFrame(CGRectMake(0, 0, 100, 100));
    help->setImageNamePrefix("p"_ns);
    EXPECT_EQ(help->imageNameForPage(c.page, c.landscape)->utf8(), c.name);
  }
}

TEST_F(HelpViewTest, ScrollingFollowsHalfPagesAndClosesOncePastTheLast) {
  int closes = 0;
  auto help = Show(&closes);
  ASSERT_TRUE(help);
  struct Step {
    double pages;
    NSInteger dot;
  };
  const Step steps[] = {{0.4, 0}, {0.5, 1}, {1.49, 1}, {1.5, 2}, {2.4, 2}};
  for (const Step& s : steps) {
    ScrollTo(help, s.pages);
    EXPECT_EQ(help->pageControl()->currentPage(), s.dot) << s.pages;
    EXPECT_TRUE(help->bgView()->isHidden()) << "the backdrop goes with the first scroll";
  }
  EXPECT_FALSE(help->willRemove());
  ScrollTo(help, 2.6);
  EXPECT_TRUE(help->willRemove());
  ScrollTo(help, 3.0);
  ScrollTo(help, 2.7);
  ScrollTo(help, 3.0);
  TestKit::advance(0.19);
  EXPECT_EQ(closes, 0) << "still fading";
  EXPECT_TRUE(help->superview());
  TestKit::advance(0.05);
  EXPECT_EQ(closes, 1) << "one fade however far the scroll goes";
  EXPECT_FALSE(help->superview());
  EXPECT_DOUBLE_EQ(help->alpha(), 0);
}

TEST_F(HelpViewTest, WithoutACloseBlockDismissalOnlyRemoves) {
  auto help = Show();
  ASSERT_TRUE(help);
  ScrollTo(help, 3);
  TestKit::advance(0.3);
  EXPECT_FALSE(help->superview());
}

TEST_F(HelpViewTest, ZeroWidthFollowsNoPageAndNeverCloses) {
  auto help = QVHelpView::alloc()->initWithFrame(CGRectZero);
  auto scroll = UIScrollView::alloc()->initWithFrame(CGRectZero);
  auto dots = UIPageControl::alloc()->initWithFrame(CGRectZero);
  dots->setNumberOfPages(0);  // zero pages: page 0 would be past the last
  help->setScrollView(scroll);
  help->setPageControl(dots);
  int closes = 0;
  help->setCloseBlock([&] { ++closes; });
  help->setup();
  EXPECT_EQ(scroll->subviewList().size(), 1u);
  scroll->setContentOffset(CGPointMake(50, 0));
  EXPECT_EQ(dots->currentPage(), 0);
  EXPECT_FALSE(help->willRemove());
  TestKit::advance(0.5);
  EXPECT_EQ(closes, 0);
}

TEST_F(HelpViewTest, RotationReturnsToThePageAtTheNewWidth) {
  auto help = Show();
  ASSERT_TRUE(help);
  ScrollTo(help, 2);
  ASSERT_EQ(help->pageControl()->currentPage(), 2);
  help->willRotate();
  EXPECT_EQ(help->fixedPage(), 2);
  EXPECT_FALSE(help->bgView()->isHidden()) << "the rebuilding is not a scroll";
  EXPECT_EQ(help->scrollView()->subviewList().size(), 4u) << "the old pages were taken away";
  const CGSize turned = CGSizeMake(help->bounds().size.height, help->bounds().size.width);
  help->setFrame(CGRectMake(0, 0, turned.width, turned.height));
  help->didRotate();
  EXPECT_EQ(help->scrollView()->contentOffset(), CGPointMake(2 * turned.width, 0));
  EXPECT_EQ(help->pageControl()->currentPage(), 2);
  EXPECT_EQ(help->fixedPage(), -1);
  EXPECT_FALSE(help->willRemove());
}

TEST_F(HelpViewTest, DidRotateAloneDoesNothing) {
  auto help = Show();
  ASSERT_TRUE(help);
  ScrollTo(help, 1);
  const CGPoint before = help->scrollView()->contentOffset();
  help->didRotate();
  EXPECT_EQ(help->scrollView()->contentOffset(), before);
  EXPECT_EQ(help->pageControl()->currentPage(), 1);
}

TEST_F(HelpViewTest, OneImageHelpFadesOnATap) {
  for (const char* profile : {"iphone6", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    auto window = TestKit::makeKeyWindow();
    auto help = SingleImageHelpView::loadFromInterfaceFile();
    ASSERT_TRUE(help);
    window->addSubview(help);
    const CGRect fileImage = help->imageView()->frame(), fileCaption = help->lable()->frame();
    help->setup();
    help->setup();
    EXPECT_EQ(help->gestureRecognizers()->count(), 1u) << "one tap recogniser";
    EXPECT_TRUE(help->imageView()->image());
    EXPECT_EQ(help->lable()->text()->utf8(), qv_detail::Localized("STRING_HELP_HIDDEN_TIP"_ns)->utf8());
    const bool pad = std::string(profile) == "ipad";
    EXPECT_DOUBLE_EQ(help->lable()->font()->pointSize(), pad ? 20 : 14);
    if (pad) {
      EXPECT_EQ(help->imageView()->frame(), CGRectMake(70, 140, fileImage.size.width, fileImage.size.height));
      const CGRect b = help->bounds();
      EXPECT_EQ(help->lable()->frame(),
                CGRectMake((b.size.width - fileCaption.size.width) / 2, (b.size.height - fileCaption.size.height) / 2,
                           fileCaption.size.width, fileCaption.size.height));
    } else {
      EXPECT_EQ(help->imageView()->frame(), fileImage);
      EXPECT_EQ(help->lable()->frame(), fileCaption);
    }
    int closes = 0;
    help->setCloseBlock([&] { ++closes; });
    TestKit::tap(help);
    TestKit::advance(0.2);
    EXPECT_EQ(closes, 0);
    TestKit::advance(0.3);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(help->superview());
  }
}

// A shelf-like screen behind each overlay.
Ref<UIView> Screen() {
  auto screen = UIView::alloc()->initWithFrame(UIScreen::mainScreen()->bounds());
  screen->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.96, 0.94, 0.9, 1));
  const int columns = static_cast<int>((screen->bounds().size.width - 20) / 130);
  for (int i = 0; i < columns * 3; ++i) {
    auto book =
        UIView::alloc()->initWithFrame(CGRectMake(20 + (i % columns) * 130, 90 + (i / columns) * 170, 84, 112));
    book->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.3 + 0.5 * i / (columns * 3), 0.45, 0.6, 1));
    screen->addSubview(book);
  }
  return screen;
}

TEST_F(HelpViewTest, Pictures) {
  const std::string dir = std::string(SORVEL_BINARY_DIR) + "/snapshots/base";
  std::filesystem::create_directories(dir);
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    const CGFloat scale = UIScreen::mainScreen()->scale();
    auto screen = Screen();
    auto paged = QVHelpView::loadFromInterfaceFile();
    ASSERT_TRUE(paged);
    paged->setImageNamePrefix("intro_reading"_ns);
    paged->setFrame(screen->bounds());
    screen->addSubview(paged);
    paged->setup();
    auto image = renderView(screen, scale);
    ASSERT_TRUE(image);
    UIImagePNGRepresentation(image)->writeToFile_atomically(
        NSString::fromUTF8((dir + "/help-overlay-page1-" + profile + ".png").c_str()), true);
    paged->removeFromSuperview();

    auto single = SingleImageHelpView::loadFromInterfaceFile();
    ASSERT_TRUE(single);
    single->setFrame(screen->bounds());
    screen->addSubview(single);
    single->setup();
    image = renderView(screen, scale);
    ASSERT_TRUE(image);
    UIImagePNGRepresentation(image)->writeToFile_atomically(
        NSString::fromUTF8((dir + "/help-single-image-" + profile + ".png").c_str()), true);
  }
}

}  // namespace

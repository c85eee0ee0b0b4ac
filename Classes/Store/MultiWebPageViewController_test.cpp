// The multi-page store screen: its pages and channel strip, taps and
// swipes, appearance and memory, against the local service's channels.
#include "Classes/Store/Header/MultiWebPageViewController.h"

#include <cmath>

#include "Classes/Store/Header/WebModel.h"
#include "Classes/Store/Tests/StorePageFixture.h"

class MultiPageTest : public StorePageTest {
 protected:
  void SetUp() override { UITestCase::SetUp(); }
  void startOn(const char* profile) {
    TestKit::useProfile(profile);
    start();
  }
  static Ref<NSArray> pages(std::initializer_list<std::pair<const char*, const char*>> list) {
    // As a page gives them, read by the bridge's records.
    std::string json = "{\"data\": [";
    for (const auto& [url, title] : list) {
      if (json.back() != '[') json += ",";
      json += "{";
      if (url) json += std::string("\"url\": \"") + url + "\"" + (title ? "," : "");
      if (title) json += std::string("\"title\": \"") + title + "\"";
      json += "}";
    }
    json += "]}";
    auto model = QVModelMapper::modelOfClass<OpenMultiPagesModel>(NSString::fromUTF8(json));
    return model ? model->data() : nullptr;
  }
  Ref<MultiWebPageViewController> push(const Ref<NSArray>& list, NSInteger start) {
    auto screen = MultiWebPageViewController::alloc()->initWithPages(list);
    if (!screen) return nullptr;
    screen->setNStartPage(start);
    nav->pushViewController_animated(screen, false);
    settle();
    return screen;
  }
  static Ref<WebPageViewController> page(const Ref<MultiWebPageViewController>& s, NSUInteger i) {
    return as<WebPageViewController>(s->webPageViews()->objectAtIndex(i));
  }
  static Ref<UIButton> button(const Ref<MultiWebPageViewController>& s, NSUInteger i) {
    return s->channelButtons()->objectAtIndexAs<UIButton>(i);
  }
  static std::vector<bool> selected(const Ref<MultiWebPageViewController>& s) {
    std::vector<bool> out;
    for (NSUInteger i = 0; i < s->channelButtons()->count(); ++i) out.push_back(button(s, i)->isSelected());
    return out;
  }
  Ref<NSArray> three() {
    return pages({{"hs/channel/new", "新书"}, {"hs/channel/free", "免费"}, {"hs/channel/all", "全部"}});
  }
};

TEST_F(MultiPageTest, ThreeChannelsStartingInTheMiddle) {
  startOn("iphone6plus");
  auto screen = push(three(), 1);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->selectedIndex(), 1);
  EXPECT_EQ(selected(screen), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(screen->titles()->count(), 3u);
  for (NSUInteger i = 0; i < 3; ++i) {
    EXPECT_TRUE(page(screen, i)->isChannelRootPage());
    EXPECT_EQ(page(screen, i)->delegate(), page(screen, i)) << "each page its own navigator";
  }
  EXPECT_EQ(S(page(screen, 0)->url()), root() + "hs/channel/new");
  // Only the page shown loaded.
  EXPECT_TRUE(page(screen, 1)->loaded());
  EXPECT_FALSE(page(screen, 0)->loaded());
  EXPECT_NE(eval(page(screen, 1), "document.body.textContent").find("The Lighthouse Keeper"), std::string::npos);
  // The underline sits centred under the selected title.
  auto b = button(screen, 1);
  const CGRect line = screen->channelIndicator()->frame();
  EXPECT_EQ(line.size.height, 2);
  EXPECT_NEAR(line.origin.x + line.size.width / 2, b->frame().origin.x + b->frame().size.width / 2, 1);
  EXPECT_GT(line.size.width, 8);
  EXPECT_EQ(line.origin.y, b->superview()->bounds().size.height - 2);

  // Tapping the selected channel changes nothing; two places away slides.
  screen->onChannelClick(b);
  TestKit::advance(1);
  EXPECT_EQ(screen->selectedIndex(), 1);
  screen->onChannelClick(button(screen, 0));
  TestKit::advance(1);
  settle();
  EXPECT_EQ(screen->selectedIndex(), 0);
  EXPECT_EQ(selected(screen), (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(page(screen, 0)->loaded()) << "a page loads when first shown";
  auto c = button(screen, 0);
  EXPECT_NEAR(screen->channelIndicator()->frame().origin.x + screen->channelIndicator()->frame().size.width / 2,
              c->frame().origin.x + c->frame().size.width / 2, 1);
}

TEST_F(MultiPageTest, ChannelButtonWidths) {
  struct Case {
    const char* profile;
    int channels;
    double width;
  } cases[] = {
      {"iphone5", 5, (320 - 78) / 5.0}, {"iphone5", 2, 68}, {"iphone6plus", 3, 68},
      {"ipad", 2, 85},                  {"ipad", 7, 85},
  };
  for (const auto& c : cases) {
    startOn(c.profile);
    auto list = NSMutableArray::array();
    for (int i = 0; i < c.channels; ++i) list->addObject(three()->objectAtIndex(i % 3));
    auto screen = MultiWebPageViewController::alloc()->initWithPages(list);
    screen->view();
    const double W = screen->view()->bounds().size.width;
    for (NSUInteger i = 0; i < screen->channelButtons()->count(); ++i) {
      EXPECT_NEAR(button(screen, i)->frame().size.width, c.width, 1e-9) << c.profile << " " << c.channels;
      EXPECT_NEAR(button(screen, i)->frame().origin.x, i * c.width, 1e-9);
    }
    auto strip = button(screen, 0)->superview();
    EXPECT_NEAR(strip->frame().size.width, c.channels * c.width, 1e-9);
    EXPECT_EQ(strip->frame().origin.x, std::round((W - c.channels * c.width) / 2)) << c.profile;
    stop();
  }
}

TEST_F(MultiPageTest, StartsOutsideTheListAndEmptyLists) {
  startOn("iphone6");
  EXPECT_FALSE(MultiWebPageViewController::alloc()->initWithPages(NSArray::array()));
  EXPECT_FALSE(MultiWebPageViewController::alloc()->initWithPages(nullptr));
  for (NSInteger start : {3, -1}) {
    auto screen = push(three(), start);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->selectedIndex(), 0) << start;
    EXPECT_EQ(selected(screen), (std::vector<bool>{false, false, false})) << start;
    EXPECT_FALSE(screen->channelIndicator()) << start;
    nav->popViewControllerAnimated(false);
    settle();
  }
  // Elements without a title or an address still make pages.
  auto screen = push(pages({{nullptr, "空"}, {"http://127.0.0.1:1/x", nullptr}}), 0);
  ASSERT_TRUE(screen);
  EXPECT_FALSE(page(screen, 0)->url());
  EXPECT_EQ(S(as<NSString>(screen->titles()->objectAtIndex(1))), "");
  EXPECT_EQ(S(page(screen, 1)->url()), "http://127.0.0.1:1/x");
}

TEST_F(MultiPageTest, SwipesTurnChannelsAndTheFirstLeaves) {
  startOn("iphone6");
  auto screen = push(three(), 0);
  ASSERT_TRUE(screen);
  auto area = screen->containerView();
  const CGFloat w = area->bounds().size.width, y = area->bounds().size.height / 2;
  auto drag = [&](CGFloat from, CGFloat to) {
    TestKit::drag(TestKit::pointIn(area, CGPointMake(from, y)), TestKit::pointIn(area, CGPointMake(to, y)), 0.15);
    TestKit::advance(1);
    settle();
  };
  drag(w - 40, 40);
  EXPECT_EQ(screen->selectedIndex(), 1);
  EXPECT_EQ(selected(screen), (std::vector<bool>{false, true, false}));
  drag(w - 40, 40);
  EXPECT_EQ(screen->selectedIndex(), 2);
  drag(w - 40, 40);
  EXPECT_EQ(screen->selectedIndex(), 2) << "the last springs back";
  EXPECT_EQ(top(), screen);
  for (int i = 0; i < 2; ++i) drag(40, w - 40);
  EXPECT_EQ(screen->selectedIndex(), 0);
  EXPECT_EQ(top(), screen);
  drag(40, w - 40);
  EXPECT_EQ(top(), navigator) << "a rightward swipe on the first channel leaves";
}

TEST_F(MultiPageTest, BackAppearanceRotationAndMemory) {
  startOn("iphone6");
  auto screen = push(three(), 2);
  ASSERT_TRUE(screen);
  EXPECT_FALSE(nav->interactivePopGestureRecognizer() && nav->interactivePopGestureRecognizer()->isEnabled());
  EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationPortrait));
  EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft));
  EXPECT_FALSE(screen->shouldHandlePanGestrueWithBeginPoint_currentPoint(CGPointZero, CGPointZero));
  ASSERT_TRUE(page(screen, 2)->loaded());
  screen->didReceiveMemoryWarning();
  for (NSUInteger i = 0; i < 3; ++i) EXPECT_TRUE(page(screen, i)->isBlankPage()) << i;
  settle();
  screen->viewWillAppear(false);
  settle();
  EXPECT_FALSE(page(screen, 2)->isBlankPage()) << "the current page loads again";
  EXPECT_NE(eval(page(screen, 2), "document.body.textContent").find("全部图书"), std::string::npos);
  screen->onBackButtonClick(screen->backButton());
  settle();
  EXPECT_EQ(top(), navigator);
  // On iPad every orientation.
  stop();
  startOn("ipad");
  auto pad = MultiWebPageViewController::alloc()->initWithPages(three());
  EXPECT_TRUE(pad->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft));
}

TEST_F(MultiPageTest, ThreeChannelsSnapshot) {
  // The corpus's books join the catalog where it is there; without it the
  // service's own books fill the channels, against a golden of their own.
  const bool corpus = !CorpusDir().empty();
  for (const char* profile : {"iphone6plus", "ipad"}) {
    startOn(profile);
    if (corpus) StoreBookRoutes::setCatalogFolder(service->service(), CorpusDir());
    const bool pad = std::string(profile) == "ipad";
    auto list = pages({{pad ? "hd/channel/new" : "hs/channel/new", "新书"},
                       {pad ? "hd/channel/free" : "hs/channel/free", "免费"},
                       {pad ? "hd/channel/all" : "hs/channel/all", "全部"}});
    auto screen = push(list, 1);
    ASSERT_TRUE(screen);
    settle();
    EXPECT_SNAPSHOT(window, corpus ? "store_channels" : "store_channels_own_books");
    stop();
  }
}

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Controls/Header/QVActivityIndicator.h"
#include "Classes/BaseModule/Controls/Header/QVProgressHUD.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

namespace ext = UIView_QVExtend;

// The store's web view stand-in: content below a top inset.
class InsetHost : public UIView, public QVTopInsetView {
  NS_CLASS(InsetHost, UIView)
 public:
  NSInteger inset = 0;
  NSInteger qvTopInset() const override { return inset; }
};

class ProgressMessageTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    window = TestKit::makeKeyWindow();
    host = UIView::new_()->initWithFrame(CGRectMake(0, 0, 320, 480));
    window->addSubview(host);
    start = TestKit::now();
  }

 public:
  // Moves the clock to t seconds after the test began.
  void at(double t) { TestKit::advance(start + t - TestKit::now()); }
  Ref<QVProgressHUD> hud() { return QVProgressHUD::HUDForView(host); }
  bool up() { return hud() && hud()->isPanelUp(); }

  Ref<UIWindow> window;
  Ref<UIView> host;
  double start = 0;
};

struct Case {
  const char* name;
  std::function<void(ProgressMessageTest&)> run;
};

Ref<NSString> S(const char* s) { return NSString::fromUTF8(s); }
std::string Text(const Ref<NSString>& s) { return s ? s->UTF8String() : ""; }

TEST_F(ProgressMessageTest, MessagesOnTheClock) {
  const std::vector<Case> cases = {
      {"a 0.3 s message is never seen",
       [](ProgressMessageTest& t) {
         ext::qvShowStaticHUD_duration(t.host, S("saved"), 0.3f);
         EXPECT_TRUE(ext::qvIsShowingHUD(t.host));
         t.at(0.25);
         EXPECT_FALSE(t.up());
         t.at(0.35);
         EXPECT_FALSE(ext::qvIsShowingHUD(t.host)) << "gone before it came up";
         t.at(1.2);
         EXPECT_FALSE(ext::qvIsShowingHUD(t.host));
       }},
      {"2 s: up from 0.5 s to 2 s, then the completion",
       [](ProgressMessageTest& t) {
         int done = 0;
         ext::qvShowStaticHUD_duration_completion(t.host, S("saved"), 2.0f, [&] { ++done; });
         t.at(0.45);
         EXPECT_FALSE(t.up());
         t.at(0.55);
         EXPECT_TRUE(t.up());
         EXPECT_EQ(Text(t.hud()->labelText()), "saved");
         EXPECT_FALSE(t.hud()->customView());
         t.at(1.95);
         EXPECT_TRUE(t.up());
         EXPECT_EQ(done, 0);
         t.at(2.05);
         EXPECT_FALSE(t.up());
         EXPECT_EQ(done, 1);
         t.at(2.5);
         EXPECT_FALSE(ext::qvIsShowingHUD(t.host)) << "removed once faded";
       }},
      {"0.7 s: stays the minimum 0.5 s, up to 1.0 s",
       [](ProgressMessageTest& t) {
         ext::qvShowStaticHUD_duration(t.host, S("x"), 0.7f);
         t.at(0.75);
         EXPECT_TRUE(t.up());
         t.at(0.98);
         EXPECT_TRUE(t.up());
         t.at(1.05);
         EXPECT_FALSE(t.up());
         t.at(1.5);
         EXPECT_FALSE(ext::qvIsShowingHUD(t.host));
       }},
      {"a negative duration counts as 0",
       [](ProgressMessageTest& t) {
         bool done = false;
         ext::qvShowStaticHUD_duration_completion(t.host, S("x"), -3.0f, [&] { done = true; });
         t.at(0.01);
         EXPECT_TRUE(done);
         EXPECT_FALSE(ext::qvIsShowingHUD(t.host));
         t.at(1.0);
         EXPECT_FALSE(ext::qvIsShowingHUD(t.host));
       }},
      {"two messages share one indicator; the first timer ends both",
       [](ProgressMessageTest& t) {
         ext::qvShowStaticHUD_duration(t.host, S("first"), 2.0f);
         auto first = t.hud();
         t.at(1.0);
         ext::qvShowStaticHUD_duration(t.host, S("second"), 3.0f);
         EXPECT_EQ(t.hud().get(), first.get());
         EXPECT_EQ(Text(t.hud()->labelText()), "second") << "replaced at once";
         EXPECT_TRUE(t.up());
         t.at(2.05);
         EXPECT_FALSE(t.up()) << "cut short by the first timer";
         t.at(2.5);
         EXPECT_FALSE(ext::qvIsShowingHUD(t.host));
         t.at(4.5);
         EXPECT_FALSE(ext::qvIsShowingHUD(t.host));
       }},
      {"busy then text: the busy indicator becomes the message",
       [](ProgressMessageTest& t) {
         ext::qvShowHUD(t.host, S("ignored"));
         t.at(0.6);
         ASSERT_TRUE(t.up());
         EXPECT_TRUE(as<QVActivityIndicator>(t.hud()->customView()));
         EXPECT_EQ(t.hud()->customView()->bounds().size.width, 40) << "the loading picture's width, square";
         EXPECT_EQ(t.hud()->customView()->bounds().size.height, 40);
         EXPECT_EQ(Text(t.hud()->labelText()), "") << "a busy indicator shows the picture alone";
         ext::qvShowStaticHUD_duration(t.host, S("done"), 1.0f);
         EXPECT_FALSE(t.hud()->customView());
         EXPECT_EQ(Text(t.hud()->labelText()), "done");
         ext::qvHideHUD(t.host);
         t.at(1.5);
         EXPECT_TRUE(t.up()) << "qvHideHUD leaves a text message";
         t.at(1.65);
         EXPECT_FALSE(t.up());
       }},
      {"text then busy: the picture beside the old texts",
       [](ProgressMessageTest& t) {
         ext::qvShowStaticHUD_detail_duration_completion(t.host, S("old"), S("details"), 2.0f, nullptr);
         t.at(0.6);
         ext::qvShowHUD(t.host, S("new"));
         ASSERT_TRUE(t.hud());
         EXPECT_TRUE(as<QVActivityIndicator>(t.hud()->customView()));
         EXPECT_EQ(Text(t.hud()->labelText()), "old");
         EXPECT_EQ(Text(t.hud()->detailsLabelText()), "details");
         t.at(2.05);
         EXPECT_TRUE(t.up()) << "the message's timer leaves a busy indicator";
         ext::qvHideHUD(t.host);
         t.at(2.5);
         EXPECT_FALSE(ext::qvIsShowingHUD(t.host));
       }},
      {"qvHideHUD leaves a text message",
       [](ProgressMessageTest& t) {
         ext::qvShowStaticHUD_duration(t.host, S("x"), 2.0f);
         t.at(0.6);
         ext::qvHideHUD(t.host);
         t.at(1.5);
         EXPECT_TRUE(t.up());
       }},
      {"a busy indicator done within 0.5 s is never seen",
       [](ProgressMessageTest& t) {
         ext::qvShowHUD(t.host, nullptr);
         t.at(0.3);
         ext::qvHideStaticHUD(t.host);
         EXPECT_TRUE(ext::qvIsShowingHUD(t.host)) << "qvHideStaticHUD leaves a busy indicator";
         ext::qvHideHUD(t.host);
         EXPECT_FALSE(ext::qvIsShowingHUD(t.host));
         t.at(1.0);
         EXPECT_FALSE(ext::qvIsShowingHUD(t.host));
       }},
      {"a caller's indicator view comes up at once and keeps its view",
       [](ProgressMessageTest& t) {
         auto mine = UIView::new_()->initWithFrame(CGRectMake(0, 0, 30, 30));
         ext::qvShowHUD_indicator(t.host, S("wait"), mine);
         t.at(0.01);
         EXPECT_TRUE(t.up());
         EXPECT_EQ(t.hud()->customView().get(), mine.get());
         ext::qvShowHUD_indicator(t.host, S("still"), UIView::new_()->initWithFrame(CGRectMake(0, 0, 5, 5)));
         EXPECT_EQ(t.hud()->customView().get(), mine.get());
         EXPECT_EQ(Text(t.hud()->labelText()), "still");
         ext::qvHideHUD(t.host);
         t.at(0.4);
         EXPECT_TRUE(t.up()) << "the minimum show time";
         t.at(1.0);
         EXPECT_FALSE(ext::qvIsShowingHUD(t.host));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host->removeFromSuperview();
    host = UIView::new_()->initWithFrame(CGRectMake(0, 0, 320, 480));
    window->addSubview(host);
    start = TestKit::now();
    c.run(*this);
    TestKit::advance(10);
  }
}

// Half the web view's inset, halved as an integer toward zero, lowers the panel.
TEST_F(ProgressMessageTest, TopInsetLowersThePanel) {
  struct {
    NSInteger inset;
    float y;
  } const cases[] = {{0, -50}, {100, 0}, {101, 0}, {-101, -100}};
  for (const auto& c : cases) {
    auto web = InsetHost::new_();
    web->initWithFrame(CGRectMake(0, 0, 320, 480));
    web->inset = c.inset;
    ext::qvShowHUD(web, nullptr);
    EXPECT_EQ(QVProgressHUD::HUDForView(web)->yOffset(), c.y) << c.inset;
  }
  ext::qvShowHUD(host, nullptr);
  TestKit::advance(0.9);
  auto plain = hud()->panel()->center();
  auto web = InsetHost::new_();
  web->initWithFrame(host->frame());
  web->inset = 100;
  window->addSubview(web);
  ext::qvShowHUD(web, nullptr);
  TestKit::advance(0.9);
  EXPECT_DOUBLE_EQ(QVProgressHUD::HUDForView(web)->panel()->center().y - plain.y, 50);
  EXPECT_DOUBLE_EQ(QVProgressHUD::HUDForView(web)->panel()->center().x, plain.x);
}

// The settings a new message gets.
TEST_F(ProgressMessageTest, NewIndicatorSettings) {
  ext::qvShowStaticHUD_duration(host, S("x"), 1.0f);
  auto h = hud();
  ASSERT_TRUE(h);
  EXPECT_EQ(host->subviewList().back().get(), h.get());
  EXPECT_TRUE(CGRectEqualToRect(h->frame(), host->bounds()));
  EXPECT_EQ(h->mode(), QVProgressHUDModeCustomView);
  EXPECT_TRUE(h->removeFromSuperViewOnHide());
  EXPECT_FLOAT_EQ(h->opacity(), 0.7f);
  EXPECT_FLOAT_EQ(h->graceTime(), 0.5f);
  EXPECT_FLOAT_EQ(h->minShowTime(), 0.5f);
  EXPECT_FLOAT_EQ(h->marginX(), 20);
  EXPECT_FLOAT_EQ(h->marginY(), 12);
  EXPECT_FLOAT_EQ(h->xOffset(), 0);
  EXPECT_FLOAT_EQ(h->yOffset(), -50);
  ASSERT_TRUE(h->labelFont());
  EXPECT_DOUBLE_EQ(h->labelFont()->pointSize(), 14);
}

// Pictures of a text message and the busy form on a screen, per profile.
TEST_F(ProgressMessageTest, Snapshots) {
  const std::string dir = std::string(SORVEL_BINARY_DIR) + "/snapshots/base";
  std::filesystem::create_directories(dir);
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    auto win = TestKit::makeKeyWindow();
    for (bool busy : {false, true}) {
      auto screen = UIView::new_()->initWithFrame(win->bounds());
      screen->setBackgroundColor(UIColor::whiteColor());
      win->addSubview(screen);
      if (busy)
        ext::qvShowHUD(screen, nullptr);
      else
        ext::qvShowStaticHUD_detail_duration_completion(screen, S("Saved to the shelf"), S("3 books"), 5.0f,
                                                        nullptr);
      TestKit::advance(1.0);
      ASSERT_TRUE(QVProgressHUD::HUDForView(screen)->isPanelUp());
      auto image = renderView(screen, UIScreen::mainScreen()->scale());
      ASSERT_TRUE(image);
      auto png = UIImagePNGRepresentation(image);
      ASSERT_TRUE(png);
      png->writeToFile_atomically(
          NSString::fromUTF8((dir + "/hud-" + (busy ? "busy-" : "text-") + profile + ".png").c_str()), true);
      // The panel is dark over the white screen.
      auto center = QVProgressHUD::HUDForView(screen)->panel()->center();
      const CGFloat s = image->scale();
      EXPECT_LT(TestKit::pixelAt(image, int(center.x * s), int((center.y - 2) * s)).r, 200);
      screen->removeFromSuperview();
    }
  }
}

}  // namespace

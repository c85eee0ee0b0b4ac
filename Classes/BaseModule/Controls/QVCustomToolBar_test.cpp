#include "Classes/BaseModule/Controls/Header/QVCustomToolBar.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"
#include "Classes/BaseModule/Categories/Localized.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

class CustomToolBarTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
};

Ref<QVCustomToolBar> Bar(CGFloat h = 44, CGFloat w = 320) {
  return QVCustomToolBar::alloc()->initWithFrame(CGRectMake(0, 0, w, h));
}

bool Same(const Ref<NSString>& a, const char* key) {
  return a && a->isEqualToString(qv_detail::Localized(NSString::fromUTF8(key)));
}

class Listener : public NSObject, public QVCustomToolBarDelegate {
  NS_CLASS(Listener, NSObject)
 public:
  Ref<Listener> initAnswering(bool back, bool close) {
    if (back) implements(&QVCustomToolBarDelegate::onBackClick);
    if (close) implements(&QVCustomToolBarDelegate::onCloseClick);
    return self();
  }
  void onBackClick() override { ++backs; }
  void onCloseClick() override { ++closes; }
  int backs = 0, closes = 0;
};

TEST_F(CustomToolBarTest, ControlsAreLaidOutFromTheBarsHeight) {
  auto bar = Bar(44);
  EXPECT_EQ(bar->leftBtn()->frame(), CGRectMake(10, 10, 90, 24));
  EXPECT_EQ(bar->closeBtn()->frame(), CGRectMake(230, 0, 90, 44));
  EXPECT_EQ(bar->titleLabel()->frame(), CGRectMake(10, 0, 300, 44));
  EXPECT_EQ(bar->defaultHeight(), 44);
  EXPECT_EQ(bar->containerView()->frame(), CGRectMake(0, 0, 320, 44));
  EXPECT_EQ(Bar(44.6)->leftBtn()->frame().size.height, 25);
  auto icon = bar->closeBtn()->imageForState(UIControlStateNormal);
  ASSERT_TRUE(icon);
  const UIEdgeInsets i = bar->closeBtn()->imageEdgeInsets();
  EXPECT_EQ(i.right, 10);
  EXPECT_EQ(i.left, 90 - icon->size().width - 10);
  EXPECT_EQ(i.top, (44 - icon->size().height) * 0.5);
  // A phone shows the arrow, the close button and the title.
  EXPECT_FALSE(bar->leftBtn()->isHidden());
  EXPECT_FALSE(bar->titleLabel()->isHidden());
  EXPECT_FALSE(bar->closeBtn()->isHidden());
  EXPECT_FALSE(bar->leftBtn()->titleForState(UIControlStateNormal));

  TestKit::useProfile("ipad");
  auto pad = Bar(44, 768);
  EXPECT_TRUE(pad->titleLabel()->isHidden()) << "7 on a tablet: no title";
  EXPECT_TRUE(Same(pad->leftBtn()->titleForState(UIControlStateNormal), "STRING_BACK"));
}

TEST_F(CustomToolBarTest, VisibilityFlags) {
  struct Case {
    int32_t flags;
    bool back, close, title;
  };
  const Case cases[] = {{0, false, false, false}, {4, false, true, false}, {8, false, false, true},
                        {1, true, false, false},  {2, true, false, false}, {15, true, true, true}};
  for (const auto& c : cases) {
    auto bar = Bar();
    bar->makeDefaultToolBarShow(c.flags);
    EXPECT_EQ(!bar->leftBtn()->isHidden(), c.back) << c.flags;
    EXPECT_EQ(!bar->closeBtn()->isHidden(), c.close) << c.flags;
    EXPECT_EQ(!bar->titleLabel()->isHidden(), c.title) << c.flags;
  }
  // Text only drops the arrow; 3 afterwards shows the text still without
  // it, until a child style puts the pictures back.
  auto bar = Bar();
  bar->makeDefaultToolBarShow(1);
  EXPECT_FALSE(bar->leftBtn()->imageForState(UIControlStateNormal));
  EXPECT_EQ(bar->leftBtn()->titleEdgeInsets().left, 5);
  bar->makeDefaultToolBarShow(3);
  EXPECT_FALSE(bar->leftBtn()->imageForState(UIControlStateNormal));
  EXPECT_TRUE(Same(bar->leftBtn()->titleForState(UIControlStateNormal), "STRING_BACK"));
  EXPECT_EQ(bar->leftBtn()->titleEdgeInsets().left, 0);
  bar->makeToolbarWithStyle(16);
  EXPECT_TRUE(bar->leftBtn()->imageForState(UIControlStateNormal));
}

TEST_F(CustomToolBarTest, LeftButtonStyles) {
  auto bar = Bar();
  bar->makeDefaultToolBarShow_leftBtnStyle(2, QVCustomToolBar::kLeftClose);
  EXPECT_TRUE(Same(bar->leftBtn()->titleForState(UIControlStateNormal), "STRING_CLOSE"))
      << "the arrow-only flag does not keep the title off";
  EXPECT_EQ(bar->leftBtn()->titleLabel()->font()->pointSize(), 16);
  EXPECT_EQ(bar->leftBtn()->frame().size.width, 90);

  auto framed = Bar();
  framed->makeDefaultToolBarShow_leftBtnStyle(3, QVCustomToolBar::kLeftFramed | QVCustomToolBar::kLeftCancel);
  EXPECT_TRUE(Same(framed->leftBtn()->titleForState(UIControlStateNormal), "STRING_CANCEL"));
  EXPECT_EQ(framed->leftBtn()->frame(), CGRectMake(10, 10, 60, 24));
  EXPECT_EQ(framed->leftBtn()->contentHorizontalAlignment(), UIControlContentHorizontalAlignmentCenter);
  EXPECT_TRUE(framed->leftBtn()->backgroundImageForState(UIControlStateNormal)) << "flat style 10";
  EXPECT_EQ(framed->leftBtn()->titleLabel()->font()->pointSize(), 14);
}

TEST_F(CustomToolBarTest, ToolbarStylesRestyleTheControls) {
  auto res = QVResourceObjects::shareObject();
  auto bar = Bar();
  bar->makeToolbarWithStyle_colorStyle(18, 0);
  EXPECT_EQ(bar->toolBarStyle(), 18);
  EXPECT_TRUE(bar->titleLabel()->textColor()->isEqual(res->lightTextColor()));
  EXPECT_TRUE(bar->leftBtn()->titleColorForState(UIControlStateHighlighted)->isEqual(res->lightTextHighlightColor()));
  EXPECT_EQ(bar->closeBtn()->imageForState(UIControlStateNormal), UIImage::imageNamed("v3_search_clear2"_ns));
  EXPECT_EQ(bar->closeBtn()->imageForState(UIControlStateHighlighted),
            UIImage::imageNamed("v3_search_clear2_pressed"_ns));

  // Through the view category too: the bar's own operation runs.
  UIView_QVExtend::makeToolbarWithStyle(bar, 16);
  EXPECT_EQ(bar->toolBarStyle(), 16);
  EXPECT_TRUE(bar->titleLabel()->textColor()->isEqual(res->grayToolBarTextColor()));
  EXPECT_EQ(bar->viewWithTag(UIView_QVExtend::kToolbarBackgroundTag)->backgroundColor(), res->grayToolBarBGColor());

  // Colour styles on 15: 2 is the light row.
  bar->makeToolbarWithStyle_colorStyle(15, 2);
  EXPECT_TRUE(bar->titleLabel()->textColor()->isEqual(res->lightTextColor()));

  // 22 and anything outside 15..24 repaint only.
  for (int32_t style : {22, 3, 25, -1}) {
    auto b = Bar();
    b->makeToolbarWithStyle_colorStyle(18, 0);
    b->makeToolbarWithStyle_colorStyle(style, 1);
    EXPECT_TRUE(b->titleLabel()->textColor()->isEqual(res->lightTextColor())) << style;
    EXPECT_EQ(b->closeBtn()->imageForState(UIControlStateNormal), UIImage::imageNamed("v3_search_clear2"_ns)) << style;
  }
}

TEST_F(CustomToolBarTest, StatusBandIsWorkedOutFromTheDefaultHeight) {
  auto bar = Bar();
  bar->setStatusBarAffect(true);
  bar->setStatusBarAffect(true);
  EXPECT_EQ(bar->frame().size.height, 64);
  EXPECT_EQ(bar->containerView()->frame(), CGRectMake(0, 20, 320, 44));
  bar->setStatusBarAffect(false);
  EXPECT_EQ(bar->frame().size.height, 44);
  EXPECT_EQ(bar->containerView()->frame(), CGRectMake(0, 0, 320, 44));
}

TEST_F(CustomToolBarTest, TapsReachOnlyADelegateThatAnswers) {
  auto bar = Bar();
  bar->leftBtn()->sendActionsForControlEvents(UIControlEventTouchUpInside);  // no delegate: nothing
  auto both = Listener::alloc()->initAnswering(true, true);
  bar->setDelegate(both);
  bar->leftBtn()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  bar->closeBtn()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(both->backs, 1);
  EXPECT_EQ(both->closes, 1);

  auto backOnly = Listener::alloc()->initAnswering(true, false);
  bar->setDelegate(backOnly);
  bar->closeBtn()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(backOnly->closes, 0) << "asked by responds-to first";

  {
    auto gone = Listener::alloc()->initAnswering(true, true);
    bar->setDelegate(gone);
  }
  bar->leftBtn()->sendActionsForControlEvents(UIControlEventTouchUpInside);  // freed: never called
  bar->setTitle("Title"_ns);
  EXPECT_STREQ(bar->titleLabel()->text()->UTF8String(), "Title");
}

// Styles 16-22 with flags 14 and 7, and with the status band.
TEST_F(CustomToolBarTest, Pictures) {
  const std::string dir = std::string(SORVEL_BINARY_DIR) + "/snapshots/base";
  std::filesystem::create_directories(dir);
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    const CGFloat w = 414;
    auto sheet = UIView::alloc()->initWithFrame(CGRectMake(0, 0, w * 2 + 12, 7 * 72 + 8));
    sheet->setBackgroundColor(UIColor::colorWithWhite_alpha(0.8, 1));
    for (int32_t style = 16; style <= 22; ++style) {
      const int row = style - 16;
      for (int col = 0; col < 2; ++col) {
        auto bar = QVCustomToolBar::alloc()->initWithFrame(CGRectMake(4 + col * (w + 4), 4 + row * 72, w, 44));
        bar->makeDefaultToolBarShow(col == 0 ? 14 : 7);
        bar->setTitle(NSString::fromUTF8(("Style " + std::to_string(style)).c_str()));
        bar->makeToolbarWithStyle(style);
        if (row % 2 == 1) bar->setStatusBarAffect(true);
        sheet->addSubview(bar);
      }
    }
    auto image = renderView(sheet, UIScreen::mainScreen()->scale());
    ASSERT_TRUE(image);
    UIImagePNGRepresentation(image)->writeToFile_atomically(
        NSString::fromUTF8((dir + "/custom-toolbar-" + profile + ".png").c_str()), true);
  }
}

}  // namespace

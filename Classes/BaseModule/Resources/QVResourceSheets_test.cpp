// Picture sheets of the drawn images and themes on the largest phone and
// the tablet, written to <build>/sheets/ for people to look at; the checks
// here only make sure each sheet shows what it should.
#include <gtest/gtest.h>

#include <string>

#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/BaseModule/Views/Header/UIView_QVNightMode.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIRender.h"

namespace {

class ResourceSheetsTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
  void TearDown() override {
    QVReadingSettingsHooks::reset();
    Sandbox::relaunch();
    UITestCase::TearDown();
  }

  Ref<UIView> Place(const Ref<UIView>& sheet, const Ref<UIImage>& image, CGRect frame) {
    auto view = as<UIImageView>(UIImageView::alloc()->initWithFrame(frame));
    view->setImage(image);
    sheet->addSubview(view);
    return view;
  }

  static void Write(const Ref<UIImage>& image, const std::string& name) {
    const std::string dir = std::string(SORVEL_SHEETS_DIR) + "/" + TestKit::currentProfile().name;
    NSFileManager::defaultManager()->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
        NSString::fromUTF8(dir), true, nullptr, nullptr);
    ASSERT_TRUE(UIImagePNGRepresentation(image)->writeToFile_atomically(NSString::fromUTF8(dir + "/" + name), true));
  }
};

TEST_F(ResourceSheetsTest, ThemesButtonsBordersAndTheNightMask) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    const std::string dir = testing::TempDir() + "/sheets-" + profile;
    QVReadingSettingsHooks::install({.globalUserDataDir = [dir] { return NSString::fromUTF8(dir); }});
    ::remove((dir + "/reading_finalparchment.png").c_str());
    Sandbox::relaunch();
    NSRandom::seed(14);

    auto o = QVResourceObjects::shareObject();
    auto window = TestKit::makeKeyWindow();
    auto sheet = UIView::new_()->initWithFrame(CGRectMake(0, 0, 400, 560));
    sheet->setBackgroundColor(UIColor::colorWithWhite_alpha(0.93, 1));
    window->addSubview(sheet);

    // The twenty theme swatches, then the selected size of the first two.
    for (int t = 0; t < 20; ++t)
      Place(sheet, o->buttonImageForReadingTheme_andState(t, 0), CGRectMake(8 + (t % 10) * 39, 8 + (t / 10) * 44, 0, 0))
          ->sizeToFit();
    Place(sheet, o->buttonImageForReadingTheme_andState(0, 4), CGRectMake(8, 100, 0, 0))->sizeToFit();
    Place(sheet, o->buttonImageForReadingTheme_andState(1, 4), CGRectMake(44, 100, 0, 0))->sizeToFit();

    // Segmented controls, stretched: day, and the shelf's white on dark.
    const Ref<UIImage> day[2][3] = {
        {o->leftButtonImageNormalState(), o->middleButtonImageNormalState(), o->rightButtonImageNormalState()},
        {o->leftButtonImagehighlightedState(), o->middleButtonImagehighlightedState(),
         o->rightButtonImagehighlightedState()}};
    const Ref<UIImage> shelf[2][3] = {
        {o->leftShelfButtonImageNormalState(), o->middleShelfButtonImageNormalState(),
         o->rightShelfButtonImageNormalState()},
        {o->leftShelfButtonImageHighlightedState(), o->middleShelfButtonImageHighlightedState(),
         o->rightShelfButtonImageHighlightedState()}};
    auto dark = UIView::new_()->initWithFrame(CGRectMake(200, 140, 192, 80));
    dark->setBackgroundColor(o->grayToolBarBGColor());
    sheet->addSubview(dark);
    for (int row = 0; row < 2; ++row)
      for (int i = 0; i < 3; ++i) {
        Place(sheet, day[row][i], CGRectMake(8 + i * 60, 148 + row * 36, 60, 30));
        Place(dark, shelf[row][i], CGRectMake(6 + i * 60, 8 + row * 36, 60, 30));
      }
    Place(sheet, o->closeButtonImageNormalState(), CGRectMake(8, 228, 10, 10));
    Place(sheet, o->closeButtonImagelinehightedState(), CGRectMake(28, 228, 10, 10));
    Place(sheet, o->makeCommonButtonBackgroundWithFillColor_andStrokeColor(o->buttonBgColor(), o->borderColor()),
          CGRectMake(48, 224, 100, 30));
    Place(sheet, o->textFieldImageWithFillColor_strokeColor_radius(UIColor::whiteColor(), o->generalColorC(), 6),
          CGRectMake(156, 224, 120, 30));
    Place(sheet, o->createCompassWithSize_color_andSecondColor_andIsHorizontal(
                     CGSizeMake(108, 30), o->orangeColor(), o->generalColorD(), true),
          CGRectMake(284, 224, 108, 30));

    // Borders 0-15, stretched to cells.
    for (int type = 0; type < 16; ++type) {
      auto cell = Place(sheet, o->borderImageForColor_type(o->generalColorA(), type),
                        CGRectMake(8 + (type % 8) * 48, 264 + (type / 8) * 48, 40, 40));
      cell->setBackgroundColor(UIColor::whiteColor());
    }

    // Night: a day page, half masked, and the switch's two faces.
    auto page = UIView::new_()->initWithFrame(CGRectMake(8, 368, 180, 180));
    page->setBackgroundColor(o->readingBgColorForTheme(7));
    sheet->addSubview(page);
    auto half = UIView::new_()->initWithFrame(CGRectMake(90, 0, 90, 180));
    page->addSubview(half);
    UIView_QVNightMode::makeNightMaskViews(half);
    Place(sheet, QVResourceObjects::imageForName("v3_reading_button_night"_ns), CGRectMake(196, 368, 30, 30));
    Place(sheet, QVResourceObjects::imageForName("v3_reading_button_day"_ns), CGRectMake(196, 404, 30, 30));

    // Theme 14's parchment, shrunk.
    auto parchment = o->readingParchmentImage();
    Place(sheet, parchment, CGRectMake(240, 368, 104, 184));

    const CGFloat s = TestKit::currentProfile().scale;
    auto image = renderView(sheet, s);
    ASSERT_TRUE(image);
    Write(image, "resources.png");
    Write(parchment, "parchment.png");

    auto at = [&](CGFloat x, CGFloat y) { return TestKit::pixelAt(image, int(x * s), int(y * s)); };
    EXPECT_TRUE(at(8 + 16, 8 + 16).near(255, 255, 255)) << "theme 0";
    EXPECT_TRUE(at(8 + 39 + 16, 8 + 16).near(36, 36, 36)) << "theme 1";
    EXPECT_TRUE(at(8 + 9 * 39 + 16, 8 + 44 + 16).near(0, 0, 0)) << "theme 19";
    EXPECT_TRUE(at(38, 163).near(255, 255, 255)) << "a segment's inside";
    EXPECT_TRUE(at(8 + 1, 264 + 20).near(255, 255, 255)) << "border type 0 is empty";
    EXPECT_TRUE(at(8 + 7 * 48 + 20, 264 + 48 + 20).near(255, 255, 255)) << "type 15's middle";
    EXPECT_TRUE(at(20, 400).near(241, 236, 225)) << "the day half";
    EXPECT_TRUE(at(170, 400).near(145, 142, 135, 255, 6)) << "the masked half: 60% of the day colour";
  }
}

}  // namespace

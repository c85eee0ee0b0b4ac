// The app's slider look on the phone and the iPad, either way round.
#include "Classes/BaseModule/Categories/Header/UISlider_QVExtend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIRender.h"

namespace {

class SliderStyleTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
};

// The same pixels as the bundle's picture of that name.
bool IsPicture(const Ref<UIImage>& image, const char* name) {
  auto picture = QVResourceObjects::imageForName(NSString::fromUTF8(name));
  auto a = image ? UIImagePNGRepresentation(image) : nullptr;
  auto b = picture ? UIImagePNGRepresentation(picture) : nullptr;
  return a && b && a->isEqualToData(b);
}

// Blue, green, red, alpha.
std::vector<int> Pixel(const Ref<UIImage>& image, size_t x, size_t y) {
  const CGImageRef& cg = image->CGImage();
  const uint8_t* p = CGImageGetDataProvider(cg)->bytes() + CGImageGetBytesPerRow(cg) * y + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST_F(SliderStyleTest, PicturesCapsAndWhichSideFills) {
  struct Case {
    const char* profile;
    bool reversed;
    NSInteger leftCap, topCap;
  } cases[] = {
      {"iphone6", false, 3, 2},
      {"iphone6", true, 3, 2},
      {"ipad", false, 4, 3},
      {"ipadmini", true, 4, 3},
  };
  const std::vector<int> blue{216, 173, 114, 255}, grey{204, 204, 204, 255};
  for (const auto& c : cases) {
    TestKit::useProfile(c.profile);
    auto window = TestKit::makeKeyWindow();
    auto slider = UISlider::alloc()->initWithFrame(CGRectMake(0, 0, 200, 32));
    window->addSubview(slider);
    if (c.reversed)
      UISlider_QVExtend::makeDefaultStyle(slider, true);
    else
      UISlider_QVExtend::makeDefaultStyle(slider);
    const std::string what = std::string(c.profile) + (c.reversed ? " reversed" : "");

    EXPECT_TRUE(IsPicture(slider->thumbImageForState(UIControlStateNormal), "v3_slider_thumbimage")) << what;
    EXPECT_TRUE(IsPicture(slider->thumbImageForState(UIControlStateHighlighted), "button_jindu_empty")) << what;
    const char* filled = c.reversed ? "v3_slider_maximum_track_image" : "v3_slider_minimum_track_image";
    const char* empty = c.reversed ? "v3_slider_minimum_track_image" : "v3_slider_maximum_track_image";
    for (const auto& [track, name] : {std::pair{slider->minimumTrackImageForState(UIControlStateNormal), filled},
                                      std::pair{slider->maximumTrackImageForState(UIControlStateNormal), empty}}) {
      ASSERT_TRUE(track) << what << " " << name;
      EXPECT_TRUE(IsPicture(track, name)) << what << " " << name;
      EXPECT_EQ(track->leftCapWidth(), c.leftCap) << what << " " << name;
      EXPECT_EQ(track->topCapHeight(), c.topCap) << what << " " << name;
    }

    // Left of the thumb shows the filled side's colour, right of it the other.
    slider->setValue(0.5);
    slider->layoutIfNeeded();
    auto shot = renderView(slider, 2);
    ASSERT_TRUE(shot) << what;
    EXPECT_EQ(Pixel(shot, 40, 32), c.reversed ? grey : blue) << what << ": left of the thumb";
    EXPECT_EQ(Pixel(shot, 360, 32), c.reversed ? blue : grey) << what << ": right of the thumb";
    slider->removeFromSuperview();
  }
}

}  // namespace

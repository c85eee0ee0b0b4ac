#include "Classes/BaseModule/Controls/Header/QVSegmentedControl.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "Classes/BaseModule/Categories/TestSupport.h"
#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

using qv_test::Px;
using qv_test::Rgba;
using qv_test::Solid;

using Call = std::pair<int64_t, int64_t>;

class Recorder : public NSObject, public QVSegmentedControlDelegate {
  NS_CLASS(Recorder, NSObject)
 public:
  std::vector<std::pair<int64_t, int64_t>> calls;
  void qvSegmentedControl_didSelectedIndex_fromIndex(const Ref<QVSegmentedControl>&, int64_t index,
                                                     int64_t from) override {
    calls.emplace_back(index, from);
  }
};

struct LookCall {
  QVSegmentedControl::Position place;
  int32_t theme;
  bool operator==(const LookCall&) const = default;
};

class SegmentedControlTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    SetTheme(0);
  }
  void TearDown() override {
    QVSegmentedControl::setMenuLook(nullptr);
    QVReadingSettingsHooks::reset();
    UITestCase::TearDown();
  }
  void SetTheme(uint32_t theme) {
    theme_ = theme;
    QVReadingSettingsAnswers a;
    a.readingTheme = [this] { return theme_; };
    QVReadingSettingsHooks::install(a);
  }
  void RecordLooks() {
    QVSegmentedControl::setMenuLook([this](const Ref<UIButton>&, QVSegmentedControl::Position p, int32_t t) {
      looks.push_back({p, t});
    });
  }
  static Ref<NSArray> Texts(int n) {
    std::vector<id> v;
    for (int i = 0; i < n; ++i) v.push_back(NSString::fromUTF8("T" + std::to_string(i)));
    return NSArray::arrayWithVector(v);
  }
  static Ref<QVSegmentedControl> Make(const Ref<NSArray>& titles, int64_t selected, int32_t style, bool fit = true,
                                      bool masked = false, CGFloat width = 300) {
    return QVSegmentedControl::alloc()->initWithFrame_andTitles_andSelectdIndex_andR_style_autoFitWidth_masked(
        CGRectMake(10, 20, width, 30), titles, selected, 4, style, fit, masked);
  }
  static std::vector<CGRect> Frames(const Ref<QVSegmentedControl>& c) {
    std::vector<CGRect> out;
    for (NSUInteger i = 0; i < c->buttons()->count(); ++i) out.push_back(c->buttons()->objectAtIndexAs<UIButton>(i)->frame());
    return out;
  }
  uint32_t theme_ = 0;
  std::vector<LookCall> looks;
};

// Equal shares without fitting; with fitting each fitted width grows by
// the same extra and the last takes what is left.
TEST_F(SegmentedControlTest, WidthsOnEveryDevice) {
  for (const char* profile : {"iphone6plus", "iphone5", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    auto equal = Frames(Make(Texts(3), 0, 1, false));
    ASSERT_EQ(equal.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(equal[i].origin.x, 100 * i);
      EXPECT_EQ(equal[i].size.width, 100);
      EXPECT_EQ(equal[i].size.height, 30);
      EXPECT_EQ(equal[i].origin.y, 0);
    }
    // Image titles fit to their widths: 40, 60 and 80, so the extra is 40.
    auto images = NSArray::of({Solid(40, 10, Rgba(0, 0, 0)), Solid(60, 10, Rgba(0, 0, 0)), Solid(80, 10, Rgba(0, 0, 0))});
    auto fitted = Frames(Make(images, 0, 1, true));
    const std::vector<std::pair<CGFloat, CGFloat>> want = {{0, 80}, {80, 100}, {180, 120}};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(fitted[i].origin.x, want[i].first) << i;
      EXPECT_EQ(fitted[i].size.width, want[i].second) << i;
    }
    // Thirds of 100 round to whole points; the last keeps the remainder.
    auto thirds = Frames(Make(Texts(3), 0, 1, false, false, 100));
    EXPECT_EQ(thirds[0].size.width, 33);
    EXPECT_EQ(thirds[1].origin.x, 33);
    EXPECT_EQ(thirds[2].origin.x, 66);
    EXPECT_EQ(thirds[2].size.width, 34);
  }
}

TEST_F(SegmentedControlTest, SelectionReportsNewAndOldIndex) {
  auto window = TestKit::makeKeyWindow();
  auto c = Make(Texts(3), 1, 1);
  window->addSubview(c);
  EXPECT_EQ(c->selectIndex(), 1);
  auto rec = Recorder::new_();
  c->setDelegate(rec);
  auto button = [&](int i) { return c->buttons()->objectAtIndexAs<UIButton>(i); };
  EXPECT_TRUE(button(1)->isSelected());

  TestKit::tap(button(2));
  TestKit::runUntilIdle();
  ASSERT_EQ(rec->calls.size(), 1u);
  EXPECT_EQ(rec->calls[0], Call(2, 1));
  EXPECT_TRUE(button(2)->isSelected());
  EXPECT_FALSE(button(1)->isSelected());

  TestKit::tap(button(2));  // already selected
  c->setSelectIndex(2);
  EXPECT_EQ(rec->calls.size(), 1u);

  c->setSelectIndex_animated_notNotify(0, false, true);  // silent
  EXPECT_EQ(rec->calls.size(), 1u);
  EXPECT_EQ(c->selectIndex(), 0);
  EXPECT_TRUE(button(0)->isSelected());
  EXPECT_FALSE(button(2)->isSelected());

  // An index out of range is still reported, and clears the old segment.
  c->setSelectIndex(7);
  ASSERT_EQ(rec->calls.size(), 2u);
  EXPECT_EQ(rec->calls[1], Call(7, 0));
  EXPECT_FALSE(button(0)->isSelected());
  c->setSelectStatus(true);  // nothing to mark at an invalid index
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(button(i)->isSelected());
}

TEST_F(SegmentedControlTest, CreationOutsideTheRangeSelectsNothing) {
  for (int64_t index : {int64_t(-1), int64_t(3), int64_t(99)}) {
    auto c = Make(Texts(3), index, 1);
    EXPECT_EQ(c->selectIndex(), -1) << index;
    for (NSUInteger i = 0; i < 3; ++i) EXPECT_FALSE(c->buttons()->objectAtIndexAs<UIButton>(i)->isSelected());
  }
  auto empty = Make(NSArray::array(), 0, 1);
  EXPECT_EQ(empty->buttons()->count(), 0u);
  empty->setAllButtonDispersed();
  empty->reloadTheme();
}

// The theme argument per style and reading theme, and the positions.
TEST_F(SegmentedControlTest, StylesPickTheLook) {
  RecordLooks();
  struct Case {
    int32_t style;
    uint32_t reading;
    int32_t theme;  // -1: not styled
  };
  const Case cases[] = {
      {0, 0, -1}, {0, 1, -1}, {1, 0, 0}, {1, 1, 1}, {1, 5, 0}, {2, 1, 1}, {9, 7, 0},
      {4, 0, 1},  {4, 5, 1},  {5, 0, 0}, {5, 1, 1}, {5, 5, 3}, {5, 14, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE("style " + std::to_string(k.style) + " theme " + std::to_string(k.reading));
    SetTheme(k.reading);
    looks.clear();
    auto c = Make(Texts(3), 0, k.style);
    if (k.theme < 0) {
      EXPECT_TRUE(looks.empty());
      continue;
    }
    const std::vector<LookCall> want = {{QVSegmentedControl::kLeft, k.theme},
                                        {QVSegmentedControl::kMiddle, k.theme},
                                        {QVSegmentedControl::kRight, k.theme}};
    EXPECT_EQ(looks, want);
  }
  looks.clear();
  Make(Texts(1), 0, 1);
  ASSERT_EQ(looks.size(), 1u);
  EXPECT_EQ(looks[0].place, QVSegmentedControl::kSingle);
}

// The theme notification restyles every live control but a style-0 one,
// whose creator's look stays.
TEST_F(SegmentedControlTest, ThemeChangeRestyles) {
  auto plain = Make(Texts(2), 0, 0);
  auto mine = Solid(4, 4, Rgba(1, 2, 3));
  plain->setAllBackgroundImage_forState(mine, UIControlStateNormal);
  auto themed = Make(Texts(2), 0, 5);
  RecordLooks();
  SetTheme(1);
  NSNotificationCenter::defaultCenter()->postNotificationName_object("GlobalReadingThemeChange"_ns, nullptr);
  const std::vector<LookCall> want = {{QVSegmentedControl::kLeft, 1}, {QVSegmentedControl::kRight, 1}};
  EXPECT_EQ(looks, want);
  EXPECT_EQ(plain->buttons()->objectAtIndexAs<UIButton>(0)->backgroundImageForState(UIControlStateNormal), mine);

  // A released control hears nothing more.
  Weak<QVSegmentedControl> gone = themed;
  themed = nullptr;
  EXPECT_FALSE(gone.lock());
  looks.clear();
  NSNotificationCenter::defaultCenter()->postNotificationName_object("GlobalReadingThemeChange"_ns, nullptr);
  EXPECT_TRUE(looks.empty());
}

// The bundle look: the menu pictures' pressed background shows on the
// selected segment too, and the title colours of the look.
TEST_F(SegmentedControlTest, BundleLookSelectedShowsPressed) {
  for (uint32_t reading : {0u, 1u, 5u}) {
    SCOPED_TRACE(reading);
    SetTheme(reading);
    auto c = Make(Texts(3), 0, 5);
    for (NSUInteger i = 0; i < 3; ++i) {
      auto b = c->buttons()->objectAtIndexAs<UIButton>(i);
      EXPECT_EQ(b->backgroundImageForState(UIControlStateSelected), b->backgroundImageForState(UIControlStateHighlighted));
      auto want = reading == 1 ? QVResourceObjects::shareObject()->textColor_NightButton()
                               : QVResourceObjects::shareObject()->textColor_Button();
      EXPECT_TRUE(b->titleColorForState(UIControlStateNormal)->isEqual(want));
    }
  }
}

// Masked image titles are recoloured from the kept masks on every restyle.
TEST_F(SegmentedControlTest, MaskedImagesTakeTheMaskColour) {
  auto images = NSArray::of({Solid(20, 20, Rgba(0, 0, 0)), "text"_ns, Solid(20, 20, Rgba(0, 0, 0))});
  auto c = Make(images, 0, 1, true, true);
  ASSERT_EQ(c->maskImages()->count(), 2u);
  auto shown = [&](int i) {
    auto image = c->buttons()->objectAtIndexAs<UIButton>(i)->imageForState(UIControlStateNormal);
    return qv_test::PixelAt(image, 5, 5);
  };
  EXPECT_EQ(shown(0), Rgba(145, 129, 114));
  EXPECT_EQ(shown(2), Rgba(145, 129, 114));
  EXPECT_FALSE(c->buttons()->objectAtIndexAs<UIButton>(1)->imageForState(UIControlStateNormal));
  SetTheme(1);
  c->reloadTheme();
  EXPECT_EQ(shown(0), Rgba(153, 153, 153));
  EXPECT_EQ(shown(2), Rgba(153, 153, 153));
  // Unmasked images stay as given.
  auto plain = Make(images, 0, 1, true, false);
  EXPECT_FALSE(plain->maskImages());
  EXPECT_EQ(qv_test::PixelAt(plain->buttons()->objectAtIndexAs<UIButton>(0)->imageForState(UIControlStateNormal), 5, 5),
            Rgba(0, 0, 0));
}

TEST_F(SegmentedControlTest, SizesAndDispersedGaps) {
  auto c = Make(Texts(3), 0, 1, false);
  c->setAllButtonSize(CGSizeMake(51, 21));
  auto f = Frames(c);
  // Centred on the old 100 x 30 frames, offsets truncated.
  EXPECT_EQ(f[0].origin.x, 24);
  EXPECT_EQ(f[0].origin.y, 4);
  EXPECT_EQ(f[1].origin.x, 124);
  EXPECT_EQ(f[2].size.width, 51);
  c->setAllButtonDispersed();
  f = Frames(c);
  // Gap (300 - 153) / 2 = 73.5: steps of 124.5 rounded to 125.
  EXPECT_EQ(f[0].origin.x, 0);
  EXPECT_EQ(f[1].origin.x, 125);
  EXPECT_EQ(f[2].origin.x, 250);
  EXPECT_EQ(f[2].origin.y, 4);
  // One button: nothing moves.
  auto one = Make(Texts(1), 0, 1, false);
  one->setAllButtonSize(CGSizeMake(50, 30));
  const CGRect before = one->buttons()->objectAtIndexAs<UIButton>(0)->frame();
  one->setAllButtonDispersed();
  EXPECT_TRUE(CGRectEqualToRect(one->buttons()->objectAtIndexAs<UIButton>(0)->frame(), before));
}

TEST_F(SegmentedControlTest, BulkSetters) {
  auto c = Make(Texts(2), 0, 1);
  c->setAllTitleFontSize(13);
  c->setAllButtonEnabled(false);
  c->setTitleText_withIndex("Changed"_ns, 1);
  c->setTitleText_withIndex("Ignored"_ns, 5);
  for (NSUInteger i = 0; i < 2; ++i) {
    auto b = c->buttons()->objectAtIndexAs<UIButton>(i);
    EXPECT_EQ(b->titleLabel()->font()->pointSize(), 13);
    EXPECT_FALSE(b->isEnabled());
  }
  EXPECT_EQ(c->buttons()->objectAtIndexAs<UIButton>(1)->titleLabel()->text()->UTF8String(), std::string("Changed"));
}

}  // namespace

namespace {

TEST_F(SegmentedControlTest, NewFrameSharesTheWidthEqually) {
  auto c = Make(Texts(3), 0, 1, false);
  c->setAllButtonSize(CGSizeMake(51, 21));
  c->setFrame(CGRectMake(10, 5, 240, 30));
  auto f = Frames(c);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(f[i].origin.x, 80 * i);
    EXPECT_EQ(f[i].size.width, 80);
    EXPECT_EQ(f[i].origin.y, 4) << "y and height stay";
    EXPECT_EQ(f[i].size.height, 21);
  }
  // A parent's resize reaches the buttons through the same frame change.
  auto parent = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 300, 40));
  c->setFrame(CGRectMake(0, 0, 300, 30));
  c->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  parent->addSubview(c);
  parent->setFrame(CGRectMake(0, 0, 360, 40));
  EXPECT_EQ(Frames(c)[2].origin.x, 240);
}

}  // namespace

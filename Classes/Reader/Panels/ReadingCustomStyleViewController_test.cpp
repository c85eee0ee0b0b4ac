// The custom style panel on the virtual clock: steps within the ranges,
// one report per burst of taps, the margins against the device's base.
#include <vector>

#include "Classes/Reader/Panels/Header/ReadingCustomStyleViewController.h"
#include "Classes/Reader/Panels/Panels_test.h"
#include "Platform/UIKit/Header/UIApplication.h"

namespace {

struct Heard {
  std::string what;
  double a = 0, b = 0;
};

class StyleReader : public NSObject,
                    public ReadingCustomStyleViewControllerDelegate,
                    public ReadingCustomStyleViewControllerDataSource {
  NS_CLASS(StyleReader, NSObject)
 public:
  void didChangeLineGap(double v) override { heard.push_back({"lineGap", v}); }
  void didChangeParaSpacing(double v) override { heard.push_back({"paraSpacing", v}); }
  void didChangeFirstLineIndent(double v) override { heard.push_back({"indent", v}); }
  void didChangeTopMargin_bottomMargin(double t, double b) override { heard.push_back({"vMargin", t, b}); }
  void didChangeLeftMargin_rightMargin(double l, double r) override { heard.push_back({"hMargin", l, r}); }
  bool enableFirstLineIndent() override { return indent; }
  bool indent = true;
  std::vector<Heard> heard;
};

class StylePanelTest : public PanelsTest {
 protected:
  // The custom style with the given values, saved.
  void customStyle(double lineGap, double paraSpacing, double indent) {
    auto s = settings();
    s->setReadingStyle(4);
    s->setLineGap(lineGap);
    s->setParaSpacing(paraSpacing);
    s->setFirstLineIndent(indent);
    s->save();
  }
  Ref<ReadingCustomStyleViewController> open() {
    auto panel =
        std::static_pointer_cast<ReadingCustomStyleViewController>(ReadingCustomStyleViewController::alloc()->init());
    panel->setDelegate(std::static_pointer_cast<ReadingCustomStyleViewControllerDelegate>(reader));
    panel->setDatasource(std::static_pointer_cast<ReadingCustomStyleViewControllerDataSource>(reader));
    window->addSubview(panel->view());
    return panel;
  }
  // A press with no time passing: the control events a finger sends.
  static void press(const Ref<UIButton>& b) {
    b->sendActionsForControlEvents(UIControlEventTouchDown);
    b->sendActionsForControlEvents(UIControlEventTouchUpInside);
  }
  Ref<StyleReader> reader = StyleReader::new_();
};

TEST_F(StylePanelTest, LineGapAtThePhoneMaximum) {
  customStyle(2.2, 0.6, 2);
  auto panel = open();
  EXPECT_EQ(panel->labelLineGapValue()->text()->utf8(), "2.2");
  EXPECT_FALSE(panel->btnLineGapBigger()->isEnabled());
  EXPECT_TRUE(panel->btnLineGapSmaller()->isEnabled());
  TestKit::tap(panel->btnLineGapSmaller());
  EXPECT_EQ(panel->labelLineGapValue()->text()->utf8(), "2.1");
  EXPECT_TRUE(panel->btnLineGapBigger()->isEnabled());
  TestKit::advance(0.2);
  ASSERT_EQ(reader->heard.size(), 1u);
  EXPECT_EQ(reader->heard[0].what, "lineGap");
  EXPECT_DOUBLE_EQ(reader->heard[0].a, 2.1);
  TestKit::advance(1);
  EXPECT_EQ(reader->heard.size(), 1u);
}

TEST_F(StylePanelTest, ParagraphSpacingDownToZero) {
  customStyle(1.6, 0.1, 2);
  auto panel = open();
  press(panel->btnParaSpacingSmaller());
  EXPECT_EQ(panel->labelParaSpacingValue()->text()->utf8(), "0.0");
  EXPECT_FALSE(panel->btnParaSpacingSmaller()->isEnabled());
  TestKit::advance(0.2);
  ASSERT_EQ(reader->heard.size(), 1u);
  EXPECT_EQ(reader->heard[0].a, 0.0);
  EXPECT_FALSE(std::signbit(reader->heard[0].a));
  // The label look alone: a value a hair below zero is no "-0.0".
  UILabel_ReadingCustomStyleLabel::makeDefaultFloatValue(panel->labelParaSpacingValue(), -0.00004);
  EXPECT_EQ(panel->labelParaSpacingValue()->text()->utf8(), "0.0");
}

TEST_F(StylePanelTest, BurstsReportOnceForTheLastRow) {
  customStyle(1.6, 0.6, 2);
  auto panel = open();
  press(panel->btnFirstLineIndentBigger());
  EXPECT_EQ(panel->labelFirstLineIndentValue()->text()->utf8(), "3");
  TestKit::advance(0.05);
  press(panel->btnFirstLineIndentBigger());
  EXPECT_EQ(panel->labelFirstLineIndentValue()->text()->utf8(), "4");
  EXPECT_FALSE(panel->btnFirstLineIndentBigger()->isEnabled());
  TestKit::advance(0.5);
  ASSERT_EQ(reader->heard.size(), 1u);
  EXPECT_EQ(reader->heard[0].what, "indent");
  EXPECT_EQ(reader->heard[0].a, 4.0);

  // Two rows within the wait: the last one is reported, with its value.
  reader->heard.clear();
  press(panel->btnLineGapBigger());
  TestKit::advance(0.05);
  press(panel->btnHMarginSmaller());
  TestKit::advance(0.5);
  ASSERT_EQ(reader->heard.size(), 1u);
  EXPECT_EQ(reader->heard[0].what, "hMargin");
  EXPECT_DOUBLE_EQ(reader->heard[0].a, 0.9 * 30);
  EXPECT_DOUBLE_EQ(reader->heard[0].b, 0.9 * 30);
  EXPECT_DOUBLE_EQ(panel->lineGap(), 1.7) << "the working copy keeps the unreported step";

  // A touch that ends outside its button makes no step.
  auto plus = panel->btnVMarginBigger();
  CGPoint from = TestKit::centerOf(plus);
  TestKit::drag(from, CGPointMake(from.x, from.y + 200));
  TestKit::advance(0.5);
  EXPECT_EQ(panel->vScale(), 1.0);
  EXPECT_EQ(reader->heard.size(), 1u);
}

TEST_F(StylePanelTest, BookWithoutIndent) {
  reader->indent = false;
  customStyle(1.6, 0.6, 2);
  auto panel = open();
  EXPECT_FALSE(panel->labelFirstLineIndent()->isHidden());
  EXPECT_FALSE(panel->labelFirstLineIndentNotSupported()->isHidden());
  EXPECT_TRUE(panel->labelFirstLineIndentValue()->isHidden());
  EXPECT_TRUE(panel->btnFirstLineIndentSmaller()->isHidden());
  EXPECT_TRUE(panel->btnFirstLineIndentBigger()->isHidden());
  press(panel->btnVMarginBigger());
  TestKit::advance(0.2);
  ASSERT_EQ(reader->heard.size(), 1u);
  EXPECT_EQ(reader->heard[0].what, "vMargin");
  EXPECT_SNAPSHOT(panel->view(), "reading_custom_style_no_indent");
}

TEST_F(StylePanelTest, MarginsAgainstTheDeviceBase) {
  use("iphone6");
  customStyle(1.6, 0.6, 2);
  settings()->setVerticalInsetsWithTopInset_bottomInset(57, 36);
  settings()->save();
  auto panel = open();
  EXPECT_DOUBLE_EQ(panel->vScale(), 0.9);
  EXPECT_EQ(panel->labelVMarginValue()->text()->utf8(), "0.9");
  press(panel->btnVMarginBigger());
  TestKit::advance(0.2);
  ASSERT_EQ(reader->heard.size(), 1u);
  EXPECT_EQ(reader->heard[0].what, "vMargin");
  EXPECT_DOUBLE_EQ(reader->heard[0].a, 64);
  EXPECT_DOUBLE_EQ(reader->heard[0].b, 40);
}

// The defaults and the layout on the two big devices.
TEST_F(StylePanelTest, DefaultsAndLayoutByDevice) {
  struct Case {
    const char* profile;
    const char* values[5];
    double width, rowHeight, left, right, B, V, G;
    bool lineGapPlusAt22;  // plus still on at 2.2
  };
  const Case cases[] = {
      {"iphone6plus", {"1.6", "0.6", "2", "1.0", "1.0"}, 414, 52, 20, 10, 100, 50, 5, false},
      {"ipad", {"2.0", "1.0", "2", "1.0", "1.0"}, 400, 52, 15, 10, 100, 40, 10, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    use(c.profile);
    auto panel = open();
    CGSize size = panel->view()->frame().size;
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, 5 * c.rowHeight + 31);
    for (int32_t row = 0; row < 5; ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(panel->valueLabel(row)->text()->utf8(), c.values[row]);
      auto rowView = panel->titleLabel(row)->superview();
      double W = c.width - c.left - c.right;
      EXPECT_TRUE(CGRectEqualToRect(rowView->frame(), CGRectMake(c.left, 13 + row * c.rowHeight, W, c.rowHeight)));
      EXPECT_EQ(panel->biggerButton(row)->frame().origin.x, W - c.B);
      EXPECT_EQ(panel->smallerButton(row)->frame().origin.x, W - 2 * c.B - c.G);
      EXPECT_EQ(panel->valueLabel(row)->frame().origin.x, W - 2 * c.B - 2 * c.G - c.V);
      EXPECT_EQ(panel->biggerButton(row)->frame().size.width, c.B);
    }
    EXPECT_TRUE(panel->labelFirstLineIndentNotSupported()->isHidden());
    EXPECT_SNAPSHOT(panel->view(), "reading_custom_style_panel");
    customStyle(2.2, 1.0, 2);
    auto again = open();
    EXPECT_EQ(again->btnLineGapBigger()->isEnabled(), c.lineGapPlusAt22);
    again->view()->removeFromSuperview();
    panel->view()->removeFromSuperview();
  }
}

// A phone turned sideways: the panel spans the long side.
TEST_F(StylePanelTest, WidthFollowsTheStatusBar) {
  auto app = UIApplication::sharedApplication();
  EXPECT_EQ(ReadingCustomStyleViewController::panelSize().width, 414);
  app->setStatusBarOrientation(UIInterfaceOrientationLandscapeRight);
  EXPECT_EQ(ReadingCustomStyleViewController::panelSize().width, 736);
  app->setStatusBarOrientation(UIInterfaceOrientationPortrait);
  use("ipad");
  app->setStatusBarOrientation(UIInterfaceOrientationLandscapeLeft);
  EXPECT_EQ(ReadingCustomStyleViewController::panelSize().width, 400);
  app->setStatusBarOrientation(UIInterfaceOrientationPortrait);
}

// The iPhone panel as the reader shows it, at the bottom of the screen.
TEST_F(StylePanelTest, BottomPanelOnThePhone) {
  customStyle(1.6, 0.6, 2);
  auto panel = open();
  CGRect b = window->bounds();
  CGSize s = panel->view()->frame().size;
  panel->view()->setFrame(CGRectMake(0, b.size.height - s.height, s.width, s.height));
  EXPECT_SNAPSHOT(window, "reading_custom_style_bottom_panel");
}

// The iPad panel as the reader shows it: a popover over the bottom bar.
TEST_F(StylePanelTest, PopoverOnThePad) {
  use("ipad");
  customStyle(2.0, 1.0, 2);
  auto host = QVViewController::alloc()->init();
  host->view()->setFrame(window->bounds());
  host->view()->setBackgroundColor(UIColor::colorWithWhite_alpha(0.93, 1));
  window->addSubview(host->view());
  auto panel =
      std::static_pointer_cast<ReadingCustomStyleViewController>(ReadingCustomStyleViewController::alloc()->init());
  panel->setDelegate(std::static_pointer_cast<ReadingCustomStyleViewControllerDelegate>(reader));
  panel->setDatasource(std::static_pointer_cast<ReadingCustomStyleViewControllerDataSource>(reader));
  CGSize size = ReadingCustomStyleViewController::panelSize();
  EXPECT_TRUE(CGSizeEqualToSize(size, CGSizeMake(400, 5 * 52 + 31)));
  host->popoverController_withSize_toRect_inView(panel, size, CGRectMake(560, 960, 44, 44), host->view());
  TestKit::advance(1);
  EXPECT_EQ(host->popController(), panel);
  press(panel->btnParaSpacingBigger());
  TestKit::advance(0.2);
  ASSERT_EQ(reader->heard.size(), 1u);
  EXPECT_DOUBLE_EQ(reader->heard[0].a, 1.1);
  EXPECT_SNAPSHOT(window, "reading_custom_style_popover");
  host->dismissQVPopoverControllerWithAnimated(false);
  host->view()->removeFromSuperview();
}

// A value outside its range (a damaged settings file) steps onto the
// nearer bound, shown and reported, never past it.
TEST_F(StylePanelTest, StoredValueOutsideTheRange) {
  customStyle(2.6, -0.5, 7);
  auto panel = open();
  EXPECT_FALSE(panel->btnLineGapBigger()->isEnabled());
  press(panel->btnLineGapSmaller());
  EXPECT_DOUBLE_EQ(panel->lineGap(), 2.2);
  EXPECT_EQ(panel->labelLineGapValue()->text()->utf8(), "2.2");
  TestKit::advance(0.2);
  press(panel->btnParaSpacingBigger());
  EXPECT_DOUBLE_EQ(panel->paraSpacing(), 0.0);
  EXPECT_EQ(panel->labelParaSpacingValue()->text()->utf8(), "0.0");
  TestKit::advance(0.2);
  press(panel->btnFirstLineIndentSmaller());
  EXPECT_EQ(panel->firstLineIndent(), 4);
  TestKit::advance(0.2);
  ASSERT_EQ(reader->heard.size(), 3u);
  EXPECT_DOUBLE_EQ(reader->heard[0].a, 2.2);
  EXPECT_DOUBLE_EQ(reader->heard[1].a, 0.0);
  EXPECT_DOUBLE_EQ(reader->heard[2].a, 4.0);
}

// A panel closed within the wait still delivers its step.
TEST_F(StylePanelTest, ClosingDeliversThePendingReport) {
  customStyle(1.6, 0.6, 2);
  {
    auto panel = open();
    press(panel->btnLineGapBigger());
    panel->view()->removeFromSuperview();
  }
  TestKit::runUntilIdle();
  ASSERT_EQ(reader->heard.size(), 1u);
  EXPECT_DOUBLE_EQ(reader->heard[0].a, 1.7);
  TestKit::advance(0.5);
  EXPECT_EQ(reader->heard.size(), 1u) << "and only once";
}

}  // namespace

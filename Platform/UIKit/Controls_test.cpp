// Controls: buttons by state and inset, labels' lines, the value controls
// (switch, slider, page control) and bar items, driven by touches.
#include <cmath>

#include "Platform/TestKit/Header/TestKit.h"

using TestKit::UITestCase;

namespace {

// Records the control events it is sent, by name.
class Recorder : public NSObject {
  NS_CLASS(Recorder, NSObject)
 public:
  std::vector<std::string> events;
  id lastSender;
  void down() { events.push_back("down"); }
  void upInside() { events.push_back("upInside"); }
  void upOutside() { events.push_back("upOutside"); }
  void exit() { events.push_back("exit"); }
  void enter() { events.push_back("enter"); }
  void cancel() { events.push_back("cancel"); }
  void changed(const id& sender) {
    events.push_back("changed");
    lastSender = sender;
  }
  void item(const id& sender) {
    events.push_back("item");
    lastSender = sender;
  }
  static void registerMethods(NSMethodTable& t) {
    t.add("down", &Recorder::down);
    t.add("upInside", &Recorder::upInside);
    t.add("upOutside", &Recorder::upOutside);
    t.add("exit", &Recorder::exit);
    t.add("enter", &Recorder::enter);
    t.add("cancel", &Recorder::cancel);
    t.add("changed:", &Recorder::changed);
    t.add("item:", &Recorder::item);
  }
  size_t count(const std::string& e) const { return static_cast<size_t>(std::count(events.begin(), events.end(), e)); }
};

Ref<UIImage> Solid(CGSize size, const Ref<UIColor>& color) {
  UIGraphicsBeginImageContextWithOptions(size, false, 2);
  color->setFill();
  UIRectFill(CGRectMake(0, 0, size.width, size.height));
  auto img = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return img;
}

void ExpectRect(CGRect actual, CGRect expected, const char* what) {
  EXPECT_NEAR(actual.origin.x, expected.origin.x, 0.01) << what;
  EXPECT_NEAR(actual.origin.y, expected.origin.y, 0.01) << what;
  EXPECT_NEAR(actual.size.width, expected.size.width, 0.01) << what;
  EXPECT_NEAR(actual.size.height, expected.size.height, 0.01) << what;
}

class ControlsTest : public UITestCase {};

// ------------------------------------------------------------- buttons

TEST_F(ControlsTest, ButtonValuesFallBackToNormalOnlyForStatesWithoutTheirOwn) {
  auto b = UIButton::buttonWithType(UIButtonTypeCustom);
  b->setTitle_forState("N"_ns, UIControlStateNormal);
  b->setTitle_forState("H"_ns, UIControlStateHighlighted);
  b->setTitle_forState("S"_ns, UIControlStateSelected);
  b->setTitle_forState("SH"_ns, UIControlStateSelected | UIControlStateHighlighted);
  b->setTitleColor_forState(UIColor::redColor(), UIControlStateNormal);
  b->setTitleColor_forState(UIColor::blueColor(), UIControlStateSelected);
  struct Case {
    bool selected, highlighted, enabled;
    const char* title;
    bool blue;
  } cases[] = {
      {false, false, true, "N", false},  // normal
      {false, true, true, "H", false},   // pressed: its own title, the normal colour
      {true, false, true, "S", true},    // selected: both of its own
      {true, true, true, "SH", false},   // selected and pressed: a state of its own; no colour, so normal's
      {false, false, false, "N", false}, // disabled has nothing of its own
      {true, false, false, "N", false},  // selected and disabled is not selected
  };
  for (const auto& c : cases) {
    b->setSelected(c.selected);
    b->setHighlighted(c.highlighted);
    b->setEnabled(c.enabled);
    SCOPED_TRACE(c.title);
    EXPECT_EQ(b->currentTitle()->utf8(), c.title);
    EXPECT_EQ(b->titleLabel()->text()->utf8(), c.title);
    EXPECT_TRUE(b->currentTitleColor()->isEqual(c.blue ? UIColor::blueColor() : UIColor::redColor()));
  }
  // Clearing a state's value brings the fallback back.
  b->setTitle_forState(nullptr, UIControlStateSelected | UIControlStateHighlighted);
  b->setEnabled(true);
  b->setSelected(true);
  b->setHighlighted(true);
  EXPECT_EQ(b->currentTitle()->utf8(), "N");
}

TEST_F(ControlsTest, ButtonImagesDarkenWhenPressedWithoutAnImageOfTheirOwn) {
  auto b = UIButton::buttonWithType(UIButtonTypeCustom);
  b->setFrame(CGRectMake(0, 0, 40, 40));
  auto white = Solid(CGSizeMake(20, 20), UIColor::whiteColor());
  b->setImage_forState(white, UIControlStateNormal);
  b->setHighlighted(true);
  b->layoutIfNeeded();
  EXPECT_NE(b->imageView()->image(), white);  // a darker copy
  auto pressed = renderView(b->imageView(), 2);
  EXPECT_TRUE(TestKit::pixelAt(pressed, 20, 20).near(166, 166, 166, 255, 6));
  b->setAdjustsImageWhenHighlighted(false);
  EXPECT_EQ(b->imageView()->image(), white);
  auto black = Solid(CGSizeMake(20, 20), UIColor::blackColor());
  b->setAdjustsImageWhenHighlighted(true);
  b->setImage_forState(black, UIControlStateHighlighted);
  EXPECT_EQ(b->imageView()->image(), black);  // its own image is shown as it is
}

TEST_F(ControlsTest, ButtonInsetsPlaceImageAndTitle) {
  auto b = UIButton::buttonWithType(UIButtonTypeCustom);
  b->setFrame(CGRectMake(0, 0, 200, 60));
  b->setImage_forState(Solid(CGSizeMake(20, 20), UIColor::redColor()), UIControlStateNormal);
  b->setTitle_forState("Title"_ns, UIControlStateNormal);
  b->layoutIfNeeded();
  const CGSize title = b->titleLabel()->frame().size;
  const double group = 20 + title.width;
  // Side by side, centred as one group.
  ExpectRect(b->imageView()->frame(), CGRectMake((200 - group) / 2, 20, 20, 20), "centred image");
  EXPECT_NEAR(b->titleLabel()->frame().origin.x, (200 - group) / 2 + 20, 0.01);

  // Swapped with opposite insets: the title first, the image after it.
  b->setTitleEdgeInsets(UIEdgeInsetsMake(0, -20, 0, 20));
  b->setImageEdgeInsets(UIEdgeInsetsMake(0, title.width, 0, -title.width));
  b->layoutIfNeeded();
  EXPECT_NEAR(b->titleLabel()->frame().origin.x, (200 - group) / 2, 0.01);
  EXPECT_NEAR(b->imageView()->frame().origin.x, (200 - group) / 2 + title.width, 0.01);

  // Content insets shrink the area; left alignment starts at its edge; an
  // image taller than its area is scaled down to fit.
  b->setTitleEdgeInsets(UIEdgeInsetsZero);
  b->setImageEdgeInsets(UIEdgeInsetsZero);
  b->setContentEdgeInsets(UIEdgeInsetsMake(25, 10, 25, 10));
  b->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
  b->layoutIfNeeded();
  ExpectRect(b->imageView()->frame(), CGRectMake(10, 25, 10, 10), "scaled image");
  EXPECT_NEAR(b->titleLabel()->frame().origin.x, 20, 0.01);
  // sizeThatFits counts the content insets, not the parts' own.
  const CGSize fits = b->sizeThatFits(CGSizeZero);
  EXPECT_NEAR(fits.width, 20 + title.width + 20, 0.5);
}

TEST_F(ControlsTest, ButtonTouchEvents) {
  auto window = TestKit::makeKeyWindow();
  auto b = UIButton::buttonWithType(UIButtonTypeCustom);
  b->setFrame(CGRectMake(100, 100, 80, 40));
  window->addSubview(b);
  auto r = Recorder::new_();
  b->addTarget_action_forControlEvents(r, "down", UIControlEventTouchDown);
  b->addTarget_action_forControlEvents(r, "upInside", UIControlEventTouchUpInside);
  b->addTarget_action_forControlEvents(r, "upOutside", UIControlEventTouchUpOutside);
  b->addTarget_action_forControlEvents(r, "exit", UIControlEventTouchDragExit);
  b->addTarget_action_forControlEvents(r, "cancel", UIControlEventTouchCancel);
  b->addTarget_action_forControlEvents(r, "upInside", UIControlEventTouchUpInside);  // once only

  TestKit::tap(b);
  EXPECT_EQ(r->events, (std::vector<std::string>{"down", "upInside"}));
  EXPECT_FALSE(b->isHighlighted());

  // A drag that stays within the slop still lands inside; one well out does not.
  r->events.clear();
  TestKit::drag(CGPointMake(140, 120), CGPointMake(140, 180));
  EXPECT_EQ(r->events, (std::vector<std::string>{"down", "upInside"}));
  r->events.clear();
  TestKit::drag(CGPointMake(140, 120), CGPointMake(140, 400));
  EXPECT_EQ(r->events, (std::vector<std::string>{"down", "exit", "upOutside"}));

  r->events.clear();
  {
    TestKit::Hand h;
    h.down({CGPointMake(140, 120)});
    EXPECT_TRUE(b->isHighlighted());
    h.cancel();
  }
  EXPECT_EQ(r->events, (std::vector<std::string>{"down", "cancel"}));
  EXPECT_FALSE(b->isHighlighted());

  r->events.clear();
  b->setEnabled(false);
  TestKit::tap(b);
  EXPECT_TRUE(r->events.empty());

  // A removed target hears nothing; a target without the action is a fault.
  b->setEnabled(true);
  b->removeTarget_action_forControlEvents(r, nullptr, UIControlEventAllEvents);
  TestKit::tap(b);
  EXPECT_TRUE(r->events.empty());
  b->addTarget_action_forControlEvents(r, "missing", UIControlEventTouchUpInside);
  expectFaults(1, [&] { TestKit::tap(b); });
}

// -------------------------------------------------------------- labels

TEST_F(ControlsTest, LabelLinesAndTruncation) {
  auto l = UILabel::alloc()->initWithFrame(CGRectMake(0, 0, 120, 200));
  l->setFont(UIFont::systemFontOfSize(14));
  l->setText("one two three four five six seven eight nine ten eleven twelve"_ns);
  const double line = l->sizeThatFits(CGSizeZero).height;
  struct Case {
    NSInteger lines;
    double minLines, maxLines;
  } cases[] = {
      {1, 1, 1},   // one line, cut
      {2, 2, 2},   // two lines, the second cut
      {0, 3, 8},   // as many as the text needs
  };
  for (const auto& c : cases) {
    l->setNumberOfLines(c.lines);
    const CGRect r = l->textRectForBounds_limitedToNumberOfLines(l->bounds(), c.lines);
    SCOPED_TRACE(c.lines);
    EXPECT_LE(r.size.width, 120);
    EXPECT_GE(r.size.height, line * c.minLines - 1);
    EXPECT_LE(r.size.height, line * c.maxLines + 1);
  }
  // The line limit counts lines: spacing between them takes no line away.
  auto style = NSMutableParagraphStyle::new_();
  style->setLineSpacing(6);
  l->setAttributedText(NSAttributedString::alloc()->initWithString_attributes(
      "one two three four five six seven eight nine ten eleven twelve"_ns,
      NSDictionary::of({{id(NSFontAttributeName), id(UIFont::systemFontOfSize(14))},
                        {id(NSParagraphStyleAttributeName), id(style)}})));
  l->setNumberOfLines(2);
  const CGRect spaced = l->textRectForBounds_limitedToNumberOfLines(l->bounds(), 2);
  EXPECT_GE(spaced.size.height, 2 * line + 6 - 1);
  EXPECT_LE(spaced.size.height, 2 * line + 6 + 1);
  EXPECT_EQ(l->sizeThatFits(CGSizeMake(120, 0)).height, spaced.size.height);
  l->setText("one two three four five six seven eight nine ten eleven twelve"_ns);
  // A single line is as wide as the whole text when not limited.
  l->setNumberOfLines(1);
  EXPECT_GT(l->sizeThatFits(CGSizeMake(120, 0)).width, 300);
  // Tail truncation draws the ellipsis at the right end, never past it.
  l->setFrame(CGRectMake(0, 0, 120, 30));
  l->setBackgroundColor(UIColor::whiteColor());
  auto img = renderView(l, 2);
  bool inkNearEnd = false;
  for (int x = 200; x < 240; ++x)
    for (int y = 0; y < 60; ++y)
      if (TestKit::pixelAt(img, x, y).r < 128) inkNearEnd = true;
  EXPECT_TRUE(inkNearEnd);
  // Shrinking to fit scales the text down instead of cutting it.
  l->setAdjustsFontSizeToFitWidth(true);
  l->setMinimumScaleFactor(0.1);
  const CGRect fitted = l->textRectForBounds_limitedToNumberOfLines(l->bounds(), 1);
  EXPECT_LT(fitted.size.height, line);
}

// -------------------------------------------------------- value controls

TEST_F(ControlsTest, SwitchSendsValueChangedOnlyOnAChange) {
  auto window = TestKit::makeKeyWindow();
  auto s = UISwitch::alloc()->initWithFrame(CGRectMake(100, 100, 10, 10));
  EXPECT_EQ(s->frame().size.width, 51);
  window->addSubview(s);
  auto r = Recorder::new_();
  s->addTarget_action_forControlEvents(r, "changed:", UIControlEventValueChanged);
  s->setOn_animated(true, true);  // set by code: no event
  EXPECT_TRUE(r->events.empty());
  TestKit::tap(s);
  EXPECT_FALSE(s->isOn());
  EXPECT_EQ(r->count("changed"), 1u);
  EXPECT_EQ(r->lastSender, s);
  // Dragging the thumb to where it already is changes nothing.
  TestKit::drag(TestKit::pointIn(s, CGPointMake(15, 15)), TestKit::pointIn(s, CGPointMake(2, 15)));
  EXPECT_FALSE(s->isOn());
  EXPECT_EQ(r->count("changed"), 1u);
  TestKit::drag(TestKit::pointIn(s, CGPointMake(15, 15)), TestKit::pointIn(s, CGPointMake(48, 15)));
  EXPECT_TRUE(s->isOn());
  EXPECT_EQ(r->count("changed"), 2u);
}

TEST_F(ControlsTest, SliderClampsAndReportsChanges) {
  auto window = TestKit::makeKeyWindow();
  auto s = UISlider::alloc()->initWithFrame(CGRectMake(20, 100, 228, 34));
  window->addSubview(s);
  s->setMinimumValue(0);
  s->setMaximumValue(10);
  struct Case {
    float in, out;
  } cases[] = {{-3, 0}, {4, 4}, {12, 10}, {NAN, 0}, {INFINITY, 0}};
  for (const auto& c : cases) {
    s->setValue(c.in);
    EXPECT_EQ(s->value(), c.out) << c.in;
  }
  // A narrower range pulls the value in.
  s->setValue(8);
  s->setMaximumValue(5);
  EXPECT_EQ(s->value(), 5);
  s->setMaximumValue(10);
  s->setValue(0);

  auto r = Recorder::new_();
  s->addTarget_action_forControlEvents(r, "changed:", UIControlEventValueChanged);
  s->layoutIfNeeded();
  // The thumb's centre runs over the track less half a thumb at each end:
  // from x 14 to 214 of the slider.
  const CGPoint thumb = TestKit::pointIn(s, CGPointMake(14, 17));
  TestKit::drag(thumb, CGPointMake(thumb.x + 100, thumb.y), 0.25);
  EXPECT_NEAR(s->value(), 5, 0.05);
  const size_t moves = r->count("changed");
  EXPECT_GE(moves, 2u);
  // Dragging past the end keeps the maximum; moves that change nothing send nothing.
  TestKit::drag(TestKit::pointIn(s, CGPointMake(114, 17)), TestKit::pointIn(s, CGPointMake(400, 17)), 0.5);
  EXPECT_EQ(s->value(), 10);
  const size_t atEnd = r->count("changed");
  TestKit::drag(TestKit::pointIn(s, CGPointMake(214, 17)), TestKit::pointIn(s, CGPointMake(300, 17)), 0.25);
  EXPECT_EQ(r->count("changed"), atEnd);
  // A touch on the track away from the thumb does not move it.
  TestKit::drag(TestKit::pointIn(s, CGPointMake(40, 17)), TestKit::pointIn(s, CGPointMake(10, 17)));
  EXPECT_EQ(s->value(), 10);
  // Not continuous: one event at the end of the drag.
  s->setContinuous(false);
  r->events.clear();
  TestKit::drag(TestKit::pointIn(s, CGPointMake(214, 17)), TestKit::pointIn(s, CGPointMake(114, 17)), 0.25);
  EXPECT_EQ(r->count("changed"), 1u);
  EXPECT_NEAR(s->value(), 5, 0.05);
}

TEST_F(ControlsTest, PageControlStepsOnePageAndStopsAtTheEnds) {
  auto window = TestKit::makeKeyWindow();
  auto p = UIPageControl::alloc()->initWithFrame(CGRectMake(0, 200, 375, 37));
  p->setNumberOfPages(3);
  window->addSubview(p);
  auto r = Recorder::new_();
  p->addTarget_action_forControlEvents(r, "changed:", UIControlEventValueChanged);
  TestKit::tap(CGPointMake(300, 218));
  TestKit::tap(CGPointMake(300, 218));
  EXPECT_EQ(p->currentPage(), 2);
  TestKit::tap(CGPointMake(300, 218));  // past the last page: nothing
  EXPECT_EQ(p->currentPage(), 2);
  EXPECT_EQ(r->count("changed"), 2u);
  TestKit::tap(CGPointMake(40, 218));
  EXPECT_EQ(p->currentPage(), 1);
  p->setCurrentPage(9);
  EXPECT_EQ(p->currentPage(), 2);
  p->setHidesForSinglePage(true);
  p->setNumberOfPages(1);
  EXPECT_TRUE(p->isHidden());
  EXPECT_EQ(p->currentPage(), 0);
}

TEST_F(ControlsTest, ActivityIndicatorShowsOnlyWhileAnimating) {
  auto a = UIActivityIndicatorView::alloc()->initWithActivityIndicatorStyle(UIActivityIndicatorViewStyleWhiteLarge);
  EXPECT_EQ(a->frame().size.width, 37);
  EXPECT_TRUE(a->isHidden());
  a->startAnimating();
  EXPECT_FALSE(a->isHidden());
  EXPECT_TRUE(a->isAnimating());
  TestKit::advance(3);  // spins on, and the clock still settles
  a->stopAnimating();
  EXPECT_TRUE(a->isHidden());
  a->setHidesWhenStopped(false);
  EXPECT_FALSE(a->isHidden());
}

// ---------------------------------------------------------------- bars

TEST_F(ControlsTest, ToolbarItemsShareFlexibleSpaceAndSendTheirActions) {
  auto window = TestKit::makeKeyWindow();
  auto bar = UIToolbar::alloc()->initWithFrame(CGRectMake(0, 623, 375, 44));
  window->addSubview(bar);
  auto r = Recorder::new_();
  auto left = UIBarButtonItem::alloc()->initWithTitle_style_target_action("Left"_ns, UIBarButtonItemStylePlain, r, "item:");
  auto flex = UIBarButtonItem::alloc()->initWithBarButtonSystemItem_target_action(UIBarButtonSystemItemFlexibleSpace, nullptr, SEL());
  auto fixed = UIBarButtonItem::alloc()->initWithBarButtonSystemItem_target_action(UIBarButtonSystemItemFixedSpace, nullptr, SEL());
  fixed->setWidth(30);
  auto right = UIBarButtonItem::alloc()->initWithBarButtonSystemItem_target_action(UIBarButtonSystemItemDone, r, "item:");
  bar->setItems(NSArray::of({left, flex, right, fixed}));
  bar->layoutIfNeeded();
  auto lv = left->barView(), rv = right->barView();
  EXPECT_NEAR(lv->frame().origin.x, 12, 0.5);
  // The fixed space keeps 30 points after Done, 12 in from the edge.
  EXPECT_NEAR(CGRectGetMaxX(rv->frame()), 375 - 12 - 30, 0.5);
  TestKit::tap(rv);
  EXPECT_EQ(r->count("item"), 1u);
  EXPECT_EQ(r->lastSender, right);
  right->setEnabled(false);
  TestKit::tap(rv);
  EXPECT_EQ(r->count("item"), 1u);
}

TEST_F(ControlsTest, NavigationBarBackButtonPopsTheTopItem) {
  auto window = TestKit::makeKeyWindow();
  auto bar = UINavigationBar::alloc()->initWithFrame(CGRectMake(0, 20, 375, 44));
  window->addSubview(bar);
  bar->pushNavigationItem_animated(UINavigationItem::alloc()->initWithTitle("Shelf"_ns), false);
  bar->pushNavigationItem_animated(UINavigationItem::alloc()->initWithTitle("Book"_ns), false);
  bar->layoutIfNeeded();
  EXPECT_EQ(bar->titleLabel()->text()->utf8(), "Book");
  EXPECT_NEAR(CGRectGetMidX(bar->titleLabel()->frame()), 187.5, 1);
  TestKit::tap(TestKit::pointIn(bar, CGPointMake(30, 22)));
  EXPECT_EQ(bar->items()->count(), 1u);
  EXPECT_EQ(bar->topItem()->title()->utf8(), "Shelf");
}

}  // namespace
// CJK text in a Latin UI font falls back to a CJK face, whose line is
// taller than the font's own: a label sized for the Latin line still draws
// the glyphs whole, centred, as it does the Latin text.
TEST_F(ControlsTest, LabelDrawsFallbackTextTallerThanItsFont) {
  for (const char* t : {"Just now", "\u521a\u521a", "\u7b2c1\u7ae0"}) {
    SCOPED_TRACE(t);
    auto l = UILabel::alloc()->initWithFrame(CGRectMake(0, 0, 150, 16));
    l->setFont(UIFont::fontWithName_size("HelveticaNeue-Light"_ns, 14));
    l->setBackgroundColor(UIColor::whiteColor());
    l->setText(nsstr(t));
    const CGRect r = l->textRectForBounds_limitedToNumberOfLines(l->bounds(), 1);
    EXPECT_GT(r.size.width, 20);
    EXPECT_GT(r.size.height, 10);
    // Ink in the upper and the lower half of the line, at scale 2.
    auto img = renderView(l, 2);
    int top = 0, bottom = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 120; ++x)
        if (TestKit::pixelAt(img, x, y).r < 128) ++(y < 16 ? top : bottom);
    EXPECT_GT(top, 20);
    EXPECT_GT(bottom, 20);
  }
}

// Text input: the text field's delegate order through a tap, typing, a
// refused change and return; secure text; side views and a subclass's
// rects; the search bar's structure and calls; the text view; and a
// gallery of the controls at two devices.
#include "Platform/TestKit/Header/TestKit.h"

using TestKit::UITestCase;

namespace {

using Log = std::vector<std::string>;

class FieldLog : public NSObject, public UITextFieldDelegate, public UISearchBarDelegate {
  NS_CLASS(FieldLog, NSObject)
 public:
  using F = UITextFieldDelegate;
  using S = UISearchBarDelegate;
  Log log;
  bool refuseDigits = false;
  bool returns = true;
  FieldLog() {
    implements(&F::textFieldShouldBeginEditing, &F::textFieldDidBeginEditing, &F::textFieldShouldEndEditing,
               &F::textFieldDidEndEditing, &F::textField_shouldChangeCharactersInRange_replacementString,
               &F::textFieldShouldReturn, &S::searchBar_textDidChange, &S::searchBarSearchButtonClicked,
               &S::searchBarCancelButtonClicked, &S::searchBarTextDidBeginEditing);
  }
  bool textFieldShouldBeginEditing(const Ref<UITextField>&) override {
    log.push_back("shouldBegin");
    return true;
  }
  void textFieldDidBeginEditing(const Ref<UITextField>&) override { log.push_back("didBegin"); }
  bool textFieldShouldEndEditing(const Ref<UITextField>&) override {
    log.push_back("shouldEnd");
    return true;
  }
  void textFieldDidEndEditing(const Ref<UITextField>&) override { log.push_back("didEnd"); }
  bool textField_shouldChangeCharactersInRange_replacementString(const Ref<UITextField>&, NSRange r,
                                                                const Ref<NSString>& s) override {
    log.push_back("change " + std::to_string(r.location) + "+" + std::to_string(r.length) + " '" + s->utf8() + "'");
    return !(refuseDigits && s->length() == 1 && isdigit(s->utf8()[0]));
  }
  bool textFieldShouldReturn(const Ref<UITextField>&) override {
    log.push_back("shouldReturn");
    return returns;
  }
  void searchBar_textDidChange(const Ref<UISearchBar>&, const Ref<NSString>& t) override { log.push_back("bar text " + t->utf8()); }
  void searchBarSearchButtonClicked(const Ref<UISearchBar>&) override { log.push_back("bar search"); }
  void searchBarCancelButtonClicked(const Ref<UISearchBar>&) override { log.push_back("bar cancel"); }
  void searchBarTextDidBeginEditing(const Ref<UISearchBar>&) override { log.push_back("bar begin"); }
  // Target of the field's events.
  void event(const std::string& e) { log.push_back(e); }
  void changed() { event("EditingChanged"); }
  void exitOnReturn() { event("DidEndOnExit"); }
  static void registerMethods(NSMethodTable& t) {
    t.add("changed", &FieldLog::changed);
    t.add("exitOnReturn", &FieldLog::exitOnReturn);
  }
};

// A field that keeps its text clear of a badge on the right.
class BadgedField : public UITextField {
  NS_CLASS(BadgedField, UITextField)
 public:
  CGRect textRectForBounds(CGRect b) override { return CGRectMake(b.origin.x + 4, b.origin.y, b.size.width - 44, b.size.height); }
};

class TextInputTest : public UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    window = TestKit::makeKeyWindow();
    log = FieldLog::new_();
  }
  Ref<UIWindow> window;
  Ref<FieldLog> log;
};

TEST_F(TextInputTest, FieldDelegateOrderForTypingAndReturn) {
  auto field = UITextField::alloc()->initWithFrame(CGRectMake(20, 100, 300, 32));
  field->setDelegate(log);
  field->addTarget_action_forControlEvents(log, "changed", UIControlEventEditingChanged);
  window->addSubview(field);
  TestKit::tap(field);
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_TRUE(field->isEditing());
  TestKit::typeText("a1");
  log->refuseDigits = true;
  TestKit::typeText("2");
  EXPECT_EQ(field->text()->utf8(), "a1");
  TestKit::pressKey("\b"_ns);
  EXPECT_EQ(field->text()->utf8(), "a");
  TestKit::pressKey("\r"_ns);
  EXPECT_TRUE(field->isFirstResponder()) << "no one listens for the end on exit";
  EXPECT_EQ(*log->log.rbegin(), "shouldReturn");
  EXPECT_EQ(log->log, (Log{"shouldBegin", "didBegin", "change 0+0 'a'", "EditingChanged", "change 1+0 '1'", "EditingChanged",
                           "change 2+0 '2'", "change 1+1 ''", "EditingChanged", "shouldReturn"}));

  // A target for the end on exit ends editing.
  log->log.clear();
  field->addTarget_action_forControlEvents(log, "exitOnReturn", UIControlEventEditingDidEndOnExit);
  field->addTarget_action_forControlEvents(field, "resignFirstResponder", UIControlEventEditingDidEndOnExit);
  TestKit::pressKey("\r"_ns);
  EXPECT_EQ(log->log, (Log{"shouldReturn", "DidEndOnExit", "shouldEnd", "didEnd"}));
  EXPECT_FALSE(field->isFirstResponder());
}

TEST_F(TextInputTest, SecureTextSideViewsAndRectOverrides) {
  auto field = BadgedField::alloc();
  field->initWithFrame(CGRectMake(0, 0, 200, 30));
  EXPECT_EQ(field->textRectForBounds(field->bounds()).size.width, 156);
  auto plain = UITextField::alloc()->initWithFrame(CGRectMake(0, 0, 200, 30));
  plain->setBorderStyle(UITextBorderStyleRoundedRect);
  auto left = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 30, 20));
  plain->setLeftView(left);
  EXPECT_EQ(plain->textRectForBounds(plain->bounds()).origin.x, 7) << "a view shown never does not count";
  plain->setLeftViewMode(UITextFieldViewModeAlways);
  plain->layoutIfNeeded();
  EXPECT_EQ(plain->textRectForBounds(plain->bounds()).origin.x, 30);
  EXPECT_EQ(left->frame().origin.y, 5);
  EXPECT_FALSE(left->isHidden());
  plain->setLeftViewMode(UITextFieldViewModeWhileEditing);
  plain->layoutIfNeeded();
  EXPECT_TRUE(left->isHidden());

  // Secure text draws bullets: the same picture as a plain field of bullets.
  auto secret = UITextField::alloc()->initWithFrame(CGRectMake(0, 0, 200, 30));
  secret->setSecureTextEntry(true);
  secret->setText("abc"_ns);
  auto bullets = UITextField::alloc()->initWithFrame(CGRectMake(0, 0, 200, 30));
  bullets->setText(NSString::stringWithUTF8String("\u2022\u2022\u2022"));
  auto a = renderView(secret, 2), b = renderView(bullets, 2);
  bool same = true;
  for (int y = 0; y < 60; y += 3)
    for (int x = 0; x < 400; x += 3) {
      const auto p = TestKit::pixelAt(a, x, y), q = TestKit::pixelAt(b, x, y);
      if (p.a != q.a || p.r != q.r) same = false;
    }
  EXPECT_TRUE(same);
  EXPECT_EQ(secret->text()->utf8(), "abc");
}

TEST_F(TextInputTest, SearchBarStructureAndCalls) {
  auto bar = UISearchBar::alloc()->initWithFrame(CGRectMake(0, 20, 375, 44));
  bar->setDelegate(log);
  bar->setShowsCancelButton(true);
  window->addSubview(bar);
  bar->layoutIfNeeded();
  auto subviews = bar->subviews();
  ASSERT_GE(subviews->count(), 2u);
  EXPECT_TRUE(isKind<UIImageView>(subviews->objectAtIndex(0))) << "the background comes first";
  bool hasField = false;
  for (const id& o : *subviews) hasField = hasField || isKind<UITextField>(o);
  EXPECT_TRUE(hasField);

  TestKit::tap(bar->searchField());
  TestKit::typeText("ab");
  TestKit::pressKey("\r"_ns);
  TestKit::tap(bar->cancelButton());
  EXPECT_EQ(log->log, (Log{"bar begin", "bar text a", "bar text ab", "bar search", "bar cancel"}));
  EXPECT_EQ(bar->text()->utf8(), "ab");
}

TEST_F(TextInputTest, TextViewTakesLinesAndGrowsItsContent) {
  auto tv = UITextView::alloc()->initWithFrame(CGRectMake(0, 20, 200, 100));
  window->addSubview(tv);
  TestKit::tap(tv);
  EXPECT_TRUE(tv->isFirstResponder());
  const CGFloat before = tv->contentSize().height;
  TestKit::typeText("one");
  TestKit::pressKey("\r"_ns);
  TestKit::typeText("two");
  EXPECT_EQ(tv->text()->utf8(), "one\ntwo");
  EXPECT_GT(tv->contentSize().height, before);
  tv->setEditable(false);
  TestKit::typeText("x");
  EXPECT_EQ(tv->text()->utf8(), "one\ntwo");
}

TEST_F(TextInputTest, ControlsGallerySnapshots) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::reset();
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    window->setBackgroundColor(UIColor::colorWithWhite_alpha(0.94, 1));
    CGFloat y = 30;
    auto place = [&](const Ref<UIView>& v, CGFloat h) {
      v->setFrame(CGRectMake(20, y, std::min<CGFloat>(374, window->bounds().size.width - 40), h));
      window->addSubview(v);
      y += h + 16;
    };
    auto bar = UISearchBar::alloc()->initWithFrame(CGRectZero);
    bar->setPlaceholder("Search books"_ns);
    place(bar, 44);
    auto label = UILabel::alloc()->initWithFrame(CGRectZero);
    label->setText("A label that is far too long to fit on the one line it has"_ns);
    place(label, 22);
    for (UIControlState s : {UIControlStateNormal, UIControlStateSelected}) {
      auto b = UIButton::buttonWithType(UIButtonTypeCustom);
      b->setTitle_forState("Read now"_ns, UIControlStateNormal);
      b->setTitle_forState("Reading"_ns, UIControlStateSelected);
      b->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
      b->setBackgroundColor(s == UIControlStateSelected ? UIColor::orangeColor() : UIColor::blueColor());
      b->setSelected(s == UIControlStateSelected);
      place(b, 40);
    }
    auto field = UITextField::alloc()->initWithFrame(CGRectZero);
    field->setBorderStyle(UITextBorderStyleRoundedRect);
    field->setPlaceholder("Password"_ns);
    place(field, 32);
    auto secret = UITextField::alloc()->initWithFrame(CGRectZero);
    secret->setBorderStyle(UITextBorderStyleRoundedRect);
    secret->setSecureTextEntry(true);
    secret->setText("secret"_ns);
    place(secret, 32);
    auto sw = UISwitch::new_();
    sw->setOn(true);
    place(sw, 31);
    auto slider = UISlider::new_();
    slider->setValue(0.3f);
    place(slider, 31);
    auto dots = UIPageControl::new_();
    dots->setNumberOfPages(5);
    dots->setCurrentPage(2);
    dots->setBackgroundColor(UIColor::darkGrayColor());
    place(dots, 37);
    auto spinner = UIActivityIndicatorView::alloc()->initWithActivityIndicatorStyle(UIActivityIndicatorViewStyleGray);
    spinner->startAnimating();
    place(spinner, 37);
    auto toolbar = UIToolbar::new_();
    toolbar->setItems(NSArray::of({UIBarButtonItem::alloc()->initWithTitle_style_target_action("Edit"_ns, UIBarButtonItemStylePlain, nullptr, SEL()),
                                   UIBarButtonItem::alloc()->initWithBarButtonSystemItem_target_action(UIBarButtonSystemItemFlexibleSpace, nullptr, SEL()),
                                   UIBarButtonItem::alloc()->initWithTitle_style_target_action("Done"_ns, UIBarButtonItemStyleDone, nullptr, SEL())}));
    place(toolbar, 44);
    TestKit::runUntilIdle();
    EXPECT_SNAPSHOT(window, "controls_gallery");
  }
}

}  // namespace

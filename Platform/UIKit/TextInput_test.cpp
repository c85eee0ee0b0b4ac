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

// ------------------------------------------------------------- editing

namespace {

// A field or a text view behind one face, for tables over both.
struct Editable {
  Ref<UIView> view;
  UITextEditing* edit;
  std::function<std::string()> text;
  std::function<void(const std::string&)> setText;
};

Editable MakeEditable(bool field, const Ref<UIWindow>& window, const std::string& text) {
  Editable e;
  if (field) {
    auto f = UITextField::alloc()->initWithFrame(CGRectMake(20, 100, 300, 40));
    f->setBorderStyle(UITextBorderStyleRoundedRect);
    e.view = f;
    e.edit = f.get();
    e.text = [f] { return f->text()->utf8(); };
    e.setText = [f](const std::string& s) { f->setText(NSString::fromUTF8(s)); };
  } else {
    auto v = UITextView::alloc()->initWithFrame(CGRectMake(20, 100, 300, 120));
    v->setFont(UIFont::systemFontOfSize(17));
    e.view = v;
    e.edit = v.get();
    e.text = [v] { return v->text()->utf8(); };
    e.setText = [v](const std::string& s) { v->setText(NSString::fromUTF8(s)); };
  }
  window->addSubview(e.view);
  e.setText(text);
  TestKit::runUntilIdle();
  return e;
}

// The window point in the middle of the caret at an index.
CGPoint At(const Editable& e, NSUInteger index) {
  const CGRect c = e.edit->caretRectForPosition(index);
  return e.view->convertPoint_toView(CGPointMake(CGRectGetMidX(c), CGRectGetMidY(c)), nullptr);
}

std::string Range(NSRange r) { return std::to_string(r.location) + "+" + std::to_string(r.length); }

}  // namespace

TEST_F(TextInputTest, CaretSelectionAndPasteInBothTextViews) {
  const UIKeyModifierFlags shift = UIKeyModifierShift, cmd = UIKeyModifierCommand, ctrl = UIKeyModifierControl;
  for (bool field : {true, false}) {
    SCOPED_TRACE(field ? "text field" : "text view");
    TestKit::reset();
    window = TestKit::makeKeyWindow();
    Editable e = MakeEditable(field, window, "hello world");
    auto board = UIPasteboard::generalPasteboard();
    // A tap between "hello" and " world" makes it first responder with the caret there.
    TestKit::tap(At(e, 5));
    ASSERT_TRUE(e.view->isFirstResponder());
    EXPECT_EQ(Range(e.edit->selectedRange()), "5+0");
    struct Step {
      const char* what;
      std::function<void()> act;
      std::string range, text, board;
    };
    const Step steps[] = {
        {"left", [] { TestKit::pressKey(UIKeyInputLeftArrow); }, "4+0", "hello world", ""},
        {"shift right twice", [&] { TestKit::pressKey(UIKeyInputRightArrow, shift); TestKit::pressKey(UIKeyInputRightArrow, shift); }, "4+2", "hello world", ""},
        {"right collapses to the end", [] { TestKit::pressKey(UIKeyInputRightArrow); }, "6+0", "hello world", ""},
        {"typing at the caret", [] { TestKit::typeText("big "); }, "10+0", "hello big world", ""},
        {"double tap selects a word", [&] { TestKit::advance(0.5); TestKit::tap(At(e, 13), 2); TestKit::advance(0.4); }, "10+5", "hello big world", ""},
        {"cmd-c copies", [&] { TestKit::pressKey("c"_ns, cmd); }, "10+5", "hello big world", "world"},
        {"cmd-left to the start", [] { TestKit::pressKey(UIKeyInputLeftArrow, cmd); }, "0+0", "hello big world", "world"},
        {"ctrl-v pastes", [&] { TestKit::pressKey("v"_ns, ctrl); }, "5+0", "worldhello big world", "world"},
        {"a long press selects a word", [&] { TestKit::longPress(At(e, 7)); }, "0+10", "worldhello big world", "world"},
        {"typing replaces the selection", [] { TestKit::typeText("x"); }, "1+0", "x big world", "world"},
        {"backspace", [] { TestKit::pressKey("\b"_ns); }, "0+0", " big world", "world"},
        {"select all, then cut", [&] { TestKit::pressKey("a"_ns, ctrl); TestKit::pressKey("x"_ns, ctrl); }, "0+0", "", " big world"},
        {"paste by the action", [&] { e.edit->paste(nullptr); }, "10+0", " big world", " big world"},
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      s.act();
      EXPECT_EQ(Range(e.edit->selectedRange()), s.range);
      EXPECT_EQ(e.text(), s.text);
      EXPECT_EQ(board->string() ? board->string()->utf8() : "", s.board);
    }
    // Handles show with a selection, never with a caret.
    EXPECT_FALSE(e.edit->showsSelectionHandles());
    e.edit->selectAll(nullptr);
    EXPECT_TRUE(e.edit->showsSelectionHandles());
    // Dragging the end handle back to the start of "world".
    const NSUInteger end = e.edit->selectedRange().length;
    TestKit::drag(At(e, end), At(e, 5), 0.3);
    EXPECT_EQ(Range(e.edit->selectedRange()), "0+5");
    // Out of editing the caret and the selection go.
    e.view->resignFirstResponder();
    TestKit::runUntilIdle();
    EXPECT_FALSE(e.view->isFirstResponder());
    EXPECT_EQ(e.edit->selectedRange().length, 0u);
  }
}

TEST_F(TextInputTest, LinesSecureFieldsAndViewsThatOnlySelect) {
  // Up and down go a line in a text view, keeping the column.
  Editable v = MakeEditable(false, window, "one\ntwo\nthree");
  TestKit::tap(At(v, 5));
  ASSERT_EQ(Range(v.edit->selectedRange()), "5+0");
  TestKit::pressKey(UIKeyInputUpArrow);
  EXPECT_EQ(Range(v.edit->selectedRange()), "1+0");
  TestKit::pressKey(UIKeyInputUpArrow);
  EXPECT_EQ(Range(v.edit->selectedRange()), "0+0");
  TestKit::pressKey(UIKeyInputRightArrow);
  TestKit::pressKey(UIKeyInputDownArrow);
  TestKit::pressKey(UIKeyInputDownArrow);
  EXPECT_EQ(Range(v.edit->selectedRange()), "9+0");
  TestKit::pressKey(UIKeyInputDownArrow, UIKeyModifierShift);
  EXPECT_EQ(Range(v.edit->selectedRange()), "9+4") << "past the last line: to the end";
  TestKit::typeText("\n");
  EXPECT_EQ(v.text(), "one\ntwo\nt\n");
  EXPECT_GT(v.edit->caretRectForPosition(10).origin.y, v.edit->caretRectForPosition(9).origin.y) << "after a final new line";
  // Typing past the bottom scrolls the caret into view; cmd-up goes back to the top.
  auto tv = std::static_pointer_cast<UITextView>(v.view);
  for (int i = 0; i < 12; ++i) TestKit::typeText("line\n");
  const CGRect caret = v.edit->caretRectForPosition(v.edit->selectedRange().location);
  EXPECT_GT(tv->contentOffset().y, 0);
  EXPECT_TRUE(CGRectContainsRect(tv->bounds(), caret));
  TestKit::pressKey(UIKeyInputUpArrow, UIKeyModifierCommand);
  EXPECT_EQ(Range(v.edit->selectedRange()), "0+0");
  EXPECT_EQ(tv->contentOffset().y, 0);
  v.view->resignFirstResponder();

  // A secure field copies nothing.
  auto secure = UITextField::alloc()->initWithFrame(CGRectMake(20, 300, 200, 30));
  secure->setSecureTextEntry(true);
  window->addSubview(secure);
  secure->setText("secret"_ns);
  UIPasteboard::generalPasteboard()->setString("before"_ns);
  secure->becomeFirstResponder();
  secure->selectAll(nullptr);
  EXPECT_FALSE(secure->canPerformAction_withSender("copy:", nullptr));
  TestKit::pressKey("c"_ns, UIKeyModifierCommand);
  EXPECT_EQ(UIPasteboard::generalPasteboard()->string()->utf8(), "before");
  EXPECT_TRUE(secure->canPerformAction_withSender("paste:", nullptr));
  secure->resignFirstResponder();

  // A text view that only shows: a long press selects, copy works, paste does nothing.
  Editable shown = MakeEditable(false, window, "read only words");
  std::static_pointer_cast<UITextView>(shown.view)->setEditable(false);
  shown.view->setFrame(CGRectMake(20, 400, 300, 100));
  TestKit::runUntilIdle();
  TestKit::longPress(At(shown, 6));
  EXPECT_FALSE(shown.view->isFirstResponder());
  EXPECT_EQ(Range(shown.edit->selectedRange()), "5+4");
  shown.edit->copy(nullptr);
  EXPECT_EQ(UIPasteboard::generalPasteboard()->string()->utf8(), "only");
  shown.edit->paste(nullptr);
  EXPECT_EQ(shown.text(), "read only words");
}

TEST_F(TextInputTest, DelegateRefusalsKeepTextAndSelection) {
  auto field = UITextField::alloc()->initWithFrame(CGRectMake(20, 100, 300, 32));
  field->setDelegate(log);
  window->addSubview(field);
  field->setText("abc"_ns);
  field->becomeFirstResponder();
  field->setSelectedRange(NSMakeRange(1, 1));
  log->refuseDigits = true;
  UIPasteboard::generalPasteboard()->setString("7"_ns);
  field->paste(nullptr);
  EXPECT_EQ(field->text()->utf8(), "abc");
  EXPECT_EQ(Range(field->selectedRange()), "1+1");
  log->log.clear();
  field->cut(nullptr);
  EXPECT_EQ(field->text()->utf8(), "ac");
  EXPECT_EQ(log->log, (Log{"change 1+1 ''"}));
}

TEST_F(TextInputTest, GeneralPasteboardFollowsTheSystemClipboard) {
  std::string desktop;  // what the desktop's clipboard holds
  int writes = 0;
  UIPasteboard::setSystemClipboard(
      [&]() -> Ref<NSString> { return desktop.empty() ? nullptr : NSString::fromUTF8(desktop); },
      [&](const Ref<NSString>& s) {
        desktop = s->utf8();
        ++writes;
      });
  auto board = UIPasteboard::generalPasteboard();
  board->setString("from us"_ns);
  EXPECT_EQ(desktop, "from us");
  const NSInteger count = board->changeCount();
  EXPECT_EQ(board->string()->utf8(), "from us");
  EXPECT_EQ(board->changeCount(), count) << "our own text read back is no change";
  desktop = "from another program";
  EXPECT_EQ(board->string()->utf8(), "from another program");
  EXPECT_EQ(board->changeCount(), count + 1);
  auto named = UIPasteboard::pasteboardWithName_create("mine"_ns, true);
  named->setString("private"_ns);
  EXPECT_EQ(desktop, "from another program") << "only the general pasteboard is linked";
  EXPECT_EQ(writes, 1);
  UIPasteboard::setSystemClipboard(nullptr, nullptr);
}

TEST_F(TextInputTest, SelectionAndPlaceholderSnapshots) {
  auto field = UITextField::alloc()->initWithFrame(CGRectMake(20, 100, 240, 40));
  field->setBorderStyle(UITextBorderStyleRoundedRect);
  window->addSubview(field);
  field->setText("Shelf of books"_ns);
  field->becomeFirstResponder();
  field->setSelectedRange(NSMakeRange(0, 0));
  TestKit::tap(At(Editable{field, field.get(), nullptr, nullptr}, 9), 2);
  TestKit::advance(0.4);
  EXPECT_EQ(Range(field->selectedRange()), "9+5");
  EXPECT_SNAPSHOT(field, "platform_text_selection");
  auto view = UITextView::alloc()->initWithFrame(CGRectMake(20, 200, 240, 80));
  view->setFont(UIFont::systemFontOfSize(17));
  view->setText("Two lines of a note\nselected across"_ns);
  window->addSubview(view);
  view->becomeFirstResponder();
  TestKit::runUntilIdle();
  // A long press on "note", then its start handle dragged back into "lines" on the line above.
  Editable e{view, view.get(), nullptr, nullptr};
  TestKit::advance(1);
  TestKit::longPress(At(e, 16));
  EXPECT_EQ(Range(view->selectedRange()), "15+4");
  TestKit::drag(At(e, 15), At(e, 8), 0.3);
  EXPECT_EQ(Range(view->selectedRange()), "8+11");
  // Then the end handle down to "selec" on the second line.
  TestKit::drag(At(e, 19), At(e, 25), 0.3);
  EXPECT_EQ(Range(view->selectedRange()), "8+17");
  EXPECT_TRUE(view->showsSelectionHandles());
  EXPECT_SNAPSHOT(view, "platform_text_view_selection");
  // Empty and editing: the placeholder with the caret at its start.
  auto empty = UITextField::alloc()->initWithFrame(CGRectMake(20, 300, 240, 40));
  empty->setBorderStyle(UITextBorderStyleRoundedRect);
  empty->setPlaceholder("Search the store"_ns);
  window->addSubview(empty);
  empty->becomeFirstResponder();
  TestKit::runUntilIdle();
  EXPECT_SNAPSHOT(empty, "platform_text_placeholder");
}

// Typed text of every script shows in a field and a text view, shaped as
// the page's text is: Devanagari and Thai bring taller lines than the
// field's own font, and still draw whole, in the field's middle.
TEST_F(TextInputTest, FieldsDrawTypedTextOfEveryScript) {
  struct Script {
    const char* name;
    const char* text;
  } scripts[] = {{"devanagari", "पर्व"}, {"thai", "มาตรฐาน"}, {"hebrew", "שלום"}, {"latin", "Shelf"}};
  // Ink of the image's darker pixels within the rect (points at scale 2).
  auto ink = [](const Ref<UIImage>& img, CGRect r) {
    int n = 0;
    for (int y = static_cast<int>(r.origin.y * 2); y < static_cast<int>(CGRectGetMaxY(r) * 2); ++y)
      for (int x = static_cast<int>(r.origin.x * 2); x < static_cast<int>(CGRectGetMaxX(r) * 2); ++x)
        if (const TestKit::Pixel p = TestKit::pixelAt(img, x, y); p.a > 128 && p.r < 128 && p.b < 128) ++n;  // not the caret
    return n;
  };
  for (const Script& s : scripts) {
    SCOPED_TRACE(s.name);
    auto field = UITextField::alloc()->initWithFrame(CGRectMake(20, 100, 200, 28));
    field->setBorderStyle(UITextBorderStyleRoundedRect);
    field->setFont(UIFont::systemFontOfSize(14));
    field->setClearButtonMode(UITextFieldViewModeWhileEditing);
    window->addSubview(field);
    TestKit::tap(TestKit::centerOf(field));
    TestKit::advance(0.4);
    ASSERT_TRUE(field->isFirstResponder());
    TestKit::typeText(s.text);
    EXPECT_EQ(field->text()->utf8(), s.text);
    // Ink right of the caret, left of the clear button.
    auto img = renderView(field, 2);
    EXPECT_GT(ink(img, CGRectMake(12, 4, 100, 20)), 40);
    // The caret stands after the text, not at its start.
    EXPECT_GT(field->caretRectForPosition(field->selectedRange().location).origin.x,
              field->textRectForBounds(field->bounds()).origin.x + 8);
    EXPECT_SNAPSHOT(field, std::string("platform_field_") + s.name);
    field->resignFirstResponder();
    field->removeFromSuperview();

    auto view = UITextView::alloc()->initWithFrame(CGRectMake(20, 200, 200, 60));
    view->setFont(UIFont::systemFontOfSize(14));
    window->addSubview(view);
    view->becomeFirstResponder();
    TestKit::typeText(s.text);
    TestKit::runUntilIdle();
    EXPECT_GT(ink(renderView(view, 2), CGRectMake(0, 0, 200, 40)), 40);
    view->resignFirstResponder();
    view->removeFromSuperview();
  }
}

// The on-screen keyboard draws labelled keys at each device's size: dark
// letters on the keys, and the return key titled by the field, blue when it
// names an action (bottom right on phones, at the end of the middle letter
// row on tablets).
TEST_F(TextInputTest, KeyboardKeysCarryTheirLabels) {
  struct Case {
    const char* profile;
    UIReturnKeyType returnKey;
    bool blueReturn;
  };
  const Case cases[] = {
      {"iphone6", UIReturnKeyDefault, false}, {"iphone6", UIReturnKeySearch, true},
      {"iphone4", UIReturnKeyDone, true},     {"iphone6plus", UIReturnKeyGo, true},
      {"ipad", UIReturnKeySearch, true},      {"ipad", UIReturnKeyDefault, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " return key " + std::to_string(c.returnKey));
    TestKit::useProfile(c.profile);
    window = TestKit::makeKeyWindow();
    auto field = UITextField::alloc()->initWithFrame(CGRectMake(20, 100, 200, 32));
    field->setReturnKeyType(c.returnKey);
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    TestKit::advance(0.3);
    const double scale = TestKit::currentProfile().scale;
    auto shot = render(window, scale);
    ASSERT_TRUE(shot);
    const CGSize screen = UIScreen::mainScreen()->bounds().size;
    const double kh = TestKit::currentProfile().keyboardPortrait, top = screen.height - kh;
    // Pixels of a kind in a region given in points.
    auto count = [&](CGRect r, auto pred) {
      int n = 0;
      for (int y = int(r.origin.y * scale); y < int(CGRectGetMaxY(r) * scale); y += 1)
        for (int x = int(r.origin.x * scale); x < int(CGRectGetMaxX(r) * scale); x += 1)
          n += pred(TestKit::pixelAt(shot, x, y)) ? 1 : 0;
      return n;
    };
    auto dark = [](const TestKit::Pixel& p) { return p.r < 90 && p.g < 90 && p.b < 90; };
    auto blue = [](const TestKit::Pixel& p) { return p.r < 40 && p.g > 100 && p.g < 140 && p.b > 230; };
    const bool pad = std::string(c.profile) == "ipad";
    // The first key of the top row carries its letter.
    EXPECT_GT(count(CGRectMake(0, top, screen.width / 11, kh / 4), dark), 10);
    // The middle of the bottom row: the space bar.
    const CGRect spaceRow = CGRectMake(screen.width * 0.35, top + kh * 0.75, screen.width * 0.3, kh / 4);
    EXPECT_EQ(count(spaceRow, blue), 0);
    const CGRect returnKey = pad ? CGRectMake(screen.width * 0.86, top + kh / 4, screen.width * 0.14, kh / 4)
                                 : CGRectMake(screen.width * 0.75, top + kh * 0.75, screen.width * 0.25, kh / 4);
    EXPECT_EQ(count(returnKey, blue) > 100, c.blueReturn);
    auto white = [](const TestKit::Pixel& p) { return p.r > 240 && p.g > 240 && p.b > 240; };
    EXPECT_GT(c.blueReturn ? count(returnKey, white) : count(returnKey, dark), 5) << "the return key's title";
    auto png = UIImagePNGRepresentation(shot);
    png->writeToFile_atomically(nsstr(::testing::TempDir() + "keyboard-" + c.profile + "-" +
                                      std::to_string(c.returnKey) + ".png"),
                                true);
    field->resignFirstResponder();
    TestKit::advance(0.3);
  }
}

// The keyboard covers what lies beneath it: a tap on its keys reaches no
// view; once it is down the same point reaches the button there.
TEST_F(TextInputTest, TheKeyboardCoversTheViewsBeneathIt) {
  auto field = UITextField::alloc()->initWithFrame(CGRectMake(20, 100, 300, 32));
  window->addSubview(field);
  const CGRect screen = UIScreen::mainScreen()->bounds();
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setFrame(CGRectMake(0, screen.size.height - 60, screen.size.width, 60));
  button->addTarget_action_forControlEvents(log, "changed", UIControlEventTouchUpInside);
  window->addSubview(button);
  const CGPoint key = CGPointMake(screen.size.width / 2, screen.size.height - 30);
  TestKit::tap(field);
  TestKit::runUntilIdle();
  ASSERT_TRUE(field->isFirstResponder());
  log->log.clear();
  TestKit::tap(key);
  TestKit::runUntilIdle();
  EXPECT_TRUE(log->log.empty()) << "a key's tap went through to the button";
  EXPECT_TRUE(field->isFirstResponder());
  field->resignFirstResponder();
  TestKit::advance(0.5);
  TestKit::runUntilIdle();
  TestKit::tap(key);
  TestKit::runUntilIdle();
  EXPECT_EQ(log->log, (Log{"EditingChanged"}));
}

#include "Classes/BaseModule/Views/Header/QVSearchBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

// Writes each event as a line: "change:<text>", "clear", "search", "begin", "end".
class Recorder : public NSObject, public QVSearchBarDelegate {
  NS_CLASS(Recorder, NSObject)
 public:
  Recorder() {
    implements(&QVSearchBarDelegate::searchBar_textDidChange, &QVSearchBarDelegate::searchBarCancelButtonClicked,
               &QVSearchBarDelegate::searchBarSearchButtonClicked, &QVSearchBarDelegate::searchBarTextDidBeginEditing,
               &QVSearchBarDelegate::searchBarTextDidEndEditing);
  }
  std::vector<std::string> log;
  bool firstResponderAtSearch = true;
  void searchBar_textDidChange(const Ref<QVSearchBar>&, const Ref<NSString>& text) override {
    log.push_back("change:" + std::string(text ? text->UTF8String() : ""));
  }
  void searchBarCancelButtonClicked(const Ref<QVSearchBar>&) override { log.push_back("clear"); }
  void searchBarSearchButtonClicked(const Ref<QVSearchBar>& bar) override {
    log.push_back("search");
    firstResponderAtSearch = bar->isFirstResponder();
  }
  void searchBarTextDidBeginEditing(const Ref<QVSearchBar>&) override { log.push_back("begin"); }
  void searchBarTextDidEndEditing(const Ref<QVSearchBar>&) override { log.push_back("end"); }
};

class SearchBarTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    window = TestKit::makeKeyWindow();
    bar = QVSearchBar::alloc()->initWithFrame(CGRectMake(10, 40, 300, 30));
    recorder = Recorder::new_();
    bar->setDelegate(recorder);
    window->addSubview(bar);
  }
  std::string Text() { return Text(bar); }
  static std::string Text(const Ref<QVSearchBar>& b) { return b->text() ? b->text()->UTF8String() : ""; }
  Ref<UIWindow> window;
  Ref<QVSearchBar> bar;
  Ref<Recorder> recorder;
};

TEST_F(SearchBarTest, IdleLayoutAndStyles) {
  EXPECT_EQ(bar->textField()->frame(), CGRectMake(8, 0, 262, 30));
  EXPECT_EQ(bar->searchButton()->frame(), CGRectMake(270, 0, 30, 30));
  EXPECT_TRUE(bar->cancelButton()->isHidden());
  struct Case {
    int32_t style;
    Ref<UIColor> text, fill;
  };
  const Case cases[] = {
      {0, UIColor::colorWithRed_green_blue_alpha(1, 1, 1, 1), UIColor::colorWithRed_green_blue_alpha(1, 1, 1, 0.3)},
      {1, UIColor::colorWithRed_green_blue_alpha(0.6, 0.6, 0.6, 1),
       UIColor::colorWithRed_green_blue_alpha(228 / 255.0, 228 / 255.0, 228 / 255.0, 1)},
  };
  for (const auto& c : cases) {
    bar->setSearchBarStyle(c.style);
    EXPECT_TRUE(bar->textField()->textColor()->isEqual(c.text)) << c.style;
    EXPECT_TRUE(bar->fillColor()->isEqual(c.fill)) << c.style;
    EXPECT_TRUE(bar->searchButton()->imageForState(UIControlStateNormal)) << c.style;
    EXPECT_TRUE(bar->cancelButton()->imageForState(UIControlStateHighlighted)) << c.style;
  }
  auto fill = bar->fillColor();
  bar->setSearchBarStyle(5);
  EXPECT_EQ(bar->searchBarStyle(), 5);
  EXPECT_EQ(bar->fillColor(), fill) << "an unknown style changes nothing else";
}

TEST_F(SearchBarTest, TypingReturningAndClearing) {
  ASSERT_TRUE(bar->becomeFirstResponder());
  TestKit::advance(1);
  EXPECT_EQ(bar->textField()->frame().origin.x, 30) << "editing moves the text after the magnifier";
  EXPECT_EQ(bar->searchButton()->frame(), CGRectMake(0, 0, 30, 30));
  TestKit::typeText("a");
  EXPECT_FALSE(bar->cancelButton()->isHidden()) << "shown after the first character";
  TestKit::typeText("b");
  EXPECT_EQ(recorder->log, (std::vector<std::string>{"begin", "change:a", "change:ab"}));
  recorder->log.clear();

  // Return with spaces only: trimmed to nothing, keyboard kept, no search.
  bar->setText("   "_ns);
  EXPECT_FALSE(bar->textFieldShouldReturn(bar->textField()));
  TestKit::advance(0.1);
  EXPECT_EQ(Text(), "");
  EXPECT_TRUE(bar->isFirstResponder());
  EXPECT_TRUE(recorder->log.empty());

  // Return with " word ": "word", then one search on the next turn, after resigning.
  bar->setText(" word "_ns);
  EXPECT_TRUE(bar->textFieldShouldReturn(bar->textField()));
  EXPECT_EQ(Text(), "word");
  EXPECT_TRUE(recorder->log.empty()) << "not before the next turn";
  TestKit::advance(0.1);
  EXPECT_EQ(recorder->log, (std::vector<std::string>{"end", "search"}));
  EXPECT_FALSE(recorder->firstResponderAtSearch);
  EXPECT_EQ(bar->textField()->frame().origin.x, 30) << "a text keeps the search layout";
  recorder->log.clear();

  // Clear with text: emptied, reported, keyboard given, then the click.
  bar->setText("abc"_ns);
  bar->cancelButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(Text(), "");
  EXPECT_TRUE(bar->isFirstResponder());
  EXPECT_EQ(recorder->log, (std::vector<std::string>{"change:", "begin", "clear"}));
  recorder->log.clear();
  bar->onCancelButtonClick(nullptr);
  EXPECT_EQ(recorder->log, (std::vector<std::string>{"clear"})) << "empty: only the click";
  recorder->log.clear();

  // Ending with an empty text goes back to idle and fades the clear button out.
  bar->resignFirstResponder();
  TestKit::advance(1);
  EXPECT_EQ(recorder->log, (std::vector<std::string>{"end"}));
  EXPECT_EQ(bar->textField()->frame(), CGRectMake(8, 0, 262, 30));
  EXPECT_EQ(bar->searchButton()->frame(), CGRectMake(270, 0, 30, 30));
  EXPECT_TRUE(bar->cancelButton()->isHidden());
  EXPECT_EQ(bar->cancelButton()->alpha(), 0);
}

TEST_F(SearchBarTest, SettingTextWhileIdleEntersTheSearchLayout) {
  bar->setText("moby"_ns);
  TestKit::advance(1);
  EXPECT_EQ(bar->searchButton()->frame(), CGRectMake(0, 0, 30, 30));
  EXPECT_EQ(bar->textField()->frame(), CGRectMake(30, 0, 250, 30));
  EXPECT_FALSE(bar->cancelButton()->isHidden());
  EXPECT_EQ(bar->cancelButton()->alpha(), 1);
  EXPECT_TRUE(recorder->log.empty()) << "setting the text reports nothing";
}

TEST_F(SearchBarTest, Snapshots) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    for (int32_t style : {0, 1}) {
      auto ground = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 220, 40));
      ground->setBackgroundColor(style == 0 ? UIColor::colorWithRed_green_blue_alpha(0.23, 0.37, 0.6, 1)
                                            : UIColor::whiteColor());
      auto idle = QVSearchBar::alloc()->initWithFrame(CGRectMake(5, 5, 210, 30));
      idle->setSearchBarStyle(style);
      idle->setPlaceholder("Search"_ns);
      ground->addSubview(idle);
      EXPECT_SNAPSHOT(ground, "search_idle_style" + std::to_string(style));
      idle->setText("Moby"_ns);
      TestKit::advance(1);
      EXPECT_SNAPSHOT(ground, "search_searching_style" + std::to_string(style));
    }
    auto tip = IndicatorView::alloc()->initWithFrame(CGRectMake(0, 0, 100, 40));
    tip->setTipString("Copied to the clipboard"_ns);
    EXPECT_SNAPSHOT(tip, "tip_view");
    auto problem = NetworkProblemView::alloc()->initWithFrame(CGRectMake(0, 0, 320, 120));
    problem->setBackgroundColor(UIColor::whiteColor());
    EXPECT_SNAPSHOT(problem, "network_problem");
  }
}

// Words of scripts whose faces stand taller than the bar's font, typed in,
// show in the field.
TEST_F(SearchBarTest, TypedWordsOfEveryScriptShow) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    auto ground = UIView::alloc()->initWithFrame(CGRectMake(0, 40, 320, 40));
    ground->setBackgroundColor(UIColor::whiteColor());
    auto field = QVSearchBar::alloc()->initWithFrame(CGRectMake(5, 5, 310, 30));
    field->setSearchBarStyle(1);
    ground->addSubview(field);
    window->addSubview(ground);
    for (const char* word : {"पर्व", "มาตรฐาน", "שלום", "Shelf"}) {
      SCOPED_TRACE(word);
      TestKit::tap(TestKit::centerOf(field->textField()));
      TestKit::advance(1);
      ASSERT_TRUE(field->textField()->isFirstResponder());
      field->setText(""_ns);
      TestKit::typeText(word);
      TestKit::advance(1);
      EXPECT_EQ(Text(field), word);
      const double scale = UIScreen::mainScreen()->scale();
      auto img = renderView(field->textField(), scale);
      // From the text's start to the caret after it.
      auto f = field->textField();
      const CGRect text = f->textRectForBounds(f->bounds());
      const CGFloat caret = f->caretRectForPosition(f->selectedRange().location).origin.x;
      const CGRect box = CGRectMake(text.origin.x, text.origin.y, std::max<CGFloat>(0, caret - 1 - text.origin.x),
                                    text.size.height);
      int ink = 0;
      for (int y = static_cast<int>(box.origin.y * scale); y < static_cast<int>(CGRectGetMaxY(box) * scale); ++y)
        for (int x = static_cast<int>(box.origin.x * scale); x < static_cast<int>(CGRectGetMaxX(box) * scale); ++x)
          if (const TestKit::Pixel p = TestKit::pixelAt(img, x, y); p.a > 128 && p.r < 110 && p.g < 110 && p.b < 110)
            ++ink;
      EXPECT_GT(ink, 30) << "the word shows";
    }
    EXPECT_SNAPSHOT(ground, "search_typed_latin");
    field->setText(""_ns);
    TestKit::typeText("पर्व");
    TestKit::advance(1);
    EXPECT_SNAPSHOT(ground, "search_typed_devanagari");
    field->textField()->resignFirstResponder();
  }
}

TEST_F(SearchBarTest, TipViewFitsItsTextAndNetworkLines) {
  auto tip = IndicatorView::alloc()->initWithFrame(CGRectMake(0, 0, 100, 40));
  EXPECT_EQ(tip->tipLabel()->frame(), CGRectMake(20, 10, 60, 20));
  // The label is 60 wide; a text 90 wide widens the view by 30.
  auto font = tip->tipLabel()->font();
  Ref<NSString> text;
  for (std::string s = "i"; s.size() < 200; s += "i") {
    auto candidate = NSString::fromUTF8(s);
    const CGFloat w = NSString_NSStringDrawing::sizeWithAttributes(
                          candidate, NSDictionary::dictionaryWithObject_forKey(font, NSFontAttributeName.string()))
                          .width;
    if (w >= 90) {
      text = candidate;
      tip->setTipString(text);
      EXPECT_NEAR(tip->bounds().size.width, 100 + (w - 60), 0.001);
      break;
    }
  }
  ASSERT_TRUE(text);
  EXPECT_NEAR(tip->tipLabel()->frame().size.width + 40, tip->bounds().size.width, 0.5) << "20 each side";

  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    const bool pad = std::string(profile) == "ipad";
    auto view = NetworkProblemView::alloc()->initWithFrame(CGRectMake(0, 0, 320, 120));
    ASSERT_EQ(view->subviews()->count(), 3u);
    const CGFloat first = pad ? 28 : 26, second = pad ? 22 : 20, third = pad ? 20 : 18;
    EXPECT_EQ(as<UIView>(view->subviews()->objectAtIndex(0))->frame(), CGRectMake(0, 15, 320, first));
    EXPECT_EQ(as<UIView>(view->subviews()->objectAtIndex(1))->frame(), CGRectMake(0, 15 + first + 20, 320, second));
    EXPECT_EQ(as<UIView>(view->subviews()->objectAtIndex(2))->frame(),
              CGRectMake(0, 15 + first + 20 + second + 8, 320, third));
    EXPECT_FALSE(as<UILabel>(view->subviews()->objectAtIndex(1))->text()->isEqualToString("WEB_NET_PROBLEM_TIP1"_ns));
  }
}

}  // namespace

// The quick reply bar: its height by lines, the one-off input and its
// answer, the persistent bar and the page's "input" events, prefixes, the
// keyboard; snapshots of both uses.
#include "Classes/Store/Header/ContentInputView.h"

#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Controls/Header/QVProgressHUD.h"
#include "Classes/Store/Header/WebPageViewController.h"
#include "Classes/Store/Tests/StorePageFixture.h"

class QuickReplyTest : public StorePageTest {
 protected:
  // The answers of one-off inputs, as "operation:text".
  WebPageViewController::AnswerBlock recorder() {
    return [this](const Ref<NSDictionary>& d) {
      auto text = d ? as<NSString>(d->objectForKey("text"_ns)) : nullptr;
      answers.push_back(S(as<NSNumber>(d->objectForKey("operation"_ns))->stringValue()) +
                        (text ? ":" + S(text) : ""));
    };
  }
  static void listenForInput(const Ref<WebPageViewController>& page) {
    eval(page, "window.heard = []; Qv.setListener('input');"
               "handlers['input'] = function(d) { heard.push(JSON.stringify(d)); };");
  }
  static std::string heard(const Ref<WebPageViewController>& page) { return eval(page, "heard.join('|')"); }
  static void type(const Ref<ContentInputView>& bar, const std::string& text) {
    bar->textView()->setText(NSString::fromUTF8(text));
    bar->textViewDidChange(bar->textView());
    TestKit::advance(0.3);
  }
  static double stripHeight(const Ref<ContentInputView>& bar) { return bar->inputBgView()->frame().size.height; }
  std::vector<std::string> answers;
};

TEST_F(QuickReplyTest, TheInputGrowsByWholeLinesUpToTwo) {
  auto bar = ContentInputView::loadFromNib();
  const double d = bar->defaultTextViewHeight(), s = stripHeight(bar);
  EXPECT_EQ(d, 34);
  EXPECT_EQ(s, 50);
  EXPECT_FALSE(bar->btnSend()->isEnabled());
  struct Case {
    const char* text;
    double grow;
  } cases[] = {
      {"one line", 0},
      {"a\nb", 19},
      {"a\nb\nc", 38},
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10", 38},  // scrolls
      {"a", 0},                               // deleting lines shrinks it back
      {"", 0},
  };
  for (const auto& c : cases) {
    type(bar, c.text);
    EXPECT_EQ(stripHeight(bar), s + c.grow) << c.text;
    EXPECT_EQ(bar->btnSend()->isEnabled(), *c.text != 0) << c.text;
    EXPECT_EQ(bar->inputBgView()->frame().origin.y + stripHeight(bar), bar->bounds().size.height) << "rests on the bottom";
  }
  // The send button's looks.
  EXPECT_EQ(S(bar->btnSend()->titleForState(UIControlStateNormal)),
            S(NSLocalizedString("STRING_SEND"_ns, nullptr)));
  EXPECT_TRUE(bar->btnSend()->titleColorForState(UIControlStateNormal)->isEqual(
      UIColor::colorWithRed_green_blue_alpha(114 / 255.0, 173 / 255.0, 216 / 255.0, 1)));
}

TEST_F(QuickReplyTest, AOneOffInputAnswersOnceWithTheTextOrADismissal) {
  auto page = open("hs/book/0?source=1&source_id=sorvel-t1");
  page->javaScriptApi_openInputView_withCompletion(
      page->jsApi(), "{\"params\": {\"hint\": \"说点什么\", \"inputted\": \"回复 Lin：\", \"confirm\": \"回复\"}}"_ns,
      recorder());
  TestKit::advance(0.5);
  auto bar = page->quickReplyView();
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->frame().origin.y, 0);
  EXPECT_EQ(bar->frame().size.width, page->view()->bounds().size.width);
  EXPECT_TRUE(bar->textView()->isFirstResponder());
  EXPECT_EQ(S(bar->textView()->text()), "回复 Lin：");
  EXPECT_EQ(S(bar->textView()->placeholder()), "说点什么");
  EXPECT_EQ(S(bar->btnSend()->titleForState(UIControlStateNormal)), "回复");
  EXPECT_EQ(bar->alpha(), 1);
  // The keyboard came up: the bar reaches down to it, the mask dims the page.
  EXPECT_LT(bar->frame().size.height, page->view()->bounds().size.height);
  EXPECT_NEAR(bar->maskView()->alpha(), 0.6, 1e-6);

  // Refused: nothing typed after the prefix (trailing spaces too), or only
  // white space; the keyboard comes back.
  for (const char* refused : {"回复 Lin：", "回复 Lin：   ", "  \n "}) {
    bar->textView()->setText(NSString::fromUTF8(refused));
    page->onQuickReplySend(bar->btnSend());
    EXPECT_FALSE(bar->textView()->isFirstResponder());
    TestKit::advance(1.6);
    EXPECT_TRUE(bar->textView()->isFirstResponder()) << refused;
    EXPECT_TRUE(answers.empty()) << refused;
  }
  bar->textView()->setText("回复 Lin： 同意  "_ns);
  page->onQuickReplySend(bar->btnSend());
  TestKit::advance(0.5);
  EXPECT_EQ(answers, std::vector<std::string>{"1:回复 Lin： 同意"});
  EXPECT_FALSE(page->quickReplyView()) << "the one-off bar goes";
  EXPECT_FALSE(page->hasQuickReplyCallback());

  // A dismissal by the mask answers 0, once.
  page->javaScriptApi_openInputView_withCompletion(page->jsApi(), "{\"params\": {}}"_ns, recorder());
  TestKit::advance(0.5);
  page->onTapQuickReplyMask(nullptr);
  TestKit::advance(0.5);
  page->hideQuickReply();
  TestKit::advance(0.5);
  EXPECT_EQ(answers, (std::vector<std::string>{"1:回复 Lin： 同意", "0"}));
}

TEST_F(QuickReplyTest, TheKeptTextSurvivesTheSamePrefixOnly) {
  auto page = open("hs/feed");
  struct Case {
    const char* prefix;
    const char* shown;  // what the input shows when it opens
    const char* typed;  // typed before dismissing
  } cases[] = {
      {"回复 A：", "回复 A：", "回复 A：好"},
      {"回复 A：", "回复 A：好", ""},  // opened again: the kept text
      {"回复 B：", "回复 B：", ""},    // another prefix replaces it
  };
  for (const auto& c : cases) {
    page->javaScriptApi_openInputView_withCompletion(
        page->jsApi(), NSString::fromUTF8(std::string("{\"params\": {\"inputted\": \"") + c.prefix + "\"}}"),
        recorder());
    TestKit::advance(0.5);
    auto bar = page->quickReplyView();
    ASSERT_TRUE(bar);
    EXPECT_EQ(S(bar->textView()->text()), c.shown) << c.prefix;
    if (*c.typed) {
      bar->textView()->setText(NSString::fromUTF8(c.typed));
      // The keyboard's next frame change keeps the text.
      page->onKeyboardWillChangeFrame(nullptr);
      }
    page->hideQuickReply();
    TestKit::advance(0.5);
  }
  EXPECT_EQ(answers, (std::vector<std::string>{"0", "0", "0"}));
}

TEST_F(QuickReplyTest, ThePersistentBarSendsInputEvents) {
  auto page = open("hs/book/0?source=1&source_id=sorvel-t2");
  listenForInput(page);
  // Hidden before any bar: nothing made, focus does nothing.
  page->javaScriptApi_requestInputVisible(page->jsApi(), "{\"show\": false, \"focus\": true}"_ns);
  EXPECT_FALSE(page->quickReplyView());
  page->javaScriptApi_requestInputVisible(
      page->jsApi(), "{\"show\": true, \"hint\": \"写书评\", \"confirm\": \"发表\", \"flag\": {\"k\": 5}}"_ns);
  auto bar = page->quickReplyView();
  ASSERT_TRUE(bar);
  const CGRect b = page->view()->bounds();
  EXPECT_TRUE(CGRectEqualToRect(bar->frame(), CGRectMake(0, b.size.height - 50, b.size.width, 50)));
  EXPECT_EQ(S(bar->textView()->placeholder()), "写书评");
  EXPECT_FALSE(bar->textView()->isFirstResponder());

  // Focused: the bar grows to the keyboard; a send reaches the page.
  bar->textView()->becomeFirstResponder();
  TestKit::advance(0.5);
  EXPECT_LT(bar->frame().size.height, b.size.height);
  EXPECT_GT(bar->frame().size.height, 50);
  type(bar, "  好书  ");
  page->onQuickReplySend(bar->btnSend());
  TestKit::advance(0.5);
  settle();
  EXPECT_EQ(heard(page), "{\"flag\":{\"k\":5},\"operation\":1,\"text\":\"好书\"}");
  EXPECT_EQ(page->quickReplyView(), bar) << "the persistent bar stays";
  EXPECT_TRUE(CGRectEqualToRect(bar->frame(), CGRectMake(0, b.size.height - 50, b.size.width, 50)));
  EXPECT_EQ(S(bar->textView()->text()), "");
  // After a send, tapping the mask sends no second event.
  bar->textView()->becomeFirstResponder();
  TestKit::advance(0.5);
  page->onTapQuickReplyMask(nullptr);
  TestKit::advance(0.5);
  settle();
  EXPECT_EQ(heard(page), "{\"flag\":{\"k\":5},\"operation\":1,\"text\":\"好书\"}");
  // New parameters: a dismissal is heard as operation 0.
  page->javaScriptApi_requestInputVisible(page->jsApi(), "{\"show\": true, \"inputted\": \"@Lin \", \"focus\": true}"_ns);
  EXPECT_TRUE(bar->textView()->isFirstResponder());
  EXPECT_EQ(S(bar->textView()->text()), "@Lin ");
  TestKit::advance(0.5);
  page->hideQuickReply();
  TestKit::advance(0.5);
  settle();
  EXPECT_EQ(heard(page), "{\"flag\":{\"k\":5},\"operation\":1,\"text\":\"好书\"}|{\"operation\":0}");
  // A one-off input takes over from the persistent parameters.
  page->javaScriptApi_openInputView_withCompletion(page->jsApi(), "{\"params\": {}}"_ns, recorder());
  EXPECT_FALSE(page->requestInputVisibleParams());
  page->javaScriptApi_requestInputVisible(page->jsApi(), "{\"show\": true}"_ns);
  EXPECT_FALSE(page->hasQuickReplyCallback());
  EXPECT_EQ(answers, std::vector<std::string>{"0"}) << "the one-off input answered its end";
}

// ------------------------------------------------------------- snapshots

class QuickReplySnapshotTest : public QuickReplyTest {
 protected:
  void SetUp() override { UITestCase::SetUp(); }
};

TEST_F(QuickReplySnapshotTest, BothUses) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    start();
    const bool pad = std::string(profile) == "ipad";
    auto page = open(std::string(pad ? "hd" : "hs") + "/book/0?source=1&source_id=sorvel-t2");
    page->javaScriptApi_openInputView_withCompletion(
        page->jsApi(), "{\"params\": {\"hint\": \"说点什么\", \"inputted\": \"回复 Lin：\", \"confirm\": \"回复\"}}"_ns,
        recorder());
    TestKit::advance(0.5);
    type(page->quickReplyView(), "回复 Lin：写得真好，\n第二章尤其好。");
    EXPECT_SNAPSHOT(window, "store_quick_reply_oneoff");
    page->hideQuickReply();
    TestKit::advance(0.5);
    page->javaScriptApi_requestInputVisible(page->jsApi(),
                                            "{\"show\": true, \"hint\": \"写下你的书评\", \"confirm\": \"发表\"}"_ns);
    TestKit::advance(0.5);
    settle();
    EXPECT_SNAPSHOT(window, "store_quick_reply_bar");
    stop();
  }
}

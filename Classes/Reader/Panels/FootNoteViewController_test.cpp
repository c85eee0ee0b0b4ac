// The footnote popup: sizes around its content, scrolling with faded
// edges, addresses found across lines (hyphen boxes included) and coloured
// within the buffer, taps reaching the delegate after the feedback, the copy
// menu, night colours, and an HTML page that shows markup as text and loads
// nothing.
#include "Classes/Reader/Panels/Header/FootNoteViewController.h"

#include "Classes/BaseModule/Header/QVMenubar.h"
#include "Classes/Reader/Panels/ReaderPanels_test.h"
#include "Platform/Graphics/Header/CGImage.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIPasteboard.h"

namespace {

using panels_test::PanelTest;

constexpr char kUrl[] = "http://www.example.com/whaling/voyages/of/the/pequod/logbook-entries/index.html";

class NoteListener : public FootNoteViewControllerDelegate {
 public:
  std::vector<std::string> calls;
  CGSize size = CGSizeZero;
  void footNoteViewControllerDidClick(const Ref<FootNoteViewController>&) override { calls.push_back("click"); }
  void footNoteViewController_linkDidClickWithLinkInfo(const Ref<FootNoteViewController>&,
                                                       const Ref<QVELinkInfo>&) override {
    calls.push_back("link");
  }
  void footNoteViewController_linkDidClickWithUrl(const Ref<FootNoteViewController>&, const Ref<NSString>& url) override {
    calls.push_back("url " + url->utf8());
  }
  void footNoteViewController_needToChangeFootNoteSize(const Ref<FootNoteViewController>&, CGSize s) override {
    calls.push_back("size");
    size = s;
  }
};

class FootNoteTest : public PanelTest {
 protected:
  Ref<FootNoteViewController> show(const Ref<FootNoteViewController>& popup) {
    popup->setDelegate(listener);
    popup->view();
    const CGSize s = popup->view()->bounds().size;
    host->popoverController_withSize_toRect_inView(popup, s, CGRectMake(100, 300, 20, 20), host->view());
    TestKit::advance(0.5);
    return popup;
  }
  std::shared_ptr<NoteListener> listener = std::make_shared<NoteListener>();
};

TEST_F(FootNoteTest, PopupIsItsContentPlusMarginsAndScrollsWhenTall) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    use(profile);
    const double maxHeight = std::string(profile) == "ipad" ? 250 : 180;
    auto shortNote = show(FootNoteViewController::alloc()->initWithString("Ishmael: the narrator."_ns));
    const CGSize content = shortNote->contentView()->frame().size;
    ASSERT_GT(content.width, 0);
    EXPECT_LE(content.width, FootNoteViewController::maxContenWidth());
    EXPECT_EQ(shortNote->view()->frame().size.width, content.width + 40);
    EXPECT_EQ(shortNote->view()->frame().size.height, content.height + 40);
    EXPECT_FALSE(shortNote->scrollView());
    EXPECT_SNAPSHOT(window, "footnote_popup");

    std::string text;
    for (int i = 0; i < 40; ++i) text += "Call me Ishmael. Some years ago, never mind how long precisely. ";
    auto longNote = show(FootNoteViewController::alloc()->initWithString(nsstr(text)));
    ASSERT_TRUE(longNote->scrollView());
    EXPECT_EQ(longNote->shownView()->frame().size.height, maxHeight);
    EXPECT_EQ(longNote->view()->frame().size.height, maxHeight + 40);
    EXPECT_GT(longNote->scrollView()->contentSize().height, maxHeight);
    EXPECT_TRUE(longNote->shownView()->layer()->mask());  // faded top and bottom
    EXPECT_SNAPSHOT(window, "footnote_popup_long");
    host->dismissQVPopoverControllerWithAnimated(false);
  }
}

// An address broken over two lines: two underlines and two boxes of the
// same address; a tap on either shows feedback on both and reaches the
// delegate 0.2 s later; a tap beside it is a plain click.
TEST_F(FootNoteTest, AddressOverTwoLinesIsOneLinkInTwoParts) {
  use("iphone6plus");
  auto popup = show(FootNoteViewController::alloc()->initWithString(nsstr(std::string("See the log at ") + kUrl +
                                                                          " for the whole voyage of the ship.")));
  ASSERT_GE(popup->linksInfo()->count(), 2u);
  std::vector<CGRect> rects;
  for (NSUInteger i = 0; i < popup->linksInfo()->count(); ++i) {
    auto link = as<FootNoteLinkInfo>(popup->linksInfo()->objectAtIndex(i));
    EXPECT_EQ(link->url()->utf8(), kUrl);
    rects.push_back(link->rect());
  }
  EXPECT_EQ(popup->lines()->count(), popup->linksInfo()->count());
  EXPECT_GT(rects[1].origin.y, rects[0].origin.y);
  EXPECT_EQ(rects[1].origin.x, 5);  // later lines start at the text's left edge
  for (NSUInteger i = 0; i < popup->lines()->count(); ++i)
    EXPECT_EQ(as<UIView>(popup->lines()->objectAtIndex(i))->superview(), popup->contentView());

  auto image = as<UIImageView>(popup->contentView())->image();
  ASSERT_TRUE(image);
  const double s = image->scale();
  // A blue pixel inside the first box, none blue well outside the links.
  bool blue = false;
  for (double x = rects[0].origin.x; x < CGRectGetMaxX(rects[0]) && !blue; x += 0.5)
    for (double y = rects[0].origin.y; y < CGRectGetMaxY(rects[0]) && !blue; y += 0.5) {
      auto p = TestKit::pixelAt(image, static_cast<int>(x * s), static_cast<int>(y * s));
      blue = p.a > 100 && p.b > 90 && p.r < 20 && p.g < 20;
    }
  EXPECT_TRUE(blue);

  for (const CGRect& r : {rects[0], rects[1]}) {
    listener->calls.clear();
    const CGPoint inContent = CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r));
    TestKit::tap(TestKit::pointIn(popup->contentView(), inContent));
    ASSERT_TRUE(popup->hightLightView());
    EXPECT_EQ(popup->hightLightView()->subviews()->count(), rects.size());
    EXPECT_TRUE(listener->calls.empty());
    TestKit::advance(0.25);
    EXPECT_EQ(listener->calls, std::vector<std::string>{std::string("url ") + kUrl});
    EXPECT_FALSE(popup->hightLightView());
  }
  listener->calls.clear();
  TestKit::tap(TestKit::pointIn(popup->contentView(), CGPointMake(8, 8)));
  TestKit::advance(0.25);
  EXPECT_EQ(listener->calls, std::vector<std::string>{"click"});
}

// Link finding on made-up boxes: a hyphen box the line breaker added
// shifts the boxes after it, and a link's last character alone on a new
// line gets a part of its own.
TEST_F(FootNoteTest, LinksFollowHyphenBoxesAndLineBreaks) {
  auto box = [](double x, double y, bool hyphen = false) {
    auto c = CharacterInfo::new_();
    c->setCharacterBounds(CGRectMake(x, y, 8, 16));
    c->setBaseLine(y + 13);
    c->setHyphen(hyphen);
    return c;
  };
  // "ab- http://a.bc": a hyphen box after "ab", the address wraps before "c".
  const std::string text = "ab http://a.bc";
  auto chars = NSMutableArray::array();
  chars->addObject(box(0, 0));
  chars->addObject(box(8, 0));
  chars->addObject(box(16, 0, true));
  for (int i = 0; i < 11; ++i) chars->addObject(box(24 + 8 * i, 0));  // " http://a.b"
  chars->addObject(box(0, 20));                                      // "c"
  auto found = FootNoteFindLinks(nsstr(text), chars, 200);
  ASSERT_EQ(found.links->count(), 2u);
  auto first = as<FootNoteLinkInfo>(found.links->objectAtIndex(0));
  auto second = as<FootNoteLinkInfo>(found.links->objectAtIndex(1));
  EXPECT_EQ(first->url()->utf8(), "http://a.bc");
  EXPECT_EQ(first->rect().origin.x, 32 + 5);  // "h" is the fifth box, after the hyphen
  EXPECT_EQ(first->rect().size.width, 200 - 10 - 32);
  EXPECT_EQ(second->rect().origin.x, 5);
  EXPECT_EQ(second->rect().origin.y, 20 + 5);
  EXPECT_EQ(second->rect().size.width, 8);
  ASSERT_EQ(found.underlines.size(), 2u);
  EXPECT_EQ(found.underlines[1].origin.y, 20 + 13 + 6);

  // Colouring stays inside the buffer, even for boxes reaching past it.
  std::vector<uint8_t> pixels(16 * 8 * 4, 0x80);
  auto far = FootNoteLinkInfo::new_();
  far->setRect(CGRectMake(-3, -3, 400, 400));
  FootNoteColorLinks(pixels.data(), 16, 8, 2, NSArray::of({far}));
  for (size_t i = 0; i < pixels.size(); i += 4) {
    EXPECT_EQ(pixels[i], 0x80);  // blue = alpha
    EXPECT_EQ(pixels[i + 2], 0);
  }
}

// A long press offers one copy item: the note's text goes to the
// pasteboard. A popup made with type 0 names the item as an explanation.
TEST_F(FootNoteTest, LongPressCopiesTheText) {
  use("iphone6plus");
  for (int type : {1, 0}) {
    SCOPED_TRACE(type);
    auto d = DigestModel::new_();
    d->setContent("Call me Ishmael."_ns);
    d->setNotes("Who is speaking here?"_ns);
    auto popup = type == 1 ? FootNoteViewController::alloc()->initWithDigestModel(d)
                           : FootNoteViewController::alloc()->initWithString_footNoteType(d->notes(), 0);
    show(popup);
    EXPECT_EQ(popup->footNoteType(), type);
    TestKit::longPress(TestKit::centerOf(popup->contentView()));
    TestKit::advance(0.5);
    ASSERT_TRUE(popup->copyMenuShown());
    auto items = popup->copyMenu()->arrForIndex(0);
    ASSERT_TRUE(items && items->count() == 1);
    if (type == 1) {
      EXPECT_SNAPSHOT(window, "footnote_note_copy");
    }
    UIPasteboard::generalPasteboard()->setString(""_ns);
    popup->menuBarCopyClick(nullptr);
    TestKit::advance(0.5);
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string()->utf8(), "Who is speaking here?");
    EXPECT_FALSE(popup->copyMenuShown());
    // A tap on the note outside any address goes to the delegate, which
    // opens the editor for a digest's note.
    listener->calls.clear();
    TestKit::tap(TestKit::centerOf(popup->contentView()));
    TestKit::advance(0.3);
    EXPECT_EQ(listener->calls, std::vector<std::string>{"click"});
    host->dismissQVPopoverControllerWithAnimated(false);
  }
  // Only a caller's view: no menu.
  auto plain = show(FootNoteViewController::alloc()->initWithContentView(
      UIView::alloc()->initWithFrame(CGRectMake(0, 0, 120, 60))));
  TestKit::longPress(TestKit::centerOf(plain->contentView()));
  TestKit::advance(0.5);
  EXPECT_FALSE(plain->copyMenuShown());
  EXPECT_EQ(plain->view()->frame().size.width, 160);
}

// Night text is white at half opacity, day text black at three quarters.
TEST_F(FootNoteTest, NightAndDayTextColours) {
  use("iphone6plus");
  for (bool night : {false, true}) {
    SCOPED_TRACE(night);
    settings()->setReadingTheme(night ? 1 : 0);
    ASSERT_EQ(FootNoteViewController::isNightTheme(), night);
    auto popup = show(FootNoteViewController::alloc()->initWithString("Queequeg"_ns));
    auto image = as<UIImageView>(popup->contentView())->image();
    ASSERT_TRUE(image);
    int maxAlpha = 0, grey = 0;
    const CGSize px = CGSizeMake(image->size().width * image->scale(), image->size().height * image->scale());
    for (int y = 0; y < px.height; ++y)
      for (int x = 0; x < px.width; ++x) {
        auto p = TestKit::pixelAt(image, x, y);
        if (p.a > maxAlpha) {
          maxAlpha = p.a;
          grey = p.r;
        }
      }
    EXPECT_NEAR(maxAlpha, night ? 128 : 191, 3);
    EXPECT_NEAR(grey, night ? 128 : 0, 3);
    if (night) {
      EXPECT_SNAPSHOT(window, "footnote_popup_night");
    }
    host->dismissQVPopoverControllerWithAnimated(false);
  }
}

// Markup in a footnote's text shows as text; the page loads nothing but
// itself, and a followed link goes to the delegate.
TEST_F(FootNoteTest, HtmlFootnoteShowsMarkupAsTextAndLoadsNothing) {
  use("iphone6plus");
  const std::string text =
      "<script>document.title='run'</script><meta http-equiv=\"refresh\" content=\"0;url=http://evil.example/\">"
      "<a href=\"http://evil.example/\">x</a> & see http://example.com/a?b=1&c=2";
  auto page = FootNoteViewController::footNoteToHtmlString(nsstr(text))->utf8();
  EXPECT_EQ(page.find("<script>document"), std::string::npos);
  EXPECT_EQ(page.find("<meta http-equiv=\"refresh\""), std::string::npos);
  EXPECT_EQ(page.find("<a href=\"http://evil.example/\">x</a>"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"http://example.com/a?b=1&amp;c=2\">"), std::string::npos);

  auto popup = FootNoteViewController::alloc()->initWithHtmlString(nsstr(text));
  show(popup);
  TestKit::advance(2);
  auto web = as<UIWebView>(popup->contentView());
  ASSERT_TRUE(web);
  EXPECT_EQ(listener->calls, std::vector<std::string>{"size"});
  EXPECT_EQ(web->request()->URL()->absoluteString()->utf8(), "about:blank");
  EXPECT_NE(web->stringByEvaluatingJavaScriptFromString("container.textContent"_ns)->utf8().find("<script>"),
            std::string::npos);
  EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"_ns)->utf8(), "");
  EXPECT_EQ(listener->size.width, web->frame().size.width + 40);

  auto request = [](const char* url) { return NSURLRequest::requestWithURL(NSURL::URLWithString(nsstr(url))); };
  EXPECT_FALSE(popup->webView_shouldStartLoadWithRequest_navigationType(web, request("http://evil.example/"),
                                                                        UIWebViewNavigationTypeOther));
  EXPECT_FALSE(popup->webView_shouldStartLoadWithRequest_navigationType(web, request("about:blank"),
                                                                        UIWebViewNavigationTypeReload));
  EXPECT_FALSE(popup->webView_shouldStartLoadWithRequest_navigationType(web, request("http://example.com/"),
                                                                        UIWebViewNavigationTypeLinkClicked));
  EXPECT_EQ(listener->calls.back(), "url http://example.com/");
  EXPECT_FALSE(popup->webView_shouldStartLoadWithRequest_navigationType(web, request("about:__longpress_10_12__"),
                                                                        UIWebViewNavigationTypeOther));
  EXPECT_TRUE(popup->copyMenuShown());
}

}  // namespace

#include "Classes/BaseModule/Categories/Header/UIWebView_QVCustom.h"

#include <gtest/gtest.h>

#include <string>

#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIImageView.h"

namespace {

using namespace UIWebView_QVCustom;

class WebViewCustomTest : public TestKit::UITestCase {
 protected:
  Ref<UIWebView> Make(const std::string& html) {
    window_ = TestKit::makeKeyWindow();
    auto v = UIWebView::alloc()->initWithFrame(CGRectMake(0, 40, 320, 480));
    window_->addSubview(v);
    v->loadHTMLString_baseURL(NSString::fromUTF8(html), nullptr);
    TestKit::runUntilIdle();
    return v;
  }
  static std::string Eval(const Ref<UIWebView>& v, const std::string& js) {
    return v->stringByEvaluatingJavaScriptFromString(NSString::fromUTF8(js))->UTF8String();
  }
  Ref<UIWindow> window_;
};

TEST_F(WebViewCustomTest, OnlyTheAnswerTrueMeansAnEmptyPage) {
  struct Case {
    const char* script;  // the page's own function, or none
    bool empty;
  };
  const Case cases[] = {
      {"function qvIsWebContentEmpty(){return true;}", true},
      {"function qvIsWebContentEmpty(){return 'true';}", true},
      {"function qvIsWebContentEmpty(){return false;}", false},
      {"function qvIsWebContentEmpty(){return 'false';}", false},
      {"function qvIsWebContentEmpty(){}", false},
      {"function qvIsWebContentEmpty(){return 'TRUE';}", false},
      {"function qvIsWebContentEmpty(){return 1;}", false},
      {"function qvIsWebContentEmpty(){throw new Error('x');}", false},
      {"", false},  // the page defines no such function
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto v = Make(std::string("<html><head><script>") + c.script + "</script></head><body>x</body></html>");
    EXPECT_EQ(isWebContentEmpty(v), c.empty);
  }
}

TEST_F(WebViewCustomTest, BodyColourIsTextNeverScript) {
  auto v = Make("<html><head><title>Kept</title></head><body>page</body></html>");
  setBodyBgColor(v, nullptr);
  EXPECT_EQ(Eval(v, "document.body.style.background"), "");
  setBodyBgColor(v, "#ffeedd"_ns);
  EXPECT_EQ(Eval(v, "document.body.style.background"), "#ffeedd");
  setBodyBgColor(v, "red';document.title='taken';'"_ns);
  setBodyBgColor(v, "red\";document.title=\"taken\";\""_ns);
  setBodyBgColor(v, "red</script><script>document.title='taken'</script>"_ns);
  EXPECT_EQ(Eval(v, "document.title"), "Kept");
}

TEST_F(WebViewCustomTest, StringLiteralsReadBackAsTheirText) {
  auto v = Make("<html><body></body></html>");
  const std::string texts[] = {
      "plain",      "it's",          "say \"hi\"",  "back\\slash", "two\nlines\r\n",
      "</script>",  "a\u2028b\u2029c", "\x01\x1f\x7f", "红色",       "",
  };
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    const std::string literal = javaScriptStringLiteral(t);
    EXPECT_EQ(literal.find("</"), std::string::npos);
    EXPECT_EQ(literal.find("\u2028"), std::string::npos);
    EXPECT_EQ(Eval(v, "var s=" + literal + ";s"), t);
  }
}

TEST_F(WebViewCustomTest, ClearContentEmptiesThePage) {
  auto v = Make("<html><head><title>T</title></head><body><p>one</p><p>two</p></body></html>");
  clearContent(v);
  EXPECT_EQ(Eval(v, "document.body.innerHTML"), "");
  EXPECT_EQ(Eval(v, "document.head.innerHTML"), "");
}

TEST_F(WebViewCustomTest, FullPagePictureTakesThePageHeightAndGivesTheFrameBack) {
  struct Case {
    const char* name;
    const char* body;
    double height;  // 0: no picture
  };
  const Case cases[] = {
      {"empty", "<body style='margin:0'></body>", 0},
      {"taller than the view",
       "<body style='margin:0'><div style='height:1150px'></div>"
       "<div style='height:50px;background-color:#ff0000'>foot</div></body>",
       1200},
      {"past the cap", "<body style='margin:0'><div style='height:100000px'></div></body>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = Make(std::string("<html>") + c.body + "</html>");
    v->setContentOffset(CGPointMake(0, 200));
    const CGPoint offset = v->contentOffset();
    auto image = fullPageScreenShot(v);
    EXPECT_EQ(v->frame(), CGRectMake(0, 40, 320, 480));
    EXPECT_EQ(v->contentOffset(), offset);
    if (c.height == 0) {
      EXPECT_FALSE(image);
      continue;
    }
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), CGSizeMake(320, c.height));
    EXPECT_EQ(image->scale(), 1);
    EXPECT_TRUE(TestKit::pixelAt(image, 160, static_cast<int>(c.height) - 10).near(255, 0, 0))
        << "the page's foot is in the picture";
    EXPECT_TRUE(TestKit::pixelAt(image, 160, 10).near(255, 255, 255)) << "from the page's top";
  }
}

TEST_F(WebViewCustomTest, ScrollingOperationsReachOnlyAnInnerScrollView) {
  auto v = Make("<html><body>x</body></html>");
  // The web view's own scroll view is its last subview.
  ASSERT_EQ(qvScrollView(v), v->scrollView());
  lockScrollDirection(v);
  EXPECT_TRUE(v->scrollView()->isDirectionalLockEnabled());
  qvSetBounceEnabled(v, false);
  EXPECT_FALSE(v->scrollView()->bounces());
  removeShadow(v, true);
  EXPECT_FALSE(v->contentView()->isHidden()) << "the page is no shadow";

  auto scroll = UIScrollView::alloc()->initWithFrame(v->bounds());
  v->addSubview(scroll);
  auto shadowA = UIImageView::alloc()->initWithImage(nullptr);
  auto shadowB = UIImageView::alloc()->initWithImage(nullptr);
  auto content = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 10, 10));
  scroll->addSubview(shadowA);
  scroll->addSubview(content);
  scroll->addSubview(shadowB);
  ASSERT_EQ(qvScrollView(v), scroll);
  scroll->setDecelerationRate(0.99);
  makeFastScroll(v);
  EXPECT_DOUBLE_EQ(scroll->decelerationRate(), UIScrollViewDecelerationRateNormal);
  lockScrollDirection(v);
  EXPECT_TRUE(scroll->isDirectionalLockEnabled());
  qvSetBounceEnabled(v, false);
  EXPECT_FALSE(scroll->bounces());
  qvSetBounceEnabled(v, true);
  EXPECT_TRUE(scroll->bounces());
  removeShadow(v, false);
  EXPECT_FLOAT_EQ(shadowA->alpha(), 0.3f);
  EXPECT_FLOAT_EQ(shadowB->alpha(), 0.3f);
  EXPECT_DOUBLE_EQ(content->alpha(), 1);
  removeShadow(v, true);
  EXPECT_TRUE(shadowA->isHidden());
  EXPECT_TRUE(shadowB->isHidden());
  EXPECT_FALSE(content->isHidden());
}

}  // namespace

#include <gtest/gtest.h>

#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIFont.h"
#include "Platform/Web/Header/NSAttributedStringHTML.h"

namespace {

Ref<NSAttributedString> Read(const std::string& html, Ref<NSError>* error = nullptr) {
  return NSAttributedString_HTML::attributedStringWithHTMLData(
      NSData::dataWithBytes_length(html.data(), html.size()), error);
}

template <class T>
Ref<T> At(const Ref<NSAttributedString>& s, const Ref<NSString>& name, NSUInteger i) {
  return std::dynamic_pointer_cast<T>(s->attribute_atIndex_effectiveRange(name, i, nullptr));
}

// The label page: a grey body, a 12-point class on the fragment's block.
const std::string kPage =
    "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"UTF-8\"><style>.comment {font-size: 12px;"
    "line-height: 18px;} p {padding:4px 0px 0px 0px; margin:0px;}</style></head>"
    "<body style=\"color: #666666; font-family: serverFont !important;\"><div class=\"comment\"><p>";

TEST(HTMLText, TextParagraphsAndWhiteSpace) {
  struct Case {
    std::string fragment;
    std::string text;
  };
  const Case cases[] = {
      {"first</p><p>second", "first\nsecond\n"},
      {"one<br>two", "one\ntwo\n"},
      {"  lots   of\n\tspace  ", "lots of space\n"},
      {"a &amp; b &lt;c&gt; &#x4e2d;", "a & b <c> \xe4\xb8\xad\n"},
      {"<script>no()</script>kept", "kept\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    auto s = Read(kPage + c.fragment + "</p></div></body></html>");
    ASSERT_TRUE(s) << c.fragment;
    EXPECT_EQ(s->string()->UTF8String(), c.text) << c.fragment;
  }
}

TEST(HTMLText, FontsColoursAndLinks) {
  auto s = Read(kPage + "plain <b>bold</b> <i>it</i> <a href=\"http://example.com/x\">link</a> "
                        "<span style=\"color:rgb(255,0,0); font-size: 20px\">red</span></p></div></body></html>");
  ASSERT_TRUE(s);
  const std::string text = s->string()->UTF8String();
  auto at = [&](const char* word) { return static_cast<NSUInteger>(text.find(word)); };
  auto font = At<UIFont>(s, NSFontAttributeName, at("plain"));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->pointSize(), 12);  // from the class rule
  auto name = [](const Ref<UIFont>& f) { return std::string(f->fontName()->UTF8String()); };
  EXPECT_EQ(name(At<UIFont>(s, NSFontAttributeName, at("bold"))), name(UIFont::boldSystemFontOfSize(12)));
  EXPECT_EQ(name(At<UIFont>(s, NSFontAttributeName, at("it"))), name(UIFont::italicSystemFontOfSize(12)));
  EXPECT_NE(name(font), name(UIFont::boldSystemFontOfSize(12)));
  CGFloat r, g, b, a;
  ASSERT_TRUE(At<UIColor>(s, NSForegroundColorAttributeName, at("plain"))->getRed_green_blue_alpha(&r, &g, &b, &a));
  EXPECT_NEAR(r, 0x66 / 255.0, 1e-6);  // the body's colour, inherited
  ASSERT_TRUE(At<UIColor>(s, NSForegroundColorAttributeName, at("red"))->getRed_green_blue_alpha(&r, &g, &b, &a));
  EXPECT_NEAR(r, 1, 1e-6);
  EXPECT_NEAR(g, 0, 1e-6);
  EXPECT_EQ(At<UIFont>(s, NSFontAttributeName, at("red"))->pointSize(), 20);
  auto link = At<NSURL>(s, NSLinkAttributeName, at("link"));
  ASSERT_TRUE(link);
  EXPECT_EQ(link->absoluteString()->UTF8String(), std::string("http://example.com/x"));
  EXPECT_FALSE(At<NSURL>(s, NSLinkAttributeName, at("plain")));
}

TEST(HTMLText, UnreadableDataIsAnError) {
  for (const std::string& bad : {std::string("<p>\xff\xfe</p>"), std::string(9u << 20, 'a')}) {
    Ref<NSError> error;
    EXPECT_FALSE(Read(bad, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 259);
  }
  Ref<NSError> error;
  EXPECT_FALSE(NSAttributedString_HTML::attributedStringWithHTMLData(nullptr, &error));
  EXPECT_TRUE(error);
}

}  // namespace

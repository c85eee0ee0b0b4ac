// Inline drawings written out as SVG documents of their own.
#include "Engine/Epub/Html/Header/QVEHTMLInlineSvg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Element {
  const char* name;
  std::vector<const char*> attributes;  // name, value, ..., null
};

std::string Write(QVEHTMLInlineSvg* svg, const std::vector<Element>& open, const char* text,
                  size_t closes) {
  for (const Element& e : open) {
    std::vector<const char*> a = e.attributes;
    a.push_back(nullptr);
    svg->Start(e.name, a.data());
  }
  if (text) svg->Characters(text, std::char_traits<char>::length(text));
  for (size_t i = 0; i < closes; ++i) EXPECT_EQ(svg->End(), i + 1 < closes);
  return svg->Document();
}

// Names get their capitals back, the namespaces are declared, text and
// values are escaped, and nothing that would run or reach outside stays.
TEST(InlineSvg, WrittenAsADocument) {
  QVEHTMLInlineSvg svg(nullptr);
  const std::string doc = Write(
      &svg,
      {{"svg", {"viewbox", "0 0 10 10", "onload", "alert(1)"}},
       {"svg:lineargradient", {"id", "g", "gradientunits", "userSpaceOnUse"}},
       {"use", {"xlink:href", "other.svg#x"}},
       {"a", {"href", "http://example.invalid/"}},
       {"text", {"x", "1\"2"}}},
      "a<b & c", 5);
  EXPECT_EQ(doc,
            "<svg viewBox=\"0 0 10 10\" xmlns=\"http://www.w3.org/2000/svg\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><linearGradient id=\"g\" "
            "gradientUnits=\"userSpaceOnUse\"><use><a><text x=\"1&quot;2\">a&lt;b &amp; c</text>"
            "</a></use></linearGradient></svg>");
  QVEHTMLInlineSvg local(nullptr);
  EXPECT_NE(Write(&local, {{"svg", {}}, {"use", {"href", "#shape"}}}, nullptr, 2)
                .find("<use href=\"#shape\"/>"),
            std::string::npos);
}

// Pictures of the book are carried inside; one that cannot be is the
// picture shown instead of the drawing.
TEST(InlineSvg, PicturesCarriedOrShownInstead) {
  QVEHTMLInlineSvg carried([](const std::string& href) {
    return href == "a.png" ? std::string("data:image/png;base64,AAAA") : std::string();
  });
  EXPECT_NE(Write(&carried, {{"svg", {}}, {"image", {"xlink:href", "a.png"}}}, nullptr, 2)
                .find("xlink:href=\"data:image/png;base64,AAAA\""),
            std::string::npos);
  EXPECT_EQ(carried.FallbackHref(), "");

  QVEHTMLInlineSvg other([](const std::string&) { return std::string(); });
  EXPECT_EQ(Write(&other, {{"svg", {}}, {"image", {"href", "b.gif"}}, {"image", {"href", "c.gif"}}},
                  nullptr, 3),
            "");
  EXPECT_EQ(other.FallbackHref(), "b.gif");
}

TEST(InlineSvg, Caps) {
  QVEHTMLInlineSvg deep(nullptr);
  std::vector<Element> nest(300, Element{"g", {}});
  nest.front() = {"svg", {}};
  EXPECT_EQ(Write(&deep, nest, nullptr, 300), "");
  QVEHTMLInlineSvg bad(nullptr);
  EXPECT_EQ(Write(&bad, {{"svg", {}}, {"g><script", {}}}, nullptr, 2), "");
  EXPECT_EQ(QVEHTMLInlineSvg::Base64(reinterpret_cast<const uint8_t*>("ab"), 2), "YWI=");
  EXPECT_EQ(QVEHTMLInlineSvg::Base64(reinterpret_cast<const uint8_t*>("abc"), 3), "YWJj");
}

}  // namespace

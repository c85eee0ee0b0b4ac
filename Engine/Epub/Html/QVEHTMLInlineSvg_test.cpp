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

// An SVG file's <image> references to pictures of the book are carried in
// as data: URIs whatever the prefix or quotes; references inside the
// drawing, data: URIs, comments and what cannot be carried stay as written.
TEST(InlineSvg, FilePicturesCarried) {
  std::vector<std::string> asked;
  const QVEHTMLInlineSvg::PictureFunction pictures = [&](const std::string& href) {
    asked.push_back(href);
    return href == "gone.png" ? std::string() : "data:image/png;base64,QQ==";
  };
  const std::string svg =
      "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" "
      "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><!-- <image href=\"c.png\"/> -->"
      "<image width=\"5\" xlink:href=\"img/a&amp;b.png\"/><svg:image href='b.jpg' />"
      "<image href=\"gone.png\"/><image href=\"data:image/png;base64,Qg==\"/>"
      "<use xlink:href=\"#x\"/><a href=\"x.png\">t</a></svg>";
  const std::string out = QVEHTMLInlineSvg::CarryPictures(svg, pictures);
  EXPECT_EQ(asked, (std::vector<std::string>{"img/a&b.png", "b.jpg", "gone.png"}));
  EXPECT_EQ(out,
            "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><!-- <image href=\"c.png\"/> -->"
            "<image width=\"5\" xlink:href=\"data:image/png;base64,QQ==\"/>"
            "<svg:image href='data:image/png;base64,QQ==' />"
            "<image href=\"gone.png\"/><image href=\"data:image/png;base64,Qg==\"/>"
            "<use xlink:href=\"#x\"/><a href=\"x.png\">t</a></svg>");
  // Nothing carried, or a tag cut short: the file is drawn as it is.
  EXPECT_EQ(QVEHTMLInlineSvg::CarryPictures("<svg><image href=\"gone.png\"/></svg>", pictures), "");
  EXPECT_EQ(QVEHTMLInlineSvg::CarryPictures("<svg><image href=\"a.png", pictures), "");
  EXPECT_EQ(QVEHTMLInlineSvg::CarryPictures("<svg><image href=\"a.png\"/></svg>", nullptr), "");
}

}  // namespace

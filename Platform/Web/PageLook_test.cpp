// How pages look beside a desktop browser's drawing of the same markup: the
// face a page gets when it names none, and the box a picture draws around
// itself.
#include <gtest/gtest.h>

#include "Engine/Fonts/SystemFonts/Header/QVSystemFonts.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/Web/Header/UIWebView.h"

namespace {

// A 4 x 2 pure green picture.
constexpr const char* kGreen =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAIAAADwyuo0AAAAEUlEQVR4nGNk+M8AB0wMSAAAGDYBA4Uf/jkAAAAASUVORK5CYII=";

class PageLookTest : public TestKit::UITestCase {
 protected:
  Ref<UIWebView> Show(const std::string& html, double w = 200, double h = 100) {
    window_ = TestKit::makeKeyWindow();
    auto v = UIWebView::alloc()->initWithFrame(CGRectMake(0, 0, w, h));
    window_->addSubview(v);
    v->loadHTMLString_baseURL(NSString::stringWithUTF8String(html.c_str()), nullptr);
    TestKit::runUntilIdle();
    return v;
  }
  std::string Eval(const Ref<UIWebView>& v, const std::string& js) {
    return v->stringByEvaluatingJavaScriptFromString(NSString::stringWithUTF8String(js.c_str()))->UTF8String();
  }
  // The dark pixels of a drawn view, row by row, as text.
  static std::string InkMap(const Ref<UIImage>& image, int w, int h) {
    std::string map;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) map += TestKit::pixelAt(image, x, y).r < 128 ? '#' : '.';
    return map;
  }
  Ref<UIWindow> window_;
};

// A page that names no font is drawn in the configuration's sans-serif, as a
// browser draws it, not in a serif of the kit's own.
TEST_F(PageLookTest, APageWithoutAFontTakesTheSystemsSansSerif) {
  const wchar_t* sans = QVSystemFonts::ResolveFamily(L"sans-serif", QVSystemFonts::kRegular, false);
  const wchar_t* serif = QVSystemFonts::ResolveFamily(L"serif", QVSystemFonts::kRegular, false);
  if (!sans || !serif || std::wstring(sans) == serif) GTEST_SKIP() << "no separate sans-serif and serif faces";
  const auto draw = [&](const std::string& family) {
    auto v = Show("<body style='margin:4px;font-size:24px" + family + "'><p style='margin:0'>Hxgfl Rw</p></body>", 200, 40);
    return InkMap(renderView(v, 1), 200, 40);
  };
  const std::string plain = draw("");
  EXPECT_NE(plain.find('#'), std::string::npos);
  EXPECT_EQ(plain, draw(";font-family:sans-serif"));
  EXPECT_NE(plain, draw(";font-family:serif"));
}

// A picture's padding, border and background make its box, as in a browser:
// the line holds the whole box, the border is drawn at its edge, the
// background shows in the padding and the picture sits inside.
TEST_F(PageLookTest, APictureDrawsItsPaddingBorderAndBackground) {
  struct Case {
    const char* style;
    double width, height;  // the box the page reports
    // Probes from the box's top left: x, y, colour as 0xRRGGBB.
    std::vector<std::tuple<int, int, uint32_t>> probes;
  };
  const Case cases[] = {
      {"", 20, 10, {{1, 1, 0x00FF00}, {18, 8, 0x00FF00}}},
      {"border:2px solid #ff0000", 24, 14, {{0, 0, 0xFF0000}, {1, 7, 0xFF0000}, {23, 13, 0xFF0000}, {3, 3, 0x00FF00}}},
      {"padding:3px;background-color:#0000ff", 26, 16, {{1, 1, 0x0000FF}, {24, 14, 0x0000FF}, {4, 4, 0x00FF00}}},
      {"padding:3px 0 0 5px;border:1px solid #ff0000;background-color:#0000ff",
       27,
       15,
       {{0, 0, 0xFF0000}, {26, 14, 0xFF0000}, {3, 2, 0x0000FF}, {7, 5, 0x00FF00}, {24, 12, 0x00FF00}}},
  };
  double bareAfter = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    auto v = Show(std::string("<body style='margin:0;font-size:10px;line-height:1'><p style='margin:0'>"
                              "<img id='i' src='") +
                  kGreen + "' style='width:20px;height:10px;" + c.style +
                  "'><span id='after'>x</span></p></body>");
    EXPECT_EQ(Eval(v, "var r = document.getElementById('i').getBoundingClientRect(); r.width + 'x' + r.height"),
              std::to_string(static_cast<int>(c.width)) + "x" + std::to_string(static_cast<int>(c.height)));
    // The text after the picture moves by the frame's width, once.
    const double after = std::stod(Eval(v, "document.getElementById('after').getBoundingClientRect().left"));
    if (bareAfter < 0) bareAfter = after;
    EXPECT_NEAR(after - bareAfter, c.width - 20, 0.51);
    const int left = std::stoi(Eval(v, "Math.round(r.left)")), top = std::stoi(Eval(v, "Math.round(r.top)"));
    auto image = renderView(v, 1);
    ASSERT_TRUE(image);
    for (const auto& [x, y, rgb] : c.probes) {
      const TestKit::Pixel p = TestKit::pixelAt(image, left + x, top + y);
      EXPECT_TRUE(p.near(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF, 255, 40))
          << "at " << x << "," << y << ": " << int(p.r) << " " << int(p.g) << " " << int(p.b);
    }
  }
}

// A table as wide as its page gives the room its columns leave to the
// columns without a width of their own; only when every column has one are
// they all widened alike.
TEST_F(PageLookTest, ATablesSpareWidthGoesToItsUnsizedColumns) {
  struct Case {
    const char* cells;
    double secondLeft;  // where the second column's text starts
  };
  const Case cases[] = {
      {"<td width='100'>A</td><td id='b'>B</td>", 100},
      {"<td width='100'>A</td><td id='b' width='100'>B</td>", 150},
      {"<td width='20%'>A</td><td id='b'>B</td>", 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cells);
    auto v = Show(std::string("<body style='margin:0;font-size:10px'><style>td { padding: 0 }</style>"
                              "<table style='width:300px;border-collapse:collapse'>"
                              "<tr>") +
                      c.cells + "</tr></table></body>",
                  300, 50);
    EXPECT_NEAR(std::stod(Eval(v, "document.getElementById('b').getBoundingClientRect().left")), c.secondLeft, 2);
  }
}

// A float is out of the flow: the block after it keeps its own top margin,
// collapsed with what was pending before the float.
TEST_F(PageLookTest, ABlockAfterAFloatKeepsItsTopMargin) {
  struct Case {
    const char* html;
    double top;  // of the block after the float
  };
  const Case cases[] = {
      {"<div style='padding:12px 16px'><img src='none.png' style='float:left;width:60px;height:84px'>"
       "<div id='t' style='margin:8px 0 6px'>Title</div></div>",
       28},
      {"<div style='padding:12px 16px'><span style='float:left'>F</span><div id='t' style='margin:8px 0'>Title</div></div>",
       28},
      {"<p style='margin:0 0 10px 0'>A</p><div style='float:left;width:50px'>F</div><div id='t' style='margin:20px 0 0 0'>T</div>",
       50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    auto v = Show(std::string("<body style='margin:8px;font-size:16px'>") + c.html + "</body>", 400, 200);
    EXPECT_NEAR(std::stod(Eval(v, "document.getElementById('t').getBoundingClientRect().top")), c.top, 0.51);
  }
}

}  // namespace

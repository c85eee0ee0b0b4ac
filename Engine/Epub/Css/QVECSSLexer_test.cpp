#include "Engine/Epub/Css/Header/QVECSSLexer.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Engine/Epub/Css/CssTestUtil.h"

namespace {

class CssLexer : public ::testing::Test {
 protected:
  void SetUp() override { qve_css_test::EnsureTables(); }
};

// Offset of a reader's result inside its text, -1 for null.
long At(const char* text, const char* p) { return p ? static_cast<long>(p - text) : -1; }

TEST_F(CssLexer, Colors) {
  struct Case {
    const char* text;
    long end;  // -1: fails
    QVARGB color;
  };
  const Case cases[] = {
      {"#F80;", 4, {255, 255, 136, 0}},
      {"#ff8800;", 7, {255, 255, 136, 0}},
      {"rgb(255,136,0);", 14, {255, 255, 136, 0}},
      {"RGB(1,2,3)", 10, {255, 1, 2, 3}},
      {"rgb(300, -5, 50%)", 17, {255, 255, 0, 127}},
      {"rgba(0,0,0,0.5)", 15, {127, 0, 0, 0}},
      {"rgba(0,0,0,7)", 13, {255, 0, 0, 0}},
      {"rgba(0,0,0,-1)", 14, {0, 0, 0, 0}},
      {"rgb( 1 /*c*/ , 2 ,3 /*)*/ )", 27, {255, 1, 2, 3}},
      {"rgb(99999999999999999999,0,0)", 29, {255, 255, 0, 0}},
      {"indigo", 6, {255, 75, 0, 130}},
      {"INDIGO ", 6, {255, 75, 0, 130}},
      {"IndianRed", 9, {255, 205, 92, 92}},
      {"MediumPurple", 12, {255, 147, 112, 216}},
      {"PaleVioletRed", 13, {255, 216, 112, 147}},
      {"feldspar", 8, {255, 209, 146, 117}},
      {"lightgrey", 9, {255, 211, 211, 211}},
      {"rgba(0,0,0)", -1, {}},
      {"rgb(0,0,0,0)", -1, {}},
      {"rgb (0,0,0)", -1, {}},
      {"rgb(0,0", -1, {}},
      {"rgb(", -1, {}},
      {"rgb(1.5,0,0)", -1, {}},
      {"rgb(a,0,0)", -1, {}},
      {"#ff88", -1, {}},
      {"#", -1, {}},
      {"#ff88001", -1, {}},
      {"grey", -1, {}},
      {"lightgray", -1, {}},
      {"transparent", -1, {}},
      {"currentColor", -1, {}},
      {"5", -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QVARGB got = {-1, -1, -1, -1};
    const char* p = QVECSSLexer::ReadColor(c.text, &got);
    ASSERT_EQ(At(c.text, p), c.end);
    if (c.end < 0) continue;
    EXPECT_EQ(got.alpha, c.color.alpha);
    EXPECT_EQ(got.red, c.color.red);
    EXPECT_EQ(got.green, c.color.green);
    EXPECT_EQ(got.blue, c.color.blue);
  }
}

TEST_F(CssLexer, ColorTable) {
  EXPECT_EQ(QVECSSColors::GetCount(), 143);
  QVECSSColors::Rgb rgb;
  for (const char* absent : {"grey", "darkgrey", "darkslategrey", "dimgrey", "lightgray", "lightslategrey",
                             "slategrey", "transparent", "currentcolor", ""}) {
    EXPECT_FALSE(QVECSSColors::Find(absent, &rgb)) << absent;
  }
  ASSERT_TRUE(QVECSSColors::Find("LIGHTSLATEBLUE", &rgb));
  EXPECT_EQ(rgb.red, 132);
  EXPECT_EQ(rgb.blue, 255);
  ASSERT_TRUE(QVECSSColors::Find("violetred", &rgb));
  EXPECT_EQ(rgb.red, 208);
  EXPECT_FALSE(QVECSSColors::Find(nullptr, &rgb));
  // Building twice keeps one entry per name.
  QVECSSColors::BuildTable();
  EXPECT_EQ(QVECSSColors::GetCount(), 143);
}

TEST_F(CssLexer, Lengths) {
  struct Case {
    const char* text;
    int32_t defaultUnit;
    bool percent;
    long end;
    double value;
    int32_t unit;
  };
  const Case cases[] = {
      {"12PX", 0, false, 4, 12, QVE_CSS_UNIT_PX},
      {"12", 10, false, 2, 12, QVE_CSS_UNIT_PX},
      {"12", 1, false, 2, 12, QVE_CSS_UNIT_NUMBER},
      {"12", 0, false, -1, 0, 0},
      {"5%", 10, false, -1, 0, 0},
      {"5%", 10, true, 2, 5, QVE_CSS_UNIT_PERCENT},
      {"-3em", 0, false, 4, -3, QVE_CSS_UNIT_EM},
      {"1e3px", 10, false, 1, 1000, QVE_CSS_UNIT_PX},
      {"1.5rem", 0, false, 6, 1.5, QVE_CSS_UNIT_REM},
      {"2ex", 0, false, 3, 2, QVE_CSS_UNIT_EX},
      {"12pxx", 0, false, 4, 12, QVE_CSS_UNIT_PX},
      {".5in", 0, false, 4, 0.5, QVE_CSS_UNIT_IN},
      {"+2cm", 0, false, 4, 2, QVE_CSS_UNIT_CM},
      {"3mm 4pt", 0, false, 3, 3, QVE_CSS_UNIT_MM},
      {"6pc", 0, false, 3, 6, QVE_CSS_UNIT_PC},
      {"90DEG", 0, false, 5, 90, QVE_CSS_UNIT_DEG},
      {"0x10px", 10, false, 1, 0, QVE_CSS_UNIT_PX},
      {"1.2.3px", 0, false, 7, 1.2, QVE_CSS_UNIT_PX},
      {"-", 10, false, 1, 0, QVE_CSS_UNIT_PX},
      {"1e999", 1, false, 1, 1.7976931348623157e308, QVE_CSS_UNIT_NUMBER},
      {"px", 10, false, -1, 0, 0},
      {",5", 10, false, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QVECSSLength len;
    const char* p = QVECSSLexer::ReadLength(c.text, c.defaultUnit, c.percent, &len);
    ASSERT_EQ(At(c.text, p), c.end);
    if (c.end < 0) continue;
    EXPECT_DOUBLE_EQ(len.value, c.value);
    EXPECT_EQ(len.unit, c.unit);
  }
}

TEST_F(CssLexer, NumbersConvertAsTheCLibraryDoes) {
  // Short decimals take a quick exact route, long ones the library's: both
  // must give the library's bits.
  const char* texts[] = {"0.1",   "1.5",    "0.3",      "123456789012345", "1234567890123456.5",
                         "-0.0",  "+3.25",  "1.",       "00012.50",        "0.000000000000000000001",
                         ".0000000000000000000000001", "9007199254740993", "2.2250738585072014",
                         "33.333333333333336", "1.7976931348623157", "0.1e1"};
  for (const char* t : texts) {
    double v = 0;
    ASSERT_NE(QVECSSLexer::ReadNumber(t, &v), nullptr) << t;
    const double want = std::strtod(t, nullptr);
    EXPECT_EQ(std::memcmp(&v, &want, sizeof v), 0) << t << ": " << v << " vs " << want;
  }
}

TEST_F(CssLexer, NumbersIgnoreTheLocale) {
  // A locale whose decimal separator is ',' must not change what "1.5"
  // reads. Machines often carry none, so one is compiled into a scratch
  // folder when the locale compiler is there.
  std::string dir = (std::filesystem::temp_directory_path() / "css_locale_XXXXXX").string();
  if (!mkdtemp(dir.data())) GTEST_SKIP() << "no scratch folder";
  const std::string cmd = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
  const bool compiled = std::system(cmd.c_str()) == 0;
  const char* oldPath = std::getenv("LOCPATH");
  const std::string savedPath = oldPath ? oldPath : "";
  setenv("LOCPATH", dir.c_str(), 1);
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  const bool comma = compiled && std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr &&
                     std::strcmp(std::localeconv()->decimal_point, ",") == 0;
  double v = 0;
  QVECSSLength len;
  const char* t = "2.25em";
  const char* p = QVECSSLexer::ReadNumber("1.5em", &v);
  const char* q = QVECSSLexer::ReadLength(t, 0, false, &len);
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (oldPath) {
    setenv("LOCPATH", savedPath.c_str(), 1);
  } else {
    unsetenv("LOCPATH");
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  EXPECT_NE(p, nullptr);
  EXPECT_DOUBLE_EQ(v, 1.5);
  EXPECT_EQ(q, t + 6);
  EXPECT_DOUBLE_EQ(len.value, 2.25);
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma could be made";
}

TEST_F(CssLexer, Integers) {
  struct Case {
    const char* text;
    long end;
    int32_t value;
  };
  const Case cases[] = {
      {"42;", 2, 42},         {"1.5", 1, 1},          {"-7", 2, -7},  {"+3x", 2, 3},
      {".5", 2, 0},           {"99999999999", 11, INT32_MAX},        {"-99999999999", 12, INT32_MIN},
      {"2147483647", 10, INT32_MAX}, {"-2147483648", 11, INT32_MIN}, {"a1", -1, 0},
      {",1", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t v = 12345;
    const char* p = QVECSSLexer::ReadInteger(c.text, &v);
    ASSERT_EQ(At(c.text, p), c.end);
    if (c.end >= 0) {
      EXPECT_EQ(v, c.value);
    }
  }
  double d = 0;
  const char* t = "1e3";
  EXPECT_EQ(At(t, QVECSSLexer::ReadNumber(t, &d)), 1);
  EXPECT_DOUBLE_EQ(d, 1000);
}

TEST_F(CssLexer, Strings) {
  struct Case {
    const char* text;
    const char* terminators;
    long end;
    const char* value;  // what the output holds afterwards (it starts "old")
  };
  const Case cases[] = {
      {"\"a b\" x", "", 5, "a b"},
      {"'it\"s' rest", "", 4, "it"},
      {"'open", "", -1, nullptr},
      {"\"line\nbreak\"", "", -1, nullptr},
      {"bare) x", ")", 4, "bare"},
      {"bare/*c*/", ")", 4, "bare"},
      {"a b", "", 1, "a"},
      {")", ")", 0, "old"},
      {"", ")", 0, "old"},
      {"x;y", ";}", 1, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string out = "old";
    const char* p = QVECSSLexer::ReadString(c.text, c.terminators, &out);
    ASSERT_EQ(At(c.text, p), c.end);
    if (c.end >= 0) {
      EXPECT_EQ(out, c.value);
    }
  }
  std::string out;
  EXPECT_EQ(QVECSSLexer::ReadString(nullptr, ")", &out), nullptr);
  EXPECT_EQ(QVECSSLexer::ReadString("x", ")", nullptr), nullptr);
}

TEST_F(CssLexer, Names) {
  const std::string longName(300, 'a');
  char buf[QVECSSLexer::kNameBufferSize];
  const char* p = QVECSSLexer::ReadName(longName.c_str(), buf);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::strlen(buf), 255u);
  EXPECT_EQ(std::strlen(p), 45u);
  std::string id;
  p = QVECSSLexer::ReadIdentifier(longName.c_str(), &id);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(id.size(), 300u);
  EXPECT_EQ(*p, '\0');
  EXPECT_EQ(QVECSSLexer::ReadName("-x", buf), nullptr);
  EXPECT_EQ(QVECSSLexer::ReadName("1x", buf), nullptr);
  EXPECT_EQ(QVECSSLexer::ReadIdentifier("\xc3\xa9t\xc3\xa9", &id), nullptr);
  p = QVECSSLexer::ReadIdentifier("_a-1:b", &id);
  EXPECT_EQ(id, "_a-1");
  EXPECT_EQ(*p, ':');
  EXPECT_TRUE(QVECSSLexer::MatchPrefix("URL(x)", "url", 1));
  EXPECT_FALSE(QVECSSLexer::MatchPrefix("URL(x)", "url", 0));
  EXPECT_FALSE(QVECSSLexer::MatchPrefix("ur", "url", 1));
  EXPECT_FALSE(QVECSSLexer::MatchPrefix("", "url", 1));
  EXPECT_FALSE(QVECSSLexer::MatchPrefix("url", "", 1));
}

TEST_F(CssLexer, Skipping) {
  struct Case {
    const char* name;
    const char* (*skip)(const char*);
    const char* text;
    long end;
  };
  const Case cases[] = {
      {"blanks", QVECSSLexer::SkipWhitespace, " \t\n\v\f\rx", 6},
      {"comments", QVECSSLexer::SkipComments, "/* a */ /* b */ x", 16},
      {"comments", QVECSSLexer::SkipComments, "/ x", 0},
      {"comments", QVECSSLexer::SkipComments, "x /* a */", 0},
      {"comments", QVECSSLexer::SkipComments, "/* open", 7},
      {"colon", QVECSSLexer::SkipColon, " /**/ : /**/ red", 13},
      {"colon", QVECSSLexer::SkipColon, " red", -1},
      {"decl end", QVECSSLexer::SkipToDeclarationEnd, "a /* ; } */ b; c", 13},
      {"decl end", QVECSSLexer::SkipToDeclarationEnd, "a \"x;\" b", 4},
      {"decl end", QVECSSLexer::SkipToDeclarationEnd, "abc", 3},
      {"value end", QVECSSLexer::SkipToValueEnd, "a b, c", 3},
      {"block start", QVECSSLexer::SkipToBlockStart, "screen /*{*/ and (x) {", 21},
      {"block", QVECSSLexer::SkipBlock, "{ p { x:1 } q { y:2 } } rest", 23},
      {"block", QVECSSLexer::SkipBlock, "{ p { x:1 }", -1},
      {"block", QVECSSLexer::SkipBlock, "print { } p { }", 9},
      {"block", QVECSSLexer::SkipBlock, "{ a { /* } */ } } b", 17},
      {"block", QVECSSLexer::SkipBlock, "{ x: 1 }", 8},
      {"block", QVECSSLexer::SkipBlock, "no brace", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.text);
    EXPECT_EQ(At(c.text, c.skip(c.text)), c.end);
    EXPECT_EQ(c.skip(nullptr), nullptr);
  }
  const char* t = "a /* ; */ ; b";
  EXPECT_EQ(At(t, QVECSSLexer::SkipPast(t, ';')), 11);
  EXPECT_EQ(QVECSSLexer::SkipPast("abc", ';'), nullptr);
  EXPECT_EQ(QVECSSLexer::SkipPast(nullptr, ';'), nullptr);
  // The block skipper on a text of many nested levels neither recurses nor
  // loses count.
  std::string deep = std::string(100000, '{') + std::string(100000, '}') + "x";
  EXPECT_EQ(At(deep.c_str(), QVECSSLexer::SkipBlock(deep.c_str())), 200000);
}

TEST_F(CssLexer, UrlsAndPoints) {
  UnicodeString url;
  const char* t = "URL( /*a*/ 'img/a b.png' /*b*/ ) x";
  EXPECT_EQ(At(t, QVECSSLexer::ReadUrl(t, &url)), 32);
  EXPECT_STREQ(url.GetUtf8(), "img/a b.png");
  t = "url(a.png)";
  EXPECT_EQ(At(t, QVECSSLexer::ReadUrl(t, &url)), 10);
  EXPECT_STREQ(url.GetUtf8(), "a.png");
  t = "local(\"Font Name\")";
  EXPECT_EQ(At(t, QVECSSLexer::ReadLocal(t, &url)), 18);
  EXPECT_STREQ(url.GetUtf8(), "Font Name");
  for (const char* bad : {"url (a)", "url(a", "url('a)", "uri(a)", "url(a b)", "url(\"\xff\xfe\")"}) {
    EXPECT_EQ(QVECSSLexer::ReadUrl(bad, &url), nullptr) << bad;
  }
  QVECSSLength x, y;
  t = "POINT( 1 /*c*/ , 50% ) ";
  EXPECT_EQ(At(t, QVECSSLexer::ReadPoint(t, &x, &y)), 22);
  EXPECT_EQ(x.unit, QVE_CSS_UNIT_PX);
  EXPECT_DOUBLE_EQ(y.value, 50);
  EXPECT_EQ(y.unit, QVE_CSS_UNIT_PERCENT);
  EXPECT_EQ(QVECSSLexer::ReadPoint("point(1 2)", &x, &y), nullptr);
  EXPECT_EQ(QVECSSLexer::ReadPoint("point (1,2)", &x, &y), nullptr);
  QVECSSPointList list;
  t = "point(1,2) /**/ point(3em,4); x";
  EXPECT_EQ(At(t, QVECSSLexer::ReadPointList(t, &list)), 28);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[2].unit, QVE_CSS_UNIT_EM);
  list.clear();
  EXPECT_EQ(QVECSSLexer::ReadPointList("point(1,2) bad}", &list), nullptr);
  // A last point that ends the text still counts.
  list.clear();
  t = "point(1,2)";
  EXPECT_EQ(At(t, QVECSSLexer::ReadPointList(t, &list)), 10);
  EXPECT_EQ(list.size(), 2u);
}

TEST_F(CssLexer, CompositeValues) {
  QVECSSLengthValue lv;
  struct LenCase {
    const char* text;
    bool allowAuto, allowNone;
    long end;
    int32_t kind;
  };
  const LenCase lens[] = {
      {"inherit;", false, false, 7, 2}, {"AUTO;", true, false, 4, 0},  {"auto;", false, false, -1, 0},
      {"none;", false, true, 4, -1},    {"none;", true, false, -1, 0}, {"12;", false, false, 2, 1},
      {"10%;", false, false, 3, 1},     {"inherk6;", true, true, -1, 0}, {"inherit", false, false, 7, 2},
      {"5em", false, false, 3, 1},
  };
  for (const LenCase& c : lens) {
    SCOPED_TRACE(c.text);
    lv.kind = 99;
    const char* p = QVECSSLexer::ReadLengthValue(c.text, c.allowAuto, c.allowNone, &lv);
    ASSERT_EQ(At(c.text, p), c.end);
    if (c.end >= 0) {
      EXPECT_EQ(lv.kind, c.kind);
    }
  }
  QVECSSColorValue cv;
  const char* t = "inherit;";
  EXPECT_EQ(At(t, QVECSSLexer::ReadColorValue(t, false, &cv)), 7);
  EXPECT_EQ(cv.kind, 1);
  EXPECT_EQ(cv.color.alpha, 255);
  t = "Transparent;";
  EXPECT_EQ(At(t, QVECSSLexer::ReadColorValue(t, true, &cv)), 11);
  EXPECT_EQ(cv.kind, 0);
  EXPECT_EQ(cv.color.alpha, 0);
  EXPECT_EQ(cv.color.red, 255);
  EXPECT_EQ(QVECSSLexer::ReadColorValue("transparent;", false, &cv), nullptr);
  t = "red;";
  EXPECT_EQ(At(t, QVECSSLexer::ReadColorValue(t, false, &cv)), 3);
  EXPECT_EQ(cv.color.red, 255);
  t = "#00f";
  EXPECT_EQ(At(t, QVECSSLexer::ReadColorValue(t, false, &cv)), 4);
  EXPECT_EQ(cv.color.blue, 255);

  QVECSSUrlValue uv;
  uv.url = L"x";
  t = "none;";
  EXPECT_EQ(At(t, QVECSSLexer::ReadUrlValue(t, &uv)), 4);
  EXPECT_EQ(uv.kind, -1);
  EXPECT_EQ(uv.url.GetLength(), 0u);
  t = "url(a.png);";
  EXPECT_EQ(At(t, QVECSSLexer::ReadUrlValue(t, &uv)), 10);
  EXPECT_EQ(uv.kind, 0);
  t = "INHERIT";
  EXPECT_EQ(At(t, QVECSSLexer::ReadUrlValue(t, &uv)), 7);
  EXPECT_EQ(uv.kind, 1);

  QVECSSClipValue clip;
  t = "rect(1px, auto , /**/2em,3) x";
  EXPECT_EQ(At(t, QVECSSLexer::ReadClipValue(t, &clip)), 27);
  EXPECT_EQ(clip.kind, 1);
  EXPECT_EQ(clip.top.kind, 1);
  EXPECT_EQ(clip.right.kind, 0);
  EXPECT_EQ(clip.bottom.length.unit, QVE_CSS_UNIT_EM);
  EXPECT_EQ(clip.left.length.unit, QVE_CSS_UNIT_PX);
  t = "auto;";
  EXPECT_EQ(At(t, QVECSSLexer::ReadClip(t, &clip)), 4);
  EXPECT_EQ(clip.kind, 0);
  EXPECT_EQ(clip.top.kind, -1);
  EXPECT_DOUBLE_EQ(clip.top.length.value, -1.0);
  for (const char* bad : {"rect(1,2,3)", "rect(1,2,3,4", "rect (1,2,3,4)", "rect(1,2,3,none)", "box;"}) {
    EXPECT_EQ(QVECSSLexer::ReadClipValue(bad, &clip), nullptr) << bad;
  }

  int32_t style = -1;
  t = "Dashed;";
  EXPECT_EQ(At(t, QVECSSLexer::ReadBorderStyle(t, &style)), 6);
  EXPECT_EQ(style, 3);
  EXPECT_EQ(QVECSSLexer::ReadBorderStyle("wavy", &style), nullptr);
  QVECSSBorderWidthValue bw;
  t = "thick;";
  EXPECT_EQ(At(t, QVECSSLexer::ReadBorderWidth(t, &bw)), 5);
  EXPECT_EQ(bw.kind, 2);
  t = "2;";
  EXPECT_EQ(At(t, QVECSSLexer::ReadBorderWidth(t, &bw)), 1);
  EXPECT_EQ(bw.kind, 3);
  EXPECT_EQ(bw.length.unit, QVE_CSS_UNIT_PX);
  EXPECT_EQ(QVECSSLexer::ReadBorderWidth("5%", &bw), nullptr);
  EXPECT_EQ(QVECSSLexer::ReadBorderWidth("huge", &bw), nullptr);
  EXPECT_EQ(bw.kind, -1);
}

TEST_F(CssLexer, PropertyNames) {
  struct Case {
    const char* text;
    long end;
    int32_t id;
  };
  const Case cases[] = {
      {"COLOR : red", 8, 0},        {"Font-Size/**/:/**/ 1em", 19, 15}, {"colour: red", 8, -1},
      {"colq4: red", 7, -1},        {"color red", -1, 0},                {"color", -1, 0},
      {": red", -1, -1},            {"sorvel-list-start:3", 18, 88},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t id = 77;
    const char* p = QVECSSLexer::ReadPropertyName(c.text, &id);
    ASSERT_EQ(At(c.text, p), c.end);
    if (c.end >= 0) {
      EXPECT_EQ(id, c.id);
    }
  }
}

// A vendor's name fills the buffer after its hyphen: the longest that fits
// reads, a longer one fails, and none writes past the buffer.
TEST_F(CssLexer, LongVendorPropertyNames) {
  struct Case {
    size_t letters;  // after the hyphen
    bool reads;
  };
  const Case cases[] = {{254, true}, {255, false}, {256, false}, {305, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letters);
    const std::string text = "-" + std::string(c.letters, 'a') + ":1";
    int32_t id = 77;
    const char* p = QVECSSLexer::ReadPropertyName(text.c_str(), &id);
    if (c.reads) {
      EXPECT_EQ(At(text.c_str(), p), static_cast<long>(text.size()) - 1);
      EXPECT_EQ(id, -1);
    } else {
      EXPECT_EQ(p, nullptr);
    }
  }
  char small[4];
  EXPECT_EQ(At("abcdef", QVECSSLexer::ReadName("abcdef", small, 4)), 3);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(QVECSSLexer::ReadName("abc", small, 0), nullptr);
}

}  // namespace

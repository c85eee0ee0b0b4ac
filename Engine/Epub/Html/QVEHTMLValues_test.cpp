#include "Engine/Epub/Html/Header/QVEHTMLValues.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "Engine/Epub/Base/Header/QVEUtil.h"

namespace {

std::string Dup(const char* text) {
  char* p = QVEStrDupTrimmed(text);
  if (!p) return "<null>";
  std::string s(p);
  std::free(p);
  return s;
}

std::string Span(const char* text) {
  size_t n = 99;
  const char* p = QVETrimSpan(text, &n);
  return p ? std::string(p, n) + "|" + std::to_string(n) : "<null>";
}

std::string Point(const char* text) {
  double x = -1, y = -1;
  const bool ok = QVEHTMLParsePoint(text, &x, &y);
  return (ok ? "ok " : "no ") + std::to_string(x) + "," + std::to_string(y);
}

std::string Ints(const char* text) {
  std::vector<int32_t> v;
  QVEHTMLParseIntList(text, &v);
  std::string s;
  for (int32_t i : v) s += std::to_string(i) + ";";
  return s;
}

std::string Slim(const wchar_t* path) {
  UnicodeString out(L"pre:");
  const bool ok = QVEHTMLSlimPath(UnicodeString(path), &out);
  return (ok ? "ok " : "no ") + std::string(out.GetUtf8());
}

std::string Judge(const char* value) {
  int32_t code = -7;
  UnicodeString text;
  QVEHTMLJudgmentCode(value, &code, &text);
  return std::to_string(code) + " " + text.GetUtf8();
}

template <typename F>
int32_t ByKey(F f, const char* value) {
  return f(value, QVEUtil::HashName(value, true));
}

TEST(QVEHTMLValuesTest, Cases) {
  const struct {
    std::string got;
    std::string want;
  } cases[] = {
      {Dup("   "), "<null>"},
      {Dup(" a b "), "a b"},
      {Dup("\t\r\nx\v\f"), "x"},
      {Dup(nullptr), "<null>"},
      {Span("  ab c \n"), "ab c|4"},
      {Span("   "), "|0"},
      {Span(nullptr), "<null>"},
      {std::to_string(QVEParseTrimmedDouble("  2.5e1px")), "25.000000"},
      {std::to_string(QVEParseTrimmedDouble(" -.5")), "-0.500000"},
      {std::to_string(QVEParseTrimmedDouble("   ")), "0.000000"},
      {std::to_string(QVEParseTrimmedDouble("x1")), "0.000000"},
      // Not finite: not given.
      {std::to_string(QVEParseTrimmedDouble("1e999")), "0.000000"},
      {std::to_string(QVEParseTrimmedDouble("inf")), "0.000000"},
      {std::to_string(QVEParseTrimmedInt(" 42abc")), "42"},
      {std::to_string(QVEParseTrimmedInt("-17")), "-17"},
      {std::to_string(QVEParseTrimmedInt("+3")), "3"},
      {std::to_string(QVEParseTrimmedInt("")), "0"},
      // Saturated, not wrapped.
      {std::to_string(QVEParseTrimmedInt("99999999999999999999")), std::to_string(INT32_MAX)},
      {std::to_string(QVEParseTrimmedInt("-2147483648")), std::to_string(INT32_MIN)},
      {std::to_string(QVEParseTrimmedInt("-99999999999")), std::to_string(INT32_MIN)},
      {Point("  point(10, 20)  "), "ok 10.000000,20.000000"},
      {Point("POINT( /*c*/ 1.5 ,-2 )"), "ok 1.500000,-2.000000"},
      {Point("point (10, 20)"), "no 0.000000,0.000000"},
      {Point("point(10 20)"), "no 0.000000,0.000000"},
      {Point("point(10, 20"), "no 0.000000,0.000000"},
      {Point("point(1e999, 2)"), "no 0.000000,0.000000"},
      {Point(nullptr), "no 0.000000,0.000000"},
      {Ints("1, 2 ,-3,+4"), "1;2;-3;4;"},
      {Ints(" 5 6"), "5;"},
      {Ints("7,x"), "7;"},
      {Ints(""), ""},
      {Slim(L"img/a.png"), "ok pre:img/a~slim.png"},
      {Slim(L"a.b.c"), "ok pre:a~slim.b.c"},
      {Slim(L"noext"), "no pre:"},
      {Slim(L""), "no pre:"},
      {std::to_string(QVEHTMLDetectTextCharset(L"caf\u00e9 na\u00efve")), "0"},
      {std::to_string(QVEHTMLDetectTextCharset(L"ab\u4e2dc")), "134"},
      {std::to_string(QVEHTMLDetectTextCharset(L"ab\u3002\uff0c")), "0"},
      {std::to_string(QVEHTMLDetectTextCharset(L"\u2014\u1e00")), "0"},
      {std::to_string(QVEHTMLDetectTextCharset(nullptr)), "0"},
      {std::to_string(CalcFontStyleFlags(2, 700)), "1"},
      {std::to_string(CalcFontStyleFlags(1, 400)), "2"},
      {std::to_string(CalcFontStyleFlags(1, 701)), "3"},
      {std::to_string(CalcFontStyleFlags(-1, -1)), "0"},
      {std::to_string(QVEHTMLClampTextAlign(-1)), "0"},
      {std::to_string(QVEHTMLClampTextAlign(3)), "3"},
      {std::to_string(QVEHTMLClampTextAlign(2)), "2"},
      {std::to_string(QVEHTMLClampTextAlign(7)), "0"},
      {std::to_string(QVEHTMLFloatSide(1)), "1"},
      {std::to_string(QVEHTMLFloatSide(2)), "2"},
      {std::to_string(QVEHTMLFloatSide(3)), "0"},
      {std::to_string(QVEHTMLRubyAlignCode(0)), "4"},
      {std::to_string(QVEHTMLRubyAlignCode(3)), "1"},
      {std::to_string(QVEHTMLRubyAlignCode(5)), "4"},
      {std::to_string(QVEHTMLRubyAlignCode(-1)), "4"},
      {std::to_string(QVEHTMLRubyAfterFlag(2)), "1"},
      {std::to_string(QVEHTMLRubyAfterFlag(1)), "0"},
      {Judge("Sorvel-Judgment-Tick"), "1 "},
      {Judge("sorvel-judgment-cross"), "2 "},
      {Judge("yes \xe4\xb8\xad"), "-7 yes \xe4\xb8\xad"},
      {Judge(""), "-7 "},
      {std::to_string(ByKey(QVEHTMLTrackKind, "captions")), "2"},
      {std::to_string(ByKey(QVEHTMLTrackKind, "METADATA")), "5"},
      {std::to_string(ByKey(QVEHTMLTrackKind, "other")), "0"},
      {std::to_string(ByKey(QVEHTMLPreloadCode, "auto")), "0"},
      {std::to_string(ByKey(QVEHTMLPreloadCode, "metadata")), "1"},
      {std::to_string(ByKey(QVEHTMLPreloadCode, "none")), "2"},
      {std::to_string(ByKey(QVEHTMLAreaShape, "default")), "1"},
      {std::to_string(ByKey(QVEHTMLAreaShape, "rect")), "2"},
      {std::to_string(ByKey(QVEHTMLAreaShape, "circle")), "3"},
      {std::to_string(ByKey(QVEHTMLAreaShape, "poly")), "4"},
      {std::to_string(ByKey(QVEHTMLAreaShape, "circ")), "0"},
      {std::to_string(QVEHTMLAlignAttr("center")), "2"},
      {std::to_string(QVEHTMLAlignAttr("middle")), "-1"},
      {std::to_string(QVEHTMLValignAttr("middle")), "5"},
      {std::to_string(QVEHTMLFloatAttr("right")), "2"},
      {std::to_string(QVEHTMLFloatAttr("center")), "-1"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(QVEHTMLValuesTest, BorderSideVisible) {
  QVECSSBorderSide side;
  side.style = 4;
  side.color.kind = 0;
  side.width.kind = 3;
  side.width.length = {1, 10};
  EXPECT_TRUE(QVEHTMLIsBorderSideVisible(side));
  QVECSSBorderSide noColor = side;
  noColor.color.kind = -1;
  QVECSSBorderSide doubled = side;
  doubled.style = 5;
  QVECSSBorderSide zero = side;
  zero.width.length.value = 0;
  QVECSSBorderSide medium = side;
  medium.width.kind = 1;
  for (const QVECSSBorderSide& s : {noColor, doubled, zero, medium}) {
    EXPECT_FALSE(QVEHTMLIsBorderSideVisible(s));
  }
}

TEST(QVEHTMLValuesTest, IntListIsCapped) {
  std::string text;
  for (size_t i = 0; i < kQVEHTMLMaxIntListEntries + 10; ++i) text += "1,";
  std::vector<int32_t> v;
  QVEHTMLParseIntList(text.c_str(), &v);
  EXPECT_EQ(v.size(), kQVEHTMLMaxIntListEntries);
}

}  // namespace

TEST(QVEHTMLValuesTest, TextTransformKeepsOneCharacterForEach) {
  struct Case {
    int32_t transform;
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {0, L"Keep It", L"Keep It"},
      {1, L"each word's start", L"Each Word's Start"},
      {2, L"upper \u00e9t\u00e9", L"UPPER \u00c9T\u00c9"},
      {3, L"LOWER Case", L"lower case"},
      {4, L"Ab 12!", L"\uff21\uff42\u3000\uff11\uff12\uff01"},
      {4, L"\u4e2d", L"\u4e2d"},  // only ASCII has full-width forms
      {9, L"Unknown", L"Unknown"},
  };
  for (const Case& c : cases) {
    std::wstring text = c.in;
    QVEHTMLTransformText(c.transform, &text);
    EXPECT_EQ(text, c.out) << c.transform;
  }
}

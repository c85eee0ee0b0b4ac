// MathML to the formula engine's TeX, and the text read when a formula
// cannot be drawn.
#include "Engine/Epub/Html/Header/QVEHTMLMathML.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// Feeds the inside of a <math> element as the chapter parser would.
QVEHTMLMathML* Feed(QVEHTMLMathML* m, const std::string& inner) {
  static const std::regex tag("<(/?)([A-Za-z:-]+)((?:\\s+[A-Za-z:-]+=\"[^\"]*\")*)\\s*(/?)>");
  static const std::regex attr("([A-Za-z:-]+)=\"([^\"]*)\"");
  auto pos = inner.cbegin();
  std::smatch t;
  while (std::regex_search(pos, inner.cend(), t, tag)) {
    const std::string text(pos, t[0].first);
    if (!text.empty()) m->Characters(text.data(), text.size());
    if (t[1].length() > 0) {
      m->End();
    } else {
      std::vector<std::string> kv;
      const std::string a = t[3].str();
      for (std::sregex_iterator i(a.begin(), a.end(), attr), e; i != e; ++i) {
        kv.push_back((*i)[1].str());
        kv.push_back((*i)[2].str());
      }
      std::vector<const char*> ptrs;
      for (const std::string& s : kv) ptrs.push_back(s.c_str());
      ptrs.push_back(nullptr);
      const std::string name = t[2].str();
      m->Start(name.c_str(), ptrs.data());
      if (t[4].length() > 0) m->End();
    }
    pos = t[0].second;
  }
  return m;
}

TEST(MathML, WrittenAsTex) {
  struct Case {
    const char* mathml;
    const char* tex;
  } cases[] = {
      {"<mfrac><mn>1</mn><mi>x</mi></mfrac>", "\\frac{1}{x}"},
      {"<msup><mi>x</mi><mn>2</mn></msup><mo>+</mo><msub><mi>a</mi><mi>i</mi></msub>",
       "{x}^{2}+{a}_{i}"},
      {"<msubsup><mi>x</mi><mn>0</mn><mn>2</mn></msubsup>", "{x}_{0}^{2}"},
      {"<msqrt><mi>x</mi><mo>+</mo><mn>1</mn></msqrt>", "\\sqrt{x+1}"},
      {"<mroot><mi>x</mi><mn>3</mn></mroot>", "\\sqrt[3]{x}"},
      {"<mrow><mi>sin</mi><mi>θ</mi></mrow>", "\\mathrm{sin}θ"},
      {"<munderover><mo>∑</mo><mrow><mi>i</mi><mo>=</mo><mn>1</mn></mrow><mi>n</mi></munderover>",
       "\\sum \\limits_{i=1}^{n}"},
      {"<mover><mi>v</mi><mo>→</mo></mover>", "\\overrightarrow{v}"},
      {"<mover><mi>x</mi><mo>¯</mo></mover>", "\\overline{x}"},
      {"<mfenced open=\"[\" close=\"]\"><mi>a</mi><mi>b</mi></mfenced>", "\\left[ {a},{b} \\right]"},
      {"<mtable><mtr><mtd><mn>1</mn></mtd><mtd><mn>0</mn></mtd></mtr>"
       "<mtr><mtd><mn>0</mn></mtd><mtd><mn>1</mn></mtd></mtr></mtable>",
       "\\begin{array}{cc}1 & 0 \\\\ 0 & 1 \\end{array}"},
      {"<mtext>if and</mtext><mo>{</mo><mi>_</mi>", "\\text{if~and}\\{\\_"},
      {"<semantics><mi>x</mi><annotation encoding=\"application/x-tex\">y</annotation></semantics>",
       "x"},
      {"<mi>a</mi><mspace width=\"1em\"/><mi>b</mi>", "a~b"},
  };
  for (const Case& c : cases) {
    QVEHTMLMathML m;
    EXPECT_EQ(Feed(&m, c.mathml)->ToTex(), c.tex) << c.mathml;
  }
}

// Fences of a row stretch to a table, a fraction or limits inside it; a
// lone opening fence before a table too (cases); fences around a line's
// height, or marked stretchy="false", keep their glyphs. A block formula
// is set in display style.
TEST(MathML, FencesStretchAndDisplayStyle) {
  const std::string matrix =
      "<mtable><mtr><mtd><mn>1</mn></mtd><mtd><mn>0</mn></mtd></mtr>"
      "<mtr><mtd><mn>0</mn></mtd><mtd><mn>1</mn></mtd></mtr></mtable>";
  const std::string array = "\\begin{array}{cc}1 & 0 \\\\ 0 & 1 \\end{array}";
  struct Case {
    std::string mathml;
    std::string tex;
    bool block;
  } cases[] = {
      {"<mrow><mo>(</mo>" + matrix + "<mo>)</mo></mrow>", "\\left( " + array + " \\right) ", false},
      {"<mo>[</mo>" + matrix + "<mo>]</mo>", "\\left[ " + array + " \\right] ", false},
      {"<mrow><mo>|</mo><mfrac><mn>1</mn><mi>x</mi></mfrac><mo>|</mo></mrow>",
       "\\left| \\frac{1}{x} \\right| ", false},
      {"<mrow><mi>f</mi><mo>=</mo><mrow><mo>{</mo>" + matrix + "</mrow></mrow>",
       "f=\\left\\{ " + array + " \\right. ", false},
      {"<mrow><mo>(</mo><mi>a</mi><mo>)</mo></mrow>", "(a)", false},
      {"<mrow><mo stretchy=\"false\">(</mo>" + matrix + "<mo>)</mo></mrow>", "(" + array + ")",
       false},
      {"<mo>\xE2\x88\xAB</mo><mi>x</mi>", "\\displaystyle{\\int x}", true},
  };
  for (const Case& c : cases) {
    QVEHTMLMathML m;
    m.SetDisplayBlock(c.block);
    EXPECT_EQ(Feed(&m, c.mathml)->ToTex(), c.tex) << c.mathml;
  }
}

// What the formula engine cannot draw, or what passes the caps, is read as
// its tokens with a space between them; annotations are never read.
TEST(MathML, ReadAsTextOtherwise) {
  QVEHTMLMathML ragged;
  Feed(&ragged,
       "<mtable><mtr><mtd><mn>1</mn></mtd><mtd><mn>2</mn></mtd></mtr><mtr><mtd><mn>3</mn></mtd>"
       "</mtr></mtable><annotation>T</annotation>");
  EXPECT_EQ(ragged.ToTex(), "");
  EXPECT_EQ(ragged.ToText(), "1 2 3");

  QVEHTMLMathML missing;  // a fraction without its denominator
  Feed(&missing, "<mfrac><mn>12</mn></mfrac>");
  EXPECT_EQ(missing.ToTex(), "");
  EXPECT_EQ(missing.ToText(), "12");

  std::string deep;
  for (size_t i = 0; i < QVEHTMLMathML::kMaxDepth + 5; ++i) deep += "<mrow>";
  deep += "<mn>7</mn>";
  for (size_t i = 0; i < QVEHTMLMathML::kMaxDepth + 5; ++i) deep += "</mrow>";
  QVEHTMLMathML tooDeep;
  Feed(&tooDeep, "<mn>1</mn>" + deep);
  EXPECT_EQ(tooDeep.ToTex(), "");
  EXPECT_EQ(tooDeep.ToText(), "1");
  // The ends past the cap were matched: the math element's own end is
  // still told apart.
  EXPECT_FALSE(tooDeep.End());
}

}  // namespace

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Css/Header/QVECSSRuleSet.h"
#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"

namespace {

class PieceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    font.style = 0;
    font.variant = 0;
    font.weight = 400;
    font.size = {16, 10};
    font.lineHeight = {1.12, 1};
    text.color = {0, {255, 0, 0, 0}};
    list.type = 1;
    ruby.align = 0;
    ruby.position = 1;
    parser.document = &doc;
  }
  void TearDown() override {
    loose.clear();
    while (!parser.elements.empty()) parser.elements.pop_back();
  }
  // Opens an element under the current one with declarations applied.
  QVEHTMLElementStyle* Push(const char* tag, const std::string& css = "") {
    parser.elements.push_back(Make(tag, css));
    return parser.elements.back().get();
  }
  // A record under the current element that is not open: the element whose
  // tag ends the text.
  QVEHTMLElementStyle* Next(const char* tag, const std::string& css) {
    loose.push_back(Make(tag, css));
    return loose.back().get();
  }
  std::unique_ptr<QVEHTMLElementStyle> Make(const char* tag, const std::string& css) {
    const char* attrs[] = {nullptr};
    std::unique_ptr<QVEHTMLElementStyle> e;
    if (parser.elements.empty()) {
      e = std::make_unique<QVEHTMLElementStyle>(&pool, tag, attrs, font, text, list, table,
                                                emphasis, ruby, 0, 1);
    } else {
      e = std::make_unique<QVEHTMLElementStyle>(&pool, tag, attrs, parser.elements.back().get(),
                                                0, 1);
    }
    e->LinkMatchContext();
    if (!css.empty()) {
      auto rule = std::make_unique<QVECSSRuleSet>();
      const std::string t = "x{" + css + "}";
      EXPECT_NE(rule->Parse(t.c_str()), nullptr) << css;
      e->ApplyDeclarations(rule->GetDeclarations());
      rules.push_back(std::move(rule));
    }
    e->ResolveInherit();
    return e;
  }
  void AppendText(const wchar_t* s) {
    parser.BeginPiece(QVE_PIECE_TEXT, 3);
    parser.PendingPiece()->text = doc.StoreText(s, static_cast<unsigned>(wcslen(s)));
    parser.FlushPiece();
  }
  void AppendBoundary() {
    parser.BeginPiece(QVE_PIECE_BOUNDARY, 0);
    parser.FlushPiece();
  }
  std::string Collapse(const std::string& raw, const QVEHTMLElementStyle* next) {
    parser.textBuffer = raw;
    char* out = parser.CollapseWhiteSpace(next);
    if (!out) return "<null>";
    std::string s(out);
    std::free(out);
    return s;
  }
  // The template as a piece styled from e would carry it.
  HTMLPieceStyle StyleFrom(const QVEHTMLElementStyle* e) {
    parser.BeginPiece(QVE_PIECE_TEXT, 3);
    parser.ApplyPieceStyle(e);
    HTMLPieceStyle s = parser.PieceTemplate();
    return s;
  }

  QVECSSFontValues font;
  QVECSSTextValues text;
  QVECSSListValues list;
  QVECSSTableValues table;
  QVECSSTextEmphasisValues emphasis;
  QVECSSRubyValues ruby;
  QVEHTMLStringPool pool;
  std::vector<std::unique_ptr<QVECSSRuleSet>> rules;
  QVEHTMLStructureDoc doc{0};
  std::vector<std::unique_ptr<QVEHTMLElementStyle>> loose;
  QVEHTMLSaxParser parser;
};

TEST_F(PieceTest, CollapsesAgainstBoundariesAndInlineNeighbours) {
  Push("body", "display:block");
  QVEHTMLElementStyle* p = Push("p", "display:block");
  AppendBoundary();
  // After a boundary, ended by the block's own end tag: words joined, no ends.
  EXPECT_EQ(Collapse("  \n one \t\r two  ", p), "one two");

  // "a " before an inline child keeps its trailing space.
  QVEHTMLElementStyle* b = Next("b", "display:inline");
  EXPECT_EQ(Collapse("a ", b), "a ");
  AppendText(L"a ");
  // " c" after the inline b, ended by the block p: keeps the leading space
  // because the fragment ends with a letter.
  AppendText(L"b");
  p->lastChildInline = 1;
  EXPECT_EQ(Collapse(" c", p), " c");
  // The same text when the fragment already ends blank loses it.
  AppendText(L"x ");
  EXPECT_EQ(Collapse(" c", p), "c");

  // Blank-only text between two inline spans becomes one space.
  AppendText(L"x");
  QVEHTMLElementStyle* span = Next("span", "display:inline");
  EXPECT_EQ(Collapse(" \n ", span), " ");
  // Between two blocks it adds nothing.
  p->lastChildInline = 0;
  QVEHTMLElementStyle* div = Next("div", "display:block");
  EXPECT_EQ(Collapse(" \n ", div), "");
  // Text after an object keeps its leading blank: objects are not blank.
  parser.BeginPiece(QVE_PIECE_OBJECT, 1);
  parser.FlushPiece();
  p->lastChildInline = 1;
  EXPECT_EQ(Collapse(" after", p), " after");
  // Non-ASCII bytes pass through; U+00A0 is not collapsed.
  EXPECT_EQ(Collapse("\xC2\xA0  z ", p), "\xC2\xA0 z");

  // Nothing to collapse, or no next element.
  EXPECT_EQ(Collapse("", p), "<null>");
  EXPECT_EQ(Collapse("x", nullptr), "<null>");
}

TEST_F(PieceTest, RubyAndInlineElementEnds) {
  Push("body", "display:block");
  AppendText(L"x");
  QVEHTMLElementStyle* span = Push("span", "display:inline");
  EXPECT_EQ(Collapse(" in ", span), " in ");
  parser.elements.pop_back();
  QVEHTMLElementStyle* r = Push("ruby", "display:inline");
  EXPECT_EQ(Collapse(" base ", r), "base");
}

TEST_F(PieceTest, LineHeightsIndentsAndDecorations) {
  Push("body", "display:block");
  struct Case {
    const char* css;
    double lineHeight, given, indent, decoration;
    int32_t align;
  } cases[] = {
      {"line-height:24px", 1.5, 1.5, 0, 1.0, 0},
      {"line-height:150%", 1.5, 1.5, 0, 1.0, 0},
      {"line-height:1.5", 1.5, 1.5, 0, 1.0, 0},
      {"color:red", 1.12, 1.12, 0, 1.0, 0},
      {"text-indent:2em", 1.12, 1.12, 2.0, 1.0, 0},
      {"text-indent:32px", 1.12, 1.12, 2.0, 1.0, 0},
      {"text-indent:10%", 1.12, 1.12, 0, 1.0, 0},
      {"sorvel-text-decoration-width:2px", 1.12, 1.12, 0, 2.0, 0},
      {"sorvel-text-decoration-width:50%", 1.12, 1.12, 0, 1.0, 0},
      {"text-align:center", 1.12, 1.12, 0, 1.0, 2},
      {"text-align:justify", 1.12, 1.12, 0, 1.0, 3},
  };
  for (const Case& c : cases) {
    QVEHTMLElementStyle* e = Push("p", c.css);
    HTMLPieceStyle s = StyleFrom(e);
    EXPECT_DOUBLE_EQ(s.fontSize, 16.0) << c.css;
    EXPECT_NEAR(s.lineHeight, c.lineHeight, 1e-9) << c.css;
    EXPECT_NEAR(s.lineHeightGiven, c.given, 1e-9) << c.css;
    EXPECT_NEAR(s.textIndent, c.indent, 1e-9) << c.css;
    EXPECT_NEAR(s.decorationWidth, c.decoration, 1e-9) << c.css;
    EXPECT_EQ(s.textAlign, c.align) << c.css;
    parser.FlushPiece();
    parser.elements.pop_back();
  }
  // Without a record only the heading and link steps run.
  HTMLPieceStyle bare = StyleFrom(nullptr);
  EXPECT_DOUBLE_EQ(bare.lineHeight, 1.15);
  EXPECT_EQ(bare.lineHeightGiven, 0);
  parser.FlushPiece();
}

TEST_F(PieceTest, SuperscriptAndPreformattedSubKinds) {
  Push("body", "display:block");
  Push("p", "display:block");
  parser.superDepth = 1;
  parser.superBaseSize = 16;
  QVEHTMLElementStyle* sup = Push("sup", "display:inline; font-size:12px");
  StyleFrom(sup);
  EXPECT_EQ(parser.PendingPiece()->subKind, 8);
  EXPECT_DOUBLE_EQ(parser.PieceTemplate().fontSize, 16);
  EXPECT_DOUBLE_EQ(parser.PieceTemplate().scriptFontSize, 12);
  parser.FlushPiece();
  parser.superDepth = 0;
  parser.superBaseSize = 0;
  parser.elements.pop_back();
  QVEHTMLElementStyle* pre = Push("pre", "white-space:pre");
  StyleFrom(pre);
  EXPECT_EQ(parser.PendingPiece()->subKind, 7);
  parser.FlushPiece();
  EXPECT_FALSE(parser.HasPendingPiece());
  EXPECT_DOUBLE_EQ(parser.PieceTemplate().lineHeight, 1.15);
}

TEST_F(PieceTest, FlushTargets) {
  Push("body", "display:block");
  struct Case {
    int32_t head, ruby, rt, rp;
    bool kept;
  } cases[] = {{1, 0, 0, 0, false}, {0, 1, 0, 1, false}, {0, 0, 0, 0, true}};
  for (const Case& c : cases) {
    QVEHTMLStructureDoc d(0);
    parser.document = &d;
    parser.headDepth = c.head;
    parser.rubyOpen = static_cast<uint8_t>(c.ruby);
    parser.rtDepth = c.rt;
    parser.rpDepth = c.rp;
    AppendText(L"t");
    EXPECT_EQ(d.GetLastCharacter() == L't', c.kept) << c.head << c.rp;
    parser.document = &doc;
  }
  parser.headDepth = parser.rubyOpen = parser.rpDepth = 0;
  // Inside footnote content without an item nothing is added anywhere.
  parser.footnoteContentDepth = 1;
  AppendText(L"q");
  EXPECT_NE(doc.GetLastCharacter(), L'q');
  parser.footnoteContentDepth = 0;
}

TEST_F(PieceTest, BoxSizesFollowFragmentMode) {
  QVECSSLength pct{50, QVE_CSS_UNIT_PERCENT};
  QVECSSLength em{2, QVE_CSS_UNIT_EM};
  parser.BeginPiece(QVE_PIECE_OBJECT, 1);
  parser.options.fragmentMode = 0;
  parser.SetPieceBoxSize(pct, em, 200, 100);
  EXPECT_EQ(parser.PieceTemplate().objectWidth.unit, QVE_CSS_UNIT_PERCENT);
  EXPECT_DOUBLE_EQ(parser.PieceTemplate().objectHeight.value, 32);
  EXPECT_EQ(parser.PieceTemplate().objectHeight.unit, QVE_CSS_UNIT_PX);
  parser.options.fragmentMode = 1;
  parser.SetPieceBoxSize(pct, QVECSSLength{}, 200, 100);
  EXPECT_DOUBLE_EQ(parser.PieceTemplate().objectWidth.value, 100);
  EXPECT_EQ(parser.PieceTemplate().objectHeight.unit, QVE_CSS_UNIT_UNSET);
  parser.options.fragmentMode = -1;
  parser.SetPieceBoxSize(QVECSSLength{10, QVE_CSS_UNIT_PERCENT}, em, 0, 0);
  EXPECT_DOUBLE_EQ(parser.PieceTemplate().objectWidth.value, 100);  // left as it was
  parser.FlushPiece();
}

}  // namespace

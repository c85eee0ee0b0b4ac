// Text and text-emphasis declarations.
#include "Engine/Epub/Css/Header/QVECSSTextDecl.h"

#include <gtest/gtest.h>

#include <memory>

#include "Engine/Epub/Css/CssDeclUtil.h"
#include "Engine/Epub/Css/DeclCaseUtil.h"

using qve_css_test::Case;
using qve_css_test::ExpectLength;
using qve_css_test::ParseValue;
using qve_css_test::RunFullCase;
using qve_css_test::TestRule;

namespace {

constexpr int32_t kPx = QVE_CSS_UNIT_PX;

void ExpectUnset(const QVECSSLength& l) { ExpectLength(l, -1.0, 0); }

void ExpectColor(const QVECSSColorValue& c, int32_t kind, int32_t a, int32_t r, int32_t g,
                 int32_t b) {
  EXPECT_EQ(c.kind, kind);
  EXPECT_EQ(c.color.alpha, a);
  EXPECT_EQ(c.color.red, r);
  EXPECT_EQ(c.color.green, g);
  EXPECT_EQ(c.color.blue, b);
}

void ExpectStyle(const QVECSSTextEmphasisStyle& s, int32_t kind, int32_t fill, int32_t shape,
                 int32_t character) {
  EXPECT_EQ(s.kind, kind);
  EXPECT_EQ(s.fill, fill);
  EXPECT_EQ(s.shape, shape);
  EXPECT_EQ(s.character, character);
}

}  // namespace

TEST(QVECSSTextDecl, Values) {
  using V = QVECSSTextValues;
  const Case<V> cases[] = {
      {"color", "transparent;}", true,
       [](const V& v) { ExpectColor(v.color, 0, 0, 255, 255, 255); }},
      {"color", "inherit;}", true, [](const V& v) { ExpectColor(v.color, 1, 255, 0, 0, 0); }},
      {"color", "#102030;}", true, [](const V& v) { ExpectColor(v.color, 0, 255, 16, 32, 48); }},
      {"color", "nocolor;}", false, nullptr},
      {"sorvel-text-decoration-color", "red;}", true,
       [](const V& v) {
         ExpectColor(v.sorvelTextDecorationColor, 0, 255, 255, 0, 0);
         EXPECT_EQ(v.color.kind, -1);
       }},
      {"text-align", "inherit;}", true, [](const V& v) { EXPECT_EQ(v.textAlign, -1); }},
      {"text-align", "Justify;}", true, [](const V& v) { EXPECT_EQ(v.textAlign, 3); }},
      {"text-align", "middle;}", false, nullptr},
      {"text-decoration", "line-through;}", true,
       [](const V& v) { EXPECT_EQ(v.textDecoration, 3); }},
      {"text-decoration", "sorvel-wavyline;}", true,
       [](const V& v) { EXPECT_EQ(v.textDecoration, 4); }},
      {"text-transform", "uppercase;}", true, [](const V& v) { EXPECT_EQ(v.textTransform, 2); }},
      {"white-space", "pre-wrap;}", true, [](const V& v) { EXPECT_EQ(v.whiteSpace, 3); }},
      {"direction", "rtl;}", true, [](const V& v) { EXPECT_EQ(v.direction, 1); }},
      {"direction", "up;}", false, nullptr},
      {"visibility", "collapse;}", true, [](const V& v) { EXPECT_EQ(v.visibility, 2); }},
      {"letter-spacing", "normal;}", true,
       [](const V& v) { ExpectLength(v.letterSpacing, 0, kPx); }},
      {"letter-spacing", "2;}", true, [](const V& v) { ExpectLength(v.letterSpacing, 2, kPx); }},
      {"letter-spacing", "0.1em;}", true,
       [](const V& v) { ExpectLength(v.letterSpacing, 0.1, QVE_CSS_UNIT_EM); }},
      {"letter-spacing", "10%;}", false, nullptr},
      {"letter-spacing", "inherit;}", true, [](const V& v) { ExpectUnset(v.letterSpacing); }},
      {"letter-spacing", "wide;}", false, nullptr},
      {"word-spacing", "-1px;}", true, [](const V& v) { ExpectLength(v.wordSpacing, -1, kPx); }},
      {"text-indent", "10%;}", true,
       [](const V& v) { ExpectLength(v.textIndent, 10, QVE_CSS_UNIT_PERCENT); }},
      {"text-indent", "2em;}", true,
       [](const V& v) { ExpectLength(v.textIndent, 2, QVE_CSS_UNIT_EM); }},
      {"text-indent", "normal;}", false, nullptr},
      {"text-indent", "inherit;}", true, [](const V& v) { ExpectUnset(v.textIndent); }},
      {"sorvel-text-indent", "1;}", true,
       [](const V& v) { ExpectLength(v.sorvelTextIndent, 1, kPx); }},
      {"sorvel-text-decoration-width", "2pt;}", true,
       [](const V& v) { ExpectLength(v.sorvelTextDecorationWidth, 2, QVE_CSS_UNIT_PT); }},
      {"text-shadow", "1px 2px;}", true,
       [](const V& v) {
         ExpectLength(v.textShadow.offsetX, 1, kPx);
         ExpectLength(v.textShadow.offsetY, 2, kPx);
         ExpectLength(v.textShadow.blur, 0, kPx);
         EXPECT_EQ(v.textShadow.color.kind, -1);
       }},
      {"text-shadow", "red 1px 2px 3px;}", true,
       [](const V& v) {
         ExpectLength(v.textShadow.blur, 3, kPx);
         ExpectColor(v.textShadow.color, 0, 255, 255, 0, 0);
       }},
      {"text-shadow", "1px 2px 3px red;}", true,
       [](const V& v) {
         ExpectLength(v.textShadow.blur, 3, kPx);
         ExpectColor(v.textShadow.color, 0, 255, 255, 0, 0);
       }},
      {"text-shadow", "1px 1px 0 rgb(192,192,192) !important;}", true,
       [](const V& v) {
         ExpectLength(v.textShadow.blur, 0, kPx);
         ExpectColor(v.textShadow.color, 0, 255, 192, 192, 192);
       }},
      {"text-shadow", "1px 1px red, 2px 2px blue;}", false, nullptr},
      {"text-shadow", "1px 1px, 2px 2px;}", false, nullptr},
      {"text-shadow", "red 1px 1px blue;}", false, nullptr},
      {"text-shadow", "1px 1px 1px 1px;}", false, nullptr},
      {"text-shadow", "1px red;}", false, nullptr},
      {"text-shadow", "red;}", false, nullptr},
      {"text-shadow", "1em 10%;}", false, nullptr},
      {"text-shadow", "none;}", true, [](const V& v) { EXPECT_FALSE(v.textShadow.IsSet()); }},
      {"text-shadow", "inherit;}", true, [](const V& v) { EXPECT_FALSE(v.textShadow.IsSet()); }},
  };
  for (const auto& c : cases) RunFullCase(c, &IQVECSSDeclaration::GetTextValues);

  // A failed shadow leaves nothing behind.
  auto bad = ParseValue("text-shadow", "1px 1px red, 2px 2px;}");
  EXPECT_EQ(bad->end, nullptr);
  EXPECT_FALSE(bad->decl->GetTextValues()->textShadow.IsSet());
  EXPECT_EQ(bad->decl->GetTextValues()->textShadow.color.kind, -1);
}

TEST(QVECSSTextEmphasisDecl, Values) {
  using V = QVECSSTextEmphasisValues;
  const Case<V> cases[] = {
      {"text-emphasis-style", "open triangle;}", true,
       [](const V& v) { ExpectStyle(v.textEmphasisStyle, 1, 1, 3, 0); }},
      {"text-emphasis-style", "triangle open;}", true,
       [](const V& v) { ExpectStyle(v.textEmphasisStyle, 1, 1, 3, 0); }},
      {"text-emphasis-style", "dot;}", true,
       [](const V& v) { ExpectStyle(v.textEmphasisStyle, 1, -1, 0, 0); }},
      {"text-emphasis-style", "filled;}", true,
       [](const V& v) { ExpectStyle(v.textEmphasisStyle, 1, 0, -1, 0); }},
      {"text-emphasis-style", "filled open;}", false, nullptr},
      {"text-emphasis-style", "none;}", true,
       [](const V& v) { ExpectStyle(v.textEmphasisStyle, 0, -1, -1, 0); }},
      {"text-emphasis-style", "inherit;}", true,
       [](const V& v) { ExpectStyle(v.textEmphasisStyle, -1, -1, -1, 0); }},
      {"text-emphasis-style", "'ab';}", true,
       [](const V& v) { ExpectStyle(v.textEmphasisStyle, 2, -1, -1, 'a'); }},
      {"text-emphasis-style", "\"\xE2\x97\x8E\";}", true,  // U+25CE, three bytes
       [](const V& v) { ExpectStyle(v.textEmphasisStyle, 2, -1, -1, 0x25CE); }},
      {"text-emphasis-style", "'\xF0\x9F\x98\x80x';}", true,
       [](const V& v) { ExpectStyle(v.textEmphasisStyle, 2, -1, -1, 0x1F600); }},
      {"text-emphasis-style", "'';}", true,
       [](const V& v) { ExpectStyle(v.textEmphasisStyle, -1, -1, -1, 0); }},
      {"text-emphasis-style", "'\xE2\x97';}", false, nullptr},      // cut off
      {"text-emphasis-style", "'a\xFF';}", false, nullptr},         // not UTF-8
      {"text-emphasis-style", "'\xC0\xAF';}", false, nullptr},      // overlong
      {"text-emphasis-style", "'\xED\xA0\x80';}", false, nullptr},  // a surrogate
      {"text-emphasis-style", "sesame;}", false, nullptr},
      {"text-emphasis-style", "5;}", false, nullptr},
      {"text-emphasis-color", "#00ff00;}", true,
       [](const V& v) { ExpectColor(v.textEmphasisColor, 0, 255, 0, 255, 0); }},
      {"text-emphasis-color", "inherit;}", true,
       [](const V& v) { EXPECT_EQ(v.textEmphasisColor.kind, 1); }},
      {"text-emphasis-position", "right above;}", true,
       [](const V& v) {
         EXPECT_EQ(v.textEmphasisPosition.vertical, 0);
         EXPECT_EQ(v.textEmphasisPosition.horizontal, 2);
       }},
      {"text-emphasis-position", "below left;}", true,
       [](const V& v) {
         EXPECT_EQ(v.textEmphasisPosition.vertical, 1);
         EXPECT_EQ(v.textEmphasisPosition.horizontal, 3);
       }},
      {"text-emphasis-position", "inherit;}", true,
       [](const V& v) { EXPECT_EQ(v.textEmphasisPosition.vertical, -1); }},
      {"text-emphasis-position", "above;}", false, nullptr},
      {"text-emphasis-position", "above below;}", false, nullptr},
      {"text-emphasis-position", "left right;}", false, nullptr},
      {"text-emphasis-position", "above center;}", false, nullptr},
      {"text-emphasis", "red;}", true,
       [](const V& v) {
         ExpectStyle(v.textEmphasisStyle, 0, -1, -1, 0);
         ExpectColor(v.textEmphasisColor, 0, 255, 255, 0, 0);
       }},
      {"text-emphasis", "filled circle blue;}", true,
       [](const V& v) {
         ExpectStyle(v.textEmphasisStyle, 1, 0, 1, 0);
         ExpectColor(v.textEmphasisColor, 0, 255, 0, 0, 255);
       }},
      {"text-emphasis", "blue 'x' !important;}", true,
       [](const V& v) {
         ExpectStyle(v.textEmphasisStyle, 2, -1, -1, 'x');
         ExpectColor(v.textEmphasisColor, 0, 255, 0, 0, 255);
       }},
      {"text-emphasis", "dot;}", true,
       [](const V& v) {
         ExpectStyle(v.textEmphasisStyle, 1, -1, 0, 0);
         EXPECT_EQ(v.textEmphasisColor.kind, -1);
       }},
      {"text-emphasis", "dot circle;}", false, nullptr},
      {"text-emphasis", "red blue;}", false, nullptr},
      {"text-emphasis", "inherit;}", true,
       [](const V& v) {
         EXPECT_EQ(v.textEmphasisStyle.kind, -1);
         EXPECT_EQ(v.textEmphasisColor.kind, -1);
       }},
  };
  for (const auto& c : cases) RunFullCase(c, &IQVECSSDeclaration::GetTextEmphasisValues);

  // The transparent keyword belongs to the other colours only.
  auto t = ParseValue("text-emphasis-color", "transparent;}");
  EXPECT_EQ(t->end, nullptr);
}

TEST(QVECSSTextDecls, MergeKeepsImportantFields) {
  // letter-spacing marked here, plain there: kept; the rest is taken.
  QVECSSImportantList la, lb;
  QVECSSTextDecl a(&la), b(&lb);
  ASSERT_NE(a.Parse("1px;}", QVE_CSS_PROP_LETTER_SPACING), nullptr);
  ASSERT_NE(a.Parse("left;}", QVE_CSS_PROP_TEXT_ALIGN), nullptr);
  la.Add(QVE_CSS_PROP_LETTER_SPACING);
  ASSERT_NE(b.Parse("5px;}", QVE_CSS_PROP_LETTER_SPACING), nullptr);
  ASSERT_NE(b.Parse("center;}", QVE_CSS_PROP_TEXT_ALIGN), nullptr);
  ASSERT_NE(b.Parse("2px 2px blue;}", QVE_CSS_PROP_TEXT_SHADOW), nullptr);
  a.Merge(&b);
  const QVECSSTextValues& v = *a.GetTextValues();
  ExpectLength(v.letterSpacing, 1, kPx);
  EXPECT_EQ(v.textAlign, 2);
  ExpectLength(v.textShadow.offsetX, 2, kPx);
  lb.Add(QVE_CSS_PROP_LETTER_SPACING);
  a.Merge(&b);
  ExpectLength(a.GetTextValues()->letterSpacing, 5, kPx);

  // With an empty list every set field is taken; unset ones leave ours.
  QVECSSImportantList empty;
  QVECSSTextDecl c(&empty), d(&la);
  ASSERT_NE(c.Parse("red;}", QVE_CSS_PROP_COLOR), nullptr);
  ASSERT_NE(d.Parse("pre;}", QVE_CSS_PROP_WHITE_SPACE), nullptr);
  c.Merge(&d);
  EXPECT_EQ(c.GetTextValues()->whiteSpace, 1);
  EXPECT_EQ(c.GetTextValues()->color.color.red, 255);

  // The record merge on its own: null changes nothing.
  QVECSSTextValues r;
  r.Merge(nullptr);
  r.Merge(a.GetTextValues());
  EXPECT_EQ(r.textAlign, 2);
  ExpectLength(r.letterSpacing, 5, kPx);
  EXPECT_EQ(r.color.kind, -1);

  // Emphasis: the shorthand's mark covers style and colour, not position.
  TestRule rule;
  rule.Read(
      "text-emphasis: dot red !important; text-emphasis-style: circle; text-emphasis-color: blue;"
      " text-emphasis-position: over right; text-emphasis-position: above left; }");
  const QVECSSTextEmphasisValues& e =
      *rule.Find(QVE_CSS_GROUP_TEXT_EMPHASIS)->GetTextEmphasisValues();
  ExpectStyle(e.textEmphasisStyle, 1, -1, 0, 0);
  EXPECT_EQ(e.textEmphasisColor.color.red, 255);
  EXPECT_EQ(e.textEmphasisPosition.vertical, 0);
  EXPECT_EQ(e.textEmphasisPosition.horizontal, 3);
  EXPECT_EQ(rule.skipped, 1);
  TestRule plain;
  plain.Read("text-emphasis: dot red; text-emphasis-style: 'x'; text-emphasis-color: inherit; }");
  const QVECSSTextEmphasisValues& f =
      *plain.Find(QVE_CSS_GROUP_TEXT_EMPHASIS)->GetTextEmphasisValues();
  ExpectStyle(f.textEmphasisStyle, 2, -1, -1, 'x');
  EXPECT_EQ(f.textEmphasisColor.kind, 1);
}

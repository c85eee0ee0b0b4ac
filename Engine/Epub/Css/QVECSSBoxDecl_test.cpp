// Box-shadow, divide, list and margin declarations.
#include <gtest/gtest.h>

#include <string>

#include "Engine/Epub/Css/CssDeclUtil.h"
#include "Engine/Epub/Css/DeclTestUtil.h"
#include "Engine/Epub/Css/Header/QVECSSBoxShadowDecl.h"
#include "Engine/Epub/Css/Header/QVECSSDivideDecl.h"
#include "Engine/Epub/Css/Header/QVECSSListDecl.h"
#include "Engine/Epub/Css/Header/QVECSSMarginDecl.h"

using qve_css_test::Accepted;
using qve_css_test::ExpectLength;
using qve_css_test::ParseValue;
using qve_css_test::TestRule;
using qve_css_test::Url;

namespace {

constexpr int32_t kPx = QVE_CSS_UNIT_PX;

}  // namespace

TEST(QVECSSBoxShadowDecl, Values) {
  using V = QVECSSBoxShadowValues;
  const qve_css_test::Case<V> cases[] = {
      {"box-shadow", "2px 3px;}", true,
       [](const V& v) {
         ExpectLength(v.offsetX, 1, 2, kPx);
         ExpectLength(v.offsetY, 1, 3, kPx);
         ExpectLength(v.blur, 1, 0, kPx);
         ExpectLength(v.spread, 1, 0, kPx);
         EXPECT_EQ(v.inset, 0);
         EXPECT_EQ(v.color.kind, -1);
       }},
      {"box-shadow", "inset 2px 2px 4px red;}", true,
       [](const V& v) {
         EXPECT_EQ(v.inset, 1);
         ExpectLength(v.blur, 1, 4, kPx);
         ExpectLength(v.spread, 1, 0, kPx);
         EXPECT_EQ(v.color.color.red, 255);
       }},
      {"box-shadow", "2px 2px 4px red inset;}", true, [](const V& v) { EXPECT_EQ(v.inset, 1); }},
      {"box-shadow", "red 1px 2px 3px -4px;}", true,
       [](const V& v) { ExpectLength(v.spread, 1, -4, kPx); }},
      {"box-shadow", "inherit;}", true,
       [](const V& v) {
         EXPECT_EQ(v.offsetX.kind, 2);
         EXPECT_EQ(v.spread.kind, 2);
         EXPECT_EQ(v.color.kind, 1);
       }},
      {"box-shadow", "2px 2px inset red;}", false, nullptr},
      {"box-shadow", "2px red;}", false, nullptr},
      {"box-shadow", "red;}", false, nullptr},
      {"box-shadow", "1px 1px red, 2px 2px blue;}", false, nullptr},
      {"box-shadow", "1px 1px inset inset;}", false, nullptr},
  };
  for (const auto& c : cases) RunCase(c, &IQVECSSDeclaration::GetBoxShadowValues);
  auto p = ParseValue("box-shadow", "inset 1px red 2px;}");
  EXPECT_EQ(p->end, nullptr);
  EXPECT_EQ(p->decl->GetBoxShadowValues()->inset, 0);  // reset on failure
}

TEST(QVECSSBoxShadowDecl, Merge) {
  QVECSSImportantList la, lb;
  QVECSSBoxShadowDecl a(&la), b(&lb);
  ASSERT_NE(a.Parse("inset 1px 1px red;}", QVE_CSS_PROP_BOX_SHADOW), nullptr);
  b.GetBoxShadowValues()->blur = qve_css::LengthValue(1, qve_css::Pixels(9));
  a.Merge(&b);  // empty list: inset always, the rest where set
  EXPECT_EQ(a.GetBoxShadowValues()->inset, 0);
  ExpectLength(a.GetBoxShadowValues()->blur, 1, 9, kPx);
  EXPECT_EQ(a.GetBoxShadowValues()->color.color.red, 255);
  la.Add(QVE_CSS_PROP_BOX_SHADOW);
  lb.Add(QVE_CSS_PROP_BOX_SHADOW);
  a.Merge(&b);  // else the whole record
  EXPECT_EQ(a.GetBoxShadowValues()->offsetX.kind, -1);
  EXPECT_EQ(a.GetBoxShadowValues()->color.kind, -1);
  QVECSSBoxShadowDecl none(&lb);
  ASSERT_NE(a.Parse("1px 1px;}", QVE_CSS_PROP_BOX_SHADOW), nullptr);
  a.Merge(&none);  // nothing set there
  EXPECT_EQ(a.GetBoxShadowValues()->offsetX.kind, 1);
}

TEST(QVECSSDivideDecl, Values) {
  using V = QVECSSDivideValues;
  const qve_css_test::Case<V> cases[] = {
      {"sorvel-divide-type", "THIRD;}", true, [](const V& v) { EXPECT_EQ(v.type, 1); }},
      {"sorvel-divide-type", "half;}", true, [](const V& v) { EXPECT_EQ(v.type, 0); }},
      {"sorvel-divide-type", "quarter;}", false, nullptr},
      {"sorvel-divide-style", "back-slash;}", true, [](const V& v) { EXPECT_EQ(v.style, 0); }},
      {"sorvel-divide-style", "Slash;}", true, [](const V& v) { EXPECT_EQ(v.style, 1); }},
      {"sorvel-divide-ratio", "0.5;}", true, [](const V& v) { EXPECT_DOUBLE_EQ(v.ratio, 0.5); }},
      {"sorvel-divide-ratio", "-2;}", true, [](const V& v) { EXPECT_DOUBLE_EQ(v.ratio, -2); }},
      {"sorvel-divide-line", "red;}", true,
       [](const V& v) {
         EXPECT_EQ(v.lineWidth.kind, 1);
         EXPECT_EQ(v.lineStyle, 0);
         EXPECT_EQ(v.lineColor.color.red, 255);
       }},
      {"sorvel-divide-line", "dashed 2px #00f;}", true,
       [](const V& v) {
         EXPECT_EQ(v.lineStyle, 3);
         EXPECT_EQ(v.lineWidth.kind, 3);
         EXPECT_EQ(v.lineColor.color.blue, 255);
       }},
      {"sorvel-divide-line", "transparent;}", false, nullptr},
      {"sorvel-divide-line", "solid solid;}", false, nullptr},
  };
  for (const auto& c : cases) RunCase(c, &IQVECSSDeclaration::GetDivideValues);

  // A ratio of 0 or below is stored but never taken by a merge; the line
  // parts go alone with an empty list, together otherwise.
  QVECSSImportantList la, lb;
  QVECSSDivideDecl a(&la), b(&lb);
  ASSERT_NE(a.Parse("0.5;}", QVE_CSS_PROP_SORVEL_DIVIDE_RATIO), nullptr);
  ASSERT_NE(a.Parse("dotted 3px red;}", QVE_CSS_PROP_SORVEL_DIVIDE_LINE), nullptr);
  ASSERT_NE(b.Parse("0;}", QVE_CSS_PROP_SORVEL_DIVIDE_RATIO), nullptr);
  b.GetDivideValues()->lineColor = qve_css::OpaqueBlack();
  a.Merge(&b);
  EXPECT_DOUBLE_EQ(a.GetDivideValues()->ratio, 0.5);
  EXPECT_EQ(a.GetDivideValues()->lineStyle, 2);
  EXPECT_EQ(a.GetDivideValues()->lineColor.color.red, 0);
  la.Add(QVE_CSS_PROP_COLOR);
  b.GetDivideValues()->lineStyle = 4;
  a.Merge(&b);
  EXPECT_EQ(a.GetDivideValues()->lineStyle, 4);
  EXPECT_EQ(a.GetDivideValues()->lineWidth.kind, -1);  // taken with the style
}

TEST(QVECSSListDecl, Values) {
  using V = QVECSSListValues;
  const qve_css_test::Case<V> cases[] = {
      {"list-style", "square inside;}", true,
       [](const V& v) {
         EXPECT_EQ(v.type, 3);
         EXPECT_EQ(v.position, 0);
         EXPECT_EQ(v.image.kind, -1);
       }},
      {"list-style", "url(m.png);}", true,
       [](const V& v) {
         EXPECT_EQ(v.type, 1);
         EXPECT_EQ(v.position, 1);
         EXPECT_EQ(v.image.kind, 0);
         EXPECT_EQ(Url(v.image), "m.png");
       }},
      {"list-style", "none;}", true, [](const V& v) { EXPECT_EQ(v.type, 0); }},
      {"list-style", "inherit;}", true,
       [](const V& v) {
         EXPECT_EQ(v.type, -1);
         EXPECT_EQ(v.start, 1);
         EXPECT_EQ(v.position, -1);
       }},
      {"list-style", "square circle;}", false, nullptr},
      {"list-style", "square", false, nullptr},
      {"list-style-type", "inherit;}", true, [](const V& v) { EXPECT_EQ(v.type, -1); }},
      {"list-style-type", "Sorvel-Character;}", true, [](const V& v) { EXPECT_EQ(v.type, 15); }},
      {"list-style-type", "katakana;}", false, nullptr},
      {"list-style-position", "outside;}", true, [](const V& v) { EXPECT_EQ(v.position, 1); }},
      {"list-style-image", "none;}", true, [](const V& v) { EXPECT_EQ(v.image.kind, -1); }},
      {"sorvel-list-style-char", "'\xE2\x98\x85';}", true,
       [](const V& v) { EXPECT_EQ(v.markerChar, 0x2605); }},
      {"sorvel-list-style-char", "*;}", true, [](const V& v) { EXPECT_EQ(v.markerChar, '*'); }},
      {"sorvel-list-style-char", "ab;}", false, nullptr},
      {"sorvel-list-style-char", "'';}", false, nullptr},
      {"sorvel-list-start", "3;}", true, [](const V& v) { EXPECT_EQ(v.start, 3); }},
      {"sorvel-list-start", "0;}", false, nullptr},
      {"sorvel-list-image-width", "12;}", true,
       [](const V& v) {
         EXPECT_DOUBLE_EQ(v.imageWidth.value, 12);
         EXPECT_EQ(v.imageWidth.unit, kPx);
       }},
      {"sorvel-list-image-height", "50%;}", false, nullptr},
  };
  for (const auto& c : cases) RunCase(c, &IQVECSSDeclaration::GetListValues);

  // inherit leaves the type unset, so it never replaces an earlier one;
  // "!important" on the shorthand marks its three longhands.
  TestRule rule;
  rule.Read("list-style-type: square; list-style-type: inherit; sorvel-list-start: 4; }");
  EXPECT_EQ(rule.Find(QVE_CSS_GROUP_LIST)->GetListValues()->type, 3);
  EXPECT_EQ(rule.Find(QVE_CSS_GROUP_LIST)->GetListValues()->start, 4);
  TestRule marked;
  marked.Read(
      "list-style: square !important; list-style-type: disc; list-style-position: inside; }");
  const QVECSSListValues& m = *marked.Find(QVE_CSS_GROUP_LIST)->GetListValues();
  EXPECT_EQ(m.type, 3);
  EXPECT_EQ(m.position, 1);
  EXPECT_EQ(marked.important.Ids().size(), 3u);
}

TEST(QVECSSMarginDecl, Values) {
  using V = QVECSSMarginValues;
  const qve_css_test::Case<V> cases[] = {
      {"margin", "1px 2px;}", true,
       [](const V& v) {
         ExpectLength(v.top, 1, 1, kPx);
         ExpectLength(v.bottom, 1, 1, kPx);
         ExpectLength(v.right, 1, 2, kPx);
         ExpectLength(v.left, 1, 2, kPx);
       }},
      {"margin", "-5px auto;}", true,
       [](const V& v) {
         ExpectLength(v.top, 1, -5, kPx);
         EXPECT_EQ(v.left.kind, 0);
         EXPECT_EQ(v.right.kind, 0);
       }},
      {"margin", "1px 2px 3px 4px;}", true, [](const V& v) { ExpectLength(v.left, 1, 4, kPx); }},
      {"margin", "inherit;}", true, [](const V& v) { EXPECT_EQ(v.bottom.kind, 2); }},
      {"margin", "1px 2px 3px 4px 5px;}", false, nullptr},
      {"margin", "none;}", false, nullptr},
      {"margin-left", "10%;}", true,
       [](const V& v) {
         ExpectLength(v.left, 1, 10, QVE_CSS_UNIT_PERCENT);
         EXPECT_EQ(v.top.kind, -1);
       }},
      {"margin-top", "auto;}", true, [](const V& v) { EXPECT_EQ(v.top.kind, 0); }},
  };
  for (const auto& c : cases) RunCase(c, &IQVECSSDeclaration::GetMarginValues);

  // Clone copies the record.
  QVECSSImportantList list;
  QVECSSMarginDecl d(&list);
  ASSERT_NE(d.Parse("3px;}", QVE_CSS_PROP_MARGIN_LEFT), nullptr);
  std::unique_ptr<IQVECSSDeclaration> copy(d.Clone(&list));
  ExpectLength(copy->GetMarginValues()->left, 1, 3, kPx);
}

// Padding, box-size, positioning, page-break and ruby declarations.
#include "Engine/Epub/Css/Header/QVECSSPaddingDecl.h"

#include <gtest/gtest.h>

#include <memory>

#include "Engine/Epub/Css/CssDeclUtil.h"
#include "Engine/Epub/Css/DeclCaseUtil.h"
#include "Engine/Epub/Css/Header/QVECSSPositioningDecl.h"

using qve_css_test::Case;
using qve_css_test::ExpectLength;
using qve_css_test::RunFullCase;
using qve_css_test::TestRule;

namespace {

constexpr int32_t kPx = QVE_CSS_UNIT_PX;
constexpr int32_t kPercent = QVE_CSS_UNIT_PERCENT;

void ExpectKind(const QVECSSLengthValue& v, int32_t kind) { ExpectLength(v, kind, -1.0, 0); }

}  // namespace

TEST(QVECSSPaddingDecl, Values) {
  using V = QVECSSPaddingValues;
  const Case<V> cases[] = {
      {"padding", "5;}", true,
       [](const V& v) {
         for (const auto* s : {&v.top, &v.right, &v.bottom, &v.left}) ExpectLength(*s, 1, 5, kPx);
       }},
      {"padding", "1px 2px;}", true,
       [](const V& v) {
         ExpectLength(v.top, 1, 1, kPx);
         ExpectLength(v.right, 1, 2, kPx);
         ExpectLength(v.bottom, 1, 1, kPx);
         ExpectLength(v.left, 1, 2, kPx);
       }},
      {"padding", "1px 2px 3px;}", true,
       [](const V& v) {
         ExpectLength(v.top, 1, 1, kPx);
         ExpectLength(v.right, 1, 2, kPx);
         ExpectLength(v.left, 1, 2, kPx);
         ExpectLength(v.bottom, 1, 3, kPx);
       }},
      {"padding", "1px /* c */ 2px 3px 4%;}", true,
       [](const V& v) {
         ExpectLength(v.right, 1, 2, kPx);
         ExpectLength(v.left, 1, 4, kPercent);
       }},
      {"padding", "1px 2px 3px 4px 5px;}", false, nullptr},
      {"padding", "inherit;}", true,
       [](const V& v) {
         for (const auto* s : {&v.top, &v.right, &v.bottom, &v.left}) ExpectKind(*s, 2);
       }},
      {"padding", "AUTO;}", true,
       [](const V& v) {
         for (const auto* s : {&v.top, &v.right, &v.bottom, &v.left}) ExpectKind(*s, 0);
       }},
      {"padding", "1px auto;}", false, nullptr},
      {"padding", "none;}", false, nullptr},
      {"padding", "1px", false, nullptr},  // ends the text
      {"padding-top", "auto;}", false, nullptr},
      {"padding-top", "none;}", false, nullptr},
      {"padding-top", "inherit;}", true, [](const V& v) { ExpectKind(v.top, 2); }},
      {"padding-left", "2em;}", true,
       [](const V& v) {
         ExpectLength(v.left, 1, 2, QVE_CSS_UNIT_EM);
         ExpectKind(v.top, -1);
         ExpectKind(v.right, -1);
       }},
      {"padding-bottom", "3;}", true, [](const V& v) { ExpectLength(v.bottom, 1, 3, kPx); }},
      {"padding-right", "10%;}", true, [](const V& v) { ExpectLength(v.right, 1, 10, kPercent); }},
  };
  for (const auto& c : cases) RunFullCase(c, &IQVECSSDeclaration::GetPaddingValues);
}

TEST(QVECSSRectSizeDecl, Values) {
  using V = QVECSSRectSizeValues;
  const Case<V> cases[] = {
      {"width", "auto;}", true, [](const V& v) { ExpectKind(v.width, 0); }},
      {"width", "50%;}", true, [](const V& v) { ExpectLength(v.width, 1, 50, kPercent); }},
      {"width", "none;}", false, nullptr},
      {"height", "12;}", true,
       [](const V& v) {
         ExpectLength(v.height, 1, 12, kPx);
         ExpectKind(v.width, -1);
       }},
      {"height", "inherit;}", true, [](const V& v) { ExpectKind(v.height, 2); }},
      {"max-width", "none;}", true, [](const V& v) { ExpectKind(v.maxWidth, -1); }},
      {"max-width", "auto;}", false, nullptr},
      {"max-width", "30em;}", true,
       [](const V& v) { ExpectLength(v.maxWidth, 1, 30, QVE_CSS_UNIT_EM); }},
      {"max-height", "inherit;}", true, [](const V& v) { ExpectKind(v.maxHeight, 2); }},
      {"min-width", "1in;}", true,
       [](const V& v) { ExpectLength(v.minWidth, 1, 1, QVE_CSS_UNIT_IN); }},
      {"min-height", "none;}", true, [](const V& v) { ExpectKind(v.minHeight, -1); }},
      {"min-height", "tall;}", false, nullptr},
  };
  for (const auto& c : cases) RunFullCase(c, &IQVECSSDeclaration::GetRectSizeValues);

  // "none" is unset: it leaves an earlier limit of the rule in force.
  TestRule rule;
  rule.Read("max-width: 10px; max-width: none; }");
  ExpectLength(rule.Find(QVE_CSS_GROUP_RECT_SIZE)->GetRectSizeValues()->maxWidth, 1, 10, kPx);
}

TEST(QVECSSPositioningDecl, Values) {
  using V = QVECSSPositioningValues;
  const Case<V> cases[] = {
      {"position", "RELATIVE;}", true, [](const V& v) { EXPECT_EQ(v.position, 3); }},
      {"position", "static;}", true, [](const V& v) { EXPECT_EQ(v.position, 0); }},
      {"position", "inherit;}", true, [](const V& v) { EXPECT_EQ(v.position, 6); }},
      {"position", "sorvel-image-title-overlap;}", true,
       [](const V& v) { EXPECT_EQ(v.position, 4); }},
      {"position", "sorvel-image-relative;}", true, [](const V& v) { EXPECT_EQ(v.position, 5); }},
      {"position", "sticky;}", false, nullptr},
      {"position", "3px;}", false, nullptr},
      {"top", "auto;}", true, [](const V& v) { ExpectKind(v.top, 0); }},
      {"top", "none;}", false, nullptr},
      {"left", "-4px;}", true,
       [](const V& v) {
         ExpectLength(v.left, 1, -4, kPx);
         ExpectKind(v.top, -1);
       }},
      {"right", "inherit;}", true, [](const V& v) { ExpectKind(v.right, 2); }},
      {"bottom", "10%;}", true, [](const V& v) { ExpectLength(v.bottom, 1, 10, kPercent); }},
      {"sorvel-polygon-left", "point(0, 0) point(50%, 10px);}", true,
       [](const V& v) {
         ASSERT_EQ(v.polygonLeft.size(), 4u);
         EXPECT_EQ(v.polygonLeft[0].unit, kPx);
         EXPECT_DOUBLE_EQ(v.polygonLeft[0].value, 0);
         EXPECT_EQ(v.polygonLeft[1].unit, kPx);
         EXPECT_DOUBLE_EQ(v.polygonLeft[2].value, 50);
         EXPECT_EQ(v.polygonLeft[2].unit, kPercent);
         EXPECT_DOUBLE_EQ(v.polygonLeft[3].value, 10);
         EXPECT_TRUE(v.polygonRight.empty());
       }},
      {"sorvel-polygon-right", "point( 1 ,2 )/**/point(3,4)}", true,
       [](const V& v) {
         ASSERT_EQ(v.polygonRight.size(), 4u);
         EXPECT_DOUBLE_EQ(v.polygonRight[3].value, 4);
       }},
      {"sorvel-polygon-right", "point(1,2) point(3);}", false, nullptr},
      {"sorvel-polygon-right", "point(1,2) line;}", false, nullptr},
      {"sorvel-polygon-left", "point(1,2) point(3,", false, nullptr},
  };
  for (const auto& c : cases) RunFullCase(c, &IQVECSSDeclaration::GetPositioningValues);
}

TEST(QVECSSPageBreakAndRubyDecl, Values) {
  using P = QVECSSPageBreakValues;
  const Case<P> breaks[] = {
      {"page-break-after", "always;}", true,
       [](const P& v) {
         EXPECT_EQ(v.after, 2);
         EXPECT_EQ(v.before, -1);
       }},
      {"page-break-after", "left;}", false, nullptr},
      {"page-break-before", "Avoid;}", true, [](const P& v) { EXPECT_EQ(v.before, 1); }},
      {"page-break-inside", "auto;}", true, [](const P& v) { EXPECT_EQ(v.inside, 0); }},
      {"page-break-inside", "inherit;}", true, [](const P& v) { EXPECT_EQ(v.inside, 3); }},
      {"page-break-inside", "", false, nullptr},
  };
  for (const auto& c : breaks) RunFullCase(c, &IQVECSSDeclaration::GetPageBreakValues);

  using R = QVECSSRubyValues;
  const Case<R> ruby[] = {
      {"ruby-align", "center;}", true,
       [](const R& v) {
         EXPECT_EQ(v.align, 2);
         EXPECT_EQ(v.position, 0);
       }},
      {"ruby-align", "distribute-space;}", true, [](const R& v) { EXPECT_EQ(v.align, 5); }},
      {"ruby-align", "start;}", false, nullptr},
      {"ruby-position", "inter-character;}", true, [](const R& v) { EXPECT_EQ(v.position, 3); }},
      {"ruby-position", "before;}", true,
       [](const R& v) {
         EXPECT_EQ(v.position, 1);
         EXPECT_EQ(v.align, -1);
       }},
  };
  for (const auto& c : ruby) RunFullCase(c, &IQVECSSDeclaration::GetRubyValues);
  auto under = qve_css_test::ParseValue("ruby-position", "under;}");
  EXPECT_EQ(under->end, nullptr);
  EXPECT_EQ(under->decl->GetRubyValues()->position, 0);
}

// A field marked important on one side survives a plain one from the other,
// field by field; the unmarked fields are taken.
TEST(QVECSSBoxDecls, MergeKeepsImportantFields) {
  QVECSSImportantList la, lb;
  QVECSSPositioningDecl a(&la), b(&lb);
  ASSERT_NE(a.Parse("1px;}", QVE_CSS_PROP_TOP), nullptr);
  ASSERT_NE(a.Parse("2px;}", QVE_CSS_PROP_LEFT), nullptr);
  la.Add(QVE_CSS_PROP_TOP);
  ASSERT_NE(b.Parse("5px;}", QVE_CSS_PROP_TOP), nullptr);
  ASSERT_NE(b.Parse("6px;}", QVE_CSS_PROP_LEFT), nullptr);
  ASSERT_NE(b.Parse("7px;}", QVE_CSS_PROP_RIGHT), nullptr);
  ASSERT_NE(b.Parse("absolute;}", QVE_CSS_PROP_POSITION), nullptr);
  ASSERT_NE(b.Parse("point(1,2);}", QVE_CSS_PROP_SORVEL_POLYGON_LEFT), nullptr);
  ASSERT_NE(b.Parse("point(3,4) point(5,6);}", QVE_CSS_PROP_SORVEL_POLYGON_RIGHT), nullptr);
  a.Merge(&b);
  const QVECSSPositioningValues& v = *a.GetPositioningValues();
  ExpectLength(v.top, 1, 1, kPx);  // kept
  ExpectLength(v.left, 1, 6, kPx);
  ExpectLength(v.right, 1, 7, kPx);
  EXPECT_EQ(v.position, 1);
  EXPECT_EQ(v.polygonLeft.size(), 2u);
  EXPECT_EQ(v.polygonRight.size(), 4u);
  // Marked on the other side too: taken.
  lb.Add(QVE_CSS_PROP_TOP);
  a.Merge(&b);
  ExpectLength(a.GetPositioningValues()->top, 1, 5, kPx);
  // A polygon replaces the whole vector; an empty one is not set.
  QVECSSPositioningDecl c(&lb);
  ASSERT_NE(c.Parse("point(9,9) point(8,8) point(7,7);}", QVE_CSS_PROP_SORVEL_POLYGON_LEFT),
            nullptr);
  a.Merge(&c);
  EXPECT_EQ(a.GetPositioningValues()->polygonLeft.size(), 6u);
  EXPECT_EQ(a.GetPositioningValues()->polygonRight.size(), 4u);

  // Another group, or a missing list, changes nothing.
  QVECSSPaddingDecl pad(&la);
  ASSERT_NE(pad.Parse("3px;}", QVE_CSS_PROP_PADDING_TOP), nullptr);
  a.Merge(&pad);
  QVECSSPositioningDecl unbound(nullptr);
  ASSERT_NE(unbound.Parse("9px;}", QVE_CSS_PROP_LEFT), nullptr);
  a.Merge(&unbound);
  ExpectLength(a.GetPositioningValues()->left, 1, 6, kPx);

  // Through a rule: "!important" on the padding shorthand marks all four sides.
  TestRule rule;
  rule.Read("padding: 1px !important; padding-left: 9px; padding-top: 2px !important; }");
  const QVECSSPaddingValues& p = *rule.Find(QVE_CSS_GROUP_PADDING)->GetPaddingValues();
  ExpectLength(p.left, 1, 1, kPx);
  ExpectLength(p.top, 1, 2, kPx);
  TestRule sizes;
  sizes.Read("width: 10px !important; height: 5px; width: 20px; height: auto; }");
  const QVECSSRectSizeValues& s = *sizes.Find(QVE_CSS_GROUP_RECT_SIZE)->GetRectSizeValues();
  ExpectLength(s.width, 1, 10, kPx);
  ExpectKind(s.height, 0);

  // Ruby and page breaks take the other's set values.
  QVECSSRubyDecl r1(&la), r2(&lb);
  ASSERT_NE(r1.Parse("left;}", QVE_CSS_PROP_RUBY_ALIGN), nullptr);
  ASSERT_NE(r2.Parse("right;}", QVE_CSS_PROP_RUBY_ALIGN), nullptr);
  ASSERT_NE(r2.Parse("after;}", QVE_CSS_PROP_RUBY_POSITION), nullptr);
  r1.Merge(&r2);
  EXPECT_EQ(r1.GetRubyValues()->align, 3);
  EXPECT_EQ(r1.GetRubyValues()->position, 2);
  QVECSSRubyDecl r3(&lb);
  r1.Merge(&r3);  // nothing set
  EXPECT_EQ(r1.GetRubyValues()->align, 3);
  QVECSSImportantList lc;
  lc.Add(QVE_CSS_PROP_PAGE_BREAK_AFTER);
  QVECSSPageBreakDecl b1(&lc), b2(&lb);
  ASSERT_NE(b1.Parse("avoid;}", QVE_CSS_PROP_PAGE_BREAK_AFTER), nullptr);
  ASSERT_NE(b2.Parse("always;}", QVE_CSS_PROP_PAGE_BREAK_AFTER), nullptr);
  ASSERT_NE(b2.Parse("always;}", QVE_CSS_PROP_PAGE_BREAK_BEFORE), nullptr);
  b1.Merge(&b2);
  EXPECT_EQ(b1.GetPageBreakValues()->after, 1);
  EXPECT_EQ(b1.GetPageBreakValues()->before, 2);
}

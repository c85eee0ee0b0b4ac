// Visual, table and transform declarations.
#include "Engine/Epub/Css/Header/QVECSSVisualDecl.h"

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
constexpr int32_t kPercent = QVE_CSS_UNIT_PERCENT;

}  // namespace

TEST(QVECSSVisualDecl, Values) {
  using V = QVECSSVisualValues;
  const Case<V> cases[] = {
      {"display", "inherit;}", true, [](const V& v) { EXPECT_EQ(v.display, 3); }},
      {"display", "BLOCK;}", true, [](const V& v) { EXPECT_EQ(v.display, 1); }},
      {"display", "inline-block;}", false, nullptr},
      {"float", "right;}", true, [](const V& v) { EXPECT_EQ(v.floatValue, 2); }},
      {"float", "middle;}", false, nullptr},
      {"clear", "both;}", true, [](const V& v) { EXPECT_EQ(v.clear, 3); }},
      {"overflow", "inherit;}", true, [](const V& v) { EXPECT_EQ(v.overflow, 4); }},
      {"table-layout", "automatic;}", true, [](const V& v) { EXPECT_EQ(v.tableLayout, 0); }},
      {"table-layout", "auto;}", true, [](const V& v) { EXPECT_EQ(v.tableLayout, 0); }},
      {"table-layout", "fixed;}", true, [](const V& v) { EXPECT_EQ(v.tableLayout, 1); }},
      {"table-layout", "inherit;}", true, [](const V& v) { EXPECT_EQ(v.tableLayout, 2); }},
      {"sorvel-bleed", "lefttopright;}", true, [](const V& v) { EXPECT_EQ(v.bleed, 7); }},
      {"sorvel-bleed", "bottom;}", false, nullptr},
      {"sorvel-bleed", "inherit;}", false, nullptr},
      {"sorvel-drop-caps-style", "sorvel-three-line-caps;}", true,
       [](const V& v) { EXPECT_EQ(v.dropCapsStyle, 3); }},
      {"sorvel-hanging-style", "sorvel-dotline;}", true,
       [](const V& v) { EXPECT_EQ(v.hangingStyle, 1); }},
      {"sorvel-hanging-style", "inherit;}", false, nullptr},
      {"clip", "auto;}", true,
       [](const V& v) {
         EXPECT_EQ(v.clip.kind, 0);
         EXPECT_EQ(v.clip.top.kind, -1);
       }},
      {"clip", "inherit;}", true, [](const V& v) { EXPECT_EQ(v.clip.kind, 2); }},
      {"clip", "rect(1px, auto, 3px, 4px);}", true,
       [](const V& v) {
         EXPECT_EQ(v.clip.kind, 1);
         ExpectLength(v.clip.top, 1, 1, kPx);
         EXPECT_EQ(v.clip.right.kind, 0);
         ExpectLength(v.clip.left, 1, 4, kPx);
       }},
      {"clip", "circle(1px);}", false, nullptr},
      {"vertical-align", "3px;}", true,
       [](const V& v) {
         EXPECT_EQ(v.verticalAlign, 9);
         ExpectLength(v.verticalAlignLength, 3, kPx);
       }},
      {"vertical-align", "50%;}", true,
       [](const V& v) {
         EXPECT_EQ(v.verticalAlign, 9);
         ExpectLength(v.verticalAlignLength, 50, kPercent);
       }},
      {"vertical-align", "inherit;}", true, [](const V& v) { EXPECT_EQ(v.verticalAlign, 10); }},
      {"vertical-align", "super;}", true,
       [](const V& v) {
         EXPECT_EQ(v.verticalAlign, 2);
         EXPECT_EQ(v.verticalAlignLength.unit, 0);
       }},
      {"vertical-align", "sorvel-middle-line;}", true,
       [](const V& v) { EXPECT_EQ(v.verticalAlign, 8); }},
      {"vertical-align", "center;}", false, nullptr},
      {"z-index", "auto;}", true, [](const V& v) { EXPECT_EQ(v.zIndexKind, 0); }},
      {"z-index", "inherit;}", true, [](const V& v) { EXPECT_EQ(v.zIndexKind, 2); }},
      {"z-index", "-2;}", true,
       [](const V& v) {
         EXPECT_EQ(v.zIndexKind, 1);
         EXPECT_EQ(v.zIndex, -2);
       }},
      {"z-index", "99999999999;}", true, [](const V& v) { EXPECT_EQ(v.zIndex, INT32_MAX); }},
      {"z-index", "-99999999999;}", true, [](const V& v) { EXPECT_EQ(v.zIndex, INT32_MIN); }},
      {"z-index", "high;}", false, nullptr},
  };
  for (const auto& c : cases) RunFullCase(c, &IQVECSSDeclaration::GetVisualValues);
  auto bleed = ParseValue("sorvel-bleed", "bottom;}");
  EXPECT_EQ(bleed->decl->GetVisualValues()->bleed, 0);
}

TEST(QVECSSTableDecl, Values) {
  using V = QVECSSTableValues;
  const Case<V> cases[] = {
      {"border-spacing", "2px;}", true,
       [](const V& v) {
         ExpectLength(v.borderSpacingH, 2, kPx);
         ExpectLength(v.borderSpacingV, 2, kPx);
       }},
      {"border-spacing", "2px 3px;}", true,
       [](const V& v) {
         ExpectLength(v.borderSpacingH, 2, kPx);
         ExpectLength(v.borderSpacingV, 3, kPx);
       }},
      {"border-spacing", "4 /* c */ }", true,
       [](const V& v) { ExpectLength(v.borderSpacingV, 4, kPx); }},
      {"border-spacing", "2px !important;}", false, nullptr},
      {"border-spacing", "2px 10%;}", false, nullptr},
      {"border-spacing", "inherit;}", true,
       [](const V& v) { EXPECT_EQ(v.borderSpacingH.unit, 0); }},
      {"border-spacing", "wide;}", false, nullptr},
      {"caption-side", "bottom;}", true, [](const V& v) { EXPECT_EQ(v.captionSide, 1); }},
      {"caption-side", "TOP;}", true, [](const V& v) { EXPECT_EQ(v.captionSide, 0); }},
      {"caption-side", "inherit;}", true, [](const V& v) { EXPECT_EQ(v.captionSide, -1); }},
      {"caption-side", "left;}", false, nullptr},
      {"caption-side", "center;}", false, nullptr},
      {"border-collapse", "collapse;}", true, [](const V& v) { EXPECT_EQ(v.borderCollapse, 1); }},
      {"border-collapse", "inherit;}", true, [](const V& v) { EXPECT_EQ(v.borderCollapse, -1); }},
      {"border-collapse", "merge;}", false, nullptr},
      {"empty-cells", "hide;}", true, [](const V& v) { EXPECT_EQ(v.emptyCells, 0); }},
  };
  for (const auto& c : cases) RunFullCase(c, &IQVECSSDeclaration::GetTableValues);
}

TEST(QVECSSTransformDecl, Values) {
  using V = QVECSSTransformValues;
  const Case<V> cases[] = {
      {"transform", "rotate(45);}", true,
       [](const V& v) {
         ASSERT_EQ(v.transforms.size(), 1u);
         EXPECT_EQ(v.transforms[0].code, 8);
         ExpectLength(v.transforms[0].parameters[0], 45, QVE_CSS_UNIT_DEG);
         EXPECT_EQ(v.transforms[0].parameters[1].unit, 0);
       }},
      {"transform", "translateX(10px) scale(2, 2);}", true,
       [](const V& v) {
         ASSERT_EQ(v.transforms.size(), 2u);
         EXPECT_EQ(v.transforms[0].code, 3);
         EXPECT_EQ(v.transforms[1].code, 5);
         ExpectLength(v.transforms[1].parameters[1], 2, QVE_CSS_UNIT_NUMBER);
       }},
      {"transform", "matrix(1, 0, 0, 1, 5, 6) !important;}", true,
       [](const V& v) {
         ASSERT_EQ(v.transforms.size(), 1u);
         ExpectLength(v.transforms[0].parameters[5], 6, QVE_CSS_UNIT_NUMBER);
       }},
      {"transform", "skew( 10 , 1.5deg ) translate(1em,2)}", true,
       [](const V& v) {
         ASSERT_EQ(v.transforms.size(), 2u);
         ExpectLength(v.transforms[0].parameters[0], 10, QVE_CSS_UNIT_DEG);
         ExpectLength(v.transforms[1].parameters[0], 1, QVE_CSS_UNIT_EM);
         ExpectLength(v.transforms[1].parameters[1], 2, kPx);
       }},
      {"transform", "SCALEY(3);}", true, [](const V& v) { EXPECT_EQ(v.transforms[0].code, 7); }},
      {"transform", "translate(10px);}", false, nullptr},
      {"transform", "translate(1px, 2px, 3px);}", false, nullptr},
      {"transform", "translate(10%, 0);}", false, nullptr},
      {"transform", "translate(1px 2px);}", false, nullptr},
      {"transform", "rotate(4;}", false, nullptr},
      {"transform", "rotate 4;}", false, nullptr},
      {"transform", "wobble(1);}", false, nullptr},
      {"transform", "foo();}", false, nullptr},
      {"transform", "none;}", true, [](const V& v) { EXPECT_TRUE(v.transforms.empty()); }},
      {"transform-origin", "left;}", true,
       [](const V& v) {
         ExpectLength(v.transformOriginX, 1, 0, kPercent);
         ExpectLength(v.transformOriginY, 1, 50, kPercent);
       }},
      {"transform-origin", "10px;}", true,
       [](const V& v) {
         ExpectLength(v.transformOriginX, 1, 10, kPx);
         ExpectLength(v.transformOriginY, 1, 50, kPercent);
       }},
      {"transform-origin", "right bottom;}", true,
       [](const V& v) {
         ExpectLength(v.transformOriginX, 1, 100, kPercent);
         ExpectLength(v.transformOriginY, 1, 100, kPercent);
       }},
      {"transform-origin", "10px 2em;}", true,
       [](const V& v) { ExpectLength(v.transformOriginY, 1, 2, QVE_CSS_UNIT_EM); }},
      {"transform-origin", "middle;}", true,
       [](const V& v) {
         ExpectLength(v.transformOriginX, 1, 50, kPercent);
         ExpectLength(v.transformOriginY, 1, 50, kPercent);
       }},
      {"transform-origin", "up;}", false, nullptr},
      {"transform-origin", "left up;}", false, nullptr},
      {"transform-origin", "10px", false, nullptr},
      {"perspective-origin", "center top;}", true,
       [](const V& v) {
         ExpectLength(v.perspectiveOriginX, 1, 50, kPercent);
         ExpectLength(v.perspectiveOriginY, 1, 0, kPercent);
         EXPECT_EQ(v.transformOriginX.kind, -1);
       }},
      {"perspective", "none;}", true, [](const V& v) { EXPECT_EQ(v.perspective.unit, 0); }},
      {"perspective", "500;}", true, [](const V& v) { ExpectLength(v.perspective, 500, kPx); }},
      {"perspective", "inherit;}", false, nullptr},
      {"perspective", "50%;}", false, nullptr},
      {"transform-style", "preserve-3d;}", true,
       [](const V& v) { EXPECT_EQ(v.transformStyle, 2); }},
      {"transform-style", "inherit;}", false, nullptr},
      {"backface-visibility", "hidden;}", true,
       [](const V& v) { EXPECT_EQ(v.backfaceVisibility, 2); }},
      {"backface-visibility", "shown;}", false, nullptr},
  };
  for (const auto& c : cases) RunFullCase(c, &IQVECSSDeclaration::GetTransformValues);

  // A second token fills nothing in: "top 20%" leaves X unset, "left
  // right" sets X twice and leaves Y unset; a merge ignores both.
  auto ty = ParseValue("transform-origin", "top 20%;}");
  ASSERT_NE(ty->end, nullptr);
  EXPECT_EQ(ty->decl->GetTransformValues()->transformOriginX.kind, -1);
  ExpectLength(ty->decl->GetTransformValues()->transformOriginY, 1, 20, kPercent);
  auto lr = ParseValue("transform-origin", "left right;}");
  ASSERT_NE(lr->end, nullptr);
  ExpectLength(lr->decl->GetTransformValues()->transformOriginX, 1, 100, kPercent);
  EXPECT_EQ(lr->decl->GetTransformValues()->transformOriginY.kind, -1);
  QVECSSImportantList list;
  QVECSSTransformDecl target(&list);
  target.Merge(lr->decl.get());
  EXPECT_EQ(target.GetTransformValues()->transformOriginX.kind, -1);
}

TEST(QVECSSVisualDecls, MergeKeepsImportantFields) {
  // overflow marked here and plain there: kept, while clear is untouched by
  // that test and taken.
  QVECSSImportantList la, lb;
  QVECSSVisualDecl a(&la), b(&lb);
  ASSERT_NE(a.Parse("hidden;}", QVE_CSS_PROP_OVERFLOW), nullptr);
  la.Add(QVE_CSS_PROP_OVERFLOW);
  ASSERT_NE(b.Parse("scroll;}", QVE_CSS_PROP_OVERFLOW), nullptr);
  ASSERT_NE(b.Parse("left;}", QVE_CSS_PROP_CLEAR), nullptr);
  ASSERT_NE(b.Parse("5;}", QVE_CSS_PROP_Z_INDEX), nullptr);
  ASSERT_NE(b.Parse("1em;}", QVE_CSS_PROP_VERTICAL_ALIGN), nullptr);
  ASSERT_NE(b.Parse("top;}", QVE_CSS_PROP_SORVEL_BLEED), nullptr);
  a.Merge(&b);
  const QVECSSVisualValues& v = *a.GetVisualValues();
  EXPECT_EQ(v.overflow, 1);
  EXPECT_EQ(v.clear, 1);
  EXPECT_EQ(v.zIndexKind, 1);
  EXPECT_EQ(v.zIndex, 5);
  EXPECT_EQ(v.verticalAlign, 9);
  ExpectLength(v.verticalAlignLength, 1, QVE_CSS_UNIT_EM);
  EXPECT_EQ(v.bleed, 2);
  lb.Add(QVE_CSS_PROP_OVERFLOW);
  a.Merge(&b);
  EXPECT_EQ(a.GetVisualValues()->overflow, 2);

  // Table: the spacing pair goes together under border-spacing.
  QVECSSImportantList lc;
  lc.Add(QVE_CSS_PROP_BORDER_SPACING);
  QVECSSTableDecl t1(&lc), t2(&lb);
  ASSERT_NE(t1.Parse("1px 2px;}", QVE_CSS_PROP_BORDER_SPACING), nullptr);
  ASSERT_NE(t2.Parse("5px;}", QVE_CSS_PROP_BORDER_SPACING), nullptr);
  ASSERT_NE(t2.Parse("bottom;}", QVE_CSS_PROP_CAPTION_SIDE), nullptr);
  t1.Merge(&t2);
  ExpectLength(t1.GetTableValues()->borderSpacingV, 2, kPx);
  EXPECT_EQ(t1.GetTableValues()->captionSide, 1);

  // Transform: the list is replaced whole, and an empty one is not set.
  QVECSSTransformDecl x1(&lb), x2(&lb), x3(&lb);
  ASSERT_NE(x1.Parse("rotate(1) rotate(2);}", QVE_CSS_PROP_TRANSFORM), nullptr);
  ASSERT_NE(x2.Parse("scaleX(3);}", QVE_CSS_PROP_TRANSFORM), nullptr);
  x1.Merge(&x2);
  ASSERT_EQ(x1.GetTransformValues()->transforms.size(), 1u);
  x1.Merge(&x3);
  ASSERT_EQ(x1.GetTransformValues()->transforms.size(), 1u);
  std::unique_ptr<IQVECSSDeclaration> copy(x1.Clone(&la));
  ASSERT_EQ(copy->GetTransformValues()->transforms.size(), 1u);
  EXPECT_EQ(copy->GetTransformValues()->transforms[0].code, 6);

  // Through a rule: a later "transform: none" leaves the earlier list.
  TestRule rule;
  rule.Read(
      "transform: rotate(10deg); transform: none; table-layout: fixed; display: inline-block; }");
  EXPECT_EQ(rule.Find(QVE_CSS_GROUP_TRANSFORM)->GetTransformValues()->transforms.size(), 1u);
  EXPECT_EQ(rule.Find(QVE_CSS_GROUP_VISUAL)->GetVisualValues()->tableLayout, 1);
  EXPECT_EQ(rule.Find(QVE_CSS_GROUP_VISUAL)->GetVisualValues()->display, -1);
  EXPECT_EQ(rule.skipped, 1);
}

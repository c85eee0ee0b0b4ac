// Border, border-radius, border-image and border-length declarations.
#include "Engine/Epub/Css/Header/QVECSSBorderDecl.h"

#include <gtest/gtest.h>

#include <string>

#include "Engine/Epub/Css/CssDeclUtil.h"
#include "Engine/Epub/Css/DeclTestUtil.h"

using qve_css_test::Accepted;
using qve_css_test::ParseValue;
using qve_css_test::TestRule;

namespace {

constexpr int32_t kPx = QVE_CSS_UNIT_PX;
constexpr int32_t kPct = QVE_CSS_UNIT_PERCENT;

void ExpectSide(const QVECSSBorderSide& s, int32_t style, int32_t widthKind, int32_t red) {
  EXPECT_EQ(s.style, style);
  EXPECT_EQ(s.width.kind, widthKind);
  EXPECT_EQ(s.color.kind, 0);
  EXPECT_EQ(s.color.color.red, red);
}

void ExpectRadius(const QVECSSLengthValue& v, double value, int32_t unit) {
  EXPECT_EQ(v.kind, 1);
  EXPECT_DOUBLE_EQ(v.length.value, value);
  EXPECT_EQ(v.length.unit, unit);
}

std::string Url(const QVECSSUrlValue& v) {
  UnicodeString u = v.url;
  return u.GetUtf8();
}

}  // namespace

TEST(QVECSSBorderDecl, Sides) {
  using V = QVECSSBorderValues;
  const qve_css_test::Case<V> cases[] = {
      {"border", "1px solid red;}", true,
       [](const V& v) {
         for (const QVECSSBorderSide* s : {&v.left, &v.right, &v.top, &v.bottom}) {
           ExpectSide(*s, 4, 3, 255);
           EXPECT_DOUBLE_EQ(s->width.length.value, 1.0);
         }
       }},
      {"border", "solid;}", true,
       [](const V& v) {
         for (const QVECSSBorderSide* s : {&v.left, &v.right, &v.top, &v.bottom}) {
           ExpectSide(*s, 4, 1, 0);
           EXPECT_EQ(s->color.color.alpha, 255);
         }
       }},
      {"border", "inherit;}", true,
       [](const V& v) {
         EXPECT_EQ(v.left.style, 10);
         EXPECT_EQ(v.left.color.kind, 1);
         EXPECT_EQ(v.left.width.kind, 4);
       }},
      {"border", "1px 2px;}", false, nullptr},
      {"border", "solid dashed;}", false, nullptr},
      {"border", "1px solid", false, nullptr},
      {"border-top", "red dotted;}", true,
       [](const V& v) {
         ExpectSide(v.top, 2, 1, 255);
         EXPECT_EQ(v.bottom.style, -1);
         EXPECT_EQ(v.left.color.kind, -1);
       }},
      {"border-left", "thick transparent;}", true,
       [](const V& v) {
         EXPECT_EQ(v.left.width.kind, 2);
         EXPECT_EQ(v.left.color.color.alpha, 0);
         EXPECT_EQ(v.left.style, 0);
       }},
      {"border-style", "solid dashed;}", true,
       [](const V& v) {
         EXPECT_EQ(v.top.style, 4);
         EXPECT_EQ(v.bottom.style, 4);
         EXPECT_EQ(v.right.style, 3);
         EXPECT_EQ(v.left.style, 3);
       }},
      {"border-width", "1px 2px 3px;}", true,
       [](const V& v) {
         EXPECT_DOUBLE_EQ(v.top.width.length.value, 1);
         EXPECT_DOUBLE_EQ(v.right.width.length.value, 2);
         EXPECT_DOUBLE_EQ(v.left.width.length.value, 2);
         EXPECT_DOUBLE_EQ(v.bottom.width.length.value, 3);
       }},
      {"border-color", "red green blue #000;}", true,
       [](const V& v) {
         EXPECT_EQ(v.top.color.color.red, 255);
         EXPECT_EQ(v.right.color.color.green, 128);
         EXPECT_EQ(v.bottom.color.color.blue, 255);
         EXPECT_EQ(v.left.color.color.red, 0);
       }},
      {"border-color", "inherit;}", true, [](const V& v) { EXPECT_EQ(v.bottom.color.kind, 1); }},
      {"border-width", "1px 2px 3px 4px 5px;}", false, nullptr},
      {"border-width", "10%;}", false, nullptr},
      {"border-style", "wavy;}", false, nullptr},
      {"border-bottom-style", "groove;}", true,
       [](const V& v) {
         EXPECT_EQ(v.bottom.style, 6);
         EXPECT_EQ(v.top.style, -1);
       }},
      {"border-right-width", "thin;}", true, [](const V& v) { EXPECT_EQ(v.right.width.kind, 0); }},
      {"border-left-color", "transparent;}", true,
       [](const V& v) { EXPECT_EQ(v.left.color.color.alpha, 0); }},
  };
  for (const auto& c : cases) RunCase(c, &IQVECSSDeclaration::GetBorderValues);
}

TEST(QVECSSBorderDecl, Radii) {
  using V = QVECSSBorderRadiusValues;
  const qve_css_test::Case<V> cases[] = {
      {"border-radius", "10px 5% / 20px;}", true,
       [](const V& v) {
         ExpectRadius(v.topLeft.horizontal, 10, kPx);
         ExpectRadius(v.bottomRight.horizontal, 10, kPx);
         ExpectRadius(v.topRight.horizontal, 5, kPct);
         ExpectRadius(v.bottomLeft.horizontal, 5, kPct);
         for (const QVECSSBorderCorner* c :
              {&v.topLeft, &v.topRight, &v.bottomRight, &v.bottomLeft}) {
           ExpectRadius(c->vertical, 20, kPx);
         }
       }},
      {"border-radius", "4px;}", true,
       [](const V& v) {
         for (const QVECSSBorderCorner* c :
              {&v.topLeft, &v.topRight, &v.bottomRight, &v.bottomLeft}) {
           ExpectRadius(c->horizontal, 4, kPx);
           ExpectRadius(c->vertical, 4, kPx);
         }
       }},
      {"border-radius", "1px 2px 3px 4px;}", true,
       [](const V& v) {
         ExpectRadius(v.topLeft.horizontal, 1, kPx);
         ExpectRadius(v.topRight.horizontal, 2, kPx);
         ExpectRadius(v.bottomRight.vertical, 3, kPx);
         ExpectRadius(v.bottomLeft.vertical, 4, kPx);
       }},
      {"border-radius", "inherit;}", true,
       [](const V& v) { EXPECT_EQ(v.bottomLeft.vertical.kind, 2); }},
      {"border-radius", "1px / 2px / 3px;}", false, nullptr},
      {"border-radius", "auto;}", false, nullptr},
      {"border-top-left-radius", "5px 10px;}", true,
       [](const V& v) {
         ExpectRadius(v.topLeft.horizontal, 5, kPx);
         ExpectRadius(v.topLeft.vertical, 10, kPx);
         EXPECT_EQ(v.topRight.horizontal.kind, -1);
       }},
      {"border-bottom-right-radius", "3em;}", true,
       [](const V& v) { ExpectRadius(v.bottomRight.vertical, 3, QVE_CSS_UNIT_EM); }},
      {"border-top-left-radius", ";}", true,
       [](const V& v) { EXPECT_EQ(v.topLeft.horizontal.kind, -1); }},
      {"border-top-right-radius", "1px 2px 3px;}", false, nullptr},
  };
  for (const auto& c : cases) RunCase(c, &IQVECSSDeclaration::GetBorderRadiusValues);
}

TEST(QVECSSBorderDecl, Image) {
  using V = QVECSSBorderImageValues;
  const qve_css_test::Case<V> cases[] = {
      {"border-image", "url(b.png) 30 round;}", true,
       [](const V& v) {
         EXPECT_EQ(Url(v.source), "b.png");
         for (const auto& s : v.slices) {
           EXPECT_EQ(s.kind, 0);
           EXPECT_EQ(s.value, 30);
         }
         EXPECT_EQ(v.repeatX, 2);
         EXPECT_EQ(v.repeatY, 2);
       }},
      {"border-image", "url(b.png);}", true,
       [](const V& v) {
         for (const auto& s : v.slices) {
           EXPECT_EQ(s.kind, 1);
           EXPECT_EQ(s.value, 100);
         }
         EXPECT_EQ(v.repeatX, 0);
         EXPECT_EQ(v.repeatY, 0);
       }},
      {"border-image", "10% 20 url(b.png) stretch space;}", true,
       [](const V& v) {
         EXPECT_EQ(v.slices[0].kind, 1);
         EXPECT_EQ(v.slices[2].value, 10);
         EXPECT_EQ(v.slices[1].value, 20);
         EXPECT_EQ(v.slices[3].value, 20);
         EXPECT_EQ(v.repeatX, 0);
         EXPECT_EQ(v.repeatY, 3);
       }},
      {"border-image", "inherit;}", true,
       [](const V& v) {
         EXPECT_EQ(v.source.kind, 1);
         EXPECT_EQ(v.slices[3].kind, 2);
         EXPECT_EQ(v.slices[3].value, -1);
         EXPECT_EQ(v.repeatY, 4);
       }},
      {"border-image", "30 round;}", false, nullptr},
      {"border-image", "url(b.png) 1 2 3 4 5;}", false, nullptr},
      {"border-image", "url(b.png) bogus;}", false, nullptr},
  };
  for (const auto& c : cases) RunCase(c, &IQVECSSDeclaration::GetBorderImageValues);

  // A failed read leaves the record unset.
  auto p = ParseValue("border-image", "url(b.png) 1 2 3 4 5;}");
  EXPECT_EQ(p->end, nullptr);
  const V& v = *p->decl->GetBorderImageValues();
  EXPECT_EQ(v.source.kind, -1);
  EXPECT_EQ(v.slices[0].kind, -1);
  // The fifth number is where the reading stopped, unread.
  auto q = ParseValue("border-image", "url(b.png) 1 2 3 4;}");
  ASSERT_NE(q->end, nullptr);
  EXPECT_EQ(*q->end, ';');
}

TEST(QVECSSBorderDecl, Lengths) {
  using V = QVECSSBorderLengthValues;
  const qve_css_test::Case<V> cases[] = {
      {"sorvel-border-length-topleft", "12;}", false, nullptr},
      {"sorvel-border-length-topleft", "12px;}", true,
       [](const V& v) {
         EXPECT_DOUBLE_EQ(v.topLeft.value, 12);
         EXPECT_EQ(v.topLeft.unit, kPx);
         EXPECT_EQ(v.leftTop.unit, 0);
       }},
      {"sorvel-border-length-rightbottom", "50%;}", true,
       [](const V& v) { EXPECT_EQ(v.rightBottom.unit, kPct); }},
      {"sorvel-border-length-lefttop", "1em;}", true,
       [](const V& v) { EXPECT_EQ(v.leftTop.unit, 6); }},
  };
  for (const auto& c : cases) RunCase(c, &IQVECSSDeclaration::GetBorderLengthValues);
}

TEST(QVECSSBorderDecl, MergeByUnits) {
  // A side's style, colour and width go one by one.
  TestRule rule;
  rule.Read(
      "border: 1px solid red !important; border-top-color: blue; border-left-style: dotted "
      "!important; }");
  const QVECSSBorderValues& b = *rule.Find(QVE_CSS_GROUP_BORDER)->GetBorderValues();
  EXPECT_EQ(b.top.color.color.red, 255);
  EXPECT_EQ(b.left.style, 2);
  EXPECT_EQ(b.left.color.color.red, 255);

  // Radii: with an empty list each radius alone; else a corner as a whole.
  QVECSSImportantList la, lb;
  QVECSSBorderRadiusDecl a(&la), o(&lb);
  ASSERT_NE(a.Parse("1px 2px;}", QVE_CSS_PROP_BORDER_TOP_LEFT_RADIUS), nullptr);
  o.GetBorderRadiusValues()->topLeft.vertical = qve_css::LengthValue(1, qve_css::Pixels(7));
  a.Merge(&o);
  ExpectRadius(a.GetBorderRadiusValues()->topLeft.horizontal, 1, kPx);
  ExpectRadius(a.GetBorderRadiusValues()->topLeft.vertical, 7, kPx);
  la.Add(QVE_CSS_PROP_COLOR);  // any mark makes the list non-empty
  a.Merge(&o);
  EXPECT_EQ(a.GetBorderRadiusValues()->topLeft.horizontal.kind, -1);

  // Border image: parts alone with an empty list, else the whole record.
  QVECSSImportantList lc, ld;
  QVECSSBorderImageDecl c(&lc), d(&ld);
  ASSERT_NE(c.Parse("url(a.png) 5 round;}", QVE_CSS_PROP_BORDER_IMAGE), nullptr);
  d.GetBorderImageValues()->repeatX = 1;
  c.Merge(&d);
  EXPECT_EQ(c.GetBorderImageValues()->repeatX, 1);
  EXPECT_EQ(c.GetBorderImageValues()->repeatY, 2);
  EXPECT_EQ(c.GetBorderImageValues()->slices[0].value, 5);
  lc.Add(QVE_CSS_PROP_BORDER_IMAGE);
  ASSERT_NE(d.Parse("url(b.png);}", QVE_CSS_PROP_BORDER_IMAGE), nullptr);
  c.Merge(&d);  // marked here, not there
  EXPECT_EQ(Url(c.GetBorderImageValues()->source), "a.png");
  ld.Add(QVE_CSS_PROP_BORDER_IMAGE);
  c.Merge(&d);
  EXPECT_EQ(Url(c.GetBorderImageValues()->source), "b.png");
  EXPECT_EQ(c.GetBorderImageValues()->slices[0].value, 100);

  // Lengths: each when its unit is set.
  TestRule len;
  len.Read("sorvel-border-length-topleft: 1px; sorvel-border-length-bottomright: 2px; }");
  const QVECSSBorderLengthValues& l =
      *len.Find(QVE_CSS_GROUP_BORDER_LENGTH)->GetBorderLengthValues();
  EXPECT_DOUBLE_EQ(l.topLeft.value, 1);
  EXPECT_DOUBLE_EQ(l.bottomRight.value, 2);
}

// Background declarations: the shorthand, the position and size readers,
// the longhands, Clone and the merge units.
#include "Engine/Epub/Css/Header/QVECSSBackgroundDecl.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Engine/Epub/Css/CssDeclUtil.h"
#include "Engine/Epub/Css/DeclTestUtil.h"

using qve_css_test::Accepted;
using qve_css_test::ExpectLength;
using qve_css_test::ParseValue;
using qve_css_test::TestRule;
using qve_css_test::Url;

namespace {

using Check = std::function<void(const QVECSSBackgroundValues&)>;

constexpr int32_t kPct = QVE_CSS_UNIT_PERCENT;
constexpr int32_t kPx = QVE_CSS_UNIT_PX;

}  // namespace

TEST(QVECSSBackgroundDecl, Values) {
  const struct {
    const char* property;
    const char* value;
    bool ok;
    Check check;
  } cases[] = {
      {"background", "url(a.png) no-repeat;}", true,
       [](const QVECSSBackgroundValues& v) {
         EXPECT_EQ(v.color.kind, 0);
         EXPECT_EQ(v.color.color.alpha, 0);
         EXPECT_EQ(v.color.color.red, 255);
         EXPECT_EQ(v.image.kind, 0);
         EXPECT_EQ(Url(v.image), "a.png");
         EXPECT_EQ(v.repeat, 0);
         EXPECT_EQ(v.attachment, 0);
         ExpectLength(v.positionX, 1, 0, kPct);
         ExpectLength(v.positionY, 1, 0, kPct);
         EXPECT_EQ(v.sizeMode, -1);  // never written by the shorthand
       }},
      {"background", "url(a.png) no-repeat left;}", true,
       [](const QVECSSBackgroundValues& v) {
         ExpectLength(v.positionX, 1, 0, kPct);
         ExpectLength(v.positionY, 1, 50, kPct);
       }},
      {"background", "10px 20px red;}", true,
       [](const QVECSSBackgroundValues& v) {
         ExpectLength(v.positionX, 1, 10, kPx);
         ExpectLength(v.positionY, 1, 20, kPx);
         EXPECT_EQ(v.color.color.red, 255);
         EXPECT_EQ(v.color.color.alpha, 255);
       }},
      {"background", "fixed /* c */ repeat-y #fff;}", true,
       [](const QVECSSBackgroundValues& v) {
         EXPECT_EQ(v.attachment, 1);
         EXPECT_EQ(v.repeat, 2);
         EXPECT_EQ(v.color.color.green, 255);
       }},
      {"background", "none;}", true,
       [](const QVECSSBackgroundValues& v) {
         EXPECT_EQ(v.image.kind, -1);
         EXPECT_EQ(v.repeat, 3);
       }},
      {"background", "inherit;}", true,
       [](const QVECSSBackgroundValues& v) {
         EXPECT_EQ(v.color.kind, 1);
         EXPECT_EQ(v.image.kind, 1);
         EXPECT_EQ(v.positionX.kind, 2);
         EXPECT_EQ(v.repeat, 4);
         EXPECT_EQ(v.attachment, 2);
         EXPECT_EQ(v.sizeMode, 0);
         EXPECT_EQ(v.sizeHeight.kind, 2);
       }},
      {"background", "left url(a.png);}", false, nullptr},
      {"background", "center no-repeat;}", false, nullptr},
      {"background", "red blue;}", false, nullptr},
      {"background", "red", false, nullptr},  // the text ends before ';' or '}'
      {"background-position", "left;}", true,
       [](const QVECSSBackgroundValues& v) {
         ExpectLength(v.positionX, 1, 0, kPct);
         ExpectLength(v.positionY, 1, 50, kPct);
       }},
      {"background-position", "top;}", true,
       [](const QVECSSBackgroundValues& v) {
         ExpectLength(v.positionX, 1, 50, kPct);
         ExpectLength(v.positionY, 1, 0, kPct);
       }},
      {"background-position", "center right;}", true,
       [](const QVECSSBackgroundValues& v) {
         ExpectLength(v.positionX, 1, 100, kPct);
         ExpectLength(v.positionY, 1, 50, kPct);
       }},
      {"background-position", "bottom center;}", true,
       [](const QVECSSBackgroundValues& v) {
         ExpectLength(v.positionX, 1, 50, kPct);
         ExpectLength(v.positionY, 1, 100, kPct);
       }},
      {"background-position", "10px;}", true,
       [](const QVECSSBackgroundValues& v) {
         ExpectLength(v.positionX, 1, 10, kPx);
         ExpectLength(v.positionY, 1, 50, kPct);
       }},
      {"background-position", "25% 3em;}", true,
       [](const QVECSSBackgroundValues& v) {
         ExpectLength(v.positionX, 1, 25, kPct);
         ExpectLength(v.positionY, 1, 3, QVE_CSS_UNIT_EM);
       }},
      {"background-position", "inherit;}", true,
       [](const QVECSSBackgroundValues& v) { EXPECT_EQ(v.positionY.kind, 2); }},
      {"background-position", "middle;}", false, nullptr},
      {"background-position", "left sideways;}", false, nullptr},
      {"background-size", "50%;}", true,
       [](const QVECSSBackgroundValues& v) {
         EXPECT_EQ(v.sizeMode, 0);
         ExpectLength(v.sizeWidth, 1, 50, kPct);
         ExpectLength(v.sizeHeight, 1, 50, kPct);
       }},
      {"background-size", "auto 20px;}", true,
       [](const QVECSSBackgroundValues& v) {
         EXPECT_EQ(v.sizeWidth.kind, 0);
         ExpectLength(v.sizeHeight, 1, 20, kPx);
       }},
      {"background-size", "COVER;}", true,
       [](const QVECSSBackgroundValues& v) { EXPECT_EQ(v.sizeMode, 2); }},
      {"background-size", "contain;}", true,
       [](const QVECSSBackgroundValues& v) { EXPECT_EQ(v.sizeMode, 1); }},
      {"background-size", "none;}", false, nullptr},
      {"background-repeat", "Repeat-X;}", true,
       [](const QVECSSBackgroundValues& v) { EXPECT_EQ(v.repeat, 1); }},
      {"background-repeat", "space;}", false, nullptr},
      {"background-attachment", "scroll;}", true,
       [](const QVECSSBackgroundValues& v) { EXPECT_EQ(v.attachment, 0); }},
      {"background-attachment", "local;}", false, nullptr},
      {"background-color", "transparent;}", true,
       [](const QVECSSBackgroundValues& v) { EXPECT_EQ(v.color.color.alpha, 0); }},
      {"background-image", "url( 'b c.png' );}", true,
       [](const QVECSSBackgroundValues& v) { EXPECT_EQ(Url(v.image), "b c.png"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.property) + ": " + c.value);
    auto p = ParseValue(c.property, c.value);
    ASSERT_NE(p->decl, nullptr);
    EXPECT_EQ(Accepted(*p), c.ok);
    if (c.ok && c.check) c.check(*p->decl->GetBackgroundValues());
  }
}

TEST(QVECSSBackgroundDecl, CloneCopiesTheRecord) {
  auto p = ParseValue("background", "url(x.png) repeat-x 5px 6px;}");
  ASSERT_TRUE(Accepted(*p));
  QVECSSImportantList list;
  std::unique_ptr<IQVECSSDeclaration> copy(p->decl->Clone(&list));
  p->decl.reset();
  const QVECSSBackgroundValues& v = *copy->GetBackgroundValues();
  EXPECT_EQ(Url(v.image), "x.png");
  EXPECT_EQ(v.repeat, 1);
  ExpectLength(v.positionY, 1, 6, kPx);
  EXPECT_EQ(copy->GetImportantList(), &list);
}

TEST(QVECSSBackgroundDecl, MergeByUnits) {
  // none never replaces an earlier image, while the other components do.
  TestRule rule;
  rule.Read("background-image: url(a.png); background-position: 1px 2px; background: none; }");
  const QVECSSBackgroundValues& v = *rule.Find(QVE_CSS_GROUP_BACKGROUND)->GetBackgroundValues();
  EXPECT_EQ(Url(v.image), "a.png");
  ExpectLength(v.positionX, 1, 0, kPct);
  EXPECT_EQ(v.repeat, 3);

  TestRule img;
  img.Read("background-image: url(a.png); background-image: none; }");
  EXPECT_EQ(img.Find(QVE_CSS_GROUP_BACKGROUND)->GetBackgroundValues()->image.kind, 0);

  // The position goes as one unit, and only when both axes are set.
  QVECSSImportantList la, lb;
  QVECSSBackgroundDecl a(&la), b(&lb);
  ASSERT_NE(a.Parse("1px 2px;}", QVE_CSS_PROP_BACKGROUND_POSITION), nullptr);
  la.Add(QVE_CSS_PROP_BACKGROUND_REPEAT);
  b.GetBackgroundValues()->positionX = qve_css::LengthValue(1, qve_css::Pixels(9));
  b.GetBackgroundValues()->repeat = 0;
  a.Merge(&b);
  ExpectLength(a.GetBackgroundValues()->positionX, 1, 1, kPx);
  EXPECT_EQ(a.GetBackgroundValues()->repeat, -1);  // marked here, not there
  b.GetBackgroundValues()->positionY = qve_css::LengthValue(1, qve_css::Pixels(8));
  a.Merge(&b);
  ExpectLength(a.GetBackgroundValues()->positionX, 1, 9, kPx);
  ExpectLength(a.GetBackgroundValues()->positionY, 1, 8, kPx);
  lb.Add(QVE_CSS_PROP_BACKGROUND);
  a.Merge(&b);
  EXPECT_EQ(a.GetBackgroundValues()->repeat, 0);
}

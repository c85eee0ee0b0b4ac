// Font declarations: the shorthand, each longhand, Clone and Merge.
#include "Engine/Epub/Css/Header/QVECSSFontDecl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Epub/Css/DeclTestUtil.h"

using qve_css_test::ExpectLength;
using qve_css_test::ParseValue;
using qve_css_test::TestRule;

namespace {

using V = QVECSSFontValues;

constexpr int32_t kPx = QVE_CSS_UNIT_PX;
constexpr int32_t kPct = QVE_CSS_UNIT_PERCENT;
constexpr int32_t kNumber = QVE_CSS_UNIT_NUMBER;

std::vector<std::string> Families(const V& v) {
  std::vector<std::string> out;
  for (UnicodeString f : v.families) out.push_back(f.GetUtf8());
  return out;
}

}  // namespace

TEST(QVECSSFontDecl, Values) {
  const qve_css_test::Case<V> cases[] = {
      {"font", "italic small-caps bold 12px/1.5 'Times New Roman', serif;}", true,
       [](const V& v) {
         EXPECT_EQ(v.style, 1);
         EXPECT_EQ(v.variant, 1);
         EXPECT_EQ(v.weight, 700);
         ExpectLength(v.size, 12, kPx);
         ExpectLength(v.lineHeight, 1.5, kNumber);
         EXPECT_EQ(Families(v), (std::vector<std::string>{"Times New Roman", "serif"}));
       }},
      {"font", "bold italic 14pt serif;}", true,
       [](const V& v) {
         EXPECT_EQ(v.weight, 700);
         EXPECT_EQ(v.style, 1);
         EXPECT_EQ(v.variant, 0);
         ExpectLength(v.size, 14, QVE_CSS_UNIT_PT);
       }},
      {"font", "12px serif;}", true,
       [](const V& v) {
         EXPECT_EQ(v.style, 0);
         EXPECT_EQ(v.variant, 0);
         EXPECT_EQ(v.weight, 400);
         ExpectLength(v.lineHeight, 1.2, kNumber);
       }},
      {"font", "normal 300 large / 150% sans;}", true,
       [](const V& v) {
         EXPECT_EQ(v.style, 0);
         EXPECT_EQ(v.weight, 300);
         ExpectLength(v.size, 18, kPx);
         ExpectLength(v.lineHeight, 150, kPct);
       }},
      {"font", "caption;}", true,
       [](const V& v) {
         EXPECT_TRUE(v.families.empty());
         EXPECT_EQ(v.size.unit, 0);
         EXPECT_EQ(v.weight, -1);
       }},
      {"font", "inherit;}", true, [](const V& v) { EXPECT_EQ(v.lineHeight.unit, 0); }},
      {"font", "bold serif;}", false, nullptr},
      {"font", "12px/bogus serif;}", false, nullptr},
      {"font-size", "larger;}", true, [](const V& v) { ExpectLength(v.size, 120, kPct); }},
      {"font-size", "smaller;}", true,
       [](const V& v) { ExpectLength(v.size, 83.33333333333334, kPct); }},
      {"font-size", "x-small;}", true, [](const V& v) { ExpectLength(v.size, 12, kPx); }},
      {"font-size", "XX-Large;}", true, [](const V& v) { ExpectLength(v.size, 33, kPx); }},
      {"font-size", "1.5em;}", true,
       [](const V& v) { ExpectLength(v.size, 1.5, QVE_CSS_UNIT_EM); }},
      {"font-size", "16;}", true, [](const V& v) { ExpectLength(v.size, 16, kPx); }},
      {"font-size", "inherit;}", true, [](const V& v) { EXPECT_EQ(v.size.unit, 0); }},
      {"font-size", "0;}", false, nullptr},
      {"font-size", "-2px;}", false, nullptr},
      {"font-size", "huge;}", false, nullptr},
      {"font-weight", "650;}", false, nullptr},
      {"font-weight", "700;}", true, [](const V& v) { EXPECT_EQ(v.weight, 700); }},
      {"font-weight", "bolder;}", true, [](const V& v) { EXPECT_EQ(v.weight, 401); }},
      {"font-weight", "Lighter;}", true, [](const V& v) { EXPECT_EQ(v.weight, 0); }},
      {"font-weight", "inherit;}", true, [](const V& v) { EXPECT_EQ(v.weight, -1); }},
      {"font-weight", "700px;}", false, nullptr},
      {"font-weight", "heavy;}", false, nullptr},
      {"font-style", "oblique;}", true, [](const V& v) { EXPECT_EQ(v.style, 2); }},
      {"font-style", "slanted;}", false, nullptr},
      {"font-variant", "small-caps;}", true, [](const V& v) { EXPECT_EQ(v.variant, 1); }},
      {"font-variant", "all-caps;}", false, nullptr},
      {"line-height", "2;}", true, [](const V& v) { ExpectLength(v.lineHeight, 2, kNumber); }},
      {"line-height", "150%;}", true, [](const V& v) { ExpectLength(v.lineHeight, 150, kPct); }},
      {"line-height", "normal;}", true,
       [](const V& v) { ExpectLength(v.lineHeight, 1.2, kNumber); }},
      {"line-height", "tall;}", false, nullptr},
      {"font-family", "Times New Roman;}", false, nullptr},
      {"font-family", "a, , b;}", true,
       [](const V& v) {
         EXPECT_EQ(Families(v), (std::vector<std::string>{"a", "a", "b"}));
       }},
      {"font-family", "\"Noto Serif CJK\",/* c */serif !important;}", true,
       [](const V& v) {
         EXPECT_EQ(Families(v), (std::vector<std::string>{"Noto Serif CJK", "serif"}));
       }},
      {"font-family", "inherit;}", true, [](const V& v) { EXPECT_TRUE(v.families.empty()); }},
      {"font-family", "'unclosed;}", false, nullptr},
  };
  for (const auto& c : cases) qve_css_test::RunCase(c, &IQVECSSDeclaration::GetFontValues);
}

TEST(QVECSSFontDecl, EndOfText) {
  // A valid keyword or number that ends the text is stored; a family list
  // that ends it fails after appending its last name.
  auto w = ParseValue("font-weight", "bold");
  EXPECT_NE(w->end, nullptr);
  EXPECT_EQ(w->decl->GetFontValues()->weight, 700);
  auto n = ParseValue("font-weight", "600");
  EXPECT_NE(n->end, nullptr);
  auto f = ParseValue("font-family", "a, b");
  EXPECT_EQ(f->end, nullptr);
  EXPECT_EQ(Families(*f->decl->GetFontValues()), (std::vector<std::string>{"a", "b"}));
  auto bad = ParseValue("font-weight", "650;}");
  EXPECT_EQ(bad->decl->GetFontValues()->weight, -1);
}

TEST(QVECSSFontDecl, FamilyListsAreCapped) {
  std::string many;
  for (size_t i = 0; i <= QVECSSFontDecl::kMaxFamilies; ++i) many += "f,";
  many += "g;}";
  EXPECT_EQ(ParseValue("font-family", many)->end, nullptr);
  // Empty entries repeat a long name: refused before it multiplies.
  std::string repeat = std::string(4096, 'n');
  for (int i = 0; i < 10; ++i) repeat += ",";
  repeat += "x;}";
  EXPECT_EQ(ParseValue("font-family", repeat)->end, nullptr);
  EXPECT_NE(ParseValue("font-family", std::string(4096, 'n') + ", serif;}")->end, nullptr);
}

TEST(QVECSSFontDecl, CloneAndMerge) {
  auto p = ParseValue("font", "italic bold 12px/2 a, b;}");
  QVECSSImportantList list;
  std::unique_ptr<IQVECSSDeclaration> copy(p->decl->Clone(&list));
  p->decl->GetFontValues()->resolvedFonts.push_back(QVECSSResolvedFont{1, L"/f.ttf"});
  p.reset();
  EXPECT_EQ(Families(*copy->GetFontValues()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(copy->GetFontValues()->weight, 700);

  // An important weight here gives way only to an important one there.
  TestRule rule;
  rule.Read("font-weight: bold !important; font-weight: 300; font-family: x; font-family: y, z; }");
  const V& v = *rule.Find(QVE_CSS_GROUP_FONT)->GetFontValues();
  EXPECT_EQ(v.weight, 700);
  EXPECT_EQ(Families(v), (std::vector<std::string>{"y", "z"}));
  TestRule both;
  both.Read("font-weight: bold !important; font-weight: 300 !important; }");
  EXPECT_EQ(both.Find(QVE_CSS_GROUP_FONT)->GetFontValues()->weight, 300);

  // The family and resolved-font lists go together, and only when the
  // other names families.
  QVECSSImportantList la, lb;
  QVECSSFontDecl a(&la), b(&lb), none(&lb);
  ASSERT_NE(a.Parse("a;}", QVE_CSS_PROP_FONT_FAMILY), nullptr);
  none.GetFontValues()->resolvedFonts.push_back(QVECSSResolvedFont{0, L"ignored"});
  a.Merge(&none);
  EXPECT_TRUE(a.GetFontValues()->resolvedFonts.empty());
  ASSERT_NE(b.Parse("b;}", QVE_CSS_PROP_FONT_FAMILY), nullptr);
  b.GetFontValues()->resolvedFonts.push_back(QVECSSResolvedFont{2, L"data"});
  ASSERT_NE(b.Parse("20px;}", QVE_CSS_PROP_FONT_SIZE), nullptr);
  la.Add(QVE_CSS_PROP_FONT_SIZE);
  a.Merge(&b);
  EXPECT_EQ(Families(*a.GetFontValues()), (std::vector<std::string>{"b"}));
  EXPECT_EQ(a.GetFontValues()->resolvedFonts.size(), 1u);
  EXPECT_EQ(a.GetFontValues()->size.unit, 0);  // marked here
}

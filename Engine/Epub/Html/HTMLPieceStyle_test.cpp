#include "Engine/Epub/Html/Header/HTMLPieceStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

struct OrderCase {
  const char* name;
  std::function<void(HTMLPieceStyle&)> smaller;
  std::function<void(HTMLPieceStyle&)> larger;
};

TEST(HTMLPieceStyleTest, ResetValues) {
  HTMLPieceStyle s;
  EXPECT_EQ(s.marginLeft.unit, 0);
  EXPECT_EQ(s.marginLeft.value, -1.0);
  EXPECT_EQ(s.textIndent, 0.0);
  EXPECT_EQ(s.sorvelTextIndent, 2.0);
  EXPECT_EQ(s.fontSize, 16.0);
  EXPECT_EQ(s.lineHeight, 1.15);
  EXPECT_EQ(s.fontWeight, 400);
  EXPECT_EQ(s.placement, 1);
  EXPECT_EQ(s.verticalAlign, 3);
  EXPECT_EQ(s.emphasisStyle.kind, -1);
  EXPECT_EQ(s.color.alpha, 255);
  s.fonts.push_back({3, 42});
  s.placement = 2;
  s.Reset();
  EXPECT_TRUE(s.fonts.empty());
  EXPECT_EQ(s.placement, 1);
}

// Each case: two styles equal but for one member; the first is the less.
TEST(HTMLPieceStyleTest, OrderDecidesAtTheFirstDifferingMember) {
  const OrderCase cases[] = {
      {"margin unit before value", [](HTMLPieceStyle& s) { s.marginLeft = {100.0, 6}; },
       [](HTMLPieceStyle& s) { s.marginLeft = {1.0, 10}; }},
      {"margin value", [](HTMLPieceStyle& s) { s.marginBottom = {1.0, 10}; },
       [](HTMLPieceStyle& s) { s.marginBottom = {2.0, 10}; }},
      {"colour alpha", [](HTMLPieceStyle& s) { s.color.alpha = 10; },
       [](HTMLPieceStyle& s) { s.color.alpha = 255; }},
      {"colour red before alpha",
       [](HTMLPieceStyle& s) { s.color = {255, 0, 0, 0}; },
       [](HTMLPieceStyle& s) { s.color = {0, 1, 0, 0}; }},
      {"inLink", [](HTMLPieceStyle& s) { s.inLink = 0; }, [](HTMLPieceStyle& s) { s.inLink = 1; }},
      {"fewer fonts whatever they hold",
       [](HTMLPieceStyle& s) { s.fonts = {{3, ~0ull}}; },
       [](HTMLPieceStyle& s) { s.fonts = {{2, 1}, {2, 2}}; }},
      {"font kind before value", [](HTMLPieceStyle& s) { s.fonts = {{2, 900}}; },
       [](HTMLPieceStyle& s) { s.fonts = {{3, 1}}; }},
      {"font value unsigned", [](HTMLPieceStyle& s) { s.fonts = {{3, 1}}; },
       [](HTMLPieceStyle& s) { s.fonts = {{3, 1ull << 63}}; }},
      {"placement", [](HTMLPieceStyle& s) { s.placement = 1; },
       [](HTMLPieceStyle& s) { s.placement = 2; }},
      {"reserved1", [](HTMLPieceStyle& s) { s.reserved1 = 0; },
       [](HTMLPieceStyle& s) { s.reserved1 = 1; }},
      {"reserved2", [](HTMLPieceStyle& s) { s.reserved2 = -1; },
       [](HTMLPieceStyle& s) { s.reserved2 = 0; }},
      {"emphasis style in order",
       [](HTMLPieceStyle& s) { s.emphasisStyle = {1, 0, 5, 0}; },
       [](HTMLPieceStyle& s) { s.emphasisStyle = {1, 1, 0, 0}; }},
      {"earlier group wins over later",
       [](HTMLPieceStyle& s) { s.textAlign = 0; s.inLink = 1; },
       [](HTMLPieceStyle& s) { s.textAlign = 1; s.inLink = 0; }},
      {"vertical offset last length",
       [](HTMLPieceStyle& s) { s.verticalOffset = {5, 6}; },
       [](HTMLPieceStyle& s) { s.verticalOffset = {1, 10}; }},
  };
  for (const OrderCase& c : cases) {
    HTMLPieceStyle a, b;
    c.smaller(a);
    c.larger(b);
    EXPECT_TRUE(a < b) << c.name;
    EXPECT_FALSE(b < a) << c.name;
    HTMLPieceStyleSet set;
    const HTMLPieceStyle* pa = set.Intern(a);
    const HTMLPieceStyle* pb = set.Intern(b);
    EXPECT_NE(pa, pb) << c.name;
    EXPECT_EQ(set.Size(), 2u) << c.name;
  }
}

TEST(HTMLPieceStyleTest, EqualStylesAreOneElement) {
  HTMLPieceStyle a;
  a.fonts = {{3, 7}, {2, 9}};
  a.fontSize = 20;
  HTMLPieceStyle b = a;
  EXPECT_FALSE(a < b);
  EXPECT_FALSE(b < a);
  HTMLPieceStyleSet set;
  const HTMLPieceStyle* first = set.Intern(a);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(set.Intern(b), first);
  EXPECT_EQ(set.Size(), 1u);
  EXPECT_EQ(first->fonts.size(), 2u);

  // The lone-object rule: placement 2 re-interned as 1 is a second element;
  // a style already at 1 gives back the same one.
  HTMLPieceStyle inlineImage = a;
  inlineImage.placement = 2;
  const HTMLPieceStyle* p2 = set.Intern(inlineImage);
  inlineImage.placement = 1;
  EXPECT_NE(set.Intern(inlineImage), p2);
  EXPECT_EQ(set.Intern(inlineImage), first);
  EXPECT_EQ(set.Size(), 2u);
}

TEST(HTMLPieceStyleTest, UnorderedDoublesGoOnToTheNextMember) {
  HTMLPieceStyle a, b;
  a.fontSize = std::numeric_limits<double>::quiet_NaN();
  b.fontSize = 12;
  a.fontWeight = 400;
  b.fontWeight = 700;
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(b < a);
}

}  // namespace

#include "Engine/LayoutForge/Unicode/Header/LigareEnviroment.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <vector>

#include "Engine/LayoutForge/Unicode/Header/LayoutBoundary.h"
#include "Engine/LayoutForge/Unicode/Header/UnitConvert.h"

namespace {

TEST(LigareEnviromentTest, CompressiblePunctuation) {
  const CLigareEnviroment env;
  for (uint32_t c : {0x3002u, 0xFF08u, 0xFEFFu, 0x300Bu, 0x2018u})
    EXPECT_TRUE(env.IsCompressiblePunctuation(c)) << std::hex << c;
  for (uint32_t c : {0x300Cu, 0x0028u, 0x3000u, 0u, 0x13002u})
    EXPECT_FALSE(env.IsCompressiblePunctuation(c)) << std::hex << c;
}

TEST(LigareEnviromentTest, Sets) {
  const CLigareEnviroment env;
  const UnicodeString& start = env.LineStartForbidden();
  const UnicodeString& end = env.LineEndForbidden();
  ASSERT_EQ(63u, start.GetLength());
  EXPECT_EQ(L'!', start.GetBuffer()[0]);
  EXPECT_EQ(L'\uFFE0', start.GetBuffer()[62]);
  ASSERT_EQ(27u, end.GetLength());
  EXPECT_EQ(L'$', end.GetBuffer()[0]);
  EXPECT_EQ(L'\uFFE5', end.GetBuffer()[26]);
  ASSERT_EQ(18u, env.CompressiblePunctuation().GetLength());
  EXPECT_EQ(L'\uFEFF', env.CompressiblePunctuation().GetBuffer()[0]);
  // Both sets hold the middle dot and the full-width full stop.
  for (wchar_t c : {L'\u00B7', L'\uFF0E'}) {
    EXPECT_NE(nullptr, wcschr(start.GetBuffer(), c));
    EXPECT_NE(nullptr, wcschr(end.GetBuffer(), c));
  }
  auto copy = std::make_unique<CLigareEnviroment>(env);
  const CLigareEnviroment second = *copy;
  copy.reset();
  EXPECT_TRUE(second.LineStartForbidden() == start);
  EXPECT_TRUE(second.IsCompressiblePunctuation(0x3002));
}

TEST(UnitConvertTest, Units) {
  struct Case {
    uint32_t unit;
    int32_t dpi;
    double value;
    double expected;
  };
  const Case cases[] = {
      {1, 96, 96, 72},   {4, 96, 48, 0.5},   {3, 72, 72, 25.4}, {0, 0, 13.5, 13.5},
      {2, 254, 100, 1},  {5, 96, 1e9, 0},    {0xFFFFFFFF, 96, 3, 0},
      {1, 0, 10, 0},     {4, -96, 48, 0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(c.expected, ConvertPixelsToUnit(c.unit, c.dpi, c.value))
        << c.unit << " " << c.dpi << " " << c.value;
}

TEST(RectBoundaryTest, Answers) {
  const CRectBoundary rect(0, 100, 10, 60);
  const ILayoutBoundary& b = rect;
  EXPECT_EQ(0, b.GetKind());
  EXPECT_EQ(0, b.GetTop());
  EXPECT_EQ(100, b.GetBottom());
  EXPECT_EQ(50, b.GetWidth());
  EXPECT_EQ(30, b.FindLinePosition(50, 12, 30));
  EXPECT_EQ(100, b.FindLinePosition(50.5, 12, 30));
  EXPECT_EQ(95, b.FindLinePosition(10, 500, 95));  // the height does not matter
  EXPECT_EQ(10, b.GetLeftEdge(0, 100));
  EXPECT_EQ(60, b.GetRightEdge(0, 100));
  EXPECT_EQ(10, b.GetLeftEdge(-40, 3000));

  double m[6] = {};
  b.GetVerticalTransform(m);
  EXPECT_EQ((std::vector<double>{0, 1, -1, 0, 100, 0}), std::vector<double>(m, m + 6));
  const double x = 5, y = 0;
  EXPECT_EQ(100, m[0] * x + m[2] * y + m[4]);
  EXPECT_EQ(5, m[1] * x + m[3] * y + m[5]);

  const CRectBoundary fromBox(LG_BOX(10, 0, 60, 100));
  EXPECT_EQ(0, fromBox.GetTop());
  EXPECT_EQ(100, fromBox.GetBottom());
  EXPECT_EQ(10, fromBox.GetLeftEdge(0, 1));
  EXPECT_EQ(60, fromBox.GetRightEdge(0, 1));
}

TEST(RectBoundaryTest, CloneIsIndependent) {
  auto original = std::make_unique<CRectBoundary>(5, 80, 2, 30);
  std::unique_ptr<ILayoutBoundary> clone(original->Clone());
  ASSERT_NE(nullptr, clone);
  original.reset();
  EXPECT_EQ(0, clone->GetKind());
  EXPECT_EQ(5, clone->GetTop());
  EXPECT_EQ(80, clone->GetBottom());
  EXPECT_EQ(28, clone->GetWidth());
  EXPECT_EQ(2, clone->GetLeftEdge(0, 10));
  EXPECT_EQ(30, clone->GetRightEdge(0, 10));
  std::unique_ptr<ILayoutBoundary> second(clone->Clone());
  clone.reset();
  EXPECT_EQ(80, second->FindLinePosition(29, 1, 7));
}

}  // namespace

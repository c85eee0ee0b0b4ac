#include "Engine/LayoutForge/Complex/Header/FoldLineBoundary.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

// Left side steps from x 0 to 50 at y 100; right side straight at 200.
std::unique_ptr<ILayoutBoundary> Step(double top = 0, double bottom = 200) {
  return std::unique_ptr<ILayoutBoundary>(LG_CreateFoldLineBoundary(
      {{0, 0}, {0, 100}, {50, 100}, {50, 200}}, {{200, 0}, {200, 200}}, top, bottom));
}

TEST(FoldLineBoundaryTest, Basics) {
  auto b = Step();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetKind(), 1);
  EXPECT_EQ(b->GetTop(), 0);
  EXPECT_EQ(b->GetBottom(), 200);
  EXPECT_EQ(b->GetWidth(), 200);
  double m[6];
  b->GetVerticalTransform(m);
  const double expected[6] = {0, 1, -1, 0, 200, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m[i], expected[i]);
  EXPECT_EQ(LG_CreateFoldLineBoundary({}, {{1, 0}}, 0, 10), nullptr);
  EXPECT_EQ(LG_CreateFoldLineBoundary({{1, 0}}, {}, 0, 10), nullptr);
  // A clone outlives its original.
  std::unique_ptr<ILayoutBoundary> clone(b->Clone());
  b.reset();
  EXPECT_EQ(clone->GetKind(), 1);
  EXPECT_EQ(clone->GetLeftEdge(150, 160), 50);
}

TEST(FoldLineBoundaryTest, Edges) {
  auto b = Step();
  struct Case {
    double y0, y1, left;
  } cases[] = {
      {90, 110, 50},      // the step lies inside the band
      {0, 99.995, 0},     // its corner only touches the bottom inset
      {100, 100.01, 50},  // thin: read at the top, where the larger x counts
      {99.99, 100, 0},    // thin, above the step
      {-50, 20, 0},       // clamped to the top limit
      {150, 400, 50},     // clamped to the bottom limit
      {50, 60, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(b->GetLeftEdge(c.y0, c.y1), c.left) << c.y0;
  EXPECT_EQ(b->GetRightEdge(10, 190), 200);
  // The right side takes the smallest x: a notch from 20 to 60.
  std::unique_ptr<ILayoutBoundary> notch(LG_CreateFoldLineBoundary(
      {{0, 0}, {0, 100}}, {{100, 0}, {100, 20}, {60, 20}, {60, 60}, {100, 60}, {100, 100}}, 0,
      100));
  EXPECT_EQ(notch->GetRightEdge(0, 10), 100);
  EXPECT_EQ(notch->GetRightEdge(10, 30), 60);
  EXPECT_EQ(notch->GetRightEdge(20, 20.01), 60);
  EXPECT_EQ(notch->GetRightEdge(60, 70), 100);
  EXPECT_EQ(notch->GetRightEdge(0, 20), 100);
  // A slanted side interpolates.
  std::unique_ptr<ILayoutBoundary> slant(
      LG_CreateFoldLineBoundary({{0, 0}, {100, 100}}, {{200, 0}, {200, 100}}, 0, 100));
  EXPECT_NEAR(slant->GetLeftEdge(40, 40.01), 40, 1e-9);
  EXPECT_NEAR(slant->GetLeftEdge(40, 50), 49.99, 1e-9);
}

TEST(FoldLineBoundaryTest, LinePositions) {
  auto b = Step();
  EXPECT_EQ(b->FindLinePosition(200, 10, 30), 30);
  // A band over the step is 150 wide, and so is every band below it.
  EXPECT_EQ(b->FindLinePosition(190, 10, 85.5), 85.5);
  EXPECT_EQ(b->FindLinePosition(190, 10, 95.5), 200);
  EXPECT_EQ(b->FindLinePosition(150, 10, 95.5), 95.5);
  EXPECT_EQ(b->FindLinePosition(250, 10, 0), 200);  // wider than every band
  EXPECT_EQ(b->FindLinePosition(10, 500, 0), 200);  // taller than the boundary
  // Notch on the right: a 80-wide line waits below it, in whole steps.
  std::unique_ptr<ILayoutBoundary> notch(LG_CreateFoldLineBoundary(
      {{0, 0}, {0, 100}}, {{100, 0}, {100, 20}, {60, 20}, {60, 60}, {100, 60}, {100, 100}}, 0,
      100));
  EXPECT_EQ(notch->FindLinePosition(80, 10, 15.5), 60.5);
  EXPECT_EQ(notch->FindLinePosition(50, 10, 15.5), 15.5);
  // Far above the top: the walk starts where bands stop clamping.
  EXPECT_EQ(notch->FindLinePosition(80, 10, -1e9), -1e9);
  EXPECT_EQ(notch->FindLinePosition(101, 10, -1e15), 100);
}

TEST(FoldLineBoundaryTest, NonFiniteWalksAnswerTheBottom) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  auto b = Step();
  EXPECT_EQ(b->FindLinePosition(nan, 10, 0), 200);
  EXPECT_EQ(b->FindLinePosition(10, inf, 0), 200);
  EXPECT_EQ(b->FindLinePosition(10, 10, -inf), 200);
  auto open = Step(0, inf);
  EXPECT_EQ(open->FindLinePosition(10, 10, 0), inf);
  auto huge = Step(0, 1e300);
  // Whole steps stop advancing there: answered, not looped.
  EXPECT_EQ(huge->FindLinePosition(500, 10, 1e17), 1e300);
}

}  // namespace

namespace {

TEST(FoldLineBoundaryTest, WalksFromFarAboveThePointsAnswerQuickly) {
  // The top limit far above where the sides begin: bands above y 0 all read
  // the sides' first points.
  std::unique_ptr<ILayoutBoundary> b(LG_CreateFoldLineBoundary(
      {{0, 0}, {0, 100}}, {{40, 0}, {40, 50}, {100, 50}, {100, 100}}, -1e300, 100));
  EXPECT_EQ(b->FindLinePosition(30, 10, -2e6), -2e6);
  EXPECT_EQ(b->FindLinePosition(80, 10, -2e6), 50);  // the first band below the step
  EXPECT_EQ(b->FindLinePosition(120, 10, -2e6), 100);
}

}  // namespace

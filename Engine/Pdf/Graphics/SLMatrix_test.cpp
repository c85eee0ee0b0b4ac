// Affine matrices and the rectangle tests of the PDF renderer.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Pdf/Header/SLMatrix.h"

namespace {

TEST(SLMatrixTest, MultiplyAppliesTheFirstMatrixFirst) {
  const SLMatrix identity;
  const SLMatrix m{2, 3, 4, 5, 6, 7};
  SLMatrix out;
  SLMatrix::Multiply(&identity, &m, &out);
  EXPECT_EQ(out.a, 2);
  EXPECT_EQ(out.f, 7);
  SLMatrix::Multiply(&m, &identity, &out);
  EXPECT_EQ(out.c, 4);
  EXPECT_EQ(out.e, 6);
  // Scale by 2, then move by (10, 0): (1, 1) lands on (12, 2).
  const SLMatrix scale{2, 0, 0, 2, 0, 0};
  const SLMatrix move{1, 0, 0, 1, 10, 0};
  SLMatrix::Multiply(&scale, &move, &out);
  double x, y;
  SLMatrix::TransformPoint(&out, 1, 1, &x, &y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 2);
  SLMatrix::TransformVector(&out, 1, 1, &x, &y);
  EXPECT_EQ(x, 2);
}

TEST(SLMatrixTest, InvertRefusesNearlySingularMatrices) {
  struct Case {
    double det;
    int32_t result;
  } cases[] = {{0.00005, 0}, {0.0002, 1}, {-0.00005, 0}, {2, 1}};
  for (const auto& c : cases) {
    const SLMatrix m{c.det, 0, 0, 1, 3, 4};
    SLMatrix out{9, 9, 9, 9, 9, 9};
    EXPECT_EQ(SLMatrix::Invert(&m, &out), c.result) << c.det;
    if (c.result == 0) {
      EXPECT_EQ(out.a, 9);
    } else {
      SLMatrix back;
      SLMatrix::Multiply(&m, &out, &back);
      EXPECT_NEAR(back.a, 1, 1e-9);
      EXPECT_NEAR(back.e, 0, 1e-9);
      EXPECT_NEAR(back.f, 0, 1e-9);
    }
  }
}

TEST(SLMatrixTest, LengthsAndUnitSquare) {
  const SLMatrix m{3, 4, 0, 2, 0, 0};
  EXPECT_DOUBLE_EQ(SLMatrix::XAxisLength(&m, 2), 10);
  EXPECT_DOUBLE_EQ(SLMatrix::YAxisLength(&m, 2), 4);
  EXPECT_DOUBLE_EQ(SLMatrix::MeanScaleLength(&m, 1), std::sqrt((9.0 + 36.0) / 2));

  const SLMatrix square{100, 0, 0, -50, 10, 60};
  int64_t corners[8];
  IntRect rect;
  SLMatrix::MapUnitSquare(&square, corners, &rect);
  const int64_t expected[8] = {10, 60, 10, 10, 110, 10, 110, 60};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(corners[i], expected[i]) << i;
  EXPECT_EQ(rect.x0, 10);
  EXPECT_EQ(rect.y0, 10);
  EXPECT_EQ(rect.x1, 110);
  EXPECT_EQ(rect.y1, 60);
  // Halves round away from zero.
  const SLMatrix half{1, 0, 0, 1, -0.5, 0.5};
  SLMatrix::MapUnitSquare(&half, corners, &rect);
  EXPECT_EQ(corners[0], -1);
  EXPECT_EQ(corners[1], 1);
}

TEST(SLMatrixTest, TransformBoxRoundsALeastXFromALaterCorner) {
  const QV_BOX box(0, 10, 10, 0);
  QV_BOX out;
  const SLMatrix move{1, 0, 0, 1, 0.25, 0};
  SLMatrix::TransformBox(&move, &box, &out);
  EXPECT_EQ(out.x0, 0.25);  // the first corner supplies it: exact
  EXPECT_EQ(out.y0, 10);
  EXPECT_EQ(out.x1, 10.25);
  EXPECT_EQ(out.y1, 0);
  // x' = y + 0.3: the first corner (0, 10) maps to 10.3, the second, (0, 0),
  // to the least x 0.3, which comes out rounded.
  const SLMatrix swap{0, 1, 1, 0, 0.3, 0};
  SLMatrix::TransformBox(&swap, &box, &out);
  EXPECT_EQ(out.x0, 0);
  EXPECT_EQ(out.x1, 10.3);
  EXPECT_EQ(out.y0, 10);
  EXPECT_EQ(out.y1, 0);
}

TEST(SLMatrixTest, DecomposeAndMakeRoundTrip) {
  SLMatrix m;
  SLMatrix::Make(&m, 2, M_PI / 6, 0, 3, 5, 7);
  double sx, rot, shear, sy, tx, ty;
  SLMatrix::Decompose(&m, &sx, &rot, &shear, &sy, &tx, &ty);
  EXPECT_NEAR(sx, 2, 1e-6);
  EXPECT_NEAR(rot, M_PI / 6, 1e-6);
  EXPECT_NEAR(shear, 0, 1e-6);
  EXPECT_NEAR(sy, 3, 1e-6);
  EXPECT_EQ(tx, 5);
  EXPECT_EQ(ty, 7);
  // A null matrix leaves the outputs alone; a zero first column gives the
  // fallback record.
  sx = 42;
  SLMatrix::Decompose(nullptr, &sx, &rot, &shear, &sy, &tx, &ty);
  EXPECT_EQ(sx, 42);
  const SLMatrix flat{0, 0, 0, 1, 0, 0};
  SLMatrix::Decompose(&flat, &sx, &rot, &shear, &sy, &tx, &ty);
  EXPECT_EQ(sx, 0);
  EXPECT_EQ(sy, 1);
  EXPECT_NEAR(rot, 0, 1e-12);
  SLMatrix::Make(nullptr, 1, 0, 0, 1, 0, 0);
}

TEST(SLMatrixTest, BoxAndRectTests) {
  const QV_BOX a(0, 10, 10, 0);
  struct BoxCase {
    QV_BOX b;
    int32_t disjoint;
  } boxes[] = {
      {QV_BOX(10, 10, 20, 0), 1},   // shares the right edge
      {QV_BOX(-5, 20, 0, 10), 1},   // shares a corner
      {QV_BOX(9, 10, 20, 0), 0},    // one unit over
      {QV_BOX(2, 8, 4, 6), 0},      // inside
      {QV_BOX(0, 0, 10, -5), 1},    // below, touching
  };
  for (const auto& c : boxes) EXPECT_EQ(QvBoxIsDisjoint(&a, &c.b), c.disjoint) << c.b.x0;
  EXPECT_EQ(QvBoxIsDisjoint(nullptr, &a), 5);
  EXPECT_EQ(QvBoxIsEmpty(&a), 0);
  const QV_BOX flat(0, 5, 10, 5);
  EXPECT_EQ(QvBoxIsEmpty(&flat), 1);
  const QV_BOX downward(0, 0, 10, 10);
  EXPECT_EQ(QvBoxIsEmpty(&downward), 1);
  EXPECT_EQ(QvBoxIsEmpty(nullptr), 5);

  const IntRect r{0, 0, 10, 10};
  const IntRect touching{10, 0, 20, 10};
  const IntRect overlapping{9, 9, 20, 20};
  EXPECT_EQ(IntRectIsDisjoint(&r, &touching), 1);
  EXPECT_EQ(IntRectIsDisjoint(&r, &overlapping), 0);
  EXPECT_EQ(IntRectIsDisjoint(&r, nullptr), 5);
}

}  // namespace

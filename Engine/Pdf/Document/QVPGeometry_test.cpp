#include "Engine/Pdf/Header/QVPGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kEps = 1e-9;

struct TransformCase {
  const char* name;
  QVPTransform2D transform;
  QVPRect2D box;
  QVPDecomposition want;
};

TEST(QVPTransform2D, DecomposeTable) {
  const TransformCase cases[] = {
      {"identity", {}, {0, 0, 1, 1}, {0, 0, 1, 1, 0, 0}},
      {"zero columns", {{0, 0, 0, 0}, {7, 9}}, {0, 0, 1, 1}, {0, 0, 1, 1, 0, 0}},
      // atan2(-1, 0) = -pi/2 is removed and reported as 3·pi/2.
      {"rotated +90", {{0, 1, -1, 0}, {0, 0}}, {0, 0, 1, 1}, {-1, 0, 1, 1, 0, 270}},
      // The flip comes off about (0.5, -0.5), leaving the translation (0, -1).
      {"vertical flip", {{1, 0, 0, -1}, {0, 0}}, {0, 0, 1, 1}, {0, -1, 1, -1, 0, 0}},
      {"scaled and moved", {{200, 0, 0, 100}, {30, 40}}, {10, 20, 110, 70}, {70, 45, 2, 2, 0, 0}},
      // A mirror along x reads as a half turn and a mirror along y.
      {"horizontal mirror", {{-2, 0, 0, 3}, {0, 0}}, {0, 0, 1, 1}, {-1.5, 1, 2, -3, 0, 180}},
      // First column zero: the rotation comes from the second, the x scale
      // is the stand-in for zero.
      {"zero first column", {{0, 0, 0, 2}, {0, 0}}, {0, 0, 1, 1}, {0, 0.5, 0.001, 2, 0, 0}},
      {"zero-width box", {{0, 0, 0, 2}, {5, 0}}, {3, 0, 3, 1}, {2, 0.5, 1, 2, 0, 0}},
      {"zero-height box, mirrored", {{2, 0, 0, -3}, {0, 0}}, {0, 0, 1, 0}, {0.5, -3, 2, -1, 0, 0}},
      // Shear by 45 degrees: the second column leans by the first.
      {"sheared", {{1, 0, 1, 1}, {0, 0}}, {0, 0, 1, 1}, {0.5, 0, 1, 1, 45, 0}},
  };
  for (const TransformCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QVPDecomposition got = c.transform.Decompose(c.box);
    EXPECT_NEAR(got.translateX, c.want.translateX, kEps);
    EXPECT_NEAR(got.translateY, c.want.translateY, kEps);
    EXPECT_NEAR(got.scaleX, c.want.scaleX, kEps);
    EXPECT_NEAR(got.scaleY, c.want.scaleY, kEps);
    EXPECT_NEAR(got.skew, c.want.skew, kEps);
    EXPECT_NEAR(got.rotation, c.want.rotation, kEps);
  }
}

TEST(QVPTransform2D, DecomposeRangesOverTurns) {
  // Every whole-degree rotation of a scaled box comes back in [0, 360)
  // with its scales and no skew.
  for (int deg = -359; deg < 720; deg += 7) {
    SCOPED_TRACE(deg);
    const double theta = deg * qvp_geometry::kPi / 180;
    QVPTransform2D t(QVPMatrix2D::Rotation(theta).Multiply(QVPMatrix2D::Scaling(3, 2)), {});
    const QVPDecomposition got = t.Decompose({0, 0, 1, 1});
    EXPECT_GE(got.rotation, 0);
    EXPECT_LT(got.rotation, 360);
    const double want = std::fmod(std::fmod(-deg, 360) + 360, 360);
    const double diff = std::fabs(got.rotation - want);
    EXPECT_LT(std::min(diff, 360 - diff), 1e-7);
    EXPECT_NEAR(got.scaleX, 3, 1e-9);
    EXPECT_NEAR(got.scaleY, 2, 1e-9);
    EXPECT_NEAR(got.skew, 0, 1e-7);
    EXPECT_GT(got.skew, -90);
    EXPECT_LE(got.skew, 90);
  }
}

TEST(QVPTransform2D, PrependAndAboutCenter) {
  // Move by (1, 2), then double about (1, 1).
  QVPTransform2D t({}, {1, 2});
  t.Prepend(QVPTransform2D::ScaleAbout({1, 1}, 2, 2));
  const QVPPoint2D p = t.Apply({0, 0});
  EXPECT_DOUBLE_EQ(p.x, 1);
  EXPECT_DOUBLE_EQ(p.y, 3);
  // The centre of an about-centre transform stays put.
  const QVPTransform2D r = QVPTransform2D::RotateAbout({4, -3}, 1.2);
  const QVPPoint2D c = r.Apply({4, -3});
  EXPECT_NEAR(c.x, 4, kEps);
  EXPECT_NEAR(c.y, -3, kEps);
  const QVPTransform2D s = QVPTransform2D::ShearAbout({2, 2}, qvp_geometry::kPi / 4);
  const QVPPoint2D q = s.Apply({2, 3});
  EXPECT_NEAR(q.x, 3, kEps);
  EXPECT_NEAR(q.y, 3, kEps);
  EXPECT_TRUE(QVPTransform2D({{2, 0, 0, 4}, {1, 1}}).UnitSquareCenter().Equals({2, 3}));
}

struct MatrixCase {
  const char* name;
  QVPMatrix2D matrix;
  bool regular;
  QVPMatrixParts want;
};

TEST(QVPMatrix2D, DecomposeTable) {
  const double h = qvp_geometry::kHalfPi;
  const MatrixCase cases[] = {
      {"identity", {}, true, {1, 1, 0, 0}},
      {"zero", {0, 0, 0, 0}, false, {0, 1, 0, -h}},
      {"zero first column", {0, 0, 0, 3}, false, {0, 1, 0, 0}},
      {"singular", {2, 0, 4, 0}, false, {2, 0, 0, 0}},
      {"mirrored", {2, 0, 0, -5}, true, {2, -5, 0, 0}},
      {"rotated +90", {0, 1, -1, 0}, true, {1, 1, 0, h}},
      {"sheared", {1, 0, 1, 1}, true, {1, 1, std::atan(1.0), 0}},
  };
  for (const MatrixCase& c : cases) {
    SCOPED_TRACE(c.name);
    QVPMatrixParts got;
    EXPECT_EQ(c.matrix.Decompose(&got), c.regular);
    EXPECT_EQ(c.matrix.Decompose(nullptr), c.regular);
    EXPECT_NEAR(got.scaleX, c.want.scaleX, kEps);
    EXPECT_NEAR(got.scaleY, c.want.scaleY, kEps);
    EXPECT_NEAR(got.shear, c.want.shear, kEps);
    EXPECT_NEAR(got.rotation, c.want.rotation, kEps);
  }
}

TEST(QVPMatrix2D, Basics) {
  const QVPMatrix2D m(1, 2, 3, 4);
  EXPECT_EQ(m.Determinant(), -2);
  EXPECT_DOUBLE_EQ(m.ColumnLength(), std::sqrt(5.0));
  EXPECT_EQ(QVPMatrix2D(0, 0, 1, 1).ColumnAngle(), 0);
  EXPECT_EQ(QVPMatrix2D(2, 0, 4, 0).ShearAngle(), 1.5707963267948966);
  // Column by column: m after the swap.
  const QVPMatrix2D p = m.Multiply(QVPMatrix2D(0, 1, 1, 0));
  EXPECT_TRUE(p.u.Equals({3, 4}));
  EXPECT_TRUE(p.v.Equals({1, 2}));
  QVPMatrix2D i = m;
  i.SetIdentity();
  EXPECT_TRUE(i.u.Equals({1, 0}) && i.v.Equals({0, 1}));
  EXPECT_DOUBLE_EQ(RadiansToDegrees(qvp_geometry::kPi), 180);
  EXPECT_EQ(QVPVector2D({1, 2}).Cross({3, 4}), -2);
  EXPECT_TRUE(QVPPoint2D({5, 5}).Subtract({2, 1}).Equals({3, 4}));
}

}  // namespace

#include "Engine/Epub/Base/Header/QVEPath.h"

#include <gtest/gtest.h>

#include <memory>

#include "Engine/Output/Header/IQVOutputObjects.h"
#include "Engine/Output/Header/IQVOutputSystem.h"

TEST(QVEPath, ClampCornerRadii) {
  QVECornerRadii r;
  for (double& v : r.r) v = 80;
  QVEPath::ClampCornerRadii(QV_BOX(0, 0, 100, 50), &r);
  for (double v : r.r) EXPECT_DOUBLE_EQ(v, 25);  // factor 25/80 on every corner
  QVECornerRadii fits;
  for (double& v : fits.r) v = 10;
  QVEPath::ClampCornerRadii(QV_BOX(0, 0, 100, 50), &fits);
  for (double v : fits.r) EXPECT_EQ(v, 10);
  // One large corner shrinks, keeping its shape; the others stay.
  QVECornerRadii one;
  one.r[0] = 150;
  one.r[1] = 30;
  QVEPath::ClampCornerRadii(QV_BOX(0, 0, 100, 50), &one);
  EXPECT_DOUBLE_EQ(one.r[0], 100);
  EXPECT_DOUBLE_EQ(one.r[1], 20);
}

TEST(QVEPath, OutlinesAndTranslate) {
  std::vector<QVEPathSegment> s;
  QVEPath::AddRoundedBox(QV_BOX(1, 1, 1, 1), &s);
  EXPECT_TRUE(s.empty());
  QVEPath::AddRoundedBox(QV_BOX(0, 0, 10, 20), &s);
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[2].point.x, 10);
  EXPECT_EQ(s[2].point.y, 20);
  s.clear();
  QVECornerRadii r;
  for (double& v : r.r) v = 2;
  QVEPath::AddRoundedBoxWithRadii(QV_BOX(0, 0, 10, 20), r, &s);
  ASSERT_EQ(s.size(), 9u);
  EXPECT_EQ(s[0].type, QVE_SEG_MOVE);
  EXPECT_EQ(s[0].point.y, 2);
  EXPECT_EQ(s[1].type, QVE_SEG_QUAD);
  EXPECT_EQ(s[1].control1.x, 0);
  EXPECT_EQ(s[1].point.x, 2);
  EXPECT_EQ(s[5].control1.x, 10);
  EXPECT_EQ(s[5].control1.y, 20);
  QVEPath::Translate(&s, 5, -1);
  EXPECT_EQ(s[1].control1.x, 5);
  EXPECT_EQ(s[1].point.y, -1);
  double dash[2];
  QVEPath::ArcControlFactor(2, dash, 3);
  EXPECT_EQ(dash[0], 3);
  QVEPath::ArcControlFactor(3, dash, 3);
  EXPECT_EQ(dash[1], 9);
  QVEPath::ArcControlFactor(1, dash, 3);
  EXPECT_EQ(dash[0], 0);
}

TEST(QVEPath, ToOutputPath) {
  std::unique_ptr<IQVOutputSystem> system(CreateOutputSystem(0));
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(QVEPath::ToOutputPath(system.get(), {}), nullptr);
  std::vector<QVEPathSegment> s;
  QVEPath::AddRoundedBox(QV_BOX(0, 0, 10, 20), &s);
  std::unique_ptr<IQVOutputPath> path(QVEPath::ToOutputPath(system.get(), s));
  ASSERT_NE(path, nullptr);
  QV_BOX bounds;
  ASSERT_TRUE(path->GetBounds(&bounds, 0));
  EXPECT_EQ(bounds.x1, 10);
  EXPECT_EQ(bounds.y1, 20);
  EXPECT_EQ(QVEPath::ToOutputPath(nullptr, s), nullptr);
}

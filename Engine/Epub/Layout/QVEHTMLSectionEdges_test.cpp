#include "Engine/Epub/Layout/Header/QVEHTMLSectionEdges.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "Engine/Epub/Layout/Header/QVEHTMLSectionLayout.h"

namespace {

using Points = std::vector<std::pair<double, double>>;

QVEFloatRecord F(int32_t side, double l, double t, double r, double b) {
  QVEFloatRecord f;
  f.side = side;
  f.left = l;
  f.top = t;
  f.right = r;
  f.bottom = b;
  return f;
}

Points P(const std::vector<QVEBoundaryPoint>& v) {
  Points out;
  for (const QVEBoundaryPoint& p : v) out.emplace_back(p.x, p.y);
  return out;
}

struct Edges {
  Points left, right;
};

Edges Rebuild(double top, std::vector<QVEFloatRecord> lefts, std::vector<QVEFloatRecord> rights,
              std::vector<QVEBoundaryPoint> leftOutline = {},
              std::vector<QVEBoundaryPoint> rightOutline = {}) {
  QVEHTMLPaginator options;
  QVEHTMLSectionLayout section(&options, nullptr, nullptr, nullptr);
  section.contentArea.box = QV_BOX(0, top, 300, 500);
  section.leftFloats = std::move(lefts);
  section.rightFloats = std::move(rights);
  section.RebuildEdges(leftOutline, rightOutline);
  return {P(section.contentArea.left), P(section.contentArea.right)};
}

TEST(SectionEdges, WrapCases) {
  struct Case {
    const char* name;
    double top;
    std::vector<QVEFloatRecord> lefts, rights;
    Points left, right;
  };
  const std::vector<Case> cases = {
      {"no float keeps straight sides", 0, {}, {}, {}, {}},
      {"only right floats", 0, {}, {F(2, 200, 10, 300, 110)},
       {{0, 0}, {0, 500}},
       {{300, 0}, {300, 10}, {200, 10}, {200, 110}, {300, 110}, {300, 500}}},
      {"two left floats stacked",
       0,
       {F(1, 0, 20, 100, 60), F(1, 0, 60, 80, 120)},
       {},
       {{0, 0}, {0, 20}, {100, 20}, {100, 60}, {80, 60}, {80, 120}, {0, 120}, {0, 500}},
       {{300, 0}, {300, 500}}},
      {"inner float beside a taller outer one",
       0,
       {F(1, 0, 0, 100, 200), F(1, 100, 50, 180, 120)},
       {},
       {{100, 0}, {100, 50}, {180, 50}, {180, 120}, {100, 120}, {100, 200}, {0, 200}, {0, 500}},
       {{300, 0}, {300, 500}}},
      {"equal tops keep the inner one",
       0,
       {F(1, 0, 0, 100, 50), F(1, 100, 0, 150, 40)},
       {},
       {{150, 0}, {150, 40}, {100, 40}, {100, 50}, {0, 50}, {0, 500}},
       {{300, 0}, {300, 500}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Edges e = Rebuild(c.top, c.lefts, c.rights);
    EXPECT_EQ(e.left, c.left);
    EXPECT_EQ(e.right, c.right);
  }
}

TEST(SectionEdges, InnerFloatHidesTheOuterFloatsCoveredEvents) {
  // The inner float starts inside the outer one and ends below it: the
  // outer bottom is hidden.
  const std::vector<QVEFloatRecord> lefts = {F(1, 0, 0, 100, 100), F(1, 100, 50, 180, 150)};
  const std::vector<QVEFloatEvent> ev = QVEBuildFloatEvents(lefts, true);
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].y, 0);
  EXPECT_EQ(ev[1].y, 50);
  EXPECT_EQ(ev[1].x, 180);
  EXPECT_EQ(ev[2].y, 150);
  EXPECT_EQ(ev[2].index, 1);
  // Mirrored for the right side: an inner right float starting above an
  // outer one's top hides that top.
  const std::vector<QVEFloatRecord> rights = {F(2, 200, 50, 300, 150), F(2, 120, 0, 200, 100)};
  const std::vector<QVEFloatEvent> rv = QVEBuildFloatEvents(rights, false);
  for (const QVEFloatEvent& e : rv) EXPECT_FALSE(e.index == 0 && e.kind == 1) << e.y;
}

TEST(SectionEdges, PolygonOutlineReplacesTheLastFloatsSide) {
  const Edges e = Rebuild(0, {F(1, 0, 10, 120, 90)}, {},
                          {{60, 10}, {120, 50}, {60, 90}});
  EXPECT_EQ(e.left, (Points{{0, 0}, {0, 10}, {60, 10}, {120, 50}, {60, 90}, {0, 90}, {0, 500}}));
}

TEST(SectionEdges, FiveHundredFloatsStayOrderedTopToBottom) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> y(0, 480), w(5, 140), h(1, 20);
  std::vector<QVEFloatRecord> lefts, rights;
  for (int i = 0; i < 500; ++i) {
    const double t = y(rng), bh = h(rng), bw = w(rng);
    if (i % 2)
      lefts.push_back(F(1, 0, t, bw, t + bh));
    else
      rights.push_back(F(2, 300 - bw, t, 300, t + bh));
  }
  const Edges e = Rebuild(0, lefts, rights);
  for (const Points* side : {&e.left, &e.right}) {
    ASSERT_FALSE(side->empty());
    for (size_t i = 1; i < side->size(); ++i)
      EXPECT_LE((*side)[i - 1].second, (*side)[i].second) << i;
    for (const auto& p : *side) {
      EXPECT_GE(p.first, 0);
      EXPECT_LE(p.first, 300);
    }
  }
  EXPECT_LE(QVEBuildFloatEvents(lefts, true).size(), 2 * lefts.size());
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Engine/Output/Header/IQVOutputSystem.h"
#include "Engine/Output/SkiaOutputPath.h"
#include "Engine/Output/SkiaOutputPen.h"

namespace {

// The path as text: "M x y", "L x y", "Q ...", "C ...", "Z", space separated.
std::string Dump(IQVOutputPath* path) {
  const canvas::Path& p = static_cast<SkiaOutputPath*>(path)->kitPath();
  std::string out;
  size_t i = 0;
  auto pt = [&](const canvas::Point& q) {
    char buf[64];
    snprintf(buf, sizeof(buf), " %g %g", q.x, q.y);
    out += buf;
  };
  for (canvas::Verb v : p.verbs()) {
    if (!out.empty()) out += ' ';
    switch (v) {
      case canvas::Verb::kMove:
        out += 'M';
        pt(p.points()[i++]);
        break;
      case canvas::Verb::kLine:
        out += 'L';
        pt(p.points()[i++]);
        break;
      case canvas::Verb::kQuad:
        out += 'Q';
        pt(p.points()[i++]);
        pt(p.points()[i++]);
        break;
      case canvas::Verb::kCubic:
        out += 'C';
        for (int k = 0; k < 3; ++k) pt(p.points()[i++]);
        break;
      case canvas::Verb::kClose:
        out += 'Z';
        break;
      default:
        break;
    }
  }
  return out;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class PathTest : public ::testing::Test {
 protected:
  std::unique_ptr<IQVOutputSystem> surface{CreateOutputSystem(0)};
  std::unique_ptr<IQVOutputPath> path{surface->CreatePath(nullptr)};
};

TEST_F(PathTest, AddLineJoinsSegmentsAndBridgesGaps) {
  path->AddLine(0, 0, 10, 0);
  path->AddLine(10, 0, 10, 10);
  EXPECT_EQ(Dump(path.get()), "M 0 0 L 10 0 L 10 10");
  path->Reset();
  path->AddLine(0, 0, 10, 0);
  path->AddLine(20, 0, 30, 0);
  EXPECT_EQ(Dump(path.get()), "M 0 0 L 10 0 L 20 0 L 30 0");
  // After Close the next segment starts its own contour.
  path->Close();
  path->AddLine(5, 5, 6, 6);
  EXPECT_EQ(Dump(path.get()), "M 0 0 L 10 0 L 20 0 L 30 0 Z M 5 5 L 6 6");
  // NewContour's move collapses into the next one.
  path->NewContour();
  path->AddCubic(1, 1, 2, 2, 3, 3, 4, 4);
  EXPECT_EQ(Dump(path.get()), "M 0 0 L 10 0 L 20 0 L 30 0 Z M 5 5 L 6 6 M 1 1 C 2 2 3 3 4 4");
}

TEST_F(PathTest, ArcsAndFillRule) {
  QV_BOX oval(0, 0, 20, 10);
  path->AddArc(&oval, nullptr, 0, 0);
  EXPECT_EQ(Dump(path.get()), "");
  path->AddArc(&oval, nullptr, 0, 400);  // a full oval
  QV_BOX b;
  ASSERT_TRUE(path->GetBounds(&b, 0));
  EXPECT_NEAR(b.x0, 0, 1e-4);
  EXPECT_NEAR(b.y1, 10, 0.01);
  EXPECT_EQ(Dump(path.get()).back(), 'Z');
  // A quarter arc through a 90-degree rotation matrix starts at (0, 10).
  path->Reset();
  QV_MATRIX rot = {0, 1, -1, 0, 0, 0};
  QV_BOX circle(-10, -10, 10, 10);
  path->AddArc(&circle, &rot, 0, 90);
  EXPECT_EQ(Dump(path.get()).substr(0, 8), "M 0 10 C");
  // The arc leaves the current point at its end for a following line.
  path->AddLine(-10, 0, -20, 0);
  EXPECT_TRUE(EndsWith(Dump(path.get()), " L -20 0")) << Dump(path.get());
  EXPECT_EQ(Dump(path.get()).find("L -10"), std::string::npos);  // no bridge needed

  auto& kit = static_cast<SkiaOutputPath*>(path.get())->kitPath();
  path->SetFillRule(0);
  EXPECT_EQ(kit.fillType(), canvas::FillType::kEvenOdd);
  path->SetFillRule(2);
  EXPECT_EQ(kit.fillType(), canvas::FillType::kEvenOdd);
  path->SetFillRule(1);
  EXPECT_EQ(kit.fillType(), canvas::FillType::kWinding);
}

TEST_F(PathTest, BoundsGrowByHalfTheStroke) {
  path->AddLine(0, 0, 10, 0);
  QV_BOX b;
  ASSERT_TRUE(path->GetBounds(&b, 2));
  EXPECT_EQ(b.x0, -1);
  EXPECT_EQ(b.y0, -1);
  EXPECT_EQ(b.x1, 11);
  EXPECT_EQ(b.y1, 1);
  EXPECT_FALSE(path->GetBounds(&b, -1));
  EXPECT_FALSE(path->GetBounds(nullptr, 1));
}

TEST_F(PathTest, SnapRectangle) {
  path->MoveTo(0.4, 0.6);
  path->LineTo(10.6, 0.6);
  path->LineTo(10.6, 5.2);
  path->LineTo(0.4, 5.2);
  path->Close();
  ASSERT_TRUE(path->SnapRectangle());
  EXPECT_EQ(Dump(path.get()), "M 0 1 L 11 1 L 11 5 L 0 5 Z M 0.4 0.6");

  // A collapsed axis becomes one pixel wide.
  path->Reset();
  path->MoveTo(3.2, 1);
  path->LineTo(3.3, 1);
  path->LineTo(3.3, 4);
  path->LineTo(3.2, 4);
  ASSERT_TRUE(path->SnapRectangle());
  EXPECT_EQ(Dump(path.get()), "M 3 1 L 4 1 L 4 4 L 3 4 Z M 3.2 1");

  struct Case {
    const char* name;
    void (*build)(IQVOutputPath*);
  };
  const Case refused[] = {
      {"triangle",
       [](IQVOutputPath* p) {
         p->MoveTo(0, 0);
         p->LineTo(10, 0);
         p->LineTo(0, 10);
         p->Close();
       }},
      {"two sides", [](IQVOutputPath* p) { p->AddLine(0, 0, 10, 0), p->LineTo(10, 10); }},
      {"two horizontal in a row",
       [](IQVOutputPath* p) {
         p->MoveTo(0, 0);
         p->LineTo(5, 0);
         p->LineTo(10, 0);
         p->LineTo(10, 10);
       }},
      {"curve after the rectangle",
       [](IQVOutputPath* p) {
         p->AddRect(0, 0, 4, 4);
         QV_POS c{1, 1}, e{2, 2};
         p->MoveTo(9, 9);
         p->QuadTo(&c, &e);
       }},
      {"empty", [](IQVOutputPath*) {}},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    path->Reset();
    c.build(path.get());
    std::string before = Dump(path.get());
    EXPECT_FALSE(path->SnapRectangle());
    EXPECT_EQ(Dump(path.get()), before);
  }
}

TEST_F(PathTest, FlattenCountsClosingLines) {
  path->MoveTo(0, 0);
  path->LineTo(4, 0);
  path->LineTo(4, 4);
  path->LineTo(0, 4);
  path->Close();
  path->AddRect(10, 10, 4, 4);
  std::vector<QV_POS> pts(3);
  std::vector<int32_t> starts(7);
  ASSERT_TRUE(path->Flatten(&pts, &starts, 1));
  EXPECT_EQ(pts.size(), 10u);
  EXPECT_EQ(starts, (std::vector<int32_t>{0, 5}));
  EXPECT_EQ(pts[4].x, 0);
  EXPECT_EQ(pts[4].y, 0);

  // Curves become pieces no longer than the tolerance.
  path->Reset();
  path->MoveTo(0, 0);
  QV_POS c1{0, 50}, c2{100, 50}, e{100, 0};
  path->CubicTo(&c1, &c2, &e);
  ASSERT_TRUE(path->Flatten(&pts, &starts, 2));
  ASSERT_GT(pts.size(), 10u);
  for (size_t i = 1; i < pts.size(); ++i) {
    EXPECT_LE(std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y), 2.0);
  }
  EXPECT_EQ(pts.back().x, 100);
  EXPECT_FALSE(path->Flatten(nullptr, &starts, 1));
}

TEST_F(PathTest, ReverseTraversesContoursBackwards) {
  path->MoveTo(0, 0);
  path->LineTo(10, 0);
  path->LineTo(10, 10);
  path->Reverse();
  EXPECT_EQ(Dump(path.get()), "M 10 10 L 10 0 L 0 0");

  path->Reset();
  path->MoveTo(0, 0);
  QV_POS c{5, 5}, e{10, 0};
  path->QuadTo(&c, &e);
  QV_POS c1{1, 1}, c2{2, 2}, e2{3, 0};
  path->CubicTo(&c1, &c2, &e2);
  path->Close();
  path->MoveTo(20, 20);
  path->LineTo(30, 20);
  path->Reverse();
  // The closed contour gains its closing line, then comes back closed.
  EXPECT_EQ(Dump(path.get()), "M 30 20 L 20 20 M 0 0 L 3 0 C 2 2 1 1 10 0 Q 5 5 0 0 Z");
  // The last replayed contour was closed: the next line starts afresh.
  path->AddLine(50, 50, 60, 60);
  EXPECT_TRUE(EndsWith(Dump(path.get()), "Z M 50 50 L 60 60")) << Dump(path.get());
}

TEST_F(PathTest, HitTests) {
  path->AddRect(0, 0, 3, 3);  // pixels 0..2
  // (2.5, 2.5) tests pixel (3, 3), which is outside.
  EXPECT_FALSE(path->Contains(2.5, 2.5));
  EXPECT_TRUE(path->Contains(2.4, 2.4));
  EXPECT_TRUE(path->Contains(-0.4, 0));
  EXPECT_FALSE(path->Contains(-0.5, 0));  // rounds away from zero to -1
  EXPECT_FALSE(path->Contains(1e30, 0));

  // Even-odd leaves the inner square of two nested ones empty.
  path->Reset();
  path->AddRect(0, 0, 10, 10);
  path->AddRect(3, 3, 4, 4);
  path->SetFillRule(0);
  EXPECT_FALSE(path->Contains(5, 5));
  EXPECT_TRUE(path->Contains(1, 1));
  path->SetFillRule(1);
  EXPECT_TRUE(path->Contains(5, 5));

  // The stroke of a horizontal line is a band around it.
  path->Reset();
  path->AddLine(0, 10, 20, 10);
  std::unique_ptr<IQVOutputPen> pen(surface->CreatePen());
  pen->SetWidth(6);
  EXPECT_TRUE(path->StrokeContains(pen.get(), 10, 12));
  EXPECT_FALSE(path->StrokeContains(pen.get(), 10, 14));
  EXPECT_FALSE(path->StrokeContains(pen.get(), 22, 10));  // butt cap
  pen->SetLineCap(1);
  EXPECT_TRUE(path->StrokeContains(pen.get(), 22, 10));  // square cap
  EXPECT_FALSE(path->Contains(10, 12));                  // a line has no fill
}

TEST_F(PathTest, StrokeToOutlineAndCopies) {
  path->AddLine(0, 0, 10, 0);
  path->SetFillRule(0);
  std::unique_ptr<IQVOutputPath> clone(path->Clone());
  std::unique_ptr<IQVOutputPath> copy(surface->CreatePath(path.get()));
  EXPECT_EQ(Dump(clone.get()), Dump(path.get()));
  EXPECT_EQ(static_cast<SkiaOutputPath*>(clone.get())->kitPath().fillType(),
            canvas::FillType::kWinding);
  EXPECT_EQ(static_cast<SkiaOutputPath*>(copy.get())->kitPath().fillType(),
            canvas::FillType::kEvenOdd);

  std::unique_ptr<IQVOutputPen> pen(surface->CreatePen());
  pen->SetWidth(4);
  pen->SetLineCap(1);
  path->StrokeToOutline(pen.get());
  QV_BOX b;
  ASSERT_TRUE(path->GetBounds(&b, 0));
  EXPECT_NEAR(b.x0, -2, 1e-4);
  EXPECT_NEAR(b.x1, 12, 1e-4);
  EXPECT_NEAR(b.y0, -2, 1e-4);
  EXPECT_NEAR(b.y1, 2, 1e-4);
  EXPECT_TRUE(path->Contains(5, 1));

  // Transform skips near-identity matrices; Rotate turns about the origin.
  path->Reset();
  path->MoveTo(10, 0);
  QV_MATRIX nearly = {1.00005f, 0, 0, 1, 0.00005f, 0};
  path->Transform(&nearly);
  EXPECT_EQ(Dump(path.get()), "M 10 0");
  path->Rotate(90);
  double x, y;
  path->GetLastPoint(&x, &y);
  EXPECT_NEAR(x, 0, 1e-4);
  EXPECT_NEAR(y, 10, 1e-4);
  path->Reset();
  path->GetLastPoint(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

}  // namespace

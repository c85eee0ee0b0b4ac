#include "Engine/Epub/Layout/Header/QVEHTMLLayout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"

namespace {

class TestLayout : public QVEHTMLLayout {
 public:
  explicit TestLayout(const QVEHTMLLayoutOptions* o, void* target = nullptr)
      : QVEHTMLLayout(o, nullptr, nullptr, target) {}
  void Offset(double x, double y) override {
    dx += x;
    dy += y;
  }
  double dx = 0, dy = 0;
  int32_t GetLayoutType() const override { return 0; }
  int32_t Layout() override { return 1; }
  int32_t Measure(double*, double*) override { return 1; }
};

QVECSSLengthValue Len(double v, int32_t unit) {
  QVECSSLengthValue l;
  l.kind = 1;
  l.length.value = v;
  l.length.unit = unit;
  return l;
}

// A start node with its end node, both at the given positions.
struct NodePair {
  QVEHTMLNodeStyle style;
  QVEHTMLStructureNode start;
  QVEHTMLStructureNode end;
  NodePair(int32_t tag, int32_t startAtom, int32_t endAtom) {
    start.tag = end.tag = tag;
    start.phase = 1;
    end.phase = 2;
    start.position.atom = startAtom;
    end.position.atom = endAtom;
    start.style = &style;
    start.partner = &end;
    end.partner = &start;
  }
};

QVEFloatRecord Float(int32_t side, double top, double bottom) {
  QVEFloatRecord f;
  f.side = side;
  f.left = side == 1 ? 0 : 500;
  f.right = side == 1 ? 100 : 600;
  f.top = top;
  f.bottom = bottom;
  return f;
}

TEST(LayoutLengths, UnitTable) {
  struct Case {
    double v;
    int32_t unit;
    double font, base, scale, want;
  } cases[] = {
      {12, QVE_CSS_UNIT_PT, 16, 0, 1.0, 16},    // reader size 16
      {12, QVE_CSS_UNIT_PT, 16, 0, 1.5, 24},    // reader size 24
      {50, QVE_CSS_UNIT_PERCENT, 0, 300, 1.5, 150},
      {50, QVE_CSS_UNIT_PERCENT, 0, 0, 1, 0},
      {2, QVE_CSS_UNIT_EX, 20, 0, 1, 20},
      {2, QVE_CSS_UNIT_EM, 0, 0, 1, 0},
      {1, QVE_CSS_UNIT_IN, 0, 0, 1, 96},
      {2.54, QVE_CSS_UNIT_CM, 0, 0, 1, 96},
      {25.4, QVE_CSS_UNIT_MM, 0, 0, 1, 96},
      {1, QVE_CSS_UNIT_PC, 0, 0, 1, 16},
      {7, QVE_CSS_UNIT_PX, 0, 0, 2, 14},
      {2, QVE_CSS_UNIT_REM, 10, 0, 1, 20},
      {3, QVE_CSS_UNIT_NUMBER, 10, 0, 1, 0},
      {3, QVE_CSS_UNIT_DEG, 10, 0, 1, 0},
      {1e308, QVE_CSS_UNIT_EM, 1e10, 0, 1, 0},  // overflows: counts as 0
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(QVEResolveLength(c.v, c.unit, c.font, c.base, c.scale), c.want, 1e-9)
        << c.v << " unit " << c.unit;
  }
}

TEST(LayoutLengths, NodeFontSizeAndScale) {
  QVEHTMLLayoutOptions opts;
  opts.bodyFontSize = 24;
  TestLayout layout(&opts);
  NodePair n(QVE_TAG_P, 0, 5);
  n.style.fontSize.value = 15;
  n.style.fontSize.unit = QVE_CSS_UNIT_PT;
  layout.node = &n.start;
  EXPECT_NEAR(layout.GetNodeFontSize(), 20, 1e-9);
  EXPECT_NEAR(layout.GetLengthScale(), 1.5, 1e-9);
  EXPECT_NEAR(layout.GetScaledFontSize(), 30, 1e-9);
  n.style.fontSize.unit = QVE_CSS_UNIT_EM;  // not absolute
  EXPECT_EQ(layout.GetNodeFontSize(), 0);
}

TEST(LayoutBoxEdges, PercentBasesAndBorders) {
  QVEHTMLLayoutOptions opts;
  TestLayout layout(&opts);
  NodePair n(QVE_TAG_DIV, 0, 5);
  n.style.fontSize = {10, QVE_CSS_UNIT_PX};
  n.style.marginTop = Len(10, QVE_CSS_UNIT_PERCENT);
  n.style.marginLeft = Len(2, QVE_CSS_UNIT_EM);
  n.style.marginRight.kind = 0;  // auto
  n.style.borders.top.style = 4;
  n.style.borders.top.width.kind = 3;
  n.style.borders.top.width.length = {3, QVE_CSS_UNIT_PX};
  n.style.borders.bottom.style = 0;  // "none": its width does not count
  n.style.borders.bottom.width.kind = 3;
  n.style.borders.bottom.width.length = {3, QVE_CSS_UNIT_PX};
  n.style.paddingBottom = Len(1, QVE_CSS_UNIT_PX);
  n.style.width = Len(50, QVE_CSS_UNIT_PERCENT);
  layout.node = &n.start;
  layout.contentOriginBox = QV_BOX(0, 0, 400, 0);  // zero height: width base
  QVEBoxEdges e;
  layout.ComputeBoxEdges(&n.start, &e);
  EXPECT_NEAR(e.margin[0], 40, 1e-9);
  EXPECT_NEAR(e.margin[3], 20, 1e-9);
  EXPECT_EQ(e.marginAuto[1], 1);
  EXPECT_EQ(e.marginAuto[0], 0);
  EXPECT_EQ(e.border[0], 3);
  EXPECT_EQ(e.border[2], 0);
  EXPECT_EQ(e.padding[2], 1);
  EXPECT_NEAR(e.width, 200, 1e-9);
  EXPECT_EQ(e.widthIsPercent, 1);

  layout.contentOriginBox = QV_BOX(0, 0, 400, 100);
  layout.ComputeBoxEdges(&n.start, &e);
  EXPECT_NEAR(e.margin[0], 10, 1e-9);
}

TEST(LayoutClearance, TableClearsBothAndToleranceRemoves) {
  QVEHTMLLayoutOptions opts;
  TestLayout layout(&opts);
  NodePair table(QVE_TAG_TABLE, 0, 5);  // no clear property
  layout.node = &table.start;
  layout.contentArea.box = QV_BOX(0, 50, 600, 800);
  layout.leftFloats = {Float(1, 0, 120)};
  layout.rightFloats = {Float(2, 0, 200)};
  ASSERT_TRUE(layout.ApplyClearance());
  EXPECT_TRUE(layout.leftFloats.empty());
  EXPECT_TRUE(layout.rightFloats.empty());
  EXPECT_EQ(layout.contentArea.box.y1, 200);
  EXPECT_EQ(layout.floatFloor, 200);

  NodePair p(QVE_TAG_P, 0, 5);
  p.style.clear = 1;
  layout.node = &p.start;
  layout.leftFloats = {Float(1, 0, 120)};
  layout.rightFloats = {Float(2, 0, 120.00005), Float(2, 10, 300)};
  layout.pendingMargin = 0;
  ASSERT_TRUE(layout.ApplyClearance());
  EXPECT_TRUE(layout.leftFloats.empty());
  ASSERT_EQ(layout.rightFloats.size(), 1u);
  EXPECT_EQ(layout.rightFloats[0].top, 120);
  EXPECT_EQ(layout.contentArea.box.y1, 120);

  // clear left without left floats, and no clear at all: nothing happens
  layout.rightFloats = {Float(2, 0, 300)};
  EXPECT_FALSE(layout.ApplyClearance());
  p.style.clear = -1;
  layout.leftFloats = {Float(1, 0, 120)};
  EXPECT_FALSE(layout.ApplyClearance());
}

TEST(LayoutFloats, DropAbove) {
  QVEHTMLLayoutOptions opts;
  TestLayout layout(&opts);
  layout.leftFloats = {Float(1, 0, 100), Float(1, 50, 300)};
  layout.rightFloats = {Float(2, 0, 200.00005)};
  layout.DropFloatsAbove(200);
  ASSERT_EQ(layout.leftFloats.size(), 1u);
  EXPECT_EQ(layout.leftFloats[0].top, 200);
  EXPECT_TRUE(layout.rightFloats.empty());
  EXPECT_EQ(layout.floatFloor, 200);
}

TEST(LayoutResume, EachLevelConsumesOneNode) {
  QVEHTMLLayoutOptions opts;
  TestLayout root(&opts), child(&opts), grandchild(&opts);
  NodePair inner(QVE_TAG_P, 3, 5), outer(QVE_TAG_DIV, 0, 9);
  root.resumePath = {&inner.start, &outer.start};
  root.PassResumePath(&child);
  EXPECT_TRUE(root.resumePath.empty());
  ASSERT_EQ(child.resumePath.size(), 1u);
  EXPECT_EQ(child.resumePath[0], &inner.start);
  child.PassResumePath(&grandchild);
  EXPECT_TRUE(child.resumePath.empty());
  EXPECT_TRUE(grandchild.resumePath.empty());
}

TEST(LayoutGeometry, WritingModeOneTurnsBoxes) {
  QVEHTMLLayoutOptions opts;
  TestLayout layout(&opts);
  layout.contentBox = QV_BOX(0, 0, 600, 500);
  const QV_BOX b(10, 20, 30, 40);
  QV_BOX r = layout.ToElementBox(b);
  EXPECT_EQ(r.x0, 10);  // horizontal: unchanged
  layout.writingMode[0] = 1;
  r = layout.ToElementBox(b);
  EXPECT_EQ(r.x0, 460);
  EXPECT_EQ(r.y0, 10);
  EXPECT_EQ(r.x1, 480);
  EXPECT_EQ(r.y1, 30);
}

TEST(LayoutGeometry, CutAreaEdges) {
  QVEBoundary a;
  a.box = QV_BOX(10, 100, 90, 200);
  a.left = {{0, 0}, {20, 100}, {40, 300}};
  a.right = {{100, 0}, {100, 300}};
  QVECutAreaEdges(&a);
  ASSERT_GE(a.left.size(), 2u);
  EXPECT_NEAR(a.left.front().y, 100, 1e-9);
  EXPECT_NEAR(a.left.front().x, 20, 1e-9);
  EXPECT_NEAR(a.left.back().y, 200, 1e-9);
  EXPECT_NEAR(a.left.back().x, 30, 1e-9);
  for (const QVEBoundaryPoint& p : a.right) EXPECT_LE(p.x, 90);

  QVEBoundary noLeft;
  noLeft.box = QV_BOX(0, 0, 10, 10);
  noLeft.right = {{5, 0}, {5, 10}};
  QVECutAreaEdges(&noLeft);
  EXPECT_TRUE(noLeft.right.empty());

  QVEBoundary above;  // polylines end above the area: no span
  above.box = QV_BOX(0, 100, 10, 200);
  above.left = {{0, 0}, {0, 50}};
  above.right = {{10, 0}, {10, 50}};
  QVECutAreaEdges(&above);
  EXPECT_TRUE(above.left.empty());
  EXPECT_TRUE(above.right.empty());
}

TEST(LayoutPageBreaks, BeforeInsideAfter) {
  QVEHTMLLayoutOptions opts;
  TestLayout layout(&opts);
  NodePair n(QVE_TAG_P, 10, 20);
  layout.node = &n.start;
  layout.startPosition.atom = 10;
  layout.endPosition.atom = 100;
  layout.pendingMargin = 5;
  int32_t result = 1;

  n.style.pageBreakBefore = 2;
  EXPECT_TRUE(layout.CheckPageBreakBefore(&result));
  EXPECT_EQ(result, 2);
  EXPECT_EQ(layout.nextPosition.atom, 10);
  EXPECT_EQ(layout.stopNode, &n.start);
  EXPECT_EQ(layout.pendingMargin, 0);
  layout.referenceStart.atom = 10;  // the page just began here
  result = 1;
  EXPECT_FALSE(layout.CheckPageBreakBefore(&result));

  layout.referenceStart.atom = 0;
  n.style.pageBreakInside = 1;
  result = 1;
  EXPECT_FALSE(layout.CheckPageBreakInside(&result));
  result = 2;
  EXPECT_TRUE(layout.CheckPageBreakInside(&result));

  // "avoid" after: only a keep point
  n.style.pageBreakAfter = 1;
  layout.nextPosition.atom = 21;
  result = 1;
  EXPECT_FALSE(layout.CheckPageBreakAfter(&result));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(layout.hasKeepPoint, 1);
  EXPECT_EQ(layout.keepPosition.atom, 21);
  EXPECT_EQ(layout.keepNode, &n.end);

  n.style.pageBreakAfter = 2;
  result = 6;
  EXPECT_TRUE(layout.CheckPageBreakAfter(&result));
  EXPECT_EQ(result, 2);

  NodePair img(QVE_TAG_IMG, 10, 11);
  img.style.pageBreakBefore = 2;
  layout.node = &img.start;
  result = 1;
  EXPECT_FALSE(layout.CheckPageBreakBefore(&result));
}

TEST(LayoutRange, Cases) {
  QVEHTMLLayoutOptions opts;
  TestLayout layout(&opts);
  NodePair n(QVE_TAG_P, 0, 5);
  layout.node = &n.start;
  layout.contentArea.box = QV_BOX(0, 0, 100, 100);
  layout.startPosition.atom = 0;
  layout.endPosition.atom = 5;
  int32_t result = 0;
  EXPECT_TRUE(layout.CheckRange(&result));
  EXPECT_EQ(result, 1);

  layout.contentArea.box = QV_BOX(0, 100, 100, 100);  // no room
  EXPECT_FALSE(layout.CheckRange(&result));
  EXPECT_EQ(result, 2);
  n.style.height = Len(0, QVE_CSS_UNIT_PX);
  EXPECT_FALSE(layout.CheckRange(&result));
  EXPECT_EQ(result, 1);
  n.style.height = QVECSSLengthValue{};
  layout.firstPageTop = 1;  // never fits: skipped
  EXPECT_FALSE(layout.CheckRange(&result));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(layout.nextPosition.atom, 5);

  layout.firstPageTop = 0;
  layout.contentArea.box = QV_BOX(0, 0, 100, 100);
  layout.startPosition.atom = layout.endPosition.atom = 3;  // empty range
  EXPECT_FALSE(layout.CheckRange(&result));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(layout.nextPosition.atom, 3);
  NodePair emptyElement(QVE_TAG_P, 3, 3);
  layout.node = &emptyElement.start;
  EXPECT_TRUE(layout.CheckRange(&result));
}

TEST(LayoutInherit, ChildGetsStateAndAncestors) {
  QVEHTMLLayoutOptions opts;
  TestLayout parent(&opts), child(&opts);
  NodePair n(QVE_TAG_P, 2, 8);
  parent.contentArea.box = QV_BOX(1, 2, 3, 4);
  parent.leftFloats = {Float(1, 0, 10)};
  parent.pendingMargin = 7;
  parent.elementFlags = 255;
  parent.inheritedFlags[0] = 0;
  parent.InheritState(&child, &n.start, &n.end, n.start.position, n.end.position);
  EXPECT_EQ(child.node, &n.start);
  EXPECT_EQ(child.endPosition.atom, 8);
  EXPECT_EQ(child.contentArea.box.y1, 4);
  EXPECT_EQ(child.leftFloats.size(), 1u);
  EXPECT_EQ(child.pendingMargin, 7);
  EXPECT_EQ(child.elementFlags, 255);
  EXPECT_EQ(child.inheritedFlags[0], 1);  // not copied
  ASSERT_EQ(child.ancestors.size(), 1u);
  EXPECT_EQ(child.ancestors[0], &parent);
}

TEST(LayoutBorders, ResolveAndRotate) {
  QVEHTMLNodeStyle style;
  QVEStrokeRecord b[4];
  QVEResolveBorders(style, 16, 100, 1, b);
  EXPECT_EQ(b[0].style, -1);  // nothing set: nothing written
  style.borders.left.style = 4;
  style.borders.left.color = {0, {255, 1, 2, 3}};
  style.borders.left.width.kind = 3;
  style.borders.left.width.length = {2, QVE_CSS_UNIT_PX};
  QVEResolveBorders(style, 16, 100, 2, b);
  EXPECT_EQ(b[2].style, 4);
  EXPECT_EQ(b[2].width, 4);
  EXPECT_EQ(b[2].color.red, 1);
  QVERotateBorders(b);
  EXPECT_EQ(b[0].style, 4);  // new top = old left

  double r[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  QVERotateBorderRadii(r);
  const double wantR[8] = {7, 8, 1, 2, 3, 4, 5, 6};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r[i], wantR[i]) << i;
  double l[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  QVERotateBorderLengths(l);
  const double wantL[8] = {6, 5, 8, 7, 3, 4, 1, 2};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(l[i], wantL[i]) << i;
}

TEST(LayoutBorders, LengthsAndShadow) {
  QVEHTMLNodeStyle style;
  double l[8];
  QVEResolveBorderLengths(style, 16, 200, 100, 1, l);
  for (double v : l) EXPECT_EQ(v, -1.0);  // unset
  style.borderLengths.topRight = {10, QVE_CSS_UNIT_PERCENT};
  style.borderLengths.leftBottom = {10, QVE_CSS_UNIT_PERCENT};
  style.borderLengths.rightTop = {2, QVE_CSS_UNIT_EM};
  QVEResolveBorderLengths(style, 16, 200, 100, 1, l);
  EXPECT_EQ(l[1], 20);  // width base for the top and bottom sides
  EXPECT_EQ(l[5], 10);  // height base for the left and right sides
  EXPECT_EQ(l[6], 32);
  EXPECT_EQ(l[0], -1.0);

  QVEBoxShadowRecord shadow;
  shadow.blur = 9;
  QVEResolveBoxShadow(style, 16, 200, 1, &shadow);
  EXPECT_EQ(shadow.blur, 9);  // no length set: nothing written
  style.boxShadowH = Len(3, QVE_CSS_UNIT_PX);
  style.boxShadowV = Len(10, QVE_CSS_UNIT_PERCENT);
  style.boxShadowInset = 1;
  QVEResolveBoxShadow(style, 16, 200, 2, &shadow);
  EXPECT_EQ(shadow.inset, 1);
  EXPECT_EQ(shadow.offsetX, 6);
  EXPECT_EQ(shadow.offsetY, 20);
  EXPECT_EQ(shadow.blur, 0);
  EXPECT_EQ(shadow.color.alpha, 255);  // no colour given: the default stays
  EXPECT_EQ(shadow.color.red, 0);
  style.boxShadowColor.kind = 0;
  style.boxShadowColor.color = {128, 1, 2, 3};
  QVEResolveBoxShadow(style, 16, 200, 1, &shadow);
  EXPECT_EQ(shadow.color.alpha, 128);
  QVERotateBoxShadow(&shadow);
  EXPECT_EQ(shadow.offsetX, -20);
  EXPECT_EQ(shadow.offsetY, 3);
}

TEST(LayoutElements, OwnBlockBoxesAndDropping) {
  QVEHTMLLayoutOptions opts;
  QVEBlockEle root(QVE_ELE_BLOCK, nullptr, nullptr, nullptr, nullptr, 0);
  NodePair div(QVE_TAG_DIV, 3, 9);
  NodePair body(QVE_TAG_BODY, 0, 20);

  TestLayout none(&opts);
  none.node = &div.start;
  EXPECT_EQ(none.CreateOwnElement(QVE_ELE_BLOCK, 5), nullptr);  // no target

  TestLayout b(&opts, &root);
  b.node = &body.start;
  EXPECT_EQ(b.CreateOwnElement(QVE_ELE_BLOCK, 5), &root);  // the body is the target
  EXPECT_EQ(b.CreateBlockElement(5), &root);

  TestLayout d(&opts, &root);
  d.node = &div.start;
  d.startPosition = div.start.position;
  EXPECT_EQ(d.CreateBlockElement(5), &root);  // flag bit 0 clear
  d.elementFlags = 1;
  QVEPageXElement* own = d.CreateBlockElement(5);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(own, &root);
  EXPECT_EQ(own->GetKind(), QVE_ELE_BLOCK);
  EXPECT_EQ(static_cast<QVEBlockEle*>(own)->GetNodeCode(), 5);
  EXPECT_EQ(own->GetNode(), &div.start);
  EXPECT_EQ(own->GetBegin().atom, 3);
  EXPECT_EQ(d.CreateOwnElement(QVE_ELE_TEXT, 5), nullptr);  // not a block kind

  QVEBoundary area;
  area.box = QV_BOX(10, 20, 30, 40);
  area.left = {{10, 20}, {12, 40}};
  d.SetElementBoxes(own, area, area, QV_BOX(0, 0, 50, 50));
  EXPECT_EQ(own->GetBoundary().box.x0, 10);
  EXPECT_TRUE(own->GetBoundary().left.empty());
  d.writingMode[0] = 1;
  d.contentBox = QV_BOX(0, 0, 600, 500);
  d.SetElementBoxes(own, area, area, QV_BOX(0, 0, 50, 50));
  const QV_BOX& turned = own->GetBoundary().box;
  EXPECT_EQ(turned.x0, 460);
  EXPECT_EQ(turned.y0, 10);
  EXPECT_EQ(turned.x1, 480);
  EXPECT_EQ(turned.y1, 30);
  EXPECT_EQ(own->GetOuterBox().x0, 450);

  EXPECT_EQ(d.DropEmptyElement(&root), &root);  // never the target
  EXPECT_EQ(d.DropEmptyElement(own), nullptr);
  EXPECT_TRUE(root.GetOrderedChildren().empty());
  QVEPageXElement* kept = d.CreateBlockElement(5);
  kept->AddLineRecord(div.start.position, div.end.position, QV_BOX(0, 0, 1, 1));
  EXPECT_EQ(d.DropEmptyElement(kept), kept);
  d.RemoveElement(kept);
  EXPECT_TRUE(root.GetOrderedChildren().empty());
}

TEST(LayoutPositioning, AbsoluteAndRelative) {
  QVEHTMLLayoutOptions opts;
  int target = 0;
  TestLayout layout(&opts, &target);
  NodePair n(QVE_TAG_DIV, 0, 5);
  layout.node = &n.start;
  n.style.position = 1;
  n.style.right = Len(10, QVE_CSS_UNIT_PX);
  n.style.top = Len(50, QVE_CSS_UNIT_PERCENT);
  layout.containingBox = QV_BOX(0, 0, 400, 200);
  layout.contentArea.box = QV_BOX(0, 0, 300, 50);
  layout.ApplyPositioning();
  EXPECT_EQ(layout.dx, 90);   // 400 - 300 - 10
  EXPECT_EQ(layout.dy, 100);  // 50% of 200
  EXPECT_TRUE(layout.IsAbsolutelyPositioned());

  TestLayout rel(&opts, &target);
  rel.node = &n.start;
  n.style.position = 3;
  rel.contentOriginBox = QV_BOX(0, 0, 100, 100);
  rel.ApplyPositioning();
  EXPECT_EQ(rel.dx, -10);
  EXPECT_EQ(rel.dy, 50);
  EXPECT_TRUE(rel.IsPositioned());
  EXPECT_FALSE(rel.IsAbsolutelyPositioned());

  TestLayout none(&opts);  // no target element: nothing moves
  none.node = &n.start;
  none.ApplyPositioning();
  EXPECT_EQ(none.dx, 0);
}

TEST(LayoutPredicates, TablesOfCodes) {
  EXPECT_TRUE(QVEIsNoIndentNodeType(37));
  EXPECT_FALSE(QVEIsNoIndentNodeType(5));
  EXPECT_TRUE(QVEIsSpacedNodeType(15));
  EXPECT_FALSE(QVEIsSpacedNodeType(6));
  EXPECT_FALSE(QVEIsSkippedTag(QVE_TAG_P));
  EXPECT_FALSE(QVEIsSkippedTag(QVE_TAG_VIDEO));
  EXPECT_TRUE(QVEIsSkippedTag(QVE_TAG_B));
  const bool left[8] = {false, true, false, false, true, false, true, true};
  const bool right[8] = {false, false, false, true, false, true, true, true};
  const bool top[8] = {false, false, true, false, true, true, false, true};
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(QVESideSetHasLeft(c), left[c]) << c;
    EXPECT_EQ(QVESideSetHasRight(c), right[c]) << c;
    EXPECT_EQ(QVESideSetHasTop(c), top[c]) << c;
  }
  double v;
  int32_t u;
  QVEGetDefaultTagMargin(QVE_TAG_H3, &v, &u);
  EXPECT_EQ(v, 1.0);
  EXPECT_EQ(u, QVE_CSS_UNIT_EM);
  QVEGetDefaultTagMargin(QVE_TAG_HR, &v, &u);
  EXPECT_EQ(v, 0.5);
  QVEGetDefaultTagMargin(QVE_TAG_DIV, &v, &u);
  EXPECT_EQ(v, -1.0);
  EXPECT_EQ(u, QVE_CSS_UNIT_UNSET);
  EXPECT_EQ(QVEHTMLLayout::ClampResult(7), 3);
  EXPECT_EQ(QVEHTMLLayout::ClampResult(6), 6);
  EXPECT_EQ(QVEHTMLLayout::ClampResult(0), 3);
}

}  // namespace

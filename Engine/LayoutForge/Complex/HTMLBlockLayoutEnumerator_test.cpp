#include "Engine/LayoutForge/Complex/Header/HTMLBlockLayoutEnumerator.h"

#include <gtest/gtest.h>

namespace {

LG_HTMLITEM Item(double l, double t, double r, double b) {
  LG_HTMLITEM item;
  item.box[0] = l;
  item.box[1] = t;
  item.box[2] = r;
  item.box[3] = b;
  return item;
}

LG_HTMLLINE Line(int32_t items, double left, double right, double top, double bottom) {
  LG_HTMLLINE line;
  line.itemCount = items;
  line.left = left;
  line.right = right;
  line.top = top;
  line.bottom = bottom;
  line.baseline = bottom;
  return line;
}

TEST(HTMLBlockLayoutEnumeratorTest, WalksItems) {
  CHTMLBlockLayoutEnumerator e;
  EXPECT_FALSE(e.MoveNext());
  EXPECT_FALSE(e.MoveNextLine());
  for (int i = 0; i < 3; ++i) {
    LG_HTMLITEM item = Item(i, 0, i + 1, 1);
    item.position = 10 + i;
    e.AddItem(item);
  }
  e.Reset();
  LG_HTMLITEM got;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(e.MoveNext()) << i;
    e.GetCurrent(&got);
    EXPECT_EQ(got.position, 10 + i);
  }
  EXPECT_FALSE(e.MoveNext());
  EXPECT_FALSE(e.MoveNext());
  // Clear keeps nothing and rewinds.
  e.SetCount(3);
  e.Clear();
  EXPECT_EQ(e.GetItemCount(), 0);
  EXPECT_EQ(e.GetCount(), 0);
  EXPECT_FALSE(e.MoveNext());
}

TEST(HTMLBlockLayoutEnumeratorTest, WalksLines) {
  CHTMLBlockLayoutEnumerator e;
  for (int i = 0; i < 6; ++i) e.AddItem(Item(0, 0, 1, 1));
  e.AddLine(Line(2, 0, 50, 0, 10));
  e.AddLine(Line(3, 5, 80, 10, 20));
  e.AddLine(Line(1, 0, 30, 20, 34));
  e.Reset();
  ASSERT_TRUE(e.MoveNextLine());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(e.MoveNext());
  ASSERT_EQ(e.GetCurrentIndex(), 3);
  LG_HTMLLINE line;
  e.GetCurrentLine(&line);
  EXPECT_EQ(line.itemCount, 3);
  EXPECT_EQ(line.left, 5);
  ASSERT_TRUE(e.MoveNextLine());
  EXPECT_EQ(e.GetCurrentIndex(), 5);
  e.GetCurrentLine(&line);
  EXPECT_EQ(line.itemCount, 1);
  EXPECT_FALSE(e.MoveNextLine());
  EXPECT_EQ(e.GetLineCount(), 3);
  e.contentTop = 4;
  EXPECT_DOUBLE_EQ(e.GetContentHeight(), 30);
  EXPECT_DOUBLE_EQ(e.GetMaxLineWidth(), 75);
  // An index no line holds leaves the output alone.
  while (e.MoveNext()) {
  }
  line.itemCount = 99;
  e.GetCurrentLine(&line);
  EXPECT_EQ(line.itemCount, 99);

  CHTMLBlockLayoutEnumerator empty;
  EXPECT_EQ(empty.GetContentHeight(), 0);
  EXPECT_EQ(empty.GetMaxLineWidth(), 0);
}

TEST(HTMLBlockLayoutEnumeratorTest, ExtentStartsAtTheFirstRecord) {
  CHTMLBlockLayoutEnumerator e;
  double x[4];
  e.AddItem(Item(10, 10, 10, 30));  // empty, yet the first
  e.GetExtent(x);
  EXPECT_EQ(x[0], 10);
  EXPECT_EQ(x[2], 10);
  e.AddItem(Item(0, 0, 0, 100));  // zero width: no change
  e.GetExtent(x);
  EXPECT_EQ(x[1], 10);
  EXPECT_EQ(x[3], 30);
  e.AddLine(Line(1, 5, 50, 0, 40));
  e.GetExtent(x);
  EXPECT_EQ(x[0], 5);
  EXPECT_EQ(x[1], 0);
  EXPECT_EQ(x[2], 50);
  EXPECT_EQ(x[3], 40);
}

TEST(HTMLBlockLayoutEnumeratorTest, RotationOfTheTransform) {
  struct Case {
    double m[6];
    int32_t rotation;
  } cases[] = {{{1, 0, 0, 1, 0, 0}, 0},
               {{0, 1, -1, 0, 100, 0}, 90},
               {{-1, 0, 0, -1, 0, 0}, 180},
               {{0, -1, 1, 0, 0, 0}, 270},
               {{0, 0, 0, 0, 0, 0}, 270}};
  CHTMLBlockLayoutEnumerator e;
  for (const Case& c : cases) {
    e.SetTransform(c.m);
    EXPECT_EQ(e.GetRotation(), c.rotation);
  }
  const double vertical[6] = {0, 1, -1, 0, 100, 0};
  e.SetTransform(vertical);
  double got[6];
  e.GetTransform(got);
  EXPECT_EQ(got[4], 100);
  struct Turn {
    int32_t orientation;
    double m[6];
  } turns[] = {{1, {1, 0, 0, 1, 0, 0}},
               {0, {0, -1, 1, 0, 0, 0}},
               {2, {0, 1, -1, 0, 0, 0}},
               {3, {-1, 0, 0, -1, 0, 0}},
               {7, {0, -1, 1, 0, 0, 0}}};
  for (const Turn& t : turns) {
    e.GetRotationTransform(t.orientation, got);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], t.m[i]) << t.orientation << " " << i;
  }
}

}  // namespace

#include "Engine/LayoutForge/Complex/Header/ComplexBlockLayoutEnumerator.h"

#include <gtest/gtest.h>

#include "Engine/LayoutForge/TestSupport/ExactMetricsFont.h"

namespace {

LG_LAYOUTITEM Item(int32_t c, double left, double right, bool inserted = false) {
  LG_LAYOUTITEM item;
  item.character = c;
  item.fontKind = LG_FONTREF_PATH;
  item.fontFamily = L"cjk";
  item.fontSize = 10;
  item.inserted = inserted ? 1 : 0;
  item.box[0] = left;
  item.box[1] = 0;
  item.box[2] = right;
  item.box[3] = 10;
  return item;
}

LG_LAYOUTLINE Line(int32_t firstAtom, int32_t firstItem, int32_t atoms, int32_t items, double y) {
  LG_LAYOUTLINE line;
  line.firstAtom = firstAtom;
  line.firstItem = firstItem;
  line.atomCount = atoms;
  line.itemCount = items;
  line.left = 0;
  line.right = 20;
  line.baseline = y + 8;
  line.ascent = 8;
  line.descent = -2;
  return line;
}

TEST(ComplexEnumeratorTest, FreshEnumerator) {
  CComplexBlockLayoutEnumerator e;
  EXPECT_FALSE(e.MoveNext());
  EXPECT_EQ(e.GetCount(), 0);
  double m[6];
  e.GetTransform(m);
  EXPECT_EQ(std::vector<double>(m, m + 6), (std::vector<double>{1, 0, 0, 1, 0, 0}));
  EXPECT_FALSE(e.MoveNextLine());
  LG_LAYOUTLINE line;
  line.atomCount = 77;
  e.GetCurrentLine(&line);
  EXPECT_EQ(line.atomCount, 77);
}

TEST(ComplexEnumeratorTest, WalksItemsAndAtoms) {
  CComplexBlockLayoutEnumerator e;
  e.AddLine(Line(0, 0, 2, 2, 0));
  e.AddItem(Item('a', 0, 5));
  e.AddItem(Item('b', 5, 10));
  e.AddAtoms(2);
  EXPECT_EQ(e.GetCount(), 2);
  e.Reset();
  LG_LAYOUTITEM item;
  ASSERT_TRUE(e.MoveNext());
  e.GetCurrent(&item);
  EXPECT_EQ(item.character, 'a');
  EXPECT_EQ(e.GetCurrentAtom(), 0);
  ASSERT_TRUE(e.MoveNext());
  e.GetCurrent(&item);
  EXPECT_EQ(item.character, 'b');
  EXPECT_EQ(e.GetCurrentAtom(), 1);
  EXPECT_FALSE(e.MoveNext());
  e.Clear();
  EXPECT_EQ(e.GetCount(), 0);
  EXPECT_EQ(e.GetItemCount(), 0);
}

// "hy-" on one line, "phen" on the next: the hyphen stands for no atom.
TEST(ComplexEnumeratorTest, InsertedHyphenAndLines) {
  CComplexBlockLayoutEnumerator e;
  e.AddLine(Line(0, 0, 2, 3, 0));
  e.AddItem(Item('h', 0, 5));
  e.AddItem(Item('y', 5, 10));
  e.AddItem(Item('-', 10, 12, true));
  e.AddLine(Line(2, 3, 4, 4, 10));
  for (int i = 0; i < 4; ++i) e.AddItem(Item("phen"[i], 5.0 * i, 5.0 * i + 5));
  e.Reset();
  std::vector<int32_t> atoms;
  while (e.MoveNext()) atoms.push_back(e.GetCurrentAtom());
  EXPECT_EQ(atoms, (std::vector<int32_t>{0, 1, 1, 2, 3, 4, 5}));

  e.Reset();
  ASSERT_TRUE(e.MoveNextLine());  // the first line, first item
  LG_LAYOUTLINE line;
  e.GetCurrentLine(&line);
  EXPECT_EQ(line.firstAtom, 0);
  ASSERT_TRUE(e.MoveNextLine());
  e.GetCurrentLine(&line);
  EXPECT_EQ(line.firstAtom, 2);
  EXPECT_EQ(e.GetCurrentAtom(), 2);
  LG_LAYOUTITEM item;
  e.GetCurrent(&item);
  EXPECT_EQ(item.character, 'p');
  EXPECT_FALSE(e.MoveNextLine());
}

TEST(ComplexEnumeratorTest, ExtentIgnoresEmptyBoxes) {
  CComplexBlockLayoutEnumerator e;
  e.AddItem(Item('a', 3, 8));
  e.AddItem(Item(' ', 40, 40));  // zero width
  double x[4];
  e.GetExtent(x);
  EXPECT_EQ(std::vector<double>(x, x + 4), (std::vector<double>{3, 0, 8, 10}));
  e.AddLine(Line(0, 0, 2, 2, 20));
  e.GetExtent(x);
  EXPECT_EQ(std::vector<double>(x, x + 4), (std::vector<double>{0, 0, 20, 30}));
}

TEST(ComplexEnumeratorTest, RenderCurrentGlyph) {
  ExactMetricsFont font;
  CComplexBlockLayoutEnumerator e;
  LG_GLYPH_BITMAP bitmap{};
  int32_t x = 0, y = 0;
  e.AddItem(Item('a', 0, 5));
  LG_LAYOUTITEM border = Item(0x7684, 5, 6);
  border.kind = LG_ITEM_BOX_BORDER;
  e.AddItem(border);
  LG_LAYOUTITEM turned = Item(0x4E2D, 6, 16);
  turned.rotated[0] = turned.rotated[1] = 1;
  e.AddItem(turned);
  e.Reset();
  ASSERT_TRUE(e.MoveNext());
  EXPECT_FALSE(e.RenderCurrentGlyph(&bitmap, &x, &y));  // no engine yet
  e.SetFontEngine(&font);
  EXPECT_FALSE(e.RenderCurrentGlyph(nullptr, &x, &y));
  ASSERT_TRUE(e.RenderCurrentGlyph(&bitmap, &x, &y));
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, -7);
  ASSERT_TRUE(e.MoveNext());
  EXPECT_FALSE(e.RenderCurrentGlyph(&bitmap, &x, &y));  // kind 16
  ASSERT_TRUE(e.MoveNext());
  ASSERT_TRUE(e.RenderCurrentGlyph(&bitmap, &x, &y));
  EXPECT_EQ(font.rendered, (std::vector<uint32_t>{'a', 0x4E2D}));
  EXPECT_EQ(font.turned, (std::vector<bool>{false, true}));
}

}  // namespace

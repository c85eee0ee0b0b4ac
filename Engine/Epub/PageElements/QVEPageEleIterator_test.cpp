// The element cursor through its typed iterators: reads before the first
// move, text moves over inserted hyphens and between lines, plain moves at
// the end of the list, object moves, and the iterators a root block hands
// out over its leaves.
#include <gtest/gtest.h>

#include <memory>

#include "Engine/Epub/PageElements/Header/QVEPageEleIterator.h"
#include "Engine/Epub/PageElements/PageElementsTestUtil.h"
#include "Engine/Epub/PageElements/QVEPageQueryTestUtil.h"

using querytest::At;
using querytest::FakeContainer;
using querytest::FakeObject;

namespace {

int32_t CurrentChar(IQVETextIterator* it) {
  QVE_BOX_INFO info;
  return it->GetCurrentBoxInfo(&info) == 0 ? info.value : -1;
}

TEST(PageEleIterator, ReadsBeforeTheFirstMoveAnswerForTheFirstElement) {
  querytest::Page page;
  page.Glyph('a', 0, 0, At(0, 7));
  page.Add(std::make_unique<FakeObject>(QVE_ELE_FOOTNOTE, QV_BOX(10, 0, 18, 12), At(0, 8)));
  QVEHitableObjIterator objects(page.list, 0);
  EXPECT_EQ(objects.GetCurrentType(), QVE_ELE_TEXT);
  EXPECT_EQ(objects.GetCurrentPosition(), At(0, 7));
  EXPECT_EQ(objects.GetCurrentBoundary().x1, 10);
  QVEInputIterator inputs(page.list, 0);
  EXPECT_EQ(inputs.GetCurrentFontSize(), 20);
  EXPECT_EQ(inputs.GetCurrentFontFile(), nullptr);  // the glyph has no font engine
  QVETextIterator text(page.list, 0);
  EXPECT_EQ(CurrentChar(&text), 'a');
  QVEFootnoteIterator notes(page.list, 0);
  QVE_FOOTNOTE_INFO note;
  EXPECT_EQ(notes.GetCurrentFootnoteInfo(&note), 1);  // not on a mark yet
  ASSERT_TRUE(notes.MoveToNext());
  ASSERT_EQ(notes.GetCurrentFootnoteInfo(&note), 0);
  EXPECT_EQ(note.pictureData, nullptr);
  notes.FreeFootnoteInfo(&note);
  EXPECT_EQ(note.note, nullptr);
}

TEST(PageEleIterator, PageWithoutTextMakesEveryTextMoveFalse) {
  querytest::Page page;
  page.Add(std::make_unique<FakeObject>(QVE_ELE_IMAGE, QV_BOX(0, 0, 40, 30), At(0, 1)));
  page.Add(std::make_unique<FakeObject>(QVE_ELE_FORMULA, QV_BOX(0, 40, 40, 60), At(0, 2)));
  QVETextIterator text(page.list, 0);
  EXPECT_FALSE(text.MoveToNext());
  EXPECT_FALSE(text.MoveToPrev());
  EXPECT_FALSE(text.MoveToNextLine());
  EXPECT_FALSE(text.MoveToPrevLine());
  QVE_BOX_INFO info;
  info.value = 9;
  info.box.x1 = 9;
  EXPECT_EQ(text.GetCurrentBoxInfo(&info), 1);
  EXPECT_EQ(info.value, 0);
  EXPECT_EQ(info.box.x1, 0);
  EXPECT_EQ(text.GetCurrentBoxInfo(nullptr), 6);
  std::vector<QVEPageElement*> none;
  QVETextIterator empty(none, 0);
  EXPECT_FALSE(empty.MoveToNext());
  QVEHitableObjIterator objects(none, 0);
  EXPECT_FALSE(objects.MoveToNext());
  EXPECT_FALSE(objects.MoveToLast());
  EXPECT_EQ(objects.GetCurrentType(), 0);
}

TEST(PageEleIterator, InsertedHyphenIsSteppedOverBothWays) {
  // "ab-" | "cd": the hyphen stands at the position of the c after it.
  querytest::Page page;
  page.Glyph('a', 0, 0, At(0, 1));
  page.Glyph('b', 10, 0, At(0, 2));
  page.Glyph('-', 20, 0, At(0, 3));
  page.Glyph('c', 0, 30, At(0, 3));
  page.Glyph('d', 10, 30, At(0, 4));
  QVETextIterator text(page.list, 0);
  std::wstring seen;
  while (text.MoveToNext()) seen += static_cast<wchar_t>(CurrentChar(&text));
  EXPECT_EQ(seen, L"abcd");
  seen.clear();
  while (text.MoveToPrev()) seen += static_cast<wchar_t>(CurrentChar(&text));
  EXPECT_EQ(seen, L"cba");
  QVEHitableObjIterator objects(page.list, 0);
  seen.clear();
  while (objects.MoveToNext()) {
    QVE_BOX_INFO info;
    objects.GetCurrentBoxInfo(&info);
    seen += static_cast<wchar_t>(info.value);
  }
  EXPECT_EQ(seen, L"abcd");
}

TEST(PageEleIterator, LineMovesKeepTheColumn) {
  for (bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    querytest::Page page;
    page.vertical = vertical;
    page.Line(L"abcdefgh", 0, 0, 0, 1);
    page.Line(L"ij", 1, 0, 0, 9);
    page.Line(L"klmnopqr", 2, 0, 0, 11);
    QVETextIterator text(page.list, vertical ? (1ull | (0ull << 32)) : 0);
    ASSERT_TRUE(text.MoveToNext());
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(text.MoveToNext());
    EXPECT_EQ(CurrentChar(&text), 'f');
    // Into a short line: its last character; on into a long one: under f.
    ASSERT_TRUE(text.MoveToNextLine());
    EXPECT_EQ(CurrentChar(&text), 'j');
    ASSERT_TRUE(text.MoveToNextLine());
    EXPECT_EQ(CurrentChar(&text), 'p');
    EXPECT_FALSE(text.MoveToNextLine());
    EXPECT_EQ(CurrentChar(&text), 'p');
    ASSERT_TRUE(text.MoveToPrevLine());
    EXPECT_EQ(CurrentChar(&text), 'j');
    ASSERT_TRUE(text.MoveToPrevLine());
    EXPECT_EQ(CurrentChar(&text), 'f');
    EXPECT_FALSE(text.MoveToPrevLine());
    // A horizontal move sets a new column.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(text.MoveToPrev());
    EXPECT_EQ(CurrentChar(&text), 'a');
    ASSERT_TRUE(text.MoveToNextLine());
    EXPECT_EQ(CurrentChar(&text), 'i');
    ASSERT_TRUE(text.MoveToNextLine());
    EXPECT_EQ(CurrentChar(&text), 'k');
  }
}

TEST(PageEleIterator, PlainMovesStopAtTheEnd) {
  querytest::Page page;
  page.Add(std::make_unique<FakeObject>(QVE_ELE_FOOTNOTE, QV_BOX(0, 0, 8, 8), At(0, 1)));
  page.Glyph('a', 10, 0, At(0, 2));
  page.Add(std::make_unique<FakeObject>(QVE_ELE_FOOTNOTE, QV_BOX(20, 0, 28, 8), At(0, 3)));
  page.Glyph('b', 30, 0, At(0, 4));
  QVEFootnoteIterator notes(page.list, 0);
  ASSERT_TRUE(notes.MoveToNext());
  EXPECT_EQ(notes.GetCurrentPosition(), At(0, 1));
  ASSERT_TRUE(notes.MoveToNext());
  EXPECT_EQ(notes.GetCurrentPosition(), At(0, 3));
  EXPECT_FALSE(notes.MoveToNext());
  EXPECT_FALSE(notes.MoveToNext());
  EXPECT_EQ(notes.GetCurrentPosition(), At(0, 3));
  // A set with no member in the list.
  QVEMediaIterator media(page.list, 0);
  EXPECT_FALSE(media.MoveToNext());
  QVE_HITTEST_OBJECT_INFO info;
  EXPECT_EQ(media.GetCurrentMediaInfo(&info), 1);
  QVEImageIterator images(page.list, 0);
  EXPECT_FALSE(images.MoveToNext());
  EXPECT_EQ(images.GetCurrentImagePath(), nullptr);
  int32_t w = 7, h = 7;
  EXPECT_EQ(images.GetCurrentImageSize(&w, &h), 1);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(images.GetCurrentImageSize(&w, nullptr), 6);
}

TEST(PageEleIterator, ImageReadsComeFromTheImagesRecord) {
  querytest::Page page;
  page.Glyph('a', 0, 0, At(0, 1));
  page.Add(std::make_unique<FakeObject>(QVE_ELE_IMAGE, QV_BOX(10, 0, 50, 30), At(0, 2), 2));
  QVEImageIterator images(page.list, 0);
  ASSERT_TRUE(images.MoveToNext());
  EXPECT_EQ(images.GetCurrentType(), QVE_ELE_IMAGE);
  EXPECT_EQ(images.GetCurrentPosition(), At(0, 2));
  int32_t w = 0, h = 0;
  ASSERT_EQ(images.GetCurrentImageSize(&w, &h), 0);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  wchar_t* path = images.GetCurrentImagePath();
  EXPECT_STREQ(path, L"images/a.png");
  images.FreeString(path);
  QVE_HITTEST_OBJECT_INFO info;
  ASSERT_EQ(images.GetCurrentImageInfo(&info), 0);
  EXPECT_NE(info.data, nullptr);
  images.FreeImageInfo(&info);
  EXPECT_EQ(info.data, nullptr);
  QVEHitableObjIterator objects(page.list, 0);
  ASSERT_TRUE(objects.MoveToLast());
  EXPECT_TRUE(objects.IsCurrentActive());
  ASSERT_EQ(objects.GetCurrentObjectInfo(&info), 0);
  objects.FreeObjectInfo(&info);
  EXPECT_EQ(objects.CreateExerciseImpl(), nullptr);
}

TEST(PageEleIterator, ObjectLinesSkipInactiveObjects) {
  // "ab" then an inactive image on the same row, then "cd" below.
  querytest::Page page;
  page.Line(L"ab", 0, 0, 0, 1);
  page.Add(std::make_unique<FakeObject>(QVE_ELE_IMAGE, QV_BOX(20, 0, 40, 25), At(0, 3)));
  page.Line(L"cd", 1, 0, 0, 4);
  QVEHitableObjIterator objects(page.list, 0);
  ASSERT_TRUE(objects.MoveToNext());
  ASSERT_TRUE(objects.MoveToNext());
  ASSERT_TRUE(objects.MoveToNext());
  EXPECT_EQ(objects.GetCurrentType(), QVE_ELE_IMAGE);
  EXPECT_FALSE(objects.IsCurrentActive());
  // The inactive image never shares a line with what follows it.
  ASSERT_TRUE(objects.MoveToNextLine());
  EXPECT_EQ(objects.GetCurrentPosition(), At(0, 5));
  ASSERT_TRUE(objects.MoveToPrevLine());
  EXPECT_EQ(objects.GetCurrentType(), QVE_ELE_IMAGE);
  ASSERT_TRUE(objects.MoveToLast());
  EXPECT_EQ(objects.GetCurrentPosition(), At(0, 5));
  EXPECT_FALSE(objects.MoveToNext());
}

TEST(PageEleIterator, TableOnTheObjectIteratorGivesItsBeginPosition) {
  QVEHTMLStructureDoc doc(0);
  querytest::Page page;
  page.Glyph('a', 0, 0, At(0, 1));
  auto* table = page.Add(std::make_unique<FakeContainer>(QVE_ELE_TABLE, 1, &doc, nullptr, nullptr));
  table->SetBegin(At(0, 2));
  table->SetEnd(At(0, 9));
  QVEHitableObjIterator objects(page.list, 0);
  ASSERT_TRUE(objects.MoveToNext());
  ASSERT_TRUE(objects.MoveToNext());
  EXPECT_EQ(objects.GetCurrentType(), QVE_ELE_TABLE);
  EXPECT_EQ(objects.GetCurrentPosition(), At(0, 2));
  QVE_TABLE_INFO info;
  ASSERT_EQ(objects.GetCurrentTableInfo(&info), 0);
  EXPECT_EQ(info.tableType, 1);
  EXPECT_EQ(info.renderer, nullptr);  // no page maker
  objects.FreeTableInfo(&info);
  QVE_PREBLOCK_INFO pre;
  EXPECT_EQ(objects.GetCurrentPreBlockInfo(&pre), 1);
  QVEPreBlockIterator blocks(page.list, 0);
  QV_FLOWPOSITION b, e;
  EXPECT_EQ(blocks.GetCurrentRange(&b, &e), 1);  // on the glyph
}

// A root block as the layouts fill it: its leaves feed every iterator, its
// accessor every query; all are released before the block.
TEST(PageEleIterator, RootBlockHandsOutIteratorsAndQueries) {
  QVEHTMLStructureDoc doc(0);
  const int32_t a = querytest::AddParagraph(&doc, L"one two");
  pagetest::BoxFontEngine engine;
  QVEBlockEle root(QVE_ELE_BLOCK, &doc, nullptr, nullptr, &engine, 0);
  QVEBoundary boundary;
  boundary.box = QV_BOX(0, 0, 200, 100);
  root.SetBoundary(boundary);
  const wchar_t* text = L"one two";
  for (int i = 0; i < 7; ++i) {
    const int line = i < 4 ? 0 : 1;
    const double x = (line == 0 ? i : i - 4) * 10.0;
    LG_LAYOUTITEM item = pagetest::GlyphItem(text[i], x, line * 30 + 20, 20);
    item.box[1] = line * 30;
    item.box[2] = x + 10;
    item.box[3] = line * 30 + 25;
    ASSERT_NE(root.AddText(item, nullptr, At(0, a + i), QVEPagePoint{}, 1), nullptr);
  }
  root.AddLineRecord(At(0, a), At(0, a + 4), QV_BOX(0, 0, 40, 25));
  root.AddLineRecord(At(0, a + 4), At(0, a + 7), QV_BOX(0, 30, 30, 55));

  std::vector<QV_BOX> rects;
  ASSERT_EQ(root.GetTextRects(At(0, a), At(0, a + 7), 0, &rects), 0);
  EXPECT_EQ(rects.size(), 2u);
  QV_FLOWPOSITION b, e;
  ASSERT_EQ(root.HitTestText({15, 40}, 1, &b, &e), 0);
  EXPECT_EQ(b, At(0, a + 4));
  ASSERT_EQ(root.GetTextRangeByPoints({1, 10}, {29, 40}, 1, &b, &e), 0);
  EXPECT_EQ(b, At(0, a));
  EXPECT_EQ(e, At(0, a + 7));

  IQVETextIterator* it = root.CreateTextIterator();
  int visited = 0;
  QV_FLOWPOSITION last;
  while (it->MoveToNext()) {
    QVE_BOX_INFO info;
    ASSERT_EQ(it->GetCurrentBoxInfo(&info), 0);
    if (visited++) {
      EXPECT_TRUE(last < info.position);
    }
    last = info.position;
  }
  EXPECT_EQ(visited, 7);
  QVEBlockEle::DestroyTextIterator(it);
  QVEBlockEle::DestroyFootnoteIterator(root.CreateFootnoteIterator());
  QVEBlockEle::DestroyImageIterator(root.CreateImageIterator());
  QVEBlockEle::DestroyMediaIterator(root.CreateMediaIterator());
  QVEBlockEle::DestroyInputIterator(root.CreateInputIterator());
  QVEBlockEle::DestroyGalleryIterator(root.CreateGalleryIterator());
  QVEBlockEle::DestroyPreBlockIterator(root.CreatePreBlockIterator());
  QVEBlockEle::DestroyImgBlockIterator(root.CreateImgBlockIterator());
  QVEBlockEle::DestroyTableIterator(root.CreateTableIterator());
  IQVEExerciseIterator* exercises = root.CreateExerciseIterator();
  EXPECT_FALSE(exercises->MoveToNext());
  EXPECT_EQ(exercises->CreateCurrentExerciseImpl(), nullptr);
  QVEBlockEle::DestroyExerciseIterator(exercises);
  IQVEHitableObjIterator* objects = root.CreateHitableObjIterator();
  EXPECT_TRUE(objects->MoveToLast());
  QVEBlockEle::DestroyHitableObjIterator(objects);
  QVEBlockEle::DestroyTextIterator(nullptr);

  // ClearLayout drops the accessor with the children.
  root.ClearLayout();
  rects.clear();
  EXPECT_EQ(root.GetTextRects(At(0, a), At(0, a + 7), 0, &rects), 0);
  EXPECT_TRUE(rects.empty());
  EXPECT_EQ(root.HitTestText({15, 40}, 1, &b, &e), 1);
}

}  // namespace

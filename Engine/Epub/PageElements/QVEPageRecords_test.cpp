// The object, link, footnote, pre-block, image-block and table queries and
// the records they fill: what each fill sets, what each Free releases, and
// that every record is released before the elements it came from.
#include <gtest/gtest.h>

#include <cwchar>
#include <memory>

#include "Engine/Epub/PageElements/Header/QVEPageEleIterator.h"
#include "Engine/Epub/PageElements/PageElementsTestUtil.h"
#include "Engine/Epub/PageElements/QVEPageQueryTestUtil.h"

using querytest::At;
using querytest::FakeContainer;
using querytest::FakeObject;

namespace {

// Node pages are counted; the releaser deletes them, so a page left in a
// record shows up as a leak.
int g_livePages = 0;

class PageRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QVEPageXElement::SetNodePageMaker([](const QVENodePageRequest&) {
      ++g_livePages;
      return reinterpret_cast<QVEFlexPage*>(new char[8]);
    });
    QVEPageXElement::SetNodePageReleaser([](QVEFlexPage* page) {
      --g_livePages;
      delete[] reinterpret_cast<char*>(page);
    });
    node_.position = At(0, 40);
  }
  void TearDown() override {
    QVEPageXElement::SetNodePageMaker(nullptr);
    QVEPageXElement::SetNodePageReleaser(nullptr);
    EXPECT_EQ(g_livePages, 0);
  }
  // A container of a kind and type over the box, with a node to show.
  FakeContainer* Container(int32_t kind, int32_t type, const QV_BOX& box) {
    auto c = std::make_unique<FakeContainer>(kind, type, &doc_, &engine_,
                                             [](const UnicodeString&, IQvStream**) { return 1; });
    QVEBoundary b;
    b.box = box;
    c->SetBoundary(b);
    c->SetBegin(At(0, 40));
    c->SetEnd(At(0, 50));
    c->SetNode(&node_);
    return page_.Add(std::move(c));
  }
  QVEPageContent Content() { return QVEPageContent(page_.list, page_.lines, &doc_, 0, 0); }

  QVEHTMLStructureDoc doc_{0};
  QVEHTMLStructureNode node_;
  pagetest::BoxFontEngine engine_;
  querytest::Page page_;
};

TEST_F(PageRecordsTest, FreeingNullZeroedAndPartlyFilledRecords) {
  QVEPageContent::FreeHitTestObject(nullptr);
  QVEPageContent::FreeLinkInfo(nullptr);
  QVEPageContent::FreeFootnoteInfo(nullptr);
  QVEPageContent::FreePreBlockInfo(nullptr);
  QVEPageContent::FreeImageBlockInfo(nullptr);
  QVEPageContent::FreeTableInfo(nullptr);
  QVEPageContent::FreeMediaDetails(nullptr);
  for (int32_t kind : {0, 2, 4, 5, 13, 14, 12}) {
    QVE_HITTEST_OBJECT_INFO zero;
    zero.kind = kind;
    QVEPageContent::FreeHitTestObject(&zero);
  }
  QVE_LINK_INFO link;
  link.linkKind = 1;
  QVEPageContent::FreeLinkInfo(&link);
  QVE_FOOTNOTE_INFO note;
  QVEPageContent::FreeFootnoteInfo(&note);
  QVE_PREBLOCK_INFO pre;
  QVEPageContent::FreePreBlockInfo(&pre);
  QVE_TABLE_INFO table;
  QVEPageContent::FreeTableInfo(&table);
  QVE_IMAGEBLOCK_INFO block;
  QVEPageContent::FreeImageBlockInfo(&block);

  // A kind-4 record owns only its note text; the rest stays as it was.
  QVE_HITTEST_OBJECT_INFO mark;
  mark.kind = QVE_ELE_FOOTNOTE;
  mark.box = QV_BOX(1, 2, 3, 4);
  mark.data = querytest::Wide(L"note");
  QVEPageContent::FreeHitTestObject(&mark);
  EXPECT_EQ(mark.data, nullptr);
  EXPECT_EQ(mark.kind, QVE_ELE_FOOTNOTE);
  EXPECT_EQ(mark.box.x1, 3);

  // Media details half built: one source with a path and no resource, a
  // poster without bytes.
  QVE_HITTEST_OBJECT_INFO media;
  media.kind = QVE_ELE_VIDEO;
  auto* details = new QVE_MEDIA_DETAILS();
  details->sources = new QVE_MEDIA_SOURCE[2]();
  details->sourceCount = 2;
  details->sources[0].path = querytest::Wide(L"a.mp4");
  details->title = querytest::Wide(L"clip");
  details->poster = new QVEResourceData();
  media.data = details;
  QVEPageContent::FreeHitTestObject(&media);
  EXPECT_EQ(media.kind, 0);
  EXPECT_EQ(media.data, nullptr);
}

TEST_F(PageRecordsTest, ObjectUnderAPoint) {
  auto* image = page_.Add(std::make_unique<FakeObject>(QVE_ELE_IMAGE, QV_BOX(0, 0, 40, 30), At(0, 3)));
  page_.Add(std::make_unique<FakeObject>(QVE_ELE_FORMULA, QV_BOX(50, 0, 60, 30), At(0, 4)));
  // A glyph drawn over the image's right part hides it there.
  page_.Glyph('x', 30, 0, At(0, 5));
  QVEPageContent content = Content();

  QVE_HITTEST_OBJECT_INFO info;
  ASSERT_EQ(content.HitTestObject({10, 10}, &info), 0);
  EXPECT_EQ(info.kind, QVE_ELE_IMAGE);
  EXPECT_NE(info.data, nullptr);
  QVEPageContent::FreeHitTestObject(&info);
  EXPECT_EQ(info.data, nullptr);
  EXPECT_EQ(info.imagePath, nullptr);

  EXPECT_EQ(content.HitTestObject({35, 10}, &info), 1);
  EXPECT_EQ(content.HitTestObject({100, 10}, &info), 1);
  EXPECT_EQ(content.HitTestObject({10, 10}, nullptr), 6);

  ASSERT_EQ(content.HitTestObject({55, 10}, &info), 0);
  EXPECT_EQ(info.kind, QVE_ELE_FORMULA);
  EXPECT_EQ(info.begin, At(0, 4));
  EXPECT_EQ(info.end, At(0, 5));

  // Unreadable bytes: the code, with what was set before the read.
  image->unreadable = true;
  ASSERT_EQ(content.HitTestObject({10, 10}, &info), 2601);
  EXPECT_EQ(info.kind, QVE_ELE_IMAGE);
  EXPECT_EQ(info.box.x1, 40);
  EXPECT_EQ(info.begin, At(0, 3));
  EXPECT_EQ(info.end, At(0, 4));
  EXPECT_EQ(info.pixelWidth, 40);
  EXPECT_EQ(info.data, nullptr);
  QVEPageContent::FreeHitTestObject(&info);
  EXPECT_EQ(info.kind, 0);
}

TEST_F(PageRecordsTest, FootnoteRecordWithoutItsPicture) {
  page_.Glyph('a', 0, 0, At(0, 1));
  page_.Add(std::make_unique<FakeObject>(QVE_ELE_FOOTNOTE, QV_BOX(10, 0, 18, 12), At(0, 2)));
  QVEPageContent content = Content();
  QVE_FOOTNOTE_INFO info;
  ASSERT_EQ(content.HitTestFootnote({12, 5}, &info), 0);
  EXPECT_STREQ(info.note, L"note text");
  EXPECT_EQ(info.pictureData, nullptr);
  EXPECT_EQ(info.picturePath, nullptr);
  EXPECT_EQ(info.box.x1, 18);
  QVEPageContent::FreeFootnoteInfo(&info);
  EXPECT_EQ(info.note, nullptr);
  EXPECT_EQ(content.HitTestFootnote({3, 5}, &info), 1);
  EXPECT_EQ(content.HitTestFootnote({12, 5}, nullptr), 6);
  // As an object the mark hands its note text only.
  QVE_HITTEST_OBJECT_INFO object;
  ASSERT_EQ(content.HitTestObject({12, 5}, &object), 0);
  EXPECT_EQ(object.kind, QVE_ELE_FOOTNOTE);
  EXPECT_STREQ(static_cast<wchar_t*>(object.data), L"note");
  QVEPageContent::FreeHitTestObject(&object);
}

TEST_F(PageRecordsTest, TablesPreBlocksAndImageBlocks) {
  Container(QVE_ELE_TABLE, 0, QV_BOX(0, 0, 100, 50));
  Container(QVE_ELE_TABLE, 2, QV_BOX(0, 60, 120, 100));
  FakeContainer* pre = Container(QVE_ELE_PREBLOCK, 0, QV_BOX(0, 110, 100, 150));
  QVEBoundary inner;
  inner.box = QV_BOX(10, 115, 70, 145);
  pre->SetContentBoundary(inner);
  FakeContainer* callouts = Container(QVE_ELE_IMGBLOCK, 5, QV_BOX(0, 160, 100, 200));
  callouts->baseImage = QV_BOX(0, 160, 50, 200);
  QVEPageContent content = Content();

  // A plain table is no target of the table query: the record stays zero.
  QVE_TABLE_INFO table;
  table.tableType = 9;
  EXPECT_EQ(content.HitTestTable({10, 10}, &table), 1);
  EXPECT_EQ(table.tableType, 0);
  EXPECT_EQ(table.renderer, nullptr);
  ASSERT_EQ(content.HitTestTable({10, 70}, &table), 0);
  EXPECT_EQ(table.tableType, 2);
  EXPECT_NE(table.renderer, nullptr);
  EXPECT_EQ(table.begin, At(0, 40));
  EXPECT_EQ(table.tableWidth, 120);
  QVEPageContent::FreeTableInfo(&table);
  EXPECT_EQ(table.renderer, nullptr);

  // ... while the table iterator fills every table, type 0 included.
  QVETableIterator tables(page_.list, 0);
  ASSERT_TRUE(tables.MoveToNext());
  EXPECT_EQ(tables.GetCurrentTableType(), 0);
  ASSERT_EQ(tables.GetCurrentTableInfo(&table), 0);
  EXPECT_EQ(table.tableType, 0);
  EXPECT_NE(table.renderer, nullptr);
  tables.FreeTableInfo(&table);
  QV_FLOWPOSITION b, e;
  ASSERT_EQ(tables.GetCurrentRange(&b, &e), 0);
  EXPECT_EQ(b, At(0, 40));
  EXPECT_EQ(e, At(0, 50));
  ASSERT_TRUE(tables.MoveToNext());
  EXPECT_EQ(tables.GetCurrentTableType(), 2);
  EXPECT_FALSE(tables.MoveToNext());

  QVE_PREBLOCK_INFO block;
  ASSERT_EQ(content.HitTestPreBlock({50, 120}, &block), 0);
  EXPECT_EQ(block.contentWidth, 60);
  EXPECT_EQ(block.box.y0, 110);
  EXPECT_EQ(block.end, At(0, 50));
  EXPECT_NE(block.renderer, nullptr);
  QVEPageContent::FreePreBlockInfo(&block);
  EXPECT_EQ(content.HitTestPreBlock({50, 70}, &block), 1);
  EXPECT_EQ(block.renderer, nullptr);

  // A multi-callout block answers over its base image only.
  QVE_IMAGEBLOCK_INFO image;
  ASSERT_EQ(content.HitTestImageBlock({20, 170}, &image), 0);
  EXPECT_EQ(image.imgBlockType, 5);
  QVEPageContent::FreeImageBlockInfo(&image);
  EXPECT_EQ(content.HitTestImageBlock({80, 170}, &image), 1);
  EXPECT_EQ(image.imgBlockType, 0);

  // As objects, containers give their kind and range.
  QVE_HITTEST_OBJECT_INFO object;
  ASSERT_EQ(content.HitTestObject({10, 70}, &object), 0);
  EXPECT_EQ(object.kind, QVE_ELE_TABLE);
  EXPECT_EQ(object.end, At(0, 50));
  IQVEGallery* gallery = reinterpret_cast<IQVEGallery*>(&object);
  EXPECT_EQ(content.HitTestGallery({10, 70}, &gallery), 1);
  EXPECT_EQ(gallery, nullptr);
  EXPECT_EQ(content.HitTestTable({10, 70}, nullptr), 6);
}

TEST_F(PageRecordsTest, LinkUnderAPoint) {
  const int32_t a = querytest::AddParagraph(&doc_, L"see ");
  doc_.AddLinkItem(QVEHTMLLinkItem(1, L"notes.xhtml", L"n1", L"", 0));
  HTMLContentPiece run;
  run.kind = QVE_PIECE_TEXT;
  run.subKind = 3;
  static const HTMLPieceStyle kStyle;
  run.style = &kStyle;
  run.text = doc_.StoreText(L"note", 4);
  doc_.AppendPiece(run, 0);
  doc_.EndLink();
  page_.Glyph('s', 0, 0, At(0, a));
  page_.Glyph('e', 10, 0, At(0, a + 1), querytest::kGlyphWidth, 1);  // flagged, outside the link
  page_.Glyph('n', 40, 0, At(0, a + 4), querytest::kGlyphWidth, 1);
  QVEPageContent content = Content();

  QVE_LINK_INFO link;
  ASSERT_EQ(content.HitTestLink({45, 10}, &link), 0);
  EXPECT_EQ(link.linkKind, 1);
  EXPECT_STREQ(link.href, L"notes.xhtml");
  EXPECT_STREQ(link.anchor, L"n1");
  EXPECT_EQ(link.start, At(0, a + 4));
  QVEPageContent::FreeLinkInfo(&link);
  EXPECT_EQ(link.href, nullptr);
  // A quarter of the glyph's width and height more on each side.
  QVE_LINK_INFO near;
  ASSERT_EQ(content.HitTestLink({37.6, -6}, &near), 0);
  QVEPageContent::FreeLinkInfo(&near);
  EXPECT_EQ(content.HitTestLink({37.4, 10}, &near), 1);
  EXPECT_EQ(content.HitTestLink({3, 10}, &near), 1);
  EXPECT_EQ(content.HitTestLink({15, 10}, &near), 2602);
  EXPECT_EQ(content.HitTestLink({45, 10}, nullptr), 6);
}

}  // namespace

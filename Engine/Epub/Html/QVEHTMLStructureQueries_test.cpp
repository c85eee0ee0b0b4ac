#include <gtest/gtest.h>

#include <vector>

#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Html/Header/QVEHTMLPieceIterators.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/Html/QVEHTMLStructureTestUtil.h"

using namespace structure_test;

namespace {

void Paragraph(QVEHTMLStructureFrag& frag, const wchar_t* text) {
  frag.AppendPiece(Boundary(), 0);
  if (text) frag.AppendPiece(Text(frag, text), 0);
}

TEST(QVEHTMLQueriesTest, ItemLookupsTakeOnlyTheExactKey) {
  QVEHTMLStructureDoc doc(3);
  for (int i = 0; i < 7; ++i) Paragraph(doc, L"x");
  Paragraph(doc, L"twelve chars");
  QVEHTMLImageItem image;
  image.altText = UnicodeString(L"pic");
  ASSERT_NE(doc.AddImageItem(image), nullptr);
  doc.AppendPiece(Image(), 0);
  QVEHTMLInputItem input;
  doc.AppendPiece(Piece(QVE_PIECE_INPUT), 0);
  doc.AddInputItem(input);

  struct Case {
    QV_FLOWPOSITION at;
    bool image, input;
  };
  const Case cases[] = {
      {Pos(3, 7, 12), true, false},  {Pos(3, 7, 11), false, false}, {Pos(3, 7, 13), false, true},
      {Pos(3, 7, 14), false, false}, {Pos(2, 7, 12), false, false}, {Pos(3, -1, 12), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.at));
    const QVEHTMLImageItem* found = doc.FindImageItem(c.at);
    EXPECT_EQ(found != nullptr, c.image);
    if (found) {
      EXPECT_TRUE(found->altText == UnicodeString(L"pic"));
    }
    EXPECT_EQ(doc.FindInputItem(c.at) != nullptr, c.input);
    EXPECT_EQ(doc.FindMediaItem(c.at), nullptr);
    EXPECT_EQ(doc.Find3dModelItem(c.at), nullptr);
    EXPECT_EQ(doc.FindCalloutItem(c.at), nullptr);
  }
}

TEST(QVEHTMLQueriesTest, IdLookupsFoldCaseMapNamesDoNot) {
  QVEHTMLStructureFrag frag;
  Paragraph(frag, L"a");
  QVEHTMLDataList list;
  list.commentRef = UnicodeString(L"note");
  frag.AddDataList(QVEUtil::HashName("Choices", true), list);
  QVEHTMLImageMap map;
  map.name = UnicodeString(L"Plan");
  frag.AddImageMap(map);
  map.name = UnicodeString(L"plan");
  frag.AddImageMap(map);
  QVEHTMLStructureNode div = Node(27, 1, 24, QVEUtil::HashName("Comment1", true));
  frag.OpenNode(div, QVEHTMLNodeStyle());
  frag.OpenNode(Node(27, 2), QVEHTMLNodeStyle());

  struct Case {
    const wchar_t* id;
    bool dataList, comment;
    int map;  // index of the map found, -1 none
  };
  const Case cases[] = {
      {L"Choices", true, false, -1}, {L"CHOICES", true, false, -1},  {L"choice", false, false, -1},
      {L"", false, false, -1},       {L"Plan", false, false, 0},     {L"plan", false, false, 1},
      {L"PLAN", false, false, -1},   {L"comment1", false, true, -1}, {L"COMMENT1", false, true, -1},
  };
  const QVEHTMLStructureNode* kUntouched = reinterpret_cast<const QVEHTMLStructureNode*>(&frag);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "id " << (c.id[0] ? "set" : "empty") << " case " << (&c - cases));
    const UnicodeString id(c.id);
    EXPECT_EQ(frag.FindDataList(id) != nullptr, c.dataList);
    const QVEHTMLStructureNode* node = kUntouched;
    EXPECT_EQ(frag.FindCommentNode(id, &node), c.comment);
    if (c.comment) {
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->nodeType, 24);
      EXPECT_EQ(node->phase, 1);
    } else {
      EXPECT_EQ(node, kUntouched);
    }
    const QVEHTMLImageMap* found = frag.FindImageMap(id);
    if (c.map < 0) {
      EXPECT_EQ(found, nullptr);
    } else {
      EXPECT_EQ(found, &frag.GetImageMaps()[static_cast<size_t>(c.map)]);
    }
  }
}

// Links A = [(0,2,0), (0,2,5)) and B = [(0,4,0), (0,4,3)).
void BuildLinks(QVEHTMLStructureFrag& frag, int typeOfB) {
  Paragraph(frag, L"p0");
  Paragraph(frag, L"p1");
  frag.AppendPiece(Boundary(), 0);
  QVEHTMLLinkItem a;
  a.linkType = 1;
  a.targetPath = UnicodeString(L"a.html");
  frag.AddLinkItem(a);
  frag.AppendPiece(Text(frag, L"abcde"), 0);
  frag.EndLink();
  Paragraph(frag, L"gap");
  frag.AppendPiece(Boundary(), 0);
  QVEHTMLLinkItem b;
  b.linkType = typeOfB;
  b.filePos = 9;
  frag.AddLinkItem(b);
  frag.AppendPiece(Text(frag, L"xyz"), 0);
  frag.EndLink();
  Paragraph(frag, L"tail");
}

TEST(QVEHTMLQueriesTest, FindLinkAtUsesHalfOpenRanges) {
  for (int typeOfB : {1, 2}) {
    QVEHTMLStructureFrag frag;
    BuildLinks(frag, typeOfB);
    ASSERT_EQ(frag.GetLinks().size(), 2u);
    const QVEHTMLLinkItem* a = &frag.GetLinks()[0];
    const QVEHTMLLinkItem* b = &frag.GetLinks()[1];
    ASSERT_EQ(a->range.start, Pos(0, 2, 0));
    ASSERT_EQ(b->range.end, Pos(0, 4, 3));
    struct Case {
      QV_FLOWPOSITION at;
      const QVEHTMLLinkItem* link;
    };
    const Case cases[] = {
        {Pos(0, 1, 1), nullptr}, {Pos(0, 2, 0), a},       {Pos(0, 2, 4), a},
        {Pos(0, 2, 5), nullptr}, {Pos(0, 3, 0), nullptr}, {Pos(0, 4, 0), b},
        {Pos(0, 4, 2), b},       {Pos(0, 4, 3), nullptr}, {Pos(1, 0, 0), nullptr},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(c.at));
      EXPECT_EQ(frag.FindLinkAt(c.at), c.link);
    }
  }
  QVEHTMLStructureFrag empty;
  EXPECT_EQ(empty.FindLinkAt(Pos(0, 0, 0)), nullptr);
}

TEST(QVEHTMLQueriesTest, LinksInRangeSkipFilePositionLinks) {
  for (int typeOfB : {1, 2}) {
    QVEHTMLStructureFrag frag;
    BuildLinks(frag, typeOfB);
    const QVEHTMLLinkItem* a = &frag.GetLinks()[0];
    const QVEHTMLLinkItem* b = &frag.GetLinks()[1];
    const std::vector<const QVEHTMLLinkItem*> both =
        typeOfB == 2 ? std::vector<const QVEHTMLLinkItem*>{a}
                     : std::vector<const QVEHTMLLinkItem*>{a, b};
    struct Case {
      QV_FLOWPOSITION s, e;
      int32_t code;
      std::vector<const QVEHTMLLinkItem*> links;
    };
    const Case cases[] = {
        {Pos(0, 2, 3), Pos(0, 4, 1), 0, both},
        {Pos(0, 0, 0), Pos(0, 2, 0), 1, {}},
        {Pos(0, 0, 0), Pos(0, 1, 0), 5, {}},
        {Pos(0, 4, 3), Pos(0, 9, 0), 5, {}},
        {Pos(0, 4, 1), Pos(0, 4, 2), typeOfB == 2 ? 1 : 0,
         typeOfB == 2 ? std::vector<const QVEHTMLLinkItem*>{}
                      : std::vector<const QVEHTMLLinkItem*>{b}},
        {Pos(0, 2, 5), Pos(0, 3, 1), 1, {}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "type " << typeOfB << " case " << (&c - cases));
      std::vector<const QVEHTMLLinkItem*> out = {nullptr};
      EXPECT_EQ(frag.GetLinksInRange(c.s, c.e, &out), c.code);
      if (c.code != 5) {
        EXPECT_EQ(out, c.links);
      }
    }
    EXPECT_EQ(frag.GetLinksInRange(Pos(0, 2, 3), Pos(0, 4, 1), nullptr), 5);
  }
  QVEHTMLStructureFrag empty;
  std::vector<const QVEHTMLLinkItem*> out = {nullptr};
  EXPECT_EQ(empty.GetLinksInRange(Pos(0, 0, 0), Pos(0, 9, 0), &out), 1);
  EXPECT_EQ(out.size(), 1u);
}

TEST(QVEHTMLQueriesTest, ParagraphQuestions) {
  QVEHTMLStructureDoc doc(2);
  Paragraph(doc, L"abc");
  doc.AppendPiece(Break(), 0);
  doc.AppendPiece(Break(), 0);
  Paragraph(doc, L"");  // a paragraph without atoms
  Paragraph(doc, L"de");
  ASSERT_EQ(doc.GetParagraphCount(), 3u);

  struct Case {
    QV_FLOWPOSITION at;
    bool end;
  };
  const Case cases[] = {
      {Pos(2, 0, 1), false}, {Pos(2, 0, 2), true},   {Pos(2, 0, 3), false}, {Pos(2, 0, 4), true},
      {Pos(2, 1, 0), false}, {Pos(2, 2, 1), true},   {Pos(2, 2, 0), false}, {Pos(1, 0, 2), false},
      {Pos(2, 3, 0), false}, {Pos(2, -1, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.at));
    EXPECT_EQ(doc.IsParagraphEnd(c.at), c.end);
  }

  const int count = static_cast<int>(doc.GetParagraphCount());
  for (int index : {-1, count}) {
    EXPECT_EQ(doc.GetOpeningPiece(index), nullptr);
    HTMLContentPiece out = Text(doc, L"keep");
    doc.GetLastPiece(index, &out);
    EXPECT_EQ(out.kind, QVE_PIECE_TEXT);
  }
  ASSERT_NE(doc.GetOpeningPiece(0), nullptr);
  EXPECT_EQ(doc.GetOpeningPiece(0), &doc.GetParagraphs()[0][0]);
  HTMLContentPiece last;
  doc.GetLastPiece(0, &last);
  EXPECT_EQ(last.kind, QVE_PIECE_BREAK);
  EXPECT_EQ(last.atomOffset, 4);
  doc.GetLastPiece(0, nullptr);

  EXPECT_EQ(doc.GetChapterIndex(), Pos(2, 0, 0));
}

TEST(QVEHTMLQueriesTest, ImageBlockNodeTypes) {
  for (unsigned type = 0; type < 30; ++type) {
    const bool block =
        type == 1 || type == 2 || type == 3 || type == 5 || type == 7 || type == 10 || type == 11;
    EXPECT_EQ(QVEIsImageBlockNodeType(type), block) << type;
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/Html/QVEHTMLStructureTestUtil.h"
#include "Engine/Epub/Html/QVEHTMLTextTesting.h"
#include "Engine/Kernel/Lang/Header/WordSegment.h"

using namespace structure_test;

namespace {

constexpr int kChapter = 2;

void Paragraph(QVEHTMLStructureFrag& frag, const wchar_t* text) {
  frag.AppendPiece(Boundary(), 0);
  if (text) frag.AppendPiece(Text(frag, text), 0);
}

std::wstring Collected(const QVEHTMLTextCollector& c) {
  std::wstring out;
  for (uint32_t ch : c.text) out += static_cast<wchar_t>(ch);
  return out;
}

std::wstring TextOf(const QVEHTMLStructureFrag& frag, QV_FLOWPOSITION s, QV_FLOWPOSITION e) {
  const UnicodeString text = frag.GetText(s, e);
  return text.GetLength() ? std::wstring(text.GetBuffer(), text.GetLength()) : std::wstring();
}

const HTMLPieceStyle& InlineStyle() {
  static const HTMLPieceStyle style = [] {
    HTMLPieceStyle s;
    s.placement = 2;
    return s;
  }();
  return style;
}

void InlineImage(QVEHTMLStructureFrag& frag, const wchar_t* alt, int kind,
                 const HTMLPieceStyle& style = InlineStyle()) {
  QVEHTMLImageItem item;
  item.altText = UnicodeString(alt);
  item.kind = kind;
  frag.AddImageItem(item);
  HTMLContentPiece piece = Image();
  piece.style = &style;
  frag.AppendPiece(piece, 0);
}

void Ruby(QVEHTMLStructureFrag& frag, const wchar_t* base, const wchar_t* note) {
  frag.AppendPiece(Text(frag, base), 1);
  frag.AppendPiece(Text(frag, note), 2);
  const int values[2] = {-1, -1};
  frag.EndRuby(values, PlainStyle());
}

TEST(QVEHTMLTextTest, CollectsTextOfRanges) {
  QVEHTMLStructureDoc doc(kChapter);
  Paragraph(doc, L"ab");
  Paragraph(doc, L"cd");
  Paragraph(doc, L"abcdef");
  Paragraph(doc, L"x");
  doc.AppendPiece(Piece(QVE_PIECE_INPUT), 0);
  doc.AppendPiece(Text(doc, L"yz"), 0);
  Paragraph(doc, nullptr);
  Ruby(doc, L"漢字", L"かんじ");
  doc.AppendPiece(Text(doc, L"x"), 0);
  Paragraph(doc, nullptr);
  Ruby(doc, L"日", L"にち");
  Paragraph(doc, L"y");

  struct Case {
    QV_FLOWPOSITION s, e;
    const wchar_t* text;
  };
  const int c = kChapter;
  const Case cases[] = {
      {Pos(c, 0, 0), Pos(c, 1, 2), L"ab\ncd"},
      {Pos(c, 0, 0), Pos(c, 1, 0), L"ab"},
      {Pos(c, 0, 1), Pos(c, 1, 1), L"b\nc"},
      {Pos(c, 2, 3), Pos(c, 2, 5), L"de"},
      {Pos(c, 3, 0), Pos(c, 3, 3), L"xy"},
      {Pos(c, 4, 0), Pos(c, 4, 6), L"漢字x"},
      {Pos(c, 4, 3), Pos(c, 4, 6), L"x"},
      {Pos(c, 4, 1), Pos(c, 4, 6), L"字x"},
      {Pos(c, 4, 0), Pos(c, 4, 1), L"漢"},
      {Pos(c, 5, 0), Pos(c, 6, 1), L"日y"},  // a ruby group sets no line feed
      {Pos(c, 6, 0), Pos(c + 1, 0, 0), L"y"},
      {Pos(c, 6, 0), Pos(c, 99, 0), L"y"},
      // Nothing: another chapter, end before start, past the paragraph.
      {Pos(c - 1, 0, 0), Pos(c, 1, 2), L""},
      {Pos(c, 1, 2), Pos(c, 0, 0), L""},
      {Pos(c, 0, 3), Pos(c, 1, 2), L""},
      {Pos(c, 8, 0), Pos(c, 9, 0), L""},
      {Pos(c, 1, 1), Pos(c, 1, 1), L""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.s) + " - " + ::testing::PrintToString(k.e));
    EXPECT_EQ(TextOf(doc, k.s, k.e), k.text);
  }
  doc.CollectText(Pos(c, 0, 0), Pos(c, 1, 2), nullptr);
}

TEST(QVEHTMLTextTest, ReportsRunsBreaksAndInlineImages) {
  QVEHTMLStructureDoc doc(kChapter);
  Paragraph(doc, L"a");
  doc.AppendPiece(Break(), 0);
  doc.AppendPiece(Text(doc, L"b"), 0);
  InlineImage(doc, L"pic", 1);
  doc.AppendPiece(Text(doc, L"c"), 0);
  InlineImage(doc, L"block", 1, PlainStyle());  // not inline: no entry
  InlineImage(doc, L"", 2);

  std::vector<QV_FLOWPOSITION> positions = {Pos(9, 9, 9)};
  std::vector<int32_t> offsets = {-1};
  std::vector<const QVEHTMLImageItem*> images;
  std::vector<int32_t> imageOffsets;
  QVEHTMLTextCollector collector;
  collector.text = {'z'};
  collector.runPositions = &positions;
  collector.runOffsets = &offsets;
  collector.images = &images;
  collector.imageOffsets = &imageOffsets;
  doc.CollectText(Pos(kChapter, 0, 0), doc.GetEndPosition(), &collector);
  EXPECT_EQ(Collected(collector), L"a\nbc");
  const int c = kChapter;
  // Appended to, never emptied.
  EXPECT_EQ(positions, (std::vector<QV_FLOWPOSITION>{Pos(9, 9, 9), Pos(c, 0, 0), Pos(c, 0, 1),
                                                     Pos(c, 0, 2), Pos(c, 0, 4)}));
  EXPECT_EQ(offsets, (std::vector<int32_t>{-1, 0, 1, 2, 3}));
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(imageOffsets, (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(images[0], doc.FindImageItem(Pos(c, 0, 3)));

  QVETextContentInfo info;
  std::memset(&info, 0, sizeof info);
  ASSERT_EQ(doc.GetTextData(Pos(c, 0, 0), doc.GetEndPosition(), &info), 0);
  EXPECT_EQ(std::wstring(info.text), L"a\nbc");
  ASSERT_EQ(info.entryCount, 2u);
  ASSERT_NE(info.entries, nullptr);
  EXPECT_EQ(info.entries[0].kind, 1);
  EXPECT_EQ(info.entries[0].textIndex, 3);
  ASSERT_NE(info.entries[0].altText, nullptr);
  EXPECT_EQ(std::wstring(info.entries[0].altText), L"pic");
  EXPECT_EQ(info.entries[1].kind, 2);
  EXPECT_EQ(info.entries[1].textIndex, 4);
  EXPECT_EQ(info.entries[1].altText, nullptr);
  QVEHTMLStructureFrag::FreeTextResult(&info);
  EXPECT_EQ(info.text, nullptr);
  EXPECT_EQ(info.entries, nullptr);
  EXPECT_EQ(info.entryCount, 0u);
  QVEHTMLStructureFrag::FreeTextResult(&info);
  QVEHTMLStructureFrag::FreeTextResult(nullptr);
}

TEST(QVEHTMLTextTest, TextDataWithoutTextOrEntryMemory) {
  QVEHTMLStructureDoc doc(kChapter);
  Paragraph(doc, nullptr);
  InlineImage(doc, L"only", 1);
  Paragraph(doc, L"a");
  InlineImage(doc, L"alt", 1);
  doc.AppendPiece(Text(doc, L"b"), 0);

  QVETextContentInfo info;
  std::memset(&info, 0x5a, sizeof info);
  const QVETextContentInfo before = info;
  EXPECT_EQ(doc.GetTextData(Pos(kChapter, 0, 0), Pos(kChapter, 0, 1), &info), 1);
  EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);

  QVEHTMLSetEntryAllocatorForTesting([](size_t, size_t) -> void* { return nullptr; });
  std::memset(&info, 0, sizeof info);
  const int32_t code = doc.GetTextData(Pos(kChapter, 1, 0), Pos(kChapter, 1, 3), &info);
  QVEHTMLSetEntryAllocatorForTesting(nullptr);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(std::wstring(info.text), L"ab");
  EXPECT_EQ(info.entries, nullptr);
  EXPECT_EQ(info.entryCount, 0u);
  QVEHTMLStructureFrag::FreeTextResult(&info);
  EXPECT_EQ(info.text, nullptr);
}

class ExpandToWordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path root(SORVEL_SOURCE_DIR);
    LoadWordSegmentDict(UnicodeString(root.wstring().c_str()), &slot_);
    QVEHTMLSetWordSegmenter(&slot_);
  }
  void TearDown() override {
    QVEHTMLSetWordSegmenter(nullptr);
    FreeWordSegmentDict(&slot_);
  }
  WordSegHandle slot_ = nullptr;
};

TEST_F(ExpandToWordTest, WordsAndRuns) {
  ASSERT_NE(slot_, nullptr) << "Resource/WordSeg is part of the tree";
  // Where the dictionary ends the word that holds 文.
  std::vector<uint32_t> ends;
  ASSERT_TRUE(SegmentWords(UnicodeString(L"中文书籍"), ends, &slot_));
  int32_t dictStart = 0, dictEnd = 0;
  for (uint32_t end : ends) {
    if (end >= 2) {
      dictEnd = static_cast<int32_t>(end);
      break;
    }
    dictStart = static_cast<int32_t>(end);
  }
  ASSERT_GT(dictEnd, 1);
  EXPECT_EQ(dictStart, 0);
  EXPECT_EQ(dictEnd, 2);

  struct Case {
    std::vector<const wchar_t*> pieces;  // null stands for a form input
    int32_t atom, mode;
    int32_t start, end;
  };
  const Case cases[] = {
      {{L"hello world"}, 6, 1, 6, 11},
      {{L"hello world"}, 5, 1, 5, 6},
      {{L"hello world"}, 10, 1, 6, 11},
      {{L"hello world"}, 0, 2, 0, 5},
      {{L"naïve café"}, 2, 1, 0, 5},
      {{L"naïve café"}, 8, 1, 6, 10},
      {{L"ab", nullptr, L"cd"}, 0, 1, 0, 5},
      {{L"ab", nullptr, L"cd"}, 3, 1, 3, 5},
      {{L"ab", L"cd"}, 3, 1, 0, 4},
      {{L"中文书籍。"}, 1, 1, 0, 4},
      {{L"中文书籍。"}, 1, 2, dictStart, dictEnd},
      {{L"中文书籍。"}, 4, 2, 4, 5},
      {{L"a-b"}, 1, 1, 1, 2},
      {{L"abc"}, 3, 1, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    QVEHTMLStructureFrag frag;
    Paragraph(frag, nullptr);
    for (const wchar_t* piece : c.pieces) {
      frag.AppendPiece(piece ? Text(frag, piece) : Piece(QVE_PIECE_INPUT), 0);
    }
    Paragraph(frag, L"next");
    QV_FLOWPOSITION s = Pos(7, 7, 7), e = Pos(7, 7, 7);
    ASSERT_EQ(frag.ExpandToWord(Pos(0, 0, c.atom), c.mode, &s, &e), 0);
    EXPECT_EQ(s, Pos(0, 0, c.start));
    EXPECT_EQ(e, Pos(0, 0, c.end));
  }
}

TEST_F(ExpandToWordTest, NoWordOnObjectsOrBadArguments) {
  QVEHTMLStructureDoc doc(kChapter);
  Paragraph(doc, L"a");
  InlineImage(doc, L"pic", 1);
  doc.AppendPiece(Break(), 0);
  doc.AppendPiece(Text(doc, L"b"), 0);
  Paragraph(doc, nullptr);
  Ruby(doc, L"漢字", L"かんじ");

  struct Case {
    QV_FLOWPOSITION at;
    bool nullOutput;
    int32_t code;
  };
  const int c = kChapter;
  const Case cases[] = {
      {Pos(c, 0, 1), false, 5}, {Pos(c, 0, 2), false, 5}, {Pos(c - 1, 0, 0), false, 5},
      {Pos(c, 0, 5), false, 5}, {Pos(c, 3, 0), false, 5}, {Pos(c, 2, 0), false, 5},
      {Pos(c, 0, 0), true, 6},  {Pos(c, 0, 0), false, 0}, {Pos(c, 1, 0), false, 0},
      {Pos(c, 1, 3), false, 5},  // inside the ruby annotation
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.at));
    QV_FLOWPOSITION s = Pos(7, 7, 7), e = Pos(7, 7, 7);
    EXPECT_EQ(doc.ExpandToWord(k.at, 1, &s, k.nullOutput ? nullptr : &e), k.code);
    if (k.code == 5 && k.at.chapter != c) {
      EXPECT_EQ(s, Pos(7, 7, 7));
    }
  }
  // A ruby base character: the word stays inside the base text.
  QV_FLOWPOSITION s, e;
  ASSERT_EQ(doc.ExpandToWord(Pos(c, 1, 1), 1, &s, &e), 0);
  EXPECT_EQ(s, Pos(c, 1, 0));
  EXPECT_EQ(e, Pos(c, 1, 5));
}

}  // namespace

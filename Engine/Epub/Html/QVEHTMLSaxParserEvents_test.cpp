#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureCheck.h"
#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"

namespace {

class EventsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitXmlLibrary(); }
  static void TearDownTestSuite() { CleanupXmlLibrary(); }

  // Feeds the chunks, the last one with the flag set.
  void Parse(const std::vector<std::string>& chunks) {
    ASSERT_EQ(parser.Begin(&doc, QVEHTMLParseOptions(), L"ch.xhtml"), 0);
    for (size_t i = 0; i < chunks.size(); ++i) {
      ASSERT_EQ(parser.Feed(chunks[i].data(), static_cast<int32_t>(chunks[i].size()),
                            i + 1 == chunks.size()),
                0);
    }
    std::string problem;
    EXPECT_TRUE(ValidateStructure(doc, &problem)) << problem;
    EXPECT_TRUE(parser.elements.empty());
    EXPECT_EQ(parser.headDepth + parser.anchorDepth + parser.hiddenDepth + parser.headingDepth +
                  parser.superDepth + parser.subDepth + parser.overflowDepth + parser.tableDepth +
                  parser.selectDepth + parser.optionDepth + parser.rtDepth + parser.rpDepth,
              0);
  }
  // Kind, sub-kind and text of every piece, paragraph by paragraph.
  std::string Dump() const {
    std::string out;
    for (const QVEHTMLParagraph& para : doc.GetParagraphs()) {
      for (const HTMLContentPiece& p : para) {
        out += std::to_string(p.kind);
        if (p.kind == QVE_PIECE_BREAK) out += "." + std::to_string(p.subKind);
        if (p.kind == QVE_PIECE_TEXT && p.text) {
          out += "'";
          for (const wchar_t* c = p.text; *c; ++c) out += static_cast<char>(*c);
          out += "'";
        }
        out += " ";
      }
      out += "| ";
    }
    return out;
  }
  std::string Text() const {
    std::string out;
    for (const QVEHTMLParagraph& para : doc.GetParagraphs()) {
      for (const HTMLContentPiece& p : para) {
        if (p.kind != QVE_PIECE_TEXT || !p.text) continue;
        for (const wchar_t* c = p.text; *c; ++c) out += static_cast<char>(*c);
      }
    }
    return out;
  }

  QVEHTMLStructureDoc doc{0};
  QVEHTMLSaxParser parser;
};

TEST_F(EventsTest, BreakInsideParagraph) {
  // The closing boundary merges with the next block's; the last one is
  // trimmed when the document finishes.
  Parse({"<html><body><p>One<br/>two</p><p>x</p></body></html>"});
  EXPECT_EQ(Dump(), "1 3'One' 2.16 3'two' | 1 3'x' | ");
}

TEST_F(EventsTest, HiddenScriptAndSplitText) {
  Parse({"<html><head><title>T</title></head><body><p>a<script>x()</script>b</p>",
         "<div style=\"display:none\"><p>hidden</p></div><p>spl", "it</p></body></html>"});
  EXPECT_EQ(Text(), "abspl" "it");
  // The split text is one run.
  bool found = false;
  for (const QVEHTMLParagraph& para : doc.GetParagraphs())
    for (const HTMLContentPiece& p : para)
      found = found || (p.kind == QVE_PIECE_TEXT && std::wstring(p.text) == L"split");
  EXPECT_TRUE(found);
}

TEST_F(EventsTest, StyleElementInBodyStylesLaterElements) {
  Parse({"<html><body><p>one</p><style>p{display:none}</style><p>two</p></body></html>"});
  EXPECT_EQ(Text(), "one");
}

TEST_F(EventsTest, StrayEndTagAndNestedSup) {
  Parse({"<html><body><p><span>a</div>b</span></p><p><sup>x<sup>y</sup>z</sup></p></body></html>"});
  EXPECT_EQ(Text(), "abxyz");
  for (const QVEHTMLParagraph& para : doc.GetParagraphs())
    for (const HTMLContentPiece& p : para)
      if (p.kind == QVE_PIECE_TEXT && (p.text[0] == L'x' || p.text[0] == L'y' || p.text[0] == L'z'))
        EXPECT_EQ(p.subKind, 8) << static_cast<char>(p.text[0]);
}

TEST_F(EventsTest, LongTagNameCloses) {
  const std::string name(70, 'q');
  Parse({"<html><body><p><" + name + ">in</" + name + "></p><p>out</p></body></html>"});
  EXPECT_EQ(Text(), "inout");
}

TEST_F(EventsTest, LinkInHeadNoscriptDoesNotLeak) {
  Parse({"<html><head><noscript><a href=\"x\">l</a><h1>h</h1></noscript></head>"
         "<body><p>text</p></body></html>"});
  for (const QVEHTMLParagraph& para : doc.GetParagraphs())
    for (const HTMLContentPiece& p : para) EXPECT_EQ(p.style->inLink, 0);
  EXPECT_NE(Text().find("text"), std::string::npos);
}

TEST_F(EventsTest, DeepNestingIsBounded) {
  std::string html = "<html><body>";
  for (int i = 0; i < 10000; ++i) html += "<div>";
  html += "deep";
  for (int i = 0; i < 10000; ++i) html += "</div>";
  html += "<p>after</p></body></html>";
  Parse({html});
  EXPECT_NE(Text().find("after"), std::string::npos);
}

TEST_F(EventsTest, FeedErrors) {
  EXPECT_EQ(parser.Feed("x", 1, true), 4);
  EXPECT_EQ(parser.Begin(nullptr, QVEHTMLParseOptions(), L"x"), 6);
  ASSERT_EQ(parser.Begin(&doc, QVEHTMLParseOptions(), L"x"), 0);
  EXPECT_EQ(parser.Feed(nullptr, 1, false), 5);
  EXPECT_EQ(parser.Feed("x", -1, false), 5);
  EXPECT_EQ(parser.Feed("", 0, true), 0);
}

}  // namespace

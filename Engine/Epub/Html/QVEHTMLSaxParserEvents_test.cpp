#include <gtest/gtest.h>

#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureCheck.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

namespace {

class EventsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitXmlLibrary(); }
  static void TearDownTestSuite() { CleanupXmlLibrary(); }

  // Feeds the chunks, the last one with the flag set.
  void Parse(const std::vector<std::string>& chunks,
             const QVEHTMLParseOptions& options = QVEHTMLParseOptions()) {
    ASSERT_EQ(parser.Begin(&doc, options, L"ch.xhtml"), 0);
    for (size_t i = 0; i < chunks.size(); ++i) {
      ASSERT_EQ(parser.Feed(chunks[i].data(), static_cast<int32_t>(chunks[i].size()),
                            i + 1 == chunks.size()),
                0);
    }
    Check(parser, doc);
  }
  // The document is sound and the parser is back where it started.
  static void Check(const QVEHTMLSaxParser& p, const QVEHTMLStructureDoc& d) {
    std::string problem;
    EXPECT_TRUE(ValidateStructure(d, &problem)) << problem;
    EXPECT_EQ(d.GetOpenNodeCount(), 0u);
    EXPECT_TRUE(p.elements.empty());
    const int32_t counters[] = {p.headDepth,
                                p.anchorDepth,
                                p.hiddenDepth,
                                p.headingDepth,
                                p.superDepth,
                                p.subDepth,
                                p.overflowDepth,
                                p.tableDepth,
                                p.selectDepth,
                                p.optionDepth,
                                p.rtDepth,
                                p.rpDepth,
                                p.colgroupDepth,
                                p.videoDepth,
                                p.audioDepth,
                                p.modelDepth,
                                p.footnoteMarkDepth,
                                p.rubyOpen,
                                p.footnoteContentDepth,
                                p.footnoteItemCount,
                                p.mediaTag};
    for (int32_t c : counters) EXPECT_EQ(c, 0);
  }
  // Start nodes as "+tag", end nodes as "-tag", in document order.
  std::string Nodes() const {
    std::string out;
    for (const QVEHTMLStructureNode* n = doc.GetFirstNode(); n; n = n->next) {
      out += (n->phase == 1 ? "+" : "-") + std::to_string(n->tag) + " ";
    }
    return out;
  }
  const QVEHTMLStructureNode* FirstNode(int32_t tag) const {
    for (const QVEHTMLStructureNode* n = doc.GetFirstNode(); n; n = n->next) {
      if (n->tag == tag && n->phase == 1) return n;
    }
    return nullptr;
  }
  // Kind, sub-kind and text of every piece, paragraph by paragraph.
  std::string Dump() const { return Dump(doc); }
  static std::string Dump(const QVEHTMLStructureFrag& frag) {
    std::string out;
    for (const QVEHTMLParagraph& para : frag.GetParagraphs()) {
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
  // trimmed when the document finishes. html gets no node.
  Parse({"<html><body><p>One<br/>two</p><p>x</p></body></html>"});
  EXPECT_EQ(Dump(), "1 3'One' 2.16 3'two' | 1 3'x' | ");
  EXPECT_EQ(Nodes(), "+14 +69 -69 +69 -69 -14 ");
}

TEST_F(EventsTest, BlockBreakAndInlineListItems) {
  struct Case {
    const char* body;
    const char* pieces;
  } cases[] = {
      // A br shown as a block is a boundary, not a break mark.
      {"<p>a<br style=\"display:block\"/>b</p>", "1 3'a' | 1 3'b' | "},
      // An inline li ends with a list-item mark; an empty one right after a
      // boundary gets none.
      {"<ul><li style=\"display:inline\">a</li></ul><ul><li style=\"display:inline\"></li></ul>",
       "1 3'a' 2.15 | "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    QVEHTMLStructureDoc d(0);
    QVEHTMLSaxParser p;
    const std::string html = std::string("<html><body>") + c.body + "</body></html>";
    ASSERT_EQ(p.Begin(&d, QVEHTMLParseOptions(), L"ch.xhtml"), 0);
    ASSERT_EQ(p.Feed(html.data(), static_cast<int32_t>(html.size()), true), 0);
    Check(p, d);
    EXPECT_EQ(Dump(d), c.pieces);
  }
}

TEST_F(EventsTest, HiddenScriptAndSplitText) {
  Parse({"<html><head><title>T</title></head><body><p>a<script>x()</script>b</p>",
         "<div style=\"display:none\"><p>hidden</p></div><p>spl", "it</p></body></html>"});
  EXPECT_EQ(Text(),
            "abspl"
            "it");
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
  const std::string html =
      "<html><body><p><span>a</div>b</span></p><p><sup>x<sup>y</sup>z<sub>s</sub></sup>n</p>"
      "</body></html>";
  Parse({html});
  EXPECT_EQ(Text(), "abxyzsn");
  for (const QVEHTMLParagraph& para : doc.GetParagraphs()) {
    for (const HTMLContentPiece& p : para) {
      if (p.kind != QVE_PIECE_TEXT) continue;
      const char c = static_cast<char>(p.text[0]);
      // A sub inside a sup sets nothing of its own: still superscript.
      EXPECT_EQ(p.subKind, std::string("xyzs").find(c) != std::string::npos ? 8 : 3) << c;
      // The text after the stray end tag counts from the end of that tag.
      if (c == 'b') {
        EXPECT_EQ(p.sourceOffset, html.find("</div>") + 6);
      }
    }
  }
  EXPECT_EQ(parser.superBaseSize, 0);
}

TEST_F(EventsTest, LongTagNameCloses) {
  const std::string name(70, 'q');
  Parse({"<html><body><p><" + name + ">in</" + name + "></p><p>out</p></body></html>"});
  EXPECT_EQ(Text(), "inout");
}

TEST_F(EventsTest, LinkInHeadNoscriptDoesNotLeak) {
  Parse(
      {"<html><head><noscript><a href=\"x\">l</a><h1>h</h1></noscript></head>"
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

TEST_F(EventsTest, FragmentModeDropsTableNodesAndSizes) {
  const std::string html =
      "<html><body><table style=\"width:100px\"><tr><td>c</td></tr></table>"
      "<div style=\"width:50px;height:2em;min-width:1px\">d</div></body></html>";
  for (int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    QVEHTMLStructureDoc d(0);
    QVEHTMLSaxParser p;
    QVEHTMLParseOptions options;
    options.fragmentMode = mode;
    ASSERT_EQ(p.Begin(&d, options, L"ch.xhtml"), 0);
    ASSERT_EQ(p.Feed(html.data(), static_cast<int32_t>(html.size()), true), 0);
    Check(p, d);
    bool tableNode = false;
    const QVEHTMLNodeStyle* div = nullptr;
    for (const QVEHTMLStructureNode* n = d.GetFirstNode(); n; n = n->next) {
      tableNode = tableNode || QVEHTMLIsTableTag(n->tag);
      if (n->tag == QVE_TAG_DIV && n->phase == 1) div = n->style;
    }
    ASSERT_NE(div, nullptr);
    if (mode == 1) {
      EXPECT_FALSE(tableNode);
      for (const QVECSSLengthValue* v : {&div->width, &div->height, &div->minWidth})
        EXPECT_EQ(v->kind, -1);
    } else {
      EXPECT_TRUE(tableNode);
      EXPECT_EQ(div->width.kind, 1);
      EXPECT_EQ(div->width.length.value, 50);
      EXPECT_EQ(div->minWidth.kind, 1);
    }
    // The cell's text flows either way.
    std::string text;
    for (const QVEHTMLParagraph& para : d.GetParagraphs())
      for (const HTMLContentPiece& piece : para)
        if (piece.kind == QVE_PIECE_TEXT) text += static_cast<char>(piece.text[0]);
    EXPECT_EQ(text, "cd");
  }
}

TEST_F(EventsTest, NodeStyles) {
  Parse(
      {"<html><body style=\"padding-left:7px\"><h2><span id=\"s\" style=\"display:block;"
       "border-left:thin solid red;border-right:thick solid red;margin-left:3px;"
       "page-break-after:avoid\">x</span></h2><span style=\"float:left\">f</span>"
       "<span>i</span></body></html>"});
  // body, h2, the block span and the floated span; the plain span has none.
  EXPECT_EQ(Nodes(), "+14 +39 +84 -84 -39 +84 -84 -14 ");
  const QVEHTMLStructureNode* body = FirstNode(QVE_TAG_BODY);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->style->isBody, 1);
  // Outside a product book the body's paddings stay out.
  EXPECT_EQ(body->style->paddingLeft.kind, -1);
  EXPECT_EQ(body->headingLevel, -1);
  const QVEHTMLStructureNode* span = FirstNode(QVE_TAG_SPAN);
  ASSERT_NE(span, nullptr);
  EXPECT_EQ(span->headingLevel, 2);
  EXPECT_NE(span->idHash, 0u);
  const QVEHTMLNodeStyle* s = span->style;
  EXPECT_EQ(s->isBody, 0);
  EXPECT_EQ(s->borders.left.width.kind, 3);
  EXPECT_EQ(s->borders.left.width.length.value, 1.0);
  EXPECT_EQ(s->borders.left.width.length.unit, QVE_CSS_UNIT_PX);
  EXPECT_EQ(s->borders.right.width.length.value, 5.0);
  EXPECT_EQ(s->marginLeft.length.value, 3);
  EXPECT_EQ(s->pageBreakAfter, 1);
  EXPECT_GT(s->fontSize.value, 16);  // the heading's
  EXPECT_GT(s->paragraphSpacing, -1.0);
  EXPECT_GT(s->lineGap, 0.0);

  QVEHTMLStructureDoc product(0);
  QVEHTMLSaxParser p;
  QVEHTMLParseOptions options;
  options.productBook = 1;
  const std::string html = "<html><body style=\"padding-left:7px\"><p>x</p></body></html>";
  ASSERT_EQ(p.Begin(&product, options, L"ch.xhtml"), 0);
  ASSERT_EQ(p.Feed(html.data(), static_cast<int32_t>(html.size()), true), 0);
  ASSERT_NE(product.GetFirstNode(), nullptr);
  EXPECT_EQ(product.GetFirstNode()->style->paddingLeft.length.value, 7);
}

TEST_F(EventsTest, RubyGroupsAndInlineBoxes) {
  Parse(
      {"<html><body><p><ruby>A<rp>(</rp><rt>a</rt><rp>)</rp>B<rt>b</rt></ruby>"
       " x<span style=\"background-color:red\">yz</span>w</p></body></html>"});
  const QVEHTMLParagraphList& paras = doc.GetParagraphs();
  ASSERT_EQ(paras.size(), 1u);
  std::vector<std::pair<std::wstring, std::wstring>> groups;
  for (const HTMLContentPiece& p : paras[0]) {
    if (p.kind != QVE_PIECE_RUBY || !p.rubyGroup) continue;
    std::wstring base, note;
    for (const HTMLContentPiece& b : p.rubyGroup->basePieces) base += b.text;
    for (const HTMLContentPiece& a : p.rubyGroup->annotationPieces) note += a.text;
    groups.emplace_back(base, note);
  }
  // The rp text is dropped; each rt end closes a group.
  EXPECT_EQ(groups,
            (std::vector<std::pair<std::wstring, std::wstring>>{{L"A", L"a"}, {L"B", L"b"}}));
  EXPECT_EQ(parser.rubyStyle.headingLevel, -1);
  // The span's box covers its two characters.
  ASSERT_NE(paras[0][0].inlineBoxes, nullptr);
  ASSERT_EQ(paras[0][0].inlineBoxes->size(), 1u);
  const QVEHTMLInlineBox& box = paras[0][0].inlineBoxes->front();
  EXPECT_EQ(box.endAtom - box.startAtom, 2);
  EXPECT_EQ(box.backgroundColor.color.red, 255);
}

TEST_F(EventsTest, FootnoteContentOutsideAnItemReachesNoFragment) {
  Parse(
      {"<html><body><p>before</p><ol class=\"sorvel-footnote-content\"><li><p>note</p></li>"
       "</ol><p>after</p></body></html>"});
  EXPECT_EQ(Text(), "beforeafter");
  EXPECT_EQ(Nodes(), "+14 +69 -69 +69 -69 -14 ");
}

TEST_F(EventsTest, ContentSwitchedOnInsideAnElementKeepsNodesPaired) {
  // The driver lets content in from some byte on: elements opened before it
  // have no start node, so their ends make none either.
  ASSERT_EQ(parser.Begin(&doc, QVEHTMLParseOptions(), L"ch.xhtml"), 0);
  parser.emitContent = 0;
  const std::string head = "<html><body><div><p>skipped</p>";
  const std::string rest = "<p>kept</p></div><p>tail</p></body></html>";
  ASSERT_EQ(parser.Feed(head.data(), static_cast<int32_t>(head.size()), false), 0);
  parser.emitContent = 1;
  ASSERT_EQ(parser.Feed(rest.data(), static_cast<int32_t>(rest.size()), true), 0);
  Check(parser, doc);
  EXPECT_EQ(Text(), "kepttail");
  EXPECT_EQ(Nodes(), "+69 -69 +69 -69 ");
}

TEST_F(EventsTest, ResetReturnsConfigurationToDefaults) {
  QVECSSStyleSheetCache book;
  QVEHTMLParseOptions options;
  options.fragmentMode = 1;
  options.chapterIndex = 4;
  ASSERT_EQ(parser.Begin(&doc, options, L"ch.xhtml"), 0);
  parser.resolveHref = [](const UnicodeString&, const UnicodeString&, UnicodeString*) { return 0; };
  parser.openResource = [](const UnicodeString&, IQvStream**) { return 1; };
  parser.hasResource = [](const UnicodeString&) { return true; };
  parser.getImageSize = [](const UnicodeString&, unsigned*, unsigned*) { return true; };
  parser.fontEngine = reinterpret_cast<IQVFontEngineLite*>(&book);  // never called
  parser.styleSheetCache = &book;
  parser.emitContent = 0;
  parser.Reset();
  EXPECT_FALSE(parser.resolveHref);
  EXPECT_FALSE(parser.openResource);
  EXPECT_FALSE(parser.hasResource);
  EXPECT_FALSE(parser.getImageSize);
  EXPECT_EQ(parser.fontEngine, nullptr);
  EXPECT_EQ(parser.options.fragmentMode, -1);
  EXPECT_EQ(parser.options.chapterIndex, -1);
  EXPECT_EQ(parser.options.inputEncoding, 7);
  EXPECT_EQ(parser.emitContent, 1);
  EXPECT_EQ(parser.document, nullptr);
  EXPECT_EQ(parser.chapterPath.GetLength(), 0);
  // The cache handed over stays.
  EXPECT_EQ(parser.styleSheetCache, &book);
  EXPECT_EQ(parser.Feed("x", 1, true), 4);
}

TEST_F(EventsTest, DefaultRecordsReachTheFirstElement) {
  Parse({"<html><body><ul><li>a</li></ul><table><tr><td>c</td></tr></table></body></html>"});
  const QVEHTMLStructureNode* ul = FirstNode(QVE_TAG_UL);
  ASSERT_NE(ul, nullptr);
  EXPECT_EQ(ul->style->list.position, 1);
  EXPECT_EQ(ul->style->list.start, 1);
  const QVEHTMLStructureNode* table = FirstNode(QVE_TAG_TABLE);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->style->table.borderCollapse, 0);
  EXPECT_EQ(table->style->table.captionSide, 0);
  EXPECT_EQ(table->style->table.emptyCells, 1);
  EXPECT_EQ(table->style->table.borderSpacingH.value, 1.0);
}

TEST_F(EventsTest, TwoFullParsesShareOneCache) {
  const std::string css = "p{color:red} .x{color:blue}";
  const int kParagraphs = 300;
  std::string html =
      "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"a.css\"/>"
      "<style>.x{font-weight:bold}</style></head><body>";
  for (int i = 0; i < kParagraphs; ++i) html += "<p class=\"x\">blue</p><p>red</p>";
  html += "</body></html>";
  QVECSSStyleSheetCache shared;
  struct Result {
    std::string dump;
    int blue = 0;
    int red = 0;
  };
  auto run = [&](Result* out) {
    QVEHTMLStructureDoc d(0);
    QVEHTMLSaxParser p;
    ASSERT_EQ(p.Begin(&d, QVEHTMLParseOptions(), L"text/ch.xhtml"), 0);
    p.resolveHref = [](const UnicodeString&, const UnicodeString& href, UnicodeString* to) {
      *to = href;
      return 0;
    };
    p.openResource = [&css](const UnicodeString& path, IQvStream** stream) {
      if (std::wstring(path.GetBuffer()) != L"a.css") return 1;
      *stream = CreateMemoryStream(css.data(), static_cast<int64_t>(css.size()),
                                   static_cast<int64_t>(css.size()));
      return *stream ? 0 : 1;
    };
    p.styleSheetCache = &shared;
    p.InstallCacheCallbacks();
    ASSERT_EQ(p.Feed(html.data(), static_cast<int32_t>(html.size()), true), 0);
    Check(p, d);
    out->dump = Dump(d);
    for (const QVEHTMLParagraph& para : d.GetParagraphs()) {
      for (const HTMLContentPiece& piece : para) {
        if (piece.kind != QVE_PIECE_TEXT) continue;
        const bool isBlue = piece.text[0] == L'b';
        if (isBlue && piece.style->color.blue == 255 && piece.style->fontWeight == 700) ++out->blue;
        if (!isBlue && piece.style->color.red == 255 && piece.style->fontWeight == 400) ++out->red;
      }
    }
  };
  Result one, two;
  std::thread a(run, &one), b(run, &two);
  a.join();
  b.join();
  EXPECT_EQ(one.blue, kParagraphs);
  EXPECT_EQ(one.red, kParagraphs);
  EXPECT_EQ(two.blue, kParagraphs);
  EXPECT_EQ(one.dump, two.dump);
  // One sheet parsed once; both parses counted their hits on it.
  const QVECSSStyleSheet* sheet = shared.FindStyleSheet(L"a.css");
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->GetRuleSets().size(), 2u);
  EXPECT_EQ(sheet->GetRuleSets()[0]->GetSelector().GetHitCount(), 4 * kParagraphs);
  EXPECT_EQ(sheet->GetRuleSets()[1]->GetSelector().GetHitCount(), 2 * kParagraphs);
}

TEST_F(EventsTest, ElementsThePushParserLeavesOpenEndWithTheirParent) {
  // The push parser ends the row while the paragraph inside it is open, and
  // gives the truncated file's last elements no end at all: both end with
  // what encloses them, so hidden content does not swallow the rest.
  Parse(
      {"<html><body><table><tr><td><span style=\"display:none\"><tr><p>a</tr>"
       "</table><p>seen</p></body></html>"});
  EXPECT_NE(Text().find("seen"), std::string::npos);
  QVEHTMLStructureDoc d(0);
  QVEHTMLSaxParser p;
  const std::string html = "<html><body><p>kept <b style=\"display:none\">x<";
  ASSERT_EQ(p.Begin(&d, QVEHTMLParseOptions(), L"ch.xhtml"), 0);
  ASSERT_EQ(p.Feed(html.data(), static_cast<int32_t>(html.size()), true), 0);
  Check(p, d);
  EXPECT_EQ(Dump(d), "1 3'kept' | ");
}

TEST_F(EventsTest, ObjectEndGrowsOnlyAPieceWithARange) {
  // No object piece was made, so the block's boundary is the last piece: it
  // must not come to claim the file from its start.
  Parse(
      {"<html><body><p>x</p><div><object class=\"sorvel-3dmodel\">fallback</object></div>"
       "</body></html>"});
  EXPECT_EQ(Text(), "x");
  for (const QVEHTMLParagraph& para : doc.GetParagraphs())
    for (const HTMLContentPiece& p : para)
      if (p.kind == QVE_PIECE_BOUNDARY) {
        EXPECT_EQ(p.sourceLength, 0u);
      }
}

TEST_F(EventsTest, BaseTextAfterTheLastRtIsKept) {
  Parse({"<html><body><p><ruby>A<rt>a</rt>B</ruby>C<ruby>D</ruby></p></body></html>"});
  EXPECT_EQ(Text(), "BCD");
  EXPECT_TRUE(doc.GetPendingRubyBase().empty());
  EXPECT_TRUE(doc.GetPendingRubyAnnotation().empty());
}

}  // namespace

// Every spine file of the sample books fed through the SAX parser, the way
// the book parses its chapters: one style-sheet cache per book, linked
// sheets read from the package; whole, and again in small chunks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureCheck.h"
#include "Engine/Epub/Package/Header/QVEBaseBook.h"
#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"

namespace {

// Pieces that carry a source range, in document order, paragraph by
// paragraph; the first fault found or an empty text.
std::string CheckSourceRanges(const QVEHTMLStructureDoc& doc, uint64_t fileLength,
                              int64_t* ranges) {
  uint64_t last = 0;
  for (size_t i = 0; i < doc.GetParagraphs().size(); ++i) {
    for (const HTMLContentPiece& p : doc.GetParagraphs()[i]) {
      if (p.sourceLength == 0) continue;
      ++*ranges;
      const std::string at =
          "paragraph " + std::to_string(i) + " offset " + std::to_string(p.sourceOffset);
      if (p.sourceOffset > fileLength || p.sourceLength > fileLength - p.sourceOffset)
        return at + ": range past the end of the file";
      if (p.sourceOffset < last) return at + ": range goes back";
      last = p.sourceOffset;
    }
  }
  return "";
}

// Kind, text and source range of every piece, paragraph by paragraph.
std::wstring Pieces(const QVEHTMLStructureDoc& doc) {
  std::wstring out;
  for (const QVEHTMLParagraph& para : doc.GetParagraphs()) {
    for (const HTMLContentPiece& p : para) {
      out += static_cast<wchar_t>(L'0' + p.kind);
      if (p.kind == QVE_PIECE_TEXT && p.text) out += p.text;
      out += L"@" + std::to_wstring(p.sourceOffset) + L"+" + std::to_wstring(p.sourceLength);
      out += L'\x1f';
    }
    out += L'\n';
  }
  return out;
}

TEST(QVEHTMLSaxParserCorpusTest, EverySpineFileParsesWholeAndInChunks) {
  const std::filesystem::path dir = std::filesystem::path(SORVEL_CORPUS) / "epub";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  InitXmlLibrary();
  int books = 0;
  int64_t chapters = 0;
  int64_t pieces = 0;
  int64_t ranges = 0;
  int64_t nodes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".epub") continue;
    SCOPED_TRACE(entry.path().filename().string());
    UnicodeString bookPath;
    bookPath.SetUtf8(entry.path().string().c_str());
    QVEBaseBook book;
    ASSERT_EQ(book.Open(bookPath.GetBuffer(), QVE_ARCHIVE_KIND_ZIP, 0), 0);
    ASSERT_EQ(book.Prepare(), 0);
    ++books;
    QVECSSStyleSheetCache bookCache;
    for (int32_t i = 0; i < book.GetChapterCount(); ++i) {
      uint8_t* data = nullptr;
      int64_t length = 0;
      UnicodeString href(book.GetChapterHref(i));
      if (book.ReadResource(href, &data, &length) != 0 || !data) continue;
      SCOPED_TRACE(href.GetUtf8());
      QVEHTMLStructureDoc doc(i);
      QVEHTMLSaxParser parser;
      QVEHTMLParseOptions options;
      options.chapterIndex = i;
      options.archiveKind = 1;
      ASSERT_EQ(parser.Begin(&doc, options, href), 0);
      parser.resolveHref = QVEPathUtil::ResolveHref;
      parser.openResource = book.GetResourceOpenFunction();
      parser.styleSheetCache = &bookCache;
      parser.InstallCacheCallbacks();
      EXPECT_EQ(
          parser.Feed(reinterpret_cast<const char*>(data), static_cast<int32_t>(length), true), 0);
      ++chapters;
      std::string problem;
      EXPECT_TRUE(ValidateStructure(doc, &problem)) << problem;
      EXPECT_EQ(doc.GetOpenNodeCount(), 0u);
      EXPECT_TRUE(parser.elements.empty());
      EXPECT_EQ(parser.headDepth + parser.anchorDepth + parser.hiddenDepth + parser.headingDepth +
                    parser.overflowDepth + parser.tableDepth + parser.selectDepth + parser.rtDepth +
                    parser.rpDepth + parser.rubyOpen + parser.footnoteContentDepth +
                    parser.footnoteItemCount + parser.videoDepth + parser.audioDepth,
                0);
      problem = CheckSourceRanges(doc, static_cast<uint64_t>(length), &ranges);
      EXPECT_EQ(problem, "");
      for (const QVEHTMLParagraph& para : doc.GetParagraphs()) pieces += para.size();
      nodes += doc.GetNodeCount();
      // Fed in small chunks, the chapter comes out the same.
      QVEHTMLStructureDoc chunked(i);
      QVEHTMLSaxParser second;
      ASSERT_EQ(second.Begin(&chunked, options, href), 0);
      second.resolveHref = QVEPathUtil::ResolveHref;
      second.openResource = book.GetResourceOpenFunction();
      second.styleSheetCache = &bookCache;
      const int64_t kChunk = 997;
      for (int64_t at = 0; at < length; at += kChunk) {
        const int64_t n = length - at < kChunk ? length - at : kChunk;
        EXPECT_EQ(second.Feed(reinterpret_cast<const char*>(data) + at, static_cast<int32_t>(n),
                              at + n == length),
                  0);
      }
      std::free(data);
      EXPECT_TRUE(Pieces(doc) == Pieces(chunked));
      EXPECT_EQ(doc.GetNodeCount(), chunked.GetNodeCount());
    }
  }
  CleanupXmlLibrary();
  if (books == 0) GTEST_SKIP() << "no sample books in " << dir;
  EXPECT_GT(chapters, 0);
  EXPECT_GT(ranges, 1000);
  std::cout << books << " books, " << chapters << " chapters, " << pieces << " pieces, " << ranges
            << " source ranges, " << nodes << " nodes\n";
}

}  // namespace

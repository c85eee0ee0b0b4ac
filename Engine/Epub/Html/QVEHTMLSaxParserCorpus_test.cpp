// Every spine file of the sample books fed whole through the SAX parser, the
// way the book parses its chapters: one style-sheet cache per book, linked
// sheets read from the package.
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

TEST(QVEHTMLSaxParserCorpusTest, EverySpineFileParsesWhole) {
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
      std::free(data);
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

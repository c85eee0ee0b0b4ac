#include "Engine/Epub/Html/Header/QVEHTMLOffsetConverter.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <string>

#include "Engine/Epub/Html/Header/QVEHTMLEntities.h"
#include "Engine/Epub/Html/QVEHTMLParseTestUtil.h"
#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

namespace {

class OffsetConverterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitXmlLibrary();
    QVEHTMLEntities::BuildTable();
  }
  static void TearDownTestSuite() { CleanupXmlLibrary(); }
};

std::unique_ptr<IQvStream> Stream(const std::string& bytes) {
  return std::unique_ptr<IQvStream>(
      CreateMemoryStream(bytes.data(), static_cast<int64_t>(bytes.size()),
                         static_cast<int64_t>(bytes.size())));
}

struct Case {
  const char* what;
  std::string source;
  const wchar_t* text;
  int32_t exact;
  uint32_t index;     // a character index to convert
  int32_t indexCode;  // the answer for it
  int64_t offset;     // and its byte offset when 0
};

TEST_F(OffsetConverterTest, CharIndexToByteOffsetCases) {
  const Case cases[] = {
      {"spaces collapse", "a  b", L"a b", 0, 2, 0, 3},
      {"named reference", "x&amp;y", L"x&y", 0, 1, 0, 1},
      {"after a reference", "x&amp;y", L"x&y", 0, 2, 0, 6},
      {"tag skipped", "a<b>c", L"ac", 0, 1, 0, 4},
      {"comment holding >", "a<!-- x > y -->c", L"ac", 0, 1, 0, 15},
      {"index at the end: no read", "", L"ab", 0, 2, 0, 0},
      // No ";": the name stays literal, as the push parser reads it.
      {"copy without semicolon", "&copy x", L"&copy x", 0, 5, 0, 5},
      {"unknown name", "&zz;a", L"&zz;a", 0, 1, 0, 1},
      {"capital AMP unknown", "&AMP;", L"&AMP;", 0, 1, 0, 1},
      {"decimal with ;", "&#65;b", L"Ab", 0, 1, 0, 5},
      {"decimal without ;", "&#65b", L"Ab", 0, 1, 0, 4},
      {"hex", "&#x42;c", L"Bc", 0, 1, 0, 6},
      {"hex capital X ends at non-digit", "&#X4Egc", L"Ngc", 0, 1, 0, 5},
      {"control value gives nothing", "&#X4gc", L"gc", 0, 0, 0, 4},
      {"invalid value gives nothing", "&#1;a", L"a", 0, 0, 0, 4},
      {"surrogate gives nothing", "&#xD800;a", L"a", 0, 0, 0, 8},
      {"saturated digits give nothing", "&#99999999999999999999;a", L"a", 0, 0, 0, 23},
      {"empty reference gives nothing", "&#;a", L"a", 0, 0, 0, 3},
      {"decoded < is text", "&lt;b>", L"<b>", 0, 1, 0, 4},
      {"two-byte UTF-8", "\xC3\xA9z", L"\xE9z", 0, 1, 0, 2},
      {"four-byte UTF-8", "\xF0\x9F\x98\x80z", L"\x1F600z", 0, 1, 0, 4},
      {"leading white space", "\n  a", L"a", 0, 0, 0, 3},
      {"exact: spaces kept", "a  b", L"a  b", 1, 3, 0, 3},
      {"exact: CR LF kept", "a\r\nb", L"a\r\nb", 1, 3, 0, 3},
      {"exact: comment skipped", "a<!--->-->b", L"ab", 1, 1, 0, 10},
      {"exact mismatch", "a  b", L"a b", 1, 2, QVE_OFFSET_MISMATCH, 0},
      {"other character mismatch", "abc", L"axc", 0, 2, QVE_OFFSET_MISMATCH, 0},
      {"end of stream", "ab", L"abc", 0, 2, 0, 2},
      {"NUL byte", std::string("a\0b", 3), L"ab", 0, 1, QVE_OFFSET_READ_FAILED, 0},
      {"cut multi-byte", "a\xE2\x82", L"a\x20AC", 0, 1, QVE_OFFSET_READ_FAILED, 0},
      {"unclosed tag", "a<b", L"ac", 0, 1, QVE_OFFSET_READ_FAILED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto stream = Stream(c.source);
    ASSERT_TRUE(stream);
    // "end of stream": the span claims more bytes than the run needs.
    const int64_t span = static_cast<int64_t>(c.source.size());
    QVEHTMLOffsetConverter converter(stream.get(), 7, 0, span, c.text, c.exact);
    int64_t offset = -1;
    EXPECT_EQ(converter.CharIndexToByteOffset(c.index, &offset), c.indexCode);
    if (c.indexCode == 0) {
      EXPECT_EQ(offset, c.offset);
      int32_t back = -1;
      EXPECT_EQ(converter.ByteOffsetToCharIndex(offset, &back), 0);
      if (offset < span) {
        EXPECT_EQ(back, static_cast<int32_t>(c.index));
      }
    }
  }
}

TEST_F(OffsetConverterTest, ByteOffsetsAndArguments) {
  const std::string source = "a  b";
  auto stream = Stream(source);
  QVEHTMLOffsetConverter converter(stream.get(), 7, 0, 4, L"a b", 0);
  int32_t index = -1;
  EXPECT_EQ(converter.ByteOffsetToCharIndex(2, &index), 0);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(converter.ByteOffsetToCharIndex(0, &index), 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(converter.ByteOffsetToCharIndex(99, &index), 0);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(converter.ByteOffsetToCharIndex(1, nullptr), 6);
  EXPECT_EQ(converter.CharIndexToByteOffset(1, nullptr), 6);

  // A span inside a larger file, and Latin-1.
  const std::string file = "<p>\xE9t\xE9</p>";
  auto latin = Stream(file);
  QVEHTMLOffsetConverter inner(latin.get(), 8, 3, 3, L"\xE9t\xE9", 0);
  int64_t offset = -1;
  EXPECT_EQ(inner.CharIndexToByteOffset(2, &offset), 0);
  EXPECT_EQ(offset, 5);
  QVEHTMLOffsetConverter badEncoding(latin.get(), 3, 3, 3, L"x", 0);
  EXPECT_EQ(badEncoding.CharIndexToByteOffset(0, &offset), QVE_OFFSET_READ_FAILED);
  QVEHTMLOffsetConverter outside(latin.get(), 7, 99, 3, L"xyz", 0);
  EXPECT_EQ(outside.CharIndexToByteOffset(0, &offset), QVE_OFFSET_STREAM_FAILED);
  QVEHTMLOffsetConverter noStream(nullptr, 7, 0, 3, L"xyz", 0);
  EXPECT_EQ(noStream.CharIndexToByteOffset(0, &offset), QVE_OFFSET_STREAM_FAILED);
  // A span that ends inside a character: the answer stays inside the span.
  const std::string cut = "ab\xF0\x90\x80\x80" "c";
  auto cutStream = Stream(cut);
  QVEHTMLOffsetConverter straddling(cutStream.get(), 7, 0, 3, L"ab\U00010000c", 0);
  EXPECT_EQ(straddling.CharIndexToByteOffset(3, &offset), 0);
  EXPECT_EQ(offset, 3);
  // A stream that is not open yet is opened for reading.
  EXPECT_EQ(latin->GetState(), QV_STATE_READ);
}

// Every index of every run round-trips; returns the runs checked.
int RoundTripRuns(const std::string& bytes, int step, std::string* problem) {
  QVEHTMLStructureDoc doc(0);
  if (qve_html_test::ParseChapter(bytes, &doc) != 0) {
    *problem = "parse failed";
    return 0;
  }
  auto stream = Stream(bytes);
  int runs = 0;
  for (const QVEHTMLParagraph& para : doc.GetParagraphs()) {
    for (const HTMLContentPiece& p : para) {
      if (p.kind != QVE_PIECE_TEXT || !p.text || p.sourceLength == 0) continue;
      ++runs;
      const uint32_t length = static_cast<uint32_t>(std::wcslen(p.text));
      QVEHTMLOffsetConverter converter(stream.get(), 7, static_cast<int64_t>(p.sourceOffset),
                                       static_cast<int64_t>(p.sourceLength), p.text,
                                       p.subKind == 7 ? 1 : 0);
      for (uint32_t i = 0; i <= length; ++i) {
        if (i != 0 && i + 1 < length && i != length && i % step != 0) continue;
        int64_t offset = -1;
        int32_t code = converter.CharIndexToByteOffset(i, &offset);
        int32_t back = -1;
        if (code == 0) code = converter.ByteOffsetToCharIndex(offset, &back);
        if (code != 0 || back != static_cast<int32_t>(i)) {
          if (problem->empty()) {
            *problem = "run at " + std::to_string(p.sourceOffset) + " index " +
                       std::to_string(i) + " code " + std::to_string(code) + " back " +
                       std::to_string(back) + ": " +
                       bytes.substr(p.sourceOffset, std::min<uint64_t>(p.sourceLength, 80));
          }
          break;
        }
        // A character typed as itself starts its UTF-8 form at the offset.
        if (i < length && bytes[offset] != '&') {
          const uint32_t c = static_cast<uint32_t>(p.text[i]);
          const unsigned char lead = static_cast<unsigned char>(bytes[offset]);
          const bool ok = c < 0x80 ? (lead == c || (c == ' ' && lead <= ' '))
                                   : (lead >= 0xC0);
          if (!ok && problem->empty())
            *problem = "byte at " + std::to_string(offset) + " does not start U+" +
                       std::to_string(c);
        }
      }
    }
  }
  return runs;
}

TEST_F(OffsetConverterTest, RunsOfARealParseRoundTrip) {
  const std::string html =
      "<html><head><title>t</title></head><body>\n"
      "<p>Fish &amp; chips &copy; 2026, &copy not one, &zz; &AMP; &lt;tag&gt;</p>\n"
      "<p>Refs &#65;&#x42;&#X43 &#66x &#1;&#xD800;&#99999999999999; &#; end</p>\n"
      "<p>a <!-- a > b --> c  <b>bold</b>\t tail &#32;&#32; x</p>\n"
      "<pre>line one\r\nline  two &amp;\r\n</pre>\n"
      "<p>\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 &nbsp;&mdash;</p>\n"
      "</body></html>";
  std::string problem;
  EXPECT_GE(RoundTripRuns(html, 1, &problem), 6);
  EXPECT_EQ(problem, "");
}

TEST_F(OffsetConverterTest, CorpusRunsRoundTrip) {
  const std::filesystem::path dir = std::filesystem::path(SORVEL_CORPUS) / "epub";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  int runs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".epub") continue;
    const std::string file = entry.path().filename().string();
    for (const auto& chapter : qve_html_test::ReadCorpusBook(file.c_str())) {
      std::string problem;
      runs += RoundTripRuns(chapter.bytes, 16, &problem);
      EXPECT_EQ(problem, "") << file << " " << chapter.href;
    }
  }
  if (runs == 0) GTEST_SKIP() << "no sample books in " << dir;
  std::cout << runs << " runs checked\n";
}

}  // namespace

#include "Engine/Epub/Html/Header/QVEHTMLParseDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureCheck.h"
#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"

namespace {

// A memory source that hands out at most `step` bytes a read and fails every
// read that starts at or after `failAt`.
class ChunkyStream final : public IQvStream {
 public:
  explicit ChunkyStream(std::string bytes, int64_t step = 1 << 30, int64_t failAt = -1)
      : bytes_(std::move(bytes)), step_(step), failAt_(failAt) {}

  int32_t GetKind() override { return 1; }
  IQvStream* Clone() override { return nullptr; }
  int32_t Reserved4() override { return 5500; }
  int32_t Open(int32_t mode) override {
    if (state_ != 2 || mode < 3) return 5501;
    state_ = mode;
    position_ = 0;
    return 0;
  }
  int32_t Close() override {
    if (state_ < 3) return 5503;
    state_ = 2;
    ++closes;
    return 0;
  }
  int32_t GetState() override { return state_; }
  int32_t GetImageInfo(CodecOutputInfo*) override { return 1; }
  int64_t Tell() override { return position_; }
  int64_t GetSize() override { return static_cast<int64_t>(bytes_.size()); }
  bool IsEOF() override { return position_ >= GetSize(); }
  int32_t Seek(int64_t offset, int32_t origin) override {
    if (state_ < 3 || origin != 0 || offset < 0 || offset > GetSize()) return 5505;
    position_ = offset;
    return 0;
  }
  bool CanSeek() override { return true; }
  int32_t Rewind() override { return Seek(0, 0); }
  int32_t SkipByte() override { return 5500; }
  int32_t Read(void* buffer, int64_t length, int64_t* count) override {
    if (count) *count = 0;
    if (state_ < 3 || !buffer || length < 0) return 5;
    if (failAt_ >= 0 && position_ >= failAt_) return 5507;
    const int64_t n = std::min({length, step_, GetSize() - position_});
    std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    if (count) *count = n;
    return count || n == length ? 0 : 5507;
  }
  int32_t ReadByte() override { return -1; }
  int32_t PeekByte() override { return -1; }
  int32_t ReadAll(uint8_t**, int64_t*) override { return 1; }
  int32_t Write(const void*, int64_t) override { return 5500; }
  int32_t WriteByte(uint8_t) override { return 5500; }
  int32_t Reserved22() override { return 5500; }
  int32_t Reserved23() override { return 5500; }

  int closes = 0;

 private:
  std::string bytes_;
  int64_t step_;
  int64_t failAt_;
  int32_t state_ = 2;
  int64_t position_ = 0;
};

std::string Narrow(const wchar_t* text) {
  std::string out;
  for (const wchar_t* c = text; c && *c; ++c) out += static_cast<char>(*c);
  return out;
}

// Every piece: kind, atom, source range and text, paragraph by paragraph.
std::string Dump(const QVEHTMLStructureDoc& doc) {
  std::string out;
  for (const QVEHTMLParagraph& para : doc.GetParagraphs()) {
    for (const HTMLContentPiece& p : para) {
      out += std::to_string(p.kind) + "@" + std::to_string(p.atomOffset) + "[" +
             std::to_string(p.sourceOffset) + "+" + std::to_string(p.sourceLength) + "]";
      if (p.kind == QVE_PIECE_TEXT) out += "'" + Narrow(p.text) + "'";
      out += " ";
    }
    out += "|\n";
  }
  return out;
}

std::string Text(const QVEHTMLStructureDoc& doc) {
  const UnicodeString t = doc.GetText(doc.GetChapterIndex(), doc.GetEndPosition());
  return Narrow(t.GetBuffer());
}

class ParseDriverTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitXmlLibrary(); }
  static void TearDownTestSuite() { CleanupXmlLibrary(); }

  // Parses the bytes through a driver over the given stream (a plain one
  // when null) and checks what every finished parse must hold.
  std::unique_ptr<QVEHTMLParseDriver> Run(const std::string& bytes, int32_t expect,
                                          ChunkyStream* stream = nullptr, uint32_t start = 0,
                                          uint32_t end = 0x7FFFFFFF) {
    if (!stream) stream = new ChunkyStream(bytes);
    auto driver = std::make_unique<QVEHTMLParseDriver>(stream, UnicodeString(L"OPS/ch.xhtml"),
                                                       start, end);
    QVEHTMLParseOptions options;
    options.chapterIndex = 3;
    options.fragmentMode = 0;
    EXPECT_EQ(driver->Parse(options), expect);
    EXPECT_NE(driver->structureDoc, nullptr);
    if (!driver->structureDoc || !driver->saxParser) return driver;
    std::string problem;
    EXPECT_TRUE(ValidateStructure(*driver->structureDoc, &problem)) << problem;
    const QVEHTMLSaxParser& p = *driver->saxParser;
    if (driver->parsed) {
      EXPECT_TRUE(p.elements.empty());
      EXPECT_EQ(driver->structureDoc->GetOpenNodeCount(), 0u);
      EXPECT_EQ(p.headDepth + p.anchorDepth + p.hiddenDepth + p.headingDepth + p.superDepth +
                    p.subDepth + p.overflowDepth + p.tableDepth + p.selectDepth + p.optionDepth +
                    p.rtDepth + p.rpDepth,
                0);
    }
    return driver;
  }
};

// A chapter of exactly `size` bytes: one paragraph of letters; with `open`
// the file ends inside the text, with no end tags.
std::string Chapter(size_t size, bool open = false) {
  const std::string head = "<html><body><p>";
  const std::string tail = open ? "" : "</p></body></html>";
  std::string s = head;
  s.append(size - head.size() - tail.size(), 'x');
  s += tail;
  return s;
}

TEST_F(ParseDriverTest, ChunkSizesKeepOneRun) {
  struct Case {
    size_t size;
    bool open;
  };
  const Case cases[] = {
      {1000, false},
      {1000, true},
      {QVEHTMLParseDriver::kChunkBytes, false},
      // Trailing text with no tag after it needs the end told to the push
      // parser on a full last chunk too.
      {QVEHTMLParseDriver::kChunkBytes, true},
      {QVEHTMLParseDriver::kChunkBytes + 1, true},
      {2000000, false},
      {2000000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + (c.open ? " open" : ""));
    auto* stream = new ChunkyStream(Chapter(c.size, c.open));
    auto driver = Run("", 0, stream);
    const QVEHTMLStructureDoc& doc = *driver->structureDoc;
    EXPECT_EQ(driver->parsed, 1);
    EXPECT_EQ(driver->streamReady, 0);
    EXPECT_EQ(stream->GetState(), 2);  // closed after the last chunk
    const size_t letters = c.size - 15 - (c.open ? 0 : 18);
    EXPECT_EQ(Text(doc), std::string(letters, 'x'));
    // The run that crosses the chunk boundary stays one piece.
    size_t runs = 0;
    for (const QVEHTMLParagraph& para : doc.GetParagraphs())
      for (const HTMLContentPiece& p : para) runs += p.kind == QVE_PIECE_TEXT;
    EXPECT_EQ(runs, 1u);
  }
}

TEST_F(ParseDriverTest, ShortReadsGiveTheSameDocument) {
  std::string html = "<html><head><title>t</title></head><body><h1>Head</h1>";
  for (int i = 0; i < 40; ++i)
    html += "<p>Line " + std::to_string(i) + " <i>of</i> text &amp; more</p>\n";
  html += "<p>tail text";
  const std::string whole = Dump(*Run(html, 0)->structureDoc);
  EXPECT_NE(whole.find("'tail text'"), std::string::npos);
  EXPECT_EQ(Dump(*Run("", 0, new ChunkyStream(html, 7))->structureDoc), whole);
  // A big file read 7 bytes at a time still fills whole chunks.
  const std::string big = Chapter(2000000, true);
  EXPECT_EQ(Dump(*Run("", 0, new ChunkyStream(big, 7))->structureDoc),
            Dump(*Run(big, 0)->structureDoc));
}

TEST_F(ParseDriverTest, FailingReadFinishesTheDocument) {
  // The read fails after two whole paragraphs: 1, and what was read is in
  // a finished document.
  const std::string html = "<html><body><p>one</p><p>two</p><p>three</p></body></html>";
  const int64_t cut = static_cast<int64_t>(html.find("<p>three"));
  auto driver = Run("", 1, new ChunkyStream(html, 5, cut));
  EXPECT_EQ(driver->parsed, 1);
  EXPECT_EQ(Text(*driver->structureDoc), "one\ntwo");
  EXPECT_EQ(driver->Parse(QVEHTMLParseOptions()), 0);  // done: nothing more
  // A read that fails at once still hands out a finished, empty document.
  driver = Run("", 1, new ChunkyStream(html, 5, 0));
  EXPECT_EQ(driver->structureDoc->GetParagraphCount(), 0u);
  // In the second chunk: the first chunk's text is kept.
  driver = Run("", 1, new ChunkyStream(Chapter(2000000), 1 << 30, QVEHTMLParseDriver::kChunkBytes));
  EXPECT_EQ(Text(*driver->structureDoc).size(), QVEHTMLParseDriver::kChunkBytes - 15);
}

TEST_F(ParseDriverTest, ByteOrderMarkIsSkipped) {
  const std::string body = "<html><body><p>caf\xC3\xA9</p></body></html>";
  for (const char* mark : {"\xEF\xBB\xBF", "\xEF\xBF\xBE", ""}) {
    SCOPED_TRACE(std::strlen(mark));
    auto driver = Run(std::string(mark) + body, 0);
    const QVEHTMLStructureDoc& doc = *driver->structureDoc;
    EXPECT_EQ(doc.GetText(doc.GetChapterIndex(), doc.GetEndPosition()), UnicodeString(L"caf\u00e9"));
    // Source offsets count from after the mark.
    ASSERT_EQ(doc.GetParagraphCount(), 1u);
    const HTMLContentPiece& run = doc.GetParagraphs()[0].back();
    EXPECT_EQ(run.sourceOffset, body.find("caf"));
  }
}

TEST_F(ParseDriverTest, ParseTwiceAndReset) {
  auto* stream = new ChunkyStream("<p>a</p><p>b</p>");
  auto driver = Run("", 0, stream);
  EXPECT_EQ(driver->structureDoc->GetChapterIndex().chapter, 3);
  const std::string once = Dump(*driver->structureDoc);
  EXPECT_EQ(driver->Parse(QVEHTMLParseOptions()), 0);
  EXPECT_EQ(Dump(*driver->structureDoc), once);
  EXPECT_EQ(driver->options.chapterIndex, 3);  // the second call copied nothing

  QVECSSStyleSheetCache cache;
  driver->styleSheetCache = &cache;
  driver->productBook = 1;
  driver->formatVersion = 0x10000;
  driver->hasResource = [](const UnicodeString&) { return true; };
  driver->Reset();
  EXPECT_EQ(driver->structureDoc, nullptr);
  EXPECT_EQ(driver->saxParser, nullptr);
  EXPECT_EQ(driver->stream, nullptr);
  EXPECT_EQ(driver->path.GetLength(), 0u);
  EXPECT_FALSE(driver->hasResource);
  EXPECT_EQ(driver->parsed, 0);
  EXPECT_EQ(driver->options.chapterIndex, -1);
  // What belongs to the caller's set-up stays.
  EXPECT_EQ(driver->styleSheetCache, &cache);
  EXPECT_EQ(driver->productBook, 1);
  EXPECT_EQ(driver->rangeEnd, 0x7FFFFFFFu);
  EXPECT_EQ(driver->Parse(QVEHTMLParseOptions()), 1);  // no stream
}

TEST_F(ParseDriverTest, DocumentTakesTheBookFlags) {
  auto driver = std::make_unique<QVEHTMLParseDriver>(new ChunkyStream("<p>a</p>"),
                                                     UnicodeString(L"a.xhtml"), 0, 0x7FFFFFFF);
  driver->productBook = 1;
  driver->formatVersion = 0x10000;
  ASSERT_EQ(driver->Parse(QVEHTMLParseOptions()), 0);
  EXPECT_EQ(driver->structureDoc->productBook, 1);
  EXPECT_EQ(driver->structureDoc->formatVersion, 0x10000);
  EXPECT_EQ(driver->structureDoc->GetChapterIndex().chapter, -1);
}

TEST_F(ParseDriverTest, EmptyAndUnreadableInput) {
  auto driver = Run("", 1);
  EXPECT_EQ(driver->structureDoc->GetParagraphCount(), 0u);
  EXPECT_EQ(driver->stream, nullptr);  // the mark step dropped it
  EXPECT_EQ(driver->Parse(QVEHTMLParseOptions()), 1);
  // A mark and nothing after it: the first read gives nothing.
  driver = Run("\xEF\xBB\xBF", 1);
  EXPECT_EQ(driver->structureDoc->GetParagraphCount(), 0u);
  // A stream that is already open is not ready.
  auto* open = new ChunkyStream("<p>a</p>");
  open->Open(3);
  Run("", 1, open);
  QVEHTMLParseDriver none(nullptr, UnicodeString(L"x"), 0, 0x7FFFFFFF);
  EXPECT_EQ(none.Parse(QVEHTMLParseOptions()), 1);
}

TEST_F(ParseDriverTest, ByteRange) {
  // 1,000 bytes: 'a' paragraphs before byte 100, 'b' from 100 to 199,
  // 'c' from 200 on.
  std::string html = "<html><body><p>";
  html.append(100 - html.size() - 4, 'a');
  html += "</p>";
  ASSERT_EQ(html.size(), 100u);
  html += "<p>";
  html.append(200 - html.size(), 'b');
  html += "</p><p>";
  html.append(1000 - html.size(), 'c');
  ASSERT_EQ(html.size(), 1000u);

  auto driver = Run(html, 0, nullptr, 100, 200);
  EXPECT_EQ(Text(*driver->structureDoc), std::string(97, 'b'));
  // With the end tag inside the range the run has its source.
  driver = Run(html, 0, nullptr, 100, 204);
  EXPECT_EQ(Text(*driver->structureDoc), std::string(97, 'b'));
  for (const QVEHTMLParagraph& para : driver->structureDoc->GetParagraphs())
    for (const HTMLContentPiece& p : para)
      if (p.kind == QVE_PIECE_TEXT) {
        EXPECT_GE(p.sourceOffset, 100u) << Dump(*driver->structureDoc);
      }

  // A tag that straddles the range start is reported in the emitting part.
  driver = Run(html, 0, nullptr, 101, 204);
  EXPECT_EQ(Text(*driver->structureDoc), std::string(97, 'b'));

  // An empty range: nothing emitted, the parse ends at the range start.
  for (uint32_t end : {100u, 50u}) {
    driver = Run(html, 0, nullptr, 100, end);
    EXPECT_EQ(Text(*driver->structureDoc), "");
  }
}

}  // namespace

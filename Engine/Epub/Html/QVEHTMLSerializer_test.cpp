#include "Engine/Epub/Html/Header/QVEHTMLSerializer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "Engine/Codecs/Encoders/Header/ImageEncoders.h"
#include "Engine/Codecs/Factory/Header/Codec.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Html/QVEHTMLParseTestUtil.h"
#include "Engine/Epub/Html/QVEHTMLStructureTestUtil.h"
#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/OutputImage/Header/ImageSniff.h"

using namespace structure_test;

namespace {

std::string Utf8(UnicodeString s) { return s.GetLength() ? s.GetUtf8() : ""; }

// Builds a chapter the way the parser does: a block's boundary, then its
// start node; its content; its end node.
class DocBuilder {
 public:
  explicit DocBuilder(QVEHTMLStructureDoc* doc) : doc(doc) {}
  DocBuilder& Open(int tag, int listType = -1) {
    QVEHTMLNodeStyle style;
    style.list.type = listType;
    doc->OpenNode(Node(tag, 1), style);
    return *this;
  }
  DocBuilder& Block(int tag, int listType = -1) {
    doc->AppendPiece(Boundary(), 0);
    return Open(tag, listType);
  }
  DocBuilder& Close() {
    doc->OpenNode(Node(0, 2), QVEHTMLNodeStyle());
    return *this;
  }
  DocBuilder& Text(const wchar_t* text, const HTMLPieceStyle* style = nullptr, int subKind = 3) {
    HTMLContentPiece p = structure_test::Text(*doc, text, 0, style);
    p.subKind = subKind;
    doc->AppendPiece(p, 0);
    return *this;
  }
  DocBuilder& Piece(const HTMLContentPiece& p) {
    doc->AppendPiece(p, 0);
    return *this;
  }
  QVEHTMLStructureDoc* doc;
};

std::string Serialize(const QVEHTMLStructureDoc& doc, QV_FLOWPOSITION s = Pos(0, 0, 0),
                      QV_FLOWPOSITION e = Pos(1, 0, 0),
                      QVEHTMLSerializer::OpenResource open = nullptr) {
  QVEHTMLSerializer serializer(&doc, open);
  UnicodeString out(L"untouched");
  const int32_t rc = serializer.Serialize(s, e, &out);
  if (rc != 0) return "code " + std::to_string(rc) + " " + Utf8(out);
  return Utf8(out);
}

HTMLPieceStyle Styled(int weight, int fontStyle) {
  HTMLPieceStyle s;
  s.fontWeight = weight;
  s.fontStyle = fontStyle;
  return s;
}

TEST(SerializerTest, BlocksInlineFormattingAndEscapes) {
  const HTMLPieceStyle boldItalic = Styled(700, 1);
  const HTMLPieceStyle bold = Styled(700, 0);
  QVEHTMLStructureDoc doc(0);
  DocBuilder b(&doc);
  b.Open(QVE_TAG_BODY);
  b.Block(QVE_TAG_P).Text(L"plain 1<2& \"q\" 'a'").Close();          // paragraph 0
  b.Block(QVE_TAG_P).Text(L"x").Text(L"bi", &boldItalic).Text(L"2", &bold, 8).Close();
  b.Block(QVE_TAG_H1).Text(L"one").Piece(Break()).Text(L"two").Close();  // paragraph 2
  b.Block(QVE_TAG_OL, 7);
  b.Block(QVE_TAG_LI).Piece(Piece(QVE_PIECE_BREAK, 15)).Text(L"first").Close();
  b.Block(QVE_TAG_LI).Text(L"second").Close();
  b.Close();
  b.Block(QVE_TAG_UL, 4).Block(QVE_TAG_LI).Text(L"decimal").Close().Close();
  b.Block(QVE_TAG_DL).Block(QVE_TAG_DT).Text(L"term").Close();
  b.Block(QVE_TAG_DD).Text(L"means").Close().Close();
  b.Block(QVE_TAG_PRE).Text(L"a  b", nullptr, 7).Close();
  b.Block(QVE_TAG_DIV).Block(QVE_TAG_P).Text(L"in div").Close().Close();
  b.Close();
  doc.CloseOpenNodes();
  EXPECT_EQ(Serialize(doc),
            "<body><p>plain 1&lt;2&amp; &quot;q&quot; &apos;a&apos;</p>"
            "<p>x<b><i>bi</i></b><b><sup>2</sup></b></p>"
            "<p>one<br />two</p>"
            "<ol type=\"I\"><li>first</li><li>second</li></ol>"
            "<ol><li>decimal</li></ol>"
            "<dl><dt>term</dt><dd>means</dd></dl>"
            "<pre>a  b</pre>"
            "<p>in div</p></body>");
  // A range inside one paragraph.
  EXPECT_EQ(Serialize(doc, Pos(0, 0, 1), Pos(0, 0, 4)), "<body><p>lai</p></body>");
  // From inside the first list item into the second.
  EXPECT_EQ(Serialize(doc, Pos(0, 3, 3), Pos(0, 4, 3)),
            "<body><ol type=\"I\"><li>rst</li><li>sec</li></ol></body>");
}

TEST(SerializerTest, ListStyleNames) {
  struct Case {
    int tag;
    int type;
    const char* start;
  } cases[] = {
      {QVE_TAG_UL, 0, "<ul type=\"none\">"}, {QVE_TAG_UL, 1, "<ul>"},
      {QVE_TAG_OL, 2, "<ul type=\"circle\">"}, {QVE_TAG_UL, 3, "<ul type=\"square\">"},
      {QVE_TAG_OL, 6, "<ol type=\"i\">"},   {QVE_TAG_OL, 9, "<ol type=\"a\">"},
      {QVE_TAG_OL, 13, "<ol type=\"a\">"},  {QVE_TAG_UL, 10, "<ol type=\"A\">"},
      {QVE_TAG_OL, 14, "<ol type=\"A\">"},  {QVE_TAG_OL, -1, "<ol>"},
      {QVE_TAG_DL, 3, "<dl>"},
  };
  for (const Case& c : cases) {
    QVEHTMLStructureDoc doc(0);
    DocBuilder b(&doc);
    b.Open(QVE_TAG_BODY).Block(c.tag, c.type).Block(QVE_TAG_LI).Text(L"x").Close().Close();
    b.Close();
    EXPECT_EQ(Serialize(doc).substr(6, std::strlen(c.start)), c.start) << c.tag << " " << c.type;
  }
}

TEST(SerializerTest, RubyBaseOnlyAndRangeErrors) {
  QVEHTMLStructureDoc doc(0);
  DocBuilder b(&doc);
  b.Open(QVE_TAG_BODY).Block(QVE_TAG_P).Text(L"a");
  doc.AppendPiece(structure_test::Text(doc, L"kan"), 1);
  doc.AppendPiece(structure_test::Text(doc, L"note"), 2);
  const int values[2] = {-1, -1};
  doc.EndRuby(values, PlainStyle());
  b.Text(L"z").Close().Close();
  EXPECT_EQ(Serialize(doc), "<body><p>akanz</p></body>");
  // Inside the base only; from the annotation on.
  EXPECT_EQ(Serialize(doc, Pos(0, 0, 2), Pos(0, 0, 3)), "<body><p>a</p></body>");
  EXPECT_EQ(Serialize(doc, Pos(0, 0, 5), Pos(0, 0, 9)), "<body><p>z</p></body>");

  EXPECT_EQ(Serialize(doc, Pos(0, 0, 3), Pos(0, 0, 2)), "code 5 untouched");
  EXPECT_EQ(Serialize(doc, Pos(0, 0, 3), Pos(0, 0, 3)), "code 5 untouched");
  EXPECT_EQ(Serialize(doc, Pos(1, 0, 0), Pos(2, 0, 0)), "code 5 untouched");
  QVEHTMLStructureDoc later(1);
  DocBuilder(&later).Open(QVE_TAG_BODY).Block(QVE_TAG_P).Text(L"x").Close().Close();
  // Starts before the chapter: clamped to its start; ends past it: clamped.
  EXPECT_EQ(Serialize(later, Pos(0, 5, 5), Pos(9, 0, 0)), "<body><p>x</p></body>");
  QVEHTMLSerializer none(nullptr, nullptr);
  UnicodeString out;
  EXPECT_EQ(none.Serialize(Pos(0, 0, 0), Pos(1, 0, 0), &out), 4);
  QVEHTMLSerializer some(&doc, nullptr);
  EXPECT_EQ(some.Serialize(Pos(0, 0, 0), Pos(1, 0, 0), nullptr), 6);
  // No nodes: an empty body.
  QVEHTMLStructureDoc bare(0);
  bare.AppendPiece(Boundary(), 0);
  bare.AppendPiece(structure_test::Text(bare, L"x"), 0);
  EXPECT_EQ(Serialize(bare), "<body></body>");
}

// A w x h PNG of a colour gradient.
std::string MakePng(int w, int h) {
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pixels[static_cast<size_t>(y) * w + x] =
          0xFF000000u | static_cast<uint32_t>((x * 255 / w) << 16) |
          static_cast<uint32_t>((y * 255 / h) << 8) | static_cast<uint32_t>((x ^ y) & 0xFF);
  QV_BITMAP bitmap{w, h, QV_PIXEL_ARGB32, 4LL * w, 96, pixels.data()};
  IQvStream* stream = CreateAutoMemStream();
  EXPECT_EQ(stream->Open(QV_STATE_READWRITE), 0);
  EXPECT_EQ(EncodePngToStream(&bitmap, stream), 0);
  uint8_t* data = nullptr;
  int64_t length = 0;
  EXPECT_EQ(stream->ReadAll(&data, &length), 0);
  std::string bytes(reinterpret_cast<char*>(data), static_cast<size_t>(length));
  std::free(data);
  delete stream;
  return bytes;
}

struct Embedded {
  std::string tag;     // the img tag without its data
  std::string mime;
  int32_t type = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The first img tag of the output, its data decoded.
Embedded ReadImage(const std::string& html) {
  Embedded e;
  const size_t at = html.find("<img ");
  if (at == std::string::npos) return e;
  const size_t data = html.find("src=\"data:", at);
  const size_t semi = html.find(";base64,", data);
  const size_t close = html.find('"', semi);
  e.tag = html.substr(at, data - at);
  e.mime = html.substr(data + 10, semi - data - 10);
  const std::string text = html.substr(semi + 8, close - semi - 8);
  std::vector<uint8_t> bytes(text.size());
  uint32_t count = static_cast<uint32_t>(bytes.size());
  if (DecodeBuffer(12, nullptr, text.data(), static_cast<uint32_t>(text.size()), bytes.data(),
                   &count) != 0)
    return e;
  IQvStream* s = CreateMemoryStream(bytes.data(), count, count);
  s->Open(QV_STATE_READ);
  e.type = GetImageTypeAndSize(s, &e.width, &e.height);
  delete s;
  return e;
}

class ImageDoc {
 public:
  // One paragraph holding an inline image of the given bytes and style.
  ImageDoc(const std::string& bytes, const HTMLPieceStyle& style, const wchar_t* alt = L"",
           int subKind = 4, int verticalAlign = 3)
      : data(bytes) {
    DocBuilder b(&doc);
    b.Open(QVE_TAG_BODY).Block(QVE_TAG_P).Text(L"a");
    IQvStream* stream = CreateMemoryStream(data.data(), static_cast<int64_t>(data.size()),
                                           static_cast<int64_t>(data.size()));
    doc.AddDataStream(stream);
    QVEHTMLImageItem item;
    item.dataStream = stream;
    item.altText = UnicodeString(alt);
    item.verticalAlign = verticalAlign;
    int32_t w = 0, h = 0;
    stream->Open(QV_STATE_READ);
    GetImageTypeAndSize(stream, &w, &h);
    stream->Close();
    item.naturalWidth = static_cast<uint32_t>(w);
    item.naturalHeight = static_cast<uint32_t>(h);
    doc.AddImageItem(item);
    HTMLContentPiece piece = Image();
    piece.subKind = subKind;
    piece.style = &style;
    b.Piece(piece).Text(L"b").Close().Close();
  }
  std::string data;
  QVEHTMLStructureDoc doc{0};
};

HTMLPieceStyle ImageStyle(int placement, double widthPx, double boxW, double boxH) {
  HTMLPieceStyle s;
  s.placement = placement;
  s.fontSize = 16;
  if (widthPx > 0) s.objectWidth = {widthPx, QVE_CSS_UNIT_PX};
  s.boxWidth = boxW;
  s.boxHeight = boxH;
  return s;
}

class SerializerImageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { png = new std::string(MakePng(800, 600)); }
  static void TearDownTestSuite() { delete png; }
  static std::string* png;
};
std::string* SerializerImageTest::png = nullptr;

TEST_F(SerializerImageTest, ShownAtTenEmIsEmbeddedAt32PixelsPerEm) {
  const HTMLPieceStyle style = ImageStyle(2, 160, 800, 600);
  EXPECT_DOUBLE_EQ(QVEHTMLSerializer::ShrinkFactor(style), 0.4);
  ImageDoc d(*png, style, L"a \"quoted\" <b>alt</b>", 4, 0);
  const std::string html = Serialize(d.doc);
  const Embedded e = ReadImage(html);
  EXPECT_EQ(e.mime, "image/png");
  EXPECT_EQ(e.type, QV_IMAGE_PNG);
  EXPECT_EQ(e.width, 320);
  EXPECT_EQ(e.height, 240);
  EXPECT_EQ(e.tag,
            "<img width=\"160.000000\" alt=\"a &quot;quoted&quot; &lt;b&gt;alt&lt;/b&gt;\" "
            "align=\"top\" ");
  EXPECT_EQ(html.substr(0, 10), "<body><p>a");
  EXPECT_EQ(html.substr(html.size() - 16), "\" />b</p></body>");
}

TEST_F(SerializerImageTest, ShrinkFactorCountsOnlyUsableLengths) {
  struct Case {
    const char* what;
    HTMLPieceStyle style;
    double factor;
  } cases[] = {
      {"no size given", ImageStyle(2, 0, 800, 600), 1},
      {"no intrinsic size", ImageStyle(2, 160, 0, 0), 1},
      {"negative width", ImageStyle(2, -160, 800, 600), 1},
      {"larger than shown", ImageStyle(2, 1600, 800, 600), 4},
  };
  cases[3].style.objectHeight = {10, QVE_CSS_UNIT_EM};  // 160 px: 160/16x32/600
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(QVEHTMLSerializer::ShrinkFactor(c.style), c.factor) << c.what;
  }
  HTMLPieceStyle noFont = ImageStyle(2, 160, 800, 600);
  noFont.fontSize = 0;
  EXPECT_DOUBLE_EQ(QVEHTMLSerializer::ShrinkFactor(noFont), 1);
}

TEST_F(SerializerImageTest, OnlyInlineImagesAreWritten) {
  const HTMLPieceStyle floated = ImageStyle(0, 160, 800, 600);
  const HTMLPieceStyle inlined = ImageStyle(2, 160, 800, 600);
  struct Case {
    const char* what;
    const HTMLPieceStyle* style;
    int subKind;
  } cases[] = {
      {"floated", &floated, 4}, {"video", &inlined, 12}, {"audio", &inlined, 13},
      {"footnote mark", &inlined, 10},
  };
  for (const Case& c : cases) {
    ImageDoc d(*png, *c.style, L"", c.subKind);
    EXPECT_EQ(Serialize(d.doc), "<body><p>ab</p></body>") << c.what;
  }
  // Bytes that are no image are left out.
  ImageDoc junk("not an image at all", inlined);
  EXPECT_EQ(Serialize(junk.doc), "<body><p>ab</p></body>");
}

TEST_F(SerializerImageTest, ResourceImagesGoThroughTheCallback) {
  const HTMLPieceStyle style = ImageStyle(2, 0, 800, 600);
  QVEHTMLStructureDoc doc(0);
  DocBuilder b(&doc);
  b.Open(QVE_TAG_BODY).Block(QVE_TAG_P);
  QVEHTMLImageItem item;
  item.sourcePath = UnicodeString(L"images/p.png");
  item.naturalWidth = 800;
  item.naturalHeight = 600;
  doc.AddImageItem(item);
  HTMLContentPiece piece = Image();
  piece.style = &style;
  b.Piece(piece).Close().Close();
  std::set<std::string> asked;
  const std::string bytes = *png;
  auto open = [&](const UnicodeString& path, IQvStream** out) -> long {
    asked.insert(Utf8(path));
    *out = CreateMemoryStream(bytes.data(), static_cast<int64_t>(bytes.size()),
                              static_cast<int64_t>(bytes.size()));
    return 0;
  };
  const Embedded e = ReadImage(Serialize(doc, Pos(0, 0, 0), Pos(1, 0, 0), open));
  EXPECT_EQ(asked, std::set<std::string>{"images/p.png"});
  // Full size: the file's own bytes or a re-encode, whichever is smaller.
  EXPECT_EQ(e.width, 800);
  EXPECT_EQ(e.type, QV_IMAGE_PNG);
  // Without the callback, or when it fails, nothing is written.
  EXPECT_EQ(Serialize(doc), "<body><p></p></body>");
  auto failing = [](const UnicodeString&, IQvStream**) -> long { return 1; };
  EXPECT_EQ(Serialize(doc, Pos(0, 0, 0), Pos(1, 0, 0), failing), "<body><p></p></body>");
}

TEST_F(SerializerImageTest, RenderImageRefusesBitmapsPastTheCap) {
  IQvStream* stream =
      CreateMemoryStream(png->data(), static_cast<int64_t>(png->size()),
                         static_cast<int64_t>(png->size()));
  ASSERT_EQ(stream->Open(QV_STATE_READ), 0);
  const QV_BOX full(0, 0, 800, 600);
  struct Case {
    double w, h;
    bool made;
  } cases[] = {
      {80, 60, true},    {0.2, 60, false},   {-5, 60, false},          {1e300, 1e300, false},
      {1e9, 1e9, false}, {65536, 1025, false}, {0.0 / 0.0, 10, false},
  };
  for (const Case& c : cases) {
    IQvStream* out = QVEHTMLSerializer::RenderImage(stream, full, c.w, c.h, QV_IMAGE_JPEG);
    EXPECT_EQ(out != nullptr, c.made) << c.w << " x " << c.h;
    if (out) {
      out->Rewind();
      int32_t w = 0, h = 0;
      EXPECT_EQ(GetImageTypeAndSize(out, &w, &h), QV_IMAGE_JPEG);
      EXPECT_EQ(w, 80);
      EXPECT_EQ(h, 60);
    }
    delete out;
  }
  delete stream;
}

std::vector<std::wstring> Words(const UnicodeString& text) {
  std::vector<std::wstring> words;
  std::wstring word;
  for (uint64_t i = 0; i <= text.GetLength(); ++i) {
    const wchar_t c = i < text.GetLength() ? text.GetBuffer()[i] : L' ';
    if (c == L' ' || c == L'\n' || c == L'\t' || c == L'\r') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

void RoundTripWords(const QVEHTMLStructureDoc& doc) {
    QVEHTMLSerializer serializer(&doc, nullptr);
    UnicodeString html;
    ASSERT_EQ(serializer.Serialize(doc.GetChapterIndex(), doc.GetEndPosition(), &html), 0);
    QVEHTMLStructureDoc again(0);
    ASSERT_EQ(qve_html_test::ParseChapter(html.GetUtf8(), &again), 0);
    const auto before = Words(doc.GetText(doc.GetChapterIndex(), doc.GetEndPosition()));
    const auto after = Words(again.GetText(again.GetChapterIndex(), again.GetEndPosition()));
    EXPECT_EQ(after, before);
}

class SerializerCorpusTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitXmlLibrary(); }
  static void TearDownTestSuite() { CleanupXmlLibrary(); }
};

// Every chapter written whole and parsed back gives the same words.
TEST_F(SerializerCorpusTest, MobyDickChaptersKeepTheirWords) {
  const auto chapters = qve_html_test::ReadCorpusBook("moby-dick.epub");
  if (chapters.empty()) GTEST_SKIP() << "moby-dick.epub not in the corpus";
  size_t withNodes = 0;
  for (const auto& chapter : chapters) {
    SCOPED_TRACE(chapter.href);
    QVEHTMLStructureDoc doc(0);
    ASSERT_EQ(qve_html_test::ParseChapter(chapter.bytes, &doc), 0);
    if (doc.GetParagraphCount() == 0) continue;
    if (doc.GetNodeCount() > 0) {
      ++withNodes;
      RoundTripWords(doc);
    }
    // The chapter's text runs and line breaks again, one "p" node a
    // paragraph; a list-item mark starts another.
    QVEHTMLStructureDoc blocks(0);
    DocBuilder b(&blocks);
    b.Open(QVE_TAG_BODY);
    for (const QVEHTMLParagraph& para : doc.GetParagraphs()) {
      b.Block(QVE_TAG_P);
      for (const HTMLContentPiece& piece : para) {
        if (piece.kind == QVE_PIECE_TEXT && piece.text) b.Text(piece.text, piece.style);
        if (piece.kind == QVE_PIECE_BREAK && piece.subKind == 16) b.Piece(piece);
        if (piece.kind == QVE_PIECE_BREAK && piece.subKind == 15) b.Close().Block(QVE_TAG_P);
      }
      b.Close();
    }
    b.Close();
    // A chapter of images alone has no text runs to rebuild.
    if (blocks.GetChapterIndex() < blocks.GetEndPosition()) RoundTripWords(blocks);
  }
  if (withNodes == 0) std::cout << "the parse makes no structure nodes: hand-built ones only\n";
}

}  // namespace

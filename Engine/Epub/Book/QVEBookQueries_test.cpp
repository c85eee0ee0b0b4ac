// The book's queries on small made books: search and its limits, snippets,
// text, package metadata, style-sheet lookups, images, anchors, node pages
// and the records handed to the host.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Book/SerifEngineTest.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Book/Header/QVEBook.h"
#include "Engine/Epub/Book/Header/QVEChapter.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Epub/Book/Header/QVEFlexPage.h"
#include "Engine/Epub/Book/Header/QVESection.h"

namespace fs = std::filesystem;

namespace {


std::string Xhtml(const std::string& body, const std::string& head = "") {
  return "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title>" + head +
         "</head><body>" + body + "</body></html>";
}

// An unpacked book: files under OPS/, spine items in order, metadata and
// manifest lines added as given.
class MadeBook {
 public:
  struct Item {
    std::string href, mediaType, bytes;
    bool inSpine;
  };
  MadeBook(const std::vector<Item>& items, const std::string& metadata = "",
           const std::string& uniqueId = "id") {
    char pattern[] = "/tmp/qvequeries-XXXXXX";
    if (mkdtemp(pattern)) dir_ = pattern;
    Write("mimetype", "application/epub+zip");
    Write("META-INF/container.xml",
          "<?xml version=\"1.0\"?><container version=\"1.0\" "
          "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
          "full-path=\"OPS/p.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
          "</container>");
    std::string manifest, spine;
    for (size_t i = 0; i < items.size(); ++i) {
      const std::string id = "i" + std::to_string(i);
      manifest += "<item id=\"" + id + "\" href=\"" + items[i].href + "\" media-type=\"" +
                  items[i].mediaType + "\"/>";
      if (items[i].inSpine) spine += "<itemref idref=\"" + id + "\"/>";
      if (!items[i].bytes.empty()) Write("OPS/" + items[i].href, items[i].bytes);
    }
    Write("OPS/p.opf",
          "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
          "unique-identifier=\"" + uniqueId + "\"><metadata "
          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier id=\"" + uniqueId +
              "\">book-1</dc:identifier><dc:title>T</dc:title><dc:language>en</dc:language>" +
              metadata + "</metadata><manifest>" + manifest + "</manifest><spine>" + spine +
              "</spine></package>");
  }
  ~MadeBook() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::wstring Path() const { return std::wstring(dir_.begin(), dir_.end()); }
  void Write(const std::string& name, const std::string& bytes) {
    const fs::path p = fs::path(dir_) / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  void Copy(const std::string& from, const std::string& name) {
    fs::copy_file(from, fs::path(dir_) / name, fs::copy_options::overwrite_existing);
  }
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
};

MadeBook::Item Chapter(const std::string& href, const std::string& body,
                       const std::string& head = "") {
  return {href, "application/xhtml+xml", body.empty() ? "" : Xhtml(body, head), true};
}

class BookQueriesTest : public SerifEngineTest<> {
 protected:
  void SetUp() override {
    if (!fs::exists(kSerif)) GTEST_SKIP() << "no DejaVu Serif";
  }
  static std::unique_ptr<QVEBook> Open(const MadeBook& made, bool prepare = true) {
    auto book = std::make_unique<QVEBook>(nullptr);
    if (book->Open(made.Path().c_str(), 0) != 0) return nullptr;
    if (prepare && book->PrepareParseContent(nullptr) != 0) return nullptr;
    return book;
  }
};

std::vector<int32_t> ChaptersOf(const QV_FLOWPOSITION* results, int32_t count) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < count; ++i) out.push_back(results[2 * i].chapter);
  return out;
}

// Book search: limits carry over from chapter to chapter, a chapter that
// cannot be read is passed over, matches before the start are not found.
TEST_F(BookQueriesTest, BookSearchKeepsItsLimitAcrossChapters) {
  MadeBook made({Chapter("a.xhtml", "<p>whale one, Whale two, WHALE three</p>"),
                 Chapter("b.xhtml", "<p>a whale and a whale</p>"),
                 Chapter("gone.xhtml", ""),  // listed, not in the book
                 Chapter("c.xhtml", "<p>last whale</p>")});
  auto book = Open(made);
  ASSERT_NE(book, nullptr);
  struct Case {
    QV_FLOWPOSITION start;
    int32_t max;
    std::vector<int32_t> chapters;
  } cases[] = {
      {{0, 0, 0}, -1, {0, 0, 0, 1, 1, 3}},
      {{0, 0, 0}, 5, {0, 0, 0, 1, 1}},
      {{0, 0, 0}, 4, {0, 0, 0, 1}},
      {{0, 0, 0}, 1, {0}},
      {{1, 0, 0}, -1, {1, 1, 3}},
      {{0, 0, 8}, -1, {0, 0, 1, 1, 3}},  // past the first match's start
      {{3, 0, 0}, 10, {3}},
      {{4, 0, 0}, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.start) + " max " + std::to_string(c.max));
    QV_FLOWPOSITION* results = nullptr;
    int32_t count = -1;
    ASSERT_EQ(book->FindTextInBook(&c.start, L"whale", c.max, &results, &count), 0);
    EXPECT_EQ(ChaptersOf(results, count), c.chapters);
    EXPECT_EQ(results == nullptr, c.chapters.empty());
    for (int32_t i = 0; i < count; ++i) EXPECT_TRUE(results[2 * i] < results[2 * i + 1]);
    book->FreeFindResults(results);
  }
  QV_FLOWPOSITION* results = nullptr;
  int32_t count = 0;
  const QV_FLOWPOSITION bad{9, 0, 0}, missing{2, 0, 0};
  EXPECT_EQ(book->FindTextInChapter(&bad, L"whale", -1, &results, &count), 3001);
  EXPECT_NE(book->FindTextInChapter(&missing, L"whale", -1, &results, &count), 0);
  EXPECT_EQ(results, nullptr);
}

TEST_F(BookQueriesTest, SimplifiedQueryFindsTraditionalTextWhenAsked) {
  MadeBook made({Chapter("a.xhtml", "<p>\xE5\x9C\x8B\xE5\xAE\xB6\xE8\x88\x87\xE4\xBA\xBA</p>")});
  auto book = Open(made);
  ASSERT_NE(book, nullptr);
  const QV_FLOWPOSITION start{0, 0, 0};
  // U+56FD U+5BB6: the simplified form of the first two characters.
  const wchar_t simplified[] = {0x56FD, 0x5BB6, 0};
  for (bool on : {false, true}) {
    QVE_SetGBToBig5(on);
    QV_FLOWPOSITION* results = nullptr;
    int32_t count = -1;
    ASSERT_EQ(book->FindTextInChapter(&start, simplified, -1, &results, &count), 0);
    EXPECT_EQ(count, on ? 1 : 0) << on;
    book->FreeFindResults(results);
  }
  QVE_SetGBToBig5(false);
}

// Snippets: ellipses only where text was left out and no line end is next
// to the cut; the buffer sized as documented is never written past.
TEST_F(BookQueriesTest, SnippetsCutAtLineEndsAndStayInTheirBuffer) {
  MadeBook made({Chapter("a.xhtml",
                         "<p>whale at the start of a long paragraph that goes on and on</p>"
                         "<p>the long paragraph that goes on and on ends with a whale</p>"
                         "<p>short whale<br/>after the break</p>")});
  auto book = Open(made);
  ASSERT_NE(book, nullptr);
  struct Case {
    const char* name;
    int paragraph;
    int32_t length;
    const wchar_t* ellipsis;
    int32_t rc;
    const wchar_t* want;
    int32_t matchStart;
  } cases[] = {
      {"start of paragraph", 0, 20, L"...", 0, L"whale at the start o...", 0},
      {"end of paragraph", 1, 20, L"...", 0, L"... with a whale", 11},
      {"before a break", 2, 30, L"...", 0, L"short whale", 6},
      {"no ellipsis given", 0, 20, nullptr, 0, L"whale at the start o", 0},
      {"match cut to L", 0, 3, L"..", 0, L"wha..", 0},
      {"L zero", 0, 0, L"...", 5, nullptr, 0},
      {"L negative", 0, -4, L"...", 5, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QV_FLOWPOSITION* results = nullptr;
    int32_t count = 0;
    const QV_FLOWPOSITION from{0, c.paragraph, 0};
    ASSERT_EQ(book->FindTextInChapter(&from, L"whale", 1, &results, &count), 0);
    ASSERT_EQ(count, 1);
    const size_t e = c.ellipsis ? std::wcslen(c.ellipsis) : 0;
    const size_t capacity = c.length > 0 ? static_cast<size_t>(c.length) + 2 * e + 1 : 1;
    std::vector<wchar_t> buffer(capacity + 8, L'#');
    int32_t ms = -1, me = -1;
    EXPECT_EQ(book->GetFoundTextSnippet(&results[0], L"whale", c.ellipsis, c.length,
                                        buffer.data(), &ms, &me),
              c.rc);
    for (size_t i = capacity; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], L'#') << i;
    if (c.want) {
      EXPECT_STREQ(buffer.data(), c.want);
      EXPECT_EQ(ms, c.matchStart);
      EXPECT_EQ(me, c.matchStart + std::min<int32_t>(5, c.length));
    }
    book->FreeFindResults(results);
  }
  wchar_t buffer[32];
  int32_t ms = 0, me = 0;
  const QV_FLOWPOSITION bad{5, 0, 0}, outside{0, 40, 0};
  EXPECT_EQ(book->GetFoundTextSnippet(&bad, L"whale", L"...", 10, buffer, &ms, &me), 3001);
  EXPECT_EQ(book->GetFoundTextSnippet(&outside, L"whale", L"...", 10, buffer, &ms, &me), 5);
  const QV_FLOWPOSITION first{0, 0, 0};
  EXPECT_EQ(book->GetFoundTextSnippet(&first, L"", L"...", 10, buffer, &ms, &me), 5);
}

TEST_F(BookQueriesTest, TextOfChaptersAndRanges) {
  MadeBook made({Chapter("a.xhtml", "<p>first words</p><p>second words</p>"),
                 Chapter("b.xhtml", "<p>other</p>"), Chapter("empty.xhtml", "<p></p>")});
  auto book = Open(made);
  ASSERT_NE(book, nullptr);
  wchar_t* text = nullptr;
  ASSERT_EQ(book->GetChapterText(0, &text), 0);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::wcsstr(text, L"first words"), nullptr);
  EXPECT_NE(std::wcsstr(text, L"second words"), nullptr);
  book->FreeString(text);
  EXPECT_EQ(book->GetChapterText(7, &text), 3001);
  EXPECT_EQ(book->GetChapterText(2, &text), 1);
  EXPECT_EQ(text, nullptr);

  const QV_FLOWPOSITION a{0, 0, 0}, b{0, 0, 5}, other{1, 0, 0}, far{9, 0, 0}, far2{9, 0, 3};
  struct Case {
    QV_FLOWPOSITION start, end;
    int32_t rc;
  } cases[] = {{a, b, 0}, {b, a, 5}, {a, a, 5}, {a, other, 5}, {far, far2, 3001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.start) + ::testing::PrintToString(c.end));
    wchar_t* between = nullptr;
    EXPECT_EQ(book->GetTextBetween(&c.start, &c.end, &between), c.rc);
    if (c.rc == 0) {
      EXPECT_STREQ(between, L"first");
    }
    book->FreeString(between);
    wchar_t* html = nullptr;
    EXPECT_EQ(book->GetHTMLBetween(&c.start, &c.end, &html), c.rc);
    if (c.rc == 0) {
      EXPECT_NE(std::wcsstr(html, L"first"), nullptr);
    }
    book->FreeString(html);
    QVETextContentInfo info{};
    EXPECT_EQ(book->GetTextContentInfo(&c.start, &c.end, &info), c.rc);
    if (c.rc == 0) {
      EXPECT_NE(info.text, nullptr);
    }
    book->FreeTextContentInfo(&info);
    EXPECT_EQ(info.entryCount, 0u);
  }
}

TEST_F(BookQueriesTest, PackageMetadata) {
  MadeBook made({Chapter("a.xhtml", "<p>x</p>")},
                "<meta name=\"sorvel-studio-version\" content=\"3.2\"/>"
                "<meta name=\"sorvel-book-revision\" content=\"r7\"/>"
                "<meta name=\"sorvel-body-font\" content=\"Body\"/>");
  auto book = Open(made);
  ASSERT_NE(book, nullptr);
  ASSERT_NE(book->GetStudioVersion(), nullptr);
  EXPECT_STREQ(book->GetStudioVersion(), L"3.2");
  EXPECT_EQ(book->GetStudioVersionCopy(), book->GetStudioVersion());
  EXPECT_STREQ(book->GetBookRevision(), L"r7");
  EXPECT_STREQ(book->GetBodyFontName(), L"Body");
  EXPECT_EQ(book->GetBookID(), nullptr);  // not a product book
  EXPECT_EQ(book->GetBookContentType(), 0);
  EXPECT_EQ(book->GetBookFormat(), 3);
  EXPECT_EQ(book->GetWritingMode(), 0);
  EXPECT_FALSE(book->IsOnlineLinearBook());
  int32_t major = 9, minor = 9;
  EXPECT_EQ(book->GetFormatVersion(&major, &minor), 0);
  EXPECT_EQ(major, 0);
  EXPECT_EQ(minor, 0);
  EXPECT_GT(book->GetChapterSize(0, true), 0);
  EXPECT_GT(book->GetChapterSize(0, false), 0);
  EXPECT_EQ(book->GetChapterSize(3, true), -1);
  EXPECT_EQ(book->GetCoverImage(), nullptr);  // none, asked again next time

  wchar_t** paths = reinterpret_cast<wchar_t**>(1);
  int32_t count = 7;
  EXPECT_EQ(book->GetManifestItemPaths(&paths, &count), 4);
  EXPECT_EQ(paths, nullptr);
  EXPECT_EQ(count, 0);
  wchar_t *web = nullptr, *low = nullptr, *meta = nullptr;
  EXPECT_EQ(book->GetResourceLinks(L"a.xhtml", &web, &low, &meta), 4);
  EXPECT_EQ(book->GetResourceLinks(L"", &web, &low, &meta), 5);
  EXPECT_EQ(book->GetResourceLinks(L"a.xhtml", nullptr, &low, &meta), 6);

  MadeBook product({Chapter("a.xhtml", "<p>x</p>")}, "", "sorvel-book-id");
  auto p = Open(product);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->GetBookID(), L"book-1");
  EXPECT_EQ(p->GetFormatVersion(&major, &minor), 0);
  EXPECT_EQ(major, 1);  // no extension file: 1.0
  EXPECT_EQ(minor, 0);

  QVEBook unopened(nullptr);
  EXPECT_EQ(unopened.GetFormatVersion(&major, &minor), 1);
  EXPECT_EQ(major, 0);
  EXPECT_EQ(unopened.GetStudioVersion(), nullptr);
  EXPECT_EQ(unopened.GetResourceClass(L"a.xhtml"), -1);
  EXPECT_EQ(unopened.GetChapterSize(0, true), -1);
  EXPECT_EQ(unopened.GetCoverImage(), nullptr);
  EXPECT_EQ(unopened.OpenResourceStream(L"a.xhtml", nullptr), 4);
  EXPECT_EQ(unopened.GetManifestItemPaths(&paths, &count), 4);
}

TEST_F(BookQueriesTest, ResourcesAndImages) {
  MadeBook made({Chapter("a.xhtml", "<p>x</p>"), {"q.png", "image/png", "", false},
                 {"s.css", "text/css", "p{}", false}, {"f.ttf", "font/ttf", "", false},
                 {"junk.png", "image/png", "not an image", false}},
                "<meta name=\"cover\" content=\"i1\"/>");
  made.Copy(SORVEL_TESTDATA "/images/quad.png", "OPS/q.png");
  auto book = Open(made);
  ASSERT_NE(book, nullptr);
  struct ClassCase {
    const wchar_t* path;
    int32_t want;
  } classes[] = {{L"OPS/a.xhtml", 1}, {L"OPS/q.png", 2}, {L"OPS/s.css", 1}, {L"OPS/none", -1}};
  for (const ClassCase& c : classes) EXPECT_EQ(book->GetResourceClass(c.path), c.want) << c.path;

  uint32_t w = 0, h = 0;
  EXPECT_EQ(book->GetImageSize(L"OPS/q.png", &w, &h), 0);
  EXPECT_EQ(w, 32u);
  EXPECT_EQ(h, 24u);
  EXPECT_EQ(book->GetImageSize(L"OPS/junk.png", &w, &h), 0);  // unknown header: 0 x 0
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(book->GetImageSize(L"OPS/none.png", &w, &h), 1);
  EXPECT_EQ(book->GetImageSize(L"", &w, &h), 1);
  EXPECT_EQ(book->GetImageSize(nullptr, &w, &h), 5);

  const QVE_COVERINFO* cover = book->GetCoverImage();
  ASSERT_NE(cover, nullptr);
  EXPECT_STREQ(cover->imageType, L"PNG");
  EXPECT_EQ(book->GetCoverImage(), cover);

  IQvStream* stream = nullptr;
  EXPECT_EQ(book->OpenResourceStream(L"OPS/q.png", &stream), 0);
  ASSERT_NE(stream, nullptr);
  delete stream;
  EXPECT_EQ(book->OpenResourceStream(L"", &stream), 5);

  std::vector<uint32_t> pixels(40 * 30, 0xFFFFFFFFu);
  QV_BITMAP bitmap{40, 30, QV_PIXEL_ARGB32, 40 * 4, 96, pixels.data()};
  QV_BITMAP empty{0, 30, QV_PIXEL_ARGB32, 0, 96, pixels.data()};
  const QV_BOX src(0, 0, 32, 24), dst(0, 0, 40, 30), point(3, 3, 3, 3);
  struct DrawCase {
    const char* name;
    const wchar_t* path;
    QV_BITMAP* bitmap;
    const QV_BOX* source;
    const QV_BOX* dest;
    uint32_t width, height;
    int32_t rc;
  } draws[] = {
      {"width 0 height 10", L"OPS/q.png", &bitmap, &src, &dst, 0, 10, 5},
      {"width 10 height 0", L"OPS/q.png", &bitmap, &src, &dst, 10, 0, 5},
      {"point source", L"OPS/q.png", &bitmap, &point, &dst, 0, 0, 5},
      {"point destination", L"OPS/q.png", &bitmap, &src, &point, 0, 0, 5},
      {"empty bitmap", L"OPS/q.png", &empty, &src, &dst, 0, 0, 5},
      {"no path", nullptr, &bitmap, &src, &dst, 0, 0, 5},
      {"header size", L"OPS/q.png", &bitmap, &src, &dst, 0, 0, 0},
      {"given size", L"OPS/q.png", &bitmap, &src, &dst, 32, 24, 0},
  };
  for (const DrawCase& c : draws) {
    SCOPED_TRACE(c.name);
    std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFFu);
    EXPECT_EQ(book->DrawImage(c.path, c.bitmap, c.source, c.dest, c.width, c.height), c.rc);
    size_t changed = 0;
    for (uint32_t px : pixels) changed += px != 0xFFFFFFFFu;
    if (c.rc == 0) {
      EXPECT_GT(changed, 100u);
    } else {
      EXPECT_EQ(changed, 0u);
    }
  }
  EXPECT_NE(book->DrawImage(L"OPS/none.png", &bitmap, &src, &dst, 0, 0), 0);
  QVEBook unopened(nullptr);
  EXPECT_EQ(unopened.DrawImage(L"OPS/q.png", &bitmap, &src, &dst, 0, 0), 4);
}

// Families and the active-class colour come from the book's own sheets,
// parsed once into the sheet cache the chapters use.
TEST_F(BookQueriesTest, StyleSheetFamiliesAndActiveColour) {
  MadeBook made(
      {Chapter("a.xhtml", "<p>x</p>"),
       {"one.css", "text/css",
        "@font-face{font-family:\"Stix Two\";src:url(a.otf)}"
        "@font-face{font-family:Other;src:url(b.otf)} .playing{color:#00ff00}",
        false},
       {"two.css", "text/css",
        "@font-face{font-family:\"Stix Two\";src:url(c.otf)}"
        ".playing{color:#0000ff}",
        false}},
      "<meta name=\"media:active-class\" content=\"playing\"/>");
  auto book = Open(made);
  ASSERT_NE(book, nullptr);
  wchar_t** families = nullptr;
  int32_t count = 0;
  ASSERT_EQ(book->GetBookFontFamilies(&families, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(families[0], L"Stix Two");
  EXPECT_STREQ(families[1], L"Other");
  book->FreeBookFontFamilies(families, count);
  EXPECT_EQ(book->GetBookFontFamilies(nullptr, &count), 6);

  QVECSSStyleSheet* sheet = book->LoadStyleSheet(UnicodeString(L"OPS/one.css"));
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(book->LoadStyleSheet(UnicodeString(L"OPS/one.css")), sheet);
  EXPECT_EQ(book->LoadStyleSheet(UnicodeString(L"OPS/none.css")), nullptr);
  EXPECT_EQ(book->LoadStyleSheet(UnicodeString()), nullptr);

  QVARGB color{};
  ASSERT_TRUE(book->GetMediaOverlayActiveColor(&color));
  // The later sheet wins.
  EXPECT_EQ(color.red, 0);
  EXPECT_EQ(color.green, 0);
  EXPECT_EQ(color.blue, 255);
  EXPECT_FALSE(book->GetMediaOverlayActiveColor(nullptr));

  MadeBook plain({Chapter("a.xhtml", "<p>x</p>")});
  auto p = Open(plain);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->GetMediaOverlayActiveColor(&color));
  EXPECT_EQ(p->GetBookFontFamilies(&families, &count), 0);
  EXPECT_EQ(families, nullptr);
  EXPECT_EQ(count, 0);
}

// Anchors, node pages by element id and node information.
TEST_F(BookQueriesTest, NodesByIdAndPosition) {
  MadeBook made({Chapter("a.xhtml",
                         "<p>before</p><div id=\"Box\"><p>inside the box</p></div>"
                         "<form action='sorvel-exercise-submit'><div class='sorvel-exercise-cloze'>"
                         "<div class='sorvel-exercise-text'>pick <select class='sorvel-exercise-input-cloze' name='s'>"
                         "<option>one</option><option>two</option></select></div></div></form>")});
  auto book = Open(made);
  ASSERT_NE(book, nullptr);
  QV_FLOWPOSITION start{}, end{};
  EXPECT_EQ(book->GetAnchorRange(0, L"Box", &start, &end), 0);
  EXPECT_EQ(start.chapter, 0);
  EXPECT_TRUE(start < end);
  QV_FLOWPOSITION at{};
  EXPECT_EQ(book->GetAnchorPosition(0, L"Box", &at), 0);
  EXPECT_EQ(at, start);
  EXPECT_EQ(book->GetAnchorPosition(0, L"nothing", &at), 1);
  EXPECT_EQ(book->GetAnchorPosition(0, L"", &at), 1);
  EXPECT_EQ(book->GetAnchorPosition(0, nullptr, &at), 1);
  EXPECT_EQ(book->GetAnchorPosition(4, L"Box", &at), 3001);

  QVE_PARSER_OPTION o;
  o.pageBox = QV_BOX(0, 0, 400, 300);
  ASSERT_EQ(book->ParseChapter(&o), 0);
  IQVEPage* page = book->GetPage(0, 0);
  ASSERT_NE(page, nullptr);
  struct Case {
    const wchar_t* id;
    int32_t kind;
    int32_t rc;
    bool made;
  } cases[] = {{L"Box", 0, 0, true}, {L"box", 1, 0, true}, {L"Box", 2, 0, false},
               {L"nothing", 0, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " case " << (&c - cases));
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(page->CreateNodePage(c.id, c.kind, &object), c.rc);
    EXPECT_EQ(object != nullptr, c.made);
    if (object && c.kind == 1) {
      auto* flex = static_cast<IQVEFlexPage*>(object);
      flex->SetPageWidth(300);
      wchar_t* text = flex->GetTextContent();
      ASSERT_NE(text, nullptr);
      EXPECT_NE(std::wcsstr(text, L"inside the box"), nullptr);
      EXPECT_EQ(std::wcsstr(text, L"before"), nullptr);
      flex->FreeString(text);
    }
    page->ReleaseNodePage(c.kind, object);
  }

  void* object = nullptr;
  EXPECT_EQ(page->CreateNodePage(L"", 0, &object), 5);
  EXPECT_EQ(page->CreateNodePage(L"Box", 0, nullptr), 6);

  QVEChapter* chapter = book->GetChapter(0);
  ASSERT_NE(chapter, nullptr);
  const QVEHTMLStructureDoc* doc = chapter->GetStructureDoc();
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->GetInputItems().size(), 1u);
  const QV_FLOWPOSITION input = doc->GetInputItems().begin()->first;
  QVENodeInfo info;
  ASSERT_EQ(book->GetNodeInfoAtPosition(&input, &info), 0);
  EXPECT_EQ(info.position[0], input.paragraph);
  EXPECT_EQ(info.position[1], input.atom);
  EXPECT_STREQ(info.id, L"s");
  EXPECT_EQ(info.kind, 4);  // a drop list
  book->FreeNodeInfo(&info);
  const QV_FLOWPOSITION nothing{0, 0, 0}, outside{3, 0, 0};
  EXPECT_EQ(book->GetNodeInfoAtPosition(&nothing, &info), 1);
  EXPECT_EQ(book->GetNodeInfoAtPosition(&outside, &info), 3001);
}

// A spine item that has lost its file path makes no structure and is
// tried again once it has one.
TEST_F(BookQueriesTest, ChapterWithoutPathIsTriedAgain) {
  MadeBook made({Chapter("a.xhtml", "<p>a whale here</p>")});
  auto book = Open(made);
  ASSERT_NE(book, nullptr);
  ASSERT_EQ(book->GetBaseBook()->RedirectItem(L"i0", L""), 0);
  QVE_PARSER_OPTION o;
  o.pageBox = QV_BOX(0, 0, 400, 300);
  EXPECT_EQ(book->ParseChapter(&o), 2042);
  EXPECT_EQ(book->GetPageCountOfChapter(0), 0);
  wchar_t* text = nullptr;
  EXPECT_EQ(book->GetChapterText(0, &text), 1);
  ASSERT_EQ(book->GetBaseBook()->RedirectItem(L"i0", L"OPS/a.xhtml"), 0);
  EXPECT_EQ(book->ParseChapter(&o), 0);
  EXPECT_EQ(book->GetPageCountOfChapter(0), 1);
  ASSERT_EQ(book->GetChapterText(0, &text), 0);
  EXPECT_NE(std::wcsstr(text, L"whale"), nullptr);
  book->FreeString(text);
}

TEST_F(BookQueriesTest, RecordsHandedToTheHost) {
  MadeBook made({Chapter("a.xhtml", "<p>x</p>")});
  auto book = Open(made);
  ASSERT_NE(book, nullptr);
  QVE_BLOCK_GROUP* groups = reinterpret_cast<QVE_BLOCK_GROUP*>(1);
  int32_t count = 3;
  EXPECT_EQ(book->GetChapterBlockGroups(0, &groups, &count), 0);
  EXPECT_EQ(groups, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(book->GetChapterBlockGroups(5, &groups, &count), 3001);
  EXPECT_EQ(book->GetChapterBlockGroups(0, nullptr, &count), 6);
  // Freeing releases every nested array (the sanitizer watches).
  auto* made2 = new QVE_BLOCK_GROUP[2]();
  made2[0].subGroupCount = 1;
  made2[0].subGroups = new QVE_BLOCK_SUBGROUP[1]();
  made2[0].subGroups[0].positionCount = 2;
  made2[0].subGroups[0].positions = new QV_FLOWPOSITION[2]();
  made2[1].positionCount = 1;
  made2[1].positions = new QV_FLOWPOSITION[1]();
  book->FreeChapterBlockGroups(made2, 2);
  book->FreeChapterBlockGroups(nullptr, 4);

  std::vector<QVEMediaOverlayEntry> list(2);
  list[0].clipBegin = 1.5f;
  list[0].clipEnd = 2.0f;
  list[0].textPath = UnicodeString(L"OPS/a.xhtml");
  list[0].textFragment = UnicodeString(L"p1");
  list[0].audioPath = UnicodeString(L"OPS/a.mp3");
  list[0].parId = UnicodeString(L"par1");
  list[1].audioPath = UnicodeString(L"OPS/a.mp3");
  QVE_MEDIAOVERLAY_PAR* pars = nullptr;
  ASSERT_EQ(QVEBook::CopyMediaOverlayPars(list, &pars), 2);
  EXPECT_EQ(pars[0].clipBegin, 1.5f);
  EXPECT_STREQ(pars[0].textFragment, L"p1");
  EXPECT_EQ(pars[1].textPath, nullptr);
  EXPECT_STREQ(pars[1].audioPath, L"OPS/a.mp3");
  book->FreeMediaOverlayPars(pars, 2);
  pars = reinterpret_cast<QVE_MEDIAOVERLAY_PAR*>(2);
  EXPECT_EQ(QVEBook::CopyMediaOverlayPars({}, &pars), 0);
  EXPECT_EQ(pars, reinterpret_cast<QVE_MEDIAOVERLAY_PAR*>(2));
  book->FreeMediaOverlayPars(nullptr, 3);
}

// A chapter is laid out vertically when its CSS says vertical-rl, on html
// (whose rules are read after the head's sheets) or on body, under any of
// the names books write; the package says nothing of the writing here.
TEST_F(BookQueriesTest, CssWritingModeTurnsAChapter) {
  struct Case {
    const char* css;
    int32_t mode;
  } cases[] = {
      {"html { -epub-writing-mode: vertical-rl; }", 1},
      {"body { writing-mode: vertical-rl; }", 1},
      {"body { -webkit-writing-mode: vertical-rl; }", 1},
      {"body { writing-mode: horizontal-tb; }", 0},
      {"p { writing-mode: vertical-rl; }", 0},  // only the whole chapter turns
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    MadeBook made({Chapter("a.xhtml", "<p>\xE7\xB8\xA6\xE6\x9B\xB8\xE3\x81\x8D</p>",
                           std::string("<style type=\"text/css\">") + c.css + "</style>")});
    auto book = Open(made);
    ASSERT_NE(book, nullptr);
    QVE_PARSER_OPTION option;
    option.pageBox = QV_BOX(0, 0, 600, 800);
    option.chapter = 0;
    ASSERT_EQ(book->ParseChapter(&option), 0);
    QVEChapter* chapter = book->GetChapter(0);
    ASSERT_NE(chapter, nullptr);
    EXPECT_EQ(chapter->GetPaginator().writingMode[0], c.mode);
  }
}

}  // namespace

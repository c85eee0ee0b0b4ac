// Picture books and fixed-layout books: spine items that are images or SVG
// drawings, fallback chains, pre-paginated pages at their viewport size,
// pictures that cannot be read, and MathML read as text.
#include "Engine/Epub/Book/Header/QVEFixedLayout.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Codecs/Encoders/Header/ImageEncoders.h"
#include "Engine/Epub/Book/Header/QVEBook.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Epub/Book/Header/QVEPage.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEInlineObjectEle.h"
#include "Engine/Epub/PageElements/Header/QVELineEle.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"
#include "Engine/Kernel/TestSupport/GoldenImage.h"
#include "Engine/Kernel/TestSupport/ImageFixtures.h"

namespace fs = std::filesystem;

namespace {

const wchar_t kSans[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// --- The small readers ---

TEST(FixedLayoutViewport, ReadsTheHeadsMeta) {
  struct Case {
    const char* doc;
    bool found;
    double w, h;
  } cases[] = {
      {"<html><head><meta name=\"viewport\" content=\"width=600, height=837\"/></head>", true, 600, 837},
      {"<head><META NAME='Viewport' CONTENT='height=100;width=50px'></head>", true, 50, 100},
      {"<head><meta content=\"width=1200,height=1577\" name=\"viewport\" /></head>", true, 1200, 1577},
      {"<head><meta name=\"viewport\" content=\"width=device-width, height=300\"/></head>", false, 0, 0},
      {"<head><meta name=\"viewport\" content=\"width=0, height=300\"/></head>", false, 0, 0},
      {"<head><meta name=\"viewport\" content=\"width=99999, height=300\"/></head>", false, 0, 0},
      {"<head><meta name=\"author\" content=\"width=1, height=2\"/></head>", false, 0, 0},
      // Only the head counts.
      {"<head></head><body><meta name=\"viewport\" content=\"width=10, height=20\"/></body>", false, 0, 0},
      {"<head><meta name=\"viewport\" content=\"width=600, hei", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    double w = -1, h = -1;
    EXPECT_EQ(QVEFixedLayout::ReadViewport(c.doc, &w, &h), c.found);
    if (c.found) {
      EXPECT_DOUBLE_EQ(w, c.w);
      EXPECT_DOUBLE_EQ(h, c.h);
    }
  }
}

TEST(FixedLayoutViewport, SvgSizes) {
  struct Case {
    const char* doc;
    bool found;
    double w, h;
  } cases[] = {
      {"<svg width=\"40\" height=\"30\">", true, 40, 30},
      {"<?xml version=\"1.0\"?><svg viewBox=\"0 0 200 100\">", true, 200, 100},
      {"<svg width=\"50\" viewBox=\"0,0,200,100\">", true, 50, 25},
      {"<svg width=\"100%\" height=\"100%\" viewBox=\"0 0 30 60\">", true, 30, 60},
      {"<svg width=\"1in\" height=\"72pt\">", true, 96, 96},
      {"<svg>", false, 0, 0},
      {"<html>", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    double w = -1, h = -1;
    EXPECT_EQ(QVEFixedLayout::ReadSvgSize(c.doc, &w, &h), c.found);
    if (c.found) {
      EXPECT_DOUBLE_EQ(w, c.w);
      EXPECT_DOUBLE_EQ(h, c.h);
    }
  }
}

TEST(FixedLayoutViewport, FitsWholeAndCentred) {
  struct Case {
    double w, h;
    QV_BOX page;
    double scale, dx, dy;
  } cases[] = {
      {600, 837, QV_BOX(0, 0, 600, 800), 800.0 / 837, (600 - 600 * 800.0 / 837) / 2, 0},
      {200, 100, QV_BOX(0, 0, 300, 300), 1.5, 0, 75},
      {100, 200, QV_BOX(10, 20, 310, 320), 1.5, 10 + 75, 20},
      {300, 300, QV_BOX(0, 0, 300, 300), 1, 0, 0},
  };
  for (const Case& c : cases) {
    const QVEFixedLayout::Fit f = QVEFixedLayout::FitToPage(c.w, c.h, c.page);
    EXPECT_DOUBLE_EQ(f.scale, c.scale);
    EXPECT_NEAR(f.dx, c.dx, 1e-9);
    EXPECT_NEAR(f.dy, c.dy, 1e-9);
  }
  // Nothing to fit: drawn as it is.
  EXPECT_DOUBLE_EQ(QVEFixedLayout::FitToPage(0, 10, QV_BOX(0, 0, 5, 5)).scale, 1);
}

TEST(FixedLayoutViewport, PicturePageQuotesTheName) {
  const std::string page = QVEFixedLayout::PicturePage(UnicodeString(L"OPS/img/a \"b\"<&.png"));
  EXPECT_NE(page.find("src=\"a%20%22b%22%3C%26.png\""), std::string::npos) << page;
}

// --- Books ---

// A book in a scratch folder, its package written from parts.
class ScratchBook {
 public:
  ScratchBook() {
    char pattern[] = "/tmp/qvefixed-XXXXXX";
    if (mkdtemp(pattern)) dir_ = pattern;
    Write("mimetype", "application/epub+zip");
    Write("META-INF/container.xml",
          "<?xml version=\"1.0\"?><container version=\"1.0\" "
          "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
          "full-path=\"OPS/p.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
          "</container>");
  }
  ~ScratchBook() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void Write(const std::string& name, const std::string& bytes) {
    const fs::path p = fs::path(dir_) / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  void Package(const std::string& metadata, const std::string& manifest, const std::string& spine) {
    Write("OPS/p.opf",
          "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
          "unique-identifier=\"id\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
          "<dc:identifier id=\"id\">x</dc:identifier><dc:title>T</dc:title>"
          "<dc:language>en</dc:language>" +
              metadata + "</metadata><manifest>" + manifest + "</manifest><spine>" + spine +
              "</spine></package>");
  }
  std::wstring Path() const { return std::wstring(dir_.begin(), dir_.end()); }
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
};

std::string Xhtml(const std::string& head, const std::string& body) {
  return "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\" "
         "xmlns:svg=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
         "<head><title>t</title>" +
         head + "</head><body>" + body + "</body></html>";
}

std::string Fixture(const std::string& name) {
  const std::vector<uint8_t> b = sorvel_test::ReadImageFixture(name);
  return std::string(b.begin(), b.end());
}

using sorvel_test::Raster;

class FixedLayoutBookTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    QVE_Initialize(SORVEL_RESOURCE_ROOT);
    QVE_RegisterFont(L"DejaVu Sans", kSans);
    QVE_SetDefaultFont(L"DejaVu Sans", 0);
    QVE_SetBackupFont(L"DejaVu Sans");
  }
  static void TearDownTestSuite() { QVE_Destroy(); }
  void SetUp() override {
    if (!fs::exists(kSans)) GTEST_SKIP() << "no DejaVu Sans";
  }

  static std::unique_ptr<QVEBook> Open(const ScratchBook& folder) {
    auto book = std::make_unique<QVEBook>(nullptr);
    if (book->Open(folder.Path().c_str(), 0) != 0) return nullptr;
    if (book->PrepareParseContent(nullptr) != 0) return nullptr;
    return book;
  }
  // Chapter's pages on a w x h page; the page count, or -1.
  static int64_t Paginate(QVEBook* book, int64_t chapter, int w, int h) {
    QVE_PARSER_OPTION o;
    o.pageBox = QV_BOX(0, 0, w, h);
    o.chapter = chapter;
    if (book->ParseChapter(&o) != 0) return -1;
    return book->GetPageCountOfChapter(chapter);
  }
  static Raster Draw(QVEBook* book, int64_t chapter, int64_t page, int w, int h) {
    Raster r;
    r.w = w;
    r.h = h;
    r.px.assign(static_cast<size_t>(w) * h, 0xFFFFFFFFu);
    IQVEPage* p = book->GetPage(chapter, page);
    if (!p) return r;
    QV_BITMAP bitmap{w, h, QV_PIXEL_ARGB32, w * 4, 96, r.px.data()};
    QVE_RENDER_OPTION render;
    render.bitmap = &bitmap;
    EXPECT_EQ(p->Render(&render, nullptr), 0);
    p->FreeElements();
    return r;
  }
  static void ExpectGolden(const std::string& name, const Raster& r) {
    static const sorvel_test::GoldenSet kGoldens{std::string(SORVEL_TESTDATA) + "/fixed_layout",
                                                 std::string(SORVEL_BINARY_DIR) + "/fixed_layout",
                                                 "page", 24, 0.004};
    sorvel_test::ExpectMatchesGolden(kGoldens, name, r);
  }
};

uint32_t At(const Raster& r, int x, int y) {
  return r.px[static_cast<size_t>(y) * r.w + x] & 0xFFFFFFu;
}

// Whether a pixel is near the colour (0xRRGGBB), channel by channel.
bool Near(uint32_t px, uint32_t want, int tolerance = 40) {
  for (int s = 0; s < 24; s += 8) {
    const int d = static_cast<int>((px >> s) & 255) - static_cast<int>((want >> s) & 255);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

// Image and SVG items of the spine are pages of their own, fitted whole and
// centred; an XML item reads its fallback document; a foreign item without
// one stays out of the spine.
TEST_F(FixedLayoutBookTest, PictureSpineItemsArePages) {
  ScratchBook folder;
  folder.Write("OPS/quad.png", Fixture("quad.png"));
  folder.Write("OPS/blocks.svg",
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\">"
               "<rect width=\"100\" height=\"100\" fill=\"#0000ff\"/>"
               "<rect x=\"100\" width=\"100\" height=\"100\" fill=\"#ff0000\"/></svg>");
  folder.Write("OPS/data.xml", "<data/>");
  folder.Write("OPS/fallback.xhtml", Xhtml("", "<p>Fallback text</p>"));
  folder.Package("",
                 "<item id=\"png\" href=\"quad.png\" media-type=\"image/png\"/>"
                 "<item id=\"svg\" href=\"blocks.svg\" media-type=\"image/svg+xml\"/>"
                 "<item id=\"xml\" href=\"data.xml\" media-type=\"application/xml\" fallback=\"fb\"/>"
                 "<item id=\"fb\" href=\"fallback.xhtml\" media-type=\"application/xhtml+xml\"/>"
                 "<item id=\"pdf\" href=\"x.pdf\" media-type=\"application/pdf\"/>",
                 "<itemref idref=\"png\"/><itemref idref=\"svg\"/><itemref idref=\"xml\"/>"
                 "<itemref idref=\"pdf\"/>");
  auto book = Open(folder);
  ASSERT_NE(book, nullptr);
  ASSERT_EQ(book->GetChapterCount(), 3);
  const int W = 200, H = 300;
  for (int64_t c = 0; c < 3; ++c) EXPECT_EQ(Paginate(book.get(), c, W, H), 1) << c;

  // 32 x 24 quadrants scaled to 200 x 150, centred at y 75..225.
  const Raster png = Draw(book.get(), 0, 0, W, H);
  EXPECT_EQ(At(png, 100, 30), 0xFFFFFFu);
  EXPECT_TRUE(Near(At(png, 50, 110), 0xFF0000));
  EXPECT_TRUE(Near(At(png, 150, 110), 0x00FF00));
  EXPECT_TRUE(Near(At(png, 50, 190), 0x0000FF));
  EXPECT_EQ(At(png, 100, 270), 0xFFFFFFu);
  ExpectGolden("spine-png", png);

  // The drawing keeps its 2:1 shape: 200 x 100 at y 100..200.
  const Raster svg = Draw(book.get(), 1, 0, W, H);
  EXPECT_EQ(At(svg, 100, 60), 0xFFFFFFu);
  EXPECT_TRUE(Near(At(svg, 40, 150), 0x0000FF));
  EXPECT_TRUE(Near(At(svg, 160, 150), 0xFF0000));
  EXPECT_EQ(At(svg, 100, 240), 0xFFFFFFu);
  ExpectGolden("spine-svg", svg);

  IQVEPage* page = book->GetPage(2, 0);
  ASSERT_NE(page, nullptr);
  wchar_t* text = page->GetTextContent();
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::wstring(text).find(L"Fallback text"), std::wstring::npos);
  page->FreeString(text);
}

// A pre-paginated book: each page at its own viewport, scaled whole onto
// the page and centred; positioned captions over a full-page background in
// their own colour; an empty page is still a page; a reflowable itemref in
// the same book is reflowed.
TEST_F(FixedLayoutBookTest, PrePaginatedPagesFitTheirViewports) {
  ScratchBook folder;
  const std::string css =
      "<style>body{margin:0} .bg{position:absolute;left:0;top:0;width:200px;height:100px;"
      "background-color:#204080} .cap{position:absolute;left:10px;top:10px;color:#ffffff;"
      "font-size:20px;margin:0}</style>";
  folder.Write("OPS/wide.xhtml",
               Xhtml("<meta name=\"viewport\" content=\"width=200, height=100\"/>" + css,
                     "<div class=\"bg\"></div><p class=\"cap\">Caption</p>"));
  folder.Write("OPS/tall.xhtml",
               Xhtml("<meta name=\"viewport\" content=\"width=100, height=200\"/>"
                     "<style>body{margin:0;background-color:#30a030}</style>",
                     "<div style=\"height:200px\"></div>"));
  folder.Write("OPS/blank.xhtml",
               Xhtml("<meta name=\"viewport\" content=\"width=100, height=200\"/>", ""));
  folder.Write("OPS/notes.xhtml", Xhtml("", "<p>Reflowed notes</p>"));
  folder.Package("<meta property=\"rendition:layout\">pre-paginated</meta>"
                 "<meta property=\"rendition:spread\">landscape</meta>",
                 "<item id=\"a\" href=\"wide.xhtml\" media-type=\"application/xhtml+xml\"/>"
                 "<item id=\"b\" href=\"tall.xhtml\" media-type=\"application/xhtml+xml\"/>"
                 "<item id=\"c\" href=\"blank.xhtml\" media-type=\"application/xhtml+xml\"/>"
                 "<item id=\"d\" href=\"notes.xhtml\" media-type=\"application/xhtml+xml\"/>",
                 "<itemref idref=\"a\" properties=\"page-spread-left\"/>"
                 "<itemref idref=\"b\" properties=\"page-spread-right\"/>"
                 "<itemref idref=\"c\"/>"
                 "<itemref idref=\"d\" properties=\"rendition:layout-reflowable\"/>");
  auto book = Open(folder);
  ASSERT_NE(book, nullptr);
  const int W = 300, H = 300;
  for (int64_t c = 0; c < 4; ++c) EXPECT_EQ(Paginate(book.get(), c, W, H), 1) << c;

  // 200 x 100 at scale 1.5: 300 x 150 at y 75..225.
  const Raster wide = Draw(book.get(), 0, 0, W, H);
  EXPECT_EQ(At(wide, 150, 40), 0xFFFFFFu);
  EXPECT_TRUE(Near(At(wide, 280, 210), 0x204080));
  EXPECT_EQ(At(wide, 150, 260), 0xFFFFFFu);
  // The white caption sits on the blue near the top-left corner.
  int light = 0;
  for (int y = 90; y < 120; ++y)
    for (int x = 15; x < 150; ++x) light += Near(At(wide, x, y), 0xFFFFFF, 60) ? 1 : 0;
  EXPECT_GT(light, 60);
  ExpectGolden("prepaginated-wide", wide);
  // Points and boxes are the drawn page's: the caption is found where it
  // shows, and its box lies there.
  IQVEPage* wp = book->GetPage(0, 0);
  ASSERT_EQ(wp->BuildElements(), 0);
  QV_FLOWPOSITION from, to;
  ASSERT_EQ(wp->HitTestText(40, 100, 1, &from, &to), 0);
  QV_BOX* rects = nullptr;
  int32_t count = 0;
  ASSERT_EQ(wp->GetTextRects(&from, &to, &rects, &count), 0);
  ASSERT_GT(count, 0);
  EXPECT_GE(rects[0].x0, 10);
  EXPECT_GE(rects[0].y0, 75 + 10);
  EXPECT_LE(rects[0].y1, 75 + 60);
  wp->FreeRects(rects);
  wp->FreeElements();

  // 100 x 200 at scale 1.5: 150 x 300 at x 75..225.
  const Raster tall = Draw(book.get(), 1, 0, W, H);
  EXPECT_EQ(At(tall, 40, 150), 0xFFFFFFu);
  EXPECT_TRUE(Near(At(tall, 150, 150), 0x30A030));
  EXPECT_EQ(At(tall, 260, 150), 0xFFFFFFu);
  ExpectGolden("prepaginated-tall", tall);

  const Raster blank = Draw(book.get(), 2, 0, W, H);
  EXPECT_TRUE(std::all_of(blank.px.begin(), blank.px.end(),
                          [](uint32_t p) { return (p & 0xFFFFFFu) == 0xFFFFFFu; }));

  IQVEPage* notes = book->GetPage(3, 0);
  ASSERT_NE(notes, nullptr);
  wchar_t* text = notes->GetTextContent();
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::wstring(text).find(L"Reflowed notes"), std::wstring::npos);
  notes->FreeString(text);
}

// Pictures inside documents: an SVG cover of an <image> in inline SVG, an
// SVG file and a WebP through <img>, pictures that cannot be read shown as
// their alternative text in a framed box, and an inline vector drawing.
TEST_F(FixedLayoutBookTest, PicturesInDocuments) {
  ScratchBook folder;
  folder.Write("OPS/quad.webp", Fixture("quad.webp"));
  folder.Write("OPS/quad.png", Fixture("quad.png"));
  folder.Write("OPS/dot.svg",
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\">"
               "<circle cx=\"20\" cy=\"20\" r=\"20\" fill=\"#ff00ff\"/></svg>");
  folder.Write("OPS/broken.png", "not a picture at all");
  folder.Write("OPS/cover.xhtml",
               Xhtml("<style>body{margin:0}</style>",
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100%\" height=\"100%\" "
                     "viewBox=\"0 0 32 24\"><image width=\"32\" height=\"24\" "
                     "xlink:href=\"quad.png\"/></svg>"));
  folder.Write("OPS/pics.xhtml",
               Xhtml("<style>body{margin:0} img{display:block}</style>",
                     "<img src=\"quad.webp\" alt=\"webp\" style=\"width:64px;height:48px\"/>"
                     "<img src=\"dot.svg\" alt=\"dot\"/>"
                     "<img src=\"broken.png\" alt=\"A lighthouse at dusk\"/>"
                     "<img src=\"missing.png\" alt=\"Gone\"/>"
                     "<div><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"40\" "
                     "viewBox=\"0 0 50 20\"><linearGradient id=\"g\"><stop offset=\"0\" "
                     "stop-color=\"#00c0c0\"/><stop offset=\"1\" stop-color=\"#00c0c0\"/>"
                     "</linearGradient><rect width=\"50\" height=\"20\" fill=\"url(#g)\"/>"
                     "<text x=\"2\" y=\"14\" font-size=\"12\">SVG text</text></svg></div>"));
  folder.Package("",
                 "<item id=\"cover\" href=\"cover.xhtml\" media-type=\"application/xhtml+xml\"/>"
                 "<item id=\"pics\" href=\"pics.xhtml\" media-type=\"application/xhtml+xml\"/>"
                 "<item id=\"q\" href=\"quad.png\" media-type=\"image/png\"/>",
                 "<itemref idref=\"cover\"/><itemref idref=\"pics\"/>");
  auto book = Open(folder);
  ASSERT_NE(book, nullptr);
  const int W = 320, H = 400;
  ASSERT_EQ(Paginate(book.get(), 0, W, H), 1);
  const Raster cover = Draw(book.get(), 0, 0, W, H);
  int red = 0;
  for (uint32_t p : cover.px) red += Near(p & 0xFFFFFFu, 0xFF0000) ? 1 : 0;
  EXPECT_GT(red, 40) << "the cover's picture is drawn";
  ExpectGolden("svg-cover", cover);

  ASSERT_GE(Paginate(book.get(), 1, W, H), 1);
  const Raster pics = Draw(book.get(), 1, 0, W, H);
  // The WebP at 64 x 48 on top, the SVG's 40 x 40 disc below it, then two
  // framed boxes, dark text in the first.
  auto count = [&](int y0, int y1, uint32_t colour, int tolerance) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < W; ++x) n += Near(At(pics, x, y), colour, tolerance) ? 1 : 0;
    return n;
  };
  EXPECT_GT(count(0, 24, 0xFF0000, 40), 32 * 24 * 8 / 10);
  EXPECT_GT(count(24, 48, 0x0000FF, 40), 32 * 24 * 8 / 10);
  EXPECT_GT(count(48, H, 0xFF00FF, 40), 1000);
  EXPECT_GT(count(88, H, 0x9A9A9A, 12), 200);
  EXPECT_GT(count(88, H, 0x464646, 40), 20);
  // The inline drawing, drawn whole at its own size: a 100 x 40 teal box
  // (the gradient needs its capitalised name) with its text in it.
  EXPECT_GT(count(88, H, 0x00C0C0, 30), 100 * 40 * 6 / 10);
  ExpectGolden("pictures-alt", pics);
}

// MathML is laid out by the formula engine with its strokes: the fraction
// bar, the radical and the fences are drawn, not only the glyphs; a formula
// it cannot draw is read as its tokens, a space between them.
TEST_F(FixedLayoutBookTest, MathMLThroughTheFormulaEngine) {
  ScratchBook folder;
  folder.Write("OPS/m.xhtml",
               Xhtml("<style>body{margin:0;font-size:24px}</style>",
                     "<p>Let <math xmlns=\"http://www.w3.org/1998/Math/MathML\"><semantics><mrow>"
                     "<mfrac><mn>12</mn><mn>34</mn></mfrac><mo>+</mo><msqrt><msup><mi>x</mi>"
                     "<mn>2</mn></msup></msqrt><mo>=</mo><mfenced><mtable><mtr><mtd><mn>1</mn></mtd>"
                     "<mtd><mn>0</mn></mtd></mtr><mtr><mtd><mn>0</mn></mtd><mtd><mn>1</mn></mtd>"
                     "</mtr></mtable></mfenced></mrow><annotation encoding=\"application/x-tex\">"
                     "\\frac{12}{34}</annotation></semantics></math> hold.</p>"
                     "<p><math><mtable><mtr><mtd><mn>5</mn></mtd><mtd><mn>6</mn></mtd></mtr><mtr>"
                     "<mtd><mn>7</mn></mtd></mtr></mtable></math></p>"));
  folder.Package("", "<item id=\"m\" href=\"m.xhtml\" media-type=\"application/xhtml+xml\"/>",
                 "<itemref idref=\"m\"/>");
  auto book = Open(folder);
  ASSERT_NE(book, nullptr);
  const int W = 400, H = 160;
  ASSERT_EQ(Paginate(book.get(), 0, W, H), 1);
  const Raster page = Draw(book.get(), 0, 0, W, H);
  // The radical's bar over x squared: a horizontal run longer than any
  // glyph's stroke, in the first line.
  int longest = 0;
  for (int y = 0; y < 60; ++y) {
    int run = 0;
    for (int x = 0; x < W; ++x) {
      run = (At(page, x, y) & 0xFF) < 200 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  EXPECT_GE(longest, 30);
  ExpectGolden("mathml", page);

  IQVEPage* p = book->GetPage(0, 0);
  ASSERT_NE(p, nullptr);
  wchar_t* text = p->GetTextContent();
  ASSERT_NE(text, nullptr);
  const std::wstring got(text);
  p->FreeString(text);
  EXPECT_NE(got.find(L"5 6 7"), std::wstring::npos);
  EXPECT_EQ(got.find(L"frac{12}"), std::wstring::npos);
}

// --- Picture pages compared with the picture drawn alone ---

// The interpreter with PIL (the system's, when another python3 comes first
// on the path), or empty.
std::string PythonWithPil() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    const std::string probe = std::string(python) + " -c 'import PIL' > /dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return python;
  }
  return {};
}

// A test-made picture: a grey ramp, a dark disc and light bars, so that a
// picture missing, cut or shifted shows in the correlation.
Raster Photo(int w, int h) {
  Raster r;
  r.w = w;
  r.h = h;
  r.px.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t v = static_cast<uint32_t>(40 + 180 * x / w);
      const double dx = x - w * 0.35, dy = y - h * 0.5;
      if (dx * dx + dy * dy < (h * 0.3) * (h * 0.3)) v = 20;
      if (x > w * 0.7 && (y / (h / 6)) % 2 == 0) v = 235;
      const uint32_t red = std::min<uint32_t>(255, v + 30);
      r.px[static_cast<size_t>(y) * w + x] = 0xFF000000u | red << 16 | v << 8 | (255 - v);
    }
  }
  return r;
}

std::string EncodedPhoto(const Raster& r, bool jpeg) {
  std::unique_ptr<IQvStream> out(CreateAutoMemStream());
  QV_BITMAP b{r.w, r.h, QV_PIXEL_ARGB32, r.w * 4, 96, const_cast<uint32_t*>(r.px.data())};
  if (!out || out->Open(QV_STATE_WRITE) != 0) return {};
  if ((jpeg ? EncodeJpegToStream(&b, 92, out.get()) : EncodePngToStream(&b, out.get())) != 0) return {};
  const int64_t n = out->GetSize();
  std::string bytes(static_cast<size_t>(n), '\0');
  int64_t got = 0;
  out->Seek(0, 0);
  if (out->Read(bytes.data(), n, &got) != 0 || got != n) return {};
  return bytes;
}

// Pearson correlation of the grey levels of two pictures of one size.
double GreyCorrelation(const Raster& a, const Raster& b) {
  if (a.w != b.w || a.h != b.h || a.px.empty()) return -2;
  auto grey = [](uint32_t p) {
    return 0.299 * ((p >> 16) & 255) + 0.587 * ((p >> 8) & 255) + 0.114 * (p & 255);
  };
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  const double n = static_cast<double>(a.px.size());
  for (size_t i = 0; i < a.px.size(); ++i) {
    const double x = grey(a.px[i]), y = grey(b.px[i]);
    sa += x;
    sb += y;
    saa += x * x;
    sbb += y * y;
    sab += x * y;
  }
  const double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
  if (va <= 0 || vb <= 0) return va == vb ? 1 : 0;
  return (sab - sa * sb / n) / std::sqrt(va * vb);
}

class PicturePageTest : public FixedLayoutBookTest {
 protected:
  void SetUp() override {
    FixedLayoutBookTest::SetUp();
    if (IsSkipped()) return;
    python_ = PythonWithPil();
    if (python_.empty()) GTEST_SKIP() << "no python3 with PIL (python3-pil)";
    if (std::system("rsvg-convert --version > /dev/null 2>&1") != 0)
      GTEST_SKIP() << "no rsvg-convert (librsvg2-bin)";
    fs::create_directories(Snapshots());
  }
  static std::string Snapshots() { return std::string(SORVEL_BINARY_DIR) + "/snapshots/pictures"; }

  // The source drawn alone on a w x h page by the reference tools; its
  // copy beside the page's snapshot.
  Raster Alone(const std::string& source, const std::string& name, int w, int h) {
    const std::string out = Snapshots() + "/" + name + "-alone.png";
    const std::string command = python_ + " '" + SORVEL_TESTDATA + "/pictures/draw_alone.py' '" +
                                source + "' " + std::to_string(w) + " " + std::to_string(h) +
                                " '" + out + "'";
    Raster r;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(sorvel_test::ReadPng(out, &r)) << out;
    return r;
  }
  // Page 1 of the book's chapter against the picture alone: at least 0.6
  // correlated in grey; both kept as snapshots.
  void ExpectPageShows(QVEBook* book, int64_t chapter, const std::string& source,
                       const std::string& name, int w, int h) {
    ASSERT_GE(Paginate(book, chapter, w, h), 1);
    const Raster page = Draw(book, chapter, 0, w, h);
    sorvel_test::WritePng(Snapshots() + "/" + name + "-page.png", page);
    const Raster alone = Alone(source, name, w, h);
    const double r = GreyCorrelation(page, alone);
    EXPECT_GE(r, 0.6) << name << ": see " << Snapshots() << "/" << name << "-page.png and -alone.png";
    std::printf("[ picture ] %s: grey correlation %.3f\n", name.c_str(), r);
  }
  std::string python_;
};

// A PNG or SVG spine item with a manifest fallback (a page saying the
// picture failed) is shown as itself: its media type is a core one. A
// foreign picture (TIFF) still reads its fallback document.
TEST_F(PicturePageTest, CorePictureWithAFallbackIsShownAsItself) {
  ScratchBook folder;
  folder.Write("OPS/photo.png", EncodedPhoto(Photo(160, 120), false));
  folder.Write("OPS/failed.xhtml", Xhtml("", "<p>The picture could not be shown.</p>"));
  folder.Write("OPS/scan.tif", "II*\0");
  folder.Package("",
                 "<item id=\"p\" href=\"photo.png\" media-type=\"image/png\" fallback=\"f\"/>"
                 "<item id=\"f\" href=\"failed.xhtml\" media-type=\"application/xhtml+xml\"/>"
                 "<item id=\"t\" href=\"scan.tif\" media-type=\"image/tiff\" fallback=\"f\"/>",
                 "<itemref idref=\"p\"/><itemref idref=\"t\"/>");
  auto book = Open(folder);
  ASSERT_NE(book, nullptr);
  ASSERT_EQ(book->GetChapterCount(), 2);
  ExpectPageShows(book.get(), 0, folder.Dir() + "/OPS/photo.png", "core-with-fallback", 240, 320);
  ASSERT_EQ(Paginate(book.get(), 1, 240, 320), 1);
  IQVEPage* page = book->GetPage(1, 0);
  ASSERT_NE(page, nullptr);
  wchar_t* text = page->GetTextContent();
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::wstring(text).find(L"could not be shown"), std::wstring::npos);
  page->FreeString(text);
}

// An SVG spine document with only a viewBox, tens of thousands of units
// wide, is fitted to the page by its shape and centred.
TEST_F(PicturePageTest, SvgWithOnlyAViewBoxIsFitted) {
  ScratchBook folder;
  folder.Write("OPS/map.svg",
               "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" "
               "viewBox=\"0 0 46296 40689\"><rect width=\"46296\" height=\"40689\" fill=\"#d8e8f0\"/>"
               "<circle cx=\"15000\" cy=\"20000\" r=\"12000\" fill=\"#203040\"/>"
               "<rect x=\"30000\" y=\"5000\" width=\"12000\" height=\"30000\" fill=\"#a03020\"/>"
               "<path d=\"M2000 38000 L44000 38000\" stroke=\"#000\" stroke-width=\"1500\"/></svg>");
  folder.Package("", "<item id=\"m\" href=\"map.svg\" media-type=\"image/svg+xml\"/>",
                 "<itemref idref=\"m\"/>");
  auto book = Open(folder);
  ASSERT_NE(book, nullptr);
  ExpectPageShows(book.get(), 0, folder.Dir() + "/OPS/map.svg", "svg-viewbox-only", 300, 400);
}

// An SVG spine document draws the package's PNG (xlink:href) and JPEG
// (href) with its own text and circle; a file:// reference outside the
// package is not read.
TEST_F(PicturePageTest, SvgDrawsThePackagesPictures) {
  ScratchBook folder;
  const Raster photo = Photo(160, 120);
  folder.Write("OPS/img/photo.png", EncodedPhoto(photo, false));
  folder.Write("OPS/img/photo.jpg", EncodedPhoto(photo, true));
  folder.Write("outside.png", EncodedPhoto(Photo(16, 12), false));
  folder.Write("OPS/scene.svg",
               "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" "
               "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"320\" height=\"240\">"
               "<image x=\"0\" y=\"0\" width=\"200\" height=\"150\" xlink:href=\"img/photo.png\"/>"
               "<image x=\"160\" y=\"100\" width=\"160\" height=\"120\" href=\"img/photo.jpg\"/>"
               "<image x=\"0\" y=\"224\" width=\"100\" height=\"16\" href=\"file://" +
                   folder.Dir() + "/outside.png\"/>"
               "<circle cx=\"260\" cy=\"50\" r=\"40\" fill=\"#0030c0\"/>"
               "<text x=\"10\" y=\"200\" font-size=\"28\" fill=\"#000\">Harbour</text></svg>");
  folder.Package("", "<item id=\"s\" href=\"scene.svg\" media-type=\"image/svg+xml\"/>",
                 "<itemref idref=\"s\"/>");
  auto book = Open(folder);
  ASSERT_NE(book, nullptr);
  ExpectPageShows(book.get(), 0, folder.Dir() + "/OPS/scene.svg", "svg-package-pictures", 320, 420);
  // Where the outside picture would be stays white: 320 x 240 at y 90..330.
  const Raster page = Draw(book.get(), 0, 0, 320, 420);
  EXPECT_EQ(At(page, 50, 90 + 232), 0xFFFFFFu);
}

// A cover page of inline SVG placing the package's JPEG over the whole
// viewBox is the cover fitted to the page and centred.
TEST_F(PicturePageTest, InlineSvgCoverIsFittedAndCentred) {
  ScratchBook folder;
  folder.Write("OPS/cover.jpg", EncodedPhoto(Photo(300, 400), true));
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
      "version=\"1.1\" width=\"100%\" height=\"100%\" viewBox=\"0 0 600 800\" "
      "preserveAspectRatio=\"xMidYMid meet\"><image width=\"600\" height=\"800\" "
      "xlink:href=\"cover.jpg\"/></svg>";
  folder.Write("OPS/cover.svg", "<?xml version=\"1.0\"?>" + svg);
  folder.Write("OPS/cover.xhtml",
               Xhtml("<style>html,body{margin:0;padding:0;height:100%}</style>",
                     "<div style=\"text-align:center\">" + svg + "</div>"));
  folder.Package("", "<item id=\"c\" href=\"cover.xhtml\" media-type=\"application/xhtml+xml\"/>",
                 "<itemref idref=\"c\"/>");
  auto book = Open(folder);
  ASSERT_NE(book, nullptr);
  ExpectPageShows(book.get(), 0, folder.Dir() + "/OPS/cover.svg", "inline-svg-cover", 360, 400);
}

// A block formula: the integral at display size, taller than the line of
// text before it; the parentheses around a two-row matrix as tall as the
// matrix; the formula centred on the page.
TEST_F(FixedLayoutBookTest, BlockFormulaDisplayOperatorsAndStretchedFences) {
  ScratchBook folder;
  const std::string math =
      "<math xmlns=\"http://www.w3.org/1998/Math/MathML\" display=\"block\"><mrow>"
      "<munderover><mo>\xE2\x88\xAB</mo><mn>0</mn><mn>1</mn></munderover><mi>f</mi><mo>=</mo>"
      "<mrow><mo>(</mo><mtable><mtr><mtd><mn>1</mn></mtd><mtd><mn>2</mn></mtd></mtr>"
      "<mtr><mtd><mn>3</mn></mtd><mtd><mn>4</mn></mtd></mtr></mtable><mo>)</mo></mrow>"
      "</mrow></math>";
  folder.Write("OPS/m.xhtml", Xhtml("<style>body{margin:0;font-size:20px}</style>",
                                    "<p>Before it.</p>" + math + "<p>After it.</p>"));
  folder.Package("", "<item id=\"m\" href=\"m.xhtml\" media-type=\"application/xhtml+xml\"/>",
                 "<itemref idref=\"m\"/>");
  auto book = Open(folder);
  ASSERT_NE(book, nullptr);
  const int W = 400, H = 300;
  ASSERT_EQ(Paginate(book.get(), 0, W, H), 1);
  const Raster drawn = Draw(book.get(), 0, 0, W, H);
  fs::create_directories(std::string(SORVEL_BINARY_DIR) + "/snapshots/pictures");
  sorvel_test::WritePng(std::string(SORVEL_BINARY_DIR) + "/snapshots/pictures/mathml-block-page.png",
                        drawn);
  auto* page = dynamic_cast<QVEPage*>(book->GetPage(0, 0));
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->BuildElements(), 0);
  std::vector<QVEPageElement*> leaves;
  page->GetRoot()->CollectElements(&leaves);
  QVEFormulaEle* formula = nullptr;
  double lineHeight = 0;
  for (QVEPageElement* e : leaves) {
    if (auto* f = dynamic_cast<QVEFormulaEle*>(e)) formula = f;
    if (auto* t = dynamic_cast<QVETextEle*>(e); t && t->GetValue() == 'B')
      lineHeight = t->GetBox().y1 - t->GetBox().y0;
  }
  ASSERT_NE(formula, nullptr);
  ASSERT_GT(lineHeight, 0);
  QV_BOX integral, matrix(1e9, 1e9, -1e9, -1e9);
  std::vector<QV_BOX> strokes;
  for (QVEPageElement* part : formula->GetParts()) {
    if (auto* t = dynamic_cast<QVETextEle*>(part)) {
      const QV_BOX b = t->GetBox();
      if (t->GetValue() == 0x222B) integral = b;
      if (t->GetValue() >= '1' && t->GetValue() <= '4' && b.x0 > integral.x1) {
        matrix = QV_BOX(std::min(matrix.x0, b.x0), std::min(matrix.y0, b.y0),
                        std::max(matrix.x1, b.x1), std::max(matrix.y1, b.y1));
      }
    } else if (auto* path = dynamic_cast<QVECurveLineEle*>(part)) {
      QV_BOX b(1e9, 1e9, -1e9, -1e9);
      for (const QVEPathSegment& s : path->GetOutline()) {
        b = QV_BOX(std::min(b.x0, s.point.x), std::min(b.y0, s.point.y), std::max(b.x1, s.point.x),
                   std::max(b.y1, s.point.y));
      }
      strokes.push_back(b);
    }
  }
  const double integralHeight = integral.y1 - integral.y0;
  std::printf("[ formula ] line %.1f, integral %.1f; matrix y %.1f..%.1f\n", lineHeight,
              integralHeight, matrix.y0, matrix.y1);
  EXPECT_GT(integralHeight, lineHeight * 1.2) << "the display integral is taller than the line";
  // Two fences, one each side of the matrix, each spanning both rows.
  std::vector<QV_BOX> fences;
  for (const QV_BOX& b : strokes)
    if (b.x1 <= matrix.x0 + 1 || b.x0 >= matrix.x1 - 1) fences.push_back(b);
  ASSERT_EQ(fences.size(), 2u);
  for (const QV_BOX& f : fences) {
    std::printf("[ formula ] fence y %.1f..%.1f\n", f.y0, f.y1);
    EXPECT_LE(f.y0, matrix.y0 + 1);
    EXPECT_GE(f.y1, matrix.y1 - 1);
  }
  // Centred: as much room on each side.
  const QV_BOX box = formula->GetBox();
  std::printf("[ formula ] box x %.1f..%.1f on a %d px page\n", box.x0, box.x1, W);
  EXPECT_NEAR(box.x0, W - box.x1, 2.0);
  EXPECT_GT(box.x0, 20);
  page->FreeElements();
}

}  // namespace

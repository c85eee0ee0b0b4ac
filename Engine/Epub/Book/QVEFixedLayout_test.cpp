// Picture books and fixed-layout books: spine items that are images or SVG
// drawings, fallback chains, pre-paginated pages at their viewport size,
// pictures that cannot be read, and MathML read as text.
#include "Engine/Epub/Book/Header/QVEFixedLayout.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Epub/Book/Header/QVEBook.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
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

}  // namespace

// Annotations drawn into the page: the paths the classes make without an
// appearance, and pixels of made pages with and without appearances.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Annot/AnnotTestUtil.h"
#include "Engine/Pdf/Graphics/SLPageTestUtil.h"
#include "Engine/Pdf/Header/DLAnnotation.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Pdf/Header/QVPRender.h"
#include "Engine/Pdf/Header/SLDisplayList.h"
#include "Engine/Pdf/Header/SLPath.h"
#include "Engine/Pdf/Header/SLState.h"

namespace {

// One page of 200 x 200 with the annotations as objects 5 on.
std::string AnnotPage(const std::vector<std::string>& annots, const std::string& content = "",
                      const std::string& pageKeys = "", const std::vector<std::string>& extra = {}) {
  std::string refs;
  for (size_t i = 0; i < annots.size(); ++i) refs += std::to_string(5 + i) + " 0 R ";
  std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + pageKeys +
          " /Contents 4 0 R /Resources << >> /Annots [" + refs + "] >>",
      slpage::StreamObject(content)};
  for (const std::string& a : annots) bodies.push_back(a);
  for (const std::string& e : extra) bodies.push_back(e);
  return slpage::BuildPdf(bodies);
}

class AnnotDrawTest : public ::testing::Test {
 protected:
  void SetUp() override { QVP_Initialize(nullptr); }
  void TearDown() override {
    QVP_CloseDoc(&doc_);
    stream_.reset();
    QVP_Destroy();
  }
  DLPage* Open(const std::string& pdf) {
    bytes_ = pdf;
    stream_.reset(CreateMemoryStream(bytes_.data(), static_cast<int64_t>(bytes_.size()),
                                     static_cast<int64_t>(bytes_.size())));
    QVP_CloseDoc(&doc_);
    EXPECT_EQ(QVP_OpenDoc(&doc_), 0);
    EXPECT_EQ(doc_->Open(stream_.get()), 0);
    return static_cast<DLPage*>(doc_->GetPage(1));
  }
  // The page drawn at 72 dpi on white: one pixel per unit, y down.
  std::vector<uint32_t> Render(int size = 200) {
    std::vector<uint32_t> px(static_cast<size_t>(size) * size, 0xFFFFFFFFu);
    QV_BITMAP bitmap{size, size, QV_PIXEL_ARGB32, size * 4, 72, px.data()};
    QVP_RENDER_REQUEST r;
    r.pageNumber = 1;
    r.target = &bitmap;
    r.x1 = size;
    r.y1 = size;
    r.scaleX = r.scaleY = 1;
    r.flags = 14;
    EXPECT_EQ(doc_->RenderPage(&r), 1);
    return px;
  }

  std::string bytes_;
  std::unique_ptr<IQvStream> stream_;
  IQVPDoc* doc_ = nullptr;
};

// A path as operators and numbers: "m 2 25 v 2 48 50 48 h".
std::string Describe(const SLPath* path) {
  static const char* kNames[] = {"m", "l", "c", "v", "y", "re", "h"};
  std::string out;
  // Records are the kind once with 0, then its numbers.
  const auto& segs = path->GetSegments();
  for (size_t i = 0; i < segs.size();) {
    const int32_t kind = segs[i].kind;
    if (!out.empty()) out += ' ';
    out += kNames[kind];
    size_t n = kind == SL_SEG_MOVE || kind == SL_SEG_LINE  ? 2
               : kind == SL_SEG_CURVE                      ? 6
               : kind == SL_SEG_CURVE_V || kind == SL_SEG_CURVE_Y || kind == SL_SEG_RECT ? 4
                                                           : 0;
    for (size_t k = 1; k <= n && i + k < segs.size(); ++k) {
      char buf[32];
      std::snprintf(buf, sizeof buf, " %g", std::round(segs[i + k].value * 1000) / 1000);
      out += buf;
    }
    i += 1 + n;
  }
  return out;
}

TEST_F(AnnotDrawTest, OwnDrawingPaths) {
  struct Case {
    const char* dict;
    const char* path;  // "-" draws nothing
    int32_t paint;
  } cases[] = {
      // Inset by the full border width: a rectangle from (2, 2) of 96 x 46.
      {"<< /Subtype /Square /Rect [0 0 100 50] /BS << /W 2 >> >>", "re 2 2 96 46 h", 6},
      {"<< /Subtype /Circle /Rect [0 0 100 50] /BS << /W 2 >> >>",
       "m 2 25 v 2 48 50 48 v 98 48 98 25 v 98 2 50 2 v 2 2 2 25 h", 6},
      // An open arrow at the start: arms of 10 at 30 degrees either side.
      {"<< /Subtype /Line /Rect [0 0 100 100] /L [0 0 100 0] /LE [/OpenArrow /None] >>",
       "m 0 0 l 100 0 h m 8.66 5 l 0 0 l 8.66 -5", 3},
      {"<< /Subtype /Line /Rect [0 0 100 100] /L [0 0 100 0] /LE [/ClosedArrow /Butt] >>",
       "m 0 0 l 100 0 h", 3},
      // A line of no length points nowhere: no arrow head.
      {"<< /Subtype /Line /Rect [0 0 100 100] /L [5 5 5 5] /LE [/OpenArrow /OpenArrow] >>",
       "m 5 5 l 5 5 h", 3},
      {"<< /Subtype /Line /Rect [0 0 100 100] /L [0 0 100 0 5] >>", "-", 0},
      {"<< /Subtype /Underline /Rect [0 0 100 100] /QuadPoints [10 20 50 20 10 10 50 10] >>",
       "m 10 10 l 50 10 h", 3},
      // x1 > x2 with x4 > x3: drawn from x4 to x3; with x4 < x3 from x3 to x4.
      {"<< /Subtype /Underline /Rect [0 0 100 100] /QuadPoints [50 20 10 20 10 10 60 10] >>",
       "m 60 10 l 10 10 h", 3},
      {"<< /Subtype /Underline /Rect [0 0 100 100] /QuadPoints [50 20 10 20 60 10 10 10] >>",
       "m 60 10 l 10 10 h", 3},
      {"<< /Subtype /Squiggly /Rect [0 0 100 100] /QuadPoints [10 20 50 20 10 10 50 10] >>",
       "m 10 10 l 50 10 h", 3},
      {"<< /Subtype /StrikeOut /Rect [0 0 100 100] /QuadPoints [10 20 50 20 10 10 50 10] >>",
       "m 10 15 l 50 15 h", 3},
      {"<< /Subtype /Highlight /Rect [0 0 100 100] /QuadPoints [10 20 50 20 10 10 50 10] >>",
       "-", 0},
      {"<< /Subtype /Ink /Rect [0 0 100 100] /InkList [[0 0 10 10]] >>", "-", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dict);
    DLPage* page = Open(AnnotPage({c.dict}));
    ASSERT_NE(page, nullptr);
    DLAnnotList* list = page->GetAnnotList();
    ASSERT_NE(list, nullptr);
    SLGraphicsList out(0);
    SLState pageState(0, QV_BOX(0, 200, 200, 0));
    const int32_t drawn = list->At(0)->AppendGraphics(&out, &pageState);
    if (std::string(c.path) == "-") {
      EXPECT_EQ(drawn, 0);
      EXPECT_EQ(out.GetCount(), 0);
      continue;
    }
    ASSERT_EQ(drawn, 1);
    ASSERT_EQ(out.GetCount(), 1);
    SLGraphicsEntry entry;
    out.GetEntry(0, &entry);
    ASSERT_NE(entry.object, nullptr);
    ASSERT_EQ(entry.object->GetType(), SL_PATH);
    EXPECT_EQ(Describe(static_cast<SLPath*>(entry.object)), c.path);
    EXPECT_EQ(entry.object->GetPaintCode(), c.paint);
    // The state is the page's base with the annotation's stroke.
    ASSERT_NE(entry.state, nullptr);
    EXPECT_EQ(entry.state->ctm.f, pageState.baseMatrix.f);
    out.Clear();
  }
}

TEST_F(AnnotDrawTest, PagesShowAppearancesAndOwnDrawing) {
  // A red square of border 2 without an appearance; a stamp whose 10 x 10
  // appearance fills blue, fitted into a 20 x 20 rectangle; an underline in
  // green; a highlight without appearance, which draws nothing.
  const std::string pdf = AnnotPage(
      {"<< /Subtype /Square /Rect [10 10 60 60] /C [1 0 0] /BS << /W 2 >> >>",
       "<< /Subtype /Stamp /Rect [100 100 120 120] /AP << /N 9 0 R >> >>",
       "<< /Subtype /Underline /Rect [100 20 180 40] /C [0 1 0] "
       "/QuadPoints [100 40 180 40 100 30.5 180 30.5] >>",
       "<< /Subtype /Highlight /Rect [100 150 180 170] /C [0 0 1] "
       "/QuadPoints [100 170 180 170 100 150 180 150] >>"},
      "", "", {slpage::StreamObject("0 0 1 rg 0 0 10 10 re f", "/BBox [0 0 10 10]")});
  DLPage* page = Open(pdf);
  ASSERT_NE(page, nullptr);
  const std::vector<uint32_t> px = Render();
  const auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * 200 + x] & 0xFFFFFFu; };
  // The square's stroke runs along the rectangle inset by 2 (y down: 200 - y).
  EXPECT_EQ(at(35, 200 - 12), 0xFF0000u);
  EXPECT_EQ(at(35, 200 - 35), 0xFFFFFFu);  // inside is not filled
  // The appearance fills its whole rectangle, scaled 2 x 2.
  EXPECT_EQ(at(102, 200 - 102), 0x0000FFu);
  EXPECT_EQ(at(118, 200 - 118), 0x0000FFu);
  EXPECT_EQ(at(125, 200 - 110), 0xFFFFFFu);
  // The underline, one unit wide, along the quad's bottom edge.
  EXPECT_EQ(at(140, 200 - 31), 0x00FF00u);
  EXPECT_EQ(at(140, 200 - 36), 0xFFFFFFu);
  // Nothing for the highlight without appearance.
  EXPECT_EQ(at(140, 200 - 160), 0xFFFFFFu);
}

TEST_F(AnnotDrawTest, OwnDrawingFollowsTheCropBoxAndRotation) {
  // The same square on a page cropped to its upper right quarter, then also
  // turned a quarter: it lands where the page's content would.
  for (const char* keys : {"/CropBox [100 100 200 200]", "/CropBox [100 100 200 200] /Rotate 90"}) {
    SCOPED_TRACE(keys);
    const std::string pdf = AnnotPage(
        {"<< /Subtype /Square /Rect [110 150 190 190] /C [1 0 0] /BS << /W 4 >> >>"},
        "0 0 1 rg 110 150 80 40 re f", keys);
    DLPage* page = Open(pdf);
    ASSERT_NE(page, nullptr);
    const std::vector<uint32_t> px = Render(100);
    int red = 0, blue = 0;
    for (uint32_t p : px) {
      if ((p & 0xFFFFFFu) == 0xFF0000u) ++red;
      if ((p & 0xFFFFFFu) == 0x0000FFu) ++blue;
    }
    // The stroke sits on the filled box's edge: red pixels drawn over blue
    // ones, both on the page.
    EXPECT_GT(red, 100);
    EXPECT_GT(blue, 1000);
  }
}

TEST_F(AnnotDrawTest, AppearanceThatCannotDrawAddsNothing) {
  // An empty box, and a /BBox that is not an array: nothing drawn, nothing
  // leaked, the page still renders.
  const std::string pdf = AnnotPage(
      {"<< /Subtype /Stamp /Rect [10 10 50 50] /AP << /N 7 0 R >> >>",
       "<< /Subtype /Stamp /Rect [10 10 50 50] /AP << /N 8 0 R >> >>"},
      "", "",
      {slpage::StreamObject("0 0 1 rg 0 0 10 10 re f", "/BBox [0 0 0 10]"),
       slpage::StreamObject("0 0 1 rg 0 0 10 10 re f", "/BBox 5")});
  DLPage* page = Open(pdf);
  ASSERT_NE(page, nullptr);
  const std::vector<uint32_t> px = Render();
  for (uint32_t p : px) ASSERT_EQ(p & 0xFFFFFFu, 0xFFFFFFu);
}

}  // namespace

namespace {

using annottest::DocFixture;
using annottest::NewMemoryStream;

class BuiltAppearanceOnPage : public DocFixture {};

TEST_F(BuiltAppearanceOnPage, ShowsAtItsRectangleWhenThePageIsDrawn) {
  // A 300 x 300 page without /Annots.
  bytes_ = slpage::BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                             "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
                             "/Resources << >> >>",
                             slpage::StreamObject("")});
  stream_.reset(CreateMemoryStream(bytes_.data(), static_cast<int64_t>(bytes_.size()),
                                   static_cast<int64_t>(bytes_.size())));
  ASSERT_EQ(QVP_OpenDoc(&doc_), 0);
  ASSERT_EQ(doc_->Open(stream_.get()), 0);
  auto* page = static_cast<DLPage*>(doc_->GetPage(1));
  ASSERT_NE(page, nullptr);
  // The page gets an empty /Annots; a square whose appearance is built in
  // memory goes in, and the list is read again.
  ASSERT_NE(page->GetOrCreateAnnotations(), nullptr);
  auto* annots = static_cast<OLArray*>(page->GetDict()->Get(pdfname::Annots));
  ASSERT_NE(annots, nullptr);
  auto* d = new OLDict(Parser(), 0, -1, -1);
  d->Set(pdfname::Subtype, new OLName(pdfname::Square));
  auto* rect = new OLArray(Parser(), 0, -1, -1);
  for (int v : {10, 20, 110, 70}) rect->Push(new OLInteger(v));
  d->Set(pdfname::Rect, rect);
  auto* ap = new OLDict(Parser(), 0, -1, -1);
  ap->Set(pdfname::N, NewMemoryStream(Parser()));
  d->Set(pdfname::AP, ap);
  annots->Push(d);
  page->ReleaseAnnotations();
  DLAnnotList* list = page->GetAnnotList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 1u);
  DLAnnotation* a = list->At(0);
  QVPAppearanceStream* b = a->GetAppearance();
  ASSERT_NE(b, nullptr);
  b->SetStrokeColor({{0, 0, 1, 0}}, 3);
  b->SetLineWidth(2);
  b->AddRect({1, 49, 99, 1});
  b->Stroke();
  b->BeginText();
  b->SetFont(0, 12);
  b->ShowTextAt(L"Ab\x4E2D", 10, 20);
  b->SetFont(1, 12);
  b->ShowTextAt(L"Ab\x4E2D", 10, 35);
  b->EndText();
  ASSERT_EQ(a->Save(), 1);

  // The 300 x 300 page at 72 dpi: the /BBox [0 0 100 50] fits the
  // rectangle one to one, so ink lies in [10 20 110 70] and nowhere else.
  std::vector<uint32_t> px(300 * 300, 0xFFFFFFFFu);
  QV_BITMAP bitmap{300, 300, QV_PIXEL_ARGB32, 300 * 4, 72, px.data()};
  QVP_RENDER_REQUEST r;
  r.pageNumber = 1;
  r.target = &bitmap;
  r.x1 = 300;
  r.y1 = 300;
  r.scaleX = r.scaleY = 1;
  r.flags = 14;
  EXPECT_EQ(doc_->RenderPage(&r), 1);
  int inside = 0, outside = 0, blue = 0, dark = 0;
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 300; ++x) {
      const uint32_t p = px[static_cast<size_t>(y) * 300 + x] & 0xFFFFFFu;
      if (p == 0xFFFFFFu) continue;
      const bool in = x >= 9 && x <= 111 && y >= 300 - 71 && y <= 300 - 19;
      (in ? inside : outside)++;
      if (p == 0x0000FFu) ++blue;
      // Text is black: the second glyph row, left of the square's right edge.
      if (in && (p & 0xFF) < 0x80 && ((p >> 16) & 0xFF) < 0x80 && y > 300 - 70 + 3 && y < 300 - 20 - 3)
        ++dark;
    }
  }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(blue, 300);  // the stroked square: about 2 x 4 x 98 pixels
  EXPECT_GT(dark, 20);   // "Ab" at least, in Helvetica
}

}  // namespace

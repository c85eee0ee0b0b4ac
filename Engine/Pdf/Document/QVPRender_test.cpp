// Page requests: what RenderPage refuses, the transform from page space to
// device pixels, a job's saved state, where a drawn rectangle lands on
// pages turned, cropped, zoomed and with a /UserUnit, and the record of
// placed images.
#include "Engine/Pdf/Header/QVPRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Output/Header/IQVOutputSystem.h"
#include "Engine/Pdf/Graphics/SLTestDoubles.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/SLState.h"
#include "Engine/Pdf/Graphics/SLPageTestUtil.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A PDF whose object 1 is the catalog, with a correct cross-reference table.
using slpage::BuildPdf;

// One page with content and resources; `extra` adds keys to the page.
std::string OnePage(const std::string& extra, const std::string& resources = "<< >>") {
  return BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 4 0 R "
                   "/Resources " +
                       resources + " " + extra + " >>",
                   "<< /Length 0 >>\nstream\n\nendstream"});
}

// Fills its rectangle (user space, y up) mapped through the state's matrix
// and the page transform, and remembers what it was drawn with.
class RectPainter : public ISLGraphics {
 public:
  RectPainter(int32_t type, QV_BOX rect) : type_(type), rect_(rect) {}
  int32_t GetType() override { return type_; }
  void Draw(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* pageMatrix,
            const QV_BOX* updateBox, uint64_t renderFlags, double viewRotation,
            SLState* state) override {
    ++draws;
    matrix = *pageMatrix;
    update = *updateBox;
    flags = renderFlags;
    rotation = viewRotation;
    SLMatrix m;
    SLMatrix::Multiply(&state->ctm, pageMatrix, &m);
    QV_BOX device;
    MapBox(&rect_, &device, &m);
    const uint32_t black = 0xFF000000u;
    IQVOutputBrush* brush = output->CreateSolidBrush(&black);
    const QV_BOX box(device.x0, device.y1, device.x1, device.y0);
    output->FillRect(ctx, brush, &box, 0, 0);
    delete brush;
  }
  void GetBounds(QV_BOX* out, SLState*) override { *out = rect_; }
  bool LoadForDrawing() override { return true; }
  void FreeDecoded() override { ++freed; }
  bool GetStreamId(int32_t* number, int32_t* generation) override {
    if (id < 0) return false;
    *number = id;
    *generation = 0;
    return true;
  }

  int32_t draws = 0;
  int32_t freed = 0;
  int32_t id = -1;
  SLMatrix matrix;
  QV_BOX update;
  uint64_t flags = 0;
  double rotation = 0;

 private:
  int32_t type_;
  QV_BOX rect_;
};

struct Pixels {
  Pixels(int64_t w, int64_t h, uint32_t fill = 0xFFFFFFFFu)
      : data(static_cast<size_t>(w * h), fill), bitmap{w, h, QV_PIXEL_ARGB32, w * 4, 72, nullptr} {
    bitmap.pixels = data.data();
  }
  // The box of the pixels that are not white: x0, y0 inclusive, x1, y1
  // exclusive; all 0 when there are none.
  QV_BOX Ink() const {
    int64_t x0 = bitmap.width, y0 = bitmap.height, x1 = 0, y1 = 0;
    for (int64_t y = 0; y < bitmap.height; ++y) {
      for (int64_t x = 0; x < bitmap.width; ++x) {
        if (data[static_cast<size_t>(y * bitmap.width + x)] == 0xFFFFFFFFu) continue;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x + 1);
        y1 = std::max(y1, y + 1);
      }
    }
    if (x1 == 0) return QV_BOX();
    return QV_BOX(static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(x1),
                  static_cast<double>(y1));
  }
  bool AllAre(uint32_t v) const {
    for (uint32_t p : data)
      if (p != v) return false;
    return true;
  }
  std::vector<uint32_t> data;
  QV_BITMAP bitmap;
};

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override { QVP_Initialize(nullptr); }
  void TearDown() override {
    QVP_CloseDoc(&doc_);
    stream_.reset();
    QVP_Destroy();
  }
  void Open(const std::string& bytes) {
    bytes_ = bytes;
    stream_.reset(CreateMemoryStream(bytes_.data(), static_cast<int64_t>(bytes_.size()),
                                     static_cast<int64_t>(bytes_.size())));
    QVP_CloseDoc(&doc_);
    ASSERT_EQ(QVP_OpenDoc(&doc_), 0);
    ASSERT_EQ(doc_->Open(stream_.get()), 0);
  }
  DLPage* Page(int32_t n) { return static_cast<DLPage*>(doc_->GetPage(n)); }
  // Puts a painter on page 1's display list with the state a page pass
  // starts from; the list owns it.
  RectPainter* AddPainter(QV_BOX rect, int32_t type = SL_PATH) {
    DLPage* page = Page(1);
    QV_BOX crop;
    page->GetBox(1, &crop);
    auto* painter = new RectPainter(type, rect);
    page->GetDisplayList()->AddEntries(
        {SLGraphicsEntry{painter, new SLState(page->GetRotation(), crop), 1}});
    return painter;
  }
  // The whole visible page at the zoom into a target of its size.
  QVP_RENDER_REQUEST Whole(Pixels* px, double w, double h, double zoom = 1) {
    QVP_RENDER_REQUEST r;
    r.pageNumber = 1;
    r.target = &px->bitmap;
    r.x1 = w;
    r.y1 = h;
    r.scaleX = r.scaleY = zoom;
    r.flags = 14;
    return r;
  }

  std::string bytes_;
  std::unique_ptr<IQvStream> stream_;
  IQVPDoc* doc_ = nullptr;
};

// The surface the transform is set up for: y up (0) or down (1).
class Surface : public sltest::RecordingOutput {
 public:
  explicit Surface(int32_t down) : down_(down) {}
  int32_t Reserved14() override { return down_; }

 private:
  int32_t down_;
};

void Map(const SLMatrix& m, double x, double y, double* ox, double* oy) {
  SLMatrix::TransformPoint(&m, x, y, ox, oy);
}

TEST(DrawTransform, RotationsScalesAndFlip) {
  // Page point (10, 700) and (110, 600): the corners of the job rectangle.
  struct Case {
    int32_t rotation;
    int32_t down;
    double ax, ay, bx, by;  // device points of the two corners
  } cases[] = {
      {0, 1, 0, 0, 200, 200},
      {180, 1, 200, 200, 0, 0},
      {90, 1, 0, 200, 200, 0},
      {270, 1, 200, 0, 0, 200},
      {0, 0, 0, 200, 200, 0},
      {180, 0, 200, 0, 0, 200},
      {90, 0, 0, 0, 200, 200},
      {270, 0, 200, 200, 0, 0},
      // Any other angle turns, but shifts as the upright page does.
      {-90, 1, 1380, 1420, 1180, 1620},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("rotation " + std::to_string(c.rotation) + " down " + std::to_string(c.down));
    DLPage page(nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    Surface out(c.down);
    EXPECT_EQ(page.SetupDrawTransform(c.rotation, QV_BOX(0, 792, 612, 0), QV_BOX(10, 700, 110, 600),
                                      &out, 2),
              1);
    double x, y;
    Map(page.GetDrawTransform(), 10, 700, &x, &y);
    EXPECT_NEAR(x, c.ax, 1e-3);
    EXPECT_NEAR(y, c.ay, 1e-3);
    Map(page.GetDrawTransform(), 110, 600, &x, &y);
    EXPECT_NEAR(x, c.bx, 1e-3);
    EXPECT_NEAR(y, c.by, 1e-3);
  }
}

TEST(DrawTransform, OtherAnglesTurnButKeepTheUprightShift) {
  DLPage page(nullptr, nullptr, nullptr, 0, nullptr, nullptr);
  Surface out(1);
  page.SetupDrawTransform(45, QV_BOX(0, 792, 612, 0), QV_BOX(10, 700, 110, 600), &out, 2);
  const SLMatrix& m = page.GetDrawTransform();
  const double r = std::sqrt(2.0);
  // The turn, then the flip of y.
  EXPECT_NEAR(m.a, r, 1e-6);
  EXPECT_NEAR(m.b, -r, 1e-6);
  EXPECT_NEAR(m.c, -r, 1e-6);
  EXPECT_NEAR(m.d, -r, 1e-6);
  EXPECT_NEAR(m.e, -20, 1e-9);
  EXPECT_NEAR(m.f, 1400, 1e-9);
}

TEST(DrawTransform, PageRectangleOriginMovesTheJob) {
  DLPage page(nullptr, nullptr, nullptr, 0, nullptr, nullptr);
  Surface out(1);
  // The job rectangle counts from the page rectangle's lower-left corner.
  page.SetupDrawTransform(0, QV_BOX(5, 100, 60, 50), QV_BOX(0, 40, 10, 0), &out, 1);
  double x, y;
  Map(page.GetDrawTransform(), 5, 90, &x, &y);
  EXPECT_NEAR(x, 0, 1e-9);
  EXPECT_NEAR(y, 0, 1e-9);
}

TEST(DrawJob, SavesAndEndRestoresOnlyWithAnOutputSystem) {
  DLPage page(nullptr, nullptr, nullptr, 0, nullptr, nullptr);
  Surface out(1);
  QVP_RENDER_REQUEST job;
  job.x0 = 10, job.y0 = 700, job.x1 = 110, job.y1 = 600;
  job.scaleX = 2, job.scaleY = 3;
  EXPECT_EQ(page.DrawJob(&job, nullptr, &out, nullptr, QV_BOX(0, 792, 612, 0)), 1);
  EXPECT_EQ(out.calls, "save ");
  EXPECT_TRUE(page.HasSavedDrawState());
  double x, y;
  Map(page.GetDrawTransform(), 110, 600, &x, &y);  // the x scale on both axes
  EXPECT_NEAR(x, 200, 1e-9);
  EXPECT_NEAR(y, 200, 1e-9);
  page.EndDrawJob(nullptr);
  EXPECT_EQ(out.calls, "save ");
  EXPECT_TRUE(page.HasSavedDrawState());
  page.EndDrawJob(&out);
  EXPECT_EQ(out.calls, "save restore ");
  EXPECT_FALSE(page.HasSavedDrawState());
  page.EndDrawJob(&out);
  EXPECT_EQ(out.calls, "save restore ");
}

TEST(SyncRunner, RunsAtOnceAndAnswersItsFixedValues) {
  SyncPDThreadMediator runner;
  EXPECT_EQ(runner.Run(nullptr), 0);
  QVP_RENDER_BATCH empty;
  EXPECT_EQ(runner.Run(&empty), 0);
  EXPECT_EQ(runner.Reserved1(), 1);
  runner.Reserved2();
  EXPECT_EQ(runner.Reserved3(), 1);
}

TEST_F(RenderTest, RefusedRequestsAnswerMinusOneAndLeaveThePixels) {
  Open(OnePage(""));
  RectPainter* painter = AddPainter(QV_BOX(0, 300, 200, 0));
  struct Case {
    const char* what;
    double x0, y0, x1, y1, sx, sy, rotation;
    bool target;
  } cases[] = {
      {"one square unit", 0, 0, 1, 1, 1, 1, 0, true},
      {"no height", 0, 5, 100, 5, 1, 1, 0, true},
      {"reversed, one unit", 1, 1, 0, 0, 1, 1, 0, true},
      {"NaN corner", kNaN, 0, 100, 100, 1, 1, 0, true},
      {"infinite corner", 0, 0, 100, kInf, 1, 1, 0, true},
      {"zero scale", 0, 0, 100, 100, 0, 1, 0, true},
      {"negative scale", 0, 0, 100, 100, 1, -1, 0, true},
      {"NaN scale", 0, 0, 100, 100, kNaN, 1, 0, true},
      {"infinite scale", 0, 0, 100, 100, 1, kInf, 0, true},
      {"NaN rotation", 0, 0, 100, 100, 1, 1, kNaN, true},
      {"no target", 0, 0, 100, 100, 1, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pixels px(20, 20, 0x12345678u);
    QVP_RENDER_REQUEST r = Whole(&px, 0, 0);
    r.x0 = c.x0, r.y0 = c.y0, r.x1 = c.x1, r.y1 = c.y1;
    r.scaleX = c.sx, r.scaleY = c.sy, r.rotation = c.rotation;
    if (!c.target) r.target = nullptr;
    EXPECT_EQ(doc_->RenderPage(&r), -1);
    EXPECT_TRUE(px.AllAre(0x12345678u));
  }
  EXPECT_EQ(doc_->RenderPage(nullptr), -1);
  EXPECT_EQ(painter->draws, 0);
  EXPECT_EQ(Page(1)->GetDisplayListBuildCount(), 0);

  // Just over one square unit draws, as does a reversed rectangle.
  Pixels px(20, 20);
  QVP_RENDER_REQUEST r = Whole(&px, 1.01, 1);
  EXPECT_EQ(doc_->RenderPage(&r), 1);
  EXPECT_EQ(painter->draws, 1);
  r = Whole(&px, 0, 0);
  r.x0 = 2, r.y0 = 2;
  EXPECT_EQ(doc_->RenderPage(&r), 1);
  EXPECT_EQ(painter->draws, 2);
}

TEST_F(RenderTest, AMissingPageLeavesThePixelsAndAnswersOne) {
  Open(OnePage(""));
  for (int32_t number : {0, 2, -5, 1 << 30}) {
    SCOPED_TRACE(number);
    Pixels px(20, 20, 0x12345678u);
    QVP_RENDER_REQUEST r = Whole(&px, 100, 100);
    r.pageNumber = number;
    EXPECT_EQ(doc_->RenderPage(&r), 1);
    EXPECT_TRUE(px.AllAre(0x12345678u));
  }
}

TEST_F(RenderTest, AUnitThatOverflowsTheScaleDrawsNothing) {
  Open(OnePage("/UserUnit 1" + std::string(300, '0')));
  ASSERT_GT(Page(1)->GetAttributes()->userUnit, 1e299);
  RectPainter* painter = AddPainter(QV_BOX(0, 300, 200, 0));
  Pixels px(20, 20, 0x12345678u);
  QVP_RENDER_REQUEST r = Whole(&px, 100, 100, 1e300);
  EXPECT_EQ(doc_->RenderPage(&r), 1);
  EXPECT_TRUE(px.AllAre(0x12345678u));
  EXPECT_EQ(painter->draws, 0);
}

TEST_F(RenderTest, ATargetTheSurfaceRefusesIsLeftAlone) {
  Open(OnePage(""));
  RectPainter* painter = AddPainter(QV_BOX(0, 300, 200, 0));
  Pixels px(20, 20, 0x12345678u);
  QVP_RENDER_REQUEST r = Whole(&px, 100, 100);
  px.bitmap.format = 77;
  EXPECT_EQ(doc_->RenderPage(&r), 1);
  r.paintKind = 5;
  px.bitmap.format = QV_PIXEL_ARGB32;
  EXPECT_EQ(doc_->RenderPage(&r), 1);
  EXPECT_TRUE(px.AllAre(0x12345678u));
  EXPECT_EQ(painter->draws, 0);
}

TEST_F(RenderTest, TwoJobsBuildTheDisplayListOnceAndDrawItTwice) {
  Open(OnePage(""));
  RectPainter* painter = AddPainter(QV_BOX(50, 160, 90, 100));
  Pixels a(200, 300), b(100, 150);
  QVP_RENDER_REQUEST r = Whole(&a, 200, 300);
  ASSERT_EQ(doc_->RenderPage(&r), 1);
  r = Whole(&b, 200, 300, 0.5);
  ASSERT_EQ(doc_->RenderPage(&r), 1);
  EXPECT_EQ(Page(1)->GetDisplayListBuildCount(), 1);
  EXPECT_EQ(painter->draws, 2);
  EXPECT_EQ(a.Ink().x0, 50);
  EXPECT_EQ(b.Ink().x0, 25);
  // Unloading the content builds the list again on the next drawing.
  doc_->ReleasePage(Page(1), 0);
  ASSERT_EQ(doc_->RenderPage(&r), 1);
  EXPECT_EQ(Page(1)->GetDisplayListBuildCount(), 2);
}

TEST_F(RenderTest, EveryEntryIsDrawnWithTheJobsTransformFlagsAndRotation) {
  Open(OnePage(""));
  RectPainter* painter = AddPainter(QV_BOX(50, 160, 90, 100));
  Pixels px(100, 100);
  QVP_RENDER_REQUEST r = Whole(&px, 0, 0, 2);
  r.x0 = 10, r.y0 = 20, r.x1 = 60, r.y1 = 70;
  r.flags = 14;
  r.parameter = 7;
  r.rotation = 0.75;
  px.bitmap.dpi = 72;
  ASSERT_EQ(doc_->RenderPage(&r), 1);
  EXPECT_EQ(painter->flags, (uint64_t{14} << 32) | 7);
  EXPECT_EQ(painter->rotation, 0.75);
  // In page space the job is x 10..60, y 280..230; two pixels a unit.
  EXPECT_EQ(painter->update.x0, 20);
  EXPECT_EQ(painter->update.y0, 560);
  EXPECT_EQ(painter->update.x1, 120);
  EXPECT_EQ(painter->update.y1, 460);
  EXPECT_NEAR(painter->matrix.a, 2, 1e-6);
  EXPECT_NEAR(painter->matrix.d, -2, 1e-6);
  EXPECT_NEAR(painter->matrix.e, -20, 1e-6);
  EXPECT_NEAR(painter->matrix.f, 560, 1e-6);
}

// Where the rectangle x 50..90, y 100..160 of a 200 x 300 page lands.
TEST_F(RenderTest, PlacementOfADrawnRectangle) {
  struct Case {
    const char* what;
    std::string page;  // extra page keys
    int32_t dpi;
    double zoom;
    QV_BOX target;          // the request rectangle; empty: the whole page
    int64_t width, height;  // pixels
    QV_BOX ink;             // x0, y0, x1, y1 in pixels
  } cases[] = {
      {"72 dpi", "", 72, 1, QV_BOX(), 200, 300, QV_BOX(50, 140, 90, 200)},
      {"96 dpi", "", 96, 1, QV_BOX(), 267, 400, QV_BOX(66.67, 186.67, 120, 266.67)},
      {"150 dpi", "", 150, 1, QV_BOX(), 417, 625, QV_BOX(104.17, 291.67, 187.5, 416.67)},
      {"zoom 0.5", "", 72, 0.5, QV_BOX(), 100, 150, QV_BOX(25, 70, 45, 100)},
      {"zoom 2", "", 72, 2, QV_BOX(), 400, 600, QV_BOX(100, 280, 180, 400)},
      {"part of the page", "", 72, 1, QV_BOX(20, 130, 120, 280), 100, 150, QV_BOX(30, 10, 70, 70)},
      {"rotate 90", "/Rotate 90", 72, 1, QV_BOX(), 300, 200, QV_BOX(100, 50, 160, 90)},
      {"rotate 270", "/Rotate 270", 72, 1, QV_BOX(), 300, 200, QV_BOX(140, 110, 200, 150)},
      {"crop inside media", "/CropBox [20 40 180 260]", 72, 1, QV_BOX(), 160, 220,
       QV_BOX(30, 100, 70, 160)},
      {"user unit 2", "/UserUnit 2", 72, 1, QV_BOX(), 400, 600, QV_BOX(100, 280, 180, 400)},
      {"user unit 2 at 96 dpi, zoom 0.5", "/UserUnit 2", 96, 0.5, QV_BOX(), 267, 400,
       QV_BOX(66.67, 186.67, 120, 266.67)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(OnePage(c.page));
    AddPainter(QV_BOX(50, 160, 90, 100));
    QV_BOX size;
    Page(1)->GetPageBox(QVP_BOX_SIZE, &size);
    Pixels px(c.width, c.height);
    px.bitmap.dpi = c.dpi;
    QVP_RENDER_REQUEST r = Whole(&px, size.x1, size.y0, c.zoom);
    if (c.target.x1 > 0) {
      r.x0 = c.target.x0, r.y0 = c.target.y0, r.x1 = c.target.x1, r.y1 = c.target.y1;
    }
    ASSERT_EQ(doc_->RenderPage(&r), 1);
    const QV_BOX ink = px.Ink();
    EXPECT_NEAR(ink.x0, c.ink.x0, 1);
    EXPECT_NEAR(ink.y0, c.ink.y0, 1);
    EXPECT_NEAR(ink.x1, c.ink.x1, 1);
    EXPECT_NEAR(ink.y1, c.ink.y1, 1);
  }
}

TEST_F(RenderTest, TheRequestCountsFromTheCropBoxWhenTheMediaBoxIsLarger) {
  // A media box beyond the crop box on every side.
  Open(OnePage("/MediaBox [-100 -100 400 500] /CropBox [50 50 150 250]"));
  AddPainter(QV_BOX(50, 250, 60, 240));  // the crop box's top-left 10 x 10
  Pixels px(100, 200);
  QVP_RENDER_REQUEST r = Whole(&px, 100, 200);
  ASSERT_EQ(doc_->RenderPage(&r), 1);
  const QV_BOX ink = px.Ink();
  EXPECT_EQ(ink.x0, 0);
  EXPECT_EQ(ink.y0, 0);
  EXPECT_EQ(ink.x1, 10);
  EXPECT_EQ(ink.y1, 10);
}

TEST_F(RenderTest, APageWithBlendingDrawsThroughALayerToTheSamePlace) {
  Open(OnePage("", "<< /ExtGState << /G << /BM /Multiply >> >> >>"));
  ASSERT_TRUE(Page(1)->IsTransparent());
  AddPainter(QV_BOX(50, 160, 90, 100));
  Pixels px(200, 300);
  QVP_RENDER_REQUEST r = Whole(&px, 200, 300);
  ASSERT_EQ(doc_->RenderPage(&r), 1);
  const QV_BOX ink = px.Ink();
  EXPECT_EQ(ink.x0, 50);
  EXPECT_EQ(ink.y0, 140);
  EXPECT_EQ(ink.x1, 90);
  EXPECT_EQ(ink.y1, 200);
  EXPECT_EQ(px.data[150 * 200 + 60], 0xFF000000u);
}

TEST_F(RenderTest, ReleaseImagesFreesEachImageOnceDrawn) {
  Open(OnePage(""));
  RectPainter* image = AddPainter(QV_BOX(50, 160, 90, 100), SL_IMAGE);
  RectPainter* path = AddPainter(QV_BOX(0, 10, 10, 0), SL_PATH);
  Pixels px(200, 300);
  QVP_RENDER_REQUEST r = Whole(&px, 200, 300);
  ASSERT_EQ(doc_->RenderPage(&r), 1);
  EXPECT_EQ(image->freed, 0);
  r.releaseImages = 1;
  ASSERT_EQ(doc_->RenderPage(&r), 1);
  EXPECT_EQ(image->draws, 2);
  EXPECT_EQ(image->freed, 1);
  EXPECT_EQ(path->freed, 0);
}

TEST_F(RenderTest, PlacedImagesAreTheImagesAndFormsOfTheDrawingBox) {
  Open(OnePage(""));
  RectPainter* a = AddPainter(QV_BOX(50, 160, 90, 100), SL_IMAGE);
  a->id = 7;
  AddPainter(QV_BOX(50, 160, 90, 100), SL_IMAGE)->id = 7;  // the same placement again
  AddPainter(QV_BOX(50, 161, 91, 100), SL_IMAGE)->id = 7;  // within 2 units
  AddPainter(QV_BOX(0, 100, 20, 80), SL_FORM)->id = 7;     // elsewhere
  AddPainter(QV_BOX(0, 10, 10, 0), SL_PATH)->id = 9;       // not an image
  AddPainter(QV_BOX(0, 10, 10, 0), SL_IMAGE);              // no stream
  Pixels px(200, 300);
  QVP_RENDER_REQUEST r = Whole(&px, 200, 300);
  ASSERT_EQ(doc_->RenderPage(&r), 1);
  const std::vector<DLPlacedImage>& placed = Page(1)->GetPlacedImages();
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0].number, 7);
  EXPECT_EQ(placed[0].box.x0, 50);
  EXPECT_EQ(placed[0].box.y0, 160);
  EXPECT_EQ(placed[0].box.x1, 90);
  EXPECT_EQ(placed[0].box.y1, 100);
  EXPECT_EQ(placed[1].box.x0, 0);

  // Kept while the drawing box moves by at most 2 units; made again after.
  a->id = 8;
  r.y1 = 298;
  ASSERT_EQ(doc_->RenderPage(&r), 1);
  EXPECT_EQ(Page(1)->GetPlacedImages()[0].number, 7);
  r.y1 = 250;
  ASSERT_EQ(doc_->RenderPage(&r), 1);
  EXPECT_EQ(Page(1)->GetPlacedImages()[0].number, 8);
  EXPECT_EQ(Page(1)->GetPlacedImages().size(), 3u);
}

}  // namespace

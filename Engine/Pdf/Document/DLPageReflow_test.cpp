// Reflow pieces of made pages: indices kept by placeholders, crops, the
// cache, Type 3 text, image sizes, and image-segment reflow through a test
// analyser (lines cut, regions, skew, the whole-page fallback).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Pdf/Graphics/SLPageTestUtil.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/ReflowPiece.h"
#include "Engine/Pdf/Header/SLDib.h"

namespace {

using slpage::Doc;
using slpage::OnePage;
using slpage::StreamObject;

const char* kFont = "<< /Font << /F1 5 0 R >> /XObject << /Im 6 0 R /Sm 7 0 R >> >>";
const char* kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// A 2 x 2 grey image object.
std::string GreyImage() {
  return StreamObject(std::string("\x20\x40\x60\x80", 4),
                      "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace "
                      "/DeviceGray /BitsPerComponent 8");
}

std::string PageWith(const std::string& content, int width = 200, int height = 200) {
  return OnePage(content, kFont, {kHelvetica, GreyImage(), GreyImage()}, width, height);
}

QVP_REARRANGE_PARSER_OPTION Option(const QV_BOX& crop) {
  QVP_REARRANGE_PARSER_OPTION option;
  option.mode = 1;
  option.crop = crop;
  option.mirroredCrop = QV_BOX(0, 0, 0, 0);
  return option;
}

struct Piece {
  int32_t kind;
  int32_t index;
  std::u32string text;
};

std::vector<Piece> Pieces(const ReflowPiece* head) {
  std::vector<Piece> out;
  for (const ReflowPiece* p = head; p != nullptr; p = p->next) {
    Piece piece{p->kind, p->pieceIndex, {}};
    if (const ReflowText* t = p->Text()) {
      for (uint32_t u : t->run.text)
        if (u != 0) piece.text.push_back(static_cast<char32_t>(u));
    }
    out.push_back(piece);
  }
  return out;
}

TEST(ReflowPieces, PlaceholdersKeepIndicesAndOnlyLargeImagesBecomePieces) {
  // A small image (5 x 5), a path, text, a large image, text outside the
  // crop, and an empty string.
  const std::string content =
      "q 5 0 0 5 10 10 cm /Sm Do Q 0 0 m 10 10 l S "
      "BT /F1 12 Tf 20 150 Td (Hello) Tj ET q 80 0 0 60 50 50 cm /Im Do Q "
      "BT /F1 12 Tf 20 190 Td (Outside) Tj ET BT /F1 12 Tf 20 100 Td () Tj ET";
  Doc doc;
  ASSERT_TRUE(doc.OpenBytes(PageWith(content)));
  auto* page = static_cast<DLPage*>(doc.Get()->GetPage(1));
  ASSERT_NE(page, nullptr);
  const QVP_REARRANGE_PARSER_OPTION option = Option(QV_BOX(0, 180, 200, 0));
  const std::vector<Piece> pieces = Pieces(page->GetReflowPieces(&option, 1));
  // Every entry of the page (state changes included) takes an index; the
  // small image, the path, the text outside the crop and the empty string
  // stay placeholders.
  std::vector<int32_t> kinds;
  int32_t placeholders = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(pieces[i].index, static_cast<int32_t>(i));
    if (pieces[i].kind != REFLOW_PLACEHOLDER) kinds.push_back(pieces[i].kind);
    placeholders += pieces[i].kind == REFLOW_PLACEHOLDER;
  }
  EXPECT_EQ(kinds, (std::vector<int32_t>{REFLOW_TEXT, REFLOW_IMAGE}));
  EXPECT_GE(placeholders, 4);
  const ReflowPiece* image = page->GetReflowPieces(&option, 1);
  while (image != nullptr && image->kind != REFLOW_IMAGE) image = image->next;
  ASSERT_NE(image, nullptr);
  int32_t textIndex = -1;
  for (const Piece& p : pieces)
    if (p.kind == REFLOW_TEXT) {
      EXPECT_EQ(p.text, U"Hello");
      textIndex = p.index;
    }
  // Without text pieces the image keeps its index.
  const int32_t firstImageIndex = image->pieceIndex;
  QVP_REARRANGE_PARSER_OPTION imagesOnly = option;
  imagesOnly.pieceFlags = 2;
  const std::vector<Piece> second = Pieces(page->GetReflowPieces(&imagesOnly, 1));
  ASSERT_GT(second.size(), static_cast<size_t>(firstImageIndex));
  EXPECT_EQ(second[static_cast<size_t>(textIndex)].kind, REFLOW_PLACEHOLDER);
  int32_t imageIndex = -1;
  for (const Piece& p : second)
    if (p.kind == REFLOW_IMAGE) imageIndex = p.index;
  EXPECT_GE(imageIndex, firstImageIndex);
  image = page->GetReflowPieces(&option, 1);
  while (image != nullptr && image->kind != REFLOW_IMAGE) image = image->next;
  ASSERT_NE(image, nullptr);

  ASSERT_NE(image->Image(), nullptr);
  EXPECT_EQ(image->subKind, REFLOW_IMAGE_BLOCK);
  EXPECT_EQ(image->ownsPixels, 0);
  EXPECT_NEAR(image->Image()->box.x0, 50, 1);
  EXPECT_NEAR(image->Image()->box.y0, 110, 1);
  EXPECT_NE(image->Image()->pixels, nullptr);
  doc.Get()->ReleasePage(page, 0);
}

TEST(ReflowPieces, CacheAndCropChoice) {
  // Two pages: index 1 (the second) takes the mirrored crop when it is not
  // empty.
  std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R /Resources << "
      "/Font << /F1 6 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R /Resources << "
      "/Font << /F1 6 0 R >> >> >>",
      StreamObject("BT /F1 12 Tf 20 20 Td (Low) Tj ET BT /F1 12 Tf 20 170 Td (High) Tj ET"),
      kHelvetica};
  Doc doc;
  ASSERT_TRUE(doc.OpenBytes(slpage::BuildPdf(bodies)));
  auto* first = static_cast<DLPage*>(doc.Get()->GetPage(1));
  auto* second = static_cast<DLPage*>(doc.Get()->GetPage(2));
  ASSERT_TRUE(first != nullptr && second != nullptr);
  QVP_REARRANGE_PARSER_OPTION option = Option(QV_BOX(0, 200, 200, 100));  // upper half
  option.mirroredCrop = QV_BOX(0, 100, 200, 0);                           // lower half
  // The kinds of the pieces that are not placeholders.
  auto kinds = [](const ReflowPiece* head) {
    std::vector<int32_t> out;
    for (const ReflowPiece* p = head; p != nullptr; p = p->next)
      out.push_back(p->kind == REFLOW_PLACEHOLDER ? 0 : p->kind);
    return out;
  };
  EXPECT_EQ(kinds(first->GetReflowPieces(&option, 1)), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(kinds(second->GetReflowPieces(&option, 1)), (std::vector<int32_t>{1, 0}));
  // An empty mirrored crop falls back to the first.
  option.mirroredCrop = QV_BOX(0, 0, 0, 0);
  EXPECT_EQ(kinds(second->GetReflowPieces(&option, 1)), (std::vector<int32_t>{0, 1}));

  // The same request answers the same list; a change of crop, flags or mode
  // rebuilds it.
  const ReflowPiece* head = first->GetReflowPieces(&option, 1);
  const int32_t builds = first->GetReflowBuildCount();
  EXPECT_EQ(first->GetReflowPieces(&option, 1), head);
  EXPECT_EQ(first->GetReflowBuildCount(), builds);
  option.pieceFlags = 2;
  const std::vector<int32_t> none = kinds(first->GetReflowPieces(&option, 1));
  EXPECT_FALSE(none.empty());
  EXPECT_EQ(std::count(none.begin(), none.end(), 0), static_cast<long>(none.size()));
  EXPECT_EQ(first->GetReflowBuildCount(), builds + 1);
  option.crop.y1 = 99;
  first->GetReflowPieces(&option, 1);
  EXPECT_EQ(first->GetReflowBuildCount(), builds + 2);
  // Unloading the content drops the pieces with the display list they
  // point into; the next request builds them again.
  first->UnloadContent();
  EXPECT_NE(first->GetReflowPieces(&option, 1), nullptr);
  EXPECT_EQ(first->GetReflowBuildCount(), builds + 3);
  // Crops in fractions of the page.
  option.mode = 2;
  option.pieceFlags = 3;
  option.crop = QV_BOX(0, 0.5, 1, 0);
  EXPECT_EQ(kinds(first->GetReflowPieces(&option, 1)), (std::vector<int32_t>{1, 0}));
  doc.Get()->ReleasePage(first, 0);
  doc.Get()->ReleasePage(second, 0);
}

TEST(ReflowPieces, Type3TextTakesNoIndex) {
  const std::string type3 =
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 "
      "0] /CharProcs << /a 7 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 "
      "/LastChar 97 /Widths [1000] >>";
  const std::string content = "BT /F2 12 Tf 20 100 Td (aa) Tj ET BT /F1 12 Tf 20 150 Td (Hi) Tj ET";
  Doc doc;
  ASSERT_TRUE(doc.OpenBytes(OnePage(content, "<< /Font << /F1 5 0 R /F2 6 0 R >> >>",
                                    {kHelvetica, type3, StreamObject("0 0 1000 1000 re f")})));
  auto* page = static_cast<DLPage*>(doc.Get()->GetPage(1));
  const QVP_REARRANGE_PARSER_OPTION option = Option(QV_BOX(0, 200, 200, 0));
  const std::vector<Piece> pieces = Pieces(page->GetReflowPieces(&option, 1));
  // The Type 3 glyphs' own entries are paths and images of the glyph
  // procedures, not text; the Helvetica run keeps index count after them.
  ASSERT_FALSE(pieces.empty());
  int32_t texts = 0;
  for (const Piece& p : pieces) {
    if (p.kind == REFLOW_TEXT) {
      ++texts;
      EXPECT_EQ(p.text, U"Hi");
    }
  }
  EXPECT_EQ(texts, 1);
  for (size_t i = 0; i < pieces.size(); ++i) EXPECT_EQ(pieces[i].index, static_cast<int32_t>(i));
  doc.Get()->ReleasePage(page, 0);
}

TEST(ReflowPieces, PlacedImageRecordsMatchWithinTwoUnits) {
  Doc doc;
  ASSERT_TRUE(doc.OpenBytes(PageWith("q 80 0 0 60 50 50 cm /Im Do Q")));
  auto* page = static_cast<DLPage*>(doc.Get()->GetPage(1));
  DLPlacedImage record{6, 0, QV_BOX(50, 110, 130, 50)};
  EXPECT_FALSE(page->HasPlacedImage(record));
  page->SetAssignedPlacedImages({record});
  DLPlacedImage near = record;
  near.box.x0 += 1.5;
  EXPECT_TRUE(page->HasPlacedImage(near));
  near.box.x0 += 1;
  EXPECT_FALSE(page->HasPlacedImage(near));
  DLPlacedImage other = record;
  other.generation = 1;
  EXPECT_FALSE(page->HasPlacedImage(other));
  doc.Get()->ReleasePage(page, 0);
}

// An analyser that answers what the test sets.
struct FakeAnalysis {
  int32_t analyzeResult = 0;
  float angle = 0;
  std::vector<IntRect> regions;
  std::vector<int32_t> blockLineEnds;
  std::vector<int32_t> lineEnds;
  std::vector<IntRect> segments;
  int32_t lines = 0;  // BuildLineRects answer
  int32_t seenWidth = 0, seenHeight = 0, seenBits = 0;
};
FakeAnalysis* gFake = nullptr;

class FakeAnalyzer : public IReflowPageAnalyzer {
 public:
  int32_t Analyze(const uint8_t*, int32_t width, int32_t height, int32_t, int32_t bits,
                  float* angle, int32_t* count, IntRect** regions) override {
    gFake->seenWidth = width;
    gFake->seenHeight = height;
    gFake->seenBits = bits;
    *angle = gFake->angle;
    *count = static_cast<int32_t>(gFake->regions.size());
    *regions = static_cast<IntRect*>(std::malloc(sizeof(IntRect) * (gFake->regions.size() + 1)));
    std::copy(gFake->regions.begin(), gFake->regions.end(), *regions);
    return gFake->analyzeResult;
  }
  int32_t GetBlocks(int32_t* count, const int32_t** blocks, const int32_t** lines,
                    const IntRect** segments) override {
    *count = static_cast<int32_t>(gFake->blockLineEnds.size());
    *blocks = gFake->blockLineEnds.data();
    *lines = gFake->lineEnds.data();
    *segments = gFake->segments.data();
    return 0;
  }
  int32_t BuildLineRects(int32_t, const int32_t*, const int32_t*, const IntRect*) override {
    return gFake->lines;
  }
  bool ExtractGrayChannel(const uint8_t*, int32_t, int32_t, uint8_t*, int32_t, int32_t) override {
    return true;
  }
};

std::unique_ptr<IReflowPageAnalyzer> MakeFake() { return std::make_unique<FakeAnalyzer>(); }

class ImageSegments : public ::testing::Test {
 protected:
  void SetUp() override {
    gFake = &fake_;
    previous_ = SetReflowAnalyzerFactory(&MakeFake);
  }
  void TearDown() override {
    SetReflowAnalyzerFactory(previous_);
    gFake = nullptr;
  }
  // A 400 x 300 page with a black bar from (40, 200) to (360, 220).
  const ReflowPiece* Segment(Doc* doc, DLPage** page, QV_BOX crop = QV_BOX(0, 300, 400, 0)) {
    EXPECT_TRUE(doc->OpenBytes(PageWith("0 g 40 200 320 20 re f", 400, 300)));
    *page = static_cast<DLPage*>(doc->Get()->GetPage(1));
    QVP_REARRANGE_PARSER_OPTION option = Option(crop);
    return (*page)->GetReflowPieces(&option, 2);
  }
  FakeAnalysis fake_;
  ReflowAnalyzerFactory previous_ = nullptr;
};

TEST_F(ImageSegments, LinesAreCutOutOfTheRenderingInPageUnits) {
  // Analysis pixels per unit: 96/72 × the base zoom; the bar in analysis
  // pixels is found by scaling its page box.
  Doc doc;
  DLPage* page = nullptr;
  fake_.blockLineEnds = {1};
  fake_.lineEnds = {2};
  fake_.segments = {IntRect{}, IntRect{}};
  // Filled once the analysis size is known: run once to learn it.
  fake_.lines = 1;
  Segment(&doc, &page);
  const double b = fake_.seenWidth / 400.0;  // analysis pixels per unit
  ASSERT_GT(b, 0);
  fake_.lines = 0;
  // The bar, a thin vertical stroke that is dropped, and a segment whose
  // copy would have no columns (skipped rather than drawn at zero width).
  fake_.lineEnds = {3};
  fake_.segments = {IntRect{static_cast<int32_t>(40 * b), static_cast<int32_t>(80 * b),
                            static_cast<int32_t>(360 * b), static_cast<int32_t>(100 * b)},
                    IntRect{10, 10, 12, 100}, IntRect{5, 5, 5, 5}};
  QVP_REARRANGE_PARSER_OPTION option = Option(QV_BOX(0, 300, 400, 0.5));
  const ReflowPiece* head = page->GetReflowPieces(&option, 2);
  option.crop.y1 = 0;
  head = page->GetReflowPieces(&option, 2);
  ASSERT_NE(head, nullptr);
  ASSERT_EQ(head->next, nullptr);
  EXPECT_EQ(head->kind, REFLOW_IMAGE);
  EXPECT_EQ(head->ownsPixels, 1);
  EXPECT_EQ(head->pieceIndex, 0);
  const ReflowImage* image = head->Image();
  EXPECT_NEAR(image->box.x0, 40, 1.5);
  EXPECT_NEAR(image->box.x1, 360, 1.5);
  EXPECT_NEAR(image->box.y0, 220, 1.5);
  EXPECT_NEAR(image->box.y1, 200, 1.5);
  EXPECT_NEAR(image->transform[0], image->box.x1 - image->box.x0, 1e-9);
  DIBInfo info;
  ASSERT_TRUE(DIBReadInfo(image->header, &info));
  EXPECT_EQ(info.bitCount, 24);
  // Mostly the dark bar.
  int64_t dark = 0;
  for (int32_t y = 0; y < info.height; ++y) {
    for (int32_t x = 0; x < info.width; ++x) dark += image->pixels[y * info.stride + 3 * x] < 128;
  }
  EXPECT_GT(dark, int64_t{info.width} * info.height * 3 / 4);
  doc.Get()->ReleasePage(page, 0);
}

TEST_F(ImageSegments, RegionsOrderPiecesAndDropThoseOutside) {
  Doc doc;
  DLPage* page = nullptr;
  fake_.lines = 1;
  Segment(&doc, &page);
  fake_.lines = 0;
  fake_.blockLineEnds = {2};
  fake_.lineEnds = {1, 3};
  fake_.segments = {IntRect{10, 10, 60, 30}, IntRect{100, 40, 150, 60}, IntRect{10, 200, 60, 220}};
  // Region 0 holds the second segment, region 1 the first; the third is in
  // neither.
  fake_.regions = {IntRect{90, 0, 200, 100}, IntRect{0, 0, 80, 100}};
  QVP_REARRANGE_PARSER_OPTION option = Option(QV_BOX(0, 300, 400, 0.25));
  const ReflowPiece* head = page->GetReflowPieces(&option, 2);
  ASSERT_NE(head, nullptr);
  ASSERT_NE(head->next, nullptr);
  EXPECT_EQ(head->next->next, nullptr);
  EXPECT_EQ(head->pieceIndex, 0);
  EXPECT_EQ(head->next->pieceIndex, 1);
  EXPECT_GT(head->Image()->box.x0, head->next->Image()->box.x0);
  doc.Get()->ReleasePage(page, 0);
}

TEST_F(ImageSegments, UnfoundLinesGiveTheWholeCroppedPage) {
  Doc doc;
  DLPage* page = nullptr;
  fake_.lines = 1;
  const ReflowPiece* head = Segment(&doc, &page, QV_BOX(0, 300, 400, 150));
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->next, nullptr);
  EXPECT_EQ(head->subKind, REFLOW_IMAGE_BLOCK);
  EXPECT_EQ(head->ownsPixels, 1);
  DIBInfo info;
  ASSERT_TRUE(DIBReadInfo(head->Image()->header, &info));
  EXPECT_EQ(info.bitCount, 32);
  // The upper half only: about as wide again as high.
  EXPECT_NEAR(static_cast<double>(info.width) / info.height, 400.0 / 150.0, 0.05);
  EXPECT_EQ(head->Image()->box.y0, info.height);
  // The bar lies in the upper half: dark rows exist (bottom-up rows).
  bool dark = false;
  for (int32_t y = 0; y < info.height && !dark; ++y)
    dark = head->Image()->pixels[y * info.stride + 4 * (info.width / 2)] < 128;
  EXPECT_TRUE(dark);
  doc.Get()->ReleasePage(page, 0);
}

TEST_F(ImageSegments, FailedAnalysisGivesNothingAndSkewTurns) {
  Doc doc;
  DLPage* page = nullptr;
  fake_.analyzeResult = 1;
  EXPECT_EQ(Segment(&doc, &page), nullptr);
  doc.Get()->ReleasePage(page, 0);

  // A skew under 1e-4 degrees leaves the bitmap as it is; a real one grows it.
  Doc other;
  fake_.analyzeResult = 0;
  fake_.lines = 1;
  fake_.angle = 0.00005f;
  const ReflowPiece* straight = Segment(&other, &page);
  ASSERT_NE(straight, nullptr);
  DIBInfo a;
  ASSERT_TRUE(DIBReadInfo(straight->Image()->header, &a));
  QVP_REARRANGE_PARSER_OPTION option = Option(QV_BOX(0, 300, 400, 0.001));
  fake_.angle = 5;
  const ReflowPiece* turned = page->GetReflowPieces(&option, 2);
  ASSERT_NE(turned, nullptr);
  DIBInfo b;
  ASSERT_TRUE(DIBReadInfo(turned->Image()->header, &b));
  EXPECT_GT(b.width, a.width);
  EXPECT_GT(b.height, a.height);
  other.Get()->ReleasePage(page, 0);
}

TEST(ReflowSegments, PagesWithoutAreaAreReadAsLetter) {
  // A media box of no area reads as US Letter: the page has its pieces and
  // no zoom divides by zero. (Boxes too large are limited when the page is
  // read.)
  for (const char* box : {"[0 0 0 0]", "[0 0 200 0]", "[0 0 0 200]"}) {
    Doc doc;
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                                       "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                                       std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") +
                                           box + " /Contents 4 0 R /Resources << >> >>",
                                       StreamObject("0 g 0 0 10 10 re f")};
    ASSERT_TRUE(doc.OpenBytes(slpage::BuildPdf(bodies)));
    auto* page = static_cast<DLPage*>(doc.Get()->GetPage(1));
    if (page == nullptr) continue;
    QVP_REARRANGE_PARSER_OPTION option = Option(QV_BOX(0, 1, 1, 0));
    option.mode = 2;
    EXPECT_NE(page->GetReflowPieces(&option, 2), nullptr) << box;
    QV_BOX size;
    page->GetPageBox(QVP_BOX_SIZE, &size);
    EXPECT_EQ(size.x1, 612) << box;
    EXPECT_EQ(size.y0, 792) << box;
    doc.Get()->ReleasePage(page, 0);
  }
}

}  // namespace

namespace {

// Text and a large image drawn by a form, itself placed by a matrix: the
// form keeps its entry as a placeholder and what it draws follows in
// drawing order, placed by both matrices; a watermark form stays out.
TEST(ReflowPieces, FormContentFollowsTheFormInDrawingOrder) {
  std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << "
      "/Font << /F1 5 0 R >> /XObject << /Fm 7 0 R /Wm 8 0 R >> >> >>",
      StreamObject("BT /F1 12 Tf 20 180 Td (Before) Tj ET q 1 0 0 1 30 40 cm /Fm Do Q "
                   "/Wm Do BT /F1 12 Tf 20 10 Td (After) Tj ET"),
      kHelvetica,
      GreyImage(),
      StreamObject("BT /F1 12 Tf 20 100 Td (Inside) Tj ET q 100 0 0 60 0 0 cm /Im Do Q",
                   "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Matrix [1 0 0 1 10 0] "
                   "/Resources << /Font << /F1 5 0 R >> /XObject << /Im 6 0 R >> >>"),
      StreamObject("BT /F1 30 Tf 20 100 Td (Draft) Tj ET",
                   "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /MorelWaterMark true "
                   "/Resources << /Font << /F1 5 0 R >> >>")};
  Doc doc;
  ASSERT_TRUE(doc.OpenBytes(slpage::BuildPdf(bodies)));
  auto* page = static_cast<DLPage*>(doc.Get()->GetPage(1));
  ASSERT_NE(page, nullptr);
  const QVP_REARRANGE_PARSER_OPTION option = Option(QV_BOX(0, 200, 200, 0));
  const ReflowPiece* head = page->GetReflowPieces(&option, 1);
  std::vector<int32_t> kinds;
  std::u32string text;
  int32_t index = 0;
  const ReflowPiece* inside = nullptr;
  const ReflowPiece* image = nullptr;
  for (const ReflowPiece* p = head; p != nullptr; p = p->next, ++index) {
    EXPECT_EQ(p->pieceIndex, index);
    if (p->kind == REFLOW_PLACEHOLDER) continue;
    kinds.push_back(p->kind);
    if (const ReflowText* t = p->Text()) {
      for (uint32_t u : t->run.text)
        if (u != 0) text.push_back(static_cast<char32_t>(u));
      if (t->run.text[0] == 'I') inside = p;
    }
    if (p->kind == REFLOW_IMAGE) image = p;
  }
  EXPECT_EQ(text, U"BeforeInsideAfter");
  EXPECT_EQ(kinds, (std::vector<int32_t>{REFLOW_TEXT, REFLOW_TEXT, REFLOW_IMAGE, REFLOW_TEXT}));
  ASSERT_TRUE(inside != nullptr && image != nullptr && image->Image() != nullptr);
  EXPECT_NEAR(inside->Text()->run.box.x0, 60, 1);
  EXPECT_NEAR(image->Image()->box.x0, 40, 1);
  EXPECT_NEAR(image->Image()->box.y0, 100, 1);
  EXPECT_NEAR(image->Image()->box.x1, 140, 1);
  doc.Get()->ReleasePage(page, 0);
}

}  // namespace

// The text, selection and image answers of a real page of a made PDF:
// two lines of Helvetica text and one 3 x 2 grey image.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/ContentTextStream.h"
#include "Engine/Pdf/Header/DLAction.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/DLPageText.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Pdf/Header/PDFTextDistiller.h"
#include "Engine/Pdf/Header/QVPRender.h"
#include "Engine/Pdf/Header/SLDib.h"
#include "Engine/Pdf/Graphics/SLPageTestUtil.h"

namespace {

using slpage::BuildPdf;

// 30 lines of 50 "ab" each.
std::string Repeated() {
  std::string line;
  for (int i = 0; i < 50; ++i) line += "ab";
  std::string content = "BT /F1 6 Tf 10 770 Td 8 TL";
  for (int i = 0; i < 30; ++i) content += " (" + line + ") '";
  return content + " ET";
}

std::string Stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// "Hello" at (100, 700) and "World" 40 units lower, 12 points, every glyph
// 500/1000 wide; page 2 has no content at all; page 3 shows "ab" 1500 times.
std::string TextPdf() {
  std::string widths;
  for (int i = 32; i <= 126; ++i) widths += " 500";
  const std::string content =
      "BT /F1 12 Tf 100 700 Td (Hello) Tj 0 -40 Td (World) Tj ET "
      "q 30 0 0 20 300 300 cm /Im1 Do Q";
  return BuildPdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Count 3 /Kids [3 0 R 6 0 R 8 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
      " /Resources << /Font << /F1 5 0 R >> /XObject << /Im1 7 0 R >> >> /Annots [10 0 R] >>",
      Stream("", content),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126"
      " /Widths [" + widths + "] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
      Stream("/Type /XObject /Subtype /Image /Width 3 /Height 2 /ColorSpace /DeviceGray"
             " /BitsPerComponent 8",
             std::string("\x00\x40\x80\xc0\xff\x20", 6)),
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 9 0 R"
      " /Resources << /Font << /F1 5 0 R >> >> >>",
      Stream("", Repeated()),
      "<< /Type /Annot /Subtype /Link /Rect [90 690 140 710] /A << /S /URI /URI (http://x) >> >>",
  });
}

// A block's text without its terminating 0.
std::wstring Text(const std::vector<uint32_t>& units) {
  std::wstring out(units.begin(), units.end());
  while (!out.empty() && out.back() == 0) out.pop_back();
  return out;
}

// Draws page `number` whole at 72 dpi, keeping its decoded images.
void Draw(IQVPDoc* doc, IQVPPage* page, int32_t number) {
  QV_BOX size;
  page->GetPageBox(QVP_BOX_SIZE, &size);
  const auto w = static_cast<int64_t>(size.x1), h = static_cast<int64_t>(size.y0);
  std::vector<uint32_t> pixels(static_cast<size_t>(w * h), 0xFFFFFFFFu);
  QV_BITMAP bitmap{w, h, QV_PIXEL_ARGB32, w * 4, 72, pixels.data()};
  QVP_RENDER_REQUEST request;
  request.pageNumber = number;
  request.target = &bitmap;
  request.x1 = size.x1;
  request.y1 = size.y0;
  request.flags = 14;
  request.releaseImages = 0;
  ASSERT_EQ(doc->RenderPage(&request), 1);
}

class PageTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QVP_Initialize(nullptr);
    bytes_ = TextPdf();
    stream_.reset(CreateMemoryStream(bytes_.data(), static_cast<int64_t>(bytes_.size()),
                                     static_cast<int64_t>(bytes_.size())));
    ASSERT_EQ(QVP_OpenDoc(&doc_), 0);
    ASSERT_EQ(doc_->Open(stream_.get()), 0);
    page_ = static_cast<DLPage*>(doc_->GetPage(1));
    ASSERT_NE(page_, nullptr);
  }
  void TearDown() override {
    if (page_ != nullptr) doc_->ReleasePage(page_, 0);
    QVP_CloseDoc(&doc_);
    stream_.reset();
    QVP_Destroy();
  }

  std::string bytes_;
  std::unique_ptr<IQvStream> stream_;
  IQVPDoc* doc_ = nullptr;
  DLPage* page_ = nullptr;
};

TEST_F(PageTextTest, TextByKindAndPositions) {
  wchar_t* text = nullptr;
  int32_t length = -1;
  ASSERT_EQ(page_->GetText(&text, &length, 1, 1), 1);
  EXPECT_EQ(std::wstring(text, length), L"Hello\nWorld");
  EXPECT_EQ(text[length], 0);
  ASSERT_EQ(page_->GetText(&text, &length, 0, 1), 1);
  EXPECT_EQ(std::wstring(text, length), L"HelloWorld");
  ASSERT_EQ(page_->GetText(&text, &length, 1, 2), 1);
  EXPECT_NE(std::wstring(text, length).find(L"World"), std::wstring::npos);
  // Any other kind: empty text, still 1.
  ASSERT_EQ(page_->GetText(&text, &length, 1, 3), 1);
  EXPECT_EQ(length, 0);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text[0], 0);

  QV_FLOWPOSITION begin, end;
  ASSERT_EQ(page_->GetBeginPosition(&begin), 1);
  ASSERT_EQ(page_->GetEndPosition(&end), 1);
  EXPECT_EQ(begin.chapter, 1);
  EXPECT_EQ(begin.atom, 0);
  EXPECT_EQ(end.chapter, 1);
  // Just after "World"'s fifth character, in a later piece than "Hello".
  EXPECT_EQ(end.atom, 5);
  EXPECT_GT(end.paragraph, begin.paragraph);
  EXPECT_EQ(page_->GetBeginPosition(nullptr), 0);
}

TEST_F(PageTextTest, SelectionsOverThePage) {
  QV_BOX crop;
  page_->GetPageBox(QVP_BOX_CROP, &crop);
  QV_FLOWPOSITION last;
  ASSERT_EQ(page_->GetEndPosition(&last), 1);
  // A selection ends just after its last character: at "World"'s fifth
  // character or at the start of the piece after it.
  const auto endsAfterWorld = [&last](const QV_FLOWPOSITION& p) {
    return p.chapter == 1 && ((p.paragraph == last.paragraph && p.atom == 5) ||
                              (p.paragraph == last.paragraph + 1 && p.atom == 0));
  };
  QVP_RECT* rects = nullptr;
  int32_t count = 0;
  wchar_t* text = nullptr;
  int32_t length = 0;
  QV_FLOWPOSITION start, end;
  // Both kinds over the whole crop box: every line, in order, one
  // rectangle each.
  for (int32_t kind : {1, 2}) {
    SCOPED_TRACE(kind);
    ASSERT_EQ(page_->SelectTextInRect(static_cast<int64_t>(crop.x0),
                                      static_cast<int64_t>(crop.y0),
                                      static_cast<int64_t>(crop.x1),
                                      static_cast<int64_t>(crop.y1), kind, 1, 1, &rects, &count,
                                      &text, &length, &start, &end),
              1);
    EXPECT_EQ(std::wstring(text, length), L"Hello\nWorld");
    ASSERT_EQ(count, 2);
    // Hello: x 100..130, from the descender to the ascender of a 12 pt line.
    EXPECT_EQ(rects[0].left, 100);
    EXPECT_EQ(rects[0].right, 130);
    EXPECT_GT(rects[0].top, 700);
    EXPECT_LT(rects[0].bottom, 702);
    EXPECT_GT(rects[0].bottom, rects[1].top - 10);
    EXPECT_EQ(start.chapter, 1);
    EXPECT_EQ(start.atom, 0);
    EXPECT_TRUE(endsAfterWorld(end));
  }

  // Between the page's first and last positions: both lines' rectangles.
  QV_FLOWPOSITION begin;
  ASSERT_EQ(page_->GetBeginPosition(&begin), 1);
  ASSERT_EQ(page_->GetTextRectsBetween(&begin, &last, 1, 0, &rects, &count), 1);
  EXPECT_EQ(count, 2);

  // A word and a character under a point inside "World" (y 660).
  ASSERT_EQ(page_->HitTestText(112, 663, 1, 2, &rects, &count, &text, &length, &start, &end), 1);
  EXPECT_EQ(std::wstring(text, length), L"World");
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(endsAfterWorld(end));
  // The page text's hit test answers the word under the point.
  ASSERT_EQ(page_->HitTestTextAt(112, 663, 0, &rects, &count, &text, &length), 1);
  EXPECT_EQ(std::wstring(text, length), L"World");

  // Nothing at the point: 0, outputs cleared, the page's buffers kept.
  const QVP_RECT* kept = rects;
  QVP_RECT* none = rects + 1;
  int32_t noneCount = 7;
  EXPECT_EQ(page_->HitTestText(500, 100, 1, 2, &none, &noneCount, &text, &length, &start, &end),
            0);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(noneCount, 0);
  EXPECT_EQ(kept->left, 100);
  EXPECT_EQ(kept->right, 130);
}

TEST_F(PageTextTest, ContentTextStreamParsesOncePerKind) {
  void* head = nullptr;
  ASSERT_EQ(page_->GetContentTextStream(&head, 1), 1);
  ASSERT_NE(head, nullptr);
  const auto* first = static_cast<ContentTextStream*>(head);
  ASSERT_EQ(first->Blocks().size(), 2u);
  const std::vector<uint32_t> hello = first->Blocks()[0].text;
  EXPECT_EQ(Text(hello), L"Hello");
  ASSERT_EQ(page_->GetContentTextStream(&head, 1), 1);
  EXPECT_EQ(page_->GetContentTextParseCount(), 1);
  // Another kind parses again and gives the same list.
  ASSERT_EQ(page_->GetContentTextStream(&head, 2), 1);
  EXPECT_EQ(page_->GetContentTextParseCount(), 2);
  const auto* second = static_cast<ContentTextStream*>(head);
  ASSERT_EQ(second->Blocks().size(), 2u);
  EXPECT_EQ(second->Blocks()[0].text, hello);
  EXPECT_EQ(Text(second->Blocks()[1].text), L"World");
  // A content pass makes the blocks stale: parsed again on request.
  page_->BuildDisplayList(0);
  ASSERT_EQ(page_->GetContentTextStream(&head, 2), 1);
  EXPECT_EQ(page_->GetContentTextParseCount(), 3);
  EXPECT_EQ(page_->GetContentTextStream(nullptr, 2), 0);
}

TEST_F(PageTextTest, ImagesAppearOnceDrawn) {
  int32_t count = -1;
  SLImageInfo* none = nullptr;
  ASSERT_EQ(page_->GetImageInfos(&none, &count), 1);
  EXPECT_EQ(count, 0);
  IQVPImageEnumerator* images = page_->CreateImageEnumerator();
  ASSERT_NE(images, nullptr);
  EXPECT_EQ(images->MoveFirst(), 0);

  PDFTextDistiller* distiller = page_->GetOrCreateDistiller();
  ASSERT_NE(distiller, nullptr);
  // Before the drawing pass the distiller sees no image.
  EXPECT_EQ(distiller->IsPointOnImage(315, 310), 0);

  Draw(doc_, page_, 1);
  EXPECT_EQ(distiller->IsPointOnImage(315, 310), 1);
  EXPECT_EQ(distiller->IsPointOnImage(100, 100), 0);
  ASSERT_EQ(page_->GetImageInfos(nullptr, &count), 1);
  ASSERT_EQ(count, 1);
  std::vector<SLImageInfo> records(count);
  SLImageInfo* array = records.data();
  ASSERT_EQ(page_->GetImageInfos(&array, &count), 1);
  DIBInfo dib;
  ASSERT_TRUE(DIBReadInfo(static_cast<const uint8_t*>(records[0].bitmap), &dib));
  EXPECT_EQ(dib.width, 3);
  EXPECT_EQ(dib.height, 2);
  EXPECT_NEAR(records[0].box.x0, 300, 0.01);
  EXPECT_NEAR(records[0].box.x1, 330, 0.01);

  // The enumerator walks the same record.
  ASSERT_EQ(images->MoveFirst(), 1);
  SLImageInfo current;
  ASSERT_EQ(images->GetCurrent(&current), 1);
  EXPECT_EQ(current.bitmap, records[0].bitmap);
  EXPECT_EQ(images->MoveNext(), 0);
  EXPECT_EQ(images->GetCurrent(&current), 0);
  page_->ReleaseImageEnumerator(images);
  page_->ReleaseImageEnumerator(nullptr);
  EXPECT_EQ(page_->GetImageInfos(&array, nullptr), 0);
}

TEST_F(PageTextTest, DistillerFindsTheImageAndTheLinkUnderAPoint) {
  PDFTextDistiller* distiller = page_->GetOrCreateDistiller();
  ASSERT_NE(distiller, nullptr);
  struct {
    uint64_t leading;
    double box[4];
    const uint8_t* header;
    const uint8_t* pixels;
  } image{7, {}, nullptr, nullptr};
  EXPECT_EQ(distiller->GetImageAt(315, 310, &image), 0);  // nothing drawn yet
  QVP_URI_INFO uri{};
  double linkRecord[8] = {};
  EXPECT_EQ(distiller->HitTestLink(100, 700, linkRecord), 0);
  EXPECT_EQ(distiller->HitTestLinkEx(100, 700, nullptr, &uri), 0);
  Draw(doc_, page_, 1);
  ASSERT_EQ(distiller->GetImageAt(315, 310, &image), 1);
  EXPECT_EQ(image.leading, 7u);
  EXPECT_NE(image.header, nullptr);
  EXPECT_NE(image.pixels, nullptr);
  EXPECT_LT(image.box[0], image.box[2]);
  EXPECT_EQ(distiller->GetImageAt(100, 100, &image), 0);

  struct {
    double rect[4];
    int32_t one, three, kind;
  } link{{}, 0, 0, -1};
  ASSERT_EQ(distiller->HitTestLink(100, 700, &link), 1);
  EXPECT_EQ(link.rect[0], 90);
  EXPECT_EQ(link.rect[1], 710);
  EXPECT_EQ(link.rect[2], 140);
  EXPECT_EQ(link.rect[3], 690);
  EXPECT_EQ(link.one, 1);
  EXPECT_EQ(link.three, 3);
  EXPECT_NE(link.kind, -1);
  EXPECT_EQ(distiller->HitTestLink(300, 300, &link), 0);

  // The extended test hands the record to the link's action.
  ASSERT_EQ(distiller->HitTestLinkEx(100, 700, nullptr, &uri), 1);
  EXPECT_STREQ(uri.uri, L"http://x");
  EXPECT_EQ(distiller->HitTestLinkEx(300, 300, nullptr, &uri), 0);
  EXPECT_EQ(distiller->HitTestLinkEx(100, 700, nullptr, nullptr), 0);
}

TEST_F(PageTextTest, PageWithoutContent) {
  auto* empty = static_cast<DLPage*>(doc_->GetPage(2));
  ASSERT_NE(empty, nullptr);
  wchar_t* text = nullptr;
  int32_t length = 0;
  EXPECT_EQ(empty->GetText(&text, &length, 1, 1), 0);
  QV_FLOWPOSITION position;
  EXPECT_EQ(empty->GetBeginPosition(&position), 0);
  EXPECT_EQ(empty->GetEndPosition(&position), 0);
  QVP_RECT* rects = nullptr;
  int32_t count = 0;
  EXPECT_EQ(empty->SelectTextInRect(0, 792, 612, 0, 2, 1, 1, &rects, &count, &text, &length,
                                    nullptr, nullptr),
            0);
  QVP_FIND_OPTION option;
  option.pattern = L"Hello";
  QVP_FIND_RESULT* results = nullptr;
  EXPECT_EQ(empty->FindText(&option, &results, &count), 2);
  EXPECT_EQ(empty->GetTextDistiller(), nullptr);
  doc_->ReleasePage(empty, 0);
}

TEST_F(PageTextTest, SearchStopsAt1001Hits) {
  auto* page = static_cast<DLPage*>(doc_->GetPage(3));
  ASSERT_NE(page, nullptr);
  QVP_FIND_OPTION option;
  option.pattern = L"AB";
  option.context = 20;
  QVP_FIND_RESULT* results = nullptr;
  int32_t count = 0;
  ASSERT_EQ(page->FindText(&option, &results, &count), 1);
  ASSERT_EQ(count, 1001);
  // In page order, one box each, the match marked in the snippet.
  for (int32_t i = 0; i < count; ++i) {
    ASSERT_EQ(results[i].length, 2) << i;
    EXPECT_EQ(std::wstring(results[i].text + results[i].offset, 2), L"ab") << i;
    EXPECT_EQ(results[i].count, 1) << i;
    if (i > 0) {
      const QV_FLOWPOSITION& a = results[i - 1].start;
      const QV_FLOWPOSITION& b = results[i].start;
      EXPECT_TRUE(a.paragraph < b.paragraph || (a.paragraph == b.paragraph && a.atom < b.atom))
          << i;
    }
  }
  // Whole words: "ab" never stands alone.
  option.wholeWords = 1;
  EXPECT_EQ(page->FindText(&option, &results, &count), 2);
  EXPECT_EQ(count, 0);
  // An empty pattern gets no answer: 0.
  option.pattern = L"";
  EXPECT_EQ(page->FindText(&option, &results, &count), 0);
  doc_->ReleasePage(page, 0);
}

}  // namespace

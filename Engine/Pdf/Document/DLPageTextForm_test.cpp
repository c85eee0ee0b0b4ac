// Text shown inside form XObjects: both text passes run the form's content
// with its matrix and resources, place its glyphs as page 0 with the form's
// own counter, and stop at a form that draws itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Pdf/Graphics/SLPageTestUtil.h"
#include "Engine/Pdf/Header/ContentTextStream.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/PDFTextDistiller.h"

namespace {

struct Glyph {
  wchar_t c;
  uint32_t page, counter;
  int32_t index;
  double end;
};

std::string Font() {
  std::string widths;
  for (int i = 32; i <= 126; ++i) widths += " 500";
  return "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126 "
         "/Widths [" +
         widths + "] >>";
}

// Object 5 is the font, 6 the form /X (keys and content given).
std::string PageWithForm(const std::string& content, const std::string& formKeys,
                         const std::string& formContent) {
  return slpage::OnePage(
      content, "<< /Font << /F1 5 0 R >> /XObject << /X 6 0 R >> >>",
      {Font(), slpage::StreamObject(formContent, "/Type /XObject /Subtype /Form /BBox [0 0 200 "
                                                 "200] " +
                                                     formKeys)});
}

struct Texts {
  std::vector<Glyph> glyphs;
  std::vector<const ContentTextBlock*> blocks;
  ContentTextStream stream;
  std::wstring all;
};

void Read(slpage::Doc& doc, Texts* out) {
  auto* page = static_cast<DLPage*>(doc.Get()->GetPage(1));
  ASSERT_NE(page, nullptr);
  PDFTextDistiller* distiller = page->GetOrCreateDistiller();
  ASSERT_NE(distiller, nullptr);
  for (PDFTextLine* l = distiller->GetPageText()->FirstLine(); l != nullptr; l = l->nextLine) {
    for (int32_t i = 0; i < l->Count(); ++i) {
      const PDFTextPos& p = l->positions[i];
      out->glyphs.push_back({static_cast<wchar_t>(l->chars[i]),
                             static_cast<uint32_t>(p.position & 0xffffffffu),
                             static_cast<uint32_t>(p.position >> 32), p.index, l->boundaries[i]});
    }
  }
  distiller->GetPageText()->GetAllText(false, &out->all);
  ASSERT_EQ(page->CollectContentText(&out->stream), 1);
  for (const ContentTextBlock& block : out->stream.Blocks()) out->blocks.push_back(&block);
  doc.Get()->ReleasePage(page, 0);
}

const Glyph* Find(const Texts& t, wchar_t c) {
  for (const Glyph& g : t.glyphs)
    if (g.c == c) return &g;
  return nullptr;
}

TEST(DLPageTextForm, FormTextIsPlacedInTheFormWithItsOwnCounter) {
  // The page: q (0), A (1), Do (2), Q (3), B (4). The form: q (0), C (1),
  // Q (2), D (3), drawn 50 to the right by its matrix and 10 more by cm.
  slpage::Doc doc;
  ASSERT_TRUE(doc.OpenBytes(PageWithForm(
      "q BT /F1 10 Tf 20 150 Td (A) Tj ET 1 0 0 1 10 0 cm /X Do Q BT /F1 10 Tf 20 50 Td (B) Tj ET",
      "/Matrix [1 0 0 1 50 0]", "q BT /F1 10 Tf 20 120 Td (C) Tj ET Q BT /F1 10 Tf 20 90 Td (D) Tj ET")));
  Texts t;
  Read(doc, &t);
  const Glyph* a = Find(t, L'A');
  const Glyph* b = Find(t, L'B');
  const Glyph* c = Find(t, L'C');
  const Glyph* d = Find(t, L'D');
  ASSERT_TRUE(a && b && c && d) << std::string(t.all.begin(), t.all.end());
  EXPECT_EQ(a->page, 1u);
  EXPECT_EQ(a->counter, 1u);
  EXPECT_EQ(b->page, 1u);
  EXPECT_EQ(b->counter, 4u);
  EXPECT_EQ(c->page, 0u);
  EXPECT_EQ(c->counter, 1u);
  EXPECT_EQ(c->index, 0);
  EXPECT_EQ(d->page, 0u);
  EXPECT_EQ(d->counter, 3u);
  // Same Td, shifted by the form matrix and the page's cm.
  EXPECT_NEAR(c->end - a->end, 60, 0.01);
  EXPECT_NEAR(d->end - b->end, 60, 0.01);

  // The content-text pass places the same strings at the same positions.
  std::vector<std::pair<uint32_t, uint32_t>> positions;
  for (const ContentTextBlock* block : t.blocks) positions.push_back({block->page, block->counter});
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {{1, 1}, {0, 1}, {0, 3}, {1, 4}};
  EXPECT_EQ(positions, expected);
}

TEST(DLPageTextForm, FormsThatCannotRunShowNothing) {
  struct Case {
    const char* name;
    std::string formKeys, formContent;
    std::wstring text;  // the page text, line ends dropped
  };
  const std::vector<Case> cases = {
      // Without /Resources the form names the fonts of the page.
      {"inherits resources", "", "BT /F1 10 Tf 20 100 Td (C) Tj ET", L"AC"},
      // A form that draws itself runs once.
      {"draws itself", "/Resources << /XObject << /X 6 0 R >> /Font << /F1 5 0 R >> >>",
       "BT /F1 10 Tf 20 100 Td (C) Tj ET /X Do", L"AC"},
      // Watermarks are not page text.
      {"watermark", "/MorelWaterMark true", "BT /F1 10 Tf 20 100 Td (C) Tj ET", L"A"},
      // A form with no /BBox is not a form that runs.
      {"no bbox", "/BBox null", "BT /F1 10 Tf 20 100 Td (C) Tj ET", L"A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    slpage::Doc doc;
    ASSERT_TRUE(
        doc.OpenBytes(PageWithForm("BT /F1 10 Tf 20 150 Td (A) Tj ET /X Do", c.formKeys, c.formContent)));
    Texts t;
    Read(doc, &t);
    std::wstring text;
    for (wchar_t ch : t.all)
      if (ch > L' ') text += ch;
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(t.blocks.size(), c.text.size());
  }
}

}  // namespace

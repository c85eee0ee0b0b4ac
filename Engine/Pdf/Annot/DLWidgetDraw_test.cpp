// Form fields on a made page: check boxes and radio buttons show the
// appearance of their /AS state; text and choice fields without one (or
// under /NeedAppearances) show their value built from /V, /DA, /Q and
// /Opt; and the page draws as the reference renderer draws it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Pdf/Graphics/SLPageTestUtil.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// A 200 x 200 page at 96 dpi.
uint32_t PixelAt(const slpage::Image& image, double x, double y) {
  return image.At(static_cast<int64_t>(x * 4 / 3), static_cast<int64_t>((200 - y) * 4 / 3));
}

// Dark pixels of a colour channel inside a box of the page (user space).
int CountInk(const slpage::Image& image, double x0, double y0, double x1, double y1) {
  int n = 0;
  for (double y = y0; y < y1; y += 0.75) {
    for (double x = x0; x < x1; x += 0.75) {
      const uint32_t p = PixelAt(image, x, y);
      n += ((p >> 16) & 255) < 128 || ((p >> 8) & 255) < 128 || (p & 255) < 128;
    }
  }
  return n;
}

// Objects: 5 the form's Helvetica, 6-7 a check box's states, 8-9 a radio
// button's, then the widgets.
std::string FormPdf(const std::string& need, const std::vector<std::string>& widgets,
                    const std::vector<std::string>& extra = {}) {
  std::string annots;
  for (size_t i = 0; i < widgets.size(); ++i) annots += std::to_string(10 + i) + " 0 R ";
  std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + annots + "] " + need +
          " /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >> >>",
      "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> "
      "/Annots [" + annots + "] >>",
      slpage::StreamObject(""),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      slpage::StreamObject("0 0 1 rg 2 2 16 16 re f", "/BBox [0 0 20 20]"),
      slpage::StreamObject("1 0 0 rg 2 2 16 16 re f", "/BBox [0 0 20 20]"),
      slpage::StreamObject("0 1 0 rg 2 2 16 16 re f", "/BBox [0 0 20 20]"),
      slpage::StreamObject("0 0 0 rg 2 2 16 16 re f", "/BBox [0 0 20 20]"),
  };
  bodies.insert(bodies.end(), widgets.begin(), widgets.end());
  bodies.insert(bodies.end(), extra.begin(), extra.end());
  return slpage::BuildPdf(bodies);
}

// Widgets with names and the print flag (the reference renderer draws
// only those).
const std::vector<std::string> kWidgets = {
    // A check box on, a radio button off.
    "<< /Type /Annot /Subtype /Widget /T (c) /F 4 /FT /Btn /Rect [10 170 30 190] /AS /Yes "
    "/AP << /N << /Yes 6 0 R /Off 7 0 R >> >> >>",
    "<< /Type /Annot /Subtype /Widget /T (r) /F 4 /FT /Btn /Ff 32768 /Rect [40 170 60 190] /AS /Off "
    "/AP << /N << /On 8 0 R /Off 9 0 R >> >> >>",
    // Text fields: left, centred and with a border and background.
    "<< /Type /Annot /Subtype /Widget /T (t1) /F 4 /FT /Tx /Rect [10 130 190 150] /V (Hello) "
    "/DA (/Helv 12 Tf 0 0 1 rg) >>",
    "<< /Type /Annot /Subtype /Widget /T (t2) /F 4 /FT /Tx /Rect [10 100 190 120] /V (Centred) /Q 1 "
    "/DA (/Helv 12 Tf 0 g) /MK << /BG [1 1 0] /BC [1 0 0] >> >>",
    // A combo box.
    "<< /Type /Annot /Subtype /Widget /T (ch) /F 4 /FT /Ch /Ff 131072 /Rect [10 70 190 90] "
    "/V (Banana) /Opt [(Apple) (Banana)] /DA (/Helv 12 Tf 0 g) >>",
    // A multi-line text field.
    "<< /Type /Annot /Subtype /Widget /T (t3) /F 4 /FT /Tx /Ff 4096 /Rect [10 10 190 60] "
    "/V (First line\\rSecond line) /DA (/Helv 10 Tf 0 g) >>",
};

TEST(DLWidgetDraw, StatesAndValuesShow) {
  for (const char* need : {"", "/NeedAppearances true"}) {
    SCOPED_TRACE(need);
    const std::string pdf = FormPdf(need, kWidgets);
    slpage::Doc doc;
    ASSERT_TRUE(doc.OpenBytes(pdf));
    const slpage::Image image = doc.Render(1);
    ASSERT_EQ(image.width, 267);
    EXPECT_EQ(PixelAt(image, 20, 180), 0xFF0000FFu);  // the check box's /Yes
    EXPECT_EQ(PixelAt(image, 50, 180), 0xFF000000u);  // the radio button's /Off
    // Each value has its ink where /Q puts it.
    EXPECT_GT(CountInk(image, 11, 133, 60, 148), 40);
    EXPECT_EQ(CountInk(image, 120, 133, 189, 148), 0);
    EXPECT_GT(CountInk(image, 70, 103, 130, 118), 40);
    EXPECT_EQ(PixelAt(image, 15, 110), 0xFFFFFF00u);  // the background
    EXPECT_GT(CountInk(image, 11, 73, 80, 88), 40);
    EXPECT_GT(CountInk(image, 11, 45, 80, 58), 30);   // the first line
    EXPECT_GT(CountInk(image, 11, 33, 80, 45), 30);   // the second
    EXPECT_EQ(PixelAt(image, 5, 5), kWhite);
    if (slpage::HaveMutool()) {
      const slpage::Difference d = slpage::Compare(image, slpage::ReferencePage(pdf, 1));
      EXPECT_TRUE(d.Passes()) << "mean " << d.mean << ", far " << 100 * d.farShare << "%";
    }
  }
}

TEST(DLWidgetDraw, ChoicesShowTheDisplayTextOfTheirValues) {
  // Options as (export value, display text) pairs: a combo box shows the
  // display text of its value, as pdftoppm does (mutool shows the export
  // value); a list box shows its options from /TI with the value's row
  // highlighted.
  const std::vector<std::string> widgets = {
      "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /Rect [10 150 190 170] /V (w) "
      "/Opt [[(n) (I)] [(w) (WWWWWWWW)]] /DA (/Helv 12 Tf 0 g) >>",
      "<< /Type /Annot /Subtype /Widget /FT /Ch /Rect [10 40 190 100] /V (b) /TI 1 "
      "/Opt [[(a) (Hidden above)] [(b) (Second)] [(c) (Third)]] /DA (/Helv 12 Tf 0 g) >>"};
  slpage::Doc doc;
  ASSERT_TRUE(doc.OpenBytes(FormPdf("", widgets)));
  const slpage::Image image = doc.Render(1);
  EXPECT_GT(CountInk(image, 11, 152, 100, 168), 200);  // the wide display text
  // The highlighted first row (the value) and the row below it.
  EXPECT_NE(PixelAt(image, 150, 92), kWhite);
  EXPECT_EQ(PixelAt(image, 150, 75), kWhite);
  EXPECT_GT(CountInk(image, 11, 70, 100, 84), 20);
}

TEST(DLWidgetDraw, NeedAppearancesReplacesAStaleAppearance) {
  // The stored appearance still shows an old value (a black bar); with
  // /NeedAppearances the value is built again and the bar is gone.
  const std::vector<std::string> widgets = {
      "<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [10 130 190 150] /V (New) "
      "/DA (/Helv 12 Tf 0 g) /AP << /N 11 0 R >> >>"};
  const std::vector<std::string> appearance = {
      slpage::StreamObject("0 g 0 0 180 20 re f", "/BBox [0 0 180 20]")};
  for (const bool need : {false, true}) {
    slpage::Doc doc;
    ASSERT_TRUE(doc.OpenBytes(FormPdf(need ? "/NeedAppearances true" : "", widgets, appearance)));
    const slpage::Image image = doc.Render(1);
    EXPECT_EQ(PixelAt(image, 150, 140) == kWhite, need);
  }
}

}  // namespace

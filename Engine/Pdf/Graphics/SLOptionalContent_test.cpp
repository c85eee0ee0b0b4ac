// Layers: the default configuration's states hide marked content, XObjects
// and annotations of groups that are off, membership dictionaries resolve
// by their policy or visibility expression, and (with the reference
// renderer) the pages draw as it draws them.
#include "Engine/Pdf/Header/SLOptionalContent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Pdf/Graphics/SLColorTestUtil.h"
#include "Engine/Pdf/Graphics/SLPageTestUtil.h"
#include "Engine/Pdf/Header/IQVPDoc.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kBlack = 0xFF000000u;

// A 200 x 200 page drawn at 96 dpi: user point (x, y) is pixel
// (x × 4/3, (200 − y) × 4/3).
uint32_t PixelAt(const slpage::Image& image, double x, double y) {
  return image.At(static_cast<int64_t>(x * 4 / 3), static_cast<int64_t>((200 - y) * 4 / 3));
}

// Objects 5 and 6 are the groups "On" and "Off"; 7 and 8 membership
// dictionaries; 9 a form XObject marked by group 6; 10 a square
// annotation's appearance marked by group 6 (through annotation 11).
std::string LayeredPdf(const std::string& config, const std::string& content) {
  const std::string square = "0 0 1 rg 0 0 20 20 re f";
  return slpage::BuildPdf({
      "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R] /D " + config +
          " >> >>",
      "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [11 0 R] "
      "/Resources << /Properties << /On 5 0 R /Off 6 0 R /All 7 0 R /NotOff 8 0 R >> "
      "/XObject << /Fm 9 0 R >> >> >>",
      slpage::StreamObject(content),
      "<< /Type /OCG /Name (On) >>",
      "<< /Type /OCG /Name (Off) >>",
      "<< /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AllOn >>",
      "<< /Type /OCMD /OCGs 6 0 R /VE [/Not 6 0 R] >>",
      slpage::StreamObject("0 0 0 rg 0 0 20 20 re f",
                           "/Type /XObject /Subtype /Form /BBox [0 0 20 20] /OC 6 0 R"),
      slpage::StreamObject(square, "/Type /XObject /Subtype /Form /BBox [0 0 20 20]"),
      "<< /Type /Annot /Subtype /Square /Rect [170 170 190 190] /OC 6 0 R /AP << /N 10 0 R >> >>",
  });
}

// Four quadrant squares: red under /On, green under /Off, blue under the
// all-on membership, black under "not Off"; the form in the middle.
const char* kQuadrants =
    "/OC /On BDC 1 0 0 rg 10 110 80 80 re f EMC\n"
    "/OC /Off BDC 0 1 0 rg 110 110 80 80 re f EMC\n"
    "/OC /All BDC 0 0 1 rg 10 10 80 80 re f EMC\n"
    "/OC /NotOff BDC 0 0 0 rg 110 10 80 80 re f EMC\n"
    "q 1 0 0 1 90 90 cm /Fm Do Q";

TEST(SLOptionalContent, DefaultConfigurationHidesWhatIsOff) {
  struct Case {
    const char* what;
    std::string config;
    uint32_t topLeft, topRight, bottomLeft, bottomRight, middle, annotation;
  } cases[] = {
      {"/OFF lists group 6", "<< /OFF [6 0 R] >>", kRed, kWhite, kWhite, kBlack, kWhite, kWhite},
      {"everything on", "<< >>", kRed, kGreen, kBlue, kWhite, kBlack, kBlue},
      {"/BaseState /OFF with /ON", "<< /BaseState /OFF /ON [6 0 R] >>", kWhite, kGreen, kWhite,
       kWhite, kBlack, kBlue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string pdf = LayeredPdf(c.config, kQuadrants);
    slpage::Doc doc;
    ASSERT_TRUE(doc.OpenBytes(pdf));
    const slpage::Image image = doc.Render(1);
    ASSERT_EQ(image.width, 267);
    EXPECT_EQ(PixelAt(image, 50, 150), c.topLeft);
    EXPECT_EQ(PixelAt(image, 150, 150), c.topRight);
    EXPECT_EQ(PixelAt(image, 50, 50), c.bottomLeft);
    EXPECT_EQ(PixelAt(image, 150, 50), c.bottomRight);
    EXPECT_EQ(PixelAt(image, 100, 100), c.middle);
    EXPECT_EQ(PixelAt(image, 180, 180), c.annotation);
    // Against pdftoppm: mutool leaves visibility expressions unevaluated
    // and shows /AllOn content with a group off.
    if (slpage::HavePdftoppm()) {
      const slpage::Image theirs = slpage::PopplerPage(pdf, 1);
      ASSERT_GT(theirs.width, 0);
      const slpage::Difference d = slpage::Compare(image, theirs);
      EXPECT_TRUE(d.Passes()) << "mean " << d.mean << ", far " << 100 * d.farShare << "%";
    }
  }
}

TEST(SLOptionalContent, MarkedContentNestsAndKeepsItsClips) {
  // A clip set inside hidden content still cuts what follows; a visible
  // sequence inside a hidden one stays hidden; an unmatched EMC ends
  // nothing; content after the hidden sequence draws again.
  const std::string content =
      "q /OC /Off BDC 10 10 100 100 re W n /Tag BMC 1 0 0 rg 0 0 200 200 re f EMC EMC\n"
      "0 1 0 rg 0 0 200 200 re f Q EMC\n"
      "0 0 1 rg 150 150 40 40 re f";
  const std::string pdf = LayeredPdf("<< /OFF [6 0 R] >>", content);
  slpage::Doc doc;
  ASSERT_TRUE(doc.OpenBytes(pdf));
  const slpage::Image image = doc.Render(1);
  EXPECT_EQ(PixelAt(image, 50, 50), kGreen);      // inside the clip
  EXPECT_EQ(PixelAt(image, 150, 50), kWhite);     // outside it
  EXPECT_EQ(PixelAt(image, 170, 170), kBlue);     // after the sequences
}

TEST(SLOptionalContent, HiddenTextIsNotThePagesText) {
  // The text of a layer that is off is left out of the page's text, as it
  // is left out of its drawing (pdftotext leaves it out too).
  const std::string pdf = slpage::BuildPdf({
      "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << /OFF [5 0 R] >> >> >>",
      "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << "
      "/Font << /F 6 0 R >> /Properties << /Off 5 0 R >> >> >>",
      slpage::StreamObject("BT /F 20 Tf 10 150 Td (Shown) Tj ET /OC /Off BDC BT /F 20 Tf 10 100 Td "
                           "(Hidden) Tj ET EMC BT /F 20 Tf 10 50 Td (Last) Tj ET"),
      "<< /Type /OCG /Name (Off) >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  });
  slpage::Doc doc;
  ASSERT_TRUE(doc.OpenBytes(pdf));
  IQVPPage* page = doc.Get()->GetPage(1);
  ASSERT_NE(page, nullptr);
  wchar_t* units = nullptr;
  int32_t length = 0;
  ASSERT_EQ(page->GetText(&units, &length, 0, 2), 1);
  std::string text;
  for (int32_t i = 0; i < length; ++i)
    if (units[i] > 32 && units[i] < 127) text.push_back(static_cast<char>(units[i]));
  EXPECT_EQ(text, "ShownLast");
  doc.Get()->ReleasePage(page, 0);
}

TEST(SLOptionalContent, MembershipPoliciesAndExpressions) {
  // Groups 3 (on) and 4 (off by /OFF); each row a membership dictionary.
  cstest::Doc doc;
  doc.Put(3, "<< /Type /OCG /Name (A) >>");
  doc.Put(4, "<< /Type /OCG /Name (B) >>");
  OLObject* catalog = doc.Read(
      "<< /Type /Catalog /OCProperties << /OCGs [3 0 R 4 0 R] /D << /OFF [4 0 R] >> >> >>");
  ASSERT_NE(catalog, nullptr);
  SLOptionalContent oc;
  oc.Load(doc.Parser(), static_cast<OLDict*>(catalog));
  EXPECT_EQ(oc.GetState(3), 1);
  EXPECT_EQ(oc.GetState(4), 0);
  EXPECT_EQ(oc.GetState(9), -1);
  struct Case {
    const char* membership;
    bool hidden;
  } cases[] = {
      {"<< /Type /OCMD /OCGs [3 0 R 4 0 R] >>", false},  // AnyOn
      {"<< /Type /OCMD /OCGs [3 0 R 4 0 R] /P /AllOn >>", true},
      {"<< /Type /OCMD /OCGs [3 0 R 4 0 R] /P /AnyOff >>", false},
      {"<< /Type /OCMD /OCGs [3 0 R 4 0 R] /P /AllOff >>", true},
      {"<< /Type /OCMD /OCGs 4 0 R >>", true},
      {"<< /Type /OCMD /OCGs [null] /P /AllOn >>", false},  // no live member
      {"<< /Type /OCMD >>", false},
      // An expression overrides /OCGs and /P.
      {"<< /Type /OCMD /OCGs 3 0 R /VE [/And 3 0 R 4 0 R] >>", true},
      {"<< /Type /OCMD /VE [/Or 4 0 R [/Not 4 0 R]] >>", false},
      {"<< /Type /OCMD /VE [/Not [/Or 3 0 R 4 0 R]] >>", true},
      {"<< /Type /OCMD /VE [/Xor 3 0 R] >>", false},  // unknown operator
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.membership);
    OLObject* object = doc.Read(c.membership);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(oc.IsHidden(object), c.hidden);
  }
  // The groups themselves, as read from their objects.
  doc.Get(3)->SetIndirect(1, 3, 0);
  doc.Get(4)->SetIndirect(1, 4, 0);
  EXPECT_FALSE(oc.IsHidden(doc.Get(3)));
  EXPECT_TRUE(oc.IsHidden(doc.Get(4)));
}

}  // namespace

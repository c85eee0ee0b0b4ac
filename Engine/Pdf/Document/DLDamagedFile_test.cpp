// Damaged files read as readers read them: streams whose /Length is wrong
// or missing give their text, a cross-reference table that names the wrong
// offsets is repaired and the pages follow the page tree, page counts are
// counted again and an empty media box reads as US Letter.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Engine/Pdf/Graphics/SLPageTestUtil.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/IQVPDoc.h"

namespace {

std::string PageText(IQVPDoc* doc, int32_t number) {
  IQVPPage* page = doc->GetPage(number);
  if (page == nullptr) return "<no page>";
  wchar_t* units = nullptr;
  int32_t length = 0;
  std::string out;
  if (page->GetText(&units, &length, 0, 2) == 1 && units != nullptr) {
    for (int32_t i = 0; i < length; ++i)
      if (units[i] > 32 && units[i] < 127) out.push_back(static_cast<char>(units[i]));
  }
  doc->ReleasePage(page, 0);
  return out;
}

// Page objects hold their number's text ("One", "Two", "Three"); the tree
// lists them 7, 5, 6 while the file has them in number order.
std::vector<std::string> ThreePages(const std::string& count, const std::string& lengths) {
  const char* texts[3] = {"Two", "Three", "One"};
  std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages " + count + " /Kids [7 0 R 5 0 R 6 0 R] >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Font << /F 3 0 R >> >>"};
  for (int i = 0; i < 3; ++i) {
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 4 0 R "
                     "/Contents " + std::to_string(8 + i) + " 0 R >>");
  }
  for (int i = 0; i < 3; ++i) {
    const std::string content = std::string("BT /F 24 Tf 20 100 Td (") + texts[i] + ") Tj ET";
    const std::string length = lengths.empty() ? std::to_string(content.size()) : lengths;
    bodies.push_back("<< " + (length == "none" ? std::string() : "/Length " + length) +
                     " >>\nstream\n" + content + "\nendstream");
  }
  return bodies;
}

TEST(DLDamagedFile, StreamsWithAWrongLengthGiveTheirText) {
  // Far too short, far too long (past the next objects), missing, and a
  // reference to an object that is not there.
  for (const char* length : {"3", "400", "none", "99 0 R"}) {
    SCOPED_TRACE(length);
    slpage::Doc doc;
    ASSERT_TRUE(doc.OpenBytes(slpage::BuildPdf(ThreePages("/Count 3", length))));
    ASSERT_EQ(doc.PageCount(), 3);
    EXPECT_EQ(PageText(doc.Get(), 1), "One");
    EXPECT_EQ(PageText(doc.Get(), 2), "Two");
    EXPECT_EQ(PageText(doc.Get(), 3), "Three");
  }
}

// A file whose cross-reference table points past every object but the
// catalog (the bytes before them moved): the objects are found by a scan.
std::string ShiftedTable(const std::string& pdf, int shift) {
  std::string out = pdf;
  const size_t table = out.find("xref\n");
  size_t at = out.find(" 00000 n \n", table);
  int row = 0;
  while (at != std::string::npos) {
    if (row++ > 0) {  // the catalog's row stays
      char digits[11];
      std::snprintf(digits, sizeof digits, "%010ld", std::stol(out.substr(at - 10, 10)) + shift);
      out.replace(at - 10, 10, digits);
    }
    at = out.find(" 00000 n \n", at + 1);
  }
  return out;
}

TEST(DLDamagedFile, ABrokenTableIsRepairedAndPagesFollowTheTree) {
  const std::string good = slpage::BuildPdf(ThreePages("/Count 3", ""));
  for (int shift : {7, -3}) {
    SCOPED_TRACE(shift);
    slpage::Doc doc;
    ASSERT_TRUE(doc.OpenBytes(ShiftedTable(good, shift)));
    ASSERT_EQ(doc.PageCount(), 3);
    EXPECT_EQ(PageText(doc.Get(), 1), "One");
    EXPECT_EQ(PageText(doc.Get(), 2), "Two");
    EXPECT_EQ(PageText(doc.Get(), 3), "Three");
    // The repaired page draws as the intact one does.
    slpage::Doc intact;
    ASSERT_TRUE(intact.OpenBytes(good));
    const slpage::Difference d = slpage::Compare(doc.Render(1), intact.Render(1));
    EXPECT_EQ(d.mean, 0);
  }
  // A table without a catalog that reads: the whole file is scanned at open.
  const std::string noTrailerRoot = [&] {
    std::string s = good;
    const size_t at = s.find("startxref");
    s.replace(at, 9, "startxrex");
    return s;
  }();
  slpage::Doc scanned;
  ASSERT_TRUE(scanned.OpenBytes(noTrailerRoot));
  EXPECT_EQ(PageText(scanned.Get(), 1), "One");
}

TEST(DLDamagedFile, PageCountsAreCountedAgain) {
  for (const char* count : {"/Count 9", "/Count 1", "", "/Count (three)"}) {
    SCOPED_TRACE(count);
    slpage::Doc doc;
    ASSERT_TRUE(doc.OpenBytes(slpage::BuildPdf(ThreePages(count, ""))));
    ASSERT_EQ(doc.PageCount(), 3);
    EXPECT_EQ(PageText(doc.Get(), 3), "Three");
  }
}

TEST(DLDamagedFile, AnEmptyMediaBoxReadsAsUsLetter) {
  for (const char* box : {"[0 0 0 0]", "[10 10 10 300]", "[0 0 100 100]"}) {
    SCOPED_TRACE(box);
    slpage::Doc doc;
    const std::string pdf = slpage::BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
         std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") + box +
             " /CropBox [0 0 0 0] /Contents 4 0 R /Resources << >> >>",
         slpage::StreamObject("0 g 10 10 50 50 re f")});
    ASSERT_TRUE(doc.OpenBytes(pdf));
    auto* page = static_cast<DLPage*>(doc.Get()->GetPage(1));
    ASSERT_NE(page, nullptr);
    const bool empty = std::string(box) != "[0 0 100 100]";
    EXPECT_EQ(page->GetAttributes()->mediaBoxReplaced, empty);
    QV_BOX size;
    page->GetPageBox(QVP_BOX_SIZE, &size);
    EXPECT_EQ(size.x1, empty ? 612 : 100);
    EXPECT_EQ(size.y0, empty ? 792 : 100);
    doc.Get()->ReleasePage(page, 0);
    // The page draws as the reference renderer draws it.
    if (slpage::HaveMutool()) {
      const slpage::Difference d = slpage::Compare(doc.Render(1), slpage::ReferencePage(pdf, 1));
      EXPECT_TRUE(d.Passes()) << "mean " << d.mean << ", far " << 100 * d.farShare << "%";
    }
  }
}

}  // namespace

// Text reflow input of every corpus page: the text pieces' non-white-space
// characters against the page text's as multisets, the same list for a
// second request, and the image pieces against pdfimages -list with the
// size rule (over 10 units each way, at least 1 % of the page). Skips when
// the corpus is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/ReflowPiece.h"
#include "Engine/Pdf/Objects/PdfCorpusUtil.h"

namespace fs = std::filesystem;

namespace {

using pdfcorpus::UserPasswordOf;

std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

struct OpenDoc {
  std::unique_ptr<IQvStream> stream;
  IQVPDoc* doc = nullptr;
  ~OpenDoc() { QVP_CloseDoc(&doc); }
  bool Open(const fs::path& file, const std::string& password) {
    stream.reset(CreateFileStream(file.c_str()));
    if (stream == nullptr || QVP_OpenDoc(&doc) != 0) return false;
    const int32_t rc =
        password.empty()
            ? doc->Open(stream.get())
            : doc->OpenWithPassword(stream.get(), reinterpret_cast<const uint8_t*>(password.data()),
                                    static_cast<int32_t>(password.size()));
    return rc == 0;
  }
};

std::map<char32_t, int> Counts(const std::u32string& text) {
  std::map<char32_t, int> out;
  for (char32_t c : text)
    if (!std::iswspace(static_cast<wint_t>(c)) && c != 0) ++out[c];
  return out;
}

// UTF-16 cells to code points.
std::u32string FromCells(const uint32_t* cells, size_t n) {
  std::u32string out;
  for (size_t i = 0; i < n && cells[i] != 0; ++i) {
    char32_t c = cells[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && cells[i + 1] >= 0xDC00 &&
        cells[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (cells[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}

std::u32string PageText(IQVPPage* page) {
  wchar_t* text = nullptr;
  int32_t length = 0;
  if (page->GetText(&text, &length, 0, 1) != 1 || text == nullptr) return {};
  std::vector<uint32_t> cells(text, text + length);
  return FromCells(cells.data(), cells.size());
}

// Pages whose display list shows text the page text does not have, or the
// other way round.
const char* Exception(const std::string& stem) {
  // The distiller reads Type 3 glyphs' characters; reflow leaves Type 3
  // text out.
  if (stem == "simpletype3font" || stem == "Type3WordSpacing") return "Type 3 text";
  // The free-text annotation's appearance is drawn into the display list
  // (its text becomes pieces); the page text reads the page content only.
  if (stem == "annotation-freetext") return "annotation appearance text";
  return nullptr;
}

class PdfReflowCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path dir = fs::path(SORVEL_CORPUS) / "pdf";
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus";
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".pdf" && e.path().stem() != "encrypted-attachment")
        files_.push_back(e.path());
    std::sort(files_.begin(), files_.end());
    const std::string root = SORVEL_BINARY_DIR;
    QVP_Initialize(std::wstring(root.begin(), root.end()).c_str());
  }
  void TearDown() override {
    if (!files_.empty()) QVP_Destroy();
  }
  std::vector<fs::path> files_;
};

QVP_REARRANGE_PARSER_OPTION WholePage() {
  QVP_REARRANGE_PARSER_OPTION option;
  option.mode = 2;
  option.crop = QV_BOX(0, 1, 1, 0);
  option.mirroredCrop = QV_BOX(0, 0, 0, 0);
  return option;
}

TEST_F(PdfReflowCorpus, TextPiecesHoldThePageTextAndRepeat) {
  const QVP_REARRANGE_PARSER_OPTION option = WholePage();
  for (const fs::path& file : files_) {
    const std::string stem = file.stem().string();
    SCOPED_TRACE(stem);
    OpenDoc open;
    ASSERT_TRUE(open.Open(file, UserPasswordOf(stem)));
    for (int32_t n = 1; n <= open.doc->GetPageCount(); ++n) {
      SCOPED_TRACE(n);
      auto* page = static_cast<DLPage*>(open.doc->GetPage(n));
      ASSERT_NE(page, nullptr);
      const std::u32string pageText = PageText(page);
      const ReflowPiece* head = page->GetReflowPieces(&option, 1);
      std::u32string pieces;
      int32_t index = 0;
      for (const ReflowPiece* p = head; p != nullptr; p = p->next, ++index) {
        EXPECT_EQ(p->pieceIndex, index);
        EXPECT_EQ(p->pageNumber, n);
        if (const ReflowText* t = p->Text())
          pieces += FromCells(t->run.text.data(), t->run.text.size());
      }
      if (const char* why = Exception(stem)) {
        std::printf("%s page %d: %s\n", stem.c_str(), n, why);
        if (stem == "annotation-freetext") {
          // The page's own text is still all there.
          const auto ours = Counts(pieces);
          for (const auto& [c, k] : Counts(pageText)) {
            const auto it = ours.find(c);
            EXPECT_GE(it != ours.end() ? it->second : 0, k) << static_cast<uint32_t>(c);
          }
        }
      } else {
        EXPECT_EQ(Counts(pieces), Counts(pageText));
      }
      const int32_t builds = page->GetReflowBuildCount();
      EXPECT_EQ(page->GetReflowPieces(&option, 1), head);
      EXPECT_EQ(page->GetReflowBuildCount(), builds);
      open.doc->ReleasePage(page, 0);
    }
  }
}

// pdfimages -list rows of page n: width, height, x-ppi, y-ppi.
std::vector<std::vector<double>> ImageRows(const std::string& listing, int32_t n) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(listing);
  std::string line;
  int skip = 2;
  while (std::getline(in, line)) {
    if (skip > 0) {
      --skip;
      continue;
    }
    std::istringstream f(line);
    std::vector<std::string> cols;
    std::string c;
    while (f >> c) cols.push_back(c);
    // An inline image has one "[inline]" column where others have the
    // object number and generation.
    if (cols.size() > 10 && cols[10] == "[inline]") cols.insert(cols.begin() + 10, "");
    if (cols.size() < 14 || std::stoi(cols[0]) != n || cols[2] == "smask") continue;
    rows.push_back(
        {std::stod(cols[3]), std::stod(cols[4]), std::stod(cols[12]), std::stod(cols[13])});
  }
  return rows;
}

TEST_F(PdfReflowCorpus, ImagePiecesAreTheLargeImagesPdfimagesLists) {
  if (Capture("pdfimages -v 2>&1").empty()) GTEST_SKIP() << "no pdfimages";
  const QVP_REARRANGE_PARSER_OPTION option = WholePage();
  for (const char* name : {"cmykjpeg", "TAMReview"}) {
    const fs::path file = fs::path(SORVEL_CORPUS) / "pdf" / (std::string(name) + ".pdf");
    SCOPED_TRACE(name);
    OpenDoc open;
    ASSERT_TRUE(open.Open(file, ""));
    const std::string listing = Capture("pdfimages -q -list '" + file.string() + "'");
    for (int32_t n = 1; n <= open.doc->GetPageCount(); ++n) {
      SCOPED_TRACE(n);
      auto* page = static_cast<DLPage*>(open.doc->GetPage(n));
      QV_BOX size;
      page->GetPageBox(QVP_BOX_SIZE, &size);
      const double area = size.x1 * size.y0;
      int32_t expected = 0;
      for (const auto& r : ImageRows(listing, n)) {
        const double w = r[0] / r[2] * 72, h = r[1] / r[3] * 72;
        expected += w > 10 && h > 10 && w * h >= 0.01 * area;
      }
      int32_t ours = 0;
      for (const ReflowPiece* p = page->GetReflowPieces(&option, 1); p != nullptr; p = p->next)
        ours += p->kind == REFLOW_IMAGE;
      // TAMReview's figures sit inside the body's form XObject.
      EXPECT_EQ(ours, expected);
      open.doc->ReleasePage(page, 0);
    }
  }
}

}  // namespace

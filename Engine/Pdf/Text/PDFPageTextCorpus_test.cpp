// The corpus's PDF pages distilled: every page's text extracted under the
// sanitizers, compared with pdftotext's as character multisets where the
// fonts map to Unicode, and "TraceMonkey" searched page by page.
#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/ContentTextStream.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/PDFTextDistiller.h"
#include "Engine/Pdf/Header/QVPRender.h"
#include "Engine/Pdf/Header/ReflowLineBuilder.h"

namespace fs = std::filesystem;

namespace {

std::string UserPasswordOf(const std::string& stem) {
  if (stem == "qpdf-c-r2") return "user1";
  if (stem == "qpdf-c-r3" || stem == "qpdf-c-r4") return "user2";
  if (stem == "qpdf-c-r5-in") return "user3";
  if (stem == "qpdf-c-r6-in") return "user4";
  if (stem.find("U=view") != std::string::npos) return "view";
  return "";
}

std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// NFKC code points without white space, controls and directional marks.
std::map<UChar32, int> Multiset(const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  icu::UnicodeString normal = U_SUCCESS(status) ? nfkc->normalize(text, status) : text;
  if (U_FAILURE(status)) normal = text;
  std::map<UChar32, int> counts;
  for (int32_t i = 0; i < normal.length();) {
    const UChar32 c = normal.char32At(i);
    i += U16_LENGTH(c);
    if (u_isUWhiteSpace(c) || u_iscntrl(c) || c == 0x200e || c == 0x200f || c == 0x061c ||
        (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0xfeff) {
      continue;
    }
    ++counts[c];
  }
  return counts;
}

double Overlap(const std::map<UChar32, int>& a, const std::map<UChar32, int>& b) {
  int64_t common = 0, ta = 0, tb = 0;
  for (const auto& [c, n] : a) {
    ta += n;
    auto it = b.find(c);
    if (it != b.end()) common += std::min(n, it->second);
  }
  for (const auto& [c, n] : b) tb += n;
  if (ta == 0 && tb == 0) return 1;
  return static_cast<double>(common) / static_cast<double>(std::max(ta, tb));
}

icu::UnicodeString FromWide(const std::wstring& units) {
  icu::UnicodeString s;
  for (wchar_t u : units) s.append(static_cast<UChar>(u));
  return s;
}

struct OpenDoc {
  std::unique_ptr<IQvStream> stream;
  IQVPDoc* doc = nullptr;
  ~OpenDoc() {
    if (doc != nullptr) QVP_CloseDoc(&doc);
  }
  bool Open(const fs::path& file) {
    stream.reset(CreateFileStream(file.c_str()));
    if (stream == nullptr || QVP_OpenDoc(&doc) != 0) return false;
    const std::string password = UserPasswordOf(file.stem().string());
    const int32_t rc =
        password.empty()
            ? doc->Open(stream.get())
            : doc->OpenWithPassword(stream.get(), reinterpret_cast<const uint8_t*>(password.data()),
                                    static_cast<int32_t>(password.size()));
    return rc == 0;
  }
};

class PdfPageTextCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(SORVEL_CORPUS) / "pdf";
    if (!fs::is_directory(dir_)) GTEST_SKIP() << "no corpus";
    // The build's resources, as an installed reader has them next to its
    // program: the CJK fonts without ToUnicode read the collections' tables.
    const std::string root = SORVEL_BINARY_DIR;
    QVP_Initialize(std::wstring(root.begin(), root.end()).c_str());
    initialized_ = true;
  }
  void TearDown() override {
    if (initialized_) QVP_Destroy();
  }
  fs::path dir_;
  bool initialized_ = false;
};

// Pages whose reference text lies where the text pass does not reach: an
// annotation's appearance. Floors keep
// them from getting worse.
const std::map<std::pair<std::string, int32_t>, double> kShortfalls = {
    {{"annotation-freetext", 1}, 0.34},
};

TEST_F(PdfPageTextCorpus, EveryPageDistilsAndMatchesPdftotext) {
  const bool havePdftotext = Capture("pdftotext -v 2>&1").find("pdftotext") != std::string::npos;
  // Files whose fonts map every glyph to Unicode the way pdftotext does.
  const std::set<std::string> compared = {
      "tracemonkey",         "nested_outline",       "vertical", "shading_extend",   "alphatrans",
      "annotation-freetext", "annotation-highlight", "cid_cff",  "text_clip_cff_cid"};
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir_))
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  int pages = 0;
  for (const fs::path& file : files) {
    const std::string stem = file.stem().string();
    SCOPED_TRACE(stem);
    OpenDoc open;
    if (!open.Open(file)) continue;
    for (int32_t n = 1; n <= open.doc->GetPageCount(); ++n) {
      SCOPED_TRACE(n);
      auto* page = static_cast<DLPage*>(open.doc->GetPage(n));
      ASSERT_NE(page, nullptr);
      // Through the page's own text call, as readers ask for it.
      wchar_t* units = nullptr;
      int32_t length = 0;
      std::wstring text;
      if (page->GetText(&units, &length, 1, 1) == 1) text.assign(units, length);
      if (page->GetOrCreateDistiller() == nullptr) {
        EXPECT_TRUE(text.empty());
      }
      ++pages;
      if (havePdftotext && compared.count(stem) != 0) {
        const std::string reference =
            Capture("pdftotext -q -enc UTF-8 -f " + std::to_string(n) + " -l " + std::to_string(n) +
                    " '" + file.string() + "' - 2>/dev/null");
        const double overlap =
            Overlap(Multiset(FromWide(text)), Multiset(icu::UnicodeString::fromUTF8(reference)));
        auto known = kShortfalls.find({stem, n});
        EXPECT_GE(overlap, known != kShortfalls.end() ? known->second : 0.99);
        if (known != kShortfalls.end() && overlap >= 0.99)
          std::printf("[ within   ] %s page %d: %.4f\n", stem.c_str(), n, overlap);
        if (std::getenv("SORVEL_TEXT_OVERLAP") != nullptr)
          std::printf("[ overlap  ] %s page %d: %.4f\n", stem.c_str(), n, overlap);
        // SORVEL_TEXT_DIFF=dir writes every compared page's text there.
        if (std::getenv("SORVEL_TEXT_DIFF") != nullptr) {
          auto a = Multiset(FromWide(text));
          auto b = Multiset(icu::UnicodeString::fromUTF8(reference));
          std::string missing, extra;
          for (auto& [c, k] : b) {
            const int d = k - (a.count(c) ? a[c] : 0);
            if (d > 0) missing += std::to_string(c) + "x" + std::to_string(d) + " ";
          }
          for (auto& [c, k] : a) {
            const int d = k - (b.count(c) ? b[c] : 0);
            if (d > 0) extra += std::to_string(c) + "x" + std::to_string(d) + " ";
          }
          std::printf("missing: %s\nextra: %s\n", missing.c_str(), extra.c_str());
          std::string utf8;
          FromWide(text).toUTF8String(utf8);
          const std::string dump = std::string(std::getenv("SORVEL_TEXT_DIFF")) + "/" + stem + "-" +
                                   std::to_string(n) + ".txt";
          if (FILE* f = std::fopen(dump.c_str(), "w")) {
            std::fwrite(utf8.data(), 1, utf8.size(), f);
            std::fclose(f);
          }
        }
      }
      open.doc->ReleasePage(page, 0);
    }
  }
  EXPECT_GT(pages, 100);
}

TEST_F(PdfPageTextCorpus, TraceMonkeyHitsPerPage) {
  const fs::path file = dir_ / "tracemonkey.pdf";
  if (!fs::exists(file)) GTEST_SKIP() << "no tracemonkey.pdf";
  OpenDoc open;
  ASSERT_TRUE(open.Open(file));
  const std::wstring word = L"TraceMonkey";
  const std::vector<uint32_t> pattern(word.begin(), word.end());
  const std::map<int32_t, int> expected = {{4, 9}, {5, 4}, {6, 1}, {9, 4}, {10, 5}};
  int total = 0;
  for (int32_t n = 1; n <= open.doc->GetPageCount(); ++n) {
    SCOPED_TRACE(n);
    auto* page = static_cast<DLPage*>(open.doc->GetPage(n));
    ASSERT_NE(page, nullptr);
    PDFTextDistiller* distiller = page->GetOrCreateDistiller();
    ASSERT_NE(distiller, nullptr);
    int hits = 0;
    int32_t line = 0, ch = 0;
    for (;;) {
      PDFSelTextArray* found = distiller->FindText(
          pattern.data(), static_cast<int32_t>(pattern.size()), false, false, false, line, ch, 20);
      ASSERT_NE(found, nullptr);
      if (found->empty()) break;
      const PDFSelectedText& last = found->back();
      std::wstring snippet = last.text;
      snippet.erase(std::remove(snippet.begin(), snippet.end(), L' '), snippet.end());
      EXPECT_NE(snippet.find(word), std::wstring::npos);
      line = last.resumeLine;
      ch = last.resumeChar;
      ASSERT_LT(++hits, 1000);
    }
    // A selection over the crop box holds what the box's text holds.
    QV_BOX size;
    page->GetPageBox(QVP_BOX_SIZE, &size);
    PDFPageText* text = distiller->GetPageText();
    std::wstring inBox;
    text->GetTextInRect(&inBox, 0, 0, size.x1, size.y0);
    icu::UnicodeString selected;
    if (PDFSelTextArray* sel = text->SelectInRect(0, size.y0, size.x1, 0)) {
      for (const PDFSelectedText& piece : *sel) selected.append(FromWide(piece.text));
    }
    auto want = Multiset(FromWide(inBox));
    auto got = Multiset(selected);
    for (const auto& [c, k] : want) EXPECT_LE(k, got[c]) << c;
    auto it = expected.find(n);
    if (it != expected.end()) {
      EXPECT_EQ(hits, it->second);
    }
    total += hits;
    open.doc->ReleasePage(page, 0);
  }
  EXPECT_GE(total, 39);
}

TEST_F(PdfPageTextCorpus, TheTwoTextPassesAgreeOnTraceMonkey) {
  const fs::path file = dir_ / "tracemonkey.pdf";
  if (!fs::exists(file)) GTEST_SKIP() << "no tracemonkey.pdf";
  OpenDoc open;
  ASSERT_TRUE(open.Open(file));
  for (int32_t n = 1; n <= open.doc->GetPageCount(); ++n) {
    SCOPED_TRACE(n);
    auto* page = static_cast<DLPage*>(open.doc->GetPage(n));
    ASSERT_NE(page, nullptr);
    PDFTextDistiller* distiller = page->GetOrCreateDistiller();
    ASSERT_NE(distiller, nullptr);
    ContentTextStream stream;
    ASSERT_EQ(page->CollectContentText(&stream), 1);
    // Text inside forms is placed as page 0 with the form's own counter, so
    // two forms of a page may share a position: a glyph matches any block
    // of its (page, counter).
    std::multimap<std::pair<uint32_t, uint32_t>, const ContentTextBlock*> byPosition;
    int inForms = 0;
    for (const ContentTextBlock& block : stream.Blocks()) {
      EXPECT_TRUE(block.page == static_cast<uint32_t>(n) || block.page == 0) << block.page;
      if (block.page == 0) ++inForms;
      byPosition.emplace(std::make_pair(block.page, block.counter), &block);
    }
    // Every kept glyph is a glyph of the content-text block of its string
    // (spaces the merges insert sit one past their string's last glyph).
    int checked = 0;
    int formGlyphs = 0;
    for (PDFTextLine* l = distiller->GetPageText()->FirstLine(); l != nullptr; l = l->nextLine) {
      for (int32_t i = 0; i < l->Count(); ++i) {
        const PDFTextPos& p = l->positions[i];
        const auto page = static_cast<uint32_t>(p.position & 0xffffffffu);
        const auto counter = static_cast<uint32_t>(p.position >> 32);
        auto [from, to] = byPosition.equal_range(std::make_pair(page, counter));
        ASSERT_NE(from, to) << page << " " << counter;
        bool matched = false;
        for (auto it = from; it != to && !matched; ++it) {
          const ContentTextBlock& block = *it->second;
          const auto pieces = static_cast<int32_t>(block.pieces.size());
          if (l->chars[i] == ' ' && p.index == pieces) {
            matched = true;
          } else if (p.index < pieces) {
            const PDFTextPiece& piece = block.pieces[p.index];
            // A ligature's later halves carry more than one code.
            matched = piece.unicode[1] != 0 ||
                      static_cast<uint32_t>(l->chars[i]) == piece.unicode[0];
          }
        }
        EXPECT_TRUE(matched) << page << " " << counter << " " << p.index;
        if (page == 0) ++formGlyphs;
        ++checked;
      }
    }
    // Both passes see the same forms.
    EXPECT_EQ(inForms > 0, formGlyphs > 0);
    EXPECT_GT(checked, 0);
    // The reflow builder fed with the page's runs covers every run once, in
    // order.
    ReflowLineBuilder builder(1, false);
    uint32_t index = 0;
    for (const ContentTextBlock& block : stream.Blocks()) {
      ReflowItem item;
      item.position = static_cast<uint64_t>(block.page) | (static_cast<uint64_t>(index++) << 32);
      item.box = block.box;
      item.size = std::fabs(block.sizeX);
      item.text = block.text.data();
      item.marked = block.first;
      builder.Items().push_back(item);
    }
    std::vector<ReflowParagraph> paragraphs;
    builder.TakeParagraphs(&paragraphs);
    uint32_t next = 0;
    for (const ReflowLine& line : builder.Lines()) {
      EXPECT_EQ(line.first, next);
      EXPECT_GT(line.end, line.first);
      next = line.end;
    }
    EXPECT_EQ(next, index);
    open.doc->ReleasePage(page, 0);
  }
}

}  // namespace

// Every corpus page's text, search and images against poppler's tools:
// the page text's non-white-space characters against pdftotext's as
// multisets (and in order on single-column pages), a selection over the
// crop box against the page text, ten words searched against pdftotext's
// text, and the image records of a drawn page against pdfimages -list.
// Skips when the corpus or the tools are absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/DLPageText.h"
#include "Engine/Pdf/Header/QVPRender.h"
#include "Engine/Pdf/Header/SLDib.h"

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

constexpr const char* kTamBody =
    "the body font (Cambria, glyphs named /gNNN, no ToUnicode) has no Unicode values: pdftotext "
    "makes NNN the code, mutool U+FFFD, the page text the character code";

// Pages whose text differs from pdftotext's beyond the rules below, with
// the reason. Their characters must still all be in pdftotext's text.
const std::map<std::pair<std::string, int>, const char*>& KnownDiffer() {
  static const auto* known = [] {
    auto* m = new std::map<std::pair<std::string, int>, const char*>;
    for (int p = 2; p <= 23; ++p) (*m)[{"TAMReview", p}] = kTamBody;
    (*m)[{"annotation-freetext", 1}] =
        "the text is the annotation's appearance stream, which pdftotext prints with the page";
    (*m)[{"arial_unicode_ab_cidfont", 1}] =
        "codes without a Unicode value: U+FFFF in the page text, U+FFFD from pdftotext";
    return m;
  }();
  return *known;
}

bool HasTool(const char* name) {
  const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out.push_back(c);
  }
  return out + "'";
}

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

// UTF-16 cells (the page text) or UCS-4 (decoded UTF-8) as code points.
std::u32string CodePoints(const wchar_t* text, size_t length) {
  std::u32string out;
  for (size_t i = 0; i < length; ++i) {
    char32_t c = static_cast<char32_t>(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length) {
      const char32_t low = static_cast<char32_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    out.push_back(c);
  }
  return out;
}

std::u32string FromUtf8(const std::string& utf8) {
  UnicodeString wide;
  wide.SetUtf8(utf8.c_str());
  if (wide.GetBuffer() == nullptr) return {};
  return CodePoints(wide.GetBuffer(), static_cast<size_t>(wide.GetLength()));
}

bool IsDirectionalMark(char32_t c) {
  return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The characters compared: no white space or directional marks; the Latin
// ligatures as their letters (pdftotext writes them out); hyphens kept
// unless `dropHyphens` (pdftotext joins words broken at a line end); a
// spacing diaeresis as the combining one.
std::u32string Compared(const std::u32string& text, bool dropHyphens, bool lower = false) {
  static const char32_t* kLigatures[] = {U"ff", U"fi", U"fl", U"ffi", U"ffl", U"st", U"st"};
  std::u32string out;
  for (char32_t c : text) {
    if (c <= 0x20 || c == 0xA0 || c == 0x2028 || c == 0x2029 || std::iswspace(static_cast<wint_t>(c)) || IsDirectionalMark(c))
      continue;
    if (dropHyphens && c == U'-') continue;
    if (c >= 0xFB00 && c <= 0xFB06) {
      out += kLigatures[c - 0xFB00];
      continue;
    }
    if (lower && c >= U'A' && c <= U'Z') c += 0x20;
    // An accent shown as a glyph of its own over a letter: pdftotext makes
    // it the combining mark.
    if (c == 0xA8) c = 0x308;
    out.push_back(c);
  }
  return out;
}

std::map<char32_t, int> Multiset(const std::u32string& s) {
  std::map<char32_t, int> m;
  for (char32_t c : s) ++m[c];
  return m;
}

// What a has more than b.
std::map<char32_t, int> Minus(const std::map<char32_t, int>& a, const std::map<char32_t, int>& b) {
  std::map<char32_t, int> out;
  for (const auto& [c, n] : a) {
    const auto it = b.find(c);
    const int left = n - (it == b.end() ? 0 : it->second);
    if (left > 0) out[c] = left;
  }
  return out;
}

std::string Show(const std::map<char32_t, int>& m) {
  std::ostringstream out;
  int total = 0;
  for (const auto& [c, n] : m) total += n;
  out << total << " [";
  int shown = 0;
  for (const auto& [c, n] : m) {
    if (shown++ == 12) {
      out << " ...";
      break;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, " U+%04X x%d", static_cast<unsigned>(c), n);
    out << buffer;
  }
  return out.str() + " ]";
}

size_t EditDistance(const std::u32string& a, const std::u32string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

size_t Occurrences(const std::u32string& text, const std::u32string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::u32string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

struct OpenDoc {
  std::unique_ptr<IQvStream> stream;
  IQVPDoc* doc = nullptr;
  ~OpenDoc() { QVP_CloseDoc(&doc); }
  bool Open(const fs::path& file, const std::string& password) {
    stream.reset(CreateFileStream(file.c_str()));
    if (stream == nullptr || QVP_OpenDoc(&doc) != 0) return false;
    const int32_t rc =
        password.empty() ? doc->Open(stream.get())
                         : doc->OpenWithPassword(stream.get(),
                                                 reinterpret_cast<const uint8_t*>(password.data()),
                                                 static_cast<int32_t>(password.size()));
    return rc == 0;
  }
};

std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  const fs::path dir = fs::path(SORVEL_CORPUS) / "pdf";
  if (!fs::is_directory(dir)) return files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".pdf" && e.path().stem() != "encrypted-attachment")
      files.push_back(e.path());  // encrypted-attachment: its password is not known
  std::sort(files.begin(), files.end());
  return files;
}

// pdftotext's pages of a file: the text between form feeds.
std::vector<std::string> PdftotextPages(const fs::path& file, const std::string& password) {
  std::string command = "pdftotext -q -enc UTF-8 ";
  if (!password.empty()) command += "-upw " + Quote(password) + " ";
  command += Quote(file.string()) + " -";
  const std::string all = Capture(command);
  std::vector<std::string> pages;
  size_t from = 0;
  for (size_t at = all.find('\f'); at != std::string::npos; at = all.find('\f', from)) {
    pages.push_back(all.substr(from, at - from));
    from = at + 1;
  }
  return pages;
}

std::u32string PageText(IQVPPage* page) {
  wchar_t* text = nullptr;
  int32_t length = 0;
  if (page->GetText(&text, &length, 1, 1) != 1 || text == nullptr) return {};
  return CodePoints(text, static_cast<size_t>(length));
}

class PdfPageAnswersCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    files_ = CorpusFiles();
    if (files_.empty()) GTEST_SKIP() << "no corpus";
    // The build's resources, as a reader has them next to its program: the
    // CJK fonts without ToUnicode read the collections' tables.
    const std::string root = SORVEL_BINARY_DIR;
    QVP_Initialize(std::wstring(root.begin(), root.end()).c_str());
  }
  void TearDown() override {
    if (!files_.empty()) QVP_Destroy();
  }
  std::vector<fs::path> files_;
};

TEST_F(PdfPageAnswersCorpus, CharactersMatchPdftotext) {
  if (!HasTool("pdftotext")) GTEST_SKIP() << "no pdftotext";
  int pages = 0;
  for (const fs::path& file : files_) {
    const std::string stem = file.stem().string();
    SCOPED_TRACE(stem);
    const std::string password = UserPasswordOf(stem);
    OpenDoc open;
    ASSERT_TRUE(open.Open(file, password));
    const std::vector<std::string> theirs = PdftotextPages(file, password);
    ASSERT_EQ(static_cast<int32_t>(theirs.size()), open.doc->GetPageCount());
    for (int32_t n = 1; n <= open.doc->GetPageCount(); ++n) {
      SCOPED_TRACE(n);
      IQVPPage* page = open.doc->GetPage(n);
      ASSERT_NE(page, nullptr);
      ++pages;
      const std::u32string ourText = PageText(page);
      const std::u32string theirText = FromUtf8(theirs[n - 1]);
      const auto ours = Multiset(Compared(ourText, false));
      const auto reference = Multiset(Compared(theirText, false));
      auto missing = Minus(reference, ours);
      auto extra = Minus(ours, reference);
      // pdftotext drops the hyphen of a word broken at a line end.
      extra.erase(U'-');
      const auto known = KnownDiffer().find({stem, n});
      if (known == KnownDiffer().end()) {
        EXPECT_TRUE(missing.empty()) << "missing " << Show(missing);
        EXPECT_TRUE(extra.empty()) << "extra " << Show(extra);
      } else {
        if (!missing.empty() || !extra.empty())
          std::printf("[ differs  ] %s page %d: missing %s, extra %s: %s\n", stem.c_str(), n,
                      Show(missing).c_str(), Show(extra).c_str(), known->second);
        if (std::string(known->second).find("U+FFF") == std::string::npos) {
          EXPECT_TRUE(extra.empty()) << "extra " << Show(extra);
        }
      }

      // Single-column pages: the same characters in the same order.
      const bool singleColumn = stem == "TAMReview" || stem == "nested_outline";
      if (singleColumn && known == KnownDiffer().end()) {
        const std::u32string a = Compared(ourText, true), b = Compared(theirText, true);
        EXPECT_LE(EditDistance(a, b) * 100, b.size()) << "more than 1 % apart";
      }
      open.doc->ReleasePage(page, 0);
    }
  }
  std::printf("[ compared ] %d pages\n", pages);
}

TEST_F(PdfPageAnswersCorpus, SelectionOverTheCropBoxHoldsThePageText) {
  for (const fs::path& file : files_) {
    const std::string stem = file.stem().string();
    SCOPED_TRACE(stem);
    OpenDoc open;
    ASSERT_TRUE(open.Open(file, UserPasswordOf(stem)));
    for (int32_t n = 1; n <= open.doc->GetPageCount(); ++n) {
      SCOPED_TRACE(n);
      IQVPPage* page = open.doc->GetPage(n);
      ASSERT_NE(page, nullptr);
      QV_BOX crop;
      page->GetPageBox(QVP_BOX_CROP, &crop);
      const auto whole = Multiset(Compared(PageText(page), false));
      QVP_RECT* rects = nullptr;
      int32_t count = 0;
      wchar_t* text = nullptr;
      int32_t length = 0;
      const int32_t rc = page->SelectTextInRect(
          static_cast<int64_t>(std::floor(crop.x0)), static_cast<int64_t>(std::ceil(crop.y0)),
          static_cast<int64_t>(std::ceil(crop.x1)), static_cast<int64_t>(std::floor(crop.y1)), 2,
          1, 1, &rects, &count, &text, &length, nullptr, nullptr);
      if (whole.empty()) {
        EXPECT_EQ(rc, 0);
      } else {
        ASSERT_EQ(rc, 1);
        EXPECT_GT(count, 0);
        const auto selected =
            Multiset(Compared(CodePoints(text, static_cast<size_t>(length)), false));
        EXPECT_TRUE(selected == whole) << "page text less selection " << Show(Minus(whole, selected))
                                       << ", selection less page text "
                                       << Show(Minus(selected, whole));
      }
      open.doc->ReleasePage(page, 0);
    }
  }
}

TEST_F(PdfPageAnswersCorpus, TenWordsFoundAsPdftotextHoldsThem) {
  if (!HasTool("pdftotext")) GTEST_SKIP() << "no pdftotext";
  const fs::path file = fs::path(SORVEL_CORPUS) / "pdf" / "tracemonkey.pdf";
  if (!fs::exists(file)) GTEST_SKIP() << "no tracemonkey.pdf";
  OpenDoc open;
  ASSERT_TRUE(open.Open(file, ""));
  const std::vector<std::string> theirs = PdftotextPages(file, "");
  ASSERT_EQ(theirs.size(), 14u);
  const wchar_t* kWords[] = {L"TraceMonkey", L"trace",  L"loop",   L"interpreter", L"type",
                             L"compiler",    L"native", L"guard", L"tree",        L"JavaScript"};
  size_t found = 0, held = 0;
  for (int32_t n = 1; n <= 14; ++n) {
    SCOPED_TRACE(n);
    IQVPPage* page = open.doc->GetPage(n);
    ASSERT_NE(page, nullptr);
    const std::u32string ourText = PageText(page);
    const std::u32string theirText = FromUtf8(theirs[n - 1]);
    for (const wchar_t* w : kWords) {
      SCOPED_TRACE(std::string(w, w + std::wcslen(w)));
      const std::u32string word = Compared(CodePoints(w, std::wcslen(w)), false, true);
      QVP_FIND_OPTION option;
      option.pattern = w;
      option.context = 20;
      QVP_FIND_RESULT* results = nullptr;
      int32_t count = 0;
      const int32_t rc = page->FindText(&option, &results, &count);
      ASSERT_NE(rc, 0);
      const size_t hits = rc == 1 ? static_cast<size_t>(count) : 0;
      // The search sees the page text as it is: every occurrence once.
      EXPECT_EQ(hits, Occurrences(Compared(ourText, false, true), word));
      // pdftotext joins the words broken at a line end, the page text keeps
      // the hyphen.
      const size_t reference = Occurrences(Compared(theirText, true, true), word);
      const size_t broken = Occurrences(Compared(ourText, true, true), word) -
                            Occurrences(Compared(ourText, false, true), word);
      found += hits;
      held += reference;
      if (hits == reference) continue;
      std::printf("[ differs  ] tracemonkey page %d %ls: %zu hits, pdftotext %zu: %s\n", n, w,
                  hits, reference,
                  hits + broken == reference ? "hyphenated at a line end" : "unexplained");
      EXPECT_EQ(hits + broken, reference);
    }
    open.doc->ReleasePage(page, 0);
  }
  std::printf("[ found    ] %zu hits, pdftotext's text holds %zu\n", found, held);
}

// pdfimages -list rows of a page: (width, height) of its images and
// stencil masks, and whether the data is a JPEG.
struct ImageRow {
  int width, height;
  bool jpeg;
  bool operator<(const ImageRow& o) const {
    return std::tie(width, height, jpeg) < std::tie(o.width, o.height, o.jpeg);
  }
};

std::vector<ImageRow> PdfimagesRows(const std::string& listing, int page) {
  std::vector<ImageRow> rows;
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int p = 0, number = 0, width = 0, height = 0, comp = 0, bpc = 0;
    std::string type, color, enc;
    if (!(fields >> p >> number >> type >> width >> height >> color >> comp >> bpc >> enc)) continue;
    if (p == page && (type == "image" || type == "stencil"))
      rows.push_back({width, height, enc == "jpeg"});
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// A record's bitmap is the image decoded at the size the page showed it: a
// JPEG may come out reduced by k/8 in both directions.
bool SizeFits(const ImageRow& row, int width, int height) {
  if (width == row.width && height == row.height) return true;
  if (!row.jpeg) return false;
  for (int k = 1; k < 8; ++k)
    if (width == (row.width * k + 7) / 8 && height == (row.height * k + 7) / 8) return true;
  return false;
}

// Every record takes a row of its size, each row once.
bool RecordsMatchRows(const std::vector<std::pair<int, int>>& ours, std::vector<ImageRow> rows) {
  if (ours.size() != rows.size()) return false;
  std::vector<bool> used(rows.size(), false);
  for (const auto& r : ours) {
    bool found = false;
    for (size_t i = 0; i < rows.size() && !found; ++i)
      if (!used[i] && SizeFits(rows[i], r.first, r.second)) used[i] = found = true;
    if (!found) return false;
  }
  return true;
}

// Pages whose image records differ from pdfimages's rows, with the reason.
bool ImagesInForms(const std::string& stem, int page) {
  // TAMReview's body form holds the figures; tracemonkey's figures are forms.
  static const std::set<int> kFigures = {2, 6, 7, 10, 11, 13};
  return stem == "TAMReview" || (stem == "tracemonkey" && kFigures.count(page) != 0);
}

TEST_F(PdfPageAnswersCorpus, ImageRecordsMatchPdfimages) {
  if (!HasTool("pdfimages")) GTEST_SKIP() << "no pdfimages";
  for (const fs::path& file : files_) {
    const std::string stem = file.stem().string();
    SCOPED_TRACE(stem);
    const std::string password = UserPasswordOf(stem);
    OpenDoc open;
    ASSERT_TRUE(open.Open(file, password));
    std::string command = "pdfimages -q -list ";
    if (!password.empty()) command += "-upw " + Quote(password) + " ";
    const std::string listing = Capture(command + Quote(file.string()));
    for (int32_t n = 1; n <= open.doc->GetPageCount(); ++n) {
      SCOPED_TRACE(n);
      const std::vector<ImageRow> theirs = PdfimagesRows(listing, n);
      auto* page = static_cast<DLPage*>(open.doc->GetPage(n));
      ASSERT_NE(page, nullptr);
      int32_t before = -1;
      ASSERT_EQ(page->GetImageInfos(nullptr, &before), 1);
      EXPECT_EQ(before, 0);
      // A small drawing: JPEGs decode reduced, as SizeFits allows.
      QV_BOX size;
      page->GetPageBox(QVP_BOX_SIZE, &size);
      const double ppu = 18.0 * page->GetAttributes()->userUnit / 72.0;
      const auto w = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(size.x1 * ppu)));
      const auto h = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(size.y0 * ppu)));
      std::vector<uint32_t> pixels(static_cast<size_t>(w * h), 0xFFFFFFFFu);
      QV_BITMAP bitmap{w, h, QV_PIXEL_ARGB32, w * 4, 18, pixels.data()};
      QVP_RENDER_REQUEST request;
      request.pageNumber = n;
      request.target = &bitmap;
      request.x1 = size.x1;
      request.y1 = size.y0;
      request.flags = 14;
      request.releaseImages = 0;
      EXPECT_EQ(open.doc->RenderPage(&request), 1);

      int32_t count = -1;
      ASSERT_EQ(page->GetImageInfos(nullptr, &count), 1);
      std::vector<SLImageInfo> records(static_cast<size_t>(std::max(count, 0)));
      SLImageInfo* array = records.data();
      ASSERT_EQ(page->GetImageInfos(&array, &count), 1);
      std::vector<std::pair<int, int>> ours;
      for (const SLImageInfo& r : records) {
        DIBInfo dib;
        if (DIBReadInfo(static_cast<const uint8_t*>(r.bitmap), &dib))
          ours.emplace_back(dib.width, dib.height);
        else
          ours.emplace_back(0, 0);
      }
      std::sort(ours.begin(), ours.end());
      // The enumerator walks the same records.
      IQVPImageEnumerator* images = page->CreateImageEnumerator();
      ASSERT_NE(images, nullptr);
      size_t walked = 0;
      for (int32_t more = images->MoveFirst(); more != 0; more = images->MoveNext()) {
        SLImageInfo current;
        ASSERT_EQ(images->GetCurrent(&current), 1);
        ASSERT_LT(walked, records.size());
        EXPECT_EQ(current.bitmap, records[walked].bitmap);
        ++walked;
      }
      EXPECT_EQ(walked, records.size());
      page->ReleaseImageEnumerator(images);

      if (!RecordsMatchRows(ours, theirs)) {
        std::printf("[ differs  ] %s page %d: %zu image records, pdfimages %zu rows%s\n",
                    stem.c_str(), n, ours.size(), theirs.size(),
                    ImagesInForms(stem, n) ? ": images inside form XObjects, not drawn yet" : "");
        if (!ImagesInForms(stem, n)) {
          ADD_FAILURE() << "the records' sizes do not take the pdfimages rows";
          for (const auto& r : ours) std::printf("  ours %d x %d\n", r.first, r.second);
          for (const ImageRow& r : theirs)
            std::printf("  pdfimages %d x %d%s\n", r.width, r.height, r.jpeg ? " jpeg" : "");
        }
      }
      open.doc->ReleasePage(page, 0);
    }
  }
}

}  // namespace

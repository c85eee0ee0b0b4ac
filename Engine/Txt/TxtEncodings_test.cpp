// Text books in the code pages of many languages: one paragraph per language,
// encoded in each common code page of that language, must read back as the
// paragraph (the book's text, as `sorvel-cli book-text` prints it, and the
// text of its pages); and every corpus sample reads as its named encoding.
#include <gtest/gtest.h>
#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/KernelEncoding.h"
#include "Engine/Txt/Header/IQVTBook.h"
#include "Engine/Txt/Header/QVTEngine.h"
#include "Engine/Txt/QVTBook.h"

namespace {

class TxtEncodingsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { QVT_Initialize(L"" SORVEL_BINARY_DIR "/"); }
  static void TearDownTestSuite() { QVT_Destroy(); }
};

std::u16string FromUtf8(const std::string& s) {
  std::u16string out(s.size() + 1, u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &length, s.data(),
                static_cast<int32_t>(s.size()), &status);
  out.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
  return out;
}

std::wstring Wide(const std::u16string& s) {
  std::wstring out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

// ICU's bytes of the text, or empty when a character has no place there.
std::string IcuEncode(const std::u16string& text, const char* charset) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(charset, &status);
  if (U_FAILURE(status)) return {};
  ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  std::string out(text.size() * 8 + 16, '\0');
  const int32_t n = ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                    static_cast<int32_t>(text.size()), &status);
  ucnv_close(cnv);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<size_t>(n));
  return out;
}

// For the code pages ICU has no converter of (VISCII, Johab): glibc's.
std::string IconvEncode(const std::string& utf8, const char* charset) {
  iconv_t cd = iconv_open(charset, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out(utf8.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size(), outLeft = out.size();
  char* o = out.data();
  const size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1) || inLeft != 0) return {};
  out.resize(out.size() - outLeft);
  return out;
}

// Vietnamese as Windows-1258 holds it: letters with their vowel marks
// precomposed, the tone marks combining after them.
std::u16string WithCombiningTones(const std::u16string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  std::u16string out;
  auto normalize = [&](const UNormalizer2* n, const std::u16string& s) {
    std::u16string r(s.size() * 4 + 4, u'\0');
    UErrorCode st = U_ZERO_ERROR;
    const int32_t len = unorm2_normalize(n, s.data(), static_cast<int32_t>(s.size()), r.data(),
                                         static_cast<int32_t>(r.size()), &st);
    r.resize(U_SUCCESS(st) ? static_cast<size_t>(len) : 0);
    return r;
  };
  for (char16_t c : text) {
    std::u16string base, tones;
    for (char16_t d : normalize(nfd, std::u16string(1, c))) {
      const bool tone = d == 0x300 || d == 0x301 || d == 0x303 || d == 0x309 || d == 0x323;
      (tone ? tones : base).push_back(d);
    }
    out += normalize(nfc, base) + tones;
  }
  return out;
}

struct Paragraph {
  std::string utf8;
  std::u16string text;
};

std::map<std::string, Paragraph> LoadParagraphs() {
  std::map<std::string, Paragraph> out;
  std::ifstream in(std::string(SORVEL_TESTDATA) + "/txt/paragraphs.tsv");
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    Paragraph p{line.substr(tab + 1), {}};
    p.text = FromUtf8(p.utf8);
    out[line.substr(0, tab)] = p;
  }
  return out;
}

// The paragraph's bytes in the code page, by ICU where it has the code page.
// The book reads as the paragraph: Windows-1258's combining tone marks are
// composed with their letters again.
std::string Encode(const Paragraph& p, const std::string& charset, std::u16string* expected) {
  *expected = p.text;
  if (charset == "VISCII" || charset == "JOHAB") return IconvEncode(p.utf8, charset.c_str());
  return IcuEncode(charset == "windows-1258" ? WithCombiningTones(p.text) : p.text, charset.c_str());
}

struct OpenedBook {
  explicit OpenedBook(const std::string& bytes) : data(bytes) {
    book = std::make_unique<QVTBook>(CreateMemoryStream(
        data.data(), static_cast<int64_t>(data.size()), static_cast<int64_t>(data.size())));
    prepared = book->PrepareContent(2000);
  }
  // The whole text, as book-text reads it.
  std::wstring Text() {
    wchar_t* t = book->GetText(0, book->GetFileSize());
    std::wstring out = t ? std::wstring(t) : std::wstring();
    book->FreeText(t);
    return out;
  }
  // The pages' text joined, from the start to the end.
  std::wstring PagesText() {
    const QVT_PARSER_OPTION o{QV_BOX(0, 0, 300, 400), 0, 96, false};
    std::wstring joined;
    uint32_t offset = 0;
    const uint32_t length = book->GetFileSize();
    for (int pages = 0; offset < length && pages < 1000; ++pages) {
      IQVTPage* page = nullptr;
      if (book->CreatePage(&o, offset, QVT_FORWARD, &page) != 0 || page == nullptr) break;
      if (const wchar_t* t = page->GetText()) joined += t;
      const uint32_t next = page->GetBeginOffset() + page->GetByteLength();
      book->DestroyPage(page);
      if (next <= offset) break;
      offset = next;
    }
    return joined;
  }
  std::string data;
  std::unique_ptr<QVTBook> book;
  int32_t prepared = -1;
};

// Each language's common code pages. Where the detector names a look-alike
// whose letters are the same (ISO-8859-1 for Windows-1252 prose, UHC for
// EUC-KR), the text still reads right.
const struct {
  const char* language;
  std::vector<const char*> charsets;
} kCodePages[] = {
    {"ru", {"windows-1251", "KOI8-R", "ISO-8859-5", "ibm-866", "ibm-855", "x-mac-cyrillic"}},
    {"bg", {"windows-1251", "ISO-8859-5", "ibm-855"}},
    {"uk", {"windows-1251"}},
    {"el", {"windows-1253", "ISO-8859-7", "ibm-737"}},
    {"he", {"windows-1255", "ISO-8859-8", "ibm-862"}},
    {"ar", {"windows-1256", "ISO-8859-6"}},
    {"th", {"TIS-620", "ISO-8859-11"}},
    {"tr", {"windows-1254", "ISO-8859-9"}},
    {"pl", {"windows-1250", "ISO-8859-2", "ibm-852", "x-mac-centraleurroman"}},
    {"cs", {"windows-1250", "ISO-8859-2", "ibm-852", "x-mac-centraleurroman"}},
    {"hu", {"windows-1250", "ISO-8859-2"}},
    {"vi", {"windows-1258", "VISCII"}},
    {"fr", {"windows-1252", "ISO-8859-1", "ISO-8859-15"}},
    {"de", {"windows-1252", "ISO-8859-1", "ISO-8859-15"}},
    {"da", {"ibm-865"}},
    {"nb", {"ibm-865"}},
    // Prices in euros: Latin-9 has the sign where Latin-1 has the currency
    // sign.
    {"es", {"ISO-8859-15", "windows-1252"}},
    {"zh-Hans", {"GB18030"}},
    {"zh-Hant", {"Big5", "EUC-TW"}},
    {"ja", {"Shift_JIS", "EUC-JP", "ISO-2022-JP"}},
    {"ko", {"EUC-KR", "windows-949", "ISO-2022-KR", "JOHAB"}},
};

TEST_F(TxtEncodingsTest, ParagraphInEveryCommonCodePage) {
  const std::map<std::string, Paragraph> paragraphs = LoadParagraphs();
  ASSERT_EQ(paragraphs.size(), std::size(kCodePages));
  const char* keep = std::getenv("SORVEL_KEEP_ENCODED");  // a folder for the fuzz corpus
  for (const auto& row : kCodePages) {
    const auto found = paragraphs.find(row.language);
    ASSERT_NE(found, paragraphs.end()) << row.language;
    for (const char* charset : row.charsets) {
      SCOPED_TRACE(std::string(row.language) + " " + charset);
      std::u16string expected;
      const std::string bytes = Encode(found->second, charset, &expected);
      ASSERT_FALSE(bytes.empty()) << "the paragraph does not fit the code page";
      if (keep != nullptr) {
        std::ofstream(std::string(keep) + "/" + row.language + "_" + charset + ".txt",
                      std::ios::binary) << bytes;
      }
      OpenedBook b(bytes);
      ASSERT_EQ(b.prepared, 0);
      const std::wstring want = Wide(expected);
      EXPECT_TRUE(b.Text() == want) << "read as " << GetEncodingName(b.book->GetEncoding());
      EXPECT_TRUE(b.PagesText() == want) << "paged as " << GetEncodingName(b.book->GetEncoding());
    }
  }
}

// Code pages the detector library does not tell from a look-alike whose
// letters differ: the text reads in the look-alike. Kept so that a library
// that learns them shows up here.
TEST_F(TxtEncodingsTest, LookAlikesTheDetectorDoesNotTellApart) {
  const std::map<std::string, Paragraph> paragraphs = LoadParagraphs();
  const struct {
    const char* language;
    const char* charset;
    int32_t readAs;
  } kCases[] = {
      // Ukrainian's і, ї, є, ґ are box-drawing characters in KOI8-R.
      {"uk", "KOI8-U", KE_KOI8_R},
      // Hungarian in the DOS code page is taken for Windows-1250.
      {"hu", "ibm-852", KE_WINDOWS_1250},
      // One run of HZ's ~{ ~} shifts is not enough for the library.
      {"zh-Hans", "HZ", KE_GB18030},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.charset);
    std::u16string expected;
    const std::string bytes = Encode(paragraphs.at(c.language), c.charset, &expected);
    ASSERT_FALSE(bytes.empty());
    OpenedBook b(bytes);
    EXPECT_EQ(b.book->GetEncoding(), c.readAs);
  }
}

// Search and the chapter scan read the same bytes as the pages: the code
// page's, or for an escape-sequence book its decoded text.
TEST_F(TxtEncodingsTest, SearchAndChaptersInEveryKindOfEncoding) {
  const std::map<std::string, Paragraph> paragraphs = LoadParagraphs();
  const struct {
    const char* language;
    const char* charset;
    const char* word;  // UTF-8
  } kCases[] = {
      {"ja", "ISO-2022-JP", "渡し船"},
      {"ko", "ISO-2022-KR", "나룻배"},
      {"ru", "windows-1251", "паромщик"},
      {"ko", "JOHAB", "나룻배"},
      {"ja", "EUC-JP", "渡し船"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.charset);
    const Paragraph& p = paragraphs.at(c.language);
    Paragraph book{"Chapter 1\n" + p.utf8 + "\nChapter 2\n" + p.utf8 + "\n", {}};
    book.text = FromUtf8(book.utf8);
    std::u16string expected;
    const std::string bytes = Encode(book, c.charset, &expected);
    ASSERT_FALSE(bytes.empty());
    OpenedBook b(bytes);
    ASSERT_EQ(b.prepared, 0);
    uint32_t* results = nullptr;
    int32_t count = 0;
    const std::wstring word = Wide(FromUtf8(c.word));
    ASSERT_EQ(b.book->FindText(0, word.c_str(), 10, &results, &count), 0);
    ASSERT_EQ(count, 2);
    for (int32_t i = 0; i < count; ++i) {
      wchar_t* found = b.book->GetText(results[2 * i], results[2 * i + 1]);
      EXPECT_TRUE(found != nullptr && word == found);
      b.book->FreeText(found);
    }
    b.book->FreeFindResults(results);
    uint32_t* starts = nullptr;
    ASSERT_EQ(b.book->BuildToc(&starts, &count), 0);
    ASSERT_EQ(count, 2);
    wchar_t heading[51];
    ASSERT_EQ(b.book->GetTocTitle(starts[1], heading), 0);
    EXPECT_STREQ(heading, L"Chapter 2");
    b.book->FreeToc(starts);
  }
}

// ICU's (or for Johab glibc's) decoding of a corpus file by the encoding in
// its name (language_encoding[.ext]); pure ASCII by ASCII.
std::wstring DecodeByName(const std::string& file, const std::string& bytes) {
  std::string name = file.substr(file.find('_') + 1);
  for (const char* ext : {".txt", ".smi"}) {
    if (name.size() > 4 && name.ends_with(ext)) name.resize(name.size() - 4);
  }
  std::erase(name, '.');
  if (name == "uhc") name = "windows-949";
  std::u16string text;
  if (name == "johab") {
    iconv_t cd = iconv_open("UTF-8", "JOHAB");
    std::string out(bytes.size() * 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size(), outLeft = out.size();
    char* o = out.data();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    text = FromUtf8(out);
  } else {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(name.c_str(), &status);
    if (U_FAILURE(status)) return L"(no converter for " + std::wstring(name.begin(), name.end()) + L")";
    text.resize(bytes.size() * 2 + 2);
    const int32_t n = ucnv_toUChars(cnv, text.data(), static_cast<int32_t>(text.size()),
                                    bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    ucnv_close(cnv);
    text.resize(static_cast<size_t>(n));
  }
  if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
  return Wide(text);
}

TEST_F(TxtEncodingsTest, CorpusSamplesReadInTheirEncodings) {
  const std::filesystem::path dir = std::filesystem::path(SORVEL_CORPUS) / "txt";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus";
  int books = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    const std::string file = entry.path().filename().string();
    SCOPED_TRACE(file);
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    OpenedBook b(bytes);
    ASSERT_EQ(b.prepared, 0);
    std::wstring text = b.Text();
    if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
    EXPECT_TRUE(text == DecodeByName(file, bytes))
        << "read as " << GetEncodingName(b.book->GetEncoding());
    ++books;
  }
  EXPECT_GT(books, 0);
}

}  // namespace

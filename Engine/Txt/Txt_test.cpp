#include <gtest/gtest.h>
#include <iconv.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/KernelEncoding.h"
#include "Engine/Txt/Header/IQVTBook.h"
#include "Engine/Txt/Header/QVTEngine.h"
#include "Engine/Txt/QVTBook.h"
#include "Engine/Txt/QVTFontEngine.h"
#include "Engine/Txt/QVTPage.h"

namespace {

class TxtTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { QVT_Initialize(L"" SORVEL_BINARY_DIR "/"); }
  static void TearDownTestSuite() { QVT_Destroy(); }
  void TearDown() override {
    QVT_SetUseBookStyle(0);
    QVT_SetGBToBig5(0);
  }
};

// A book over a private copy of the bytes.
struct MemBook {
  explicit MemBook(const std::string& bytes, int32_t block = 2000) : data(bytes) {
    book = std::make_unique<QVTBook>(CreateMemoryStream(data.data(), static_cast<int64_t>(data.size()),
                                                        static_cast<int64_t>(data.size())));
    book->SetLineGap(1.2);
    book->SetParaSpacing(0.2);
    book->SetFirstLineIndent(2.0);
    book->SetTabStop(2.0);
    prepared = book->PrepareContent(block);
  }
  std::string data;
  std::unique_ptr<QVTBook> book;
  int32_t prepared = -1;
};

QVT_PARSER_OPTION Option(double w = 300, double h = 400) {
  return QVT_PARSER_OPTION{QV_BOX(0, 0, w, h), 0, 96, false};
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::wstring PageText(IQVTPage* page) {
  const wchar_t* t = page->GetText();
  return t ? std::wstring(t) : std::wstring();
}

// A Chinese and Latin book of paragraphs with chapter headings.
std::string GeneratedBook(int chapters, int paragraphs) {
  std::string out;
  for (int c = 1; c <= chapters; ++c) {
    out += "第" + std::to_string(c) + "章 风起\n";
    for (int p = 0; p < paragraphs; ++p) {
      out += "　　天色渐晚，城里的灯火一盏盏亮了起来。He walked along the river, thinking of home. "
             "远处传来钟声，仿佛在诉说着古老的故事。\n";
    }
  }
  return out;
}

TEST_F(TxtTest, EngineDefaultsAndFontEntryPoints) {
  ASSERT_NE(QVTFontEngine::Get(), nullptr);
  if (std::filesystem::exists(QVTFontEngine::kDefaultFamilyFile)) {
    EXPECT_STREQ(QVTFontEngine::GetDefaultFontName(134), L"WenQuanYi Micro Hei");
    EXPECT_STREQ(QVTFontEngine::GetDefaultFontName(0), L"WenQuanYi Micro Hei");
  }
  EXPECT_EQ(QVT_CloseBook(nullptr), 1);
  EXPECT_EQ(QVT_RegisterFont(L"Zen", nullptr), 0);
  EXPECT_EQ(QVT_SetDefaultFont(nullptr, 136), 0);
  ASSERT_EQ(QVT_RegisterFont(L"Zen", L"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"), 1);
  EXPECT_EQ(QVT_SetDefaultFont(L"Zen", 136), 1);
  EXPECT_STREQ(QVTFontEngine::GetDefaultFontName(136), L"Zen");
  EXPECT_EQ(QVT_OpenBook(nullptr, nullptr), nullptr);
  // A second start replaces the engine: the registration is gone.
  QVT_Initialize(L"" SORVEL_BINARY_DIR "/");
  EXPECT_EQ(QVTFontEngine::GetDefaultFontName(136), nullptr);
}

TEST_F(TxtTest, TextSourceBlockIndex) {
  // BOM: block 0 at byte 0, character 0 at byte 3.
  MemBook bom("\xEF\xBB\xBF" + Repeat("abcdefghij", 5), 10);
  ASSERT_EQ(bom.prepared, 0);
  QVTTextSource* s = bom.book->Source();
  EXPECT_EQ(s->GetBlockOffset(0), 0u);
  EXPECT_EQ(s->CharIndexToOffset(0), 3u);
  EXPECT_EQ(s->GetBlockCount(), 5);  // 5 x 10 characters: the end is not recorded
  EXPECT_EQ(s->GetBlockOffset(1), 13u);
  EXPECT_EQ(bom.book->GetTotalChars(), 50u);
  // Block sizes below 10 are refused.
  MemBook small(Repeat("x", 100), 9);
  EXPECT_EQ(small.prepared, QVT_NOT_PREPARED);
  MemBook ten(Repeat("x", 100), 10);
  EXPECT_EQ(ten.prepared, 0);
  EXPECT_EQ(ten.book->GetBlockCount(), 10);
  // 4,500 characters in blocks of 2000: three blocks.
  MemBook big(Repeat("y", 4500));
  EXPECT_EQ(big.book->GetBlockCount(), 3);
  EXPECT_EQ(big.book->GetFileSize(), 4500u);
  // An empty file prepares but every page request answers 3002.
  MemBook empty("");
  QVT_PARSER_OPTION o = Option();
  IQVTPage* page = nullptr;
  EXPECT_EQ(empty.book->CreatePage(&o, 0, QVT_FORWARD, &page), QVT_NOT_PREPARED);
}

TEST_F(TxtTest, OffsetsInsideCharacters) {
  // "中" is three bytes: every byte of it maps to its index and back to byte 0
  // of the character, across block boundaries.
  MemBook b(Repeat("中a", 30), 10);
  ASSERT_EQ(b.prepared, 0);
  QVTTextSource* s = b.book->Source();
  const struct { uint32_t offset, index, start; } cases[] = {
      {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 1, 3}, {4, 2, 4}, {41, 20, 40}, {42, 20, 40}, {43, 21, 43}, {44, 22, 44},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(s->OffsetToCharIndex(c.offset), c.index) << c.offset;
    EXPECT_EQ(s->CharIndexToOffset(c.index), c.start) << c.offset;
  }
  EXPECT_EQ(s->OffsetToCharIndex(120), 60u);
}

TEST_F(TxtTest, PoolAndNulCharacters) {
  MemBook b(std::string("ab\0cd", 5) + Repeat("e", 20), 10);
  QVTTextSource* s = b.book->Source();
  IQvStream* h[6];
  for (auto& x : h) x = s->AcquireStream();
  for (auto* x : h) EXPECT_NE(x, nullptr);
  for (auto* x : h) s->ReleaseStream(x);  // the sixth is deleted (ASan checks the rest)
  bool nul = false;
  wchar_t* t = s->ReadText(0, 5, &nul);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::wstring(t), L"ab cd");
  EXPECT_TRUE(nul);
  std::free(t);
  uint32_t n = 0;
  wchar_t* w = s->GetTextWindow(0, 25, &n);
  EXPECT_EQ(n, 25u);
  EXPECT_EQ(w[2], L' ');
  std::free(w);
  // A window that held a NUL is rebuilt, not extended: still right.
  w = s->GetTextWindow(3, 10, &n);
  EXPECT_EQ(std::wstring(w, n), L"cdeeeee");
  std::free(w);
}

TEST_F(TxtTest, ChapterTables) {
  std::string text = Repeat("x", 40) + "\nTitle One\r\n\nbody " + Repeat("z", 900) + "\nTwo\nend";
  const uint32_t second = static_cast<uint32_t>(text.find("Two"));
  {
    MemBook b(text);
    const uint32_t at[] = {0, 41};
    EXPECT_EQ(b.book->SetChapterOffsets(at, 2), 0);
    EXPECT_EQ(b.book->ChapterStarts(), (std::vector<uint32_t>{0, 0, 41, b.book->GetTotalChars()}));
    EXPECT_EQ(b.book->TitleEnds(), (std::vector<uint32_t>{0, 41, 53, b.book->GetTotalChars()}));
  }
  {
    // Blank text before the first offset: the first chapter starts at 0.
    std::string blank = Repeat("\n", 40) + "Head\n" + text.substr(41);
    MemBook b(blank);
    const uint32_t at[] = {40, second};
    b.book->SetChapterOffsets(at, 2);
    EXPECT_EQ(b.book->ChapterStarts()[1], 0u);
    EXPECT_EQ(b.book->TitleEnds()[1], 45u);
  }
  {
    // A preface keeps its own pages.
    MemBook b(text);
    const uint32_t at[] = {41, second};
    b.book->SetChapterOffsets(at, 2);
    EXPECT_EQ(b.book->ChapterStarts(), (std::vector<uint32_t>{0, 41, second, b.book->GetTotalChars()}));
    // A chapter within the last 100 characters still gets its entries.
    EXPECT_EQ(b.book->TitleEnds()[2], second + 4);
    EXPECT_EQ(b.book->SetChapterOffsets(nullptr, 0), 0);
    EXPECT_TRUE(b.book->ChapterStarts().empty());
    EXPECT_EQ(b.book->SetChapterOffsets(nullptr, 3), QVT_BAD_ARGUMENT);
    EXPECT_TRUE(b.book->ChapterStarts().empty());
  }
}

TEST_F(TxtTest, SettersAndFaultsMended) {
  MemBook b(Repeat("文字", 200));
  b.book->SetLayoutMode(7);
  EXPECT_EQ(b.book->Context().alignmentMode, 0);
  b.book->SetLayoutMode(2);
  EXPECT_EQ(b.book->Context().alignmentMode, 2);
  QVT_PARSER_OPTION o = Option();
  IQVTPage* page = nullptr;
  uint32_t next = 0;
  // A body size of 0 or NaN would divide by zero in the estimate.
  for (double size : {0.0, -3.0, std::nan("")}) {
    b.book->SetBodyFontSize(size);
    EXPECT_EQ(b.book->CreatePage(&o, 0, QVT_FORWARD, &page), QVT_BAD_ARGUMENT) << size;
    EXPECT_EQ(b.book->GetNextPageOffset(&o, 0, &next), QVT_BAD_ARGUMENT) << size;
  }
  // A tiny size: the estimate is clamped to the book's length.
  b.book->SetBodyFontSize(1e-9);
  EXPECT_EQ(b.book->GetNextPageOffset(&o, 0, &next), 0);
  EXPECT_LE(b.book->GetCharsPerPage(), b.book->GetTotalChars());
  b.book->SetBodyFontSize(16);
  // Past the end nothing is made; the range page answers 5 then too.
  EXPECT_EQ(b.book->CreatePageForRange(&o, b.book->GetFileSize(), b.book->GetFileSize(), &page), QVT_BAD_ARGUMENT);
  EXPECT_EQ(page, nullptr);
  EXPECT_EQ(b.book->CreatePageForRange(&o, 0, 30, &page), 0);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetBeginOffset(), 0u);
  b.book->DestroyPage(page);
}

TEST_F(TxtTest, ResetWhileProcessorOut) {
  QVTLayoutContext c;
  ISimpleBlockProcessor* p[6];
  for (auto& x : p) x = c.AcquireBlockProcessor();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(c.HasEngine(i) && c.HasProcessor(i));
  c.ResetFontEngines();  // the engines still measure for their processors
  EXPECT_FALSE(c.HasEngine(0));
  ISimpleBlockProcessor* fresh = c.AcquireBlockProcessor();  // no cached engine
  ASSERT_NE(fresh, nullptr);
  for (auto* x : p) c.ReleaseBlockProcessor(x);
  c.ReleaseBlockProcessor(fresh);
  EXPECT_FALSE(c.HasProcessor(0));
}

TEST_F(TxtTest, ConfigureSpaces) {
  QVTLayoutContext c;
  c.bodyFontSize = 20;
  c.lineGap = 1.5;
  c.paragraphSpacing = 0.2;
  double g = 0, s = 0;
  ISimpleBlockProcessor* p = c.AcquireBlockProcessor();
  c.ConfigureProcessor(p, QV_BOX(0, 0, 100, 100), false, &g, &s);
  EXPECT_DOUBLE_EQ(g, 10);
  EXPECT_DOUBLE_EQ(s, 10);
  c.ConfigureProcessor(p, QV_BOX(0, 0, 100, 100), true, &g, &s);
  EXPECT_DOUBLE_EQ(g, 15);  // a title at 1.5 x the size
  c.ReleaseBlockProcessor(p);
}

TEST_F(TxtTest, PagesAtChapterStarts) {
  const std::string text = GeneratedBook(3, 12);
  MemBook b(text);
  std::vector<uint32_t> at;
  for (size_t p = text.find("第"); p != std::string::npos; p = text.find("第", p + 1)) {
    if (p == 0 || text[p - 1] == '\n') at.push_back(static_cast<uint32_t>(p));
  }
  ASSERT_EQ(at.size(), 3u);
  b.book->SetChapterOffsets(at.data(), 3);
  QVT_PARSER_OPTION o = Option();
  IQVTPage* page = nullptr;
  ASSERT_EQ(b.book->CreatePage(&o, at[1], QVT_FORWARD, &page), 0);
  auto* p = static_cast<QVTPage*>(page);
  EXPECT_TRUE(p->HasUnderline());
  EXPECT_DOUBLE_EQ(p->RuleFrom().x, 0);
  EXPECT_DOUBLE_EQ(p->RuleTo().x, 300);
  const double titleSize = p->chars_.front().item.size;
  EXPECT_DOUBLE_EQ(titleSize, 24);  // 1.5 x 16
  EXPECT_EQ(page->GetBeginOffset(), at[1]);
  EXPECT_LE(page->GetBeginOffset() + page->GetByteLength(), at[2]);
  b.book->DestroyPage(page);
  // The page before the chapter never holds its title.
  ASSERT_EQ(b.book->CreatePage(&o, at[2] - 300, QVT_FORWARD, &page), 0);
  EXPECT_LE(page->GetBeginOffset() + page->GetByteLength(), at[2]);
  b.book->DestroyPage(page);
  // Backward at a chapter start ends with the previous chapter's last line.
  ASSERT_EQ(b.book->CreatePage(&o, at[1], QVT_BACKWARD, &page), 0);
  EXPECT_EQ(page->GetBeginOffset() + page->GetByteLength(), at[1]);
  b.book->DestroyPage(page);
  // Use-book-style: pages run across chapter starts without titles.
  QVT_SetUseBookStyle(1);
  ASSERT_EQ(b.book->CreatePage(&o, at[1] - 30, QVT_FORWARD, &page), 0);
  EXPECT_FALSE(static_cast<QVTPage*>(page)->HasUnderline());
  EXPECT_GT(page->GetBeginOffset() + page->GetByteLength(), at[1]);
  b.book->DestroyPage(page);
}

TEST_F(TxtTest, MidParagraphAndLastPage) {
  const std::string text = GeneratedBook(1, 6);
  MemBook b(text);
  QVT_PARSER_OPTION o = Option();
  IQVTPage* page = nullptr;
  const uint32_t mid = static_cast<uint32_t>(text.find("He walked"));
  ASSERT_EQ(b.book->CreatePage(&o, mid, QVT_FORWARD, &page), 0);
  EXPECT_EQ(page->GetBeginOffset(), mid);
  auto* p = static_cast<QVTPage*>(page);
  EXPECT_DOUBLE_EQ(p->chars_.front().item.originX, 0);  // no first-line indent
  b.book->DestroyPage(page);
  // Next offset from the last page's start is the file length; at it, 5.
  const uint32_t length = b.book->GetFileSize();
  uint32_t last = 0, next = 0;
  while (b.book->GetNextPageOffset(&o, last, &next) == 0 && next < length) last = next;
  EXPECT_EQ(next, length);
  EXPECT_EQ(b.book->GetNextPageOffset(&o, length, &next), QVT_BAD_ARGUMENT);
  EXPECT_EQ(b.book->GetNextPageOffset(&o, 0, nullptr), QVT_BAD_ARGUMENT);
  // A line taller than the page is still put on it.
  QVT_PARSER_OPTION flat = Option(300, 5);
  ASSERT_EQ(b.book->CreatePage(&flat, 0, QVT_FORWARD, &page), 0);
  EXPECT_GT(page->GetCharCount(), 0u);
  b.book->DestroyPage(page);
}

TEST_F(TxtTest, BomPageAtStart) {
  MemBook b("\xEF\xBB\xBF" + GeneratedBook(1, 2));
  QVT_PARSER_OPTION o = Option(2000, 2000);
  IQVTPage* page = nullptr;
  ASSERT_EQ(b.book->CreatePage(&o, 0, QVT_FORWARD, &page), 0);
  EXPECT_EQ(page->GetBeginOffset(), 0u);
  EXPECT_EQ(page->GetBeginCharIndex(), 0u);
  EXPECT_EQ(page->GetBeginOffset() + page->GetByteLength(), b.book->GetFileSize());
  b.book->DestroyPage(page);
  uint32_t next = 0;
  b.book->GetNextPageOffset(&o, 0, &next);
  EXPECT_EQ(next, b.book->GetFileSize());
}

// 32-bit text with its byte-order mark reads as the characters it holds, in
// either byte order, beyond the basic plane too.
TEST_F(TxtTest, ThirtyTwoBitTextWithMarks) {
  const std::u32string text = U"Gr\u00FC\u00DFe \u6C49\u8BED \U0001F600\nzwei\n";
  for (bool big : {false, true}) {
    std::string bytes;
    auto put = [&](char32_t c) {
      for (int i = 0; i < 4; ++i) {
        const int shift = big ? 24 - 8 * i : 8 * i;
        bytes.push_back(static_cast<char>((static_cast<uint32_t>(c) >> shift) & 0xFF));
      }
    };
    put(0xFEFF);
    for (char32_t c : text) put(c);
    MemBook b(bytes);
    ASSERT_EQ(b.prepared, 0) << big;
    EXPECT_EQ(b.book->GetTotalChars(), text.size()) << big;
    QVT_PARSER_OPTION o = Option(2000, 2000);
    IQVTPage* page = nullptr;
    ASSERT_EQ(b.book->CreatePage(&o, 0, QVT_FORWARD, &page), 0) << big;
    std::wstring got = PageText(page);
    if (!got.empty() && got.front() == 0xFEFF) got.erase(0, 1);
    EXPECT_EQ(got, std::wstring(text.begin(), text.end())) << big;
    EXPECT_EQ(page->GetBeginOffset() + page->GetByteLength(), b.book->GetFileSize()) << big;
    b.book->DestroyPage(page);
  }
}

TEST_F(TxtTest, RenderTraditionalAndMissingGlyphs) {
  MemBook b("汉语书\nLatin text only\n");
  QVT_PARSER_OPTION o = Option(200, 200);
  IQVTPage* page = nullptr;
  ASSERT_EQ(b.book->CreatePage(&o, 0, QVT_FORWARD, &page), 0);
  std::vector<uint32_t> pixels(200 * 200, 0xFFFFFFFFu);
  QV_BITMAP bitmap{200, 200, QV_PIXEL_ARGB32, 800, 96, pixels.data()};
  QV_RENDER_INFO info{1, &bitmap, nullptr, 0, 1.0, 0};
  QVT_SetGBToBig5(1);
  ASSERT_EQ(page->Render(&info, nullptr), 0);
  EXPECT_EQ(PageText(page), L"汉语书\nLatin text only\n");  // the file's text
  EXPECT_EQ(page->GetText(), page->GetText());
  size_t inked = 0;
  for (uint32_t px : pixels) inked += px != 0xFFFFFFFFu;
  if (QVTFontEngine::GetDefaultFontName(134) != nullptr) {
    EXPECT_GT(inked, 50u);
    EXPECT_FALSE(page->HasMissingGlyphs());
  }
  QV_RENDER_INFO none{1, nullptr, nullptr, 0, 1.0, 0};
  EXPECT_EQ(page->Render(&none, nullptr), 8);
  b.book->DestroyPage(page);
  // A family that draws nothing: only ideographs raise the flag.
  for (const auto& [text, missing] : std::vector<std::pair<std::string, bool>>{{"Latin only", false}, {"汉a", true}}) {
    MemBook m(text);
    m.book->SetBodyFontFamily(L"NoSuchFamily", 134);
    ASSERT_EQ(m.book->CreatePage(&o, 0, QVT_FORWARD, &page), 0);
    QVT_SetBackupFont(L"NoSuchFamily");
    auto* engine = QVTFontEngine::Get();
    (void)engine;
    page->Render(&info, nullptr);
    if (QVTFontEngine::GetDefaultFontName(134) == nullptr) {
      EXPECT_EQ(page->HasMissingGlyphs(), missing);
    }
    m.book->DestroyPage(page);
  }
}

// A line in a script neither of the reader's fonts has is drawn in the
// installed face of that script, where it was laid out.
TEST_F(TxtTest, ScriptsTheReadersFontsLackStillDraw) {
  const wchar_t kSerif[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  if (!std::filesystem::exists(kSerif) ||
      !std::filesystem::exists("/usr/share/fonts/truetype/noto/NotoSerifDevanagari-Regular.ttf"))
    GTEST_SKIP() << "no fonts";
  // The defaults go back after the test: the later tests lay out in them.
  std::map<int32_t, std::wstring> before;
  for (int32_t charset : {0, 134})
    if (const wchar_t* name = QVTFontEngine::GetDefaultFontName(charset)) before[charset] = name;
  ASSERT_TRUE(QVT_RegisterFont(L"Serif Only", kSerif));
  QVT_SetDefaultFont(L"Serif Only", 0);
  QVT_SetDefaultFont(L"Serif Only", 134);
  for (const char* text : {"नमस्ते दुनिया", "ภาษาไทย", "Ελληνικά και Ъ", "ሰላም ለዓለም"}) {
    SCOPED_TRACE(text);
    MemBook b(text);
    b.book->SetBodyFontFamily(L"Serif Only", 0);
    b.book->SetBodyFontFamily(L"Serif Only", 134);
    QVT_PARSER_OPTION o = Option(300, 100);
    IQVTPage* page = nullptr;
    ASSERT_EQ(b.book->CreatePage(&o, 0, QVT_FORWARD, &page), 0);
    std::vector<uint32_t> pixels(300 * 100, 0xFFFFFFFFu);
    QV_BITMAP bitmap{300, 100, QV_PIXEL_ARGB32, 1200, 96, pixels.data()};
    QV_RENDER_INFO info{1, &bitmap, nullptr, 0, 1.0, 0};
    ASSERT_EQ(page->Render(&info, nullptr), 0);
    // Ink across the line, not only at its start.
    size_t left = 0, right = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 300; ++x)
        if (pixels[static_cast<size_t>(y) * 300 + x] != 0xFFFFFFFFu) (x < 60 ? left : right) += 1;
    EXPECT_GT(left, 20u);
    EXPECT_GT(right, 20u);
    b.book->DestroyPage(page);
  }
  QVT_UnregisterFont(L"Serif Only");
  for (const auto& [charset, name] : before) QVT_SetDefaultFont(name.c_str(), charset);
}

// Forward and backward stepping over a book, each page beginning where the
// last ended; the joined texts are the file's.
void StepBook(QVTBook* book, const QVT_PARSER_OPTION& o, std::wstring* joined, int* pages) {
  const uint32_t length = book->GetFileSize();
  uint32_t offset = 0;
  *pages = 0;
  while (offset < length) {
    IQVTPage* page = nullptr;
    ASSERT_EQ(book->CreatePage(&o, offset, QVT_FORWARD, &page), 0) << offset;
    EXPECT_EQ(page->GetBeginOffset(), offset);
    uint32_t next = 0;
    ASSERT_EQ(book->GetNextPageOffset(&o, offset, &next), 0) << offset;
    EXPECT_EQ(next, page->GetBeginOffset() + page->GetByteLength()) << offset;
    const wchar_t* t = page->GetText();
    ASSERT_NE(t, nullptr);
    joined->append(t, page->GetByteLength() ? std::wcslen(t) : 0);
    book->DestroyPage(page);
    ASSERT_GT(next, offset);
    offset = next;
    if (++*pages > 100000) FAIL();
  }
  uint32_t end = length;
  int back = 0;
  while (end > 0) {
    IQVTPage* page = nullptr;
    ASSERT_EQ(book->CreatePage(&o, end, QVT_BACKWARD, &page), 0) << end;
    EXPECT_EQ(page->GetBeginOffset() + page->GetByteLength(), end);
    ASSERT_LT(page->GetBeginOffset(), end);
    end = page->GetBeginOffset();
    book->DestroyPage(page);
    if (++back > 100000) FAIL();
  }
}

// The whole decoding, or "?" when iconv stops before the end.
std::wstring IconvDecode(const std::string& bytes, const char* charset) {
  iconv_t cd = iconv_open("WCHAR_T", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return L"?";
  std::vector<wchar_t> out(bytes.size() + 1);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size(), outLeft = out.size() * sizeof(wchar_t);
  char* o = reinterpret_cast<char*>(out.data());
  const size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1) || inLeft != 0) return L"?";
  return std::wstring(out.data(), (out.size() * sizeof(wchar_t) - outLeft) / sizeof(wchar_t));
}

const char* CharsetOf(int32_t code) {
  switch (code) {
    case KE_UTF8: return "UTF-8";
    case KE_GB18030: return "GB18030";
    case KE_BIG5: return "BIG5";
    case KE_SHIFT_JIS: return "SHIFT_JIS";
    case KE_UTF16LE: return "UTF-16LE";
    case KE_UTF16BE: return "UTF-16BE";
    case KE_UCS4LE: return "UCS-4LE";
    case KE_LATIN1: return "ISO-8859-1";
    default: return nullptr;
  }
}

TEST_F(TxtTest, GeneratedBookSteps) {
  MemBook b(GeneratedBook(4, 20));
  std::wstring joined;
  int pages = 0;
  StepBook(b.book.get(), Option(), &joined, &pages);
  EXPECT_GT(pages, 5);
  EXPECT_TRUE(joined == IconvDecode(b.data, "UTF-8")) << joined.size();
}

TEST_F(TxtTest, CorpusSamplesStep) {
  const std::filesystem::path dir = std::filesystem::path(SORVEL_CORPUS) / "txt";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus";
  int books = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MemBook b(bytes);
    SCOPED_TRACE(entry.path().filename().string());
    ASSERT_EQ(b.prepared, 0);
    if (bytes.empty()) continue;
    std::wstring joined;
    int pages = 0;
    StepBook(b.book.get(), Option(), &joined, &pages);
    if (const char* cs = CharsetOf(b.book->GetEncoding())) {
      std::wstring want = IconvDecode(bytes, cs);
      // Bytes iconv cannot decode become '?' in the engine: compare clean files.
      if (want != L"?") {
        EXPECT_TRUE(joined == want) << joined.size() << " " << want.size();
      }
    }
    ++books;
  }
  EXPECT_GT(books, 0);
}

}  // namespace

#include <gtest/gtest.h>
#include <iconv.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/KernelEncoding.h"
#include "Engine/Txt/Header/IQVTBook.h"
#include "Engine/Txt/Header/QVTEngine.h"
#include "Engine/Kernel/Lang/Header/WordSegment.h"
#include "Engine/Txt/QVTBook.h"
#include "Engine/Txt/QVTPage.h"

namespace {

struct Book {
  explicit Book(const std::string& bytes, int32_t block = 2000, bool prepare = true) : data(bytes) {
    book = std::make_unique<QVTBook>(CreateMemoryStream(data.data(), static_cast<int64_t>(data.size()),
                                                        static_cast<int64_t>(data.size())));
    if (prepare) prepared = book->PrepareContent(block);
  }
  std::string data;
  std::unique_ptr<QVTBook> book;
  int32_t prepared = -1;
};

std::string Convert(const std::string& bytes, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  std::string out(bytes.size() * 4 + 8, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size(), outLeft = out.size();
  char* o = out.data();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

std::string Encode(const std::wstring& text, const char* charset) {
  return Convert(std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t)),
                 charset, "WCHAR_T");
}

std::wstring Decode(const std::string& bytes, const char* charset) {
  const std::string w = Convert(bytes, "WCHAR_T", charset);
  return std::wstring(reinterpret_cast<const wchar_t*>(w.data()), w.size() / sizeof(wchar_t));
}

std::vector<uint32_t> Find(IQVTBook* book, uint32_t from, const wchar_t* text, int32_t maximum = 1000,
                           int32_t* rc = nullptr) {
  uint32_t* results = nullptr;
  int32_t count = -1;
  const int32_t r = book->FindText(from, text, maximum, &results, &count);
  if (rc != nullptr) *rc = r;
  std::vector<uint32_t> out;
  if (r == 0 && results != nullptr) out.assign(results, results + 2 * count);
  if (r == 0 && count == 0) {
    EXPECT_EQ(results, nullptr);
  }
  book->FreeFindResults(results);
  return out;
}

struct Snippet {
  int32_t rc = -1;
  std::wstring text;
  int32_t start = -1, end = -1;
};

Snippet SnippetAt(IQVTBook* book, uint32_t offset, const wchar_t* text, const wchar_t* ellipsis,
                  uint32_t length) {
  Snippet s;
  const size_t el = ellipsis ? std::wcslen(ellipsis) : 0;
  const size_t capacity = length + 2 * el + 1;
  // Room beyond the capacity shows any write past it.
  std::vector<wchar_t> buffer(capacity + 16, L'#');
  s.rc = book->GetFoundTextSnippet(offset, text, ellipsis, length, buffer.data(), &s.start, &s.end);
  for (size_t i = capacity; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], L'#') << "past the capacity";
  if (s.rc == 0) s.text = buffer.data();
  return s;
}

std::vector<uint32_t> Toc(IQVTBook* book, int32_t* rc = nullptr) {
  uint32_t* offsets = nullptr;
  int32_t count = -1;
  const int32_t r = book->BuildToc(&offsets, &count);
  if (rc != nullptr) *rc = r;
  std::vector<uint32_t> out;
  if (r == 0 && offsets != nullptr) out.assign(offsets, offsets + count);
  book->FreeToc(offsets);
  return out;
}

std::wstring Title(IQVTBook* book, uint32_t offset) {
  wchar_t buffer[51];
  if (book->GetTocTitle(offset, buffer) != 0) return L"?";
  return buffer;
}

std::string Chinese(int lines) {
  std::string out;
  for (int i = 0; i < lines; ++i) out += "天色渐晚，城里的灯火一盏盏亮了起来，远处传来钟声。\n";
  return out;
}

TEST(TxtFind, MatchesAndLimits) {
  Book abab("abab"), aaa("aaa");
  ASSERT_EQ(abab.prepared, 0);
  EXPECT_EQ(Find(abab.book.get(), 0, L"ab"), (std::vector<uint32_t>{0, 2, 2, 4}));
  EXPECT_EQ(Find(abab.book.get(), 0, L"ab", 1), (std::vector<uint32_t>{0, 2}));
  // The character at the from offset never starts a match.
  EXPECT_EQ(Find(abab.book.get(), 1, L"ab"), (std::vector<uint32_t>{2, 4}));
  EXPECT_EQ(Find(abab.book.get(), 2, L"ab"), (std::vector<uint32_t>{}));
  EXPECT_EQ(Find(abab.book.get(), 0, L"AB"), (std::vector<uint32_t>{}));
  EXPECT_EQ(Find(aaa.book.get(), 0, L"aa"), (std::vector<uint32_t>{0, 2}));
}

TEST(TxtFind, AcrossReadsAndFromLaterBlocks) {
  // Matches straddling the first read's end, and more far after it.
  std::string text(32765, 'x');
  text += "needle";
  for (int i = 0; i < 5; ++i) text += std::string(20000, 'y') + "needle";
  Book b(text, 100);
  ASSERT_EQ(b.prepared, 0);
  std::vector<uint32_t> want;
  for (size_t at = text.find("needle"); at != std::string::npos; at = text.find("needle", at + 1)) {
    want.push_back(static_cast<uint32_t>(at));
    want.push_back(static_cast<uint32_t>(at + 6));
  }
  ASSERT_EQ(want.size(), 12u);
  EXPECT_EQ(Find(b.book.get(), 0, L"needle"), want);
  // From inside the third match: the later ones only, whatever the block.
  for (uint32_t from : {want[4], want[4] + 1, want[4] - 1, want[5] + 3000u}) {
    std::vector<uint32_t> got = Find(b.book.get(), from, L"needle");
    std::vector<uint32_t> later;
    for (size_t i = 0; i < want.size(); i += 2) {
      if (want[i] > from) later.insert(later.end(), {want[i], want[i + 1]});
    }
    EXPECT_EQ(got, later) << from;
  }
}

TEST(TxtFind, MultibyteBoundaries) {
  // 啊啊 is B0 A1 B0 A1 in GB18030; its middle bytes spell the left quote.
  const std::string quote = Encode(L"\u201C", "GB18030");
  ASSERT_EQ(quote, "\xA1\xB0");
  const std::string text = Convert(Chinese(20) + "啊啊“啊", "GB18030", "UTF-8");
  Book b(text);
  ASSERT_EQ(b.prepared, 0);
  ASSERT_EQ(b.book->GetEncoding(), KE_GB18030);
  const uint32_t at = static_cast<uint32_t>(text.size() - 4);
  EXPECT_EQ(Find(b.book.get(), 0, L"\u201C"), (std::vector<uint32_t>{at, at + 2}));
  EXPECT_EQ(Find(b.book.get(), 0, L"啊“"), (std::vector<uint32_t>{at - 2, at + 2}));

  const std::string big5 = Convert("天色漸晚，城裡的燈火一盞盞亮了起來，遠處傳來鐘聲。\n天色漸晚，城裡的燈火一盞盞亮了起來。\n",
                                   "BIG5", "UTF-8");
  Book t(big5 + big5 + big5);
  ASSERT_EQ(t.prepared, 0);
  ASSERT_EQ(t.book->GetEncoding(), KE_BIG5);
  EXPECT_EQ(Find(t.book.get(), 0, L"燈火").size(), 12u);
  int32_t rc = -1;
  Find(t.book.get(), 0, L"灯", 10, &rc);  // simplified: not in Big5
  EXPECT_EQ(rc, 3005);
  EXPECT_EQ(SnippetAt(t.book.get(), 0, L"灯", nullptr, 10).rc, 3005);
}

TEST(TxtFind, ReadEndsInsideACharacter) {
  // A GB18030 lead byte as the last byte of the first 32,768-byte read: its
  // trail byte 'a' opens the next read and is no match of "a".
  const std::string han = Convert(Chinese(1), "GB18030", "UTF-8");
  std::string text;
  while (text.size() + han.size() < 32767) text += han;
  text += std::string(32767 - text.size(), 'x');
  text += "\x81" "a" "\xB0\xA1" "a";
  Book b(text);
  ASSERT_EQ(b.prepared, 0);
  ASSERT_EQ(b.book->GetEncoding(), KE_GB18030);
  const uint32_t last = static_cast<uint32_t>(text.size() - 1);
  EXPECT_EQ(Find(b.book.get(), 0, L"a"), (std::vector<uint32_t>{last, last + 1}));

  // From an offset more than a read past its block's start (blocks of 30,000
  // characters): the walk to it crosses a read end inside a character.
  // Chinese prose first: one character repeated alone reads as Korean as
  // well (B0 A1 is also 가), and the detector takes it for that.
  std::string prose = Chinese(8);
  std::erase(prose, '\n');
  std::string wide = Convert(prose, "GB18030", "UTF-8");  // two bytes a character
  const uint32_t start = static_cast<uint32_t>(wide.size());
  wide += "x";
  while (wide.size() < 70000) wide += "\xB0\xA1";
  Book w(wide, 30000);
  ASSERT_EQ(w.prepared, 0);
  ASSERT_EQ(w.book->GetEncoding(), KE_GB18030);
  const std::vector<uint32_t> got = Find(w.book.get(), start + 33001, L"啊", 100000);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0], start + 33003u);
  EXPECT_EQ(got.size() / 2, (wide.size() - start - 33003) / 2);
}

// A four-byte GB18030 character cut short by the end of the file cannot be
// stepped over: a match inside it is not reached, and the search ends
// rather than spinning on it; matches before it are found.
TEST(TxtFind, CutCharacterAtTheEndEndsTheSearch) {
  const std::string head = Convert(Chinese(20) + "a", "GB18030", "UTF-8");
  Book b(head + "\x81\x30" "a");
  ASSERT_EQ(b.prepared, 0);
  ASSERT_EQ(b.book->GetEncoding(), KE_GB18030);
  const uint32_t at = static_cast<uint32_t>(head.size() - 1);
  int32_t rc = -1;
  EXPECT_EQ(Find(b.book.get(), 0, L"a", 1000, &rc), (std::vector<uint32_t>{at, at + 1}));
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(Find(b.book.get(), at + 1, L"a", 1000, &rc), std::vector<uint32_t>{});
  EXPECT_EQ(rc, 0);
}

TEST(TxtFind, ArgumentChecksInOrder) {
  Book b("abab abab");
  Book unprepared("abab", 2000, false);
  QVTBook noStream(static_cast<IQvStream*>(nullptr));
  uint32_t* r = nullptr;
  int32_t n = 0;
  const std::wstring tooLong(100, L'a');
  struct Case {
    IQVTBook* book;
    const wchar_t* text;
    uint32_t** results;
    int32_t maximum;
    int32_t* count;
    int32_t want;
  } cases[] = {
      {&noStream, nullptr, nullptr, 0, nullptr, 8},
      {unprepared.book.get(), nullptr, nullptr, 0, nullptr, 3002},
      {b.book.get(), nullptr, nullptr, 0, nullptr, 5},
      {b.book.get(), L"", nullptr, 0, nullptr, 5},
      {b.book.get(), L"ab", nullptr, 0, nullptr, 8},
      {b.book.get(), L"ab", &r, 0, nullptr, 5},
      {b.book.get(), L"ab", &r, 1, nullptr, 8},
      {b.book.get(), tooLong.c_str(), &r, 1, &n, 3006},
      {b.book.get(), L"abab abab!", &r, 1, &n, 3006},  // more characters than bytes
      {b.book.get(), L"abab abab", &r, 1, &n, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.book->FindText(0, c.text, c.maximum, c.results, c.count), c.want)
        << c.want;
  }
  b.book->FreeFindResults(r);
}

TEST(TxtSnippet, ContextAndEllipses) {
  const std::string text =
      "first line\nThe quick brown fox jumps over the lazy dog and keeps running far away\nlast\n";
  Book b(text);
  ASSERT_EQ(b.prepared, 0);
  auto at = [&](const char* w) { return static_cast<uint32_t>(text.find(w)); };
  struct Case {
    const char* word;
    const wchar_t* ellipsis;
    uint32_t length;
    const wchar_t* snippet;
    int32_t start, end;
  } cases[] = {
      // At the line start: no leading ellipsis; the line goes on: trailing.
      {"quick", L"…", 20, L"The quick brown fox …", 4, 9},
      {"lazy", L"…", 20, L"…ver the lazy dog and…", 9, 13},
      {"lazy", nullptr, 20, L"ver the lazy dog and", 8, 12},
      // The line ends within the snippet.
      {"away", L"…", 20, L"…ing far away", 9, 13},
      {"first", L"...", 30, L"first line", 0, 5},
      // The text fills the snippet.
      {"quick brown", L"…", 5, L"…quick…", 1, 6},
  };
  for (const Case& c : cases) {
    const std::wstring word(c.word, c.word + std::strlen(c.word));
    Snippet s = SnippetAt(b.book.get(), at(c.word), word.c_str(), c.ellipsis, c.length);
    EXPECT_EQ(s.rc, 0);
    EXPECT_TRUE(s.text == c.snippet) << c.word;
    EXPECT_EQ(s.start, c.start) << c.word;
    EXPECT_EQ(s.end, c.end) << c.word;
  }
  // The widest snippet stays within the capacity the caller allocates.
  std::string line(3000, 'w');
  line.replace(1500, 3, "key");
  Book wide(line);
  Snippet s = SnippetAt(wide.book.get(), 1500, L"key", L"[...]", 199);
  EXPECT_EQ(s.rc, 0);
  EXPECT_EQ(s.text.size(), 199u + 10u);
  EXPECT_EQ(s.text.substr(static_cast<size_t>(s.start), 3), L"key");
}

TEST(TxtSnippet, MultibyteContext) {
  const std::string utf8 = Chinese(3) + "他在第三章里说：灯火一盏盏亮了起来。\n";
  const std::string text = Convert(utf8, "GB18030", "UTF-8");
  Book b(text);
  ASSERT_EQ(b.book->GetEncoding(), KE_GB18030);
  std::vector<uint32_t> hits = Find(b.book.get(), 0, L"灯火");
  ASSERT_EQ(hits.size(), 8u);
  Snippet s = SnippetAt(b.book.get(), hits[6], L"灯火", L"…", 12);
  EXPECT_EQ(s.rc, 0);
  EXPECT_TRUE(s.text == L"…三章里说：灯火一盏盏亮了…") << s.text.size();
  EXPECT_EQ(s.text.substr(static_cast<size_t>(s.start), 2), L"灯火");
}

TEST(TxtSnippet, ArgumentChecksInOrder) {
  Book b("abab abab");
  Book unprepared("abab", 2000, false);
  QVTBook noStream(static_cast<IQvStream*>(nullptr));
  wchar_t buffer[256];
  int32_t s = 7, e = 7;
  const std::wstring tooLong(100, L'a');
  struct Case {
    IQVTBook* book;
    const wchar_t* text;
    wchar_t* buffer;
    uint32_t length;
    int32_t* start;
    int32_t* end;
    int32_t want;
  } cases[] = {
      {&noStream, nullptr, nullptr, 300, nullptr, nullptr, 8},
      {unprepared.book.get(), nullptr, nullptr, 300, nullptr, nullptr, 3002},
      {b.book.get(), nullptr, nullptr, 300, nullptr, nullptr, 5},
      {b.book.get(), L"", nullptr, 300, nullptr, nullptr, 5},
      {b.book.get(), L"ab", nullptr, 300, nullptr, nullptr, 8},
      {b.book.get(), L"ab", buffer, 200, nullptr, nullptr, 3007},
      {b.book.get(), L"ab", buffer, 199, &s, nullptr, 8},
      {b.book.get(), tooLong.c_str(), buffer, 199, &s, &e, 3006},
      {b.book.get(), L"ab", buffer, 10, &s, &e, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.book->GetFoundTextSnippet(0, c.text, nullptr, c.length, c.buffer, c.start, c.end),
              c.want)
        << c.want;
  }
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 2);
}

TEST(TxtToc, HeadingKinds) {
  struct Case {
    const wchar_t* line;
    int32_t kind;
  } cases[] = {
      {L"第一章 风起", 1},   {L"第 12 回", 1},   {L"卷三 第五十二节", 1}, {L"\u3000卷三 第五十二节", 1},
      {L"他第一次来", 0},    {L"上卷", 2},       {L"下 部", 2},           {L"12章", 3},
      {L"一百回", 3},        {L"Chapter 7", 4},  {L"  CHAPTER one", 4},   {L"Chapters", 0},
      {L"「第二回」", 1},    {L"第十", 0},       {L"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyHeading(c.line), c.kind) << c.kind;
}

TEST(TxtToc, ScanChoosesTheCommonestPattern) {
  std::string text;
  std::vector<uint32_t> kind1, kind3;
  for (int i = 1; i <= 40; ++i) {
    kind1.push_back(static_cast<uint32_t>(text.size()));
    text += "第" + std::to_string(i) + "章 风起\r\n";
    text += Chinese(2);
    kind3.push_back(static_cast<uint32_t>(text.size()));
    text += "\n\n  " + std::to_string(i) + "节\n";
    kind3.back() += 2;
  }
  Book tie(text);
  ASSERT_EQ(tie.prepared, 0);
  EXPECT_EQ(Toc(tie.book.get()), kind3);
  Book more(text + "第四十一章\n");
  kind1.push_back(static_cast<uint32_t>(text.size()));
  EXPECT_EQ(Toc(more.book.get()), kind1);
  EXPECT_EQ(Title(more.book.get(), kind1[2]), L"第3章 风起");
  EXPECT_EQ(Title(more.book.get(), kind3[2]), L"3节");
}

TEST(TxtToc, LongLinesAndReadBoundaries) {
  // A heading of 50 characters counts, one of 51 does not.
  const std::string fifty = "第一章" + std::string(47, 'x');
  std::string text = Chinese(2) + fifty + "\n" + Chinese(2) + fifty + "y\n";
  // A heading across the first read's end.
  text += std::string(32760 - text.size(), 'z') + "\n";
  const uint32_t split = static_cast<uint32_t>(text.size());
  text += "第二章 夜\n";
  Book b(text);
  ASSERT_EQ(b.prepared, 0);
  EXPECT_EQ(Toc(b.book.get()),
            (std::vector<uint32_t>{static_cast<uint32_t>(Chinese(2).size()), split}));
  EXPECT_EQ(Title(b.book.get(), split), L"第二章 夜");
  EXPECT_EQ(Title(b.book.get(), static_cast<uint32_t>(Chinese(2).size())).size(), 50u);

  // One line of a megabyte, then headings.
  std::string big(1 << 20, 'q');
  std::vector<uint32_t> want;
  for (int i = 1; i <= 3; ++i) {
    big += "\n";
    want.push_back(static_cast<uint32_t>(big.size()));
    big += "Chapter " + std::to_string(i) + "\n" + std::string(100000, 'r');
  }
  Book huge(big, 100000);
  ASSERT_EQ(huge.prepared, 0);
  EXPECT_EQ(Toc(huge.book.get()), want);
}

TEST(TxtToc, TitlesAndChecks) {
  const std::string text = Chinese(1) + "  第三章 夜\r\n" + Chinese(1);
  Book b(text);
  const uint32_t at = static_cast<uint32_t>(Chinese(1).size());
  EXPECT_EQ(Title(b.book.get(), at), L"第三章 夜");
  EXPECT_EQ(Toc(b.book.get()), (std::vector<uint32_t>{at}));
  wchar_t buffer[51];
  EXPECT_EQ(b.book->GetTocTitle(at, nullptr), 5);
  EXPECT_EQ(b.book->GetTocTitle(static_cast<uint32_t>(text.size()), buffer), 5);
  EXPECT_EQ(Title(b.book.get(), static_cast<uint32_t>(text.size() - 1)), L"");

  uint32_t* offsets = nullptr;
  int32_t count = 0;
  EXPECT_EQ(b.book->BuildToc(nullptr, &count), 5);
  EXPECT_EQ(b.book->BuildToc(&offsets, nullptr), 5);
  Book empty("");
  EXPECT_EQ(empty.book->BuildToc(&offsets, &count), 3002);
  QVTBook noStream(static_cast<IQvStream*>(nullptr));
  EXPECT_EQ(noStream.BuildToc(&offsets, &count), 8);
  Book plain("no headings here\njust lines\n");
  int32_t rc = -1;
  EXPECT_TRUE(Toc(plain.book.get(), &rc).empty());
  EXPECT_EQ(rc, 0);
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

// A word of three letters from the middle of the text, or empty.
std::wstring PickWord(const std::wstring& text) {
  for (size_t i = text.size() / 3; i + 3 < text.size(); ++i) {
    bool ok = true;
    for (size_t k = 0; k < 3; ++k) {
      const wchar_t c = text[i + k];
      ok = ok && c > 0x40 && c != 0xFEFF && c != 0x3000 && !(c >= 0x2000 && c <= 0x206F);
    }
    if (ok) return text.substr(i, 3);
  }
  return std::wstring();
}

TEST(TxtFind, CorpusSamplesMatchADecodedSearch) {
  const std::filesystem::path dir = std::filesystem::path(SORVEL_CORPUS) / "txt";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus";
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) continue;
    Book b(bytes);
    SCOPED_TRACE(entry.path().filename().string());
    ASSERT_EQ(b.prepared, 0);
    const char* cs = CharsetOf(b.book->GetEncoding());
    if (cs == nullptr) continue;
    const std::wstring text = Decode(bytes, cs);
    if (Encode(text, cs) != bytes) continue;  // not clean in its encoding
    const std::wstring word = PickWord(text);
    if (word.empty()) continue;
    std::vector<uint32_t> want;
    uint64_t offset = 0;
    size_t last = 0;
    for (size_t at = text.find(word); at != std::wstring::npos; at = text.find(word, at + 3)) {
      offset += Encode(text.substr(last, at - last), cs).size();
      last = at;
      const uint64_t length = Encode(word, cs).size();
      want.push_back(static_cast<uint32_t>(offset));
      want.push_back(static_cast<uint32_t>(offset + length));
    }
    const std::vector<uint32_t> got = Find(b.book.get(), 0, word.c_str(), 1 << 30);
    EXPECT_EQ(got, want);
    for (size_t i = 0; i < got.size() && i < 40; i += 2) {
      Snippet s = SnippetAt(b.book.get(), got[i], word.c_str(), L"…", 40);
      EXPECT_EQ(s.rc, 0);
      EXPECT_EQ(s.text.substr(static_cast<size_t>(s.start), 3), word);
    }
    ++checked;
  }
  EXPECT_GT(checked, 3);
}

}  // namespace

namespace {

// A page laid by hand: lines of 10 x 20 cells, 30 apart, over a book of the
// same text (UTF-8, lines ended by LF).
struct HandPage {
  explicit HandPage(const std::vector<std::wstring>& lines) {
    std::wstring all;
    for (const std::wstring& l : lines) all += l + L"\n";
    bytes = Encode(all, "UTF-8");
    book = std::make_unique<Book>(bytes);
    page = std::make_unique<QVTPage>(book->book->Source(), &book->book->Context());
    uint32_t offset = 0;
    double y = 0;
    LG_SIMPLE_CHAR last{};
    for (const std::wstring& l : lines) {
      double x = 0;
      for (wchar_t c : l + L"\n") {
        LG_SIMPLE_CHAR it{};
        it.code = c;
        it.visible = c != L'\n' && c != L' ';
        it.size = 16;
        it.originX = x;
        it.originY = y + 16;
        it.boxX0 = x;
        it.boxX1 = c == L'\n' ? x : x + 10;
        it.boxY0 = y;
        it.boxY1 = y + 20;
        page->chars_.push_back(QVTPageChar{offset, it});
        offsets.push_back(offset);
        offset += static_cast<uint32_t>(Encode(std::wstring(1, c), "UTF-8").size());
        x = it.boxX1;
        last = it;
      }
      y += 30;
    }
    LG_SIMPLE_CHAR end = last;
    end.code = 0;
    end.visible = 0;
    end.boxX1 = end.boxX0 + 1;
    page->chars_.push_back(QVTPageChar{offset, end});
    offsets.push_back(offset);
  }
  // Centre of character column col on line row.
  static QV_POS At(int row, double col) { return QV_POS{col * 10 + 5, row * 30.0 + 10}; }
  std::string bytes;
  std::unique_ptr<Book> book;
  std::unique_ptr<QVTPage> page;
  std::vector<uint32_t> offsets;  // per record
};

// Words of two characters each.
int32_t PairWords(const char* utf8, int32_t* ends, int32_t capacity, int32_t* count) {
  int32_t chars = 0;
  for (const char* p = utf8; *p; ++p) chars += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
  *count = 0;
  for (int32_t e = 2; e < chars + 2 && *count < capacity; e += 2) ends[(*count)++] = std::min(e, chars);
  return *count > 0;
}
int32_t NoWords(const char*, int32_t*, int32_t, int32_t* count) {
  *count = 0;
  return 0;
}

struct Range {
  int32_t rc;
  uint32_t start, end;
  bool operator==(const Range& o) const {
    return rc == o.rc && (rc != 0 || (start == o.start && end == o.end));
  }
};
std::ostream& operator<<(std::ostream& os, const Range& r) {
  return os << r.rc << " [" << r.start << ", " << r.end << ")";
}

Range Hit(QVTPage* page, QV_POS p, int32_t mode) {
  Range r{0, 0, 0};
  r.rc = page->HitTestText(&p, mode, &r.start, &r.end);
  return r;
}
Range Drag(QVTPage* page, QV_POS a, QV_POS b, int32_t mode) {
  Range r{0, 0, 0};
  r.rc = page->GetRangeBetweenPointsEx(&a, &b, mode, &r.start, &r.end);
  return r;
}

class TxtPageQuery : public ::testing::Test {
 protected:
  void TearDown() override { SetWordSegmentCallback(nullptr); }
};

TEST_F(TxtPageQuery, HitTests) {
  SetWordSegmentCallback(PairWords);
  HandPage h({L"Hello, 世界很大。ok", L"second line"});
  const auto& o = h.offsets;
  QVTPage* p = h.page.get();
  struct Case {
    QV_POS point;
    int32_t mode;
    Range want;
  } cases[] = {
      {HandPage::At(0, 1), 1, {0, o[0], o[5]}},     // a Latin word
      {HandPage::At(0, 5), 1, {0, o[5], o[6]}},     // a comma
      {HandPage::At(0, 8), 1, {0, o[7], o[11]}},    // the Chinese run up to 。
      {HandPage::At(0, 8), 2, {0, o[7], o[9]}},     // its segmenter word 世界
      {HandPage::At(0, 9), 2, {0, o[9], o[11]}},    // 很大
      {HandPage::At(0, 12.4), 2, {0, o[12], o[14]}},  // Latin stays whole in mode 2
      {QV_POS{15, 25}, 1, {1, 0, 0}},               // the line gap
      {QV_POS{500, 10}, 1, {1, 0, 0}},              // right of the line
  };
  for (const Case& c : cases) EXPECT_EQ(Hit(p, c.point, c.mode), c.want) << c.point.x << "," << c.point.y;
  uint32_t s = 0;
  QV_POS pt = HandPage::At(0, 1);
  EXPECT_EQ(p->HitTestChar(&pt, &s, nullptr), 5);
  EXPECT_EQ(p->ExpandToWord(o[20], o[7], o[11], &s, &s), 6);
}

TEST_F(TxtPageQuery, Selections) {
  SetWordSegmentCallback(PairWords);
  HandPage h({L"abcdefgh", L"ijklmnop", L"世界很大世界"});
  const auto& o = h.offsets;  // line 0: 0-8 (LF 8), line 1: 9-17, line 2: 18-24
  QVTPage* p = h.page.get();
  struct Case {
    QV_POS a, b;
    int32_t mode;
    Range want;
  } cases[] = {
      // From the middle of line 0 to the middle of line 1, either way round.
      {{42, 10}, {42, 40}, 1, {0, o[4], o[13]}},
      {{42, 40}, {42, 10}, 1, {0, o[4], o[13]}},
      // Type 1 takes a character once the point passes its centre; type 2
      // once it passes its edge.
      {{44, 10}, {46, 40}, 1, {0, o[4], o[14]}},
      {{44, 10}, {46, 40}, 2, {0, o[4], o[14]}},
      {{46, 10}, {44, 40}, 1, {0, o[5], o[13]}},
      {{46, 10}, {44, 40}, 2, {0, o[4], o[14]}},
      // One line, points either way.
      {{62, 10}, {12, 10}, 1, {0, o[1], o[6]}},
      // Mode 3 widens to whole words: the Latin word ends, and the Chinese
      // word of the segmenter (很大).
      {{12, 10}, {52, 40}, 3, {0, o[0], o[17]}},
      {{12, 40}, {22, 70}, 3, {0, o[9], o[22]}},
      {{5, 500}, {50, 500}, 1, {1, 0, 0}},  // below the text
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Drag(p, c.a, c.b, c.mode), c.want) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
  }
  EXPECT_EQ(Drag(p, {12, 40}, {22, 70}, 2), (Range{0, o[10], o[21]}));
  SetWordSegmentCallback(NoWords);
  EXPECT_EQ(Drag(p, {12, 40}, {22, 70}, 3), (Range{0, o[9], o[21]}));
}

TEST_F(TxtPageQuery, RectsOverLines) {
  HandPage h({L"abcd", L"efgh", L"ijkl"});
  const auto& o = h.offsets;
  QV_BOX* rects = nullptr;
  int32_t count = 0;
  ASSERT_EQ(h.page->GetTextRects(o[1], o[12], &rects, &count), 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(rects[0].x0, 10);
  EXPECT_EQ(rects[0].x1, 40);
  EXPECT_EQ(rects[1].x0, 0);
  EXPECT_EQ(rects[1].y0, 30);
  EXPECT_EQ(rects[2].x1, 20);
  EXPECT_EQ(rects[2].y1, 80);
  std::free(rects);
  EXPECT_EQ(h.page->GetTextRects(o[3], o[3], &rects, &count), 5);
  EXPECT_EQ(h.page->GetTextRects(o.back() + 1, o.back() + 5, &rects, &count), 5);
}

TEST_F(TxtPageQuery, Iterator) {
  HandPage h({L"ab  c", L"de"});
  IQVTTextIterator* it = h.page->CreateTextIterator();
  QVT_CHAR_INFO info{};
  EXPECT_EQ(it->GetCurrentChar(&info), 1);
  std::wstring seen;
  while (it->MoveNext()) {
    ASSERT_EQ(it->GetCurrentChar(&info), 0);
    seen.push_back(info.code ? static_cast<wchar_t>(info.code) : L'$');
  }
  // One blank after a word is visited, and the end marker.
  EXPECT_TRUE(seen == L"ab c\nde\n") << seen.size();
  EXPECT_EQ(it->MoveToNextLine(), 0);
  EXPECT_EQ(it->MoveToPrevLine(), 1);
  ASSERT_EQ(it->GetCurrentChar(&info), 0);
  EXPECT_EQ(info.code, static_cast<uint32_t>(L' '));  // x0 20, as the LF below
  EXPECT_EQ(it->MoveToNextLine(), 1);
  ASSERT_EQ(it->GetCurrentChar(&info), 0);
  EXPECT_EQ(info.code, static_cast<uint32_t>(L'\n'));
  EXPECT_EQ(it->MoveToNextLine(), 0);
  h.page->DestroyTextIterator(it);
}

}  // namespace

namespace {

class TxtCorpusPages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { QVT_Initialize(L"" SORVEL_BINARY_DIR "/"); }
  static void TearDownTestSuite() { QVT_Destroy(); }
};

// A hit at the centre of every character box of each sample's first page
// answers a range holding that character.
TEST_F(TxtCorpusPages, HitsAtBoxCentres) {
  const std::filesystem::path dir = std::filesystem::path(SORVEL_CORPUS) / "txt";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus";
  int pages = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) continue;
    Book b(bytes);
    SCOPED_TRACE(entry.path().filename().string());
    ASSERT_EQ(b.prepared, 0);
    const char* cs = CharsetOf(b.book->GetEncoding());
    if (cs == nullptr || Encode(Decode(bytes, cs), cs) != bytes) continue;
    b.book->SetBodyFontSize(16);
    b.book->SetLineGap(1.2);
    const QVT_PARSER_OPTION option{QV_BOX(0, 0, 400, 600), 0, 96, false};
    IQVTPage* page = nullptr;
    if (b.book->CreatePage(&option, 0, QVT_FORWARD, &page) != 0 || page == nullptr) continue;
    auto* p = static_cast<QVTPage*>(page);
    for (size_t i = 0; i + 1 < p->chars_.size(); ++i) {
      const LG_SIMPLE_CHAR& c = p->chars_[i].item;
      if (std::fabs(c.boxX1 - c.boxX0) < 0.01 || std::fabs(c.boxY1 - c.boxY0) < 0.01) continue;
      const QV_POS centre{(c.boxX0 + c.boxX1) / 2, (c.boxY0 + c.boxY1) / 2};
      uint32_t s = 0, e = 0;
      ASSERT_EQ(p->HitTestChar(&centre, &s, &e), 0) << i;
      EXPECT_LE(s, p->chars_[i].offset) << i;
      if (!c.inserted) {
        EXPECT_GT(e, p->chars_[i].offset) << i;
      }
    }
    b.book->DestroyPage(page);
    ++pages;
  }
  EXPECT_GT(pages, 3);
}

// In vertical writing the page turns the layout's lines into columns from
// right to left: hit tests, selections, rectangles and the iterator speak
// page coordinates, where the glyphs are drawn.
TEST_F(TxtCorpusPages, VerticalPageInPageCoordinates) {
  Book b(Chinese(12));
  ASSERT_EQ(b.prepared, 0);
  b.book->SetBodyFontSize(20);
  b.book->SetLineGap(1.2);
  b.book->SetLayoutSwitch(1);
  const QVT_PARSER_OPTION option{QV_BOX(0, 0, 400, 300), 0, 96, false};
  IQVTPage* page = nullptr;
  ASSERT_EQ(b.book->CreatePage(&option, 0, QVT_FORWARD, &page), 0);
  IQVTTextIterator* it = page->CreateTextIterator();
  std::vector<QVT_CHAR_INFO> cells;
  while (it->MoveNext()) {
    QVT_CHAR_INFO c{};
    ASSERT_EQ(it->GetCurrentChar(&c), 0);
    if (c.code > 0x7F && c.x1 - c.x0 > 1 && c.y1 - c.y0 > 1) cells.push_back(c);
  }
  page->DestroyTextIterator(it);
  ASSERT_GT(cells.size(), 40u);
  // The first column stands at the right edge, read downwards; the next one
  // stands left of it.
  EXPECT_GT(cells[0].x0, 300);
  EXPECT_LT(cells[0].y0, 20);
  EXPECT_GT(cells[1].y0, cells[0].y0);
  EXPECT_DOUBLE_EQ(cells[1].x0, cells[0].x0);
  size_t next = 1;
  while (next < cells.size() && cells[next].x0 == cells[0].x0) ++next;
  ASSERT_LT(next, cells.size());
  EXPECT_LT(cells[next].x1, cells[0].x1);
  for (const QVT_CHAR_INFO& c : cells) {
    EXPECT_TRUE(c.x0 >= -1 && c.x1 <= 401 && c.y0 >= -1 && c.y1 <= 301) << c.offset;
    const QV_POS centre{(c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2};
    uint32_t s = 0, e = 0;
    ASSERT_EQ(page->HitTestChar(&centre, &s, &e), 0) << c.offset;
    EXPECT_LE(s, c.offset);
    EXPECT_GT(e, c.offset);
  }
  // Down the first column from its first to its fourth character.
  const QV_POS top{(cells[0].x0 + cells[0].x1) / 2, cells[0].y0 + 1};
  const QV_POS fourth{(cells[3].x0 + cells[3].x1) / 2, cells[3].y1 - 1};
  uint32_t s = 0, e = 0;
  ASSERT_EQ(page->GetRangeBetweenPointsEx(&top, &fourth, 2, &s, &e), 0);
  EXPECT_EQ(s, cells[0].offset);
  EXPECT_EQ(e, cells[3].offset + 3);
  // One rectangle over the column: tall and narrow.
  QV_BOX* rects = nullptr;
  int32_t count = 0;
  ASSERT_EQ(page->GetTextRects(cells[0].offset, cells[3].offset + 3, &rects, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_NEAR(rects[0].x0, cells[0].x0, 1e-9);
  EXPECT_NEAR(rects[0].y0, cells[0].y0, 1e-9);
  EXPECT_NEAR(rects[0].y1, cells[3].y1, 1e-9);
  EXPECT_GT(rects[0].y1 - rects[0].y0, 3 * (rects[0].x1 - rects[0].x0));
  std::free(rects);
  // The glyphs are drawn inside the cells.
  std::vector<uint32_t> pixels(400 * 300, 0xFFFFFFFFu);
  QV_BITMAP bitmap{400, 300, QV_PIXEL_ARGB32, 1600, 96, pixels.data()};
  QV_RENDER_INFO info{1, &bitmap, nullptr, 0, 1.0, 0};
  ASSERT_EQ(page->Render(&info, nullptr), 0);
  size_t inked = 0, inside = 0;
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 400; ++x) {
      if (pixels[static_cast<size_t>(y) * 400 + static_cast<size_t>(x)] == 0xFFFFFFFFu) continue;
      ++inked;
      for (const QVT_CHAR_INFO& c : cells) {
        if (x >= c.x0 - 2 && x <= c.x1 + 2 && y >= c.y0 - 2 && y <= c.y1 + 2) {
          ++inside;
          break;
        }
      }
    }
  }
  if (inked > 0) {
    EXPECT_GT(inside, inked * 9 / 10);
  }
  b.book->DestroyPage(page);
}

}  // namespace

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <cwchar>
#include <cwctype>
#include <iostream>
#include <string>
#include <vector>

#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/Html/QVEHTMLParseTestUtil.h"
#include "Engine/Epub/Html/QVEHTMLStructureTestUtil.h"
#include "Engine/Kernel/Lang/Header/WordSegment.h"
#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"
#include "Engine/Epub/Html/Header/QVEHTMLTextContent.h"

using namespace structure_test;

namespace {

const QVEHTMLNodeStyle kNoStyle;

void Paragraph(QVEHTMLStructureFrag& frag, const wchar_t* text) {
  frag.AppendPiece(Boundary(), 0);
  if (text) frag.AppendPiece(Text(frag, text), 0);
}

std::vector<QV_FLOWPOSITION> Find(const QVEHTMLStructureFrag& frag, QV_FLOWPOSITION from,
                                  const wchar_t* pattern, int maxCount = -1,
                                  int32_t* code = nullptr) {
  QV_FLOWPOSITION* results = nullptr;
  int count = -1;
  const int32_t rc = frag.FindText(from, pattern, maxCount, &results, &count);
  if (code) *code = rc;
  std::vector<QV_FLOWPOSITION> out;
  if (rc == 0) {
    EXPECT_EQ(results == nullptr, count == 0);
    out.assign(results, results + 2 * count);
  }
  std::free(results);
  return out;
}

TEST(SearchTest, FindTextMatchesCaseInsensitivelyWithoutOverlap) {
  QVEHTMLStructureFrag frag;
  Paragraph(frag, L"Call me Ishmael. ISHMAEL is aaa here.");
  Paragraph(frag, L"ishmael again");
  const auto all = Find(frag, Pos(0, 0, 0), L"IshMael");
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[0], Pos(0, 0, 8));
  EXPECT_EQ(all[1], Pos(0, 0, 15));
  EXPECT_EQ(all[2], Pos(0, 0, 17));
  EXPECT_EQ(all[4], Pos(0, 1, 0));
  EXPECT_EQ(all[5], Pos(0, 1, 7));
  // From inside the paragraph: the earlier match is skipped, not the later.
  const auto later = Find(frag, Pos(0, 0, 9), L"ishmael");
  ASSERT_EQ(later.size(), 4u);
  EXPECT_EQ(later[0], Pos(0, 0, 17));
  // "aa" in "aaa": one match.
  EXPECT_EQ(Find(frag, Pos(0, 0, 0), L"aa").size(), 2u);
  // Limits: one, none given (stops after the first paragraph searched, one
  // match at most), and negative for all.
  EXPECT_EQ(Find(frag, Pos(0, 0, 0), L"ishmael", 1).size(), 2u);
  EXPECT_EQ(Find(frag, Pos(0, 0, 0), L"ishmael", 0).size(), 2u);
  EXPECT_EQ(Find(frag, Pos(0, 0, 0), L"again", 0).size(), 0u);
  EXPECT_EQ(Find(frag, Pos(0, 0, 0), L"ishmael", -5).size(), 6u);
  EXPECT_EQ(Find(frag, Pos(0, 0, 0), L"ishmael", 0x7fffffff).size(), 6u);
  EXPECT_TRUE(Find(frag, Pos(0, 0, 0), L"whale").empty());
}

TEST(SearchTest, FindTextArguments) {
  QVEHTMLStructureFrag frag;
  Paragraph(frag, L"text");
  QV_FLOWPOSITION* results = nullptr;
  int count = 0;
  struct Case {
    QV_FLOWPOSITION from;
    const wchar_t* pattern;
    bool outputs;
  } cases[] = {
      {Pos(1, 0, 0), L"t", true},   // another chapter
      {Pos(0, 1, 0), L"t", true},   // past the last paragraph
      {Pos(0, -1, 0), L"t", true},  // negative paragraph
      {Pos(0, 0, 0), L"", true},
      {Pos(0, 0, 0), nullptr, true},
      {Pos(0, 0, 0), L"t", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frag.FindText(c.from, c.pattern, 1, c.outputs ? &results : nullptr, &count), 5);
  }
  EXPECT_EQ(frag.FindText(Pos(0, 0, 0), L"t", 1, &results, nullptr), 5);
}

TEST(SearchTest, BreaksRubyObjectsAndGalleries) {
  QVEHTMLStructureFrag frag;
  // 0: one, break, two.
  Paragraph(frag, L"one");
  frag.AppendPiece(Break(), 0);
  frag.AppendPiece(Text(frag, L"two"), 0);
  // 1: a ruby group (base searched, annotation not), then text.
  frag.AppendPiece(Boundary(), 0);
  frag.AppendPiece(Text(frag, L"x"), 0);
  frag.AppendPiece(Text(frag, L"kan"), 1);
  frag.AppendPiece(Text(frag, L"note"), 2);
  const int values[2] = {-1, -1};
  frag.EndRuby(values, PlainStyle());
  frag.AppendPiece(Text(frag, L"ji"), 0);
  // 2: an object-only paragraph; 3: a gallery holding text; 4: after it.
  frag.AppendPiece(Boundary(), 0);
  frag.AppendPiece(Image(), 0);
  frag.AppendPiece(Boundary(), 0);
  frag.OpenNode(Node(27, 1, 5), kNoStyle);
  frag.AppendPiece(Text(frag, L"gallery kanji"), 0);
  frag.AppendPiece(Boundary(), 0);
  frag.OpenNode(Node(27, 2, 5), kNoStyle);
  frag.AppendPiece(Text(frag, L"kanji"), 0);
  ASSERT_EQ(frag.GetParagraphCount(), 5u);
  ASSERT_EQ(frag.GetGalleries().size(), 1u);

  const auto lines = Find(frag, Pos(0, 0, 0), L"ONE\ntwo");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], Pos(0, 0, 7));
  EXPECT_TRUE(Find(frag, Pos(0, 0, 0), L"note").empty());
  const auto base = Find(frag, Pos(0, 1, 0), L"kanji");
  // Across the group into the text after it, whose atoms follow the
  // annotation's; then the paragraph after the gallery.
  ASSERT_EQ(base.size(), 4u);
  EXPECT_EQ(base[0], Pos(0, 1, 1));
  EXPECT_EQ(base[1], Pos(0, 1, 10));
  EXPECT_EQ(base[2], Pos(0, 4, 0));
  EXPECT_TRUE(Find(frag, Pos(0, 0, 0), L"gallery").empty());
}

struct Snippet {
  int32_t code;
  std::wstring text;
  int start;
  int end;
};

Snippet GetSnippet(const QVEHTMLStructureFrag& frag, QV_FLOWPOSITION at, const wchar_t* pattern,
                   const wchar_t* ellipsis, unsigned maxLength, size_t capacity) {
  std::vector<wchar_t> buffer(capacity + 1, L'#');
  Snippet s;
  s.start = s.end = -1;
  s.code = frag.GetMatchSnippet(at, pattern, ellipsis, maxLength, buffer.data(), capacity,
                                &s.start, &s.end);
  EXPECT_EQ(buffer[capacity], L'#') << "wrote past the capacity";
  if (s.code == 0) s.text = buffer.data();
  if (s.code != 0) {
    EXPECT_EQ(buffer[0], L'#') << "wrote on failure";
  }
  return s;
}

TEST(SearchTest, MatchSnippets) {
  QVEHTMLStructureFrag frag;
  Paragraph(frag, L"abcdefghij whale klmnopqrstuvwxyz");
  Paragraph(frag, L"first line");
  frag.AppendPiece(Break(), 0);
  frag.AppendPiece(Text(frag, L"x whale y"), 0);
  frag.AppendPiece(Boundary(), 0);
  frag.AppendPiece(Image(), 0);
  frag.AppendPiece(Text(frag, L"whale"), 0);
  struct Case {
    const char* what;
    QV_FLOWPOSITION at;
    const wchar_t* ellipsis;
    unsigned maxLength;
    size_t capacity;
    Snippet expected;
  } cases[] = {
      {"context both sides", Pos(0, 0, 11), L"\x2026", 11, 14, {0, L"\x2026ij whale kl\x2026", 4, 9}},
      {"line ends stop the context", Pos(0, 1, 13), L"\x2026", 11, 14, {0, L"x whale y", 2, 7}},
      {"match cut to the length", Pos(0, 0, 11), L"\x2026", 3, 6, {0, L"\x2026wha\x2026", 1, 4}},
      {"null ellipsis", Pos(0, 0, 11), nullptr, 11, 12, {0, L"ij whale kl", 3, 8}},
      {"capacity one short", Pos(0, 0, 11), L"...", 11, 17, {5, L"", -1, -1}},
      {"capacity exact", Pos(0, 0, 11), L"...", 11, 18, {0, L"...ij whale kl...", 6, 11}},
      {"before the first text segment", Pos(0, 2, 0), L"", 11, 12, {5, L"", -1, -1}},
      {"on the text after an object", Pos(0, 2, 1), L"", 11, 12, {0, L"whale", 0, 5}},
      {"another chapter", Pos(1, 0, 11), L"", 11, 12, {5, L"", -1, -1}},
      {"no such paragraph", Pos(0, 3, 0), L"", 11, 12, {5, L"", -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Snippet s = GetSnippet(frag, c.at, L"whale", c.ellipsis, c.maxLength, c.capacity);
    EXPECT_EQ(s.code, c.expected.code);
    if (s.code != 0) continue;
    EXPECT_EQ(s.text, c.expected.text);
    EXPECT_EQ(s.start, c.expected.start);
    EXPECT_EQ(s.end, c.expected.end);
  }
  wchar_t buffer[32];
  int a = 0;
  int b = 0;
  EXPECT_EQ(frag.GetMatchSnippet(Pos(0, 0, 11), L"", L"", 11, buffer, 32, &a, &b), 5);
  EXPECT_EQ(frag.GetMatchSnippet(Pos(0, 0, 11), L"w", L"", 11, nullptr, 32, &a, &b), 5);
  EXPECT_EQ(frag.GetMatchSnippet(Pos(0, 0, 11), L"w", L"", 11, buffer, 32, nullptr, &b), 5);
  EXPECT_EQ(frag.GetMatchSnippet(Pos(0, 0, 11), L"w", L"", 0xFFFFFFFFu, buffer, 32, &a, &b), 5);
}

std::wstring Letters(wchar_t first, size_t n) {
  std::wstring s;
  for (size_t i = 0; i < n; ++i) s += static_cast<wchar_t>(first + i % 10);
  return s;
}

struct Relocated {
  bool failed;
  int found;
  int flag;
  QV_FLOWPOSITION start;
  QV_FLOWPOSITION end;
};

Relocated Relocate(const QVEHTMLStructureFrag& frag, const std::wstring& excerpt) {
  Relocated r;
  r.flag = 1;
  r.found = -1;
  r.start = r.end = Pos(-1, -1, -1);
  r.failed = frag.RelocateText(excerpt.c_str(), Pos(0, 0, 0), &r.start, &r.end, &r.flag, &r.found);
  return r;
}

TEST(SearchTest, RelocateExactAndThroughSegments) {
  QVEHTMLStructureFrag frag;
  Paragraph(frag, L"Before. Call me Ishmael. Some years ago, never mind how long. After.");
  Paragraph(frag, L"a < b & c");
  const Relocated exact = Relocate(frag, L"Call me Ishmael. Some years ago");
  EXPECT_FALSE(exact.failed);
  EXPECT_EQ(exact.flag, 0);
  EXPECT_EQ(exact.found, 1);
  EXPECT_EQ(exact.start, Pos(0, 0, 8));
  EXPECT_EQ(exact.end, Pos(0, 0, 39));
  // Escaped, in layers.
  const Relocated escaped = Relocate(frag, L"a &amp;lt; b &amp;amp; c");
  EXPECT_EQ(escaped.found, 1);
  EXPECT_EQ(escaped.start, Pos(0, 1, 0));
  // Middle words changed: found through the segments, the ends widened back
  // to the excerpt's.
  const Relocated changed = Relocate(frag, L"Call me Ishmael. Many months ago, never mind");
  EXPECT_FALSE(changed.failed);
  EXPECT_EQ(changed.found, 1);
  EXPECT_EQ(changed.start, Pos(0, 0, 8));
  EXPECT_EQ(changed.end, Pos(0, 0, 51));
  // Nothing of it in the book: decided, not found.
  const Relocated absent = Relocate(frag, L"zzz qqq");
  EXPECT_EQ(absent.found, 0);
  EXPECT_EQ(absent.start, Pos(-1, -1, -1));
  QV_FLOWPOSITION s, e;
  int flag = 1, found = 1;
  EXPECT_TRUE(frag.RelocateText(nullptr, Pos(0, 0, 0), &s, &e, &flag, &found));
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(found, 0);
}

// A 100-character excerpt whose ends are found around a book range of x
// characters: reported for 75 to 137, not for 74 or 138.
TEST(SearchTest, RelocateToleranceBounds) {
  struct Case {
    size_t rangeLength;
    int found;
  } cases[] = {{74, 0}, {75, 1}, {137, 1}, {138, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rangeLength);
    std::wstring excerpt;
    std::wstring book;
    if (c.rangeLength < 100) {
      // The excerpt holds a middle part the book lacks.
      const std::wstring a = Letters(L'a', 36), b = Letters(L'k', 36);
      excerpt = a + L"," + Letters(L'u', 26) + L"," + b;
      book = a + std::wstring(c.rangeLength - 72, L'-') + b;
    } else {
      const std::wstring a = Letters(L'a', 40), b = Letters(L'k', 40);
      excerpt = a + L"," + std::wstring(18, L'u') + L"," + b;
      book = a + L"," + std::wstring(c.rangeLength - 82, L'v') + L"," + b;
    }
    ASSERT_EQ(excerpt.size(), 100u);
    QVEHTMLStructureFrag frag;
    Paragraph(frag, (L"x " + book + L" y").c_str());
    const Relocated r = Relocate(frag, excerpt);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.found, c.found);
    if (r.found) {
      EXPECT_EQ(r.start, Pos(0, 0, 2));
      EXPECT_EQ(static_cast<size_t>(r.end.atom - r.start.atom), c.rangeLength);
    }
  }
}

class RelocateWordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path root(SORVEL_SOURCE_DIR);
    LoadWordSegmentDict(UnicodeString(root.wstring().c_str()), &slot_);
    QVEHTMLSetWordSegmenter(&slot_);
  }
  void TearDown() override {
    QVEHTMLSetWordSegmenter(nullptr);
    FreeWordSegmentDict(&slot_);
  }
  WordSegHandle slot_ = nullptr;
};

// Text without symbols is one segment; when it changed, its words find it.
TEST_F(RelocateWordsTest, ChangedRunFoundThroughWords) {
  ASSERT_NE(slot_, nullptr) << "Resource/WordSeg is part of the tree";
  QVEHTMLStructureFrag frag;
  Paragraph(frag, L"\u524d\u9762\u3002\u6211\u4eec\u4eca\u5929\u4e0b\u5348\u53bb\u516c\u56ed"
                  L"\u6563\u6b65\u7136\u540e\u56de\u5bb6\u5403\u996d\u3002");
  // One word in the middle replaced (\u516c\u56ed park by \u5b66\u6821 school).
  const std::wstring excerpt =
      L"\u6211\u4eec\u4eca\u5929\u4e0b\u5348\u53bb\u5b66\u6821\u6563\u6b65\u7136\u540e"
      L"\u56de\u5bb6\u5403\u996d";
  const Relocated r = Relocate(frag, excerpt);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(r.found, 1);
  EXPECT_EQ(r.start, Pos(0, 0, 3));
  EXPECT_EQ(r.end, Pos(0, 0, 20));
  // Most words gone: the search cannot place it.
  const Relocated lost = Relocate(frag, L"\u6211\u4eec\u660e\u5929\u4e0a\u5348\u53bb\u5b66\u6821");
  EXPECT_EQ(lost.found, 0);
}

// The first segment changed: the found one is extended by the words before
// it that the book still has; likewise after the last.
TEST_F(RelocateWordsTest, SegmentsExtendedByWords) {
  ASSERT_NE(slot_, nullptr) << "Resource/WordSeg is part of the tree";
  QVEHTMLStructureFrag frag;
  // "Ahead. We this afternoon went to the park for a walk, then home to eat."
  Paragraph(frag, L"\u524d\u9762\u3002\u6211\u4eec\u4eca\u5929\u4e0b\u5348\u53bb\u516c\u56ed"
                  L"\u6563\u6b65\uff0c\u7136\u540e\u56de\u5bb6\u5403\u996d\u3002");
  // Park changed to school in the first segment.
  const Relocated head = Relocate(
      frag, L"\u6211\u4eec\u4eca\u5929\u4e0b\u5348\u53bb\u5b66\u6821\u6563\u6b65\uff0c"
            L"\u7136\u540e\u56de\u5bb6\u5403\u996d");
  EXPECT_FALSE(head.failed);
  EXPECT_EQ(head.found, 1);
  EXPECT_EQ(head.start, Pos(0, 0, 3));
  EXPECT_EQ(head.end, Pos(0, 0, 21));
  // Home changed in the last segment; most of its words stay.
  const Relocated tail = Relocate(
      frag, L"\u6211\u4eec\u4eca\u5929\u4e0b\u5348\u53bb\u516c\u56ed\u6563\u6b65\uff0c"
            L"\u7136\u540e\u56de\u53bb\u5403\u996d");
  EXPECT_FALSE(tail.failed);
  EXPECT_EQ(tail.found, 1);
  EXPECT_EQ(tail.start, Pos(0, 0, 3));
  EXPECT_EQ(tail.end, Pos(0, 0, 21));
  // Half of them gone: the range ends where the book stops agreeing.
  const Relocated cut = Relocate(
      frag, L"\u6211\u4eec\u4eca\u5929\u4e0b\u5348\u53bb\u516c\u56ed\u6563\u6b65\uff0c"
            L"\u7136\u540e\u53bb\u5b66\u6821\u5403\u996d");
  EXPECT_EQ(cut.found, 1);
  EXPECT_EQ(cut.end, Pos(0, 0, 17));
}

// Non-overlapping, ASCII case-insensitive: what grep -o -i counts.
size_t CountIgnoringCase(const std::wstring& text, const std::wstring& word) {
  size_t n = 0;
  for (size_t i = 0; i + word.size() <= text.size();) {
    size_t k = 0;
    while (k < word.size() && std::towlower(text[i + k]) == static_cast<wint_t>(word[k])) ++k;
    if (k == word.size()) {
      ++n;
      i += k;
    } else {
      ++i;
    }
  }
  return n;
}

class MobyDickSearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitXmlLibrary(); }
  static void TearDownTestSuite() { CleanupXmlLibrary(); }
};

TEST_F(MobyDickSearchTest, WhaleCountsAgreeWithTheChapterText) {
  const auto chapters = qve_html_test::ReadCorpusBook("moby-dick.epub");
  if (chapters.empty()) GTEST_SKIP() << "moby-dick.epub not in the corpus";
  size_t total = 0;
  bool relocated = false;
  for (const auto& chapter : chapters) {
    SCOPED_TRACE(chapter.href);
    QVEHTMLStructureDoc doc(0);
    ASSERT_EQ(qve_html_test::ParseChapter(chapter.bytes, &doc), 0);
    if (doc.GetParagraphCount() == 0) continue;
    const UnicodeString text = doc.GetText(doc.GetChapterIndex(), doc.GetEndPosition());
    const std::wstring all(text.GetBuffer() ? text.GetBuffer() : L"", text.GetLength());
    const auto matches = Find(doc, Pos(0, 0, 0), L"whale");
    EXPECT_EQ(matches.size() / 2, CountIgnoringCase(all, L"whale"));
    total += matches.size() / 2;
    // Every match's span reads "whale" in some case.
    for (size_t i = 0; i < matches.size(); i += 2) {
      const UnicodeString m = doc.GetText(matches[i], matches[i + 1]);
      ASSERT_EQ(m.GetLength(), 5u);
      EXPECT_EQ(CountIgnoringCase(std::wstring(m.GetBuffer(), 5), L"whale"), 1u);
    }
    if (relocated) continue;
    // A 100-character excerpt of the first long paragraph, starting at a
    // word: found exactly, then with its middle words changed.
    for (size_t p = 0; p < doc.GetParagraphCount() && !relocated; ++p) {
      const UnicodeString para = doc.GetText(Pos(0, static_cast<int>(p), 0),
                                             Pos(0, static_cast<int>(p) + 1, 0));
      if (para.GetLength() < 400) continue;
      const std::wstring t(para.GetBuffer(), para.GetLength());
      const size_t at = t.find(L' ', 150) + 1;
      std::wstring excerpt = t.substr(at, 100);
      const Relocated exact = Relocate(doc, excerpt);
      EXPECT_FALSE(exact.failed);
      ASSERT_EQ(exact.found, 1);
      EXPECT_EQ(doc.GetText(exact.start, exact.end).GetLength(), 100u);
      EXPECT_EQ(std::wstring(doc.GetText(exact.start, exact.end).GetBuffer(), 100), excerpt);
      // Two words in the middle replaced by others of other lengths.
      const size_t w1 = excerpt.find(L' ', 40);
      const size_t w2 = excerpt.find(L' ', w1 + 1);
      const size_t w3 = excerpt.find(L' ', w2 + 1);
      ASSERT_NE(w3, std::wstring::npos);
      std::wstring changed = excerpt.substr(0, w1 + 1) + L"qqqq zzzzzzz" + excerpt.substr(w3);
      const Relocated through = Relocate(doc, changed);
      EXPECT_FALSE(through.failed);
      EXPECT_EQ(through.found, 1);
      EXPECT_EQ(through.start, exact.start);
      EXPECT_EQ(through.end, exact.end);
      relocated = true;
    }
  }
  EXPECT_TRUE(relocated);
  EXPECT_GT(total, 1000u);
  std::cout << chapters.size() << " chapters, " << total << " matches of whale\n";
}

}  // namespace

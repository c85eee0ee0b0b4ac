// Every spine chapter of the sample books, parsed whole. Without the books'
// sheets the text must be the body text xsltproc reads from the same file
// (testdata/html/body_text.xsl), word for word but for the differences
// listed below; with the sheets it may only lose what they hide.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Epub/BookAdapter/Header/QVEHTMLBookAdapter.h"
#include "Engine/Epub/BookAdapter/Header/QVEHTMLStructureDump.h"
#include "Engine/Epub/Html/Header/QVEHTMLPieceIterators.h"
#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureCheck.h"
#include "Engine/Epub/Html/Header/QVEHTMLTextContent.h"

namespace {

namespace fs = std::filesystem;

// Chapters where dt and dd, which have no display, run into each other.
struct JoinedChapter {
  const char* book;
  const char* entry;  // a part of the entry's name
};
const JoinedChapter kJoinedChapters[] = {
    {"haruko-html-jpeg.epub", "AboutThisDocument"},
    {"jlreq-in-japanese.epub", "d4e19"},
    {"kusamakura-japanese-vertical-writing.epub", "\xE5\xBE\x8C\xE4\xBB\x98"},  // 後付
};

// Books whose sheets hide nothing.
const char* const kNothingHidden[] = {"regime-anticancer-arabic.epub", "wasteland-otf-obf.epub"};

bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string Squeeze(const std::string& s) {
  std::string out;
  for (char c : s)
    if (!IsAsciiSpace(c)) out.push_back(c);
  return out;
}

std::string FoldAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The text without white space, and where words end in it: for every cut,
// whether the white space there held a line feed.
struct Words {
  std::string chars;
  std::vector<std::pair<size_t, bool>> cuts;
};

Words Split(const std::string& s) {
  Words w;
  bool inSpace = false, lineFeed = false;
  for (char c : s) {
    if (IsAsciiSpace(c)) {
      inSpace = true;
      lineFeed = lineFeed || c == '\n';
      continue;
    }
    if (inSpace && !w.chars.empty()) w.cuts.push_back({w.chars.size(), lineFeed});
    inSpace = lineFeed = false;
    w.chars.push_back(c);
  }
  return w;
}

// Up to 24 bytes either side of a cut, on character boundaries.
std::string Around(const std::string& chars, size_t at) {
  auto lead = [&](size_t i) {
    while (i > 0 && i < chars.size() && (static_cast<unsigned char>(chars[i]) & 0xC0) == 0x80) --i;
    return std::min(i, chars.size());
  };
  at = lead(at);
  const size_t from = lead(at > 24 ? at - 24 : 0);
  const size_t to = lead(at + 24);
  return chars.substr(from, at - from) + "|" + chars.substr(at, to - at);
}

struct Comparison {
  bool sameChars = false;
  std::vector<std::string> splits;  // (a): cut at a line feed of ours only
  std::vector<std::string> joins;   // (b): words of the reference run together
  std::vector<std::string> faults;  // any other cut of ours only
};

Comparison Compare(const std::string& reference, const std::string& ours) {
  Comparison c;
  const Words r = Split(reference), o = Split(ours);
  c.sameChars = r.chars == o.chars;
  if (!c.sameChars) return c;
  std::set<size_t> refCuts;
  for (const auto& cut : r.cuts) refCuts.insert(cut.first);
  std::set<size_t> ourCuts;
  for (const auto& cut : o.cuts) {
    ourCuts.insert(cut.first);
    if (refCuts.count(cut.first)) continue;
    (cut.second ? c.splits : c.faults).push_back(Around(o.chars, cut.first));
  }
  for (size_t cut : refCuts)
    if (!ourCuts.count(cut)) c.joins.push_back(Around(r.chars, cut));
  return c;
}

// True when every byte of needle appears in hay in order.
bool IsSubsequence(const std::string& needle, const std::string& hay) {
  size_t at = 0;
  for (char c : needle) {
    at = hay.find(c, at);
    if (at == std::string::npos) return false;
    ++at;
  }
  return true;
}

std::string Utf8(const UnicodeString& s) {
  UnicodeString copy(s);
  const char* p = copy.GetUtf8();
  return p ? p : "";
}

bool ReadEntry(QVEHTMLBookAdapter& book, const UnicodeString& path, std::string* out) {
  IQvStream* raw = nullptr;
  if (book.OpenEntry(path, &raw) != 0 || !raw) return false;
  std::unique_ptr<IQvStream> s(raw);
  if (s->Open(3) != 0) return false;
  uint8_t* data = nullptr;
  int64_t length = 0;
  if (s->ReadAll(&data, &length) != 0) return false;
  out->assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  std::free(data);
  return true;
}

bool RunCommand(const std::string& command, std::string* out) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return false;
  char buffer[65536];
  size_t n;
  out->clear();
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out->append(buffer, n);
  return pclose(p) == 0;
}

bool IsXhtml(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = path.substr(dot + 1);
  for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return ext == "xhtml" || ext == "html" || ext == "htm" || ext == "xml";
}

// What every finished parse holds: a sound structure, nothing left open.
void CheckFinished(const QVEHTMLParseDriver& d, const std::string& where) {
  ASSERT_TRUE(d.structureDoc && d.saxParser) << where;
  std::string problem;
  EXPECT_TRUE(ValidateStructure(*d.structureDoc, &problem)) << where << ": " << problem;
  const QVEHTMLSaxParser& p = *d.saxParser;
  EXPECT_TRUE(p.elements.empty()) << where;
  EXPECT_EQ(d.structureDoc->GetOpenNodeCount(), 0u) << where;
  EXPECT_EQ(p.headDepth + p.anchorDepth + p.hiddenDepth + p.headingDepth + p.superDepth +
                p.subDepth + p.overflowDepth + p.tableDepth + p.selectDepth + p.optionDepth +
                p.rtDepth + p.rpDepth,
            0)
      << where;
  // No sample book uses the product's media, model or exercise classes.
  EXPECT_TRUE(d.structureDoc->GetMediaItems().empty()) << where;
  EXPECT_TRUE(d.structureDoc->Get3dModelItems().empty()) << where;
  EXPECT_TRUE(d.structureDoc->GetInputItems().empty()) << where;
}

// The text services over the whole chapter: the text data carries the same
// text as GetText, and a word found at the start of every run holds it.
void CheckTextServices(const QVEHTMLStructureDoc& doc, const std::string& where) {
  const QV_FLOWPOSITION start = doc.GetChapterIndex(), end = doc.GetEndPosition();
  const UnicodeString text = doc.GetText(start, end);
  QVETextContentInfo info;
  std::memset(&info, 0, sizeof info);
  if (doc.GetTextData(start, end, &info) == 0) {
    EXPECT_EQ(UnicodeString(info.text ? info.text : L""), text) << where;
  } else {
    EXPECT_EQ(text.GetLength(), 0u) << where;
  }
  QVEHTMLStructureFrag::FreeTextResult(&info);
  const QVEHTMLParagraphList& paragraphs = doc.GetParagraphs();
  size_t bad = 0;
  std::string first;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    for (const HTMLContentPiece& piece : paragraphs[i]) {
      if (piece.kind != QVE_PIECE_TEXT || !piece.text || !*piece.text) continue;
      const QV_FLOWPOSITION at{start.chapter, static_cast<int32_t>(i),
                               static_cast<int32_t>(piece.atomOffset)};
      QV_FLOWPOSITION ws, we;
      if (doc.ExpandToWord(at, 1, &ws, &we) != 0) continue;
      const bool holds = ws.paragraph == at.paragraph && we.paragraph == at.paragraph &&
                         !(at < ws) && at < we;
      if (!holds && bad++ == 0)
        first = std::to_string(i) + ":" + std::to_string(at.atom) + " -> [" +
                std::to_string(ws.atom) + ", " + std::to_string(we.atom) + ")";
    }
  }
  EXPECT_EQ(bad, 0u) << where << ": word at " << first;
}

// The structure services' position checks on a real chapter: stepping
// forward from each paragraph start lands on text-bearing content, and the
// source start of every text run snaps and maps back to that run.
void CheckPositionServices(const QVEHTMLStructureDoc& doc, const std::string& where) {
  const QVEHTMLParagraphList& paragraphs = doc.GetParagraphs();
  const int32_t chapter = doc.GetChapterIndex().chapter;
  size_t badSteps = 0, badRuns = 0;
  std::string firstStep, firstRun;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    const QV_FLOWPOSITION from{chapter, static_cast<int32_t>(i), 0};
    QV_FLOWPOSITION to;
    const int32_t rc = doc.StepPosition(from, true, &to);
    if (rc == 0) {
      // A text-bearing piece of that paragraph holds the atom (boundaries
      // before it start at the same atom and hold none).
      bool bearing = false;
      if (to.paragraph >= 0 && static_cast<size_t>(to.paragraph) < paragraphs.size()) {
        for (const HTMLContentPiece& piece : paragraphs[static_cast<size_t>(to.paragraph)]) {
          if (piece.kind != QVE_PIECE_TEXT && piece.kind != QVE_PIECE_OBJECT &&
              piece.kind != QVE_PIECE_RUBY)
            continue;
          const int64_t atoms = static_cast<int64_t>(GetPieceAtomCount(piece));
          if (to.atom >= piece.atomOffset && to.atom < piece.atomOffset + std::max<int64_t>(atoms, 1))
            bearing = true;
        }
      }
      if (!bearing && badSteps++ == 0) firstStep = std::to_string(i);
    } else if (rc != 1 && badSteps++ == 0) {  // 1: no text-bearing content follows
      firstStep = std::to_string(i) + " (" + std::to_string(rc) + ")";
    }
    for (const HTMLContentPiece& piece : paragraphs[i]) {
      if (piece.kind != QVE_PIECE_TEXT || piece.sourceLength == 0) continue;
      int64_t snapped = -1;
      QV_FLOWPOSITION at;
      const bool maps =
          doc.SnapTextOffset(static_cast<int64_t>(piece.sourceOffset), true, &snapped) == 0 &&
          doc.GetPositionByTextOffset(snapped, &at) == 0 &&
          at.paragraph == static_cast<int32_t>(i) && at.atom == piece.atomOffset;
      if (!maps && badRuns++ == 0)
        firstRun = std::to_string(i) + ":" + std::to_string(piece.atomOffset) + " at byte " +
                   std::to_string(piece.sourceOffset) + " -> " + std::to_string(at.paragraph) +
                   ":" + std::to_string(at.atom);
    }
  }
  EXPECT_EQ(badSteps, 0u) << where << ": step from paragraph " << firstStep;
  EXPECT_EQ(badRuns, 0u) << where << ": run " << firstRun;
}

TEST(BookCorpusTest, EveryChapterParsesToTheBodyText) {
  const fs::path dir = fs::path(SORVEL_CORPUS) / "epub";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  std::string version;
  if (!RunCommand("xsltproc --version 2>/dev/null", &version)) GTEST_SKIP() << "no xsltproc";
  const std::string xsl = std::string(SORVEL_TESTDATA) + "/html/body_text.xsl";
  const fs::path tmp = fs::temp_directory_path() / ("sorvel-html-corpus-" + std::to_string(getpid()));
  fs::create_directories(tmp);
  const std::string file = (tmp / "chapter.xhtml").string();

  std::vector<fs::path> books;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".epub") books.push_back(e.path());
  std::sort(books.begin(), books.end());
  int chapters = 0;
  for (const fs::path& bookPath : books) {
    const std::string name = bookPath.filename().string();
    QVEHTMLBookAdapter book;
    ASSERT_EQ(book.Open(bookPath.string().c_str()), 0) << name;
    const bool nothingHidden =
        std::find(std::begin(kNothingHidden), std::end(kNothingHidden), name) !=
        std::end(kNothingHidden);
    for (int32_t i = 0; i < book.GetSpineCount(); ++i) {
      const UnicodeString entry = book.GetSpinePath(i);
      const std::string entryName = Utf8(entry);
      if (!IsXhtml(entryName)) continue;
      const std::string where = name + " " + entryName;
      SCOPED_TRACE(where);
      ++chapters;

      // A: the chapter without the book's sheets.
      std::unique_ptr<QVEHTMLParseDriver> a;
      ASSERT_EQ(book.ParseEntry(entry, i, false, &a), 0);
      CheckFinished(*a, where);
      CheckTextServices(*a->structureDoc, where);
      CheckPositionServices(*a->structureDoc, where);
      const std::string textA = ChapterText(*a->structureDoc);

      std::string bytes, reference;
      ASSERT_TRUE(ReadEntry(book, entry, &bytes));
      {
        std::ofstream f(file, std::ios::binary);
        f << bytes;
      }
      ASSERT_TRUE(RunCommand("xsltproc --html --encoding UTF-8 '" + xsl + "' '" + file + "' 2>/dev/null",
                      &reference));
      const Comparison c = Compare(reference, textA);
      if (!c.sameChars) {
        const std::string r = Squeeze(reference), o = Squeeze(textA);
        size_t k = 0;
        while (k < r.size() && k < o.size() && r[k] == o[k]) ++k;
        ADD_FAILURE() << "text differs from the reference at byte " << k << ": reference '"
                      << Around(r, k) << "', parse '" << Around(o, k) << "'";
      } else {
        bool joinsAllowed = false;
        for (const JoinedChapter& j : kJoinedChapters)
          joinsAllowed = joinsAllowed || (name == j.book && entryName.find(j.entry) != std::string::npos);
        for (const std::string& f : c.faults)
          ADD_FAILURE() << "word split without a line feed at '" << f << "'";
        // SORVEL_HTML_DIFF=1 lists the allowed differences of every chapter.
        if (std::getenv("SORVEL_HTML_DIFF") && (!c.splits.empty() || !c.joins.empty())) {
          std::printf("%s: %zu split at a line feed, %zu joined\n", where.c_str(), c.splits.size(),
                      c.joins.size());
          for (const std::string& j : c.joins) std::printf("  joined '%s'\n", j.c_str());
        }
        if (!joinsAllowed) {
          for (const std::string& j : c.joins)
            ADD_FAILURE() << "words run together at '" << j << "'";
        }
      }

      // B: with the book's sheets and font engine.
      std::unique_ptr<QVEHTMLParseDriver> b;
      ASSERT_EQ(book.ParseEntry(entry, i, true, &b), 0);
      CheckFinished(*b, where);
      CheckTextServices(*b->structureDoc, where);
      // Sheets may change letter case (text-transform, small capitals).
      const std::string squeezedA = FoldAscii(Squeeze(textA)),
                        squeezedB = FoldAscii(Squeeze(ChapterText(*b->structureDoc)));
      if (nothingHidden) {
        EXPECT_EQ(squeezedB, squeezedA);
      } else {
        EXPECT_TRUE(IsSubsequence(squeezedB, squeezedA)) << "sheets added text";
      }
    }
  }
  fs::remove_all(tmp);
  EXPECT_GT(chapters, 0);
}

}  // namespace

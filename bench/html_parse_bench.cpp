// The whole parse of one chapter: moby-dick's OPS/chapter_054.xhtml (46,778
// bytes) through a new driver each time, with the book's sheets already in
// the cache, so each pass is the HTML push parse, the cascade of every
// element and the structure building. Its peer: libxml2's own HTML parse of
// the same file, timed by `xmllint --html --noout --repeat --timing` (100
// parses, no tree walk) in the same run. Both report bytes per second of
// the chapter file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "Engine/Epub/BookAdapter/Header/QVEHTMLNameTables.h"
#include "Engine/Epub/BookAdapter/Header/QVEHTMLBookAdapter.h"
#include "Engine/Epub/Css/Header/QVECSSColors.h"
#include "Engine/Epub/Css/Header/QVECSSKeywords.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"

namespace {

const char kBook[] = SORVEL_CORPUS "/epub/moby-dick.epub";
const char kChapter[] = "OPS/chapter_054.xhtml";

void BuildTables() {
  static bool built = false;
  if (built) return;
  built = true;
  qve_adapter_test::BuildTables();
}

std::string ReadEntry(QVEHTMLBookAdapter& book, const UnicodeString& path) {
  IQvStream* raw = nullptr;
  if (book.OpenEntry(path, &raw) != 0 || !raw) return std::string();
  std::unique_ptr<IQvStream> s(raw);
  uint8_t* data = nullptr;
  int64_t length = 0;
  if (s->Open(3) != 0 || s->ReadAll(&data, &length) != 0) return std::string();
  std::string out(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  std::free(data);
  return out;
}

// The chapter and the book's sheets, copied into an in-memory book so that
// no pass inflates zip entries.
struct Fixture {
  QVEHTMLBookAdapter memory;
  std::string chapter;
  std::string file;  // the chapter on disk, for xmllint
  bool ok = false;

  Fixture() {
    BuildTables();
    QVEHTMLBookAdapter book;
    if (book.Open(kBook) != 0) return;
    UnicodeString chapterPath;
    chapterPath.SetUtf8(kChapter);
    chapter = ReadEntry(book, chapterPath);
    if (chapter.empty()) return;
    memory.AddEntry(kChapter, chapter);
    std::vector<UnicodeString> sheets;
    book.GetBaseBook()->GetStyleSheetPaths(&sheets);
    for (const UnicodeString& s : sheets) {
      UnicodeString name(s);
      memory.AddEntry(name.GetUtf8(), ReadEntry(book, s));
    }
    file = "/tmp/sorvel-html-parse-bench-" + std::to_string(getpid()) + ".xhtml";
    std::ofstream(file, std::ios::binary) << chapter;
    ok = true;
  }
  ~Fixture() {
    if (!file.empty()) std::remove(file.c_str());
  }
};

Fixture& Get() {
  static Fixture f;
  return f;
}

void BM_ParseAndCascade(benchmark::State& state) {
  Fixture& f = Get();
  if (!f.ok) {
    state.SkipWithError("moby-dick.epub is not in the corpus");
    return;
  }
  UnicodeString path;
  path.SetUtf8(kChapter);
  // The first parse fills the book's sheet cache.
  f.memory.ParseEntry(path, 53, true, nullptr);
  const QVEHTMLParseOptions options = f.memory.ChapterOptions(53);
  size_t paragraphs = 0;
  for (auto _ : state) {
    std::unique_ptr<QVEHTMLParseDriver> driver = f.memory.CreateDriver(path, true, nullptr);
    if (!driver || driver->Parse(options) != 0) {
      state.SkipWithError("parse failed");
      return;
    }
    paragraphs = driver->structureDoc->GetParagraphCount();
    benchmark::DoNotOptimize(paragraphs);
  }
  state.counters["paragraphs"] = static_cast<double>(paragraphs);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(f.chapter.size()));
}
BENCHMARK(BM_ParseAndCascade)->Unit(benchmark::kMicrosecond);

// xmllint reports its own time for 100 parses; a pass counts as 100.
void BM_XmllintHtmlParse(benchmark::State& state) {
  Fixture& f = Get();
  if (!f.ok) {
    state.SkipWithError("moby-dick.epub is not in the corpus");
    return;
  }
  const std::string command =
      "xmllint --html --noout --repeat --timing '" + f.file + "' 2>&1 >/dev/null";
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
      state.SkipWithError("xmllint did not start");
      return;
    }
    char line[512];
    double ms = -1;
    while (std::fgets(line, sizeof line, p)) {
      int n = 0;
      double t = 0;
      if (std::sscanf(line, "%d iterations took %lf ms", &n, &t) == 2 && n > 0) ms = t / n;
    }
    pclose(p);
    if (ms < 0) {
      state.SkipWithError("no xmllint timing (is libxml2-utils installed?)");
      return;
    }
    state.SetIterationTime(ms / 1000.0);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(f.chapter.size()));
}
BENCHMARK(BM_XmllintHtmlParse)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace

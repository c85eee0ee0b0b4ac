// Chapter search: FindText for "whale" over every parsed chapter of
// moby-dick.epub, in MB/s of the chapters' text (UTF-8). The peer is
// grep -o -i over reference texts of the same chapters (each chapter's text,
// paragraphs on lines of their own), run as a whole process; beside it the
// same search as a whole process of ours (this program started with
// --search), which reads the same files, searches every line and prints
// each match on a line of its own as grep -o does. Before timing, the match
// counts of every chapter are checked against grep's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BenchSpawn.h"
#include "Engine/Epub/Css/Header/QVECSSColors.h"
#include "Engine/Epub/Css/Header/QVECSSKeywords.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"
#include "Engine/Epub/Html/Header/QVEHTMLEntities.h"
#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Package/Header/QVEBaseBook.h"
#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kPattern[] = L"whale";

void BuildTables() {
  InitXmlLibrary();
  QVECSSColors::BuildTable();
  QVEHTMLEntities::BuildTable();
  QVEHTMLTags::BuildTable();
  QVEHTMLAttributes::BuildTable();
  QVEHTMLInputTypes::BuildTable();
  QVEHTMLTags::BuildBlockClassTable();
  QVEHTMLTags::BuildObjectClassTable();
  QVECSSPropertyNames::BuildTable();
  QVECSSAtRules::BuildTable();
  QVECSSMediaFeatures::BuildTable();
  QVECSSKeywords::BuildTables();
}

int CountMatches(const QVEHTMLStructureFrag& frag) {
  if (frag.GetParagraphCount() == 0) return 0;
  QV_FLOWPOSITION from;
  from.chapter = frag.GetChapterIndex();
  from.paragraph = 0;
  from.atom = 0;
  QV_FLOWPOSITION* results = nullptr;
  int count = 0;
  if (frag.FindText(from, kPattern, -1, &results, &count) != 0) return -1;
  std::free(results);
  return count;
}

struct Book {
  std::vector<std::unique_ptr<QVEHTMLStructureDoc>> chapters;
  std::vector<std::string> files;  // reference texts
  int64_t textBytes = 0;
  std::string problem;
};

int GrepCount(const std::string& file) {
  const std::string command = "grep -o -i whale '" + file + "' | wc -l";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  int n = -1;
  if (std::fscanf(pipe, "%d", &n) != 1) n = -1;
  pclose(pipe);
  return n;
}

const Book& LoadBook() {
  static Book* book = [] {
    auto* b = new Book;
    const fs::path path = fs::path(SORVEL_CORPUS) / "epub" / "moby-dick.epub";
    if (!fs::is_regular_file(path)) {
      b->problem = "moby-dick.epub not in the corpus";
      return b;
    }
    BuildTables();
    UnicodeString name;
    name.SetUtf8(path.string().c_str());
    QVEBaseBook epub;
    if (epub.Open(name.GetBuffer(), QVE_ARCHIVE_KIND_ZIP, 0) != 0 || epub.Prepare() != 0) {
      b->problem = "cannot open the book";
      return b;
    }
    const fs::path dir = fs::temp_directory_path() / ("sorvel-search-" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (int32_t i = 0; i < epub.GetChapterCount(); ++i) {
      uint8_t* data = nullptr;
      int64_t length = 0;
      UnicodeString href(epub.GetChapterHref(i));
      if (epub.ReadResource(href, &data, &length) != 0 || !data) continue;
      const char* bytes = reinterpret_cast<const char*>(data);
      if (length >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
        bytes += 3;
        length -= 3;
      }
      auto doc = std::make_unique<QVEHTMLStructureDoc>(0);
      QVEHTMLSaxParser parser;
      parser.Begin(doc.get(), QVEHTMLParseOptions(), href);
      parser.Feed(bytes, static_cast<int32_t>(length), true);
      std::free(data);
      UnicodeString text = doc->GetText(doc->GetChapterIndex(), doc->GetEndPosition());
      const std::string utf8 = text.GetLength() ? text.GetUtf8() : "";
      const std::string file = (dir / ("chapter-" + std::to_string(i) + ".txt")).string();
      std::ofstream(file, std::ios::binary) << utf8 << "\n";
      b->textBytes += static_cast<int64_t>(utf8.size());
      const int ours = CountMatches(*doc);
      const int grep = GrepCount(file);
      if (ours != grep && b->problem.empty())
        b->problem = href.GetUtf8() + std::string(": ") + std::to_string(ours) + " matches, grep " +
                     std::to_string(grep);
      b->files.push_back(file);
      b->chapters.push_back(std::move(doc));
    }
    return b;
  }();
  return *book;
}

void SetRate(benchmark::State& state, int64_t bytes) {
  state.SetBytesProcessed(bytes * static_cast<int64_t>(state.iterations()));
}

// In-process: the search alone, over the parsed chapters.
void FindWhaleInChapters(benchmark::State& state) {
  const Book& book = LoadBook();
  if (!book.problem.empty()) {
    state.SkipWithError(book.problem.c_str());
    return;
  }
  int64_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    for (const auto& doc : book.chapters) matches += CountMatches(*doc);
    benchmark::DoNotOptimize(matches);
  }
  state.counters["matches"] = static_cast<double>(matches);
  SetRate(state, book.textBytes);
}
BENCHMARK(FindWhaleInChapters)->Unit(benchmark::kMillisecond);

std::vector<std::string> WithFiles(std::vector<std::string> args, const Book& book) {
  args.insert(args.end(), book.files.begin(), book.files.end());
  return args;
}

// Whole processes with the same output: grep, then ours.
void GrepWhaleInReferenceTexts(benchmark::State& state) {
  const Book& book = LoadBook();
  if (!book.problem.empty()) {
    state.SkipWithError(book.problem.c_str());
    return;
  }
  const auto args = WithFiles({"grep", "-o", "-i", "-h", "whale"}, book);
  for (auto _ : state) {
    if (bench_spawn::RunQuiet(args) != 0) {
      state.SkipWithError("grep failed");
      return;
    }
  }
  SetRate(state, book.textBytes);
}
BENCHMARK(GrepWhaleInReferenceTexts)->Unit(benchmark::kMillisecond)->UseRealTime();

void FindWhaleInReferenceTextsProcess(benchmark::State& state) {
  const Book& book = LoadBook();
  if (!book.problem.empty()) {
    state.SkipWithError(book.problem.c_str());
    return;
  }
  const auto args = WithFiles({fs::read_symlink("/proc/self/exe").string(), "--search"}, book);
  for (auto _ : state) {
    if (bench_spawn::RunQuiet(args) != 0) {
      state.SkipWithError("search process failed");
      return;
    }
  }
  SetRate(state, book.textBytes);
}
BENCHMARK(FindWhaleInReferenceTextsProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// The --search process: every line of every file a paragraph of one
// fragment per file; each match printed.
int SearchFiles(int argc, char** argv) {
  std::string out;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QVEHTMLStructureFrag frag;
    HTMLPieceStyle style;
    size_t start = 0;
    while (start < bytes.size()) {
      size_t end = bytes.find('\n', start);
      if (end == std::string::npos) end = bytes.size();
      UnicodeString line;
      if (end > start && line.SetUtf8(bytes.data() + start, end - start)) {
        HTMLContentPiece boundary;
        boundary.kind = QVE_PIECE_BOUNDARY;
        boundary.style = &style;
        frag.AppendPiece(boundary, 0);
        HTMLContentPiece run;
        run.kind = QVE_PIECE_TEXT;
        run.subKind = 3;
        run.style = &style;
        run.text = frag.StoreText(line.GetBuffer(), static_cast<unsigned>(line.GetLength()));
        frag.AppendPiece(run, 0);
      }
      start = end + 1;
    }
    if (frag.GetParagraphCount() == 0) continue;
    QV_FLOWPOSITION from;
    from.chapter = 0;
    from.paragraph = 0;
    from.atom = 0;
    QV_FLOWPOSITION* results = nullptr;
    int count = 0;
    if (frag.FindText(from, kPattern, -1, &results, &count) != 0) return 1;
    for (int k = 0; k < count; ++k) {
      UnicodeString m = frag.GetText(results[2 * k], results[2 * k + 1]);
      out += m.GetUtf8();
      out += '\n';
    }
    std::free(results);
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--search") == 0) return SearchFiles(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const Book& book = LoadBook();
  if (!book.files.empty()) fs::remove_all(fs::path(book.files.front()).parent_path());
  benchmark::Shutdown();
  return 0;
}

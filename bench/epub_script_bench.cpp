// EPUB pagination of books in several scripts: a 10 MB book of Latin and
// CJK paragraphs in an English-tagged book (its CJK falls back by script)
// and a 1 MB right-to-left Arabic book, each made here, every chapter parsed
// and cut into 600 x 800 pages at 16 px with DejaVu Serif as the reader's
// body font, building no elements, on one thread. Next to each, in the same
// run, `mutool draw -F txt -o /dev/null -W 450 -H 600 -S 12` lays the same
// book out into pages of text as a whole process (mutool shapes with
// HarfBuzz too). The "MB_per_s" counter is the book's chapter bytes over
// the wall time; peak memory is the bench process's (its own pagination) or
// the child's (mutool).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/BookAdapter/Header/QVEHTMLBookAdapter.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Epub/Html/Header/QVEHTMLParseDriver.h"
#include "Engine/Epub/Layout/Header/QVEHTMLPaginator.h"
#include "bench/BenchProcess.h"

namespace {

const wchar_t kSerif[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// A small repeatable generator, so both books are the same on every run.
struct Rng {
  uint64_t s = 0x9E3779B97F4A7C15ull;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 16);
  }
  uint32_t Below(uint32_t n) { return Next() % n; }
};

void AppendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

const char* const kLatinWords[] = {"the",    "whale",  "sea",    "ship",   "captain", "white",
                                   "water",  "voyage", "harpoon", "sailor", "deck",   "morning",
                                   "storm",  "island", "quiet",  "distant", "Ishmael", "rope"};
const char* const kArabicWords[] = {"السرطان", "الخلايا", "الحياة", "الغذائي", "كيف",  "يمكن",
                                    "للأغذية", "التي",   "نتناولها", "أن",     "ترفع", "أو",
                                    "تخفض",   "احتمالات", "إصابتنا", "بالسرطان", "علينا", "نفهم",
                                    "كلّ",     "الموادّ",  "الحيّة",  "مؤلّفة",  "حسنًا", "أوّلًا"};

std::string LatinParagraph(Rng& r, size_t words) {
  std::string p;
  for (size_t i = 0; i < words; ++i) {
    if (i) p += ' ';
    p += kLatinWords[r.Below(std::size(kLatinWords))];
  }
  return p + '.';
}

// Han ideographs and kana with ideographic punctuation.
std::string CjkParagraph(Rng& r, size_t chars) {
  std::string p;
  for (size_t i = 0; i < chars; ++i) {
    const uint32_t k = r.Below(20);
    char32_t c = k < 14 ? 0x4E00 + r.Below(0x4000) : k < 18 ? 0x3041 + r.Below(80) : 0;
    if (c == 0) c = k == 18 ? U'、' : U'。';
    AppendUtf8(&p, c);
  }
  return p;
}

std::string ArabicParagraph(Rng& r, size_t words) {
  std::string p;
  for (size_t i = 0; i < words; ++i) {
    if (i) p += ' ';
    const uint32_t k = r.Below(40);
    if (k == 0) {
      p += std::to_string(1900 + r.Below(120));
    } else if (k == 1) {
      p += "(DNA)";
    } else {
      p += kArabicWords[r.Below(std::size(kArabicWords))];
    }
    if (r.Below(12) == 0) p += "،";
  }
  return p + '.';
}

struct Book {
  std::string path;      // the zipped EPUB
  int64_t textBytes = 0;  // bytes of its chapter files
};

// The books live as long as the run, under names of this process, so runs
// side by side do not write over each other's.
struct KeptBook {
  Book book;
  ~KeptBook() {
    if (!book.path.empty()) std::filesystem::remove(book.path);
  }
};

void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// An EPUB of the chapters (XHTML bodies) under /tmp, zipped with `zip`.
Book MakeBook(const std::string& name, const std::string& lang, const std::string& dir,
              const std::vector<std::string>& bodies) {
  Book book;
  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     ("sorvel-" + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(root);
  WriteFile(root / "mimetype", "application/epub+zip");
  WriteFile(root / "META-INF/container.xml",
            "<?xml version=\"1.0\"?><container version=\"1.0\" "
            "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
            "full-path=\"OPS/p.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
            "</container>");
  std::string manifest, spine;
  for (size_t i = 0; i < bodies.size(); ++i) {
    const std::string id = std::string("c").append(std::to_string(i));
    manifest += "<item id=\"" + id + "\" href=\"" + id +
                ".xhtml\" media-type=\"application/xhtml+xml\"/>";
    spine += "<itemref idref=\"" + id + "\"/>";
    const std::string html = "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://"
                             "www.w3.org/1999/xhtml\" lang=\"" + lang + "\" dir=\"" + dir +
                             "\"><head><title>c</title></head><body>" + bodies[i] +
                             "</body></html>";
    book.textBytes += static_cast<int64_t>(html.size());
    WriteFile(root / "OPS" / (id + ".xhtml"), html);
  }
  WriteFile(root / "OPS/p.opf",
            "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
            "unique-identifier=\"id\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
            "<dc:identifier id=\"id\">" + name + "</dc:identifier><dc:title>" + name +
            "</dc:title><dc:language>" + lang + "</dc:language></metadata><manifest>" + manifest +
            "</manifest><spine>" + spine + "</spine></package>");
  book.path = root.string() + ".epub";
  std::filesystem::remove(book.path);
  if (bench_spawn::RunQuiet({"sh", "-c",
                             "cd '" + root.string() + "' && zip -q -X -0 '" + book.path +
                                 "' mimetype && zip -q -X -r '" + book.path + "' META-INF OPS"}) !=
      0) {
    book.path.clear();
  }
  std::filesystem::remove_all(root);
  return book;
}

const Book& MixedBook() {
  static const KeptBook kept{[] {
    Rng r;
    std::vector<std::string> bodies;
    size_t total = 0;
    while (total < 10u * 1000 * 1000) {
      std::string body;
      while (body.size() < 200 * 1000) {
        const uint32_t k = r.Below(3);
        std::string text = k == 0   ? LatinParagraph(r, 40 + r.Below(80))
                           : k == 1 ? CjkParagraph(r, 60 + r.Below(160))
                                    : LatinParagraph(r, 20) + " " + CjkParagraph(r, 40);
        body += "<p>" + text + "</p>\n";
      }
      total += body.size();
      bodies.push_back(std::move(body));
    }
    return MakeBook("mixed-latin-cjk", "en", "ltr", bodies);
  }()};
  return kept.book;
}

const Book& ArabicBook() {
  static const KeptBook kept{[] {
    Rng r;
    std::vector<std::string> bodies;
    size_t total = 0;
    while (total < 1000 * 1000) {
      std::string body = "<h1>" + ArabicParagraph(r, 4) + "</h1>\n";
      while (body.size() < 200 * 1000) body += "<p>" + ArabicParagraph(r, 30 + r.Below(90)) + "</p>\n";
      total += body.size();
      bodies.push_back(std::move(body));
    }
    return MakeBook("arabic", "ar", "rtl", bodies);
  }()};
  return kept.book;
}

double PeakMiB() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void Paginate(benchmark::State& state, const Book& book) {
  static const bool started = [] {
    QVE_Initialize(nullptr);
    return true;
  }();
  (void)started;
  if (book.path.empty() || !std::filesystem::exists(kSerif)) {
    state.SkipWithError("no book (zip missing?) or no fonts");
    return;
  }
  const std::map<uint32_t, std::wstring> fonts{{0, kSerif}};
  int64_t pages = 0;
  for (auto _ : state) {
    QVEHTMLBookAdapter adapter;
    if (adapter.Open(book.path.c_str()) != 0) {
      state.SkipWithError("cannot open the book");
      return;
    }
    for (int32_t i = 0; i < adapter.GetSpineCount(); ++i) {
      std::unique_ptr<QVEHTMLParseDriver> d;
      if (adapter.ParseEntry(adapter.GetSpinePath(i), i, true, &d) != 0 || !d || !d->structureDoc)
        continue;
      QVEHTMLPaginator p;
      p.pageBox = QV_BOX(0, 0, 600, 800);
      p.bodyFontSize = 16;
      p.bodyFontFamilies = &fonts;
      std::vector<QV_FLOWPOSITION> starts;
      std::vector<QVEResumePath> paths;
      p.PaginateChapter(0, d->structureDoc.get(), nullptr, &starts, &paths, nullptr);
      pages += static_cast<int64_t>(starts.size());
    }
  }
  state.counters["pages"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kAvgIterations);
  state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(book.textBytes) / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_rss_MiB"] = PeakMiB();
}

void BM_MixedLatinCjk10MB(benchmark::State& state) { Paginate(state, MixedBook()); }
void BM_Arabic1MB(benchmark::State& state) { Paginate(state, ArabicBook()); }
BENCHMARK(BM_MixedLatinCjk10MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_Arabic1MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void MutoolPages(benchmark::State& state, const Book& book) {
  if (book.path.empty()) {
    state.SkipWithError("no book");
    return;
  }
  bench_spawn::RunProcessBench(state,
                               {"mutool", "draw", "-q", "-F", "txt", "-o", "/dev/null", "-W", "450",
                                "-H", "600", "-S", "12", book.path},
                               std::filesystem::temp_directory_path() /
                                   ("sorvel-mutool-out-" + std::to_string(getpid())));
  state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(book.textBytes) / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

void BM_MutoolMixedLatinCjk10MB(benchmark::State& state) { MutoolPages(state, MixedBook()); }
void BM_MutoolArabic1MB(benchmark::State& state) { MutoolPages(state, ArabicBook()); }
BENCHMARK(BM_MutoolMixedLatinCjk10MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_MutoolArabic1MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();

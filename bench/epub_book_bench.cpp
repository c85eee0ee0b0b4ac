// Whole EPUB books as whole processes in the same run, at 600x800 px and
// 16 px type (mutool: -W 450 -H 600 -S 12, the same page in points):
// - every page laid out and its text written (`sorvel-cli page-text` next
//   to `mutool draw -F txt -o /dev/null`), for moby-dick.epub, the two
//   largest corpus books and a 5,000-page book made here;
// - the page count (`sorvel-cli pages`, which lays every page out without
//   its elements, next to the same mutool run: mutool counts by laying the
//   book out whole);
// - the first ten pages drawn of moby-dick (`sorvel-cli render --pages
//   1-10`, which also writes the PNGs, next to `mutool draw -r 96` of pages
//   1-10 without output, and with the same output: PNG files).
// The text and count runs go twice: pinned to one processor with taskset
// (single-threaded: sorvel-cli then lays chapters out on one thread, as
// mutool always does) and free (sorvel-cli on up to eight threads).
// Wall-clock medians, each program's peak resident memory, and its
// processor time over all threads.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchProcess.h"

namespace {

namespace fs = std::filesystem;

using bench_spawn::RegisterProcessBench;

// The last processor this bench may run on: children pinned there run on
// one core.
std::string PinnedCpu() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int last = 0;
  if (sched_getaffinity(0, sizeof(set), &set) == 0)
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &set)) last = c;
  return std::to_string(last);
}

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// About 5,000 pages of plain paragraphs: 250 chapters of 20 pages each, the
// words drawn by a fixed generator so the book is the same on every run.
// Empty when the book cannot be made (no `zip`).
std::string MakeLongBook(const fs::path& root) {
  const fs::path book = root.string() + ".epub";
  fs::remove_all(root);
  fs::remove(book);
  static const char* const kWords[] = {"the", "whale", "sea", "ship", "captain", "white",
                                       "water", "voyage", "harpoon", "sailor", "deck",
                                       "morning", "storm", "island", "quiet", "distant",
                                       "Ishmael", "rope", "and", "of", "a", "to", "in"};
  uint64_t s = 0x9E3779B97F4A7C15ull;
  auto next = [&s] {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 16);
  };
  constexpr int kChapters = 250, kParagraphs = 84, kWordsEach = 90;
  std::string manifest, spine;
  for (int c = 0; c < kChapters; ++c) {
    std::string body;
    for (int p = 0; p < kParagraphs; ++p) {
      body += "<p>";
      for (int w = 0; w < kWordsEach; ++w) {
        if (w) body += ' ';
        body += kWords[next() % std::size(kWords)];
      }
      body += ".</p>\n";
    }
    const std::string name = "c" + std::to_string(c) + ".xhtml";
    WriteFile(root / "OPS" / name,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html "
              "xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>" +
                  std::to_string(c) + "</title></head><body><h1>Chapter " + std::to_string(c + 1) +
                  "</h1>\n" + body + "</body></html>\n");
    manifest += "<item id=\"c" + std::to_string(c) + "\" href=\"" + name +
                "\" media-type=\"application/xhtml+xml\"/>\n";
    spine += "<itemref idref=\"c" + std::to_string(c) + "\"/>\n";
  }
  WriteFile(root / "mimetype", "application/epub+zip");
  WriteFile(root / "META-INF" / "container.xml",
            "<?xml version=\"1.0\"?>\n<container version=\"1.0\" "
            "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
            "full-path=\"OPS/book.opf\" "
            "media-type=\"application/oebps-package+xml\"/></rootfiles></container>\n");
  WriteFile(root / "OPS" / "book.opf",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<package "
            "xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\" "
            "unique-identifier=\"id\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
            "<dc:title>Long</dc:title><dc:identifier id=\"id\">long-book</dc:identifier>"
            "<dc:language>en</dc:language></metadata><manifest>\n" +
                manifest + "</manifest><spine>\n" + spine + "</spine></package>\n");
  long peak = 0;
  const bool zipped =
      bench_spawn::RunMeasured({"sh", "-c",
                                "cd '" + root.string() + "' && zip -q -X -0 '" + book.string() +
                                    "' mimetype && zip -q -X -r '" + book.string() +
                                    "' META-INF OPS"},
                               &peak);
  fs::remove_all(root);
  return zipped ? book.string() : std::string();
}

// page-text and pages of one book, pinned and free, beside mutool.
void RegisterBook(const std::string& name, const std::string& file, const std::string& base,
                  const std::string& cpu) {
  const std::vector<std::string> mutool = {"mutool", "draw", "-q", "-F", "txt", "-o",
                                           "/dev/null", "-W", "450", "-H", "600", "-S", "12",
                                           file};
  const std::vector<std::string> pin = {"taskset", "-c", cpu};
  auto pinned = [&pin](std::vector<std::string> command) {
    command.insert(command.begin(), pin.begin(), pin.end());
    return command;
  };
  const std::vector<std::string> text = {SORVEL_CLI, "page-text", file};
  const std::vector<std::string> pages = {SORVEL_CLI, "pages", file};
  RegisterProcessBench((name + "-text-1t/sorvel-cli").c_str(), pinned(text), base + "-t1");
  RegisterProcessBench((name + "-pages-1t/sorvel-cli").c_str(), pinned(pages), base + "-p1");
  RegisterProcessBench((name + "-text-1t/mutool").c_str(), pinned(mutool), base + "-m1");
  RegisterProcessBench((name + "-text/sorvel-cli").c_str(), text, base + "-t");
  RegisterProcessBench((name + "-pages/sorvel-cli").c_str(), pages, base + "-p");
  RegisterProcessBench((name + "-text/mutool").c_str(), mutool, base + "-m");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string corpus = std::string(SORVEL_CORPUS) + "/epub/";
  const std::string base =
      fs::temp_directory_path() / ("epub_book_bench_" + std::to_string(::getpid()));
  const std::string cpu = PinnedCpu();
  const std::string moby = corpus + "moby-dick.epub";
  for (const char* name : {"moby-dick", "jlreq-in-japanese", "page-blanche"}) {
    const std::string file = corpus + name + ".epub";
    if (fs::exists(file)) RegisterBook(name, file, base + "-" + name, cpu);
  }
  const std::string longBook = MakeLongBook(base + "-long");
  if (!longBook.empty()) RegisterBook("long-5000", longBook, base + "-long", cpu);
  if (fs::exists(moby)) {
    RegisterProcessBench("moby-dick-pages-1-10/sorvel-cli",
                         {SORVEL_CLI, "render", moby, "1", base + "-sr/out%d.png", "--pages",
                          "1-10"},
                         base + "-sr");
    RegisterProcessBench("moby-dick-pages-1-10/mutool",
                         {"mutool", "draw", "-q", "-r", "96", "-W", "450", "-H", "600", "-S",
                          "12", moby, "1-10"},
                         base + "-mr");
    RegisterProcessBench("moby-dick-pages-1-10-png/mutool",
                         {"mutool", "draw", "-q", "-r", "96", "-W", "450", "-H", "600", "-S",
                          "12", "-o", base + "-mp/out%d.png", moby, "1-10"},
                         base + "-mp");
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!longBook.empty() && !std::getenv("EPUB_BOOK_BENCH_KEEP")) fs::remove(longBook);
  return 0;
}

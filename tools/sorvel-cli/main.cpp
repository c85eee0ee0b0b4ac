// sorvel-cli: drives the reading engine from the command line.
#include <malloc.h>

#include <cstdio>
#include <cstring>

#include "tools/sorvel-cli/Commands.h"
#include "tools/sorvel-cli/EpubCommands.h"
#include "tools/sorvel-cli/PdfCommands.h"

namespace sorvel_cli {
namespace {

constexpr int kHeapBlockLimit = 32 << 20;

constexpr Command kCommands[] = {
    {"book-text", "BOOK [--no-css]", "the book's text in reading order, one paragraph a line", 1,
     RunBookTextAnyKind},
    {"css", "BOOK|FILE", "the style sheets a book links (or one .css file) as the engine parsed them", 1, RunCss},
    {"entries", "BOOK", "list the entries of a book: SIZE<TAB>NAME, in archive order", 1,
     RunEntries},
    {"extract", "BOOK ENTRY", "write one entry's bytes to standard output", 2, RunExtract},
    {"find", "BOOK TEXT", "CHAPTER<TAB>START<TAB>END<TAB>SNIPPET per match, in reading order", 2, RunTextFind},
    {"formula", "FONT_FILE PIXEL_SIZE TEX OUT.png",
     "lay out one TeX-like formula and draw it in black on white into a PNG", 4, RunFormula},
    {"info", "BOOK",
     "what the package says: title, creator, language and identifier lines, then spine<TAB>INDEX<TAB>PATH;\n"
     "      for a plain-text book title and encoding",
     1, RunInfo},
    {"layout", "FONT_FILE PIXEL_SIZE WIDTH HEIGHT TEXT_FILE OUT.png [--vertical]",
     "lay a UTF-8 text file as plain paragraphs into one box and draw it into a PNG", 6, RunLayout},
    {"layout-dump", "BOOK PAGE [options]", "one laid EPUB page as JSON records, one a line", 2, RunLayoutDump},
    {"page-text", "BOOK [--size WxH] [--font-size PX] [--dpi N]",
     "each laid page's text in page order, a form-feed line between pages (EPUB, PDF)", 1,
     RunPageTextOther},
    {"pages", "BOOK [--size WxH] [--font-size PX] [--dpi N]",
     "pages<TAB>N, then chapter<TAB>INDEX<TAB>FIRST_PAGE<TAB>PAGE_COUNT", 1, RunPages},
    {"render", "BOOK PAGE OUT.png [--pages A-B] [--size WxH] [--font-size PX] [--dpi N]",
     "draw a page on white into a PNG (--pages with %d in OUT for several)", 3, RunRender},
    {"structure", "BOOK ENTRY [--no-css] [--text]",
     "one chapter's document structure, a line per paragraph, piece and node (--text: its text)", 2,
     RunStructure},
    {"text", "FONT_FILE PIXEL_SIZE TEXT OUT.png",
     "render one line of UTF-8 text in black on white into a PNG just large enough", 4, RunText},
};

void PrintUsage(FILE* out) {
  std::fprintf(out, "usage: sorvel-cli COMMAND ARGUMENTS\n\ncommands:\n");
  for (const Command& c : kCommands) {
    std::fprintf(out, "  %s %s\n      %s\n", c.name, c.arguments, c.summary);
  }
}

}  // namespace

int ReportEngineError(const char* what, const char* path, int32_t code) {
  std::fprintf(stderr, "sorvel-cli: %s %s (result %d)\n", what, path, static_cast<int>(code));
  return 1;
}

}  // namespace sorvel_cli

int main(int argc, char** argv) {
  using namespace sorvel_cli;
  // Pages, pictures and book files are blocks of megabytes allocated and
  // freed over and over by several threads: served from the heap and kept,
  // rather than mapped and unmapped each time (which stalls every thread's
  // page faults).
  mallopt(M_MMAP_THRESHOLD, kHeapBlockLimit);
  mallopt(M_TRIM_THRESHOLD, 2 * kHeapBlockLimit);
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
    PrintUsage(stdout);
    return 0;
  }
  if (argc >= 3)
    if (CommandFn pdf = FindPdfCommand(argv[1], argv[2])) return pdf(argc - 2, argv + 2);
  if (argc >= 3)
    if (CommandFn epub = FindEpubCommand(argv[1], argv[2])) {
      const int minArgs = std::strcmp(argv[1], "render") == 0 ? 3 : 1;
      if (argc - 2 < minArgs) {
        std::fprintf(stderr, "usage: sorvel-cli %s BOOK%s [options]\n", argv[1],
                     minArgs == 3 ? " PAGE OUT.png" : "");
        return 2;
      }
      return epub(argc - 2, argv + 2);
    }
  for (const Command& c : kCommands) {
    if (std::strcmp(argv[1], c.name) != 0) continue;
    if (argc - 2 < c.minArgs) {
      std::fprintf(stderr, "usage: sorvel-cli %s %s\n", c.name, c.arguments);
      return 2;
    }
    return c.run(argc - 2, argv + 2);
  }
  std::fprintf(stderr, "sorvel-cli: unknown command '%s'\n", argv[1]);
  PrintUsage(stderr);
  return 2;
}

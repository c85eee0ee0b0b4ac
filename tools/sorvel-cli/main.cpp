// sorvel-cli: drives the reading engine from the command line.
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <iterator>

#include "tools/sorvel-cli/BookKind.h"
#include "tools/sorvel-cli/CommandLine.h"
#include "tools/sorvel-cli/Commands.h"
#include "tools/sorvel-cli/EngineErrors.h"
#include "tools/sorvel-cli/EpubCommands.h"
#include "tools/sorvel-cli/PdfCommands.h"

namespace sorvel_cli {
namespace {

constexpr int kHeapBlockLimit = 32 << 20;

// Every command, in the order the usage lists them. A command is one entry
// here and a file of its own; one whose first argument is BOOK also runs the
// EPUB or PDF form of FindEpubCommand or FindPdfCommand for such a book.
constexpr Command kCommands[] = {
    {"book-text", "BOOK", "--no-css --password",
     "the book's text in reading order, one paragraph a line (PDF: a form-feed line after each "
     "page)",
     RunBookTextAnyKind},
    {"css", "BOOK|FILE", "",
     "the style sheets a book links (or one .css file) as the engine parsed them", RunCss},
    {"entries", "BOOK", "", "the entries of a book: SIZE<TAB>NAME, in archive order", RunEntries},
    {"extract", "BOOK ENTRY", "", "one entry's bytes on standard output", RunExtract},
    {"find", "BOOK TEXT", "--password",
     "CHAPTER<TAB>START<TAB>END<TAB>SNIPPET per match, in reading order", RunTextFind},
    {"formula", "FONT_FILE PIXEL_SIZE TEX OUT.png", "",
     "one TeX-like formula laid out and drawn in black on white into a PNG", RunFormula},
    {"info", "BOOK", "--password",
     "what the book says of itself, a record a line: title, creator, language, spine, toc, ...",
     RunInfo},
    {"layout", "FONT_FILE PIXEL_SIZE WIDTH HEIGHT TEXT_FILE OUT.png", "--vertical",
     "a UTF-8 text file laid as plain paragraphs into one box and drawn into a PNG", RunLayout},
    {"layout-dump", "BOOK PAGE", "--size --font-size --dpi --margin",
     "one laid EPUB page as JSON records, one a line: lines, markers, images, decorations, "
     "backgrounds and borders",
     RunLayoutDump},
    {"page-text", "BOOK", "--size --font-size --dpi --margin --reflow --password",
     "each laid page's text in page order, a form-feed line between pages (EPUB, PDF)",
     RunPageTextOther},
    {"pages", "BOOK", "--size --font-size --dpi --margin --reflow --password",
     "pages<TAB>N, then chapter<TAB>INDEX<TAB>FIRST_PAGE<TAB>PAGE_COUNT per chapter", RunPages},
    {"render", "BOOK PAGE OUT.png", "--pages --size --font-size --dpi --margin --reflow --password",
     "a page drawn on white into a PNG (PDF: the whole crop box at --dpi)", RunRender},
    {"structure", "BOOK ENTRY", "--no-css --text",
     "one chapter's document structure, a line per paragraph, piece and node", RunStructure},
    {"text", "FONT_FILE PIXEL_SIZE TEXT OUT.png", "",
     "one line of UTF-8 text drawn in black on white into a PNG just large enough", RunText},
};

const Command* FindCommand(const char* name) {
  for (const Command& c : kCommands)
    if (std::strcmp(c.name, name) == 0) return &c;
  return nullptr;
}

int UnknownCommand(const char* name) {
  std::fprintf(stderr, "sorvel-cli: unknown command '%s'\n\n", name);
  PrintUsage(kCommands, std::size(kCommands), stderr);
  return 2;
}

// help, help COMMAND.
int Help(int argc, char** argv) {
  if (argc == 0) {
    PrintUsage(kCommands, std::size(kCommands), stdout);
    return 0;
  }
  const Command* c = FindCommand(argv[0]);
  if (c == nullptr) return UnknownCommand(argv[0]);
  if (argc > 1) {
    std::fprintf(stderr, "sorvel-cli: help takes one command, not '%s'\n\n", argv[1]);
    PrintUsage(kCommands, std::size(kCommands), stderr);
    return 2;
  }
  PrintCommandUsage(*c, stdout);
  return 0;
}

int Run(const Command& c, int argc, char** argv) {
  ParsedLine line;
  if (!ParseCommandLine(c, argc, argv, &line)) return 2;
  if (line.help) {
    PrintCommandUsage(c, stdout);
    return 0;
  }
  SetCurrentCommand(&c);
  const int count = static_cast<int>(line.args.size());
  char** args = line.args.data();
  if (std::strncmp(c.arguments, "BOOK", 4) == 0) {
    SetReportedKind(DetectBookKind(args[0]));
    if (CommandFn pdf = FindPdfCommand(c.name, args[0])) return pdf(count, args);
    if (CommandFn epub = FindEpubCommand(c.name, args[0])) return epub(count, args);
  }
  return c.run(count, args);
}

}  // namespace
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
    PrintUsage(kCommands, std::size(kCommands), stderr);
    return 2;
  }
  const char* name = argv[1];
  if (std::strcmp(name, "help") == 0) return Help(argc - 2, argv + 2);
  if (std::strcmp(name, "-h") == 0 || std::strcmp(name, "--help") == 0) return Help(0, nullptr);
  const Command* c = FindCommand(name);
  if (c == nullptr) return UnknownCommand(name);
  return Run(*c, argc - 2, argv + 2);
}

// The commands of sorvel-cli. Each lives in its own file and is listed in the
// table in main.cpp.
#pragma once

#include <cstdint>

namespace sorvel_cli {

// argv[0] is the command's first argument (the book); answers the exit status.
using CommandFn = int (*)(int argc, char** argv);

struct Command {
  const char* name;
  // The fixed arguments, one word each ("BOOK PAGE OUT.png"); a command whose
  // first is BOOK runs the form for the book's kind.
  const char* arguments;
  // The options it takes, by name ("--size --dpi"); see CommandLine.cpp.
  const char* options;
  const char* summary;
  CommandFn run;
};

// Prints "sorvel-cli: <what> <path>: <code>, <meaning>" to standard error
// and answers the exit status for an engine failure (1). The meaning is the
// engine's for the code unless one is given.
int ReportEngineError(const char* what, const char* path, int32_t code,
                      const char* meaning = nullptr);

int RunEntries(int argc, char** argv);
int RunExtract(int argc, char** argv);
int RunText(int argc, char** argv);
int RunInfo(int argc, char** argv);
int RunLayout(int argc, char** argv);
int RunPages(int argc, char** argv);
int RunRender(int argc, char** argv);
int RunBookText(int argc, char** argv);
// find for plain-text books.
int RunTextFind(int argc, char** argv);
// info's lines for a plain-text book.
int PrintTextInfo(const char* path);
int RunFormula(int argc, char** argv);
int RunCss(int argc, char** argv);
// book-text for every kind: EPUB chapters from their structure, else RunBookText.
int RunBookTextAnyKind(int argc, char** argv);
int RunStructure(int argc, char** argv);
int RunLayoutDump(int argc, char** argv);
// page-text for a book that is neither EPUB nor PDF.
int RunPageTextOther(int argc, char** argv);

}  // namespace sorvel_cli

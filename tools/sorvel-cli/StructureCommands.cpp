// structure and book-text for EPUB books: chapters parsed into their
// document structure (not laid out), with or without the book's sheets.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Epub/BookAdapter/Header/QVEHTMLBookAdapter.h"
#include "Engine/Epub/BookAdapter/Header/QVEHTMLStructureDump.h"
#include "tools/sorvel-cli/BookKind.h"
#include "tools/sorvel-cli/CommandLine.h"
#include "tools/sorvel-cli/Commands.h"
#include "tools/sorvel-cli/Progress.h"

namespace sorvel_cli {
namespace {

bool IsEpub(BookKind kind) { return kind == BookKind::kEpubZip || kind == BookKind::kEpubFolder; }

int OpenEpub(const char* path, QVEHTMLBookAdapter* book) {
  const BookKind kind = DetectBookKind(path);
  if (kind == BookKind::kMissing) return ReportEngineError("cannot open", path, 2002);
  if (!IsEpub(kind)) return ReportEngineError("cannot open", path, 1, "not an EPUB book");
  QVE_Initialize(L"");
  const int32_t rc = book->Open(path);
  if (rc != 0) return ReportEngineError("cannot open", path, rc);
  return 0;
}

// One line per line of the text: tabs and other control white space as one
// blank, empty lines left out.
void PrintLines(const std::string& text) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line;
    bool blank = false;
    for (size_t i = start; i < end; ++i) {
      const char c = text[i];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        blank = true;
        continue;
      }
      if (blank && !line.empty()) line.push_back(' ');
      blank = false;
      line.push_back(c);
    }
    if (!line.empty()) std::printf("%s\n", line.c_str());
    start = end + 1;
  }
}

int RunEpubBookText(const char* path, bool withSheets) {
  QVEHTMLBookAdapter book;
  if (const int status = OpenEpub(path, &book)) return status;
  Progress progress(path, "chapters", true);
  for (int32_t i = 0; i < book.GetSpineCount(); ++i) {
    progress.Update(i, book.GetSpineCount());
    std::unique_ptr<QVEHTMLParseDriver> driver;
    const UnicodeString entry = book.GetSpinePath(i);
    const int32_t rc = book.ParseEntry(entry, i, withSheets, &driver);
    if (rc != 0 || !driver || !driver->structureDoc) {
      UnicodeString name(entry);
      return ReportEngineError("cannot parse chapter", name.GetUtf8() ? name.GetUtf8() : path, rc);
    }
    PrintLines(ChapterText(*driver->structureDoc));
  }
  return std::fflush(stdout) == 0 ? 0 : ReportEngineError("cannot write the text of", path, 1);
}

}  // namespace

int RunBookTextAnyKind(int argc, char** argv) {
  const char* path = argv[0];
  bool withSheets = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-css") != 0) {
      // --password reaches here only for a book that is no PDF.
      return RejectOption(argv[i]);
    }
    withSheets = false;
  }
  if (IsEpub(DetectBookKind(path))) return RunEpubBookText(path, withSheets);
  return RunBookText(argc, argv);
}

int RunStructure(int argc, char** argv) {
  const char* path = argv[0];
  const char* entryName = argv[1];
  bool withSheets = true, textOnly = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-css") == 0) {
      withSheets = false;
    } else if (std::strcmp(argv[i], "--text") == 0) {
      textOnly = true;
    } else {
      return RejectOption(argv[i]);
    }
  }
  QVEHTMLBookAdapter book;
  if (const int status = OpenEpub(path, &book)) return status;
  UnicodeString entry;
  if (!entry.SetUtf8(entryName)) return ReportEngineError("bad entry name", entryName, 5);
  // A chapter keeps its spine index; any other entry counts after the spine.
  int32_t index = book.GetSpineCount();
  for (int32_t i = 0; i < book.GetSpineCount(); ++i) {
    if (book.GetSpinePath(i) == entry) {
      index = i;
      break;
    }
  }
  std::unique_ptr<QVEHTMLParseDriver> driver;
  const int32_t rc = book.ParseEntry(entry, index, withSheets, &driver);
  if (rc != 0 || !driver || !driver->structureDoc)
    return ReportEngineError("cannot parse", entryName, rc);
  if (textOnly) {
    PrintLines(ChapterText(*driver->structureDoc));
  } else {
    std::fputs(DumpStructure(*driver->structureDoc).c_str(), stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : ReportEngineError("cannot write the structure of", entryName, 1);
}

}  // namespace sorvel_cli

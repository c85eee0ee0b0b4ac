// find for EPUB books: the book searched from its start through the engine's
// book object, one line per match with the snippet the engine cuts for it.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Engine/Epub/Book/Header/IQVEBook.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "tools/sorvel-cli/BookKind.h"
#include "tools/sorvel-cli/CommandLine.h"
#include "tools/sorvel-cli/EpubCommands.h"
#include "tools/sorvel-cli/PageOptions.h"

namespace sorvel_cli {
namespace {

constexpr int32_t kSnippetLength = 60;
constexpr wchar_t kEllipsis[] = L"…";

// Runs of white space become one blank; none is left at either end.
std::string Field(const wchar_t* text) {
  UnicodeString wide(text ? text : L"");
  const char* utf8 = wide.GetUtf8();
  std::string out;
  bool blank = false;
  for (const char* p = utf8 ? utf8 : ""; *p; ++p) {
    if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') {
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(*p);
  }
  return out;
}

std::string Position(const QV_FLOWPOSITION& p) {
  return std::to_string(p.chapter) + ":" + std::to_string(p.paragraph) + ":" +
         std::to_string(p.atom);
}

struct BookCloser {
  void operator()(IQVEBook* b) const { QVE_CloseBook(b); }
};

}  // namespace

int RunEpubFind(int argc, char** argv) {
  const char* path = argv[0];
  if (argc > 2) return RejectOption(argv[2]);
  const std::wstring text = Wide(argv[1]);
  if (text.empty()) {
    std::fprintf(stderr, "sorvel-cli: the search text is empty\n");
    return 2;
  }
  const std::wstring resources = ResourceDirectory();
  QVE_Initialize(resources.c_str());
  int status = 0;
  {
    const BookKind kind = DetectBookKind(path);
    const std::wstring wide = Wide(path);
    std::unique_ptr<IQVEBook, BookCloser> book(
        QVE_OpenBook(wide.c_str(), kind == BookKind::kEpubFolder ? 0 : 1, nullptr));
    int32_t rc = book ? book->PrepareParseContent(nullptr) : 2002;
    if (rc != 0) {
      status = ReportEngineError(book ? "cannot prepare" : "cannot open", path, rc);
    } else {
      const QV_FLOWPOSITION start{0, 0, 0};
      QV_FLOWPOSITION* results = nullptr;
      int32_t count = 0;
      rc = book->FindTextInBook(&start, text.c_str(), -1, &results, &count);
      if (rc != 0) status = ReportEngineError("cannot search", path, rc);
      wchar_t snippet[kSnippetLength + 2 * (sizeof(kEllipsis) / sizeof(wchar_t) - 1) + 1];
      for (int32_t i = 0; status == 0 && i < count; ++i) {
        const QV_FLOWPOSITION& from = results[2 * i];
        int32_t first = 0, last = 0;
        if (book->GetFoundTextSnippet(&from, text.c_str(), kEllipsis, kSnippetLength, snippet,
                                      &first, &last) != 0)
          snippet[0] = 0;
        std::printf("%d\t%s\t%s\t%s\n", static_cast<int>(from.chapter), Position(from).c_str(),
                    Position(results[2 * i + 1]).c_str(), Field(snippet).c_str());
      }
      book->FreeFindResults(results);
      if (status == 0 && std::fflush(stdout) != 0)
        status = ReportEngineError("cannot write the matches of", path, 1);
    }
  }
  QVE_Destroy();
  return status;
}

}  // namespace sorvel_cli

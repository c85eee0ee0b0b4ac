// info: what a book's package says, one record a line.
#include <cstdio>
#include <string>

#include "Engine/Epub/Book/Header/QVEBook.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Epub/Package/Header/QVEBaseBook.h"
#include "tools/sorvel-cli/BookKind.h"
#include "tools/sorvel-cli/CommandLine.h"
#include "tools/sorvel-cli/Commands.h"

namespace sorvel_cli {
namespace {

// Runs of white space become one blank; none is left at either end.
std::string Field(const UnicodeString& text) {
  UnicodeString copy(text);
  const char* utf8 = copy.GetUtf8();
  std::string out;
  bool blank = false;
  for (const char* p = utf8 ? utf8 : ""; *p; ++p) {
    const bool space = *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v';
    if (space) {
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(*p);
  }
  return out;
}

// The entries below a table-of-contents entry, in reading order.
void PrintToc(IQVETocPoint* point) {
  for (uint32_t i = 0; i < point->GetChildCount(); ++i) {
    IQVETocPoint* child = point->GetChild(i);
    if (!child) continue;
    std::printf("toc\t%d\t%s\t%s\n", static_cast<int>(child->GetDepth()),
                Field(UnicodeString(child->GetTitle())).c_str(),
                Field(UnicodeString(child->GetDestHref())).c_str());
    PrintToc(child);
  }
}

int PrintEpubInfo(const char* path, int32_t archiveKind) {
  UnicodeString widePath;
  widePath.SetUtf8(path);
  // The navigation document is parsed as HTML: the engine's tables first.
  QVE_Initialize(L"");
  QVEBook book(nullptr);
  const int32_t rc = book.Open(widePath.GetBuffer(), archiveKind);
  if (rc != 0) return ReportEngineError("cannot open", path, rc);
  const QVEOPFPackage* package = book.GetBaseBook()->GetPackage();
  for (const UnicodeString& t : package->GetTitles()) std::printf("title\t%s\n", Field(t).c_str());
  for (const UnicodeString& c : package->GetCreators()) std::printf("creator\t%s\n", Field(c).c_str());
  for (const UnicodeString& l : package->GetLanguages()) std::printf("language\t%s\n", Field(l).c_str());
  if (const wchar_t* id = package->GetUniqueIdentifierText())
    std::printf("identifier\t%s\n", Field(UnicodeString(id)).c_str());
  for (int32_t i = 0; i < book.GetChapterCount(); ++i)
    std::printf("spine\t%d\t%s\n", static_cast<int>(i), Field(UnicodeString(book.GetChapterHref(i))).c_str());
  // A product book whose extension file fails still has its table of
  // contents, so the preparing code does not stop the listing.
  book.GetBaseBook()->Prepare();
  if (IQVETocPoint* root = book.GetTocRoot()) PrintToc(root);
  if (std::fflush(stdout) != 0) return ReportEngineError("cannot write the information of", path, 1);
  return 0;
}

}  // namespace

int RunInfo(int argc, char** argv) {
  const char* path = argv[0];
  // --password opens PDF books only.
  if (argc > 1) return RejectOption(argv[1]);
  switch (DetectBookKind(path)) {
    case BookKind::kEpubZip:
      return PrintEpubInfo(path, QVE_ARCHIVE_KIND_ZIP);
    case BookKind::kEpubFolder:
      return PrintEpubInfo(path, QVE_ARCHIVE_KIND_FOLDER);
    case BookKind::kText:
      return PrintTextInfo(path);
    case BookKind::kMissing:
      return ReportEngineError("cannot open", path, 2002);
    default:
      return ReportEngineError("cannot open", path, 1, "no engine reads this kind of book");
  }
}

}  // namespace sorvel_cli

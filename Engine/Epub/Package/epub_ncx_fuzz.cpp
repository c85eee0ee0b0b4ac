// Reads arbitrary NCX text as a book's table of contents, and the same text
// as a serial-fiction navMap, then walks every entry.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Engine/Epub/Package/Header/QVENCXDocument.h"

namespace {

void Walk(IQVETocPoint* point) {
  for (uint32_t i = 0; i <= point->GetChildCount(); ++i) {
    IQVETocPoint* child = point->GetChild(i);
    if (!child) continue;
    QV_FLOWPOSITION pos;
    child->GetDestPosition(&pos);
    const wchar_t* anchor = child->GetDestAnchor();
    if (anchor && !*child->GetDestHref()) __builtin_trap();  // an anchor needs an href
    child->GetTitle();
    child->IsContentValid();
    Walk(child);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const wchar_t* order[] = {L"a", L"b"};
  const QVE_FICTION_CHAPTERFILE files[] = {{L"a", L"text/a.html"}, {L"b", L"b.html"}};
  const QVE_FICTION_TOCINFO toc{nullptr, files, 2, order, 2};
  QVEOPFPackage package;
  package.BuildFromFiction(&toc);

  QVENCXDocument ncx(QVEEntryReader{}, &package, UnicodeString(L"toc.ncx"));
  if (ncx.ParseText(text.c_str()) == 0) {
    Walk(ncx.GetNavMap());
    if (ncx.GetNavMap()->GetEntryCount() > QVENCXDocument::kMaxEntries) __builtin_trap();
  }
  QVENCXDocument fiction(QVEEntryReader{}, &package, UnicodeString());
  if (fiction.ParseNavMapText(text.c_str()) == 0) Walk(fiction.GetNavMap());
  return 0;
}

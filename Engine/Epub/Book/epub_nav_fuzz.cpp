// Reads arbitrary bytes as a book's EPUB 3 navigation document and walks
// the table it gives, checking the levels and the entry cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Epub/Book/Header/QVEXHTMLNavDocument.h"
#include "Engine/Epub/Package/Header/QVEOPFPackage.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

namespace {

int32_t Walk(IQVETocPoint* point) {
  int32_t count = 0;
  const uint32_t children = point->GetChildCount();
  if (point->GetChild(children)) __builtin_trap();
  for (uint32_t i = 0; i < children; ++i) {
    IQVETocPoint* child = point->GetChild(i);
    if (!child || child->GetDepth() != point->GetDepth() + 1) __builtin_trap();
    if (child->GetDepth() > QVEXHTMLNavDocument::kMaxDepth) __builtin_trap();
    QV_FLOWPOSITION pos;
    if (child->GetDestPosition(&pos) == 0 && !child->IsContentValid()) __builtin_trap();
    if (!child->GetTitle() || !child->GetDestHref() || !child->GetDestAnchor()) __builtin_trap();
    count += 1 + Walk(child);
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    if (QVE_Initialize(L"") != 1) return false;
    std::atexit([] { QVE_Destroy(); });
    return true;
  }();
  if (!started) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const wchar_t* order[] = {L"a", L"b"};
  const QVE_FICTION_CHAPTERFILE files[] = {{L"a", L"text/a.html"}, {L"b", L"b.html"}};
  const QVE_FICTION_TOCINFO toc{nullptr, files, 2, order, 2};
  QVEOPFPackage package;
  package.BuildFromFiction(&toc);
  auto open = [&bytes](const UnicodeString&, IQvStream** out) -> int32_t {
    *out = CreateMemoryStream(bytes.data(), static_cast<int64_t>(bytes.size()),
                              static_cast<int64_t>(bytes.size()));
    return *out ? 0 : 8;
  };
  QVEXHTMLNavDocument nav(open, &package, UnicodeString(L"nav.xhtml"));
  if (nav.BuildToc() == 0) {
    if (Walk(nav.GetRoot()) > QVEXHTMLNavDocument::kMaxEntries) __builtin_trap();
  }
  return 0;
}

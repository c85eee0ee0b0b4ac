// Fuzz harness for whole style sheets: the input is read as a sheet without
// a cache and through a cache, with an open callback that serves the input
// itself for every path, so its @import rules load it again. The parsed
// sheets are then walked as the cascade would: media rules matched against
// a device, imports followed, rule sets looked up by their own selector text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Epub/Css/CssTestUtil.h"
#include "Engine/Epub/Css/Header/QVECSSImportRule.h"
#include "Engine/Epub/Css/Header/QVECSSStyleSheetCache.h"

namespace {

void Walk(const QVECSSStyleSheet* sheet, const QVE_MEDIA_DESCRIPTION& media,
          std::vector<const QVECSSStyleSheet*>* seen) {
  if (!sheet) return;
  for (const QVECSSStyleSheet* s : *seen) {
    if (s == sheet) return;
  }
  seen->push_back(sheet);
  std::string text;
  for (const QVECSSRuleSet* rule : sheet->GetRuleSets()) {
    if (rule->GetDeclarations().empty() || rule->GetOrder() <= 0) std::abort();
    if (rule->GetSelector().ToString(&text) && !sheet->FindRuleSet(text.c_str())) std::abort();
  }
  for (const QVECSSMediaRule* rule : sheet->GetMediaRules()) {
    if (!rule->GetQueryList() || !rule->GetQueryList()->CanMatch()) std::abort();
    rule->GetQueryList()->Matches(&media);
    Walk(rule->GetInnerSheet(), media, seen);
  }
  for (const QVECSSImportRule* rule : sheet->GetImportRules()) {
    if (rule->GetMediaList()) rule->GetMediaList()->Matches(&media);
    Walk(rule->GetStyleSheet(), media, seen);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qve_css_test::EnsureTables();
  const std::string input(reinterpret_cast<const char*>(data), size);
  QVECSSOpenResourceFunction open = [&input](const UnicodeString&, IQvStream** out) -> int32_t {
    *out = CreateMemoryStream(input.data(), static_cast<int64_t>(input.size()),
                              static_cast<int64_t>(input.size()));
    return *out ? 0 : 1;
  };
  QVECSSResolveHrefFunction resolve = [](const UnicodeString& base, const UnicodeString& href,
                                         UnicodeString* out) {
    return QVEPathUtil::ResolveHref(base, href, out);
  };
  // A heap copy that ends at its NUL, so a read past it is caught.
  std::unique_ptr<char[]> text(new char[size + 1]);
  std::memcpy(text.get(), data, size);
  text[size] = '\0';

  QVE_MEDIA_DESCRIPTION media;
  media.fontSize = 16;
  media.deviceWidth = 768;
  media.deviceHeight = 1024;
  media.colorBits = 8;
  media.resolutionDpi = 132;
  media.viewportWidth = 600;
  media.viewportHeight = 800;
  {
    QVECSSStyleSheet sheet(L"OEBPS/css/a.css", resolve, open);
    sheet.Parse(text.get());
    std::vector<const QVECSSStyleSheet*> seen;
    Walk(&sheet, media, &seen);
  }
  {
    QVECSSStyleSheetCache cache;
    cache.SetOpenResource(open);
    cache.SetResolveHref(resolve);
    QVECSSStyleSheet* sheet = cache.GetStyleSheet(L"OEBPS/css/a.css", text.get());
    if (!sheet || cache.FindStyleSheet(L"OEBPS/css/a.css") != sheet) std::abort();
    std::vector<const QVECSSStyleSheet*> seen;
    Walk(sheet, media, &seen);
  }
  return 0;
}

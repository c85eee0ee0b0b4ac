#pragma once
// One @import rule: its url and media list, and the sheet it loads, taken
// from the importing sheet's cache or parsed into a sheet of its own.
#include <memory>

#include "Engine/Epub/Css/Header/QVECSSMediaQuery.h"
#include "Engine/Epub/Css/Header/QVECSSStyleSheet.h"

class QVECSSImportRule {
 public:
  QVECSSImportRule(const UnicodeString& basePath, QVECSSResolveHrefFunction resolve,
                   QVECSSOpenResourceFunction open);
  ~QVECSSImportRule();
  QVECSSImportRule(const QVECSSImportRule&) = delete;
  QVECSSImportRule& operator=(const QVECSSImportRule&) = delete;

  // From after the word "import": the position after the closing ';', or
  // null when the rule is to be dropped (also when its target does not load).
  const char* Parse(const char* text);
  // Opens and parses the target; false when it cannot be loaded.
  bool Load();
  // The cached sheet with a cache, else the rule's own; either may be null.
  QVECSSStyleSheet* GetStyleSheet() const;

  void SetCache(QVECSSStyleSheetCache* cache) { cache_ = cache; }
  // The chain of the importing sheet.
  void SetImportChain(const QVECSSImportChain& chain) { chain_ = chain; }
  const UnicodeString& GetUrl() const { return url_; }
  const UnicodeString& GetResolvedPath() const { return resolvedPath_; }
  const QVECSSMediaQueryList* GetMediaList() const { return media_.get(); }

 private:
  UnicodeString basePath_;
  QVECSSResolveHrefFunction resolve_;
  QVECSSOpenResourceFunction open_;
  UnicodeString url_;
  UnicodeString resolvedPath_;
  std::unique_ptr<QVECSSMediaQueryList> media_;
  std::unique_ptr<QVECSSStyleSheet> ownSheet_;
  QVECSSStyleSheet* cachedSheet_ = nullptr;
  QVECSSStyleSheetCache* cache_ = nullptr;
  QVECSSImportChain chain_;
};

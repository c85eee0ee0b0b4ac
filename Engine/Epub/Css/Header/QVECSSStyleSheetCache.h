#pragma once
// The parsed style sheets of a book by path, each parsed once however many
// chapters link or import it. Sheets live as long as the cache.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "Engine/Epub/Css/Header/QVECSSStyleSheet.h"
#include "Engine/Kernel/Text/Header/RWLock.h"

class QVECSSStyleSheetCache {
 public:
  QVECSSStyleSheetCache() = default;
  ~QVECSSStyleSheetCache() = default;
  QVECSSStyleSheetCache(const QVECSSStyleSheetCache&) = delete;
  QVECSSStyleSheetCache& operator=(const QVECSSStyleSheetCache&) = delete;

  // Sheets created afterwards get copies.
  void SetResolveHref(QVECSSResolveHrefFunction resolve) { resolveHref_ = std::move(resolve); }
  void SetOpenResource(QVECSSOpenResourceFunction open) { openResource_ = std::move(open); }

  // The sheet of path: the cached one (text ignored), else a new sheet
  // parsed from text. Never null for a path; null only for a null path or
  // when out of memory.
  QVECSSStyleSheet* GetStyleSheet(const wchar_t* path, const char* text);
  // The finished sheet of path, or null (also while its parse runs).
  QVECSSStyleSheet* FindStyleSheet(const wchar_t* path);

  // For @import: the sheet of path in any state, which on the importing
  // thread means the sheet that an import cycle leads back to; null when
  // the cache has none.
  QVECSSStyleSheet* FindForImport(const UnicodeString& path);
  // GetStyleSheet for an import at the given depth below its first sheet.
  QVECSSStyleSheet* GetImportedStyleSheet(const UnicodeString& path, const char* text,
                                          int32_t depth);
  // Takes one load from the budget that all imports through this cache
  // share; false once it is spent.
  bool TakeImportLoad();

 private:
  struct Entry {
    std::unique_ptr<QVECSSStyleSheet> sheet;
    bool ready = false;
  };

  QVECSSStyleSheet* Get(const UnicodeString& path, const char* text, int32_t depth);

  std::map<UnicodeString, Entry> sheets_;
  QVECSSResolveHrefFunction resolveHref_;
  QVECSSOpenResourceFunction openResource_;
  RWLock lock_;  // guards sheets_
  // Held across lookup, insertion and parse: the parsing thread re-enters it
  // for nested imports, others wait and get only finished sheets.
  std::recursive_mutex parseMutex_;
  // Loads that imports through this cache may still make: a sheet whose
  // imports name ever-new paths would otherwise grow the cache without end.
  std::atomic<int32_t> importLoadsLeft_{QVECSSStyleSheet::kMaxImportLoads};
};

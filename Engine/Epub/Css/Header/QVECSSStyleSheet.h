#pragma once
// A parsed CSS text: rule sets split to one selector each and numbered in
// source order, its @font-face, @import and @media rules, and an index of
// the rules by the tag, class and ID of their subject.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Engine/Epub/Css/Header/QVECSSFontFaceRule.h"
#include "Engine/Epub/Css/Header/QVECSSMediaQuery.h"
#include "Engine/Epub/Css/Header/QVECSSRuleSet.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

class QVECSSImportRule;
class QVECSSMediaRule;
class QVECSSStyleSheetCache;

using QVECSSRuleList = std::vector<QVECSSRuleSet*>;
using QVECSSRuleMap = std::unordered_map<uint64_t, QVECSSRuleList>;

// The rules whose subject starts with one element name.
struct QVECSSTagRuleIndex {
  QVECSSRuleList tagOnlyRules;
  QVECSSRuleMap classRules;
  QVECSSRuleMap idRules;
  QVECSSRuleList otherRules;
};

// Where a sheet stands among the imports that load it: the paths from the
// first sheet down to this one, its import depth, and the budget of loads
// left for the whole tree of a sheet parsed without a cache.
struct QVECSSImportChain {
  std::vector<UnicodeString> paths;
  int32_t depth = 0;
  std::shared_ptr<int32_t> loadsLeft;
};

class QVECSSStyleSheet {
 public:
  // Nesting of @import below the first sheet; deeper imports are dropped.
  static constexpr int32_t kMaxImportDepth = 16;
  // Sheets one sheet parsed without a cache may load through its imports
  // in all, and all imports through one cache (a book's), so that a wide
  // tree of imports cannot multiply.
  static constexpr int32_t kMaxImportLoads = 256;
  // Nesting of @media blocks; a deeper block is skipped whole.
  static constexpr int32_t kMaxMediaDepth = 32;
  // Bytes of a style-sheet resource read for an @import or a linked sheet.
  static constexpr int64_t kMaxSheetBytes = 16LL * 1024 * 1024;

  QVECSSStyleSheet(const UnicodeString& path, QVECSSResolveHrefFunction resolveHref,
                   QVECSSOpenResourceFunction openResource);
  ~QVECSSStyleSheet();
  QVECSSStyleSheet(const QVECSSStyleSheet&) = delete;
  QVECSSStyleSheet& operator=(const QVECSSStyleSheet&) = delete;

  // Reads a NUL-terminated UTF-8 text into the sheet, after what it holds;
  // always 1: what cannot be read is skipped.
  int32_t Parse(const char* text);
  // The rule loop up to stop (or the end of the text), then the index
  // rebuild: the position where it stopped, or null.
  const char* ParseRules(const char* text, char stop);
  // The first rule set whose selector prints as selectorText, or null.
  QVECSSRuleSet* FindRuleSet(const char* selectorText) const;
  const QVECSSTagRuleIndex* FindTagRules(uint64_t tagHash) const;

  const std::vector<QVECSSRuleSet*>& GetRuleSets() const { return ruleSets_; }
  const std::vector<QVECSSFontFaceRule*>& GetFontFaceRules() const { return fontFaceRules_; }
  const std::vector<QVECSSImportRule*>& GetImportRules() const { return importRules_; }
  const std::vector<QVECSSMediaRule*>& GetMediaRules() const { return mediaRules_; }
  const QVECSSRuleList& GetUniversalRules() const { return universalRules_; }
  const QVECSSRuleMap& GetClassRules() const { return classRules_; }
  const QVECSSRuleMap& GetIDRules() const { return idRules_; }
  const QVECSSRuleList& GetOtherRules() const { return otherRules_; }
  const std::unordered_map<uint64_t, QVECSSTagRuleIndex>& GetTagRules() const { return tagRules_; }
  const UnicodeString& GetPath() const { return path_; }
  int32_t GetRuleCount() const { return ruleCount_; }
  void SetRuleCount(int32_t count) { ruleCount_ = count; }
  QVECSSStyleSheetCache* GetCache() const { return cache_; }
  void SetCache(QVECSSStyleSheetCache* cache) { cache_ = cache; }
  const QVECSSImportChain& GetImportChain() const { return chain_; }
  void SetImportChain(const QVECSSImportChain& chain) { chain_ = chain; }
  void SetMediaDepth(int32_t depth) { mediaDepth_ = depth; }

 private:
  const char* ReadItems(const char* text, char stop, int32_t mediaDepth);
  const char* ReadAtRule(const char* text, char stop, int32_t mediaDepth);
  const char* ReadRuleSet(const char* text, char stop);
  const char* ReadMedia(const char* text, int32_t mediaDepth);
  const char* ReadImport(const char* text, char stop);
  void RebuildIndexes();

  std::vector<QVECSSRuleSet*> ruleSets_;
  std::vector<QVECSSFontFaceRule*> fontFaceRules_;
  std::vector<QVECSSImportRule*> importRules_;
  std::vector<QVECSSMediaRule*> mediaRules_;
  QVECSSRuleList universalRules_;
  QVECSSRuleMap classRules_;
  QVECSSRuleMap idRules_;
  QVECSSRuleList otherRules_;
  std::unordered_map<uint64_t, QVECSSTagRuleIndex> tagRules_;
  UnicodeString path_;
  QVECSSResolveHrefFunction resolveHref_;
  QVECSSOpenResourceFunction openResource_;
  int32_t ruleCount_ = 0;
  QVECSSStyleSheetCache* cache_ = nullptr;
  QVECSSImportChain chain_;
  int32_t mediaDepth_ = 0;
};

// An @media rule with a query list: the list and the sheet of its block.
class QVECSSMediaRule {
 public:
  QVECSSMediaRule(const UnicodeString& path, QVECSSResolveHrefFunction resolveHref,
                  QVECSSOpenResourceFunction openResource);
  ~QVECSSMediaRule();
  QVECSSMediaRule(const QVECSSMediaRule&) = delete;
  QVECSSMediaRule& operator=(const QVECSSMediaRule&) = delete;

  // From after the word "media": the position after the block's '}', or
  // null (no list that can match, or the block does not close).
  const char* Parse(const char* text);
  QVECSSStyleSheet* GetStyleSheet();
  int32_t GetRuleCount() const;
  const QVECSSMediaQueryList* GetQueryList() const { return queries_.get(); }
  const QVECSSStyleSheet* GetInnerSheet() const { return sheet_.get(); }

  void SetFirstRuleNumber(int32_t number) { firstRuleNumber_ = number; }
  void SetCache(QVECSSStyleSheetCache* cache) { cache_ = cache; }
  void SetImportChain(const QVECSSImportChain& chain) { chain_ = chain; }
  void SetMediaDepth(int32_t depth) { mediaDepth_ = depth; }

 private:
  std::unique_ptr<QVECSSMediaQueryList> queries_;
  std::unique_ptr<QVECSSStyleSheet> sheet_;
  UnicodeString path_;
  int32_t firstRuleNumber_ = 0;
  QVECSSResolveHrefFunction resolveHref_;
  QVECSSOpenResourceFunction openResource_;
  QVECSSStyleSheetCache* cache_ = nullptr;
  QVECSSImportChain chain_;
  int32_t mediaDepth_ = 0;
};

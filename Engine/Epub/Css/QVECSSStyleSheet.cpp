#include "Engine/Epub/Css/Header/QVECSSStyleSheet.h"

#include <cstring>
#include <new>
#include <string>

#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Css/Header/QVECSSImportRule.h"
#include "Engine/Epub/Css/Header/QVECSSLexer.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"

namespace {

const char* Blanks(const char* p) {
  return p ? QVECSSLexer::SkipComments(QVECSSLexer::SkipWhitespace(p)) : nullptr;
}

bool AtComment(const char* p) { return p[0] == '/' && p[1] == '*'; }

// An at-rule this reader does not take: to just after its ';', or past its
// balanced block, whichever comes first; at a '}' that closes an enclosing
// block it stops there. Null when the text ends first.
const char* SkipAtRule(const char* text) {
  const char* p = text;
  while (*p) {
    if (AtComment(p)) {
      p = QVECSSLexer::SkipComments(p);
      continue;
    }
    if (*p == ';') return p + 1;
    if (*p == '{') return QVECSSLexer::SkipBlock(p);
    if (*p == '}') return p;
    ++p;
  }
  return nullptr;
}

// Past the next `c` after an item that could not be read. Inside a block
// (stop '}') a '}' met before `c`, and before any '{' of the item's own,
// closes that block and is left for the block's loop: a broken item never
// reaches past its block, so no text is read twice, once inside a block
// that then fails and again after it.
const char* SkipBrokenItem(const char* text, char c, char stop) {
  if (stop != '}' || !text) return QVECSSLexer::SkipPast(text, c);
  for (const char* p = text; *p;) {
    if (AtComment(p)) {
      p = QVECSSLexer::SkipComments(p);
      continue;
    }
    if (*p == '}') return p;
    if (*p == c) return p + 1;
    if (*p == '{') {
      // A rule set's own block ends at its first '}'; for an at-rule that
      // ends at ';' a block is passed whole and the search goes on.
      if (c == '}') return QVECSSLexer::SkipPast(p, '}');
      p = QVECSSLexer::SkipBlock(p);
      if (!p) return nullptr;
      continue;
    }
    ++p;
  }
  return nullptr;
}

}  // namespace

QVECSSStyleSheet::QVECSSStyleSheet(const UnicodeString& path, QVECSSResolveHrefFunction resolveHref,
                                   QVECSSOpenResourceFunction openResource)
    : path_(path), resolveHref_(std::move(resolveHref)), openResource_(std::move(openResource)) {
  chain_.paths.push_back(path_);
  chain_.loadsLeft = std::make_shared<int32_t>(kMaxImportLoads);
}

QVECSSStyleSheet::~QVECSSStyleSheet() {
  for (QVECSSRuleSet* r : ruleSets_) delete r;
  for (QVECSSFontFaceRule* r : fontFaceRules_) delete r;
  for (QVECSSImportRule* r : importRules_) delete r;
  for (QVECSSMediaRule* r : mediaRules_) delete r;
}

int32_t QVECSSStyleSheet::Parse(const char* text) {
  if (!text) return 1;
  ParseRules(QVEUtil::SkipUtf8Bom(text), '\0');
  return 1;
}

const char* QVECSSStyleSheet::ParseRules(const char* text, char stop) {
  const char* p = Blanks(text);
  if (!p) return nullptr;
  p = ReadItems(p, stop, mediaDepth_);
  RebuildIndexes();
  return p;
}

const char* QVECSSStyleSheet::ReadItems(const char* text, char stop, int32_t mediaDepth) {
  const char* p = Blanks(text);
  while (p && *p != '\0' && *p != stop) {
    if (p[0] == '-' && p[1] == '-' && p[2] == '>') {
      p += 3;
    } else if (p[0] == '<' && p[1] == '!') {
      const size_t left = std::strlen(p);
      p += left < 4 ? left : 4;
    } else if (*p == '@') {
      p = ReadAtRule(p + 1, stop, mediaDepth);
    } else {
      p = ReadRuleSet(p, stop);
    }
    p = Blanks(p);
  }
  return p;
}

const char* QVECSSStyleSheet::ReadAtRule(const char* text, char stop, int32_t mediaDepth) {
  std::string name;
  const char* p = QVECSSLexer::ReadIdentifier(text, &name);
  // A vendor at-rule (@-webkit-keyframes) has no name to this reader:
  // skipped whole like an unknown one.
  if (!p) return SkipAtRule(text);
  p = Blanks(p);
  switch (QVECSSAtRules::Find(name.c_str(), name.size())) {
    case QVE_CSS_AT_FONT_FACE: {
      auto rule = std::make_unique<QVECSSFontFaceRule>(path_, resolveHref_, openResource_);
      const char* end = rule->Parse(p);
      if (!end) return SkipBrokenItem(p, '}', stop);
      fontFaceRules_.push_back(rule.release());
      return end;
    }
    case QVE_CSS_AT_MEDIA:
      return ReadMedia(p, mediaDepth);
    case QVE_CSS_AT_IMPORT:
      return ReadImport(p, stop);
    case QVE_CSS_AT_CHARSET:
    case QVE_CSS_AT_NAMESPACE:
      return SkipBrokenItem(p, ';', stop);
    default:
      // @page, @keyframes and at-rules outside the table, nested blocks and
      // all.
      return SkipAtRule(p);
  }
}

const char* QVECSSStyleSheet::ReadRuleSet(const char* text, char stop) {
  std::unique_ptr<QVECSSRuleSet> rule(new (std::nothrow) QVECSSRuleSet(path_, resolveHref_));
  if (!rule) return nullptr;
  const char* end = rule->Parse(text);
  if (!end) return SkipBrokenItem(text, '}', stop);
  if (rule->GetDeclarations().empty()) return end;
  if (rule->GetSelector().WeighSingleGroup()) {
    // One selector already: the rule is its own split.
    rule->SetOrder(++ruleCount_);
    ruleSets_.push_back(rule.release());
    return end;
  }
  const std::vector<QVECSSSelectorGroup>& groups = rule->GetSelector().GetGroups();
  for (size_t i = 0; i < groups.size(); ++i) {
    // The last selector takes the parsed declarations themselves.
    QVECSSRuleSet* copy = i + 1 == groups.size() ? rule->TakeWithSelector(groups[i])
                                                 : rule->CloneWithSelector(groups[i]);
    if (!copy) continue;
    ruleSets_.push_back(copy);
    copy->SetOrder(++ruleCount_);
  }
  return end;
}

const char* QVECSSStyleSheet::ReadMedia(const char* text, int32_t mediaDepth) {
  if (mediaDepth >= kMaxMediaDepth) return QVECSSLexer::SkipBlock(text);
  if (*text == '{') {
    const char* p = ReadItems(text + 1, '}', mediaDepth + 1);
    if (!p) return nullptr;
    return *p == '}' ? p + 1 : p;
  }
  auto rule = std::make_unique<QVECSSMediaRule>(path_, resolveHref_, openResource_);
  rule->SetFirstRuleNumber(ruleCount_);
  rule->SetCache(cache_);
  rule->SetImportChain(chain_);
  rule->SetMediaDepth(mediaDepth + 1);
  const char* end = rule->Parse(text);
  if (!end) return QVECSSLexer::SkipBlock(text);
  ruleCount_ = rule->GetRuleCount();
  mediaRules_.push_back(rule.release());
  return end;
}

const char* QVECSSStyleSheet::ReadImport(const char* text, char stop) {
  auto rule = std::make_unique<QVECSSImportRule>(path_, resolveHref_, openResource_);
  rule->SetCache(cache_);
  rule->SetImportChain(chain_);
  const char* end = rule->Parse(text);
  if (!end) return SkipBrokenItem(text, ';', stop);
  importRules_.push_back(rule.release());
  return end;
}

void QVECSSStyleSheet::RebuildIndexes() {
  universalRules_.clear();
  classRules_.clear();
  idRules_.clear();
  otherRules_.clear();
  tagRules_.clear();
  for (QVECSSRuleSet* rule : ruleSets_) {
    const QVECSSComplexSelector& s = rule->GetSelector();
    if (s.GetCompounds().empty()) continue;
    const QVECSSCompoundSelector* c = s.GetCompounds().back();
    const bool alone = s.GetCombinators().empty();
    if (c->StartsWithElement()) {
      const uint64_t key = c->GetFirstElementHash();
      if (key == 0) continue;
      QVECSSTagRuleIndex& index = tagRules_[key];
      if (alone && c->IsSingleElement()) {
        index.tagOnlyRules.push_back(rule);
      } else if (alone && c->EndsWithClass()) {
        if (const uint64_t k = c->GetLastClassHash()) index.classRules[k].push_back(rule);
      } else if (alone && c->EndsWithID()) {
        if (const uint64_t k = c->GetLastIDHash()) index.idRules[k].push_back(rule);
      } else {
        index.otherRules.push_back(rule);
      }
    } else if (alone && c->IsSingleUniversal()) {
      universalRules_.push_back(rule);
    } else if (alone && c->EndsWithClass()) {
      if (const uint64_t k = c->GetLastClassHash()) classRules_[k].push_back(rule);
    } else if (alone && c->EndsWithID()) {
      if (const uint64_t k = c->GetLastIDHash()) idRules_[k].push_back(rule);
    } else {
      otherRules_.push_back(rule);
    }
  }
}

QVECSSRuleSet* QVECSSStyleSheet::FindRuleSet(const char* selectorText) const {
  if (!selectorText || !*selectorText) return nullptr;
  std::string text;
  for (QVECSSRuleSet* rule : ruleSets_) {
    if (rule->GetSelector().ToString(&text) && text == selectorText) return rule;
  }
  return nullptr;
}

const QVECSSTagRuleIndex* QVECSSStyleSheet::FindTagRules(uint64_t tagHash) const {
  auto it = tagRules_.find(tagHash);
  return it == tagRules_.end() ? nullptr : &it->second;
}

QVECSSMediaRule::QVECSSMediaRule(const UnicodeString& path, QVECSSResolveHrefFunction resolveHref,
                                 QVECSSOpenResourceFunction openResource)
    : path_(path), resolveHref_(std::move(resolveHref)), openResource_(std::move(openResource)) {}

QVECSSMediaRule::~QVECSSMediaRule() = default;

const char* QVECSSMediaRule::Parse(const char* text) {
  if (!text) return nullptr;
  const char* p = text;
  if (*p != '{') {
    auto list = std::make_unique<QVECSSMediaQueryList>();
    p = list->Parse(p);
    if (!p || *p != '{' || !list->CanMatch()) return nullptr;
    queries_ = std::move(list);
  }
  QVECSSStyleSheet* sheet = GetStyleSheet();
  if (!sheet) return nullptr;
  p = sheet->ParseRules(p + 1, '}');
  if (!p || *p != '}') return nullptr;
  return p + 1;
}

QVECSSStyleSheet* QVECSSMediaRule::GetStyleSheet() {
  if (!sheet_) {
    sheet_.reset(new (std::nothrow) QVECSSStyleSheet(path_, resolveHref_, openResource_));
    if (!sheet_) return nullptr;
    sheet_->SetCache(cache_);
    sheet_->SetRuleCount(firstRuleNumber_);
    sheet_->SetImportChain(chain_);
    sheet_->SetMediaDepth(mediaDepth_);
  }
  return sheet_.get();
}

int32_t QVECSSMediaRule::GetRuleCount() const {
  return sheet_ ? sheet_->GetRuleCount() : firstRuleNumber_;
}

// The chapter's style sheets and the cascade over them.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "Engine/Epub/Css/Header/QVECSSImportRule.h"
#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Html/Header/QVEHTMLValues.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

void QVEHTMLSaxParser::InstallCacheCallbacks() {
  ownCache.SetResolveHref(resolveHref);
  ownCache.SetOpenResource(openResource);
}

void QVEHTMLSaxParser::ResetStyles() {
  linkedSheets.clear();
  insertCursor = linkedSheets.end();
  // The map must not keep an entry for an address that a new sheet may reuse.
  if (styleElementSheet) mediaBlocks.erase(styleElementSheet.get());
  styleElementSheet.reset();
  styleElementSheetPrepared = false;
  matchedRules.clear();
  styleAttributeRule.reset();
}

int32_t QVEHTMLSaxParser::FontRegistrationMode() const {
  if (options.archiveKind == 0) return 1;
  if (options.archiveKind == 1) return 2;
  return 0;
}

void QVEHTMLSaxParser::RegisterFontFaces(const QVECSSStyleSheet* sheet) {
  if (!fontEngine) return;
  for (QVECSSFontFaceRule* rule : sheet->GetFontFaceRules()) {
    if (rule) rule->RegisterFonts(fontEngine, FontRegistrationMode());
  }
  // A family the sheet registers may now resolve to its own face.
  if (!sheet->GetFontFaceRules().empty()) resolvedFonts.clear();
}

void QVEHTMLSaxParser::ResolveFonts(QVEHTMLElementStyle* element) {
  if (!fontEngine || element->font.fontFamilies.empty()) return;
  // Kept small: a hostile book may name endless families.
  constexpr size_t kMaxResolvedStyles = 256;
  std::wstring key;
  key.push_back(static_cast<wchar_t>(
      CalcFontStyleFlags(element->font.fontStyle, element->font.fontWeight) + 1));
  for (const UnicodeString& name : element->font.fontFamilies) {
    key.append(name.GetBuffer(), static_cast<size_t>(name.GetLength()));
    key.push_back(L'\0');
  }
  const auto found = resolvedFonts.find(key);
  if (found != resolvedFonts.end()) {
    element->font.resolvedFonts = found->second;
    return;
  }
  element->ResolveFontFamilies(fontEngine);
  if (resolvedFonts.size() >= kMaxResolvedStyles) resolvedFonts.clear();
  resolvedFonts.emplace(std::move(key), element->font.resolvedFonts);
}

void QVEHTMLSaxParser::HandleLinkElement(const QVEHTMLElementStyle* element) {
  if (!element) return;
  bool isStyleSheet = false;
  bool isCss = false;
  const char* href = nullptr;
  const char* mediaText = nullptr;
  const uint64_t relKey = QVEHTMLAttributes::GetKey(QVE_ATTR_REL);
  const uint64_t typeKey = QVEHTMLAttributes::GetKey(QVE_ATTR_TYPE);
  const uint64_t hrefKey = QVEHTMLAttributes::GetKey(QVE_ATTR_HREF);
  const uint64_t mediaKey = QVEHTMLAttributes::GetKey(QVE_ATTR_MEDIA);
  for (const QVEHTMLAttributeEntry& a : element->matchContext.attributes) {
    if (!a.value) continue;
    if (a.nameKey == relKey) {
      isStyleSheet = QVEHTMLAttributes::Is(QVE_ATTR_STYLESHEET, a.value, a.valueKey);
    } else if (a.nameKey == typeKey) {
      isCss = QVEHTMLAttributes::Is(QVE_ATTR_TEXT_CSS, a.value, a.valueKey);
    } else if (a.nameKey == hrefKey) {
      href = a.value;
    } else if (a.nameKey == mediaKey) {
      mediaText = a.value;
    }
  }
  if (!isStyleSheet || !isCss || !href || !*href) return;
  UnicodeString path;
  if (resolveHref) {
    UnicodeString link;
    if (!link.SetUtf8(href)) return;
    resolveHref(chapterPath, link, &path);
  }
  LoadLinkedStyleSheet(path, mediaText);
}

void QVEHTMLSaxParser::LoadLinkedStyleSheet(const UnicodeString& path, const char* mediaText) {
  if (path.GetLength() == 0 || !styleSheetCache) return;
  if (mediaText && *mediaText) {
    QVECSSMediaQueryList list;
    if (!list.Parse(mediaText) || !list.Matches(&options.media)) return;
  }
  QVECSSStyleSheet* sheet = styleSheetCache->FindStyleSheet(path.GetBuffer());
  if (!sheet && openResource) {
    IQvStream* stream = nullptr;
    if (openResource(path, &stream) != 0 || !stream) {
      delete stream;
      return;
    }
    std::unique_ptr<IQvStream> owned(stream);
    if (owned->Open(3) != 0) return;
    const int64_t size = owned->GetSize();
    if (size <= 0 || size > kMaxLinkedSheetBytes) return;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(size) + 1]());
    if (!buffer) return;
    int64_t count = 0;
    if (owned->Read(buffer.get(), size, &count) != 0) return;
    sheet = styleSheetCache->GetStyleSheet(path.GetBuffer(), buffer.get());
  }
  if (!sheet) return;
  try {
    insertCursor = linkedSheets.insert(linkedSheets.end(), sheet);
    CollectMediaSheets(sheet);
    AddImportedSheets(sheet, 0);
  } catch (const std::bad_alloc&) {
    return;
  }
  RegisterFontFaces(sheet);
}

void QVEHTMLSaxParser::CollectMediaSheets(const QVECSSStyleSheet* sheet) {
  std::vector<const QVECSSStyleSheet*> taken;
  CollectMediaBlocks(sheet, &taken, 0);
  if (taken.empty()) {
    mediaBlocks.erase(sheet);
  } else {
    mediaBlocks[sheet] = std::move(taken);
  }
}

void QVEHTMLSaxParser::CollectMediaBlocks(const QVECSSStyleSheet* sheet,
                                          std::vector<const QVECSSStyleSheet*>* out,
                                          int32_t depth) {
  if (depth >= kMaxMediaWalkDepth) return;
  for (const QVECSSMediaRule* rule : sheet->GetMediaRules()) {
    if (!rule) continue;
    const QVECSSStyleSheet* inner = rule->GetInnerSheet();
    if (!inner) continue;
    const QVECSSMediaQueryList* list = rule->GetQueryList();
    if (list && !list->Matches(&options.media)) continue;
    out->push_back(inner);
    RegisterFontFaces(inner);
    CollectMediaBlocks(inner, out, depth + 1);
  }
}

void QVEHTMLSaxParser::AddImportedSheets(const QVECSSStyleSheet* sheet, int32_t depth) {
  if (depth >= kMaxImportWalkDepth) return;
  for (const QVECSSImportRule* rule : sheet->GetImportRules()) {
    if (!rule) continue;
    const QVECSSMediaQueryList* list = rule->GetMediaList();
    if (list && !list->Matches(&options.media)) continue;
    const QVECSSStyleSheet* imported = rule->GetStyleSheet();
    if (!imported) continue;
    bool present = false;
    for (const QVECSSStyleSheet* s : linkedSheets) present = present || s == imported;
    if (present) continue;
    if (linkedSheets.empty()) insertCursor = linkedSheets.end();
    insertCursor = linkedSheets.insert(insertCursor, imported);
    CollectMediaSheets(imported);
    AddImportedSheets(imported, depth + 1);
    RegisterFontFaces(imported);
  }
}

void QVEHTMLSaxParser::ParseStyleElementText(const char* text) {
  if (!text) return;
  if (!styleElementSheet) {
    styleElementSheet.reset(new (std::nothrow)
                                QVECSSStyleSheet(chapterPath, resolveHref, openResource));
    if (!styleElementSheet) return;
    styleElementSheet->SetCache(styleSheetCache);
  }
  styleElementSheet->Parse(text);
  styleElementSheetPrepared = false;
}

void QVEHTMLSaxParser::ApplyStyleRules(QVEHTMLElementStyle* element) {
  if (!element) return;
  matchedRules.clear();
  try {
    if (styleElementSheet && !styleElementSheetPrepared) {
      CollectMediaSheets(styleElementSheet.get());
      insertCursor = linkedSheets.end();
      AddImportedSheets(styleElementSheet.get(), 0);
      RegisterFontFaces(styleElementSheet.get());
      styleElementSheetPrepared = true;
    }
    uint32_t base = 0;
    auto matchWithBlocks = [&](const QVECSSStyleSheet* sheet) {
      MatchSheetRules(element, sheet, base);
      auto it = mediaBlocks.find(sheet);
      if (it != mediaBlocks.end()) {
        for (const QVECSSStyleSheet* inner : it->second) MatchSheetRules(element, inner, base);
      }
    };
    for (const QVECSSStyleSheet* sheet : linkedSheets) {
      matchWithBlocks(sheet);
      base += static_cast<uint32_t>(sheet->GetRuleCount());
    }
    if (styleElementSheet) matchWithBlocks(styleElementSheet.get());
    if (element->styleText) AddStyleAttributeRule(element);
  } catch (const std::bad_alloc&) {
    // Style with what matched so far.
  }
  if (matchedRules.empty()) return;
  if (matchedRules.size() == 1) {
    element->ApplyDeclarations(matchedRules[0].rule->GetDeclarations());
    return;
  }
  std::unique_ptr<QVECSSRuleSet> merged(new (std::nothrow) QVECSSRuleSet());
  if (!merged) return;
  for (const MatchedRule& m : matchedRules) merged->MergeDeclarations(m.rule);
  element->ApplyDeclarations(merged->GetDeclarations());
}

void QVEHTMLSaxParser::MatchSheetRules(QVEHTMLElementStyle* element, const QVECSSStyleSheet* sheet,
                                       uint32_t base) {
  const QVEHTMLMatchContext* context = element->GetMatchContext();
  const QVECSSTagRuleIndex* tagRules = sheet->FindTagRules(context->nameKey);
  for (QVECSSRuleSet* rule : sheet->GetUniversalRules()) InsertCountedRule(rule, base);
  const bool hasAttributes = !context->attributes.empty();
  auto keyed = [&](const QVECSSRuleMap& classRules, const QVECSSRuleMap& idRules) {
    if (!classRules.empty()) {
      for (uint64_t key : context->classKeys) MatchKeyedRules(key, classRules, base);
    }
    if (context->idKey != 0 && !idRules.empty()) MatchKeyedRules(context->idKey, idRules, base);
  };
  if (hasAttributes) {
    keyed(sheet->GetClassRules(), sheet->GetIDRules());
    for (QVECSSRuleSet* rule : sheet->GetOtherRules()) {
      if (rule->GetSelector().MatchAny(context)) InsertMatchedRule(rule, base);
    }
  }
  if (tagRules) {
    for (QVECSSRuleSet* rule : tagRules->tagOnlyRules) InsertCountedRule(rule, base);
    if (hasAttributes) keyed(tagRules->classRules, tagRules->idRules);
    for (QVECSSRuleSet* rule : tagRules->otherRules) {
      if (rule->GetSelector().MatchAny(context)) InsertMatchedRule(rule, base);
    }
  }
}

void QVEHTMLSaxParser::MatchKeyedRules(uint64_t key, const QVECSSRuleMap& map, uint32_t base) {
  auto it = map.find(key);
  if (it == map.end()) return;
  for (QVECSSRuleSet* rule : it->second) InsertCountedRule(rule, base);
}

void QVEHTMLSaxParser::InsertCountedRule(QVECSSRuleSet* rule, uint32_t base) {
  if (!rule) return;
  rule->GetSelector().CountHit();
  InsertMatchedRule(rule, base);
}

void QVEHTMLSaxParser::InsertMatchedRule(QVECSSRuleSet* rule, uint32_t base) {
  if (!rule) return;
  const uint32_t s = static_cast<uint32_t>(rule->GetSelector().GetSpecificity());
  const uint32_t o = base + static_cast<uint32_t>(rule->GetOrder());
  auto before = [](uint32_t s1, uint32_t o1, const MatchedRule& m) {
    return s1 < m.specificity || (s1 == m.specificity && o1 < m.order);
  };
  if (matchedRules.empty() || !before(s, o, matchedRules.back())) {
    matchedRules.push_back({rule, s, o});
    return;
  }
  size_t at = matchedRules.size();
  while (at > 0 && before(s, o, matchedRules[at - 1])) --at;
  matchedRules.insert(matchedRules.begin() + static_cast<std::ptrdiff_t>(at), {rule, s, o});
}

void QVEHTMLSaxParser::AddStyleAttributeRule(QVEHTMLElementStyle* element) {
  styleAttributeRule.reset();
  std::string text = "element.style{";
  text += element->styleText;
  text += "}";
  std::unique_ptr<QVECSSRuleSet> rule(new (std::nothrow) QVECSSRuleSet(chapterPath, resolveHref));
  if (!rule || !rule->Parse(text.c_str())) return;
  styleAttributeRule = std::move(rule);
  // Merged after every sheet rule whatever their weights.
  matchedRules.push_back({styleAttributeRule.get(), 0, 0});
}

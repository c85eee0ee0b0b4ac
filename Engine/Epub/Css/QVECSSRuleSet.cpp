#include "Engine/Epub/Css/Header/QVECSSRuleSet.h"

#include <cstring>
#include <new>
#include <string>

#include "Engine/Epub/Css/Header/QVECSSBackgroundDecl.h"
#include "Engine/Epub/Css/Header/QVECSSBorderDecl.h"
#include "Engine/Epub/Css/Header/QVECSSLexer.h"
#include "Engine/Epub/Css/Header/QVECSSListDecl.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"

namespace {

const char* Blanks(const char* p) { return QVECSSLexer::SkipBlanksAndComments(p); }

}  // namespace

QVECSSRuleSet::QVECSSRuleSet(const UnicodeString& sourcePath, QVECSSResolveHrefFunction resolveHref)
    : sourcePath_(sourcePath), resolveHref_(std::move(resolveHref)) {}

QVECSSRuleSet::~QVECSSRuleSet() {
  for (IQVECSSDeclaration* d : declarations_) delete d;
}

const char* QVECSSRuleSet::CreateDeclaration(const char* text, QVECSSImportantList* list,
                                             IQVECSSDeclaration** out, int32_t* propertyId) {
  if (out) *out = nullptr;
  if (!text || !out || !propertyId) return nullptr;
  int32_t id = -1;
  const char* p = QVECSSLexer::ReadPropertyName(text, &id);
  *propertyId = id;
  if (id == -1) return p;
  const int32_t group = QVECSSPropertyNames::GetGroup(id);
  if (group == QVE_CSS_GROUP_NONE) return p;
  *out = QVECSSCreateDeclaration(group, list);
  return p;
}

const char* QVECSSRuleSet::Parse(const char* text) {
  if (!text) return nullptr;
  const char* p = selector_.Parse(text);
  if (!p || *p != '{') return nullptr;
  p = Blanks(p + 1);
  QVECSSImportantList scratch;
  while (true) {
    if (*p == '\0') return nullptr;
    if (*p == '}') {
      ResolveResourcePaths();
      return p + 1;
    }
    const char* start = p;
    int32_t id = -1;
    const char* r = QVECSSLexer::ReadPropertyName(p, &id);
    const int32_t group = id == -1 ? QVE_CSS_GROUP_NONE : QVECSSPropertyNames::GetGroup(id);
    // A group the set does not hold yet takes the object itself, bound to
    // the set's list from the start; a later one merges through the scratch
    // list.
    IQVECSSDeclaration* existing = group != QVE_CSS_GROUP_NONE ? FindDeclaration(group) : nullptr;
    std::unique_ptr<IQVECSSDeclaration> d(
        r && group != QVE_CSS_GROUP_NONE
            ? QVECSSCreateDeclaration(group, existing ? &scratch : importantProperties_.get())
            : nullptr);
    bool taken = false;
    if (d) {
      const char* r2 = d->Parse(r, id);
      if (r2 && *r2 != '\0') {
        const char* s = Blanks(r2);
        bool important = false;
        bool ok = true;
        if (*s == '!') {
          std::string word;
          const char* after = QVECSSLexer::ReadIdentifier(s + 1, &word);
          if (after && word == "important") {
            important = true;
            s = after;
          } else {
            ok = false;
          }
        }
        if (ok && (*s == ';' || *s == '}')) {
          if (existing) {
            if (important) scratch.Add(id);
            AddDeclaration(d.get());
            scratch.Clear();
          } else {
            if (important) AddImportant(id);
            declarations_.push_back(d.release());
          }
          taken = true;
          p = s;
        }
      }
    }
    if (!taken) {
      scratch.Clear();
      p = QVECSSLexer::SkipDeclaration(start);
    }
    p = Blanks(p);
    if (*p == ';') p = Blanks(p + 1);
  }
}

void QVECSSRuleSet::AddDeclaration(IQVECSSDeclaration* d) {
  if (!d) return;
  const int32_t group = d->GetGroup();
  IQVECSSDeclaration* existing = group != QVE_CSS_GROUP_NONE ? FindDeclaration(group) : nullptr;
  if (existing) {
    existing->Merge(d);
  } else if (IQVECSSDeclaration* copy = d->Clone(importantProperties_.get())) {
    declarations_.push_back(copy);
  }
  AddImportantList(d->GetImportantList());
}

void QVECSSRuleSet::MergeDeclarations(const QVECSSRuleSet* other) {
  if (!other || other == this) return;
  for (IQVECSSDeclaration* d : other->declarations_) {
    const int32_t group = d->GetGroup();
    IQVECSSDeclaration* existing = group != QVE_CSS_GROUP_NONE ? FindDeclaration(group) : nullptr;
    if (existing) {
      existing->Merge(d);
    } else if (IQVECSSDeclaration* copy = d->Clone(importantProperties_.get())) {
      declarations_.push_back(copy);
    }
  }
  AddImportantList(other->importantProperties_.get());
}

IQVECSSDeclaration* QVECSSRuleSet::FindDeclaration(int32_t group) const {
  if (group == QVE_CSS_GROUP_NONE) return nullptr;
  for (IQVECSSDeclaration* d : declarations_) {
    if (d->GetGroup() == group) return d;
  }
  return nullptr;
}

QVECSSRuleSet* QVECSSRuleSet::CloneWithSelector(const QVECSSSelectorGroup& group) const {
  std::unique_ptr<QVECSSRuleSet> copy(new (std::nothrow) QVECSSRuleSet());
  if (!copy || !selector_.CopySelector(group, &copy->selector_)) return nullptr;
  for (IQVECSSDeclaration* d : declarations_) {
    IQVECSSDeclaration* clone = d->Clone(copy->importantProperties_.get());
    if (!clone) return nullptr;
    copy->declarations_.push_back(clone);
  }
  copy->AddImportantList(importantProperties_.get());
  return copy.release();
}

QVECSSRuleSet* QVECSSRuleSet::TakeWithSelector(const QVECSSSelectorGroup& group) {
  std::unique_ptr<QVECSSRuleSet> copy(new (std::nothrow) QVECSSRuleSet());
  if (!copy || !selector_.CopySelector(group, &copy->selector_)) return nullptr;
  copy->declarations_.swap(declarations_);
  copy->importantProperties_.swap(importantProperties_);
  return copy.release();
}

void QVECSSRuleSet::ResolveResourcePaths() {
  if (declarations_.empty() || sourcePath_.GetLength() == 0 || !resolveHref_) return;
  for (IQVECSSDeclaration* d : declarations_) {
    QVECSSUrlValue* url = nullptr;
    switch (d->GetGroup()) {
      case QVE_CSS_GROUP_BACKGROUND:
        if (QVECSSBackgroundValues* v = d->GetBackgroundValues()) url = &v->image;
        break;
      case QVE_CSS_GROUP_LIST:
        if (QVECSSListValues* v = d->GetListValues()) url = &v->image;
        break;
      case QVE_CSS_GROUP_BORDER_IMAGE:
        if (QVECSSBorderImageValues* v = d->GetBorderImageValues()) url = &v->source;
        break;
      default:
        break;
    }
    if (!url || url->kind != 0) continue;
    UnicodeString resolved;
    if (resolveHref_(sourcePath_, url->url, &resolved) == 0) url->url = resolved;
  }
}

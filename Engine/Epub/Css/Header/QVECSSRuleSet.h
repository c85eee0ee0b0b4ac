#pragma once
// One CSS rule: its selector and its declarations, at most one object per
// property group, with the rule's list of "!important" properties to which
// every object is bound.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Epub/Css/Header/QVECSSDeclaration.h"
#include "Engine/Epub/Css/Header/QVECSSFontFaceRule.h"
#include "Engine/Epub/Css/Header/QVECSSSelector.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

class QVECSSRuleSet {
 public:
  QVECSSRuleSet() = default;
  // A rule of the sheet at sourcePath, whose urls resolve through resolveHref.
  QVECSSRuleSet(const UnicodeString& sourcePath, QVECSSResolveHrefFunction resolveHref);
  ~QVECSSRuleSet();
  QVECSSRuleSet(const QVECSSRuleSet&) = delete;
  QVECSSRuleSet& operator=(const QVECSSRuleSet&) = delete;

  // One rule, selector then "{ declarations }": the position after the '}',
  // or null (no '{' after the selector, or no closing '}').
  const char* Parse(const char* text);
  // Reads a property name and its ':' and makes the empty object of its
  // group, bound to list: the position after the ':' (null without it, and
  // no object for a name the table lacks or a property of group 0).
  static const char* CreateDeclaration(const char* text, QVECSSImportantList* list,
                                       IQVECSSDeclaration** out, int32_t* propertyId);
  // Merges d into the object of its group, or appends a clone; the caller
  // keeps d.
  void AddDeclaration(IQVECSSDeclaration* d);
  // Folds other's declarations and then its important list into this set.
  void MergeDeclarations(const QVECSSRuleSet* other);
  // This set's object of the group, or null (always for group 0).
  IQVECSSDeclaration* FindDeclaration(int32_t group) const;
  // A new set with a copy of one group of this set's selector and copies of
  // every declaration; null when a copy fails. Owned by the caller.
  QVECSSRuleSet* CloneWithSelector(const QVECSSSelectorGroup& group) const;
  // The same with this set's declarations and important list moved over
  // instead of copied; this set is left without declarations.
  QVECSSRuleSet* TakeWithSelector(const QVECSSSelectorGroup& group);
  // Turns the url()s of background, list-style and border images into book
  // paths against sourcePath; an url that does not resolve stays as written.
  void ResolveResourcePaths();

  void AddImportant(int32_t propertyId) { importantProperties_->Add(propertyId); }
  void AddImportantList(const QVECSSImportantList* list) { importantProperties_->AddAll(list); }

  QVECSSComplexSelector& GetSelector() { return selector_; }
  const QVECSSComplexSelector& GetSelector() const { return selector_; }
  const std::vector<IQVECSSDeclaration*>& GetDeclarations() const { return declarations_; }
  const QVECSSImportantList& GetImportantProperties() const { return *importantProperties_; }
  int32_t GetOrder() const { return order_; }
  void SetOrder(int32_t order) { order_ = order; }
  const UnicodeString& GetSourcePath() const { return sourcePath_; }

 private:
  QVECSSComplexSelector selector_;
  std::vector<IQVECSSDeclaration*> declarations_;  // owned
  int32_t order_ = 0;
  // On the heap, so that the objects bound to it can move to another set.
  std::unique_ptr<QVECSSImportantList> importantProperties_ =
      std::make_unique<QVECSSImportantList>();
  UnicodeString sourcePath_;
  QVECSSResolveHrefFunction resolveHref_;
};

// System search as a recorder: items the app indexes are kept in an index
// that tests read; deletions by identifier, domain or all. Completions run
// on the main run loop's next turn.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "Platform/Foundation/Header/Foundation.h"

// The user activity key under which a tapped result's identifier arrives.
inline constexpr NSConstantString kCSSearchableItemActivityIdentifier{"kCSSearchableItemActivityIdentifier"};
inline constexpr NSConstantString CSSearchableItemActionType{"com.apple.corespotlightitem"};

class CSSearchableItemAttributeSet : public NSObject {
  NS_CLASS(CSSearchableItemAttributeSet, NSObject)
 public:
  Ref<CSSearchableItemAttributeSet> initWithItemContentType(const Ref<NSString>& type);
  Ref<NSString> contentType() const { return contentType_; }
  Ref<NSString> title() const { return title_; }
  void setTitle(const Ref<NSString>& t) { title_ = t; }
  Ref<NSString> contentDescription() const { return description_; }
  void setContentDescription(const Ref<NSString>& d) { description_ = d; }
  Ref<NSArray> keywords() const { return keywords_; }
  void setKeywords(const Ref<NSArray>& k) { keywords_ = k; }
  Ref<NSData> thumbnailData() const { return thumbnail_; }
  void setThumbnailData(const Ref<NSData>& d) { thumbnail_ = d; }
  Ref<NSString> displayName() const { return displayName_; }
  void setDisplayName(const Ref<NSString>& n) { displayName_ = n; }

 private:
  Ref<NSString> contentType_, title_, description_, displayName_;
  Ref<NSArray> keywords_;
  Ref<NSData> thumbnail_;
};

class CSSearchableItem : public NSObject {
  NS_CLASS(CSSearchableItem, NSObject)
 public:
  Ref<CSSearchableItem> initWithUniqueIdentifier_domainIdentifier_attributeSet(
      const Ref<NSString>& identifier, const Ref<NSString>& domain,
      const Ref<CSSearchableItemAttributeSet>& attributes);
  Ref<NSString> uniqueIdentifier() const { return identifier_; }
  Ref<NSString> domainIdentifier() const { return domain_; }
  Ref<CSSearchableItemAttributeSet> attributeSet() const { return attributes_; }

 private:
  Ref<NSString> identifier_, domain_;
  Ref<CSSearchableItemAttributeSet> attributes_;
};

class CSSearchableIndex : public NSObject {
  NS_CLASS(CSSearchableIndex, NSObject)
 public:
  using Completion = std::function<void(const Ref<NSError>&)>;
  static bool isIndexingAvailable();
  static Ref<CSSearchableIndex> defaultSearchableIndex();
  // A new item replaces the one of the same identifier.
  void indexSearchableItems_completionHandler(const Ref<NSArray>& items, Completion done);
  void deleteSearchableItemsWithIdentifiers_completionHandler(const Ref<NSArray>& identifiers,
                                                              Completion done);
  void deleteSearchableItemsWithDomainIdentifiers_completionHandler(const Ref<NSArray>& domains,
                                                                    Completion done);
  void deleteAllSearchableItemsWithCompletionHandler(Completion done);

  // The recorder.
  std::vector<Ref<CSSearchableItem>> items() const;
  Ref<CSSearchableItem> itemWithIdentifier(const Ref<NSString>& identifier) const;
  void reset() { items_.clear(); }

 private:
  std::map<std::string, Ref<CSSearchableItem>> items_;
};

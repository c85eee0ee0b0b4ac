#pragma once
// CSS declarations: one class per property group, each keeping its group's
// values in one plain record that layout reads through the group's typed
// accessor. A rule set holds at most one declaration per group; a later
// declaration of the group is merged into the earlier one field by field,
// where a field marked "!important" gives way only to another important one.
#include <cstdint>
#include <new>
#include <vector>

#include "Engine/Epub/Css/Header/QVECSSPropertyIds.h"

// Group codes; there is no group 14, and 0 means that no declaration class
// reads the property.
enum QVECSSGroup : int32_t {
  QVE_CSS_GROUP_NONE = 0,
  QVE_CSS_GROUP_TEXT = 1,
  QVE_CSS_GROUP_TEXT_EMPHASIS = 2,
  QVE_CSS_GROUP_FONT = 3,
  QVE_CSS_GROUP_BACKGROUND = 4,
  QVE_CSS_GROUP_BORDER = 5,
  QVE_CSS_GROUP_BORDER_RADIUS = 6,
  QVE_CSS_GROUP_BORDER_IMAGE = 7,
  QVE_CSS_GROUP_BORDER_LENGTH = 8,
  QVE_CSS_GROUP_BOX_SHADOW = 9,
  QVE_CSS_GROUP_LIST = 10,
  QVE_CSS_GROUP_RECT_SIZE = 11,
  QVE_CSS_GROUP_MARGIN = 12,
  QVE_CSS_GROUP_PADDING = 13,
  QVE_CSS_GROUP_POSITIONING = 15,
  QVE_CSS_GROUP_TABLE = 16,
  QVE_CSS_GROUP_VISUAL = 17,
  QVE_CSS_GROUP_RUBY = 18,
  QVE_CSS_GROUP_TRANSFORM = 19,
  QVE_CSS_GROUP_DIVIDE = 20,
  QVE_CSS_GROUP_PAGE_BREAK = 21,
};

// The property ids that "!important" marks, in the order added, without
// duplicates. A shorthand is added as its longhands.
class QVECSSImportantList {
 public:
  // The id, or a shorthand's longhands, each unless present; -1 adds nothing.
  void Add(int32_t propertyId);
  // Add of every id of other, in order; null adds nothing.
  void AddAll(const QVECSSImportantList* other);
  bool Contains(int32_t propertyId) const;
  bool Empty() const { return ids_.empty(); }
  void Clear() { ids_.clear(); }
  const std::vector<int32_t>& Ids() const { return ids_; }

 private:
  void AddOne(int32_t propertyId);
  std::vector<int32_t> ids_;
};

struct QVECSSTextValues;
struct QVECSSTextEmphasisValues;
struct QVECSSFontValues;
struct QVECSSBackgroundValues;
struct QVECSSBorderValues;
struct QVECSSBorderImageValues;
struct QVECSSBorderRadiusValues;
struct QVECSSBorderLengthValues;
struct QVECSSBoxShadowValues;
struct QVECSSListValues;
struct QVECSSRectSizeValues;
struct QVECSSMarginValues;
struct QVECSSPaddingValues;
struct QVECSSPositioningValues;
struct QVECSSTableValues;
struct QVECSSVisualValues;
struct QVECSSRubyValues;
struct QVECSSTransformValues;
struct QVECSSDivideValues;
struct QVECSSPageBreakValues;

class IQVECSSDeclaration {
 public:
  // Frees the values record's own storage.
  virtual ~IQVECSSDeclaration() = default;
  // Reads one value of the property from text (which starts at the value and
  // continues at least to the rule's closing '}'): the position after the
  // value, or null. Only the fields of the named property are written. A
  // failed Parse may leave partial values: the caller drops the object.
  virtual const char* Parse(const char* text, int32_t propertyId) = 0;
  virtual int32_t GetGroup() = 0;
  // A new declaration of the same class bound to list, with a copy of the
  // values record; owned by the caller, null when out of memory.
  virtual IQVECSSDeclaration* Clone(QVECSSImportantList* list) = 0;
  // The values record of the declaration's own group, null in every other
  // class. It lives as long as the declaration.
  virtual QVECSSTextValues* GetTextValues() = 0;
  virtual QVECSSTextEmphasisValues* GetTextEmphasisValues() = 0;
  virtual QVECSSFontValues* GetFontValues() = 0;
  virtual QVECSSBackgroundValues* GetBackgroundValues() = 0;
  virtual QVECSSBorderValues* GetBorderValues() = 0;
  virtual QVECSSBorderImageValues* GetBorderImageValues() = 0;
  virtual QVECSSBorderRadiusValues* GetBorderRadiusValues() = 0;
  virtual QVECSSBorderLengthValues* GetBorderLengthValues() = 0;
  virtual QVECSSBoxShadowValues* GetBoxShadowValues() = 0;
  virtual QVECSSListValues* GetListValues() = 0;
  virtual QVECSSRectSizeValues* GetRectSizeValues() = 0;
  virtual QVECSSMarginValues* GetMarginValues() = 0;
  virtual QVECSSPaddingValues* GetPaddingValues() = 0;
  // The place of group 14: null in every class.
  virtual void* GetUnusedValues() = 0;
  virtual QVECSSPositioningValues* GetPositioningValues() = 0;
  virtual QVECSSTableValues* GetTableValues() = 0;
  virtual QVECSSVisualValues* GetVisualValues() = 0;
  virtual QVECSSRubyValues* GetRubyValues() = 0;
  virtual QVECSSTransformValues* GetTransformValues() = 0;
  virtual QVECSSDivideValues* GetDivideValues() = 0;
  virtual QVECSSPageBreakValues* GetPageBreakValues() = 0;
  // Takes the fields that other sets, field by field under the important
  // rule. Nothing happens for a null other, another group, or when either
  // declaration has no list. The lists themselves are left as they are.
  virtual void Merge(IQVECSSDeclaration* other) = 0;
  // The bound list (borrowed).
  virtual QVECSSImportantList* GetImportantList() = 0;
};

class QVECSSDeclarationBase : public IQVECSSDeclaration {
 public:
  int32_t GetGroup() override { return group_; }
  QVECSSImportantList* GetImportantList() override { return important_; }

  QVECSSTextValues* GetTextValues() override { return nullptr; }
  QVECSSTextEmphasisValues* GetTextEmphasisValues() override { return nullptr; }
  QVECSSFontValues* GetFontValues() override { return nullptr; }
  QVECSSBackgroundValues* GetBackgroundValues() override { return nullptr; }
  QVECSSBorderValues* GetBorderValues() override { return nullptr; }
  QVECSSBorderImageValues* GetBorderImageValues() override { return nullptr; }
  QVECSSBorderRadiusValues* GetBorderRadiusValues() override { return nullptr; }
  QVECSSBorderLengthValues* GetBorderLengthValues() override { return nullptr; }
  QVECSSBoxShadowValues* GetBoxShadowValues() override { return nullptr; }
  QVECSSListValues* GetListValues() override { return nullptr; }
  QVECSSRectSizeValues* GetRectSizeValues() override { return nullptr; }
  QVECSSMarginValues* GetMarginValues() override { return nullptr; }
  QVECSSPaddingValues* GetPaddingValues() override { return nullptr; }
  void* GetUnusedValues() override { return nullptr; }
  QVECSSPositioningValues* GetPositioningValues() override { return nullptr; }
  QVECSSTableValues* GetTableValues() override { return nullptr; }
  QVECSSVisualValues* GetVisualValues() override { return nullptr; }
  QVECSSRubyValues* GetRubyValues() override { return nullptr; }
  QVECSSTransformValues* GetTransformValues() override { return nullptr; }
  QVECSSDivideValues* GetDivideValues() override { return nullptr; }
  QVECSSPageBreakValues* GetPageBreakValues() override { return nullptr; }

  // A property name and its ':': the id (-1 for a name the table lacks,
  // and reading goes on) and the position after the ':' and the blanks and
  // comments behind it. Null for an empty text or name, a name that ends the
  // text, or no ':'.
  static const char* ReadPropertyName(const char* text, int32_t* id);
  // The group that reads an id; 0 outside 0-128 and for "src".
  static int32_t GetPropertyGroup(int32_t id);

 protected:
  QVECSSDeclarationBase(int32_t group, QVECSSImportantList* list)
      : group_(group), important_(list) {}

  // Whether Merge may go ahead with other: it exists, has this group, and
  // both sides are bound to a list.
  bool CanMerge(IQVECSSDeclaration* other);
  // The important rule for one merge unit of other (which CanMerge passed):
  // an empty list here takes it; else it is taken when other's list holds
  // the unit's id or this list does not.
  bool Admits(IQVECSSDeclaration* other, int32_t propertyId) const;
  // Clone of a class whose state is its values record: a copy of self bound
  // to list, null when out of memory.
  template <typename Decl>
  static IQVECSSDeclaration* CloneBoundTo(const Decl& self, QVECSSImportantList* list) {
    Decl* copy = new (std::nothrow) Decl(self);
    if (copy) copy->important_ = list;
    return copy;
  }

  int32_t group_;
  QVECSSImportantList* important_;
};

// The class of a group bound to list, for the groups this library reads;
// null for the other groups (and when out of memory). Owned by the caller.
IQVECSSDeclaration* QVECSSCreateDeclaration(int32_t group, QVECSSImportantList* list);

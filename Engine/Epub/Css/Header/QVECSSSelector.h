#pragma once
// Selectors: simple selectors (atoms), compounds of atoms, and complex
// selectors of compounds joined by combinators and split into comma groups.
// Names are compared as case-insensitive QVEUtil::HashName keys.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// One attribute of an element: the value text (entity-decoded, NUL-
// terminated, owned by the document), and the keys of name and value. A
// class attribute gives one entry per blank-separated class name.
struct QVEHTMLAttributeEntry {
  const char* value;
  uint64_t nameKey;
  uint64_t valueKey;
};

// What a selector reads of an element: the links to the parent's and the
// previous sibling element's contexts (null at the root and for a first
// child), the tag key, the attributes in document order, the class keys and
// the id key. Filled by the HTML side when the element opens; never changed
// afterwards.
struct QVEHTMLMatchContext {
  QVEHTMLMatchContext* parentContext = nullptr;
  QVEHTMLMatchContext* previousSiblingContext = nullptr;
  std::vector<QVEHTMLMatchContext*> childContexts;
  uint64_t nameKey = 0;
  std::vector<QVEHTMLAttributeEntry> attributes;
  std::vector<uint64_t> classKeys;
  uint64_t idKey = 0;
};
typedef QVEHTMLMatchContext QVEHTMLSelectorData;

// Simple-selector type codes.
enum QVECSSAtomType : int32_t {
  QVE_CSS_ATOM_UNIVERSAL = 1,
  QVE_CSS_ATOM_ELEMENT = 2,
  QVE_CSS_ATOM_CLASS = 3,
  QVE_CSS_ATOM_ID = 4,
  QVE_CSS_ATOM_ATTRIBUTE = 5,
};

class IQVECSSAtomSelector {
 public:
  virtual ~IQVECSSAtomSelector() = default;
  // Reads from the selector's own first character; the position after it,
  // or null.
  virtual const char* Parse(const char* text) = 0;
  virtual int32_t GetType() const = 0;
  // 0 until a successful Parse.
  virtual int32_t GetSpecificity() const = 0;
  // Replaces out with the selector's text; false without a string.
  virtual bool ToString(std::string* out) const = 0;
  // 0 for universal and attribute selectors.
  virtual uint64_t GetNameHash() const = 0;
  virtual bool Match(const QVEHTMLMatchContext* node) const = 0;
  // A new selector with the same fields, owned by the caller; null when it
  // cannot be made.
  virtual IQVECSSAtomSelector* Clone() const = 0;
};

class QVECSSAtomSelectorBase : public IQVECSSAtomSelector {
 public:
  int32_t GetType() const override { return type_; }
  int32_t GetSpecificity() const override { return weight_; }

 protected:
  explicit QVECSSAtomSelectorBase(int32_t type) : type_(type), weight_(0) {}
  int32_t type_;
  int32_t weight_;
};

class QVECSSUniversalSelector : public QVECSSAtomSelectorBase {
 public:
  QVECSSUniversalSelector() : QVECSSAtomSelectorBase(QVE_CSS_ATOM_UNIVERSAL) {}
  const char* Parse(const char* text) override;
  bool ToString(std::string* out) const override;
  uint64_t GetNameHash() const override { return 0; }
  bool Match(const QVEHTMLMatchContext* node) const override;
  IQVECSSAtomSelector* Clone() const override;
};

class QVECSSElementSelector : public QVECSSAtomSelectorBase {
 public:
  QVECSSElementSelector() : QVECSSAtomSelectorBase(QVE_CSS_ATOM_ELEMENT) {}
  const char* Parse(const char* text) override;
  bool ToString(std::string* out) const override;
  uint64_t GetNameHash() const override { return nameHash_; }
  bool Match(const QVEHTMLMatchContext* node) const override;
  IQVECSSAtomSelector* Clone() const override;

 private:
  std::string name_;
  uint64_t nameHash_ = 0;
};

class QVECSSClassSelector : public QVECSSAtomSelectorBase {
 public:
  QVECSSClassSelector() : QVECSSAtomSelectorBase(QVE_CSS_ATOM_CLASS) {}
  const char* Parse(const char* text) override;
  bool ToString(std::string* out) const override;
  uint64_t GetNameHash() const override { return nameHash_; }
  bool Match(const QVEHTMLMatchContext* node) const override;
  IQVECSSAtomSelector* Clone() const override;

 private:
  std::string name_;  // with its leading '.'
  uint64_t nameHash_ = 0;
};

class QVECSSIDSelector : public QVECSSAtomSelectorBase {
 public:
  QVECSSIDSelector() : QVECSSAtomSelectorBase(QVE_CSS_ATOM_ID) {}
  const char* Parse(const char* text) override;
  bool ToString(std::string* out) const override;
  uint64_t GetNameHash() const override { return nameHash_; }
  bool Match(const QVEHTMLMatchContext* node) const override;
  IQVECSSAtomSelector* Clone() const override;

 private:
  std::string name_;  // with its leading '#'
  uint64_t nameHash_ = 0;
};

class QVECSSAttrSelector : public QVECSSAtomSelectorBase {
 public:
  QVECSSAttrSelector() : QVECSSAtomSelectorBase(QVE_CSS_ATOM_ATTRIBUTE) {}
  const char* Parse(const char* text) override;
  bool ToString(std::string* out) const override;
  uint64_t GetNameHash() const override { return 0; }
  bool Match(const QVEHTMLMatchContext* node) const override;
  IQVECSSAtomSelector* Clone() const override;

 private:
  std::string name_;
  std::string value_;
  std::string operator_;  // empty, "=", "~=" or "|="
  uint64_t nameHash_ = 0;
  uint64_t valueHash_ = 0;
};

// A run of atoms written together (p.note#intro) and their weight sum.
class QVECSSCompoundSelector {
 public:
  // Atoms one compound may hold; a longer run fails the compound.
  static constexpr int32_t kMaxAtoms = 256;

  QVECSSCompoundSelector() = default;
  ~QVECSSCompoundSelector();
  QVECSSCompoundSelector(const QVECSSCompoundSelector&) = delete;
  QVECSSCompoundSelector& operator=(const QVECSSCompoundSelector&) = delete;

  // A new, empty atom of the class the character at text chooses, or null.
  static IQVECSSAtomSelector* CreateAtomSelector(const char* text);

  const char* Parse(const char* text);
  QVECSSCompoundSelector* Clone() const;
  bool ToString(std::string* out) const;
  bool Match(const QVEHTMLMatchContext* node) const;

  bool StartsWithElement() const;
  bool IsSingleElement() const;
  uint64_t GetFirstElementHash() const;
  bool EndsWithClass() const;
  uint64_t GetLastClassHash() const;
  bool IsSingleUniversal() const;
  bool EndsWithID() const;
  uint64_t GetLastIDHash() const;

  const std::vector<IQVECSSAtomSelector*>& GetAtoms() const { return atoms_; }
  int32_t GetWeight() const { return weight_; }

 private:
  std::vector<IQVECSSAtomSelector*> atoms_;
  int32_t weight_ = 0;
};

// One comma-separated alternative: index ranges into its selector's
// compounds and combinators. n compounds have n - 1 combinators.
struct QVECSSSelectorGroup {
  int32_t firstCompound = 0;
  int32_t endCompound = 0;
  int32_t firstCombinator = 0;
  int32_t endCombinator = 0;
};

class QVECSSComplexSelector {
 public:
  // Compounds one selector text may hold, and one comma group (the depth of
  // descendant matching); longer selectors fail to parse.
  static constexpr int32_t kMaxCompounds = 4096;
  static constexpr int32_t kMaxGroupCompounds = 128;

  QVECSSComplexSelector() = default;
  virtual ~QVECSSComplexSelector();
  QVECSSComplexSelector(const QVECSSComplexSelector&) = delete;
  QVECSSComplexSelector& operator=(const QVECSSComplexSelector&) = delete;

  // The position after the selector (at '{', the end of the text, or the
  // first character that neither continues nor joins it), or null. The
  // caller deletes a selector whose parse failed.
  const char* Parse(const char* text);
  // The compounds joined by their combinators, without blanks.
  bool ToString(std::string* out) const;
  // Whether any group matches the node; a match raises the hit count.
  bool MatchAny(const QVEHTMLMatchContext* node);
  // Fills an empty destination with a copy of one group.
  bool CopyGroup(const QVECSSSelectorGroup& group, QVECSSComplexSelector* destination) const;
  bool CopySelector(const QVECSSSelectorGroup& group, QVECSSComplexSelector* destination) const {
    return CopyGroup(group, destination);
  }

  // Gives a parsed selector of one group the weight its copy would have, so
  // that it can stand for that copy; false for any other selector.
  bool WeighSingleGroup();

  // Index queries on the subject (last) compound; false or 0 unless there is
  // exactly one group.
  bool HasElementSubject() const;
  bool IsLoneElement() const;
  uint64_t GetSubjectTagHash() const;
  bool HasClassSubject() const;
  uint64_t GetSubjectClassHash() const;
  bool IsLoneUniversal() const;
  bool HasIDSubject() const;
  uint64_t GetSubjectIDHash() const;
  bool IsTagKeyed() const { return HasElementSubject(); }
  bool IsSingleTag() const { return IsLoneElement(); }
  bool IsSingleUniversal() const { return IsLoneUniversal(); }
  bool IsClassKeyed() const { return HasClassSubject(); }
  bool IsIDKeyed() const { return HasIDSubject(); }

  const std::vector<QVECSSCompoundSelector*>& GetCompounds() const { return compounds_; }
  const std::vector<char>& GetCombinators() const { return combinators_; }
  const std::vector<QVECSSSelectorGroup>& GetGroups() const { return groups_; }
  int32_t GetSpecificity() const { return specificity_; }
  int32_t GetHitCount() const { return hitCount_.load(std::memory_order_relaxed); }
  // For a rule the cascade takes without a match test (keyed and lone rules).
  void CountHit() { hitCount_.fetch_add(1, std::memory_order_relaxed); }

 private:
  class Memo;
  void Clear();
  const QVECSSCompoundSelector* Subject() const;
  bool MatchRest(int32_t first, int32_t index, const QVEHTMLMatchContext* node, Memo* memo) const;

  std::vector<QVECSSCompoundSelector*> compounds_;
  std::vector<char> combinators_;
  std::vector<QVECSSSelectorGroup> groups_;
  int32_t specificity_ = 0;
  // Sheets are shared through the cache and matched from several threads.
  std::atomic<int32_t> hitCount_{0};
};

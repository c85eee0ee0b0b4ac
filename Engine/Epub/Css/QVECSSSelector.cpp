#include "Engine/Epub/Css/Header/QVECSSSelector.h"

#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>

#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Css/CssText.h"
#include "Engine/Epub/Css/Header/QVECSSLexer.h"

namespace {

uint64_t ClassAttributeKey() {
  static const uint64_t key = QVEUtil::HashName("class", true);
  return key;
}

template <typename T>
IQVECSSAtomSelector* CopyOf(const T& atom) {
  return new (std::nothrow) T(atom);
}

// A class or id atom: its mark, then a name. The position after it, with the
// mark kept in front of *name and the bare name's key in *hash; null when
// neither stands at text.
const char* ReadMarkedName(const char* text, char mark, std::string* name, uint64_t* hash) {
  if (!text || *text != mark) return nullptr;
  std::string bare;
  const char* p = QVECSSLexer::ReadIdentifier(text + 1, &bare);
  if (!p) return nullptr;
  *hash = QVEUtil::HashName(bare.c_str(), true);
  *name = mark + bare;
  return p;
}

}  // namespace

// Atoms.

const char* QVECSSUniversalSelector::Parse(const char* text) {
  if (!text || *text != '*') return nullptr;
  weight_ = 0;
  return text + 1;
}

bool QVECSSUniversalSelector::ToString(std::string* out) const {
  if (!out) return false;
  *out = "*";
  return true;
}

bool QVECSSUniversalSelector::Match(const QVEHTMLMatchContext*) const { return true; }

IQVECSSAtomSelector* QVECSSUniversalSelector::Clone() const { return CopyOf(*this); }

const char* QVECSSElementSelector::Parse(const char* text) {
  const char* p = QVECSSLexer::ReadIdentifier(text, &name_);
  if (!p) return nullptr;
  nameHash_ = QVEUtil::HashName(name_.c_str(), true);
  weight_ = 1;
  return p;
}

bool QVECSSElementSelector::ToString(std::string* out) const {
  if (!out) return false;
  *out = name_;
  return true;
}

bool QVECSSElementSelector::Match(const QVEHTMLMatchContext* node) const {
  return node && node->nameKey == nameHash_;
}

IQVECSSAtomSelector* QVECSSElementSelector::Clone() const { return CopyOf(*this); }

const char* QVECSSClassSelector::Parse(const char* text) {
  const char* p = ReadMarkedName(text, '.', &name_, &nameHash_);
  if (p) weight_ = 10;
  return p;
}

bool QVECSSClassSelector::ToString(std::string* out) const {
  if (!out) return false;
  *out = name_;
  return true;
}

bool QVECSSClassSelector::Match(const QVEHTMLMatchContext* node) const {
  if (!node || name_.empty()) return false;
  bool keyed = false;
  for (uint64_t key : node->classKeys) {
    if (key == nameHash_) {
      keyed = true;
      break;
    }
  }
  if (!keyed) return false;
  // Keys can collide ("an" and "c0"): confirm against the class texts.
  const uint64_t classKey = ClassAttributeKey();
  for (const QVEHTMLAttributeEntry& a : node->attributes) {
    if (a.nameKey == classKey && a.valueKey == nameHash_ && qve_css::EqualNoCase(a.value, name_.c_str() + 1)) {
      return true;
    }
  }
  return false;
}

IQVECSSAtomSelector* QVECSSClassSelector::Clone() const { return CopyOf(*this); }

const char* QVECSSIDSelector::Parse(const char* text) {
  const char* p = ReadMarkedName(text, '#', &name_, &nameHash_);
  if (p) weight_ = 100;
  return p;
}

bool QVECSSIDSelector::ToString(std::string* out) const {
  if (!out) return false;
  *out = name_;
  return true;
}

bool QVECSSIDSelector::Match(const QVEHTMLMatchContext* node) const {
  return node && node->idKey == nameHash_;
}

IQVECSSAtomSelector* QVECSSIDSelector::Clone() const { return CopyOf(*this); }

const char* QVECSSAttrSelector::Parse(const char* text) {
  if (!text || *text != '[') return nullptr;
  const char* p = QVECSSLexer::SkipBlanksAndComments(text + 1);
  p = QVECSSLexer::ReadIdentifier(p, &name_);
  if (!p) return nullptr;
  nameHash_ = QVEUtil::HashName(name_.c_str(), true);
  p = QVECSSLexer::SkipWhitespace(p);
  operator_.clear();
  if (*p == '\0') return nullptr;
  if (*p == '=') {
    operator_ = "=";
    p += 1;
  } else if (*p == '~' || *p == '|') {
    if (p[1] != '=') return nullptr;
    operator_.assign(p, 2);
    p += 2;
  }
  value_.clear();
  valueHash_ = 0;
  if (!operator_.empty()) {
    p = QVECSSLexer::ReadString(QVECSSLexer::SkipWhitespace(p), "]", &value_);
    if (!p) return nullptr;
    valueHash_ = QVEUtil::HashName(value_.c_str(), true);
  }
  p = QVECSSLexer::SkipBlanksAndComments(p);
  if (*p != ']') return nullptr;
  weight_ = name_.empty() ? 0 : 10;
  return p + 1;
}

bool QVECSSAttrSelector::ToString(std::string* out) const {
  if (!out || name_.empty()) return false;
  *out = "[" + name_;
  if (!operator_.empty() && !value_.empty()) {
    *out += operator_;
    *out += '"';
    *out += value_;
    *out += '"';
  }
  *out += ']';
  return true;
}

bool QVECSSAttrSelector::Match(const QVEHTMLMatchContext* node) const {
  if (!node) return false;
  for (const QVEHTMLAttributeEntry& a : node->attributes) {
    if (a.nameKey != nameHash_) continue;
    if (operator_.empty()) return true;
    if (!a.value || !*a.value) continue;
    if (operator_ == "=") return a.valueKey == valueHash_ && qve_css::EqualNoCase(a.value, value_.c_str());
    if (operator_ == "~=") return std::strstr(a.value, value_.c_str()) != nullptr;
    return std::strncmp(a.value, value_.c_str(), value_.size()) == 0;  // "|="
  }
  return false;
}

IQVECSSAtomSelector* QVECSSAttrSelector::Clone() const { return CopyOf(*this); }

// Compounds.

QVECSSCompoundSelector::~QVECSSCompoundSelector() {
  for (IQVECSSAtomSelector* a : atoms_) delete a;
}

IQVECSSAtomSelector* QVECSSCompoundSelector::CreateAtomSelector(const char* text) {
  if (!text) return nullptr;
  const char c = *text;
  if (c == '*') return new (std::nothrow) QVECSSUniversalSelector();
  if (c == '#') return new (std::nothrow) QVECSSIDSelector();
  if (c == '.') return new (std::nothrow) QVECSSClassSelector();
  if (c == '[') return new (std::nothrow) QVECSSAttrSelector();
  if (QVECSSLexer::IsNameStart(c)) return new (std::nothrow) QVECSSElementSelector();
  return nullptr;
}

const char* QVECSSCompoundSelector::Parse(const char* text) {
  if (!text) return nullptr;
  IQVECSSAtomSelector* atom = CreateAtomSelector(text);
  if (!atom) return nullptr;
  int32_t sum = 0;
  const char* p = text;
  while (atom) {
    const char* next = atom->Parse(p);
    if (!next || *next == '\0' || atoms_.size() >= static_cast<size_t>(kMaxAtoms)) {
      delete atom;
      return nullptr;
    }
    atoms_.push_back(atom);
    sum += atom->GetSpecificity();
    p = next;
    atom = CreateAtomSelector(p);
  }
  weight_ = sum;
  return p;
}

QVECSSCompoundSelector* QVECSSCompoundSelector::Clone() const {
  std::unique_ptr<QVECSSCompoundSelector> copy(new (std::nothrow) QVECSSCompoundSelector());
  if (!copy) return nullptr;
  copy->atoms_.reserve(atoms_.size());
  for (const IQVECSSAtomSelector* a : atoms_) {
    if (!a) continue;
    IQVECSSAtomSelector* c = a->Clone();
    if (!c) return nullptr;
    copy->atoms_.push_back(c);
  }
  copy->weight_ = weight_;
  return copy.release();
}

bool QVECSSCompoundSelector::ToString(std::string* out) const {
  if (!out) return false;
  out->clear();
  std::string part;
  for (const IQVECSSAtomSelector* a : atoms_) {
    if (a && a->ToString(&part)) *out += part;
  }
  return !out->empty();
}

bool QVECSSCompoundSelector::Match(const QVEHTMLMatchContext* node) const {
  if (atoms_.empty()) return false;
  for (const IQVECSSAtomSelector* a : atoms_) {
    if (!a || !a->Match(node)) return false;
  }
  return true;
}

bool QVECSSCompoundSelector::StartsWithElement() const {
  return !atoms_.empty() && atoms_.front()->GetType() == QVE_CSS_ATOM_ELEMENT;
}

bool QVECSSCompoundSelector::IsSingleElement() const {
  return atoms_.size() == 1 && atoms_.front()->GetType() == QVE_CSS_ATOM_ELEMENT;
}

uint64_t QVECSSCompoundSelector::GetFirstElementHash() const {
  return StartsWithElement() ? atoms_.front()->GetNameHash() : 0;
}

bool QVECSSCompoundSelector::EndsWithClass() const {
  return !atoms_.empty() && atoms_.back()->GetType() == QVE_CSS_ATOM_CLASS;
}

uint64_t QVECSSCompoundSelector::GetLastClassHash() const {
  return EndsWithClass() ? atoms_.back()->GetNameHash() : 0;
}

bool QVECSSCompoundSelector::IsSingleUniversal() const {
  return atoms_.size() == 1 && atoms_.front()->GetType() == QVE_CSS_ATOM_UNIVERSAL;
}

bool QVECSSCompoundSelector::EndsWithID() const {
  return !atoms_.empty() && atoms_.back()->GetType() == QVE_CSS_ATOM_ID;
}

uint64_t QVECSSCompoundSelector::GetLastIDHash() const {
  return EndsWithID() ? atoms_.back()->GetNameHash() : 0;
}

// Complex selectors.

// (compound, element) pairs known to fail within one MatchAny: no element at
// or above that one matches the group up to that compound. Descendant walks
// stop there instead of retrying the same ancestors along every path.
class QVECSSComplexSelector::Memo {
 public:
  bool Failed(int32_t index, const QVEHTMLMatchContext* node) const {
    const Key k{index, node};
    for (int32_t i = 0; i < inlineCount_; ++i) {
      if (inline_[i] == k) return true;
    }
    return more_ && more_->count(k) != 0;
  }

  void Add(int32_t index, const QVEHTMLMatchContext* node) {
    const Key k{index, node};
    if (inlineCount_ < kInline) {
      inline_[inlineCount_++] = k;
      return;
    }
    if (!more_) more_.reset(new (std::nothrow) std::unordered_set<Key, KeyHash>());
    if (more_) more_->insert(k);  // without room the walk is slower, not wrong
  }

 private:
  struct Key {
    int32_t index;
    const QVEHTMLMatchContext* node;
    bool operator==(const Key& o) const { return index == o.index && node == o.node; }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<const void*>()(k.node) * 31u + static_cast<size_t>(k.index);
    }
  };
  static constexpr int32_t kInline = 16;
  Key inline_[kInline];
  int32_t inlineCount_ = 0;
  std::unique_ptr<std::unordered_set<Key, KeyHash>> more_;
};

QVECSSComplexSelector::~QVECSSComplexSelector() { Clear(); }

void QVECSSComplexSelector::Clear() {
  for (QVECSSCompoundSelector* c : compounds_) delete c;
  compounds_.clear();
  combinators_.clear();
  groups_.clear();
  specificity_ = 0;
}

const char* QVECSSComplexSelector::Parse(const char* text) {
  Clear();
  if (!text) return nullptr;
  const char* p = text;
  int32_t groupCompounds = 0;
  for (;;) {
    if (compounds_.size() >= static_cast<size_t>(kMaxCompounds) || groupCompounds >= kMaxGroupCompounds) {
      return nullptr;
    }
    QVECSSCompoundSelector* compound = new (std::nothrow) QVECSSCompoundSelector();
    if (!compound) return nullptr;
    const char* next = compound->Parse(p);
    if (!next || *next == '\0') {
      delete compound;
      return nullptr;
    }
    compounds_.push_back(compound);
    ++groupCompounds;
    p = QVECSSLexer::SkipBlanksAndComments(next);
    const bool skipped = p != next;
    char combinator = 0;
    if (*p == '+' || *p == ',' || *p == '>' || *p == '~') {
      combinator = *p++;
    } else if (*p != '\0' && *p != '{' && skipped) {
      combinator = ' ';
    }
    p = QVECSSLexer::SkipBlanksAndComments(p);
    if (!combinator) break;
    combinators_.push_back(combinator);
    if (combinator == ',') groupCompounds = 0;
  }
  QVECSSSelectorGroup group;
  for (size_t i = 0; i < combinators_.size(); ++i) {
    if (combinators_[i] != ',') continue;
    group.endCompound = static_cast<int32_t>(i) + 1;
    group.endCombinator = static_cast<int32_t>(i);
    groups_.push_back(group);
    group.firstCompound = static_cast<int32_t>(i) + 1;
    group.firstCombinator = static_cast<int32_t>(i) + 1;
  }
  group.endCompound = static_cast<int32_t>(compounds_.size());
  group.endCombinator = static_cast<int32_t>(combinators_.size());
  groups_.push_back(group);
  return p;
}

bool QVECSSComplexSelector::WeighSingleGroup() {
  if (groups_.size() != 1) return false;
  int32_t sum = 0;
  for (const QVECSSCompoundSelector* c : compounds_) sum += c->GetWeight();
  specificity_ = sum;
  return true;
}

bool QVECSSComplexSelector::ToString(std::string* out) const {
  if (!out) return false;
  out->clear();
  if (compounds_.empty()) return false;
  std::string part;
  for (size_t i = 0; i < compounds_.size(); ++i) {
    if (compounds_[i]->ToString(&part)) *out += part;
    if (i < combinators_.size()) *out += combinators_[i];
  }
  return true;
}

// Whether the group whose first compound is `first` matches, given that
// compound `index` matches the node; walks right to left. Combinator i
// stands between compounds i and i + 1.
bool QVECSSComplexSelector::MatchRest(int32_t first, int32_t index, const QVEHTMLMatchContext* node,
                                      Memo* memo) const {
  while (index > first) {
    const QVECSSCompoundSelector* left = compounds_[index - 1];
    switch (combinators_[index - 1]) {
      case '>':
        node = node->parentContext;
        if (!node || !left->Match(node)) return false;
        break;
      case '+':
        node = node->previousSiblingContext;
        if (!node || !left->Match(node)) return false;
        break;
      case '~':
        // The nearest matching sibling only.
        node = node->previousSiblingContext;
        while (node && !left->Match(node)) node = node->previousSiblingContext;
        if (!node) return false;
        break;
      default: {  // ' ': nearest ancestor first, then farther ones
        // A failed walk leaves every ancestor it passed dead for this
        // compound: nothing at or above it can succeed, so a later walk
        // stops there.
        const QVEHTMLMatchContext* stop = nullptr;
        for (const QVEHTMLMatchContext* a = node->parentContext; a; a = a->parentContext) {
          if (memo->Failed(index - 1, a)) {
            stop = a;
            break;
          }
          if (left->Match(a) && MatchRest(first, index - 1, a, memo)) return true;
        }
        for (const QVEHTMLMatchContext* a = node->parentContext; a != stop; a = a->parentContext) {
          memo->Add(index - 1, a);
        }
        return false;
      }
    }
    --index;
  }
  return true;
}

bool QVECSSComplexSelector::MatchAny(const QVEHTMLMatchContext* node) {
  if (!node || compounds_.empty() || groups_.empty()) return false;
  Memo memo;
  for (const QVECSSSelectorGroup& g : groups_) {
    if (g.endCompound <= g.firstCompound) continue;
    const int32_t subject = g.endCompound - 1;
    if (compounds_[subject]->Match(node) && MatchRest(g.firstCompound, subject, node, &memo)) {
      hitCount_.fetch_add(1, std::memory_order_relaxed);
      return true;
    }
  }
  return false;
}

bool QVECSSComplexSelector::CopyGroup(const QVECSSSelectorGroup& group, QVECSSComplexSelector* destination) const {
  if (!destination || destination == this) return false;
  const int32_t compounds = static_cast<int32_t>(compounds_.size());
  const int32_t combinators = static_cast<int32_t>(combinators_.size());
  if (group.firstCompound < 0 || group.endCompound > compounds || group.firstCompound >= group.endCompound ||
      group.firstCombinator < 0 || group.endCombinator > combinators ||
      group.endCombinator - group.firstCombinator != group.endCompound - group.firstCompound - 1) {
    return false;
  }
  destination->Clear();
  int32_t sum = 0;
  for (int32_t i = group.firstCompound; i < group.endCompound; ++i) {
    QVECSSCompoundSelector* copy = compounds_[i]->Clone();
    if (!copy) {
      destination->Clear();
      return false;
    }
    destination->compounds_.push_back(copy);
    sum += copy->GetWeight();
  }
  destination->combinators_.assign(combinators_.begin() + group.firstCombinator,
                                   combinators_.begin() + group.endCombinator);
  QVECSSSelectorGroup whole;
  whole.endCompound = static_cast<int32_t>(destination->compounds_.size());
  whole.endCombinator = static_cast<int32_t>(destination->combinators_.size());
  destination->groups_.push_back(whole);
  destination->specificity_ = sum;
  return true;
}

const QVECSSCompoundSelector* QVECSSComplexSelector::Subject() const {
  if (groups_.size() != 1 || compounds_.empty()) return nullptr;
  return compounds_.back();
}

bool QVECSSComplexSelector::HasElementSubject() const {
  const QVECSSCompoundSelector* s = Subject();
  return s && s->StartsWithElement();
}

bool QVECSSComplexSelector::IsLoneElement() const {
  const QVECSSCompoundSelector* s = Subject();
  return s && combinators_.empty() && s->IsSingleElement();
}

uint64_t QVECSSComplexSelector::GetSubjectTagHash() const {
  const QVECSSCompoundSelector* s = Subject();
  return s ? s->GetFirstElementHash() : 0;
}

bool QVECSSComplexSelector::HasClassSubject() const {
  const QVECSSCompoundSelector* s = Subject();
  return s && combinators_.empty() && s->EndsWithClass();
}

uint64_t QVECSSComplexSelector::GetSubjectClassHash() const {
  const QVECSSCompoundSelector* s = Subject();
  return s ? s->GetLastClassHash() : 0;
}

bool QVECSSComplexSelector::IsLoneUniversal() const {
  const QVECSSCompoundSelector* s = Subject();
  return s && combinators_.empty() && s->IsSingleUniversal();
}

bool QVECSSComplexSelector::HasIDSubject() const {
  const QVECSSCompoundSelector* s = Subject();
  return s && combinators_.empty() && s->EndsWithID();
}

uint64_t QVECSSComplexSelector::GetSubjectIDHash() const {
  const QVECSSCompoundSelector* s = Subject();
  return s ? s->GetLastIDHash() : 0;
}

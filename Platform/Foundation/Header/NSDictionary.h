// Keyed collections and sets. Keys compare with isEqual and hash (strings
// and numbers by value) and are copied on the way in; members keep the
// order in which they went in, so output is deterministic. nil keys and
// values never go in: trying is a counted fault.
#pragma once

#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Platform/Foundation/Header/NSArray.h"

namespace ns_detail {
struct IdHash {
  size_t operator()(const id& k) const { return k ? k->hash() : 0; }
};
struct IdEqual {
  bool operator()(const id& a, const id& b) const {
    return a == b || (a && b && a->isEqual(b));
  }
};
// Members in insertion order with a hash index; removal moves the last
// member into the hole.
class OrderedTable {
 public:
  OrderedTable() = default;
  OrderedTable(const OrderedTable& other);
  OrderedTable& operator=(const OrderedTable& other);
  OrderedTable(OrderedTable&&) noexcept = default;
  OrderedTable& operator=(OrderedTable&&) noexcept = default;
  size_t size() const { return entries_.size(); }
  const std::pair<id, id>* find(const id& key) const;
  // Inserts or replaces; answers true when the key is new.
  bool put(id key, id value);
  bool erase(const id& key);
  void clear();
  void reserve(size_t n);
  // Takes the entries as they are, the later of equal keys winning.
  void adopt(std::vector<std::pair<id, id>> entries);
  const std::vector<std::pair<id, id>>& entries() const { return entries_; }

 private:
  // Up to this many members a linear search beats hashing, and most
  // dictionaries are this small.
  static constexpr size_t kLinearMax = 12;
  using Index = std::unordered_map<id, size_t, IdHash, IdEqual>;
  size_t findIndex(const id& key) const;
  void buildIndex();
  bool indexed() const { return index_ && !index_->empty(); }
  std::vector<std::pair<id, id>> entries_;
  // Only past kLinearMax; held apart, as an empty map would more than double
  // the size of a small table.
  std::unique_ptr<Index> index_;
};
}  // namespace ns_detail

class NSDictionary : public NSObject {
  NS_CLASS(NSDictionary, NSObject)
 public:
  using Entry = std::pair<id, id>;
  static Ref<NSDictionary> dictionary();
  static Ref<NSDictionary> dictionaryWithObject_forKey(const id& object, const id& key);
  static Ref<NSDictionary> dictionaryWithObjects_forKeys(const Ref<NSArray>& objects,
                                                         const Ref<NSArray>& keys);
  static Ref<NSDictionary> dictionaryWithDictionary(const Ref<NSDictionary>& other);
  // @{k: v, ...} reads as NSDictionary::of({{k, v}, ...}).
  static Ref<NSDictionary> of(std::initializer_list<Entry> entries);
  // A property-list file whose root is a dictionary, else nil.
  static Ref<NSDictionary> dictionaryWithContentsOfFile(const Ref<NSString>& path);
  // Takes entries whose keys are already immutable (later ones win); an
  // NSMutableDictionary when mutableResult.
  static Ref<NSDictionary> dictionaryWithEntries(std::vector<Entry> entries, bool mutableResult);
  Ref<NSDictionary> init();
  Ref<NSDictionary> initWithDictionary(const Ref<NSDictionary>& other);

  NSUInteger count() const { return table_.size(); }
  id objectForKey(const id& key) const;
  template <class T>
  Ref<T> objectForKeyAs(const id& key) const {
    return std::dynamic_pointer_cast<T>(objectForKey(key));
  }
  Ref<NSArray> allKeys() const;
  Ref<NSArray> allValues() const;
  Ref<NSArray> allKeysForObject(const id& object) const;
  Ref<NSArray> objectsForKeys_notFoundMarker(const Ref<NSArray>& keys, const id& marker) const;
  Ref<NSArray> keysSortedByValueUsingComparator(const NSComparator& cmp) const;
  Ref<NSEnumerator> keyEnumerator() const;
  Ref<NSEnumerator> objectEnumerator() const;
  void enumerateKeysAndObjectsUsingBlock(
      const std::function<void(const id& key, const id& object, bool* stop)>& block) const;
  bool isEqualToDictionary(const Ref<NSDictionary>& other) const;
  bool writeToFile_atomically(const Ref<NSString>& path, bool atomically) const;

  // KVC on a dictionary reads the member of that key.
  id valueForKey(const Ref<NSString>& key) override;

  Ref<NSString> description() const override;
  bool isEqual(const id& other) const override;
  NSUInteger hash() const override;
  id copy() const override;
  id mutableCopy() const override;

  std::vector<Entry>::const_iterator begin() const { return table_.entries().begin(); }
  std::vector<Entry>::const_iterator end() const { return table_.entries().end(); }

 protected:
  ns_detail::OrderedTable table_;
};

class NSMutableDictionary : public NSDictionary {
  NS_CLASS(NSMutableDictionary, NSDictionary)
 public:
  static Ref<NSMutableDictionary> dictionary();
  static Ref<NSMutableDictionary> dictionaryWithCapacity(NSUInteger capacity);
  static Ref<NSMutableDictionary> dictionaryWithDictionary(const Ref<NSDictionary>& other);
  static Ref<NSMutableDictionary> of(std::initializer_list<Entry> entries);
  Ref<NSMutableDictionary> init();
  Ref<NSMutableDictionary> initWithCapacity(NSUInteger capacity);

  void setObject_forKey(const id& object, const id& key);
  void setObject_forKeyedSubscript(const id& object, const id& key);  // nil removes
  // KVC form: nil removes the key.
  void setValue_forKey(const id& value, const Ref<NSString>& key) override;
  void removeObjectForKey(const id& key);
  void removeObjectsForKeys(const Ref<NSArray>& keys);
  void removeAllObjects();
  void addEntriesFromDictionary(const Ref<NSDictionary>& other);
  void setDictionary(const Ref<NSDictionary>& other);

  id copy() const override;
};

class NSSet : public NSObject {
  NS_CLASS(NSSet, NSObject)
 public:
  static Ref<NSSet> set();
  static Ref<NSSet> setWithObject(const id& object);
  static Ref<NSSet> setWithArray(const Ref<NSArray>& array);
  static Ref<NSSet> setWithSet(const Ref<NSSet>& other);
  static Ref<NSSet> of(std::initializer_list<id> objects);
  Ref<NSSet> init();

  NSUInteger count() const { return table_.size(); }
  bool containsObject(const id& object) const;
  id member(const id& object) const;
  id anyObject() const;
  Ref<NSArray> allObjects() const;
  bool isSubsetOfSet(const Ref<NSSet>& other) const;
  bool intersectsSet(const Ref<NSSet>& other) const;
  bool isEqualToSet(const Ref<NSSet>& other) const;
  Ref<NSSet> setByAddingObject(const id& object) const;
  Ref<NSSet> setByAddingObjectsFromArray(const Ref<NSArray>& array) const;
  void enumerateObjectsUsingBlock(const std::function<void(const id& object, bool* stop)>& b) const;

  Ref<NSString> description() const override;
  bool isEqual(const id& other) const override;
  NSUInteger hash() const override;
  id copy() const override;
  id mutableCopy() const override;

 protected:
  ns_detail::OrderedTable table_;  // members are keys; values unused
};

class NSMutableSet : public NSSet {
  NS_CLASS(NSMutableSet, NSSet)
 public:
  static Ref<NSMutableSet> set();
  static Ref<NSMutableSet> setWithCapacity(NSUInteger capacity);
  static Ref<NSMutableSet> setWithArray(const Ref<NSArray>& array);
  static Ref<NSMutableSet> setWithSet(const Ref<NSSet>& other);
  Ref<NSMutableSet> init();

  void addObject(const id& object);
  void addObjectsFromArray(const Ref<NSArray>& array);
  void removeObject(const id& object);
  void removeAllObjects();
  void unionSet(const Ref<NSSet>& other);
  void minusSet(const Ref<NSSet>& other);
  void intersectSet(const Ref<NSSet>& other);
  void setSet(const Ref<NSSet>& other);

  id copy() const override;
};

// Keys of a key-value observing change dictionary.
inline constexpr NSConstantString NSKeyValueChangeKindKey{"kind"};
inline constexpr NSConstantString NSKeyValueChangeNewKey{"new"};
inline constexpr NSConstantString NSKeyValueChangeOldKey{"old"};
inline constexpr NSConstantString NSKeyValueChangeNotificationIsPriorKey{"notificationIsPrior"};
constexpr NSUInteger NSKeyValueChangeSetting = 1;

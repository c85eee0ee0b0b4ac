// Ordered collections of objects. nil never goes in: adding nil, or an
// index past the end, is a counted fault and the collection is left as it
// was (a read past the end answers nil).
#pragma once

#include <initializer_list>
#include <vector>

#include "Platform/Foundation/Header/NSString.h"

class NSIndexSet;

using NSEnumerationOptions = NSUInteger;
constexpr NSEnumerationOptions NSEnumerationConcurrent = 1;  // runs in order all the same
constexpr NSEnumerationOptions NSEnumerationReverse = 2;

using NSSortOptions = NSUInteger;
constexpr NSSortOptions NSSortConcurrent = 1;
constexpr NSSortOptions NSSortStable = 16;

// A snapshot of objects, handed out one at a time.
class NSEnumerator : public NSObject {
  NS_CLASS(NSEnumerator, NSObject)
 public:
  static Ref<NSEnumerator> enumeratorWithObjects(std::vector<id> objects);
  id nextObject();
  Ref<NSArray> allObjects();
  // Starts over with these objects.
  void setObjects(std::vector<id> objects) {
    objects_ = std::move(objects);
    next_ = 0;
  }

 private:
  std::vector<id> objects_;
  size_t next_ = 0;
};

class NSArray : public NSObject {
  NS_CLASS(NSArray, NSObject)
 public:
  static Ref<NSArray> array();
  static Ref<NSArray> arrayWithObject(const id& object);
  // @[a, b, c] reads as NSArray::of({a, b, c}); nil members are faults and
  // left out.
  static Ref<NSArray> of(std::initializer_list<id> objects);
  static Ref<NSArray> arrayWithArray(const Ref<NSArray>& other);
  static Ref<NSArray> arrayWithVector(std::vector<id> objects);
  // A property-list file whose root is an array, else nil.
  static Ref<NSArray> arrayWithContentsOfFile(const Ref<NSString>& path);
  Ref<NSArray> init();
  Ref<NSArray> initWithArray(const Ref<NSArray>& other);

  NSUInteger count() const { return items_.size(); }
  id objectAtIndex(NSUInteger index) const;
  template <class T>
  Ref<T> objectAtIndexAs(NSUInteger index) const {
    return std::dynamic_pointer_cast<T>(objectAtIndex(index));
  }
  id firstObject() const { return items_.empty() ? nullptr : items_.front(); }
  id lastObject() const { return items_.empty() ? nullptr : items_.back(); }
  bool containsObject(const id& object) const;
  NSUInteger indexOfObject(const id& object) const;
  NSUInteger indexOfObject_inRange(const id& object, NSRange range) const;
  NSUInteger indexOfObjectIdenticalTo(const id& object) const;
  NSUInteger indexOfObjectPassingTest(
      const std::function<bool(const id& object, NSUInteger index, bool* stop)>& test) const;
  Ref<NSArray> arrayByAddingObject(const id& object) const;
  Ref<NSArray> arrayByAddingObjectsFromArray(const Ref<NSArray>& other) const;
  Ref<NSArray> subarrayWithRange(NSRange range) const;
  Ref<NSArray> objectsAtIndexes(const Ref<NSIndexSet>& indexes) const;
  Ref<NSString> componentsJoinedByString(const Ref<NSString>& separator) const;
  // Stable sorts.
  Ref<NSArray> sortedArrayUsingComparator(const NSComparator& cmp) const;
  Ref<NSArray> sortedArrayWithOptions_usingComparator(NSSortOptions o,
                                                      const NSComparator& cmp) const;
  // Sorts by a comparing method known by name ("compare:",
  // "localizedCompare:", ...).
  Ref<NSArray> sortedArrayUsingSelector(SEL comparator) const;
  Ref<NSArray> filteredArrayUsingBlock(
      const std::function<bool(const id& object, NSUInteger index)>& keep) const;
  void enumerateObjectsUsingBlock(
      const std::function<void(const id& object, NSUInteger index, bool* stop)>& block) const;
  void enumerateObjectsWithOptions_usingBlock(
      NSEnumerationOptions o,
      const std::function<void(const id& object, NSUInteger index, bool* stop)>& block) const;
  void makeObjectsPerformSelector(SEL sel) const;
  void makeObjectsPerformSelector_withObject(SEL sel, const id& object) const;
  Ref<NSEnumerator> objectEnumerator() const;
  Ref<NSEnumerator> reverseObjectEnumerator() const;
  bool isEqualToArray(const Ref<NSArray>& other) const;
  // The property list of the array (atomic whatever atomically says).
  bool writeToFile_atomically(const Ref<NSString>& path, bool atomically) const;

  // The value of key of every member (NSNull for nil).
  id valueForKey(const Ref<NSString>& key) override;

  Ref<NSString> description() const override;
  bool isEqual(const id& other) const override;
  NSUInteger hash() const override;
  id copy() const override;
  id mutableCopy() const override;

  // C++ access: range-for over the members, and the vector itself.
  std::vector<id>::const_iterator begin() const { return items_.begin(); }
  std::vector<id>::const_iterator end() const { return items_.end(); }
  const std::vector<id>& objects() const { return items_; }

 protected:
  std::vector<id> items_;
};

class NSMutableArray : public NSArray {
  NS_CLASS(NSMutableArray, NSArray)
 public:
  static Ref<NSMutableArray> array();
  static Ref<NSMutableArray> arrayWithCapacity(NSUInteger capacity);
  static Ref<NSMutableArray> arrayWithArray(const Ref<NSArray>& other);
  static Ref<NSMutableArray> of(std::initializer_list<id> objects);
  static Ref<NSMutableArray> arrayWithVector(std::vector<id> objects);
  Ref<NSMutableArray> init();
  Ref<NSMutableArray> initWithCapacity(NSUInteger capacity);
  Ref<NSMutableArray> initWithArray(const Ref<NSArray>& other);

  void addObject(const id& object);
  void addObjectsFromArray(const Ref<NSArray>& other);
  void insertObject_atIndex(const id& object, NSUInteger index);
  void insertObjects_atIndexes(const Ref<NSArray>& objects, const Ref<NSIndexSet>& indexes);
  void removeObject(const id& object);
  void removeObjectIdenticalTo(const id& object);
  void removeObjectAtIndex(NSUInteger index);
  void removeLastObject();
  void removeAllObjects();
  void removeObjectsInRange(NSRange range);
  void removeObjectsAtIndexes(const Ref<NSIndexSet>& indexes);
  void removeObjectsInArray(const Ref<NSArray>& other);
  void replaceObjectAtIndex_withObject(NSUInteger index, const id& object);
  void replaceObjectsInRange_withObjectsFromArray(NSRange range, const Ref<NSArray>& other);
  void exchangeObjectAtIndex_withObjectAtIndex(NSUInteger a, NSUInteger b);
  void setArray(const Ref<NSArray>& other);
  void setObject_atIndexedSubscript(const id& object, NSUInteger index);
  void sortUsingComparator(const NSComparator& cmp);
  void sortUsingSelector(SEL comparator);
  void filterUsingBlock(const std::function<bool(const id& object, NSUInteger index)>& keep);

  id copy() const override;
};

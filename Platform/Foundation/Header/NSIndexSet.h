// Sets of indexes (kept as sorted, merged ranges) and index paths
// (section and row for tables and collections).
#pragma once

#include <vector>

#include "Platform/Foundation/Header/NSString.h"

class NSIndexSet : public NSObject {
  NS_CLASS(NSIndexSet, NSObject)
 public:
  static Ref<NSIndexSet> indexSet();
  static Ref<NSIndexSet> indexSetWithIndex(NSUInteger index);
  static Ref<NSIndexSet> indexSetWithIndexesInRange(NSRange range);
  Ref<NSIndexSet> init() { return self(); }

  NSUInteger count() const;
  // NSNotFound when empty.
  NSUInteger firstIndex() const;
  NSUInteger lastIndex() const;
  NSUInteger indexGreaterThanIndex(NSUInteger index) const;
  NSUInteger indexLessThanIndex(NSUInteger index) const;
  bool containsIndex(NSUInteger index) const;
  bool containsIndexesInRange(NSRange range) const;
  bool containsIndexes(const Ref<NSIndexSet>& other) const;
  bool intersectsIndexesInRange(NSRange range) const;
  void enumerateIndexesUsingBlock(const std::function<void(NSUInteger index, bool* stop)>& b) const;
  void enumerateRangesUsingBlock(const std::function<void(NSRange range, bool* stop)>& b) const;
  bool isEqualToIndexSet(const Ref<NSIndexSet>& other) const;
  std::vector<NSUInteger> indexes() const;

  Ref<NSString> description() const override;
  bool isEqual(const id& other) const override;
  NSUInteger hash() const override;
  id copy() const override;
  id mutableCopy() const override;

 protected:
  std::vector<NSRange> ranges_;
};

class NSMutableIndexSet : public NSIndexSet {
  NS_CLASS(NSMutableIndexSet, NSIndexSet)
 public:
  static Ref<NSMutableIndexSet> indexSet();
  void addIndex(NSUInteger index);
  void addIndexesInRange(NSRange range);
  void addIndexes(const Ref<NSIndexSet>& other);
  void removeIndex(NSUInteger index);
  void removeIndexesInRange(NSRange range);
  void removeIndexes(const Ref<NSIndexSet>& other);
  void removeAllIndexes() { ranges_.clear(); }
  // Moves the indexes at or after index by delta (negative: removes the
  // ones shifted onto earlier indexes).
  void shiftIndexesStartingAtIndex_by(NSUInteger index, NSInteger delta);
};

class NSIndexPath : public NSObject {
  NS_CLASS(NSIndexPath, NSObject)
 public:
  static Ref<NSIndexPath> indexPathWithIndex(NSUInteger index);
  static Ref<NSIndexPath> indexPathWithIndexes_length(const NSUInteger* indexes, NSUInteger length);
  static Ref<NSIndexPath> indexPathForRow_inSection(NSInteger row, NSInteger section);
  static Ref<NSIndexPath> indexPathForItem_inSection(NSInteger item, NSInteger section);

  NSUInteger length() const { return indexes_.size(); }
  // NSNotFound past the end.
  NSUInteger indexAtPosition(NSUInteger position) const;
  Ref<NSIndexPath> indexPathByAddingIndex(NSUInteger index) const;
  Ref<NSIndexPath> indexPathByRemovingLastIndex() const;
  NSInteger section() const { return indexes_.empty() ? 0 : static_cast<NSInteger>(indexes_[0]); }
  NSInteger row() const { return indexes_.size() < 2 ? 0 : static_cast<NSInteger>(indexes_[1]); }
  NSInteger item() const { return row(); }
  NSComparisonResult compare(const Ref<NSIndexPath>& other) const;

  Ref<NSString> description() const override;
  bool isEqual(const id& other) const override;
  NSUInteger hash() const override;
  id copy() const override { return std::const_pointer_cast<NSIndexPath>(self()); }
  static void registerMethods(NSMethodTable& t);

 private:
  std::vector<NSUInteger> indexes_;
};

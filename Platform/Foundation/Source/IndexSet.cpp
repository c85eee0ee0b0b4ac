#include <algorithm>

#include "Platform/Foundation/Header/NSIndexSet.h"

namespace {
constexpr NSUInteger kNotFound = static_cast<NSUInteger>(NSNotFound);

// Adds [lo, hi) to sorted, disjoint, non-touching ranges.
void addRange(std::vector<NSRange>& ranges, NSUInteger lo, NSUInteger hi) {
  if (hi <= lo) return;
  std::vector<NSRange> out;
  out.reserve(ranges.size() + 1);
  bool placed = false;
  for (const NSRange& r : ranges) {
    NSUInteger a = r.location, b = NSMaxRange(r);
    if (b < lo) {
      out.push_back(r);
    } else if (a > hi) {
      if (!placed) {
        out.push_back(NSMakeRange(lo, hi - lo));
        placed = true;
      }
      out.push_back(r);
    } else {
      lo = std::min(lo, a);
      hi = std::max(hi, b);
    }
  }
  if (!placed) out.push_back(NSMakeRange(lo, hi - lo));
  ranges.swap(out);
}

void removeRange(std::vector<NSRange>& ranges, NSUInteger lo, NSUInteger hi) {
  if (hi <= lo) return;
  std::vector<NSRange> out;
  for (const NSRange& r : ranges) {
    NSUInteger a = r.location, b = NSMaxRange(r);
    if (b <= lo || a >= hi) {
      out.push_back(r);
      continue;
    }
    if (a < lo) out.push_back(NSMakeRange(a, lo - a));
    if (b > hi) out.push_back(NSMakeRange(hi, b - hi));
  }
  ranges.swap(out);
}
}  // namespace

Ref<NSIndexSet> NSIndexSet::indexSet() { return alloc(); }
Ref<NSIndexSet> NSIndexSet::indexSetWithIndex(NSUInteger index) {
  auto s = alloc();
  addRange(s->ranges_, index, index + 1);
  return s;
}
Ref<NSIndexSet> NSIndexSet::indexSetWithIndexesInRange(NSRange range) {
  auto s = alloc();
  addRange(s->ranges_, range.location, NSMaxRange(range));
  return s;
}

NSUInteger NSIndexSet::count() const {
  NSUInteger n = 0;
  for (const auto& r : ranges_) n += r.length;
  return n;
}
NSUInteger NSIndexSet::firstIndex() const { return ranges_.empty() ? kNotFound : ranges_.front().location; }
NSUInteger NSIndexSet::lastIndex() const {
  return ranges_.empty() ? kNotFound : NSMaxRange(ranges_.back()) - 1;
}
NSUInteger NSIndexSet::indexGreaterThanIndex(NSUInteger index) const {
  for (const auto& r : ranges_) {
    if (NSMaxRange(r) <= index + 1) continue;
    return std::max(r.location, index + 1);
  }
  return kNotFound;
}
NSUInteger NSIndexSet::indexLessThanIndex(NSUInteger index) const {
  for (auto it = ranges_.rbegin(); it != ranges_.rend(); ++it) {
    if (it->location >= index) continue;
    return std::min(NSMaxRange(*it) - 1, index - 1);
  }
  return kNotFound;
}
bool NSIndexSet::containsIndex(NSUInteger index) const {
  for (const auto& r : ranges_)
    if (NSLocationInRange(index, r)) return true;
  return false;
}
bool NSIndexSet::containsIndexesInRange(NSRange range) const {
  if (range.length == 0) return false;
  for (const auto& r : ranges_)
    if (range.location >= r.location && NSMaxRange(range) <= NSMaxRange(r)) return true;
  return false;
}
bool NSIndexSet::containsIndexes(const Ref<NSIndexSet>& other) const {
  if (!other) return false;
  for (const auto& r : other->ranges_)
    if (!containsIndexesInRange(r)) return false;
  return true;
}
bool NSIndexSet::intersectsIndexesInRange(NSRange range) const {
  for (const auto& r : ranges_)
    if (NSIntersectionRange(r, range).length) return true;
  return false;
}
void NSIndexSet::enumerateIndexesUsingBlock(
    const std::function<void(NSUInteger, bool*)>& b) const {
  bool stop = false;
  for (const auto& r : ranges_) {
    for (NSUInteger i = r.location; i < NSMaxRange(r); ++i) {
      b(i, &stop);
      if (stop) return;
    }
  }
}
void NSIndexSet::enumerateRangesUsingBlock(const std::function<void(NSRange, bool*)>& b) const {
  bool stop = false;
  for (const auto& r : ranges_) {
    b(r, &stop);
    if (stop) return;
  }
}
std::vector<NSUInteger> NSIndexSet::indexes() const {
  std::vector<NSUInteger> out;
  for (const auto& r : ranges_)
    for (NSUInteger i = r.location; i < NSMaxRange(r); ++i) out.push_back(i);
  return out;
}
bool NSIndexSet::isEqualToIndexSet(const Ref<NSIndexSet>& other) const {
  return other && other->ranges_ == ranges_;
}
bool NSIndexSet::isEqual(const id& other) const {
  auto* o = dynamic_cast<const NSIndexSet*>(other.get());
  return o && o->ranges_ == ranges_;
}
NSUInteger NSIndexSet::hash() const { return count() * 31 + (ranges_.empty() ? 0 : firstIndex()); }
Ref<NSString> NSIndexSet::description() const {
  auto s = NSMutableString::stringWithString("("_ns);
  for (size_t i = 0; i < ranges_.size(); ++i) {
    if (i) s->appendString(" "_ns);
    if (ranges_[i].length == 1)
      s->appendFormat("%lu", ranges_[i].location);
    else
      s->appendFormat("%lu-%lu", ranges_[i].location, NSMaxRange(ranges_[i]) - 1);
  }
  s->appendString(")"_ns);
  return s;
}
id NSIndexSet::copy() const {
  if (objectClass() == NSIndexSet::class_()) return ref();
  auto s = NSIndexSet::alloc();
  s->ranges_ = ranges_;
  return s;
}
id NSIndexSet::mutableCopy() const {
  auto m = NSMutableIndexSet::alloc();
  m->addIndexes(ref());
  return m;
}

Ref<NSMutableIndexSet> NSMutableIndexSet::indexSet() { return alloc(); }
void NSMutableIndexSet::addIndex(NSUInteger index) { addRange(ranges_, index, index + 1); }
void NSMutableIndexSet::addIndexesInRange(NSRange range) {
  addRange(ranges_, range.location, NSMaxRange(range));
}
void NSMutableIndexSet::addIndexes(const Ref<NSIndexSet>& other) {
  if (!other) return;
  other->enumerateRangesUsingBlock([this](NSRange r, bool*) { addIndexesInRange(r); });
}
void NSMutableIndexSet::removeIndex(NSUInteger index) { removeRange(ranges_, index, index + 1); }
void NSMutableIndexSet::removeIndexesInRange(NSRange range) {
  removeRange(ranges_, range.location, NSMaxRange(range));
}
void NSMutableIndexSet::removeIndexes(const Ref<NSIndexSet>& other) {
  if (!other) return;
  other->enumerateRangesUsingBlock([this](NSRange r, bool*) { removeIndexesInRange(r); });
}
void NSMutableIndexSet::shiftIndexesStartingAtIndex_by(NSUInteger index, NSInteger delta) {
  std::vector<NSRange> before, moved;
  for (const auto& r : ranges_) {
    NSUInteger a = r.location, b = NSMaxRange(r);
    if (b <= index) {
      before.push_back(r);
      continue;
    }
    if (a < index) {
      before.push_back(NSMakeRange(a, index - a));
      a = index;
    }
    moved.push_back(NSMakeRange(a, b - a));
  }
  if (delta < 0) {
    NSUInteger d = static_cast<NSUInteger>(-delta);
    // Indexes shifted onto [index - d, index) replace what was there.
    NSUInteger floor = index >= d ? index - d : 0;
    removeRange(before, floor, index);
    ranges_ = before;
    for (const auto& r : moved) {
      NSUInteger a = r.location >= d ? r.location - d : 0;
      NSUInteger b = NSMaxRange(r) >= d ? NSMaxRange(r) - d : 0;
      addRange(ranges_, a, b);
    }
  } else {
    ranges_ = before;
    for (const auto& r : moved) addRange(ranges_, r.location + delta, NSMaxRange(r) + delta);
  }
}
Ref<NSIndexPath> NSIndexPath::indexPathWithIndex(NSUInteger index) {
  auto p = alloc();
  p->indexes_.push_back(index);
  return p;
}
Ref<NSIndexPath> NSIndexPath::indexPathWithIndexes_length(const NSUInteger* indexes,
                                                          NSUInteger length) {
  auto p = alloc();
  if (indexes) p->indexes_.assign(indexes, indexes + length);
  return p;
}
Ref<NSIndexPath> NSIndexPath::indexPathForRow_inSection(NSInteger row, NSInteger section) {
  auto p = alloc();
  p->indexes_ = {static_cast<NSUInteger>(section), static_cast<NSUInteger>(row)};
  return p;
}
Ref<NSIndexPath> NSIndexPath::indexPathForItem_inSection(NSInteger item, NSInteger section) {
  return indexPathForRow_inSection(item, section);
}
NSUInteger NSIndexPath::indexAtPosition(NSUInteger position) const {
  return position < indexes_.size() ? indexes_[position] : kNotFound;
}
Ref<NSIndexPath> NSIndexPath::indexPathByAddingIndex(NSUInteger index) const {
  auto p = alloc();
  p->indexes_ = indexes_;
  p->indexes_.push_back(index);
  return p;
}
Ref<NSIndexPath> NSIndexPath::indexPathByRemovingLastIndex() const {
  auto p = alloc();
  p->indexes_ = indexes_;
  if (!p->indexes_.empty()) p->indexes_.pop_back();
  return p;
}
NSComparisonResult NSIndexPath::compare(const Ref<NSIndexPath>& other) const {
  if (!other) return NSOrderedDescending;
  size_t n = std::min(indexes_.size(), other->indexes_.size());
  for (size_t i = 0; i < n; ++i) {
    if (indexes_[i] != other->indexes_[i])
      return indexes_[i] < other->indexes_[i] ? NSOrderedAscending : NSOrderedDescending;
  }
  if (indexes_.size() == other->indexes_.size()) return NSOrderedSame;
  return indexes_.size() < other->indexes_.size() ? NSOrderedAscending : NSOrderedDescending;
}
Ref<NSString> NSIndexPath::description() const {
  auto s = NSMutableString::stringWithString("<NSIndexPath> {length = "_ns);
  s->appendFormat("%lu, path = ", indexes_.size());
  for (size_t i = 0; i < indexes_.size(); ++i) s->appendFormat(i ? " - %lu" : "%lu", indexes_[i]);
  s->appendString("}"_ns);
  return s;
}
bool NSIndexPath::isEqual(const id& other) const {
  auto* o = dynamic_cast<const NSIndexPath*>(other.get());
  return o && o->indexes_ == indexes_;
}
NSUInteger NSIndexPath::hash() const {
  NSUInteger h = 17;
  for (NSUInteger i : indexes_) h = h * 31 + i;
  return h;
}
void NSIndexPath::registerMethods(NSMethodTable& t) { t.add("compare:", &NSIndexPath::compare); }

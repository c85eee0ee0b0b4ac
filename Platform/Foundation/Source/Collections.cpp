#include <algorithm>
#include <cctype>
#include <cstdint>

#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSIndexSet.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Foundation/Header/NSValue.h"

namespace {

constexpr NSUInteger kNotFound = static_cast<NSUInteger>(NSNotFound);

void fault(const char* op, const std::string& what) { ProgrammingFaults::report(op, what); }

bool same(const id& a, const id& b) { return a == b || (a && b && a->isEqual(b)); }

// Keys go in as copies, so a mutable key changed later cannot move.
id keyCopy(const id& key) {
  id c = key->copy();
  return c ? c : key;
}

Ref<NSString> indentedDescription(const id& object, int depth);

std::string pad(int depth) { return std::string(static_cast<size_t>(depth) * 4, ' '); }

// A string as the old-style property-list description writes it: bare
// when it is a plain word, quoted otherwise.
std::string quoted(const Ref<NSString>& s) {
  std::string u = s->utf8();
  bool plain = !u.empty();
  for (char c : u)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '/'))
      plain = false;
  if (plain) return u;
  std::string out = "\"";
  for (char c : u) {
    if (c == '"' || c == '\\') out.push_back('\\');
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out.push_back(c);
  }
  return out + "\"";
}

Ref<NSString> indentedDescription(const id& object, int depth) {
  if (!object) return "(null)"_ns;
  if (auto a = std::dynamic_pointer_cast<NSArray>(object)) {
    if (a->count() == 0) return "(\n)"_ns;
    std::string out = "(\n";
    for (size_t i = 0; i < a->count(); ++i) {
      out += pad(depth + 1) + indentedDescription(a->objectAtIndex(i), depth + 1)->utf8();
      out += i + 1 < a->count() ? ",\n" : "\n";
    }
    return NSString::fromUTF8(out + pad(depth) + ")");
  }
  if (auto d = std::dynamic_pointer_cast<NSDictionary>(object)) {
    std::string out = "{\n";
    for (const auto& [k, v] : *d) {
      auto ks = std::dynamic_pointer_cast<NSString>(k);
      out += pad(depth + 1) + (ks ? quoted(ks) : k->description()->utf8()) + " = " +
             indentedDescription(v, depth + 1)->utf8() + ";\n";
    }
    return NSString::fromUTF8(out + pad(depth) + "}");
  }
  if (auto s = std::dynamic_pointer_cast<NSString>(object)) return NSString::fromUTF8(quoted(s));
  return object->description();
}

}  // namespace

// ------------------------------------------------------------- enumerator

Ref<NSEnumerator> NSEnumerator::enumeratorWithObjects(std::vector<id> objects) {
  auto e = alloc();
  e->objects_ = std::move(objects);
  return e;
}

id NSEnumerator::nextObject() { return next_ < objects_.size() ? objects_[next_++] : nullptr; }

Ref<NSArray> NSEnumerator::allObjects() {
  std::vector<id> rest(objects_.begin() + static_cast<long>(next_), objects_.end());
  next_ = objects_.size();
  return NSArray::arrayWithVector(std::move(rest));
}

// ------------------------------------------------------------------ array

Ref<NSArray> NSArray::array() { return alloc(); }
Ref<NSArray> NSArray::arrayWithObject(const id& object) { return of({object}); }

Ref<NSArray> NSArray::of(std::initializer_list<id> objects) {
  auto a = alloc();
  a->items_.reserve(objects.size());
  for (const id& o : objects) {
    if (!o) {
      fault("array literal", "nil member left out");
      continue;
    }
    a->items_.push_back(o);
  }
  return a;
}

Ref<NSArray> NSArray::arrayWithArray(const Ref<NSArray>& other) { return alloc()->initWithArray(other); }

Ref<NSArray> NSArray::arrayWithVector(std::vector<id> objects) {
  auto a = alloc();
  std::erase(objects, nullptr);
  a->items_ = std::move(objects);
  return a;
}

Ref<NSArray> NSArray::arrayWithContentsOfFile(const Ref<NSString>& path) {
  return std::dynamic_pointer_cast<NSArray>(NSPropertyListSerialization::propertyListWithContentsOfFile(path, nullptr));
}

Ref<NSArray> NSArray::init() { return self(); }

Ref<NSArray> NSArray::initWithArray(const Ref<NSArray>& other) {
  if (other) items_ = other->items_;
  return self();
}

id NSArray::objectAtIndex(NSUInteger index) const {
  if (index >= items_.size()) {
    fault("objectAtIndex", "index " + std::to_string(index) + " past count " +
                               std::to_string(items_.size()));
    return nullptr;
  }
  return items_[index];
}

bool NSArray::containsObject(const id& object) const { return indexOfObject(object) != kNotFound; }

NSUInteger NSArray::indexOfObject(const id& object) const {
  return indexOfObject_inRange(object, NSMakeRange(0, items_.size()));
}

NSUInteger NSArray::indexOfObject_inRange(const id& object, NSRange range) const {
  if (!object) return kNotFound;
  NSUInteger end = std::min<NSUInteger>(NSMaxRange(range), items_.size());
  for (NSUInteger i = range.location; i < end; ++i)
    if (same(items_[i], object)) return i;
  return kNotFound;
}

NSUInteger NSArray::indexOfObjectIdenticalTo(const id& object) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == object) return i;
  return kNotFound;
}

NSUInteger NSArray::indexOfObjectPassingTest(
    const std::function<bool(const id&, NSUInteger, bool*)>& test) const {
  bool stop = false;
  for (size_t i = 0; i < items_.size() && !stop; ++i)
    if (test(items_[i], i, &stop)) return i;
  return kNotFound;
}

Ref<NSArray> NSArray::arrayByAddingObject(const id& object) const {
  auto a = NSArray::alloc();
  a->items_ = items_;
  if (object)
    a->items_.push_back(object);
  else
    fault("arrayByAddingObject", "nil object");
  return a;
}

Ref<NSArray> NSArray::arrayByAddingObjectsFromArray(const Ref<NSArray>& other) const {
  auto a = NSArray::alloc();
  a->items_ = items_;
  if (other) a->items_.insert(a->items_.end(), other->items_.begin(), other->items_.end());
  return a;
}

Ref<NSArray> NSArray::subarrayWithRange(NSRange range) const {
  if (range.location > items_.size() || range.length > items_.size() - range.location) {
    fault("subarrayWithRange", "range past count " + std::to_string(items_.size()));
    range.location = std::min<NSUInteger>(range.location, items_.size());
    range.length = std::min<NSUInteger>(range.length, items_.size() - range.location);
  }
  auto a = NSArray::alloc();
  a->items_.assign(items_.begin() + static_cast<long>(range.location),
                   items_.begin() + static_cast<long>(NSMaxRange(range)));
  return a;
}

Ref<NSArray> NSArray::objectsAtIndexes(const Ref<NSIndexSet>& indexes) const {
  auto a = NSArray::alloc();
  if (!indexes) return a;
  for (NSUInteger i : indexes->indexes()) {
    if (i >= items_.size()) {
      fault("objectsAtIndexes", "index past count");
      break;
    }
    a->items_.push_back(items_[i]);
  }
  return a;
}

Ref<NSString> NSArray::componentsJoinedByString(const Ref<NSString>& separator) const {
  auto out = NSMutableString::string();
  for (size_t i = 0; i < items_.size(); ++i) {
    if (i && separator) out->appendString(separator);
    auto d = items_[i]->description();
    if (d) out->appendString(d);
  }
  return NSString::fromUTF16(out->utf16());
}

Ref<NSArray> NSArray::sortedArrayUsingComparator(const NSComparator& cmp) const {
  auto a = NSArray::alloc();
  a->items_ = items_;
  std::stable_sort(a->items_.begin(), a->items_.end(),
                   [&](const id& x, const id& y) { return cmp(x, y) == NSOrderedAscending; });
  return a;
}

Ref<NSArray> NSArray::sortedArrayWithOptions_usingComparator(NSSortOptions,
                                                             const NSComparator& cmp) const {
  return sortedArrayUsingComparator(cmp);
}

static NSComparator selectorComparator(SEL sel) {
  return [sel](const id& a, const id& b) -> NSComparisonResult {
    std::any args[] = {std::any(b)};
    bool found = false;
    std::any r = a->invokeSelector(sel, args, &found);
    if (!found) {
      ProgrammingFaults::report("sort", std::string(a->objectClass()->name()) +
                                            " does not respond to " + sel.name());
      return NSOrderedSame;
    }
    long long v = 0;
    ns_detail::anyToInteger(r, &v);
    return v < 0 ? NSOrderedAscending : v > 0 ? NSOrderedDescending : NSOrderedSame;
  };
}

Ref<NSArray> NSArray::sortedArrayUsingSelector(SEL comparator) const {
  return sortedArrayUsingComparator(selectorComparator(comparator));
}

Ref<NSArray> NSArray::filteredArrayUsingBlock(
    const std::function<bool(const id&, NSUInteger)>& keep) const {
  auto a = NSArray::alloc();
  for (size_t i = 0; i < items_.size(); ++i)
    if (keep(items_[i], i)) a->items_.push_back(items_[i]);
  return a;
}

void NSArray::enumerateObjectsUsingBlock(
    const std::function<void(const id&, NSUInteger, bool*)>& block) const {
  enumerateObjectsWithOptions_usingBlock(0, block);
}

void NSArray::enumerateObjectsWithOptions_usingBlock(
    NSEnumerationOptions o, const std::function<void(const id&, NSUInteger, bool*)>& block) const {
  std::vector<id> snapshot = items_;  // the block may change the array
  bool stop = false;
  if (o & NSEnumerationReverse) {
    for (size_t i = snapshot.size(); i-- > 0 && !stop;) block(snapshot[i], i, &stop);
  } else {
    for (size_t i = 0; i < snapshot.size() && !stop; ++i) block(snapshot[i], i, &stop);
  }
}

void NSArray::makeObjectsPerformSelector(SEL sel) const {
  std::vector<id> snapshot = items_;
  for (const id& o : snapshot) o->performSelector(sel);
}

void NSArray::makeObjectsPerformSelector_withObject(SEL sel, const id& object) const {
  std::vector<id> snapshot = items_;
  for (const id& o : snapshot) o->performSelector_withObject(sel, object);
}

Ref<NSEnumerator> NSArray::objectEnumerator() const {
  return NSEnumerator::enumeratorWithObjects(items_);
}

Ref<NSEnumerator> NSArray::reverseObjectEnumerator() const {
  return NSEnumerator::enumeratorWithObjects(std::vector<id>(items_.rbegin(), items_.rend()));
}

bool NSArray::isEqualToArray(const Ref<NSArray>& other) const {
  if (!other || other->items_.size() != items_.size()) return false;
  for (size_t i = 0; i < items_.size(); ++i)
    if (!same(items_[i], other->items_[i])) return false;
  return true;
}

bool NSArray::writeToFile_atomically(const Ref<NSString>& path, bool) const {
  return NSPropertyListSerialization::writePropertyList_toFile(ref(),
                                                               path, nullptr);
}

id NSArray::valueForKey(const Ref<NSString>& key) {
  auto out = NSMutableArray::array();
  for (const id& o : items_) {
    id v = o->valueForKey(key);
    out->addObject(v ? v : id(NSNull::null()));
  }
  return out;
}

Ref<NSString> NSArray::description() const { return indentedDescription(ref(), 0); }

bool NSArray::isEqual(const id& other) const {
  auto a = std::dynamic_pointer_cast<NSArray>(other);
  return a && isEqualToArray(a);
}

NSUInteger NSArray::hash() const { return items_.size(); }

id NSArray::copy() const {
  if (objectClass() == NSArray::class_()) return ref();
  auto a = NSArray::alloc();
  a->items_ = items_;
  return a;
}

id NSArray::mutableCopy() const { return NSMutableArray::arrayWithArray(ref()); }

// -------------------------------------------------------- mutable array

Ref<NSMutableArray> NSMutableArray::array() { return alloc(); }
Ref<NSMutableArray> NSMutableArray::arrayWithCapacity(NSUInteger capacity) {
  return alloc()->initWithCapacity(capacity);
}
Ref<NSMutableArray> NSMutableArray::arrayWithArray(const Ref<NSArray>& other) {
  return alloc()->initWithArray(other);
}
Ref<NSMutableArray> NSMutableArray::of(std::initializer_list<id> objects) {
  auto a = alloc();
  a->addObjectsFromArray(NSArray::of(objects));
  return a;
}
Ref<NSMutableArray> NSMutableArray::arrayWithVector(std::vector<id> objects) {
  auto a = alloc();
  std::erase(objects, nullptr);
  a->items_ = std::move(objects);
  return a;
}
Ref<NSMutableArray> NSMutableArray::init() { return self(); }
Ref<NSMutableArray> NSMutableArray::initWithCapacity(NSUInteger capacity) {
  items_.reserve(std::min<NSUInteger>(capacity, 1 << 20));
  return self();
}
Ref<NSMutableArray> NSMutableArray::initWithArray(const Ref<NSArray>& other) {
  NSArray::initWithArray(other);
  return self();
}

void NSMutableArray::addObject(const id& object) {
  if (!object) {
    fault("addObject", "nil object");
    return;
  }
  items_.push_back(object);
}

void NSMutableArray::addObjectsFromArray(const Ref<NSArray>& other) {
  if (!other) return;
  std::vector<id> copy = other->objects();  // other may be this array
  items_.insert(items_.end(), copy.begin(), copy.end());
}

void NSMutableArray::insertObject_atIndex(const id& object, NSUInteger index) {
  if (!object) {
    fault("insertObject:atIndex:", "nil object");
    return;
  }
  if (index > items_.size()) {
    fault("insertObject:atIndex:", "index " + std::to_string(index) + " past count " +
                                       std::to_string(items_.size()));
    return;
  }
  items_.insert(items_.begin() + static_cast<long>(index), object);
}

void NSMutableArray::insertObjects_atIndexes(const Ref<NSArray>& objects,
                                             const Ref<NSIndexSet>& indexes) {
  if (!objects || !indexes || objects->count() != indexes->count()) {
    fault("insertObjects:atIndexes:", "objects and indexes differ in count");
    return;
  }
  auto list = indexes->indexes();
  for (size_t i = 0; i < list.size(); ++i) insertObject_atIndex(objects->objectAtIndex(i), list[i]);
}

void NSMutableArray::removeObject(const id& object) {
  std::erase_if(items_, [&](const id& o) { return same(o, object); });
}

void NSMutableArray::removeObjectIdenticalTo(const id& object) { std::erase(items_, object); }

void NSMutableArray::removeObjectAtIndex(NSUInteger index) {
  if (index >= items_.size()) {
    fault("removeObjectAtIndex", "index " + std::to_string(index) + " past count " +
                                     std::to_string(items_.size()));
    return;
  }
  items_.erase(items_.begin() + static_cast<long>(index));
}

void NSMutableArray::removeLastObject() {
  if (items_.empty()) {
    fault("removeLastObject", "the array is empty");
    return;
  }
  items_.pop_back();
}

void NSMutableArray::removeAllObjects() { items_.clear(); }

void NSMutableArray::removeObjectsInRange(NSRange range) {
  if (range.location > items_.size() || range.length > items_.size() - range.location) {
    fault("removeObjectsInRange", "range past count " + std::to_string(items_.size()));
    return;
  }
  items_.erase(items_.begin() + static_cast<long>(range.location),
               items_.begin() + static_cast<long>(NSMaxRange(range)));
}

void NSMutableArray::removeObjectsAtIndexes(const Ref<NSIndexSet>& indexes) {
  if (!indexes) return;
  if (indexes->count() && indexes->lastIndex() >= items_.size()) {
    fault("removeObjectsAtIndexes", "index past count");
    return;
  }
  auto list = indexes->indexes();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    items_.erase(items_.begin() + static_cast<long>(*it));
}

void NSMutableArray::removeObjectsInArray(const Ref<NSArray>& other) {
  if (!other) return;
  std::vector<id> gone = other->objects();
  std::erase_if(items_, [&](const id& o) {
    for (const id& g : gone)
      if (same(o, g)) return true;
    return false;
  });
}

void NSMutableArray::replaceObjectAtIndex_withObject(NSUInteger index, const id& object) {
  if (!object) {
    fault("replaceObjectAtIndex:withObject:", "nil object");
    return;
  }
  if (index >= items_.size()) {
    fault("replaceObjectAtIndex:withObject:", "index past count");
    return;
  }
  items_[index] = object;
}

void NSMutableArray::replaceObjectsInRange_withObjectsFromArray(NSRange range,
                                                                const Ref<NSArray>& other) {
  if (range.location > items_.size() || range.length > items_.size() - range.location) {
    fault("replaceObjectsInRange:withObjectsFromArray:", "range past count");
    return;
  }
  std::vector<id> copy = other ? other->objects() : std::vector<id>();
  items_.erase(items_.begin() + static_cast<long>(range.location),
               items_.begin() + static_cast<long>(NSMaxRange(range)));
  items_.insert(items_.begin() + static_cast<long>(range.location), copy.begin(), copy.end());
}

void NSMutableArray::exchangeObjectAtIndex_withObjectAtIndex(NSUInteger a, NSUInteger b) {
  if (a >= items_.size() || b >= items_.size()) {
    fault("exchangeObjectAtIndex:withObjectAtIndex:", "index past count");
    return;
  }
  std::swap(items_[a], items_[b]);
}

void NSMutableArray::setArray(const Ref<NSArray>& other) {
  std::vector<id> copy = other ? other->objects() : std::vector<id>();
  items_ = std::move(copy);
}

void NSMutableArray::setObject_atIndexedSubscript(const id& object, NSUInteger index) {
  if (index == items_.size())
    addObject(object);
  else
    replaceObjectAtIndex_withObject(index, object);
}

void NSMutableArray::sortUsingComparator(const NSComparator& cmp) {
  std::stable_sort(items_.begin(), items_.end(),
                   [&](const id& x, const id& y) { return cmp(x, y) == NSOrderedAscending; });
}

void NSMutableArray::sortUsingSelector(SEL comparator) { sortUsingComparator(selectorComparator(comparator)); }

void NSMutableArray::filterUsingBlock(const std::function<bool(const id&, NSUInteger)>& keep) {
  std::vector<id> kept;
  for (size_t i = 0; i < items_.size(); ++i)
    if (keep(items_[i], i)) kept.push_back(items_[i]);
  items_ = std::move(kept);
}

id NSMutableArray::copy() const {
  auto a = NSArray::arrayWithArray(ref());
  return a;
}

// ----------------------------------------------------------- hash table

namespace ns_detail {

OrderedTable::OrderedTable(const OrderedTable& other)
    : entries_(other.entries_),
      index_(other.index_ ? std::make_unique<Index>(*other.index_) : nullptr) {}

OrderedTable& OrderedTable::operator=(const OrderedTable& other) {
  if (this != &other) {
    entries_ = other.entries_;
    index_ = other.index_ ? std::make_unique<Index>(*other.index_) : nullptr;
  }
  return *this;
}

size_t OrderedTable::findIndex(const id& key) const {
  if (!key) return SIZE_MAX;
  if (!indexed()) {
    NSUInteger h = key->hash();
    for (size_t i = 0; i < entries_.size(); ++i) {
      const id& k = entries_[i].first;
      if (k == key || (k->hash() == h && k->isEqual(key))) return i;
    }
    return SIZE_MAX;
  }
  auto it = index_->find(key);
  return it == index_->end() ? SIZE_MAX : it->second;
}

void OrderedTable::buildIndex() {
  if (!index_) index_ = std::make_unique<Index>();
  index_->clear();
  index_->reserve(entries_.size() * 2);
  for (size_t i = 0; i < entries_.size(); ++i) index_->emplace(entries_[i].first, i);
}

const std::pair<id, id>* OrderedTable::find(const id& key) const {
  size_t i = findIndex(key);
  return i == SIZE_MAX ? nullptr : &entries_[i];
}

bool OrderedTable::put(id key, id value) {
  size_t i = findIndex(key);
  if (i != SIZE_MAX) {
    entries_[i].second = std::move(value);
    return false;
  }
  entries_.emplace_back(std::move(key), std::move(value));
  if (indexed())
    index_->emplace(entries_.back().first, entries_.size() - 1);
  else if (entries_.size() > kLinearMax)
    buildIndex();
  return true;
}

bool OrderedTable::erase(const id& key) {
  size_t at = findIndex(key);
  if (at == SIZE_MAX) return false;
  bool hashed = indexed();
  if (hashed) index_->erase(entries_[at].first);
  size_t last = entries_.size() - 1;
  if (at != last) {
    // The last member fills the hole, keeping the rest in order.
    entries_[at] = std::move(entries_[last]);
    if (hashed) (*index_)[entries_[at].first] = at;
  }
  entries_.pop_back();
  return true;
}

void OrderedTable::clear() {
  index_.reset();
  entries_.clear();
}

void OrderedTable::reserve(size_t n) { entries_.reserve(n); }

void OrderedTable::adopt(std::vector<std::pair<id, id>> entries) {
  std::erase_if(entries, [](const std::pair<id, id>& e) { return !e.first || !e.second; });
  bool unique = true;
  if (entries.size() <= kLinearMax) {
    // Each key's hash asked once, not once per pair.
    NSUInteger hashes[kLinearMax];
    for (size_t i = 0; i < entries.size() && unique; ++i) {
      const id& key = entries[i].first;
      hashes[i] = key->hash();
      for (size_t j = 0; j < i; ++j)
        if (entries[j].first == key || (hashes[j] == hashes[i] && entries[j].first->isEqual(key))) {
          unique = false;
          break;
        }
    }
    if (unique) {
      index_.reset();
      entries_ = std::move(entries);
      return;
    }
  }
  clear();
  reserve(entries.size());
  for (auto& [k, v] : entries) put(std::move(k), std::move(v));
}

}  // namespace ns_detail

// ------------------------------------------------------------ dictionary

Ref<NSDictionary> NSDictionary::dictionary() { return alloc(); }

Ref<NSDictionary> NSDictionary::dictionaryWithObject_forKey(const id& object, const id& key) {
  return of({{key, object}});
}

Ref<NSDictionary> NSDictionary::dictionaryWithObjects_forKeys(const Ref<NSArray>& objects,
                                                              const Ref<NSArray>& keys) {
  auto d = alloc();
  if (!objects || !keys || objects->count() != keys->count()) {
    fault("dictionaryWithObjects:forKeys:", "objects and keys differ in count");
    return d;
  }
  for (size_t i = 0; i < keys->count(); ++i)
    d->table_.put(keyCopy(keys->objectAtIndex(i)), objects->objectAtIndex(i));
  return d;
}

Ref<NSDictionary> NSDictionary::dictionaryWithDictionary(const Ref<NSDictionary>& other) {
  return alloc()->initWithDictionary(other);
}

Ref<NSDictionary> NSDictionary::of(std::initializer_list<Entry> entries) {
  auto d = alloc();
  d->table_.reserve(entries.size());
  for (const auto& [k, v] : entries) {
    if (!k || !v) {
      fault("dictionary literal", "nil key or value left out");
      continue;
    }
    d->table_.put(keyCopy(k), v);
  }
  return d;
}

Ref<NSDictionary> NSDictionary::dictionaryWithContentsOfFile(const Ref<NSString>& path) {
  return std::dynamic_pointer_cast<NSDictionary>(
      NSPropertyListSerialization::propertyListWithContentsOfFile(path, nullptr));
}

Ref<NSDictionary> NSDictionary::dictionaryWithEntries(std::vector<Entry> entries,
                                                      bool mutableResult) {
  Ref<NSDictionary> d;
  if (mutableResult)
    d = NSMutableDictionary::alloc();
  else
    d = NSDictionary::alloc();
  d->table_.adopt(std::move(entries));
  return d;
}

Ref<NSDictionary> NSDictionary::init() { return self(); }

Ref<NSDictionary> NSDictionary::initWithDictionary(const Ref<NSDictionary>& other) {
  if (other) table_ = other->table_;
  return self();
}

id NSDictionary::objectForKey(const id& key) const {
  if (!key) {
    fault("objectForKey", "nil key");
    return nullptr;
  }
  const auto* e = table_.find(key);
  return e ? e->second : nullptr;
}

Ref<NSArray> NSDictionary::allKeys() const {
  std::vector<id> keys;
  keys.reserve(table_.size());
  for (const auto& e : table_.entries()) keys.push_back(e.first);
  return NSArray::arrayWithVector(std::move(keys));
}

Ref<NSArray> NSDictionary::allValues() const {
  std::vector<id> values;
  values.reserve(table_.size());
  for (const auto& e : table_.entries()) values.push_back(e.second);
  return NSArray::arrayWithVector(std::move(values));
}

Ref<NSArray> NSDictionary::allKeysForObject(const id& object) const {
  std::vector<id> keys;
  for (const auto& e : table_.entries())
    if (same(e.second, object)) keys.push_back(e.first);
  return NSArray::arrayWithVector(std::move(keys));
}

Ref<NSArray> NSDictionary::objectsForKeys_notFoundMarker(const Ref<NSArray>& keys,
                                                         const id& marker) const {
  std::vector<id> out;
  if (keys)
    for (const id& k : *keys) {
      const auto* e = table_.find(k);
      out.push_back(e ? e->second : marker);
    }
  return NSArray::arrayWithVector(std::move(out));
}

Ref<NSArray> NSDictionary::keysSortedByValueUsingComparator(const NSComparator& cmp) const {
  std::vector<std::pair<id, id>> entries = table_.entries();
  std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
    return cmp(a.second, b.second) == NSOrderedAscending;
  });
  std::vector<id> keys;
  for (auto& e : entries) keys.push_back(e.first);
  return NSArray::arrayWithVector(std::move(keys));
}

Ref<NSEnumerator> NSDictionary::keyEnumerator() const {
  return NSEnumerator::enumeratorWithObjects(allKeys()->objects());
}

Ref<NSEnumerator> NSDictionary::objectEnumerator() const {
  return NSEnumerator::enumeratorWithObjects(allValues()->objects());
}

void NSDictionary::enumerateKeysAndObjectsUsingBlock(
    const std::function<void(const id&, const id&, bool*)>& block) const {
  std::vector<std::pair<id, id>> snapshot = table_.entries();
  bool stop = false;
  for (const auto& [k, v] : snapshot) {
    block(k, v, &stop);
    if (stop) break;
  }
}

bool NSDictionary::isEqualToDictionary(const Ref<NSDictionary>& other) const {
  if (!other || other->count() != count()) return false;
  for (const auto& [k, v] : table_.entries()) {
    const auto* e = other->table_.find(k);
    if (!e || !same(e->second, v)) return false;
  }
  return true;
}

bool NSDictionary::writeToFile_atomically(const Ref<NSString>& path, bool) const {
  return NSPropertyListSerialization::writePropertyList_toFile(
      ref(), path, nullptr);
}

id NSDictionary::valueForKey(const Ref<NSString>& key) {
  if (!key) return nullptr;
  return objectForKey(key);
}

Ref<NSString> NSDictionary::description() const {
  return indentedDescription(ref(), 0);
}

bool NSDictionary::isEqual(const id& other) const {
  auto d = std::dynamic_pointer_cast<NSDictionary>(other);
  return d && isEqualToDictionary(d);
}

NSUInteger NSDictionary::hash() const { return table_.size(); }

id NSDictionary::copy() const {
  if (objectClass() == NSDictionary::class_()) return ref();
  auto d = NSDictionary::alloc();
  d->table_ = table_;
  return d;
}

id NSDictionary::mutableCopy() const {
  return NSMutableDictionary::dictionaryWithDictionary(ref());
}

Ref<NSMutableDictionary> NSMutableDictionary::dictionary() { return alloc(); }
Ref<NSMutableDictionary> NSMutableDictionary::dictionaryWithCapacity(NSUInteger capacity) {
  return alloc()->initWithCapacity(capacity);
}
Ref<NSMutableDictionary> NSMutableDictionary::dictionaryWithDictionary(
    const Ref<NSDictionary>& other) {
  auto d = alloc();
  d->initWithDictionary(other);
  return d;
}
Ref<NSMutableDictionary> NSMutableDictionary::of(std::initializer_list<Entry> entries) {
  auto d = alloc();
  d->addEntriesFromDictionary(NSDictionary::of(entries));
  return d;
}
Ref<NSMutableDictionary> NSMutableDictionary::init() { return self(); }
Ref<NSMutableDictionary> NSMutableDictionary::initWithCapacity(NSUInteger capacity) {
  table_.reserve(std::min<NSUInteger>(capacity, 1 << 20));
  return self();
}

void NSMutableDictionary::setObject_forKey(const id& object, const id& key) {
  if (!key) {
    fault("setObject:forKey:", "nil key");
    return;
  }
  if (!object) {
    fault("setObject:forKey:", "nil object for key " + key->description()->utf8());
    return;
  }
  table_.put(keyCopy(key), object);
}

void NSMutableDictionary::setObject_forKeyedSubscript(const id& object, const id& key) {
  if (!object) {
    removeObjectForKey(key);
    return;
  }
  setObject_forKey(object, key);
}

void NSMutableDictionary::setValue_forKey(const id& value, const Ref<NSString>& key) {
  if (!key) {
    fault("setValue:forKey:", "nil key");
    return;
  }
  if (!value) {
    removeObjectForKey(key);
    return;
  }
  table_.put(keyCopy(key), value);
}

void NSMutableDictionary::removeObjectForKey(const id& key) {
  if (!key) {
    fault("removeObjectForKey", "nil key");
    return;
  }
  table_.erase(key);
}

void NSMutableDictionary::removeObjectsForKeys(const Ref<NSArray>& keys) {
  if (keys)
    for (const id& k : *keys) table_.erase(k);
}

void NSMutableDictionary::removeAllObjects() { table_.clear(); }

void NSMutableDictionary::addEntriesFromDictionary(const Ref<NSDictionary>& other) {
  if (!other) return;
  std::vector<std::pair<id, id>> snapshot(other->begin(), other->end());
  for (auto& [k, v] : snapshot) table_.put(k, v);
}

void NSMutableDictionary::setDictionary(const Ref<NSDictionary>& other) {
  std::vector<std::pair<id, id>> snapshot;
  if (other) snapshot.assign(other->begin(), other->end());
  table_.clear();
  for (auto& [k, v] : snapshot) table_.put(k, v);
}

id NSMutableDictionary::copy() const {
  auto d = NSDictionary::alloc();
  d->initWithDictionary(ref());
  return d;
}

// ------------------------------------------------------------------- set

Ref<NSSet> NSSet::set() { return alloc(); }
Ref<NSSet> NSSet::setWithObject(const id& object) { return of({object}); }
Ref<NSSet> NSSet::setWithArray(const Ref<NSArray>& array) {
  auto s = alloc();
  if (array)
    for (const id& o : *array) s->table_.put(keyCopy(o), nullptr);
  return s;
}
Ref<NSSet> NSSet::setWithSet(const Ref<NSSet>& other) {
  auto s = alloc();
  if (other) s->table_ = other->table_;
  return s;
}
Ref<NSSet> NSSet::of(std::initializer_list<id> objects) {
  auto s = alloc();
  for (const id& o : objects) {
    if (!o) {
      fault("set literal", "nil member left out");
      continue;
    }
    s->table_.put(keyCopy(o), nullptr);
  }
  return s;
}
Ref<NSSet> NSSet::init() { return self(); }

bool NSSet::containsObject(const id& object) const { return table_.find(object) != nullptr; }
id NSSet::member(const id& object) const {
  const auto* e = table_.find(object);
  return e ? e->first : nullptr;
}
id NSSet::anyObject() const { return table_.size() ? table_.entries().front().first : nullptr; }
Ref<NSArray> NSSet::allObjects() const {
  std::vector<id> out;
  for (const auto& e : table_.entries()) out.push_back(e.first);
  return NSArray::arrayWithVector(std::move(out));
}
bool NSSet::isSubsetOfSet(const Ref<NSSet>& other) const {
  if (!other) return false;
  for (const auto& e : table_.entries())
    if (!other->containsObject(e.first)) return false;
  return true;
}
bool NSSet::intersectsSet(const Ref<NSSet>& other) const {
  if (!other) return false;
  for (const auto& e : table_.entries())
    if (other->containsObject(e.first)) return true;
  return false;
}
bool NSSet::isEqualToSet(const Ref<NSSet>& other) const {
  return other && other->count() == count() && isSubsetOfSet(other);
}
Ref<NSSet> NSSet::setByAddingObject(const id& object) const {
  auto s = setWithSet(ref());
  if (object) s->table_.put(keyCopy(object), nullptr);
  return s;
}
Ref<NSSet> NSSet::setByAddingObjectsFromArray(const Ref<NSArray>& array) const {
  auto s = setWithSet(ref());
  if (array)
    for (const id& o : *array) s->table_.put(keyCopy(o), nullptr);
  return s;
}
void NSSet::enumerateObjectsUsingBlock(const std::function<void(const id&, bool*)>& b) const {
  auto snapshot = table_.entries();
  bool stop = false;
  for (const auto& e : snapshot) {
    b(e.first, &stop);
    if (stop) break;
  }
}
Ref<NSString> NSSet::description() const {
  std::string out = "{(\n";
  for (size_t i = 0; i < table_.size(); ++i) {
    out += "    " + table_.entries()[i].first->description()->utf8();
    out += i + 1 < table_.size() ? ",\n" : "\n";
  }
  return NSString::fromUTF8(out + ")}");
}
bool NSSet::isEqual(const id& other) const {
  auto s = std::dynamic_pointer_cast<NSSet>(other);
  return s && isEqualToSet(s);
}
NSUInteger NSSet::hash() const { return table_.size(); }
id NSSet::copy() const {
  if (objectClass() == NSSet::class_()) return ref();
  return setWithSet(ref());
}
id NSSet::mutableCopy() const { return NSMutableSet::setWithSet(ref()); }

Ref<NSMutableSet> NSMutableSet::set() { return alloc(); }
Ref<NSMutableSet> NSMutableSet::setWithCapacity(NSUInteger capacity) {
  auto s = alloc();
  s->table_.reserve(std::min<NSUInteger>(capacity, 1 << 20));
  return s;
}
Ref<NSMutableSet> NSMutableSet::setWithArray(const Ref<NSArray>& array) {
  auto s = alloc();
  s->addObjectsFromArray(array);
  return s;
}
Ref<NSMutableSet> NSMutableSet::setWithSet(const Ref<NSSet>& other) {
  auto s = alloc();
  s->unionSet(other);
  return s;
}
Ref<NSMutableSet> NSMutableSet::init() { return self(); }
void NSMutableSet::addObject(const id& object) {
  if (!object) {
    fault("addObject", "nil object");
    return;
  }
  table_.put(keyCopy(object), nullptr);
}
void NSMutableSet::addObjectsFromArray(const Ref<NSArray>& array) {
  if (array)
    for (const id& o : *array) addObject(o);
}
void NSMutableSet::removeObject(const id& object) { table_.erase(object); }
void NSMutableSet::removeAllObjects() { table_.clear(); }
void NSMutableSet::unionSet(const Ref<NSSet>& other) {
  if (!other) return;
  auto members = other->allObjects();
  for (const id& o : *members) table_.put(o, nullptr);
}
void NSMutableSet::minusSet(const Ref<NSSet>& other) {
  if (!other) return;
  auto members = other->allObjects();
  for (const id& o : *members) table_.erase(o);
}
void NSMutableSet::intersectSet(const Ref<NSSet>& other) {
  auto members = allObjects();
  for (const id& o : *members)
    if (!other || !other->containsObject(o)) table_.erase(o);
}
void NSMutableSet::setSet(const Ref<NSSet>& other) {
  auto members = other ? other->allObjects() : NSArray::array();
  table_.clear();
  for (const id& o : *members) table_.put(o, nullptr);
}
id NSMutableSet::copy() const { return NSSet::setWithSet(ref()); }

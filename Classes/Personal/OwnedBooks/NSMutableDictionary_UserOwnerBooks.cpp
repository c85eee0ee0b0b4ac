#include "Classes/Personal/OwnedBooks/Header/NSMutableDictionary_UserOwnerBooks.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSValue.h"

namespace NSMutableDictionary_UserOwnerBooks {

namespace {

const Ref<NSString>& Separator() {
  static const Ref<NSString> s = NSString::fromUTF8("-->");
  return s;
}

Ref<NSString> OtherCategory() { return NSLocalizedString("STRING_BOOKSHELF_OTHER_CATEGORY"_ns, nullptr); }

// The member under the key as a mutable dictionary: an immutable one is
// replaced by its mutable copy, anything else by an empty one.
Ref<NSMutableDictionary> MutableDict(const Ref<NSMutableDictionary>& in, const Ref<NSString>& key) {
  if (!in || !key) return nullptr;
  id v = in->objectForKey(key);
  if (auto m = as<NSMutableDictionary>(v)) return m;
  auto made = as<NSDictionary>(v) ? NSMutableDictionary::dictionaryWithDictionary(as<NSDictionary>(v))
                                  : NSMutableDictionary::dictionary();
  in->setObject_forKey(made, key);
  return made;
}

Ref<NSMutableArray> MutableArray(const Ref<NSMutableDictionary>& in, const Ref<NSString>& key) {
  if (!in || !key) return nullptr;
  id v = in->objectForKey(key);
  if (auto m = as<NSMutableArray>(v)) return m;
  auto made = as<NSArray>(v) ? NSMutableArray::arrayWithArray(as<NSArray>(v)) : NSMutableArray::array();
  in->setObject_forKey(made, key);
  return made;
}

Ref<NSDictionary> DictOf(const Ref<NSDictionary>& in, const Ref<NSString>& key) {
  return in && key ? as<NSDictionary>(in->objectForKey(key)) : nullptr;
}

bool Flag(const Ref<NSDictionary>& record, const char* key) {
  auto n = as<NSNumber>(record->objectForKey(NSString::fromUTF8(key)));
  return n && n->boolValue();
}

double Time(const Ref<NSDictionary>& record) {
  auto n = as<NSNumber>(record->objectForKey("time"_ns));
  const double v = n && !n->isBool() ? n->doubleValue() : 0;
  return std::isfinite(v) ? v : 0;
}

struct Row {
  Ref<NSDictionary> record;
  bool gift, update;
  double time;
  icu::UnicodeString title;
};

}  // namespace

Ref<NSMutableDictionary> category(const Ref<NSDictionary>& record) {
  auto map = NSMutableDictionary::dictionary();
  const auto other = OtherCategory();
  auto labels = record ? as<NSArray>(record->objectForKey("labels"_ns)) : nullptr;
  if (labels)
    for (const id& o : *labels) {
      auto label = as<NSString>(o);
      if (!label) continue;
      auto parts = label->componentsSeparatedByString(Separator());
      auto mainName = parts->count() > 0 ? as<NSString>(parts->objectAtIndex(0)) : nullptr;
      auto subName = parts->count() > 1 ? as<NSString>(parts->objectAtIndex(1)) : nullptr;
      if (!mainName || !mainName->length()) mainName = other;
      if (!subName || !subName->length()) subName = other;
      map->setObject_forKey(subName, mainName);
    }
  if (!map->count()) map->setObject_forKey(other, other);
  return map;
}

Ref<NSMutableDictionary> mainCategoryInfo(const Ref<NSMutableDictionary>& map, const Ref<NSString>& mainName) {
  return MutableDict(map, mainName);
}

void addMainCategory_subCategory_withBookTitle_withBookId(const Ref<NSMutableDictionary>& map,
                                                         const Ref<NSString>& mainName, const Ref<NSString>& subName,
                                                         const Ref<NSString>& title, const Ref<NSString>& bookId) {
  auto info = mainCategoryInfo(map, mainName);
  if (!info) return;
  if (title) subBookNames(info)->addObject(title);
  if (auto books = subCategoryBooks(subCategories(info), subName); books && bookId) books->addObject(bookId);
}

Ref<NSMutableArray> subBookNames(const Ref<NSMutableDictionary>& info) {
  return MutableArray(info, kOwnedBooksBookNamesKey);
}

Ref<NSMutableDictionary> subCategories(const Ref<NSMutableDictionary>& info) {
  return MutableDict(info, kOwnedBooksSubCategoryKey);
}

Ref<NSMutableArray> subCategoryBooks(const Ref<NSMutableDictionary>& subMap, const Ref<NSString>& subName) {
  return MutableArray(subMap, subName);
}

Ref<NSArray> allBooksSortedBy(const Ref<NSMutableDictionary>& dict, NSInteger kind) {
  auto books = DictOf(dict, kOwnedBooksBookInfoKey);
  if (!books) return NSArray::array();
  std::vector<Row> rows;
  rows.reserve(books->count());
  for (const auto& [key, value] : *books) {
    auto record = as<NSDictionary>(value);
    if (!record) continue;
    auto title = as<NSString>(record->objectForKey("title"_ns));
    const auto& units = title ? title->utf16() : std::u16string();
    rows.push_back({record, Flag(record, "real_gift"), Flag(record, "has_update"), Time(record),
                    icu::UnicodeString(units.data(), static_cast<int32_t>(units.size()))});
  }
  if (kind == kSortByTime || kind == kSortByName) {
    std::unique_ptr<icu::Collator> collator;
    if (kind == kSortByName) {
      UErrorCode status = U_ZERO_ERROR;
      collator.reset(icu::Collator::createInstance(icu::Locale("zh", "CN"), status));
      if (U_FAILURE(status)) collator.reset();
      if (collator) collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    }
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
      if (a.gift != b.gift) return a.gift;
      if (a.update != b.update) return a.update;
      if (kind == kSortByTime) return a.time > b.time;
      if (collator) {
        UErrorCode status = U_ZERO_ERROR;
        return collator->compare(a.title, b.title, status) == UCOL_GREATER;
      }
      return static_cast<bool>(b.title < a.title);
    });
  }
  auto out = NSMutableArray::arrayWithCapacity(rows.size());
  for (const auto& r : rows) out->addObject(r.record);
  return out;
}

Ref<NSDictionary> bookInfoForBookId(const Ref<NSMutableDictionary>& dict, const Ref<NSString>& bookId) {
  return DictOf(DictOf(dict, kOwnedBooksBookInfoKey), bookId);
}

Ref<NSMutableDictionary> dictMainPublish(const Ref<NSMutableDictionary>& dict) {
  return MutableDict(dict, kOwnedBooksPublishKey);
}

Ref<NSMutableDictionary> dictMainFiction(const Ref<NSMutableDictionary>& dict) {
  return MutableDict(dict, kOwnedBooksFictionKey);
}

Ref<NSMutableDictionary> dictMainInfo(const Ref<NSMutableDictionary>& dict, bool isFiction) {
  return isFiction ? dictMainFiction(dict) : dictMainPublish(dict);
}

namespace {
Ref<NSDictionary> MainMap(const Ref<NSMutableDictionary>& dict, bool isFiction) {
  return DictOf(dict, isFiction ? kOwnedBooksFictionKey : kOwnedBooksPublishKey);
}
Ref<NSDictionary> MainInfo(const Ref<NSMutableDictionary>& dict, const Ref<NSString>& mainName, bool isFiction) {
  return DictOf(MainMap(dict, isFiction), mainName);
}
}  // namespace

Ref<NSArray> mainCategories(const Ref<NSMutableDictionary>& dict, bool isFiction) {
  auto map = MainMap(dict, isFiction);
  return map ? map->allKeys() : NSArray::array();
}

Ref<NSString> mainCategoryForIndex_isFiction(const Ref<NSMutableDictionary>& dict, NSInteger index, bool isFiction) {
  auto names = mainCategories(dict, isFiction);
  if (index < 0 || static_cast<NSUInteger>(index) >= names->count()) return nullptr;
  return as<NSString>(names->objectAtIndex(static_cast<NSUInteger>(index)));
}

Ref<NSArray> bookNamesForMainCategory_isFiction(const Ref<NSMutableDictionary>& dict, const Ref<NSString>& mainName,
                                                bool isFiction) {
  auto info = MainInfo(dict, mainName, isFiction);
  return info ? as<NSArray>(info->objectForKey(kOwnedBooksBookNamesKey)) : nullptr;
}

Ref<NSDictionary> subCategoryInfoForMainCategory_isFiction(const Ref<NSMutableDictionary>& dict,
                                                           const Ref<NSString>& mainName, bool isFiction) {
  return DictOf(MainInfo(dict, mainName, isFiction), kOwnedBooksSubCategoryKey);
}

Ref<NSArray> subCategoriesForMainCategory_isFiction(const Ref<NSMutableDictionary>& dict,
                                                    const Ref<NSString>& mainName, bool isFiction) {
  auto subs = subCategoryInfoForMainCategory_isFiction(dict, mainName, isFiction);
  return subs ? subs->allKeys() : NSArray::array();
}

Ref<NSArray> bookIdsForMainCategory_subCategory_isFiction(const Ref<NSMutableDictionary>& dict,
                                                          const Ref<NSString>& mainName, const Ref<NSString>& subName,
                                                          bool isFiction) {
  auto subs = subCategoryInfoForMainCategory_isFiction(dict, mainName, isFiction);
  return subs && subName ? as<NSArray>(subs->objectForKey(subName)) : nullptr;
}

}  // namespace NSMutableDictionary_UserOwnerBooks

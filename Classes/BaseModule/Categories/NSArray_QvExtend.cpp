#include "Classes/BaseModule/Categories/Header/NSArray_QvExtend.h"

#include "Platform/Foundation/Header/NSValue.h"

namespace {

id Blanked(const id& value, int depth);

Ref<NSArray> ArrayBlanked(const Ref<NSArray>& array, int depth) {
  std::vector<id> items;
  items.reserve(array->count());
  for (const id& o : *array) items.push_back(Blanked(o, depth + 1));
  return NSArray::arrayWithVector(std::move(items));
}

Ref<NSDictionary> DictionaryBlanked(const Ref<NSDictionary>& dictionary, int depth) {
  std::vector<NSDictionary::Entry> entries;
  entries.reserve(dictionary->count());
  for (const auto& [key, value] : *dictionary) entries.emplace_back(key, Blanked(value, depth + 1));
  return NSDictionary::dictionaryWithEntries(std::move(entries), false);
}

id Blanked(const id& value, int depth) {
  if (isKind<NSNull>(value)) return NSString::string();
  if (depth >= NSArray_QvExtend::kMaxNullDepth) return value;
  if (auto a = as<NSArray>(value)) return ArrayBlanked(a, depth);
  if (auto d = as<NSDictionary>(value)) return DictionaryBlanked(d, depth);
  return value;
}

bool Empty(const id& v) {
  if (!v || isKind<NSNull>(v)) return true;
  if (auto s = as<NSString>(v)) return s->length() == 0;
  if (auto a = as<NSArray>(v)) return a->count() == 0;
  if (auto d = as<NSDictionary>(v)) return d->count() == 0;
  return false;
}

}  // namespace

namespace NSArray_QvExtend {

Ref<NSArray> arrayByReplacingNullsWithBlanks(const Ref<NSArray>& array) {
  return array ? ArrayBlanked(array, 0) : nullptr;
}

}  // namespace NSArray_QvExtend

namespace NSDictionary_QvExtend {

Ref<NSDictionary> dictionaryByReplacingNullsWithBlanks(const Ref<NSDictionary>& dictionary) {
  return dictionary ? DictionaryBlanked(dictionary, 0) : nullptr;
}

Ref<NSString> vkAccountNick(const Ref<NSDictionary>& dictionary) {
  if (!dictionary) return nullptr;
  for (const char* key : {"velchatNick", "aliasNick", "nick"})
    if (auto s = dictionary->objectForKeyAs<NSString>(NSString::fromUTF8(key)); s && s->length()) return s;
  return userId(dictionary);
}

Ref<NSString> userId(const Ref<NSDictionary>& dictionary) {
  if (!dictionary) return nullptr;
  id v = dictionary->objectForKey("userId"_ns);
  if (!v || isKind<NSNull>(v)) return NSString::string();
  return NSString::stringWithFormat("%@", v);
}

id authorOrEditor(const Ref<NSDictionary>& dictionary) {
  if (!dictionary) return nullptr;
  for (const char* key : {"author", "authors", "editor"})
    if (id v = dictionary->objectForKey(NSString::fromUTF8(key)); !Empty(v)) return v;
  return dictionary->objectForKey("editors"_ns);
}

}  // namespace NSDictionary_QvExtend

namespace NSMutableDictionary_QvExtend {

void setObjectOrEmptyString_forKey(const Ref<NSMutableDictionary>& dictionary, const id& value, const id& key) {
  if (!dictionary || !key) return;
  dictionary->setObject_forKey(value ? value : NSString::string(), key);
}

}  // namespace NSMutableDictionary_QvExtend

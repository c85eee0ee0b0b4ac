// The keychain store: items as dictionaries of attributes (and the secret
// under kSecValueData) in one property-list file. Nothing of an item, not
// even its account name, goes to the log.
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "Platform/Foundation/Header/NSDate.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Foundation/Header/Security.h"
#include "Platform/Foundation/Source/Internal.h"

namespace {

struct Store {
  std::mutex mutex;
  bool loaded = false;
  bool damaged = false;  // answered once with errSecDecode
  std::vector<Ref<NSMutableDictionary>> items;
};

Store& store() {
  static auto* s = new Store;
  return *s;
}

bool isControlKey(const Ref<NSString>& k) {
  const auto& u = k->utf16();
  return u.rfind(u"r_", 0) == 0 || u.rfind(u"m_", 0) == 0 || k->isEqualToString(kSecValueData);
}

void load(Store& s) {
  if (s.loaded) return;
  s.loaded = true;
  s.items.clear();
  std::string path = SecKeychainItemFilePath();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;  // no items yet
  auto plist = NSPropertyListSerialization::propertyListWithContentsOfFile(NSString::fromUTF8(path), nullptr,
                                                                          NSPropertyListMutableContainers);
  auto array = as<NSArray>(plist);
  bool ok = array != nullptr;
  if (ok)
    for (const id& o : *array) {
      auto item = as<NSMutableDictionary>(o);
      if (!item || !as<NSString>(item->objectForKey(kSecClass))) {
        ok = false;
        break;
      }
      s.items.push_back(item);
    }
  if (!ok) {
    s.items.clear();
    s.damaged = true;
    // Kept aside rather than overwritten: what it held is not thrown away.
    std::string aside = path + ".damaged";
    ::rename(path.c_str(), aside.c_str());
    ::chmod(aside.c_str(), 0600);
    NSLog("keychain: the item file is damaged; it is set aside and the keychain starts empty");
  }
}

OSStatus save(Store& s) {
  auto array = NSMutableArray::array();
  for (auto& i : s.items) array->addObject(i);
  auto data = NSPropertyListSerialization::dataWithPropertyList_format_options_error(
      array, NSPropertyListXMLFormat_v1_0, 0, nullptr);
  if (!data) return errSecParam;
  int err = 0;
  if (!ns_files::writeAtomically(SecKeychainItemFilePath(), data->bytes(), data->length(), &err, 0600))
    return errSecIO;
  return errSecSuccess;
}

// Whether the item has every attribute of the query with an equal value.
bool matches(const Ref<NSMutableDictionary>& item, const Ref<NSDictionary>& query) {
  for (const auto& [k, v] : *query) {
    auto key = as<NSString>(k);
    if (!key || isControlKey(key)) continue;
    id have = item->objectForKey(key);
    if (!have || !have->isEqual(v)) return false;
  }
  return true;
}

// The attributes that make an item unique within its class.
std::vector<NSConstantString> primaryKeys(const Ref<NSString>& cls) {
  if (cls->isEqualToString(kSecClassInternetPassword))
    return {kSecAttrAccount, kSecAttrServer, kSecAttrProtocol, kSecAttrPort, kSecAttrPath, kSecAttrAccessGroup};
  return {kSecAttrAccount, kSecAttrService, kSecAttrAccessGroup};
}

bool sameItem(const Ref<NSMutableDictionary>& a, const Ref<NSDictionary>& b, const Ref<NSString>& cls) {
  if (!as<NSString>(a->objectForKey(kSecClass))->isEqualToString(cls)) return false;
  for (const auto& k : primaryKeys(cls)) {
    id x = a->objectForKey(k), y = b->objectForKey(k);
    if ((x == nullptr) != (y == nullptr) || (x && !x->isEqual(y))) return false;
  }
  return true;
}

id resultFor(const Ref<NSMutableDictionary>& item, const Ref<NSDictionary>& query) {
  auto flag = [&](const NSConstantString& k) {
    auto n = as<NSNumber>(query->objectForKey(k));
    return n && n->boolValue();
  };
  bool data = flag(kSecReturnData), attrs = flag(kSecReturnAttributes);
  if (attrs) {
    auto out = NSMutableDictionary::dictionary();
    for (const auto& [k, v] : *item)
      if (data || !as<NSString>(k)->isEqualToString(kSecValueData)) out->setObject_forKey(v->copy(), k);
    return std::static_pointer_cast<NSDictionary>(out->copy());
  }
  if (data) return item->objectForKey(kSecValueData);
  return nullptr;
}

bool checkQuery(const Ref<NSDictionary>& q, Ref<NSString>* cls) {
  if (!q) return false;
  *cls = as<NSString>(q->objectForKey(kSecClass));
  return *cls && ((*cls)->isEqualToString(kSecClassGenericPassword) ||
                  (*cls)->isEqualToString(kSecClassInternetPassword));
}

bool takeDamage(Store& s) {
  if (!s.damaged) return false;
  s.damaged = false;
  return true;
}

}  // namespace

std::string SecKeychainItemFilePath() { return Sandbox::keychainDirectory() + "/keychain-items.plist"; }

static void registerRelaunch() {
  static std::once_flag once;
  std::call_once(once, [] {
    Sandbox::addRelaunchHook([] {
      std::lock_guard<std::mutex> lock(store().mutex);
      store().loaded = false;
      store().damaged = false;
      store().items.clear();
    });
  });
}

OSStatus SecItemAdd(const Ref<NSDictionary>& attributes, id* result) {
  registerRelaunch();
  Ref<NSString> cls;
  if (!checkQuery(attributes, &cls)) return errSecParam;
  auto& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  load(s);
  if (takeDamage(s)) return errSecDecode;
  for (auto& i : s.items)
    if (sameItem(i, attributes, cls)) return errSecDuplicateItem;
  auto item = NSMutableDictionary::dictionary();
  for (const auto& [k, v] : *attributes) {
    auto key = as<NSString>(k);
    if (!key || (isControlKey(key) && !key->isEqualToString(kSecValueData))) continue;
    item->setObject_forKey(v->copy(), key);
  }
  auto now = NSDate::date();
  item->setObject_forKey(now, kSecAttrCreationDate);
  item->setObject_forKey(now, kSecAttrModificationDate);
  s.items.push_back(item);
  OSStatus st = save(s);
  if (st != errSecSuccess) {
    s.items.pop_back();
    return st;
  }
  if (result) *result = resultFor(item, attributes);
  return errSecSuccess;
}

OSStatus SecItemCopyMatching(const Ref<NSDictionary>& query, id* result) {
  registerRelaunch();
  Ref<NSString> cls;
  if (!checkQuery(query, &cls)) return errSecParam;
  auto& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  load(s);
  if (takeDamage(s)) return errSecDecode;
  auto limit = as<NSString>(query->objectForKey(kSecMatchLimit));
  bool all = limit && limit->isEqualToString(kSecMatchLimitAll);
  auto found = NSMutableArray::array();
  for (auto& i : s.items) {
    if (!matches(i, query)) continue;
    id r = resultFor(i, query);
    found->addObject(r ? r : id(NSNull::null()));
    if (!all) break;
  }
  if (found->count() == 0) return errSecItemNotFound;
  if (result) *result = all ? id(found->copy()) : found->firstObject();
  return errSecSuccess;
}

OSStatus SecItemUpdate(const Ref<NSDictionary>& query, const Ref<NSDictionary>& attributesToUpdate) {
  registerRelaunch();
  Ref<NSString> cls;
  if (!checkQuery(query, &cls) || !attributesToUpdate) return errSecParam;
  auto& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  load(s);
  if (takeDamage(s)) return errSecDecode;
  std::vector<Ref<NSMutableDictionary>> before;
  for (auto& i : s.items) before.push_back(std::static_pointer_cast<NSMutableDictionary>(i->mutableCopy()));
  bool any = false;
  for (auto& i : s.items) {
    if (!matches(i, query)) continue;
    any = true;
    for (const auto& [k, v] : *attributesToUpdate) {
      auto key = as<NSString>(k);
      if (!key || key->isEqualToString(kSecClass) ||
          (isControlKey(key) && !key->isEqualToString(kSecValueData)))
        continue;
      i->setObject_forKey(v->copy(), key);
    }
    i->setObject_forKey(NSDate::date(), kSecAttrModificationDate);
  }
  if (!any) return errSecItemNotFound;
  OSStatus st = save(s);
  if (st != errSecSuccess) s.items = before;
  return st;
}

OSStatus SecItemDelete(const Ref<NSDictionary>& query) {
  registerRelaunch();
  Ref<NSString> cls;
  if (!checkQuery(query, &cls)) return errSecParam;
  auto& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  load(s);
  if (takeDamage(s)) return errSecDecode;
  auto before = s.items;
  std::erase_if(s.items, [&](const Ref<NSMutableDictionary>& i) { return matches(i, query); });
  if (s.items.size() == before.size()) return errSecItemNotFound;
  OSStatus st = save(s);
  if (st != errSecSuccess) s.items = before;
  return st;
}

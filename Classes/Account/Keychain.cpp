#include "Classes/Account/Keychain.h"

#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Foundation/Header/Security.h"

namespace AccountKeychain {
namespace {

Ref<NSMutableDictionary> query(const char* service, const Ref<NSString>& account) {
  return NSMutableDictionary::of({{kSecClass, kSecClassGenericPassword},
                                  {kSecAttrService, NSString::fromUTF8(service)},
                                  {kSecAttrAccount, account}});
}

}  // namespace

Ref<NSString> read(const char* service, const Ref<NSString>& account) {
  if (!account) return nullptr;
  auto q = query(service, account);
  q->setObject_forKey(box(true), kSecReturnData);
  id result;
  if (SecItemCopyMatching(q, &result) != errSecSuccess) return nullptr;
  auto data = as<NSData>(result);
  return data ? NSString::alloc()->initWithData_encoding(data, NSUTF8StringEncoding) : nullptr;
}

bool write(const char* service, const Ref<NSString>& account, const Ref<NSString>& value) {
  if (!account) return false;
  if (!value || value->length() == 0) {
    remove(service, account);
    return true;
  }
  auto data = value->dataUsingEncoding(NSUTF8StringEncoding);
  OSStatus s = SecItemUpdate(query(service, account), NSDictionary::of({{kSecValueData, data}}));
  if (s == errSecItemNotFound) {
    auto add = query(service, account);
    add->setObject_forKey(data, kSecValueData);
    add->setObject_forKey(kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly, kSecAttrAccessible);
    s = SecItemAdd(add, nullptr);
  }
  return s == errSecSuccess;
}

void remove(const char* service, const Ref<NSString>& account) {
  if (account) SecItemDelete(query(service, account));
}

}  // namespace AccountKeychain

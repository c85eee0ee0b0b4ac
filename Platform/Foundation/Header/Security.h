// The keychain: generic and internet password items with attributes and a
// secret value, in one item file of the device folder (0600, in a 0700
// folder; never logged). A damaged item file is set aside, the store starts
// empty and the next call answers errSecDecode.
#pragma once

#include "Platform/Foundation/Header/NSDictionary.h"

using OSStatus = int32_t;
constexpr OSStatus errSecSuccess = 0;
constexpr OSStatus errSecUnimplemented = -4;
constexpr OSStatus errSecIO = -36;
constexpr OSStatus errSecParam = -50;
constexpr OSStatus errSecAllocate = -108;
constexpr OSStatus errSecNotAvailable = -25291;
constexpr OSStatus errSecDuplicateItem = -25299;
constexpr OSStatus errSecItemNotFound = -25300;
constexpr OSStatus errSecInteractionNotAllowed = -25308;
constexpr OSStatus errSecDecode = -26275;

inline constexpr NSConstantString kSecClass{"class"};
inline constexpr NSConstantString kSecClassGenericPassword{"genp"};
inline constexpr NSConstantString kSecClassInternetPassword{"inet"};
inline constexpr NSConstantString kSecAttrService{"svce"};
inline constexpr NSConstantString kSecAttrAccount{"acct"};
inline constexpr NSConstantString kSecAttrGeneric{"gena"};
inline constexpr NSConstantString kSecAttrLabel{"labl"};
inline constexpr NSConstantString kSecAttrDescription{"desc"};
inline constexpr NSConstantString kSecAttrComment{"icmt"};
inline constexpr NSConstantString kSecAttrServer{"srvr"};
inline constexpr NSConstantString kSecAttrProtocol{"ptcl"};
inline constexpr NSConstantString kSecAttrPort{"port"};
inline constexpr NSConstantString kSecAttrPath{"path"};
inline constexpr NSConstantString kSecAttrAccessGroup{"agrp"};
inline constexpr NSConstantString kSecAttrAccessible{"pdmn"};
inline constexpr NSConstantString kSecAttrAccessibleWhenUnlocked{"ak"};
inline constexpr NSConstantString kSecAttrAccessibleAfterFirstUnlock{"ck"};
inline constexpr NSConstantString kSecAttrAccessibleAlways{"dk"};
inline constexpr NSConstantString kSecAttrAccessibleWhenUnlockedThisDeviceOnly{"aku"};
inline constexpr NSConstantString kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly{"cku"};
inline constexpr NSConstantString kSecAttrCreationDate{"cdat"};
inline constexpr NSConstantString kSecAttrModificationDate{"mdat"};
inline constexpr NSConstantString kSecValueData{"v_Data"};
inline constexpr NSConstantString kSecReturnData{"r_Data"};
inline constexpr NSConstantString kSecReturnAttributes{"r_Attributes"};
inline constexpr NSConstantString kSecMatchLimit{"m_Limit"};
inline constexpr NSConstantString kSecMatchLimitOne{"m_LimitOne"};
inline constexpr NSConstantString kSecMatchLimitAll{"m_LimitAll"};

// result (may be null) receives the item's data or attributes when asked.
OSStatus SecItemAdd(const Ref<NSDictionary>& attributes, id* result);
// result: NSData (kSecReturnData), NSDictionary (kSecReturnAttributes, with
// kSecValueData when both), or an NSArray of them with kSecMatchLimitAll.
OSStatus SecItemCopyMatching(const Ref<NSDictionary>& query, id* result);
OSStatus SecItemUpdate(const Ref<NSDictionary>& query, const Ref<NSDictionary>& attributesToUpdate);
OSStatus SecItemDelete(const Ref<NSDictionary>& query);

// The item file's path (in Sandbox::keychainDirectory()).
std::string SecKeychainItemFilePath();

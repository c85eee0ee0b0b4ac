// The payment's cryptography: the service's RSA public key (Base64 DER of
// its SubjectPublicKeyInfo) and OAEP-SHA-256 encryption with it, chunked so
// a text of any length fits; hex HMAC-SHA-256.
#pragma once

#include <memory>
#include <string>

#include "Platform/Foundation/Header/Foundation.h"

class SecurityWrapper {
 public:
  SecurityWrapper() = delete;
  struct Key;
  // nil for text that is no RSA public key.
  static std::shared_ptr<Key> addPublicKey(const Ref<NSString>& base64DER);
  // The chunks' ciphertexts one after another (each the key's size); nil
  // when it cannot be made.
  static Ref<NSData> encryptRSAWithKey_plain(const std::shared_ptr<Key>& key, const Ref<NSData>& plain);
  static Ref<NSString> hmacSHA256Hex(const std::string& key, const std::string& message);
};

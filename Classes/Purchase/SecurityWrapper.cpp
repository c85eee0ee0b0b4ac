#include "Classes/Purchase/Header/SecurityWrapper.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

struct SecurityWrapper::Key {
  EVP_PKEY* pkey = nullptr;
  ~Key() { EVP_PKEY_free(pkey); }
};

std::shared_ptr<SecurityWrapper::Key> SecurityWrapper::addPublicKey(const Ref<NSString>& base64DER) {
  if (!base64DER || base64DER->length() == 0 || base64DER->length() > 8192) return nullptr;
  auto der = NSData::alloc()->initWithBase64EncodedString_options(base64DER, 0);
  if (!der || der->length() == 0) return nullptr;
  const unsigned char* p = static_cast<const unsigned char*>(der->bytes());
  EVP_PKEY* pkey = d2i_PUBKEY(nullptr, &p, static_cast<long>(der->length()));
  if (!pkey) return nullptr;
  auto key = std::make_shared<Key>();
  key->pkey = pkey;
  if (EVP_PKEY_base_id(pkey) != EVP_PKEY_RSA || EVP_PKEY_bits(pkey) < 2048) return nullptr;
  return key;
}

Ref<NSData> SecurityWrapper::encryptRSAWithKey_plain(const std::shared_ptr<Key>& key, const Ref<NSData>& plain) {
  if (!key || !plain) return nullptr;
  const size_t modulus = static_cast<size_t>(EVP_PKEY_size(key->pkey));
  const size_t chunk = modulus - 2 * 32 - 2;  // OAEP with SHA-256
  std::string out;
  const auto* bytes = static_cast<const unsigned char*>(plain->bytes());
  for (size_t at = 0; at < plain->length() || (at == 0 && plain->length() == 0); at += chunk) {
    size_t n = std::min(chunk, plain->length() - at);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key->pkey, nullptr);
    std::string cipher(modulus, '\0');
    size_t len = cipher.size();
    bool ok = ctx && EVP_PKEY_encrypt_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) > 0 &&
              EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha256()) > 0 && EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha256()) > 0 &&
              EVP_PKEY_encrypt(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &len, bytes + at, n) > 0;
    EVP_PKEY_CTX_free(ctx);
    if (!ok) return nullptr;
    out.append(cipher.data(), len);
    if (plain->length() == 0) break;
  }
  return NSData::dataWithBytes_length(out.data(), out.size());
}

Ref<NSString> SecurityWrapper::hmacSHA256Hex(const std::string& key, const std::string& message) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), d, &n))
    return nullptr;
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < n; ++i) {
    out += hex[d[i] >> 4];
    out += hex[d[i] & 15];
  }
  return NSString::fromUTF8(out);
}

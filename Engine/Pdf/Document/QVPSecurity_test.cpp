// The standard security handler's own cases: password padding and
// preparation, handler choice, key lengths, result codes and what mixes
// into the keys. Real files are checked against qpdf in the corpus tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Pdf/Header/QVPSecurity.h"

#include <openssl/evp.h>

namespace {

const uint8_t kPad[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                          0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                          0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

const uint8_t* U8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::string Hex(const uint8_t* p, size_t n) {
  std::string out;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof(b), "%02x", p[i]);
    out += b;
  }
  return out;
}

QVP_ENCRYPT_PARAMS Params(int32_t r, int32_t length, bool metadata = true) {
  static const uint8_t kId[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  QVP_ENCRYPT_PARAMS p{};
  p.R = r;
  p.Length = length;
  p.P = -4;
  p.EncryptMetadata = metadata ? 1 : 0;
  p.fileId = kId;
  p.fileIdLength = sizeof(kId);
  for (int i = 0; i < 48; ++i) p.O[i] = static_cast<uint8_t>(i * 7);
  return p;
}

TEST(QVPSecurity, PadPassword) {
  struct Case {
    std::string password;
    int32_t length;
  };
  const std::string longer(40, 'p');
  for (const Case& c : {Case{"", 0}, Case{"user", 4}, Case{longer, 32}, Case{longer, 40}}) {
    uint8_t out[32];
    QVPSecurity::PadPassword(c.length > 0 ? U8(c.password) : nullptr, c.length, out);
    size_t used = std::min<size_t>(static_cast<size_t>(c.length), 32);
    std::vector<uint8_t> want(c.password.begin(), c.password.begin() + static_cast<long>(used));
    want.insert(want.end(), kPad, kPad + (32 - used));
    EXPECT_EQ(Hex(out, 32), Hex(want.data(), 32)) << c.length;
  }
}

TEST(QVPSecurity, PreparePasswordAppliesSaslPrep) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case kCases[] = {
      {"ascii", "user4", "user4"},
      {"soft hyphen mapped to nothing", "I\xC2\xADX", "IX"},
      {"no-break space to space", "a\xC2\xA0z", "a z"},
      {"compatibility form", "\xE2\x85\xA8", "IX"},
      {"not UTF-8: bytes stay", "\xFF\xFEpw", "\xFF\xFEpw"},
      {"long: kept to the cap", std::string(300, 'a'), std::string(kMaxKeptPasswordBytes, 'a')},
  };
  for (const Case& c : kCases) {
    uint8_t out[kMaxKeptPasswordBytes];
    int32_t n = QVPSecurity::PreparePassword(U8(c.in), static_cast<int32_t>(c.in.size()), out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n)), c.out) << c.name;
  }
  uint8_t out[kMaxKeptPasswordBytes];
  EXPECT_EQ(QVPSecurity::PreparePassword(nullptr, 5, out), 0);
}

TEST(QVPSecurity, HandlerByRevision) {
  for (int32_t r : {0, 1, 2, 3, 4, 5, 6, 7}) {
    std::unique_ptr<IQVPDrmDecrypt> h(QVPSecurity::CreateHandler(Params(r, 128)));
    bool rc4Family = dynamic_cast<QVPDecryptR3*>(h.get()) != nullptr;
    bool aes256 = dynamic_cast<QVPDecryptR6*>(h.get()) != nullptr;
    EXPECT_EQ(h != nullptr, r >= 2 && r <= 6) << r;
    EXPECT_EQ(rc4Family, r >= 2 && r <= 4) << r;
    EXPECT_EQ(aes256, r == 5 || r == 6) << r;
    EXPECT_EQ(dynamic_cast<QVPDecryptR2*>(h.get()) != nullptr, r == 2) << r;
  }
}

TEST(QVPSecurity, KeyLengths) {
  struct Case {
    int32_t r, length, fileKey, rc4Key;
  };
  const Case kCases[] = {{2, 128, 5, 10}, {3, 0, 5, 10},   {3, 40, 5, 10},    {3, 41, 5, 10},
                         {3, 96, 12, 16}, {3, 128, 16, 16}, {4, 256, 16, 16}, {3, 8, 5, 10}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.r) + "/" + std::to_string(c.length));
    std::unique_ptr<IQVPDrmDecrypt> h(QVPSecurity::CreateHandler(Params(c.r, c.length)));
    auto* r3 = dynamic_cast<QVPDecryptR3*>(h.get());
    ASSERT_NE(r3, nullptr);
    EXPECT_EQ(r3->GetKeyLength(), c.fileKey);
    h->SetUserPassword(nullptr, 0);
    uint8_t key[32];
    int32_t n = 0;
    ASSERT_EQ(h->GetObjectKey(CODEC_RC4, 3, 0, key, &n), 0);
    EXPECT_EQ(n, c.rc4Key);
    ASSERT_EQ(h->GetObjectKey(CODEC_AES_CBC, 3, 0, key, &n), 0);
    EXPECT_EQ(n, 16);
  }
}

TEST(QVPSecurity, ResultCodes) {
  uint8_t key[32];
  int32_t n = 0;
  std::unique_ptr<IQVPDrmDecrypt> r3(QVPSecurity::CreateHandler(Params(3, 128)));
  EXPECT_EQ(r3->AuthenticateUser(), QVP_SEC_NO_USER_PASSWORD);
  EXPECT_EQ(r3->AuthenticateOwner(), QVP_SEC_NO_OWNER_PASSWORD);
  r3->SetUserPassword(nullptr, 0);
  EXPECT_EQ(r3->AuthenticateUser(), QVP_SEC_WRONG);  // U is zeros
  EXPECT_EQ(r3->GetObjectKey(CODEC_RC4, -1, 0, key, &n), QVP_SEC_BADARG);
  EXPECT_EQ(r3->GetObjectKey(CODEC_RC4, 1, -1, key, &n), QVP_SEC_BADARG);
  EXPECT_EQ(r3->GetObjectKey(99, 1, 0, key, &n), QVP_SEC_BADARG);
  EXPECT_EQ(r3->GetObjectKey(CODEC_RC4, 1, 0, nullptr, &n), QVP_SEC_BADARG);

  std::unique_ptr<IQVPDrmDecrypt> r6(QVPSecurity::CreateHandler(Params(6, 256)));
  EXPECT_EQ(r6->GetObjectKey(CODEC_RC4, 1, 0, key, &n), QVP_SEC_BADARG);
  EXPECT_EQ(r6->GetObjectKey(CODEC_AES_CBC, 1, 0, key, &n), QVP_SEC_NO_PASSWORD);
  EXPECT_EQ(r6->AuthenticateUser(), QVP_SEC_NO_USER_PASSWORD);
  r6->SetUserPassword(U8("x"), 1);
  EXPECT_EQ(r6->AuthenticateUser(), QVP_SEC_WRONG);
  ASSERT_EQ(r6->GetObjectKey(CODEC_AES_CBC, 1, 0, key, &n), 0);
  EXPECT_EQ(n, 32);
  r6->Reset();
  EXPECT_EQ(r6->GetObjectKey(CODEC_AES_CBC, 1, 0, key, &n), QVP_SEC_NO_PASSWORD);
}

std::string ObjectKey(const QVP_ENCRYPT_PARAMS& p, const std::string& password, int32_t number) {
  std::unique_ptr<IQVPDrmDecrypt> h(QVPSecurity::CreateHandler(p));
  h->SetUserPassword(U8(password), static_cast<int32_t>(password.size()));
  uint8_t key[32];
  int32_t n = 0;
  EXPECT_EQ(h->GetObjectKey(CODEC_RC4, number, 0, key, &n), 0);
  return Hex(key, static_cast<size_t>(n));
}

TEST(QVPSecurity, WhatMixesIntoTheKeys) {
  // Revision 4 adds FF FF FF FF for clear metadata; revision 3 does not.
  EXPECT_NE(ObjectKey(Params(4, 128, false), "pw", 1), ObjectKey(Params(4, 128, true), "pw", 1));
  EXPECT_EQ(ObjectKey(Params(3, 128, false), "pw", 1), ObjectKey(Params(3, 128, true), "pw", 1));
  // Each object has its own key; passwords count their first 32 bytes.
  EXPECT_NE(ObjectKey(Params(3, 128), "pw", 1), ObjectKey(Params(3, 128), "pw", 2));
  std::string longer(40, 'q');
  EXPECT_EQ(ObjectKey(Params(3, 128), longer, 1), ObjectKey(Params(3, 128), longer.substr(0, 32), 1));
  EXPECT_NE(ObjectKey(Params(3, 128), longer, 1), ObjectKey(Params(3, 128), longer.substr(0, 31), 1));
}

TEST(QVPSecurity, CipherWrappers) {
  uint8_t digest[64];
  ASSERT_EQ(QVPSecurity::Md5(U8("abc"), 3, digest), 0);
  EXPECT_EQ(Hex(digest, 16), "900150983cd24fb0d6963f7d28e17f72");
  ASSERT_EQ(QVPSecurity::Sha256(U8("abc"), 3, digest), 0);
  EXPECT_EQ(Hex(digest, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(QVPSecurity::Md5(nullptr, 3, digest), QVP_SEC_BADARG);
  const std::string plain = "sixteen byte blk" "and another one!";
  const uint8_t key[32] = {7};
  uint8_t cipher[32], back[32];
  ASSERT_EQ(QVPSecurity::AesEncrypt(U8(plain), 32, key, 32, nullptr, 0, cipher), 0);
  ASSERT_EQ(QVPSecurity::AesDecrypt(cipher, 32, key, 32, back), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 32), plain);
  ASSERT_EQ(QVPSecurity::Rc4Encrypt(U8(plain), 32, key, 5, cipher), 0);
  ASSERT_EQ(QVPSecurity::Rc4Decrypt(cipher, 32, key, 5, back), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 32), plain);
  EXPECT_EQ(QVPSecurity::Rc4Encrypt(U8(plain), 32, nullptr, 5, cipher), QVP_SEC_BADARG);
}

// The revision 6 hash, written from ISO 32000-2 on OpenSSL, as the oracle.
std::vector<uint8_t> ReferenceHashR6(const std::string& password, const uint8_t salt[8]) {
  std::vector<uint8_t> k(32);
  std::string first = password + std::string(reinterpret_cast<const char*>(salt), 8);
  unsigned int n = 0;
  EVP_Digest(first.data(), first.size(), k.data(), &n, EVP_sha256(), nullptr);
  for (int round = 1;; ++round) {
    std::vector<uint8_t> k1;
    for (int i = 0; i < 64; ++i) {
      k1.insert(k1.end(), password.begin(), password.end());
      k1.insert(k1.end(), k.begin(), k.end());
    }
    std::vector<uint8_t> e(k1.size());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int out = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, k.data(), k.data() + 16);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, e.data(), &out, k1.data(), static_cast<int>(k1.size()));
    EVP_CIPHER_CTX_free(ctx);
    unsigned sum = 0;
    for (int i = 0; i < 16; ++i) sum += e[i];
    const EVP_MD* md = sum % 3 == 0 ? EVP_sha256() : sum % 3 == 1 ? EVP_sha384() : EVP_sha512();
    k.assign(static_cast<size_t>(EVP_MD_get_size(md)), 0);
    EVP_Digest(e.data(), e.size(), k.data(), &n, md, nullptr);
    // Round 64 and later: stop once the last byte is at most round - 32.
    if (round >= 64 && e.back() <= round - 32) break;
  }
  k.resize(32);
  return k;
}

// With salts 89 and 137 the last byte of E is exactly round - 32 where the
// rounds may stop; the others stop elsewhere.
TEST(QVPSecurity, Revision6HashStopsWhereTheStandardDoes) {
  QVPDecryptR6 handler(Params(6, 256));
  for (uint8_t s : {0, 1, 2, 89, 137}) {
    uint8_t salt[8] = {s, 0, 0, 0, 0, 0, 0, 0};
    std::string password = "user";
    uint8_t ours[32];
    ASSERT_EQ(handler.ComputeHash(U8(password), static_cast<int32_t>(password.size()), salt,
                                  nullptr, ours, 32),
              0);
    EXPECT_EQ(Hex(ours, 32), Hex(ReferenceHashR6(password, salt).data(), 32)) << int(s);
  }
}

}  // namespace

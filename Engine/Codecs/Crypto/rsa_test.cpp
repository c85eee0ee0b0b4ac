// RSA filters against keys and operations of OpenSSL: encryption,
// decryption, signing and recovery in both directions, the block padding
// rules and the filters' states.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>
#include <random>

#include "Engine/Codecs/Crypto/CryptoTestSupport.h"
#include "Engine/Codecs/Crypto/Header/CryptoCodecs.h"

namespace {

enum Component { kN, kE, kD, kP, kQ, kDp, kDq, kQinv, kComponents };
const char* const kParamNames[kComponents] = {
    OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,           OSSL_PKEY_PARAM_RSA_D,
    OSSL_PKEY_PARAM_RSA_FACTOR1,   OSSL_PKEY_PARAM_RSA_FACTOR2,     OSSL_PKEY_PARAM_RSA_EXPONENT1,
    OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};

struct Key {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey{nullptr, EVP_PKEY_free};
  Bytes parts[kComponents];
  uint32_t k = 0;
};

Key MakeKey(unsigned bits) {
  Key key;
  key.pkey.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)));
  for (int c = 0; c < kComponents; ++c) {
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key.pkey.get(), kParamNames[c], &bn) == 1) {
      key.parts[c].resize(BN_num_bytes(bn));
      BN_bn2bin(bn, key.parts[c].data());
      BN_free(bn);
    }
  }
  key.k = static_cast<uint32_t>(key.parts[kN].size());
  return key;
}

const Key& Key1024() {
  static Key key = MakeKey(1024);
  return key;
}
const Key& Key2048() {
  static Key key = MakeKey(2048);
  return key;
}

// The parameter block: kind byte, then a pointer and a length per component.
CodecParams Record(bool isPublic, const Bytes* const parts[kComponents]) {
  CodecParams p{};
  p.bytes[0] = isPublic ? 1 : 0;
  for (int c = 0; c < kComponents; ++c) {
    if (!parts[c] || parts[c]->empty()) continue;
    const uint8_t* data = parts[c]->data();
    uint32_t length = static_cast<uint32_t>(parts[c]->size());
    std::memcpy(p.bytes + 8 + 16 * c, &data, sizeof(data));
    std::memcpy(p.bytes + 16 + 16 * c, &length, sizeof(length));
  }
  return p;
}

enum KeySet { kPublic, kPrivateFull, kPrivateND, kPrivateNDPQ };
CodecParams Record(const Key& key, KeySet set) {
  const Bytes* parts[kComponents] = {};
  parts[kN] = &key.parts[kN];
  if (set == kPublic) {
    parts[kE] = &key.parts[kE];
    return Record(true, parts);
  }
  parts[kD] = &key.parts[kD];
  if (set == kPrivateNDPQ || set == kPrivateFull) {
    parts[kP] = &key.parts[kP];
    parts[kQ] = &key.parts[kQ];
  }
  if (set == kPrivateFull) {
    parts[kDp] = &key.parts[kDp];
    parts[kDq] = &key.parts[kDq];
    parts[kQinv] = &key.parts[kQinv];
  }
  return Record(false, parts);
}

// One Process call of a fresh filter; out receives what it wrote.
int32_t RsaRun(bool encode, int32_t type, const CodecParams& params, const Bytes& input, Bytes* out,
               uint32_t capacity = 4096) {
  ChunkSource src(input, 3);  // pieces of random size
  out->assign(capacity, 0);
  uint32_t n = 0;
  int32_t r;
  if (encode) {
    std::unique_ptr<IQvEncode> f(CreateCryptoEncoder(type));
    if ((r = f->Init(&src, ChunkSource::Read, &params)) != 0) return r;
    r = f->Process(out->data(), capacity, &n);
  } else {
    std::unique_ptr<IQvDecode> f(CreateCryptoDecoder(type));
    if ((r = f->Init(&src, ChunkSource::Read, &params)) != 0) return r;
    r = f->Process(out->data(), capacity, &n);
  }
  out->resize(r == 0 ? n : 0);
  return r;
}

// Left-pads a minimal big-endian block to the modulus length.
Bytes Full(const Bytes& b, uint32_t k) {
  Bytes out(k - b.size(), 0);
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

using CtxPtr = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
CtxPtr Ctx(const Key& key) {
  return CtxPtr(EVP_PKEY_CTX_new_from_pkey(nullptr, key.pkey.get(), nullptr), EVP_PKEY_CTX_free);
}

enum class Op { kEncrypt, kDecrypt, kSign, kRecover };
Bytes OpenSsl(const Key& key, Op op, const Bytes& in) {
  CtxPtr ctx = Ctx(key);
  int ok = 0;
  switch (op) {
    case Op::kEncrypt:
      ok = EVP_PKEY_encrypt_init(ctx.get());
      break;
    case Op::kDecrypt:
      ok = EVP_PKEY_decrypt_init(ctx.get());
      break;
    case Op::kSign:
      ok = EVP_PKEY_sign_init(ctx.get());
      break;
    case Op::kRecover:
      ok = EVP_PKEY_verify_recover_init(ctx.get());
      break;
  }
  if (ok != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) return {};
  Bytes out(key.k);
  size_t length = out.size();
  switch (op) {
    case Op::kEncrypt:
      ok = EVP_PKEY_encrypt(ctx.get(), out.data(), &length, in.data(), in.size());
      break;
    case Op::kDecrypt:
      ok = EVP_PKEY_decrypt(ctx.get(), out.data(), &length, in.data(), in.size());
      break;
    case Op::kSign:
      ok = EVP_PKEY_sign(ctx.get(), out.data(), &length, in.data(), in.size());
      break;
    case Op::kRecover:
      ok = EVP_PKEY_verify_recover(ctx.get(), out.data(), &length, in.data(), in.size());
      break;
  }
  if (ok != 1) return {};
  out.resize(length);
  return out;
}

Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

TEST(RsaFilters, PaddedOperationsInteroperateWithOpenSsl) {
  struct Case {
    const char* name;
    const Key& (*key)();
    KeySet privateSet;
  };
  const Case cases[] = {
      {"1024 all components", Key1024, kPrivateFull},
      {"1024 n and d only", Key1024, kPrivateND},
      {"1024 n, d, p, q", Key1024, kPrivateNDPQ},
      {"2048 all components", Key2048, kPrivateFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Key& key = c.key();
    ASSERT_GT(key.k, 0u);
    CodecParams pub = Record(key, kPublic);
    CodecParams priv = Record(key, c.privateSet);
    Bytes data = RandomBytes(key.k - 11, key.k);
    Bytes out;

    // Theirs encrypts, ours decrypts; ours encrypts, theirs decrypts.
    Bytes cipher = OpenSsl(key, Op::kEncrypt, data);
    ASSERT_EQ(RsaRun(false, CODEC_RSA_PADDED, priv, cipher, &out), 0);
    EXPECT_EQ(out, data);
    ASSERT_EQ(RsaRun(true, CODEC_RSA_PADDED, pub, data, &out), 0);
    EXPECT_EQ(OpenSsl(key, Op::kDecrypt, Full(out, key.k)), data);

    // Ours signs, theirs recovers; theirs signs, ours recovers.
    Bytes digest = RandomBytes(35, 1);
    ASSERT_EQ(RsaRun(true, CODEC_RSA_PADDED, priv, digest, &out), 0);
    EXPECT_EQ(OpenSsl(key, Op::kRecover, Full(out, key.k)), digest);
    Bytes signature = OpenSsl(key, Op::kSign, digest);
    ASSERT_EQ(RsaRun(false, CODEC_RSA_PADDED, pub, signature, &out), 0);
    EXPECT_EQ(out, digest);

    // Raw: m^e then c^d returns m in minimal form.
    Bytes m = RandomBytes(key.k - 1, 2);
    m[0] = 0;  // a leading zero byte, dropped by the minimal form
    Bytes raw;
    ASSERT_EQ(RsaRun(true, CODEC_RSA_RAW, pub, m, &raw), 0);
    ASSERT_EQ(RsaRun(false, CODEC_RSA_RAW, priv, raw, &out), 0);
    EXPECT_EQ(out, Bytes(m.begin() + 1, m.end()));
  }
}

TEST(RsaFilters, SmallTextbookKey) {
  // p = 61, q = 53, n = 3233, e = 17, d = 2753: 65 encrypts to 2790.
  Bytes n = {0x0c, 0xa1}, e = {0x11}, d = {0x0a, 0xc1}, p = {0x3d}, q = {0x35};
  Bytes dp = {0x35}, dq = {0x31}, qinv = {0x26};  // d mod 60, d mod 52, 53^-1 mod 61
  const Bytes* pubParts[kComponents] = {&n, &e};
  const Bytes* nd[kComponents] = {&n, nullptr, &d};
  const Bytes* ndpq[kComponents] = {&n, nullptr, &d, &p, &q};
  const Bytes* full[kComponents] = {&n, &e, &d, &p, &q, &dp, &dq, &qinv};
  Bytes out;
  ASSERT_EQ(RsaRun(true, CODEC_RSA_RAW, Record(true, pubParts), Bytes{0x41}, &out), 0);
  EXPECT_EQ(ToHex(out), "0ae6");
  for (auto parts : {nd, ndpq, full}) {
    ASSERT_EQ(RsaRun(false, CODEC_RSA_RAW, Record(false, parts), Bytes{0x0a, 0xe6}, &out), 0);
    EXPECT_EQ(ToHex(out), "41");
  }
  // Input not below n.
  EXPECT_EQ(RsaRun(true, CODEC_RSA_RAW, Record(true, pubParts), Bytes{0x0c, 0xa1}, &out), 1);
  EXPECT_EQ(RsaRun(false, CODEC_RSA_RAW, Record(false, full), Bytes{0xff, 0xff}, &out), 1);
}

TEST(RsaFilters, PaddingLimitsAndRandomFiller) {
  const Key& key = Key1024();
  ASSERT_EQ(key.k, 128u);
  CodecParams pub = Record(key, kPublic), priv = Record(key, kPrivateFull);
  Bytes out;
  EXPECT_EQ(RsaRun(true, CODEC_RSA_PADDED, pub, Bytes(117, 1), &out), 0);
  EXPECT_EQ(RsaRun(true, CODEC_RSA_PADDED, pub, Bytes(118, 1), &out), 5);
  EXPECT_EQ(RsaRun(true, CODEC_RSA_PADDED, priv, Bytes(125, 1), &out), 0);
  EXPECT_EQ(RsaRun(true, CODEC_RSA_PADDED, priv, Bytes(126, 1), &out), 5);

  // Encryption is not deterministic: the filler is random and never zero.
  Bytes data = {1, 2, 3};
  Bytes c1, c2, block;
  ASSERT_EQ(RsaRun(true, CODEC_RSA_PADDED, pub, data, &c1), 0);
  ASSERT_EQ(RsaRun(true, CODEC_RSA_PADDED, pub, data, &c2), 0);
  EXPECT_NE(c1, c2);
  ASSERT_EQ(RsaRun(false, CODEC_RSA_RAW, priv, c1, &block), 0);
  ASSERT_EQ(block.size(), 127u);  // 00 dropped
  EXPECT_EQ(block[0], 0x02);
  for (size_t i = 1; i < 123; ++i) EXPECT_NE(block[i], 0) << i;
  EXPECT_EQ(block[123], 0x00);
  EXPECT_EQ(Bytes(block.end() - 3, block.end()), data);
}

TEST(RsaFilters, MalformedBlocksFailWithOneCode) {
  const Key& key = Key1024();
  CodecParams pub = Record(key, kPublic), priv = Record(key, kPrivateFull);
  auto blockOf = [](std::initializer_list<uint8_t> head, size_t fill, uint8_t fillByte,
                    const Bytes& tail) {
    Bytes b(head);
    b.insert(b.end(), fill, fillByte);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  struct Case {
    const char* name;
    bool publicUnpad;  // block made with the private key, unpadded with the public one
    Bytes block;       // 128 bytes before the key operation
    int32_t expect;
    size_t dataLength;
  };
  const Case cases[] = {
      {"type 1 without FF bytes", true, blockOf({0, 1, 0}, 0, 0, Bytes(125, 7)), 0, 125},
      {"type 1 wrong marker", true, blockOf({0, 2}, 10, 0xff, blockOf({0}, 0, 0, Bytes(115, 7))), 1,
       0},
      {"type 1 no zero after FF", true, blockOf({0, 1}, 126, 0xff, {}), 1, 0},
      {"type 2 filler of 8", false, blockOf({0, 2}, 8, 0x33, blockOf({0}, 0, 0, Bytes(117, 7))), 0,
       117},
      {"type 2 filler of 7", false, blockOf({0, 2}, 7, 0x33, blockOf({0}, 0, 0, Bytes(118, 7))), 1,
       0},
      {"type 2 no zero after filler", false, blockOf({0, 2}, 126, 0x33, {}), 1, 0},
      {"decrypted form shorter than k - 1", false, blockOf({0, 0, 2}, 8, 0x33, Bytes(117, 0)), 1,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.block.size(), 128u);
    Bytes cipher, out;
    ASSERT_EQ(RsaRun(true, CODEC_RSA_RAW, c.publicUnpad ? priv : pub, c.block, &cipher), 0);
    EXPECT_EQ(RsaRun(false, CODEC_RSA_PADDED, c.publicUnpad ? pub : priv, cipher, &out), c.expect);
    EXPECT_EQ(out.size(), c.dataLength);
  }
  // Data longer than the caller's buffer.
  Bytes cipher = OpenSsl(key, Op::kEncrypt, Bytes(50, 9)), out;
  EXPECT_EQ(RsaRun(false, CODEC_RSA_PADDED, priv, cipher, &out, 49), 1);
}

TEST(RsaFilters, StatesAndKeyChecks) {
  const Key& key = Key1024();
  CodecParams pub = Record(key, kPublic);
  Bytes data(5, 1);
  std::unique_ptr<IQvEncode> enc(CreateCryptoEncoder(CODEC_RSA_PADDED));
  uint32_t size = 0;
  uint8_t out[128];
  uint32_t n = 0;
  EXPECT_EQ(enc->GetOutputSize(5, &size), 5);  // not keyed yet
  EXPECT_EQ(enc->Process(out, 128, &n), 7);
  ChunkSource src(data, 0);
  EXPECT_EQ(enc->Init(&src, ChunkSource::Read, nullptr), 5);
  ASSERT_EQ(enc->Init(&src, ChunkSource::Read, &pub), 0);
  EXPECT_EQ(enc->GetOutputSize(999999, &size), 0);
  EXPECT_EQ(size, 128u);
  EXPECT_EQ(enc->Process(out, 0, &n), 5);
  EXPECT_EQ(enc->End(), 0);
  EXPECT_EQ(enc->Init(&src, ChunkSource::Read, &pub), 7);  // keyed for life
  ASSERT_EQ(enc->Process(out, 128, &n), 0);
  EXPECT_GT(n, 100u);
  EXPECT_EQ(enc->Process(out, 128, &n), 1);  // input used up

  // Without a modulus or the exponent of the key kind there is no key.
  const Bytes* noModulus[kComponents] = {nullptr, &key.parts[kE]};
  const Bytes* noD[kComponents] = {&key.parts[kN], &key.parts[kE]};
  Bytes zero = {0};
  const Bytes* zeroModulus[kComponents] = {&zero, &key.parts[kE]};
  Bytes ignored;
  EXPECT_EQ(RsaRun(true, CODEC_RSA_RAW, Record(true, noModulus), data, &ignored), 1);
  EXPECT_EQ(RsaRun(true, CODEC_RSA_RAW, Record(false, noD), data, &ignored), 1);
  EXPECT_EQ(RsaRun(true, CODEC_RSA_RAW, Record(true, zeroModulus), data, &ignored), 1);

  // A component longer than the modulus belongs to no real key (and a huge
  // exponent would make one operation run for hours); leading zero bytes
  // do not count.
  Bytes longE(key.k + 1, 0xff);
  Bytes paddedE(4000, 0);
  paddedE.insert(paddedE.end(), key.parts[kE].begin(), key.parts[kE].end());
  Bytes longD(key.k, 0xff);
  longD[0] = 1;
  longD.push_back(1);
  const Bytes* tooLongE[kComponents] = {&key.parts[kN], &longE};
  const Bytes* zeroPaddedE[kComponents] = {&key.parts[kN], &paddedE};
  const Bytes* tooLongD[kComponents] = {&key.parts[kN], nullptr, &longD};
  const Bytes* tooLongQ[kComponents] = {&key.parts[kN], nullptr, &key.parts[kD], &key.parts[kP],
                                        &longD};
  EXPECT_EQ(RsaRun(true, CODEC_RSA_RAW, Record(true, tooLongE), data, &ignored), 1);
  EXPECT_EQ(RsaRun(true, CODEC_RSA_RAW, Record(false, tooLongD), data, &ignored), 1);
  EXPECT_EQ(RsaRun(true, CODEC_RSA_RAW, Record(false, tooLongQ), data, &ignored), 1);
  Bytes viaPadded, viaPlain;
  ASSERT_EQ(RsaRun(true, CODEC_RSA_RAW, Record(true, zeroPaddedE), data, &viaPadded), 0);
  ASSERT_EQ(RsaRun(true, CODEC_RSA_RAW, pub, data, &viaPlain), 0);
  EXPECT_EQ(viaPadded, viaPlain);
}

}  // namespace

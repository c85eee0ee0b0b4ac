#include "Platform/CommonCrypto/Header/CommonDigest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Hex(const unsigned char* d, int n) {
  static const char* k = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += k[d[i] >> 4];
    s += k[d[i] & 15];
  }
  return s;
}

// Vectors of RFC 1321 and FIPS 180-1.
TEST(CommonDigest, KnownVectorsOneShotAndInParts) {
  struct Case {
    std::string text, md5, sha1;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
  };
  for (const auto& c : cases) {
    unsigned char md[CC_SHA1_DIGEST_LENGTH];
    EXPECT_EQ(Hex(CC_MD5(c.text.data(), c.text.size(), md), CC_MD5_DIGEST_LENGTH), c.md5);
    EXPECT_EQ(Hex(CC_SHA1(c.text.data(), c.text.size(), md), CC_SHA1_DIGEST_LENGTH), c.sha1);

    // Fed a byte at a time, the same digests.
    CC_MD5_CTX m;
    CC_SHA1_CTX s;
    CC_MD5_Init(&m);
    CC_SHA1_Init(&s);
    for (char ch : c.text) {
      CC_MD5_Update(&m, &ch, 1);
      CC_SHA1_Update(&s, &ch, 1);
    }
    CC_MD5_Final(md, &m);
    EXPECT_EQ(Hex(md, CC_MD5_DIGEST_LENGTH), c.md5);
    CC_SHA1_Final(md, &s);
    EXPECT_EQ(Hex(md, CC_SHA1_DIGEST_LENGTH), c.sha1);
  }
}

}  // namespace

// Local book id: the published example, the sampling boundaries, errors, and
// a real book, with the expected ids worked out here through OpenSSL.
#include "Engine/Codecs/Crypto/Header/LocalBookId.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "Engine/Codecs/Crypto/CryptoTestSupport.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

namespace {

// The id by its definition: SHA-1 of the samples, then MD5 of that digest
// with the 32-bit size and four zero bytes, in the shifted alphabet.
std::string ExpectedId(const Bytes& file) {
  uint32_t size = static_cast<uint32_t>(file.size());
  Bytes sample;
  auto take = [&](size_t at, size_t n) {
    sample.insert(sample.end(), file.begin() + at, file.begin() + at + n);
  };
  if (size > 61440) {
    take(0, 20480);
    take(size / 3, 20480);
    take(size - 20480, 20480);
  } else {
    take(0, size);
  }
  unsigned char sha[EVP_MAX_MD_SIZE], md5[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(sample.data(), sample.size(), sha, &n, EVP_sha1(), nullptr);
  Bytes record(sha, sha + 20);
  for (int i = 0; i < 4; ++i) record.push_back(static_cast<uint8_t>(size >> (8 * i)));
  record.resize(28, 0);
  EVP_Digest(record.data(), record.size(), md5, &n, EVP_md5(), nullptr);
  const char* alphabet = "0123456789bcdefg";
  std::string id;
  for (int i = 0; i < 16; ++i) {
    id += alphabet[md5[i] >> 4];
    id += alphabet[md5[i] & 15];
  }
  id[0] = static_cast<char>(id[0] <= '9' ? id[0] + 0x37 : id[0] + 0x10);
  return id;
}

int32_t IdOf(const Bytes& file, std::string* id) {
  std::unique_ptr<IQvStream> stream(CreateMemoryStream(file.empty() ? "" : (const void*)file.data(),
                                                       static_cast<int64_t>(file.size()),
                                                       static_cast<int64_t>(file.size())));
  if (!stream) return -1;
  char out[33] = {};
  int32_t r = CalcLocalBookID(stream.get(), out);
  *id = out;
  return r;
}

TEST(LocalBookId, PublishedExample) {
  std::string id;
  ASSERT_EQ(IdOf(Text("abc"), &id), 0);
  EXPECT_EQ(id, "jdf6b973g27564ec145f536cdffcf1f5");
}

TEST(LocalBookId, SamplingBoundariesAndSize) {
  std::mt19937 rng(8);
  Bytes big(200000);
  for (auto& b : big) b = static_cast<uint8_t>(rng());
  for (size_t size : {1u, 20480u, 61440u, 61441u, 61442u, 100000u, 200000u}) {
    SCOPED_TRACE(size);
    Bytes file(big.begin(), big.begin() + size);
    std::string id;
    ASSERT_EQ(IdOf(file, &id), 0);
    EXPECT_EQ(id, ExpectedId(file));
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find('a'), std::string::npos);
    EXPECT_TRUE(id[0] >= 'g' && id[0] <= 'w');
  }
  // Same sampled bytes, different sizes: the size tells them apart. Between
  // the samples of a 200,000-byte file lie unsampled bytes.
  Bytes a = big, b = big;
  b[30000] ^= 0xff;  // not sampled
  std::string ida, idb;
  ASSERT_EQ(IdOf(a, &ida), 0);
  ASSERT_EQ(IdOf(b, &idb), 0);
  EXPECT_EQ(ida, idb);
  Bytes shorter(big.begin(), big.begin() + 199999);
  std::string idc;
  ASSERT_EQ(IdOf(shorter, &idc), 0);
  EXPECT_NE(idc, ida);
}

TEST(LocalBookId, Errors) {
  char out[33];
  EXPECT_EQ(CalcLocalBookID(nullptr, out), 5);
  std::string id;
  EXPECT_EQ(IdOf(Bytes{}, &id), 1);  // empty file
  std::unique_ptr<IQvStream> stream(CreateMemoryStream("x", 1, 1));
  EXPECT_EQ(CalcLocalBookID(stream.get(), nullptr), 5);
  EXPECT_EQ(CalcLocalBookIDFromPath(L"/nonexistent/book.epub", out), 5);
  EXPECT_EQ(CalcLocalBookIDFromPath(nullptr, out), 5);
}

TEST(LocalBookId, CorpusBook) {
  std::filesystem::path path = std::filesystem::path(SORVEL_CORPUS) / "epub" / "moby-dick.epub";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus at " << SORVEL_CORPUS;
  std::ifstream in(path, std::ios::binary);
  Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(file.size(), 61440u);
  std::wstring wide(path.native().begin(), path.native().end());
  char out[33] = {};
  ASSERT_EQ(CalcLocalBookIDFromPath(wide.c_str(), out), 0);
  EXPECT_EQ(std::string(out), ExpectedId(file));
}

}  // namespace

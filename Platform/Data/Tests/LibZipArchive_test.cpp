#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/Data/Header/LibZipArchive.h"

namespace fs = std::filesystem;

namespace {

class ZipArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("zip_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  Ref<NSString> path(const std::string& name) const { return NSString::fromUTF8((dir_ / name).string()); }

  // An archive of the given entries, written by libzip.
  Ref<NSString> make(const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& entries,
                     const char* password = nullptr, ZipEncryption enc = ZipEncryption::None) {
    auto zip = LibZipArchive::new_();
    EXPECT_TRUE(zip->CreateZipFile(path(name)));
    for (const auto& [n, body] : entries)
      EXPECT_TRUE(zip->addDataToZip_newname_password_encryption(
          NSData::dataWithBytes_length(body.data(), body.size()), NSString::fromUTF8(n),
          password ? NSString::stringWithUTF8String(password) : nullptr, enc))
          << zip->lastError()->utf8();
    EXPECT_TRUE(zip->CloseZipFile()) << zip->lastError()->utf8();
    return path(name);
  }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
};

TEST_F(ZipArchiveTest, ExtractsIntoFoldersAndReplacesFiles) {
  auto pack = make("pack.zip", {{"a/b.txt", "bee"}, {"c.txt", "sea"}, {"d/", ""}});
  auto out = path("out");
  auto zip = LibZipArchive::new_();
  ASSERT_TRUE(zip->UnzipOpenFile(pack));
  ASSERT_TRUE(zip->UnzipFileTo_overWrite(out, true));
  EXPECT_EQ(read(dir_ / "out/a/b.txt"), "bee");
  EXPECT_EQ(read(dir_ / "out/c.txt"), "sea");
  EXPECT_TRUE(fs::is_directory(dir_ / "out/d"));
  std::ofstream(dir_ / "out/c.txt") << "changed locally, longer than before";
  ASSERT_TRUE(zip->UnzipFileTo_overWrite(out, true));
  EXPECT_EQ(read(dir_ / "out/c.txt"), "sea");
}

TEST_F(ZipArchiveTest, WalksEntriesAndReadsByName) {
  auto pack = make("pack.zip", {{"one", "1"}, {"two", std::string(100000, 'x')}});
  auto zip = LibZipArchive::new_();
  EXPECT_FALSE(zip->UnzipOpenFile(path("missing.zip")));
  ASSERT_TRUE(zip->UnzipOpenFile(pack));
  auto infos = zip->entryInfos();
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[1].name, "two");
  EXPECT_EQ(infos[1].uncompressedSize, 100000u);
  ASSERT_TRUE(zip->goToFirstFileInZip());
  EXPECT_EQ(zip->currentFileInfo().name, "one");
  ASSERT_TRUE(zip->goToNextFileInZip());
  EXPECT_FALSE(zip->goToNextFileInZip());
  EXPECT_FALSE(zip->locateFileInZip("three"_ns));
  ASSERT_TRUE(zip->locateFileInZip("two"_ns));
  ASSERT_TRUE(zip->openCurrentFileInZip(nullptr));
  char buf[4096];
  int64_t n, total = 0;
  while ((n = zip->readCurrentFileInZip(buf, sizeof buf)) > 0) total += n;
  EXPECT_EQ(n, 0);
  EXPECT_EQ(total, 100000);
  zip->closeCurrentFileInZip();
}

TEST_F(ZipArchiveTest, EmptyArchiveExtractsNothing) {
  // The end-of-directory record alone (libzip will not write an empty archive).
  std::string eocd("PK\x05\x06", 4);
  eocd += std::string(18, '\0');
  std::ofstream(dir_ / "empty.zip", std::ios::binary) << eocd;
  auto zip = LibZipArchive::new_();
  ASSERT_TRUE(zip->UnzipOpenFile(path("empty.zip")));
  EXPECT_TRUE(zip->entryInfos().empty());
  EXPECT_FALSE(zip->UnzipFileTo_overWrite(path("out"), true));
  EXPECT_FALSE(fs::exists(dir_ / "out"));
}

TEST_F(ZipArchiveTest, PasswordsTraditionalAndAES) {
  std::ofstream(dir_ / "secret.txt") << "the web app";
  std::string cmd = "cd '" + dir_.string() + "' && zip -q -P right trad.zip secret.txt";
  bool haveZip = std::system(cmd.c_str()) == 0;
  auto aes = make("aes.zip", {{"secret.txt", "the web app"}}, "right", ZipEncryption::AES256);
  std::vector<Ref<NSString>> packs = {aes};
  if (haveZip) packs.push_back(path("trad.zip"));
  for (const auto& pack : packs) {
    auto zip = LibZipArchive::new_();
    ASSERT_TRUE(zip->UnzipOpenFile(pack));
    ASSERT_TRUE(zip->locateFileInZip("secret.txt"_ns));
    EXPECT_TRUE(zip->currentFileInfo().encrypted);
    auto good = zip->readCurrentFileData("right"_ns);
    ASSERT_TRUE(good) << pack->utf8();
    EXPECT_EQ(std::string(static_cast<const char*>(good->bytes()), good->length()), "the web app");
    for (const char* wrong : {"wrong", "Right", ""}) {
      ASSERT_TRUE(zip->locateFileInZip("secret.txt"_ns));
      EXPECT_EQ(zip->readCurrentFileData(NSString::stringWithUTF8String(wrong)), nullptr)
          << pack->utf8() << " with " << wrong;
    }
    ASSERT_TRUE(zip->locateFileInZip("secret.txt"_ns));
    EXPECT_EQ(zip->readCurrentFileData(nullptr), nullptr);
  }
}

TEST_F(ZipArchiveTest, RefusesNamesThatLeaveTheFolder) {
  for (const char* bad : {"../evil.txt", "a/../../evil.txt", "/tmp/evil.txt"}) {
    auto pack = make("bad.zip", {{"fine.txt", "ok"}, {bad, "gotcha"}});
    auto zip = LibZipArchive::new_();
    ASSERT_TRUE(zip->UnzipOpenFile(pack));
    EXPECT_FALSE(zip->UnzipFileTo_overWrite(path("out/inner"), true)) << bad;
    EXPECT_FALSE(fs::exists(dir_ / "out/evil.txt")) << bad;
    EXPECT_FALSE(fs::exists(dir_ / "evil.txt")) << bad;
  }
  EXPECT_FALSE(fs::exists("/tmp/evil.txt"));
}

// The directory says an entry is small while its data inflates to more:
// reading stops at the declared size instead of filling memory.
TEST_F(ZipArchiveTest, ForgedSizesFail) {
  auto pack = make("bomb.zip", {{"big.txt", std::string(1 << 20, '0')}});
  std::string bytes = read(dir_ / "bomb.zip");
  auto patch = [&](const char* sig, size_t at, uint32_t value) {
    size_t p = bytes.find(std::string(sig, 4));
    ASSERT_NE(p, std::string::npos);
    std::memcpy(&bytes[p + at], &value, 4);
  };
  struct Case {
    const char* what;
    uint32_t size;
  };
  const Case cases[] = {
      {"smaller than the data", 1000},
      {"past the cap", static_cast<uint32_t>(kZipMaxEntryBytes + 1)},
  };
  for (const auto& c : cases) {
    patch("PK\x03\x04", 22, c.size);
    patch("PK\x01\x02", 24, c.size);
    std::ofstream(dir_ / "forged.zip", std::ios::binary | std::ios::trunc) << bytes;
    auto zip = LibZipArchive::new_();
    ASSERT_TRUE(zip->UnzipOpenFile(path("forged.zip")));
    ASSERT_TRUE(zip->locateFileInZip("big.txt"_ns));
    EXPECT_EQ(zip->readCurrentFileData(nullptr), nullptr) << c.what;
    EXPECT_FALSE(zip->UnzipFileTo_overWrite(path("out"), true)) << c.what;
    EXPECT_FALSE(fs::exists(dir_ / "out/big.txt")) << c.what;
  }
}

// An archive of stored entries written byte by byte, each with the method
// and flags it is given, whatever they claim.
struct RawEntry {
  std::string name, body;
  uint16_t method, flags;
};

std::string rawZip(const std::vector<RawEntry>& entries) {
  auto u16 = [](std::string& s, uint16_t v) { s.append({char(v & 0xFF), char(v >> 8)}); };
  auto u32 = [&](std::string& s, uint32_t v) {
    u16(s, static_cast<uint16_t>(v & 0xFFFF));
    u16(s, static_cast<uint16_t>(v >> 16));
  };
  auto crc32 = [](const std::string& b) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : b) {
      c ^= ch;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
  };
  std::string out, dir;
  for (const auto& e : entries) {
    const uint32_t at = static_cast<uint32_t>(out.size());
    const uint32_t crc = crc32(e.body), n = static_cast<uint32_t>(e.body.size());
    auto common = [&](std::string& s) {
      u16(s, 20);
      u16(s, e.flags);
      u16(s, e.method);
      u32(s, 0);  // time and date
      u32(s, crc);
      u32(s, n);
      u32(s, n);
      u16(s, static_cast<uint16_t>(e.name.size()));
      u16(s, 0);
    };
    u32(out, 0x04034b50);
    common(out);
    out += e.name + e.body;
    u32(dir, 0x02014b50);
    u16(dir, 20);
    common(dir);
    u16(dir, 0);  // comment
    u16(dir, 0);  // disk
    u16(dir, 0);  // internal attributes
    u32(dir, 0);  // external attributes
    u32(dir, at);
    dir += e.name;
  }
  const uint32_t dirAt = static_cast<uint32_t>(out.size());
  out += dir;
  u32(out, 0x06054b50);
  u32(out, 0);
  u16(out, static_cast<uint16_t>(entries.size()));
  u16(out, static_cast<uint16_t>(entries.size()));
  u32(out, static_cast<uint32_t>(dir.size()));
  u32(out, dirAt);
  u16(out, 0);
  return out;
}

// An entry of a method libzip cannot read, encrypted or not, is refused
// before libzip opens it (it would leak what it set up for it); its
// neighbours still read.
TEST_F(ZipArchiveTest, UnknownMethodsAreRefusedBeforeOpening) {
  const std::string bytes = rawZip({{"ok.txt", "fine", 0, 0},
                                    {"odd.bin", "0123456789ab", 128, 0},
                                    {"locked.bin", "0123456789ab", 128, 1}});
  std::ofstream(dir_ / "methods.zip", std::ios::binary) << bytes;
  auto zip = LibZipArchive::new_();
  ASSERT_TRUE(zip->UnzipOpenFile(path("methods.zip")));
  ASSERT_TRUE(zip->locateFileInZip("ok.txt"_ns));
  auto ok = zip->readCurrentFileData(nullptr);
  ASSERT_TRUE(ok) << zip->lastError()->utf8();
  EXPECT_EQ(std::string(static_cast<const char*>(ok->bytes()), ok->length()), "fine");
  for (const char* name : {"odd.bin", "locked.bin"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(zip->locateFileInZip(NSString::stringWithUTF8String(name)));
    for (const char* password : {"", "secret"}) {
      EXPECT_FALSE(zip->openCurrentFileInZip(*password ? NSString::stringWithUTF8String(password) : nullptr));
      EXPECT_NE(zip->lastError()->utf8().find("method"), std::string::npos) << zip->lastError()->utf8();
    }
  }
  EXPECT_FALSE(zip->UnzipFileTo_overWrite(path("out"), true));
  zip->UnzipCloseFile();
}

}  // namespace

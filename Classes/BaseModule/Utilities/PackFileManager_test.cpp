#include "Classes/BaseModule/Utilities/Header/PackFileManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Classes/BaseModule/Categories/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class PackFileManagerTest : public qv_test::BaseModuleTest {
 protected:
  void SetUp() override {
    BaseModuleTest::SetUp();
    dir_ = Scratch();
  }

  // A pack of the entries (a name ending in "/" is a folder); a password
  // protects every file entry with AES-256.
  std::string Pack(const std::string& name, const Entries& entries, const char* password = nullptr) {
    const std::string path = dir_ + "/" + name;
    auto zip = LibZipArchive::new_();
    EXPECT_TRUE(zip->CreateZipFile(NSString::fromUTF8(path)));
    for (const auto& [n, bytes] : entries) {
      if (!n.empty() && n.back() == '/') {
        EXPECT_TRUE(zip->addDirectoryToZip(NSString::fromUTF8(n)));
        continue;
      }
      EXPECT_TRUE(zip->addDataToZip_newname_password_encryption(
          NSData::dataWithBytes_length(bytes.data(), bytes.size()), NSString::fromUTF8(n),
          password ? NSString::fromUTF8(password) : nullptr,
          password ? ZipEncryption::AES256 : ZipEncryption::None));
    }
    EXPECT_TRUE(zip->CloseZipFile());
    return path;
  }

  // The 4-byte field at offset in the headers with the signature (the
  // first entry's, or every entry's).
  static void Patch(std::string* zip, uint32_t signature, size_t offset, uint32_t value,
                    bool firstOnly = false) {
    for (size_t at = 0; at + offset + 4 <= zip->size(); ++at) {
      uint32_t sig;
      std::memcpy(&sig, zip->data() + at, 4);
      if (sig != signature) continue;
      std::memcpy(zip->data() + at + offset, &value, 4);
      if (firstOnly) return;
    }
  }

  static Ref<NSString> S(const std::string& s) { return NSString::fromUTF8(s); }
  static PackFileManager* M() { return PackFileManager::sharedManager().get(); }

  std::string dir_;
};

TEST_F(PackFileManagerTest, ExtractsFoldersAndFilesAndReplacesThem) {
  const std::string pack = Pack("p.zip", {{"a/b.txt", "bee"}, {"c.txt", "sea"}, {"d/", ""}, {"d/e/f.txt", "eff"}});
  const std::string out = dir_ + "/out";
  ASSERT_TRUE(M()->zipFileFromPackPath_toFilePath(S(pack), S(out)));
  EXPECT_EQ(ReadFile(out + "/a/b.txt"), "bee");
  EXPECT_EQ(ReadFile(out + "/c.txt"), "sea");
  EXPECT_EQ(ReadFile(out + "/d/e/f.txt"), "eff");
  EXPECT_TRUE(fs::is_directory(out + "/d"));
  WriteFile(out + "/c.txt", "an older, longer file");
  ASSERT_TRUE(M()->zipFileFromPackPath_toFilePath(S(pack), S(out)));
  EXPECT_EQ(ReadFile(out + "/c.txt"), "sea");
  for (const auto& e : fs::recursive_directory_iterator(out))
    EXPECT_EQ(e.path().extension(), e.is_directory() ? "" : ".txt") << e.path();  // no leftovers

  const std::string empty = Pack("empty.zip", {});
  EXPECT_FALSE(M()->zipFileFromPackPath_toFilePath(S(empty), S(dir_ + "/none")));
  EXPECT_FALSE(fs::exists(dir_ + "/none"));
  EXPECT_FALSE(M()->zipFileFromPackPath_toFilePath(S(dir_ + "/missing.zip"), S(out)));
  EXPECT_FALSE(M()->zipFileFromPackPath_toFilePath(nullptr, S(out)));
  WriteFile(dir_ + "/junk.zip", "not a zip at all");
  EXPECT_FALSE(M()->zipFileFromPackPath_toFilePath(S(dir_ + "/junk.zip"), S(out)));
}

// Entry names are outside data: none of these lands outside the folder,
// the extraction says it failed, and the good entries are still written.
TEST_F(PackFileManagerTest, NamesThatLeaveTheFolderAreNotWritten) {
  const std::string outside = dir_ + "/outside";
  fs::create_directories(outside);
  const std::string out = dir_ + "/out";
  fs::create_directories(out);
  fs::create_directory_symlink(outside, out + "/link");
  for (const std::string& name : {std::string("../escape.txt"), std::string("a/../../escape.txt"),
                                  "/tmp/abs-" + std::to_string(::getpid()) + ".txt",
                                  std::string("back\\slash.txt"), std::string("link/escape.txt")}) {
    SCOPED_TRACE(name);
    const std::string pack = Pack("hostile.zip", {{"good.txt", "good"}, {name, "evil"}});
    fs::remove(out + "/good.txt");
    EXPECT_FALSE(M()->zipFileFromPackPath_toFilePath(S(pack), S(out)));
    EXPECT_EQ(ReadFile(out + "/good.txt"), "good");
    EXPECT_FALSE(fs::exists(dir_ + "/escape.txt"));
    EXPECT_FALSE(fs::exists("/tmp/abs-" + std::to_string(::getpid()) + ".txt"));
    EXPECT_TRUE(fs::is_empty(outside));
  }
}

TEST_F(PackFileManagerTest, DamagedAndOversizedEntriesFail) {
  const std::string body(5000, 'x');
  std::string bytes = ReadFile(Pack("ok.zip", {{"big.txt", body}, {"small.txt", "small"}}));
  // A wrong checksum.
  std::string crc = bytes;
  Patch(&crc, 0x04034b50, 14, 0xdeadbeef);
  Patch(&crc, 0x02014b50, 16, 0xdeadbeef);
  WriteFile(dir_ + "/crc.zip", crc);
  EXPECT_FALSE(M()->zipFileFromPackPath_toFilePath(S(dir_ + "/crc.zip"), S(dir_ + "/crc")));
  EXPECT_FALSE(fs::exists(dir_ + "/crc/big.txt"));
  EXPECT_FALSE(M()->dataWithPackPath_filePath(S(dir_ + "/crc.zip"), S("big.txt")));
  // An entry claiming 4 GiB: refused before anything is read.
  std::string huge = bytes;
  Patch(&huge, 0x04034b50, 22, 0xfffffff0u);
  Patch(&huge, 0x02014b50, 24, 0xfffffff0u);
  WriteFile(dir_ + "/huge.zip", huge);
  EXPECT_FALSE(M()->zipFileFromPackPath_toFilePath(S(dir_ + "/huge.zip"), S(dir_ + "/huge")));
  EXPECT_FALSE(M()->dataWithPackPath_filePath(S(dir_ + "/huge.zip"), S("big.txt")));
  // Fewer bytes than the entry declares.
  std::string shortEntry = bytes;
  Patch(&shortEntry, 0x04034b50, 22, 6000, true);
  Patch(&shortEntry, 0x02014b50, 24, 6000, true);
  WriteFile(dir_ + "/short.zip", shortEntry);
  EXPECT_FALSE(M()->zipFileFromPackPath_toFilePath(S(dir_ + "/short.zip"), S(dir_ + "/short")));
  EXPECT_FALSE(fs::exists(dir_ + "/short/big.txt"));
  EXPECT_EQ(ReadFile(dir_ + "/short/small.txt"), "small");  // the other entry still lands
}

TEST_F(PackFileManagerTest, ReadsSingleEntriesThroughOneOpenArchive) {
  const std::string pack = Pack("r.zip", {{"dir/x.js", "var x;"}, {"y.css", "p{}"}});
  auto data = M()->dataWithPackPath_filePath(S(pack), S("dir/x.js"));
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(static_cast<const char*>(data->bytes()), data->length()), "var x;");
  auto first = M()->unzipFileWithPath(S(pack));
  ASSERT_TRUE(first);
  EXPECT_EQ(M()->unzipFileWithPath(S(pack)).get(), first.get());
  EXPECT_TRUE(M()->dataWithPackPath_filePath(S(pack), S("y.css")));
  EXPECT_EQ(M()->unzipFileWithPath(S(pack)).get(), first.get());
  EXPECT_FALSE(M()->dataWithPackPath_filePath(S(pack), S("nothing.txt")));
  EXPECT_FALSE(M()->dataWithPackPath_filePath(S(dir_ + "/missing.zip"), S("y.css")));
  EXPECT_FALSE(M()->unzipFileWithPath(nullptr));
  EXPECT_FALSE(M()->unzipFileWithPath(S(dir_ + "/missing.zip")));
  EXPECT_FALSE(M()->packDict()->objectForKey(S(dir_ + "/missing.zip")));
  EXPECT_EQ(M()->packDict()->objectForKey(S(pack)).get(), first.get());

  // Readers on several threads take turns on the same archive.
  std::vector<std::thread> threads;
  std::vector<int> good(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i)
        if (auto d = M()->dataWithPackPath_filePath(S(pack), S(i % 2 ? "y.css" : "dir/x.js")))
          good[t] += d->length() == (i % 2 ? 3u : 6u);
    });
  for (auto& t : threads) t.join();
  for (int g : good) EXPECT_EQ(g, 50);
}

TEST_F(PackFileManagerTest, PasswordsOpenProtectedEntries) {
  const std::string pack = Pack("locked.zip", {{"app.js", "secret code"}}, "right");
  auto data = M()->dataWithPackPath_filePath_password(S(pack), S("app.js"), S("right"));
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(static_cast<const char*>(data->bytes()), data->length()), "secret code");
  EXPECT_FALSE(M()->dataWithPackPath_filePath_password(S(pack), S("app.js"), S("wrong")));
  EXPECT_FALSE(M()->dataWithPackPath_filePath(S(pack), S("app.js")));
  // The archive is still good for the right password afterwards.
  EXPECT_TRUE(M()->dataWithPackPath_filePath_password(S(pack), S("app.js"), S("right")));
}

// The entries of the corpus books, extracted, equal the command-line
// driver's bytes of them (up to eight entries a book, spread over the
// archive, the largest among them: a process an entry is slow).
TEST_F(PackFileManagerTest, CorpusBooksExtractAsTheDriverReadsThem) {
#ifndef SORVEL_CLI
  GTEST_SKIP() << "no command-line driver in this build";
#else
  const fs::path corpus = fs::path(SORVEL_CORPUS) / "epub";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus";
  int books = 0;
  for (const auto& e : fs::directory_iterator(corpus)) {
    if (e.path().extension() != ".epub") continue;
    SCOPED_TRACE(e.path().filename().string());
    const std::string out = dir_ + "/" + e.path().stem().string();
    ASSERT_TRUE(M()->zipFileFromPackPath_toFilePath(S(e.path().string()), S(out)));
    const std::string list = dir_ + "/entries.txt";
    ASSERT_EQ(std::system(("'" + std::string(SORVEL_CLI) + "' entries '" + e.path().string() + "' > '" +
                           list + "'").c_str()),
              0);
    std::istringstream lines(ReadFile(list));
    std::string line;
    std::vector<std::pair<uint64_t, std::string>> files;
    while (std::getline(lines, line)) {
      const size_t tab = line.find('\t');
      ASSERT_NE(tab, std::string::npos);
      const std::string name = line.substr(tab + 1);
      if (name.empty() || name.back() == '/') continue;
      files.emplace_back(std::stoull(line.substr(0, tab)), name);
    }
    ASSERT_FALSE(files.empty());
    std::vector<std::string> picked;
    const size_t step = std::max<size_t>(1, files.size() / 7);
    for (size_t i = 0; i < files.size() && picked.size() < 7; i += step) picked.push_back(files[i].second);
    picked.push_back(std::max_element(files.begin(), files.end())->second);
    int entries = 0;
    for (const std::string& name : picked) {
      const std::string mine = dir_ + "/mine.bin";
      const std::string cmd = "'" + std::string(SORVEL_CLI) + "' extract '" + e.path().string() + "' '" +
                              name + "' > '" + mine + "'";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << name;
      EXPECT_EQ(ReadFile(out + "/" + name), ReadFile(mine)) << name;
      ++entries;
    }
    EXPECT_GT(entries, 0);
    ++books;
  }
  EXPECT_GT(books, 0);
#endif
}

}  // namespace

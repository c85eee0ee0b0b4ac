// The folder archive: pre-order numbering, the prefix search, snapshots and
// an unpacked book read like its packaged form.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "Engine/Kernel/Archive/ArchiveTestUtil.h"
#include "Engine/Kernel/Archive/Header/IQvArchive.h"

using namespace qv_archive_test;

namespace {

class FolderArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("book/a.txt", "alpha");
    dir_.Write("book/Text/c.html", "<p>c</p>");
    dir_.Write("book/b.txt", "");
    dir_.Write("book/.hidden", "h");
    root_ = dir_.File("book");
  }
  ArchivePtr Open(const std::string& path) {
    return ArchivePtr(CreateArchiveFromPath(QV_ARCHIVE_FOLDER, path.c_str()));
  }
  ScratchDir dir_;
  std::string root_;
};

TEST_F(FolderArchiveTest, NumbersEntriesDepthFirst) {
  ArchivePtr archive = Open(root_);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->GetArchiveType(), QV_ARCHIVE_FOLDER);
  ASSERT_EQ(archive->GetEntryCount(), 6);
  EXPECT_EQ(EntryName(archive.get(), 0), "");
  EXPECT_FALSE(archive->IsFileEntry(0));
  std::map<std::string, int32_t> numbers;
  for (int32_t i = 1; i < 6; ++i) numbers[EntryName(archive.get(), i)] = i;
  const std::set<std::string> names = {"a.txt", "Text/", "Text/c.html", "b.txt", ".hidden"};
  for (const std::string& n : names) EXPECT_EQ(numbers.count(n), 1u) << n;
  // A folder's contents follow it at once.
  EXPECT_EQ(numbers["Text/c.html"], numbers["Text/"] + 1);
  EXPECT_FALSE(archive->IsFileEntry(numbers["Text/"]));
  EXPECT_EQ(archive->GetEntrySize(numbers["Text/"]), 0);
  EXPECT_EQ(archive->GetEntrySize(numbers["a.txt"]), 5);
  EXPECT_EQ(archive->GetEntrySize(6), -1);
  EXPECT_EQ(archive->GetEntryName(-1), nullptr);

  // The same tree with a trailing '/' on the root.
  ArchivePtr slashed = Open(root_ + "/");
  ASSERT_NE(slashed, nullptr);
  ASSERT_EQ(slashed->GetEntryCount(), 6);
  for (int32_t i = 0; i < 6; ++i)
    EXPECT_EQ(EntryName(slashed.get(), i), EntryName(archive.get(), i));
}

TEST_F(FolderArchiveTest, FindEntry) {
  ArchivePtr archive = Open(root_);
  ASSERT_NE(archive, nullptr);
  const int32_t c = archive->FindEntry("Text/c.html", 0);
  ASSERT_GT(c, 0);
  EXPECT_EQ(EntryName(archive.get(), c), "Text/c.html");
  const struct {
    const char* name;
    int32_t flag;
    bool found;
  } cases[] = {
      {"text/C.HTML", 0, false}, {"text/C.HTML", 1, true},
      {"text/C.HTML", 2, false},                         // only the value 1 folds
      {"Text", 0, false},                                // a folder needs its '/'
      {"Text/", 0, true},        {"a.txt/x", 0, false},  // nothing lies below a file
      {".hidden", 0, true},      {"", 0, false},
      {nullptr, 0, false},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(archive->FindEntry(k.name, k.flag) >= 0, k.found) << (k.name ? k.name : "null");
  }
}

TEST_F(FolderArchiveTest, ReadsAndSnapshots) {
  ArchivePtr archive = Open(root_);
  ASSERT_NE(archive, nullptr);
  const int32_t a = archive->FindEntry("a.txt", 0);
  const int32_t b = archive->FindEntry("b.txt", 0);
  std::string text;
  ASSERT_TRUE(ReadWhole(archive.get(), a, &text));
  EXPECT_EQ(text, "alpha");
  // An empty file cannot be read whole, but opens as an empty stream.
  EXPECT_EQ(archive->ReadEntry(b), nullptr);
  StreamPtr empty(archive->OpenEntry(b));
  ASSERT_NE(empty, nullptr);
  ASSERT_EQ(empty->Open(QV_STATE_READ), 0);
  EXPECT_EQ(empty->GetSize(), 0);

  // A file that grew since the scan: ReadEntry refuses, OpenEntry sees it.
  dir_.Write("book/a.txt", "alpha and more");
  EXPECT_EQ(archive->ReadEntry(a), nullptr);
  bool ok = false;
  EXPECT_EQ(ReadThroughStream(archive.get(), a, &ok), "alpha and more");

  dir_.Write("book/new.txt", "new");
  EXPECT_EQ(archive->FindEntry("new.txt", 0), -1);
  EXPECT_EQ(archive->Refresh(), 1);
  EXPECT_EQ(archive->GetEntryCount(), 7);
  EXPECT_GE(archive->FindEntry("new.txt", 0), 0);
  ASSERT_TRUE(ReadWhole(archive.get(), archive->FindEntry("a.txt", 0), &text));
  EXPECT_EQ(text, "alpha and more");

  EXPECT_EQ(archive->SetEntryData("x", 1, a), QV_ARCHIVE_NOTSUPPORTED);
  EXPECT_EQ(archive->SaveAs(dir_.File("out.zip").c_str()), QV_ARCHIVE_NOTSUPPORTED);
}

TEST_F(FolderArchiveTest, WideFolderFreesWithoutDeepRecursion) {
  for (int i = 0; i < 3000; ++i) dir_.Write("wide/f" + std::to_string(i), "");
  ArchivePtr archive = Open(dir_.File("wide"));
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->GetEntryCount(), 3001);
}

// An unpacked book reads entry for entry like the ZIP it came from.
TEST(FolderArchiveBooks, UnpackedBookMatchesZip) {
  if (!HaveCommand("unzip")) GTEST_SKIP() << "unzip is not installed";
  for (const std::string& book : SampleAndCorpusBooks()) {
    SCOPED_TRACE(book);
    ScratchDir dir;
    std::string out;
    int status = -1;
    ASSERT_TRUE(RunCommand("unzip -q " + ShellQuote(book) + " -d " + ShellQuote(dir.path()), &out,
                           &status));
    ASSERT_EQ(status, 0);
    ArchivePtr zip(CreateArchiveFromPath(QV_ARCHIVE_ZIP, book.c_str()));
    ArchivePtr folder(CreateArchiveFromPath(QV_ARCHIVE_FOLDER, dir.path().c_str()));
    ASSERT_NE(zip, nullptr);
    ASSERT_NE(folder, nullptr);
    for (int32_t i = 0; i < zip->GetEntryCount(); ++i) {
      if (!zip->IsFileEntry(i)) continue;
      const std::string name = EntryName(zip.get(), i);
      SCOPED_TRACE(name);
      const int32_t j = folder->FindEntry(name.c_str(), 0);
      ASSERT_GE(j, 0);
      ASSERT_EQ(folder->GetEntrySize(j), zip->GetEntrySize(i));
      std::string fromZip, fromFolder;
      ASSERT_TRUE(ReadWhole(zip.get(), i, &fromZip));
      if (fromZip.empty()) continue;  // empty files cannot be read whole from a folder
      ASSERT_TRUE(ReadWhole(folder.get(), j, &fromFolder));
      EXPECT_TRUE(fromFolder == fromZip);
    }
  }
}

}  // namespace

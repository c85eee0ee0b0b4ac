// The streaming ZIP archive: lazy discovery, entries that open only once
// their bytes are present, and the same content as the ZIP archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Engine/Kernel/Archive/ArchiveTestUtil.h"
#include "Engine/Kernel/Archive/Header/IQvArchive.h"

using namespace qv_archive_test;

namespace {

const std::vector<TestEntry>& Entries() {
  static const std::vector<TestEntry> entries = {
      {"mimetype", "application/epub+zip"},
      {"META-INF/", ""},
      {"META-INF/container.xml", "<container/>"},
      {"OEBPS/text.xhtml", std::string(3000, 'x') + "<p>end</p>", true},
  };
  return entries;
}

ArchivePtr OpenLazy(const std::string& path) {
  return ArchivePtr(CreateArchiveFromPath(QV_ARCHIVE_STREAMZIP, path.c_str()));
}

TEST(StreamZipArchive, DiscoversEntriesOnDemand) {
  ScratchDir dir;
  const std::string path = dir.Write("a.zip", BuildZip(Entries()).bytes);
  ArchivePtr archive = OpenLazy(path);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->GetArchiveType(), QV_ARCHIVE_STREAMZIP);
  EXPECT_EQ(archive->GetEntryCount(), 0);
  EXPECT_EQ(archive->GetEntryName(0), nullptr);  // not discovered yet
  EXPECT_EQ(archive->FindEntry("meta-inf/CONTAINER.xml", 1), 2);
  EXPECT_EQ(archive->GetEntryCount(), 3);
  EXPECT_EQ(EntryName(archive.get(), 1), "META-INF/");
  EXPECT_EQ(archive->GetEntrySize(1), -1);          // a folder
  EXPECT_EQ(archive->FindEntry("mimetype", 0), 0);  // already known: nothing read
  EXPECT_EQ(archive->GetEntryCount(), 3);
  // A miss walks every local header up to the central directory.
  EXPECT_EQ(archive->FindEntry("missing", 0), -1);
  EXPECT_EQ(archive->GetEntryCount(), 4);
  EXPECT_EQ(archive->FindEntry("missing", 0), -1);
  EXPECT_EQ(archive->GetEntryCount(), 4);
  for (int32_t i = 0; i < 4; ++i) {
    if (!archive->IsFileEntry(i)) continue;
    std::string text;
    ASSERT_TRUE(ReadWhole(archive.get(), i, &text));
    EXPECT_EQ(text, Entries()[i].data);
  }
  StreamPtr deflated(archive->OpenEntry(3));
  ASSERT_NE(deflated, nullptr);
  EXPECT_EQ(deflated->GetKind(), QV_STREAM_ZIPENTRY);
  EXPECT_EQ(archive->SetEntryData("x", 1, 0), QV_ARCHIVE_NOTSUPPORTED_STREAM);
  EXPECT_EQ(archive->SaveAs(dir.File("out.zip").c_str()), QV_ARCHIVE_NOTSUPPORTED_STREAM);
  EXPECT_EQ(archive->Reserved4(), 0);
  EXPECT_EQ(archive->Refresh(), 0);
}

TEST(StreamZipArchive, EntryOpensOnceItsBytesArrive) {
  ScratchDir dir;
  const BuiltZip zip = BuildZip(Entries());
  const size_t cut = zip.localOffsets[3] + 30 + 16 + 20;  // inside the last entry's data
  const std::string path = dir.Write("partial.zip", zip.bytes.substr(0, cut));
  ArchivePtr archive = OpenLazy(path);
  ASSERT_NE(archive, nullptr);
  const int32_t text = archive->FindEntry("OEBPS/text.xhtml", 0);
  ASSERT_EQ(text, 3);
  EXPECT_EQ(archive->OpenEntry(text), nullptr);
  EXPECT_EQ(archive->ReadEntry(text), nullptr);
  std::string early;
  ASSERT_TRUE(ReadWhole(archive.get(), 0, &early));  // complete entries still read
  {
    std::ofstream grow(path, std::ios::binary | std::ios::app);
    grow.write(zip.bytes.data() + cut, static_cast<std::streamsize>(zip.bytes.size() - cut));
  }
  std::string whole;
  ASSERT_TRUE(ReadWhole(archive.get(), text, &whole));
  EXPECT_EQ(whole, Entries()[3].data);
}

// The walk adds header and data lengths in 64 bits: a compressed size that
// would bring a 32-bit offset back to the same header must not loop.
TEST(StreamZipArchive, WrappingSizeDoesNotLoop) {
  std::string bytes = BuildZip({{"a", "1"}}).bytes;
  Set32(&bytes, 18, 0xFFFFFFFFu - 30 - 1 + 1);  // 30 + 1 + size == 2^32
  ScratchDir dir;
  ArchivePtr archive = OpenLazy(dir.Write("wrap.zip", bytes));
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->FindEntry("missing", 0), -1);
  EXPECT_EQ(archive->GetEntryCount(), 1);
}

TEST(StreamZipArchive, CorpusBooksMatchZipArchive) {
  for (const std::string& book : SampleAndCorpusBooks()) {
    SCOPED_TRACE(book);
    ArchivePtr zip(CreateArchiveFromPath(QV_ARCHIVE_ZIP, book.c_str()));
    ArchivePtr lazy = OpenLazy(book);
    ASSERT_NE(zip, nullptr);
    ASSERT_NE(lazy, nullptr);
    for (int32_t i = 0; i < zip->GetEntryCount(); ++i) {
      const std::string name = EntryName(zip.get(), i);
      SCOPED_TRACE(name);
      ASSERT_EQ(lazy->FindEntry(name.c_str(), 0), i);
      ASSERT_EQ(lazy->GetEntrySize(i), zip->GetEntrySize(i));
      if (!zip->IsFileEntry(i)) continue;
      std::string a, b;
      ASSERT_TRUE(ReadWhole(zip.get(), i, &a));
      ASSERT_TRUE(ReadWhole(lazy.get(), i, &b));
      EXPECT_TRUE(a == b);
    }
  }
}

}  // namespace

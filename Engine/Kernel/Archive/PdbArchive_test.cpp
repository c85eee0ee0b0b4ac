// The Palm database archive: record sizes from offsets, chained record
// lists, and sizes that wrap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Kernel/Archive/ArchiveTestUtil.h"
#include "Engine/Kernel/Archive/Header/IQvArchive.h"

using namespace qv_archive_test;

namespace {

void PutBe16(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
  out->push_back(static_cast<char>(v & 0xFF));
}
void PutBe32(std::string* out, uint32_t v) {
  PutBe16(out, v >> 16);
  PutBe16(out, v & 0xFFFF);
}

// A database with record lists `lists` (each a list of record offsets),
// padded with `fill` up to `fileSize`.
std::string BuildPdb(const std::vector<std::vector<uint32_t>>& lists, size_t fileSize) {
  std::string b(32, '\0');
  b.replace(0, 6, "sample");
  PutBe16(&b, 0);                              // attributes
  PutBe16(&b, 1);                              // version
  for (int i = 0; i < 6; ++i) PutBe32(&b, 0);  // dates, modification number, offsets
  b += "TEXtREAd";
  PutBe32(&b, 0);
  for (size_t l = 0; l < lists.size(); ++l) {
    PutBe32(&b, l + 1 < lists.size() ? 1 : 0);
    PutBe16(&b, static_cast<uint32_t>(lists[l].size()));
    for (size_t r = 0; r < lists[l].size(); ++r) {
      PutBe32(&b, lists[l][r]);
      PutBe32(&b, static_cast<uint32_t>(r));
    }
  }
  for (size_t i = b.size(); i < fileSize; ++i) b.push_back(static_cast<char>('a' + i % 26));
  return b;
}

IQvArchive* OpenPdb(const std::string& bytes) {
  return CreateArchiveOnStream(QV_ARCHIVE_PDB,
                               CreateMemoryStream(bytes.data(), static_cast<int64_t>(bytes.size()),
                                                  static_cast<int64_t>(bytes.size())));
}

TEST(PdbArchive, RecordSizesAndContent) {
  const std::string pdb = BuildPdb({{100, 150, 400}}, 1000);
  ArchivePtr archive(OpenPdb(pdb));
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->GetArchiveType(), QV_ARCHIVE_PDB);
  ASSERT_EQ(archive->GetEntryCount(), 3);
  const int64_t sizes[] = {50, 250, 600};
  const size_t offsets[] = {100, 150, 400};
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(archive->IsFileEntry(i));
    EXPECT_EQ(archive->GetEntrySize(i), sizes[i]);
    EXPECT_EQ(archive->GetEntryName(i), nullptr);
    std::string whole;
    ASSERT_TRUE(ReadWhole(archive.get(), i, &whole));  // also checks the zero after it
    EXPECT_EQ(whole, pdb.substr(offsets[i], sizes[i]));
    bool ok = false;
    EXPECT_EQ(ReadThroughStream(archive.get(), i, &ok), whole);
  }
  EXPECT_EQ(archive->GetEntrySize(3), -1);
  EXPECT_FALSE(archive->IsFileEntry(-1));
  EXPECT_EQ(archive->FindEntry("anything", 0), -1);
  EXPECT_EQ(archive->SetEntryData("x", 1, 0), QV_ARCHIVE_NOTSUPPORTED);
  EXPECT_EQ(archive->SaveAs("/nonexistent/out.zip"), QV_ARCHIVE_NOTSUPPORTED);
  std::string whole;
  ASSERT_TRUE(ReadWhole(archive.get(), 0, &whole));
  EXPECT_EQ(whole, pdb.substr(100, 50));
}

TEST(PdbArchive, ChainedRecordLists) {
  const std::string pdb = BuildPdb({{200, 300}, {500}}, 800);
  ArchivePtr archive(OpenPdb(pdb));
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(archive->GetEntryCount(), 3);
  EXPECT_EQ(archive->GetEntrySize(1), 200);
  EXPECT_EQ(archive->GetEntrySize(2), 300);
}

TEST(PdbArchive, UnopenableDatabases) {
  const struct {
    const char* why;
    std::string bytes;
  } cases[] = {
      {"no records", BuildPdb({{}}, 100)},
      {"shorter than the header", BuildPdb({{100}}, 200).substr(0, 71)},
      {"header without a record list", BuildPdb({{100}}, 200).substr(0, 72)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(OpenPdb(c.bytes), nullptr);
  }
}

// Decreasing offsets make the 32-bit size wrap to 0xFFFFFFFF; one more byte
// for the terminator must not wrap to an empty allocation and a huge read.
TEST(PdbArchive, WrappingSizeIsRefused) {
  const std::string pdb = BuildPdb(
      {
          {300, 299, 400},
      },
      600);
  ArchivePtr archive(OpenPdb(pdb));
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->GetEntrySize(0), 0xFFFFFFFFll);
  EXPECT_EQ(archive->ReadEntry(0), nullptr);
  bool ok = false;
  // The window stops at the file's end.
  EXPECT_EQ(ReadThroughStream(archive.get(), 0, &ok).size(), 300u);
  std::string whole;
  ASSERT_TRUE(ReadWhole(archive.get(), 1, &whole));
  EXPECT_EQ(whole.size(), 101u);
}

TEST(PdbArchive, LastRecordPastTheEndHasNoSize) {
  const std::string pdb = BuildPdb({{100, 5000}}, 600);
  ArchivePtr archive(OpenPdb(pdb));
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->GetEntrySize(1), -1);
  EXPECT_EQ(archive->ReadEntry(1), nullptr);
  EXPECT_EQ(archive->OpenEntry(1), nullptr);
  // The first record's size reaches the bogus offset; reading it fails.
  EXPECT_EQ(archive->ReadEntry(0), nullptr);
}

// A database whose records are a book's entries reads them as the ZIP does.
TEST(PdbArchive, RecordsMatchZipEntries) {
  ArchivePtr zip(CreateArchiveFromPath(
      QV_ARCHIVE_ZIP, (std::string(SORVEL_TESTDATA) + "/zip/sample.epub").c_str()));
  ASSERT_NE(zip, nullptr);
  std::vector<std::string> contents;
  for (int32_t i = 0; i < zip->GetEntryCount(); ++i) {
    std::string text;
    if (zip->IsFileEntry(i) && ReadWhole(zip.get(), i, &text)) contents.push_back(text);
  }
  ASSERT_FALSE(contents.empty());
  std::vector<uint32_t> offsets;
  uint32_t at = static_cast<uint32_t>(72 + 6 + 8 * contents.size());
  for (const std::string& c : contents) {
    offsets.push_back(at);
    at += static_cast<uint32_t>(c.size());
  }
  std::string pdb = BuildPdb({offsets}, 0);
  for (const std::string& c : contents) pdb += c;
  ScratchDir dir;
  const std::string path = dir.Write("book.pdb", pdb);
  ArchivePtr archive(CreateArchiveFromPath(QV_ARCHIVE_PDB, path.c_str()));
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(archive->GetEntryCount(), static_cast<int32_t>(contents.size()));
  for (int32_t i = 0; i < archive->GetEntryCount(); ++i) {
    std::string whole;
    ASSERT_TRUE(ReadWhole(archive.get(), i, &whole));
    EXPECT_EQ(whole, contents[i]);
  }
}

}  // namespace

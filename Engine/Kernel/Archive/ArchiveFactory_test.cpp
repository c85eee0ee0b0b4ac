// The archive factories: type dispatch, ownership of the stream, refusal of
// archives that do not open.
#include <gtest/gtest.h>

#include <string>

#include "Engine/Kernel/Archive/ArchiveTestUtil.h"
#include "Engine/Kernel/Archive/Header/IQvArchive.h"

using namespace qv_archive_test;

namespace {

TEST(ArchiveFactory, TypeDispatch) {
  ScratchDir dir;
  const std::string zip = dir.Write("a.zip", BuildZip({{"a.txt", "alpha"}}).bytes);
  const struct {
    int32_t type;
    bool opens;
    int32_t wantType;
  } cases[] = {
      {QV_ARCHIVE_ZIP, true, QV_ARCHIVE_ZIP},
      {1, false, 0},               // names no archive
      {QV_ARCHIVE_PDB, false, 0},  // a ZIP is not a Palm database (no record list)
      {QV_ARCHIVE_STREAMZIP, true, QV_ARCHIVE_STREAMZIP},
      {5, false, 0},
      {-1, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ArchivePtr archive(CreateArchiveFromPath(c.type, zip.c_str()));
    EXPECT_EQ(archive != nullptr, c.opens);
    if (archive != nullptr) {
      EXPECT_EQ(archive->GetArchiveType(), c.wantType);
    }
  }
  ArchivePtr wide(
      CreateArchive(QV_ARCHIVE_ZIP, UnicodeString(std::wstring(zip.begin(), zip.end()).c_str())));
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->FindEntry("a.txt", 0), 0);
}

TEST(ArchiveFactory, MissingPaths) {
  ScratchDir dir;
  const std::string missing = dir.File("missing");
  EXPECT_EQ(CreateArchiveFromPath(QV_ARCHIVE_ZIP, missing.c_str()), nullptr);
  EXPECT_EQ(CreateArchiveFromPath(QV_ARCHIVE_ZIP, nullptr), nullptr);
  EXPECT_EQ(CreateArchiveFromPath(QV_ARCHIVE_PDB, missing.c_str()), nullptr);
  EXPECT_EQ(CreateArchiveFromPath(QV_ARCHIVE_STREAMZIP, missing.c_str()), nullptr);
  EXPECT_EQ(CreateArchiveFromPath(QV_ARCHIVE_FOLDER, ""), nullptr);
  EXPECT_EQ(CreateArchiveFromPath(QV_ARCHIVE_FOLDER, nullptr), nullptr);
  // A missing folder still gives the folder itself as its one entry.
  ArchivePtr folder(CreateArchiveFromPath(QV_ARCHIVE_FOLDER, missing.c_str()));
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->GetEntryCount(), 1);
}

TEST(ArchiveFactory, OnStreamTakesTheStreamOver) {
  const std::string bytes = BuildZip({{"a.txt", "alpha"}}).bytes;
  auto memory = [&] {
    return CreateMemoryStream(bytes.data(), static_cast<int64_t>(bytes.size()),
                              static_cast<int64_t>(bytes.size()));
  };
  // Refused types destroy the stream (the leak checker would see it).
  EXPECT_EQ(CreateArchiveOnStream(QV_ARCHIVE_FOLDER, memory()), nullptr);
  EXPECT_EQ(CreateArchiveOnStream(QV_ARCHIVE_STREAMZIP, memory()), nullptr);
  EXPECT_EQ(CreateArchiveOnStream(1, memory()), nullptr);
  ArchivePtr archive(CreateArchiveOnStream(QV_ARCHIVE_ZIP, memory()));
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->GetEntryCount(), 1);
}

}  // namespace

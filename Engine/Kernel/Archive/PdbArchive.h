// The archive of type 3: a Palm database whose records are nameless entries
// holding their raw bytes (big-endian layout, nothing decoded).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Kernel/Archive/ArchiveCommon.h"

struct PdbHeader {
  uint8_t name[32];
  uint16_t attributes;
  uint16_t version;
  uint32_t creationDate;
  uint32_t modificationDate;
  uint32_t backupDate;
  uint32_t modificationNumber;
  uint32_t appInfoOffset;
  uint32_t sortInfoOffset;
  uint8_t type[4];
  uint8_t creator[4];
  uint32_t uniqueIdSeed;
};

struct PdbRecordEntry {
  uint32_t offset;
  uint8_t attributes;
  uint8_t uniqueId[3];
};

class PdbArchive : public ArchiveBase {
 public:
  // Takes the source over; GetEntryCount is -1 when no record can be read.
  explicit PdbArchive(IQvStream* source);
  ~PdbArchive() override = default;
  PdbArchive(const PdbArchive&) = delete;
  PdbArchive& operator=(const PdbArchive&) = delete;

  static constexpr size_t kHeaderSize = 72;
  static constexpr size_t kListHeaderSize = 6;
  static constexpr size_t kRecordEntrySize = 8;

  int32_t GetArchiveType() override { return QV_ARCHIVE_PDB; }
  int32_t Refresh() override { return 0; }
  int32_t GetEntryCount() override { return count_; }
  char* GetEntryName(int32_t) override { return nullptr; }
  int64_t GetEntrySize(int32_t index) override;
  IQvStream* OpenEntry(int32_t index) override;
  uint8_t* ReadEntry(int32_t index) override;
  bool IsFileEntry(int32_t index) override { return index >= 0 && index < count_; }
  int32_t FindEntry(const char*, int32_t) override { return -1; }
  int32_t SetEntryData(const void*, int32_t, int32_t) override { return QV_ARCHIVE_NOTSUPPORTED; }
  int32_t SaveAs(const char*) override { return QV_ARCHIVE_NOTSUPPORTED; }

 private:
  void ReadDirectory();

  std::unique_ptr<IQvStream> source_;
  int32_t count_ = -1;
  PdbHeader header_ = {};
  uint32_t nextList_ = 0;
  uint16_t listCount_ = 0;
  std::vector<PdbRecordEntry> records_;
};

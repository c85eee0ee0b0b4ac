// The archive of type 0: a ZIP file read through its central directory, or
// through its local headers when no end record can be accepted.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Kernel/Archive/ArchiveCommon.h"
#include "Engine/Kernel/Archive/ZipEntrySlots.h"
#include "Engine/Kernel/Archive/ZipFormat.h"

class ZipArchive : public ZipEntrySlots<ArchiveBase> {
 public:
  // Takes the source over; GetEntryCount is -1 when it does not open.
  explicit ZipArchive(IQvStream* source);
  ~ZipArchive() override;
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  int32_t GetArchiveType() override { return QV_ARCHIVE_ZIP; }
  int32_t Refresh() override { return 0; }
  int32_t FindEntry(const char* name, int32_t ignoreCase) override;
  int32_t SetEntryData(const void* data, int32_t length, int32_t index) override;
  int32_t SaveAs(const char* path) override;

  // Reads one header at the stream's position: the fixed bytes, the
  // signature, then name, extra field and (central) comment. False on a
  // short read, a wrong signature, or a variable part longer than the
  // stream still holds.
  static bool ReadHeader(IQvStream* stream, ZipEntryInfo* e, bool central);

 private:
  // The end record as accepted from the tail.
  struct EndRecord {
    int32_t count = 0;
    uint32_t directorySize = 0;
    uint32_t directoryOffset = 0;
  };

  bool LoadDirectory();
  bool ReadTail(std::vector<uint8_t>* tail);
  bool FindEndRecord(const std::vector<uint8_t>& tail, EndRecord* record);
  void ReadCentralDirectory(const EndRecord& record);
  bool WalkLocalHeaders();
  IQvStream* OpenEntryWindow(int32_t index) override;
  int32_t WriteArchive(const char* path);
  bool WriteRecord(int32_t index, bool central, IQvStream* target);

  std::unique_ptr<IQvStream> source_;
  uint32_t directorySize_ = 0;
  uint32_t directoryOffset_ = 0;
  std::vector<uint8_t> comment_;
};

// The archive of type 4: a ZIP file read lazily through a positional reader.
// It never reads the central directory; entries are discovered by walking
// the local headers only as far as FindEntry needs, and an entry opens only
// once its last stored byte is present, so a partly present file works.
#pragma once

#include <cstdint>
#include <memory>

#include "Engine/Kernel/Archive/Header/IQvArchive.h"
#include "Engine/Kernel/Archive/ZipEntrySlots.h"
#include "Engine/Kernel/Archive/ZipFormat.h"
#include "Engine/Kernel/Stream/Header/IQvInputStream.h"

class StreamZipArchive : public ZipEntrySlots<IQvArchive> {
 public:
  // Takes the input over; GetEntryCount is -1 without an open input.
  explicit StreamZipArchive(IQvInputStream* input);
  ~StreamZipArchive() override;
  StreamZipArchive(const StreamZipArchive&) = delete;
  StreamZipArchive& operator=(const StreamZipArchive&) = delete;

  int32_t GetArchiveType() override { return QV_ARCHIVE_STREAMZIP; }
  int32_t Refresh() override { return 0; }
  int32_t Reserved4() override { return 0; }
  void Reserved5(const char*) override {}
  int32_t FindEntry(const char* name, int32_t ignoreCase) override;
  int32_t SetEntryData(const void*, int32_t, int32_t) override {
    return QV_ARCHIVE_NOTSUPPORTED_STREAM;
  }
  int32_t SaveAs(const char*) override { return QV_ARCHIVE_NOTSUPPORTED_STREAM; }

 private:
  bool ReadLocalHeader(int64_t offset, ZipEntryInfo* e);
  IQvStream* OpenEntryWindow(int32_t index) override;

  std::unique_ptr<IQvInputStream> input_;
  int64_t nextHeader_ = 0;
};

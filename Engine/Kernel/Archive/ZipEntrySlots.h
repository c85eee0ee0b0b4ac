// The entry slots that both ZIP archives answer alike from their list of
// headers; they differ in where the list comes from and how an entry's stored
// bytes are reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/Kernel/Archive/ArchiveCommon.h"
#include "Engine/Kernel/Archive/ZipFormat.h"

// Base gives the reserved slots.
template <class Base>
class ZipEntrySlots : public Base {
 public:
  int32_t GetEntryCount() override { return count_; }

  char* GetEntryName(int32_t index) override {
    if (!ValidIndex(index)) return nullptr;
    return ArchiveCopyName(entries_[index].name);
  }

  int64_t GetEntrySize(int32_t index) override {
    if (!IsFileEntry(index)) return -1;
    return entries_[index].uncompressedSize;
  }

  IQvStream* OpenEntry(int32_t index) override {
    if (!IsFileEntry(index)) return nullptr;
    return ZipDecodeEntry(entries_[index], OpenEntryWindow(index));
  }

  uint8_t* ReadEntry(int32_t index) override {
    if (!IsFileEntry(index)) return nullptr;
    return ZipReadWhole(OpenEntry(index), entries_[index].uncompressedSize);
  }

  bool IsFileEntry(int32_t index) override {
    return ValidIndex(index) && ZipIsFileEntry(entries_[index]);
  }

 protected:
  // The stored bytes of a valid file entry as a stream of their own, or null.
  virtual IQvStream* OpenEntryWindow(int32_t index) = 0;

  // The first listed entry named `name` (`length` bytes), or -1.
  int32_t FindListedEntry(const char* name, size_t length, bool fold) const {
    for (int32_t i = 0; i < count_; ++i) {
      if (ArchiveNameMatches(entries_[i].name, name, length, fold)) return i;
    }
    return -1;
  }

  void ClearEntries() { entries_.clear(); }
  bool ValidIndex(int32_t index) const { return index >= 0 && index < count_; }

  int32_t count_ = -1;  // -1 while the archive is unusable
  std::vector<ZipEntryInfo> entries_;
};

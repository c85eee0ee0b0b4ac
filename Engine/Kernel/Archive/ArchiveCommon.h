// Pieces every archive shares: the two reserved slots and name matching.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "Engine/Kernel/Archive/Header/IQvArchive.h"

// Holds the slot-4 integer and the slot-5 text that every archive keeps.
class ArchiveBase : public IQvArchive {
 public:
  int32_t Reserved4() override { return reserved4_; }
  void Reserved5(const char* text) override;

 private:
  int32_t reserved4_ = 0;
  char reserved5_[256] = {};
};

// True when the stored name is exactly `wanted` (wantedLength bytes); with
// `fold`, ASCII letters compare without regard to case.
bool ArchiveNameMatches(std::span<const uint8_t> stored, const char* wanted, size_t wantedLength,
                        bool fold);

// A malloc'ed NUL-terminated copy of the name, or null when the name holds a
// zero byte (it could not be handed out whole) or memory runs out.
char* ArchiveCopyName(std::span<const uint8_t> name);

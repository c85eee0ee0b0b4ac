#include "Engine/Kernel/Archive/ArchiveCommon.h"

#include <cstdlib>
#include <cstring>

#include "Engine/Kernel/Text/Header/KernelUtil.h"

void ArchiveBase::Reserved5(const char* text) {
  if (text == nullptr) return;
  SafeStrCopy(reserved5_, text, sizeof(reserved5_));
}

static uint8_t FoldAscii(uint8_t c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

bool ArchiveNameMatches(std::span<const uint8_t> stored, const char* wanted, size_t wantedLength,
                        bool fold) {
  if (stored.size() != wantedLength) return false;
  const auto* w = reinterpret_cast<const uint8_t*>(wanted);
  if (!fold) return wantedLength == 0 || std::memcmp(stored.data(), w, wantedLength) == 0;
  for (size_t i = 0; i < wantedLength; ++i) {
    if (FoldAscii(stored[i]) != FoldAscii(w[i])) return false;
  }
  return true;
}

char* ArchiveCopyName(std::span<const uint8_t> name) {
  if (!name.empty() && std::memchr(name.data(), 0, name.size()) != nullptr) return nullptr;
  auto* out = static_cast<char*>(std::malloc(name.size() + 1));
  if (out == nullptr) return nullptr;
  if (!name.empty()) std::memcpy(out, name.data(), name.size());
  out[name.size()] = '\0';
  return out;
}

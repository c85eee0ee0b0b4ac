#include "Engine/Kernel/Archive/StreamZipArchive.h"

#include <cstring>

#include "Engine/Kernel/Stream/Header/SubStream.h"

StreamZipArchive::StreamZipArchive(IQvInputStream* input) : input_(input) {
  count_ = (input_ != nullptr && input_->IsOpen()) ? 0 : -1;
}

StreamZipArchive::~StreamZipArchive() { ClearEntries(); }

bool StreamZipArchive::ReadLocalHeader(int64_t offset, ZipEntryInfo* e) {
  uint8_t fixed[kZipLocalHeaderSize];
  if (input_->ReadAt(offset, fixed, sizeof(fixed)) != static_cast<int64_t>(sizeof(fixed))) {
    return false;
  }
  ZipVarLengths lengths;
  if (!ZipParseLocalFixed(fixed, e, &lengths)) return false;
  e->localHeaderOffset = static_cast<uint32_t>(offset);
  const int64_t nameAt = offset + static_cast<int64_t>(kZipLocalHeaderSize);
  e->name.assign(lengths.name, 0);
  if (lengths.name != 0 && input_->ReadAt(nameAt, e->name.data(), lengths.name) != lengths.name) {
    return false;
  }
  e->extra.assign(lengths.extra, 0);
  if (lengths.extra != 0 &&
      input_->ReadAt(nameAt + lengths.name, e->extra.data(), lengths.extra) != lengths.extra) {
    return false;
  }
  e->comment.clear();
  return true;
}

int32_t StreamZipArchive::FindEntry(const char* name, int32_t ignoreCase) {
  if (name == nullptr || *name == '\0' || count_ < 0) return -1;
  const size_t length = std::strlen(name);
  const bool fold = ignoreCase != 0;
  int32_t listed = FindListedEntry(name, length, fold);
  if (listed >= 0) return listed;
  // Discover further entries. The walk adds in 64 bits: a 32-bit sum could
  // wrap back onto the same header and loop for ever.
  while (nextHeader_ <= kZipMaxOffset) {
    ZipEntryInfo e;
    if (!ReadLocalHeader(nextHeader_, &e)) return -1;
    nextHeader_ += static_cast<int64_t>(kZipLocalHeaderSize) + e.name.size() + e.extra.size() +
                   e.compressedSize;
    entries_.push_back(std::move(e));
    ++count_;
    if (ArchiveNameMatches(entries_.back().name, name, length, fold)) return count_ - 1;
  }
  return -1;
}

IQvStream* StreamZipArchive::OpenEntryWindow(int32_t index) {
  const ZipEntryInfo& e = entries_[index];
  std::unique_ptr<IQvInputStream> clone(input_->Clone());
  if (clone == nullptr || !clone->IsOpen()) return nullptr;
  const int64_t start = static_cast<int64_t>(e.localHeaderOffset) +
                        static_cast<int64_t>(kZipLocalHeaderSize) + e.name.size() + e.extra.size();
  // The entry opens only once its last stored byte is present.
  uint8_t last = 0;
  if (clone->ReadAt(start + e.compressedSize - 1, &last, 1) < 1) return nullptr;
  IQvStream* window = CreateSubInputStream(clone.get(), start, e.compressedSize);
  if (window == nullptr) return nullptr;
  clone.release();  // the window owns it now
  return window;
}

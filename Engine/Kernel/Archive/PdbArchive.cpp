#include "Engine/Kernel/Archive/PdbArchive.h"

#include <cstdlib>
#include <cstring>

#include "Engine/Kernel/Stream/Header/SubStream.h"

namespace {

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

}  // namespace

PdbArchive::PdbArchive(IQvStream* source) : source_(source) {
  ReadDirectory();
  if (count_ < 0) {
    records_.clear();
    source_.reset();
  }
}

void PdbArchive::ReadDirectory() {
  count_ = -1;
  if (source_ == nullptr || source_->Open(QV_STATE_READ) != 0) return;
  uint8_t raw[kHeaderSize];
  if (source_->Read(raw, kHeaderSize, nullptr) != 0) return;
  std::memcpy(header_.name, raw, 32);
  header_.attributes = Be16(raw + 32);
  header_.version = Be16(raw + 34);
  header_.creationDate = Be32(raw + 36);
  header_.modificationDate = Be32(raw + 40);
  header_.backupDate = Be32(raw + 44);
  header_.modificationNumber = Be32(raw + 48);
  header_.appInfoOffset = Be32(raw + 52);
  header_.sortInfoOffset = Be32(raw + 56);
  std::memcpy(header_.type, raw + 60, 4);
  std::memcpy(header_.creator, raw + 64, 4);
  header_.uniqueIdSeed = Be32(raw + 68);

  int64_t expected = 0;
  for (;;) {
    uint8_t list[kListHeaderSize];
    if (source_->Read(list, kListHeaderSize, nullptr) != 0) break;
    nextList_ = Be32(list);
    listCount_ = Be16(list + 4);
    expected += listCount_;
    if (expected <= 0) break;
    // The table grows with the records actually read, so a list header
    // cannot make it larger than the file holds.
    for (uint16_t i = 0; i < listCount_; ++i) {
      uint8_t rec[kRecordEntrySize];
      if (source_->Read(rec, kRecordEntrySize, nullptr) != 0) break;
      PdbRecordEntry entry;
      entry.offset = Be32(rec);
      entry.attributes = rec[4];
      std::memcpy(entry.uniqueId, rec + 5, 3);
      records_.push_back(entry);
    }
    // The next list header follows these records; its offset field is
    // only a flag.
    if (nextList_ == 0) break;
  }
  nextList_ = 0;
  listCount_ = 0;
  count_ = records_.empty() ? -1 : static_cast<int32_t>(records_.size());
}

int64_t PdbArchive::GetEntrySize(int32_t index) {
  if (!IsFileEntry(index)) return -1;
  const uint32_t offset = records_[index].offset;
  if (index + 1 == count_) {
    const int64_t size = source_->GetSize() - offset;
    return size < 0 ? -1 : size;  // a record that starts past the end has no size
  }
  // Decreasing offsets wrap here, as the format's readers have always done;
  // ReadEntry refuses what the file cannot hold.
  return static_cast<uint32_t>(records_[index + 1].offset - offset);
}

IQvStream* PdbArchive::OpenEntry(int32_t index) {
  const int64_t size = GetEntrySize(index);
  if (size < 0) return nullptr;
  IQvStream* clone = source_->Clone();
  if (clone == nullptr) return nullptr;
  IQvStream* window =
      CreateSubStream(clone, records_[index].offset, static_cast<uint32_t>(size), 0);
  if (window == nullptr) delete clone;
  return window;
}

uint8_t* PdbArchive::ReadEntry(int32_t index) {
  const int64_t size = GetEntrySize(index);
  if (size < 0) return nullptr;
  const uint32_t offset = records_[index].offset;
  // Checked before allocating: a wrapped size must not become malloc(0)
  // followed by a huge read.
  const int64_t fileSize = source_->GetSize();
  if (fileSize < 0 || static_cast<int64_t>(offset) + size > fileSize) return nullptr;
  if (source_->Seek(offset, 0) != 0) return nullptr;
  auto* data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size) + 1));
  if (data == nullptr) return nullptr;
  if (size > 0 && source_->Read(data, size, nullptr) != 0) {
    std::free(data);
    return nullptr;
  }
  data[size] = 0;
  return data;
}

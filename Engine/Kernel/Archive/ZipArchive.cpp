#include "Engine/Kernel/Archive/ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Engine/Kernel/Stream/Header/SubStream.h"

namespace {

// Reads `n` bytes at the stream's position into `out`, refusing lengths the
// stream cannot hold before allocating for them.
bool ReadVarPart(IQvStream* stream, uint16_t n, std::vector<uint8_t>* out) {
  out->clear();
  if (n == 0) return true;
  const int64_t size = stream->GetSize();
  const int64_t position = stream->Tell();
  if (size >= 0 && position >= 0 && size - position < n) return false;
  out->resize(n);
  return stream->Read(out->data(), n, nullptr) == 0;
}

bool WriteBytes(IQvStream* target, const void* data, size_t length) {
  if (length == 0) return true;
  return target->Write(data, static_cast<int64_t>(length)) == 0;
}

bool WriteBytes(IQvStream* target, const std::vector<uint8_t>& bytes) {
  return WriteBytes(target, bytes.data(), bytes.size());
}

// Position of the target as a 32-bit ZIP offset; false beyond what a ZIP
// without ZIP64 records can address.
bool TargetOffset(IQvStream* target, uint32_t* offset) {
  const int64_t position = target->Tell();
  if (position < 0 || position > kZipMaxOffset) return false;
  *offset = static_cast<uint32_t>(position);
  return true;
}

}  // namespace

ZipArchive::ZipArchive(IQvStream* source) : source_(source) {
  if (LoadDirectory()) {
    count_ = static_cast<int32_t>(entries_.size());
  } else {
    ClearEntries();
    source_.reset();
    count_ = -1;
  }
}

ZipArchive::~ZipArchive() { ClearEntries(); }

bool ZipArchive::LoadDirectory() {
  std::vector<uint8_t> tail;
  if (!ReadTail(&tail)) return false;
  EndRecord record;
  if (FindEndRecord(tail, &record)) {
    directorySize_ = record.directorySize;
    directoryOffset_ = record.directoryOffset;
    if (source_->Seek(directoryOffset_, 0) != 0) return false;
    ReadCentralDirectory(record);
  } else if (!WalkLocalHeaders()) {
    return false;
  }
  // Every entry costs at least 30 bytes of file, so the count fits.
  return !entries_.empty() && entries_.size() <= static_cast<size_t>(INT32_MAX);
}

bool ZipArchive::ReadTail(std::vector<uint8_t>* tail) {
  if (source_ == nullptr || source_->Open(QV_STATE_READ) != 0) return false;
  const int64_t size = source_->GetSize();
  if (size < 0) return false;
  const int64_t length = std::min(size, kZipMaxTail);
  if (source_->Seek(-length, 2) != 0) return false;
  tail->assign(static_cast<size_t>(length), 0);
  if (length == 0) return true;
  int64_t got = 0;
  // A short read leaves the rest of the tail zero; the search copes.
  source_->Read(tail->data(), length, &got);
  return true;
}

bool ZipArchive::FindEndRecord(const std::vector<uint8_t>& tail, EndRecord* record) {
  static constexpr uint8_t kSignature[4] = {'P', 'K', 5, 6};
  const int64_t streamSize = source_->GetSize();
  auto q = tail.begin();
  for (;;) {
    q = std::search(q, tail.end(), std::begin(kSignature), std::end(kSignature));
    if (q == tail.end()) return false;
    const size_t rest = static_cast<size_t>(tail.end() - q);
    if (rest < kZipEndRecordSize) return false;
    const uint8_t* p = &*q;
    if (p[4] != 0) {  // a disk other than the first: not our record
      q += 4;
      continue;
    }
    uint32_t count = ZipGet16(p + 8);
    const uint16_t total = ZipGet16(p + 10);
    if (total != count && total != 0) count = total;
    if (count == 0) {
      q += 4;
      continue;
    }
    const uint32_t directorySize = ZipGet32(p + 12);
    const uint32_t directoryOffset = ZipGet32(p + 16);
    const size_t commentLength = std::min<size_t>(ZipGet16(p + 20), rest - kZipEndRecordSize);
    // The directory must fit before the record; 64-bit so a hostile offset
    // cannot wrap into range.
    if (static_cast<uint64_t>(directoryOffset) + rest + directorySize >
        static_cast<uint64_t>(streamSize)) {
      q += 4;
      continue;
    }
    record->count = static_cast<int32_t>(count);
    record->directorySize = directorySize;
    record->directoryOffset = directoryOffset;
    comment_.assign(p + kZipEndRecordSize, p + kZipEndRecordSize + commentLength);
    return true;
  }
}

void ZipArchive::ReadCentralDirectory(const EndRecord& record) {
  if (record.directorySize == 0 || record.count == 0) return;
  int64_t remaining = record.directorySize;
  int64_t expected = record.count;
  for (int64_t index = 0;; ++index) {
    ZipEntryInfo e;
    if (!ReadHeader(source_.get(), &e, true)) break;
    const int64_t recordSize = static_cast<int64_t>(kZipCentralHeaderSize) + e.name.size() +
                               e.extra.size() + e.comment.size();
    entries_.push_back(std::move(e));
    // The 16-bit count field wraps: when the directory goes on past the
    // header that should have been the last, 65536 more may follow.
    if (index + 1 == expected && remaining != recordSize) expected = index + 65536;
    if (remaining == recordSize || index + 1 >= expected) break;
    remaining -= recordSize;
  }
}

bool ZipArchive::WalkLocalHeaders() {
  ClearEntries();
  if (source_->Seek(0, 0) != 0) return false;
  int64_t remaining = source_->GetSize();
  while (remaining > 0) {
    const int64_t position = source_->Tell();
    if (position < 0 || position > kZipMaxOffset) break;
    ZipEntryInfo e;
    if (!ReadHeader(source_.get(), &e, false)) break;
    e.localHeaderOffset = static_cast<uint32_t>(position);
    const int64_t consumed = static_cast<int64_t>(kZipLocalHeaderSize) + e.name.size() +
                             e.extra.size() + e.compressedSize;
    const uint32_t skip = e.compressedSize;
    entries_.push_back(std::move(e));
    if (source_->Seek(skip, 1) != 0) break;
    remaining -= consumed;
  }
  return true;
}

bool ZipArchive::ReadHeader(IQvStream* stream, ZipEntryInfo* e, bool central) {
  uint8_t fixed[kZipCentralHeaderSize];
  const size_t fixedSize = central ? kZipCentralHeaderSize : kZipLocalHeaderSize;
  if (stream->Read(fixed, static_cast<int64_t>(fixedSize), nullptr) != 0) return false;
  ZipVarLengths lengths;
  const bool parsed =
      central ? ZipParseCentralFixed(fixed, e, &lengths) : ZipParseLocalFixed(fixed, e, &lengths);
  if (!parsed) return false;
  if (!ReadVarPart(stream, lengths.name, &e->name)) return false;
  if (!ReadVarPart(stream, lengths.extra, &e->extra)) return false;
  if (central) return ReadVarPart(stream, lengths.comment, &e->comment);
  e->comment.clear();
  return true;
}

int32_t ZipArchive::FindEntry(const char* name, int32_t ignoreCase) {
  if (name == nullptr || *name == '\0') return -1;
  return FindListedEntry(name, std::strlen(name), ignoreCase != 0);
}

IQvStream* ZipArchive::OpenEntryWindow(int32_t index) {
  const ZipEntryInfo& central = entries_[index];
  std::unique_ptr<IQvStream> clone(source_->Clone());
  if (clone == nullptr || clone->Open(QV_STATE_READ) != 0) return nullptr;
  if (clone->Seek(central.localHeaderOffset, 0) != 0) return nullptr;
  ZipEntryInfo local;
  if (!ReadHeader(clone.get(), &local, false)) return nullptr;
  // The local header must describe the same entry as the directory.
  if (local.method != central.method || local.name.size() != central.name.size()) return nullptr;
  if (!local.name.empty() &&
      std::strncmp(reinterpret_cast<const char*>(local.name.data()),
                   reinterpret_cast<const char*>(central.name.data()), local.name.size()) != 0) {
    return nullptr;
  }
  if ((local.flags & kZipFlagDataDescriptor) == 0 &&
      (local.crc32 != central.crc32 || local.compressedSize != central.compressedSize ||
       local.uncompressedSize != central.uncompressedSize)) {
    return nullptr;
  }
  const int64_t start = clone->Tell();
  if (start < 0) return nullptr;
  IQvStream* window = CreateSubStream(clone.get(), start, central.compressedSize, 0);
  if (window == nullptr) return nullptr;
  clone.release();  // the window owns it now
  return window;
}

int32_t ZipArchive::SetEntryData(const void* data, int32_t length, int32_t index) {
  if (!IsFileEntry(index) || length < 0) return QV_ARCHIVE_BADARG;
  if (data != nullptr && length != 0) {
    entries_[index].replacement = static_cast<const uint8_t*>(data);
    entries_[index].replacementLength = static_cast<uint32_t>(length);
  }
  return QV_ARCHIVE_OK;
}

// Names tried for the file a save is written to before it replaces the target.
constexpr int kMaxTempAttempts = 100;

// The new file is written beside the target and renamed over it only once
// complete: a failed save leaves the old file whole, and saving onto the
// archive's own source does not truncate it while it is still being read.
int32_t ZipArchive::SaveAs(const char* path) {
  if (path == nullptr || *path == '\0') return QV_ARCHIVE_BADARG;
  // Created with O_EXCL so no other file is taken over, and with 0666 so
  // the saved file gets the usual permissions under the umask.
  static std::atomic<uint32_t> serial{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < kMaxTempAttempts && fd < 0; ++attempt) {
    temp = std::string(path) + ".saving-" + std::to_string(getpid()) + "-" +
           std::to_string(serial.fetch_add(1));
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return QV_ARCHIVE_FAIL;
  }
  if (fd < 0) return QV_ARCHIVE_FAIL;
  // A file that is replaced keeps its permissions.
  struct stat existing;
  if (stat(path, &existing) == 0) fchmod(fd, existing.st_mode & 07777);
  close(fd);
  const int32_t rc = WriteArchive(temp.c_str());
  if (rc != QV_ARCHIVE_OK || std::rename(temp.c_str(), path) != 0) {
    std::remove(temp.c_str());
    return QV_ARCHIVE_FAIL;
  }
  return QV_ARCHIVE_OK;
}

int32_t ZipArchive::WriteArchive(const char* path) {
  std::unique_ptr<IQvStream> target(CreateFileStream(path));
  if (target == nullptr || target->Open(QV_STATE_WRITE) != 0) return QV_ARCHIVE_FAIL;
  for (int32_t i = 0; i < count_; ++i) {
    if (!TargetOffset(target.get(), &entries_[i].newLocalHeaderOffset)) return QV_ARCHIVE_FAIL;
    if (!WriteRecord(i, false, target.get())) return QV_ARCHIVE_FAIL;
  }
  uint32_t directoryStart = 0;
  if (!TargetOffset(target.get(), &directoryStart)) return QV_ARCHIVE_FAIL;
  for (int32_t i = 0; i < count_; ++i) {
    if (!WriteRecord(i, true, target.get())) return QV_ARCHIVE_FAIL;
  }
  uint32_t directoryEnd = 0;
  if (!TargetOffset(target.get(), &directoryEnd)) return QV_ARCHIVE_FAIL;

  // The count fields are 16-bit; a reader tells wrapped counts apart by the
  // directory size.
  int64_t written = count_;
  while (written > 65535) written -= 65535;
  uint8_t end[kZipEndRecordSize] = {};
  ZipPut32(end, kZipEndSignature);
  ZipPut16(end + 8, static_cast<uint16_t>(written));
  ZipPut16(end + 10, static_cast<uint16_t>(written));
  ZipPut32(end + 12, directoryEnd - directoryStart);
  ZipPut32(end + 16, directoryStart);
  ZipPut16(end + 20, static_cast<uint16_t>(comment_.size()));
  if (!WriteBytes(target.get(), end, sizeof(end)) || !WriteBytes(target.get(), comment_)) {
    return QV_ARCHIVE_FAIL;
  }
  return target->Close() == 0 ? QV_ARCHIVE_OK : QV_ARCHIVE_FAIL;
}

bool ZipArchive::WriteRecord(int32_t index, bool central, IQvStream* target) {
  const ZipEntryInfo& entry = entries_[index];
  ZipEntryInfo header;
  if (central) {
    header = entry;
    header.localHeaderOffset = entry.newLocalHeaderOffset;
  } else {
    // The local record copies the source's local header, read anew.
    if (source_->Seek(entry.localHeaderOffset, 0) != 0) return false;
    if (!ReadHeader(source_.get(), &header, false)) return false;
  }
  if (entry.replacement != nullptr) {
    header.method = kZipMethodStored;
    header.compressedSize = entry.replacementLength;
    header.uncompressedSize = entry.replacementLength;
    header.crc32 = static_cast<uint32_t>(
        crc32_z(crc32_z(0, Z_NULL, 0), entry.replacement, entry.replacementLength));
  }
  uint8_t fixed[kZipCentralHeaderSize];
  if (central) {
    ZipBuildCentralFixed(header, fixed);
  } else {
    ZipBuildLocalFixed(header, fixed);
  }
  if (!WriteBytes(target, fixed, central ? kZipCentralHeaderSize : kZipLocalHeaderSize) ||
      !WriteBytes(target, header.name) || !WriteBytes(target, header.extra)) {
    return false;
  }
  if (central) return WriteBytes(target, header.comment);

  if (entry.replacement != nullptr) {
    if (!WriteBytes(target, entry.replacement, entry.replacementLength)) return false;
  } else {
    std::unique_ptr<IQvStream> window(OpenEntryWindow(index));
    if (window == nullptr) return false;
    uint8_t* data = nullptr;
    int64_t length = 0;
    const int32_t rc = window->ReadAll(&data, &length);
    // A window cut short by the file's end would leave the header lying.
    const bool ok = rc == 0 && length == static_cast<int64_t>(entry.compressedSize) &&
                    WriteBytes(target, data, static_cast<size_t>(length));
    std::free(data);
    if (!ok) return false;
  }
  if ((header.flags & kZipFlagDataDescriptor) == 0) return true;
  // The flag promises a descriptor after the data; without one, readers
  // take the directory for it and reject the file.
  uint8_t descriptor[kZipDescriptorSize];
  ZipPut32(descriptor, kZipDescriptorSignature);
  const bool replaced = entry.replacement != nullptr;
  ZipPut32(descriptor + 4, replaced ? header.crc32 : entry.crc32);
  ZipPut32(descriptor + 8, replaced ? header.compressedSize : entry.compressedSize);
  ZipPut32(descriptor + 12, replaced ? header.uncompressedSize : entry.uncompressedSize);
  return WriteBytes(target, descriptor, sizeof(descriptor));
}

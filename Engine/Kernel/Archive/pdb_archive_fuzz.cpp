// Fuzz harness for the Palm database archive: its header and chained record
// lists over a memory stream, then every record read whole and through its
// stream, which must agree.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Engine/Kernel/Archive/Header/IQvArchive.h"

namespace {

// Records read per input, so one input cannot run for minutes.
constexpr int32_t kMaxRecordsRead = 256;

// The record through its stream, read in pieces of varying size, then one
// seek back and a byte read.
std::vector<uint8_t> ReadThroughStream(IQvArchive* archive, int32_t index, bool* ok) {
  std::vector<uint8_t> out;
  *ok = false;
  std::unique_ptr<IQvStream> stream(archive->OpenEntry(index));
  if (stream == nullptr || stream->Open(QV_STATE_READ) != 0) return out;
  const int64_t size = stream->GetSize();
  uint8_t buffer[1024];
  int64_t piece = 1;
  while (static_cast<int64_t>(out.size()) < size) {
    int64_t got = 0;
    if (stream->Read(buffer, piece, &got) != 0) return out;
    if (got == 0) break;
    if (got > piece) std::abort();
    out.insert(out.end(), buffer, buffer + got);
    piece = piece * 3 % static_cast<int64_t>(sizeof(buffer)) + 1;
  }
  if (size > 0 && stream->Seek(size / 2, 0) == 0) stream->ReadByte();
  *ok = true;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The memory stream wants a non-null pointer even for no bytes.
  static const uint8_t kEmpty = 0;
  const uint8_t* bytes = size == 0 ? &kEmpty : data;
  std::unique_ptr<IQvArchive> pdb(CreateArchiveOnStream(
      QV_ARCHIVE_PDB,
      CreateMemoryStream(bytes, static_cast<int64_t>(size), static_cast<int64_t>(size))));
  if (pdb == nullptr) return 0;
  if (pdb->GetArchiveType() != QV_ARCHIVE_PDB || pdb->GetEntryCount() <= 0) std::abort();
  const int32_t count = std::min(pdb->GetEntryCount(), kMaxRecordsRead);
  for (int32_t i = 0; i < count; ++i) {
    if (!pdb->IsFileEntry(i) || pdb->GetEntryName(i) != nullptr) std::abort();
    const int64_t entrySize = pdb->GetEntrySize(i);
    uint8_t* whole = pdb->ReadEntry(i);
    bool streamed = false;
    const std::vector<uint8_t> viaStream = ReadThroughStream(pdb.get(), i, &streamed);
    if (whole != nullptr) {
      // A whole record lies inside the file, so its stream delivers it all.
      if (entrySize < 0 || static_cast<uint64_t>(entrySize) > size || whole[entrySize] != 0)
        std::abort();
      if (streamed && (viaStream.size() != static_cast<size_t>(entrySize) ||
                       (entrySize > 0 && std::memcmp(viaStream.data(), whole, entrySize) != 0)))
        std::abort();
    }
    std::free(whole);
  }
  pdb->FindEntry("", 0);
  pdb->SetEntryData("x", 1, 0);
  return 0;
}

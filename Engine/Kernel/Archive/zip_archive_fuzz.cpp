// Fuzz harness for the ZIP readers: the archive over a memory stream (its
// end-record search, directory and local-header walk, entry streams and
// SaveAs) and the streaming archive over the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Engine/Kernel/Archive/Header/IQvArchive.h"
#include "Engine/Kernel/Archive/StreamZipArchive.h"

namespace {

// Entries read per input, so one input cannot run for minutes.
constexpr int32_t kMaxEntriesRead = 64;

class MemoryInput : public IQvInputStream {
 public:
  MemoryInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  IQvInputStream* Clone() override { return new MemoryInput(data_, size_); }
  bool IsOpen() override { return true; }
  int64_t GetSize() override { return static_cast<int64_t>(size_); }
  int64_t ReadAt(int64_t offset, void* buffer, int64_t length) override {
    if (offset < 0 || length < 0 || static_cast<uint64_t>(offset) >= size_) return 0;
    const size_t n = std::min<size_t>(static_cast<size_t>(length), size_ - offset);
    std::memcpy(buffer, data_ + offset, n);
    return static_cast<int64_t>(n);
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

void ReadEntries(IQvArchive* archive) {
  const int32_t count = std::min(archive->GetEntryCount(), kMaxEntriesRead);
  for (int32_t i = 0; i < count; ++i) {
    char* name = archive->GetEntryName(i);
    if (name != nullptr) archive->FindEntry(name, i & 1);
    std::free(name);
    const int64_t size = archive->GetEntrySize(i);
    uint8_t* whole = archive->ReadEntry(i);
    if (whole != nullptr && size >= 0 && whole[size] != 0) std::abort();
    std::free(whole);
    std::unique_ptr<IQvStream> stream(archive->OpenEntry(i));
    if (stream == nullptr || stream->Open(QV_STATE_READ) != 0) continue;
    uint8_t buffer[4096];
    int64_t got = 0;
    stream->Read(buffer, sizeof(buffer), &got);
    stream->Seek(0, 0);
    stream->Read(buffer, 1, nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The memory stream wants a non-null pointer even for no bytes.
  static const uint8_t kEmpty = 0;
  const uint8_t* bytes = size == 0 ? &kEmpty : data;
  std::unique_ptr<IQvArchive> zip(CreateArchiveOnStream(
      QV_ARCHIVE_ZIP,
      CreateMemoryStream(bytes, static_cast<int64_t>(size), static_cast<int64_t>(size))));
  if (zip != nullptr) {
    ReadEntries(zip.get());
    static const char kReplacement[] = "replacement";
    zip->SetEntryData(kReplacement, sizeof(kReplacement) - 1, 0);
    zip->SaveAs("/dev/null");
  }
  StreamZipArchive lazy(new MemoryInput(bytes, size));
  lazy.FindEntry("\x01no such entry", 0);  // discovers every readable header
  ReadEntries(&lazy);
  return 0;
}

// The reader under every text book: byte offsets of the file to decoded
// UCS-4 text and back, through a block index of N characters a block, a pool
// of five read handles (so rendering and background pagination read at the
// same time) and one reusable decoded window for sequential pagination.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

class IQvStream;

class QVTTextSource {
 public:
  static constexpr int kPoolSize = 5;
  // Largest block accepted: the scan buffer is 6 bytes a character.
  static constexpr int32_t kMaxBlockSize = 1 << 20;
  // Largest book decoded whole at open (see IsDecodedWhole); a larger one in
  // an escape-sequence encoding reads as GB18030.
  static constexpr int64_t kMaxWholeDecodeBytes = int64_t{64} << 20;

  // source is borrowed; encoding 0 detects it.
  QVTTextSource(IQvStream* source, int32_t encoding);
  ~QVTTextSource();
  QVTTextSource(const QVTTextSource&) = delete;
  QVTTextSource& operator=(const QVTTextSource&) = delete;

  IQvStream* AcquireStream();
  void ReleaseStream(IQvStream* stream);

  // malloc'd, (end - first + 12) zero-filled bytes holding [first, end); null
  // when first >= end or the read is short. Freed with free().
  uint8_t* ReadBytes(uint32_t first, uint32_t end);
  // malloc'd, NUL-terminated characters of [first, end), NULs turned into
  // spaces (hadNul tells whether any was); null when the bytes cannot be read.
  wchar_t* ReadText(uint32_t first, uint32_t end, bool* hadNul, uint32_t* length = nullptr);

  bool BuildBlockIndex(int32_t blockSize);
  uint32_t GetBlockOffset(int64_t block) const;
  int32_t FindBlock(uint32_t offset) const;
  int32_t GetBlockCount() const { return static_cast<int32_t>(index_.size()); }
  uint32_t OffsetToCharIndex(uint32_t offset);
  uint32_t CharIndexToOffset(uint32_t index);

  // malloc'd characters between the two offsets, served from the window;
  // *length their count. Callers serialise (the book's page mutex).
  wchar_t* GetTextWindow(uint32_t first, uint32_t end, uint32_t* length);

  // The encoding of the bytes the source serves; a book in an escape-sequence
  // encoding or Windows-1258 is decoded whole at open and served as UTF-8.
  int32_t GetEncoding() const { return encoding_; }
  // The encoding the file was found in.
  int32_t GetFileEncoding() const { return fileEncoding_; }
  // The stream the bytes come from (borrowed): the file, or the decoded text.
  IQvStream* ContentStream() const { return source_; }
  int64_t GetFileLength() const { return fileLength_; }
  int32_t GetBlockSize() const { return blockSize_; }

 private:
  struct PoolEntry {
    IQvStream* stream = nullptr;
    bool inUse = false;
  };
  IQvStream* OpenClone();
  // Serves the file's text decoded to UTF-8 from memory; false when it
  // cannot be read or converted.
  bool DecodeWhole();
  struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
  };
  // The block's bytes [start, end) and its start.
  uint8_t* ReadBlock(int32_t block, uint32_t* start, uint32_t* length);

  PoolEntry pool_[kPoolSize];
  std::mutex poolMutex_;
  IQvStream* source_;
  int32_t encoding_;
  int32_t fileEncoding_ = 0;
  std::unique_ptr<char, FreeDeleter> decoded_;
  std::unique_ptr<IQvStream> decodedStream_;
  int64_t fileLength_ = -1;
  std::vector<uint32_t> index_;
  int32_t blockSize_ = 1024;

  wchar_t* window_ = nullptr;
  uint32_t windowCapacity_ = 0;  // bytes
  uint32_t windowFirstChar_ = 0;
  uint32_t windowEndChar_ = 0;
  uint32_t windowFirstByte_ = 0;
  uint32_t windowEndByte_ = 0;
  bool windowNul_ = false;
};

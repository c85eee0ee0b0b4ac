#pragma once
// The parser's pool of attribute texts: every text copied in lives, NUL-
// terminated, until the pool is destroyed or reset. Short texts share 4 KiB
// chunks; a text of a chunk's size or more gets a block of its own.
#include <cstddef>
#include <cstdint>
#include <vector>

class QVEHTMLStringPool {
 public:
  static constexpr size_t kChunkSize = 4096;
  // Bytes one pool holds at most, far above any chapter's attribute text,
  // so that hostile markup cannot grow it without bound; a copy beyond it
  // fails (null).
  static constexpr uint64_t kMaxPoolBytes = 256ull << 20;

  QVEHTMLStringPool() = default;
  ~QVEHTMLStringPool();
  QVEHTMLStringPool(const QVEHTMLStringPool&) = delete;
  QVEHTMLStringPool& operator=(const QVEHTMLStringPool&) = delete;

  // A NUL-terminated copy of length bytes of text; null for a null text or
  // when memory (or the pool's cap) runs out.
  const char* Copy(const char* text, size_t length);
  // Frees every text.
  void Reset();

  size_t GetChunkCount() const { return chunks_.size(); }
  size_t GetBlockCount() const { return blocks_.size(); }
  uint64_t GetTotalBytes() const { return total_; }

 private:
  struct Chunk {
    char* start;
    char* current;
    char* end;
  };
  // Newest chunk last (the order is only for freeing).
  std::vector<Chunk> chunks_;
  std::vector<char*> blocks_;
  uint64_t total_ = 0;
};

#include "Engine/Epub/Html/Header/QVEHTMLStringPool.h"

#include <cstdlib>
#include <cstring>
#include <new>

QVEHTMLStringPool::~QVEHTMLStringPool() { Reset(); }

void QVEHTMLStringPool::Reset() {
  for (Chunk& chunk : chunks_) std::free(chunk.start);
  for (char* block : blocks_) std::free(block);
  chunks_.clear();
  blocks_.clear();
  total_ = 0;
}

const char* QVEHTMLStringPool::Copy(const char* text, size_t length) {
  if (!text) return nullptr;
  if (length >= kMaxPoolBytes || total_ + length + 1 > kMaxPoolBytes) return nullptr;
  char* out = nullptr;
  try {
    if (length >= kChunkSize) {
      out = static_cast<char*>(std::malloc(length + 1));
      if (!out) return nullptr;
      blocks_.push_back(out);
    } else {
      if (chunks_.empty() ||
          static_cast<size_t>(chunks_.back().end - chunks_.back().current) < length + 1) {
        char* start = static_cast<char*>(std::malloc(kChunkSize));
        if (!start) return nullptr;
        try {
          chunks_.push_back(Chunk{start, start, start + kChunkSize});
        } catch (...) {
          std::free(start);
          throw;
        }
      }
      out = chunks_.back().current;
      chunks_.back().current += length + 1;
    }
  } catch (const std::bad_alloc&) {
    std::free(out);
    return nullptr;
  }
  std::memcpy(out, text, length);
  out[length] = 0;
  total_ += length + 1;
  return out;
}

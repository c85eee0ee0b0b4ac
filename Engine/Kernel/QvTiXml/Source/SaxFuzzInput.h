// The shared front of the push-parser fuzz harnesses: the first bytes of an
// input say how the rest is cut into chunks, as a book's reader feeds a file
// in pieces of varying size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sax_fuzz {

// Byte 0: bits 0-2 how many chunk-size bytes follow (none: one chunk), bit 3
// an empty Feed between chunks, bit 4 the end told by a separate empty Feed,
// bits 5-7 the harness's own choices. Each size byte gives a chunk of 1-256
// bytes, used in turn.
struct ChunkPlan {
  uint8_t flags = 0;
  uint8_t sizes[7] = {};
  size_t count = 0;
  const char* text = nullptr;
  size_t length = 0;

  bool Read(const uint8_t* data, size_t size) {
    if (size == 0) return false;
    flags = data[0];
    count = flags & 7;
    if (size < 1 + count) return false;
    std::memcpy(sizes, data + 1, count);
    text = reinterpret_cast<const char*>(data + 1 + count);
    length = size - 1 - count;
    return true;
  }

  // Calls feed(bytes, length, last) for every chunk, in order.
  template <class Feed>
  void Run(Feed feed) const {
    const bool gaps = (flags & 8) != 0;
    const bool separateEnd = (flags & 16) != 0;
    size_t at = 0;
    size_t turn = 0;
    while (at < length) {
      size_t n = count == 0 ? length - at : static_cast<size_t>(sizes[turn++ % count]) + 1;
      if (n > length - at) n = length - at;
      const bool last = at + n == length && !separateEnd;
      feed(text + at, static_cast<int32_t>(n), last);
      at += n;
      if (gaps && at < length) feed(text + at, 0, false);
    }
    if (length == 0 || separateEnd) feed(nullptr, 0, true);
  }
};

// Touches every byte the parser hands out, so ASan sees a read past a name,
// attribute or text run.
inline size_t Touch(const unsigned char* s) {
  return s ? std::strlen(reinterpret_cast<const char*>(s)) : 0;
}

inline size_t TouchAttributes(const unsigned char** attributes) {
  size_t total = 0;
  for (int i = 0; attributes && attributes[i]; i += 2) {
    total += Touch(attributes[i]);
    total += Touch(attributes[i + 1]);
  }
  return total;
}

inline uint32_t TouchText(const unsigned char* text, int length) {
  uint32_t sum = 0;
  for (int i = 0; i < length; ++i) sum += text[i];
  return sum;
}

}  // namespace sax_fuzz

// The shared front of the push-parser fuzz harnesses: the first bytes of an
// input say how the rest is cut into chunks, as a book's reader feeds a file
// in pieces of varying size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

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

  // The same input in one chunk.
  ChunkPlan Whole() const {
    ChunkPlan whole = *this;
    whole.count = 0;
    whole.flags &= static_cast<uint8_t>(~(8 | 16));
    return whole;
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

// The events as one text: element starts with their attributes, ends, and
// character data merged between them, since how a parser slices a text run
// is its own business. Chunking must not change it, except that on broken
// input the parser may give up earlier or later: one log is then a prefix
// of the other.
struct EventLog {
  std::string log;
  std::string text;

  void Flush() {
    if (!text.empty()) log.append("T").append(text).append("\n");
    text.clear();
  }
  void Start(const unsigned char* name, const unsigned char** attributes) {
    Flush();
    log.append("S").append(reinterpret_cast<const char*>(name));
    for (int i = 0; attributes && attributes[i]; i += 2) {
      log.append(" ").append(reinterpret_cast<const char*>(attributes[i])).append("=");
      if (attributes[i + 1]) log.append(reinterpret_cast<const char*>(attributes[i + 1]));
    }
    log.append("\n");
  }
  void End(const unsigned char* name) {
    Flush();
    log.append("E").append(name ? reinterpret_cast<const char*>(name) : "").append("\n");
  }
  void Text(const unsigned char* bytes, int length) {
    text.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  }
  // The log with the last text run left open, so that a run cut short is a
  // prefix of the whole one.
  std::string Finish() const { return text.empty() ? log : log + "T" + text; }
};

// libxml2 2.9 handles NUL bytes, broken UTF-8 and a tag cut off by the end
// of the input differently depending on where chunks end, so the logs are
// compared only for text without them that ends with a '>' (as every whole
// document does).
inline bool CleanText(const char* text, size_t length, bool utf8) {
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  size_t end = length;
  while (end > 0 && (p[end - 1] == ' ' || p[end - 1] == '\n' || p[end - 1] == '\r' ||
                     p[end - 1] == '\t'))
    --end;
  if (end == 0 || p[end - 1] != '>') return false;
  for (size_t i = 0; i < length; ++i) {
    if (p[i] == 0) return false;
    if (!utf8 || p[i] < 0x80) continue;
    size_t more = 0;
    if (p[i] >= 0xC2 && p[i] <= 0xDF) more = 1;
    else if (p[i] >= 0xE0 && p[i] <= 0xEF) more = 2;
    else if (p[i] >= 0xF0 && p[i] <= 0xF4) more = 3;
    else return false;
    if (length - i <= more) return false;
    for (size_t k = 1; k <= more; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    if (more == 2) {
      const uint32_t c = ((p[i] & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
      if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return false;
    } else if (more == 3) {
      const uint32_t c = ((p[i] & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12);
      if (c < 0x10000 || c > 0x10FFFF) return false;
    }
    i += more;
  }
  return true;
}

inline bool OneIsPrefix(const std::string& a, const std::string& b) {
  return a.size() <= b.size() ? b.compare(0, a.size(), a) == 0 : a.compare(0, b.size(), b) == 0;
}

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

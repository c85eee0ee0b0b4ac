// Shared zlib plumbing of the deflate codecs.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>

#include "Engine/Codecs/Base/Header/CodecBase.h"

namespace flate {

// Input is pulled from the read procedure in pieces of this size.
inline constexpr uint32_t kInputBufferSize = 65536;

// zlib compares only the first character of the version it is handed.
inline constexpr const char* kZlibVersion = "1.2.5";

struct ZStreamDeleter {
  void operator()(z_stream* s) const;  // inflateEnd, then free
};
using InflaterPtr = std::unique_ptr<z_stream, ZStreamDeleter>;

// A started inflater (window bits as zlib takes them), or null.
InflaterPtr NewInflater(int windowBits, int32_t* result);

// Inflates into out[0, capacity) with sync flushes, pulling input through
// `read` into `input` as needed. Sets *room to the bytes of out left unused
// and answers 0 (filled or stream end), 1 (library error) or the read
// procedure's result when the input ran out.
int32_t InflateInto(z_stream* strm, uint8_t* input, void* source, CodecReadProc read, uint8_t* out,
                    uint32_t capacity, uint32_t* room);

// InflateInto under the Process contract, within the decoder's output
// budget: with `count`, the bytes made and InflateInto's answer; without,
// CODEC_FAIL unless out was filled. Fails when the cap stopped the call.
int32_t InflateProcess(z_stream* strm, uint8_t* input, void* source, CodecReadProc read,
                       DecodedBudget* budget, uint8_t* out, uint32_t capacity, uint32_t* count);

// A stream's input read ahead for a pass that inflates it whole; when the
// pass gives up, zlib is handed it first through Replay.
class InputAhead {
 public:
  InputAhead() = default;
  ~InputAhead() { Reset(); }
  InputAhead(const InputAhead&) = delete;
  InputAhead& operator=(const InputAhead&) = delete;

  // Reads the source, in a buffer doubled as it fills, until it ends or
  // `cap` bytes are held: true when it ended.
  bool Fill(void* source, CodecReadProc read, size_t cap);
  const uint8_t* Data() const { return bytes_; }
  size_t Size() const { return size_; }
  // Read ahead and not yet replayed.
  bool Pending() const { return at_ < size_; }
  // Frees the bytes once the whole pass made everything.
  void Release();
  // Frees the bytes and forgets the end: the source is read from scratch.
  void Reset();
  // What was read ahead, then the source (its answer at the end once it
  // ended).
  int32_t Replay(void* source, CodecReadProc read, void* buffer, uint32_t capacity,
                 uint32_t* count);

 private:
  uint8_t* bytes_ = nullptr;  // malloc'ed
  size_t size_ = 0, capacity_ = 0, at_ = 0;
  bool ended_ = false;     // bytes_ holds all the input
  int32_t endResult_ = 0;  // what the read procedure answered at its end
};

}  // namespace flate

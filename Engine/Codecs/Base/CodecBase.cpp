#include "Engine/Codecs/Base/Header/CodecBase.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {
std::atomic<uint64_t> gDecodedLimit{kMaxDecodedBytes};
}  // namespace

uint64_t DecodedLimit() { return gDecodedLimit.load(std::memory_order_relaxed); }

void SetDecodedLimitForTesting(uint64_t limit) {
  gDecodedLimit.store(limit == 0 ? kMaxDecodedBytes : limit, std::memory_order_relaxed);
}

int32_t BufferRead(void* cursor, void* buffer, uint32_t capacity, uint32_t* count) {
  auto* c = static_cast<BufferCursor*>(cursor);
  if (c == nullptr || buffer == nullptr || count == nullptr) return CODEC_BADARG;
  // A cursor past its length (or over no data) has nothing left.
  uint32_t left = (c->data != nullptr && c->position < c->length) ? c->length - c->position : 0;
  uint32_t n = std::min(left, capacity);
  *count = n;
  if (n == 0) return CODEC_FAIL;
  std::memcpy(buffer, c->data + c->position, n);
  c->position += n;
  return CODEC_OK;
}

int32_t StreamRead(void* stream, void* buffer, uint32_t capacity, uint32_t* count) {
  auto* s = static_cast<IQvStream*>(stream);
  if (s == nullptr || buffer == nullptr || count == nullptr) return CODEC_BADARG;
  int64_t got = 0;
  int32_t rc = s->Read(buffer, capacity, &got);
  if (got < 1 || got > static_cast<int64_t>(capacity)) {
    *count = 0;
    return CODEC_FAIL;
  }
  *count = static_cast<uint32_t>(got);
  return rc;
}

bool SourceTell(void* stream, int64_t* position) {
  auto* s = static_cast<IQvStream*>(stream);
  if (s == nullptr || position == nullptr) return false;
  int64_t p = s->Tell();
  if (p < 0) return false;
  *position = p;
  return true;
}

bool SourceSeek(void* stream, int64_t position) {
  auto* s = static_cast<IQvStream*>(stream);
  if (s == nullptr || position < 0) return false;
  if (s->GetSize() < position) return false;
  return s->Seek(position, 0) == 0;
}

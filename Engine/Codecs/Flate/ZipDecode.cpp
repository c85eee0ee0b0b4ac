// Raw deflate decoder (zip entries) with checkpoints for the chunked entry
// stream.
#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Engine/Codecs/Flate/FlateImpl.h"
#include "Engine/Codecs/Flate/Inflater.h"

namespace flate {
namespace {

// Entries are inflated whole by their first call up to this much input;
// larger ones go in pieces.
constexpr size_t kMaxZipWholeInput = 16u << 20;

class ZipCheckpoint : public CodecCheckpoint {
 public:
  InflaterPtr state;  // a copy made by inflateCopy
  std::unique_ptr<uint8_t[]> pending;
  uint32_t pendingLength = 0;
  int64_t sourcePosition = 0;
  uint64_t produced = 0;  // output counted against the cap so far
};

}  // namespace

int32_t ZipDecode::Init(void* source, CodecReadProc read, const CodecParams* params) {
  if (strm_) return CODEC_WRONGSTATE;
  if (source == nullptr || read == nullptr) return CODEC_BADARG;
  input_.reset(new (std::nothrow) uint8_t[kInputBufferSize]);
  if (!input_) return CODEC_NOMEM;
  int32_t rc = CODEC_OK;
  strm_ = NewInflater(-15, &rc);
  if (!strm_) {
    input_.reset();
    return rc;
  }
  source_ = source;
  read_ = read;
  budget_.Reset();
  inPieces_ = params != nullptr && CodecParamFlag(*params, PARAM_ZIP_IN_PIECES);
  return CODEC_OK;
}

int32_t ZipDecode::GetOutputSize(uint32_t, void* out) {
  if (!strm_ || out == nullptr) return CODEC_BADARG;
  static_cast<CodecOutputInfo*>(out)->size = 0;
  return CODEC_OK;
}

int32_t ZipDecode::Process(void* buffer, uint32_t capacity, uint32_t* count) {
  if (!strm_) return CODEC_WRONGSTATE;
  if (buffer == nullptr) return CODEC_BADARG;
  auto* out = static_cast<uint8_t*>(buffer);
  if (!tried_ && capacity > 0) {
    tried_ = true;
    int32_t rc = CODEC_OK;
    if (!checkpointed_ && !inPieces_ && Whole(out, capacity, count, &rc)) return rc;
  }
  // As zlib answers once its stream has ended.
  if (ended_) return ProcessResult(false, 0, capacity, count);
  return InflateProcess(strm_.get(), input_.get(), this, Replay, &budget_, out, capacity, count);
}

bool ZipDecode::Whole(uint8_t* out, uint32_t capacity, uint32_t* count, int32_t* rc) {
  // A source that can seek is read again from here when the pass gives up,
  // so that later checkpoints stand at true source places.
  int64_t start = 0;
  const bool rewind = tell_ != nullptr && seek_ != nullptr && tell_(source_, &start);
  auto giveUp = [&]() {
    if (rewind && seek_(source_, start)) ahead_.Reset();
    return false;
  };
  const bool ended = ahead_.Fill(source_, read_, kMaxZipWholeInput);
  const uint32_t allowed = budget_.Allow(capacity);
  // Output smaller than the input would not hold a whole entry.
  if (!ended || ahead_.Size() == 0 || allowed < ahead_.Size()) return giveUp();
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  if (d == nullptr) return giveUp();
  size_t used = 0, made = 0;
  const libdeflate_result r =
      libdeflate_deflate_decompress_ex(d, ahead_.Data(), ahead_.Size(), out, allowed, &used, &made);
  libdeflate_free_decompressor(d);
  if (r != LIBDEFLATE_SUCCESS) return giveUp();
  ended_ = true;
  ahead_.Release();
  const auto done = static_cast<uint32_t>(made);
  *rc = ProcessResult(budget_.Spend(capacity, allowed, done), done, capacity, count);
  return true;
}

int32_t ZipDecode::Replay(void* self, void* buffer, uint32_t capacity, uint32_t* count) {
  auto* d = static_cast<ZipDecode*>(self);
  return d->ahead_.Replay(d->source_, d->read_, buffer, capacity, count);
}

int32_t ZipDecode::End() {
  strm_.reset();
  input_.reset();
  source_ = nullptr;
  read_ = nullptr;
  tried_ = checkpointed_ = ended_ = inPieces_ = false;
  ahead_.Reset();
  return CODEC_OK;
}

bool ZipDecode::SetSourceHooks(SourceTellHook tell, SourceSeekHook seek) {
  if (tell == nullptr || seek == nullptr) return false;
  tell_ = tell;
  seek_ = seek;
  return true;
}

CodecCheckpoint* ZipDecode::SaveCheckpoint() {
  if (!strm_ || tell_ == nullptr) return nullptr;
  // A checkpoint is a place in the source: no input may wait read ahead,
  // and no later call may inflate past it at once.
  if (ahead_.Pending() || ended_) return nullptr;
  checkpointed_ = true;
  int64_t position = 0;
  if (!tell_(source_, &position)) return nullptr;
  std::unique_ptr<ZipCheckpoint> cp(new (std::nothrow) ZipCheckpoint);
  if (!cp) return nullptr;
  cp->state.reset(new (std::nothrow) z_stream{});
  if (!cp->state) return nullptr;
  if (inflateCopy(cp->state.get(), strm_.get()) != Z_OK) {
    // Nothing was started in the copy; don't let the deleter end it.
    delete cp->state.release();
    return nullptr;
  }
  uint32_t pending = strm_->avail_in;
  if (pending > 0) {
    cp->pending.reset(new (std::nothrow) uint8_t[pending]);
    if (!cp->pending) return nullptr;
    std::memcpy(cp->pending.get(), strm_->next_in, pending);
  }
  cp->pendingLength = pending;
  cp->sourcePosition = position;
  cp->produced = budget_.Produced();
  return cp.release();
}

bool ZipDecode::RestoreCheckpoint(const CodecCheckpoint* checkpoint) {
  auto* cp = dynamic_cast<const ZipCheckpoint*>(checkpoint);
  if (cp == nullptr || !cp->state || seek_ == nullptr || !strm_) return false;
  if (cp->pendingLength > kInputBufferSize) return false;
  InflaterPtr fresh(new (std::nothrow) z_stream{});
  if (!fresh) return false;
  if (inflateCopy(fresh.get(), cp->state.get()) != Z_OK) {
    delete fresh.release();
    return false;
  }
  if (!seek_(source_, cp->sourcePosition)) return false;
  strm_ = std::move(fresh);
  if (cp->pendingLength > 0) std::memcpy(input_.get(), cp->pending.get(), cp->pendingLength);
  strm_->next_in = input_.get();
  strm_->avail_in = cp->pendingLength;
  budget_.Restore(cp->produced);
  return true;
}

void ZipDecode::FreeCheckpoint(CodecCheckpoint** slot) {
  if (slot == nullptr) return;
  delete *slot;
  *slot = nullptr;
}

}  // namespace flate

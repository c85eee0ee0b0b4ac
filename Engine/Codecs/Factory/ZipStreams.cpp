// Zip entry streams: one inflated whole at Open, and the chunked seekable
// form (also used for AES counter mode) that keeps decoder checkpoints and
// can be opened for its first bytes only.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Engine/Codecs/Factory/Header/Codec.h"
#include "Engine/Codecs/Factory/StreamsImpl.h"
#include "Engine/Kernel/Stream/Header/StreamSeek.h"

namespace codecstreams {
namespace {

// ---------------------------------------------------------------------------
// ZipStream: the whole entry in memory, served by a memory stream.

class ZipStream final : public CodecStreamBase {
 public:
  ZipStream(StreamPtr source, const CodecParams* params, uint32_t declaredSize)
      : CodecStreamBase(std::move(source), params), declared_(declaredSize) {
    state_ = source_ ? QV_STATE_READY : QV_STATE_FAILED;
  }
  ~ZipStream() override {
    if (IsOpen()) Close();
  }

  int32_t GetKind() override { return QV_STREAM_ZIPENTRY; }
  IQvStream* Clone() override {
    StreamPtr copy(source_ ? source_->Clone() : nullptr);
    auto* s = new (std::nothrow) ZipStream(std::move(copy), &params_, declared_);
    return s;
  }
  int32_t Reserved4() override { return 1; }
  int32_t Open(int32_t mode) override;
  int32_t Close() override;
  int32_t GetState() override { return state_; }
  int32_t GetImageInfo(CodecOutputInfo*) override { return 1; }
  int64_t Tell() override { return memory_ ? memory_->Tell() : -1; }
  int64_t GetSize() override { return declared_; }
  bool IsEOF() override { return memory_ ? memory_->IsEOF() : true; }
  int32_t Seek(int64_t offset, int32_t origin) override {
    return memory_ ? memory_->Seek(offset, origin) : QV_STREAM_NOTOPEN;
  }
  bool CanSeek() override { return true; }
  int32_t Rewind() override { return Seek(0, 0); }
  int32_t SkipByte() override { return Seek(1, 1); }
  int32_t Read(void* buffer, int64_t length, int64_t* count) override {
    if (buffer == nullptr || length < 0) return QV_STREAM_BADARG;
    if (count != nullptr) *count = 0;
    return memory_ ? memory_->Read(buffer, length, count) : QV_STREAM_NOTOPEN;
  }
  int32_t ReadByte() override { return memory_ ? memory_->ReadByte() : -1; }
  int32_t PeekByte() override { return memory_ ? memory_->PeekByte() : -1; }
  int32_t ReadAll(uint8_t** data, int64_t* length) override;
  int32_t Write(const void* data, int64_t length) override {
    return memory_ ? memory_->Write(data, length) : QV_STREAM_NOTWRITABLE;
  }
  int32_t WriteByte(uint8_t byte) override { return Write(&byte, 1); }
  int32_t Reserved22() override { return memory_ ? memory_->Reserved22() : QV_STREAM_UNSUPPORTED; }
  int32_t Reserved23() override { return memory_ ? memory_->Reserved23() : QV_STREAM_UNSUPPORTED; }

 private:
  void Release() {
    memory_.reset();
    std::free(buffer_);
    buffer_ = nullptr;
  }

  uint32_t declared_;
  uint8_t* buffer_ = nullptr;
  StreamPtr memory_;
};

int32_t ZipStream::Open(int32_t mode) {
  int32_t rc = OpenSource(mode, false);
  if (rc != QV_STREAM_OK) return rc;
  bool ok = DeclaredSizePlausible(source_.get(), declared_);
  // One spare byte keeps the memory stream's data pointer valid for empty
  // entries.
  if (ok) buffer_ = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(declared_) + 1, 1));
  ok = ok && buffer_ != nullptr;
  int32_t failure = CODEC_FAIL;
  if (ok) {
    std::unique_ptr<IQvDecode> decoder(CreateDecoder(CODEC_ZIP));
    ok = decoder && decoder->Init(source_.get(), StreamRead, &params_) == CODEC_OK;
    if (ok) {
      const int32_t rc = decoder->Process(buffer_, declared_, nullptr);
      ok = rc == CODEC_OK;
      // The decoded-output cap is told apart from a damaged entry.
      if (rc == CODEC_NOMEM) failure = QV_STREAM_NOMEM;
    }
    if (decoder) decoder->End();
  }
  if (ok) {
    memory_.reset(CreateMemoryStream(buffer_, declared_, declared_));
    ok = memory_ && memory_->Open(mode) == QV_STREAM_OK;
  }
  if (!ok) {
    Release();
    CloseSource();
    state_ = QV_STATE_FAILED;
    return failure;
  }
  return QV_STREAM_OK;
}

int32_t ZipStream::Close() {
  if (!IsOpen()) return CODEC_WRONGSTATE;
  CloseSource();
  if (memory_) memory_->Close();
  Release();
  state_ = QV_STATE_READY;
  return QV_STREAM_OK;
}

int32_t ZipStream::ReadAll(uint8_t** data, int64_t* length) {
  if (data == nullptr || length == nullptr) return QV_STREAM_BADARG;
  *data = nullptr;
  *length = 0;
  int32_t opened = QV_STREAM_OK;
  if (!IsOpen()) opened = Open(QV_STATE_READ);
  if (state_ != QV_STATE_READ && state_ != QV_STATE_READWRITE) {
    return opened == QV_STREAM_NOMEM ? opened : CODEC_FAIL;
  }
  auto* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(declared_) + 1));
  if (out == nullptr) return QV_STREAM_NOMEM;
  std::memcpy(out, buffer_, declared_);
  out[declared_] = 0;
  *data = out;
  *length = declared_;
  return Rewind();
}

// ---------------------------------------------------------------------------
// Chunked stream: at most two decoded chunks, and for large entries one
// decoder checkpoint per chunk boundary reached so far.

constexpr uint32_t kChunkSize = 4194304;
// Entries up to two chunks are decoded whole at Open.
constexpr uint32_t kSmallEntryLimit = 2 * kChunkSize;

struct DecodedChunk {
  uint32_t offset = 0;
  uint32_t length = 0;
  uint8_t* data = nullptr;  // malloc'ed, kChunkSize bytes for large entries
};

// The AES counter-mode stream (AesStreamEx) is this class with an AES
// decoder; it differs only in its stream kind.
class ZipStreamEx final : public CodecStreamBase {
 public:
  ZipStreamEx(int32_t type, StreamPtr source, const CodecParams* params, uint32_t declaredSize)
      : CodecStreamBase(std::move(source), params), type_(type), declared_(declaredSize) {
    state_ = source_ ? QV_STATE_READY : QV_STATE_FAILED;
  }
  ~ZipStreamEx() override { Release(); }

  int32_t GetKind() override {
    return type_ == CODEC_ZIP_CHUNKED ? QV_STREAM_ZIPENTRY : QV_STREAM_FILTER;
  }
  IQvStream* Clone() override {
    StreamPtr copy(source_ ? source_->Clone() : nullptr);
    return new (std::nothrow) ZipStreamEx(type_, std::move(copy), &params_, declared_);
  }
  int32_t Reserved4() override { return 1; }
  int32_t Open(int32_t mode) override;
  // For reading through the first `limit` bytes only, inflated in pieces as
  // far as reads reach; a read past them fails.
  int32_t OpenPrefix(uint32_t limit);
  int32_t Close() override;
  int32_t GetState() override { return state_; }
  int32_t GetImageInfo(CodecOutputInfo*) override { return 1; }
  int64_t Tell() override { return position_; }
  int64_t GetSize() override { return declared_; }
  bool IsEOF() override { return Tell() == GetSize(); }
  int32_t Seek(int64_t offset, int32_t origin) override;
  bool CanSeek() override { return true; }
  int32_t Rewind() override { return Seek(0, 0); }
  int32_t SkipByte() override { return Seek(1, 1); }
  int32_t Read(void* buffer, int64_t length, int64_t* count) override;
  int32_t ReadByte() override {
    uint8_t b = 0;
    return Read(&b, 1, nullptr) == QV_STREAM_OK ? b : -1;
  }
  int32_t PeekByte() override {
    int32_t b = ReadByte();
    if (b < 0 || Seek(-1, 1) != QV_STREAM_OK) return -1;
    return b;
  }
  int32_t ReadAll(uint8_t** data, int64_t* length) override;
  int32_t Write(const void*, int64_t) override { return 3; }
  int32_t WriteByte(uint8_t) override { return 3; }
  int32_t Reserved22() override { return 3; }
  int32_t Reserved23() override { return 3; }

 private:
  bool Large() const { return declared_ > kSmallEntryLimit; }
  // Frees checkpoints, decoder and chunks and closes the source.
  void Release();
  bool AppendCheckpoint();
  bool AppendChunk(uint32_t offset, uint32_t length, uint8_t* data);
  // The chunk holding offset p, decoding it again when needed; null when it
  // cannot be had.
  const DecodedChunk* FindChunk(uint32_t p);
  // Process a whole chunk into `data`; false on an error or a short chunk
  // that does not end the entry.
  bool DecodeChunk(uint32_t offset, uint8_t* data, uint32_t* length);
  // Inflates the prefix on to at least `end` bytes.
  bool FillPrefix(uint32_t end);

  int32_t type_;
  uint32_t declared_;
  int64_t position_ = 0;
  std::unique_ptr<IQvDecode> decoder_;
  ICodecCheckpoints* checkpointer_ = nullptr;  // the decoder's, when it has one
  // Checkpoint i holds the decoder state at decoded offset i * kChunkSize;
  // the array is sized at Open from the declared size.
  std::unique_ptr<CodecCheckpoint*[]> checkpoints_;
  uint32_t checkpointCapacity_ = 0;
  uint32_t checkpointCount_ = 0;
  DecodedChunk chunks_[2];  // oldest first
  uint32_t chunkCount_ = 0;
  // Why the last chunk could not be had: the output cap, or damage.
  int32_t chunkFailure_ = CODEC_FAIL;
  // Opened by OpenPrefix: the bytes inflated so far, at most prefixLimit_.
  bool prefixMode_ = false;
  uint32_t prefixLimit_ = 0;
  uint8_t* prefix_ = nullptr;
  uint32_t prefixLength_ = 0;
  uint32_t prefixCapacity_ = 0;
};

void ZipStreamEx::Release() {
  for (uint32_t i = 0; i < checkpointCount_; ++i) {
    if (checkpointer_ != nullptr) {
      checkpointer_->FreeCheckpoint(&checkpoints_[i]);
    } else {
      delete checkpoints_[i];
    }
  }
  checkpoints_.reset();
  checkpointCount_ = checkpointCapacity_ = 0;
  if (decoder_) decoder_->End();
  decoder_.reset();
  checkpointer_ = nullptr;
  for (uint32_t i = 0; i < chunkCount_; ++i) std::free(chunks_[i].data);
  chunkCount_ = 0;
  std::free(prefix_);
  prefix_ = nullptr;
  prefixLength_ = prefixCapacity_ = prefixLimit_ = 0;
  prefixMode_ = false;
  CloseSource();
}

bool ZipStreamEx::AppendCheckpoint() {
  if (checkpointer_ == nullptr || checkpointCount_ >= checkpointCapacity_) return false;
  CodecCheckpoint* cp = checkpointer_->SaveCheckpoint();
  if (cp == nullptr) return false;
  checkpoints_[checkpointCount_++] = cp;
  return true;
}

bool ZipStreamEx::AppendChunk(uint32_t offset, uint32_t length, uint8_t* data) {
  if (chunkCount_ >= 2) return false;
  chunks_[chunkCount_++] = DecodedChunk{offset, length, data};
  return true;
}

int32_t ZipStreamEx::Open(int32_t mode) {
  int32_t rc = OpenSource(mode, true);
  if (rc != QV_STREAM_OK) return rc;
  auto fail = [this](int32_t code) {
    Release();
    state_ = QV_STATE_FAILED;
    return code;
  };
  if (type_ == CODEC_ZIP_CHUNKED && !DeclaredSizePlausible(source_.get(), declared_)) {
    return fail(CODEC_FAIL);
  }
  decoder_.reset(CreateDecoder(type_));
  if (!decoder_) return fail(CODEC_NOMEM);
  rc = decoder_->Init(source_.get(), StreamRead, &params_);
  if (rc != CODEC_OK) return fail(rc);
  checkpointer_ = dynamic_cast<ICodecCheckpoints*>(decoder_.get());
  if (checkpointer_ != nullptr && !checkpointer_->SetSourceHooks(SourceTell, SourceSeek)) {
    checkpointer_ = nullptr;
  }
  if (Large()) {
    // One per chunk boundary up to and past the last chunk.
    checkpointCapacity_ = declared_ / kChunkSize + 2;
    checkpoints_.reset(new (std::nothrow) CodecCheckpoint*[checkpointCapacity_]());
    if (!checkpoints_ || checkpointer_ == nullptr) return fail(CODEC_NOMEM);
  }
  uint32_t s = 0;
  while (declared_ != 0 && chunkCount_ <= 1) {
    uint32_t left = declared_ - s;
    uint32_t request = std::min(kChunkSize, left);
    if (Large()) {
      if (!AppendCheckpoint()) return fail(CODEC_NOMEM);
      if (type_ == CODEC_ZIP_CHUNKED) request = kChunkSize;
    }
    auto* data = static_cast<uint8_t*>(std::calloc(request, 1));
    if (data == nullptr) return fail(CODEC_FAIL);
    uint32_t got = 0;
    rc = decoder_->Process(data, request, &got);
    if (rc != CODEC_OK || got == 0 || (got < kChunkSize && got < left)) {
      std::free(data);
      return fail(rc != CODEC_OK ? rc : CODEC_FAIL);
    }
    AppendChunk(s, got, data);
    if (got >= left) break;
    s += got;
  }
  if (Large()) {
    if (!AppendCheckpoint()) return fail(CODEC_NOMEM);
  } else {
    decoder_->End();
    decoder_.reset();
    checkpointer_ = nullptr;
    CloseSource();
  }
  position_ = 0;
  return QV_STREAM_OK;
}

int32_t ZipStreamEx::OpenPrefix(uint32_t limit) {
  if (type_ != CODEC_ZIP_CHUNKED || limit == 0) return Open(QV_STATE_READ);
  int32_t rc = OpenSource(QV_STATE_READ, true);
  if (rc != QV_STREAM_OK) return rc;
  auto fail = [this](int32_t code) {
    Release();
    state_ = QV_STATE_FAILED;
    return code;
  };
  if (!DeclaredSizePlausible(source_.get(), declared_)) return fail(CODEC_FAIL);
  decoder_.reset(CreateDecoder(type_));
  if (!decoder_) return fail(CODEC_NOMEM);
  // No whole pass: it would read all the input to inflate the first bytes.
  CodecParams params = params_;
  SetCodecParamFlag(params, PARAM_ZIP_IN_PIECES, true);
  rc = decoder_->Init(source_.get(), StreamRead, &params);
  if (rc != CODEC_OK) return fail(rc);
  prefixMode_ = true;
  prefixLimit_ = std::min(limit, declared_);
  position_ = 0;
  return QV_STREAM_OK;
}

bool ZipStreamEx::FillPrefix(uint32_t end) {
  // Small first pieces (most headers sit in the first kilobytes), then
  // doubling, so that a far header costs few calls.
  constexpr uint32_t kFirstPiece = 16384;
  while (prefixLength_ < end) {
    if (!decoder_) return false;
    const uint32_t want =
        std::min(prefixLimit_, std::max({end, 2 * prefixLength_, kFirstPiece}));
    if (want > prefixCapacity_) {
      auto* grown = static_cast<uint8_t*>(std::realloc(prefix_, want));
      if (grown == nullptr) {
        chunkFailure_ = QV_STREAM_NOMEM;
        return false;
      }
      prefix_ = grown;
      prefixCapacity_ = want;
    }
    uint32_t got = 0;
    const int32_t rc = decoder_->Process(prefix_ + prefixLength_, want - prefixLength_, &got);
    if (rc != CODEC_OK) {
      chunkFailure_ = rc == CODEC_NOMEM ? QV_STREAM_NOMEM : QV_STREAM_FAIL;
      return false;
    }
    // Short of what was asked: the data ended before its declared size.
    if (got < want - prefixLength_ && prefixLength_ + got < end) return false;
    prefixLength_ += got;
  }
  return true;
}

int32_t ZipStreamEx::Close() {
  if (!IsOpen()) return CODEC_WRONGSTATE;
  Release();
  state_ = QV_STATE_READY;
  return QV_STREAM_OK;
}

int32_t ZipStreamEx::Seek(int64_t offset, int32_t origin) {
  if (!IsOpen()) return QV_STREAM_NOTOPEN;
  int64_t target = 0;
  const int32_t rc = qv_stream::ResolveSeek(offset, origin, position_, declared_, &target);
  if (rc == QV_STREAM_OK) position_ = target;
  return rc;
}

bool ZipStreamEx::DecodeChunk(uint32_t offset, uint8_t* data, uint32_t* length) {
  uint32_t got = 0;
  const int32_t rc = decoder_->Process(data, kChunkSize, &got);
  if (rc != CODEC_OK) {
    chunkFailure_ = rc == CODEC_NOMEM ? QV_STREAM_NOMEM : QV_STREAM_FAIL;
    return false;
  }
  // Only the chunk that ends the entry may be short.
  if (got < kChunkSize && static_cast<uint64_t>(offset) + got < declared_) return false;
  *length = got;
  return true;
}

const DecodedChunk* ZipStreamEx::FindChunk(uint32_t p) {
  for (uint32_t i = 0; i < chunkCount_; ++i) {
    const DecodedChunk& c = chunks_[i];
    if (c.offset <= p && p - c.offset < c.length) return &c;
  }
  if (!Large() || !decoder_ || checkpointCount_ == 0) return nullptr;

  // Reuse the oldest chunk's buffer; with a free slot (a rebuild failed
  // before) take a fresh one so that the chunk still held stays readable.
  uint8_t* data = nullptr;
  if (chunkCount_ == 2) {
    data = chunks_[0].data;
    chunks_[0] = chunks_[1];
    chunkCount_ = 1;
  } else {
    data = static_cast<uint8_t*>(std::malloc(kChunkSize));
    if (data == nullptr) return nullptr;
  }
  uint32_t k = p / kChunkSize;
  uint32_t offset = k * kChunkSize;
  bool ok = true;
  if (k < checkpointCount_) {
    ok = checkpointer_->RestoreCheckpoint(checkpoints_[k]);
  } else {
    ok = checkpointer_->RestoreCheckpoint(checkpoints_[checkpointCount_ - 1]);
    while (ok && k >= checkpointCount_) {
      uint32_t got = 0;
      const int32_t rc = decoder_->Process(data, kChunkSize, &got);
      if (rc == CODEC_NOMEM) chunkFailure_ = QV_STREAM_NOMEM;
      ok = rc == CODEC_OK && got == kChunkSize && AppendCheckpoint();
    }
  }
  uint32_t length = 0;
  ok = ok && DecodeChunk(offset, data, &length);
  if (ok && k + 1 == checkpointCount_) {
    // Not fatal: without it the next chunk is reached from checkpoint k.
    AppendCheckpoint();
  }
  if (!ok || !AppendChunk(offset, length, data)) {
    std::free(data);
    return nullptr;
  }
  return &chunks_[chunkCount_ - 1];
}

int32_t ZipStreamEx::Read(void* buffer, int64_t length, int64_t* count) {
  if (buffer == nullptr || length < 0) return QV_STREAM_BADARG;
  if (count != nullptr) *count = 0;
  int64_t left = static_cast<int64_t>(declared_) - position_;
  int64_t amount = std::min(length, left);
  if (amount <= 0) return CODEC_FAIL;
  auto* out = static_cast<uint8_t*>(buffer);
  if (prefixMode_) {
    const int64_t end = position_ + amount;
    if (end > prefixLimit_) return CODEC_FAIL;
    chunkFailure_ = CODEC_FAIL;
    if (!FillPrefix(static_cast<uint32_t>(end))) return chunkFailure_;
    std::memcpy(out, prefix_ + position_, static_cast<size_t>(amount));
    position_ = end;
    if (count != nullptr) *count = amount;
    return QV_STREAM_OK;
  }
  int64_t done = 0;
  while (done < amount) {
    auto p = static_cast<uint32_t>(position_ + done);
    chunkFailure_ = CODEC_FAIL;
    const DecodedChunk* c = FindChunk(p);
    if (c == nullptr) return chunkFailure_;
    int64_t n = std::min<int64_t>(c->length - (p - c->offset), amount - done);
    std::memcpy(out + done, c->data + (p - c->offset), static_cast<size_t>(n));
    done += n;
  }
  position_ += amount;
  if (count != nullptr) *count = amount;
  return QV_STREAM_OK;
}

int32_t ZipStreamEx::ReadAll(uint8_t** data, int64_t* length) {
  if (data == nullptr || length == nullptr) return QV_STREAM_BADARG;
  *data = nullptr;
  *length = 0;
  int32_t opened = QV_STREAM_OK;
  if (!IsOpen()) opened = Open(QV_STATE_READ);
  if (state_ != QV_STATE_READ && state_ != QV_STATE_READWRITE) {
    return opened == QV_STREAM_NOMEM ? opened : CODEC_FAIL;
  }
  auto* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(declared_) + 1));
  if (out == nullptr) return QV_STREAM_NOMEM;
  int32_t rc = Rewind();
  if (rc == QV_STREAM_OK && declared_ != 0) rc = Read(out, declared_, nullptr);
  if (rc != QV_STREAM_OK) {
    std::free(out);
    Rewind();
    return rc;
  }
  out[declared_] = 0;
  *data = out;
  *length = declared_;
  return Rewind();
}

}  // namespace

IQvStream* NewZipStream(StreamPtr source, const CodecParams* params, uint32_t declaredSize) {
  return new (std::nothrow) ZipStream(std::move(source), params, declaredSize);
}

IQvStream* NewZipStreamEx(int32_t type, StreamPtr source, const CodecParams* params,
                          uint32_t declaredSize) {
  return new (std::nothrow) ZipStreamEx(type, std::move(source), params, declaredSize);
}

}  // namespace codecstreams

int32_t OpenStreamPrefix(IQvStream* stream, uint32_t limit) {
  if (stream == nullptr) return QV_STREAM_BADARG;
  if (auto* zip = dynamic_cast<codecstreams::ZipStreamEx*>(stream)) return zip->OpenPrefix(limit);
  return stream->Open(QV_STATE_READ);
}

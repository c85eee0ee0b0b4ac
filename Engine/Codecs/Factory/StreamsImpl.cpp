#include "Engine/Codecs/Factory/StreamsImpl.h"

#include <cstring>

namespace codecstreams {

bool DeclaredSizePlausible(IQvStream* source, uint64_t declaredSize) {
  int64_t packed = source->GetSize();
  if (packed < 0) return true;  // unknown: the decoder finds out
  return declaredSize <= static_cast<uint64_t>(packed) * kMaxDeflateRatio + kDeflateSlack;
}

CodecStreamBase::CodecStreamBase(StreamPtr source, const CodecParams* params)
    : source_(std::move(source)) {
  if (params != nullptr) std::memcpy(&params_, params, sizeof(params_));
}

int32_t CodecStreamBase::OpenSource(int32_t mode, bool checkRewind) {
  if (mode < QV_STATE_READ) return QV_STREAM_BADMODE;
  if (state_ < QV_STATE_READY) return QV_STREAM_OPENFAILED;
  if (state_ > QV_STATE_READY) return QV_STREAM_ALREADYOPEN;
  if (source_->GetState() == QV_STATE_READY) source_->Open(mode);
  if (source_->GetState() != mode) {
    state_ = QV_STATE_FAILED;
    return QV_STREAM_OPENFAILED;
  }
  int32_t rc = source_->Rewind();
  if (checkRewind && rc != QV_STREAM_OK) {
    CloseSource();
    state_ = QV_STATE_FAILED;
    return rc;
  }
  state_ = mode;
  return QV_STREAM_OK;
}

void CodecStreamBase::CloseSource() {
  if (source_ && source_->GetState() >= QV_STATE_READ) source_->Close();
}

IQvStream* Keep(IQvStream* stream) {
  if (stream == nullptr) return nullptr;
  if (stream->GetState() > QV_STATE_FAILED) return stream;
  delete stream;
  return nullptr;
}

}  // namespace codecstreams

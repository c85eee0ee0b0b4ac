// zlib-wrapped deflate (the PDF Flate filter) with the PDF predictors.
#include <algorithm>
#include <cstring>
#include <new>

#include "Engine/Codecs/Flate/FlateImpl.h"

namespace flate {

int32_t FlateDecode::Init(void* source, CodecReadProc read, const CodecParams* params) {
  if (strm_) return CODEC_WRONGSTATE;
  if (source == nullptr || read == nullptr || params == nullptr) return CODEC_BADARG;
  predictor_ = PredictorParamsFrom(*params);
  // Predictor values other than 2 and 10-15 mean none, as 1 does.
  if (!PredictorIsUsed(predictor_.predictor)) predictor_.predictor = 1;
  rowLength_ = 0;
  if (predictor_.predictor != 1) {
    rowLength_ = PredictorRowLength(predictor_);
    if (rowLength_ == 0) return CODEC_BADARG;
  }
  rowValid_ = rowLength_;
  rowPosition_ = rowLength_;
  rowsEnded_ = false;

  input_.reset(new (std::nothrow) uint8_t[kInputBufferSize]);
  bool ok = static_cast<bool>(input_);
  if (ok && predictor_.predictor != 1) {
    ok = AllocatePredictorRows(predictor_, rowLength_, &current_, &previous_);
  }
  int32_t rc = ok ? CODEC_OK : CODEC_NOMEM;
  if (ok) strm_ = NewInflater(15, &rc);
  if (!strm_) {
    End();
    return rc;
  }
  source_ = source;
  read_ = read;
  budget_.Reset();
  return CODEC_OK;
}

int32_t FlateDecode::GetOutputSize(uint32_t, void* out) {
  if (!strm_ || out == nullptr) return CODEC_BADARG;
  static_cast<CodecOutputInfo*>(out)->size = 0;
  return CODEC_OK;
}

bool FlateDecode::NextRow() {
  if (rowsEnded_) return false;
  if (previous_) std::swap(current_, previous_);
  uint32_t room = 0;
  int32_t rc =
      InflateInto(strm_.get(), input_.get(), source_, read_, current_.get(), rowLength_, &room);
  if (rc != CODEC_OK || room != 0 ||
      UndoPredictor(predictor_, current_.get(), previous_.get(), rowLength_) != CODEC_OK) {
    rowsEnded_ = true;
    rowValid_ = 0;
    rowPosition_ = 0;
    return false;
  }
  rowValid_ = rowLength_;
  rowPosition_ = PredictorIsPng(predictor_.predictor) ? 1 : 0;
  return true;
}

int32_t FlateDecode::Process(void* buffer, uint32_t capacity, uint32_t* count) {
  if (!strm_) return CODEC_WRONGSTATE;
  if (buffer == nullptr) return CODEC_BADARG;
  if (count != nullptr) *count = 0;
  if (capacity == 0) return CODEC_OK;
  auto* out = static_cast<uint8_t*>(buffer);

  if (predictor_.predictor == 1) {
    return InflateProcess(strm_.get(), input_.get(), source_, read_, &budget_, out, capacity,
                          count);
  }

  uint32_t allowed = budget_.Allow(capacity);
  uint32_t done = 0;
  for (;;) {
    uint32_t n = std::min(rowValid_ - rowPosition_, allowed - done);
    std::memcpy(out + done, current_.get() + rowPosition_, n);
    rowPosition_ += n;
    done += n;
    if (done == allowed || !NextRow()) break;
  }
  return ProcessResult(budget_.Spend(capacity, allowed, done), done, capacity, count);
}

int32_t FlateDecode::End() {
  strm_.reset();
  input_.reset();
  current_.reset();
  previous_.reset();
  source_ = nullptr;
  read_ = nullptr;
  rowLength_ = rowValid_ = rowPosition_ = 0;
  rowsEnded_ = false;
  return CODEC_OK;
}

}  // namespace flate

IQvEncode* CreateFlateEncoder(int32_t type) {
  if (type == CODEC_ZIP) return new (std::nothrow) flate::ZipEncode;
  return nullptr;
}

IQvDecode* CreateFlateDecoder(int32_t type) {
  switch (type) {
    case CODEC_ZIP:
    case CODEC_ZIP_CHUNKED:
      return new (std::nothrow) flate::ZipDecode;
    case CODEC_FLATE:
      return new (std::nothrow) flate::FlateDecode;
    default:
      return nullptr;
  }
}

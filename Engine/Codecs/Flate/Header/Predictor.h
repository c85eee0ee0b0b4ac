// PDF predictors (TIFF 2 and PNG 10-15) undone row by row; shared by the
// Flate and LZW decoders.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Engine/Codecs/Base/Header/CodecBase.h"

struct PredictorParams {
  int32_t predictor = 1;
  int32_t colors = 1;
  int32_t bitsPerComponent = 8;
  int32_t columns = 1;
};

// Predictor fields of a Flate or LZW parameter block.
PredictorParams PredictorParamsFrom(const CodecParams& params);

// True for the predictors that are undone: 2 and 10-15.
bool PredictorIsUsed(int32_t predictor);
bool PredictorIsPng(int32_t predictor);

// Longest row accepted; hostile Columns/Colors values would otherwise ask for
// huge row buffers.
inline constexpr uint32_t kMaxPredictorRow = 1u << 24;

// Bytes of one encoded row, including the PNG tag byte; 0 when the values
// give no row or one longer than kMaxPredictorRow.
uint32_t PredictorRowLength(const PredictorParams& params);
// Allocates zeroed row buffers of `rowLength` bytes: `current`, and
// `previous` too unless the predictor is TIFF (2), which needs no row above.
// False when memory ran out.
bool AllocatePredictorRows(const PredictorParams& params, uint32_t rowLength,
                           std::unique_ptr<uint8_t[]>* current,
                           std::unique_ptr<uint8_t[]>* previous);
// (Colors * BitsPerComponent + 7) / 8, at least 1.
uint32_t PredictorBytesPerPixel(const PredictorParams& params);

// Undoes the predictor in place on `row`; `previous` is the previous decoded
// row (all zero for the first; may be null for TIFF). 0 on success, 1 for an
// unusable predictor, sample width or PNG tag.
int32_t UndoPredictor(const PredictorParams& params, uint8_t* row, const uint8_t* previous,
                      uint32_t rowLength);

// The rows of a predicted stream between a decoder and its caller: each row
// is decoded whole, its predictor undone, and its bytes handed out in order
// (without the PNG tag byte). A bad or short row ends the output for good.
class PredictorRows {
 public:
  // Takes the predictor fields of params; values other than 2 and 10-15 mean
  // none, as 1 does. False when a used predictor's values give no row.
  bool Configure(const CodecParams& params);
  bool Used() const { return params_.predictor != 1; }
  // The row buffers; true without a predictor, false when memory ran out.
  bool Allocate();
  // Frees the buffers and forgets the rows.
  void Clear();

  // Fills out with up to room bytes of rows; decodeRow(row, length) decodes
  // the next encoded row and answers whether it gave all length bytes. The
  // count written: short of room when the rows have ended.
  template <class DecodeRow>
  uint32_t Read(uint8_t* out, uint32_t room, DecodeRow decodeRow) {
    uint32_t done = 0;
    for (;;) {
      uint32_t n = std::min(valid_ - position_, room - done);
      std::memcpy(out + done, current_.get() + position_, n);
      position_ += n;
      done += n;
      if (done == room || !NextRow(decodeRow)) break;
    }
    return done;
  }

 private:
  template <class DecodeRow>
  bool NextRow(DecodeRow& decodeRow) {
    if (ended_) return false;
    if (previous_) std::swap(current_, previous_);
    if (!decodeRow(current_.get(), length_) ||
        UndoPredictor(params_, current_.get(), previous_.get(), length_) != CODEC_OK) {
      ended_ = true;
      valid_ = position_ = 0;
      return false;
    }
    valid_ = length_;
    position_ = PredictorIsPng(params_.predictor) ? 1 : 0;
    return true;
  }

  PredictorParams params_;
  uint32_t length_ = 0;
  std::unique_ptr<uint8_t[]> current_, previous_;
  uint32_t valid_ = 0, position_ = 0;
  bool ended_ = false;
};

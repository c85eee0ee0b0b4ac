// PDF predictors (TIFF 2 and PNG 10-15) undone row by row; shared by the
// Flate and LZW decoders.
#pragma once

#include <cstdint>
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

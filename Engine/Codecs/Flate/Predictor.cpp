#include "Engine/Codecs/Flate/Header/Predictor.h"

#include <cstdlib>
#include <new>

PredictorParams PredictorParamsFrom(const CodecParams& params) {
  PredictorParams p;
  p.predictor = CodecParamInt(params, PARAM_PREDICTOR);
  p.colors = CodecParamInt(params, PARAM_COLORS);
  p.bitsPerComponent = CodecParamInt(params, PARAM_BITS_PER_COMPONENT);
  p.columns = CodecParamInt(params, PARAM_COLUMNS);
  return p;
}

bool PredictorIsPng(int32_t predictor) { return predictor >= 10 && predictor <= 15; }
bool PredictorIsUsed(int32_t predictor) { return predictor == 2 || PredictorIsPng(predictor); }

uint32_t PredictorRowLength(const PredictorParams& p) {
  if (p.colors <= 0 || p.bitsPerComponent <= 0 || p.columns <= 0) return 0;
  // Colors and bits are small in practice; bound them before multiplying so
  // that the 64-bit product cannot overflow.
  if (p.colors > 4096 || p.bitsPerComponent > 64) return 0;
  uint64_t bits = static_cast<uint64_t>(p.colors) * static_cast<uint64_t>(p.bitsPerComponent) *
                  static_cast<uint64_t>(p.columns);
  uint64_t bytes = (bits + 7) / 8 + (PredictorIsPng(p.predictor) ? 1 : 0);
  if (bytes > kMaxPredictorRow) return 0;
  return static_cast<uint32_t>(bytes);
}

bool AllocatePredictorRows(const PredictorParams& params, uint32_t rowLength,
                           std::unique_ptr<uint8_t[]>* current,
                           std::unique_ptr<uint8_t[]>* previous) {
  current->reset(new (std::nothrow) uint8_t[rowLength]());
  if (!*current) return false;
  if (params.predictor == 2) return true;
  previous->reset(new (std::nothrow) uint8_t[rowLength]());
  return static_cast<bool>(*previous);
}

uint32_t PredictorBytesPerPixel(const PredictorParams& p) {
  int64_t bits = static_cast<int64_t>(p.colors) * p.bitsPerComponent;
  int64_t bpp = (bits + 7) / 8;
  if (bpp < 1) return 1;
  if (bpp > static_cast<int64_t>(kMaxPredictorRow)) return kMaxPredictorRow;
  return static_cast<uint32_t>(bpp);
}

namespace {

// PNG filter type 4 (Paeth).
uint8_t Paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a);
  int pb = std::abs(p - b);
  int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  if (pb <= pc) return static_cast<uint8_t>(b);
  return static_cast<uint8_t>(c);
}

int32_t UndoTiff(const PredictorParams& p, uint8_t* row, uint32_t len, uint32_t bpp) {
  if (p.bitsPerComponent == 8) {
    for (uint32_t i = bpp; i < len; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
    return 0;
  }
  if (p.bitsPerComponent == 16) {
    // Big-endian samples; bpp is a multiple of 2 here.
    for (uint32_t i = bpp; i + 1 < len; i += 2) {
      unsigned cur = (row[i] << 8) | row[i + 1];
      unsigned left = (row[i - bpp] << 8) | row[i - bpp + 1];
      unsigned v = (cur + left) & 0xFFFF;
      row[i] = static_cast<uint8_t>(v >> 8);
      row[i + 1] = static_cast<uint8_t>(v);
    }
    return 0;
  }
  return 1;
}

int32_t UndoPng(uint8_t* row, const uint8_t* prev, uint32_t len, uint32_t bpp) {
  if (len == 0) return 1;
  uint8_t tag = row[0];
  if (tag > 4) return 1;
  if (tag == 0) return 0;  // stored rows, common in bulk image data
  for (uint32_t i = 1; i < len; ++i) {
    int left = i > bpp ? row[i - bpp] : 0;
    int up = prev != nullptr ? prev[i] : 0;
    int upLeft = (prev != nullptr && i > bpp) ? prev[i - bpp] : 0;
    int add = 0;
    switch (tag) {
      case 0:
        add = 0;
        break;
      case 1:
        add = left;
        break;
      case 2:
        add = up;
        break;
      case 3:
        add = (left + up) / 2;
        break;
      default:
        add = Paeth(left, up, upLeft);
        break;
    }
    row[i] = static_cast<uint8_t>(row[i] + add);
  }
  return 0;
}

}  // namespace

int32_t UndoPredictor(const PredictorParams& p, uint8_t* row, const uint8_t* previous,
                      uint32_t rowLength) {
  if (row == nullptr) return CODEC_BADARG;
  uint32_t bpp = PredictorBytesPerPixel(p);
  if (p.predictor == 1) return CODEC_FAIL;
  if (p.predictor == 2) return UndoTiff(p, row, rowLength, bpp);
  return UndoPng(row, previous, rowLength, bpp);
}

bool PredictorRows::Configure(const CodecParams& params) {
  params_ = PredictorParamsFrom(params);
  if (!PredictorIsUsed(params_.predictor)) params_.predictor = 1;
  length_ = Used() ? PredictorRowLength(params_) : 0;
  valid_ = position_ = length_;
  ended_ = false;
  return !Used() || length_ != 0;
}

bool PredictorRows::Allocate() {
  return !Used() || AllocatePredictorRows(params_, length_, &current_, &previous_);
}

void PredictorRows::Clear() {
  current_.reset();
  previous_.reset();
  length_ = valid_ = position_ = 0;
  ended_ = false;
}

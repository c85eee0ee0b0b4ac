// PDF LZWDecode (PDF 32000-1 7.4.4) with EarlyChange and the Flate predictors.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "Engine/Codecs/Filters/FilterLimits.h"
#include "Engine/Codecs/Flate/Header/Predictor.h"

namespace filters {
namespace {

constexpr uint32_t kInputSize = 8192;
constexpr int32_t kTableSize = 4096;  // codes are at most 12 bits
constexpr uint32_t kStackSize = 4096;
constexpr int32_t kClearCode = 256;
constexpr int32_t kEndCode = 257;
constexpr int32_t kFirstEntry = 258;

struct LzwEntry {
  uint16_t prefix;
  uint8_t last;
};

class LzwDecode final : public IQvDecode {
 public:
  ~LzwDecode() override { End(); }
  int32_t Init(void* source, CodecReadProc read, const CodecParams* params) override;
  int32_t GetOutputSize(uint32_t inputSize, void* out) override;
  int32_t Process(void* buffer, uint32_t capacity, uint32_t* count) override;
  int32_t End() override;

 private:
  int32_t ReadCode();
  uint32_t Decode(uint8_t* out, uint32_t room);

  bool initialised_ = false;
  void* source_ = nullptr;
  CodecReadProc read_ = nullptr;
  PredictorRows rows_;
  int32_t earlyChange_ = 1;
  bool dataEnded_ = false;

  std::unique_ptr<uint8_t[]> input_;
  uint32_t inPos_ = 0, inLeft_ = 0;
  int bitPos_ = 0;
  int width_ = 9;
  std::unique_ptr<LzwEntry[]> table_;
  int32_t next_ = 0;
  int32_t previousCode_ = -1;
  std::unique_ptr<uint8_t[]> stack_;
  uint32_t stackPos_ = kStackSize;
  DecodedBudget budget_;
};

int32_t LzwDecode::Init(void* source, CodecReadProc read, const CodecParams* params) {
  if (initialised_) return CODEC_WRONGSTATE;
  if (source == nullptr || read == nullptr || params == nullptr) return CODEC_BADARG;
  earlyChange_ = CodecParamInt(*params, PARAM_EARLY_CHANGE);
  if (!rows_.Configure(*params)) return CODEC_BADARG;
  input_.reset(new (std::nothrow) uint8_t[kInputSize]());
  table_.reset(new (std::nothrow) LzwEntry[kTableSize]());
  stack_.reset(new (std::nothrow) uint8_t[kStackSize]());
  bool ok = input_ && table_ && stack_ && rows_.Allocate();
  if (!ok) {
    End();
    return CODEC_NOMEM;
  }
  source_ = source;
  read_ = read;
  inPos_ = inLeft_ = 0;
  bitPos_ = 0;
  width_ = 9;
  next_ = 0;
  // No table until the first clear-table code, so any other first code ends
  // the data.
  previousCode_ = -1;
  stackPos_ = kStackSize;
  dataEnded_ = false;
  budget_.Reset();
  initialised_ = true;
  return CODEC_OK;
}

int32_t LzwDecode::GetOutputSize(uint32_t, void* out) {
  if (!initialised_ || out == nullptr) return CODEC_BADARG;
  static_cast<uint32_t*>(out)[0] = 0;
  return CODEC_OK;
}

int32_t LzwDecode::ReadCode() {
  // EarlyChange comes from the file; the 64-bit difference cannot overflow.
  if (width_ <= 11 && static_cast<uint16_t>(next_) ==
                          static_cast<uint16_t>((int64_t{1} << width_) - int64_t{earlyChange_})) {
    ++width_;
  }
  int32_t code = 0;
  for (int need = width_; need > 0;) {
    if (inLeft_ == 0) {
      uint32_t n = 0;
      if (read_(source_, input_.get(), kInputSize, &n) != 0 || n == 0) return -1;
      inPos_ = 0;
      inLeft_ = std::min(n, kInputSize);
      bitPos_ = 0;
    }
    int avail = 8 - bitPos_;
    int take = std::min(avail, need);
    int bits = (input_[inPos_] >> (avail - take)) & ((1 << take) - 1);
    code = (code << take) | bits;
    need -= take;
    bitPos_ += take;
    if (bitPos_ == 8) {
      bitPos_ = 0;
      ++inPos_;
      --inLeft_;
    }
  }
  return code;
}

uint32_t LzwDecode::Decode(uint8_t* out, uint32_t room) {
  uint32_t done = 0;
  while (done < room) {
    if (stackPos_ < kStackSize) {
      uint32_t n = std::min(room - done, kStackSize - stackPos_);
      std::memcpy(out + done, stack_.get() + stackPos_, n);
      stackPos_ += n;
      done += n;
      continue;
    }
    // The end code, a bad code or the end of input ends the data for good:
    // bytes after them are not LZW output.
    if (dataEnded_) break;
    int32_t code = ReadCode();
    if (code == kClearCode) {
      next_ = kFirstEntry;
      width_ = 9;
      stackPos_ = kStackSize;
      previousCode_ = -1;
      continue;
    }
    bool repeat = code == next_;  // the KwKwK case
    if (code == kEndCode || code < 0 || code > next_ || (repeat && previousCode_ < 0)) {
      dataEnded_ = true;
      break;
    }
    uint32_t pos = repeat ? kStackSize - 1 : kStackSize;
    int32_t c = repeat ? previousCode_ : code;
    while (c >= kFirstEntry && pos > 1) {
      stack_[--pos] = table_[c].last;
      c = table_[c].prefix;
    }
    if (c >= kFirstEntry) {  // cannot happen: prefixes always point lower
      dataEnded_ = true;
      break;
    }
    stack_[--pos] = static_cast<uint8_t>(c);
    uint8_t first = static_cast<uint8_t>(c);
    if (repeat) stack_[kStackSize - 1] = first;
    stackPos_ = pos;
    // The table stops growing when full; a stream that goes on without a
    // clear-table code keeps using the codes it has.
    if (previousCode_ >= 0 && next_ < kTableSize) {
      table_[next_].prefix = static_cast<uint16_t>(previousCode_);
      table_[next_].last = first;
      ++next_;
    }
    previousCode_ = code;
  }
  return done;
}

int32_t LzwDecode::Process(void* buffer, uint32_t capacity, uint32_t* count) {
  if (!initialised_) return CODEC_WRONGSTATE;
  if (buffer == nullptr) return CODEC_BADARG;
  if (count != nullptr) *count = 0;
  if (capacity == 0) return CODEC_OK;
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t allowed = budget_.Allow(capacity);
  uint32_t done = 0;
  if (!rows_.Used()) {
    done = Decode(out, allowed);
  } else {
    done = rows_.Read(out, allowed, [this](uint8_t* row, uint32_t length) {
      return Decode(row, length) == length;
    });
  }
  return ProcessResult(budget_.Spend(capacity, allowed, done), done, capacity, count);
}

int32_t LzwDecode::End() {
  initialised_ = false;
  input_.reset();
  table_.reset();
  stack_.reset();
  rows_.Clear();
  source_ = nullptr;
  read_ = nullptr;
  return CODEC_OK;
}

}  // namespace

IQvDecode* NewLzwDecode() { return new (std::nothrow) LzwDecode; }

}  // namespace filters

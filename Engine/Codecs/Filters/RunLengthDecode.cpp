// PDF RunLengthDecode (PDF 32000-1 7.4.5).
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "Engine/Codecs/Filters/FilterLimits.h"

namespace filters {
namespace {

constexpr uint32_t kInputSize = 8192;

class RunLengthDecode final : public IQvDecode {
 public:
  ~RunLengthDecode() override { End(); }
  int32_t Init(void* source, CodecReadProc read, const CodecParams* params) override;
  int32_t GetOutputSize(uint32_t inputSize, void* out) override;
  int32_t Process(void* buffer, uint32_t capacity, uint32_t* count) override;
  int32_t End() override;

 private:
  bool Fill();
  int ReadByte();

  bool initialised_ = false;
  void* source_ = nullptr;
  CodecReadProc read_ = nullptr;
  std::unique_ptr<uint8_t[]> input_;
  uint32_t inPos_ = 0, inLeft_ = 0;
  uint32_t runLeft_ = 0;
  bool literal_ = false;
  int repeated_ = -1;
  DecodedBudget budget_;
};

int32_t RunLengthDecode::Init(void* source, CodecReadProc read, const CodecParams*) {
  if (initialised_) return CODEC_WRONGSTATE;
  if (source == nullptr || read == nullptr) return CODEC_BADARG;
  input_.reset(new (std::nothrow) uint8_t[kInputSize]);
  if (!input_) return CODEC_NOMEM;
  source_ = source;
  read_ = read;
  inPos_ = inLeft_ = runLeft_ = 0;
  literal_ = false;
  repeated_ = -1;
  budget_.Reset();
  initialised_ = true;
  return CODEC_OK;
}

int32_t RunLengthDecode::GetOutputSize(uint32_t inputSize, void* out) {
  if (!initialised_ || out == nullptr) return CODEC_BADARG;
  static_cast<uint32_t*>(out)[0] = SaturatedSize(uint64_t{inputSize} * 64);
  return CODEC_OK;
}

bool RunLengthDecode::Fill() {
  uint32_t n = 0;
  if (read_(source_, input_.get(), kInputSize, &n) != 0 || n == 0) return false;
  inPos_ = 0;
  inLeft_ = std::min(n, kInputSize);
  return true;
}

int RunLengthDecode::ReadByte() {
  if (inLeft_ == 0 && !Fill()) return -1;
  --inLeft_;
  return input_[inPos_++];
}

int32_t RunLengthDecode::Process(void* buffer, uint32_t capacity, uint32_t* count) {
  if (!initialised_) return CODEC_WRONGSTATE;
  if (buffer == nullptr) return CODEC_BADARG;
  if (count != nullptr) *count = 0;
  if (capacity == 0) return CODEC_OK;
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t allowed = budget_.Allow(capacity);
  uint32_t done = 0;
  bool ended = false;
  while (done < allowed) {
    if (runLeft_ > 0 && literal_) {
      if (inLeft_ == 0 && !Fill()) {
        ended = true;
        break;
      }
      uint32_t n = std::min({allowed - done, runLeft_, inLeft_});
      std::memcpy(out + done, input_.get() + inPos_, n);
      inPos_ += n;
      inLeft_ -= n;
      runLeft_ -= n;
      done += n;
    } else if (runLeft_ > 0) {
      uint32_t n = std::min(allowed - done, runLeft_);
      std::memset(out + done, repeated_, n);
      runLeft_ -= n;
      done += n;
    } else {
      int length = ReadByte();
      if (length < 0 || length == 128) {
        ended = true;
        break;
      }
      if (length < 128) {
        literal_ = true;
        runLeft_ = static_cast<uint32_t>(length) + 1;
      } else {
        repeated_ = ReadByte();
        if (repeated_ < 0) {
          ended = true;
          break;
        }
        literal_ = false;
        runLeft_ = 257u - static_cast<uint32_t>(length);
      }
    }
  }
  bool capped = budget_.Spend(capacity, allowed, done);
  if (ended) End();  // the data is over; a later Process returns 7
  return ProcessResult(capped, done, capacity, count);
}

int32_t RunLengthDecode::End() {
  initialised_ = false;
  input_.reset();
  source_ = nullptr;
  read_ = nullptr;
  inPos_ = inLeft_ = runLeft_ = 0;
  return CODEC_OK;
}

}  // namespace

IQvDecode* NewRunLengthDecode() { return new (std::nothrow) RunLengthDecode; }

}  // namespace filters

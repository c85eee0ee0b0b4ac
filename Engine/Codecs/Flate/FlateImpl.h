// The deflate codecs (private to this module; reached through the factory).
#pragma once

#include <memory>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Codecs/Flate/Header/Predictor.h"
#include "Engine/Codecs/Flate/Inflater.h"

namespace flate {

class ZipDecode final : public IQvDecode, public ICodecCheckpoints {
 public:
  ~ZipDecode() override { End(); }
  int32_t Init(void* source, CodecReadProc read, const CodecParams* params) override;
  int32_t GetOutputSize(uint32_t inputSize, void* out) override;
  int32_t Process(void* buffer, uint32_t capacity, uint32_t* count) override;
  int32_t End() override;

  bool SetSourceHooks(SourceTellHook tell, SourceSeekHook seek) override;
  CodecCheckpoint* SaveCheckpoint() override;
  bool RestoreCheckpoint(const CodecCheckpoint* checkpoint) override;
  void FreeCheckpoint(CodecCheckpoint** slot) override;

 private:
  InflaterPtr strm_;  // non-null while initialised
  std::unique_ptr<uint8_t[]> input_;
  void* source_ = nullptr;
  CodecReadProc read_ = nullptr;
  SourceTellHook tell_ = nullptr;
  SourceSeekHook seek_ = nullptr;
  DecodedBudget budget_;
};

struct DeflaterDeleter {
  void operator()(z_stream* s) const;  // deflateEnd, then free
};

class ZipEncode final : public IQvEncode {
 public:
  ~ZipEncode() override { End(); }
  int32_t Init(void* source, CodecReadProc read, const CodecParams* params) override;
  int32_t GetOutputSize(uint32_t inputSize, void* out) override;
  int32_t Process(void* buffer, uint32_t capacity, uint32_t* count) override;
  int32_t End() override;

 private:
  std::unique_ptr<z_stream, DeflaterDeleter> strm_;
  std::unique_ptr<uint8_t[]> input_;
  void* source_ = nullptr;
  CodecReadProc read_ = nullptr;
  bool inputEnded_ = false;
};

class FlateDecode final : public IQvDecode {
 public:
  ~FlateDecode() override { End(); }
  int32_t Init(void* source, CodecReadProc read, const CodecParams* params) override;
  int32_t GetOutputSize(uint32_t inputSize, void* out) override;
  int32_t Process(void* buffer, uint32_t capacity, uint32_t* count) override;
  int32_t End() override;

 private:
  InflaterPtr strm_;
  std::unique_ptr<uint8_t[]> input_;
  void* source_ = nullptr;
  CodecReadProc read_ = nullptr;
  PredictorRows rows_;
  DecodedBudget budget_;
};

}  // namespace flate

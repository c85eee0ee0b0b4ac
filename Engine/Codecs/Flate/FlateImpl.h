// The deflate codecs (private to this module; reached through the factory).
#pragma once

#include <memory>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Codecs/Flate/Header/Predictor.h"
#include "Engine/Codecs/Flate/Inflater.h"

namespace flate {

// A zip entry decoded whole by its first call inflates at once (libdeflate);
// everything else goes through zlib in pieces.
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
  // The first call, before any checkpoint, reads all the input when it is
  // small enough and inflates it at once with libdeflate when the output
  // fits the caller's buffer; *rc is its answer. False leaves the input read
  // so far to zlib, in pieces, exactly as without this pass.
  bool Whole(uint8_t* out, uint32_t capacity, uint32_t* count, int32_t* rc);
  // The read procedure zlib is given: the input read ahead, then the source.
  static int32_t Replay(void* self, void* buffer, uint32_t capacity, uint32_t* count);

  InflaterPtr strm_;  // non-null while initialised
  std::unique_ptr<uint8_t[]> input_;
  void* source_ = nullptr;
  CodecReadProc read_ = nullptr;
  SourceTellHook tell_ = nullptr;
  SourceSeekHook seek_ = nullptr;
  DecodedBudget budget_;
  bool tried_ = false;         // the first call came
  bool checkpointed_ = false;  // a checkpoint was asked for: pieces only
  bool ended_ = false;         // the whole pass made all the output
  bool inPieces_ = false;      // asked for by the caller: no whole pass
  InputAhead ahead_;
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

// Streams whose input fits kMaxWholeInput are inflated at once by
// libdeflate on the first call, straight into the caller's buffer when it
// holds all, else into the decoder's own; the rest, and any the whole pass
// refuses (bad or truncated data, output past the cap), go through zlib in
// pieces from the input read so far, exactly as before.
inline constexpr uint32_t kMaxWholeInput = 64u << 20;
// The decoder's own buffer for a whole pass stops here: a caller that reads
// only the start of a larger stream is not made to hold all of it.
inline constexpr uint64_t kMaxWholeOutput = 32u << 20;

class FlateDecode final : public IQvDecode {
 public:
  ~FlateDecode() override { End(); }
  int32_t Init(void* source, CodecReadProc read, const CodecParams* params) override;
  int32_t GetOutputSize(uint32_t inputSize, void* out) override;
  int32_t Process(void* buffer, uint32_t capacity, uint32_t* count) override;
  int32_t End() override;

 private:
  enum class Mode { kFresh, kWhole, kPieces };
  // Reads the input and inflates it whole if it can; `out` (room bytes) is
  // tried first: true when all went there, *direct bytes.
  bool Start(uint8_t* out, uint32_t room, uint32_t* direct);
  // Inflated bytes into out[0, length) from either pass; *room as
  // InflateInto sets it.
  int32_t Pull(uint8_t* out, uint32_t length, uint32_t* room);
  // The read procedure zlib is given: the input read ahead, then the source.
  static int32_t Replay(void* self, void* buffer, uint32_t capacity, uint32_t* count);

  InflaterPtr strm_;
  std::unique_ptr<uint8_t[]> input_;
  void* source_ = nullptr;
  CodecReadProc read_ = nullptr;
  PredictorRows rows_;
  DecodedBudget budget_;
  Mode mode_ = Mode::kFresh;
  InputAhead ahead_;
  std::unique_ptr<uint8_t[]> whole_;
  size_t wholeSize_ = 0, wholeAt_ = 0;
};

}  // namespace flate

// Shared pieces of the streams over codecs (private to this module).
#pragma once

#include <memory>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

namespace codecstreams {

// Source streams are owned; the stream destroys its source with itself.
using StreamPtr = std::unique_ptr<IQvStream>;

// Deflate cannot expand data by more than about 1032:1, so a zip entry whose
// declared size is beyond this many times its compressed size plus some
// slack cannot be genuine; refusing it early keeps hostile headers from
// asking for huge buffers.
inline constexpr uint64_t kMaxDeflateRatio = 1032;
inline constexpr uint64_t kDeflateSlack = 1024;
bool DeclaredSizePlausible(IQvStream* source, uint64_t declaredSize);

// The fields every stream over a codec has, and the common start of Open.
class CodecStreamBase : public IQvStream {
 protected:
  CodecStreamBase(StreamPtr source, const CodecParams* params);

  // Checks mode and state, opens a ready source in the same mode and rewinds
  // it. A source that does not reach the mode fails the stream (state 1,
  // 5504). With checkRewind a failing rewind is answered too.
  int32_t OpenSource(int32_t mode, bool checkRewind);
  void CloseSource();
  bool IsOpen() const { return state_ >= QV_STATE_READ; }

  StreamPtr source_;
  int32_t state_ = QV_STATE_UNUSABLE;
  CodecParams params_{};
};

// Each factory answers the stream when its state is above 1, otherwise
// destroys it (and so the source) and answers null.
IQvStream* Keep(IQvStream* stream);

IQvStream* NewZipStream(StreamPtr source, const CodecParams* params, uint32_t declaredSize);
IQvStream* NewZipStreamEx(int32_t type, StreamPtr source, const CodecParams* params,
                          uint32_t declaredSize);

}  // namespace codecstreams

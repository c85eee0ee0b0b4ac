// Fuzz entry: every decoder (through the registry, at two sample sizes and
// in bounds mode), type sniffing and the GIF frame reader over the input.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/OutputImage/Header/GifFrames.h"
#include "Engine/OutputImage/Header/ImageSniff.h"
#include "Engine/OutputImage/Header/ImageStreams.h"
#include "Platform/ImageCodecs/Header/ImageCodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  for (int sample : {1, 4}) {
    imagecodecs::MemoryStream s(bytes);
    imagecodecs::HeapPixels px;
    imagecodecs::ImageInfo info;
    imagecodecs::DecodeImage(&s, sample, imagecodecs::DecodeMode::kPixels, &px, &info);
  }
  {
    imagecodecs::MemoryStream s(bytes);
    imagecodecs::ImageInfo info;
    imagecodecs::DecodeImage(&s, 1, imagecodecs::DecodeMode::kBounds, nullptr, &info);
  }
  std::unique_ptr<IQvStream> stream(
      CreateMemoryStream(data, static_cast<int64_t>(size), static_cast<int64_t>(size)));
  if (!stream) return 0;
  if (stream->Open(QV_STATE_READ) == QV_STREAM_OK) {
    int32_t w = 0, h = 0;
    GetImageTypeAndSize(stream.get(), &w, &h);
    stream->Close();
  }
  GifFrames gif(stream.get());
  QV_GIF_FRAME_INFO frame;
  for (uint32_t i = 0; i < gif.GetFrameCount() && i < 4; ++i) {
    gif.GetFrameInfo(i, &frame);
    imagecodecs::HeapPixels px;
    gif.RenderFrame(i, &px);
  }
  return 0;
}

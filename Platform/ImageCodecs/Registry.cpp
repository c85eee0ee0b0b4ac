#include <cstdlib>
#include <cstring>

#include "Platform/ImageCodecs/CodecUtil.h"
#include "Platform/ImageCodecs/Header/ImageCodecs.h"

namespace imagecodecs {

size_t MemoryStream::read(void* buffer, size_t size) {
  const size_t left = data_.size() - pos_;
  if (buffer == nullptr && size == 0) return data_.size();
  const size_t n = size < left ? size : left;
  if (buffer != nullptr && n > 0) std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

HeapPixels::~HeapPixels() { std::free(pixels_); }

void* HeapPixels::allocate(int width, int height, size_t* rowBytes) {
  std::free(pixels_);
  pixels_ = nullptr;
  width_ = height_ = 0;
  if (CheckImageSize(width, height) != DecodeStatus::kOk) return nullptr;
  pixels_ = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(width) * height * 4u));
  if (pixels_ == nullptr) return nullptr;
  width_ = width;
  height_ = height;
  *rowBytes = static_cast<size_t>(width) * 4u;
  return pixels_;
}

uint32_t* HeapPixels::release() {
  uint32_t* p = pixels_;
  pixels_ = nullptr;
  width_ = height_ = 0;
  return p;
}

namespace {

using Factory = std::unique_ptr<ImageDecoder> (*)(Stream*);

constexpr Factory kFactories[] = {
    MakeBmpDecoder, MakeGifDecoder,  MakeJpegDecoder,
    MakePngDecoder, MakeWebpDecoder, MakeTiffDecoder, MakeSvgDecoder,
};

}  // namespace

std::unique_ptr<ImageDecoder> FindDecoder(Stream* stream) {
  if (stream == nullptr) return nullptr;
  for (Factory f : kFactories) {
    if (!stream->rewind()) return nullptr;
    std::unique_ptr<ImageDecoder> d = f(stream);
    if (d) {
      if (!stream->rewind()) return nullptr;
      return d;
    }
  }
  stream->rewind();
  return nullptr;
}

DecodeStatus DecodeImage(Stream* stream, int sampleSize, DecodeMode mode, PixelAllocator* allocator,
                         ImageInfo* info) {
  if (stream == nullptr || info == nullptr) return DecodeStatus::kBadArgument;
  std::unique_ptr<ImageDecoder> d = FindDecoder(stream);
  if (!d) return DecodeStatus::kUnknownFormat;
  d->setSampleSize(sampleSize);
  return d->decode(stream, mode, allocator, info);
}

}  // namespace imagecodecs

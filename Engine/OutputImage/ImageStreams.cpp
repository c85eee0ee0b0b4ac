#include "Engine/OutputImage/Header/ImageStreams.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

SkQvStream::~SkQvStream() { stream_.Close(); }

// A read-write stream reads as well; only other states are (re)opened.
bool SkQvStream::ensureReadable() {
  const int32_t state = stream_.GetState();
  if (state == QV_STATE_READ || state == QV_STATE_READWRITE) return true;
  return stream_.Open(QV_STATE_READ) == QV_STREAM_OK;
}

bool SkQvStream::rewind() { return ensureReadable() && stream_.Rewind() == QV_STREAM_OK; }

size_t SkQvStream::read(void* buffer, size_t size) {
  if (buffer == nullptr) {
    if (size == 0) {
      const int64_t n = stream_.GetSize();
      return n > 0 ? static_cast<size_t>(n) : 0;
    }
    if (!ensureReadable()) return 0;
    return stream_.Seek(static_cast<int64_t>(size), 1) == QV_STREAM_OK ? size : 0;
  }
  if (size == 0 || !ensureReadable()) return 0;
  // Streams may deliver less than asked (filters do); the decoders want it all.
  size_t got = 0;
  while (got < size) {
    int64_t count = 0;
    if (stream_.Read(static_cast<uint8_t*>(buffer) + got, static_cast<int64_t>(size - got),
                     &count) != QV_STREAM_OK ||
        count <= 0)
      break;
    got += static_cast<size_t>(count);
  }
  return got;
}

BitmapRecordInfo ReadBitmapRecord(const uint8_t* record) {
  BitmapRecordInfo r;
  if (record == nullptr) return r;
  r.width = static_cast<int32_t>(Le32(record + 4));
  r.height = static_cast<int32_t>(Le32(record + 8));
  r.bitsPerPixel = Le16(record + 14);
  r.colorsUsed = Le32(record + 32);
  return r;
}

SkBitmapInfoStream::SkBitmapInfoStream(const uint8_t* record, const void* pixels)
    : record_(record), pixels_(static_cast<const uint8_t*>(pixels)) {
  if (record == nullptr || pixels == nullptr) return;
  const BitmapRecordInfo r = ReadBitmapRecord(record);
  if (r.width < 1 || r.height == 0 || r.height == INT32_MIN || r.bitsPerPixel < 1 ||
      r.bitsPerPixel > 32)
    return;
  uint32_t colours = 0;
  if (r.bitsPerPixel <= 15) {
    const uint32_t full = 1u << r.bitsPerPixel;
    // A table longer than the depth can index is never read; this also keeps
    // a bogus count from reaching past the caller's record.
    colours = r.colorsUsed == 0 || r.colorsUsed > full ? full : r.colorsUsed;
  }
  dataOffset_ = 54 + 4 * colours;
  const uint64_t h = r.height < 0 ? -static_cast<int64_t>(r.height) : r.height;
  const uint64_t stride = 4 * ((static_cast<uint64_t>(r.width) * r.bitsPerPixel + 31) / 32);
  size_ = dataOffset_ + h * stride;
  std::memcpy(infoHeader_, record, 40);
  // BMP counts positive heights bottom-up: the opposite sign reads the rows
  // in the record's order.
  PutLe32(infoHeader_ + 8, static_cast<uint32_t>(-r.height));
  header_[0] = 'B';
  header_[1] = 'M';
  PutLe32(header_ + 2, size_ > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size_));
  PutLe32(header_ + 10, dataOffset_);
  valid_ = true;
}

size_t SkBitmapInfoStream::read(void* buffer, size_t size) {
  if (!valid_) return 0;
  const uint64_t remain = size_ - pos_;
  if (buffer == nullptr && size == 0) return static_cast<size_t>(remain);
  const size_t n = static_cast<size_t>(size < remain ? size : remain);
  if (buffer != nullptr) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < n) {
      const uint64_t p = pos_ + done;
      size_t k;
      if (p < 14) {
        k = std::min<size_t>(n - done, static_cast<size_t>(14 - p));
        std::memcpy(out + done, header_ + p, k);
      } else if (p < 54) {
        k = std::min<size_t>(n - done, static_cast<size_t>(54 - p));
        std::memcpy(out + done, infoHeader_ + (p - 14), k);
      } else if (p < dataOffset_) {
        k = std::min<size_t>(n - done, static_cast<size_t>(dataOffset_ - p));
        std::memcpy(out + done, record_ + (p - 14), k);
      } else {
        k = n - done;
        std::memcpy(out + done, pixels_ + (p - dataOffset_), k);
      }
      done += k;
    }
  }
  pos_ += n;
  return n;
}

int SampleSizeForScale(double scale) {
  for (int n : {8, 4, 2})
    if (n * scale <= 1) return n;
  return 1;
}

imagecodecs::DecodeStatus DecodeImageStream(IQvStream* stream, double scale,
                                            imagecodecs::PixelAllocator* allocator,
                                            imagecodecs::ImageInfo* info) {
  if (stream == nullptr || info == nullptr) return imagecodecs::DecodeStatus::kBadArgument;
  SkQvStream s(*stream);
  // Drawings are drawn at the size they are shown, not sampled down.
  uint8_t head[4096];
  const size_t n = s.readUpTo(head, sizeof head);
  if (s.rewind() && imagecodecs::LooksLikeSvg(std::span<const uint8_t>(head, n)))
    return imagecodecs::DecodeSvg(&s, scale, imagecodecs::DecodeMode::kPixels, allocator, info);
  return imagecodecs::DecodeImage(&s, SampleSizeForScale(scale), imagecodecs::DecodeMode::kPixels,
                                  allocator, info);
}

bool DrawDrawingStream(IQvStream* stream, const imagecodecs::SvgTarget& target) {
  if (stream == nullptr) return false;
  SkQvStream s(*stream);
  uint8_t head[4096];
  const size_t n = s.readUpTo(head, sizeof head);
  if (!s.rewind() || !imagecodecs::LooksLikeSvg(std::span<const uint8_t>(head, n))) return false;
  const bool drawn = imagecodecs::DrawSvgOnto(&s, target) == imagecodecs::DecodeStatus::kOk;
  s.rewind();
  return drawn;
}

imagecodecs::DecodeStatus DecodeBitmapRecord(const uint8_t* record, const void* pixels,
                                             imagecodecs::PixelAllocator* allocator,
                                             imagecodecs::ImageInfo* info) {
  if (info == nullptr) return imagecodecs::DecodeStatus::kBadArgument;
  SkBitmapInfoStream s(record, pixels);
  if (!s.valid()) return imagecodecs::DecodeStatus::kBadArgument;
  return imagecodecs::DecodeImage(&s, 1, imagecodecs::DecodeMode::kPixels, allocator, info);
}

bool ReadImageBoundsByDecoder(IQvStream* stream, int* width, int* height) {
  if (stream == nullptr) return false;
  SkQvStream s(*stream);
  imagecodecs::ImageInfo info;
  if (imagecodecs::DecodeImage(&s, 1, imagecodecs::DecodeMode::kBounds, nullptr, &info) !=
      imagecodecs::DecodeStatus::kOk)
    return false;
  if (width != nullptr) *width = info.width;
  if (height != nullptr) *height = info.height;
  return true;
}

#include "Engine/OutputImage/Header/GifFrames.h"

#include <cstring>
#include <vector>

#include "Engine/OutputImage/Header/ImageStreams.h"

namespace {

bool WellFormed(const ColorMapObject* map) {
  return map != nullptr && map->Colors != nullptr && map->BitsPerPixel >= 1 &&
         map->BitsPerPixel <= 8 && map->ColorCount == (1 << map->BitsPerPixel);
}

}  // namespace

GifFrames::GifFrames(IQvStream* stream) {
  if (stream == nullptr) {
    status_ = imagecodecs::DecodeStatus::kBadArgument;
    return;
  }
  if (stream->GetState() <= QV_STATE_READY && stream->Open(QV_STATE_READ) != QV_STREAM_OK) {
    stream->Close();
    return;
  }
  SkQvStream kit(*stream);  // closes the stream when done
  gif_ = imagecodecs::ReadGifFile(&kit, &status_);
}

uint32_t GifFrames::GetWidth() const { return gif_ ? static_cast<uint32_t>(gif_->SWidth) : 0; }
uint32_t GifFrames::GetHeight() const { return gif_ ? static_cast<uint32_t>(gif_->SHeight) : 0; }
uint32_t GifFrames::GetFrameCount() const {
  return gif_ ? static_cast<uint32_t>(gif_->ImageCount) : 0;
}

// The frame's own map, else the screen's, else the last descriptor's.
const ColorMapObject* GifFrames::FrameMap(uint32_t index) const {
  const ColorMapObject* map = imagecodecs::GifImageColorMap(gif_.get(), static_cast<int>(index));
  return map != nullptr ? map : gif_->Image.ColorMap;
}

bool GifFrames::GetFrameInfo(uint32_t index, QV_GIF_FRAME_INFO* out) const {
  if (out == nullptr || index >= GetFrameCount()) return false;
  const SavedImage& image = gif_->SavedImages[index];
  out->left = image.ImageDesc.Left;
  out->top = image.ImageDesc.Top;
  out->width = image.ImageDesc.Width;
  out->height = image.ImageDesc.Height;
  const ExtensionBlock* gce = nullptr;
  for (int k = 0; k < image.ExtensionBlockCount && gce == nullptr; ++k) {
    const ExtensionBlock& b = image.ExtensionBlocks[k];
    if (b.Function == GRAPHICS_EXT_FUNC_CODE && b.ByteCount == 4) gce = &b;
  }
  if (gce == nullptr) return false;
  const uint8_t* d = gce->Bytes;
  out->delay = (d[1] | d[2] << 8) * 10;
  out->transparent = d[0] & 1;
  out->transparentIndex = out->transparent ? d[3] : 0;
  out->disposal = (d[0] >> 2) & 3;
  std::memset(out->background, 0, 4);
  if (d[0] & 0x08) {
    const ColorMapObject* map = FrameMap(index);
    const int bg = gif_->SBackGroundColor;
    // A background index past the map names no colour and is ignored.
    if (WellFormed(map) && bg >= 0 && bg < map->ColorCount) {
      const GifColorType& c = map->Colors[bg];
      out->background[0] = c.Blue;
      out->background[1] = c.Green;
      out->background[2] = c.Red;
      out->background[3] = 255;
      if (out->transparent && out->transparentIndex == bg) out->background[3] = 0;
    }
  }
  return true;
}

bool GifFrames::RenderFrame(uint32_t index, imagecodecs::PixelAllocator* allocator) const {
  if (allocator == nullptr || index >= GetFrameCount()) return false;
  const ColorMapObject* map = FrameMap(index);
  QV_GIF_FRAME_INFO info;
  if (!WellFormed(map) || !GetFrameInfo(index, &info)) return false;
  // Indices past the map, and a transparent index past it, stay transparent
  // rather than reaching beyond the table.
  uint32_t table[256] = {};
  for (int c = 0; c < map->ColorCount; ++c)
    table[c] = 0xFF000000u | static_cast<uint32_t>(map->Colors[c].Red) << 16 |
               static_cast<uint32_t>(map->Colors[c].Green) << 8 | map->Colors[c].Blue;
  if (info.transparent && info.transparentIndex < map->ColorCount) table[info.transparentIndex] = 0;

  const SavedImage& image = gif_->SavedImages[index];
  const int w = image.ImageDesc.Width, h = image.ImageDesc.Height;
  // The colour indices are a quarter of the pixels' size; the pixels get
  // the same cap as every decoded image.
  if (w > imagecodecs::kMaxImageDimension || h > imagecodecs::kMaxImageDimension ||
      static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4u > imagecodecs::kMaxImageBytes)
    return false;
  size_t rowBytes = 0;
  void* pixels = allocator->allocate(w, h, &rowBytes);
  if (pixels == nullptr || rowBytes < static_cast<size_t>(w) * 4u) return false;
  std::vector<int> order(static_cast<size_t>(h));
  if (image.ImageDesc.Interlace) {
    imagecodecs::GifInterlacedRows(h, order.data());
  } else {
    for (int y = 0; y < h; ++y) order[y] = y;
  }
  for (int r = 0; r < h; ++r) {
    const GifPixelType* src = image.RasterBits + static_cast<size_t>(r) * w;
    uint32_t* dst =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + rowBytes * order[r]);
    for (int x = 0; x < w; ++x) dst[x] = table[src[x]];
  }
  return true;
}

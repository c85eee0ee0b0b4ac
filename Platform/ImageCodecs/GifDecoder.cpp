// Still GIF: the first image, placed on a transparent logical screen.
#include <cstring>
#include <vector>

#include "Platform/ImageCodecs/CodecUtil.h"
#include "Platform/ImageCodecs/Header/GifFile.h"

namespace imagecodecs {

namespace {

// The transparent index of image i's graphic control block, or -1.
int TransparentIndex(const SavedImage& image) {
  for (int k = 0; k < image.ExtensionBlockCount; ++k) {
    const ExtensionBlock& b = image.ExtensionBlocks[k];
    if (b.Function == GRAPHICS_EXT_FUNC_CODE && b.ByteCount == 4)
      return (b.Bytes[0] & 1) ? b.Bytes[3] : -1;
  }
  return -1;
}

class GifDecoder : public ImageDecoder {
 public:
  Format format() const override { return Format::kGIF; }
  DecodeStatus decode(Stream* stream, DecodeMode mode, PixelAllocator* allocator,
                      ImageInfo* info) override;
};

DecodeStatus GifDecoder::decode(Stream* stream, DecodeMode mode, PixelAllocator* allocator,
                                ImageInfo* info) {
  if (stream == nullptr || info == nullptr) return DecodeStatus::kBadArgument;
  info->format = Format::kGIF;
  if (mode == DecodeMode::kBounds) {
    int error = 0;
    GifFilePtr gif(DGifOpen(
        stream,
        [](GifFileType* g, GifByteType* buf, int n) -> int {
          return n <= 0 ? 0 : static_cast<int>(static_cast<Stream*>(g->UserData)->readUpTo(buf, n));
        },
        &error));
    if (!gif) return DecodeStatus::kInvalidData;
    info->width = SampledSize(gif->SWidth, sampleSize());
    info->height = SampledSize(gif->SHeight, sampleSize());
    return gif->SWidth > 0 && gif->SHeight > 0 ? CheckImageSize(info->width, info->height)
                                               : DecodeStatus::kInvalidData;
  }

  DecodeStatus st = DecodeStatus::kInvalidData;
  GifFilePtr gif = ReadGifFile(stream, &st);
  if (!gif) return st;
  if (gif->ImageCount < 1) return DecodeStatus::kInvalidData;
  const SavedImage& image = gif->SavedImages[0];
  const GifImageDesc& d = image.ImageDesc;
  // A screen of size 0 takes the first image's extent.
  const int screenW = gif->SWidth > 0 ? gif->SWidth : d.Left + d.Width;
  const int screenH = gif->SHeight > 0 ? gif->SHeight : d.Top + d.Height;
  const SamplePick cols(screenW, sampleSize());
  const SamplePick rows(screenH, sampleSize());
  info->width = cols.out;
  info->height = rows.out;

  void* pixels = nullptr;
  size_t rowBytes = 0;
  st = AllocateOutput(allocator, cols.out, rows.out, &pixels, &rowBytes);
  if (st != DecodeStatus::kOk) return st;

  const ColorMapObject* map = GifImageColorMap(gif.get(), 0);
  if (map == nullptr || map->Colors == nullptr) return DecodeStatus::kInvalidData;
  // Indices past the map (and the transparent one) draw nothing.
  uint32_t table[256] = {};
  const int colours = map->ColorCount < 256 ? map->ColorCount : 256;
  for (int c = 0; c < colours; ++c)
    table[c] = PackArgb(255, map->Colors[c].Red, map->Colors[c].Green, map->Colors[c].Blue);
  const int transparent = TransparentIndex(image);
  if (transparent >= 0 && transparent < 256) table[transparent] = 0;

  // Stored row r holds image row order[r].
  std::vector<int> stored(static_cast<size_t>(d.Height));
  if (d.Interlace) {
    std::vector<int> order(static_cast<size_t>(d.Height));
    GifInterlacedRows(d.Height, order.data());
    for (int r = 0; r < d.Height; ++r) stored[order[r]] = r;
  } else {
    for (int r = 0; r < d.Height; ++r) stored[r] = r;
  }
  for (int y = 0; y < rows.out; ++y) {
    uint32_t* out = OutputRow(pixels, rowBytes, y);
    std::memset(out, 0, static_cast<size_t>(cols.out) * 4u);
    const int iy = rows.source(y) - d.Top;
    if (iy < 0 || iy >= d.Height) continue;
    const GifPixelType* src = image.RasterBits + static_cast<size_t>(stored[iy]) * d.Width;
    for (int x = 0; x < cols.out; ++x) {
      const int ix = cols.source(x) - d.Left;
      if (ix >= 0 && ix < d.Width) out[x] = table[src[ix]];
    }
  }
  return DecodeStatus::kOk;
}

}  // namespace

std::unique_ptr<ImageDecoder> MakeGifDecoder(Stream* stream) {
  uint8_t sig[6];
  if (!stream->readFully(sig, 6)) return nullptr;
  if (std::memcmp(sig, "GIF87a", 6) != 0 && std::memcmp(sig, "GIF89a", 6) != 0) return nullptr;
  return std::make_unique<GifDecoder>();
}

}  // namespace imagecodecs

#include "Platform/ImageCodecs/Header/GifFile.h"

#include <cstdlib>
#include <cstring>

#include "Platform/ImageCodecs/CodecUtil.h"

namespace imagecodecs {

void GifCloser::operator()(GifFileType* gif) const {
  if (gif != nullptr) DGifCloseFile(gif, nullptr);
}

namespace {

int ReadFromStream(GifFileType* gif, GifByteType* buffer, int size) {
  Stream* s = static_cast<Stream*>(gif->UserData);
  if (size <= 0) return 0;
  return static_cast<int>(s->readUpTo(buffer, static_cast<size_t>(size)));
}

// Extension blocks waiting for the next image.
struct PendingBlocks {
  int count = 0;
  ExtensionBlock* blocks = nullptr;
  ~PendingBlocks() { GifFreeExtensions(&count, &blocks); }
};

bool ReadExtension(GifFileType* gif, PendingBlocks* pending) {
  int function = 0;
  GifByteType* data = nullptr;
  if (DGifGetExtension(gif, &function, &data) == GIF_ERROR) return false;
  while (data != nullptr) {
    if (GifAddExtensionBlock(&pending->count, &pending->blocks, function, data[0], &data[1]) ==
        GIF_ERROR)
      return false;
    // Continuation blocks carry the code 0.
    function = CONTINUE_EXT_FUNC_CODE;
    if (DGifGetExtensionNext(gif, &data) == GIF_ERROR) return false;
  }
  return true;
}

DecodeStatus ReadImage(GifFileType* gif, PendingBlocks* pending) {
  // Appends a saved image holding the descriptor (and a copy of its map).
  if (DGifGetImageDesc(gif) == GIF_ERROR) return DecodeStatus::kInvalidData;
  SavedImage* sp = &gif->SavedImages[gif->ImageCount - 1];
  const int64_t w = sp->ImageDesc.Width, h = sp->ImageDesc.Height;
  if (w < 1 || h < 1) return DecodeStatus::kInvalidData;
  if (!FitsFullBuffer(static_cast<uint64_t>(w), static_cast<uint64_t>(h), 1))
    return DecodeStatus::kTooLarge;
  const size_t size = static_cast<size_t>(w * h);
  // giflib frees the raster with free() when the file is closed.
  sp->RasterBits = static_cast<GifPixelType*>(std::malloc(size));
  if (sp->RasterBits == nullptr) return DecodeStatus::kOutOfMemory;
  // One call for the whole raster keeps the rows in file order.
  if (DGifGetLine(gif, sp->RasterBits, static_cast<int>(size)) == GIF_ERROR)
    return DecodeStatus::kInvalidData;
  sp->ExtensionBlockCount = pending->count;
  sp->ExtensionBlocks = pending->blocks;
  pending->count = 0;
  pending->blocks = nullptr;
  return DecodeStatus::kOk;
}

}  // namespace

GifFilePtr ReadGifFile(Stream* stream, DecodeStatus* status) {
  DecodeStatus local;
  if (status == nullptr) status = &local;
  *status = DecodeStatus::kBadArgument;
  if (stream == nullptr) return nullptr;
  int error = 0;
  GifFilePtr gif(DGifOpen(stream, ReadFromStream, &error));
  *status = DecodeStatus::kInvalidData;
  if (!gif) return nullptr;
  PendingBlocks pending;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return nullptr;
    switch (type) {
      case IMAGE_DESC_RECORD_TYPE: {
        const DecodeStatus st = ReadImage(gif.get(), &pending);
        if (st != DecodeStatus::kOk) {
          *status = st;
          return nullptr;
        }
        break;
      }
      case EXTENSION_RECORD_TYPE:
        if (!ReadExtension(gif.get(), &pending)) return nullptr;
        break;
      case TERMINATE_RECORD_TYPE:
        *status = DecodeStatus::kOk;
        return gif;
      default:
        return nullptr;
    }
  }
}

const ColorMapObject* GifImageColorMap(const GifFileType* gif, int i) {
  if (gif == nullptr || i < 0 || i >= gif->ImageCount) return nullptr;
  const ColorMapObject* map = gif->SavedImages[i].ImageDesc.ColorMap;
  return map != nullptr ? map : gif->SColorMap;
}

void GifInterlacedRows(int height, int* order) {
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  int n = 0;
  for (int pass = 0; pass < 4; ++pass)
    for (int y = kStart[pass]; y < height; y += kStep[pass]) order[n++] = y;
}

}  // namespace imagecodecs

#include "Engine/Epub/Base/Header/QVEResourceOpener.h"

#include <cstdlib>
#include <memory>

#include "Engine/Codecs/Factory/Header/Codec.h"
#include "Engine/Kernel/Text/Header/KernelUtil.h"
#include "Engine/OutputImage/Header/ImageSniff.h"

bool QVEImageSizeCache::Lookup(const UnicodeString& path, int32_t* width, int32_t* height) {
  lock_.LockRead();
  auto it = sizes_.find(path);
  const bool found = it != sizes_.end();
  if (found) {
    if (width) *width = it->second.first;
    if (height) *height = it->second.second;
  }
  lock_.Unlock();
  return found;
}

void QVEImageSizeCache::Store(const UnicodeString& path, int32_t width, int32_t height) {
  lock_.LockWrite();
  sizes_[path] = {width, height};
  lock_.Unlock();
}

void QVEImageSizeCache::Clear() {
  lock_.LockWrite();
  sizes_.clear();
  lock_.Unlock();
}

size_t QVEImageSizeCache::Size() {
  lock_.LockRead();
  const size_t n = sizes_.size();
  lock_.Unlock();
  return n;
}

namespace QVEResourceOpener {
namespace {

constexpr size_t kExtensionCapacity = 32;
// How far into an entry an image's size is looked for before the entry is
// inflated whole (a JPEG's size may follow large EXIF, ICC or XMP blocks).
constexpr uint32_t kImageHeadLimit = 1u << 20;

// Calls the open function; the stream on success, else null with any stream
// it left behind released.
IQvStream* Open(const QVEResourceOpenFunction& open, const UnicodeString& path) {
  IQvStream* stream = nullptr;
  const int32_t rc = open(path, &stream);
  if (rc != 0) {
    delete stream;
    return nullptr;
  }
  return stream;
}

}  // namespace

int32_t OpenMedia(const QVEResourceOpenFunction& open, const UnicodeString& path,
                  QVEMediaResource** out) {
  if (!open || !out || path.GetLength() == 0) return 5;
  *out = nullptr;
  auto media = std::make_unique<QVEMediaResource>();
  GetFileExtUpper(path, kExtensionCapacity, media->extension);
  media->stream = Open(open, path);
  if (!media->stream) return 1;
  *out = media.release();
  return 0;
}

void ReleaseMedia(QVEMediaResource** media) {
  if (!media || !*media) return;
  delete (*media)->stream;
  delete *media;
  *media = nullptr;
}

int32_t OpenData(const QVEResourceOpenFunction& open, const UnicodeString& path,
                 QVEResourceData** out) {
  if (!open || !out || path.GetLength() == 0) return 5;
  *out = nullptr;
  auto data = std::make_unique<QVEResourceData>();
  GetFileExtUpper(path, kExtensionCapacity, data->extension);
  std::unique_ptr<IQvStream> stream(Open(open, path));
  if (!stream) return 1;
  if (stream->GetState() == QV_STATE_READY && stream->Open(QV_STATE_READ) != QV_STREAM_OK) return 1;
  uint8_t* bytes = nullptr;
  int64_t length = 0;
  if (stream->ReadAll(&bytes, &length) != QV_STREAM_OK || !bytes) {
    std::free(bytes);
    return 1;
  }
  data->data = bytes;
  data->length = length;
  *out = data.release();
  return 0;
}

void ReleaseData(QVEResourceData** data) {
  if (!data || !*data) return;
  std::free((*data)->data);
  delete *data;
  *data = nullptr;
}

bool GetImageSize(const UnicodeString& path, const QVEResourceOpenFunction& open,
                  QVEImageSizeCache* cache, int32_t* width, int32_t* height) {
  if (path.GetLength() == 0 || !width || !height) return false;
  if (cache && cache->Lookup(path, width, height)) return true;
  if (!open) return false;
  std::unique_ptr<IQvStream> stream(Open(open, path));
  if (!stream) return false;
  int32_t w = 0, h = 0;
  if (stream->GetState() == QV_STATE_READY) {
    // The header is read from the entry's first bytes rather than inflating
    // it whole. Whatever the prefix does not answer (a header past it, no
    // size, damage) is asked again of the whole entry, as before.
    if (OpenStreamPrefix(stream.get(), kImageHeadLimit) == QV_STREAM_OK) {
      GetImageTypeAndSize(stream.get(), &w, &h);
      if (w > 0 && h > 0) {
        stream.reset();
        *width = w;
        *height = h;
        if (cache) cache->Store(path, w, h);
        return true;
      }
    }
    // A stream left open or failed by the first try is made again.
    stream.reset(Open(open, path));
    if (!stream) return false;
    if (stream->GetState() == QV_STATE_READY && stream->Open(QV_STATE_READ) != QV_STREAM_OK)
      return false;
  }
  GetImageTypeAndSize(stream.get(), &w, &h);
  stream.reset();
  *width = w;
  *height = h;
  if (cache) cache->Store(path, w, h);
  return true;
}

}  // namespace QVEResourceOpener

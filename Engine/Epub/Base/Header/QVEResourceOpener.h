#pragma once
// Opening book resources through the book's resource-open function, and the
// cache of image sizes shared by a package and its book.
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/RWLock.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

// Opens a resource by its archive path: 0 with a new stream for the caller.
using QVEResourceOpenFunction = std::function<int32_t(const UnicodeString&, IQvStream**)>;

// Path to pixel size, under a readers-writer lock.
class QVEImageSizeCache {
 public:
  QVEImageSizeCache() = default;
  QVEImageSizeCache(const QVEImageSizeCache&) = delete;
  QVEImageSizeCache& operator=(const QVEImageSizeCache&) = delete;

  bool Lookup(const UnicodeString& path, int32_t* width, int32_t* height);
  void Store(const UnicodeString& path, int32_t width, int32_t height);
  void Clear();
  size_t Size();

 private:
  RWLock lock_;
  std::map<UnicodeString, std::pair<int32_t, int32_t>> sizes_;
};

// An open media resource: upper-cased extension and the stream it owns.
struct QVEMediaResource {
  wchar_t extension[32] = {0};
  IQvStream* stream = nullptr;
};

// A whole resource read into memory: extension, length and malloc'd bytes.
struct QVEResourceData {
  wchar_t extension[32] = {0};
  int64_t length = 0;
  uint8_t* data = nullptr;
};

namespace QVEResourceOpener {

// 5 empty function, null out or empty path; 1 when opening fails; 0 with a
// record for the caller.
int32_t OpenMedia(const QVEResourceOpenFunction& open, const UnicodeString& path,
                  QVEMediaResource** out);
void ReleaseMedia(QVEMediaResource** media);
int32_t OpenData(const QVEResourceOpenFunction& open, const UnicodeString& path,
                 QVEResourceData** out);
void ReleaseData(QVEResourceData** data);
// The cached size, else the size from the image's header (stored in the
// cache, also when the image type is unknown). False for an empty path,
// missing outputs or a resource that cannot be opened.
bool GetImageSize(const UnicodeString& path, const QVEResourceOpenFunction& open,
                  QVEImageSizeCache* cache, int32_t* width, int32_t* height);

}  // namespace QVEResourceOpener

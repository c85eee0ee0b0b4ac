#include "Classes/Reader/Viewer/Media/Header/MediaCache.h"

#include <filesystem>
#include <system_error>

#include "Platform/Foundation/Header/Sandbox.h"

namespace fs = std::filesystem;

namespace MediaCache {

Ref<NSString> pathFor(const NSConstantString& folder, const Ref<NSString>& name) {
  if (!name || name->length() == 0) return nullptr;
  auto root = NSTemporaryDirectory()->stringByAppendingPathComponent(folder);
  return Sandbox::confinedPath(root, name);
}

bool isComplete(const Ref<NSString>& path, uint64_t length) {
  if (!path) return false;
  std::error_code ec;
  const fs::path p(path->utf8());
  if (!fs::is_regular_file(p, ec)) return false;
  const auto size = fs::file_size(p, ec);
  return !ec && size == length;
}

bool extract(const Ref<QVStreamWrapper>& stream, const Ref<NSString>& path, uint64_t length, bool* wrote) {
  if (wrote) *wrote = false;
  if (!stream || !path) return false;
  if (isComplete(path, length)) return true;
  std::error_code ec;
  // A copy cut short would play truncated: make it again.
  fs::remove(fs::path(path->utf8()), ec);
  if (!stream->saveToFile(path)) return false;
  if (wrote) *wrote = true;
  return isComplete(path, length);
}

uint64_t lengthOf(const Ref<QVStreamWrapper>& stream, bool* seekable) {
  if (seekable) *seekable = false;
  if (!stream || !stream->open()) return 0;
  const uint64_t n = stream->contentLength();
  if (seekable) *seekable = stream->canSeek();
  stream->close();
  return n;
}

void removeAll() {
  std::error_code ec;
  const fs::path tmp(NSTemporaryDirectory()->utf8());
  fs::remove_all(tmp / kAudioFolder.utf8, ec);
  fs::remove_all(tmp / kVideoFolder.utf8, ec);
}

}  // namespace MediaCache

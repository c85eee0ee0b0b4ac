#include "Classes/BaseModule/Utilities/Header/PackFileManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Platform/Foundation/Header/Sandbox.h"

namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr size_t kReadChunk = 4096;

// The current entry streamed to a temporary file beside target, renamed into
// place once it is whole. total counts the pack's bytes written so far.
bool WriteCurrentEntry(LibZipArchive* zip, const LibZipEntryInfo& info, const std::string& target,
                       uint64_t* total, std::vector<char>* buffer) {
  if (info.uncompressedSize > kPackEntryMaxBytes) return false;
  if (*total + info.uncompressedSize > kPackTotalMaxBytes) return false;
  if (!zip->openCurrentFileInZip(nullptr)) return false;
  const std::string temp = target + ".part";
  FILE* f = std::fopen(temp.c_str(), "wb");
  bool ok = f != nullptr;
  uint64_t written = 0;
  while (ok) {
    const int64_t n = zip->readCurrentFileInZip(buffer->data(), buffer->size());
    if (n < 0) ok = false;  // damaged, a bad checksum, more than declared
    if (n <= 0) break;
    written += static_cast<uint64_t>(n);
    if (written > info.uncompressedSize ||
        std::fwrite(buffer->data(), 1, static_cast<size_t>(n), f) != static_cast<size_t>(n))
      ok = false;
  }
  zip->closeCurrentFileInZip();
  if (f && std::fclose(f) != 0) ok = false;
  if (ok && written != info.uncompressedSize) ok = false;  // a short entry
  if (ok) {
    ::unlink(target.c_str());
    ok = std::rename(temp.c_str(), target.c_str()) == 0;
  }
  if (!ok) ::unlink(temp.c_str());
  if (ok) *total += written;
  return ok;
}

}  // namespace

Ref<PackFileManager> PackFileManager::sharedManager() {
  static Ref<PackFileManager>* shared = new Ref<PackFileManager>(PackFileManager::new_());
  return *shared;
}

Ref<NSDictionary> PackFileManager::packDict() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return NSDictionary::dictionaryWithDictionary(packDict_);
}

bool PackFileManager::zipFileFromPackPath_toFilePath(const Ref<NSString>& packPath,
                                                     const Ref<NSString>& folder) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!packPath || packPath->length() == 0 || !folder) return false;
  auto zip = LibZipArchive::new_();
  if (!zip->UnzipOpenFile(packPath)) return false;
  const std::vector<LibZipEntryInfo> infos = zip->entryInfos();
  bool ok = !infos.empty();
  bool more = zip->goToFirstFileInZip();
  std::vector<char> buffer(kChunk);
  uint64_t total = 0;
  for (size_t i = 0; i < infos.size() && more; ++i, more = zip->goToNextFileInZip()) {
    const LibZipEntryInfo info = zip->currentFileInfo();
    auto name = NSString::fromUTF8(info.name);
    auto target = name ? Sandbox::confinedPath(folder, name) : nullptr;
    if (!target) {
      ok = false;  // a name that leaves the folder is not written
      continue;
    }
    if (info.isDirectory || (!info.name.empty() && info.name.back() == '/')) {
      QVUtility::checkCreateDirectory(target);
      continue;
    }
    auto parent = target->stringByDeletingLastPathComponent();
    if (parent && parent->length() > 0) QVUtility::checkCreateDirectory(parent);
    struct stat st {};
    if (::lstat(target->utf8().c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      ok = false;  // a folder stands where the file goes
      continue;
    }
    if (!WriteCurrentEntry(zip.get(), info, target->utf8(), &total, &buffer)) ok = false;
  }
  zip->UnzipCloseFile();
  return ok;
}

Ref<LibZipArchive> PackFileManager::archiveLocked(const Ref<NSString>& packPath) {
  if (!packPath || packPath->length() == 0) return nullptr;
  if (auto open = as<LibZipArchive>(packDict_->objectForKey(packPath))) return open;
  auto zip = LibZipArchive::new_();
  if (!zip->UnzipOpenFile(packPath)) return nullptr;
  packDict_->setObject_forKey(zip, packPath);
  return zip;
}

Ref<LibZipArchive> PackFileManager::unzipFileWithPath(const Ref<NSString>& packPath) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return archiveLocked(packPath);
}

Ref<NSData> PackFileManager::dataWithPackPath_filePath_password(const Ref<NSString>& packPath,
                                                                const Ref<NSString>& name,
                                                                const Ref<NSString>& password) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto zip = archiveLocked(packPath);
  if (!zip || !name || !zip->locateFileInZip(name)) return nullptr;
  if (zip->currentFileInfo().uncompressedSize > kPackEntryMaxBytes) return nullptr;
  if (!zip->openCurrentFileInZip(password)) return nullptr;
  std::string bytes;
  char chunk[kReadChunk];
  bool ok = true;
  for (;;) {
    const int64_t n = zip->readCurrentFileInZip(chunk, sizeof chunk);
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (bytes.size() + static_cast<size_t>(n) > kPackEntryMaxBytes) {
      ok = false;
      break;
    }
    bytes.append(chunk, static_cast<size_t>(n));
  }
  zip->closeCurrentFileInZip();
  if (!ok) return nullptr;
  return NSData::dataWithBytes_length(bytes.data(), bytes.size());
}

Ref<NSData> PackFileManager::dataWithPackPath_filePath(const Ref<NSString>& packPath,
                                                       const Ref<NSString>& name) {
  return dataWithPackPath_filePath_password(packPath, name, nullptr);
}

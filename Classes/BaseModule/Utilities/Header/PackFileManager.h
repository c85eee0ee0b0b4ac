// Packs: ZIP archives the app ships or downloads. One shared manager
// extracts a pack into a folder and reads single entries (with or without
// a password) through archives it keeps open per path. One lock serialises
// everything, so any thread may call it.
//
// Entry names are outside data: an entry whose name would leave the folder
// (absolute, "..", "\", NUL, a symbolic link out) is not written and the
// extraction answers false. Entries stream to a temporary file renamed into
// place; an entry over kPackEntryMaxBytes, a pack over kPackTotalMaxBytes,
// a short read or a bad checksum fails.
#pragma once

#include <cstdint>
#include <mutex>

#include "Platform/Data/Header/LibZipArchive.h"
#include "Platform/Foundation/Header/Foundation.h"

constexpr uint64_t kPackEntryMaxBytes = uint64_t{256} << 20;
constexpr uint64_t kPackTotalMaxBytes = uint64_t{1} << 30;

class PackFileManager : public NSObject {
  NS_CLASS(PackFileManager, NSObject)
 public:
  static Ref<PackFileManager> sharedManager();

  // Every entry of the pack into the folder (names ending in "/" make
  // folders; existing files are replaced). False for no path, an archive
  // that does not open, an empty pack, or any entry that failed; the
  // entries written stay.
  bool zipFileFromPackPath_toFilePath(const Ref<NSString>& packPath, const Ref<NSString>& folder);
  // One entry's bytes, or nil (no such pack or entry, a wrong password, a
  // damaged entry, one over the cap).
  Ref<NSData> dataWithPackPath_filePath_password(const Ref<NSString>& packPath,
                                                 const Ref<NSString>& name,
                                                 const Ref<NSString>& password);
  Ref<NSData> dataWithPackPath_filePath(const Ref<NSString>& packPath, const Ref<NSString>& name);
  // The archive kept open for the path, opened on first request; nil for
  // no path or one that does not open.
  Ref<LibZipArchive> unzipFileWithPath(const Ref<NSString>& packPath);

  // The archives kept open, by pack path.
  Ref<NSDictionary> packDict() const;

 private:
  Ref<LibZipArchive> archiveLocked(const Ref<NSString>& packPath);
  mutable std::recursive_mutex mutex_;
  Ref<NSMutableDictionary> packDict_ = NSMutableDictionary::dictionary();
};

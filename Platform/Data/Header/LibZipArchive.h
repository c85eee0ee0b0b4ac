// ZIP archives with passwords (traditional and AES), on libzip.
//
// The reader walks entries the way unzip libraries do (first, next, locate,
// open the current entry with or without a password, read, close it).
// Nothing throws: failures answer false, -1 or nil. An entry is read no
// further than its declared size and kZipMaxEntryBytes, so a lying or huge
// entry (a zip bomb) fails instead of filling memory or the disk;
// extraction refuses names that would leave the destination folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Foundation/Header/Foundation.h"

struct zip;
struct zip_file;

// One entry is at most this big once inflated.
constexpr uint64_t kZipMaxEntryBytes = uint64_t{256} << 20;
// A whole extraction writes at most this much.
constexpr uint64_t kZipMaxTotalBytes = uint64_t{4} << 30;
// Archives with more entries than this are refused.
constexpr uint64_t kZipMaxEntries = 1u << 20;

struct LibZipEntryInfo {
  std::string name;
  uint64_t uncompressedSize = 0;
  uint64_t compressedSize = 0;
  bool encrypted = false;
  bool isDirectory = false;
};

enum class ZipEncryption { None, Traditional, AES128, AES256 };

class LibZipArchive : public NSObject {
  NS_CLASS(LibZipArchive, NSObject)
 public:
  ~LibZipArchive() override;

  // ---- reading
  bool UnzipOpenFile(const Ref<NSString>& path);
  bool UnzipCloseFile();
  bool isOpenForReading() const { return reader_ != nullptr; }
  std::vector<LibZipEntryInfo> entryInfos() const;
  bool goToFirstFileInZip();
  bool goToNextFileInZip();
  bool locateFileInZip(const Ref<NSString>& name);
  LibZipEntryInfo currentFileInfo() const;
  // Opens the current entry; password nil for an unprotected entry.
  bool openCurrentFileInZip(const Ref<NSString>& password);
  // Bytes read into buffer (0 at the end), or -1: a wrong password, a
  // damaged entry or more bytes than the entry declares.
  int64_t readCurrentFileInZip(void* buffer, size_t length);
  bool closeCurrentFileInZip();
  // The whole current entry, or nil.
  Ref<NSData> readCurrentFileData(const Ref<NSString>& password);
  // Every entry into folder (created as needed); entries whose names leave
  // the folder are refused and fail the extraction. False for an empty
  // archive.
  bool UnzipFileTo_overWrite(const Ref<NSString>& folder, bool overwrite);
  void setPassword(const Ref<NSString>& password) { password_ = password; }
  Ref<NSString> lastError() const { return NSString::fromUTF8(error_); }

  // ---- writing
  bool CreateZipFile(const Ref<NSString>& path);
  bool addDataToZip_newname_password_encryption(const Ref<NSData>& data, const Ref<NSString>& name,
                                                const Ref<NSString>& password,
                                                ZipEncryption encryption);
  bool addFileToZip_newname(const Ref<NSString>& file, const Ref<NSString>& name);
  bool addDirectoryToZip(const Ref<NSString>& name);
  // Writes the archive out.
  bool CloseZipFile();

 private:
  bool fail(std::string why);
  zip* reader_ = nullptr;
  zip* writer_ = nullptr;
  zip_file* current_ = nullptr;
  int64_t index_ = -1;
  uint64_t currentRead_ = 0;
  uint64_t currentLimit_ = 0;
  Ref<NSString> password_;
  std::vector<std::vector<uint8_t>> pending_;  // buffers libzip reads at close
  std::string error_;
};

// Files and folders of the sandbox: the file manager, file handles and the
// search-path folders.
#pragma once

#include "Platform/Foundation/Header/NSData.h"
#include "Platform/Foundation/Header/NSDate.h"
#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSURL.h"

inline constexpr NSConstantString NSFileSize{"NSFileSize"};
inline constexpr NSConstantString NSFileModificationDate{"NSFileModificationDate"};
inline constexpr NSConstantString NSFileCreationDate{"NSFileCreationDate"};
inline constexpr NSConstantString NSFileType{"NSFileType"};
inline constexpr NSConstantString NSFileTypeDirectory{"NSFileTypeDirectory"};
inline constexpr NSConstantString NSFileTypeRegular{"NSFileTypeRegular"};
inline constexpr NSConstantString NSFileTypeSymbolicLink{"NSFileTypeSymbolicLink"};
inline constexpr NSConstantString NSFilePosixPermissions{"NSFilePosixPermissions"};
inline constexpr NSConstantString NSFileSystemSize{"NSFileSystemSize"};
inline constexpr NSConstantString NSFileSystemFreeSize{"NSFileSystemFreeSize"};
inline constexpr NSConstantString NSFileProtectionKey{"NSFileProtectionKey"};
inline constexpr NSConstantString NSFileProtectionNone{"NSFileProtectionNone"};

enum NSSearchPathDirectory : NSUInteger {
  NSApplicationDirectory = 1,
  NSLibraryDirectory = 5,
  NSDocumentDirectory = 9,
  NSCachesDirectory = 13,
  NSApplicationSupportDirectory = 14,
};
enum NSSearchPathDomainMask : NSUInteger { NSUserDomainMask = 1 };

// The sandbox folders, as the phone answers them.
Ref<NSArray> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                 NSSearchPathDomainMask domains, bool expandTilde);

class NSDirectoryEnumerator : public NSEnumerator {
  NS_CLASS(NSDirectoryEnumerator, NSEnumerator)
};

class NSFileManager : public NSObject {
  NS_CLASS(NSFileManager, NSObject)
 public:
  static Ref<NSFileManager> defaultManager();

  bool fileExistsAtPath(const Ref<NSString>& path) const;
  bool fileExistsAtPath_isDirectory(const Ref<NSString>& path, bool* isDirectory) const;
  bool isReadableFileAtPath(const Ref<NSString>& path) const;
  bool isWritableFileAtPath(const Ref<NSString>& path) const;
  bool isDeletableFileAtPath(const Ref<NSString>& path) const;
  bool createDirectoryAtPath_withIntermediateDirectories_attributes_error(
      const Ref<NSString>& path, bool intermediate, const Ref<NSDictionary>& attributes,
      Ref<NSError>* error);
  // Atomic, like every whole-file write of the kit.
  bool createFileAtPath_contents_attributes(const Ref<NSString>& path, const Ref<NSData>& contents,
                                            const Ref<NSDictionary>& attributes);
  Ref<NSData> contentsAtPath(const Ref<NSString>& path) const;
  // Removes a file, or a folder with everything in it (links are removed,
  // never followed).
  bool removeItemAtPath_error(const Ref<NSString>& path, Ref<NSError>* error);
  bool moveItemAtPath_toPath_error(const Ref<NSString>& from, const Ref<NSString>& to,
                                   Ref<NSError>* error);
  bool copyItemAtPath_toPath_error(const Ref<NSString>& from, const Ref<NSString>& to,
                                   Ref<NSError>* error);
  bool linkItemAtPath_toPath_error(const Ref<NSString>& from, const Ref<NSString>& to,
                                   Ref<NSError>* error);
  bool createSymbolicLinkAtPath_withDestinationPath_error(const Ref<NSString>& path,
                                                          const Ref<NSString>& destination,
                                                          Ref<NSError>* error);
  // Names in the folder, sorted, without "." and "..".
  Ref<NSArray> contentsOfDirectoryAtPath_error(const Ref<NSString>& path, Ref<NSError>* error) const;
  // Every path below the folder, relative to it, depth first in name order.
  Ref<NSArray> subpathsOfDirectoryAtPath_error(const Ref<NSString>& path, Ref<NSError>* error) const;
  Ref<NSArray> subpathsAtPath(const Ref<NSString>& path) const;
  Ref<NSDirectoryEnumerator> enumeratorAtPath(const Ref<NSString>& path) const;
  Ref<NSDictionary> attributesOfItemAtPath_error(const Ref<NSString>& path, Ref<NSError>* error) const;
  bool setAttributes_ofItemAtPath_error(const Ref<NSDictionary>& attributes,
                                        const Ref<NSString>& path, Ref<NSError>* error);
  Ref<NSDictionary> attributesOfFileSystemForPath_error(const Ref<NSString>& path,
                                                        Ref<NSError>* error) const;
  Ref<NSString> currentDirectoryPath() const;
  Ref<NSArray> URLsForDirectory_inDomains(NSSearchPathDirectory directory,
                                          NSSearchPathDomainMask domains) const;
  Ref<NSURL> temporaryDirectory() const;
  bool contentsEqualAtPath_andPath(const Ref<NSString>& a, const Ref<NSString>& b) const;

  // URL forms.
  bool removeItemAtURL_error(const Ref<NSURL>& url, Ref<NSError>* error) {
    return removeItemAtPath_error(url ? url->path() : nullptr, error);
  }
  bool moveItemAtURL_toURL_error(const Ref<NSURL>& from, const Ref<NSURL>& to, Ref<NSError>* error) {
    return moveItemAtPath_toPath_error(from ? from->path() : nullptr, to ? to->path() : nullptr, error);
  }
  bool copyItemAtURL_toURL_error(const Ref<NSURL>& from, const Ref<NSURL>& to, Ref<NSError>* error) {
    return copyItemAtPath_toPath_error(from ? from->path() : nullptr, to ? to->path() : nullptr, error);
  }
};

class NSFileHandle : public NSObject {
  NS_CLASS(NSFileHandle, NSObject)
 public:
  // nil when the file cannot be opened (for writing it must exist).
  static Ref<NSFileHandle> fileHandleForReadingAtPath(const Ref<NSString>& path);
  static Ref<NSFileHandle> fileHandleForWritingAtPath(const Ref<NSString>& path);
  static Ref<NSFileHandle> fileHandleForUpdatingAtPath(const Ref<NSString>& path);
  static Ref<NSFileHandle> fileHandleWithStandardOutput();
  static Ref<NSFileHandle> fileHandleWithStandardError();
  Ref<NSFileHandle> initWithFileDescriptor_closeOnDealloc(int fd, bool close);

  Ref<NSData> readDataOfLength(NSUInteger length);
  Ref<NSData> readDataToEndOfFile();
  Ref<NSData> availableData() { return readDataOfLength(1 << 16); }
  // A failed write is a counted fault (the phone raises).
  void writeData(const Ref<NSData>& data);
  unsigned long long offsetInFile() const;
  unsigned long long seekToEndOfFile();
  void seekToFileOffset(unsigned long long offset);
  void truncateFileAtOffset(unsigned long long offset);
  void synchronizeFile();
  void closeFile();
  int fileDescriptor() const { return fd_; }
  ~NSFileHandle() override;

 private:
  int fd_ = -1;
  bool owns_ = false;
};

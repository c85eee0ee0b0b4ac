#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Platform/Foundation/Header/NSFileManager.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Foundation/Source/Internal.h"

namespace {

std::string pathOf(const Ref<NSString>& p) { return p ? p->utf8() : std::string(); }

bool failWith(Ref<NSError>* error, int e, const Ref<NSString>& path) {
  NSSetError(error, NSError::posixError(e, path));
  return false;
}

bool makeDirs(const std::string& path, mode_t mode, int* err) {
  if (path.empty()) {
    *err = ENOENT;
    return false;
  }
  std::string partial;
  size_t i = 0;
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    partial = path.substr(0, slash);
    if (!partial.empty() && ::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) {
      *err = errno;
      return false;
    }
    i = slash + 1;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *err = ENOTDIR;
    return false;
  }
  return true;
}

std::vector<std::string> listFolder(const std::string& path, int* err) {
  std::vector<std::string> names;
  DIR* d = ::opendir(path.c_str());
  if (!d) {
    *err = errno;
    return names;
  }
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  *err = 0;
  return names;
}

bool removeTree(const std::string& path, int* err) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    *err = errno;
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    int e = 0;
    for (const auto& name : listFolder(path, &e))
      if (!removeTree(path + "/" + name, err)) return false;
    if (e) {
      *err = e;
      return false;
    }
    if (::rmdir(path.c_str()) != 0) {
      *err = errno;
      return false;
    }
    return true;
  }
  if (::unlink(path.c_str()) != 0) {
    *err = errno;
    return false;
  }
  return true;
}

bool copyTree(const std::string& from, const std::string& to, int* err) {
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) {
    *err = errno;
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    char target[4096];
    ssize_t n = ::readlink(from.c_str(), target, sizeof target - 1);
    if (n < 0) {
      *err = errno;
      return false;
    }
    target[n] = 0;
    if (::symlink(target, to.c_str()) != 0) {
      *err = errno;
      return false;
    }
    return true;
  }
  if (S_ISDIR(st.st_mode)) {
    if (::mkdir(to.c_str(), st.st_mode & 07777) != 0) {
      *err = errno;
      return false;
    }
    int e = 0;
    for (const auto& name : listFolder(from, &e))
      if (!copyTree(from + "/" + name, to + "/" + name, err)) return false;
    if (e) *err = e;
    return e == 0;
  }
  std::string bytes;
  if (!ns_files::readFile(from, &bytes, err)) return false;
  return ns_files::writeAtomically(to, bytes.data(), bytes.size(), err, st.st_mode & 07777);
}

}  // namespace

Ref<NSArray> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                 NSSearchPathDomainMask, bool) {
  std::string path;
  switch (directory) {
    case NSDocumentDirectory: path = Sandbox::documentsDirectory(); break;
    case NSLibraryDirectory: path = Sandbox::libraryDirectory(); break;
    case NSCachesDirectory: path = Sandbox::cachesDirectory(); break;
    case NSApplicationSupportDirectory: path = Sandbox::libraryDirectory() + "/Application Support"; break;
    case NSApplicationDirectory: path = Sandbox::homeDirectory(); break;
  }
  if (path.empty()) return NSArray::array();
  return NSArray::of({NSString::fromUTF8(path)});
}

Ref<NSFileManager> NSFileManager::defaultManager() {
  static const Ref<NSFileManager> m = alloc();
  return m;
}

bool NSFileManager::fileExistsAtPath(const Ref<NSString>& path) const {
  return fileExistsAtPath_isDirectory(path, nullptr);
}

bool NSFileManager::fileExistsAtPath_isDirectory(const Ref<NSString>& path, bool* isDirectory) const {
  struct stat st {};
  if (!path || ::stat(path->UTF8String(), &st) != 0) return false;
  if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
  return true;
}

bool NSFileManager::isReadableFileAtPath(const Ref<NSString>& path) const {
  return path && ::access(path->UTF8String(), R_OK) == 0;
}
bool NSFileManager::isWritableFileAtPath(const Ref<NSString>& path) const {
  return path && ::access(path->UTF8String(), W_OK) == 0;
}
bool NSFileManager::isDeletableFileAtPath(const Ref<NSString>& path) const {
  if (!path) return false;
  auto parent = path->stringByDeletingLastPathComponent();
  return ::access((parent->length() ? parent->utf8() : std::string(".")).c_str(), W_OK) == 0;
}

bool NSFileManager::createDirectoryAtPath_withIntermediateDirectories_attributes_error(
    const Ref<NSString>& path, bool intermediate, const Ref<NSDictionary>& attributes,
    Ref<NSError>* error) {
  if (!path) return failWith(error, ENOENT, path);
  mode_t mode = 0755;
  if (attributes)
    if (auto n = attributes->objectForKeyAs<NSNumber>(NSFilePosixPermissions))
      mode = static_cast<mode_t>(n->integerValue());
  int err = 0;
  if (intermediate) {
    if (!makeDirs(pathOf(path), mode, &err)) return failWith(error, err, path);
    return true;
  }
  if (::mkdir(path->UTF8String(), mode) != 0) return failWith(error, errno, path);
  return true;
}

bool NSFileManager::createFileAtPath_contents_attributes(const Ref<NSString>& path,
                                                         const Ref<NSData>& contents,
                                                         const Ref<NSDictionary>& attributes) {
  if (!path) return false;
  unsigned mode = 0644;
  if (attributes)
    if (auto n = attributes->objectForKeyAs<NSNumber>(NSFilePosixPermissions))
      mode = static_cast<unsigned>(n->integerValue());
  int err = 0;
  return ns_files::writeAtomically(pathOf(path), contents ? contents->bytes() : "",
                                   contents ? contents->length() : 0, &err, mode);
}

Ref<NSData> NSFileManager::contentsAtPath(const Ref<NSString>& path) const {
  return NSData::dataWithContentsOfFile(path);
}

bool NSFileManager::removeItemAtPath_error(const Ref<NSString>& path, Ref<NSError>* error) {
  if (!path) return failWith(error, ENOENT, path);
  int err = 0;
  if (!removeTree(pathOf(path), &err)) return failWith(error, err, path);
  return true;
}

bool NSFileManager::moveItemAtPath_toPath_error(const Ref<NSString>& from, const Ref<NSString>& to,
                                                Ref<NSError>* error) {
  if (!from || !to) return failWith(error, ENOENT, from);
  struct stat st {};
  if (::lstat(to->UTF8String(), &st) == 0) {
    NSSetError(error, NSError::errorWithDomain_code_description(NSCocoaErrorDomain, NSFileWriteFileExistsError,
                                                                "the destination exists"_ns));
    return false;
  }
  if (::rename(from->UTF8String(), to->UTF8String()) == 0) return true;
  if (errno != EXDEV) return failWith(error, errno, from);
  int err = 0;
  if (!copyTree(pathOf(from), pathOf(to), &err) || !removeTree(pathOf(from), &err))
    return failWith(error, err, from);
  return true;
}

bool NSFileManager::copyItemAtPath_toPath_error(const Ref<NSString>& from, const Ref<NSString>& to,
                                                Ref<NSError>* error) {
  if (!from || !to) return failWith(error, ENOENT, from);
  struct stat st {};
  if (::lstat(to->UTF8String(), &st) == 0) {
    NSSetError(error, NSError::errorWithDomain_code_description(NSCocoaErrorDomain, NSFileWriteFileExistsError,
                                                                "the destination exists"_ns));
    return false;
  }
  int err = 0;
  if (!copyTree(pathOf(from), pathOf(to), &err)) return failWith(error, err, from);
  return true;
}

bool NSFileManager::linkItemAtPath_toPath_error(const Ref<NSString>& from, const Ref<NSString>& to,
                                                Ref<NSError>* error) {
  if (!from || !to || ::link(from->UTF8String(), to->UTF8String()) != 0)
    return failWith(error, errno ? errno : ENOENT, from);
  return true;
}

bool NSFileManager::createSymbolicLinkAtPath_withDestinationPath_error(const Ref<NSString>& path,
                                                                       const Ref<NSString>& dest,
                                                                       Ref<NSError>* error) {
  if (!path || !dest || ::symlink(dest->UTF8String(), path->UTF8String()) != 0)
    return failWith(error, errno ? errno : ENOENT, path);
  return true;
}

Ref<NSArray> NSFileManager::contentsOfDirectoryAtPath_error(const Ref<NSString>& path,
                                                            Ref<NSError>* error) const {
  if (!path) return nullptr;
  int err = 0;
  auto names = listFolder(pathOf(path), &err);
  if (err) {
    failWith(error, err, path);
    return nullptr;
  }
  auto out = NSMutableArray::array();
  for (auto& n : names)
    if (auto s = NSString::fromUTF8(n)) out->addObject(s);
  return out;
}

Ref<NSArray> NSFileManager::subpathsOfDirectoryAtPath_error(const Ref<NSString>& path,
                                                            Ref<NSError>* error) const {
  if (!path) return nullptr;
  auto out = NSMutableArray::array();
  std::function<bool(const std::string&, const std::string&, int)> walk =
      [&](const std::string& full, const std::string& rel, int depth) {
        int err = 0;
        auto names = listFolder(full, &err);
        if (err) return false;
        for (auto& n : names) {
          std::string childRel = rel.empty() ? n : rel + "/" + n;
          if (auto s = NSString::fromUTF8(childRel)) out->addObject(s);
          struct stat st {};
          // Links are listed, not followed; depth is bounded against loops.
          if (depth < 256 && ::lstat((full + "/" + n).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            walk(full + "/" + n, childRel, depth + 1);
        }
        return true;
      };
  if (!walk(pathOf(path), "", 0)) {
    failWith(error, errno ? errno : ENOENT, path);
    return nullptr;
  }
  return out;
}

Ref<NSArray> NSFileManager::subpathsAtPath(const Ref<NSString>& path) const {
  return subpathsOfDirectoryAtPath_error(path, nullptr);
}

Ref<NSDirectoryEnumerator> NSFileManager::enumeratorAtPath(const Ref<NSString>& path) const {
  auto all = subpathsAtPath(path);
  if (!all) return nullptr;
  auto e = NSDirectoryEnumerator::alloc();
  e->setObjects(all->objects());
  return e;
}

Ref<NSDictionary> NSFileManager::attributesOfItemAtPath_error(const Ref<NSString>& path,
                                                              Ref<NSError>* error) const {
  struct stat st {};
  if (!path || ::lstat(path->UTF8String(), &st) != 0) {
    failWith(error, errno ? errno : ENOENT, path);
    return nullptr;
  }
  auto d = NSMutableDictionary::dictionary();
  d->setObject_forKey(NSNumber::numberWithUnsignedInteger(static_cast<NSUInteger>(st.st_size)), NSFileSize);
  double mtime = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
  d->setObject_forKey(NSDate::dateWithTimeIntervalSince1970(mtime), NSFileModificationDate);
  double ctime = static_cast<double>(st.st_ctim.tv_sec) + st.st_ctim.tv_nsec / 1e9;
  d->setObject_forKey(NSDate::dateWithTimeIntervalSince1970(std::min(ctime, mtime)), NSFileCreationDate);
  Ref<NSString> type = S_ISDIR(st.st_mode)   ? NSFileTypeDirectory.string()
                       : S_ISLNK(st.st_mode) ? NSFileTypeSymbolicLink.string()
                                             : NSFileTypeRegular.string();
  d->setObject_forKey(type, NSFileType);
  d->setObject_forKey(NSNumber::numberWithInteger(st.st_mode & 07777), NSFilePosixPermissions);
  return d;
}

bool NSFileManager::setAttributes_ofItemAtPath_error(const Ref<NSDictionary>& attributes,
                                                     const Ref<NSString>& path, Ref<NSError>* error) {
  if (!attributes || !path) return false;
  if (auto perm = attributes->objectForKeyAs<NSNumber>(NSFilePosixPermissions))
    if (::chmod(path->UTF8String(), static_cast<mode_t>(perm->integerValue())) != 0)
      return failWith(error, errno, path);
  if (auto date = attributes->objectForKeyAs<NSDate>(NSFileModificationDate)) {
    double t = date->timeIntervalSince1970();
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(t);
    times[0].tv_nsec = static_cast<long>((t - static_cast<double>(times[0].tv_sec)) * 1e9);
    times[1] = times[0];
    if (::utimensat(AT_FDCWD, path->UTF8String(), times, 0) != 0) return failWith(error, errno, path);
  }
  return true;  // protection classes have no meaning here
}

Ref<NSDictionary> NSFileManager::attributesOfFileSystemForPath_error(const Ref<NSString>& path,
                                                                     Ref<NSError>* error) const {
  struct statvfs s {};
  if (!path || ::statvfs(path->UTF8String(), &s) != 0) {
    failWith(error, errno ? errno : ENOENT, path);
    return nullptr;
  }
  auto d = NSMutableDictionary::dictionary();
  d->setObject_forKey(NSNumber::numberWithUnsignedInteger(static_cast<NSUInteger>(s.f_blocks) * s.f_frsize),
                      NSFileSystemSize);
  d->setObject_forKey(NSNumber::numberWithUnsignedInteger(static_cast<NSUInteger>(s.f_bavail) * s.f_frsize),
                      NSFileSystemFreeSize);
  return d;
}

Ref<NSString> NSFileManager::currentDirectoryPath() const {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? NSString::fromUTF8(buf) : nullptr;
}

Ref<NSArray> NSFileManager::URLsForDirectory_inDomains(NSSearchPathDirectory directory,
                                                       NSSearchPathDomainMask domains) const {
  auto paths = NSSearchPathForDirectoriesInDomains(directory, domains, true);
  auto out = NSMutableArray::array();
  for (const id& p : *paths) out->addObject(NSURL::fileURLWithPath_isDirectory(as<NSString>(p), true));
  return out;
}

Ref<NSURL> NSFileManager::temporaryDirectory() const {
  return NSURL::fileURLWithPath_isDirectory(NSString::fromUTF8(Sandbox::temporaryDirectory()), true);
}

bool NSFileManager::contentsEqualAtPath_andPath(const Ref<NSString>& a, const Ref<NSString>& b) const {
  auto da = NSData::dataWithContentsOfFile(a), db = NSData::dataWithContentsOfFile(b);
  return da && db && da->isEqualToData(db);
}

// ------------------------------------------------------------- handles

static Ref<NSFileHandle> openHandle(const Ref<NSString>& path, int flags) {
  if (!path) return nullptr;
  int fd = ::open(path->UTF8String(), flags | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return NSFileHandle::alloc()->initWithFileDescriptor_closeOnDealloc(fd, true);
}

Ref<NSFileHandle> NSFileHandle::fileHandleForReadingAtPath(const Ref<NSString>& path) {
  return openHandle(path, O_RDONLY);
}
Ref<NSFileHandle> NSFileHandle::fileHandleForWritingAtPath(const Ref<NSString>& path) {
  return openHandle(path, O_WRONLY);
}
Ref<NSFileHandle> NSFileHandle::fileHandleForUpdatingAtPath(const Ref<NSString>& path) {
  return openHandle(path, O_RDWR);
}
Ref<NSFileHandle> NSFileHandle::fileHandleWithStandardOutput() {
  return alloc()->initWithFileDescriptor_closeOnDealloc(1, false);
}
Ref<NSFileHandle> NSFileHandle::fileHandleWithStandardError() {
  return alloc()->initWithFileDescriptor_closeOnDealloc(2, false);
}

Ref<NSFileHandle> NSFileHandle::initWithFileDescriptor_closeOnDealloc(int fd, bool close) {
  fd_ = fd;
  owns_ = close;
  return self();
}

NSFileHandle::~NSFileHandle() {
  if (owns_ && fd_ >= 0) ::close(fd_);
}

Ref<NSData> NSFileHandle::readDataOfLength(NSUInteger length) {
  std::vector<uint8_t> out;
  if (fd_ < 0) return NSData::data();
  size_t chunk = 1 << 16;
  while (out.size() < length) {
    size_t want = std::min<size_t>(chunk, length - out.size());
    size_t at = out.size();
    out.resize(at + want);
    ssize_t n = ::read(fd_, out.data() + at, want);
    if (n < 0 && errno == EINTR) {
      out.resize(at);
      continue;
    }
    if (n <= 0) {
      out.resize(at);
      break;
    }
    out.resize(at + static_cast<size_t>(n));
  }
  return NSData::dataWithVector(std::move(out));
}

Ref<NSData> NSFileHandle::readDataToEndOfFile() { return readDataOfLength(NSUIntegerMax); }

void NSFileHandle::writeData(const Ref<NSData>& data) {
  if (!data || fd_ < 0) return;
  const auto* p = static_cast<const uint8_t*>(data->bytes());
  size_t left = data->length();
  while (left) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ProgrammingFaults::report("NSFileHandle writeData", std::strerror(errno));
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

unsigned long long NSFileHandle::offsetInFile() const {
  off_t o = fd_ >= 0 ? ::lseek(fd_, 0, SEEK_CUR) : -1;
  return o < 0 ? 0 : static_cast<unsigned long long>(o);
}
unsigned long long NSFileHandle::seekToEndOfFile() {
  off_t o = fd_ >= 0 ? ::lseek(fd_, 0, SEEK_END) : -1;
  return o < 0 ? 0 : static_cast<unsigned long long>(o);
}
void NSFileHandle::seekToFileOffset(unsigned long long offset) {
  if (fd_ >= 0) ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET);
}
void NSFileHandle::truncateFileAtOffset(unsigned long long offset) {
  if (fd_ < 0) return;
  if (::ftruncate(fd_, static_cast<off_t>(offset)) != 0)
    ProgrammingFaults::report("NSFileHandle truncateFileAtOffset", std::strerror(errno));
  ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET);
}
void NSFileHandle::synchronizeFile() {
  if (fd_ >= 0) ::fsync(fd_);
}
void NSFileHandle::closeFile() {
  if (owns_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

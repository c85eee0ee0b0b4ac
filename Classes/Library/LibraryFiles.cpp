#include "Classes/Library/LibraryFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace library_files {

Ref<NSString> documentsFile(const Ref<BookManagerHost>& host, const Ref<NSString>& name) {
  if (!name || name->length() == 0) return nullptr;
  return Sandbox::confinedPath(host->documentsDir(), name);
}

Ref<NSString> sanitizedFileName(const Ref<NSString>& name) {
  if (!name) return nullptr;
  const std::u16string& s = name->utf16();
  size_t start = s.find_last_of(u"/\\");
  start = start == std::u16string::npos ? 0 : start + 1;
  std::u16string out;
  for (size_t i = start; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c < 0x20 || c == 0x7f) continue;
    out.push_back(c);
  }
  auto trimmed = NSString::fromUTF16(std::move(out))
                     ->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceCharacterSet());
  const std::u16string& t = trimmed->utf16();
  size_t lead = 0;
  while (lead < t.size() && (t[lead] == u'.' || t[lead] == u' ')) ++lead;
  auto result = trimmed->substringFromIndex(lead);
  if (result->length() == 0) return nullptr;
  // File systems take 255 bytes a name; room is left for " (n)".
  constexpr size_t kMaxBytes = 200;
  if (result->utf8().size() > kMaxBytes) {
    auto ext = result->pathExtension();
    auto stem = result->stringByDeletingPathExtension();
    size_t extBytes = ext->length() ? ext->utf8().size() + 1 : 0;
    if (extBytes >= kMaxBytes) return nullptr;
    if (stem->length() > kMaxBytes)
      stem = stem->substringToIndex(stem->rangeOfComposedCharacterSequenceAtIndex(kMaxBytes).location);
    while (stem->length() && stem->utf8().size() + extBytes > kMaxBytes) {
      NSRange last = stem->rangeOfComposedCharacterSequenceAtIndex(stem->length() - 1);
      stem = stem->substringToIndex(last.location);
    }
    if (stem->length() == 0) return nullptr;
    result = ext->length() ? stem->stringByAppendingPathExtension(ext) : stem;
  }
  return result;
}

Ref<NSString> moveIntoFolderUnderFreeName(const Ref<NSString>& tempPath, const Ref<NSString>& folder,
                                          const Ref<NSString>& name) {
  ensureFolder(folder);
  auto ext = name->pathExtension();
  auto stem = name->stringByDeletingPathExtension();
  for (int n = 1; n < 10000; ++n) {
    auto candidate = n == 1 ? name : NSString::stringWithFormat("%@ (%d)", stem, n);
    if (n > 1 && ext->length()) candidate = candidate->stringByAppendingPathExtension(ext);
    auto target = folder->stringByAppendingPathComponent(candidate);
    // link() never replaces a file, so a name taken meanwhile stays taken.
    if (::link(tempPath->UTF8String(), target->UTF8String()) == 0) {
      ::unlink(tempPath->UTF8String());
      return candidate;
    }
    if (errno != EEXIST) break;
  }
  ::unlink(tempPath->UTF8String());
  return nullptr;
}

Ref<NSString> temporaryPath(const Ref<NSString>& extension) {
  auto dir = nsstr(Sandbox::temporaryDirectory());
  ensureFolder(dir);
  auto name = NSString::stringWithFormat("import-%@", NSUUID::UUID()->UUIDString());
  if (extension && extension->length()) name = name->stringByAppendingPathExtension(extension);
  return dir->stringByAppendingPathComponent(name);
}

bool copyFile(const Ref<NSString>& from, const Ref<NSString>& to) {
  // A book like any file cp copies: the import stands on the rows, which
  // are as durable as the file system makes them.
  int in = ::open(from->UTF8String(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  int out = ::open(to->UTF8String(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  bool kernelCopy = true;
  char buffer[1 << 16];
  for (;;) {
    ssize_t n;
    if (kernelCopy) {
      n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        kernelCopy = false;
        continue;
      }
    } else {
      n = ::read(in, buffer, sizeof buffer);
      for (ssize_t done = 0; n > 0 && done < n;) {
        ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          n = -1;
          break;
        }
        done += w;
      }
    }
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
  }
  ::close(in);
  if (::close(out) != 0) ok = false;
  if (!ok) ::unlink(to->UTF8String());
  return ok;
}

void ensureFolder(const Ref<NSString>& folder) {
  if (!folder) return;
  struct stat st {};
  if (::stat(folder->UTF8String(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  NSFileManager::defaultManager()->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
      folder, true, nullptr, nullptr);
}

}  // namespace library_files
